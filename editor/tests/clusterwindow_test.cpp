// The cluster send window, opened from the main window's menu and driven by
// its buttons, against kvsim controllers on ptys: a run with a silent screen,
// "Retry failed", pause, stop now, the close guard, the check, and the
// screen page's note of the last program send.
#include "editor/clusterwindow.h"
#include "editor/mainwindow.h"
#include "editor/screenswindow.h"
#include "editor/propertypages.h"

#include "device/servicedialogs.h"

#include "multisendfixture.h"

#include "compiler/fonts.h"
#include "document/lastsend.h"
#include "document/screenrecords.h"
#include "i18n/translate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QSlider>
#include <QTimeEdit>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QTableView>

#include <filesystem>
#include <memory>

#include <unistd.h>

using namespace lv;
using namespace lv::editor;
using namespace lv::multisendfixture;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Button = ClusterSendWindow::Button;
using Row = session::MultiSendRow;

class ClusterWindowTest : public QObject {
    Q_OBJECT

private:
    fs::path m_root;
    int m_gatewayPort = 0;
    Controllers m_kvsim;
    QStringList m_told;
    std::unique_ptr<TFrm_Main> m_main;
    ClusterSendWindow* m_window = nullptr;

    // Writes the folder for the screens, opens the main window on it and the
    // cluster window from its menu.
    void open(const std::vector<ScreenSpec>& specs)
    {
        QCOMPARE(writeFolder(m_root, specs, m_kvsim.ports, m_gatewayPort), std::string());
        session::OpenOptions options;
        options.root = m_root;
        m_main = std::make_unique<TFrm_Main>(options);
        m_main->setAsker([](const QString&, const QString&, bool) { return true; });
        m_main->sendService().environment().timeoutUnit = 100ms;
        m_main->sendService().environment().pause = [](std::chrono::milliseconds) {};
        m_main->show();
        QAction* open = m_main->action(Command::MultiScreensMode);
        QVERIFY(open->isEnabled());
        open->trigger();
        m_window = m_main->clusterWindow();
        QVERIFY(m_window);
        QVERIFY(m_window->isVisible());
        m_window->setTeller([this](const QString&, const QString& text) { m_told << text; });
    }

    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limit.count())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    bool runOver()
    {
        return waitUntil([&] { return m_window->scheduler().over(); });
    }
    QString cellText(int row, int column) const { return m_window->grid()->item(row, column)->text(); }
    void click(Button b)
    {
        QVERIFY2(m_window->button(b)->isEnabled(), qPrintable(m_window->button(b)->text()));
        m_window->button(b)->click();
    }
    void chooseCommand(session::MultiCommand command)
    {
        m_window->commandChoice()->setCurrentIndex(m_window->commandChoice()->findData(static_cast<int>(command)));
    }
    // Every port and slot free and every send item idle.
    void expectAllFree()
    {
        QVERIFY(m_main->sendService().waitIdle(20s, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }));
        QVERIFY(m_window->scheduler().busyPorts().empty());
        QCOMPARE(m_window->scheduler().jobsUnderWay(), 0);
    }
    int programsHeld(std::size_t controller)
    {
        int n = 0;
        m_kvsim.links[controller]->withController([&](sim::VirtualController& v) { n = int(v.state().files.count("P000")); });
        return n;
    }

private slots:
    void initTestCase()
    {
        i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
        compiler::installFontAliases();
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_gatewayPort = probe.serverPort();
    }

    void init()
    {
        m_root = fs::temp_directory_path() / ("lv_clusterwindow_" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        m_told.clear();
    }

    void cleanup()
    {
        m_window = nullptr;
        m_main.reset();
        m_kvsim.clear();
        m_kvsim.ports.clear();
        fs::remove_all(m_root);
    }

    // What the operator does: tick every screen, send the programs, see one
    // silent screen reported and the others done, and send to it alone again.
    void allScreensAtOnceWithOneSilentScreen()
    {
        // Screens 0 and 1 share COM11, screen 2 is on COM12, screen 3 on COM13
        // whose controller never answers.
        QCOMPARE(m_kvsim.addSerial(11, slowAnswers(5ms)), std::string());
        QCOMPARE(m_kvsim.addSerial(12, slowAnswers(5ms)), std::string());
        QCOMPARE(m_kvsim.addSerial(13, silence()), std::string());
        open({serial(11), serial(11), serial(12), serial(13, 3)});
        QCOMPARE(m_window->screenList()->topLevelItemCount(), 4);
        m_window->tickScreens({"src-0", "src-1", "src-2", "src-3"});
        chooseCommand(session::MultiCommand::Programs);

        click(Button::Start);
        QCOMPARE(m_window->grid()->rowCount(), 4);
        // The run holds the buttons that would disturb it.
        QVERIFY(!m_window->button(Button::Start)->isEnabled());
        QVERIFY(!m_window->button(Button::Close)->isEnabled());
        QVERIFY(!m_window->commandChoice()->isEnabled());
        QVERIFY(m_window->button(Button::Pause)->isEnabled());
        QCOMPARE(cellText(0, ClusterSendWindow::AddressColumn), QStringLiteral("COM11"));
        QVERIFY(runOver());

        for (int r = 0; r < 4; ++r) {
            const Row& row = m_window->scheduler().rows()[static_cast<size_t>(r)];
            QCOMPARE(cellText(r, ClusterSendWindow::ResultColumn), r == 3 ? QStringLiteral("Failed") : QStringLiteral("Done"));
            QCOMPARE(cellText(r, ClusterSendWindow::StateColumn), QStringLiteral("Finished"));
            QCOMPARE(cellText(r, ClusterSendWindow::StatusColumn), QString::fromStdString(row.cause));
            QVERIFY2(!row.cause.empty(), qPrintable(QString::number(r)));
        }
        QVERIFY2(cellText(3, ClusterSendWindow::StatusColumn).contains(QStringLiteral("failed")),
                 qPrintable(cellText(3, ClusterSendWindow::StatusColumn)));
        QCOMPARE(cellText(0, ClusterSendWindow::ProgressColumn), QStringLiteral("100%"));
        QCOMPARE(m_window->summary()->text(), QStringLiteral("3 done, 1 failed, 0 cancelled, 0 to go"));
        QVERIFY(m_window->button(Button::Close)->isEnabled());
        QVERIFY(m_window->button(Button::RetryFailed)->isEnabled());
        QCOMPARE(programsHeld(0), 1);
        QCOMPARE(programsHeld(1), 1);
        expectAllFree();
        // The ticks were kept for the next time.
        QCOMPARE(session::multiSendTickedScreens(m_main->workspace().project()),
                 (std::vector<std::string>{"src-0", "src-1", "src-2", "src-3"}));

        // The screen page says when each screen last took its programs.
        QVERIFY(m_main->selectPath(QStringLiteral("0")));
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY2(m_main->screenPage()->lastProgramSendText().startsWith(today),
                 qPrintable(m_main->screenPage()->lastProgramSendText()));
        QVERIFY(m_main->selectPath(QStringLiteral("3")));
        QCOMPARE(m_main->screenPage()->lastProgramSendText(), QStringLiteral("No successful send noted"));

        // The line answers now: "Retry failed" sends to that screen alone.
        m_kvsim.links[2]->setFaults({});
        const QString doneAt = cellText(0, ClusterSendWindow::StatusColumn);
        const auto notedBefore = doc::readLastProgramSends(m_main->workspace().folder());
        click(Button::RetryFailed);
        QCOMPARE(cellText(0, ClusterSendWindow::ResultColumn), QStringLiteral("Done"));
        QVERIFY(runOver());
        QCOMPARE(cellText(3, ClusterSendWindow::ResultColumn), QStringLiteral("Done"));
        QCOMPARE(cellText(0, ClusterSendWindow::StatusColumn), doneAt);
        const auto notedAfter = doc::readLastProgramSends(m_main->workspace().folder());
        for (const char* src : {"src-0", "src-1", "src-2"})
            QCOMPARE(notedAfter.at(src).time, notedBefore.at(src).time);
        QCOMPARE(notedAfter.count("src-3"), std::size_t(1));
        // The page showing the screen follows the send.
        QVERIFY2(m_main->screenPage()->lastProgramSendText().startsWith(today),
                 qPrintable(m_main->screenPage()->lastProgramSendText()));
        QVERIFY(!m_window->button(Button::RetryFailed)->isEnabled());
        expectAllFree();
        QVERIFY(m_told.isEmpty());
    }

    // Pause lets the screen under way finish and starts no other; the window
    // refuses to close while rows wait; Stop now ends them all, and then it closes.
    void pauseStopNowAndTheCloseGuard()
    {
        QCOMPARE(m_kvsim.addSerial(21, slowAnswers(30ms)), std::string());
        open({serial(21), serial(21), serial(21)});
        m_window->tickScreens({"src-0", "src-1", "src-2"});
        click(Button::Start);
        const auto& rows = m_window->scheduler().rows();
        QCOMPARE(rows[0].state, Row::State::Sending);
        QCOMPARE(rows[1].state, Row::State::Waiting);
        click(Button::Pause);
        QVERIFY(m_window->button(Button::Start)->isEnabled());
        QVERIFY(!m_window->button(Button::Close)->isEnabled());

        // The title bar's close is refused with the message, through the catalogue.
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_told.size(), 1);
        QCOMPARE(m_told.back(), qtr("Sending is under way; this window can be closed once it has finished."));

        QVERIFY(waitUntil([&] { return rows[0].state == Row::State::Finished; }));
        QCOMPARE(rows[0].result, Row::Result::Done);
        // Paused: nothing else starts.
        QTest::qWait(300);
        QCOMPARE(rows[1].state, Row::State::Waiting);
        QCOMPARE(rows[2].state, Row::State::Waiting);
        QVERIFY(!m_window->close());
        QVERIFY(m_window->summary()->text().endsWith(QStringLiteral("Paused")));

        // Go on, then stop in the middle of the next screen's transfer.
        click(Button::Start);
        QVERIFY(waitUntil([&] { return rows[1].state == Row::State::Sending && rows[1].percent > 0; }));
        click(Button::Cancel);
        QCOMPARE(rows[2].state, Row::State::Cancelled);
        QCOMPARE(cellText(2, ClusterSendWindow::ResultColumn), QStringLiteral("Cancelled"));
        QVERIFY(runOver());
        QCOMPARE(rows[1].result, Row::Result::Cancelled);
        QVERIFY2(rows[1].cause.find("stopped by the operator") != std::string::npos, rows[1].cause.c_str());
        expectAllFree();
        QVERIFY(!m_window->button(Button::RetryFailed)->isEnabled());

        QVERIFY(m_window->button(Button::Close)->isEnabled());
        m_told.clear();
        click(Button::Close);
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_told.isEmpty());

        // Open again: a fresh start makes a fresh list.
        m_main->action(Command::MultiScreensMode)->trigger();
        QVERIFY(m_window->isVisible());
        click(Button::Start);
        QCOMPARE(m_window->grid()->rowCount(), 3);
        QCOMPARE(cellText(1, ClusterSendWindow::StateColumn), QStringLiteral("Waiting"));
        click(Button::Stop);
        QVERIFY(runOver());
        QCOMPARE(rows[0].result, Row::Result::Done);
        QCOMPARE(rows[1].result, Row::Result::Cancelled);
        expectAllFree();
    }

    // The device commands with a plan typed for every screen; a plan that
    // cannot be read starts nothing.
    void commandsAndPlans()
    {
        QCOMPARE(m_kvsim.addSerial(31), std::string());
        QCOMPARE(m_kvsim.addSerial(32), std::string());
        open({serial(31), serial(32)});
        m_window->tickScreens({"src-0", "src-1"});

        chooseCommand(session::MultiCommand::TurnOn);
        QVERIFY(!m_window->planInput()->isEnabled());
        chooseCommand(session::MultiCommand::Timer);
        QVERIFY(m_window->planInput()->isEnabled());
        m_window->planInput()->setText(QStringLiteral("22:00-07:00"));
        click(Button::Start);
        QCOMPARE(m_told.size(), 1);
        QVERIFY2(m_told.back().contains(QStringLiteral("22:00-07:00")), qPrintable(m_told.back()));
        QVERIFY(m_window->scheduler().rows().empty());

        m_window->planInput()->setText(QStringLiteral("07:00-12:30"));
        click(Button::Start);
        QVERIFY(runOver());
        for (std::size_t c = 0; c < 2; ++c)
            m_kvsim.links[c]->withController([](sim::VirtualController& v) {
                QCOMPARE(v.state().timer, (protocol::Bytes{0x07, 0x00, 0x12, 0x30}));
            });

        chooseCommand(session::MultiCommand::Brightness);
        m_window->planInput()->setText(QStringLiteral("06:00=12,19:30=4"));
        click(Button::Start);
        QVERIFY(runOver());
        m_kvsim.links[1]->withController([](sim::VirtualController& v) {
            QCOMPARE(v.state().brightnessMode, 2);
            QCOMPARE(int(v.state().brightness[12]), 11);  // 06:00
            QCOMPARE(int(v.state().brightness[40]), 3);   // 20:00
        });

        chooseCommand(session::MultiCommand::TurnOff);
        click(Button::Start);
        QVERIFY(runOver());
        for (std::size_t c = 0; c < 2; ++c)
            m_kvsim.links[c]->withController([](sim::VirtualController& v) { QVERIFY(!v.state().powerOn); });
        QCOMPARE(cellText(1, ClusterSendWindow::ResultColumn), QStringLiteral("Done"));
        QCOMPARE(m_told.size(), 1);
        expectAllFree();
    }

    // The second page writes the timer and brightness settings into the
    // ticked screens' records at once and sends nothing; with no screen
    // ticked it says so and changes nothing.
    void settingsPageSavesIntoTheTickedScreens()
    {
        open({serial(61), serial(61), serial(61)});
        session::Workspace& workspace = m_main->workspace();
        const auto record = [&](int screen) { return workspace.project().screens()[static_cast<size_t>(screen)]; };
        const doc::TimerSettings untouchedTimer = doc::timerSettings(record(1));
        const doc::BrightnessSettings untouchedLight = doc::brightnessSettings(record(1));

        device::TFrm_Timer* timer = m_window->timerPage();
        QCOMPARE(timer->setupButton()->text(), QStringLiteral("Save"));
        timer->setButton()->click();
        timer->groupBox(0)->setChecked(true);
        timer->onTime(0)->setTime(QTime(7, 0));
        timer->offTime(0)->setTime(QTime(12, 30));
        m_window->tickScreens({});
        timer->setupButton()->click();
        QVERIFY(timer->statusPane()->text().contains(QStringLiteral("Tick the screens")));
        QCOMPARE(doc::timerSettings(record(0)).enabled, doc::timerSettings(record(1)).enabled);

        m_window->tickScreens({"src-0", "src-2"});
        timer->setupButton()->click();
        for (const int screen : {0, 2}) {
            const doc::TimerSettings saved = doc::timerSettings(record(screen));
            QVERIFY(saved.enabled);
            QVERIFY(saved.groups[0].use);
            QCOMPARE(saved.groups[0].on, std::string("07:00"));
            QCOMPARE(saved.groups[0].off, std::string("12:30"));
        }
        const doc::TimerSettings other = doc::timerSettings(record(1));
        QCOMPARE(other.enabled, untouchedTimer.enabled);
        QCOMPARE(other.groups[0].on, untouchedTimer.groups[0].on);

        device::TFrm_Brightness* light = m_window->brightnessPage();
        light->timedButton()->click();
        light->rowBox(0)->click();
        light->rowSlider(0)->setValue(9);
        light->setupButton()->click();
        for (const int screen : {0, 2}) {
            const doc::BrightnessSettings saved = doc::brightnessSettings(record(screen));
            QCOMPARE(saved.mode, 1);
            QVERIFY(saved.rows[0].use);
            QCOMPARE(saved.rows[0].level, 9);
        }
        QCOMPARE(doc::brightnessSettings(record(1)).mode, untouchedLight.mode);

        // Saved on disk, not only in memory; and nothing was sent.
        session::OpenOptions options;
        options.root = m_root;
        session::Workspace reread;
        QCOMPARE(reread.open(options), session::OpenFailure::None);
        QVERIFY(doc::timerSettings(reread.project().screens()[2]).groups[0].use);
        QCOMPARE(doc::brightnessSettings(reread.project().screens()[2]).rows[0].level, 9);
        QVERIFY(m_window->scheduler().rows().empty());
        QVERIFY2(m_told.isEmpty(), qPrintable(m_told.join(QLatin1Char('\n'))));
    }

    // A screen deleted in the main window while this window stood open drops
    // out of the next run; the others are sent as ticked.
    void aScreenDeletedElsewhereDropsOut()
    {
        QCOMPARE(m_kvsim.addSerial(51), std::string());
        open({serial(51), serial(51), serial(51)});
        m_window->tickScreens({"src-0", "src-1", "src-2"});
        QVERIFY(doc::deleteScreen(m_main->workspace().project(), 1).ok());
        QCOMPARE(m_window->screenList()->topLevelItemCount(), 3);
        click(Button::Start);
        QVERIFY2(m_told.isEmpty(), qPrintable(m_told.join(QLatin1Char('\n'))));
        QCOMPARE(m_window->screenList()->topLevelItemCount(), 2);
        QCOMPARE(m_window->grid()->rowCount(), 2);
        QVERIFY(runOver());
        QCOMPARE(cellText(0, ClusterSendWindow::NameColumn), QStringLiteral("Screen 0"));
        QCOMPARE(cellText(1, ClusterSendWindow::NameColumn), QStringLiteral("Screen 2"));
        QCOMPARE(cellText(1, ClusterSendWindow::ResultColumn), QStringLiteral("Done"));
        expectAllFree();
    }

    // "Check" lists what would go to each screen and why not, sending nothing.
    // The Screens window: every screen changed until sent, "Send to the
    // changed ones" through this window, an edit that changes one screen
    // only, rows that sort and filter, and a double click that selects the
    // screen in the tree.
    void screensWindowSendsToTheChangedOnes()
    {
        QCOMPARE(m_kvsim.addSerial(11, slowAnswers(2ms)), std::string());
        QCOMPARE(m_kvsim.addSerial(12, slowAnswers(2ms)), std::string());
        QCOMPARE(m_kvsim.addSerial(13, silence()), std::string());
        open({serial(11), serial(12), serial(13, 1)});
        QAction* view = m_main->action(Command::Screens);
        QVERIFY(view->isEnabled());
        view->trigger();
        ScreensWindow* screens = m_main->screensWindow();
        QVERIFY(screens && screens->isVisible());
        QTableView* table = screens->table();
        QCOMPARE(table->model()->rowCount(), 3);
        QCOMPARE(screens->changedScreens().size(), std::size_t(3));
        QVERIFY(screens->sendChangedButton()->isEnabled());

        screens->sendChangedButton()->click();
        QCOMPARE(m_window->scheduler().rows().size(), std::size_t(3));
        QVERIFY(runOver());
        expectAllFree();
        // The job ends refresh the window by themselves, soon after.
        QVERIFY(waitUntil([&] { return screens->changedScreens() == std::vector<std::string>{"src-2"}; }, 5s));
        const auto cell = [&](int row, session::FleetColumn column) {
            return table->model()->index(row, static_cast<int>(column)).data().toString();
        };
        const auto rowOf = [&](const QString& name) {
            for (int r = 0; r < table->model()->rowCount(); ++r)
                if (cell(r, session::FleetColumn::Screen) == name)
                    return r;
            return -1;
        };
        QVERIFY(cell(rowOf("Screen 0"), session::FleetColumn::LastSent).endsWith(", as sent"));
        QVERIFY(cell(rowOf("Screen 2"), session::FleetColumn::Online).startsWith("no answer"));
        QVERIFY(!cell(rowOf("Screen 2"), session::FleetColumn::LastError).isEmpty());

        // An edit of screen 1's program: it alone joins the silent one.
        doc::Project& project = m_main->workspace().project();
        (*project.programs(1))[0]["Pro_name"] = "Edited";
        QCOMPARE(project.saveProgramDocument(1), std::string());
        screens->refresh();
        QCOMPARE(screens->changedScreens(), (std::vector<std::string>{"src-1", "src-2"}));
        screens->sendChangedButton()->click();
        QCOMPARE(m_window->scheduler().rows().size(), std::size_t(2));
        QCOMPARE(m_window->scheduler().rows()[0].screenSrc, std::string("src-1"));
        QVERIFY(runOver());
        expectAllFree();

        // Sorted by the online state: the screen that does not answer first.
        table->sortByColumn(static_cast<int>(session::FleetColumn::Online), Qt::AscendingOrder);
        QCOMPARE(cell(0, session::FleetColumn::Screen), QStringLiteral("Screen 2"));
        table->sortByColumn(static_cast<int>(session::FleetColumn::Screen), Qt::DescendingOrder);
        QCOMPARE(cell(0, session::FleetColumn::Screen), QStringLiteral("Screen 2"));
        QCOMPARE(cell(2, session::FleetColumn::Screen), QStringLiteral("Screen 0"));
        // Filtered: the failing one, then by typed text.
        screens->filterChoice()->setCurrentIndex(
            screens->filterChoice()->findData(static_cast<int>(session::FleetFilter::Failing)));
        QCOMPARE(table->model()->rowCount(), 1);
        screens->filterChoice()->setCurrentIndex(0);
        screens->filterText()->setText("com12");
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(cell(0, session::FleetColumn::Screen), QStringLiteral("Screen 1"));
        QVERIFY(screens->summary()->text().startsWith("1 screens shown of 3"));

        // A double click on the row selects the screen in the main window's tree.
        const QModelIndex first = table->model()->index(0, 0);
        const QRect cellRect = table->visualRect(first);
        // As the window system delivers one: press, release, press, double click, release.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, cellRect.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, cellRect.center());
        QCOMPARE(m_main->navigator().screen(), 1);
        QCOMPARE(m_main->tree()->currentIndex(), m_main->GetScreenNode(1));
    }

    void checkSendsNothing()
    {
        QCOMPARE(m_kvsim.addSerial(41), std::string());
        open({serial(41), serial(42), serial(41, 5, true)});
        m_window->tickScreens({"src-0", "src-1", "src-2"});
        click(Button::Check);
        QTreeWidget* check = m_window->checkList();
        QCOMPARE(check->topLevelItemCount(), 3);
        QCOMPARE(check->topLevelItem(0)->text(2), QStringLiteral("Ready to send"));
        QVERIFY(check->topLevelItem(0)->childCount() >= 1);
        QVERIFY2(check->topLevelItem(0)->child(0)->text(2).startsWith(QStringLiteral("P000 (")),
                 qPrintable(check->topLevelItem(0)->child(0)->text(2)));
        QVERIFY2(check->topLevelItem(1)->text(2).contains(QStringLiteral("COM42")),
                 qPrintable(check->topLevelItem(1)->text(2)));
        QVERIFY2(check->topLevelItem(2)->text(2).contains(QStringLiteral("no areas")),
                 qPrintable(check->topLevelItem(2)->text(2)));
        QCOMPARE(m_window->summary()->text(),
                 QStringLiteral("Checked: 1 of 3 screens ready to send; nothing was sent."));
        QCOMPARE(programsHeld(0), 0);
        QVERIFY(m_window->scheduler().rows().empty());
        QVERIFY(!fs::exists(doc::lastSendPath(m_main->workspace().folder())));
    }
};

int main(int argc, char** argv)
{
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    QApplication app(argc, argv);
    ClusterWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "clusterwindow_test.moc"
