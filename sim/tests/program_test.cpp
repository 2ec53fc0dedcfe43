// The kvsim program itself: what it prints, what it keeps, how it stops.
#include "gateway/kvgprs.h"
#include "protocol/answers.h"
#include "protocol/commands.h"
#include "protocol/crc16.h"
#include "protocol/gprslink.h"
#include "protocol/seriallink.h"
#include "protocol/transferfiles.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>

#include <unistd.h>

using namespace lv::protocol;

namespace {

// The kvsim binary is looked up in the build's binary folder, given by the LV_BIN_DIR macro when
// this test is compiled; both tests start it as a child process.
const QString kKvsim = QStringLiteral(LV_BIN_DIR "/kvsim");

// Reads what the program prints until a line holds `marker`; returns that line.
std::string waitForLine(QProcess& process, const std::string& marker)
{
    // Output builds up across reads, so a marker that arrives split over two reads is still found,
    // because each round searches the whole text seen so far.
    std::string seen;
    // Fifty rounds of at most 100 ms each cap the wait at about five seconds before the test
    // records a failure.
    for (int i = 0; i < 50; ++i) {
        process.waitForReadyRead(100);
        seen += process.readAllStandardOutput().toStdString();
        const auto at = seen.find(marker);
        if (at != std::string::npos) {
            // The line runs from just after the newline before the marker to the newline after it;
            // a marker on the very first line has no newline before it, so the line then starts at
            // 0.
            const auto begin = seen.rfind('\n', at);
            const auto end = seen.find('\n', at);
            // A marker whose line has not ended yet is left for a later round, so the caller never
            // gets a half-printed line.
            if (end != std::string::npos)
                return seen.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
        }
    }
    // ADD_FAILURE lets the test go on with an empty line, and the caller's own checks then fail,
    // e.g. the device.empty() check.
    ADD_FAILURE() << "no line with \"" << marker << "\" in:\n" << seen;
    return {};
}

void stop(QProcess& process)
{
    // The program must end within three seconds with a normal exit and code 0, so it has to handle
    // the signal rather than be killed by it.
    process.terminate(); // SIGTERM
    ASSERT_TRUE(process.waitForFinished(3000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace

TEST(KvsimProgram, ServesAPtyKeepsFilesAndStopsOnSigterm)
{
    // A folder named after the process id keeps concurrent runs apart, and removing it first
    // clears what an earlier run with the same id left behind.
    const auto dir = std::filesystem::temp_directory_path() / ("kvsim_program_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    QProcess kvsim;
    kvsim.start(kKvsim, {"serial", "--alias", "COM9", "--address", "4", "--storage-dir", QString::fromStdString(dir.string())});
    ASSERT_TRUE(kvsim.waitForStarted());
    const std::string line = waitForLine(kvsim, "COM9=");
    // The device path is the rest of the line after the five characters of "COM9=".
    const std::string device = line.substr(line.find("COM9=") + 5);
    ASSERT_FALSE(device.empty());

    SerialPortNames names;
    // Port number 9 is aliased to that device, so the link opened as "COM9" reaches kvsim.
    names.setAlias(9, device);
    SerialSettings settings;
    settings.portName = "COM9";
    settings.timeoutMs = 500;
    SerialLink link(settings, names);
    tagFrameHead head;
    head.DstAddr = 4;
    tagFrameHead answer{};
    Bytes payload;
    ASSERT_EQ(link.exchange(head, buildPing(), answer, payload), kResultAccepted);
    EXPECT_EQ(decodePingAnswer(payload)->status, 0);

    // A minimal file: a type byte, a four-character name, a four-byte length and two body bytes,
    // with two CRC bytes appended below; the 13 is overwritten on the next line.
    Bytes file = {kFileTypeProgram, 'P', '0', '0', '0', 13, 0, 0, 0, 0x42, 0x43};
    // The length counts the CRC still to come: 11 bytes now plus 2 gives 13, which fits in the low
    // byte, so the three higher length bytes stay 0.
    file[5] = static_cast<std::uint8_t>(file.size() + 2);
    const std::uint16_t crc = CalcCRC16(file);
    // The CRC is appended low byte first.
    file.push_back(static_cast<std::uint8_t>(crc));
    file.push_back(static_cast<std::uint8_t>(crc >> 8));
    ASSERT_EQ(link.exchange(head, buildBeginFileWrite("P000", static_cast<std::uint32_t>(file.size())), answer, payload),
              kResultAccepted);
    // The whole file fits in one block, so block 0 is also flagged as the last.
    ASSERT_EQ(link.exchange(head, buildWriteFileBlock("P000", true, 0, 0, file), answer, payload), kResultAccepted);
    EXPECT_EQ(GetAnswerStatus(cmd::kWriteFileBlock, payload), 0);
    // Waiting for kvsim to report the file before stopping it keeps SIGTERM from arriving before
    // the file is written.
    waitForLine(kvsim, "received P000");
    stop(kvsim);
    // After the stop, the storage folder holds the file at its full size and a screen picture, so
    // what kvsim keeps outlives the process.
    EXPECT_EQ(std::filesystem::file_size(dir / "P000"), file.size());
    EXPECT_TRUE(std::filesystem::exists(dir / "screen.png"));
    std::filesystem::remove_all(dir);
}

TEST(KvsimProgram, RegistersWithTheGatewayAndRefusesBadOptions)
{
    // The gateway is started on port 0, so it takes a free port, which kvport() reports for
    // kvsim's --gateway option.
    ASSERT_TRUE(kvstart("127.0.0.1", 0));
    QProcess kvsim;
    kvsim.start(kKvsim, {"gprs", "--gateway", QStringLiteral("127.0.0.1:%1").arg(kvport()), "--id", "KVSIM-PROG",
                         "--model", "0x52", "--firmware-date", "2010-08-09"});
    ASSERT_TRUE(kvsim.waitForStarted());
    waitForLine(kvsim, "registered as KVSIM-PROG");
    GprsSettings settings;
    settings.terminalId = "KVSIM-PROG";
    settings.chunkPauseMs = 0;
    settings.timeoutMs = 500;
    GprsLink link(settings);
    tagFrameHead head;
    // On GPRS the request goes to the broadcast address, and the terminal id in the settings
    // selects the controller.
    head.DstAddr = kBroadcastAddress;
    tagFrameHead answer{};
    Bytes payload;
    ASSERT_EQ(link.exchange(head, buildPing(), answer, payload), kResultAccepted);
    const auto ping = decodePingAnswer(payload);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->controllerType, 0x52);
    // The ping answer reports the model and firmware date given on kvsim's command line.
    EXPECT_EQ(ping->firmwareDate, (FirmwareDate{2010, 8, 9}));
    stop(kvsim);
    kvstop();

    // Each of these option sets must make kvsim exit on its own with code 2: an unknown mode, an
    // unknown fault value, a zero width, and a gprs run given only an id.
    for (const QStringList& wrong : {QStringList{"parallel"}, QStringList{"serial", "--fault", "sometimes"},
                                     QStringList{"serial", "--width", "0"}, QStringList{"gprs", "--id", "X"}}) {
        QProcess bad;
        bad.start(kKvsim, wrong);
        // waitForFinished succeeding without any link traffic shows kvsim refuses these options
        // before it serves anything.
        ASSERT_TRUE(bad.waitForFinished(3000));
        EXPECT_EQ(bad.exitCode(), 2) << wrong.join(' ').toStdString();
    }
}
