// The scan configuration file: a sample read whole, and broken files refused
// with the place and the reason.
#include "session/scanconfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace lv;
using namespace lv::session;
using protocol::Bytes;
namespace fs = std::filesystem;

namespace {

// Tests the scan configuration file format. A sample of five per-mode item lists is serialized,
// its first section's head is checked byte by byte, and it is parsed back to equal items. Damaged
// byte streams must each be refused with a message that names the place and the reason. Reading
// from disk must tell a missing file from a refused one. The scan mode index and ScanDetection's
// item stepping are also checked. item() fills both seven-byte parameter arrays with distinct
// ramps and the first tableCount table bytes with 0, 1, 2 and on, so a byte that lands in the
// wrong place shows up after a round trip.
protocol::tagScreenFlowItem item(std::uint8_t code, std::string name, std::string notes, int tableCount)
{
    protocol::tagScreenFlowItem i;
    i.ItemCode = code;
    i.ItemName = std::move(name);
    i.ItemNotes = std::move(notes);
    for (int k = 0; k < 7; ++k) {
        i.ItemParamA[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(0xA0 + k);
        i.ItemParamB[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(0xB0 + k);
    }
    i.ItemTableCount = static_cast<std::uint8_t>(tableCount);
    for (int k = 0; k < tableCount; ++k)
        i.ItemTable[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
    return i;
}

// Two 1/16 items, none for 1/8, three for 1/4, one each for 1/2 and static.
ScanConfiguration sample()
{
    // lists[1] stays empty, so the round trip also covers a section with no items. Lists are
    // indexed as scanModeIndex gives them, 16 at 0 and 1 at 4. A table count of 255 is the most
    // its byte can hold.
    ScanConfiguration c;
    c.lists[0] = {item(16, "P10 outdoor", "Unit boards of 32 x 16", 16), item(16, "P16", "", 0)};
    c.lists[2] = {item(4, "Indoor 4-scan", "A", 255), item(4, "\xE6\x88\xB7\xE5\xA4\x96", "B", 3), // 户外
                  item(4, "C", "C", 1)};
    c.lists[3] = {item(2, "Half", "", 2)};
    c.lists[4] = {item(1, "Static", "Driven without scanning", 8)};
    return c;
}

// Only the first ItemTableCount table bytes are compared, since entries past the count are not
// part of the item.
void expectSame(const protocol::tagScreenFlowItem& a, const protocol::tagScreenFlowItem& b)
{
    EXPECT_EQ(a.ItemCode, b.ItemCode);
    EXPECT_EQ(a.ItemName, b.ItemName);
    EXPECT_EQ(a.ItemNotes, b.ItemNotes);
    EXPECT_EQ(a.ItemParamA, b.ItemParamA);
    EXPECT_EQ(a.ItemTableCount, b.ItemTableCount);
    EXPECT_TRUE(std::equal(a.ItemTable.begin(), a.ItemTable.begin() + a.ItemTableCount, b.ItemTable.begin()));
    EXPECT_EQ(a.ItemParamB, b.ItemParamB);
}

} // namespace

TEST(ScanConfiguration, ASampleFileIsReadWhole)
{
    const Bytes bytes = serializeScanConfiguration(sample());
    // The first section by hand: count, length, then the first item's bytes.
    ASSERT_GE(bytes.size(), 5u + 4 + 1 + 2 + 11);
    // bytes[0] is the first section's item count: the two 1/16 items.
    EXPECT_EQ(bytes[0], 2);
    // An item is four unread bytes, the code, a two-byte name length and the name, a two-byte
    // notes length and the notes, seven ParamA bytes, the table count and table, then seven ParamB
    // bytes. That gives 73 bytes for the first item and 27 for the second.
    const std::size_t first = 4 + 1 + 2 + 11 + 2 + 22 + 7 + 1 + 16 + 7; // N + M + C + 24
    const std::size_t second = 4 + 1 + 2 + 3 + 2 + 0 + 7 + 1 + 0 + 7;
    // The section length follows the count byte as a little-endian field. Only its low two bytes
    // are compared, which is enough because 73 + 27 = 100.
    EXPECT_EQ(bytes[1] | (bytes[2] << 8), static_cast<int>(first + second));
    EXPECT_EQ(bytes[5 + 4], 16); // the code after the four unread bytes
    EXPECT_EQ(bytes[5 + 5], 11); // the name's length

    const Result<ScanConfiguration> parsed = parseScanConfiguration(bytes);
    ASSERT_TRUE(parsed) << parsed.error();
    const ScanConfiguration expected = sample();
    // All five lists are compared, the empty one too. The size is asserted first so the item loop
    // cannot index past the parsed list.
    for (std::size_t mode = 0; mode < 5; ++mode) {
        ASSERT_EQ(parsed->lists[mode].size(), expected.lists[mode].size()) << mode;
        for (std::size_t i = 0; i < expected.lists[mode].size(); ++i)
            expectSame(parsed->lists[mode][i], expected.lists[mode][i]);
    }
}

TEST(ScanConfiguration, BrokenFilesAreRefusedWithThePlace)
{
    const Bytes good = serializeScanConfiguration(sample());
    struct Case {
        const char* what;
        std::function<Bytes()> bytes;
        const char* says;
    };
    // The first section's stated length, 100 for the sample. The one-byte-shorter case starts from
    // it.
    const std::size_t firstLength = good[1] | (good[2] << 8);
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }, "the file is empty."},
        {"cut in the fourth section's head", [&] {
             Bytes b = good;
             std::size_t at = 0;
             // Each section is a five-byte head plus its stated length, so three hops reach the
             // start of the fourth section (index 3, the 1/2 list). Keeping three bytes past that
             // start cuts its head short.
             for (int s = 0; s < 3; ++s)
                 at += 5 + (b[at + 1] | (b[at + 2] << 8));
             b.resize(at + 3);
             return b;
         },
         "section \"1/2\""},
        {"a section longer than the file", [&] {
             Bytes b = good;
             b[4] = 0x7F; // L of the first section: ~2 GB
             return b;
         },
         "runs past the end of the file"},
        {"a count that cannot fit", [&] {
             Bytes b = good;
             // The first section still states 100 bytes, but its count now claims 200 items, and
             // the refusal must say they do not fit.
             b[0] = 200;
             return b;
         },
         "200 items do not fit"},
        {"a name running past its section", [&] {
             Bytes b = good;
             // The little-endian length 0x00FF makes the name 255 bytes from offset 12, far past
             // the section's end at 5 + 100.
             b[5 + 5] = 0xFF; // the first name's length: 255
             b[5 + 6] = 0x00;
             return b;
         },
         "item 1 runs past the end of its section"},
        {"an item beyond the section's length", [&] {
             Bytes b = good;
             // The section says it is one byte shorter: its second item no longer fits.
             const std::size_t length = firstLength - 1;
             b[1] = static_cast<std::uint8_t>(length);
             b[2] = static_cast<std::uint8_t>(length >> 8);
             return b;
         },
         "item 2 runs past the end of its section"},
        {"huge", [] { return Bytes(kMaxScanConfigurationBytes + 1, 0); }, "larger than"},
    };
    // Every case must fail, and its message must contain the expected phrase. The case name labels
    // any failure.
    for (const Case& c : cases) {
        const Result<ScanConfiguration> parsed = parseScanConfiguration(c.bytes());
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_NE(parsed.error().find(c.says), std::string::npos) << c.what << ": " << parsed.error();
    }
}

TEST(ScanConfiguration, AMissingFileIsNotARefusal)
{
    // The process id keeps concurrent runs from sharing a folder.
    const fs::path dir = fs::temp_directory_path() / ("lv_scanfile_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "KVS_Scan.lsc";
    // The file does not exist yet, which must give Missing, not Refused.
    EXPECT_EQ(readScanConfiguration(file).outcome, ScanConfigurationRead::Outcome::Missing);

    // A file too short to hold a section head is Refused. The message must name the path and say
    // the current settings are kept.
    std::ofstream(file, std::ios::binary) << "\x01\x00";
    const ScanConfigurationRead broken = readScanConfiguration(file);
    EXPECT_EQ(broken.outcome, ScanConfigurationRead::Outcome::Refused);
    EXPECT_NE(broken.message.find(file.string()), std::string::npos) << broken.message;
    EXPECT_NE(broken.message.find("kept as they were"), std::string::npos) << broken.message;

    const Bytes good = serializeScanConfiguration(sample());
    // Truncating replaces the broken bytes with a good serialization, which must load with the
    // three 1/4 items.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(good.data()),
                                                                   static_cast<std::streamsize>(good.size()));
    const ScanConfigurationRead read = readScanConfiguration(file);
    ASSERT_EQ(read.outcome, ScanConfigurationRead::Outcome::Loaded) << read.message;
    EXPECT_EQ(read.configuration.lists[2].size(), 3u);
    fs::remove_all(dir);
}

TEST(ScanConfiguration, ModesAndDetection)
{
    // 16 maps to list 0 and 1 to list 4. 3 is no scan mode and gives -1.
    EXPECT_EQ(scanModeIndex(16), 0);
    EXPECT_EQ(scanModeIndex(1), 4);
    EXPECT_EQ(scanModeIndex(3), -1);
    // Intervals are clamped into 3 to 20.
    EXPECT_EQ(ScanDetection::clampInterval(1), 3);
    EXPECT_EQ(ScanDetection::clampInterval(25), 20);

    ScanDetection d;
    // Zero items give no first item and leave detection stopped.
    EXPECT_EQ(d.start(0), std::nullopt);
    EXPECT_FALSE(d.running());
    ASSERT_EQ(d.start(3), 0);
    // Marking item 0 as sent is what lets the next tick advance to item 1.
    d.sent(0);
    EXPECT_EQ(d.tick(), 1);
    // Refused (the screen was busy): the next tick tries item 1 again.
    EXPECT_EQ(d.tick(), 1);
    d.sent(1);
    EXPECT_EQ(d.tick(), 2);
    d.sent(2);
    // After the last item is sent, tick has nothing left and stops detection. position still
    // reports the last item, 2.
    EXPECT_EQ(d.tick(), std::nullopt);
    EXPECT_FALSE(d.running());
    EXPECT_EQ(d.position(), 2);
}
