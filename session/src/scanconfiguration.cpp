/*
 * Reads and writes the scan configuration file, which holds one item list for each scan mode in
 * kScanModes order, and steps through a list during scan detection. parseScanConfiguration reads
 * each section with a Reader limited to that section, and parseItem reads the items inside it. A
 * failure stops the whole parse with the section's name and a file offset.
 * serializeScanConfiguration writes the same layout back. ScanDetection walks item indices and
 * expects tick to be followed by sent for each index that is used.
 */
#include "session/scanconfiguration.h"

#include "i18n/translate.h"
#include "platform/codepage.h"
#include "platform/savefile.h"

#include <algorithm>
#include <system_error>

namespace lv::session {

namespace {

using protocol::ByteView;
using protocol::Bytes;
using protocol::tagScreenFlowItem;

// Reads forward through one window of the file, refusing any length that
// would run past its end.
class Reader {
public:
    // base is the window's offset in the whole file, so offset() gives file positions for error
    // messages.
    Reader(ByteView bytes, std::size_t base) : m_bytes(bytes), m_base(base) {}

    std::size_t offset() const { return m_base + m_at; }
    std::size_t left() const { return m_bytes.size() - m_at; }
    bool take(std::size_t n, ByteView& out)
    {
        // A length that runs past the window fails without moving the read position.
        if (n > left())
            return false;
        out = m_bytes.subspan(m_at, n);
        m_at += n;
        return true;
    }
    bool u8(std::uint32_t& v)
    {
        ByteView b;
        if (!take(1, b))
            return false;
        v = b[0];
        return true;
    }
    bool u16(std::uint32_t& v)
    {
        ByteView b;
        if (!take(2, b))
            return false;
        // Values are little-endian. Example: bytes 0x34 0x12 read as 0x1234.
        v = b[0] | (std::uint32_t(b[1]) << 8);
        return true;
    }
    bool u32(std::uint32_t& v)
    {
        ByteView b;
        if (!take(4, b))
            return false;
        v = b[0] | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
        return true;
    }

private:
    ByteView m_bytes;
    std::size_t m_base;
    std::size_t m_at = 0;
};

std::string text(ByteView bytes)
{
    return platform::ansiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Error refusal(int mode, std::size_t offset, const std::string& why)
{
    return fail(formatText(tr("section \"%1\", byte %2: %3"),
                           {scanModeName(mode), std::to_string(offset), why}));
}

Result<tagScreenFlowItem> parseItem(Reader& r, int mode, int index)
{
    // The item layout is: 4 bytes not used, a code byte, a 16-bit name length and the name, a
    // 16-bit notes length and the notes, 7 bytes, a table count byte, the table, then 7 more
    // bytes. With no name, notes or table this adds up to 24 bytes.
    const std::size_t start = r.offset();
    const auto runsPast = [&] {
        return refusal(mode, start,
                       formatText(tr("item %1 runs past the end of its section."), {std::to_string(index + 1)}));
    };
    tagScreenFlowItem item;
    ByteView skipped, name, notes, a, table, b;
    std::uint32_t code = 0, nameLength = 0, notesLength = 0, tableCount = 0;
    if (!r.take(4, skipped) || !r.u8(code) || !r.u16(nameLength) || !r.take(nameLength, name)
        || !r.u16(notesLength) || !r.take(notesLength, notes) || !r.take(7, a) || !r.u8(tableCount))
        return runsPast();
    // The count is one byte, so the table always fits its 256 places.
    if (tableCount > item.ItemTable.size())
        return refusal(mode, start, tr("a table is longer than 256 bytes."));
    if (!r.take(tableCount, table) || !r.take(7, b))
        return runsPast();
    item.ItemCode = static_cast<std::uint8_t>(code);
    item.ItemName = text(name);
    item.ItemNotes = text(notes);
    std::copy(a.begin(), a.end(), item.ItemParamA.begin());
    item.ItemTableCount = static_cast<std::uint8_t>(tableCount);
    std::copy(table.begin(), table.end(), item.ItemTable.begin());
    std::copy(b.begin(), b.end(), item.ItemParamB.begin());
    return item;
}

void putLe(Bytes& out, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

// Gives the position of scanStyle in kScanModes, which is also the index of its list, or -1 when
// it is not there.
int scanModeIndex(int scanStyle)
{
    const auto it = std::find(kScanModes.begin(), kScanModes.end(), scanStyle);
    return it == kScanModes.end() ? -1 : static_cast<int>(it - kScanModes.begin());
}

const char* scanModeName(int modeIndex)
{
    // The names are only marked for translation, so callers translate them. An index outside 0..4
    // gives an empty string.
    static const char* const names[] = {N_("1/16"), N_("1/8"), N_("1/4"), N_("1/2"), N_("Static")};
    return modeIndex >= 0 && modeIndex < 5 ? names[modeIndex] : "";
}

Result<ScanConfiguration> parseScanConfiguration(ByteView bytes)
{
    if (bytes.empty())
        return fail(tr("the file is empty."));
    if (bytes.size() > kMaxScanConfigurationBytes)
        return fail(formatText(tr("the file is larger than %1 bytes."), {std::to_string(kMaxScanConfigurationBytes)}));
    ScanConfiguration configuration;
    Reader file(bytes, 0);
    // Each section has a count byte and a 32-bit byte length, followed by that many bytes. Bytes
    // left over after the last item or the last section are not read.
    for (int mode = 0; mode < static_cast<int>(kScanModes.size()); ++mode) {
        const std::size_t start = file.offset();
        std::uint32_t count = 0, length = 0;
        ByteView section;
        if (!file.u8(count) || !file.u32(length))
            return refusal(mode, start, tr("the file ends before this section."));
        if (!file.take(length, section))
            return refusal(mode, start,
                           formatText(tr("the section's length %1 runs past the end of the file."),
                                      {std::to_string(length)}));
        // Every item takes at least 24 bytes: a count that cannot fit is
        // refused before anything is read.
        if (std::size_t(count) * 24 > length)
            return refusal(mode, start,
                           formatText(tr("%1 items do not fit in %2 bytes."),
                                      {std::to_string(count), std::to_string(length)}));
        // Items start 5 bytes after the section's start, just after its header, so error offsets
        // point into the file itself.
        Reader items(section, start + 5);
        std::vector<tagScreenFlowItem>& list = configuration.lists[static_cast<std::size_t>(mode)];
        list.reserve(count);
        for (int i = 0; i < static_cast<int>(count); ++i) {
            Result<tagScreenFlowItem> item = parseItem(items, mode, i);
            // One bad item refuses the whole file, and the lists read so far are dropped with it.
            if (!item)
                return fail(item.error());
            list.push_back(std::move(item.value()));
        }
    }
    return configuration;
}

std::filesystem::path scanConfigurationPath(const platform::ProgramFolder& folder)
{
    return folder.root / "KVS_Scan.lsc";
}

ScanConfigurationRead readScanConfiguration(const std::filesystem::path& file)
{
    ScanConfigurationRead read;
    std::error_code ec;
    // A file that is missing, or whose existence cannot be checked, is not an error, and the read
    // is returned without a configuration.
    if (!std::filesystem::exists(file, ec))
        return read;
    const auto refuse = [&](const std::string& why) {
        read.outcome = ScanConfigurationRead::Outcome::Refused;
        read.message = formatText(tr("%1 cannot be used: %2 The scan lists were kept as they were."),
                                  {file.string(), why});
        return read;
    };
    std::string bytes, error;
    if (!platform::readWholeFile(file, bytes, error, kMaxScanConfigurationBytes))
        return refuse(error);
    // The size limit is given both to the file read and to the parser, so an oversized file is
    // refused either way.
    Result<ScanConfiguration> parsed = parseScanConfiguration(
        ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!parsed)
        return refuse(parsed.error());
    read.outcome = ScanConfigurationRead::Outcome::Loaded;
    read.configuration = std::move(parsed.value());
    return read;
}

Bytes serializeScanConfiguration(const ScanConfiguration& configuration)
{
    Bytes out;
    for (const std::vector<tagScreenFlowItem>& list : configuration.lists) {
        Bytes section;
        // The count is one byte: a longer list is cut at 255 items.
        const std::size_t count = std::min<std::size_t>(list.size(), 255);
        for (std::size_t i = 0; i < count; ++i) {
            const tagScreenFlowItem& item = list[i];
            // Writes the 4 unused bytes as zeros, then the fields in the order parseItem reads
            // them back.
            putLe(section, 0, 4);
            section.push_back(item.ItemCode);
            for (const std::string& utf8 : {item.ItemName, item.ItemNotes}) {
                // Names and notes are converted to the ANSI code page and cut to 65535 bytes so
                // that their 16-bit lengths fit.
                const std::string ansi = platform::utf8ToAnsi(utf8).substr(0, 0xFFFF);
                putLe(section, static_cast<std::uint32_t>(ansi.size()), 2);
                section.insert(section.end(), ansi.begin(), ansi.end());
            }
            section.insert(section.end(), item.ItemParamA.begin(), item.ItemParamA.end());
            section.push_back(item.ItemTableCount);
            section.insert(section.end(), item.ItemTable.begin(), item.ItemTable.begin() + item.ItemTableCount);
            section.insert(section.end(), item.ItemParamB.begin(), item.ItemParamB.end());
        }
        // The section header goes out after its body is built, since the header needs the body's
        // byte length.
        out.push_back(static_cast<std::uint8_t>(count));
        putLe(out, static_cast<std::uint32_t>(section.size()), 4);
        out.insert(out.end(), section.begin(), section.end());
    }
    return out;
}

int ScanDetection::clampInterval(int seconds)
{
    return std::clamp(seconds, kMinInterval, kMaxInterval);
}

std::optional<int> ScanDetection::start(int count)
{
    // A negative count counts as 0, and then nothing runs. Otherwise the first index to send is 0.
    m_count = std::max(count, 0);
    m_position = -1;
    m_running = m_count > 0;
    if (!m_running)
        return std::nullopt;
    return 0;
}

void ScanDetection::stop()
{
    m_running = false;
}

// Returns the index after the last one reported through sent. Example with a count of 3: start
// gives 0, sent(0), tick gives 1, sent(1), tick gives 2, sent(2), and then tick stops and gives
// nothing. Without sent, tick repeats the same index.
std::optional<int> ScanDetection::tick()
{
    if (!m_running)
        return std::nullopt;
    if (m_position + 1 >= m_count) {
        m_running = false;
        return std::nullopt;
    }
    return m_position + 1;
}

void ScanDetection::sent(int index)
{
    m_position = index;
}

} // namespace lv::session
