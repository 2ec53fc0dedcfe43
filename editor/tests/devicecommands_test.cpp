// The Setup menu's device commands and the screen parameters dialog, run
// from the main window against kvsim on a pty, with the access codes and the
// confirmations answered as an operator would.
#include "editor/editordocument.h"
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
#include <QMessageBox>
#include <QSpinBox>
#include <QTcpServer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QUndoStack>

#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>
#include <vector>

#include <unistd.h>

using namespace lv;
using namespace lv::editor;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

#include "devicefixture.h"

using lv::editor::test::makeDeviceFolder;
using lv::editor::test::readFile;

// Qt Test class for the Setup menu's device commands and the screen parameters dialog. Each slot
// gets a fresh folder, a 128 x 32 virtual controller and the pty linked to it from init. The main
// window's prompts are routed to the asker hooks, so the tests can record what was shown and
// answer from m_confirm and m_code.
class DeviceCommandsTest : public QObject {
    Q_OBJECT

private:
    // Temporary folder named after the process id. init wipes it by path and cleanup removes it.
    fs::path m_root;
    // Rebuilt by each init. The pty endpoint in m_link is opened on it, so cleanup drops the link
    // before the next init replaces the controller.
    std::unique_ptr<sim::VirtualController> m_controller;
    std::unique_ptr<sim::LinkEndpoint> m_link;
    // A local TCP port number found free in initTestCase and handed to makeDeviceFolder. The probe
    // server that found it is closed again when initTestCase returns.
    int m_port = 0;
    // Every text passed to the asker, both questions and plain notices, in the order they came.
    QStringList m_asked;
    // Answer given to questions only; plain notices are always answered true.
    bool m_confirm = true;
    // What the code prompt returns; nullopt plays the operator cancelling the prompt.
    std::optional<QString> m_code;
    // How many times the code prompt was shown, so a test can prove a command never asked for a
    // code.
    int m_codeAsked = 0;

    // The hooks are set before show, so no prompt can reach a real message box.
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
    // Pumps the event loop in 20 ms slices for up to 30 s until the send service has no work. One
    // more pass follows so anything queued as the last job ended is handled before the panes are
    // read.
    void waitIdle(TFrm_Main& w)
    {
        QVERIFY(w.sendService().waitIdle(30s, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }));
        QCoreApplication::processEvents();
    }
    // Reads the simulator's reset counter through withController, the same way every test reads
    // controller state.
    int resets()
    {
        int n = 0;
        m_link->withController([&](sim::VirtualController& v) { n = v.state().resets; });
        return n;
    }

    // Three screens, each with a program of its own name; Gate's program has
    // a picture area across the whole 128-column panel.
    void addYardAndGatePrograms()
    {
        // Copies the second screen entry as a third screen, Yard, at address 3 with its own
        // document KVLED3.pj. Screen 0 keeps the program the fixture wrote.
        const fs::path listPath = m_root / "projectlist" / "screenlist.json";
        doc::Json list = doc::Json::parse(readFile(listPath));
        doc::Json yard = list["ScreenList"][1];
        yard["Screen_src"] = "SC-yard";
        yard["Screen_name"] = "Yard";
        yard["Com_address"] = 3;
        yard["Screen_ProjectName"] = "KVLED3.pj";
        list["ScreenList"].push_back(yard);
        // Truncates and rewrites the list with four-space indentation, before the window opens and
        // reads it.
        std::ofstream(listPath, std::ios::trunc) << list.dump(4);
        doc::CreationContext c;
        // Screen 1 (Gate) gets KVLED2.pj and screen 2 (Yard) gets KVLED3.pj. Each program's name
        // and id name come from the tuple, so later checks can tell the documents apart.
        for (const auto& [file, screen, name] :
             {std::tuple{"KVLED2.pj", 1, "Gate program"}, std::tuple{"KVLED3.pj", 2, "Yard program"}}) {
            doc::Json document = doc::newProgramDocument(c, list["ScreenList"][static_cast<size_t>(screen)]);
            doc::Json program = doc::newProgramRecord(c, 0, 1, 32);
            program["Pro_name"] = name;
            program["Pro_idname"] = std::string("PJ-") + name;
            // The area is created for the panel size, then its position and size are set
            // explicitly to cover all 128 x 32.
            doc::Json area = doc::newAreaRecord(c, doc::PictureTextArea, 0, program, 128, 32);
            area["Area_X"] = 0;
            area["Area_Y"] = 0;
            area["Area_Width"] = 128;
            area["Area_Height"] = 32;
            program["Pro_lstArea"] = doc::Json::array({area});
            document["Project"] = doc::Json::array({program});
            std::ofstream(m_root / "projectlist" / file, std::ios::trunc) << document.dump(4);
        }
    }

    // Goes through the editor document rather than the project, so the rename becomes an undo step
    // labelled "Rename". The undo tests count on that step.
    void renameProgram(TFrm_Main& w, int screen, const std::string& name)
    {
        doc::Json record = (*w.workspace().project().programs(screen))[0];
        record["Pro_name"] = name;
        QVERIFY(w.document()->setProgramRecord(screen, 0, record, QStringLiteral("Rename")));
    }

private slots:
    // Sets up the translation catalogue and font aliases once for all slots, then picks the
    // gateway port.
    void initTestCase()
    {
        i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
        compiler::installFontAliases();
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
    }

    // Resets the prompt hooks as well as the folder, so answers left by one slot never reach the
    // next.
    void init()
    {
        m_root = fs::temp_directory_path() / ("lv_devicecommands_" + std::to_string(::getpid()));
        sim::ControllerConfig config;
        config.width = 128;
        config.height = 32;
        m_controller = std::make_unique<sim::VirtualController>(config);
        std::string error;
        // Empty link options; on failure the endpoint is null and error holds the reason, which
        // QVERIFY2 prints.
        m_link = sim::LinkEndpoint::openPty(*m_controller, {}, error);
        QVERIFY2(m_link, error.c_str());
        // Writes the screen list and settings so screen 0 talks to this pty.
        makeDeviceFolder(m_root, m_link->path(), m_port);
        m_asked.clear();
        m_confirm = true;
        m_code.reset();
        m_codeAsked = 0;
    }

    // Windows are locals of each slot and are already gone here, so only the link and the folder
    // remain to release.
    void cleanup()
    {
        m_link.reset();
        fs::remove_all(m_root);
    }

    // Four commands in order against screen 0: ping, clock, off, on. Power is checked off straight
    // after TurnOff, and TurnOn must restore it by the end.
    void plainCommandsNeedNoCode()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        // Each entry pairs a command with the exact status text the message pane must show after
        // its job.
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
        // None of these commands may show the code prompt or any message.
        QCOMPARE(m_codeAsked, 0);
        QVERIFY(m_asked.isEmpty());
        m_link->withController([](sim::VirtualController& v) {
            QVERIFY(v.state().powerOn);
            // After CorrectTime the simulator's clock must be within five seconds of the host.
            QVERIFY(std::chrono::abs(v.state().clockOffset) < 5s);
        });
    }

    // Runs the guarded commands against one controller, in an order that matters. Each case sets
    // the code and confirmation, clears the pane, triggers the command and checks the last
    // message, the status text and the reset count. For example, "913" passes for
    // ResetScreenParameters but gets "Password Wrong!" for ControllerReset and Format, while "604"
    // passes all three.
    void guardedCommandsFollowTheirCodesAndQuestions()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        // Snapshot of the list file, compared byte for byte at the end.
        const std::string list = readFile(m_root / "projectlist" / "screenlist.json");
        struct Case {
            Command command;
            std::optional<QString> code; // nullopt: the prompt is cancelled
            bool confirm;
            const char* asked;  // the last message, or nullptr for none
            const char* result; // the status after the job, or nullptr when nothing is sent
        };
        const char* resetQuestion = "Resetting the controller's parameters deletes all programs on the screen, clears "
                                    "the timer and restores the maximum brightness. Continue?";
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
             "A system reset deletes all of the controller's parameters and programs. Continue?",
             "Send reset command Successfully!"},
            {Command::Format, QStringLiteral("913"), true, "Password Wrong!", nullptr},
            {Command::Format, QStringLiteral("604"), false,
             "A system reset formats the controller's parameters and programs. Continue?", nullptr},
            {Command::Format, QStringLiteral("604"), true,
             "A system reset formats the controller's parameters and programs. Continue?",
             "Send format command Successfully!"},
        };
        // Starts from the current counter. Only a ControllerReset that reached the controller adds
        // one.
        int expectedResets = resets();
        for (const Case& c : cases) {
            // Failure label, such as the action text with "(cancel)" when the prompt is cancelled.
            const QString what = QStringLiteral("%1 with %2").arg(w->action(c.command)->text(), c.code.value_or("(cancel)"));
            m_asked.clear();
            m_code = c.code;
            m_confirm = c.confirm;
            // Cleared so that a case expecting nothing sent must leave the pane empty.
            w->messagePane()->clear();
            w->action(c.command)->trigger();
            waitIdle(*w);
            // A wrong or empty code only shows "Password Wrong!". A refused question shows the
            // question and sends nothing, so the status stays empty.
            if (c.asked)
                QVERIFY2(!m_asked.isEmpty() && m_asked.last() == QString::fromLatin1(c.asked), qPrintable(what));
            else
                QVERIFY2(m_asked.isEmpty(), qPrintable(what));
            QCOMPARE(w->messagePane()->text(), c.result ? QString::fromLatin1(c.result) : QString());
            if (c.command == Command::ControllerReset && c.result)
                ++expectedResets;
            QCOMPARE(resets(), expectedResets);
        }
        // After the round the controller must hold a file named C000.
        m_link->withController([](sim::VirtualController& v) { QVERIFY(v.state().files.count("C000")); });
        // None of them changes the screen list.
        QCOMPARE(readFile(m_root / "projectlist" / "screenlist.json"), list);
    }

    // Locking needs a program on the controller, so the screen's programs are sent first.
    // LockScreen stays disabled until a program node such as "0/0" is selected.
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
        // The lock names the first program, P000, both on the controller and in Screen_LockProgram
        // of the stored list.
        m_link->withController([](sim::VirtualController& v) { QCOMPARE(v.state().lockedProgram, std::string("P000")); });
        // Parses the file on every call, so each check sees what is on disk, not in memory.
        const auto storedLock = [&] {
            return doc::readString(doc::Json::parse(readFile(m_root / "projectlist" / "screenlist.json"))["ScreenList"][0],
                                   "Screen_LockProgram");
        };
        QCOMPARE(storedLock(), std::string("P000"));
        // The action toggles to Unlock, and its tooltip follows the text.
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

    // The dialog runner replaces the modal run, so runs counts real openings. A wrong code is told
    // and a cancelled prompt is silent; neither opens the dialog.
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
            // The runner is handed the device list dialog, so the cast matches what the main
            // window opens.
            auto& dialog = static_cast<device::TFrm_DeviceList&>(d);
            dialog.selectScreen(0);
            // With "913" the address combo named "id" is enabled; that is the direct mode this
            // test expects.
            direct = dialog.findChild<QComboBox*>(QStringLiteral("id"))->isEnabled();
        });
        w->action(Command::SetScreenParameters)->trigger();
        QVERIFY(direct);
    }

    // While the dialog runs, the main window's poll timer is stopped and deviceDialog points at
    // the dialog. Both are restored once it closes.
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
            // Read back with code "604"; the job is waited for inside the runner while the dialog
            // is still open.
            dialog.readBackClicked();
            waitIdle(*w);
            readBackStatus = dialog.statusPane()->text();
            QVERIFY(dialog.findChild<QWidget*>(QStringLiteral("exportParameters"))->isEnabled());
            // Gate becomes narrower; its program has no area, so it follows.
            QVERIFY(dialog.selectScreen(1));
            dialog.findChild<QSpinBox*>(QStringLiteral("width"))->setValue(64);
            dialog.findChild<QLineEdit*>(QStringLiteral("screenName"))->setText(QStringLiteral("Gate B"));
            // setText does not emit textEdited, so the edit signal an operator would raise is
            // emitted by hand.
            emit dialog.findChild<QLineEdit*>(QStringLiteral("screenName"))->textEdited(QStringLiteral("Gate B"));
            // The changes take effect on closing: afterwards the tree, the list and KVLED2.pj show
            // Gate B at width 64.
            dialog.reject();
        });
        w->action(Command::SetScreenParameters)->trigger();
        QVERIFY(!polling);
        QVERIFY(w->pollTimerActive());
        QVERIFY(w->deviceDialog() == nullptr);
        QCOMPARE(readBackStatus, QStringLiteral("Read the current screen parameters Successfully!"));
        // The tree shows the documents as they are now.
        QCOMPARE(w->treeModel()->indexForPath(QStringLiteral("1")).data().toString(), QStringLiteral("Gate B"));
        QCOMPARE(w->workspace().project().programDocumentPath(1), m_root / "projectlist" / "KVLED2.pj");
        QCOMPARE(doc::Json::parse(readFile(m_root / "projectlist" / "KVLED2.pj"))["Screen_Width"].get<int>(), 64);
        // No set-aside copy named KVLED2-... may exist, because Gate's program fitted the narrower
        // panel.
        for (const auto& entry : fs::directory_iterator(m_root / "projectlist"))
            QVERIFY(!entry.path().filename().string().starts_with("KVLED2-"));
        // The selection stays on screen 0 after the tree is reloaded.
        QCOMPARE(w->navigator().screen(), 0);
    }

    // The whole round of a new screen: added in the dialog on a port of its
    // own, given its model, size and colours, written to its controller and
    // read back; then every command of the Setup menu on it (the program
    // lock needs a program on the controller: its own test has one); and a screen
    // made narrower keeps its programs aside rather than losing them.
    void undoAfterTheScreenListChangedWritesOnlyWhereItWasRecorded()
    {
        // Undo holds two rename steps, one for Lobby (screen 0) and one for Gate (screen 1).
        // Yard's file is snapshotted to prove that no undo or redo writes to it.
        addYardAndGatePrograms();
        auto w = openWindow();
        renameProgram(*w, 0, "Lobby renamed");
        renameProgram(*w, 1, "Gate renamed");
        const std::string yardBefore = readFile(m_root / "projectlist" / "KVLED3.pj");

        // Lobby, the first screen, is deleted in the dialog.
        m_code = QStringLiteral("604");
        w->setDialogRunner([&](QDialog& d) {
            auto& dialog = static_cast<device::TFrm_DeviceList&>(d);
            QVERIFY(dialog.selectScreen(0));
            dialog.deleteClicked();
            dialog.reject();
        });
        QVERIFY(w->selectPath(QStringLiteral("0")));
        w->action(Command::SetScreenParameters)->trigger();
        doc::Project& project = w->workspace().project();
        // With Lobby gone, Gate is screen 0 and Yard is screen 1, so the remaining step must
        // follow Gate to its new index.
        QCOMPARE(project.screenCount(), 2);
        // Lobby's step went with its screen, and the operator reads why.
        QCOMPARE(w->document()->undoStack()->count(), 1);
        QVERIFY(w->messagePane()->text().contains(QStringLiteral("dropped")));

        w->action(Command::Undo)->trigger();
        // Undo puts Gate's original name back both in memory and in KVLED2.pj.
        QCOMPARE(doc::readString((*project.programs(0))[0], "Pro_name"), std::string("Gate program"));
        const doc::Json gate = doc::Json::parse(readFile(m_root / "projectlist" / "KVLED2.pj"));
        QCOMPARE(doc::readString(gate["Project"][0], "Pro_name"), std::string("Gate program"));
        QCOMPARE(readFile(m_root / "projectlist" / "KVLED3.pj"), yardBefore);
        QCOMPARE(doc::readString((*project.programs(1))[0], "Pro_idname"), std::string("PJ-Yard program"));
        w->action(Command::Redo)->trigger();
        QCOMPARE(doc::readString((*project.programs(0))[0], "Pro_name"), std::string("Gate renamed"));
        QCOMPARE(readFile(m_root / "projectlist" / "KVLED3.pj"), yardBefore);

        // A step whose screen names another document now is refused, whoever
        // changed the screen list: nothing is written.
        project.screens()[0]["Screen_ProjectName"] = "KVLED3.pj";
        w->action(Command::Undo)->trigger();
        QCOMPARE(readFile(m_root / "projectlist" / "KVLED3.pj"), yardBefore);
        QVERIFY(w->messagePane()->text().contains(QStringLiteral("another program document")));
        // The refused step is removed as well, leaving nothing to undo.
        QCOMPARE(w->document()->undoStack()->count(), 0);
    }

    // The chooser answers from a queue: GoBack first, then Fit. asked keeps only the last misfit
    // list it was handed.
    void aNarrowerPanelAsksFirstAndUndoNeverSplitsTheFit()
    {
        addYardAndGatePrograms();
        auto w = openWindow();
        renameProgram(*w, 1, "Gate renamed");
        m_code = QStringLiteral("604");
        std::vector<session::PanelMisfit> asked;
        std::vector<device::TFrm_DeviceList::PanelChoice> answers{device::TFrm_DeviceList::PanelChoice::GoBack,
                                                                   device::TFrm_DeviceList::PanelChoice::Fit};
        w->setDialogRunner([&](QDialog& d) {
            auto& dialog = static_cast<device::TFrm_DeviceList&>(d);
            dialog.setPanelChooser([&](const std::vector<session::PanelMisfit>& misfits) {
                asked = misfits;
                const auto answer = answers.front();
                answers.erase(answers.begin());
                return answer;
            });
            QVERIFY(dialog.selectScreen(1));
            dialog.findChild<QSpinBox*>(QStringLiteral("width"))->setValue(100);
            // Closing meets Gate's misfit and the chooser answers GoBack. The dialog stays open
            // and Gate's file keeps width 128.
            dialog.reject();
            // "Go back": the dialog is still open on Gate with the value typed,
            // so that the old one can be typed again.
            QCOMPARE(answers.size(), std::size_t(1));
            QCOMPARE(dialog.selectedScreen(), 1);
            QCOMPARE(dialog.findChild<QSpinBox*>(QStringLiteral("width"))->value(), 100);
            QCOMPARE(doc::Json::parse(readFile(m_root / "projectlist" / "KVLED2.pj"))["Screen_Width"].get<int>(), 128);
            dialog.reject(); // "Fit the areas"
        });
        QVERIFY(w->selectPath(QStringLiteral("0")));
        w->action(Command::SetScreenParameters)->trigger();
        // One screen, Gate, misfits. Its only program carries the renamed name and is fittable.
        QCOMPARE(asked.size(), std::size_t(1));
        QCOMPARE(asked[0].screenName, std::string("Gate"));
        QCOMPARE(asked[0].programs, std::vector<std::string>{"Gate renamed"});
        QVERIFY(asked[0].fittable);
        QVERIFY(answers.empty());

        // Fitted with the panel: 100 columns hold 96 of the picture area's 8-column steps.
        const doc::Json gate = doc::Json::parse(readFile(m_root / "projectlist" / "KVLED2.pj"));
        QCOMPARE(gate["Screen_Width"].get<int>(), 100);
        const doc::Json& area = gate["Project"][0]["Pro_lstArea"][0];
        QCOMPARE(area["Area_X"].get<int>(), 0);
        // Worked example: 100 columns hold 12 whole steps of 8, so the area width becomes 12 × 8 =
        // 96, still starting at column 0.
        QCOMPARE(area["Area_Width"].get<int>(), 96);
        QCOMPARE(doc::readString(gate["Project"][0], "Pro_name"), std::string("Gate renamed"));
        // The rename's step was on the wider panel: it goes rather than put a
        // 128-column area back.
        QVERIFY(!w->document()->undoStack()->canUndo());
        w->action(Command::Undo)->trigger();
        // Undo does nothing here: the file stays exactly as the fit left it.
        QVERIFY(doc::Json::parse(readFile(m_root / "projectlist" / "KVLED2.pj")) == gate);
    }

    // The chooser always answers SetAside, and the shower captures what would be shown to the
    // operator.
    void settingProgramsAsideIsAskedAndNamesTheKeptFile()
    {
        addYardAndGatePrograms();
        auto w = openWindow();
        m_code = QStringLiteral("604");
        std::vector<doc::SetAsideDocument> shown;
        w->setDialogRunner([&](QDialog& d) {
            auto& dialog = static_cast<device::TFrm_DeviceList&>(d);
            dialog.setPanelChooser([](const std::vector<session::PanelMisfit>&) {
                return device::TFrm_DeviceList::PanelChoice::SetAside;
            });
            dialog.setSetAsideShower([&](const std::vector<doc::SetAsideDocument>& aside) { shown = aside; });
            QVERIFY(dialog.selectScreen(1));
            dialog.findChild<QSpinBox*>(QStringLiteral("width"))->setValue(100);
            dialog.reject();
        });
        QVERIFY(w->selectPath(QStringLiteral("0")));
        w->action(Command::SetScreenParameters)->trigger();
        QCOMPARE(shown.size(), std::size_t(1));
        QVERIFY(fs::exists(shown[0].to));
        // The kept copy holds Gate's original program name, since this slot never renames it.
        QVERIFY(readFile(shown[0].to).find("Gate program") != std::string::npos);
        QVERIFY(w->messagePane()->toolTip().contains(QString::fromStdString(shown[0].to.string())));
        // The message box itself names the file and offers to open its folder.
        std::unique_ptr<QMessageBox> box(device::TFrm_DeviceList::setAsideNotice(shown, nullptr));
        QVERIFY(box->text().contains(QString::fromStdString(shown[0].to.string())));
        QCOMPARE(box->buttons().size(), 2);
    }

    // Sets up a second controller on its own port as a new third screen. It then writes and reads
    // back its parameters, sets Lobby's programs aside while narrowing it, and runs every Setup
    // command on the new screen.
    void aNewScreenIsSetUpWrittenReadBackAndCommanded()
    {
        // The new screen's controller: a KV-W2 on COM8, at the address the
        // dialog gives the third screen.
        sim::ControllerConfig config;
        config.address = 3;
        // 0x52 is 82 in decimal, the Screen_control value later expected in the stored entry.
        config.modelCode = 0x52;
        sim::VirtualController second(config);
        std::string error;
        auto secondLink = sim::LinkEndpoint::openPty(second, {}, error);
        QVERIFY2(secondLink, error.c_str());
        // Written before openWindow, so the port map is in place when the window opens on the
        // folder. COM7 is the first controller and COM8 the new one.
        std::ofstream(m_root / "SysSetup.ini") << "[Ports]\nCOM7=" << m_link->path() << "\nCOM8=" << secondLink->path()
                                               << "\n[Com]\nnErrReSendTimes=1\n";

        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        m_code = QStringLiteral("604");
        using F = session::ReadBackField;
        QMap<F, QString> readBack;
        std::vector<doc::SetAsideDocument> shownAside;
        QStringList differing;
        w->setDialogRunner([&](QDialog& d) {
            auto& dialog = static_cast<device::TFrm_DeviceList&>(d);
            // setCurrentIndex does not emit activated, so the helper emits it as a user's choice
            // would.
            const auto combo = [&](const char* name, const QString& text) {
                auto* c = dialog.findChild<QComboBox*>(QLatin1String(name));
                const int at = c->findText(text);
                QVERIFY2(at >= 0, name);
                c->setCurrentIndex(at);
                emit c->activated(at);
            };
            QVERIFY(dialog.selectScreen(1));
            // Added after selecting screen 1, the new screen becomes index 2.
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
            // Label readBack<n> holds field n. A true "differs" property marks a value that
            // disagrees with the dialog, and none may.
            for (int f = 0; f < session::kReadBackFieldCount; ++f) {
                auto* value = dialog.findChild<QLabel*>(QStringLiteral("readBack%1").arg(f));
                readBack[static_cast<F>(f)] = value->text();
                if (value->property("differs").toBool())
                    differing << value->text();
            }
            // Lobby, whose program was made for 128 x 32, becomes too narrow
            // for its area; asked, the operator sets its programs aside.
            QVERIFY(dialog.selectScreen(0));
            // A width of 16 is too narrow for Lobby's 128 x 32 program, so closing the dialog
            // consults the chooser, which sets the programs aside.
            dialog.findChild<QSpinBox*>(QStringLiteral("width"))->setValue(16);
            dialog.setPanelChooser([](const std::vector<session::PanelMisfit>&) {
                return device::TFrm_DeviceList::PanelChoice::SetAside;
            });
            dialog.setSetAsideShower([&](const std::vector<doc::SetAsideDocument>& aside) { shownAside = aside; });
            dialog.reject();
        });
        w->action(Command::SetScreenParameters)->trigger();

        // Expected stored values: model 82, width 256, height 96, colour 2, port 8, address 3.
        const doc::Json stored = doc::Json::parse(readFile(m_root / "projectlist" / "screenlist.json"))["ScreenList"];
        QCOMPARE(stored.size(), size_t(3));
        const doc::Json& added = stored[2];
        QCOMPARE(std::make_tuple(doc::readInt(added, "Screen_control"), doc::readInt(added, "Screen_Width"),
                                 doc::readInt(added, "Screen_Height"), doc::readInt(added, "Screen_color"),
                                 doc::readInt(added, "Com_port"), doc::readInt(added, "Com_address")),
                 std::make_tuple(82, 256, 96, 2, 8, 3));
        secondLink->withController([](sim::VirtualController& v) {
            // The simulator reports colour code 3 while the list stores 2; the test expects both.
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
        // The kept copy's name starts with Lobby's document stem KVLED1-, and its content keeps
        // the fixture's "Welcome" program.
        for (const auto& entry : fs::directory_iterator(m_root / "projectlist"))
            if (entry.path().filename().string().starts_with("KVLED1-"))
                aside.push_back(entry.path());
        QCOMPARE(aside.size(), size_t(1));
        QVERIFY(readFile(aside[0]).find("Welcome") != std::string::npos);
        QVERIFY(w->messagePane()->text().contains(QString::fromStdString(aside[0].filename().string())));
        QCOMPARE(shownAside.size(), size_t(1));
        QCOMPARE(shownAside[0].to, aside[0]);

        // Every command of the Setup menu, on the new screen.
        QVERIFY(w->selectPath(QStringLiteral("2")));
        // A null code makes the prompt return nullopt. Only the guarded commands get a code: "913"
        // for parameters, "604" for reset and format.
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
            // Only the ControllerReset in the list counts as a reset, and power stays on after
            // TurnOn.
            QCOMPARE(v.state().resets, 1);
            QVERIFY(v.state().powerOn);
        });
        // The first controller heard none of it.
        QCOMPARE(resets(), 0);
    }
};

// The language is forced before QApplication exists, so every compared message is the English
// text.
int main(int argc, char** argv)
{
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    QApplication app(argc, argv);
    DeviceCommandsTest test;
    // qExec runs initTestCase, then init, each slot and cleanup in turn.
    return QTest::qExec(&test, argc, argv);
}

#include "devicecommands_test.moc"
