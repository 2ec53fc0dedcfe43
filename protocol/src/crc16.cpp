#include "protocol/crc16.h"

#include "protocol/byteorder.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LV_CRC_CLMUL 1
#include <immintrin.h>
#endif

namespace lv::protocol {

namespace {

// ---- Table-driven, eight bytes a step ----

// Table k advances the CRC over a byte followed by k zero bytes, which lets
// the loop take eight bytes per step ("slicing by 8"); table 0 is the usual
// one-byte table (0x0000, 0xC0C1, 0xC181, 0x0140, ...).
using Tables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr std::uint16_t kReflectedPoly = 0xA001;

constexpr Tables makeTables()
{
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ kReflectedPoly) : static_cast<std::uint16_t>(crc >> 1);
        t[0][i] = crc;
    }
    for (unsigned i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Tables kTables = makeTables();
static_assert(kTables[0][1] == 0xC0C1 && kTables[0][2] == 0xC181 && kTables[0][3] == 0x0140);

std::uint16_t crcTables(const std::uint8_t* data, std::size_t length, std::uint16_t crc)
{
    const auto& t = kTables;
    while (length >= 8) {
        const unsigned b0 = data[0] ^ (crc & 0xFF);
        const unsigned b1 = data[1] ^ (crc >> 8);
        crc = static_cast<std::uint16_t>(t[7][b0] ^ t[6][b1] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]]
                                         ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
        data += 8;
        length -= 8;
    }
    while (length--)
        crc = static_cast<std::uint16_t>(t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8));
    return crc;
}

#ifdef LV_CRC_CLMUL

// ---- Carry-less multiplication, sixteen bytes a step ----
//
// The CRC of a message M is M(x) * x^16 mod P, so any shorter message that is
// congruent to M mod P has the same CRC. Folding replaces the leading 16-byte
// block A of A||B by A * x^128 mod P added into B, using two 64x64-bit
// carry-less products, until one block is left; the tables finish that block
// and the tail. In the reflected bit order the product comes out one bit
// short, so the constants carry one power of x less: x^191 and x^127.

// x^n mod P, P = x^16 + x^15 + x^2 + 1, coefficient of x^i in bit i.
constexpr std::uint64_t xPowModP(int n)
{
    std::uint32_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x18005;
    }
    return r;
}

constexpr std::uint64_t reflect64(std::uint64_t v)
{
    std::uint64_t r = 0;
    for (int i = 0; i < 64; ++i)
        if (v >> i & 1)
            r |= std::uint64_t{1} << (63 - i);
    return r;
}

constexpr std::uint64_t kFoldHigh = reflect64(xPowModP(191)); // for the first eight bytes of a block
constexpr std::uint64_t kFoldLow = reflect64(xPowModP(127));  // for the last eight
// Four blocks in flight, each folded over the 64 bytes that follow it, keep
// the multiplier busy instead of waiting on one chain of products.
constexpr std::uint64_t kFold4High = reflect64(xPowModP(575));
constexpr std::uint64_t kFold4Low = reflect64(xPowModP(511));

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i acc, __m128i next, __m128i k)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x00), _mm_clmulepi64_si128(acc, k, 0x11)), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i load128(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// length >= 64.
__attribute__((target("pclmul,sse2"))) std::uint16_t crcClmul(const std::uint8_t* data, std::size_t length,
                                                              std::uint16_t crc)
{
    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(kFoldLow), static_cast<long long>(kFoldHigh));
    const __m128i k4 = _mm_set_epi64x(static_cast<long long>(kFold4Low), static_cast<long long>(kFold4High));
    // The running value enters as the first two message bytes would.
    __m128i a0 = _mm_xor_si128(load128(data), _mm_cvtsi32_si128(crc));
    __m128i a1 = load128(data + 16);
    __m128i a2 = load128(data + 32);
    __m128i a3 = load128(data + 48);
    data += 64;
    length -= 64;
    while (length >= 64) {
        a0 = fold(a0, load128(data), k4);
        a1 = fold(a1, load128(data + 16), k4);
        a2 = fold(a2, load128(data + 32), k4);
        a3 = fold(a3, load128(data + 48), k4);
        data += 64;
        length -= 64;
    }
    __m128i acc = fold(fold(fold(a0, a1, k1), a2, k1), a3, k1);
    while (length >= 16) {
        acc = fold(acc, load128(data), k1);
        data += 16;
        length -= 16;
    }
    alignas(16) std::uint8_t block[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), acc);
    return crcTables(data, length, crcTables(block, sizeof block, 0));
}

bool haveClmul()
{
    static const bool have = __builtin_cpu_supports("pclmul");
    return have;
}

#endif

} // namespace

std::uint16_t CalcCRC16(const std::uint8_t* data, std::size_t length, std::uint16_t crc)
{
#ifdef LV_CRC_CLMUL
    // Below a few blocks the set-up costs more than it saves.
    if (length >= 64 && haveClmul())
        return crcClmul(data, length, crc);
#endif
    return crcTables(data, length, crc);
}

void appendCrc(Bytes& out)
{
    putLe16(out, CalcCRC16(out.data(), out.size()));
}

} // namespace lv::protocol
