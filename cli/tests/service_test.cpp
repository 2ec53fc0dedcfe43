// lumivarta-cli's service functions end to end: the real program against
// kvsim on a pty (timer, brightness, password, firmware, notice, font).
#include "i18n/translate.h"
#include "protocol/crc16.h"
#include "protocol/transferfiles.h"
#include "sim/linkendpoint.h"
#include "sim/virtualcontroller.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace fs = std::filesystem;
using lv::protocol::Bytes;

namespace {

// A text as the command line shows it in English: through the English
// catalogue, which words some of the program's texts more clearly.
std::string english(const char* msgid)
{
    // The catalogue directory and language are set only on the first call, because a
    // function-local static initializer runs once per process. Every later call reuses the stored
    // result.
    static const bool loaded = [] {
        lv::i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
        return lv::i18n::setLanguage("en");
    }();
    // This is checked on every call, so a failed load is reported by each test that compares
    // against an English text, not only the first one.
    EXPECT_TRUE(loaded);
    return lv::tr(msgid);
}

// exitCode stays -1 only if the fixture builds a CliRun without running the program.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A firmware image for a controller type: type 4, controller type, version,
// build time, some code, the CRC.
Bytes firmwareImage(int controllerType, std::uint8_t lastVersionByte, std::uint8_t type = 4)
{
    // Byte 0 is the file type, byte 2 the controller type, and bytes 4 to 11 the version. Here
    // those bytes are 02 00 00 00 00 00 00 09, which the firmware test expects to see printed as
    // V0200000000000009.
    Bytes b = {type, 0, static_cast<std::uint8_t>(controllerType), 0, 2, 0, 0, 0, 0, 0, 0, lastVersionByte};
    const std::string time = "2026-11-30 08:15:00";
    // The 19-character build time goes at offset 12, right after the version bytes.
    b.insert(b.end(), time.begin(), time.end());
    // Padding with 0x5A brings the image to 700 bytes before the CRC is taken, so the CRC covers
    // the header, the time and the padding.
    b.resize(700, 0x5A);
    const std::uint16_t crc = lv::protocol::CalcCRC16(b);
    // The CRC is appended low byte first, giving a 702-byte file.
    b.push_back(static_cast<std::uint8_t>(crc));
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    return b;
}

class Service : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory name includes the process id and the test name, so tests running at the
        // same time, or one after another, never share a root.
        root = fs::temp_directory_path()
            / ("lv_service_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // This clears anything left by an earlier run that stopped before TearDown.
        fs::remove_all(root);
        fs::create_directories(root);
        // Every run of the program in this test sees this Setup.ini under --root.
        std::ofstream(root / "Setup.ini") << "[Other]\nLanguage=1\n";
    }
    void TearDown() override
    {
        // The pty endpoint was opened against *controller, so it is closed before the files go.
        link.reset();
        fs::remove_all(root);
    }

    // kvsim on a pty as the first screen's COM7.
    void start(lv::sim::ControllerConfig config = {}, lv::sim::FaultConfig faults = {}, int screenBaud = 0)
    {
        // The controller must exist before openPty, which is handed *controller. The link member
        // is declared after the controller, so it is destroyed first.
        controller = std::make_unique<lv::sim::VirtualController>(config);
        std::string error;
        link = lv::sim::LinkEndpoint::openPty(*controller, faults, error);
        ASSERT_TRUE(link) << error;
        // init creates projectlist/screenlist.json, which screenList() reads next. That is why
        // this run must come before the record is edited.
        ASSERT_EQ(run({"init"}).exitCode, 0);
        // COM7 is mapped to the pty's path, and the next lines point screen 0 at port 7, so the
        // program talks to the simulated controller.
        std::ofstream(root / "SysSetup.ini") << "[Ports]\nCOM7=" << link->path() << "\n";
        auto document = screenList();
        document["ScreenList"][0]["Com_port"] = 7;
        document["ScreenList"][0]["Screen_ReadWaitTimeOut"] = 1;
        // A screenBaud of 0 keeps the baud rate init wrote. Any other value replaces it, so the
        // program starts at that speed.
        if (screenBaud)
            document["ScreenList"][0]["Com_baudrate"] = screenBaud;
        std::ofstream(root / "projectlist" / "screenlist.json") << document.dump(4);
    }

    // The record is re-read from disk on each call, so it shows what the last program run saved.
    nlohmann::ordered_json screenList() const
    {
        return nlohmann::ordered_json::parse(std::ifstream(root / "projectlist" / "screenlist.json"));
    }
    nlohmann::ordered_json screen() const { return screenList()["ScreenList"][0]; }

    CliRun run(QStringList args, const std::string& input = {})
    {
        QProcess process;
        process.start(QString(LV_BIN_DIR) + "/lumivarta-cli",
                      QStringList{"--root", QString::fromStdString(root.string())} + args);
        process.write(input.data(), static_cast<qint64>(input.size()));
        // Closing stdin after the given lines means a prompt that reads more than was supplied
        // gets end of input instead of waiting.
        process.closeWriteChannel();
        // The wait is capped at 60 seconds; the exit code and both outputs are read afterwards.
        process.waitForFinished(60000);
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }
    CliRun device(QStringList args, const std::string& input = {})
    {
        // --screen 0 is appended after the subcommand's own arguments, so each device run targets
        // the one screen that start() wired to the pty.
        return run(QStringList{"device"} + args + QStringList{"--screen", "0"}, input);
    }

    template <typename F>
    auto sim(F f)
    {
        // The lambda receives the live controller, so its state can be read after a program run
        // has finished.
        return f(*controller);
    }

    fs::path write(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = root / name;
        // The file is written in binary mode, so the bytes land unchanged under root, and the path
        // is returned for the command line.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path root;
    std::unique_ptr<lv::sim::VirtualController> controller;
    std::unique_ptr<lv::sim::LinkEndpoint> link;
};

// There are 48 slots per day; the plans below put 06:00 at slot 12 and 20:00 at slot 40. Each
// (from, level) pair fills from its slot to the end, and later pairs overwrite earlier ones. For
// example, {{0,3},{12,12},{40,3}} gives slots 0 to 11 = 3, 12 to 39 = 12 and 40 to 47 = 3.
std::array<std::uint8_t, 48> levels(std::initializer_list<std::pair<int, int>> ranges)
{
    std::array<std::uint8_t, 48> out{};
    for (const auto& [from, level] : ranges)
        for (int s = from; s < 48; ++s)
            out[static_cast<size_t>(s)] = static_cast<std::uint8_t>(level);
    return out;
}

} // namespace

TEST_F(Service, TimerAndBrightnessPlansReachTheController)
{
    start();
    struct TimerCase {
        QStringList args;
        Bytes groups;
    };
    // The expected groups write hours and minutes as hex digits that read like the decimal time,
    // as in 08:00 becoming 0x08 0x00. An end of 23:59 is expected on the wire as 0x24 0x00.
    const TimerCase timers[] = {
        {{"--period", "08:00-18:00"}, {0x08, 0x00, 0x18, 0x00}},
        {{"--period", "06:30-12:00", "--period", "13:00-23:59"}, {0x06, 0x30, 0x12, 0x00, 0x13, 0x00, 0x24, 0x00}},
        {{}, {0x06, 0x30, 0x12, 0x00, 0x13, 0x00, 0x24, 0x00}}, // the stored plan again
    };
    for (const TimerCase& t : timers) {
        const CliRun r = device(QStringList{"timer"} + t.args);
        ASSERT_EQ(r.exitCode, 0) << t.args.join(' ').toStdString() << r.err;
        EXPECT_EQ(sim([](auto& v) { return v.state().timer; }), t.groups) << t.args.join(' ').toStdString();
        EXPECT_TRUE(sim([](auto& v) { return v.state().timerEnabled; }));
    }
    // The record keeps the typed 23:59 even though the controller got 24:00. The third group is
    // marked unused, since only two periods were given.
    EXPECT_EQ(screen()["Screen_Powertime2off"], "23:59");
    EXPECT_EQ(screen()["Screen_Powertime3use"], 0);

    struct BrightnessCase {
        QStringList args;
        int mode;
        std::array<std::uint8_t, 48> levels;
    };
    // The brightness dialog's scale, 1 (dark) to 16 (bright), which the
    // controller takes as 0 to 15.
    const BrightnessCase plans[] = {
        {{"--brightness", "10"}, 1, levels({{0, 9}})},
        {{"--brightness-plan", "06:00=10"}, 2, levels({{0, 9}})},
        {{"--brightness-plan", "06:00=13,20:00=4"}, 2, levels({{0, 3}, {12, 12}, {40, 3}})},
        {{"--brightness-plan", "20:00=4,23:30=2,00:00=8"}, 2, levels({{0, 7}, {40, 3}, {47, 1}})},
        {{"--brightness", "16"}, 1, levels({{0, 15}})},
    };
    for (const BrightnessCase& b : plans) {
        const CliRun r = device(QStringList{"brightness"} + b.args);
        ASSERT_EQ(r.exitCode, 0) << b.args.join(' ').toStdString() << r.err;
        EXPECT_EQ(sim([](auto& v) { return v.state().brightnessMode; }), b.mode) << b.args.join(' ').toStdString();
        EXPECT_EQ(sim([](auto& v) { return v.state().brightness; }), b.levels) << b.args.join(' ').toStdString();
    }
    // The fourth row was not given: left out, its time and level kept.
    EXPECT_EQ(screen()["Screen_LightTime4Use"], 0);
    EXPECT_EQ(screen()["Screen_LightTime4"], "17:30");

    // Refused before anything is stored or sent.
    const auto before = screenList();
    struct Refusal {
        QStringList args;
        std::string says;
    };
    // Translated messages are matched through english(), so the expected text follows the
    // catalogue rather than the message id.
    const Refusal refusals[] = {
        {{"timer", "--period", "18:00-08:00"}, english("Off time can not be less than the boot time, please re-edit!")},
        {{"timer", "--period", "08:00-12:00", "--period", "11:00-13:00"},
         english("The group regular set-up time can not be greater than the time set under the group, please re-edit!")},
        {{"timer", "--period", "8-12"}, "HH:MM-HH:MM"},
        {{"brightness", "--brightness-plan", "06:15=9"}, "half hour"},
        {{"brightness", "--brightness", "17"}, "from 1 (dark) to 16 (bright)"},
        {{"brightness", "--brightness", "0"}, "from 1 (dark) to 16 (bright)"},
        {{"brightness", "--brightness", "3", "--brightness-plan", "06:00=1"}, "either"},
    };
    for (const Refusal& r : refusals) {
        const CliRun out = device(r.args);
        // Exit code 8 marks input the program refused on its own, before any contact with the
        // controller.
        EXPECT_EQ(out.exitCode, 8) << r.args.join(' ').toStdString();
        EXPECT_NE(out.err.find(r.says), std::string::npos) << out.err;
    }
    // The old scale's options are refused with what to type instead.
    const Refusal renamed[] = {
        {{"brightness", "--level", "15"}, "--brightness 16"},
        {{"brightness", "--level", "0"}, "--brightness 1"},
        {{"brightness", "--at", "06:00=9"}, "--brightness-plan 06:00=10"},
    };
    for (const Refusal& r : renamed) {
        const CliRun out = device(r.args);
        // Options from the old scale fail with exit code 2, unlike the value checks above, and the
        // message names the new spelling.
        EXPECT_EQ(out.exitCode, 2) << r.args.join(' ').toStdString();
        EXPECT_NE(out.err.find(r.says), std::string::npos) << out.err;
    }
    EXPECT_EQ(screenList(), before);
    // The levels still match the last accepted command, --brightness 16, which is level 15 in
    // every slot.
    EXPECT_EQ(sim([](auto& v) { return v.state().brightness; }), levels({{0, 15}})) << "nothing was sent";
}

TEST_F(Service, TheClusterSendCancelsATimerThatWasCancelled)
{
    // The timer was set, then "Cancel timing on/off" was saved for the screen
    // (the cluster window's second page does that for many): "Timer for
    // switch" sends it the cancel command, as the timer dialog would, not the
    // groups the record still keeps.
    start();
    // The timer is enabled on the controller first, so the later send has something to cancel.
    ASSERT_EQ(device({"timer", "--period", "08:00-18:00"}).exitCode, 0);
    ASSERT_TRUE(sim([](auto& v) { return v.state().timerEnabled; }));
    auto document = screenList();
    // In this test, 0 marks the timer as cancelled in the record and -1 as turned on again. The
    // record is edited directly, without a CLI command.
    document["ScreenList"][0]["Screen_PowertimeEnabled"] = 0;
    std::ofstream(root / "projectlist" / "screenlist.json") << document.dump(4);

    // This goes through the cluster send for a list of screens, not through device.
    const CliRun many = run({"send", "timer", "--screens", "0"});
    ASSERT_EQ(many.exitCode, 0) << many.err;
    EXPECT_NE(many.out.find("Sending cancel timing on/off command Successfully!"), std::string::npos) << many.out;
    EXPECT_FALSE(sim([](auto& v) { return v.state().timerEnabled; }));
    EXPECT_EQ(screen()["Screen_Powertime1on"], "08:00") << "the groups are kept for later";

    // Turned on again: the groups go out.
    document["ScreenList"][0]["Screen_PowertimeEnabled"] = -1;
    std::ofstream(root / "projectlist" / "screenlist.json") << document.dump(4);
    const CliRun on = run({"send", "timer", "--screens", "0"});
    ASSERT_EQ(on.exitCode, 0) << on.err;
    EXPECT_TRUE(sim([](auto& v) { return v.state().timerEnabled; }));
    // The groups saved by the first timer command are the ones sent once the timer is turned on
    // again.
    EXPECT_EQ(sim([](auto& v) { return v.state().timer; }), (Bytes{0x08, 0x00, 0x18, 0x00}));
}

TEST_F(Service, AFirstPasswordIsExplainedWhenTheOldOneIsLeftOut)
{
    // A controller without a password takes a first one only with the old
    // password the same as the new one; left out, the program sent none and
    // the controller answers 22. The advice is what works, not "normal mode".
    start();
    // The two stdin lines are the new password and its confirmation. Exit code 5 marks a refusal
    // that came from the controller.
    const CliRun first = device({"password", "set", "--code", "604"}, "abc123\nabc123\n");
    EXPECT_EQ(first.exitCode, 5);
    EXPECT_NE(first.err.find("has no password yet"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("device password set --with-old"), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find("password normal"), std::string::npos) << first.err;
    EXPECT_EQ(sim([](auto& v) { return v.state().password; }), "");

    // With --with-old, three lines are read: the old, the new and the confirmation. For a first
    // password, all three are the same.
    const CliRun withOld = device({"password", "set", "--code", "604", "--with-old"}, "abc123\nabc123\nabc123\n");
    ASSERT_EQ(withOld.exitCode, 0) << withOld.err;
    EXPECT_EQ(sim([](auto& v) { return v.state().password; }), "abc123");
    // After a password is set, Screen_PA holds 2; after it is removed, it holds 1.
    EXPECT_EQ(screen()["Screen_PA"], 2);
}

TEST_F(Service, PasswordSetRefusedEnteredAndRemoved)
{
    // With strictPassword set, the simulated controller refuses commands from a program that does
    // not send its password, which is what the time request below runs into.
    start({.password = "abc123", .strictPassword = true});
    // The controller refuses a program that does not know its password.
    const CliRun refused = device({"time"});
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_NE(refused.err.find("Controller has been set over the password"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("device password enter"), std::string::npos) << refused.err;

    // The operator gives the password the controller has: kept, nothing sent.
    ASSERT_EQ(device({"password", "enter"}, "abc123\n").exitCode, 0);
    EXPECT_EQ(screen()["Screen_PA"], 2);
    EXPECT_EQ(screen()["Screen_PA1"], "abc123");

    // Checks before anything is sent; the record keeps what it had.
    std::string sixCharacters = english("Password must be %d digits");
    // The catalogue text carries a %d, which is replaced with the expected length, 6.
    sixCharacters.replace(sixCharacters.find("%d"), 2, "6");
    const struct {
        const char* input;
        std::string says;
    } checks[] = {{"\n", english("Set a new password can not be empty!")},
                  {"abc12\n", sixCharacters},
                  {"xyz789\nxyz788\n", english("Enter the new password twice inconsistent, re-enter new password")}};
    for (const auto& check : checks) {
        const CliRun r = device({"password", "set", "--code", "604"}, check.input);
        // Each of these fails the program's own checks (empty, too short, confirmation differs),
        // so the exit code is 8 and not the controller's 5.
        EXPECT_EQ(r.exitCode, 8) << check.input;
        EXPECT_NE(r.err.find(check.says), std::string::npos) << r.err;
    }
    // A wrong old password: the controller says so (20), nothing is stored.
    const CliRun wrongOld = device({"password", "set", "--code", "604", "--with-old"}, "zzz999\nxyz789\n");
    EXPECT_EQ(wrongOld.exitCode, 5);
    EXPECT_NE(wrongOld.err.find("differs from the controller's password"), std::string::npos) << wrongOld.err;
    EXPECT_EQ(screen()["Screen_PA1"], "abc123");

    // The new password with a blank at its end passes the checks against a
    // confirmation without it and is stored exactly as sent.
    const CliRun set = device({"password", "set", "--code", "913"}, "xyz789 \nxyz789\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(screen()["Screen_PA"], 2);
    EXPECT_EQ(screen()["Screen_PA1"], "xyz789 ");
    EXPECT_EQ(sim([](auto& v) { return v.state().password; }), "xyz789");
    // time now succeeds, so the program sends the password the controller now holds.
    EXPECT_EQ(device({"time"}).exitCode, 0);

    // After the removal, both the record and the controller hold an empty password.
    const CliRun removed = device({"password", "remove", "--code", "604"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(screen()["Screen_PA"], 1);
    EXPECT_EQ(screen()["Screen_PA1"], "");
    EXPECT_EQ(sim([](auto& v) { return v.state().password; }), "");
    // Removing again: the controller has none (22), and the way back is offered.
    const CliRun again = device({"password", "remove", "--code", "604"});
    EXPECT_EQ(again.exitCode, 5);
    EXPECT_NE(again.err.find("Switch to normal (unencrypted) communication"), std::string::npos) << again.err;

    // None of the passwords may appear in what these runs print, on either stdout or stderr.
    for (const CliRun* r : {&refused, &set, &removed, &wrongOld})
        for (const char* secret : {"abc123", "xyz789", "zzz999"})
            EXPECT_EQ((r->out + r->err).find(secret), std::string::npos) << secret;
}

TEST_F(Service, FirmwareUpdatedAndBadFilesRefusedBeforeSending)
{
    start({.modelCode = 0x52});
    auto record = screenList();
    // 82 is 0x52 in decimal, which matches the simulated controller's model code.
    record["ScreenList"][0]["Screen_control"] = 82;
    std::ofstream(root / "projectlist" / "screenlist.json") << record.dump(4);

    Bytes shortFile(20, 4);
    Bytes badCrc = firmwareImage(0x52, 9);
    // Flipping one bit inside the padding leaves the stored CRC stale, so the program's check
    // fails.
    badCrc[100] ^= 1;
    struct Bad {
        const char* name;
        Bytes bytes;
        const char* says;
    };
    // Each file fails a different check: its length, its CRC, a file type other than 4 (1 and 2
    // here), or a controller type of 0x51 where the screen is 0x52.
    const Bad bad[] = {
        {"short.REL", shortFile, "too short"},
        {"crc.REL", badCrc, "A check of the file found an error"},
        {"c000.REL", firmwareImage(0x52, 9, 1), "C000"},
        {"s000.REL", firmwareImage(0x52, 9, 2), "S000"},
        {"other.REL", firmwareImage(0x51, 9), "for KV-W1 controllers"},
    };
    for (const Bad& b : bad) {
        const CliRun r = device({"firmware", QString::fromStdString(write(b.name, b.bytes).string()), "--code", "913"});
        EXPECT_EQ(r.exitCode, 8) << b.name;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << b.name << ": " << r.err;
    }
    // Every refusal happened before sending, so the controller holds no files.
    EXPECT_TRUE(sim([](auto& v) { return v.state().files.empty(); }));
    EXPECT_EQ(device({"firmware", "missing.REL", "--code", "913"}).exitCode, 8);
    EXPECT_EQ(device({"firmware-version", "--code", "000"}).exitCode, 8);

    Bytes marked = firmwareImage(0x52, 9);
    // Four bytes are inserted after the type byte. The controller is expected to receive the
    // unmarked image, so the program removes them before sending.
    marked.insert(marked.begin() + 1, {0x01, 0x02, 0xFE, 0xFF});
    const CliRun update = device({"firmware", QString::fromStdString(write("good.REL", marked).string()), "--code", "604"});
    ASSERT_EQ(update.exitCode, 0) << update.err;
    EXPECT_NE(update.out.find("KV-W2 V0200000000000009 2026-11-30 08:15:00"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("Booting the controller(20 Second)"), std::string::npos) << update.out;
    // The image is stored on the controller under the name F001.
    EXPECT_EQ(sim([](auto& v) { return v.state().files.at("F001").data; }), firmwareImage(0x52, 9));

    const CliRun version = device({"firmware-version", "--code", "913"});
    ASSERT_EQ(version.exitCode, 0) << version.err;
    EXPECT_NE(version.out.find("F001"), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("V0200000000000009"), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("2026-11-30 08:15:00"), std::string::npos) << version.out;

    // The notice only with the factory code.
    EXPECT_EQ(device({"notice", "--code", "604"}).exitCode, 8);
    const CliRun notice = device({"notice", "--code", "qetruvm"});
    ASSERT_EQ(notice.exitCode, 0) << notice.err;
    EXPECT_NE(notice.out.find("kvsim"), std::string::npos) << notice.out;
    // Restoring the factory firmware asks first.
    EXPECT_EQ(device({"factory-restore", "--code", "604"}).exitCode, 8);
}

TEST_F(Service, FirmwareTriedAgainAtTheOtherSpeed)
{
    // The screen says 57600; the controller was set to 9600 on site.
    start({}, {.onlyAtBaud = 9600}, 57600);
    const CliRun update =
        device({"firmware", QString::fromStdString(write("w1.REL", firmwareImage(0x51, 3)).string()), "--code", "604"});
    ASSERT_EQ(update.exitCode, 0) << update.err;
    // F001 being recorded as the firmware file shows that the transfer completed after the speed
    // change.
    EXPECT_EQ(sim([](auto& v) { return v.state().firmwareFile; }), "F001");
}

TEST_F(Service, FontDownloadReachesTheController)
{
    start();
    // The 1520 bytes are 95 glyphs of 16 bytes each, filled with i*7 truncated to a byte, so every
    // byte position is distinguishable.
    Bytes font(16 * 95, 0);
    for (std::size_t i = 0; i < font.size(); ++i)
        font[i] = static_cast<std::uint8_t>(i * 7);
    const QString path = QString::fromStdString(write("ascii.fnt", font).string());
    const CliRun r = device({"font", path, "--code", "qetruvm", "--type", "E", "--number", "1", "--width", "8",
                             "--height", "16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The stored E001 file must equal what buildFontFile makes from the same data, type, number
    // and size.
    EXPECT_EQ(sim([](auto& v) { return v.state().files.at("E001").data; }),
              lv::protocol::buildFontFile(font, "E", 1, 8, 16));

    // The same 1520 bytes do not fit 16-wide, 16-high glyphs, so the program refuses before
    // sending.
    const CliRun mismatch = device({"font", path, "--code", "604", "--width", "16", "--height", "16"});
    EXPECT_EQ(mismatch.exitCode, 8);
    EXPECT_NE(mismatch.err.find("check the font width and height"), std::string::npos) << mismatch.err;
    EXPECT_EQ(device({"font", path, "--code", "604", "--width", "256"}).exitCode, 8);
    // Code 123 is refused with exit code 8, while 604 passes the code check and fails only on the
    // sizes above.
    EXPECT_EQ(device({"font", path, "--code", "123"}).exitCode, 8);
}
