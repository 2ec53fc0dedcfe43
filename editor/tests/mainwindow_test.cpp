// The main window against real documents, the real catalogues and kvsim.
#include "editor/areapage.h"
#include "editor/areapreviews.h"
#include "editor/layoutsurface.h"
#include "editor/mainwindow.h"
#include "editor/messagelog.h"
#include "editor/popupnotice.h"
#include "editor/programpage.h"
#include "editor/propertypages.h"
#include "editor/screentreemodel.h"

#include "compiler/fonts.h"
#include "document/json.h"
#include "document/language.h"
#include "document/templates.h"
#include "i18n/translate.h"
#include "sim/linkendpoint.h"
#include "sim/screenrender.h"
#include "sim/virtualcontroller.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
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

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// the stream fails and the iterator range is empty. The tests compare the program file byte for
// byte with it, before and after an undo or a dynamic clear.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a full area record of the given type through the document templates, then overwrites only
// its place and size. For example, area(TemperatureArea, 0, 10, 100, 8) covers columns 0 to 99 and
// rows 10 to 17.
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
    // Wiping the folder first means each test starts from the same files, even when an earlier run
    // of this process left some behind.
    fs::remove_all(root);
    fs::create_directories(root / "projectlist");
    // Setup.ini sets language index 1 and points the gateway at localhost, on the free port that
    // initTestCase found.
    std::ofstream(root / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                         "DE-RIDA_SERVER_PORT="
                                      << gatewayPort << "\n";
    // COM7 is mapped to the pty path of kvsim, so the Lobby screen (Com_port 7) talks to the
    // virtual controller. nErrReSendTimes=1 keeps retries to one.
    std::ofstream(root / "SysSetup.ini") << "[Ports]\nCOM7=" << device << "\n[Com]\nnErrReSendTimes=1\n";

    // The same creation context is shared by every record made below, with language index 1.
    doc::CreationContext c;
    c.languageIndex = 1;
    doc::Json list = doc::newScreenListDocument(c);
    doc::Json lobby = doc::newScreenRecord(c, 1);
    lobby["Screen_name"] = "Lobby";
    lobby["Screen_Width"] = 128;
    lobby["Screen_Height"] = 32;
    // Port 7 is looked up as COM7 in SysSetup.ini. The 2-second read timeout bounds how long a job
    // waits for an answer.
    lobby["Com_port"] = 7;
    lobby["Screen_ReadWaitTimeOut"] = 2;
    // Screen_ProjectName names the program file that is written for this screen further down.
    lobby["Screen_ProjectName"] = "KVLED1.pj";
    // The GPRS screen's Gprs_id is the id that the GPRS test's terminal registers with at the
    // gateway. Its ParentIndex and the group record below put it under the group "Outdoor".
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

    // Each program takes its index from the current array size, so the calls below make programs 0
    // to 3 in order. Pro_SelectStatus true ticks each one for sending.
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
    // Program 0, "Welcome", holds one 64 x 16 temperature area in the top left.
    program("Welcome", {area(doc::TemperatureArea, 0, 0, 64, 16)}, doc::NormalProgram);
    // Program 1, "Cross", holds a band on rows 10 to 17 across columns 0 to 99 and a band on
    // columns 40 to 51 over the full 32 rows. The two bands meet in the block at columns 40 to 51,
    // rows 10 to 17.
    program("Cross", {area(doc::TemperatureArea, 0, 10, 100, 8), area(doc::TemperatureArea, 40, 0, 12, 32)},
            doc::NormalProgram);
    // Program 2, "Overlap", holds an area on columns 0 to 63 and rows 0 to 15, and one on columns
    // 60 to 79 and rows 10 to 29. Both cover the corner at columns 60 to 63, rows 10 to 15.
    program("Overlap", {area(doc::TemperatureArea, 0, 0, 64, 16), area(doc::TemperatureArea, 60, 10, 20, 20)},
            doc::NormalProgram);
    // Program 3 is dynamic and has no areas. The check-mark test expects it to keep its own tick.
    program("Live", {}, doc::DynamicProgram);
    document["Project"] = programs;
    std::ofstream(root / "projectlist" / "KVLED1.pj") << document.dump(4);
    // The Yard screen gets a program document with none of the programs added here.
    std::ofstream(root / "projectlist" / "KVLED2.pj") << doc::newProgramDocument(c, yard).dump(4);
}

} // namespace

// Each test opens a fresh window on a new copy of the folder from makeFolder. A kvsim controller
// sits behind a pty for the serial screen, and the gateway port is shared by every test.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // The folder root is named after the process id and rebuilt in init, then deleted in cleanup.
    fs::path m_root;
    // A 128 x 32 virtual controller, matching Lobby's size. Some tests replace it with one of
    // another colour code.
    std::unique_ptr<sim::VirtualController> m_controller;
    // The pty endpoint that links the serial port named in SysSetup.ini to m_controller. It is
    // reset before the folder is removed.
    std::unique_ptr<sim::LinkEndpoint> m_link;
    // Chosen once in initTestCase and written into every Setup.ini, so each window's gateway
    // listens on the same port.
    int m_port = 0;
    // Every text passed to the window's asker, in order. Tests read it to learn which warnings or
    // questions appeared.
    QStringList m_asked;

    // The asker records each text and answers true, so every question is accepted and every notice
    // is dismissed without a dialog.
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

    // Paths are slash-separated indices: "0" is screen 0, "0/2" is its program 2, and "0/0/1" is
    // area 1 of that program.
    QModelIndex pathIndex(TFrm_Main& w, const char* path) { return w.treeModel()->indexForPath(QLatin1String(path)); }

private slots:
    // The catalogues come from the build tree, so the English texts compared below are the real
    // ones.
    void initTestCase()
    {
        i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
        compiler::installFontAliases();
        // The gateway runs once per process, as in the editor: one port for every test.
        QTcpServer probe;
        // Listening on port 0 lets the system pick a free port. The probe closes when this
        // function returns, leaving the number free for the gateway.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
    }

    void init()
    {
        // A pid-based name keeps parallel runs of this test from sharing a folder.
        m_root = fs::temp_directory_path() / ("lv_editor_" + std::to_string(::getpid()));
        sim::ControllerConfig config;
        config.width = 128;
        config.height = 32;
        m_controller = std::make_unique<sim::VirtualController>(config);
        std::string error;
        // openPty fills error and returns null when the pty cannot be made, and QVERIFY2 then
        // stops the test with that message.
        m_link = sim::LinkEndpoint::openPty(*m_controller, {}, error);
        QVERIFY2(m_link, error.c_str());
        // The folder is made after the link, because SysSetup.ini needs the pty's path.
        makeFolder(m_root, m_link->path(), m_port);
        m_asked.clear();
    }

    void cleanup()
    {
        // The link is closed before the folder goes away.
        m_link.reset();
        fs::remove_all(m_root);
    }

    // A healthy start: no open failure, the gateway running, the tree built from both documents,
    // and program 0 of Lobby selected.
    void startsWithTheTreeAndTheFirstProgramSelected()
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
        // Four rows under Lobby, one per program in KVLED1.pj.
        QCOMPARE(model->rowCount(lobby), 4);
        QCOMPARE(pathIndex(*w, "1").parent().data().toString(), QStringLiteral("Outdoor"));
        // Yard is in GPRS mode and no modem has registered, so it shows the offline image.
        QCOMPARE(pathIndex(*w, "1").data(ScreenTreeModel::ImageRole).toInt(), int(doc::ImageScreenOffline));
        // The first screen's first program is selected: its page and its areas show.
        QCOMPARE(w->tree()->currentIndex(), pathIndex(*w, "0/0"));
        QCOMPARE(w->navigator().program(), 0);
        // Page index 2 is the program page. Index 0 is the group page and index 1 the screen page,
        // as commandsFollowTheSelectedNodeKind shows.
        QCOMPARE(w->pages()->currentIndex(), 2);
        QVERIFY(w->action(Command::Send)->isEnabled());
        // No node: nothing that needs a screen can be used, and the pane says
        // what to do next.
        w->tree()->setCurrentIndex(QModelIndex());
        QVERIFY(!w->action(Command::Send)->isEnabled());
        QVERIFY(!w->action(Command::MonitorDevices)->isEnabled());
        QCOMPARE(w->pages()->currentWidget(), w->nothingSelectedHint());
        // The hint is exactly two lines, since it holds one newline.
        QCOMPARE(int(w->nothingSelectedHint()->text().count(QLatin1Char('\n'))), 1);
        QVERIFY(w->nothingSelectedHint()->text().contains(QStringLiteral("Set Screen Parameters")));
        // Hidden commands are there but never shown; later ones disabled with a reason.
        QVERIFY(!w->action(Command::SharedProgram)->isVisible());
        QVERIFY(!w->action(Command::NoiseZone)->isVisible());
        QVERIFY(!w->action(Command::SystemRestore)->isEnabled());
        QVERIFY(w->action(Command::SystemRestore)->toolTip().contains(QStringLiteral("not available"), Qt::CaseInsensitive));
    }

    // A folder holding only Setup.ini. The window makes its own document and selects the
    // "Program-1" it creates.
    void aFirstStartOnAnEmptyFolderShowsTheFirstProgram()
    {
        const fs::path empty = m_root.string() + "-empty";
        fs::remove_all(empty);
        fs::create_directories(empty);
        std::ofstream(empty / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                              "DE-RIDA_SERVER_PORT=" << m_port << "\n";
        {
            session::OpenOptions options;
            options.root = empty;
            TFrm_Main w(options);
            w.setAsker([](const QString&, const QString&, bool) { return true; });
            w.show();
            QCOMPARE(w.openFailure(), session::OpenFailure::None);
            QCOMPARE(w.tree()->currentIndex().data().toString(), QStringLiteral("Program-1"));
            QCOMPARE(w.pages()->currentIndex(), 2);
            QVERIFY(w.programPage()->isVisible());
            QVERIFY(!w.surface()->panelSize().isEmpty());
        }
        fs::remove_all(empty);
    }

    // sensorAreaAction(0) toggles temperature and sensorAreaAction(2) toggles noise. Each toggle
    // rewrites the [Advanvc_Area] keys of Setup.ini and shows or hides the matching toolbar
    // command at once.
    void theSensorAreasMenuWritesSetupIniAndShowsTheButtonsAtOnce()
    {
        auto w = openWindow();
        QVERIFY(!w->action(Command::TemperatureZone)->isVisible());
        QVERIFY(!w->action(Command::NoiseZone)->isVisible());
        QVERIFY(w->sensorAreasMenu()->menuAction()->isVisible());
        // Temperature, then noise, from the menu as a click would.
        w->sensorAreaAction(0)->trigger();
        QVERIFY(w->action(Command::TemperatureZone)->isVisible());
        QVERIFY(w->action(Command::TemperatureZone)->isEnabled()); // a program is selected
        QVERIFY(!w->action(Command::HumidityZone)->isVisible());
        w->sensorAreaAction(2)->trigger();
        QVERIFY(w->action(Command::NoiseZone)->isVisible());
        const fs::path ini = m_root / "Setup.ini";
        QCOMPARE(doc::readIniValue(ini, "Advanvc_Area", "bShow_Area_Temperature").value_or(""), std::string("1"));
        QCOMPARE(doc::readIniValue(ini, "Advanvc_Area", "bShow_Area_Humidity").value_or(""), std::string("0"));
        QCOMPARE(doc::readIniValue(ini, "Advanvc_Area", "bShow_Area_Noise").value_or(""), std::string("1"));
        // The other settings of the file stay.
        QCOMPARE(doc::readIniValue(ini, "DE-RIDA", "DE-RIDA_SERVER_IP").value_or(""), std::string("127.0.0.1"));
        // A temperature area can be added at once; the next start reads the same.
        const int before = w->treeModel()->rowCount(pathIndex(*w, "0/0"));
        w->action(Command::TemperatureZone)->trigger();
        QCOMPARE(w->treeModel()->rowCount(pathIndex(*w, "0/0")), before + 1);
        // Triggering temperature a second time turns it back off, so the reopened window must read
        // it as hidden.
        w->sensorAreaAction(0)->trigger();
        QVERIFY(!w->action(Command::TemperatureZone)->isVisible());
        // The first window is destroyed before the second opens, so the second reads only what the
        // first wrote to Setup.ini.
        w.reset();
        auto again = openWindow();
        QVERIFY(!again->action(Command::TemperatureZone)->isVisible());
        QVERIFY(again->action(Command::NoiseZone)->isVisible());
        QVERIFY(again->sensorAreaAction(2)->isChecked());
    }

    void theCodePromptSaysWhichCodeEachEntryTakes()
    {
        auto w = openWindow();
        QStringList wanted;
        // Returning nullopt cancels the prompt, so none of the three commands goes further.
        // codeWanted() is read while the prompt is up and is empty afterwards.
        w->setCodeAsker([&]() -> std::optional<QString> {
            wanted << w->codeWanted();
            return std::nullopt; // cancelled: nothing happens
        });
        QVERIFY(w->selectPath(QStringLiteral("0")));
        w->action(Command::SetScreenParameters)->trigger();
        w->action(Command::Format)->trigger();
        w->action(Command::FirmwareMaintenance)->trigger();
        QCOMPARE(wanted.size(), 3);
        QVERIFY2(wanted[0].contains(QStringLiteral("installer code for screen parameters")), qPrintable(wanted[0]));
        QVERIFY2(wanted[1].contains(QStringLiteral("Service code")), qPrintable(wanted[1]));
        QVERIFY2(wanted[2].contains(QStringLiteral("Factory")), qPrintable(wanted[2]));
        QVERIFY(w->codeWanted().isEmpty());
    }

    void theLanguageMenuNamesEachLanguageInItself()
    {
        auto w = openWindow();
        QCOMPARE(w->languageAction(6)->text(), QStringLiteral("Fran\u00e7ais"));
        QCOMPARE(w->languageAction(2)->text(), QStringLiteral("\u7b80\u4f53\u4e2d\u6587"));
        QCOMPARE(w->languageAction(1)->text(), QStringLiteral("English"));
        // Language 6 is French. Action 0 ("Automatic") is the only one whose caption follows the
        // language shown.
        w->Languageuse(6);
        // The names stay whatever the language; the tooltip says it in the one shown.
        QTRY_COMPARE(w->languageAction(0)->text(), QStringLiteral("Automatique"));
        QCOMPARE(w->languageAction(1)->text(), QStringLiteral("English"));
        QCOMPARE(w->languageAction(2)->text(), QStringLiteral("\u7b80\u4f53\u4e2d\u6587"));
        w->Languageuse(1);
    }

    void commandsFollowTheSelectedNodeKind()
    {
        auto w = openWindow();
        // The group node has no path of its own, so it is reached as the parent of screen 1.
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
        // Escape must not clear the selection; the area stays current.
        QTest::keyClick(w->tree(), Qt::Key_Escape); // swallowed
        QCOMPARE(w->navigator().area(), 0);
    }

    // Moving from "Cross" to "Overlap" raises nothing. Leaving "Overlap" for program 0 raises one
    // notice naming it, and the selection stays on program 2.
    void aProgramWithOverlappingAreasCannotBeLeftCrossingOnesCan()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0/1")));
        QVERIFY(w->selectPath(QStringLiteral("0/2")));
        QVERIFY(m_asked.isEmpty()); // crossing areas: left without a word
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        QCOMPARE(m_asked.size(), 1);
        QVERIFY(m_asked[0].startsWith(QStringLiteral("The program Overlap overlap within the zone, please re-edit!\n")));
        QVERIFY(m_asked[0].endsWith(QStringLiteral("of the program \"Overlap\" overlap.")));
        QCOMPARE(w->navigator().program(), 2);
        QCOMPARE(w->tree()->currentIndex(), pathIndex(*w, "0/2"));
    }

    // A click refused by the overlap rule leaves the tree on the program
    // that stays shown, highlighted there and nowhere else; what is added
    // next goes into that program.
    void aRefusedClickLeavesTheTreeOnTheShownProgram()
    {
        // Program 2 has overlapping areas, so the mouse click on program 0 is refused. Both the
        // current index and the selection must stay on program 2.
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0/2")));
        QTreeView* tree = w->tree();
        tree->expandAll();
        // The row is scrolled into view and its centre checked, so the click lands on program 0's
        // row.
        tree->scrollTo(pathIndex(*w, "0/0"));
        const QRect row = tree->visualRect(pathIndex(*w, "0/0"));
        QVERIFY(tree->viewport()->rect().contains(row.center()));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(tree->currentIndex(), pathIndex(*w, "0/2"));
        const QModelIndexList selected = tree->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0], pathIndex(*w, "0/2"));
        // The surface outlines the two overlapping areas.
        QCOMPARE(w->surface()->areas().size(), size_t(2));
        QVERIFY(w->surface()->areas()[0].overlapping && w->surface()->areas()[1].overlapping);
        // The new picture/text area goes under program 2, making three rows, while program 0 keeps
        // its one.
        w->action(Command::ImageTextZone)->trigger();
        QCOMPARE(w->treeModel()->rowCount(pathIndex(*w, "0/2")), 3);
        QCOMPARE(w->treeModel()->rowCount(pathIndex(*w, "0/0")), 1);
        // The new area found free room: it is in no overlap.
        QVERIFY(!w->surface()->areas()[2].overlapping);
    }

    // Unticking Lobby unticks its normal programs but not the dynamic one. Both files on disk hold
    // the new marks at once.
    void checkMarksFollowTheRulesAndAreStored()
    {
        auto w = openWindow();
        ScreenTreeModel* model = w->treeModel();
        const QModelIndex lobby = pathIndex(*w, "0");
        QVERIFY(model->setData(lobby, Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(pathIndex(*w, "0/0").data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(pathIndex(*w, "0/3").data(Qt::CheckStateRole).toInt(), int(Qt::Checked)); // dynamic keeps its own
        // Files are re-read from disk to prove the marks were saved, not only shown.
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

        // The French captions are checked with QTRY because retranslation may arrive after
        // Languageuse returns.
        w->Languageuse(6); // French: every widget retranslates itself
        QTRY_COMPARE(send->text(), QStringLiteral("Envoyer"));
        QCOMPARE(w->menuBar()->actions().first()->text(), QStringLiteral("&Fichier"));
        QCOMPARE(w->toolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(w->languageAction(6)->isChecked());

        // Simplified Chinese switches the toolbar to captions under the icons, and the choice is
        // stored in Setup.ini as "2".
        w->Languageuse(2); // Simplified Chinese: captions under the icons
        QCOMPARE(w->toolBar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(doc::readIniValue(m_root / "Setup.ini", "Other", "Language").value_or(""), std::string("2"));

        // "Automatic" checks the system's language, never itself, and stores it.
        ::setenv("LANGUAGE", "fr_FR", 1);
        ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
        // Index 0 resolves through LANGUAGE and LC_ALL (French here). It stores and checks 6, not
        // 0. The environment is put back to English afterwards.
        w->Languageuse(0);
        QVERIFY(w->languageAction(6)->isChecked());
        QVERIFY(!w->languageAction(0)->isChecked());
        QCOMPARE(doc::readIniValue(m_root / "Setup.ini", "Other", "Language").value_or(""), std::string("6"));
        ::setenv("LANGUAGE", "en_US", 1);
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
        w->Languageuse(1);
    }

    void switchingThroughEveryLanguageKeepsTheWindowsAsTheyWere()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        const QModelIndex current = w->tree()->currentIndex();
        QWidget* page = w->pages()->currentWidget();
        w->messageLog()->show();
        QAction* send = w->action(Command::Send);
        // Indices 1 up to kLanguageCount - 1 are each tried once. The last pass, index ==
        // kLanguageCount, goes back to 1, so the run ends in English. Index 0 (Automatic) is not
        // tried.
        for (int index = 1; index <= doc::kLanguageCount; ++index) {
            const int language = index < doc::kLanguageCount ? index : 1; // and back to English
            w->Languageuse(language);
            // "Send" and "&File" are compared against their translation in the language just set.
            QTRY_COMPARE(send->text(), lv::qtr("Send"));
            // Two languages may share the word for Send: wait for the menu too.
            QTRY_COMPARE(w->menuBar()->actions().first()->text(), lv::qtr("&File"));
            QCOMPARE(w->languageAction(language)->isChecked(), true);
            QVERIFY(w->tree()->currentIndex() == current);
            QCOMPARE(w->pages()->currentWidget(), page);
            QVERIFY(w->messageLog()->isVisible());
        }
        QCOMPARE(send->text(), QStringLiteral("Send"));
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
    }

    // Arabic moves the tree to the right of the surface. The surface stays left to right and draws
    // the same picture as in English.
    void arabicMirrorsTheWindowButNotTheSurface()
    {
        auto w = openWindow();
        const auto leftOf = [&w](QWidget* widget) { return widget->mapTo(w.get(), QPoint(0, 0)).x(); };
        // The Arabic texts give the panes other widths: the surface keeps one
        // size, so that the two drawings can be compared.
        w->surface()->setFixedSize(w->surface()->size());
        QCoreApplication::processEvents();
        // Sensor readings are drawn when their preview arrives: wait until
        // the drawing stops changing.
        QImage english = w->surface()->grab().toImage();
        // Grabs the surface again after 100 ms, compares it with the previous grab and stores the
        // new one. It is true only once two grabs in a row match.
        const auto settled = [&] {
            QTest::qWait(100);
            const QImage now = w->surface()->grab().toImage();
            const bool same = now == english;
            english = now;
            return same;
        };
        QTRY_VERIFY(settled());
        QVERIFY(leftOf(w->tree()) < leftOf(w->surface()));

        w->Languageuse(9); // Arabic
        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
        QTRY_VERIFY(leftOf(w->tree()) > leftOf(w->surface()));
        QCOMPARE(w->tree()->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(w->menuBar()->layoutDirection(), Qt::RightToLeft);
        // The surface is the LED screen: it draws column 0 on the left as before.
        QCOMPARE(w->surface()->layoutDirection(), Qt::LeftToRight);
        QTRY_VERIFY(w->surface()->grab().toImage() == english);

        w->Languageuse(1);
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
        QTRY_VERIFY(leftOf(w->tree()) < leftOf(w->surface()));
        QCOMPARE(w->tree()->layoutDirection(), Qt::LeftToRight);
    }

    // The screen is set to address 2 with a 1-second timeout. The monitor job fails, and the pane
    // shows a red failure whose tooltip and log entry say what to check.
    void aScreenAtAnotherAddressShowsWhatToCheckInTheWindow()
    {
        // A new screen got the next address; the controller answers at 1.
        const fs::path listPath = m_root / "projectlist" / "screenlist.json";
        doc::Json list = doc::Json::parse(std::ifstream(listPath));
        list["ScreenList"][0]["Com_address"] = 2;
        list["ScreenList"][0]["Screen_ReadWaitTimeOut"] = 1;
        std::ofstream(listPath) << list.dump(4);
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        w->action(Command::MonitorDevices)->trigger();
        // A job has ended when no job runs and the progress bar is hidden. Up to 30 seconds are
        // allowed.
        QTRY_VERIFY_WITH_TIMEOUT(w->sendService().runningJobs() == 0 && !w->progressBar()->isVisible(), 30000);
        QVERIFY(w->messagePane()->text().contains(QStringLiteral(" failed!")));
        // Red, marked, and the whole story in the tooltip.
        QVERIFY(w->messageIcon()->isVisibleTo(w.get()));
        QVERIFY(w->messagePane()->styleSheet().contains(QStringLiteral("#C62828")));
        const QString tip = w->messagePane()->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("No answer at address 2 within 1 seconds.")), qPrintable(tip));
        QVERIFY2(tip.contains(QString::fromStdString(m_link->path())), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("Check: the controller's address")), qPrintable(tip));
        // A click on the pane opens this run's messages, the failure with its advice.
        MessageLogWindow* log = w->messageLog();
        QVERIFY(!log->isVisible());
        QTest::mouseClick(w->messagePane(), Qt::LeftButton);
        QVERIFY(log->isVisible());
        // At least two messages are expected, and the last one is this failure, with Lobby as its
        // screen.
        QVERIFY(log->count() >= 2);
        const LoggedMessage& last = log->message(log->count() - 1);
        QCOMPARE(last.screen, QStringLiteral("Lobby"));
        QCOMPARE(last.text, w->messagePane()->text());
        QVERIFY(last.advice.startsWith(QStringLiteral("No answer at address 2")));
        QVERIFY(log->copiedText().contains(last.advice));
    }

    // COM9 starts unmapped, so the first job fails and points at [Ports]. Appending the mapping
    // lets the next job reach kvsim without reopening the window.
    void aPortAddedToSysSetupWhileRunningIsUsedWithoutARestart()
    {
        // The program starts with no device for COM9.
        std::ofstream(m_root / "SysSetup.ini") << "; the installer's notes stay\n[Com]\nnErrReSendTimes=1\n";
        const fs::path listPath = m_root / "projectlist" / "screenlist.json";
        doc::Json list = doc::Json::parse(std::ifstream(listPath));
        list["ScreenList"][0]["Com_port"] = 9;
        std::ofstream(listPath) << list.dump(4);
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        w->action(Command::MonitorDevices)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->sendService().runningJobs() == 0 && !w->progressBar()->isVisible(), 30000);
        QCOMPARE(w->messagePane()->text(), QStringLiteral("Open the serial port (COM9) failed!"));
        QVERIFY2(w->messagePane()->toolTip().contains(QStringLiteral("[Ports]")), qPrintable(w->messagePane()->toolTip()));

        // The installer adds the port; the next job uses it.
        std::ofstream(m_root / "SysSetup.ini", std::ios::app) << "[Ports]\nCOM9=" << m_link->path() << "\n";
        // The second job reads the updated SysSetup.ini and pings with success, which hides the
        // warning icon.
        w->action(Command::MonitorDevices)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->sendService().runningJobs() == 0 && !w->progressBar()->isVisible(), 30000);
        QCOMPARE(w->messagePane()->text(), QStringLiteral("Send Ping command Successfully!"));
        QVERIFY(!w->messageIcon()->isVisibleTo(w.get()));
        // And the screen parameters dialog offers it.
        w->workspace().refreshSerialPorts();
        const auto& ports = w->workspace().serialPorts();
        QVERIFY(std::find(ports.begin(), ports.end(), "COM9") != ports.end());
    }

    void sendFromTheToolbarReachesKvsim()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        // Programs 1 and 2 are ticked too; the one with overlapping areas must go.
        QVERIFY(w->treeModel()->setData(pathIndex(*w, "0/2"), Qt::Unchecked, Qt::CheckStateRole));
        w->action(Command::Send)->trigger();
        // Right after the trigger, either the progress bar is up or the job has already finished
        // with success.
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
        // With "Overlap" ticked again, the send is refused by the asker's notice before any job
        // starts.
        w->action(Command::Send)->trigger();
        QVERIFY(m_asked.last().startsWith(qtr("The selected area within the overlap on this screen,please re-edit!") + QLatin1Char('\n')));
        QVERIFY(m_asked.last().endsWith(QStringLiteral("of the program \"Overlap\" overlap.")));
    }

    // An operator's whole job: a program built from nothing on a two-colour
    // screen (a rich-text area, a picture area, a temperature area and a
    // border), a mistake undone, the program sent, and kvsim showing what the
    // surface showed.
    void aProgramBuiltFromNothingLooksOnKvsimAsOnTheSurface()
    {
        // The old link is closed before its controller is replaced by a colour-code-3 one.
        // SysSetup.ini is then rewritten with the new pty path.
        m_link.reset();
        sim::ControllerConfig config;
        config.width = 128;
        config.height = 32;
        config.colorCode = 3;
        m_controller = std::make_unique<sim::VirtualController>(config);
        std::string error;
        m_link = sim::LinkEndpoint::openPty(*m_controller, {}, error);
        QVERIFY2(m_link, error.c_str());
        std::ofstream(m_root / "SysSetup.ini") << "[Ports]\nCOM7=" << m_link->path() << "\n[Com]\nnErrReSendTimes=1\n";
        // The screen in two colours, with one empty program.
        const fs::path listPath = m_root / "projectlist" / "screenlist.json";
        doc::Json list = doc::Json::parse(std::ifstream(listPath));
        // Screen colour 2, with one empty program made for two colours, replaces the whole program
        // file.
        list["ScreenList"][0]["Screen_color"] = 2;
        std::ofstream(listPath) << list.dump(4);
        doc::CreationContext c;
        doc::Json document = doc::newProgramDocument(c, list["ScreenList"][0]);
        doc::Json empty = doc::newProgramRecord(c, 0, 2, 32);
        empty["Pro_name"] = "Program-1";
        empty["Pro_SelectStatus"] = true;
        document["Project"] = doc::Json::array({empty});
        std::ofstream(m_root / "projectlist" / "KVLED1.pj") << document.dump(4);
        const fs::path words = m_root / "Documents" / "words.rtf";
        const fs::path halves = m_root / "Documents" / "halves.bmp";
        fs::create_directories(words.parent_path());
        // A Tahoma RTF whose only colour entry is pure green, holding "Hi 42".
        std::ofstream(words) << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}{\\colortbl;\\red0\\green255\\blue0;}"
                                "\\f0\\fs20\\cf1 Hi 42\\par}";
        // A 60 x 30 picture, green in its left half and yellow in its right half, so both colours
        // must show in the area.
        QImage picture(60, 30, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QPainter(&picture).fillRect(30, 0, 30, 30, Qt::yellow);
        QVERIFY(picture.save(QString::fromStdString(halves.string()), "BMP"));

        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        // Space toggles the border check box. The surface then reports the border's width b.
        QTest::keyClick(w->programPage()->borderBox(), Qt::Key_Space); // the border
        const int b = w->surface()->borderWidth();
        QVERIFY(b >= 1);
        // Select-all, the new number, then Return, just as typing in the spin box would. The area
        // page commits the value on Return.
        const auto type = [&](session::AreaField field, int value) {
            QSpinBox* box = w->areaPage()->coordinateBox(field);
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QString::number(value));
            QTest::keyClick(box, Qt::Key_Return);
        };
        // The temperature at the bottom, first in the area list.
        w->action(Command::TemperatureZone)->trigger();
        // The temperature area is added first, so it is area 0, and snapped to the bottom.
        w->snapSelectedArea(session::SnapDirection::Bottom);
        // Words at the top left, 40 x 12: at the first column of the
        // controller's 8-column grid inside the border. (A new area lands
        // where there is room for it, beside the temperature here.)
        w->action(Command::ImageTextZone)->trigger();
        w->areaPage()->addFile(QString::fromStdString(words.string()));
        type(session::AreaField::Width, 40);
        type(session::AreaField::Height, 12);
        // Snapping left and then top places the words at x = 8 and y = b, as checked below.
        w->snapSelectedArea(session::SnapDirection::Left);
        w->snapSelectedArea(session::SnapDirection::Top);
        // The picture, 60 typed (56 on the grid), against the right-hand
        // border's last grid column.
        w->action(Command::ImageTextZone)->trigger();
        w->areaPage()->addFile(QString::fromStdString(halves.string()));
        type(session::AreaField::Width, 60);
        w->snapSelectedArea(session::SnapDirection::Right);
        // None of the steps may raise a notice or a question.
        QVERIFY2(m_asked == QStringList(), qPrintable(m_asked.join(QLatin1Char('|'))));
        // The program file as built is kept, to compare with the result of the undo.
        const std::string built = readFile(m_root / "projectlist" / "KVLED1.pj");

        // A mistake: the picture area deleted. One step brings it back whole.
        QVERIFY(w->selectPath(QStringLiteral("0/0/2")));
        w->action(Command::DeleteZone)->trigger();
        QCOMPARE(w->surface()->areas().size(), size_t(2));
        w->action(Command::Undo)->trigger();
        // One undo must restore the file byte for byte.
        QCOMPARE(readFile(m_root / "projectlist" / "KVLED1.pj"), built);
        // Waits until previews are drawn, so ledPicture shows every area's content.
        w->previews()->waitForIdle();
        QCoreApplication::processEvents();

        const std::vector<SurfaceArea>& areas = w->surface()->areas();
        QCOMPARE(areas.size(), size_t(3));
        // The areas are in creation order: sensor, words, picture.
        const session::AreaRect sensor = areas[0].rect, text = areas[1].rect, shown = areas[2].rect;
        QVERIFY(b <= 8);
        QCOMPARE(text, (session::AreaRect{8, b, 40, 12}));
        // 60 typed becomes 56 on the 8-column grid, and its right edge sits at column 120. For b =
        // 1 that gives x 64, y 1, width 56, height 30.
        QCOMPARE(shown, (session::AreaRect{120 - 56, b, 56, 32 - 2 * b}));
        QCOMPARE(sensor.y + sensor.height, 32 - b);
        const QImage surface = w->surface()->ledPicture();
        QCOMPARE(surface.size(), QSize(128, 32));
        // Real content: green words, the picture's two halves, the sample.
        const auto count = [&](const session::AreaRect& r, QRgb colour) {
            int n = 0;
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x)
                    n += (surface.pixel(x, y) & 0xFFFFFF) == colour;
            return n;
        };
        QVERIFY(count(text, 0x00FF00) > 10);
        QVERIFY(count(shown, 0x00FF00) > 100);
        QVERIFY(count(shown, 0xFFFF00) > 100);
        // The sensor area is not entirely black, so it drew a reading.
        QVERIFY(count(sensor, 0x000000) < sensor.width * sensor.height);

        QVERIFY(w->selectPath(QStringLiteral("0")));
        w->action(Command::Send)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->sendService().runningJobs() == 0 && !w->progressBar()->isVisible(), 30000);
        QCOMPARE(w->messagePane()->text(), QStringLiteral("Send program data Successfully!"));
        sim::ScreenPicture screen;
        m_link->withController([&](sim::VirtualController& v) { screen = sim::renderScreen(v); });
        // kvsim reports two drawn areas. The LED-for-LED check below covers only the words, the
        // picture and the top border band.
        QCOMPARE(screen.areasDrawn, 2);
        QVERIFY(screen.border);
        // The areas the compiler draws, LED for LED, and the border's top
        // edge, where both lay the pattern as it is. (Both turn it the same
        // way down the sides and along the bottom, and light it all round.)
        const auto kv = [&](int x, int y) { return screen.leds[static_cast<size_t>(y * 128 + x)]; };
        const auto inside = [](const session::AreaRect& r, int x, int y) {
            return y >= r.y && y < r.y + r.height && x >= r.x && x < r.x + r.width;
        };
        int compared = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 128; ++x) {
                // Skips every LED outside the words, the picture and the top band of rows 0 to b-1
                // between columns b and 127-b.
                if (!inside(text, x, y) && !inside(shown, x, y) && !(y < b && x >= b && x < 128 - b))
                    continue;
                ++compared;
                QVERIFY2(kv(x, y) == (surface.pixel(x, y) & 0xFFFFFF),
                         qPrintable(QStringLiteral("LED %1,%2: kvsim %3, surface %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(kv(x, y), 6, 16, QLatin1Char('0'))
                                        .arg(surface.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'))));
            }
        // For b = 1: 40*12 = 480, plus 56*30 = 1680, plus 126*1 = 126, which is 2286 LEDs. The
        // three regions never share an LED.
        QCOMPARE(compared, 40 * 12 + 56 * (32 - 2 * b) + (128 - 2 * b) * b);
        int lit = 0;
        // Each column must be lit on row 31 and on row 32-b. For b = 1 both are row 31.
        for (int x = 0; x < 128; ++x)
            lit += kv(x, 31) != 0 && kv(x, 32 - b) != 0;
        QCOMPARE(lit, 128);
    }

    void aGprsScreenTurnsOnlineWhenItsModemRegisters()
    {
        auto w = openWindow();
        // Polling every 100 ms lets the image change within the 5-second limits below.
        w->setPollInterval(std::chrono::milliseconds(100));
        sim::ControllerConfig config;
        config.link = sim::LinkKind::Gprs;
        sim::VirtualController controller(config);
        std::string error;
        // The terminal registers at the window's gateway with Yard's Gprs_id. Resetting it drops
        // the link and brings the offline image back.
        auto terminal = sim::LinkEndpoint::connectGprs(controller, {}, "127.0.0.1", m_port, "KV-GP000055", error);
        QVERIFY2(terminal, error.c_str());
        QTRY_COMPARE_WITH_TIMEOUT(pathIndex(*w, "1").data(ScreenTreeModel::ImageRole).toInt(),
                                  int(doc::ImageScreenOnline), 5000);
        terminal.reset();
        QTRY_COMPARE_WITH_TIMEOUT(pathIndex(*w, "1").data(ScreenTreeModel::ImageRole).toInt(),
                                  int(doc::ImageScreenOffline), 5000);
    }

    // Dynamic areas: left out of the program file, sent alone as the dynamic
    // data block with "Send Dynamic", cleared with "Delete All Dynamic Areas"
    // (the document keeps them); "Dynamic Program" refuses a blank one.
    void dynamicAreasTravelInTheirOwnBlock()
    {
        const fs::path bmp = m_root / "Documents" / "red.bmp";
        const fs::path text = m_root / "Documents" / "live.txt";
        fs::create_directories(bmp.parent_path());
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(QString::fromStdString(bmp.string()), "BMP"));
        // A UTF-16LE byte order mark followed by "42". The length of 6 is given because the text
        // holds zero bytes.
        std::ofstream(text, std::ios::binary) << std::string("\xFF\xFE" "4\0" "2\0", 6);
        doc::CreationContext c;
        const fs::path listPath = m_root / "projectlist" / "screenlist.json";
        const doc::Json list = doc::Json::parse(std::ifstream(listPath));
        doc::Json document = doc::newProgramDocument(c, list["ScreenList"][0]);
        // The picture area fills the left half and the dynamic area the right half.
        doc::Json shown = area(doc::PictureTextArea, 0, 0, 64, 32);
        shown["Area_Idname"] = "tw-shown";
        shown["Area_lstfile"] = doc::Json::array({doc::newFileRecord(bmp.string(), false)});
        doc::Json live = area(doc::DynamicArea, 64, 0, 64, 32);
        live["Area_Idname"] = "tw-live";
        live["Area_lstfile"] = doc::Json::array({doc::newFileRecord(text.string(), false)});
        doc::Json mixed = doc::newProgramRecord(c, 0, 1, 32);
        mixed["Pro_name"] = "Mixed";
        mixed["Pro_SelectStatus"] = true;
        mixed["Pro_lstArea"] = doc::Json::array({shown, live});
        doc::Json dynamic = doc::newProgramRecord(c, 1, 1, 32);
        dynamic["Pro_name"] = "Live";
        dynamic["Pro_showstyle"] = doc::DynamicProgram;
        dynamic["Pro_SelectStatus"] = true;
        document["Project"] = doc::Json::array({mixed, dynamic});
        std::ofstream(m_root / "projectlist" / "KVLED1.pj") << document.dump(4);

        auto w = openWindow();
        // The blank dynamic program: said, nothing sent.
        QVERIFY(w->selectPath(QStringLiteral("0/1")));
        QVERIFY(w->programPage()->dynamicSendButton()->isVisibleTo(w->programPage()));
        // The blank dynamic program refuses with one notice and starts no job.
        w->programPage()->dynamicSendButton()->click();
        QCOMPARE(m_asked, QStringList(QStringLiteral("The ticked programs of the screen have no areas. Add areas "
                                                     "before sending.")));
        QCOMPARE(w->sendService().runningJobs(), 0);
        m_asked.clear();

        // The program file is the same with the dynamic area as without it.
        const protocol::ProgramFiles withLive = w->sendService().compileProgramFiles(0);
        QVERIFY2(withLive.error.empty(), withLive.error.c_str());
        QCOMPARE(withLive.files.size(), size_t(1));
        doc::Json alone = document;
        // Erasing index 1 removes the dynamic area "tw-live".
        alone["Project"][0]["Pro_lstArea"].erase(1);
        doc::Json* programs = w->workspace().project().programs(0);
        const doc::Json kept = *programs;
        *programs = alone["Project"];
        const protocol::ProgramFiles without = w->sendService().compileProgramFiles(0);
        *programs = kept;
        QCOMPARE(without.files.size(), size_t(1));
        QVERIFY(withLive.files[0].data == without.files[0].data);

        // "Send Dynamic": one area, carrying its text.
        QVERIFY(w->selectPath(QStringLiteral("0")));
        w->action(Command::SendDynamic)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->sendService().runningJobs() == 0 && !w->progressBar()->isVisible(), 30000);
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join(QLatin1Char('|'))));
        protocol::Bytes block;
        m_link->withController([&](sim::VirtualController& v) { block = v.state().dynamicData; });
        QVERIFY2(block.size() > 7, qPrintable(w->messagePane()->text()));
        // The block starts with 0xA3. Byte 6 is 1, so it holds one area.
        QCOMPARE(int(block[0]), 0xA3);
        QCOMPARE(int(block[5]), 0x00);
        QCOMPARE(int(block[6]), 1);
        const std::string carried(block.begin(), block.end());
        // The text may be carried as single bytes or as its UTF-16LE form.
        QVERIFY(carried.find("42") != std::string::npos || carried.find(std::string("4\0" "2\0", 4)) != std::string::npos);

        // "Delete All Dynamic Areas": the seven bytes; the areas stay.
        const std::string before = readFile(m_root / "projectlist" / "KVLED1.pj");
        w->action(Command::DeleteAllDynamicZone)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->sendService().runningJobs() == 0 && !w->progressBar()->isVisible(), 30000);
        m_link->withController([&](sim::VirtualController& v) { block = v.state().dynamicData; });
        // Clearing sends these seven bytes and leaves the program file as it was.
        QCOMPARE(block, (protocol::Bytes{0xA3, 0x06, 0x01, 0x02, 0x00, 0xFF, 0x00}));
        QCOMPARE(readFile(m_root / "projectlist" / "KVLED1.pj"), before);

        // The programs themselves: the dynamic area was cleared, so kvsim
        // shows the picture area only.
        w->action(Command::Send)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->sendService().runningJobs() == 0 && !w->progressBar()->isVisible(), 30000);
        QCOMPARE(w->messagePane()->text(), QStringLiteral("Send program data Successfully!"));
        sim::ScreenPicture screen;
        m_link->withController([&](sim::VirtualController& v) { screen = sim::renderScreen(v); });
        QCOMPARE(screen.areasDrawn, 1);
        // An LED at x 100, y 10, inside the dynamic area's half, is dark once it has been cleared.
        QCOMPARE(screen.leds[static_cast<size_t>(10 * 128 + 100)], 0u);
    }

    void anUnreadableScreenListOpensEmptyAndSaysWhich()
    {
        // Truncated JSON. The window must open empty, name the file, and leave it unchanged on
        // disk.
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

    // The window closes while a send job runs. The chooser picks answer 1 of the three offered,
    // and the job stops before the window hides.
    void closingWhileSendingStopsTheJobsWhenAskedTo()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        QVERIFY(w->treeModel()->setData(pathIndex(*w, "0/2"), Qt::Unchecked, Qt::CheckStateRole));
        // Program 2 is unticked so that the send is not refused by the overlap check.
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
        // Questions get the current answer and notices get true. Exit with "no" leaves the window
        // open; with "yes", closing writes Setup.ini again after it was deleted.
        bool answer = false;
        w->setAsker([&](const QString&, const QString& text, bool question) {
            m_asked << text;
            return question ? answer : true;
        });
        w->action(Command::Exit)->trigger();
        QVERIFY(w->isVisible());
        QCOMPARE(m_asked.last(), QStringLiteral("Exit Lumivarta 2011?"));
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
    // LANGUAGE and LC_ALL are set before the application is created, so the environment is English
    // from the start and the Automatic language test has a known state to restore.
    QApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainwindow_test.moc"
