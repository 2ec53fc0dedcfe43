// Frame packing and unpacking against a plain copy of the same bytes: the
// codec runs once per block of every transfer, so it should stay within a
// small factor of memcpy.
#include "protocol/crc16.h"
#include "protocol/frame.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

using namespace lv::protocol;

namespace {

constexpr std::size_t kPayload = 512;

// A block as a transfer carries it: mostly arbitrary bytes, a few of which
// need an escape (about 4 in 256, as in random data).
Bytes samplePayload()
{
    std::mt19937 rng(512);
    Bytes p(kPayload);
    for (auto& b : p)
        b = static_cast<std::uint8_t>(rng());
    return p;
}

tagFrameHead sampleHead()
{
    tagFrameHead h;
    h.DstAddr = 1;
    h.DeviceType = 0x51;
    return h;
}

void BM_Memcpy512(benchmark::State& state)
{
    const Bytes payload = samplePayload();
    Bytes out(kPayload);
    for (auto _ : state) {
        std::memcpy(out.data(), payload.data(), kPayload);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
}

// The CRC on its own: the part of packing that cannot be a copy.
void BM_CalcCRC16_512(benchmark::State& state)
{
    const Bytes payload = samplePayload();
    for (auto _ : state)
        benchmark::DoNotOptimize(CalcCRC16(payload));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
}

void BM_PackFrame512(benchmark::State& state)
{
    const Bytes payload = samplePayload();
    const tagFrameHead head = sampleHead();
    for (auto _ : state) {
        Bytes frame = PackFrame(head, payload);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
}

void BM_UnpackFrame512(benchmark::State& state)
{
    const Bytes frame = PackFrame(sampleHead(), samplePayload());
    for (auto _ : state) {
        tagFrameHead answer;
        int result = 0;
        Bytes payload = UnpackFrame(frame, answer, result);
        benchmark::DoNotOptimize(payload.data());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
}

} // namespace

BENCHMARK(BM_Memcpy512);
BENCHMARK(BM_CalcCRC16_512);
BENCHMARK(BM_PackFrame512);
BENCHMARK(BM_UnpackFrame512);

BENCHMARK_MAIN();
