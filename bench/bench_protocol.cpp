// Frame packing and unpacking against a plain copy of the same bytes: the
// codec runs once per block of every transfer, so it should stay within a
// small factor of memcpy. And the collecting of an answer from a line that
// chatters, which must grow with what arrives.
#include "protocol/answerframe.h"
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

// A line that chatters: a megabyte of bytes without a frame start, in the
// 4096-byte reads a link makes, then a frame. Each byte is looked at once and
// what is kept stays one frame long, so this grows with the bytes, not with
// their square.
void BM_AnswerCollectorChatter(benchmark::State& state)
{
    Bytes noise(4096);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i % 0xA0);
    const Bytes frame = PackFrame(sampleHead(), samplePayload());
    const std::int64_t pieces = state.range(0);
    for (auto _ : state) {
        AnswerCollector collector;
        for (std::int64_t i = 0; i < pieces; ++i)
            collector.add(noise);
        benchmark::DoNotOptimize(collector.add(frame));
    }
    state.SetBytesProcessed(state.iterations() * (pieces * static_cast<std::int64_t>(noise.size())));
}

} // namespace

BENCHMARK(BM_Memcpy512);
BENCHMARK(BM_CalcCRC16_512);
BENCHMARK(BM_PackFrame512);
BENCHMARK(BM_UnpackFrame512);
BENCHMARK(BM_AnswerCollectorChatter)->Arg(16)->Arg(256);

BENCHMARK_MAIN();
