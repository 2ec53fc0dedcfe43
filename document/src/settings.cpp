/*
 * Reads and writes the program's INI settings files: a main settings file with server, sending,
 * time and language options plus four file counters, SysSetup files with protocol, serial and
 * gateway values, and the display and gateway keys. Each public function builds an IniFile from
 * the path, reads keys with defaults taken from the result struct's own initial values, or sets
 * keys and saves. Saving always starts from the file as it is on disk, so keys this code never
 * touches survive. A file that exists but cannot be read gives defaults on read and refuses every
 * write. Out-of-range SysSetup numbers are clamped, and a warning text records each one.
 */
#include "document/settings.h"

#include "i18n/translate.h"

#include "document/language.h"
#include "platform/host.h"
#include "platform/savefile.h"

// Bytes pass through as they are: UTF-8 here, the ANSI code page in files from Windows.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <system_error>

namespace fs = std::filesystem;

namespace lv::doc {

namespace {

// Loads a whole INI file into memory in the constructor, then serves typed reads and takes writes,
// and save() writes the whole file at once. An instance is built fresh for each read or write and
// never reloads.
class IniFile {
public:
    // Sets m_exists and m_problem once. Only a path that reports not_found counts as absent; any
    // other status error, a directory, a failed read, a NUL byte or a parse failure counts as
    // present but unreadable.
    explicit IniFile(const fs::path& path)
        : m_ini(true /*UTF-8*/, false /*no duplicate keys*/, false /*no multi-line*/)
    {
        m_ini.SetSpaces(false); // "key=value", as Windows writes it
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        // A missing file is not a problem: readers get their defaults and save() creates the file.
        m_exists = status.type() != fs::file_type::not_found;
        if (!m_exists)
            return;
        std::string bytes, error;
        // Errors are checked in order, and the first that applies sets the message.
        if (ec) {
            m_problem = path.string() + ": " + ec.message();
        } else if (!fs::is_regular_file(status)) {
            m_problem = formatText(tr("%1 is not a file."), {path.string()});
        } else if (!platform::readWholeFile(path, bytes, error, 16u << 20)) {
            m_problem = error;
        } else if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
            // The INI reader stops at a NUL byte (a file saved as UTF-16 is full
            // of them): what follows would be lost at the next save.
            const auto line = 1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
            m_problem = formatText(tr("%1: line %2 holds a NUL byte, so it is not a settings file this program can read."),
                                   {path.string(), std::to_string(line)});
        } else if (m_ini.LoadData(bytes.data(), bytes.size()) < 0) {
            m_problem = formatText(tr("%1: the settings in it cannot be read."), {path.string()});
        }
        // Empties whatever a partial load left, so every read from an unreadable file falls back
        // to its default.
        if (!m_problem.empty())
            m_ini.Reset();
    }

    bool exists() const { return m_exists; }
    // Why a file that is there could not be read; empty when it was.
    const std::string& problem() const { return m_problem; }

    // Gives nullopt for a missing key, which callers such as readShowSettings use to tell "absent"
    // from "present but empty".
    std::optional<std::string> text(const char* section, const char* key) const
    {
        const char* value = m_ini.GetValue(section, key, nullptr);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    // A value that tryParseIniInt rejects, such as "abc" or "4294967295", gives the default just
    // as a missing key does.
    int integer(const char* section, const char* key, int defaultValue) const
    {
        const auto value = text(section, key);
        return value ? parseIniInt(*value, defaultValue) : defaultValue;
    }
    // Only integers count: "2" is true and "0" false, while "true" or "yes" do not parse and give
    // the default.
    bool boolean(const char* section, const char* key, bool defaultValue) const
    {
        const auto value = text(section, key);
        return value ? parseIniBool(*value, defaultValue) : defaultValue;
    }
    std::string string(const char* section, const char* key, const std::string& defaultValue) const
    {
        return text(section, key).value_or(defaultValue);
    }

    void set(const char* section, const char* key, const std::string& value) { m_ini.SetValue(section, key, value.c_str()); }
    void set(const char* section, const char* key, int value) { set(section, key, std::to_string(value)); }
    // Booleans go out as "1" and "0", which boolean() reads back.
    void set(const char* section, const char* key, bool value) { set(section, key, std::string(value ? "1" : "0")); }

    // The whole file, this program's keys and every other: it is written from
    // memory through the safe save. A file that could not be read is never
    // written over, since the keys this program does not know would be lost.
    std::string save(const fs::path& path) const
    {
        // This refusal is what keeps an unreadable file intact; every write path in this file goes
        // through it.
        if (!m_problem.empty())
            return formatText(tr("%1 could not be read, so it is not written over and no setting in it is lost "
                                 "(%2). Repair it or move it away."),
                              {path.string(), m_problem});
        // Save renders into the string. The loop below removes one newline from the first run of
        // three on each pass, so four newlines in a row end as two.
        std::string bytes;
        if (m_ini.Save(bytes) < 0)
            return formatText(tr("%1: the settings could not be written out."), {path.string()});
        // One blank line between sections, as operators know the file.
        for (std::size_t at; (at = bytes.find("\n\n\n")) != std::string::npos;)
            bytes.erase(at, 1);
        // The result of the atomic save is passed back unchanged as this function's message.
        return platform::saveFileAtomically(path, bytes);
    }

private:
    CSimpleIniA m_ini;
    bool m_exists = false;
    std::string m_problem;
};

// All four counters live in [Other] and default to 0 when missing or unparsable.
void readCounters(const IniFile& ini, FileCounters& c)
{
    c.ncurtxtfOrd = ini.integer("Other", "ncurtxtfOrd", 0);
    c.ncurtxtsOrd = ini.integer("Other", "ncurtxtsOrd", 0);
    c.ncurtmOrd = ini.integer("Other", "ncurtmOrd", 0);
    c.ncurtbfOrd = ini.integer("Other", "ncurtbfOrd", 0);
}

// Used by SaveSys and SaveFileOrd, so both write the same keys that readCounters reads.
void writeCounters(IniFile& ini, const FileCounters& c)
{
    ini.set("Other", "ncurtxtfOrd", c.ncurtxtfOrd);
    ini.set("Other", "ncurtxtsOrd", c.ncurtxtsOrd);
    ini.set("Other", "ncurtmOrd", c.ncurtmOrd);
    ini.set("Other", "ncurtbfOrd", c.ncurtbfOrd);
}

} // namespace

// Accepts surrounding whitespace, one optional sign, and decimal, "0x"/"0X" or "$" hexadecimal;
// anything else, including an empty text, gives nullopt.
std::optional<int> tryParseIniInt(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The length test keeps a bare "0x" decimal; from_chars then stops at 'x', and the end check
    // rejects it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    // from_chars takes a '-' on its own, so a second sign, as in "--5" or "0x-5", has to be
    // refused here.
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    long long value = 0;
    // The number is read into long long so that a 32-bit hexadecimal value fits before the range
    // test; a number beyond long long gives an error code and is rejected.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (negative)
        value = -value;
    // Hexadecimal may spell a negative number in 32 bits ("$FFFFFFFF" is -1).
    if (value < INT32_MIN || value > (base == 16 ? static_cast<long long>(UINT32_MAX) : INT32_MAX))
        return std::nullopt;
    // Going through uint32_t folds hexadecimal into int: "$80000000" is 2147483648, and it becomes
    // INT32_MIN. Negative decimals keep their value: "-5" wraps to 4294967291 and comes back as
    // -5.
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

int parseIniInt(std::string_view text, int defaultValue)
{
    return tryParseIniInt(text).value_or(defaultValue);
}

// Shares the integer grammar, so "0x10" is true and "-0" is false.
bool parseIniBool(std::string_view text, bool defaultValue)
{
    const std::optional<int> value = tryParseIniInt(text);
    return value ? *value != 0 : defaultValue;
}

// Returns value limited to [low, high]; std::clamp needs low <= high. The warning is written only
// when the value changed and a target was given, and is otherwise left as it was. Example: 5000 in
// 0..1000 gives 1000 and a message naming both numbers.
int clampSetting(int value, int low, int high, std::string_view place, std::string_view key, std::string* warning)
{
    const int clamped = std::clamp(value, low, high);
    if (clamped != value && warning)
        *warning = formatText(tr("%1: %2=%3 is outside the range %4 to %5; %6 is used."),
                              {std::string(place), std::string(key), std::to_string(value), std::to_string(low),
                               std::to_string(high), std::to_string(clamped)});
    return clamped;
}

namespace {

// Brings a value of SysSetup.ini into its range and notes it when it was not.
void clampSysSetup(int& field, int low, int high, const fs::path& path, const char* section, const char* key,
                   std::vector<std::string>& warnings)
{
    std::string warning;
    // The place reads as the file name and section, for example "SysSetup.ini [Com]", so that a
    // warning says where the value came from.
    const std::string place = path.filename().string() + " [" + section + "]";
    field = clampSetting(field, low, high, place, key, &warning);
    if (!warning.empty())
        warnings.push_back(std::move(warning));
}

} // namespace

// Each field starts from SysSetupMain's own initial value, so a missing file or key keeps it. Of
// these fields, only DataLen is range-checked.
SysSetupMain readSysSetupMain(const fs::path& path)
{
    const IniFile ini(path);
    SysSetupMain m;
    const auto read = [&](const char* key, int& field) { field = ini.integer("Main", key, field); };
    read("DstAddr", m.DstAddr);
    read("SrcAddr", m.SrcAddr);
    read("ProtocolVer", m.ProtocolVer);
    read("ProtecolType", m.ProtecolType);
    read("DeviceType", m.DeviceType);
    read("PHYType", m.PHYType);
    read("Reserved1", m.Reserved1);
    read("MsgSeq", m.MsgSeq);
    read("Reserved2", m.Reserved2);
    read("DataLen", m.DataLen);
    clampSysSetup(m.DataLen, kMinDataLen, kMaxDataLen, path, "Main", "DataLen", m.warnings);
    return m;
}

// Both pauses are limited to 0..kMaxPauseMs. The retry count is limited to 1..kMaxAttempts after
// being raised to 1.
SysSetupCom readSysSetupCom(const fs::path& path)
{
    const IniFile ini(path);
    SysSetupCom c;
    const auto read = [&](const char* key, int& field) { field = ini.integer("Com", key, field); };
    read("nComDataBits", c.nComDataBits);
    read("nComStopBits", c.nComStopBits);
    read("nComParity", c.nComParity);
    read("nInputSize", c.nInputSize);
    read("nOutputSize", c.nOutputSize);
    read("nSendUnit", c.nSendUnit);
    read("nUnitSleepValue", c.nUnitSleepValue);
    read("nPackageSleep", c.nPackageSleep);
    read("nErrReSendTimes", c.nErrReSendTimes);
    clampSysSetup(c.nUnitSleepValue, 0, kMaxPauseMs, path, "Com", "nUnitSleepValue", c.warnings);
    clampSysSetup(c.nPackageSleep, 0, kMaxPauseMs, path, "Com", "nPackageSleep", c.warnings);
    // 0 and below have always meant one attempt.
    c.nErrReSendTimes = std::max(1, c.nErrReSendTimes);
    // After the max above, only values over kMaxAttempts warn; 0 or -3 become 1 without a warning.
    clampSysSetup(c.nErrReSendTimes, 1, kMaxAttempts, path, "Com", "nErrReSendTimes", c.warnings);
    return c;
}

// Reads the same kinds of limits as the Main and Com sections, from [DE-RIDA], and clamps them the
// same way.
SysSetupGprs readSysSetupGprs(const fs::path& path)
{
    const IniFile ini(path);
    SysSetupGprs g;
    g.DataLen = ini.integer("DE-RIDA", "DataLen", g.DataLen);
    g.nPackageSleep = ini.integer("DE-RIDA", "nPackageSleep", g.nPackageSleep);
    g.nErrReSendTimes = ini.integer("DE-RIDA", "nErrReSendTimes", g.nErrReSendTimes);
    clampSysSetup(g.DataLen, kMinDataLen, kMaxDataLen, path, "DE-RIDA", "DataLen", g.warnings);
    clampSysSetup(g.nPackageSleep, 0, kMaxPauseMs, path, "DE-RIDA", "nPackageSleep", g.warnings);
    g.nErrReSendTimes = std::max(1, g.nErrReSendTimes);
    clampSysSetup(g.nErrReSendTimes, 1, kMaxAttempts, path, "DE-RIDA", "nErrReSendTimes", g.warnings);
    return g;
}

// Gives the default when the key is missing or the file cannot be read, since the reader is reset
// then.
std::string readSysSetupAnsiCodePage(const fs::path& path)
{
    return IniFile(path).string("Platform", "AnsiCodePage", "");
}

// One key, read raw; nullopt for an absent key and for a file that could not be read.
std::optional<std::string> readIniValue(const fs::path& iniFile, const char* section, const char* key)
{
    return IniFile(iniFile).text(section, key);
}

// Three outcomes: a missing file is created with the defaults (existed stays false); an unreadable
// file gives defaults and an error but is not written; otherwise every key is read over the
// record's defaults. In the first two cases result.counters keep their own defaults.
ReadSysResult ReadSys(const fs::path& setupIni)
{
    ReadSysResult result;
    IniFile ini(setupIni);
    SettingsRecord& r = result.record;
    // The counters are not written here, so they first appear in the file at the next SaveSys or
    // SaveFileOrd.
    if (!ini.exists()) {
        // First start: the defaults, written so that the operator finds them.
        ini.set("Server", "ip", r.ip);
        ini.set("Server", "port1", r.port1);
        ini.set("Server", "port2", r.port2);
        ini.set("Server", "port3", r.port3);
        ini.set("Server", "refresh", r.refresh);
        ini.set("Send", "sendtime", r.sendtime);
        ini.set("Send", "singalsend", r.singalsend);
        ini.set("NetTime", "urltime", r.urltime);
        ini.set("NetTime", "autotime", r.autotime);
        ini.set("Other", "noblank", r.noblank);
        // "Automatic", not Simplified Chinese: the operator's own language
        // from the next start on, as it is during this first one.
        r.Language = kLanguageAutomatic;
        ini.set("Other", "Language", r.Language);
        ini.set("Other", "useuser", r.useuser);
        result.error = ini.save(setupIni);
        return result;
    }
    result.existed = true;
    // Leaves the record at its defaults apart from Language, and returns before anything is set or
    // saved.
    if (!ini.problem().empty()) {
        // Nothing in the file can be trusted, the language included: the
        // operating system's, as on a first start, not the default of a file
        // that is merely missing a key.
        r.Language = kLanguageAutomatic;
        result.error = formatText(tr("%1 could not be read; the settings take their defaults for this run and the "
                                     "file is not written over (%2)."),
                                  {setupIni.string(), ini.problem()});
        return result;
    }
    // Each read falls back to the record's current field, so a missing key keeps the
    // SettingsRecord default.
    readCounters(ini, result.counters);
    r.ip = ini.string("Server", "ip", r.ip);
    r.port1 = ini.integer("Server", "port1", r.port1);
    r.port2 = ini.integer("Server", "port2", r.port2);
    r.port3 = ini.integer("Server", "port3", r.port3);
    r.Language = ini.integer("Other", "Language", r.Language);
    r.sendtime = ini.integer("Send", "sendtime", r.sendtime);
    r.refresh = ini.integer("Server", "refresh", r.refresh);
    r.useuser = ini.boolean("Other", "useuser", r.useuser);
    r.urltime = ini.string("NetTime", "urltime", r.urltime);
    r.autotime = ini.boolean("NetTime", "autotime", r.autotime);
    r.noblank = ini.boolean("Other", "noblank", r.noblank);
    r.singalsend = ini.boolean("Send", "singalsend", r.singalsend);
    return result;
}

// Re-reads the file and overwrites only its own keys, so other keys in it survive; a missing file
// is created with just these. If the file cannot be read, save() refuses and returns that message.
std::string SaveSys(const fs::path& setupIni, const SettingsRecord& r, const FileCounters& counters)
{
    IniFile ini(setupIni);
    writeCounters(ini, counters);
    ini.set("Server", "ip", r.ip);
    ini.set("Server", "port1", r.port1);
    ini.set("Server", "port2", r.port2);
    ini.set("Server", "port3", r.port3);
    // The value goes through effectiveLanguageIndex before it is written; r.Language itself is
    // left as it is.
    ini.set("Other", "Language", effectiveLanguageIndex(r.Language));
    ini.set("Send", "sendtime", r.sendtime);
    ini.set("Server", "refresh", r.refresh);
    ini.set("Other", "useuser", r.useuser);
    ini.set("NetTime", "urltime", r.urltime);
    ini.set("NetTime", "autotime", r.autotime);
    ini.set("Other", "noblank", r.noblank);
    ini.set("Send", "singalsend", r.singalsend);
    return ini.save(setupIni);
}

// Updates only the four counters and leaves the rest of the file as it is on disk.
std::string SaveFileOrd(const fs::path& setupIni, const FileCounters& counters)
{
    IniFile ini(setupIni);
    writeCounters(ini, counters);
    return ini.save(setupIni);
}

// gatewayIp is filled even when the file is missing, from the file's key or else from the host's
// first IPv4 address. The other fields stay at their defaults unless the file exists.
ShowSettings readShowSettings(const fs::path& setupIni)
{
    const IniFile ini(setupIni);
    ShowSettings s;
    s.existed = ini.exists();
    const auto ip = ini.text("DE-RIDA", "DE-RIDA_SERVER_IP");
    s.gatewayIp = ip ? *ip : platform::firstIPv4Address();
    if (!s.existed)
        return s;
    s.gatewayPort = ini.integer("DE-RIDA", "DE-RIDA_SERVER_PORT", s.gatewayPort);
    s.showTemperature = ini.boolean("Advanvc_Area", "bShow_Area_Temperature", false);
    s.showHumidity = ini.boolean("Advanvc_Area", "bShow_Area_Humidity", false);
    s.showNoise = ini.boolean("Advanvc_Area", "bShow_Area_Noise", false);
    // An unreadable file still counts as existing but reads as empty, so these take the defaults
    // given here.
    s.sendStyle = ini.integer("SendStyle", "nSendStyle", 0);
    return s;
}

// Creates the file when it is missing, holding only these three keys.
std::string writeSensorAreas(const fs::path& setupIni, bool temperature, bool humidity, bool noise)
{
    IniFile ini(setupIni);
    ini.set("Advanvc_Area", "bShow_Area_Temperature", temperature);
    ini.set("Advanvc_Area", "bShow_Area_Humidity", humidity);
    ini.set("Advanvc_Area", "bShow_Area_Noise", noise);
    return ini.save(setupIni);
}

// Stores the text as given, under [AccessCodes], with the caller's key.
std::string writeAccessCode(const fs::path& sysSetupIni, const char* key, const std::string& stored)
{
    IniFile ini(sysSetupIni);
    ini.set("AccessCodes", key, stored);
    return ini.save(sysSetupIni);
}

std::string writeGatewayAddress(const fs::path& setupIni, const std::string& ip, int port)
{
    IniFile ini(setupIni);
    // Unlike the other writers, a missing file is not created: nothing is written, and an empty
    // message comes back.
    if (!ini.exists())
        return {};
    ini.set("DE-RIDA", "DE-RIDA_SERVER_IP", ip);
    ini.set("DE-RIDA", "DE-RIDA_SERVER_PORT", port);
    return ini.save(setupIni);
}

} // namespace lv::doc
