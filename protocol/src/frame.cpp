#include "protocol/frame.h"

#include "protocol/crc16.h"

#include "protocol/byteorder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lv::protocol {

namespace {

constexpr std::uint8_t kEscapeA = 0xA6; // stands for 0xA5 (then 0x02) and itself (then 0x01)
constexpr std::uint8_t kEscapeB = 0x5B; // stands for 0x5A (then 0x02) and itself (then 0x01)

// Byte k of the input in memory order is bits 8k..8k+7 of the loaded word
// only on little-endian machines; elsewhere every byte takes the slow path.
constexpr bool kWordScan = std::endian::native == std::endian::little;

// Scanning a block of input for bytes that need attention: sixteen at a time
// where SSE2 is there (every x86-64), eight with plain integers elsewhere.
// The result has one bit per byte, bit k for byte k, or is 0 when none needs it.
#if defined(__SSE2__)
constexpr std::size_t kScanWidth = 16;
using ScanMask = std::uint32_t;

template <std::uint8_t... Bs>
inline ScanMask scanBlock(const std::uint8_t* p, std::uint8_t* copyTo)
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(copyTo), block);
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(Bs))))), ...);
    return static_cast<ScanMask>(_mm_movemask_epi8(hits));
}
inline std::size_t firstMarked(ScanMask mask) { return static_cast<std::size_t>(std::countr_zero(mask)); }
#else
constexpr std::size_t kScanWidth = 8;
using ScanMask = std::uint64_t;

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// The high bit of every byte of word that equals b, and no other bit.
inline std::uint64_t bytesEqual(std::uint64_t word, std::uint8_t b)
{
    const std::uint64_t x = word ^ (kOnes * b);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

inline std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

template <std::uint8_t... Bs>
inline ScanMask scanBlock(const std::uint8_t* p, std::uint8_t* copyTo)
{
    const std::uint64_t word = load64(p);
    std::memcpy(copyTo, p, 8);
    return (bytesEqual(word, Bs) | ...);
}
inline std::size_t firstMarked(ScanMask mask) { return static_cast<std::size_t>(std::countr_zero(mask)) / 8; }
#endif

inline std::uint8_t* stuffByte(std::uint8_t b, std::uint8_t* out)
{
    switch (b) {
    case kFrameStart: *out++ = kEscapeA; *out++ = 0x02; break;
    case kEscapeA:    *out++ = kEscapeA; *out++ = 0x01; break;
    case kFrameEnd:   *out++ = kEscapeB; *out++ = 0x02; break;
    case kEscapeB:    *out++ = kEscapeB; *out++ = 0x01; break;
    default:          *out++ = b; break;
    }
    return out;
}

// Writes the stuffed form of n bytes to out and returns the end. out must
// have room for the whole stuffed output of what follows, as PackFrame's
// buffer has. Most bytes need no escape: a block at a time is copied up to
// the first one that does. The block store may run past the bytes that
// count, but never past the output still to come.
std::uint8_t* stuff(const std::uint8_t* in, std::size_t n, std::uint8_t* out)
{
    std::size_t i = 0;
    while (kWordScan && n - i >= kScanWidth) {
        const ScanMask marked = scanBlock<kFrameStart, kEscapeA, kFrameEnd, kEscapeB>(in + i, out);
        if (!marked) {
            out += kScanWidth;
            i += kScanWidth;
            continue;
        }
        const std::size_t k = firstMarked(marked);
        out = stuffByte(in[i + k], out + k);
        i += k + 1;
    }
    for (; i < n; ++i)
        out = stuffByte(in[i], out);
    return out;
}

// The inverse, into out (room for n). False for an escape byte followed by
// anything but 0x01 or 0x02: no controller sends that, so the frame is broken.
// An escape byte in the very last position is kept as it is. The output never
// runs ahead of the input, so the block store stays inside out.
bool unstuff(const std::uint8_t* in, std::size_t n, Bytes& out)
{
    out.resize(n);
    std::uint8_t* o = out.data();
    std::size_t i = 0;
    while (i < n) {
        if (kWordScan && n - i >= kScanWidth) {
            const ScanMask marked = scanBlock<kEscapeA, kEscapeB>(in + i, o);
            if (!marked) {
                o += kScanWidth;
                i += kScanWidth;
                continue;
            }
            const std::size_t k = firstMarked(marked);
            o += k;
            i += k;
        }
        const std::uint8_t b = in[i];
        if ((b == kEscapeA || b == kEscapeB) && i + 1 < n) {
            const std::uint8_t code = in[i + 1];
            if (code == 0x02)
                *o++ = b == kEscapeA ? kFrameStart : kFrameEnd;
            else if (code == 0x01)
                *o++ = b;
            else
                return false;
            i += 2;
        } else {
            *o++ = b;
            ++i;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

const std::uint8_t* findLast(const std::uint8_t* data, std::size_t n, std::uint8_t b)
{
#if defined(__GLIBC__)
    return static_cast<const std::uint8_t*>(::memrchr(data, b, n));
#else
    for (std::size_t i = n; i-- > 0;)
        if (data[i] == b)
            return data + i;
    return nullptr;
#endif
}

std::array<std::uint8_t, kHeaderLength> headerBytes(const tagFrameHead& head, std::size_t payloadLength)
{
    std::array<std::uint8_t, kHeaderLength> h{};
    h[0] = static_cast<std::uint8_t>(head.DstAddr);
    h[1] = static_cast<std::uint8_t>(head.DstAddr >> 8);
    h[2] = static_cast<std::uint8_t>(head.SrcAddr);
    h[3] = static_cast<std::uint8_t>(head.SrcAddr >> 8);
    // bytes 4-9 stay zero
    h[10] = static_cast<std::uint8_t>(head.DeviceType);
    h[11] = static_cast<std::uint8_t>(head.ProtocolVer);
    h[12] = static_cast<std::uint8_t>(payloadLength);
    h[13] = static_cast<std::uint8_t>(payloadLength >> 8);
    return h;
}

} // namespace

Bytes BuildFrame(const tagFrameHead& head, ByteView payload)
{
    const auto header = headerBytes(head, payload.size());
    Bytes body(kHeaderLength + payload.size() + kCrcLength);
    std::memcpy(body.data(), header.data(), kHeaderLength);
    if (!payload.empty())
        std::memcpy(body.data() + kHeaderLength, payload.data(), payload.size());
    const std::uint16_t crc = CalcCRC16(body.data(), kHeaderLength + payload.size());
    body[kHeaderLength + payload.size()] = static_cast<std::uint8_t>(crc);
    body[kHeaderLength + payload.size() + 1] = static_cast<std::uint8_t>(crc >> 8);
    return body;
}

Bytes PackFrame(const tagFrameHead& head, ByteView payload)
{
    // Built straight into the output: the body is never held unstuffed.
    const auto header = headerBytes(head, payload.size());
    std::uint16_t crc = CalcCRC16(header.data(), header.size());
    crc = CalcCRC16(payload.data(), payload.size(), crc);
    const std::uint8_t crcBytes[kCrcLength] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)};

    Bytes out(kPreambleLength + 2 * (kHeaderLength + payload.size() + kCrcLength) + 1);
    std::uint8_t* o = out.data();
    std::memset(o, kFrameStart, kPreambleLength);
    o += kPreambleLength;
    o = stuff(header.data(), header.size(), o);
    o = stuff(payload.data(), payload.size(), o);
    o = stuff(crcBytes, kCrcLength, o);
    *o++ = kFrameEnd;
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

Bytes PackBody(ByteView body)
{
    Bytes out(kPreambleLength + 2 * body.size() + 1);
    std::uint8_t* o = out.data();
    std::memset(o, kFrameStart, kPreambleLength);
    o = stuff(body.data(), body.size(), o + kPreambleLength);
    *o++ = kFrameEnd;
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

Bytes UnpackFrame(ByteView received, tagFrameHead& answer, int& result, bool* intact)
{
    if (intact)
        *intact = false;
    if (received.empty()) {
        result = kResultNoAnswer;
        return {};
    }
    // The body runs from after the last 0xA5 (the preamble and any noise
    // before it go) up to the first 0x5A after that. Without such a 0x5A the
    // frame was cut short, even when a stray 0x5A came before the preamble.
    const std::uint8_t* last = findLast(received.data(), received.size(), kFrameStart);
    if (!last) {
        result = kResultBadFrame;
        return {};
    }
    const std::uint8_t* begin = last + 1;
    const std::uint8_t* end = received.data() + received.size();
    const auto* terminator = static_cast<const std::uint8_t*>(std::memchr(begin, kFrameEnd, static_cast<std::size_t>(end - begin)));
    if (!terminator) {
        result = kResultBadFrame;
        return {};
    }
    Bytes body;
    if (!unstuff(begin, static_cast<std::size_t>(terminator - begin), body)) {
        result = kResultBadFrame;
        return {};
    }

    const std::size_t n = body.size();
    const auto le16 = [&body](std::size_t at) { return std::int32_t(body[at]) | std::int32_t(body[at + 1]) << 8; };
    if (n >= 2)
        answer.DstAddr = le16(0);
    if (n >= 4)
        answer.SrcAddr = le16(2);
    if (n >= 10)
        answer.Reserved1 = body[9];
    if (n >= 11)
        answer.DeviceType = body[10];
    if (n >= 12) {
        answer.ProtocolVer = body[11];
        answer.MsgSeq = body[11];
    }
    if (n >= 14)
        answer.DataLen = le16(12);

    if (intact && n >= kHeaderLength + kCrcLength) {
        const auto stored = static_cast<std::uint16_t>(le16(n - 2));
        *intact = static_cast<std::size_t>(le16(12)) == n - kHeaderLength - kCrcLength
            && CalcCRC16(body.data(), n - kCrcLength) == stored;
    }

    result = kResultAccepted;
    if (n > kHeaderLength)
        body.erase(body.begin(), body.begin() + kHeaderLength);
    return body;
}

int GetAnswerStatus(std::uint16_t command, ByteView payload)
{
    if (payload.size() < 5)
        return kStatusShortAnswer;
    if (payload[0] == (command >> 8) && payload[1] == (command & 0xFF))
        return payload[2];
    if (payload[0] == 0xA0 && payload[1] == 0x01)
        return payload[2];
    return 0;
}

PasswordBytes ScramblePasswordAnsi(std::string_view ansi)
{
    PasswordBytes out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t b = i < ansi.size() ? static_cast<std::uint8_t>(ansi[i]) : kPasswordPadByte;
        out[i] = b ^ kPasswordKey[i];
    }
    return out;
}

} // namespace lv::protocol
