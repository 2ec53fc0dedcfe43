#pragma once

#include "protocol/bytes.h"
#include "protocol/scanitem.h"

#include "platform/programfolder.h"
#include "platform/result.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lv::session {

// The scanning modes of the unit boards, as Screen_scanstyle stores them, in
// the order the scan configuration file and the scan page list them.
inline constexpr std::array<int, 5> kScanModes = {16, 8, 4, 2, 1};
// The mode's position in kScanModes, or -1 for a value that is none of them.
int scanModeIndex(int scanStyle);
// "1/16", "1/8", "1/4", "1/2", "Static" (English; N_ marked, translate when shown).
const char* scanModeName(int modeIndex);

// The flow items the scan page offers, one list per scanning mode.
struct ScanConfiguration {
    std::array<std::vector<protocol::tagScreenFlowItem>, kScanModes.size()> lists;
};

// KVS_Scan.lsc comes with the program; it is outside input all the same, so
// everything in it is checked before a list changes. A file above this size
// is not one.
inline constexpr std::size_t kMaxScanConfigurationBytes = std::size_t(4) << 20;

// Five sections ("1/16", "1/8", "1/4", "1/2", "Static"), each a count (1
// byte), a length L (4, little-endian) and L bytes of items. An item: 4
// bytes not read, code (1), N (2) and N bytes of the name, M (2) and M bytes
// of notes (both in the ANSI code page; converted to UTF-8 here), 7 bytes of
// ItemParamA, the table count C (1) and C bytes, 7 bytes of ItemParamB.
// Refused, with the place and the reason, when a length runs past its section
// or the file, the items do not fit their section, or the file is empty,
// shorter than five sections or larger than kMaxScanConfigurationBytes.
// Bytes after the counted items of a section, and after the fifth section,
// are not read.
Result<ScanConfiguration> parseScanConfiguration(protocol::ByteView bytes);

// The file beside the program, in the program folder.
std::filesystem::path scanConfigurationPath(const platform::ProgramFolder& folder);

// Reading the file on a screen click: it may be missing (the lists keep what
// they hold), or refused (the message says why; the lists keep what they hold).
struct ScanConfigurationRead {
    enum class Outcome { Missing, Loaded, Refused };
    Outcome outcome = Outcome::Missing;
    ScanConfiguration configuration;
    std::string message; // Refused: for the operator, naming the file
};
ScanConfigurationRead readScanConfiguration(const std::filesystem::path& file);

// The file's bytes for a configuration (names and notes from UTF-8 to the
// ANSI code page; the four unread bytes of each item are zero). For making
// sample files and test cases; the program itself never writes the file.
protocol::Bytes serializeScanConfiguration(const ScanConfiguration& configuration);

// Automatic detection: one item of a list after the other, every few seconds,
// until the operator stops on the one that looks right. Each send carries the
// index of its item, and only a send that started moves on.
class ScanDetection {
public:
    // Seconds between two items: the "Interval" spin's range.
    static constexpr int kMinInterval = 3;
    static constexpr int kMaxInterval = 20;
    static int clampInterval(int seconds);

    // Starts on a list of `count` items: the item to send first (0), or
    // nullopt when the list is empty and nothing runs.
    std::optional<int> start(int count);
    void stop();
    bool running() const { return m_running; }

    // The item to send on this tick, or nullopt when the list is done (then
    // detection has stopped).
    std::optional<int> tick();
    // The send of `index` started: the next tick moves past it. A refused
    // send leaves the position, so that the tick after tries it again.
    void sent(int index);
    // The last item whose send started, -1 before the first.
    int position() const { return m_position; }

private:
    bool m_running = false;
    int m_count = 0;
    int m_position = -1;
};

} // namespace lv::session
