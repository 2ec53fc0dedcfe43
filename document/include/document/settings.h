#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::doc {

// ---- SysSetup.ini: protocol and link tuning, edited by hand, never written ----

// The ranges the tuning values are brought into when they are read. A value
// typed by hand beyond them (a pause of 2147483647 ms, a data length of 0)
// would make a job run for ever or crawl; each range is wide enough for every
// real link. The README lists them.
inline constexpr int kMinDataLen = 64;          // bytes of frame data: [Main] and [DE-RIDA] DataLen
inline constexpr int kMaxDataLen = 8192;
inline constexpr int kMaxPauseMs = 10000;       // every pause: nUnitSleepValue, nPackageSleep, Gprs_Unittime
inline constexpr int kMaxAttempts = 20;         // nErrReSendTimes; 0 and below give one attempt
inline constexpr int kMinAnswerTimeoutSeconds = 1; // Screen_ReadWaitTimeOut
inline constexpr int kMaxAnswerTimeoutSeconds = 120;

// value brought into low..high. Outside it, warning (if given) is set to the
// translated note that names where the value was found (place), the key, the
// value and the range used.
int clampSetting(int value, int low, int high, std::string_view place, std::string_view key, std::string* warning);

// Section "Main": the frame header template.
struct SysSetupMain {
    int DstAddr = 1;
    int SrcAddr = 0;
    int ProtocolVer = 0;
    int ProtecolType = 0;
    int DeviceType = 0;
    int PHYType = 0;
    int Reserved1 = 0;
    int MsgSeq = 1;
    int Reserved2 = 0;
    int DataLen = 512;
    // A value brought into its range, one note each (translated).
    std::vector<std::string> warnings;
};

// Section "Com": the serial link, read each time a serial job starts.
struct SysSetupCom {
    int nComDataBits = 3;
    int nComStopBits = 0;
    int nComParity = 0;
    int nInputSize = 4096;
    int nOutputSize = 4096;
    int nSendUnit = 128;
    int nUnitSleepValue = 0;
    int nPackageSleep = 0;
    int nErrReSendTimes = 1; // 1 to kMaxAttempts
    std::vector<std::string> warnings;
};

// Section "DE-RIDA": GPRS transfers, read each time a GPRS job starts.
struct SysSetupGprs {
    int DataLen = 512;
    int nPackageSleep = 0;
    int nErrReSendTimes = 1;
    std::vector<std::string> warnings;
};

// A missing file, section or key, or a value that is not a number, gives the
// defaults above; a number outside its range above is brought into it, with a
// warning. nErrReSendTimes of 0 and below is one attempt, without a warning.
SysSetupMain readSysSetupMain(const std::filesystem::path& sysSetupIni);
SysSetupCom readSysSetupCom(const std::filesystem::path& sysSetupIni);
SysSetupGprs readSysSetupGprs(const std::filesystem::path& sysSetupIni);

// Section "Platform", key "AnsiCodePage": the code page that stands in for the
// Windows system code page (see platform/codepage.h); empty when not set.
std::string readSysSetupAnsiCodePage(const std::filesystem::path& sysSetupIni);

// Any section and key as text, for the parts that own other keys; nullopt when absent.
std::optional<std::string> readIniValue(const std::filesystem::path& iniFile, const char* section, const char* key);

// ---- Setup.ini: the user's settings, read at start and written back ----

// The settings record, one for the whole run.
struct SettingsRecord {
    std::string ip = "0.0.0.0";
    int port1 = 6001;
    int port2 = 6002;
    int port3 = 6003;
    int Language = 2;
    int sendtime = 2;
    int refresh = 100;
    bool useuser = false;
    std::string urltime = "pool.ntp.org";
    bool autotime = false;
    bool noblank = false;
    bool singalsend = true;
};

// Running numbers of section "Other"; ncurtxtfOrd names new text files.
struct FileCounters {
    int ncurtxtfOrd = 0;
    int ncurtxtsOrd = 0;
    int ncurtmOrd = 0;
    int ncurtbfOrd = 0;
};

struct ReadSysResult {
    SettingsRecord record;
    FileCounters counters;
    // false on a first start: Setup.ini was created with the defaults, and the
    // stored language applies only from the next start.
    bool existed = false;
    // Creating the file failed, or the file is there but cannot be read (then
    // the record holds the defaults, and no save writes over the file).
    std::string error;
};

// Reads Setup.ini, or creates it with the defaults when it does not exist.
ReadSysResult ReadSys(const std::filesystem::path& setupIni);

// Writes the counters and the whole record, keeping every other key and
// section of the file. The stored language is the one in effect, never 0.
// Like every writer of Setup.ini below, it refuses (with the file and the
// reason) to write over a file that is there but cannot be read.
std::string SaveSys(const std::filesystem::path& setupIni, const SettingsRecord& record, const FileCounters& counters);

// Writes the four counters at once, so that a crash cannot give two new text
// files the same number.
std::string SaveFileOrd(const std::filesystem::path& setupIni, const FileCounters& counters);

// Read once when the main window is first shown.
struct ShowSettings {
    bool existed = false;
    std::string gatewayIp;  // "DE-RIDA_SERVER_IP"; default: this computer's first IPv4 address
    int gatewayPort = 8000; // "DE-RIDA_SERVER_PORT"
    bool showTemperature = false;
    bool showHumidity = false;
    bool showNoise = false;
    int sendStyle = 0;      // 0 current screen, 1 all screens, 2 selected screens
};
ShowSettings readShowSettings(const std::filesystem::path& setupIni);

// The Setup menu's "Sensor areas": which sensor area kinds are offered
// (section "Advanvc_Area"). Creates Setup.ini when there is none.
std::string writeSensorAreas(const std::filesystem::path& setupIni, bool temperature, bool humidity, bool noise);

// The one key of SysSetup.ini this program writes, on an installer's
// command: an access code's stored form (section "AccessCodes"). Every other
// key and comment of the file stays as it was; the file is saved safely.
std::string writeAccessCode(const std::filesystem::path& sysSetupIni, const char* key, const std::string& stored);

// Written by the screen parameters dialog when the operator changes them; only
// when Setup.ini exists.
std::string writeGatewayAddress(const std::filesystem::path& setupIni, const std::string& ip, int port);

// How the settings files read numbers: optional blanks and sign, decimal, or
// hexadecimal after "0x" or "$"; anything else, or a value beyond 32 bits,
// gives the default. Booleans: any non-zero number is true.
std::optional<int> tryParseIniInt(std::string_view text);
int parseIniInt(std::string_view text, int defaultValue);
bool parseIniBool(std::string_view text, bool defaultValue);

} // namespace lv::doc
