/*
 * Tests the reading and writing of settings files. Covered are the parsing of ini numbers and
 * booleans, the SysSetup.ini sections with their defaults and range limits, creating Setup.ini on
 * first start, saves that keep keys the program does not know, the choice of language, and
 * refusing to write over a Setup.ini that cannot be read. Each fixture test works in its own temp
 * folder, writes the ini text itself, then reads it back through the library and checks records,
 * warnings and the file's bytes.
 */
#include "document/language.h"
#include "document/screenrecords.h"
#include "document/settings.h"

#include "platform/savefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv::doc;

namespace {

// Each test gets a folder named from the process id and the test name; write opens the file in
// binary mode, so line ends stay exactly as given.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path()
            / ("lv_settings_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // A failed read is recorded as a test failure, and whatever was read is returned.
    std::string read(const fs::path& path)
    {
        std::string bytes, error;
        EXPECT_TRUE(lv::platform::readWholeFile(path, bytes, error)) << error;
        return bytes;
    }
    fs::path dir;
};

} // namespace

TEST(IniNumbers, ParseLikeTheSettingsFilesAlwaysHave)
{
    struct Case {
        const char* text;
        int value; // with default 42
    };
    // Spaces around the number, a sign, and 0x or $ hex prefixes are accepted, and $FFFFFFFF reads
    // as -1. Trailing letters, a fraction, a number too large for int, a lone sign or prefix, and
    // a doubled sign all give the default.
    const Case cases[] = {
        {"12", 12},   {" 7 ", 7},  {"-3", -3},   {"+5", 5},     {"0x1F", 31}, {"$10", 16},
        {"$FFFFFFFF", -1}, {"", 42}, {"abc", 42}, {"12abc", 42}, {"1.5", 42}, {"99999999999", 42},
        {"-", 42},    {"0x", 42},  {"--1", 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseIniInt(c.text, 42), c.value) << '"' << c.text << '"';
    // Any nonzero number is true and 0 is false; text that is not a number gives the default, so
    // true and yes do not count as true.
    EXPECT_TRUE(parseIniBool("-1", false));
    EXPECT_TRUE(parseIniBool("2", false));
    EXPECT_FALSE(parseIniBool("0", true));
    EXPECT_TRUE(parseIniBool("yes", true)) << "not a number: the default";
    EXPECT_FALSE(parseIniBool("true", false));
}

TEST_F(SettingsTest, SysSetupDefaultsAndValues)
{
    const fs::path ini = dir / "SysSetup.ini";
    // With no file, every field has its default.
    const SysSetupMain none = readSysSetupMain(ini);
    EXPECT_EQ(none.DstAddr, 1);
    EXPECT_EQ(none.MsgSeq, 1);
    EXPECT_EQ(none.DataLen, 512);
    EXPECT_EQ(readSysSetupCom(ini).nSendUnit, 128);
    EXPECT_EQ(readSysSetupCom(ini).nErrReSendTimes, 1);
    EXPECT_EQ(readSysSetupGprs(ini).DataLen, 512);

    // Values that parse replace the defaults; DataLen=abc keeps 512, and the [DE-RIDA] section
    // feeds the GPRS record, whose unset fields keep their own defaults.
    write(ini, "[Main]\r\nDstAddr=7\r\nProtecolType=3\r\nDataLen=abc\r\n[Com]\r\nnComDataBits = 2\r\n"
               "nErrReSendTimes=3\r\n[DE-RIDA]\r\nDataLen=900\r\n[Platform]\r\nAnsiCodePage=1252\r\n");
    const SysSetupMain main = readSysSetupMain(ini);
    EXPECT_EQ(main.DstAddr, 7);
    EXPECT_EQ(main.ProtecolType, 3);
    EXPECT_EQ(main.DataLen, 512) << "not a number: the default";
    EXPECT_EQ(readSysSetupCom(ini).nComDataBits, 2);
    EXPECT_EQ(readSysSetupCom(ini).nErrReSendTimes, 3);
    EXPECT_EQ(readSysSetupGprs(ini).DataLen, 900);
    EXPECT_EQ(readSysSetupGprs(ini).nErrReSendTimes, 1);
    EXPECT_EQ(readSysSetupAnsiCodePage(ini), "1252");
}

TEST_F(SettingsTest, TuningValuesBeyondTheirRangeAreBroughtIntoItWithOneWarning)
{
    // Hand-edited values that would make a job run for ever, crawl or wait a
    // negative time; each is brought into its range, and said once.
    const fs::path ini = dir / "SysSetup.ini";
    struct Case {
        const char* section;
        const char* key;
        const char* typed;
        std::function<int()> read; // the value a job uses
        int expected;
        const char* range; // in the warning; empty: no warning
    };
    // com and gprs turn a member pointer into a reader that parses the file again on every call,
    // so each case reads what it has just written.
    const auto com = [&](int SysSetupCom::*field) { return [&ini, field] { return readSysSetupCom(ini).*field; }; };
    const auto gprs = [&](int SysSetupGprs::*field) { return [&ini, field] { return readSysSetupGprs(ini).*field; }; };
    // Out-of-range values are limited to the range and produce one warning each. 0 and -3 for
    // nErrReSendTimes become 1 with no warning, while 1000 becomes 20 with a warning. Values in
    // range pass unchanged.
    const Case cases[] = {
        {"Com", "nPackageSleep", "2147483647", com(&SysSetupCom::nPackageSleep), 10000, "0 to 10000"},
        {"Com", "nPackageSleep", "-40", com(&SysSetupCom::nPackageSleep), 0, "0 to 10000"},
        {"Com", "nPackageSleep", "250", com(&SysSetupCom::nPackageSleep), 250, ""},
        {"Com", "nUnitSleepValue", "999999", com(&SysSetupCom::nUnitSleepValue), 10000, "0 to 10000"},
        {"Com", "nErrReSendTimes", "1000", com(&SysSetupCom::nErrReSendTimes), 20, "1 to 20"},
        {"Com", "nErrReSendTimes", "0", com(&SysSetupCom::nErrReSendTimes), 1, ""},
        {"Com", "nErrReSendTimes", "-3", com(&SysSetupCom::nErrReSendTimes), 1, ""},
        {"Com", "nSendUnit", "1", com(&SysSetupCom::nSendUnit), 1, ""},
        {"Main", "DataLen", "0", [&] { return readSysSetupMain(ini).DataLen; }, 64, "64 to 8192"},
        {"Main", "DataLen", "1000000", [&] { return readSysSetupMain(ini).DataLen; }, 8192, "64 to 8192"},
        {"Main", "DataLen", "1024", [&] { return readSysSetupMain(ini).DataLen; }, 1024, ""},
        {"DE-RIDA", "DataLen", "18", gprs(&SysSetupGprs::DataLen), 64, "64 to 8192"},
        {"DE-RIDA", "nPackageSleep", "86400000", gprs(&SysSetupGprs::nPackageSleep), 10000, "0 to 10000"},
        {"DE-RIDA", "nErrReSendTimes", "99", gprs(&SysSetupGprs::nErrReSendTimes), 20, "1 to 20"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string("[") + c.section + "] " + c.key + "=" + c.typed;
        // The whole file is rewritten with a single key, so no earlier case carries over.
        write(ini, std::string("[") + c.section + "]\r\n" + c.key + "=" + c.typed + "\r\n");
        EXPECT_EQ(c.read(), c.expected) << what;
        const std::string section = c.section;
        const std::vector<std::string> warnings = section == "Com"    ? readSysSetupCom(ini).warnings
                                                  : section == "Main" ? readSysSetupMain(ini).warnings
                                                                      : readSysSetupGprs(ini).warnings;
        if (!*c.range) {
            EXPECT_TRUE(warnings.empty()) << what;
            continue;
        }
        // The one warning must name the file and section, the key as typed, the range, and the
        // value used instead.
        ASSERT_EQ(warnings.size(), 1u) << what;
        for (const std::string& part : {std::string("SysSetup.ini [") + c.section + "]",
                                        std::string(c.key) + "=" + c.typed, std::string(c.range),
                                        std::to_string(c.expected) + " is used"})
            EXPECT_NE(warnings[0].find(part), std::string::npos) << what << ": " << warnings[0];
    }

    // The screen's own: the answer time-out and the GPRS chunk pause.
    Json screen = {{"Screen_name", "Hall"}, {"Screen_ReadWaitTimeOut", -5}, {"Gprs_Unittime", 2147483647}};
    // A time-out of -5 is raised to 1, with a warning that names the screen and the range 1 to
    // 120. The large Gprs_Unittime is lowered to 10000, and an in-range 42 passes with no warning.
    std::string warning;
    EXPECT_EQ(answerTimeoutSeconds(screen, &warning), 1);
    EXPECT_NE(warning.find("Screen \"Hall\": Screen_ReadWaitTimeOut=-5 is outside the range 1 to 120"),
              std::string::npos)
        << warning;
    warning.clear();
    EXPECT_EQ(gprsChunkPauseMs(screen, &warning), 10000);
    EXPECT_NE(warning.find("Gprs_Unittime=2147483647"), std::string::npos) << warning;
    screen["Screen_ReadWaitTimeOut"] = 42;
    warning.clear();
    EXPECT_EQ(answerTimeoutSeconds(screen, &warning), 42);
    EXPECT_EQ(warning, "");
}

TEST_F(SettingsTest, FirstStartCreatesSetupIni)
{
    const fs::path ini = dir / "Setup.ini";
    // A missing Setup.ini is created with defaults and reported as not existing. The ncurtxtfOrd
    // counter is not written to it, and a second read finds the file with the same values.
    const ReadSysResult first = ReadSys(ini);
    EXPECT_FALSE(first.existed);
    EXPECT_EQ(first.error, "");
    // "Automatic": the system's language now and from the next start on.
    EXPECT_EQ(first.record.Language, 0);
    const std::string text = read(ini);
    for (const char* line : {"port3=6003", "Language=0", "singalsend=1", "noblank=0", "[NetTime]"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(text.find("ncurtxtfOrd"), std::string::npos);

    const ReadSysResult second = ReadSys(ini);
    EXPECT_TRUE(second.existed);
    EXPECT_EQ(second.record.port3, 6003);
    EXPECT_EQ(second.record.Language, 0);
    EXPECT_TRUE(second.record.singalsend);
}

TEST_F(SettingsTest, SavesKeepUnknownKeysAndCountersSurvive)
{
    const fs::path ini = dir / "Setup.ini";
    // The note, the unknown [Mine] section and the sections read by readShowSettings sit beside
    // the keys ReadSys knows; useuser=junk does not parse and keeps its default.
    write(ini, "; the operator's note\n[Other]\nLanguage=6\nncurtxtfOrd=4\nuseuser=junk\n[Mine]\nkeep=this\n"
               "[Advanvc_Area]\nbShow_Area_Noise=1\n[SendStyle]\nnSendStyle=2\n[DE-RIDA]\nDE-RIDA_SERVER_PORT=9000\n");
    ReadSysResult settings = ReadSys(ini);
    ASSERT_TRUE(settings.existed);
    EXPECT_EQ(settings.record.Language, 6);
    EXPECT_FALSE(settings.record.useuser) << "not a number: the default";
    EXPECT_EQ(settings.counters.ncurtxtfOrd, 4);

    // Three new text files, each counted at once.
    for (int i = 0; i < 3; ++i) {
        // Each increment is saved straight away by SaveFileOrd, so the counter of 4 reads back as
        // 7.
        ++settings.counters.ncurtxtfOrd;
        ASSERT_EQ(SaveFileOrd(ini, settings.counters), "");
    }
    EXPECT_EQ(ReadSys(ini).counters.ncurtxtfOrd, 7);

    settings.record.port2 = 7002;
    settings.record.autotime = true;
    // SaveSys writes the changed record together with the counters and keeps keep=this from the
    // unknown section.
    ASSERT_EQ(SaveSys(ini, settings.record, settings.counters), "");
    const std::string text = read(ini);
    EXPECT_NE(text.find("keep=this"), std::string::npos);
    EXPECT_NE(text.find("autotime=1"), std::string::npos);
    EXPECT_NE(text.find("port2=7002"), std::string::npos);
    EXPECT_EQ(ReadSys(ini).record.port2, 7002);

    // Reads other sections of the same file; a key the file lacks, such as the humidity flag, is
    // false.
    const ShowSettings show = readShowSettings(ini);
    EXPECT_TRUE(show.existed);
    EXPECT_TRUE(show.showNoise);
    EXPECT_FALSE(show.showHumidity);
    EXPECT_EQ(show.sendStyle, 2);
    EXPECT_EQ(show.gatewayPort, 9000);

    // Writes the gateway address and port into the existing file; on a path where no file exists
    // it reports no error and creates nothing.
    ASSERT_EQ(writeGatewayAddress(ini, "127.0.0.1", 8100), "");
    EXPECT_EQ(readShowSettings(ini).gatewayIp, "127.0.0.1");
    EXPECT_EQ(readShowSettings(ini).gatewayPort, 8100);
    EXPECT_EQ(writeGatewayAddress(dir / "absent.ini", "1.2.3.4", 1), "");
    EXPECT_FALSE(fs::exists(dir / "absent.ini"));
}

TEST_F(SettingsTest, AutomaticLanguageIsStoredAsTheLanguageInEffect)
{
    const fs::path ini = dir / "Setup.ini";
    SettingsRecord record;
    // Automatic is never stored as such: SaveSys writes the language that LC_ALL selects, which is
    // English for nl because it has no table entry, and 6 for fr.
    record.Language = kLanguageAutomatic;
    setenv("LC_ALL", "nl_NL.UTF-8", 1);
    ASSERT_EQ(SaveSys(ini, record, {}), "");
    EXPECT_EQ(ReadSys(ini).record.Language, kLanguageEnglish);
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    ASSERT_EQ(SaveSys(ini, record, {}), "");
    EXPECT_EQ(ReadSys(ini).record.Language, 6);
    unsetenv("LC_ALL");
}

TEST(Language, WindowsIdentifiersToTheLanguageTable)
{
    struct Case {
        int langId;
        int index;
        const char* locale;
    };
    // Identifiers in the table map to their index and locale; any other identifier, including
    // 1043, 3082 and 0, maps to English. effectiveLanguageIndex gives English outside the table
    // (99 and -1) and keeps 13.
    const Case cases[] = {
        {1028, 3, "zh_tw"}, {1031, 10, "de"}, {1033, 1, "en"},  {1034, 11, "es"}, {1036, 6, "fr"},
        {1041, 5, "ja"},    {1042, 4, "ko"},  {1046, 12, "pt"}, {1049, 7, "ru"},  {1054, 8, "th"},
        {1066, 13, "vi"},   {2052, 2, "zh_cn"}, {14337, 9, "ar"}, {1043, 1, "en"}, {3082, 1, "en"}, {0, 1, "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(languageIndexFromLangId(c.langId), c.index) << c.langId;
        EXPECT_STREQ(languageLocale(languageIndexFromLangId(c.langId)), c.locale) << c.langId;
    }
    EXPECT_EQ(effectiveLanguageIndex(99), kLanguageEnglish);
    EXPECT_EQ(effectiveLanguageIndex(-1), kLanguageEnglish);
    EXPECT_EQ(effectiveLanguageIndex(13), 13);
}

// A Setup.ini that is there but cannot be read is never replaced by one that
// holds only the keys this program knows.
TEST_F(SettingsTest, AnUnreadableSetupIniIsNeverWrittenOver)
{
    const fs::path ini = dir / "Setup.ini";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reported;
    };
    // Four unreadable forms: a NUL byte in the text, UTF-16 bytes, 17 MiB of text (17 << 20), and
    // a folder. Each one is reported with its own reason.
    const Case cases[] = {
        {"a NUL byte on line 3", [&] { write(ini, std::string("[Other]\nLanguage=6\n\0[Mine]\nkeep=this\n", 34)); },
         "line 3 holds a NUL byte"},
        {"saved as UTF-16", [&] { write(ini, std::string("\xFF\xFE[\0O\0t\0h\0e\0r\0]\0", 16)); }, "NUL byte"},
        {"larger than a settings file can be", [&] { write(ini, std::string(17u << 20, ';')); }, "too large"},
        {"a folder", [&] { fs::create_directory(ini); }, "not a file"},
    };
    for (const Case& c : cases) {
        fs::remove_all(ini);
        c.make();
        // The bytes are kept to show afterwards that no refused save changed the file; a folder
        // has no bytes to keep.
        const std::string before = fs::is_regular_file(ini) ? read(ini) : std::string();
        const ReadSysResult settings = ReadSys(ini);
        EXPECT_TRUE(settings.existed) << c.what;
        EXPECT_NE(settings.error.find(c.reported), std::string::npos) << c.what << ": " << settings.error;
        // Nothing of the file is trusted, the language included: the
        // system's, as on a first start, not the default of a file that is
        // only missing the key (Simplified Chinese).
        EXPECT_EQ(settings.record.Language, kLanguageAutomatic) << c.what;
        // All three writers refuse and name Setup.ini. The folder still holds exactly one entry,
        // so no temporary or new file is left behind.
        for (const std::string& refused : {SaveSys(ini, settings.record, settings.counters),
                                           SaveFileOrd(ini, settings.counters), writeGatewayAddress(ini, "1.2.3.4", 1)}) {
            EXPECT_NE(refused.find("not written over"), std::string::npos) << c.what << ": " << refused;
            EXPECT_NE(refused.find("Setup.ini"), std::string::npos) << c.what << ": " << refused;
        }
        if (fs::is_regular_file(ini)) {
            EXPECT_TRUE(read(ini) == before) << c.what;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1) << c.what;
    }
    fs::remove_all(ini);
    write(ini, "[Other]\nncurtxtfOrd=1\n");
    EXPECT_EQ(ReadSys(ini).record.Language, 2) << "a readable file without the key: the default";
}
