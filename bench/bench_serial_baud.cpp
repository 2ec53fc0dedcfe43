// One 512-byte exchange over a serial line at 115200 baud, emulated by kvsim
// on a pty, beside the time its two frames take on the wire (ten bits a
// byte). The difference is what the link adds: polling, opening the port,
// the controller's own work.
#include "protocol/commands.h"
#include "protocol/seriallink.h"
#include "protocol/transferfiles.h"
#include "sim/linkendpoint.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <numeric>
#include <thread>
#include <vector>

using namespace lv::protocol;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kBaud = 115200;
    constexpr int kExchanges = 20;

    lv::sim::VirtualController controller;
    lv::sim::FaultConfig line;
    line.baudRate = kBaud;
    std::string error;
    auto endpoint = lv::sim::LinkEndpoint::openPty(controller, line, error);
    if (!endpoint) {
        std::fprintf(stderr, "kvsim: %s\n", error.c_str());
        return 1;
    }
    SerialPortNames names;
    names.setAlias(7, endpoint->path());
    SerialSettings settings;
    settings.portName = "COM7";
    settings.baudRate = kBaud;
    settings.timeoutMs = 3000;
    settings.com.nSendUnit = 4096; // the frame in one write: the line, not the chunking, sets the pace
    SerialLink link(settings, names);

    tagFrameHead head;
    head.DstAddr = 1;
    // A write-file-block request whose payload is 512 bytes: the largest a transfer sends.
    const int chunk = FileChunkSize(512);
    Bytes begin = buildBeginFileWrite("B512", static_cast<std::uint32_t>(chunk));
    tagFrameHead answer{};
    Bytes answerPayload;
    if (link.exchange(head, begin, answer, answerPayload) != kResultAccepted) {
        std::fprintf(stderr, "the begin of the file was not answered\n");
        return 1;
    }
    Bytes data(static_cast<size_t>(chunk));
    std::iota(data.begin(), data.end(), 0);
    const Bytes block = buildWriteFileBlock("B512", true, 0, 0, data);

    std::vector<double> elapsedMs;
    size_t wireBytes = 0;
    for (int i = 0; i < kExchanges; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int result = link.exchange(head, block, answer, answerPayload);
        elapsedMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (result != kResultAccepted) {
            std::fprintf(stderr, "exchange %d gave result %d\n", i, result);
            return 1;
        }
        wireBytes = PackFrame(head, block).size() + PackFrame(answer, Bytes(answerPayload.begin(), answerPayload.end() - 2)).size();
    }
    std::sort(elapsedMs.begin(), elapsedMs.end());
    const double wireMs = static_cast<double>(wireBytes) * 10.0 * 1000.0 / kBaud;
    const double median = elapsedMs[elapsedMs.size() / 2];
    std::printf("payload %zu bytes; request + answer on the wire: %zu bytes = %.2f ms at %d baud\n", block.size(),
                wireBytes, wireMs, kBaud);
    std::printf("exchange: median %.2f ms, best %.2f ms, worst %.2f ms over %d exchanges\n", median, elapsedMs.front(),
                elapsedMs.back(), kExchanges);
    std::printf("median over wire time: %+.1f%%\n", (median / wireMs - 1.0) * 100.0);

    // What opening, setting up and closing the port costs, which every
    // exchange pays: an exchange that waits for no answer at all.
    SerialSettings noWait = settings;
    noWait.timeoutMs = 0;
    SerialLink openClose(noWait, names);
    std::vector<double> openMs;
    const Bytes ping = buildPing();
    for (int i = 0; i < kExchanges; ++i) {
        const auto start = std::chrono::steady_clock::now();
        openClose.exchange(head, ping, answer, answerPayload);
        openMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the ping's answer go by
    }
    std::sort(openMs.begin(), openMs.end());
    std::printf("opening, writing a ping and closing the port: median %.2f ms\n", openMs[openMs.size() / 2]);
    return 0;
}
