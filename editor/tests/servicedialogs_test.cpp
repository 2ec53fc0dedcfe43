// The service dialogs opened from the main window's menus, driven as an
// operator would and sending to kvsim on a pty: the timer and the brightness
// plan, the controller password and the password statuses of other jobs,
// the firmware maintenance, the font download and the countdown.
#include "editor/mainwindow.h"
#include "editor/popupnotice.h"

#include "device/servicedialogs.h"

#include "session/lastsend.h"
#include "session/passwordjobs.h"

#include "compiler/fonts.h"
#include "document/json.h"
#include "i18n/translate.h"
#include "protocol/crc16.h"
#include "protocol/transferfiles.h"
#include "sim/linkendpoint.h"
#include "sim/virtualcontroller.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <QTimeEdit>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "devicefixture.h"

using namespace lv;
using namespace lv::editor;
using namespace std::chrono_literals;
using lv::editor::test::makeDeviceFolder;
using lv::editor::test::readFile;
namespace fs = std::filesystem;
using protocol::Bytes;

namespace {

// A firmware file: type 4, the controller type, the version, the build
// time, some code and the CRC.
Bytes firmwareImage(int controllerType, std::uint8_t lastVersionByte, std::uint8_t type = 4)
{
    // The header is twelve bytes: the type, a zero, the controller type, a zero, then eight
    // version bytes from index 4 (2, six zeros, lastVersionByte). With lastVersionByte 9 the
    // firmware test expects these eight bytes to read back as V0200000000000009.
    Bytes b = {type, 0, static_cast<std::uint8_t>(controllerType), 0, 2, 0, 0, 0, 0, 0, 0, lastVersionByte};
    const std::string time = "2026-11-30 08:15:00";
    // The 19-character build time follows the header directly, at index 12, and comes back as the
    // file's time field.
    b.insert(b.end(), time.begin(), time.end());
    // Padding to 700 bytes with 0x5A gives the file a body, so the CRC covers more than the
    // header.
    b.resize(700, 0x5A);
    // The CRC covers all 700 bytes before it, so flipping any of them, as the bad-CRC case does,
    // makes the check fail.
    const std::uint16_t crc = protocol::CalcCRC16(b);
    // The CRC is appended low byte first, making the file 702 bytes.
    b.push_back(static_cast<std::uint8_t>(crc));
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    return b;
}

// The Alt+F10 hot key of the window, as the key would trigger it.
void altF10(QMainWindow& w)
{
    // The hot key is found by its shortcut rather than by a named action, so the test goes through
    // whatever action the window binds to Alt+F10.
    for (QAction* a : w.actions())
        if (a->shortcut() == QKeySequence(Qt::ALT | Qt::Key_F10)) {
            // The dialog runner set beforehand runs inside this trigger, so the dialog's checks
            // have finished by the time it returns.
            a->trigger();
            return;
        }
    // QFAIL returns from this helper only, so the calling test carries on, and its later checks of
    // m_asked fail.
    QFAIL("no Alt+F10");
}

template <typename T>
T* as(QDialog& d)
{
    // The cast gives null when the dialog is of another type, which lets a runner tell the
    // countdown apart from the dialog it expects.
    return dynamic_cast<T*>(&d);
}

} // namespace

// Each slot opens a main window on a throwaway device folder whose one screen is linked to a
// virtual controller over a pty. It answers the window's questions through m_confirm and m_code,
// plays a dialog through a runner that runs while the menu action is triggered, and then checks
// both the controller's state and the stored screen record. init gives every slot a fresh
// controller and cleared answers, and cleanup deletes the folder.
class ServiceDialogsTest : public QObject {
    Q_OBJECT

private:
    // The device folder, named after the process id so that concurrent runs each get their own.
    fs::path m_root;
    // Owned here; the link is opened on it, so the link must go first whenever it is replaced or
    // torn down.
    std::unique_ptr<sim::VirtualController> m_controller;
    std::unique_ptr<sim::LinkEndpoint> m_link;
    // A free local port found once in initTestCase and written into every device folder.
    int m_port = 0;
    // Every text the window puts to the operator, questions and notices alike, in the order it was
    // asked, so a test can check the last message or a given one.
    QStringList m_asked;
    // The answer to questions only; notices always get true. init resets it to yes.
    bool m_confirm = true;
    // What the code prompt returns; empty means the operator gave no code. init resets it.
    std::optional<QString> m_code;

    void startController(sim::ControllerConfig config = {}, sim::FaultConfig faults = {})
    {
        // The old link is dropped before the controller it was opened on is replaced.
        m_link.reset();
        // Every test screen is 128 by 32, whatever the caller's config says.
        config.width = 128;
        config.height = 32;
        m_controller = std::make_unique<sim::VirtualController>(config);
        std::string error;
        // openPty reports its failure through error, and QVERIFY2 shows that text if no link comes
        // back.
        m_link = sim::LinkEndpoint::openPty(*m_controller, faults, error);
        QVERIFY2(m_link, error.c_str());
        // The folder's screen is pointed at the new pty path and the probed port, so a window
        // opened afterwards talks to this controller.
        makeDeviceFolder(m_root, m_link->path(), m_port);
    }
    std::unique_ptr<TFrm_Main> openWindow()
    {
        // Only the root is set; every other open option keeps its default.
        session::OpenOptions options;
        options.root = m_root;
        auto window = std::make_unique<TFrm_Main>(options);
        // Every question and notice the window would show goes through this asker instead of a
        // modal box, so no test ever blocks on a prompt.
        window->setAsker([this](const QString&, const QString& text, bool question) {
            m_asked << text;
            // A question gets m_confirm, so a test can pick Cancel, while a plain notice is simply
            // acknowledged.
            return question ? m_confirm : true;
        });
        // Each prompt for a service code reads m_code at that moment, so a test can change the
        // code between two triggers.
        window->setCodeAsker([this] { return m_code; });
        window->show();
        return window;
    }
    static void waitIdle(TFrm_Main& w)
    {
        // The wait pumps events for up to 20 ms per poll while the send service works, and fails
        // the test if the queue is not empty within 30 seconds.
        QVERIFY(w.sendService().waitIdle(30s, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }));
        // The questions and the countdown that follow a job's end.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    doc::Json storedScreen() const
    {
        // The file is read from disk each time, so this shows what the window has actually stored,
        // not what it holds in memory.
        return doc::Json::parse(readFile(m_root / "projectlist" / "screenlist.json"))["ScreenList"][0];
    }
    template <typename F>
    auto sim(F f)
    {
        // The result starts default-constructed and is filled inside the callback, so F must
        // return a default-constructible type.
        decltype(f(*m_controller)) r{};
        // The lambda runs through the link's withController, not on m_controller directly.
        m_link->withController([&](sim::VirtualController& v) { r = f(v); });
        return r;
    }
    fs::path write(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = m_root / name;
        // The stream is a temporary, so the file is closed and flushed before the path is returned
        // and loaded.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private slots:
    void initTestCase()
    {
        // Translations come from the build tree; qtr in the tests uses the same catalogue the
        // window uses.
        i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
        compiler::installFontAliases();
        // Listening on port 0 lets the system pick a free port; the probe is destroyed at the end
        // of this method, which frees the port again for the device folder.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        m_root = fs::temp_directory_path() / ("lv_servicedialogs_" + std::to_string(::getpid()));
    }

    void init()
    {
        // Each test starts on a new controller with the default config, so no state carries over
        // from the one before; tests that need another config call startController again.
        startController();
        m_asked.clear();
        m_confirm = true;
        m_code.reset();
    }

    void cleanup()
    {
        // The link is dropped before the folder is removed.
        m_link.reset();
        fs::remove_all(m_root);
    }

    void theTimerIsSetAndCancelledFromItsDialog()
    {
        // The window is opened after init's startController, so its screen already points at the
        // fresh pty.
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        QStringList statuses;
        // The runner is called with the dialog the action creates, while the dialog is still the
        // window's service dialog; all checks on the dialog happen in here.
        w->setDialogRunner([&](QDialog& d) {
            auto* dialog = as<device::TFrm_Timer>(d);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Lobby----Screen timer setting"));
            QVERIFY(w->serviceDialog() == dialog);
            dialog->setButton()->setChecked(true);
            dialog->groupBox(0)->setChecked(true);
            // A new screen offers 07:00 as its first on time.
            QCOMPARE(dialog->onTime(0)->time(), QTime(7, 0));
            // A time is checked when its editing finishes.
            const auto finish = [](QTimeEdit* edit, QTime t) {
                edit->setTime(t);
                emit edit->editingFinished();
            };
            // The off time is set first: setting 08:00 as the on time while the off time was still
            // earlier would be refused.
            finish(dialog->offTime(0), QTime(18, 0));
            finish(dialog->onTime(0), QTime(8, 0));
            // The second group starts where the first ends; an off time before
            // its on time goes back to it.
            dialog->groupBox(1)->setChecked(true);
            // Group 2 opens with both times at 18:00, group 1's off time, which makes the
            // equal-times case used next.
            QCOMPARE(dialog->onTime(1)->time(), QTime(18, 0));
            QCOMPARE(dialog->offTime(1)->time(), QTime(18, 0));
            // Equal on and off times are flagged before anything is sent.
            dialog->setupClicked();
            QCOMPARE(m_asked.value(0), QStringLiteral("Timer group 2 switches on and off at the same time (18:00): set "
                                                      "its switch-off time later, or untick the group."));
            // The arrows step through earlier times without a word...
            dialog->offTime(1)->setFocus();
            dialog->offTime(1)->setCurrentSection(QDateTimeEdit::HourSection);
            // Two steps down the hour section take 18:00 to 16:00; keystrokes alone raise no
            // message, as the size check of 1 shows.
            QTest::keyClick(dialog->offTime(1), Qt::Key_Down);
            QTest::keyClick(dialog->offTime(1), Qt::Key_Down);
            QCOMPARE(dialog->offTime(1)->time(), QTime(16, 0));
            QCOMPARE(m_asked.size(), 1);
            // ...and the time is checked when the operator is done with it.
            QTest::keyClick(dialog->offTime(1), Qt::Key_Return);
            // Return finishes the edit, which is when the check runs; the refused 16:00 is put
            // back to 18:00.
            QCOMPARE(m_asked.value(1), qtr("Off time can not be less than the boot time, please re-edit!"));
            QCOMPARE(dialog->offTime(1)->time(), QTime(18, 0));
            // An on time after its off time in group 2 names the on time.
            finish(dialog->onTime(1), QTime(19, 0));
            QCOMPARE(m_asked.value(2), qtr("Boot time is not greater than the off time, please re-edit!"));
            QCOMPARE(dialog->onTime(1)->time(), QTime(18, 0));
            finish(dialog->offTime(1), QTime(22, 30));
            // Setting 22:30 for the off time is accepted, so the count stays at three messages.
            QCOMPARE(m_asked.size(), 3);
            // Every edit is stored at once.
            QCOMPARE(doc::readString(storedScreen(), "Screen_Powertime2off"), std::string("22:30"));
            dialog->setupClicked();
            // The send runs in the send service; without waiting, the status pane would still show
            // the job as running.
            waitIdle(*w);
            statuses << dialog->statusPane()->text();

            // Ticking the cancel button makes the same setup button send the cancel command
            // instead of the timer.
            dialog->cancelButton()->setChecked(true);
            dialog->setupClicked();
            waitIdle(*w);
            statuses << dialog->statusPane()->text();
            dialog->accept();
        });
        w->action(Command::TimerForSwitch)->trigger();
        // The dialog is released once the runner returns from accept.
        QVERIFY(w->serviceDialog() == nullptr);
        // The cancel job's end shows in the dialog; the timer's in the main window.
        QCOMPARE(statuses.value(1), QStringLiteral("Sending cancel timing on/off command Successfully!"));
        QVERIFY(!sim([](auto& v) { return v.state().timerEnabled; }));
        // The controller holds the four times of both groups, hour then minute in hex digits that
        // read as the clock: 08:00, 18:00, 18:00, 22:30. The cancel left them in place and only
        // cleared the enabled flag.
        QCOMPARE(sim([](auto& v) { return v.state().timer; }), (Bytes{0x08, 0x00, 0x18, 0x00, 0x18, 0x00, 0x22, 0x30}));
        const doc::Json stored = storedScreen();
        // The record shows the timer off after the cancel, but it keeps the times.
        QCOMPARE(doc::readInt(stored, "Screen_PowertimeEnabled"), 0);
        QCOMPARE(doc::readString(stored, "Screen_Powertime1on"), std::string("08:00"));
        // The last command the screen took is kept for the Schedule window: the cancel.
        const session::SentControl sent = session::lastSentControl(w->workspace(), 0);
        QVERIFY(sent.timer.has_value());
        QVERIFY(!sent.control.timerSet);
        QVERIFY(!sent.brightness.has_value());
    }

    void theBrightnessPlanIsSentFromItsDialog()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        QString status;
        w->setDialogRunner([&](QDialog& d) {
            auto* dialog = as<device::TFrm_Brightness>(d);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Lobby----Brightness adjustment"));
            // Manual: one level all day.
            dialog->manualButton()->setChecked(true);
            // The slider position is zero-based, so 5 shows as level 6 on the label but is stored
            // and sent as 5.
            dialog->manualSlider()->setValue(5);
            // Each slider shows its level as a number, counted from 1 as its ends are.
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("manualLevelValue"))->text(), QStringLiteral("6"));
            // Setting a row slider here only checks its label, 15 shown as 16; the row values are
            // set again in the by-time part below.
            dialog->rowSlider(2)->setValue(15);
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("level3Value"))->text(), QStringLiteral("16"));
            dialog->setupClicked();
            waitIdle(*w);
            QCOMPARE(sim([](auto& v) { return v.state().brightnessMode; }), 1);
            // Slot 30 is 15:00 at half-hour slots; in manual mode every slot holds the single
            // level.
            QCOMPARE(sim([](auto& v) { return int(v.state().brightness[30]); }), 5);

            // By time: 06:30 at level 10, 20:00 at level 3; the third row keeps
            // its values but is not ticked.
            dialog->timedButton()->setChecked(true);
            // Manual mode's slider goes off while the timed mode is checked.
            QVERIFY(!dialog->manualSlider()->isEnabled());
            const struct {
                int hour, half, level;
                bool use;
            } rows[] = {{6, 1, 10, true}, {20, 0, 3, true}, {12, 0, 0, false}};
            for (int r = 0; r < 3; ++r) {
                // Each row is ticked before its combos are set, and only then given its real
                // ticked state, so the third row's 12:00 and level 0 are kept though unticked.
                dialog->rowBox(r)->setChecked(true);
                dialog->rowHour(r)->setCurrentIndex(rows[r].hour);
                dialog->rowMinute(r)->setCurrentIndex(rows[r].half);
                dialog->rowSlider(r)->setValue(rows[r].level);
                dialog->rowBox(r)->setChecked(rows[r].use);
            }
            // An unticked row's hour combo is disabled.
            QVERIFY(!dialog->rowHour(2)->isEnabled());
            dialog->setupClicked();
            waitIdle(*w);
            status = dialog->statusPane()->text();
            dialog->accept();
        });
        w->action(Command::AdjustBrightness)->trigger();
        QCOMPARE(status, QStringLiteral("Send brightness adjustment command Successfully!"));
        const auto levels = sim([](auto& v) { return v.state().brightness; });
        QCOMPARE(sim([](auto& v) { return v.state().brightnessMode; }), 2);
        // Level 10 runs from 06:30 up to the slot before 20:00, so slot 39 (19:30) still holds it.
        QCOMPARE(int(levels[13]), 10); // 06:30
        QCOMPARE(int(levels[39]), 10); // 19:30
        QCOMPARE(int(levels[40]), 3);  // 20:00
        QCOMPARE(int(levels[24]), 10); // 12:00: the unticked row changes nothing
        const doc::Json stored = storedScreen();
        // The record stores mode 1 for by time while the controller reports mode 2, so the two
        // numberings differ.
        QCOMPARE(doc::readInt(stored, "Screen_AdjustLightMode"), 1);
        QCOMPARE(doc::readString(stored, "Screen_LightTime1"), std::string("06:30"));
        QCOMPARE(doc::readString(stored, "Screen_LightTime3"), std::string("12:00"));
        QCOMPARE(doc::readInt(stored, "Screen_LightTime3Use"), 0);
        // The manual level set before the switch to timed mode stays in the record.
        QCOMPARE(doc::readInt(stored, "Screen_Light"), 5);
        const session::SentControl sent = session::lastSentControl(w->workspace(), 0);
        QVERIFY(sent.brightness.has_value());
        QVERIFY(sent.control.brightnessByTime);
        // The last sent control carries the full slot table that went to the controller.
        QCOMPARE(int(sent.control.levels[40]), 3);
    }

    // A controller with a password refuses a job (23); the operator gives the
    // password in the pop-up's dialog, sets a new one with it, and the job
    // goes through; then the password is removed, and removing it again (22)
    // switches the screen back to normal mode.
    void thePasswordIsGivenSetAndRemoved()
    {
        // With strictPassword the controller refuses jobs from a program that has not given it the
        // password.
        sim::ControllerConfig config;
        config.password = "abc123";
        config.strictPassword = true;
        startController(config);
        // The log folder has to exist before the window opens, or no send log is written.
        fs::create_directories(m_root / "LogFiles"); // the send log is kept
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));

        int entered = 0;
        // This runner opens when the controller refuses the turn-off and the window asks for the
        // password.
        w->setDialogRunner([&](QDialog& d) {
            auto* dialog = as<device::TFrm_EnterPassword>(d);
            QVERIFY(dialog);
            QCOMPARE(dialog->password()->echoMode(), QLineEdit::Password);
            // Five characters are refused with the six-digit message before anything is sent.
            dialog->password()->setText(QStringLiteral("abc12"));
            dialog->setupClicked();
            QCOMPARE(m_asked.last(), qtr("Password must be %d digits").replace(QStringLiteral("%d"), QStringLiteral("6")));
            dialog->password()->setText(QStringLiteral("abc123"));
            dialog->setupClicked();
            // Counting entries proves the password dialog opened once, not once per retry.
            ++entered;
            dialog->accept();
        });
        w->action(Command::TurnOff)->trigger();
        waitIdle(*w);
        QCOMPARE(entered, 1);
        QVERIFY(m_asked.contains(QStringLiteral(
            "Controller has been set over the password, please use the encryption mode communication, and the need "
            "for a password.")));
        // The controller is still on after this turn-off; the password it took is stored in the
        // screen record, with Screen_PA set to 2.
        QVERIFY(sim([](auto& v) { return v.state().powerOn; }));
        QCOMPARE(doc::readInt(storedScreen(), "Screen_PA"), 2);
        QCOMPARE(doc::readString(storedScreen(), "Screen_PA1"), std::string("abc123"));

        // Alt+F10, with the service code: the old password comes from the record.
        m_code = QStringLiteral("604");
        QString oldShown, afterSet, setStatus;
        bool lockedWhileSending = false;
        w->setDialogRunner([&](QDialog& d) {
            auto* dialog = as<device::TFrm_Encryption>(d);
            QVERIFY(dialog);
            oldShown = dialog->oldPassword()->text();
            dialog->newPassword()->setText(QStringLiteral("xyz78"));
            dialog->confirmation()->setText(QStringLiteral("xyz78"));
            dialog->setClicked();
            // A five-character new password is refused in the same way as in the entry dialog.
            QCOMPARE(m_asked.last(), qtr("Password must be %d digits").replace(QStringLiteral("%d"), QStringLiteral("6")));
            dialog->newPassword()->setText(QStringLiteral("xyz789"));
            dialog->confirmation()->setText(QStringLiteral("xyz789"));
            // Typed, not yet accepted: the record keeps the old password.
            QCOMPARE(doc::readString(storedScreen(), "Screen_PA1"), std::string("abc123"));
            dialog->setClicked();
            // Both password fields are read right after Set, while the job still runs; they must
            // be disabled, and enabled again once the send is idle.
            lockedWhileSending = !dialog->newPassword()->isEnabled() && !dialog->oldPassword()->isEnabled();
            waitIdle(*w);
            QVERIFY(dialog->newPassword()->isEnabled());
            // After a successful set, the old-password field shows the new password.
            afterSet = dialog->oldPassword()->text();
            setStatus = dialog->statusPane()->text();
            dialog->accept();
        });
        altF10(*w);
        QCOMPARE(oldShown, QStringLiteral("abc123"));
        QVERIFY(lockedWhileSending);
        QCOMPARE(afterSet, QStringLiteral("xyz789"));
        QCOMPARE(setStatus, QStringLiteral("Set password Successfully!"));
        QCOMPARE(sim([](auto& v) { return v.state().password; }), std::string("xyz789"));
        QCOMPARE(doc::readString(storedScreen(), "Screen_PA1"), std::string("xyz789"));
        QCOMPARE(doc::readInt(storedScreen(), "Screen_PA"), 2);
        // The controller knows this program now.
        w->action(Command::TurnOff)->trigger();
        waitIdle(*w);
        QVERIFY(!sim([](auto& v) { return v.state().powerOn; }));

        // Removed; removing it again finds none (22), and OK goes back to normal mode.
        const auto removeOnce = [&] {
            w->setDialogRunner([&](QDialog& d) {
                auto* dialog = as<device::TFrm_Encryption>(d);
                QVERIFY(dialog);
                dialog->deleteClicked();
                waitIdle(*w);
                // After delete, either the old password is cleared or the status pane reports
                // something; this holds on success and on the no-password reply alike.
                QVERIFY(dialog->oldPassword()->text().isEmpty() || !dialog->statusPane()->text().isEmpty());
                dialog->accept();
            });
            altF10(*w);
            waitIdle(*w);
        };
        removeOnce();
        // After the first removal the controller has no password and the record is back to mode 1
        // with an empty password.
        QCOMPARE(sim([](auto& v) { return v.state().password; }), std::string());
        QCOMPARE(doc::readInt(storedScreen(), "Screen_PA"), 1);
        QCOMPARE(doc::readString(storedScreen(), "Screen_PA1"), std::string());
        // The operator believes there is one: encryption mode with a password.
        QVERIFY(session::enterPassword(w->workspace(), 0, "abc123"));
        // Cancel is chosen for the question about going back to normal mode, so the record must
        // keep mode 2.
        m_confirm = false;
        removeOnce();
        QVERIFY(m_asked.last().startsWith(QStringLiteral("The controller has no password")));
        QCOMPARE(doc::readInt(storedScreen(), "Screen_PA"), 2); // Cancel changes nothing
        m_confirm = true;
        // The same removal with OK chosen puts the record in mode 1 with the password empty.
        removeOnce();
        QCOMPARE(doc::readInt(storedScreen(), "Screen_PA"), 1);
        QCOMPARE(doc::readString(storedScreen(), "Screen_PA1"), std::string());

        // The send log tells of every job but never of a password.
        std::string log;
        // Every file in the log folder is read, so the check holds whatever names the logs are
        // given.
        for (const auto& entry : fs::directory_iterator(m_root / "LogFiles"))
            log += readFile(entry.path());
        QVERIFY(log.find("Set password") != std::string::npos);
        // The refused five-character try must not appear in the log either.
        for (const char* password : {"abc123", "xyz789", "xyz78"})
            QVERIFY2(log.find(password) == std::string::npos, password);
    }

    void theEncryptionNeedsAFourthVersionControllerAndACode()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        int runs = 0;
        // Counting runner calls shows whether the wrong code opened any dialog.
        w->setDialogRunner([&](QDialog&) { ++runs; });
        m_code = QStringLiteral("123");
        altF10(*w);
        // A wrong code gives this message and no dialog: the later count of 1 covers only the
        // factory-code run.
        QCOMPARE(m_asked.value(0), QStringLiteral("Password Wrong!"));
        // The factory code leaves the old password to the operator.
        QVERIFY(session::enterPassword(w->workspace(), 0, "abc123"));
        m_code = QStringLiteral("qetruvm");
        QString old = QStringLiteral("-");
        w->setDialogRunner([&](QDialog& d) {
            ++runs;
            // With the factory code the old-password field stays empty even though a password was
            // entered for the screen.
            old = as<device::TFrm_Encryption>(d)->oldPassword()->text();
        });
        altF10(*w);
        QCOMPARE(old, QString());
        QCOMPARE(runs, 1);

        // The window is destroyed before the file is edited, since only one window may be open on
        // a folder at a time.
        w.reset(); // one window on a folder at a time
        doc::Json list = doc::Json::parse(readFile(m_root / "projectlist" / "screenlist.json"));
        // Screen_control 0 marks a controller older than the fourth version, which the window
        // checks before asking for any code.
        list["ScreenList"][0]["Screen_control"] = 0;
        std::ofstream(m_root / "projectlist" / "screenlist.json") << list.dump(4);
        auto old0 = openWindow();
        QVERIFY(old0->selectPath(QStringLiteral("0")));
        old0->setDialogRunner([&](QDialog&) { ++runs; });
        altF10(*old0);
        QCOMPARE(m_asked.last(),
                 QStringLiteral("Passwords can only be set on controllers of the fourth version or later."));
        // The count is still 1, so the old controller opened no dialog.
        QCOMPARE(runs, 1);
    }

    void firmwareIsCheckedUpdatedAndRestored()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        Bytes badCrc = firmwareImage(0x51, 9);
        // Flipping the low bit of one body byte keeps the length but breaks the CRC.
        badCrc[100] ^= 1;
        Bytes marked = firmwareImage(0x51, 9);
        // The marker after the first byte comes off before the CRC is compared.
        marked.insert(marked.begin() + 1, {0x01, 0x02, 0xFE, 0xFF});
        const struct {
            const char* name;
            Bytes bytes;
            const char* message;
        } bad[] = {
            {"short.REL", Bytes(20, 4), "too short"},
            {"crc.REL", badCrc, "A check of the file found an error"},
            {"c000.REL", firmwareImage(0x51, 9, 1), "C000"},
            {"s000.REL", firmwareImage(0x51, 9, 2), "S000"},
            {"other.REL", firmwareImage(0x52, 9), "for KV-W2 controllers"},
        };
        QStringList countdowns;
        QString versionBefore, versionAfter;
        bool noticeShown = true;
        // The service code is asked each time the firmware dialog is opened.
        m_code = QStringLiteral("604");
        w->setDialogRunner([&](QDialog& d) {
            // The countdown after an update reaches the same runner; its label is recorded and the
            // dialog left to run out.
            if (auto* countdown = as<device::TFrm_SecondDelay>(d)) {
                countdowns << countdown->label()->text();
                return;
            }
            auto* dialog = as<device::TFrm_Firmware>(d);
            QVERIFY(dialog);
            // The notice button is hidden with this code; the factory code shows it.
            noticeShown = !dialog->noticeButton()->isHidden();
            dialog->checkClicked();
            waitIdle(*w);
            // Check fills the current-firmware fields, file F000 and its version, which the update
            // is compared against later.
            versionBefore = dialog->currentField(1)->text();
            QCOMPARE(dialog->currentField(0)->text(), QStringLiteral("F000"));

            // A good file, then each bad one: "Update" goes off and nothing is sent.
            dialog->loadFile(QString::fromStdString(write("good.REL", marked).string()));
            QVERIFY2(dialog->updateButton()->isEnabled(), qPrintable(dialog->statusPane()->text()));
            QCOMPARE(dialog->fileField(0)->text(), QStringLiteral("KV-W1"));
            QCOMPARE(dialog->fileField(1)->text(), QStringLiteral("V0200000000000009"));
            QCOMPARE(dialog->fileField(2)->text(), QStringLiteral("2026-11-30 08:15:00"));
            for (const auto& b : bad) {
                dialog->loadFile(QString::fromStdString(write(b.name, b.bytes).string()));
                QVERIFY2(!dialog->updateButton()->isEnabled(), b.name);
                QVERIFY2(dialog->statusPane()->text().contains(QLatin1String(b.message)),
                         qPrintable(dialog->statusPane()->text()));
                QCOMPARE(dialog->fileField(1)->text(), QStringLiteral("Unknown"));
            }
            // No bad file may have reached the controller as F001.
            QVERIFY(sim([](auto& v) { return v.state().files.count("F001") == 0; }));

            // The good file is loaded again, since the last bad one left Update off.
            dialog->loadFile(QString::fromStdString((m_root / "good.REL").string()));
            dialog->updateClicked();
            waitIdle(*w);
            dialog->checkClicked();
            waitIdle(*w);
            versionAfter = dialog->currentField(1)->text();
            // After the update the controller runs from F001 with the file's version.
            QCOMPARE(dialog->currentField(0)->text(), QStringLiteral("F001"));

            // The factory restore asks first.
            m_confirm = false;
            dialog->restoreClicked();
            waitIdle(*w);
            QCOMPARE(sim([](auto& v) { return v.state().firmwareFile; }), std::string("F001"));
            m_confirm = true;
            dialog->restoreClicked();
            waitIdle(*w);
            QCOMPARE(sim([](auto& v) { return v.state().firmwareFile; }), std::string("F000"));
            // A yes sends the restore: F000 runs again, and the factory fields show it.
            QCOMPARE(dialog->factoryField(0)->text(), QStringLiteral("F000"));
            // "Check" on that page answers on that page.
            dialog->pages()->setCurrentIndex(1);
            for (int i = 0; i < 3; ++i)
                dialog->factoryField(i)->clear();
            QTest::mouseClick(dialog->factoryCheckButton(), Qt::LeftButton);
            waitIdle(*w);
            QCOMPARE(dialog->factoryField(0)->text(), QStringLiteral("F000"));
            QCOMPARE(dialog->factoryField(1)->text(), versionBefore);
            // A check on the factory page leaves the current-firmware fields on the earlier F001
            // result.
            QCOMPARE(dialog->currentField(0)->text(), QStringLiteral("F001"));
            dialog->accept();
        });
        w->action(Command::FirmwareMaintenance)->trigger();
        QVERIFY(!noticeShown);
        QCOMPARE(versionBefore, QStringLiteral("V0102000000000007"));
        QCOMPARE(versionAfter, QStringLiteral("V0200000000000009"));
        // Exactly one countdown was shown, after the update, with 20 in place of %d; the restore
        // showed none.
        QCOMPARE(countdowns, QStringList{QStringLiteral("Booting the controller(20 Second)......")});
        QVERIFY(m_asked.contains(qtr(session::factoryRestoreQuestion())));

        // The factory code shows the notice button; a wrong code opens nothing.
        m_code = QStringLiteral("qetruvm");
        w->setDialogRunner([&](QDialog& d) {
            auto* dialog = as<device::TFrm_Firmware>(d);
            noticeShown = !dialog->noticeButton()->isHidden();
            // The notice is shown in the main window's pop-up, not in the dialog.
            dialog->noticeClicked();
            waitIdle(*w);
        });
        w->action(Command::FirmwareMaintenance)->trigger();
        QVERIFY(noticeShown);
        QCOMPARE(w->notice()->text().trimmed(), QStringLiteral("Lumivarta kvsim virtual KV controller"));
        // A wrong code gives a message and no dialog; the runner above would fail on a null dialog
        // if one opened.
        m_code = QStringLiteral("605");
        w->action(Command::FirmwareMaintenance)->trigger();
        QCOMPARE(m_asked.last(), QStringLiteral("Password Wrong!"));
    }

    void firmwareGoesThroughAtTheOtherSpeed()
    {
        // The screen says 57600; the controller was set to 9600 on site.
        sim::FaultConfig faults;
        // The controller answers only at 9600, so the update has to find the other speed by itself
        // to land.
        faults.onlyAtBaud = 9600;
        startController({}, faults);
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        m_code = QStringLiteral("913");
        w->setDialogRunner([&](QDialog& d) {
            auto* dialog = as<device::TFrm_Firmware>(d);
            // The countdown after the update also comes to this runner and is left to run out.
            if (!dialog)
                return; // the countdown
            dialog->loadFile(QString::fromStdString(write("w1.REL", firmwareImage(0x51, 3)).string()));
            dialog->updateClicked();
            waitIdle(*w);
            dialog->accept();
        });
        w->action(Command::FirmwareMaintenance)->trigger();
        // F001 on the controller shows that the update went through at 9600.
        QCOMPARE(sim([](auto& v) { return v.state().firmwareFile; }), std::string("F001"));
    }

    void aFontIsCheckedAndDownloaded()
    {
        auto w = openWindow();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        // The file is 1520 bytes, 16 for each of 95 characters, which fits 8 by 16 dots at one bit
        // each.
        Bytes font(16 * 95, 0);
        for (std::size_t i = 0; i < font.size(); ++i)
            font[i] = static_cast<std::uint8_t>(i * 7);
        const QString path = QString::fromStdString(write("ascii.fnt", font).string());
        m_code = QStringLiteral("qetruvm");
        QString mismatch;
        w->setDialogRunner([&](QDialog& d) {
            auto* dialog = as<device::TFrm_Fontconfiguration>(d);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Lobby----Font configuration"));
            QCOMPARE(dialog->fontNumber()->value(), 0);
            // A new dialog offers type O, font number 0 and 16 by 16 dots.
            QCOMPARE(dialog->fontType()->currentText(), QStringLiteral("O"));
            QCOMPARE(dialog->fontWidth()->value(), 16);
            QCOMPARE(dialog->fontHeight()->value(), 16);
            // One byte each on the way to the controller.
            QCOMPARE(dialog->fontWidth()->maximum(), 255);
            QCOMPARE(dialog->fontHeight()->maximum(), 255);
            QVERIFY(!dialog->downloadButton()->isEnabled());
            // A chooser that returns nothing leaves the file unset, so Download stays off.
            dialog->setFileChooser([] { return std::optional<QString>(); });
            dialog->browseClicked();
            QVERIFY(!dialog->downloadButton()->isEnabled());
            dialog->setFileChooser([&] { return std::optional<QString>(path); });
            dialog->browseClicked();
            QVERIFY(dialog->downloadButton()->isEnabled());

            // 16 x 16 characters do not fit the file: refused, nothing sent.
            dialog->downloadClicked();
            mismatch = dialog->statusPane()->text();
            // The refusal comes before anything is queued, so no job is running.
            QCOMPARE(w->sendService().runningJobs(), 0);

            // Type index 0 is the E type, so the font lands in file E001.
            dialog->fontType()->setCurrentIndex(0);
            dialog->fontNumber()->setValue(1);
            dialog->fontWidth()->setValue(8);
            dialog->downloadClicked();
            waitIdle(*w);
            dialog->accept();
        });
        w->action(Command::FontConfiguration)->trigger();
        QVERIFY2(mismatch.contains(QLatin1String("check the font width and height")), qPrintable(mismatch));
        QCOMPARE(sim([](auto& v) { return v.state().files.count("E001"); }), std::size_t(1));
        // The controller must hold exactly what buildFontFile makes from the same bytes, type E,
        // number 1, 8 wide and 16 high.
        QCOMPARE(sim([](auto& v) { return v.state().files.at("E001").data; }),
                 protocol::buildFontFile(font, "E", 1, 8, 16));
        // Captioned as what it is.
        QVERIFY2(w->messagePane()->text().startsWith(QLatin1String("Download the font")),
                 qPrintable(w->messagePane()->text()));
    }

    void theCountdownCannotBeClosedAndEndsAfterItsSeconds()
    {
        const struct {
            const char* text;
            const char* first;
            const char* last;
        } cases[] = {
            {"Booting the controller(%d Second)......", "Booting the controller(2 Second)......",
             "Booting the controller(1 Second)......"},
            {"Please wait", "Please wait", "Please wait"},
        };
        for (const auto& c : cases) {
            device::TFrm_SecondDelay window(2, QString::fromLatin1(c.text));
            QStringList shown;
            // Each tick records the label as it stands when the timer fires, before any later
            // change.
            QObject::connect(&window.timer(), &QTimer::timeout, &window, [&] { shown << window.label()->text(); });
            QElapsedTimer clock;
            clock.start();
            window.show();
            QCOMPARE(window.label()->text(), QString::fromLatin1(c.first));
            // Neither close nor Escape hides the countdown; only the end of its seconds does.
            window.close();
            QTest::keyClick(&window, Qt::Key_Escape);
            QVERIFY(window.isVisible());
            // The window may take up to 20 seconds to hide; with 2 seconds set it should hide
            // after about three.
            QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
            // Three ticks: the seconds shown again, counted down, then the end.
            QVERIFY(clock.elapsed() >= 2900);
            QCOMPARE(shown.size(), 3);
            QCOMPARE(shown.value(1), QString::fromLatin1(c.last));
        }
    }
};

int main(int argc, char** argv)
{
    // The dialogs are widgets, so a full QApplication is needed rather than a core application.
    QApplication app(argc, argv);
    ServiceDialogsTest test;
    // qExec runs initTestCase, then init, each test slot and cleanup in turn, and passes the
    // command-line options to the test runner.
    return QTest::qExec(&test, argc, argv);
}

#include "servicedialogs_test.moc"
