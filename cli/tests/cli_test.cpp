// lumivarta-cli end to end: the real program against kvsim on a pty.
#include "session/scanconfiguration.h"
#include "sim/linkendpoint.h"
#include "sim/virtualcontroller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QHostAddress>
#include <QCryptographicHash>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <atomic>
#include <memory>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Holds the result of one finished run of the command line program: its exit code, standard output
// and standard error as text.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Each test gets its own folder under the temp directory, named from the process id and the test's
// name. Tests in this process and in parallel processes therefore never share a program folder.
// The folder is removed before the test and again after it.
class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path()
            / ("lv_cli_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that had the same pid and test name, so the test
        // starts from an empty folder.
        fs::remove_all(root);
        // The checks below read the English texts; a first start would choose Chinese.
        fs::create_directories(root);
        // Written before any command runs, so even the first init finds this language setting.
        std::ofstream(root / "Setup.ini") << "[Other]\nLanguage=1\n";
    }
    void TearDown() override { fs::remove_all(root); }

    CliRun run(const QStringList& args) { return runIn(root, args); }
    // Starts lumivarta-cli with "--root folder" ahead of the given arguments and waits up to 60 s.
    // If it times out, the exit code and output are whatever QProcess holds at that moment.
    static CliRun runIn(const fs::path& folder, const QStringList& args)
    {
        QProcess process;
        // Standard input comes from the null device. A command that would ask a question finds no
        // terminal and must refuse; the cases below expect exit 8 for a missing --code or --yes.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QString(LV_BIN_DIR) + "/lumivarta-cli",
                      QStringList{"--root", QString::fromStdString(folder.string())} + args);
        process.waitForFinished(60000);
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    // A first start whose screen talks to kvsim as COM7.
    void initWithController(const std::string& device)
    {
        // Init first makes a first-start folder. [Ports] then maps COM7 to the given device path.
        // The first screen is put on port 7 with a read time-out of 1, so a failing exchange ends
        // quickly.
        ASSERT_EQ(run({"init"}).exitCode, 0);
        std::ofstream(root / "SysSetup.ini") << "[Ports]\nCOM7=" << device << "\n";
        const fs::path list = root / "projectlist" / "screenlist.json";
        // ordered_json keeps the keys in file order, so the rewritten list differs from the
        // original only in the two fields set here.
        nlohmann::ordered_json document = nlohmann::ordered_json::parse(std::ifstream(list));
        document["ScreenList"][0]["Com_port"] = 7;
        document["ScreenList"][0]["Screen_ReadWaitTimeOut"] = 1;
        std::ofstream(list) << document.dump(4);
    }

    // The test's program folder. Every run() passes it as --root.
    fs::path root;
};

} // namespace

TEST_F(Cli, InitAndListForScripts)
{
    // A single screen holding a single program is what a fresh init must list.
    EXPECT_EQ(run({"init"}).exitCode, 0);
    const CliRun list = run({"--json", "list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // Only the JSON form is checked here: a tree of one screen whose first child is a program.
    const auto tree = nlohmann::json::parse(list.out)["tree"];
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0]["kind"], "screen");
    EXPECT_EQ(tree[0]["children"][0]["kind"], "program");
}

TEST_F(Cli, RefusedInputEndsWithItsCodeAndWritesNothing)
{
    // No program folder: nothing is made by a command that is not init.
    const CliRun missing = run({"list"});
    // With no program folder at all, list is refused with exit 8. The message points to init, and
    // no projectlist folder may appear.
    EXPECT_EQ(missing.exitCode, 8);
    EXPECT_NE(missing.err.find("init"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(root / "projectlist"));

    ASSERT_EQ(run({"init"}).exitCode, 0);
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    };
    // Each case gives the arguments, the expected exit code and a piece of text that stderr must
    // contain. An empty piece always matches, because find("") returns 0.
    const Case cases[] = {
        {{"device", "ping", "--screen", "7"}, 8, "no screen"},
        {{"device", "ping", "--address", "9"}, 8, "address 9"},
        {{"device", "ping"}, 8, "--screen"},
        {{"send", "programs", "--screen", "0"}, 8, ""},          // the default program is blank
        {{"device", "format", "--screen", "0"}, 8, "--code"},     // no terminal to ask on
        {{"device", "format", "--screen", "0", "--code", "913", "--yes"}, 8, ""},
        {{"device", "reset", "--screen", "0", "--code", "604"}, 8, "--yes"},
        {{"device", "lock", "5", "--screen", "0"}, 8, "program"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"sim", "gprs", "--bogus"}, 2, "kvsim: unknown option --bogus"}, // handed on to kvsim
        {{"device", "ping", "--program", "x"}, 2, "--program"},
        {{"--root", "", "list"}, 2, "--root"},
        {{"--wait", "soon", "list"}, 2, "--wait"},
    };
    // All cases run in the same initialised folder. A failing case prints its arguments and
    // stderr.
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.join(' ').toStdString() << "\n" << r.err;
    }
}

TEST_F(Cli, ADocumentTooLargeToLoadIsRefusedAndLeftAlone)
{
    // A program document past the limit (64 MiB: reading one takes several
    // times its size in memory) is refused by every command that would read
    // it, before a byte of it is parsed; nothing is written.
    ASSERT_EQ(run({"init"}).exitCode, 0);
    fs::path document;
    // Picks a .pj file in projectlist other than ShareProgram.pj. If there are several, the last
    // one the iterator yields is used.
    for (const auto& entry : fs::directory_iterator(root / "projectlist"))
        if (entry.path().extension() == ".pj" && entry.path().filename() != "ShareProgram.pj")
            document = entry.path();
    ASSERT_FALSE(document.empty());
    {
        // Writes 65 blocks of 1 << 20 = 1,048,576 bytes inside one JSON string. That is 68,157,440
        // bytes plus a few, just past 64 MiB, and still valid JSON.
        std::ofstream out(document, std::ios::binary | std::ios::trunc);
        out << "{\"Project\": [], \"Note\": \"";
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 65; ++i)
            out << block;
        out << "\"}";
    }
    // The size and write time are recorded so the test can later show that no command rewrote the
    // file.
    const auto size = fs::file_size(document);
    const auto time = fs::last_write_time(document);
    // Each command must end with exit 3 and say "too large" with the file's name. The text may go
    // to either stream, so both are searched together.
    for (const QStringList& args : {QStringList{"list"}, QStringList{"--json", "list"},
                                    QStringList{"compile", "--screen", "0", "--out", "out"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 3) << args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE((r.err + r.out).find("too large"), std::string::npos) << args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE((r.err + r.out).find(document.filename().string()), std::string::npos) << r.err;
    }
    EXPECT_EQ(fs::file_size(document), size);
    EXPECT_EQ(fs::last_write_time(document), time);
    // compile is refused before it creates its output folder at all.
    EXPECT_FALSE(fs::exists(root / "out"));
}

TEST_F(Cli, AnUnreadableDocumentIsNamedAndLeftAlone)
{
    ASSERT_EQ(run({"init"}).exitCode, 0);
    const fs::path list = root / "projectlist" / "screenlist.json";
    // An unclosed array, so the screen list cannot be parsed.
    std::ofstream(list) << "{\"ScreenList\": [";
    const CliRun r = run({"list"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("screenlist.json"), std::string::npos) << r.err;
    // The file must still hold exactly the text written above, so the refusal neither repaired nor
    // rewrote it.
    std::ifstream in(list);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"ScreenList\": [");
}

TEST_F(Cli, DeviceCommandsReachTheVirtualController)
{
    lv::sim::VirtualController controller;
    std::string error;
    // Opens a pseudo-terminal whose far end is the virtual controller. Its path becomes COM7's
    // device through initWithController.
    auto link = lv::sim::LinkEndpoint::openPty(controller, {}, error);
    ASSERT_TRUE(link) << error;
    initWithController(link->path());

    const CliRun ping = run({"--json", "device", "ping", "--screen", "0"});
    ASSERT_EQ(ping.exitCode, 0) << ping.err;
    const auto result = nlohmann::json::parse(ping.out);
    EXPECT_TRUE(result["ok"].get<bool>());
    // Only the first four characters of the controller's answer are compared.
    EXPECT_EQ(result["answer"].get<std::string>().substr(0, 4), "A280");

    // format takes code 604 and --yes. The refusal cases show that 913 with --yes is not accepted
    // for format.
    EXPECT_EQ(run({"device", "format", "--screen", "0", "--code", "604", "--yes"}).exitCode, 0);
    // The controller holds no P000 (it was just formatted): the lock fails
    // and the screen record keeps its lock state.
    const CliRun lock = run({"device", "lock", "0", "--address", "1"});
    // Exit 5 is a job that reached the controller and failed there. A lock that failed must leave
    // the record's lock state as it was.
    EXPECT_EQ(lock.exitCode, 5) << lock.err;
    std::ifstream in(root / "projectlist" / "screenlist.json");
    EXPECT_EQ(nlohmann::json::parse(in)["ScreenList"][0]["Screen_LockProgram"], "");

    // A controller that stops answering: the job fails with its own code.
    link->setFaults({lv::sim::Fault::Silent});
    const CliRun silent = run({"device", "on", "--screen", "0"});
    EXPECT_EQ(silent.exitCode, 5) << silent.err;
}

TEST_F(Cli, EveryDeviceAndSendCommandAgainstTheVirtualController)
{
    lv::sim::VirtualController controller;
    std::string error;
    auto link = lv::sim::LinkEndpoint::openPty(controller, {}, error);
    ASSERT_TRUE(link) << error;
    initWithController(link->path());
    // Each command also gets "--screen 0" added. params-write carries code 913 and reset carries
    // 604, each with --yes, so none of them stops to ask.
    const QStringList commands[] = {
        {"device", "time"},          {"device", "on"},     {"device", "off"},
        {"device", "brightness"},    {"device", "timer"},  {"device", "timer-cancel"},
        {"device", "params-read"},   {"device", "params-write", "--code", "913", "--yes"},
        {"device", "reset", "--code", "604", "--yes"},
        {"send", "dynamic"},         {"send", "dynamic-clear"},
    };
    for (const QStringList& command : commands) {
        // command is const, so it is copied into a new list before the screen options are added to
        // it.
        const CliRun r = run(QStringList(command) << "--screen" << "0");
        EXPECT_EQ(r.exitCode, 0) << command.join(' ').toStdString() << "\n" << r.err;
    }
    // Nothing is ticked as a dynamic program in a first-start document.
    EXPECT_EQ(run({"send", "dynamic-program", "--screen", "0"}).exitCode, 8);
}

TEST_F(Cli, CompileAndShowWithoutAController)
{
    const fs::path demo = root / "demo";
    // Running "demo" with --root demo fills that folder. The later lines use its Documents,
    // projectlist, kvsim storage, screen.png and screen.gif.
    ASSERT_EQ(runIn(demo, {"demo"}).exitCode, 0);
    const fs::path out = root / "compiled";
    const CliRun compiled =
        runIn(demo, {"--json", "compile", "--screen", "0", "--out", QString::fromStdString(out.string())});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
    // The demo's one program compiles to one file, and P000 is the name checked.
    EXPECT_EQ(nlohmann::json::parse(compiled.out)["files"].size(), 1u);
    EXPECT_TRUE(fs::exists(out / "P000"));
    // The demo's document has no program 5, so the same compile with "--program 5" is refused with
    // 8.
    EXPECT_EQ(
        runIn(demo, {"compile", "--screen", "0", "--program", "5", "--out", QString::fromStdString(out.string())}).exitCode,
        8);

    // A character the code page cannot carry is a warning, not a refusal.
    const fs::path thai = demo / "Documents" / "thai.txt";
    std::ofstream(thai) << "\xEF\xBB\xBF" "Sale \xE0\xB8\x81";
    const fs::path programs = demo / "projectlist" / "KVLED1.pj";
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(std::ifstream(programs));
    // Copies the first file entry of the first area of the first program and points the copy at
    // the new text file. The program then carries one file more than the demo made.
    nlohmann::ordered_json file = document["Project"][0]["Pro_lstArea"][0]["Area_lstfile"][0];
    file["File_Name"] = thai.string();
    document["Project"][0]["Pro_lstArea"][0]["Area_lstfile"].push_back(file);
    std::ofstream(programs) << document.dump(4);
    const CliRun warned =
        runIn(demo, {"--json", "compile", "--screen", "0", "--out", QString::fromStdString(out.string())});
    // The compile still ends with 0. There is exactly one warning, naming thai.txt, both in the
    // JSON and on stderr.
    ASSERT_EQ(warned.exitCode, 0) << warned.err;
    const auto warnings = nlohmann::json::parse(warned.out)["warnings"];
    ASSERT_EQ(warnings.size(), 1u) << warned.out;
    EXPECT_NE(warnings[0].get<std::string>().find("thai.txt"), std::string::npos);
    EXPECT_NE(warned.err.find("thai.txt"), std::string::npos) << warned.err;

    const fs::path png = root / "shown.png";
    // "sim show" hands over to lumivarta-demo with the demo's kvsim storage, a 128 x 32 two-colour
    // panel and a PNG path. The file written must load as an image.
    const CliRun shown = run({"sim", "show", "--storage-dir", QString::fromStdString((demo / "kvsim").string()),
                              "--width", "128", "--height", "32", "--colors", "2", "--out",
                              QString::fromStdString(png.string())});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());
}

TEST_F(Cli, PreviewPlaysWhatASendWouldCarry)
{
    const fs::path demo = root / "demo";
    ASSERT_EQ(runIn(demo, {"demo"}).exitCode, 0);
    const fs::path png = root / "preview.png";
    const CliRun still = runIn(demo, {"preview", "--screen", "0", "--png", QString::fromStdString(png.string())});
    ASSERT_EQ(still.exitCode, 0) << still.err;
    // The same picture kvsim drew of the same program, LED for LED (kvsim
    // draws 6 pixels a LED, the preview 4).
    const QImage previewed(QString::fromStdString(png.string()));
    const QImage kvsim(QString::fromStdString((demo / "screen.png").string()));
    // Four pixels per LED: 128 x 32 LEDs give a 512 x 128 picture.
    ASSERT_EQ(previewed.size(), QSize(128 * 4, 32 * 4));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(previewed.pixel(4 * x + 1, 4 * y + 1), kvsim.pixel(6 * x + 2, 6 * y + 2)) << x << "," << y;
    // The text output lists the areas, and area 4 is named Temperature.
    EXPECT_NE(still.out.find("area 4: Temperature"), std::string::npos) << still.out;

    // A moment of the play, and the play as an animation.
    const CliRun moment = runIn(demo, {"preview", "--screen", "0", "--png", QString::fromStdString(png.string()),
                                       "--at", "2.5", "--temperature", "-3"});
    ASSERT_EQ(moment.exitCode, 0) << moment.err;
    EXPECT_NE(moment.out.find("P000 2.5 s"), std::string::npos) << moment.out;
    const fs::path gif = root / "preview.gif";
    const CliRun animated = runIn(demo, {"--json", "preview", "--screen", "0", "--program", "0", "--gif",
                                         QString::fromStdString(gif.string()), "--seconds", "2"});
    ASSERT_EQ(animated.exitCode, 0) << animated.err;
    EXPECT_EQ(nlohmann::json::parse(animated.out)["programs"].size(), 1u);
    QImageReader reader(QString::fromStdString(gif.string()));
    // Two seconds of play give 20 frames in the GIF.
    EXPECT_EQ(reader.imageCount(), 20);

    // A preview needs exactly one output. --at belongs to PNG, --seconds belongs to GIF, and a
    // humidity of 120 is out of range: all of these are usage errors (2). An unknown program is
    // refused (8).
    const struct {
        QStringList args;
        int exitCode;
    } refused[] = {
        {{"preview", "--screen", "0"}, 2},
        {{"preview", "--screen", "0", "--gif", "x.gif", "--at", "1"}, 2},
        {{"preview", "--screen", "0", "--png", "x.png", "--seconds", "1"}, 2},
        {{"preview", "--screen", "0", "--png", "x.png", "--humidity", "120"}, 2},
        {{"preview", "--screen", "0", "--program", "5", "--png", "x.png"}, 8},
    };
    for (const auto& r : refused)
        EXPECT_EQ(runIn(demo, r.args).exitCode, r.exitCode) << r.args.join(' ').toStdString();
}

// The demo's program in a window of the day, beside a copy whose dates are
// over, under a switch timer and a dimmed screen.
TEST_F(Cli, ScheduleSaysWhatPlaysWhenAndWhatNeverCan)
{
    const fs::path demo = root / "demo";
    ASSERT_EQ(runIn(demo, {"demo"}).exitCode, 0);
    const fs::path programs = demo / "projectlist" / "KVLED1.pj";
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(std::ifstream(programs));
    nlohmann::ordered_json& day = document["Project"][0];
    // Program 0 may play only between 08:00 and 18:00 each day.
    day["Pro_lstPeriodSetting"] = nlohmann::ordered_json::array(
        {{{"Period_staHour", 8}, {"Period_staMinute", 0}, {"Period_StaSecond", 0},
          {"Period_EndHour", 18}, {"Period_EndMinute", 0}, {"Period_EndSecond", 0}}});
    // The copy becomes program 1, with no daily window and play dates that all lie in a month
    // ending before the day asked about below.
    nlohmann::ordered_json expired = day;
    expired["Pro_id"] = 1;
    expired["Pro_idname"] = "PJ-expired";
    expired["Pro_name"] = "Expired";
    expired["Pro_lstPeriodSetting"] = nlohmann::ordered_json::array();
    // The comma operator chains the three assignments into one statement.
    expired["Pro_playDay_Year"] = 2026, expired["Pro_playDay_Month"] = 1, expired["Pro_playDay_Day"] = 1;
    expired["Pro_endDay_Year"] = 2026, expired["Pro_endDay_Month"] = 1, expired["Pro_endDay_Day"] = 31;
    document["Project"].push_back(expired);
    std::ofstream(programs) << document.dump(4);
    const fs::path list = demo / "projectlist" / "screenlist.json";
    nlohmann::ordered_json screens = nlohmann::ordered_json::parse(std::ifstream(list));
    nlohmann::ordered_json& screen = screens["ScreenList"][0];
    // Switch timer 1 turns the screen on at 06:00 and off at 22:00, and timers 2 and 3 are unused.
    // Light mode 0 with Screen_Light 5 sets the brightness that every stretch reports.
    screen["Screen_PowertimeEnabled"] = 1;
    screen["Screen_Powertime1use"] = 1, screen["Screen_Powertime1on"] = "06:00", screen["Screen_Powertime1off"] = "22:00";
    screen["Screen_Powertime2use"] = 0, screen["Screen_Powertime3use"] = 0;
    screen["Screen_AdjustLightMode"] = 0, screen["Screen_Light"] = 5;
    std::ofstream(list) << screens.dump(4);

    // The span asked about runs from one midnight to the next.
    const QStringList day15 = {"--from", "2026-12-15 00:00", "--to", "2026-12-16 00:00"};
    const CliRun json = runIn(demo, QStringList{"--json", "schedule", "--screen", "0"} + day15);
    // Exit 11, with ok false, because a ticked program can never play in the span. That program is
    // listed under "never" with the cause "dates-over".
    ASSERT_EQ(json.exitCode, 11) << json.err;
    const auto answer = nlohmann::json::parse(json.out);
    EXPECT_FALSE(answer["ok"].get<bool>());
    ASSERT_EQ(answer["never"].size(), 1u) << json.out;
    EXPECT_EQ(answer["never"][0]["program"], 1);
    EXPECT_EQ(answer["never"][0]["cause"], "dates-over");
    // The day splits wherever something changes: power on at 06:00, window open 08:00–18:00, power
    // off at 22:00. That gives five stretches, and P000 plays only in the middle one.
    const struct {
        const char* from;
        const char* to;
        bool on;
        std::vector<std::string> playing;
    } spans[] = {
        {"2026-12-15 00:00", "2026-12-15 06:00", false, {}},
        {"2026-12-15 06:00", "2026-12-15 08:00", true, {}},
        {"2026-12-15 08:00", "2026-12-15 18:00", true, {"P000"}},
        {"2026-12-15 18:00", "2026-12-15 22:00", true, {}},
        {"2026-12-15 22:00", "2026-12-16 00:00", false, {}},
    };
    const auto& timeline = answer["timeline"];
    ASSERT_EQ(timeline.size(), std::size(spans)) << json.out;
    for (std::size_t i = 0; i < std::size(spans); ++i) {
        EXPECT_EQ(timeline[i]["from"], spans[i].from) << i;
        EXPECT_EQ(timeline[i]["to"], spans[i].to) << i;
        EXPECT_EQ(timeline[i]["on"], spans[i].on) << i;
        EXPECT_EQ(timeline[i]["playing"].get<std::vector<std::string>>(), spans[i].playing) << i;
        EXPECT_EQ(timeline[i]["brightness"], 5) << i;
        // Program 1's reason for not playing is the same in every stretch.
        EXPECT_EQ(timeline[i]["why"]["P001"], "after-its-dates") << i;
    }
    // In the 06:00–08:00 stretch the screen is on but P000 is outside its window.
    EXPECT_EQ(timeline[1]["why"]["P000"], "outside-its-hours");
    // Idle means on with nothing playing: 06:00–08:00 is 2 hours and 18:00–22:00 is 4 hours, so 6
    // × 60 = 360 minutes.
    EXPECT_EQ(answer["idleMinutes"], (2 + 4) * 60);

    // In words: the stretches, and the program that can never play with why.
    const CliRun words = runIn(demo, QStringList{"schedule", "--screen", "0"} + day15);
    EXPECT_EQ(words.exitCode, 11);
    // The text form prints the playing stretch with the program's number, name and brightness. Its
    // number differs from the 5 in the JSON.
    EXPECT_NE(words.out.find("2026-12-15 08:00 - 2026-12-15 18:00  P000 \"Demo\"; brightness 6"), std::string::npos)
        << words.out;
    EXPECT_NE(words.out.find("its play dates ended before today"), std::string::npos) << words.out;

    // kvsim holding the same files at its own clock plays what the schedule says.
    const fs::path compiled = root / "compiled";
    ASSERT_EQ(runIn(demo, {"compile", "--screen", "0", "--out", QString::fromStdString(compiled.string())}).exitCode, 0);
    // kvsim is started on the compiled files at three clock times, and what it reports must agree
    // with the schedule: nothing before and after the window, P000 inside it.
    for (const auto& [clock, shows] : std::vector<std::pair<QString, std::string>>{
             {"2026-12-15 07:00", "no program"}, {"2026-12-15 12:00", "P000"}, {"2026-12-15 19:00", "no program"}}) {
        QProcess kvsim;
        kvsim.start(QString(LV_BIN_DIR) + "/kvsim",
                    {"serial", "--storage-dir", QString::fromStdString(compiled.string()), "--colors", "2", "--clock",
                     clock, "--png", QString::fromStdString((root / "clock.png").string())});
        std::string out;
        // Reads standard output until the "drawn in" line arrives, or until 10 s pass with no
        // output. Then kvsim is stopped.
        while (out.find("drawn in") == std::string::npos && kvsim.waitForReadyRead(10000))
            out += kvsim.readAllStandardOutput().toStdString();
        kvsim.terminate();
        kvsim.waitForFinished(5000);
        // kvsim's report line has the form "screen at <clock>: <what plays>".
        EXPECT_NE(out.find("screen at " + clock.toStdString() + ": " + shows), std::string::npos) << out;
    }

    // Unticked, it is not sent and cannot stand in the way.
    document["Project"][1]["Pro_SelectStatus"] = 0;
    std::ofstream(programs) << document.dump(4);
    const CliRun unticked = runIn(demo, QStringList{"--json", "schedule", "--screen", "0"} + day15);
    ASSERT_EQ(unticked.exitCode, 0) << unticked.err;
    // Exit 0 now: the unticked program is reported under "unticked" and no longer counts as one
    // that can never play.
    EXPECT_EQ(nlohmann::json::parse(unticked.out)["unticked"], nlohmann::json::array({1}));

    // An unreadable --from, and a span whose end comes before its start, are both usage errors
    // with exit 2.
    for (const QStringList& bad : {QStringList{"schedule", "--screen", "0", "--from", "tomorrow"},
                                   QStringList{"schedule", "--screen", "0", "--from", "2026-12-15 10:00", "--to",
                                               "2026-12-15 09:00"}})
        EXPECT_EQ(runIn(demo, bad).exitCode, 2) << bad.join(' ').toStdString();
}

TEST_F(Cli, TheDemoReachesTheVirtualScreen)
{
    const fs::path folder = root / "demo";
    const CliRun demo = runIn(folder, {"demo"});
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    const QImage picture(QString::fromStdString((folder / "screen.png").string()));
    ASSERT_FALSE(picture.isNull());
    // Red and green LEDs of the rich text, the picture and the border are lit.
    int red = 0, green = 0;
    // Counts pixels that are clearly red (red above 200, green below 80) and clearly green (the
    // reverse) over the whole picture.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            red += qRed(c) > 200 && qGreen(c) < 80;
            green += qGreen(c) > 200 && qRed(c) < 80;
        }
    EXPECT_GT(red, 1000);
    EXPECT_GT(green, 1000);
    // The border is whole: the areas sit inside it, so its top row is lit
    // from one end to the other (six pixels a LED in the picture).
    int litTopRow = 0;
    // Samples pixel row 3 every 6 pixels starting at x = 3, one sample per LED of the top LED row.
    // A sample counts as lit when red or green is above 100.
    for (int x = 3; x < picture.width(); x += 6)
        litTopRow += qRed(picture.pixel(x, 3)) > 100 || qGreen(picture.pixel(x, 3)) > 100;
    EXPECT_GT(litTopRow, 100);
    // Every area shows its content: the text page, the rich text, the
    // picture and the temperature reading (LED x, y is the dot at 6x + 2, 6y + 2).
    const auto litIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const QRgb c = picture.pixel(6 * x + 2, 6 * y + 2);
                n += qRed(c) > 100 || qGreen(c) > 100;
            }
        return n;
    };
    // The four rectangles are the upper-left, upper-right, lower-left and lower-right areas, in
    // LED columns and rows.
    EXPECT_GT(litIn(2, 2, 56, 16), 20) << "Hello";
    EXPECT_GT(litIn(66, 2, 126, 16), 20) << "LED DEMO";
    EXPECT_GT(litIn(2, 16, 56, 30), 50) << "the picture";
    EXPECT_GT(litIn(66, 16, 126, 30), 20) << "25 C";
    EXPECT_TRUE(fs::exists(folder / "screen.gif"));
    // A second run starts from the same folder and ends the same way.
    EXPECT_EQ(runIn(folder, {"demo"}).exitCode, 0);

    // An operator's program folder is never the demo's: refused, unchanged.
    ASSERT_EQ(run({"init"}).exitCode, 0);
    // The write time of the screen list after init must be the same after the refused demo. The
    // refusal must also draw no screen.png there.
    const auto before = fs::last_write_time(root / "projectlist" / "screenlist.json");
    const CliRun refused = run({"demo"});
    EXPECT_EQ(refused.exitCode, 8) << refused.err;
    EXPECT_EQ(fs::last_write_time(root / "projectlist" / "screenlist.json"), before);
    EXPECT_FALSE(fs::exists(root / "screen.png"));
}

namespace {

using Json = nlohmann::ordered_json;

// Parsed as ordered_json, so a later write keeps the keys in their file order.
Json readJson(const fs::path& file)
{
    return Json::parse(std::ifstream(file));
}

void writeJson(const fs::path& file, const Json& document)
{
    // Overwrites the file, indented by 4 spaces.
    std::ofstream(file) << document.dump(4);
}

// The demo's folder with a second screen like the first, whose controller
// is COM8 and line address 2, with a program document of its own.
void addSecondScreen(const fs::path& folder)
{
    // Copies the first screen's record and its program document. The copy, KVLED2.pj, replaces any
    // file of that name.
    const fs::path listPath = folder / "projectlist" / "screenlist.json";
    Json list = readJson(listPath);
    Json screen = list["ScreenList"][0];
    // Only the file name of Screen_ProjectName is kept and joined to this folder's projectlist, so
    // the record's path may point anywhere.
    const fs::path firstDocument = folder / "projectlist" / fs::path(screen["Screen_ProjectName"].get<std::string>()).filename();
    fs::copy_file(firstDocument, folder / "projectlist" / "KVLED2.pj", fs::copy_options::overwrite_existing);
    // Screen_src gets "-2" appended, so the two records differ in it as well as in name, port and
    // address.
    screen["Screen_src"] = screen["Screen_src"].get<std::string>() + "-2";
    screen["Screen_name"] = "Second";
    screen["Screen_ProjectName"] = (folder / "projectlist" / "KVLED2.pj").string();
    screen["Com_port"] = 8;
    screen["Com_address"] = 2;
    list["ScreenList"].push_back(screen);
    writeJson(listPath, list);
}

lv::sim::ControllerConfig demoController()
{
    // A 128 x 32 panel, the size of the demo's pictures in the tests above. colorCode is set to 3.
    lv::sim::ControllerConfig config;
    config.width = 128;
    config.height = 32;
    config.colorCode = 3;
    return config;
}

} // namespace

TEST_F(Cli, TwoProcessesLockingTwoScreensAtOnceKeepBothLocks)
{
    const fs::path folder = root / "demo";
    ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
    addSecondScreen(folder);
    lv::sim::VirtualController first(demoController());
    lv::sim::ControllerConfig secondConfig = demoController();
    // The second controller answers at address 2, matching the Com_address of the second record.
    secondConfig.address = 2;
    lv::sim::VirtualController second(secondConfig);
    std::string error;
    auto firstLink = lv::sim::LinkEndpoint::openPty(first, {}, error);
    auto secondLink = lv::sim::LinkEndpoint::openPty(second, {}, error);
    ASSERT_TRUE(firstLink && secondLink) << error;
    // COM7 leads to the first controller and COM8 to the second.
    std::ofstream(folder / "SysSetup.ini") << "[Ports]\nCOM7=" << firstLink->path() << "\nCOM8=" << secondLink->path()
                                          << "\n";
    // The programs are sent first, so each controller holds the P000 that the lock below names.
    for (const char* screen : {"0", "1"})
        ASSERT_EQ(runIn(folder, {"send", "programs", "--screen", screen}).exitCode, 0) << screen;

    // Each process loads the screen list, waits for its controller and writes
    // the list back; without the folder's lock the later save drops the
    // other's lock.
    for (const char* command : {"lock", "unlock", "lock"}) {
        // In each round both processes start before either is waited on, so they work on the
        // folder at the same time.
        QProcess a, b;
        // Each pair is a process pointer and the screen index that process works on.
        for (auto [process, screen] : {std::pair{&a, "0"}, std::pair{&b, "1"}}) {
            process->setStandardInputFile(QProcess::nullDevice());
            process->start(QString(LV_BIN_DIR) + "/lumivarta-cli",
                           {"--root", QString::fromStdString(folder.string()), "device", command, "0", "--screen", screen});
        }
        ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
        EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
        EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
        const Json list = readJson(folder / "projectlist" / "screenlist.json");
        // After lock both records must hold P000, and after unlock both must be empty. A save that
        // lost the other process's change would leave one record out of step.
        const std::string expected = std::string(command) == "lock" ? "P000" : "";
        EXPECT_EQ(list["ScreenList"][0]["Screen_LockProgram"], expected) << command;
        EXPECT_EQ(list["ScreenList"][1]["Screen_LockProgram"], expected) << command;
    }
}

TEST_F(Cli, AProgramReachesAGprsScreenThroughTheGatewayOfTheCommandLine)
{
    const fs::path folder = root / "demo";
    ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
    // A free port for the gateway the command line starts.
    QTcpServer probe;
    // Port 0 has the system choose a free port. The probe is closed again so the gateway started
    // by the command line can listen on that port.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    // Setup.ini is written whole: the language line, then the gateway's address and port under
    // [DE-RIDA].
    std::ofstream(folder / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                           "DE-RIDA_SERVER_PORT=" << port << "\n";
    const fs::path listPath = folder / "projectlist" / "screenlist.json";
    Json list = readJson(listPath);
    // These fields give the first screen the terminal id the modem below calls in with.
    list["ScreenList"][0]["Screen_SendMode"] = 1;
    list["ScreenList"][0]["Gprs_id"] = "KV-GP000099";
    list["ScreenList"][0]["Gprs_Unittime"] = 0;
    writeJson(listPath, list);

    QProcess cli;
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(QString(LV_BIN_DIR) + "/lumivarta-cli",
              {"--root", QString::fromStdString(folder.string()), "--wait", "20", "send", "programs", "--screen", "0"});
    // The modem calls in once the gateway listens.
    lv::sim::ControllerConfig config = demoController();
    config.link = lv::sim::LinkKind::Gprs;
    lv::sim::VirtualController controller(config);
    std::unique_ptr<lv::sim::LinkEndpoint> link;
    std::string error;
    // Up to 200 attempts, 50 ms apart, until the gateway started by the command line accepts the
    // modem.
    for (int i = 0; i < 200 && !link; ++i) {
        link = lv::sim::LinkEndpoint::connectGprs(controller, {}, "127.0.0.1", port, "KV-GP000099", error);
        if (!link)
            QThread::msleep(50);
    }
    ASSERT_TRUE(link) << error;
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    // withController runs the check against the controller behind the link. P000 must be stored
    // there.
    link->withController([](lv::sim::VirtualController& v) { EXPECT_EQ(v.state().files.count("P000"), 1u); });
}

TEST_F(Cli, AFailedExchangeSaysWhatWasTriedAndWhatToCheck)
{
    ASSERT_EQ(run({"init"}).exitCode, 0);
    const fs::path listPath = root / "projectlist" / "screenlist.json";
    Json list = readJson(listPath);
    // Port 40 has no entry in SysSetup's [Ports], so the error must name COM40 and the section to
    // fill in.
    list["ScreenList"][0]["Com_port"] = 40;
    list["ScreenList"][0]["Screen_ReadWaitTimeOut"] = 1;
    writeJson(listPath, list);
    const CliRun noDevice = run({"device", "ping", "--screen", "0"});
    EXPECT_EQ(noDevice.exitCode, 5);
    EXPECT_NE(noDevice.err.find("COM40"), std::string::npos) << noDevice.err;
    EXPECT_NE(noDevice.err.find("[Ports]"), std::string::npos) << noDevice.err;

    // A port that exists, with nobody answering on it.
    lv::sim::VirtualController controller;
    std::string error;
    // Here the controller is silent from the first exchange on.
    auto link = lv::sim::LinkEndpoint::openPty(controller, {lv::sim::Fault::Silent}, error);
    ASSERT_TRUE(link) << error;
    std::ofstream(root / "SysSetup.ini") << "[Ports]\nCOM40=" << link->path() << "\n";
    const CliRun silent = run({"device", "ping", "--screen", "0"});
    EXPECT_EQ(silent.exitCode, 5);
    EXPECT_NE(silent.err.find(link->path()), std::string::npos) << silent.err;
    // The address and the one-second time-out in the message are the values from the screen
    // record.
    EXPECT_NE(silent.err.find("No answer at address 1 within 1 seconds"), std::string::npos) << silent.err;
    EXPECT_NE(silent.err.find("Check: the controller's address"), std::string::npos) << silent.err;

    // A time-out typed as -5 is one of 1 second, and both the warning and the
    // explanation say so, not "within -5 seconds".
    list["ScreenList"][0]["Screen_ReadWaitTimeOut"] = -5;
    writeJson(listPath, list);
    const CliRun negative = run({"device", "ping", "--screen", "0"});
    EXPECT_EQ(negative.exitCode, 5);
    EXPECT_NE(negative.err.find("Screen_ReadWaitTimeOut=-5 is outside the range 1 to 120; 1 is used"),
              std::string::npos)
        << negative.err;
    EXPECT_NE(negative.err.find("No answer at address 1 within 1 seconds"), std::string::npos) << negative.err;
    EXPECT_EQ(negative.err.find("-5 seconds"), std::string::npos) << negative.err;
}

TEST_F(Cli, CompiledFilesReplaceALinkPlantedAtTheirNameNeverItsTarget)
{
    const fs::path folder = root / "demo";
    ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
    const fs::path out = root / "out";
    fs::create_directories(out);
    const fs::path victim = root / "victim.txt";
    std::ofstream(victim) << "keep me";
    // P000 in the output folder is a symbolic link to a file outside that folder.
    fs::create_symlink(victim, out / "P000");
    ASSERT_EQ(runIn(folder, {"compile", "--screen", "0", "--out", QString::fromStdString(out.string())}).exitCode, 0);
    EXPECT_FALSE(fs::is_symlink(out / "P000"));
    // P000 is now a regular file of real compiled content, and the file the link pointed to still
    // says "keep me".
    EXPECT_GT(fs::file_size(out / "P000"), 100u);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

TEST_F(Cli, AnUnreadableProgramDocumentIsListedAsAProblem)
{
    ASSERT_EQ(run({"init"}).exitCode, 0);
    const fs::path document = root / "projectlist" / "KVLED1.pj";
    // The program document is truncated. list exits 3 in both forms, and the JSON has one problem,
    // for screen 0.
    std::ofstream(document) << "{\"Project\": [";
    EXPECT_EQ(run({"list"}).exitCode, 3);
    const CliRun json = run({"--json", "list"});
    EXPECT_EQ(json.exitCode, 3);
    const auto problems = nlohmann::json::parse(json.out)["problems"];
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0]["screen"], 0);
}

TEST_F(Cli, ARefusedProgramWritesNoFileAndSendRefusesItTheSameWay)
{
    const fs::path folder = root / "demo";
    ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
    // 1001 ticked programs: the last cannot be named on the controller.
    const fs::path document = folder / "projectlist" / "KVLED1.pj";
    Json doc = readJson(document);
    Json program = doc["Project"][0];
    // Each program keeps only its fourth area (index 3), so the 1001 copies stay small.
    program["Pro_lstArea"] = Json::array({program["Pro_lstArea"][3]}); // the temperature area: no files
    doc["Project"] = Json::array();
    // 1001 copies of the same ticked program.
    for (int i = 0; i < 1001; ++i)
        doc["Project"].push_back(program);
    writeJson(document, doc);
    const fs::path out = root / "out";
    const CliRun compiled = runIn(folder, {"compile", "--screen", "0", "--out", QString::fromStdString(out.string())});
    EXPECT_EQ(compiled.exitCode, 8) << compiled.err;
    // Either compile made no output folder, or the folder holds nothing.
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << "nothing is written before the refusal";
    // The same refusal from send, before anything reaches a controller.
    const CliRun sent = runIn(folder, {"send", "programs", "--screen", "0"});
    // send must refuse with the same 8 when given the same document.
    EXPECT_EQ(sent.exitCode, 8) << sent.err;
}

TEST_F(Cli, AnAreaFileThatIsNotARegularFileIsRefusedByCompileAndSendAlike)
{
    const fs::path folder = root / "demo";
    ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
    // A named pipe where the text file was: opening it would hang the compile.
    const fs::path text = folder / "Documents" / "demo-text.txt";
    fs::remove(text);
    // A FIFO readable only by the owner, made at the path of the demo's text file.
    ASSERT_EQ(::mkfifo(text.c_str(), 0600), 0);
    const fs::path out = root / "out";
    const CliRun compiled = runIn(folder, {"compile", "--screen", "0", "--out", QString::fromStdString(out.string())});
    EXPECT_EQ(compiled.exitCode, 8) << compiled.err;
    // compile and send both exit 8 and name the file.
    EXPECT_NE(compiled.err.find("demo-text.txt"), std::string::npos) << compiled.err;
    const CliRun sent = runIn(folder, {"send", "programs", "--screen", "0"});
    EXPECT_EQ(sent.exitCode, 8) << sent.err;
    EXPECT_NE(sent.err.find("demo-text.txt"), std::string::npos) << sent.err;
}

TEST_F(Cli, TheGatewayShowsTerminalsAsTheyComeAndGo)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    ASSERT_EQ(run({"init"}).exitCode, 0);
    std::ofstream(root / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                         "DE-RIDA_SERVER_PORT=" << port << "\n";
    QProcess gateway;
    // The gateway runs for the time --for gives, printing one JSON event per line.
    gateway.start(QString(LV_BIN_DIR) + "/lumivarta-cli",
                  {"--root", QString::fromStdString(root.string()), "--json", "gateway", "--for", "4"});
    lv::sim::ControllerConfig config;
    config.link = lv::sim::LinkKind::Gprs;
    lv::sim::VirtualController controller(config);
    std::unique_ptr<lv::sim::LinkEndpoint> link;
    std::string error;
    // Up to 100 attempts, 50 ms apart, while the gateway starts listening.
    for (int i = 0; i < 100 && !link; ++i) {
        link = lv::sim::LinkEndpoint::connectGprs(controller, {}, "127.0.0.1", port, "KV-GP000123", error);
        if (!link)
            QThread::msleep(50);
    }
    ASSERT_TRUE(link) << error;
    QThread::msleep(1000);
    // The terminal stays connected for a second, then destroying the link disconnects it.
    link.reset();
    ASSERT_TRUE(gateway.waitForFinished(10000));
    EXPECT_EQ(gateway.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(gateway.readAllStandardOutput()).trimmed().split('\n');
    // Exactly two event lines: "online", then "offline" with the terminal's id.
    ASSERT_EQ(lines.size(), 2) << gateway.readAllStandardError().toStdString();
    EXPECT_EQ(nlohmann::json::parse(lines[0].toStdString())["event"], "online");
    EXPECT_EQ(nlohmann::json::parse(lines[1].toStdString())["event"], "offline");
    EXPECT_EQ(nlohmann::json::parse(lines[1].toStdString())["terminal"], "KV-GP000123");
}

TEST_F(Cli, CommandsThatChangeNothingWriteNothing)
{
    ASSERT_EQ(run({"init"}).exitCode, 0);
    const auto snapshot = [&] {
        // Keyed by file name only, each entry holding the write time and a hash of the file's
        // bytes.
        std::map<std::string, std::pair<fs::file_time_type, std::size_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                files[entry.path().filename().string()] = {
                    entry.last_write_time(), std::hash<std::string>()(std::string(std::istreambuf_iterator<char>(in), {}))};
            }
        return files;
    };
    const auto before = snapshot();
    // A second init finds everything in place.
    for (const QStringList& command : {QStringList{"init"}, QStringList{"list"}, QStringList{"--json", "list"},
                                       QStringList{"send", "programs", "--screen", "0"}})
        run(command);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Cli, ParametersAreComparedWithTheControllersAndTakenOver)
{
    lv::sim::VirtualController controller;
    std::string error;
    auto link = lv::sim::LinkEndpoint::openPty(controller, {}, error);
    ASSERT_TRUE(link) << error;
    initWithController(link->path());

    // A first start is 768 x 64; kvsim runs a 128 x 32 panel.
    const CliRun compared = run({"--json", "params", "compare", "--screen", "0"});
    // Exit 6 when the controller's parameters differ from the record. Values are compared as text,
    // as in "128".
    ASSERT_EQ(compared.exitCode, 6) << compared.err;
    const auto fields = nlohmann::json::parse(compared.out)["fields"];
    EXPECT_EQ(fields["width"]["value"], "128");
    EXPECT_TRUE(fields["width"]["differs"].get<bool>());
    EXPECT_FALSE(fields["address"]["differs"].get<bool>());
    // Fields that cannot be compared on this link report compared false.
    EXPECT_FALSE(fields["controller"]["compared"].get<bool>()); // a serial link does not report the model

    // import asks first. Without --yes and with no terminal it is refused with 8.
    EXPECT_EQ(run({"params", "import", "--screen", "0"}).exitCode, 8); // no --yes, no terminal
    const CliRun imported = run({"params", "import", "--screen", "0", "--yes"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const auto screen = nlohmann::json::parse(std::ifstream(root / "projectlist" / "screenlist.json"))["ScreenList"][0];
    EXPECT_EQ(screen["Screen_Width"], 128);
    EXPECT_EQ(screen["Screen_Height"], 32);
    // After the import the record holds 128 x 32, and compare finds no difference.
    EXPECT_EQ(run({"params", "compare", "--screen", "0"}).exitCode, 0);

    // Direct: the parameters code only, and both questions.
    EXPECT_EQ(run({"device", "params-write", "--direct", "--code", "604", "--yes", "--screen", "0"}).exitCode, 8);
    EXPECT_EQ(run({"device", "params-write", "--direct", "--code", "913", "--yes", "--screen", "0"}).exitCode, 0);
    EXPECT_EQ(run({"device", "ping", "--direct", "--screen", "0"}).exitCode, 2);
}

TEST_F(Cli, AScanSettingIsSentAndKept)
{
    lv::sim::VirtualController controller;
    std::string error;
    auto link = lv::sim::LinkEndpoint::openPty(controller, {}, error);
    ASSERT_TRUE(link) << error;
    initWithController(link->path());
    // Without KVS_Scan.lsc in the folder, scan list is refused with 8.
    EXPECT_EQ(run({"scan", "list"}).exitCode, 8); // no KVS_Scan.lsc

    lv::session::ScanConfiguration configuration;
    // The third list (index 2) gets two items, the second named "P10 outdoor" with ItemCode 4.
    configuration.lists[2].resize(2);
    configuration.lists[2][0].ItemName = "Indoor";
    configuration.lists[2][1].ItemName = "P10 outdoor";
    configuration.lists[2][1].ItemCode = 4;
    // Written with the session library's own serializer, so the file is in the form the command
    // line reads.
    const lv::protocol::Bytes bytes = lv::session::serializeScanConfiguration(configuration);
    std::ofstream(root / "KVS_Scan.lsc", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const CliRun listed = run({"--json", "scan", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto modes = nlohmann::json::parse(listed.out);
    EXPECT_EQ(modes[2]["mode"], 4);
    EXPECT_EQ(modes[2]["items"][1]["name"], "P10 outdoor");

    // "--item 2" is refused with 8 and "--mode 1/3" with item 0 is a usage error. "--mode 1/4
    // --item 1" is accepted.
    EXPECT_EQ(run({"scan", "set", "--mode", "1/4", "--item", "2", "--screen", "0"}).exitCode, 8);
    EXPECT_EQ(run({"scan", "set", "--mode", "1/3", "--item", "0", "--screen", "0"}).exitCode, 2);
    const CliRun set = run({"scan", "set", "--mode", "1/4", "--item", "1", "--screen", "0"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    link->withController([](lv::sim::VirtualController& v) {
        // The controller's S000 holds 4 at byte 9 and 1 at byte 10. The record keeps the same two
        // values as Screen_scanstyle and Screen_scandata.
        const auto& s000 = v.state().files.at("S000").data;
        EXPECT_EQ(s000[9], 4);
        EXPECT_EQ(s000[10], 1);
    });
    const auto screen = nlohmann::json::parse(std::ifstream(root / "projectlist" / "screenlist.json"))["ScreenList"][0];
    EXPECT_EQ(screen["Screen_scanstyle"], 4);
    EXPECT_EQ(screen["Screen_scandata"], 1);

    // A single byte cannot be read as a scan configuration. Exit 8, with the file named as
    // unusable.
    std::ofstream(root / "KVS_Scan.lsc", std::ios::binary | std::ios::trunc) << "\x09";
    const CliRun broken = run({"scan", "list"});
    EXPECT_EQ(broken.exitCode, 8);
    EXPECT_NE(broken.err.find("KVS_Scan.lsc cannot be used"), std::string::npos) << broken.err;
}

// A program folder on a full disk: commands that only read keep working,
// commands that would write say why and leave every document as it was.
TEST_F(Cli, OnAFullDiskNothingIsLostAndTheReasonIsGiven)
{
    fs::remove_all(root);
    fs::create_directories(root);
    // Mounting a 1 MiB tmpfs over the test folder needs root. Without root, or if the mount fails,
    // the test is skipped.
    if (::geteuid() != 0 || ::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    struct Unmount {
        fs::path path;
        // Detaches the mount when the test ends, before the fixture's TearDown removes the folder.
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{root};
    // The demo's program has areas, so compile has files to write.
    QProcess demo;
    // The demo tool's "prepare" action fills the folder directly.
    demo.start(QString(LV_BIN_DIR) + "/lumivarta-demo", {"prepare", "--root", QString::fromStdString(root.string())});
    ASSERT_TRUE(demo.waitForFinished(60000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    // Records the bytes of every file in projectlist, to compare at the end.
    const auto contents = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(root / "projectlist")) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    };
    const auto before = contents();
    // One page kept back, given up later so that the folder's lock can be
    // taken while the documents' save still finds the disk full.
    std::ofstream(root / "reserve", std::ios::binary) << std::string(4096, 'r');
    {
        std::ofstream filler(root / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Writes 4 KiB blocks, flushing after each, until a write fails, so the failure shows at
        // the write that ran out of space.
        while (filler.write(block.data(), block.size()))
            filler.flush();
    }
    // list only reads, so it still ends with 0.
    EXPECT_EQ(run({"list"}).exitCode, 0);
    const CliRun lock = run({"device", "lock", "0", "--screen", "0"});
    // lock and compile each end with exit 1, and each message carries the system's text for
    // ENOSPC.
    EXPECT_EQ(lock.exitCode, 1) << lock.err;
    EXPECT_NE(lock.err.find(std::strerror(ENOSPC)), std::string::npos) << lock.err;
    const CliRun compile = run({"compile", "--screen", "0", "--out", (root / "out").string().c_str()});
    EXPECT_EQ(compile.exitCode, 1) << compile.err;
    EXPECT_NE(compile.err.find(std::strerror(ENOSPC)), std::string::npos) << compile.err;
    // A change refused because its save failed is this computer's failure.
    fs::remove(root / "reserve");
    const CliRun share = run({"program", "share", "--screen", "0", "--program", "0"});
    EXPECT_EQ(share.exitCode, 1) << share.err;
    EXPECT_NE(share.err.find(std::strerror(ENOSPC)), std::string::npos) << share.err;
    // Every file in projectlist still holds exactly the bytes it had before the disk filled.
    EXPECT_EQ(contents(), before);
}

int main(int argc, char** argv)
{
    // The Qt application object comes first. InitGoogleTest then takes gtest's own flags out of
    // argc and argv.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(Cli, SendToSeveralScreensLineByLineWithTheirOwnResults)
{
    const fs::path folder = root / "demo";
    ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
    addSecondScreen(folder);
    {
        const fs::path listPath = folder / "projectlist" / "screenlist.json";
        Json list = readJson(listPath);
        // A 1-second time-out for the second screen, so its failures end quickly.
        list["ScreenList"][1]["Screen_ReadWaitTimeOut"] = 1;
        writeJson(listPath, list);
    }
    lv::sim::VirtualController first(demoController());
    lv::sim::ControllerConfig secondConfig = demoController();
    secondConfig.address = 2;
    lv::sim::VirtualController second(secondConfig);
    std::string error;
    auto firstLink = lv::sim::LinkEndpoint::openPty(first, {}, error);
    auto secondLink = lv::sim::LinkEndpoint::openPty(second, {}, error);
    ASSERT_TRUE(firstLink && secondLink) << error;
    std::ofstream(folder / "SysSetup.ini") << "[Ports]\nCOM7=" << firstLink->path() << "\nCOM8=" << secondLink->path()
                                          << "\n";

    // A single send notes its screen's last send too; the list shows it.
    ASSERT_EQ(runIn(folder, {"send", "programs", "--screen", "0"}).exitCode, 0);
    Json listed = Json::parse(runIn(folder, {"--json", "list"}).out);
    // After a single send, screen 0 lists the time of its last program send, and screen 1, which
    // has not been sent to, lists null.
    EXPECT_TRUE(listed["tree"][0]["lastProgramSend"]["time"].is_string()) << listed["tree"][0].dump();
    EXPECT_TRUE(listed["tree"][1]["lastProgramSend"].is_null());

    const CliRun dry = runIn(folder, {"send", "programs", "--all", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    // --dry-run prints what each screen would get, and the second controller must still hold no
    // file.
    EXPECT_NE(dry.out.find("Second (COM8): would send P000 ("), std::string::npos) << dry.out;
    secondLink->withController([](lv::sim::VirtualController& v) { EXPECT_TRUE(v.state().files.empty()); });

    const CliRun sent = runIn(folder, {"--json", "send", "programs", "--all"});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const Json table = Json::parse(sent.out);
    // With --json there is one row per screen, and both read "done".
    ASSERT_EQ(table["screens"].size(), 2u);
    for (const Json& row : table["screens"])
        EXPECT_EQ(row["result"], "done") << row.dump();
    listed = Json::parse(runIn(folder, {"--json", "list"}).out);
    EXPECT_TRUE(listed["tree"][1]["lastProgramSend"]["time"].is_string());

    // The second controller goes silent: its line says so, the first is
    // done, and the exit code tells a script that not every screen took it.
    secondLink->setFaults({lv::sim::Fault::Silent});
    // --screens takes a name and an index. --jobs 1 works on one screen at a time, and exit 9
    // means not every screen took the change.
    const CliRun brightness =
        runIn(folder, {"send", "brightness", "--screens", "Second,0", "--brightness", "16", "--jobs", "1"});
    EXPECT_EQ(brightness.exitCode, 9) << brightness.err;
    EXPECT_NE(brightness.out.find("Second (COM8): failed: "), std::string::npos) << brightness.out;
    EXPECT_NE(brightness.out.find(" (COM7): done: "), std::string::npos) << brightness.out;
    // The first controller received the change; --brightness 16 is stored as 15 in its first
    // brightness entry.
    firstLink->withController([](lv::sim::VirtualController& v) { EXPECT_EQ(v.state().brightness.front(), 15); });

    // A file missing from an area: with a screen failing the send still ends
    // with 9; when every screen took it, with 10, naming the file.
    const fs::path picture = folder / "Documents" / "demo-picture.bmp";
    const fs::path away = picture.string() + ".away";
    fs::rename(picture, away);
    // The second controller is still silent, so the send ends with 9 even though a file is also
    // missing.
    const CliRun failedWithWarnings = runIn(folder, {"send", "programs", "--all", "--jobs", "1"});
    EXPECT_EQ(failedWithWarnings.exitCode, 9) << failedWithWarnings.err;
    secondLink->setFaults({});
    const CliRun warned = runIn(folder, {"send", "programs", "--all"});
    // With every screen answering and a file missing, the exit is 10 and stderr names the file.
    EXPECT_EQ(warned.exitCode, 10) << warned.out << warned.err;
    EXPECT_NE(warned.err.find("demo-picture.bmp"), std::string::npos) << warned.err;
    fs::rename(away, picture);

    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    };
    // Each case: a missing --screens, --all together with --checked, an unknown screen 9, a timer
    // ending before it starts, overlapping timers, --timer on an action that is not "timer",
    // brightness 17 above 16, a plan time off the half hour, --jobs 21, and an unknown action.
    const Case cases[] = {
        {{"send", "on"}, 8, "--screens"},
        {{"send", "on", "--all", "--checked"}, 8, "exactly one"},
        {{"send", "on", "--screens", "0,9"}, 8, "9"},
        {{"send", "timer", "--all", "--timer", "08:00-07:00"}, 2, "--timer"},
        {{"send", "timer", "--all", "--timer", "07:00-09:00,08:00-10:00"}, 2, "--timer"},
        {{"send", "on", "--all", "--timer", "07:00-08:00"}, 2, "send timer"},
        {{"send", "brightness", "--all", "--brightness", "17"}, 2, "16"},
        {{"send", "brightness", "--all", "--brightness-plan", "06:15=3"}, 2, "half hour"},
        {{"send", "on", "--all", "--jobs", "21"}, 2, "--jobs"},
        {{"send", "frob", "--all"}, 2, "frob"},
    };
    for (const Case& c : cases) {
        const CliRun r = runIn(folder, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.join(' ').toStdString() << "\n" << r.err;
    }
}

namespace {

// The program document of the first screen of a folder.
fs::path firstDocument(const fs::path& folder)
{
    const Json list = readJson(folder / "projectlist" / "screenlist.json");
    const fs::path named = list["ScreenList"][0]["Screen_ProjectName"].get<std::string>();
    // A relative Screen_ProjectName is taken from the folder's projectlist.
    return named.is_absolute() ? named : folder / "projectlist" / named;
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The whole file as raw bytes.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// A controller narrower than the screen record: programs laid out for the
// wider panel are never sent to it, and an import that narrows the record
// takes the programs along (fitted) or sets them aside and names the file.
TEST_F(Cli, APanelMadeNarrowerTakesThePrograms)
{
    const fs::path folder = root / "demo";
    ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
    lv::sim::ControllerConfig config = demoController();
    // The controller is 64 columns wide, while the demo's record and programs are 128.
    config.width = 64;
    lv::sim::VirtualController controller(config);
    std::string error;
    auto link = lv::sim::LinkEndpoint::openPty(controller, {}, error);
    ASSERT_TRUE(link) << error;
    std::ofstream(folder / "SysSetup.ini") << "[Ports]\nCOM7=" << link->path() << "\n";
    const fs::path listPath = folder / "projectlist" / "screenlist.json";
    const fs::path document = firstDocument(folder);
    // Both files' texts are kept, so restore can put the folder back between the three parts.
    const std::string listText = fileText(listPath), documentText = fileText(document);
    const auto restore = [&] {
        std::ofstream(listPath, std::ios::trunc) << listText;
        std::ofstream(document, std::ios::trunc) << documentText;
    };
    const std::string programName = readJson(document)["Project"][0]["Pro_name"].get<std::string>();

    // The record alone made narrower (a hand edit, an older import): the send refuses, naming the program.
    Json list = readJson(listPath);
    list["ScreenList"][0]["Screen_Width"] = 64;
    writeJson(listPath, list);
    const CliRun refused = runIn(folder, {"send", "programs", "--screen", "0"});
    EXPECT_EQ(refused.exitCode, 8) << refused.err;
    EXPECT_NE(refused.err.find(programName), std::string::npos) << refused.err;
    // The message names the program and the narrower panel size, and the controller must have
    // stored nothing.
    EXPECT_NE(refused.err.find("64 x 32"), std::string::npos) << refused.err;
    link->withController([](lv::sim::VirtualController& v) { EXPECT_TRUE(v.state().files.empty()); });
    restore();

    // --fit: the areas move and shrink into the new panel, picture/text and
    // dynamic areas on whole 8-column steps; then the send goes out.
    const CliRun fitted = runIn(folder, {"params", "import", "--screen", "0", "--yes", "--fit"});
    ASSERT_EQ(fitted.exitCode, 0) << fitted.err;
    EXPECT_NE((fitted.out + fitted.err).find("fitted"), std::string::npos) << fitted.out << fitted.err;
    const Json fittedDocument = readJson(document);
    EXPECT_EQ(fittedDocument["Screen_Width"], 64);
    for (const Json& program : fittedDocument["Project"])
        for (const Json& area : program["Pro_lstArea"]) {
            // Every area must lie within columns 0 to 64. Areas of type 0 and 6 must also start
            // and span on multiples of 8.
            const int x = area["Area_X"].get<int>(), w = area["Area_Width"].get<int>();
            EXPECT_LE(x + w, 64) << area.dump();
            EXPECT_GE(x, 0);
            if (area["Area_type"] == 0 || area["Area_type"] == 6) {
                EXPECT_EQ(x % 8, 0) << area.dump();
                EXPECT_EQ(w % 8, 0) << area.dump();
            }
        }
    const CliRun sent = runIn(folder, {"send", "programs", "--screen", "0"});
    // Either result is accepted: a send with no warning (0), or one with warnings (10).
    EXPECT_TRUE(sent.exitCode == 0 || sent.exitCode == 10) << sent.exitCode << sent.err;
    link->withController([](lv::sim::VirtualController& v) { EXPECT_EQ(v.state().files.count("P000"), 1u); });
    restore();

    // Without --fit the document goes aside whole, and the command says where.
    const CliRun aside = runIn(folder, {"params", "import", "--screen", "0", "--yes"});
    ASSERT_EQ(aside.exitCode, 0) << aside.err;
    const std::string said = aside.out + aside.err;
    fs::path kept;
    // The copy set aside is a file in the same folder whose name is the document's stem followed
    // by a dash.
    for (const auto& entry : fs::directory_iterator(document.parent_path()))
        if (entry.path().filename().string().starts_with(document.stem().string() + "-"))
            kept = entry.path();
    ASSERT_FALSE(kept.empty()) << said;
    EXPECT_NE(said.find(kept.string()), std::string::npos) << said;
    // The copy holds the document's text unchanged.
    EXPECT_EQ(fileText(kept), documentText);
    const Json screen = readJson(listPath)["ScreenList"][0];
    EXPECT_EQ(screen["Screen_Width"], 64);
    EXPECT_EQ(screen["Screen_ProjectName"], ""); // the next load makes a new document
}

// A pending change of several documents is completed only by a process that
// holds the folder's lock; the read-only commands say so and write nothing.
TEST_F(Cli, OnlyTheHolderOfTheLockCompletesAPendingChange)
{
    const fs::path folder = root / "demo";
    ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
    const fs::path document = firstDocument(folder);
    Json changed = readJson(document);
    changed["Project"][0]["Pro_name"] = "Completed";
    Json journal;
    // The journal lists each file to write, with its path and the full new text.
    journal["Files"] = Json::array({Json{{"Path", document.string()}, {"Text", changed.dump(4)}}});
    const fs::path journalPath = folder / "projectlist" / "pending-change.json";
    writeJson(journalPath, journal);
    const std::string before = fileText(document);
    // list and compile must each report the pending change while leaving the document and the
    // journal as they are.
    for (const QStringList& command :
         {QStringList{"list"}, QStringList{"compile", "--screen", "0", "--out", QString::fromStdString((root / "out").string())}}) {
        const CliRun r = runIn(folder, command);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("pending"), std::string::npos) << r.err;
        EXPECT_EQ(fileText(document), before);
        EXPECT_TRUE(fs::exists(journalPath));
    }
    // A text that is not a document: the journal is left, the document too.
    journal["Files"][0]["Text"] = "{not json";
    writeJson(journalPath, journal);
    // share writes documents. With a journal text that is not JSON, the document and the journal
    // both stay, and the journal is named; the exit code is not checked.
    const CliRun planted = runIn(folder, {"program", "share", "--screen", "0", "--program", "0"});
    EXPECT_EQ(fileText(document), before);
    EXPECT_TRUE(fs::exists(journalPath));
    EXPECT_NE(planted.err.find("pending-change.json"), std::string::npos) << planted.err;
}

// A file that is missing when the documents are loaded keeps its record; a
// send goes out with its placeholder page and says so by its exit code, and
// the file plays again once it is back.
TEST_F(Cli, AMissingFileIsSentAsItsPlaceholderAndNamed)
{
    const fs::path folder = root / "demo";
    ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
    const fs::path document = firstDocument(folder);
    fs::path picture;
    const Json programs = readJson(document)["Project"];
    // Takes the first file named in any area that exists on disk.
    for (const Json& program : programs)
        for (const Json& area : program["Pro_lstArea"])
            if (area.contains("Area_lstfile"))
                for (const Json& file : area["Area_lstfile"])
                    if (picture.empty() && fs::exists(file["File_Name"].get<std::string>()))
                        picture = file["File_Name"].get<std::string>();
    ASSERT_FALSE(picture.empty()) << "the demo has a file in an area";
    lv::sim::VirtualController controller(demoController());
    std::string error;
    auto link = lv::sim::LinkEndpoint::openPty(controller, {}, error);
    ASSERT_TRUE(link) << error;
    std::ofstream(folder / "SysSetup.ini") << "[Ports]\nCOM7=" << link->path() << "\n";

    const fs::path away = picture.string() + ".away";
    fs::rename(picture, away);
    const CliRun warned = runIn(folder, {"send", "programs", "--screen", "0"});
    EXPECT_EQ(warned.exitCode, 10) << warned.err;
    EXPECT_NE(warned.err.find(picture.filename().string()), std::string::npos) << warned.err;
    // The document still names the missing file after the send.
    EXPECT_NE(fileText(document).find(picture.filename().string()), std::string::npos);
    fs::rename(away, picture);
    const CliRun clean = runIn(folder, {"send", "programs", "--screen", "0"});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
}

TEST_F(Cli, CtrlCAndSigtermStopTheJobsUnderWayAtOnce)
{
    // A controller that never answers and a time-out of two minutes: without
    // a stop the command would wait that long, attempt after attempt. Each
    // signal ends it within a second, the jobs reported as stopped.
    lv::sim::VirtualController controller;
    std::string error;
    auto link = lv::sim::LinkEndpoint::openPty(controller, {lv::sim::Fault::Silent}, error);
    ASSERT_TRUE(link) << error;
    initWithController(link->path());
    const fs::path list = root / "projectlist" / "screenlist.json";
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(std::ifstream(list));
    // A 120 s time-out. The appended [Com] section sets 5 resends.
    document["ScreenList"][0]["Screen_ReadWaitTimeOut"] = 120;
    std::ofstream(list) << document.dump(4);
    std::ofstream(root / "SysSetup.ini", std::ios::app) << "[Com]\nnErrReSendTimes=5\n";

    struct Case {
        QStringList args;
        int signal;
        const char* says;
    };
    const Case cases[] = {
        {{"device", "ping", "--screen", "0"}, SIGTERM, "Send Ping command stopped by the operator."},
        {{"device", "ping", "--screen", "0"}, SIGINT, "Send Ping command stopped by the operator."},
        {{"send", "on", "--screens", "0"}, SIGTERM, "cancelled: Send turn on command stopped by the operator."},
    };
    for (const Case& c : cases) {
        const std::string what = c.args.join(' ').toStdString() + " / signal " + std::to_string(c.signal);
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QString(LV_BIN_DIR) + "/lumivarta-cli",
                      QStringList{"--root", QString::fromStdString(root.string())} + c.args);
        ASSERT_TRUE(process.waitForStarted());
        // Under way: the request is out and the answer awaited.
        QThread::msleep(1500);
        ASSERT_EQ(process.state(), QProcess::Running) << what;
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(process.processId()), c.signal);
        ASSERT_TRUE(process.waitForFinished(5000)) << what;
        // Less than 1.5 s from signal to end, with a normal exit and code 130. Output on either
        // stream must say that the job was stopped.
        EXPECT_LT(clock.elapsed(), 1500) << what;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(process.exitCode(), 130) << what;
        const std::string output = process.readAllStandardOutput().toStdString() + process.readAllStandardError().toStdString();
        EXPECT_NE(output.find(c.says), std::string::npos) << what << "\n" << output;
    }
}

TEST_F(Cli, AnInstallerSetsAnAccessCodeAndTheRestOfSysSetupStays)
{
    ASSERT_EQ(run({"init"}).exitCode, 0);
    const fs::path ini = root / "SysSetup.ini";
    std::ofstream(ini) << "; the installer's notes\n[Com]\nnErrReSendTimes=3\n\n[Ports]\nCOM7=/dev/null\n";
    // Runs "settings access-code set" with the given arguments, writes the input to stdin, then
    // closes stdin so the program sees the end of input.
    const auto setCode = [&](const QStringList& args, const QByteArray& input) {
        QProcess process;
        process.start(QString(LV_BIN_DIR) + "/lumivarta-cli",
                      QStringList{"--root", QString::fromStdString(root.string()), "settings", "access-code", "set"}
                          + args);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        return CliRun{process.exitCode(), process.readAllStandardOutput().toStdString(),
                      process.readAllStandardError().toStdString()};
    };
    const auto text = [&] {
        std::ifstream in(ini);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // An unknown role is a usage error (2). No input line, and a code with a leading blank, are
    // refused (8), and no [AccessCodes] section may appear.
    EXPECT_EQ(setCode({"Boss"}, "7777\n").exitCode, 2);
    EXPECT_EQ(setCode({"Service"}, "").exitCode, 8) << "no line: nothing changes";
    EXPECT_EQ(setCode({"Service"}, " 7777\n").exitCode, 8) << "a blank at an end could never be typed back";
    EXPECT_EQ(text().find("AccessCodes"), std::string::npos);

    const CliRun set = setCode({"Service"}, "7777\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const std::string after = text();
    // The stored form is "sha256:" followed by the hex SHA-256 of "lumivarta-access-code:" and the
    // code.
    const std::string hashed = "sha256:"
        + QCryptographicHash::hash("lumivarta-access-code:7777", QCryptographicHash::Sha256).toHex().toStdString();
    EXPECT_NE(after.find("[AccessCodes]\nService=" + hashed), std::string::npos) << after;
    EXPECT_EQ(after.find("7777"), std::string::npos) << "only the hashed form is kept";
    // The comment line, the [Com] value and the port mapping written before must all survive the
    // change.
    EXPECT_NE(after.find("; the installer's notes"), std::string::npos) << after;
    EXPECT_NE(after.find("nErrReSendTimes=3"), std::string::npos) << after;
    EXPECT_NE(after.find("COM7=/dev/null"), std::string::npos) << after;
    // The old Service code no longer opens the guarded commands.
    EXPECT_EQ(run({"device", "format", "--screen", "0", "--code", "604", "--yes"}).exitCode, 8);
}

TEST_F(Cli, StatusShowsTheFleetAndSendChangedSendsToTheEditedScreenOnly)
{
    const fs::path folder = root / "demo";
    ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
    addSecondScreen(folder);
    {
        // A third screen like the second, on COM9 at address 3.
        const fs::path listPath = folder / "projectlist" / "screenlist.json";
        Json list = readJson(listPath);
        Json third = list["ScreenList"][1];
        fs::copy_file(folder / "projectlist" / "KVLED2.pj", folder / "projectlist" / "KVLED3.pj");
        third["Screen_src"] = third["Screen_src"].get<std::string>() + "-3";
        third["Screen_name"] = "Third";
        third["Screen_ProjectName"] = (folder / "projectlist" / "KVLED3.pj").string();
        third["Com_port"] = 9;
        third["Com_address"] = 3;
        list["ScreenList"].push_back(third);
        // Every screen gets a 1-second time-out, so a failed exchange ends quickly.
        for (Json& screen : list["ScreenList"])
            screen["Screen_ReadWaitTimeOut"] = 1;
        writeJson(listPath, list);
    }
    std::vector<std::unique_ptr<lv::sim::VirtualController>> controllers;
    std::vector<std::unique_ptr<lv::sim::LinkEndpoint>> links;
    // One counter per controller, incremented by that controller's storage callback and read by
    // the test.
    std::array<std::atomic<int>, 3> stored{};
    std::ofstream ports(folder / "SysSetup.ini");
    ports << "[Ports]\n";
    for (int k = 0; k < 3; ++k) {
        lv::sim::ControllerConfig config = demoController();
        config.address = k + 1;
        controllers.push_back(std::make_unique<lv::sim::VirtualController>(config));
        // k is captured by value, so each callback counts into its own slot.
        controllers.back()->onStorageChanged = [&stored, k] { ++stored[static_cast<size_t>(k)]; };
        std::string error;
        links.push_back(lv::sim::LinkEndpoint::openPty(*controllers.back(), {}, error));
        ASSERT_TRUE(links.back()) << error;
        // COM7, COM8 and COM9 for k = 0, 1 and 2, matching the three records' ports.
        ports << "COM" << 7 + k << "=" << links.back()->path() << "\n";
    }
    // Closed here, so the file is complete before any command reads it.
    ports.close();

    // Runs "--json status", checks the exit code and the three rows, and returns the rows.
    const auto status = [&](int expectedExit) {
        const CliRun run = runIn(folder, {"--json", "status"});
        EXPECT_EQ(run.exitCode, expectedExit) << run.out << run.err;
        Json rows = Json::parse(run.out)["screens"];
        EXPECT_EQ(rows.size(), 3u);
        return rows;
    };

    // The demo sent its own screen; the two added ones were never reached
    // nor sent to.
    Json rows = status(12);
    EXPECT_EQ(rows[0]["programs"], "as-sent") << rows[0].dump();
    for (const Json& row : {rows[1], rows[2]}) {
        EXPECT_EQ(row["online"], "unknown") << row.dump();
        EXPECT_EQ(row["programs"], "never") << row.dump();
        EXPECT_TRUE(row["changed"].get<bool>());
    }

    ASSERT_EQ(runIn(folder, {"send", "programs", "--all"}).exitCode, 0);
    rows = status(0);
    for (const Json& row : rows) {
        EXPECT_EQ(row["online"], "online") << row.dump();
        EXPECT_TRUE(row["lastExchange"].is_string()) << row.dump();
        EXPECT_EQ(row["programs"], "as-sent") << row.dump();
        EXPECT_FALSE(row["failing"].get<bool>()) << row.dump();
    }

    // An edit of the second screen's program document: only it has changed.
    {
        const fs::path second = folder / "projectlist" / "KVLED2.pj";
        Json document = readJson(second);
        document["Project"][0]["Pro_name"] = "Edited";
        writeJson(second, document);
    }
    rows = status(12);
    EXPECT_EQ(rows[0]["programs"], "as-sent");
    // Only the edited document's screen shows "changed".
    EXPECT_EQ(rows[1]["programs"], "changed");
    EXPECT_EQ(rows[2]["programs"], "as-sent");

    // Snapshot of the store counters, to show afterwards that only the second controller's storage
    // changed.
    const int firstStored = stored[0], secondStored = stored[1], thirdStored = stored[2];
    const CliRun changed = runIn(folder, {"--json", "send", "programs", "--changed"});
    ASSERT_EQ(changed.exitCode, 0) << changed.out << changed.err;
    const Json sent = Json::parse(changed.out)["screens"];
    ASSERT_EQ(sent.size(), 1u) << sent.dump();
    EXPECT_EQ(sent[0]["name"], "Second");
    EXPECT_EQ(sent[0]["result"], "done");
    rows = status(0);
    for (const Json& row : rows)
        EXPECT_EQ(row["programs"], "as-sent") << row.dump();
    // A second --changed run finds nothing to send and exits 0.
    const CliRun nothing = runIn(folder, {"send", "programs", "--changed"});
    EXPECT_EQ(nothing.exitCode, 0) << nothing.err;
    EXPECT_NE(nothing.out.find("nothing to send"), std::string::npos) << nothing.out;
    EXPECT_EQ(stored[0], firstStored);
    EXPECT_GT(stored[1], secondStored);
    EXPECT_EQ(stored[2], thirdStored);

    // The third controller falls silent: its row says it did not answer,
    // with the failure and what to check; the text form marks it.
    links[2]->setFaults({lv::sim::Fault::Silent});
    // A failing ping leaves the third screen's last exchange recorded as failed, and status
    // reports it offline with help text.
    EXPECT_NE(runIn(folder, {"device", "ping", "--screen", "2"}).exitCode, 0);
    rows = status(12);
    EXPECT_EQ(rows[2]["online"], "offline") << rows[2].dump();
    EXPECT_TRUE(rows[2]["failing"].get<bool>());
    EXPECT_FALSE(rows[2]["help"].get<std::string>().empty()) << rows[2].dump();
    EXPECT_EQ(rows[0]["online"], "online");
    // --screens limits the text form to that screen, marked with "*", and the other screens are
    // absent.
    const CliRun text = runIn(folder, {"status", "--screens", "Third"});
    EXPECT_EQ(text.exitCode, 12);
    EXPECT_NE(text.out.find("* Third"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("no answer"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("Second"), std::string::npos) << text.out;
}

namespace {

// A GPRS modem as it behaves in the field: it calls the gateway's port again
// whenever its connection is gone, every 50 ms.
class Modem {
public:
    // The thread starts last in the initialiser list because m_thread is declared after the
    // members that run() reads.
    Modem(lv::sim::VirtualController& controller, int port, std::string id, lv::sim::FaultConfig faults = {})
        : m_controller(controller)
        , m_port(port)
        , m_id(std::move(id))
        , m_faults(faults)
        , m_thread([this] { run(); })
    {
    }
    // Sets the stop flag and joins. The loop sees the flag within about 50 ms, and the link is
    // destroyed when run() returns.
    ~Modem()
    {
        m_stop = true;
        m_thread.join();
    }
    int connects() const { return m_connects; }

private:
    void run()
    {
        std::unique_ptr<lv::sim::LinkEndpoint> link;
        while (!m_stop) {
            // Reconnects whenever there is no link or the link has dropped, counting each
            // successful call.
            if (!link || !link->connected()) {
                link.reset();
                std::string error;
                link = lv::sim::LinkEndpoint::connectGprs(m_controller, m_faults, "127.0.0.1", m_port, m_id, error);
                if (link)
                    ++m_connects;
            }
            QThread::msleep(50);
        }
    }
    lv::sim::VirtualController& m_controller;
    int m_port;
    std::string m_id;
    lv::sim::FaultConfig m_faults;
    // Both flags are atomic because the thread writes and reads them while the test reads
    // connects().
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connects{0};
    std::thread m_thread;
};

// A program folder with the demo screen (and a second one) on GPRS, and the
// gateway's port in Setup.ini; its processes meet in a folder of this test's.
class SharedGateway : public Cli {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        // Short: a socket's path is limited to about a hundred bytes.
        static int count = 0;
        meeting = fs::temp_directory_path() / ("lvgw-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        fs::remove_all(meeting);
        fs::create_directories(meeting);
        // Owner-only access. The environment variable below then points every command line process
        // started afterwards at this folder.
        fs::permissions(meeting, fs::perms::owner_all);
        ::setenv("LUMIVARTA_GATEWAY_DIR", meeting.c_str(), 1);
        folder = root / "demo";
        ASSERT_EQ(runIn(folder, {"demo"}).exitCode, 0);
        addSecondScreen(folder);
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
        probe.close();
        std::ofstream(folder / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                               "DE-RIDA_SERVER_PORT=" << port << "\n";
        const fs::path listPath = folder / "projectlist" / "screenlist.json";
        Json list = readJson(listPath);
        // Both screens get terminal ids KV-GP000001 and KV-GP000002, SendMode 1, Gprs_Unittime 0
        // and a 5-second time-out.
        for (int i = 0; i < 2; ++i) {
            list["ScreenList"][i]["Screen_SendMode"] = 1;
            list["ScreenList"][i]["Gprs_id"] = "KV-GP00000" + std::to_string(i + 1);
            list["ScreenList"][i]["Gprs_Unittime"] = 0;
            list["ScreenList"][i]["Screen_ReadWaitTimeOut"] = 5;
        }
        writeJson(listPath, list);
    }
    void TearDown() override
    {
        ::unsetenv("LUMIVARTA_GATEWAY_DIR");
        fs::remove_all(meeting);
        Cli::TearDown();
    }

    // A process of the program in the folder, started.
    std::unique_ptr<QProcess> start(const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(QString(LV_BIN_DIR) + "/lumivarta-cli", QStringList{"--root", QString::fromStdString(folder.string())} + args);
        // Without an event loop the process stays "starting" until asked.
        p->waitForStarted(5000);
        return p;
    }
    // Waits for a line of the service's log.
    static bool logs(QProcess& p, const QString& text, std::string& log, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            p.waitForReadyRead(100);
            log += p.readAllStandardError().toStdString();
            if (QString::fromStdString(log).contains(text))
                return true;
        }
        return false;
    }
    // One command to its end, with its time.
    struct Timed {
        CliRun run;
        qint64 ms = 0;
    };
    // Waits up to 120 s. It returns the run's output with the time elapsed on since, so two runs
    // timed from the same start can be compared.
    static Timed finish(QProcess& p, QElapsedTimer& since)
    {
        p.waitForFinished(120000);
        return {{p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()}, since.elapsed()};
    }

    fs::path meeting;
    fs::path folder;
    int port = 0;
};

} // namespace

TEST_F(SharedGateway, TheCommandLineSendsThroughTheServiceWhichStopsAndStartsCleanly)
{
    auto service = start({"gateway", "--serve"});
    std::string log;
    // The service prints this line once it is serving.
    ASSERT_TRUE(logs(*service, "Serving the GPRS gateway", log)) << log;
    lv::sim::VirtualController controller(demoController());
    auto modem = std::make_unique<Modem>(controller, port, "KV-GP000001");

    // Before, this failed: the port was the service's.
    const CliRun sent = runIn(folder, {"--wait", "20", "send", "programs", "--screen", "0"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    const CliRun status = runIn(folder, {"gateway", "status"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_NE(status.out.find("terminal KV-GP000001"), std::string::npos) << status.out;
    // The status must not read "exchanges 0", so the send went through the service.
    EXPECT_EQ(status.out.find("exchanges 0\n"), std::string::npos) << status.out;
    struct stat st {};
    // The service's socket in the meeting folder is named from the gateway's address and port, and
    // its mode must be 0600.
    ASSERT_EQ(::stat((meeting / ("gprs-127.0.0.1-" + std::to_string(port) + ".sock")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // SIGTERM, as systemd stops it: a clean end, and nobody serves.
    QElapsedTimer stopping;
    stopping.start();
    // terminate sends SIGTERM. The service must end within 3 s with exit 0, after which "gateway
    // status" fails.
    service->terminate();
    ASSERT_TRUE(service->waitForFinished(5000));
    EXPECT_LT(stopping.elapsed(), 3000);
    EXPECT_EQ(service->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service->exitCode(), 0);
    EXPECT_NE(runIn(folder, {"gateway", "status"}).exitCode, 0);

    // Started again by its supervisor: the modem is back, and sending works.
    auto again = start({"gateway", "--serve"});
    log.clear();
    // Waits until the modem, redialling every 50 ms, is back online at the new service.
    ASSERT_TRUE(logs(*again, "KV-GP000001 is online", log)) << log;
    const CliRun resent = runIn(folder, {"--wait", "20", "send", "programs", "--screen", "0"});
    EXPECT_EQ(resent.exitCode, 0) << resent.err;
    again->terminate();
    ASSERT_TRUE(again->waitForFinished(5000));
    // The modem is stopped before the controller's state is read, so no exchange runs during the
    // check.
    modem.reset();
    EXPECT_EQ(controller.state().files.count("P000"), 1u);
}

TEST_F(SharedGateway, ClientsReachDifferentTerminalsSideBySideAndOneTerminalInTurn)
{
    auto service = start({"gateway", "--serve"});
    std::string log;
    ASSERT_TRUE(logs(*service, "Serving the GPRS gateway", log)) << log;
    // Slow modems: each answer takes a second.
    const lv::sim::FaultConfig slow{.delay = std::chrono::milliseconds(1000)};
    lv::sim::VirtualController first(demoController());
    lv::sim::ControllerConfig secondConfig = demoController();
    secondConfig.address = 2; // the second screen's Com_address
    lv::sim::VirtualController second(secondConfig);
    Modem a(first, port, "KV-GP000001", slow);
    Modem b(second, port, "KV-GP000002", slow);
    // Up to 100 checks of 100 ms each, until both terminals have logged that they are online.
    for (int i = 0; i < 100 && !(QString::fromStdString(log).contains("KV-GP000002 is online")
                                 && QString::fromStdString(log).contains("KV-GP000001 is online")); ++i)
        logs(*service, "online", log, 100);

    // Starts two pings at once, timed from before either starts, and returns the time until the
    // slower one ends.
    const auto both = [&](const char* x, const char* y) {
        QElapsedTimer t;
        t.start();
        auto p = start({"device", "ping", "--screen", x});
        auto q = start({"device", "ping", "--screen", y});
        const Timed one = finish(*p, t);
        const Timed two = finish(*q, t);
        EXPECT_EQ(one.run.exitCode, 0) << one.run.err;
        EXPECT_EQ(two.run.exitCode, 0) << two.run.err;
        return std::max(one.ms, two.ms);
    };
    QElapsedTimer t;
    t.start();
    auto alone = start({"device", "ping", "--screen", "0"});
    const Timed single = finish(*alone, t);
    ASSERT_EQ(single.run.exitCode, 0) << single.run.err;
    const qint64 apart = both("0", "1");
    const qint64 together = both("0", "0");
    // Two terminals: about the time of one. One terminal: the exchanges one
    // after the other (a second each at least), and both jobs still right
    // (no frames mixed).
    EXPECT_LT(apart, single.ms + 700) << single.ms << " " << apart;
    EXPECT_GT(together, apart + 800) << apart << " " << together;
    service->terminate();
    service->waitForFinished(5000);
}

TEST_F(SharedGateway, WhenTheServingProcessDiesAClientTakesOverAndTheJobsRetrySucceeds)
{
    // SysSetup is overwritten with 3 resends under [DE-RIDA] only.
    std::ofstream(folder / "SysSetup.ini") << "[DE-RIDA]\nnErrReSendTimes=3\n";
    // The editor's way: the in-process gateway, watching terminals.
    auto editor = start({"gateway"});
    lv::sim::VirtualController controller(demoController());
    auto modem = std::make_unique<Modem>(controller, port, "KV-GP000001",
                                         lv::sim::FaultConfig{.delay = std::chrono::milliseconds(400)});
    // Waits up to 10 s for the modem's first call, and exactly one call must have connected.
    for (int i = 0; i < 200 && modem->connects() == 0; ++i)
        QThread::msleep(50);
    ASSERT_EQ(modem->connects(), 1);

    QElapsedTimer t;
    t.start();
    auto sender = start({"--wait", "20", "send", "programs", "--screen", "0"});
    // Mid-job: a program send is a dozen exchanges of 400 ms and more.
    QThread::msleep(2500);
    ASSERT_EQ(sender->state(), QProcess::Running)
        << sender->readAllStandardOutput().toStdString() << sender->readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(editor->processId()), SIGKILL);
    editor->waitForFinished(5000);
    const Timed sent = finish(*sender, t);
    EXPECT_EQ(sent.run.exitCode, 0) << sent.run.out << sent.run.err;
    EXPECT_GE(modem->connects(), 2); // it called the new gateway
    modem.reset();
    EXPECT_EQ(controller.state().files.count("P000"), 1u);
}
