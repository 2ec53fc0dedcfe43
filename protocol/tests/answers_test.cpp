/*
 * Tests the decoders for controller answer payloads, which always end in the answer's two CRC
 * bytes. Layout 4 places fields two bytes later than layout 0, and any other layout value reads as
 * layout 0. Each decoder returns nothing when a field would run past the end or into the CRC. The
 * file also covers how firmware dates are clamped into range and how ping answers are decoded.
 */
#include "protocol/answers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace lv::protocol;

namespace {

// An answer payload: the given leading bytes, zero-filled to size.
Bytes answer(std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes)
{
    // Bytes not named stay zero, so a test sets only the fields it checks.
    Bytes out(size, 0);
    for (auto [at, value] : bytes)
        out[at] = value;
    return out;
}

} // namespace

TEST(Answers, LengthAnswerByLayout)
{
    // Each payload ends in the answer's two CRC bytes.
    const Bytes old = answer(12, {{0, 0xA1}, {1, 0x8D}, {6, 0x2E}, {7, 0x01}, {9, 0x02}});
    // Layout 0 reads 32 bits from byte 6: 2E 01 00 02 gives 0x0200012E. Cut to 11 bytes, that read
    // would reach byte 9, which is now the CRC's first byte.
    EXPECT_EQ(decodeLengthAnswer(old, 0), 0x0200012Eu);
    EXPECT_EQ(decodeLengthAnswer(Bytes(old.begin(), old.begin() + 11), 0), std::nullopt)
        << "the length would run into the CRC";
    const Bytes newer = answer(14, {{8, 0x10}, {11, 0x01}, {12, 0xEE}, {13, 0xEE}});
    // Layout 4 reads from byte 8: 10 00 00 01 gives 0x01000010. Bytes 12-13 are the CRC.
    EXPECT_EQ(decodeLengthAnswer(newer, 4), 0x01000010u);
    EXPECT_EQ(decodeLengthAnswer(Bytes(newer.begin(), newer.begin() + 13), 4), std::nullopt);
    // Layout 7 reads from byte 6 like layout 0, and bytes 6-9 of this payload are 00 00 10 00.
    EXPECT_EQ(decodeLengthAnswer(newer, 7), 0x00100000u) << "unknown versions read as the older layout";
}

TEST(Answers, FileBlock)
{
    // Older layout: length field (chunk + 3) at 4-5, flag at 6, chunk from 9;
    // the answer's CRC bytes follow the chunk.
    const Bytes old = {0xA1, 0x8E, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 'a', 'b', 'c', 0xC1, 0xC2};
    // A length field of 6 minus 3 gives 3 chunk bytes. The flag at byte 6 is 1, so this is the
    // last block.
    auto block = decodeFileBlockAnswer(old, 0);
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->last);
    EXPECT_EQ(Bytes(block->chunk.begin(), block->chunk.end()), (Bytes{'a', 'b', 'c'}));

    // Everything is two bytes later: the length field 4 at bytes 6-7 gives one chunk byte, the
    // flag at byte 8 is 0, and the chunk starts at byte 11.
    const Bytes newer = {0xA1, 0x87, 0x00, 0, 0, 0, 0x04, 0x00, 0x00, 0, 0, 'z', 0xC1, 0xC2};
    block = decodeFileBlockAnswer(newer, 4);
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->last);
    EXPECT_EQ(Bytes(block->chunk.begin(), block->chunk.end()), (Bytes{'z'}));

    struct Broken {
        const char* what;
        Bytes payload;
    };
    // 0x10 claims 13 chunk bytes where 1 is present. 0x05 claims 2, the second of which is the
    // CRC's first byte.
    const Broken broken[] = {
        {"length field below 3", {0xA1, 0x8E, 0, 0, 0x02, 0x00, 0x01, 0, 0, 0, 0}},
        {"chunk runs past the end", {0xA1, 0x8E, 0, 0, 0x10, 0x00, 0x01, 0, 0, 'a', 0xC1, 0xC2}},
        {"chunk runs into the CRC", {0xA1, 0x8E, 0, 0, 0x05, 0x00, 0x01, 0, 0, 'a', 0xC1, 0xC2}},
        {"too short for the flag", {0xA1, 0x8E, 0, 0, 0x03, 0x00}},
        {"empty", {}},
    };
    for (const Broken& b : broken)
        EXPECT_EQ(decodeFileBlockAnswer(b.payload, 0), std::nullopt) << b.what;
    // A length field of exactly 3 means a zero-length chunk, which still decodes.
    const Bytes empty = {0xA1, 0x8E, 0, 0, 0x03, 0x00, 0x01, 0, 0, 0xC1, 0xC2};
    block = decodeFileBlockAnswer(empty, 0);
    ASSERT_TRUE(block) << "an empty last block is fine";
    EXPECT_TRUE(block->chunk.empty());
}

TEST(Answers, FreeStorageIsReadBeforeTheCrc)
{
    // The payload as UnpackFrame hands it over: the answer's content, then its
    // two CRC bytes (0xEE 0xEE here), which are never part of the count.
    struct Case {
        std::size_t size; // with the CRC
        int layout;
        std::optional<std::uint32_t> blocks;
    };
    // The content length picks the field width: layout 0 with 12 content bytes reads 16 bits at
    // 10, and with 14 reads 32 bits. Layout 4 needs two more in each case. Any other size gives
    // nothing.
    const Case cases[] = {
        {14, 0, 0x012C},     // 12 content bytes: 16 bits at 10
        {16, 4, 0x012C},     // 14 content bytes: 16 bits at 12
        {16, 0, 0x1234012C}, // 14 content bytes: 32 bits at 10
        {18, 4, 0x1234012C}, // 16 content bytes: 32 bits at 12
        {13, 0, std::nullopt}, {15, 0, std::nullopt}, {18, 0, std::nullopt},
        {14, 4, std::nullopt}, {17, 4, std::nullopt}, {20, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::size_t at = c.layout == 4 ? 12 : 10;
        Bytes p(c.size, 0);
        // The four value bytes are written only where they fit. In the 14-byte case, bytes 12-13
        // are then overwritten by the CRC, leaving 2C 01, which reads as 0x012C.
        if (at + 4 <= c.size) {
            p[at] = 0x2C;
            p[at + 1] = 0x01;
            p[at + 2] = 0x34;
            p[at + 3] = 0x12;
        }
        p[c.size - 2] = p[c.size - 1] = 0xEE;
        EXPECT_EQ(decodeFreeStorageAnswer(p, c.layout), c.blocks) << c.size << " bytes, layout " << c.layout;
    }
}

TEST(Answers, IdentityAsHex)
{
    // Layout 0 turns the eight bytes from offset 6 into uppercase hex. Layout 4 starts at 8, where
    // eight bytes would overlap the CRC at 14-15.
    const Bytes old = {0xA2, 0x8A, 0, 0, 0, 0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xC1, 0xC2};
    EXPECT_EQ(decodeIdentityAnswer(old, 0), "0123456789ABCDEF");
    EXPECT_EQ(decodeIdentityAnswer(old, 4), std::nullopt) << "two bytes short in the newer layout";
    Bytes newer = old;
    newer.insert(newer.begin() + 6, {0xFF, 0xFF});
    EXPECT_EQ(decodeIdentityAnswer(newer, 4), "0123456789ABCDEF");
}

TEST(Answers, FirmwareDate)
{
    struct Case {
        Bytes bytes;
        FirmwareDate date;
    };
    // Year bytes above 50 become 10, so 51 reads as 2010. A month outside 1-12 and a day outside
    // 1-31 each become 1.
    const Case cases[] = {
        {{10, 8, 10}, {2010, 8, 10}},
        {{26, 12, 31}, {2026, 12, 31}},
        {{51, 5, 5}, {2010, 5, 5}},     // beyond 2050
        {{50, 13, 0}, {2050, 1, 1}},    // month and day out of range
        {{11, 0, 32}, {2011, 1, 1}},
        {{}, {2049, 1, 1}},             // missing bytes are '1' (49): no month, no day
        {{12}, {2012, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFirmwareDate(c.bytes), c.date);
    // These two adjacent days place kOldestSupportedFirmware after the first and at or before the
    // second.
    EXPECT_LT(decodeFirmwareDate(Bytes{10, 8, 9}), kOldestSupportedFirmware);
    EXPECT_FALSE(decodeFirmwareDate(Bytes{10, 8, 10}) < kOldestSupportedFirmware);
}

TEST(Answers, Ping)
{
    // Controller type at 8, date bytes at 10-12, reset flag at 18, width as 16 bits low first at
    // 22-23 (00 03 gives 768), height from 24, colour code at 26, and two read-back bytes at 29
    // and 30.
    Bytes p = answer(kPingAnswerLength, {{0, 0xA2}, {1, 0x80}, {2, 0x00}, {8, 0x52}, {10, 12}, {11, 3}, {12, 15},
                                         {18, 1}, {22, 0x00}, {23, 0x03}, {24, 0x40}, {26, 3}, {29, 0x11}, {30, 0x22}});
    const auto ping = decodePingAnswer(p);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->controllerType, 0x52);
    EXPECT_EQ(ping->firmwareDate, (FirmwareDate{2012, 3, 15}));
    EXPECT_EQ(ping->resetFlag, 1);
    EXPECT_EQ(ping->width, 768);
    EXPECT_EQ(ping->height, 64);
    EXPECT_EQ(ping->colorCode, 3);
    EXPECT_EQ(ping->readBack29, 0x11);
    EXPECT_EQ(ping->readBack30, 0x22);
    EXPECT_EQ(ControllerClass(ping->controllerType), 1);
    EXPECT_EQ(ControllerClass(0x51), 0);
    EXPECT_EQ(ControllerClass(0x99), 0);

    // Thirty bytes leave out byte 30, which holds one of the read-back fields.
    EXPECT_EQ(decodePingAnswer(Bytes(p.begin(), p.begin() + 30)), std::nullopt);
    p[1] = 0x81;
    // Byte 1 must be 0x80 for the payload to count as a ping answer.
    EXPECT_EQ(decodePingAnswer(p), std::nullopt) << "not a ping answer";
}
