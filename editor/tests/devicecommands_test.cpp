// The Setup menu's device commands and the screen parameters dialog, run
// from the main window against kvsim on a pty, with the access codes and the
// confirmations answered as an operator would.
#include "editor/mainwindow.h"
#include "editor/screentreemodel.h"

#include "device/screenparametersdialog.h"

#include "session/screenparameters.h"

#include "compiler/fonts.h"
#include "document/json.h"
#include "document/templates.h"
#include "i18n/translate.h"
#include "sim/linkendpoint.h"
#include "sim/virtualcontroller.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTcpServer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

using namespace lv;
using namespace lv::editor;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

#include "devicefixture.h"

using lv::editor::test::makeDeviceFolder;
using lv::editor::test::readFile;

class DeviceCommandsTest : public QObject {
    Q_OBJECT

private:
    fs::path m_root;
    std::unique_ptr<sim::VirtualController> m_controller;
    std::unique_ptr<sim::LinkEndpoint> m_link;
    int m_port = 0;
    QStringList m_asked;
    bool m_confirm = true;
    std::optional<QString> m_code;
    int m_codeAsked = 0;

    std::unique_ptr<TFrm_Main> openWindow()
    {
        session::OpenOptions options;
        options.root = m_root;
        auto window = std::make_unique<TFrm_Main>(options);
        window->setAsker([this](const QString&, const QString& text, bool question) {
            m_asked << text;
            return question ? m_confirm : true;
        });
        window->setCodeAsker([this] {
            ++m_codeAsked;
            return m_code;
        });
        window->show();
        return window;
    }
    void waitIdle(TFrm_Main& w)
    {
        QVERIFY(w.sendService().waitIdle(30s, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }));
        QCoreApplication::processEvents();
    }
    int resets()
    {
        int n = 0;
        m_link->withController([&](sim::VirtualController& v) { n = v.state().resets; });
        return n;
    }

private slots:
    void initTestCase()
    {
        i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
        compiler::installFontAliases();
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
    }

    void init()
    {
        m_root = fs::temp_directory_path() / ("lv_devicecommands_" + std::to_string(::getpid()));
        sim::ControllerConfig config;
        config.width = 128;
        config.height = 32;
        m_controller = std::make_unique<sim::VirtualController>(config);
        std::string error;
        m_link = sim::LinkEndpoint::openPty(*m_controller, {}, error);
        QVERIFY2(m_link, error.c_str());
        makeDeviceFolder(m_root, m_link->path(), m_port);
        m_asked.clear();
        m_confirm = true;
        m_code.reset();
        m_codeAsked = 0;
    }

    void cleanup()
    {
        m_link.reset();
        fs::remove_all(m_root);
    }

    void plainCommandsNeedNoCode()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        const struct {
            Command command;
            const char* result;
        } cases[] = {
            {Command::MonitorDevices, "Send Ping command Successfully!"},
            {Command::CorrectTime, "Sending correct time command Successfully!"},
            {Command::TurnOff, "Send turn off command Successfully!"},
            {Command::TurnOn, "Send turn on command Successfully!"},
        };
        for (const auto& c : cases) {
            QVERIFY(w->action(c.command)->isEnabled());
            w->action(c.command)->trigger();
            waitIdle(*w);
            QCOMPARE(w->messagePane()->text(), QString::fromLatin1(c.result));
            if (c.command == Command::TurnOff)
                m_link->withController([](sim::VirtualController& v) { QVERIFY(!v.state().powerOn); });
        }
        QCOMPARE(m_codeAsked, 0);
        QVERIFY(m_asked.isEmpty());
        m_link->withController([](sim::VirtualController& v) {
            QVERIFY(v.state().powerOn);
            QVERIFY(std::chrono::abs(v.state().clockOffset) < 5s);
        });
    }

    void guardedCommandsFollowTheirCodesAndQuestions()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        const std::string list = readFile(m_root / "projectlist" / "screenlist.json");
        struct Case {
            Command command;
            std::optional<QString> code; // nullopt: the prompt is cancelled
            bool confirm;
            const char* asked;  // the last message, or nullptr for none
            const char* result; // the status after the job, or nullptr when nothing is sent
        };
        const char* resetQuestion = "Reset controller on-screen reference information will be deleted all programs, "
                                    "clear timer switches to restore the maximum brightness, continue?";
        const Case cases[] = {
            {Command::ResetScreenParameters, std::nullopt, true, nullptr, nullptr},
            {Command::ResetScreenParameters, QStringLiteral("qetruvm"), true, "Password Wrong!", nullptr},
            {Command::ResetScreenParameters, QString(), true, "Password Wrong!", nullptr},
            {Command::ResetScreenParameters, QStringLiteral("604"), false, resetQuestion, nullptr},
            {Command::ResetScreenParameters, QStringLiteral("604"), true, resetQuestion,
             "Send parameter data(1/1) Successfully!"},
            {Command::ResetScreenParameters, QStringLiteral("913"), true, resetQuestion,
             "Send parameter data(1/1) Successfully!"},
            {Command::ControllerReset, QStringLiteral("913"), true, "Password Wrong!", nullptr},
            {Command::ControllerReset, QStringLiteral("604"), true,
             "System reset will delete all the parameters of the controller information and program information, "
             "continue?",
             "Send reset command Successfully!"},
            {Command::Format, QStringLiteral("913"), true, "Password Wrong!", nullptr},
            {Command::Format, QStringLiteral("604"), false,
             "System reset will format the controller information and program information, continue?", nullptr},
            {Command::Format, QStringLiteral("604"), true,
             "System reset will format the controller information and program information, continue?",
             "Send format command Successfully!"},
        };
        int expectedResets = resets();
        for (const Case& c : cases) {
            const QString what = QStringLiteral("%1 with %2").arg(w->action(c.command)->text(), c.code.value_or("(cancel)"));
            m_asked.clear();
            m_code = c.code;
            m_confirm = c.confirm;
            w->messagePane()->clear();
            w->action(c.command)->trigger();
            waitIdle(*w);
            if (c.asked)
                QVERIFY2(!m_asked.isEmpty() && m_asked.last() == QString::fromLatin1(c.asked), qPrintable(what));
            else
                QVERIFY2(m_asked.isEmpty(), qPrintable(what));
            QCOMPARE(w->messagePane()->text(), c.result ? QString::fromLatin1(c.result) : QString());
            if (c.command == Command::ControllerReset && c.result)
                ++expectedResets;
            QCOMPARE(resets(), expectedResets);
        }
        m_link->withController([](sim::VirtualController& v) { QVERIFY(v.state().files.count("C000")); });
        // None of them changes the screen list.
        QCOMPARE(readFile(m_root / "projectlist" / "screenlist.json"), list);
    }

    void aProgramIsLockedAndUnlockedAndTheLockIsStored()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        QVERIFY(!w->action(Command::LockScreen)->isEnabled()); // no program selected
        w->action(Command::Send)->trigger();
        waitIdle(*w);
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        QAction* lock = w->action(Command::LockScreen);
        QVERIFY(lock->isEnabled());
        QCOMPARE(lock->text(), QStringLiteral("Lock Program"));
        lock->trigger();
        waitIdle(*w);
        QCOMPARE(w->messagePane()->text(), QStringLiteral("Send lock program command Successfully!"));
        m_link->withController([](sim::VirtualController& v) { QCOMPARE(v.state().lockedProgram, std::string("P000")); });
        const auto storedLock = [&] {
            return doc::readString(doc::Json::parse(readFile(m_root / "projectlist" / "screenlist.json"))["ScreenList"][0],
                                   "Screen_LockProgram");
        };
        QCOMPARE(storedLock(), std::string("P000"));
        QCOMPARE(lock->text(), QStringLiteral("Unlock Program"));
        QCOMPARE(lock->toolTip(), lock->text());

        lock->trigger();
        waitIdle(*w);
        m_link->withController([](sim::VirtualController& v) { QVERIFY(v.state().lockedProgram.empty()); });
        QCOMPARE(storedLock(), std::string());
        QCOMPARE(lock->text(), QStringLiteral("Lock Program"));

        // A failed lock keeps the record as it was.
        m_link.reset();
        lock->trigger();
        waitIdle(*w);
        QCOMPARE(storedLock(), std::string());
    }

    void theScreenParametersDialogOpensWithItsCode()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        int runs = 0;
        w->setDialogRunner([&](QDialog&) { ++runs; });
        m_code = QStringLiteral("qetruvm");
        w->action(Command::SetScreenParameters)->trigger();
        QCOMPARE(m_asked.last(), QStringLiteral("Password Wrong!"));
        m_code.reset();
        w->action(Command::SetScreenParameters)->trigger();
        QCOMPARE(runs, 0);

        // "913": direct mode, the address can be typed.
        m_code = QStringLiteral("913");
        bool direct = false;
        w->setDialogRunner([&](QDialog& d) {
            auto& dialog = static_cast<device::TFrm_DeviceList&>(d);
            dialog.selectScreen(0);
            direct = dialog.findChild<QComboBox*>(QStringLiteral("id"))->isEnabled();
        });
        w->action(Command::SetScreenParameters)->trigger();
        QVERIFY(direct);
    }

    void whileTheDialogIsOpenItHearsOfItsJobsAndAfterwardsTheTreeIsLoadedAgain()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        QVERIFY(w->pollTimerActive());
        m_code = QStringLiteral("604");
        bool polling = true;
        QString readBackStatus;
        w->setDialogRunner([&](QDialog& d) {
            auto& dialog = static_cast<device::TFrm_DeviceList&>(d);
            polling = w->pollTimerActive();
            QVERIFY(w->deviceDialog() == &dialog);
            QVERIFY(dialog.selectScreen(0));
            dialog.readBackClicked();
            waitIdle(*w);
            readBackStatus = dialog.statusPane()->text();
            QVERIFY(dialog.findChild<QWidget*>(QStringLiteral("exportParameters"))->isEnabled());
            // Gate becomes narrower: its programs go aside on closing.
            QVERIFY(dialog.selectScreen(1));
            dialog.findChild<QSpinBox*>(QStringLiteral("width"))->setValue(64);
            dialog.findChild<QLineEdit*>(QStringLiteral("screenName"))->setText(QStringLiteral("Gate B"));
            emit dialog.findChild<QLineEdit*>(QStringLiteral("screenName"))->textEdited(QStringLiteral("Gate B"));
            dialog.reject();
        });
        w->action(Command::SetScreenParameters)->trigger();
        QVERIFY(!polling);
        QVERIFY(w->pollTimerActive());
        QVERIFY(w->deviceDialog() == nullptr);
        QCOMPARE(readBackStatus, QStringLiteral("Read the current screen parameters Successfully!"));
        // The tree shows the documents as they are now.
        QCOMPARE(w->treeModel()->indexForPath(QStringLiteral("1")).data().toString(), QStringLiteral("Gate B"));
        QVERIFY(w->messagePane()->text().contains(QStringLiteral("Gate B")));
        QVERIFY(w->messagePane()->text().contains(QStringLiteral("KVLED2-")));
        QCOMPARE(w->workspace().project().programDocumentPath(1), m_root / "projectlist" / "KVLED2.pj");
        QVERIFY(fs::exists(m_root / "projectlist" / "KVLED2.pj")); // a new, empty document
        QCOMPARE(w->navigator().screen(), 0);
    }

    // The whole round of a new screen: added in the dialog on a port of its
    // own, given its model, size and colours, written to its controller and
    // read back; then every command of the Setup menu on it (the program
    // lock needs a program on the controller: its own test has one); and a screen
    // made narrower keeps its programs aside rather than losing them.
    void aNewScreenIsSetUpWrittenReadBackAndCommanded()
    {
        // The new screen's controller: a KV-W2 on COM8, at the address the
        // dialog gives the third screen.
        sim::ControllerConfig config;
        config.address = 3;
        config.modelCode = 0x52;
        sim::VirtualController second(config);
        std::string error;
        auto secondLink = sim::LinkEndpoint::openPty(second, {}, error);
        QVERIFY2(secondLink, error.c_str());
        std::ofstream(m_root / "SysSetup.ini") << "[Ports]\nCOM7=" << m_link->path() << "\nCOM8=" << secondLink->path()
                                               << "\n[Com]\nnErrReSendTimes=1\n";

        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        m_code = QStringLiteral("604");
        using F = session::ReadBackField;
        QMap<F, QString> readBack;
        QStringList differing;
        w->setDialogRunner([&](QDialog& d) {
            auto& dialog = static_cast<device::TFrm_DeviceList&>(d);
            const auto combo = [&](const char* name, const QString& text) {
                auto* c = dialog.findChild<QComboBox*>(QLatin1String(name));
                const int at = c->findText(text);
                QVERIFY2(at >= 0, name);
                c->setCurrentIndex(at);
                emit c->activated(at);
            };
            QVERIFY(dialog.selectScreen(1));
            dialog.addScreenClicked();
            QCOMPARE(dialog.selectedScreen(), 2);
            combo("model", QStringLiteral("KV-W2"));
            dialog.findChild<QSpinBox*>(QStringLiteral("height"))->setValue(96);
            combo("screenColor", QStringLiteral("Two colors"));
            dialog.findChild<QSpinBox*>(QStringLiteral("width"))->setValue(256);
            combo("serialPort", QStringLiteral("COM8"));

            dialog.writeParametersClicked();
            waitIdle(*w);
            QCOMPARE(dialog.statusPane()->text(), QStringLiteral("Set the screen parameters(1/1) Successfully!"));
            dialog.readBackClicked();
            waitIdle(*w);
            for (int f = 0; f < session::kReadBackFieldCount; ++f) {
                auto* value = dialog.findChild<QLabel*>(QStringLiteral("readBack%1").arg(f));
                readBack[static_cast<F>(f)] = value->text();
                if (value->property("differs").toBool())
                    differing << value->text();
            }
            // Lobby, whose program was made for 128 x 32, becomes narrower.
            QVERIFY(dialog.selectScreen(0));
            dialog.findChild<QSpinBox*>(QStringLiteral("width"))->setValue(64);
            dialog.reject();
        });
        w->action(Command::SetScreenParameters)->trigger();

        const doc::Json stored = doc::Json::parse(readFile(m_root / "projectlist" / "screenlist.json"))["ScreenList"];
        QCOMPARE(stored.size(), size_t(3));
        const doc::Json& added = stored[2];
        QCOMPARE(std::make_tuple(doc::readInt(added, "Screen_control"), doc::readInt(added, "Screen_Width"),
                                 doc::readInt(added, "Screen_Height"), doc::readInt(added, "Screen_color"),
                                 doc::readInt(added, "Com_port"), doc::readInt(added, "Com_address")),
                 std::make_tuple(82, 256, 96, 2, 8, 3));
        secondLink->withController([](sim::VirtualController& v) {
            QCOMPARE(std::make_tuple(v.config().width, v.config().height, v.config().colorCode, v.config().address),
                     std::make_tuple(256, 96, 3, 3));
        });
        QCOMPARE(readBack[F::Width], QStringLiteral("256"));
        QCOMPARE(readBack[F::Height], QStringLiteral("96"));
        QCOMPARE(readBack[F::Color], QStringLiteral("Two colors"));
        QCOMPARE(readBack[F::Address], QStringLiteral("3"));
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QStringLiteral(", "))));

        // Lobby's programs are kept aside, and the operator is told where.
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(m_root / "projectlist"))
            if (entry.path().filename().string().starts_with("KVLED1-"))
                aside.push_back(entry.path());
        QCOMPARE(aside.size(), size_t(1));
        QVERIFY(readFile(aside[0]).find("Welcome") != std::string::npos);
        QVERIFY(w->messagePane()->text().contains(QString::fromStdString(aside[0].filename().string())));

        // Every command of the Setup menu, on the new screen.
        QVERIFY(w->selectPath(QStringLiteral("2")));
        const struct {
            Command command;
            const char* code;
            const char* result;
        } commands[] = {
            {Command::MonitorDevices, nullptr, "Send Ping command Successfully!"},
            {Command::CorrectTime, nullptr, "Sending correct time command Successfully!"},
            {Command::TurnOff, nullptr, "Send turn off command Successfully!"},
            {Command::TurnOn, nullptr, "Send turn on command Successfully!"},
            {Command::ResetScreenParameters, "913", "Send parameter data(1/1) Successfully!"},
            {Command::ControllerReset, "604", "Send reset command Successfully!"},
            {Command::Format, "604", "Send format command Successfully!"},
        };
        for (const auto& c : commands) {
            m_code = c.code ? std::optional<QString>(QString::fromLatin1(c.code)) : std::nullopt;
            w->messagePane()->clear();
            w->action(c.command)->trigger();
            waitIdle(*w);
            QCOMPARE(w->messagePane()->text(), QString::fromLatin1(c.result));
        }
        secondLink->withController([](sim::VirtualController& v) {
            QCOMPARE(v.state().resets, 1);
            QVERIFY(v.state().powerOn);
        });
        // The first controller heard none of it.
        QCOMPARE(resets(), 0);
    }
};

int main(int argc, char** argv)
{
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    QApplication app(argc, argv);
    DeviceCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "devicecommands_test.moc"
