// The main window against real documents, the real catalogues and kvsim.
#include "editor/layoutsurface.h"
#include "editor/mainwindow.h"
#include "editor/popupnotice.h"
#include "editor/propertypages.h"
#include "editor/screentreemodel.h"

#include "compiler/fonts.h"
#include "document/json.h"
#include "document/templates.h"
#include "i18n/translate.h"
#include "sim/linkendpoint.h"
#include "sim/virtualcontroller.h"

#include <QAction>
#include <QApplication>
#include <QHostAddress>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

using namespace lv;
using namespace lv::editor;
namespace fs = std::filesystem;

namespace {

doc::Json area(int type, int x, int y, int w, int h)
{
    doc::CreationContext c;
    doc::Json a = doc::newAreaRecord(c, type, 0, doc::newProgramRecord(c, 0, 1, 32), 128, 32);
    a["Area_X"] = x;
    a["Area_Y"] = y;
    a["Area_Width"] = w;
    a["Area_Height"] = h;
    return a;
}

// A program folder with two screens. Screen 0, "Lobby", is serial on COM7:
// program 0 holds one temperature area, program 1 two crossing areas,
// program 2 two overlapping ones, program 3 is dynamic. Screen 1, "Yard", is
// a GPRS screen, KV-GP000055, in a group.
void makeFolder(const fs::path& root, const std::string& device, int gatewayPort)
{
    fs::remove_all(root);
    fs::create_directories(root / "projectlist");
    std::ofstream(root / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                         "DE-RIDA_SERVER_PORT="
                                      << gatewayPort << "\n";
    std::ofstream(root / "SysSetup.ini") << "[Ports]\nCOM7=" << device << "\n[Com]\nnErrReSendTimes=1\n";

    doc::CreationContext c;
    c.languageIndex = 1;
    doc::Json list = doc::newScreenListDocument(c);
    doc::Json lobby = doc::newScreenRecord(c, 1);
    lobby["Screen_name"] = "Lobby";
    lobby["Screen_Width"] = 128;
    lobby["Screen_Height"] = 32;
    lobby["Com_port"] = 7;
    lobby["Screen_ReadWaitTimeOut"] = 2;
    lobby["Screen_ProjectName"] = "KVLED1.pj";
    doc::Json yard = doc::newScreenRecord(c, 2);
    yard["Screen_src"] = "SC-yard";
    yard["Screen_name"] = "Yard";
    yard["Screen_SendMode"] = 1;
    yard["Gprs_id"] = "KV-GP000055";
    yard["Com_address"] = 2;
    yard["Screen_ProjectName"] = "KVLED2.pj";
    yard["ParentIndex"] = 1;
    list["ScreenList"] = doc::Json::array({lobby, yard});
    list["GroupScreenList"] = doc::Json::array({doc::newGroupRecord(0, 1, 0, 1)});
    list["GroupScreenList"][0]["Text"] = "Outdoor";
    std::ofstream(root / "projectlist" / "screenlist.json") << list.dump(4);

    doc::Json document = doc::newProgramDocument(c, lobby);
    doc::Json programs = doc::Json::array();
    const auto program = [&](const char* name, std::vector<doc::Json> areas, int kind) {
        doc::Json p = doc::newProgramRecord(c, static_cast<int>(programs.size()), 1, 32);
        p["Pro_name"] = name;
        p["Pro_showstyle"] = kind;
        p["Pro_SelectStatus"] = true;
        p["Pro_lstArea"] = areas;
        programs.push_back(p);
    };
    program("Welcome", {area(doc::TemperatureArea, 0, 0, 64, 16)}, doc::NormalProgram);
    program("Cross", {area(doc::TemperatureArea, 0, 10, 100, 8), area(doc::TemperatureArea, 40, 0, 12, 32)},
            doc::NormalProgram);
    program("Overlap", {area(doc::TemperatureArea, 0, 0, 64, 16), area(doc::TemperatureArea, 60, 10, 20, 20)},
            doc::NormalProgram);
    program("Live", {}, doc::DynamicProgram);
    document["Project"] = programs;
    std::ofstream(root / "projectlist" / "KVLED1.pj") << document.dump(4);
    std::ofstream(root / "projectlist" / "KVLED2.pj") << doc::newProgramDocument(c, yard).dump(4);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    fs::path m_root;
    std::unique_ptr<sim::VirtualController> m_controller;
    std::unique_ptr<sim::LinkEndpoint> m_link;
    int m_port = 0;
    QStringList m_asked;

    std::unique_ptr<TFrm_Main> openWindow()
    {
        session::OpenOptions options;
        options.root = m_root;
        auto window = std::make_unique<TFrm_Main>(options);
        window->setAsker([this](const QString&, const QString& text, bool) {
            m_asked << text;
            return true;
        });
        window->show();
        return window;
    }

    QModelIndex pathIndex(TFrm_Main& w, const char* path) { return w.treeModel()->indexForPath(QLatin1String(path)); }

private slots:
    void initTestCase()
    {
        i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
        compiler::installFontAliases();
        // The gateway runs once per process, as in the editor: one port for every test.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
    }

    void init()
    {
        m_root = fs::temp_directory_path() / ("lv_editor_" + std::to_string(::getpid()));
        sim::ControllerConfig config;
        config.width = 128;
        config.height = 32;
        m_controller = std::make_unique<sim::VirtualController>(config);
        std::string error;
        m_link = sim::LinkEndpoint::openPty(*m_controller, {}, error);
        QVERIFY2(m_link, error.c_str());
        makeFolder(m_root, m_link->path(), m_port);
        m_asked.clear();
    }

    void cleanup()
    {
        m_link.reset();
        fs::remove_all(m_root);
    }

    void startsWithTheTreeAndNothingSelected()
    {
        auto w = openWindow();
        QCOMPARE(w->openFailure(), session::OpenFailure::None);
        for (const session::Notice& n : w->workspace().notices())
            qWarning("%s", n.text.c_str());
        QVERIFY(w->gatewayRunning());
        ScreenTreeModel* model = w->treeModel();
        // Top level: the group "Outdoor" holding Yard, and Lobby.
        const QModelIndex lobby = pathIndex(*w, "0");
        QCOMPARE(lobby.data().toString(), QStringLiteral("Lobby"));
        QCOMPARE(model->rowCount(lobby), 4);
        QCOMPARE(pathIndex(*w, "1").parent().data().toString(), QStringLiteral("Outdoor"));
        QCOMPARE(pathIndex(*w, "1").data(ScreenTreeModel::ImageRole).toInt(), int(doc::ImageScreenOffline));
        // No node: nothing that needs a screen can be used.
        QVERIFY(!w->action(Command::Send)->isEnabled());
        QVERIFY(!w->action(Command::MonitorDevices)->isEnabled());
        // Hidden commands are there but never shown; later ones disabled with a reason.
        QVERIFY(!w->action(Command::SharedProgram)->isVisible());
        QVERIFY(!w->action(Command::NoiseZone)->isVisible());
        QVERIFY(!w->action(Command::SystemRestore)->isEnabled());
        QVERIFY(w->action(Command::SystemRestore)->toolTip().contains(QStringLiteral("not available"), Qt::CaseInsensitive));
    }

    void commandsFollowTheSelectedNodeKind()
    {
        auto w = openWindow();
        w->tree()->setCurrentIndex(pathIndex(*w, "1").parent()); // the group
        QCOMPARE(w->pages()->currentIndex(), 0);
        QVERIFY(!w->action(Command::Send)->isEnabled());
        QVERIFY(!w->action(Command::CorrectTime)->isEnabled());

        QVERIFY(w->selectPath(QStringLiteral("0")));
        QCOMPARE(w->pages()->currentIndex(), 1);
        QVERIFY(w->action(Command::Send)->isEnabled());
        QVERIFY(w->action(Command::TurnOff)->isEnabled());
        QVERIFY(w->screenPage()->communicationText().contains(QStringLiteral("Com7")));
        QCOMPARE(w->surface()->panelSize(), QSize(128, 32));

        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        QCOMPARE(w->navigator().screen(), 0);
        QCOMPARE(w->navigator().program(), 0);
        QCOMPARE(w->navigator().area(), 0);
        QVERIFY(w->action(Command::Send)->isEnabled());
    }

    void keyboardSelectionIsAClick()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        w->tree()->setFocus();
        QTest::keyClick(w->tree(), Qt::Key_Down);
        QCOMPARE(w->navigator().program(), 0);
        QTest::keyClick(w->tree(), Qt::Key_Down); // into program 0's area
        QCOMPARE(w->navigator().area(), 0);
        QTest::keyClick(w->tree(), Qt::Key_Escape); // swallowed
        QCOMPARE(w->navigator().area(), 0);
    }

    void aProgramWithOverlappingAreasCannotBeLeftCrossingOnesCan()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0/1")));
        QVERIFY(w->selectPath(QStringLiteral("0/2")));
        QVERIFY(m_asked.isEmpty()); // crossing areas: left without a word
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0], QStringLiteral("The program Overlap overlap within the zone, please re-edit!"));
        QCOMPARE(w->navigator().program(), 2);
        QCOMPARE(w->tree()->currentIndex(), pathIndex(*w, "0/2"));
    }

    void checkMarksFollowTheRulesAndAreStored()
    {
        auto w = openWindow();
        ScreenTreeModel* model = w->treeModel();
        const QModelIndex lobby = pathIndex(*w, "0");
        QVERIFY(model->setData(lobby, Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(pathIndex(*w, "0/0").data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(pathIndex(*w, "0/3").data(Qt::CheckStateRole).toInt(), int(Qt::Checked)); // dynamic keeps its own
        const doc::Json list = doc::Json::parse(std::ifstream(m_root / "projectlist" / "screenlist.json"));
        QVERIFY(!doc::readBool(list["ScreenList"][0], "Screen_SelectStatus"));
        const doc::Json programs = doc::Json::parse(std::ifstream(m_root / "projectlist" / "KVLED1.pj"))["Project"];
        QVERIFY(!doc::readBool(programs[0], "Pro_SelectStatus"));
        QVERIFY(doc::readBool(programs[3], "Pro_SelectStatus"));

        // The group's mark reaches its offline screen.
        QVERIFY(model->setData(pathIndex(*w, "1").parent(), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(pathIndex(*w, "1").data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    void languagesSwitchAtOnceAndTheChoiceIsStored()
    {
        auto w = openWindow();
        QAction* send = w->action(Command::Send);
        QCOMPARE(send->text(), QStringLiteral("Send"));
        QCOMPARE(w->toolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);

        w->Languageuse(6); // French: every widget retranslates itself
        QTRY_COMPARE(send->text(), QStringLiteral("Envoyer"));
        QCOMPARE(w->menuBar()->actions().first()->text(), QStringLiteral("&Fichier"));
        QCOMPARE(w->toolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(w->languageAction(6)->isChecked());

        w->Languageuse(2); // Simplified Chinese: captions under the icons
        QCOMPARE(w->toolBar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(doc::readIniValue(m_root / "Setup.ini", "Other", "Language").value_or(""), std::string("2"));

        // "Automatic" checks the system's language, never itself, and stores it.
        ::setenv("LANGUAGE", "fr_FR", 1);
        ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
        w->Languageuse(0);
        QVERIFY(w->languageAction(6)->isChecked());
        QVERIFY(!w->languageAction(0)->isChecked());
        QCOMPARE(doc::readIniValue(m_root / "Setup.ini", "Other", "Language").value_or(""), std::string("6"));
        ::setenv("LANGUAGE", "en_US", 1);
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
        w->Languageuse(1);
    }

    void sendFromTheToolbarReachesKvsim()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        // Programs 1 and 2 are ticked too; the one with overlapping areas must go.
        QVERIFY(w->treeModel()->setData(pathIndex(*w, "0/2"), Qt::Unchecked, Qt::CheckStateRole));
        w->action(Command::Send)->trigger();
        QVERIFY(w->progressBar()->isVisible() || w->messagePane()->text().contains(QStringLiteral("Successfully")));
        QTRY_VERIFY_WITH_TIMEOUT(w->sendService().runningJobs() == 0 && !w->progressBar()->isVisible(), 30000);
        QCOMPARE(w->messagePane()->text(), QStringLiteral("Send program data Successfully!"));
        m_link->withController([](sim::VirtualController& v) {
            QVERIFY(v.state().files.count("P000"));
            QVERIFY(v.state().files.count("P001"));
            QVERIFY(!v.state().files.count("P002"));
        });

        // Refused before anything is sent: the overlapping program ticked again.
        QVERIFY(w->treeModel()->setData(pathIndex(*w, "0/2"), Qt::Checked, Qt::CheckStateRole));
        w->action(Command::Send)->trigger();
        QCOMPARE(m_asked.last(), QStringLiteral("The selected area within the overlap on this screen,please re-edit!"));
    }

    void aGprsScreenTurnsOnlineWhenItsModemRegisters()
    {
        auto w = openWindow();
        w->setPollInterval(std::chrono::milliseconds(100));
        sim::ControllerConfig config;
        config.link = sim::LinkKind::Gprs;
        sim::VirtualController controller(config);
        std::string error;
        auto terminal = sim::LinkEndpoint::connectGprs(controller, {}, "127.0.0.1", m_port, "KV-GP000055", error);
        QVERIFY2(terminal, error.c_str());
        QTRY_COMPARE_WITH_TIMEOUT(pathIndex(*w, "1").data(ScreenTreeModel::ImageRole).toInt(),
                                  int(doc::ImageScreenOnline), 5000);
        terminal.reset();
        QTRY_COMPARE_WITH_TIMEOUT(pathIndex(*w, "1").data(ScreenTreeModel::ImageRole).toInt(),
                                  int(doc::ImageScreenOffline), 5000);
    }

    void anUnreadableScreenListOpensEmptyAndSaysWhich()
    {
        std::ofstream(m_root / "projectlist" / "screenlist.json") << "{\"ScreenList\": [";
        auto w = openWindow();
        QCOMPARE(w->openFailure(), session::OpenFailure::DocumentUnreadable);
        QTRY_COMPARE(m_asked.size(), 1);
        QVERIFY(m_asked[0].contains(QStringLiteral("screenlist.json")));
        QCOMPARE(w->treeModel()->rowCount(), 0);
        std::ifstream in(m_root / "projectlist" / "screenlist.json");
        QCOMPARE(QString::fromStdString(std::string(std::istreambuf_iterator<char>(in), {})),
                 QStringLiteral("{\"ScreenList\": ["));
    }

    void closingWhileSendingStopsTheJobsWhenAskedTo()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        QVERIFY(w->treeModel()->setData(pathIndex(*w, "0/2"), Qt::Unchecked, Qt::CheckStateRole));
        m_link->setFaults({sim::Fault::None, -1, std::chrono::milliseconds(150)});
        w->action(Command::Send)->trigger();
        QVERIFY(w->sendService().runningJobs() == 1);
        QStringList offered;
        w->setChooser([&](const QString&, const QStringList& answers) {
            offered = answers;
            return 1; // stop sending
        });
        w->close();
        QCOMPARE(offered.size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 10000);
        QCOMPARE(w->sendService().runningJobs(), 0);
        QCOMPARE(w->workspace().project().sendItems()[0].state.load(), std::uint8_t(1));
        QVERIFY(w->messagePane()->text().endsWith(QStringLiteral("stopped by the operator.")));
    }

    void closingAsksAndWritesTheSettings()
    {
        auto w = openWindow();
        bool answer = false;
        w->setAsker([&](const QString&, const QString& text, bool question) {
            m_asked << text;
            return question ? answer : true;
        });
        w->action(Command::Exit)->trigger();
        QVERIFY(w->isVisible());
        QCOMPARE(m_asked.last(), QStringLiteral("Continue to exit Lumivarta 2011?"));
        fs::remove(m_root / "Setup.ini");
        answer = true;
        QVERIFY(w->close());
        QVERIFY(fs::exists(m_root / "Setup.ini"));
    }
};

int main(int argc, char** argv)
{
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    QApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainwindow_test.moc"
