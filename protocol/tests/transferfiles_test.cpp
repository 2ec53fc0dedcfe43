/*
 * Tests the builders and parsers for file transfer. It checks the byte layout of serial and GPRS
 * begin and block commands, the clamping of chunk sizes, scan and font file images that end in a
 * CRC, directory parsing into 13-byte records, send-info bookkeeping, and the delete plan made by
 * comparing the directory with the files to send. The helpers withCrc, record and programFile
 * build inputs in the layouts the code under test reads.
 */
#include "protocol/commands.h"
#include "protocol/crc16.h"
#include "protocol/transferfiles.h"

#include <gtest/gtest.h>

using namespace lv::protocol;

namespace {

Bytes withCrc(Bytes bytes)
{
    // The CRC is appended low byte first.
    const std::uint16_t crc = CalcCRC16(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

// A directory record: name, unused byte, length, tail.
Bytes record(const char* name, std::uint32_t length, std::array<std::uint8_t, 4> tail)
{
    // Each record is 13 bytes, and the length is stored little-endian, so 5000 becomes 88 13 00
    // 00.
    Bytes r(name, name + 4);
    r.push_back(0xEE);
    for (int i = 0; i < 4; ++i)
        r.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    r.insert(r.end(), tail.begin(), tail.end());
    return r;
}

// A program file of the given size whose name and tail are as given.
tagSendInfo programFile(const char* name, std::size_t size, std::array<std::uint8_t, 4> tail)
{
    // Byte 0 is zero, bytes 1 to 4 hold the name and the last four bytes hold the tail;
    // makeSendInfo reads the name and tail from these positions, as the SendInfo test shows.
    Bytes data(size, 0x11);
    data[0] = 0x00;
    std::copy(name, name + 4, data.begin() + 1);
    std::copy(tail.begin(), tail.end(), data.end() - 4);
    return makeSendInfo(std::move(data), "Send program data");
}

} // namespace

TEST(FileWrite, SerialAndGprsCommands)
{
    struct Case {
        const char* what;
        Bytes built;
        Bytes expected;
    };
    const Bytes chunk = {0xDE, 0xAD, 0xBE};
    // In the serial commands, the 16-bit little-endian length counts everything after it. For the
    // first block that is 4 name bytes, 1 last flag, a 2-byte block number, a 2-byte chunk length,
    // a 4-byte offset (988 as DC 03 00 00) and the 3 chunk bytes, giving 16.
    const Case cases[] = {
        {"serial begin", buildBeginFileWrite("C000", 46),
         {0xA1, 0x05, 0x01, 0x09, 0x00, 0x01, 'C', '0', '0', '0', 46, 0, 0, 0}},
        {"serial block", buildWriteFileBlock("P001", true, 2, 988, chunk),
         {0xA1, 0x06, 0x01, 16, 0x00, 'P', '0', '0', '1', 0x01, 0x02, 0x00, 0x03, 0x00, 0xDC, 0x03, 0x00, 0x00, 0xDE, 0xAD, 0xBE}},
        {"serial block, not last", buildWriteFileBlock("P001", false, 0, 0, {}),
         {0xA1, 0x06, 0x01, 13, 0x00, 'P', '0', '0', '1', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"GPRS begin, file job", buildGprsBeginFileWrite(cmd::kBeginFileWrite, "S000", kFileTypeScan, 0x0102),
         {0xA1, 0x05, 0x0A, 0x00, 'S', '0', '0', '0', 0x02, 0x02, 0x01, 0x00, 0x00, 0x01}},
        {"GPRS begin, program send", buildGprsBeginFileWrite(cmd::kProgramFileWrite, "P000", kFileTypeProgram, 5000),
         {0xA1, 0x10, 0x0A, 0x00, 'P', '0', '0', '0', 0x00, 0x88, 0x13, 0x00, 0x00, 0x01}},
        {"GPRS block, file job", buildGprsWriteFileBlock(cmd::kBeginFileWrite, false, 0x010203, chunk),
         {0xA1, 0x06, 0x08, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00, 0xDE, 0xAD, 0xBE}},
        {"GPRS block, program send, last", buildGprsWriteFileBlock(cmd::kProgramFileWrite, true, 1, chunk),
         {0xA1, 0x11, 0x08, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0xDE, 0xAD, 0xBE}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.what;
    // The serial block command is 18 bytes around its chunk.
    EXPECT_EQ(buildWriteFileBlock("P001", false, 0, 0, Bytes(494)).size(), 512u);
}

TEST(FileWrite, ChunkSizeAlwaysAdvancesAndFits)
{
    // The result is the packet size minus 18, never less than 1 and never more than
    // kMaxFileChunkSize, so every block carries at least one file byte.
    EXPECT_EQ(FileChunkSize(512), 494);
    EXPECT_EQ(FileChunkSize(19), 1);
    EXPECT_EQ(FileChunkSize(18), 1) << "no room for file bytes would never finish a transfer";
    EXPECT_EQ(FileChunkSize(-5), 1);
    EXPECT_EQ(FileChunkSize(1 << 30), kMaxFileChunkSize);
    // The largest chunk still keeps the block within the 16-bit length field.
    EXPECT_LE(buildWriteFileBlock("P001", false, 0, 0, Bytes(static_cast<std::size_t>(kMaxFileChunkSize))).size(), 0xFFFFu);
}

TEST(ScanFile, S000)
{
    tagScreenFlowItem item;
    item.ItemCode = 0x21;
    item.ItemParamA = {1, 2, 3, 4, 5, 6, 7};       // byte 6 is not sent
    item.ItemParamB = {11, 12, 13, 14, 15, 16, 17}; // bytes 5 and 6 are not sent
    item.ItemTableCount = 3;
    item.ItemTable[0] = 0xA0;
    item.ItemTable[1] = 0xA1;
    item.ItemTable[2] = 0xA2;
    item.ItemTable[3] = 0xFF; // beyond the count
    // The length field, 28, is the whole image including the CRC: 9 header bytes, 17 item bytes
    // and 2 CRC bytes. The 4 passed to buildScanFile appears as the byte after the item code.
    const Bytes expected = withCrc({0x02, 'S', '0', '0', '0', 28, 0, 0, 0, 0x21, 0x04, 1, 2, 3, 4, 5, 6, 11, 12, 13, 14,
                                    15, 0x03, 0xA0, 0xA1, 0xA2});
    EXPECT_EQ(buildScanFile(item, 4), expected);
    item.ItemTableCount = 0;
    // With no table entries the image loses 3 bytes: 28 - 3 = 25.
    EXPECT_EQ(buildScanFile(item, 0).size(), 25u);
}

TEST(FontFile, LayoutAndRefusals)
{
    const Bytes font = {0x10, 0x20, 0x30};
    // The name is the type followed by the number as three digits, and the length, 16, covers the
    // whole image including the CRC.
    const Bytes expected = withCrc({0x03, 'O', '0', '0', '2', 16, 0, 0, 0, 16, 12, 0x10, 0x20, 0x30});
    EXPECT_EQ(buildFontFile(font, "O", 2, 16, 12), expected);
    EXPECT_EQ(buildFontFile(font, " O ", 2, 16, 12), expected) << "the type is trimmed";
    const Bytes long_ = buildFontFile(font, "E", 1234, 16, 12);
    EXPECT_EQ(Bytes(long_.begin() + 1, long_.begin() + 5), (Bytes{'E', '1', '2', '3'})) << "first three digits";
    // An empty type, or one that would not make a four-byte name, produces an empty result.
    EXPECT_TRUE(buildFontFile(font, "", 2, 16, 12).empty());
    EXPECT_TRUE(buildFontFile(font, "EO", 2, 16, 12).empty()) << "the name would not be four bytes";

}

TEST(Directory, ParsesWholeRecords)
{
    Bytes listing = record("P000", 5000, {1, 2, 3, 4});
    const Bytes second = record("C000", 46, {9, 8, 7, 6});
    listing.insert(listing.end(), second.begin(), second.end());
    for (std::size_t n : {0u, 12u, 13u, 25u, 26u, 30u}) {
        Bytes cut = listing;
        // Growing to 30 pads with 4 bytes of 0x77, which is still short of a third whole record.
        cut.resize(n, 0x77);
        const auto entries = parseDirectory(cut);
        // Only whole 13-byte records are parsed: 12 gives 0, 25 gives 1, and 30 gives 2.
        ASSERT_EQ(entries.size(), n / 13) << n;
        if (n >= 26) {
            EXPECT_EQ(entries[1].name, "C000");
            EXPECT_EQ(entries[1].length, 46u);
            EXPECT_EQ(entries[1].tail, (std::array<std::uint8_t, 4>{9, 8, 7, 6}));
            EXPECT_EQ(entries[1].marked, 1);
        }
        if (n >= 13) {
            EXPECT_EQ(entries[0].name, "P000");
            EXPECT_EQ(entries[0].length, 5000u);
        }
    }
}

TEST(SendInfo, BlocksNameAndTail)
{
    const tagSendInfo a = programFile("P003", 4096, {1, 2, 3, 4});
    // Files are counted in 4096-byte blocks, rounded up: 4096 is one block and 4097 is two, while
    // an empty file has none.
    EXPECT_EQ(a.length, 4096);
    EXPECT_EQ(a.blockCount, 1);
    EXPECT_EQ(a.fileName, "P003");
    EXPECT_EQ(a.tail, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(a.sendFlag, 1);
    EXPECT_EQ(programFile("P003", 4097, {}).blockCount, 2);
    EXPECT_EQ(makeSendInfo({}, "").blockCount, 0);
}

TEST(DeleteFiles, MatchesDeletesAndCounts)
{
    std::vector<tagReadDir> directory = parseDirectory([] {
        Bytes l;
        for (const Bytes& r : {record("P000", 5000, {1, 1, 1, 1}),   // same as the file to send: kept
                               record("P001", 4096, {2, 2, 2, 2}),   // tail differs: deleted, 1 block
                               record("B000", 4097, {3, 3, 3, 3}),   // not sent any more: 2 blocks
                               record("C000", 0, {0, 0, 0, 0})})     // empty file: 1 block
            l.insert(l.end(), r.begin(), r.end());
        return l;
    }());
    std::vector<tagSendInfo> files = {programFile("P000", 5000, {1, 1, 1, 1}), programFile("P001", 9000, {9, 9, 9, 9})};

    // P000 matches its file in name, length and tail, so it is kept and is not sent. Every other
    // entry is deleted, and an empty file still frees one block.
    const DeleteFilesPlan plan = buildDeleteFiles(directory, files);
    EXPECT_EQ(plan.count, 3);
    // The length, 14, is 2 + 4 × 3, and is followed by the 16-bit count and the four-byte names.
    EXPECT_EQ(plan.payload, (Bytes{0xA1, 0x01, 14, 0x00, 3, 0x00, 'P', '0', '0', '1', 'B', '0', '0', '0', 'C', '0', '0', '0'}));
    EXPECT_EQ(plan.freedBlocks, 1 + 2 + 1);
    // 9000 bytes round up to 3 blocks of 4096.
    EXPECT_EQ(plan.neededBlocks, 3) << "only P001 (9000 bytes) is still sent";
    EXPECT_EQ(files[0].sendFlag, 0);
    EXPECT_EQ(files[1].sendFlag, 1);
    EXPECT_EQ(directory[0].marked, 0);
    EXPECT_EQ(directory[1].marked, 1);
}

TEST(DeleteFiles, EverythingAlreadyThere)
{
    std::vector<tagReadDir> directory = parseDirectory(record("P000", 10, {5, 6, 7, 8}));
    std::vector<tagSendInfo> files = {programFile("P000", 10, {5, 6, 7, 8})};
    const DeleteFilesPlan plan = buildDeleteFiles(directory, files);
    EXPECT_EQ(plan.count, 0);
    EXPECT_EQ(plan.neededBlocks, 0);
    EXPECT_EQ(plan.freedBlocks, 0);
    // With nothing to delete the command still goes out: its length is 2 and its count is 0.
    EXPECT_EQ(plan.payload, (Bytes{0xA1, 0x01, 0x02, 0x00, 0x00, 0x00}));
}

TEST(DeleteFiles, HugeDirectoryStaysWithinOneCommand)
{
    Bytes listing;
    const int entries = kMaxDeletedFiles + 10;
    for (int i = 0; i < entries; ++i) {
        const Bytes r = record("X000", 0xFFFFFFFFu, {});
        listing.insert(listing.end(), r.begin(), r.end());
    }
    std::vector<tagReadDir> directory = parseDirectory(listing);
    std::vector<tagSendInfo> files;
    const DeleteFilesPlan plan = buildDeleteFiles(directory, files);
    // Deletions stop at kMaxDeletedFiles, even though ten more entries qualify.
    EXPECT_EQ(plan.count, kMaxDeletedFiles);
    EXPECT_EQ(plan.payload.size(), 6u + 4u * kMaxDeletedFiles);
    EXPECT_LE(plan.payload.size(), 0xFFFFu);
    EXPECT_EQ(plan.payload[2] | plan.payload[3] << 8, 2 + 4 * kMaxDeletedFiles);
    // Each 0xFFFFFFFF-byte file counts as 1048576 blocks of 4096.
    EXPECT_EQ(plan.freedBlocks, std::int64_t{kMaxDeletedFiles} * 1048576) << "4 GiB files counted without overflow";
}
