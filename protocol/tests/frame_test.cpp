/*
 * Checks the frame layer against fixed bytes and worked cases. CalcCRC16 is compared with a
 * bit-by-bit reference. BuildFrame is checked for its 14-byte header, payload and little-endian
 * CRC, and PackFrame for its preamble, escaping and end byte. UnpackFrame must recover payload and
 * header from clean, noisy, cut and corrupted input, and the answer-status and password helpers
 * are checked too. Round trips tie the pieces together: PackFrame must equal PackBody applied to
 * BuildFrame's body, and UnpackFrame must return that body after its header.
 */
#include "protocol/crc16.h"
#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace lv::protocol;

namespace {

// Bit by bit, straight from the polynomial: what the table-driven CRC must equal.
std::uint16_t referenceCrc(const Bytes& data)
{
    // Starting from zero and returning the register unchanged at the end, an empty input yields 0,
    // which CheckValueAndTable expects of CalcCRC16 as well.
    std::uint16_t crc = 0;
    for (std::uint8_t b : data) {
        // Bits go least significant first. The byte is XORed into the low end, then each of eight
        // right shifts drops one bit and folds in 0xA001 when that bit was 1. For the single byte
        // 0x01 every dropped bit is 1, and the eight steps run 0xA001, 0xF001, 0xD801, 0xCC01,
        // 0xC601, 0xC301, 0xC181, 0xC0C1, which is the entry checked below.
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// Copies exactly the characters of the view; no terminating zero is added.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Joins the parts in order; used to surround a frame with noise or to put two frames back to back.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The eight 0xA5 bytes PackFrame puts in front of every body, and the count bodyIsClean skips.
const Bytes kPreamble(8, 0xA5);

// Each address gets different high and low bytes, so the order BuildFrame writes them in shows:
// DstAddr 0x0102 goes out as 02 01.
tagFrameHead requestHead()
{
    tagFrameHead h;
    h.DstAddr = 0x0102;
    h.SrcAddr = 0x0304;
    h.DeviceType = 0x51;
    h.ProtocolVer = 0;
    return h;
}

// An answer header the caller starts with, so that untouched fields show.
tagFrameHead sentinelHead()
{
    tagFrameHead h;
    // -7 lies outside 0 to 0xFFFF, the range a byte or byte pair can decode to, so a field still
    // at -7 was never written.
    h.DstAddr = h.SrcAddr = h.ProtocolVer = h.ProtecolType = h.DeviceType = h.PHYType = -7;
    h.Reserved1 = h.MsgSeq = h.Reserved2 = h.DataLen = -7;
    return h;
}

// True when, past the preamble, no 0xA5 or 0x5A appears before the last byte and that last byte is
// 0x5A. This means escaping left no start or end marker inside the body. The leaders 0xA6 and 0x5B
// may still appear, since the escapes use them.
bool bodyIsClean(const Bytes& frame)
{
    for (std::size_t i = 8; i + 1 < frame.size(); ++i)
        if (frame[i] == 0xA5 || frame[i] == 0x5A)
            return false;
    return frame.back() == 0x5A;
}

} // namespace

TEST(Crc16, CheckValueAndTable)
{
    // "123456789" is the usual CRC check string, and 0xBB3D is its value for this zero-start CRC
    // with the reflected polynomial 0xA001.
    EXPECT_EQ(CalcCRC16(bytesOf("123456789")), 0xBB3D);
    EXPECT_EQ(CalcCRC16(Bytes{}), 0x0000);
    EXPECT_EQ(CalcCRC16(Bytes{0x01}), 0xC0C1);
    EXPECT_EQ(CalcCRC16(Bytes{0x02}), 0xC181);
    // With a zero start the CRC is linear over XOR. So the entry for 0x03 is the entries for 0x01
    // and 0x02 combined: 0xC0C1 ^ 0xC181 = 0x0140.
    EXPECT_EQ(CalcCRC16(Bytes{0x03}), 0x0140);
}

TEST(Crc16, MatchesBitwiseAtEveryLengthAndSplit)
{
    // Long enough for every path: single bytes, eight-byte steps, and the
    // sixteen-byte folding with every tail length.
    std::mt19937 rng(7);
    // Lengths run from 0 to 139 one by one, then 140, 153 and on in steps of 13 up to 296. The
    // data comes from the fixed seed 7, so a failing length repeats on every run.
    for (std::size_t n = 0; n < 300; n += (n < 140 ? 1 : 13)) {
        Bytes data(n);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
        const std::uint16_t expected = referenceCrc(data);
        EXPECT_EQ(CalcCRC16(data), expected) << n;
        // The running value carries across pieces.
        const std::size_t cut = n / 3;
        // The third argument is the running value to continue from. The CRC of the first third,
        // fed back in for the rest, must give the CRC of the whole. For n = 100 the pieces are 33
        // and 67 bytes; for n below 3 the first piece is empty and its CRC is 0.
        EXPECT_EQ(CalcCRC16(data.data() + cut, n - cut, CalcCRC16(data.data(), cut)), expected) << n;
    }
}

TEST(BuildFrame, HeaderLayoutAndCrc)
{
    tagFrameHead h = requestHead();
    h.DeviceType = 0xFFFE; // goes out as its low byte
    h.ProtocolVer = 4;
    h.MsgSeq = 99;         // never sent
    h.DataLen = 77;        // never sent: the length field is the payload's
    const Bytes body = BuildFrame(h, Bytes{0xA2, 0x00, 0x01, 0x00, 0x00});
    // The header is 14 bytes: DstAddr and SrcAddr low byte first, six zero bytes, the low byte of
    // DeviceType, ProtocolVer, then the payload length 5 as 05 00.
    const Bytes head = {0x02, 0x01, 0x04, 0x03, 0, 0, 0, 0, 0, 0, 0xFE, 0x04, 0x05, 0x00};
    // 14 header bytes, 5 payload bytes and a 2-byte CRC make 21.
    ASSERT_EQ(body.size(), 14u + 5 + 2);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 14), head);
    // The CRC covers header and payload, everything but itself, and is stored low byte first.
    const std::uint16_t crc = CalcCRC16(body.data(), body.size() - 2);
    EXPECT_EQ(body[19], crc & 0xFF);
    EXPECT_EQ(body[20], crc >> 8);
}

TEST(PackFrame, EmptyPayloadIs25BytesWithZeroLength)
{
    const Bytes frame = PackFrame(tagFrameHead{}, {});
    const Bytes body = BuildFrame(tagFrameHead{}, {});
    // With no payload the body is only header and CRC: 14 + 2 = 16 bytes.
    ASSERT_EQ(body.size(), 16u);
    ASSERT_TRUE(bodyIsClean(frame));
    // 25 is 8 preamble bytes, 16 body bytes and 1 end byte. Each escaped byte would add one more.
    ASSERT_EQ(frame.size(), 25u) << "no byte of this header or its CRC needs an escape";
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 8), kPreamble);
    // The length field sits at body bytes 12 and 13, behind the 8-byte preamble, and reads 0 for
    // an empty payload.
    EXPECT_EQ(frame[8 + 12], 0);
    EXPECT_EQ(frame[8 + 13], 0);
}

TEST(PackFrame, EscapesEachReservedByte)
{
    struct Case {
        std::uint8_t byte;
        Bytes sent;
    };
    // Each reserved byte goes out as a pair. 0xA5 and 0x5A become the next value up followed by
    // 0x02, and the leaders 0xA6 and 0x5B become themselves followed by 0x01. Other bytes, here
    // 0x00 and 0xA4, are sent as they are.
    const Case cases[] = {
        {0xA5, {0xA6, 0x02}}, {0xA6, {0xA6, 0x01}}, {0x5A, {0x5B, 0x02}}, {0x5B, {0x5B, 0x01}}, {0x00, {0x00}}, {0xA4, {0xA4}},
    };
    for (const Case& c : cases) {
        // Offset 22 is the 8 preamble bytes plus the 14 header bytes.
        const Bytes frame = PackFrame(tagFrameHead{}, Bytes{c.byte});
        // The payload byte sits right after the 14 header bytes, none of which
        // need an escape with the default header.
        EXPECT_EQ(Bytes(frame.begin() + 22, frame.begin() + 22 + static_cast<long>(c.sent.size())), c.sent)
            << int(c.byte);
        EXPECT_TRUE(bodyIsClean(frame));
    }
}

TEST(PackFrame, CrcLowByte0x5AIsSentEscaped)
{
    // Find a two-byte payload whose CRC's low byte is 0x5A.
    const auto plain = [](std::uint8_t x) { return x != 0xA5 && x != 0xA6 && x != 0x5A && x != 0x5B; };
    // Tries all 65536 two-byte payloads. The body is 18 bytes, so the CRC sits at 16 (low) and 17
    // (high). A payload is kept only if the CRC low byte is 0x5A while the two payload bytes and
    // the CRC high byte need no escape, so the one escape in the body is the CRC's.
    for (int v = 0; v < 0x10000; ++v) {
        const Bytes payload{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        const Bytes body = BuildFrame(tagFrameHead{}, payload);
        if (body[16] != 0x5A || !plain(body[14]) || !plain(body[15]) || !plain(body[17]))
            continue;
        const Bytes frame = PackFrame(tagFrameHead{}, payload);
        // Body byte 16 lands at frame offset 24 and goes out as 0x5B 0x02.
        EXPECT_EQ(frame[8 + 16], 0x5B);
        EXPECT_EQ(frame[8 + 17], 0x02);
        // 8 preamble bytes + 18 body bytes + 1 extra byte for the escape + 1 end byte = 28.
        EXPECT_EQ(frame.size(), 8u + 18 + 1 + 1);
        return;
    }
    FAIL() << "no payload gives that CRC";
}

// Every body position that can carry a reserved byte gets each of them in
// turn: the header fields that are sent, every payload byte, and both CRC
// bytes (reached by choosing the last payload byte).
TEST(PackFrame, RoundTripsWithAnEscapeAtEveryPosition)
{
    // The four bytes the escaping rewrites.
    const std::uint8_t specials[] = {0xA5, 0xA6, 0x5A, 0x5B};
    const auto check = [](const tagFrameHead& h, const Bytes& payload, const std::string& what) {
        const Bytes frame = PackFrame(h, payload);
        ASSERT_TRUE(bodyIsClean(frame)) << what;
        tagFrameHead answer = sentinelHead();
        int result = -1;
        bool intact = false;
        const Bytes got = UnpackFrame(frame, answer, result, &intact);
        ASSERT_EQ(result, kResultAccepted) << what;
        EXPECT_TRUE(intact) << what;
        const Bytes body = BuildFrame(h, payload);
        EXPECT_EQ(got, Bytes(body.begin() + 14, body.end())) << what << ": the payload with its CRC behind";
        // PackFrame is BuildFrame followed by PackBody, so escaping the built body must give the
        // same frame byte for byte.
        EXPECT_EQ(PackBody(body), frame) << what << ": the body packed as it is";
        // Addresses come back as the 16 bits that were sent, DeviceType and ProtocolVer as their
        // low 8 bits.
        EXPECT_EQ(answer.DstAddr, h.DstAddr & 0xFFFF) << what;
        EXPECT_EQ(answer.SrcAddr, h.SrcAddr & 0xFFFF) << what;
        EXPECT_EQ(answer.DeviceType, h.DeviceType & 0xFF) << what;
        EXPECT_EQ(answer.ProtocolVer, h.ProtocolVer & 0xFF) << what;
        // MsgSeq is filled from the same body byte 11 as ProtocolVer, since MsgSeq itself is never
        // sent.
        EXPECT_EQ(answer.MsgSeq, h.ProtocolVer & 0xFF) << what;
        // DataLen comes from the length field, that is the payload size, not from the request
        // header's DataLen.
        EXPECT_EQ(answer.DataLen, static_cast<int>(payload.size())) << what;
        // Reserved1 is read from body byte 9, which the headers built here carry as 0.
        EXPECT_EQ(answer.Reserved1, 0) << what;
        EXPECT_EQ(answer.ProtecolType, -7) << what << ": never carried, left as it was";
    };

    for (std::uint8_t s : specials) {
        const std::string tag = "byte " + std::to_string(s);
        // Cases 0 to 5 place the reserved byte in the low or high byte of DstAddr and of SrcAddr,
        // in DeviceType and in ProtocolVer.
        for (int field = 0; field < 6; ++field) {
            tagFrameHead h = requestHead();
            switch (field) {
            case 0: h.DstAddr = s; break;
            // 0xA5 << 8 = 0xA500, sent as 00 A5, so the escape lands on the second address byte.
            case 1: h.DstAddr = s << 8; break;
            case 2: h.SrcAddr = s; break;
            case 3: h.SrcAddr = s << 8; break;
            case 4: h.DeviceType = s; break;
            case 5: h.ProtocolVer = s; break;
            }
            check(h, Bytes{0xA2, 0x80, 0x00, 0x11, 0x22}, tag + " header field " + std::to_string(field));
        }
        // The length field itself: 0xA5 or 0x5A bytes of payload and so on.
        check(requestHead(), Bytes(s, 0x33), tag + " length low byte");

        for (std::size_t at = 0; at < 12; ++at) {
            // The filler 0x40 needs no escape, so the byte at position at is the only reserved one
            // in the payload.
            Bytes payload(12, 0x40);
            payload[at] = s;
            check(requestHead(), payload, tag + " payload byte " + std::to_string(at));
        }
        for (int crcByte = 0; crcByte < 2; ++crcByte) {
            bool found = false;
            // Searches the last two payload bytes until the chosen CRC byte equals the reserved
            // byte, stopping at the first hit. In the 19-byte body (14 + 3 + 2) the CRC low byte
            // is at 17 and the high byte at 18.
            for (int last = 0; last < 0x10000 && !found; ++last) {
                const Bytes payload{0x10, static_cast<std::uint8_t>(last >> 8), static_cast<std::uint8_t>(last)};
                const Bytes body = BuildFrame(requestHead(), payload);
                if (body[body.size() - 2 + static_cast<std::size_t>(crcByte)] == s) {
                    found = true;
                    check(requestHead(), payload, tag + " CRC byte " + std::to_string(crcByte));
                }
            }
            // Fails if no payload in the searched range gives that CRC byte.
            EXPECT_TRUE(found) << tag << " CRC byte " << crcByte;
        }
    }
}

TEST(UnpackFrame, NoiseAroundAFrameIsDropped)
{
    // The payload holds 0x5A and 0xA5 itself, so the frame carries its own escapes. The noise puts
    // both markers before the frame and a 0x5A after it.
    const Bytes payload = {0xA1, 0x86, 0x00, 0x5A, 0xA5, 0x07};
    const Bytes frame = PackFrame(requestHead(), payload);
    const Bytes noisy = concat({{0x00, 0x5A, 0x13, 0xA5, 0x77}, frame, {0x11, 0x5A, 0x99}});
    tagFrameHead clean{}, dirty{};
    int r1 = -1, r2 = -1;
    const Bytes a = UnpackFrame(frame, clean, r1);
    const Bytes b = UnpackFrame(noisy, dirty, r2);
    EXPECT_EQ(r1, kResultAccepted);
    EXPECT_EQ(r2, kResultAccepted);
    // Payload and header match with and without noise, so bytes before the frame's preamble and
    // after its end byte change nothing.
    EXPECT_EQ(a, b);
    EXPECT_EQ(clean, dirty);
    // The first six bytes are the payload; the CRC follows.
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 6), payload);
}

TEST(UnpackFrame, TwoFramesGiveTheLater)
{
    tagFrameHead first = requestHead(), second = requestHead();
    second.SrcAddr = 9;
    // Two whole frames back to back that differ in SrcAddr and payload; the result must come from
    // the second.
    const Bytes both = concat({PackFrame(first, Bytes{1, 1, 1, 1, 1}), PackFrame(second, Bytes{2, 2, 2, 2, 2})});
    tagFrameHead answer{};
    int result = -1;
    const Bytes got = UnpackFrame(both, answer, result);
    EXPECT_EQ(result, kResultAccepted);
    EXPECT_EQ(answer.SrcAddr, 9);
    EXPECT_EQ(got[0], 2);
}

TEST(UnpackFrame, ShortAndBrokenBodies)
{
    struct Case {
        const char* what;
        Bytes received;
        int result;
        Bytes payload;
    };
    // A 14-byte body with no reserved bytes. A body exactly as long as the header is returned as
    // it is, with nothing split off as CRC.
    const Bytes body14 = {0x01, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0x09, 0x52, 0x04, 0x00, 0x00};
    const Case cases[] = {
        {"nothing received", {}, kResultNoAnswer, {}},
        {"no 0xA5", {0x01, 0x02, 0x5A}, kResultBadFrame, {}},
        {"no 0x5A", {0xA5, 0x01, 0x02}, kResultBadFrame, {}},
        {"0x5A only before the preamble: cut short", {0x5A, 0xA5, 0xA5, 0x01, 0x02}, kResultBadFrame, {}},
        {"escape followed by 0x03", {0xA5, 0x01, 0xA6, 0x03, 0x02, 0x5A}, kResultBadFrame, {}},
        {"escape followed by 0x00", {0xA5, 0x01, 0x5B, 0x00, 0x5A}, kResultBadFrame, {}},
        {"empty body", {0xA5, 0x5A}, kResultAccepted, {}},
        {"lone 0xA6 at the end", {0xA5, 0x01, 0xA6, 0x5A}, kResultAccepted, {0x01, 0xA6}},
        {"lone 0x5B at the end", {0xA5, 0x01, 0x5B, 0x5A}, kResultAccepted, {0x01, 0x5B}},
        {"body of 14 bytes is handed back whole", concat({{0xA5}, body14, {0x5A}}), kResultAccepted, body14},
    };
    // A single 0xA5 is enough as a start. An escape leader followed by 0x03 or 0x00 breaks the
    // frame, while a leader just before the end byte is kept as a plain byte.
    for (const Case& c : cases) {
        tagFrameHead answer = sentinelHead();
        int result = -1;
        const Bytes got = UnpackFrame(c.received, answer, result);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(got, c.payload) << c.what;
        if (c.result != kResultAccepted) {
            EXPECT_EQ(answer, sentinelHead()) << c.what << ": a broken frame leaves the header alone";
        }
    }
}

TEST(UnpackFrame, FillsOnlyTheFieldsTheBodyHolds)
{
    // Unstuffed body bytes 0..13: DstAddr 0x0201, SrcAddr 0x0403, byte 9 0x09,
    // DeviceType 0x52, ProtocolVer 4, length 0x0706.
    const Bytes full = {0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0, 0, 0x09, 0x52, 0x04, 0x06, 0x07};
    struct Expect {
        std::size_t length;
        int dst, src, reserved1, device, version, dataLen;
    };
    const int u = -7; // untouched
    // Bodies are cut to 1 to 14 bytes, and a field is written only once all its bytes are present.
    // DstAddr needs 2 bytes, SrcAddr 4, Reserved1 (byte 9) 10, DeviceType 11, and ProtocolVer and
    // MsgSeq 12. DataLen needs both bytes 12 and 13, so at 13 it stays at -7.
    const Expect cases[] = {
        {1, u, u, u, u, u, u},
        {2, 0x0201, u, u, u, u, u},
        {3, 0x0201, u, u, u, u, u},
        {4, 0x0201, 0x0403, u, u, u, u},
        {10, 0x0201, 0x0403, 0x09, u, u, u},
        {11, 0x0201, 0x0403, 0x09, 0x52, u, u},
        {12, 0x0201, 0x0403, 0x09, 0x52, 4, u},
        {13, 0x0201, 0x0403, 0x09, 0x52, 4, u},
        {14, 0x0201, 0x0403, 0x09, 0x52, 4, 0x0706},
    };
    for (const Expect& e : cases) {
        const Bytes received = concat({{0xA5}, Bytes(full.begin(), full.begin() + static_cast<long>(e.length)), {0x5A}});
        tagFrameHead a = sentinelHead();
        int result = -1;
        const Bytes got = UnpackFrame(received, a, result);
        EXPECT_EQ(result, kResultAccepted);
        EXPECT_EQ(got.size(), e.length) << "a body of 14 bytes or less is the payload as it is";
        EXPECT_EQ(a.DstAddr, e.dst) << e.length;
        EXPECT_EQ(a.SrcAddr, e.src) << e.length;
        EXPECT_EQ(a.Reserved1, e.reserved1) << e.length;
        EXPECT_EQ(a.DeviceType, e.device) << e.length;
        EXPECT_EQ(a.ProtocolVer, e.version) << e.length;
        EXPECT_EQ(a.MsgSeq, e.version) << e.length;
        EXPECT_EQ(a.DataLen, e.dataLen) << e.length;
        // PHYType has no byte in the body and stays at -7 for every length.
        EXPECT_EQ(a.PHYType, u);
    }
}

TEST(UnpackFrame, AFrameCutAtAnyByteIsNeverAccepted)
{
    // The payload holds all four reserved bytes, so some cuts fall between an escape leader and
    // its second byte.
    const Bytes frame = PackFrame(requestHead(), Bytes{0xA5, 0x5A, 0xA6, 0x5B, 0x00, 0x01, 0x02});
    // Escaping keeps 0x5A out of the body, so every prefix short of the whole frame lacks an end
    // marker. An empty prefix is no answer, any other is a bad frame, and none returns bytes.
    for (std::size_t n = 0; n < frame.size(); ++n) {
        tagFrameHead answer{};
        int result = -1;
        const Bytes got = UnpackFrame(ByteView(frame.data(), n), answer, result);
        EXPECT_EQ(result, n == 0 ? kResultNoAnswer : kResultBadFrame) << n;
        EXPECT_TRUE(got.empty()) << n;
    }
}

TEST(UnpackFrame, IntactOnlyWhenCrcAndLengthMatch)
{
    const Bytes payload = {0xA0, 0x01, 0x00, 0x00, 0x00};
    Bytes body = BuildFrame(requestHead(), payload);
    const auto frameOf = [](const Bytes& b) { return concat({Bytes(8, 0xA5), b, {0x5A}}); }; // no reserved bytes in b
    tagFrameHead answer{};
    int result = -1;
    bool intact = false;
    UnpackFrame(frameOf(body), answer, result, &intact);
    ASSERT_EQ(result, kResultAccepted);
    EXPECT_TRUE(intact);

    Bytes corrupted = body;
    // Flips one bit of the second payload byte and leaves the stored CRC as it was.
    corrupted[15] ^= 0x01;
    UnpackFrame(frameOf(corrupted), answer, result, &intact);
    EXPECT_EQ(result, kResultAccepted) << "a bad CRC is reported beside the result, not instead of it";
    EXPECT_FALSE(intact);

    Bytes wrongLength = body;
    wrongLength.erase(wrongLength.begin() + 14); // one payload byte lost, CRC kept
    UnpackFrame(frameOf(wrongLength), answer, result, &intact);
    // The length field still says 5 while only 4 payload bytes remain, so the frame is not intact.
    EXPECT_FALSE(intact);
}

TEST(GetAnswerStatus, StatusByteByAnswerForm)
{
    struct Case {
        std::uint16_t command;
        Bytes payload;
        int status;
    };
    // Answers shorter than five bytes give 254. The third byte is the status for the general
    // answers A0 00 and A0 01 (the latter for any command) and for the A2 80 data answer to
    // 0xA280. An A2 81 answer to 0xA280 and the A1 06 echo of 0xA106 give 0.
    const Case cases[] = {
        {0xA000, {0xA0, 0x00, 0x03, 0x00}, 254},              // four bytes: too short
        {0xA000, {}, 254},
        {0xA000, {0xA0, 0x00, 0x03, 0x00, 0x00}, 3},          // general answer A0 00
        {0xA280, {0xA0, 0x01, 0x07, 0x00, 0x00}, 7},          // A0 01 answers any command
        {0xA106, {0xA0, 0x01, 0x07, 0x00, 0x00, 0x00}, 7},
        {0xA280, {0xA2, 0x80, 0x15, 0x00, 0x00}, 0x15},       // data answer
        {0xA280, {0xA2, 0x81, 0x15, 0x00, 0x00}, 0},          // some other answer
        {0xA106, {0xA1, 0x06, 0x00, 0x00, 0x00}, 0},          // serial block echo
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAnswerStatus(c.command, c.payload), c.status) << std::hex << c.command;
}

TEST(ScramblePassword, CutPaddedAndXoredWithTheKey)
{
    // Builds the expected bytes: each of the six bytes XORed with the matching byte of
    // kPasswordKey.
    const auto scrambled = [](std::array<std::uint8_t, 6> plain) {
        for (std::size_t i = 0; i < 6; ++i)
            plain[i] ^= kPasswordKey[i];
        return plain;
    };
    // The password is exactly six bytes: longer text is cut after the sixth, shorter text is
    // padded with kPasswordPadByte before scrambling.
    EXPECT_EQ(ScramblePasswordAnsi("123456"), scrambled({'1', '2', '3', '4', '5', '6'}));
    EXPECT_EQ(ScramblePasswordAnsi("12345678"), scrambled({'1', '2', '3', '4', '5', '6'}));
    EXPECT_EQ(ScramblePasswordAnsi("ab"), scrambled({'a', 'b', kPasswordPadByte, kPasswordPadByte, kPasswordPadByte, kPasswordPadByte}));
    EXPECT_EQ(ScramblePasswordAnsi(""), kPasswordKey);
    // Bytes of a double-byte code page go as they are.
    EXPECT_EQ(ScramblePasswordAnsi("\xC3\xDC\xC2\xEB"), scrambled({0xC3, 0xDC, 0xC2, 0xEB, kPasswordPadByte, kPasswordPadByte}));
}
