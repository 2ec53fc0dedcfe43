// A 64 KiB program file sent by the send thread to kvsim: over a pty that
// kvsim slows to 115200 baud, beside the time every frame of the transfer
// takes on such a line in both directions; and through the gateway with no
// chunk pause. What the send thread adds to the wire time is its own cost.
#include "protocol/commands.h"
#include "protocol/crc16.h"
#include "protocol/sendthread.h"

#include "gateway/kvgprs.h"
#include "sim/linkendpoint.h"
#include "sim/responder.h"
#include "sim/virtualcontroller.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace lv;
using namespace lv::protocol;
using namespace std::chrono_literals;

namespace {

constexpr int kBaudRate = 115200;
constexpr std::size_t kFileSize = 64 * 1024;

// Builds a 64 KiB program file: a zero byte, the name P000 in bytes 1 to 4, a repeating filler up
// to the last two bytes, and then a little-endian CRC16 over everything before it, which here is
// the first 65534 bytes.
Bytes programFile()
{
    Bytes file(kFileSize);
    file[0] = 0;
    const char name[] = "P000";
    std::copy(name, name + 4, file.begin() + 1);
    for (std::size_t i = 5; i + 2 < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
    const std::uint16_t crc = CalcCRC16(ByteView(file).first(file.size() - 2));
    file[file.size() - 2] = static_cast<std::uint8_t>(crc);
    file[file.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
    return file;
}

// Addresses device 1 with device type 0x51, the same value that screen() puts in Screen_control.
tagFrameHead head()
{
    tagFrameHead h;
    h.DstAddr = 1;
    h.DeviceType = 0x51;
    return h;
}

// Every request frame of the serial transfer and kvsim's answer to it, on a line of kBaudRate.
std::chrono::microseconds serialWireTime(const Bytes& file)
{
    // This controller is separate from any linked one; it only produces answers so their lengths
    // can be counted. A request that gets no answer adds zero bytes.
    sim::VirtualController controller;
    std::size_t bytes = 0;
    const auto exchange = [&](const Bytes& payload) {
        const Bytes request = PackFrame(head(), payload);
        bytes += request.size() + controller.answer(request).value_or(Bytes{}).size();
    };
    exchange(buildBeginFileWrite("P000", static_cast<std::uint32_t>(file.size())));
    const std::size_t chunk = static_cast<std::size_t>(FileChunkSize(head().DataLen));
    // The block count is rounded up. With a chunk of 1000 bytes, 65536 bytes give 66 blocks, and
    // the last one is flagged final and holds 536 bytes from offset 65000.
    const int n = static_cast<int>((file.size() + chunk - 1) / chunk);
    for (int k = 0; k < n; ++k) {
        const std::size_t at = static_cast<std::size_t>(k) * chunk;
        exchange(buildWriteFileBlock("P000", k == n - 1, k, static_cast<std::uint32_t>(at),
                                     ByteView(file).subspan(at, std::min(chunk, file.size() - at))));
    }
    return sim::wireTime(bytes, kBaudRate);
}

// Makes a scratch folder named after the process id and removes it on destruction. Its
// SysSetup.ini sets nSendUnit=4096 for the sender.
struct Folder {
    Folder()
    {
        path = std::filesystem::temp_directory_path() / ("lv_bench_send_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::ofstream(path / "SysSetup.ini") << "[Com]\nnSendUnit=4096\n";
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

class Quiet : public SendObserver {
public:
    void progress(int, const tagSendStatus&) override {}
};

// One record serves both links: port 7 and the baud rate for serial, and the Gprs fields for the
// gateway. Gprs_id must match the id the linked controller connects with, and Gprs_Unittime 0
// gives the gateway run its name.
doc::Json screen(int sendMode)
{
    doc::Json s;
    s["Screen_SendMode"] = sendMode;
    s["Screen_ReadWaitTimeOut"] = 5;
    s["Screen_control"] = 0x51;
    s["Screen_Width"] = 128;
    s["Screen_Height"] = 32;
    s["Screen_color"] = 1;
    s["Com_port"] = 7;
    s["Com_baudrate"] = kBaudRate;
    s["Gprs_id"] = "KV-GP000001";
    s["Gprs_Unitsize"] = 4096;
    s["Gprs_Unittime"] = 0;
    return s;
}

void sendOnce(benchmark::State& state, const std::string& device, int sendMode)
{
    Folder folder;
    SendEnvironment env;
    env.sysSetupIni = folder.path / "SysSetup.ini";
    // Maps Com_port 7 in the screen record to the given pty path.
    env.portNames.setAlias(7, device);
    Sender sender(env);
    Quiet quiet;
    std::vector<tagSendThread> items(1);
    SendRequest r;
    r.jobCode = job::kFileTransfer;
    r.caption = "Send program data";
    r.payload = programFile();
    r.sendMode = sendMode;
    r.screen = screen(sendMode);
    r.head = head();
    r.observer = &quiet;
    sender.StartSend(r, items);
    // Blocks for up to 120 s, and anything other than state 2 in the single item counts as a
    // failed transfer.
    sender.waitIdle(120s);
    if (items[0].state != 2)
        state.SkipWithError("the transfer failed");
}

void BM_SerialTransfer115200(benchmark::State& state)
{
    sim::VirtualController controller;
    sim::FaultConfig faults;
    faults.baudRate = kBaudRate;
    std::string error;
    // The pty stays open across every iteration. The wire time is computed once, before the loop,
    // and reported as wire_ms beside the measured send.
    auto link = sim::LinkEndpoint::openPty(controller, faults, error);
    if (!link) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto wire = serialWireTime(programFile());
    for (auto _ : state)
        sendOnce(state, link->path(), 0);
    state.counters["wire_ms"] = static_cast<double>(wire.count()) / 1000.0;
}
BENCHMARK(BM_SerialTransfer115200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_GprsTransferNoChunkPause(benchmark::State& state)
{
    // Port 0 lets the gateway choose its port, and kvport() then reports that port to the
    // connecting controller. kvstop() runs on both the failure path and the normal path.
    if (!kvstart("127.0.0.1", 0)) {
        state.SkipWithError("the gateway did not start");
        return;
    }
    sim::ControllerConfig config;
    config.link = sim::LinkKind::Gprs;
    sim::VirtualController controller(config);
    std::string error;
    // An empty device string passed to sendOnce leaves port 7 unmapped, so this run depends on the
    // gateway link and not on a pty.
    auto link = sim::LinkEndpoint::connectGprs(controller, {}, "127.0.0.1", kvport(), "KV-GP000001", error);
    if (!link) {
        state.SkipWithError(error.c_str());
        kvstop();
        return;
    }
    std::this_thread::sleep_for(100ms);
    for (auto _ : state)
        sendOnce(state, "", 1);
    link.reset();
    kvstop();
}
BENCHMARK(BM_GprsTransferNoChunkPause)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
