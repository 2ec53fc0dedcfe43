// The real sender's links against kvsim: the serial link over a pty pair and
// the GPRS link through the real gateway on loopback.
#include "sim/linkendpoint.h"

#include "gateway/kvgprs.h"
#include "protocol/answers.h"
#include "protocol/commands.h"
#include "protocol/crc16.h"
#include "protocol/gprslink.h"
#include "protocol/seriallink.h"
#include "protocol/transferfiles.h"

#include <gtest/gtest.h>

#include "compiler/fonts.h"

#include <QGuiApplication>

#include <chrono>
#include <thread>

using namespace lv::sim;
using namespace lv::protocol;
using namespace std::chrono_literals;

namespace {

struct Exchanged {
    int result = -1;
    tagFrameHead answer{};
    Bytes payload;
    int status(std::uint16_t command) const { return GetAnswerStatus(command, payload); }
};

// Sends one request through any Exchange link and gathers the result code, the answer head and the
// answer payload into one value, so a test can check each of them after a single call.
Exchanged run(Exchange& link, const tagFrameHead& request, const Bytes& payload)
{
    Exchanged e;
    e.result = link.exchange(request, payload, e.answer, e.payload);
    return e;
}

// Builds a program file image: the type byte, the name's characters, a four-byte little-endian
// total length, the body bytes i * 7 cut to a byte, then a CRC16 over all of that, low byte first.
Bytes smallFile(std::string_view name, std::size_t bodyLength)
{
    Bytes f = {kFileTypeProgram};
    for (const char c : name)
        f.push_back(static_cast<std::uint8_t>(c));
    // The fixed 9 is the type byte, four name bytes and four length bytes, so the total is right
    // only for four-character names; for "P000" with 1200 body bytes it is 9 + 1200 + 2 = 1211,
    // which is also f.size() at the end.
    const auto total = static_cast<std::uint32_t>(9 + bodyLength + 2);
    for (int i = 0; i < 4; ++i)
        f.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
    for (std::size_t i = 0; i < bodyLength; ++i)
        f.push_back(static_cast<std::uint8_t>(i * 7));
    const std::uint16_t crc = CalcCRC16(f);
    f.push_back(static_cast<std::uint8_t>(crc));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

// Reads a directory or file listing back in blocks, as the send jobs do.
Bytes readBlocks(Exchange& link, const tagFrameHead& head, std::uint16_t blockCommand)
{
    // Asks for block 0, 1, 2 and so on, appending each chunk. It stops on the block marked last or
    // on an answer that does not decode; the 100-block cap keeps a controller that never marks a
    // last block from looping forever.
    Bytes data;
    for (int k = 0; k < 100; ++k) {
        const Exchanged e = run(link, head, buildReadBlock(blockCommand, k));
        EXPECT_EQ(e.result, kResultAccepted);
        const auto block = decodeFileBlockAnswer(e.payload, e.answer.ProtocolVer);
        if (!block)
            break;
        data.insert(data.end(), block->chunk.begin(), block->chunk.end());
        if (block->last)
            break;
    }
    return data;
}

// kvsim on a pty that the serial link knows as COM7.
struct SerialBench {
    // Opens a pty for the controller and aliases port 7 to its path, so the serial link's "COM7"
    // reaches kvsim. The frame head is addressed to the configured address and model code.
    explicit SerialBench(ControllerConfig config = {}, int timeoutMs = 300)
        : controller(config)
    {
        std::string error;
        endpoint = LinkEndpoint::openPty(controller, {}, error);
        EXPECT_TRUE(endpoint) << error;
        SerialPortNames names;
        names.setAlias(7, endpoint->path());
        SerialSettings settings;
        settings.portName = "COM7";
        settings.timeoutMs = timeoutMs;
        link = std::make_unique<SerialLink>(settings, names);
        head.DstAddr = config.address;
        head.DeviceType = config.modelCode;
    }
    // Members are built in this order and destroyed in the reverse order, so the link goes first,
    // then the endpoint, and the controller last.
    VirtualController controller;
    std::unique_ptr<LinkEndpoint> endpoint;
    std::unique_ptr<SerialLink> link;
    tagFrameHead head;
};

} // namespace

TEST(KvsimSerial, PingTransferDirectoryStorageAndPassword)
{
    SerialBench bench(ControllerConfig{.address = 3, .width = 96, .height = 16, .storageBlocks = 100});
    SerialLink& link = *bench.link;

    const Exchanged ping = run(link, bench.head, buildPing());
    ASSERT_EQ(ping.result, kResultAccepted);
    EXPECT_EQ(ping.status(cmd::answerTo(cmd::kPing)), 0);
    EXPECT_EQ(decodePingAnswer(ping.payload)->width, 96);

    // The file transfer of the serial jobs: begin, then DataLen - 18 bytes a block.
    const Bytes file = smallFile("P000", 1200);
    // Each block carries at most chunk bytes from offset at. The last flag is set on the block
    // whose end reaches the file size, so the final piece may be shorter than chunk.
    const std::size_t chunk = static_cast<std::size_t>(FileChunkSize(512));
    const Exchanged begin = run(link, bench.head, buildBeginFileWrite("P000", static_cast<std::uint32_t>(file.size())));
    ASSERT_EQ(begin.result, kResultAccepted);
    EXPECT_EQ(begin.status(cmd::kGeneralAnswer), 0);
    for (std::size_t at = 0, k = 0; at < file.size(); at += chunk, ++k) {
        // The end is clamped with std::min so the last piece does not read past the file.
        const Bytes piece(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(std::min(file.size(), at + chunk)));
        const Exchanged block = run(link, bench.head,
                                    buildWriteFileBlock("P000", at + chunk >= file.size(), static_cast<int>(k),
                                                        static_cast<std::uint32_t>(at), piece));
        ASSERT_EQ(block.result, kResultAccepted) << k;
        EXPECT_EQ(Bytes(block.payload.begin(), block.payload.begin() + 2), (Bytes{0xA1, 0x06})) << "the echo";
        EXPECT_EQ(block.status(cmd::kWriteFileBlock), 0) << k;
    }
    // Reads the controller's state through the endpoint and checks that the stored file matches
    // the sent image byte for byte.
    bench.endpoint->withController([&](VirtualController& kv) {
        ASSERT_EQ(kv.state().files.count("P000"), 1u);
        EXPECT_EQ(kv.state().files.at("P000").data, file);
    });

    // The directory read first answers with the listing's length, here one record for the one
    // file. The records themselves then come back through block reads and are parsed.
    const Exchanged dir = run(link, bench.head, buildReadDirectory());
    ASSERT_EQ(dir.result, kResultAccepted);
    EXPECT_EQ(decodeLengthAnswer(dir.payload, dir.answer.ProtocolVer), kDirectoryRecordLength);
    const auto entries = parseDirectory(readBlocks(link, bench.head, cmd::kReadDirectoryBlock));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "P000");
    EXPECT_EQ(entries[0].length, file.size());

    const Exchanged free = run(link, bench.head, buildQueryFreeStorage());
    ASSERT_EQ(free.result, kResultAccepted);
    // The controller was configured with 100 storage blocks, and the one file just written leaves
    // 99.
    EXPECT_EQ(decodeFreeStorageAnswer(free.payload, free.answer.ProtocolVer), 99u);

    const Exchanged password = run(link, bench.head, buildRemovePasswordScrambled(ScramblePasswordAnsi("abc123")));
    ASSERT_EQ(password.result, kResultAccepted);
    EXPECT_EQ(password.status(cmd::kRemovePassword), 22) << "the controller has no password";
}

TEST(KvsimSerial, FaultsGiveTheirResults)
{
    // All cases share one bench, and each case's setFaults replaces the previous faults. The 250
    // ms time-out lies between the 60 ms and 400 ms delays below.
    SerialBench bench({}, 250);
    struct Case {
        const char* what;
        FaultConfig faults;
        int result;
    };
    const Case cases[] = {
        {"no fault", {}, kResultAccepted},
        {"silent", {.fault = Fault::Silent}, kResultNoAnswer},
        {"garbage", {.fault = Fault::Garbage}, kResultBadFrame},
        {"bad CRC", {.fault = Fault::BadCrc}, kResultBadFrame},
        {"wrong source address", {.fault = Fault::WrongSrc}, kResultSrcMismatch},
        {"wrong destination address", {.fault = Fault::WrongDst}, kResultDstMismatch},
        {"a delay within the time-out", {.delay = 60ms}, kResultAccepted},
        {"a delay past the time-out", {.delay = 400ms}, kResultNoAnswer},
    };
    for (const Case& c : cases) {
        bench.endpoint->setFaults(c.faults);
        EXPECT_EQ(run(*bench.link, bench.head, buildPing()).result, c.result) << c.what;
    }
    // The late answer of the last case must not be taken for the next one's.
    bench.endpoint->setFaults({});
    // A different command than the ping is used, so its expected second byte tells this answer
    // apart from the ping answer that arrived late.
    const Exchanged after = run(*bench.link, bench.head, buildReadIdentity());
    EXPECT_EQ(after.result, kResultAccepted);
    EXPECT_EQ(after.payload[1], 0x8A);

    // With dropAfter 1 the first exchange is still answered and the line is cut after it, so the
    // second ping gets no answer and the endpoint reports itself disconnected.
    bench.endpoint->setFaults({.dropAfter = 1});
    EXPECT_EQ(run(*bench.link, bench.head, buildPing()).result, kResultAccepted);
    EXPECT_EQ(run(*bench.link, bench.head, buildPing()).result, kResultNoAnswer) << "the line is cut";
    EXPECT_FALSE(bench.endpoint->connected());
}

TEST(KvsimSerial, ABaudRateLimitTakesTheWireTime)
{
    // The 1000 ms time-out keeps the slowed exchange from being counted as no answer.
    SerialBench bench({}, 1000);
    constexpr int kBaud = 57600;
    bench.endpoint->setFaults({.baudRate = kBaud});
    const Bytes block = buildWriteFileBlock("P000", false, 0, 0, Bytes(494, 0x11));
    // The begin-write happens before the clock starts, so only the block exchange is timed; the
    // begin result itself is not checked.
    run(*bench.link, bench.head, buildBeginFileWrite("P000", 2000));
    const auto start = std::chrono::steady_clock::now();
    const Exchanged e = run(*bench.link, bench.head, block);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(e.result, kResultAccepted);
    // The expected wire time counts both framed directions, the request and the answer, at 57600
    // baud. The time taken may be up to 5 ms below it and must stay under 150 ms above it.
    const auto wire = wireTime(PackFrame(bench.head, block).size() + PackFrame(e.answer, e.payload).size(), kBaud);
    EXPECT_GE(took, wire - 5ms);
    EXPECT_LT(took, wire + 150ms);
}

TEST(KvsimGprs, IdentificationProgramSendAndFaultsThroughTheGateway)
{
    // The gateway is started on port 0, and kvport() is read afterwards for the port the terminal
    // connects to.
    ASSERT_TRUE(kvstart("127.0.0.1", 0));
    VirtualController controller(ControllerConfig{.address = 5, .modelCode = 0x52, .storageBlocks = 50, .link = LinkKind::Gprs});
    std::string error;
    // The terminal id given here matches settings.terminalId below, which is how the gateway pairs
    // the link's requests with this simulated terminal.
    auto terminal = LinkEndpoint::connectGprs(controller, {}, "127.0.0.1", kvport(), "KVSIM-0001", error);
    ASSERT_TRUE(terminal) << error;

    GprsSettings settings;
    settings.terminalId = "KVSIM-0001";
    settings.chunkSize = 200;
    settings.chunkPauseMs = 0;
    settings.timeoutMs = 300;
    GprsLink link(settings);

    // Identification: the broadcast address and type, the older version.
    tagFrameHead head;
    head.DstAddr = kBroadcastAddress;
    head.DeviceType = kBroadcastAddress;
    const Exchanged ping = run(link, head, buildPing());
    ASSERT_EQ(ping.result, kResultAccepted);
    EXPECT_EQ(ping.payload.size(), kPingAnswerLength);
    // The ping answers with the configured model code 0x52, which the next requests then use as
    // their device type.
    EXPECT_EQ(decodePingAnswer(ping.payload)->controllerType, 0x52);

    // After identification the head is switched to the controller's own type and the new-layout
    // protocol version.
    head.DeviceType = 0x52;
    head.ProtocolVer = kNewLayoutProtocolVer;
    const Exchanged identity = run(link, head, buildReadIdentity());
    ASSERT_EQ(identity.result, kResultAccepted);
    EXPECT_TRUE(decodeIdentityAnswer(identity.payload, identity.answer.ProtocolVer));

    // A program send: begin, directory, free storage, the file, end.
    EXPECT_EQ(run(link, head, buildBeginProgramSending()).status(cmd::kGeneralAnswer), 0);
    const Exchanged dir = run(link, head, buildReadDirectory());
    // No file has been written yet, so the directory length is zero.
    EXPECT_EQ(decodeLengthAnswer(dir.payload, 4), 0u);
    const Exchanged free = run(link, head, buildQueryFreeStorage());
    ASSERT_EQ(free.result, kResultAccepted);
    // The full 50 configured storage blocks are still free before the file is sent.
    EXPECT_EQ(decodeFreeStorageAnswer(free.payload, 4), 50u);
    const Bytes file = smallFile("P000", 700);
    EXPECT_EQ(run(link, head, buildGprsBeginFileWrite(cmd::kProgramFileWrite, "P000", 0, static_cast<std::uint32_t>(file.size())))
                  .status(cmd::kGeneralAnswer),
              0);
    const std::size_t chunk = static_cast<std::size_t>(FileChunkSize(512));
    // Pieces are cut as in the serial test, with the block index k sent in place of a byte offset.
    for (std::uint32_t k = 0; k * chunk < file.size(); ++k) {
        const Bytes piece(file.begin() + k * chunk, file.begin() + std::min(file.size(), (k + 1) * chunk));
        const Exchanged e = run(link, head, buildGprsWriteFileBlock(cmd::kProgramFileWrite, (k + 1) * chunk >= file.size(), k, piece));
        ASSERT_EQ(e.result, kResultAccepted);
        EXPECT_EQ(e.status(cmd::kGeneralAnswer), 0);
    }
    EXPECT_EQ(run(link, head, buildEndProgramSending()).status(cmd::kGeneralAnswer), 0);
    terminal->withController([&](VirtualController& kv) { EXPECT_EQ(kv.state().files.at("P000").data, file); });

    struct Case {
        const char* what;
        FaultConfig faults;
        int result;
    };
    const Case cases[] = {
        {"silent", {.fault = Fault::Silent}, kResultNoAnswer},
        {"garbage", {.fault = Fault::Garbage}, kResultBadFrame},
        {"wrong source address", {.fault = Fault::WrongSrc}, kResultSrcMismatch},
        {"wrong destination address", {.fault = Fault::WrongDst}, kResultDstMismatch},
        {"no fault", {}, kResultAccepted},
    };
    // Ending the cases with no fault restores normal answers before the hang-up test.
    for (const Case& c : cases) {
        terminal->setFaults(c.faults);
        EXPECT_EQ(run(link, head, buildPing()).result, c.result) << c.what;
    }

    // The terminal hangs up instead of answering; then the gateway has nobody to send to.
    terminal->setFaults({.dropAfter = 0});
    EXPECT_EQ(run(link, head, buildPing()).result, kResultNoAnswer);
    int result = kResultNoAnswer;
    // The gateway learns of the hang-up at its own pace, so the ping is retried every 20 ms, at
    // most 50 times, until the gateway refuses to forward.
    for (int i = 0; i < 50 && result != kResultGatewayRefused; ++i) {
        std::this_thread::sleep_for(20ms);
        result = run(link, head, buildPing()).result;
    }
    EXPECT_EQ(result, kResultGatewayRefused);
    kvstop();
}

int main(int argc, char** argv)
{
    // The screen picture test compiles a program, which draws text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform is set before the QGuiApplication is constructed, so no display is
    // needed. The application must exist before any test draws text.
    lv::compiler::installFontAliases();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
