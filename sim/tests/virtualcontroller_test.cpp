/*
 * Drives VirtualController directly with packed frames and checks what a sender would decode from
 * its answers: addressing and layouts, ping and data answers, serial and GPRS file transfers,
 * passwords, settings, screen parameters and firmware, storage kept in a folder, and the
 * FrameAssembler and Responder placed in front of it. The helper ask packs one request with a
 * chosen protocol version and address, hands it to answer and unpacks the reply into an Exchanged.
 * fileWithCrc, sendSerial and readBack build on ask to make files, send them in blocks and read
 * files or the directory back. Each test builds its own controllers; only the storage-folder tests
 * reopen one folder with several controllers.
 */
#include "sim/responder.h"
#include "sim/virtualcontroller.h"

#include "protocol/answers.h"
#include "protocol/commands.h"
#include "protocol/crc16.h"
#include "protocol/frame.h"
#include "protocol/transferfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace lv::sim;
using namespace lv::protocol;

namespace {

// One request through the controller, as a sender would see the answer.
struct Exchanged {
    // Stays false when the controller gives no answer, and the other fields then keep their
    // defaults.
    bool answered = false;
    tagFrameHead head{};
    Bytes payload; // CRC included, as UnpackFrame hands it over
    // Set by UnpackFrame's CRC check; an answer can unpack as accepted and still not be intact.
    bool intact = false;
    // The status is read from the payload in the answer format of the given command.
    int status(std::uint16_t command) const { return GetAnswerStatus(command, payload); }
};

Exchanged ask(VirtualController& kv, ByteView request, int protocolVer = 0, int dst = 1)
{
    tagFrameHead head;
    head.DstAddr = dst;
    head.SrcAddr = 0;
    head.ProtocolVer = protocolVer;
    // Every request carries device type 0x51, and AnswersOnlyIntactFramesForItsAddress expects the
    // answer to carry the same.
    head.DeviceType = 0x51;
    Exchanged e;
    // No answer means the controller stayed silent, e.g. for another address or a broken frame.
    const auto answer = kv.answer(PackFrame(head, request));
    if (!answer)
        return e;
    e.answered = true;
    int result = 0;
    e.payload = UnpackFrame(*answer, e.head, result, &e.intact);
    // Each answer the controller gives must itself unpack as accepted.
    EXPECT_EQ(result, kResultAccepted);
    return e;
}

// A file as the controller wants it: ending with the CRC of what precedes.
Bytes fileWithCrc(std::uint8_t type, std::string_view name, std::size_t bodyLength, std::uint8_t fill = 0x33)
{
    // The file is a type byte, the name's bytes, a four-byte little-endian total length, the body,
    // then a two-byte CRC low byte first.
    Bytes f = {type};
    for (const char c : name)
        f.push_back(static_cast<std::uint8_t>(c));
    // The 9 counts the type byte, a four-character name and the length field, so for the
    // four-character names used here the total equals the file's size; e.g. a 600-byte body gives
    // 611.
    const std::uint32_t total = static_cast<std::uint32_t>(9 + bodyLength + 2);
    for (int i = 0; i < 4; ++i)
        f.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
    f.insert(f.end(), bodyLength, fill);
    // The CRC covers everything before it, the length field included, which is why the length is
    // written first.
    const std::uint16_t crc = CalcCRC16(f);
    f.push_back(static_cast<std::uint8_t>(crc));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

// The serial transfer: begin, then blocks of `chunk` bytes. Returns the
// status of the begin or of the first block that failed.
int sendSerial(VirtualController& kv, std::string_view name, const Bytes& file, int dst = 1)
{
    // 494-byte blocks: e.g. a 5011-byte file goes in 11 blocks, ten full ones and a last one of 71
    // bytes.
    constexpr std::size_t chunk = 494;
    const Exchanged begin = ask(kv, buildBeginFileWrite(name, static_cast<std::uint32_t>(file.size())), 0, dst);
    // A non-zero status of the begin stops the transfer before any block is sent.
    if (const int st = begin.status(cmd::kGeneralAnswer); st != 0)
        return st;
    // Rounds up, so a partial last piece gets its own block.
    const std::size_t blocks = (file.size() + chunk - 1) / chunk;
    for (std::size_t k = 0; k < blocks; ++k) {
        const std::size_t at = k * chunk;
        const Bytes piece(file.begin() + at, file.begin() + std::min(file.size(), at + chunk));
        // Only block blocks - 1 is flagged last, and each block's offset is k * 494.
        const Exchanged e = ask(kv, buildWriteFileBlock(name, k + 1 == blocks, static_cast<int>(k),
                                                        static_cast<std::uint32_t>(at), piece),
                                0, dst);
        // Over serial each block is answered with the write-block command bytes 0xA1 0x06, not
        // with the general answer 0xA0 0x01 that GPRS uses below.
        EXPECT_EQ(Bytes(e.payload.begin(), e.payload.begin() + 2), (Bytes{0xA1, 0x06})) << "the serial echo";
        if (const int st = e.status(cmd::kWriteFileBlock); st != 0)
            return st;
    }
    return 0;
}

// Reads a file or the directory back block by block, as the senders do.
Bytes readBack(VirtualController& kv, std::uint16_t blockCommand, std::uint32_t length, int ver)
{
    Bytes data;
    // Blocks are asked for by index until one is flagged last; stopping past k = 1000 ends a read
    // that would never finish.
    for (int k = 0;; ++k) {
        const Exchanged e = ask(kv, buildReadBlock(blockCommand, k), ver);
        EXPECT_EQ(e.status(cmd::answerTo(blockCommand)), 0);
        const auto block = decodeFileBlockAnswer(e.payload, ver);
        if (!block)
            ADD_FAILURE() << "block " << k;
        if (!block || k > 1000)
            break;
        data.insert(data.end(), block->chunk.begin(), block->chunk.end());
        if (block->last)
            break;
    }
    // The collected bytes must add up to the length the directory or file answer announced.
    EXPECT_EQ(data.size(), length);
    return data;
}

} // namespace

TEST(VirtualController, AnswersOnlyIntactFramesForItsAddress)
{
    VirtualController kv(ControllerConfig{.address = 7});
    // A ping to address 8 gets no answer, nor does a stray three-byte input, nor a frame whose CRC
    // has one bit flipped.
    EXPECT_FALSE(ask(kv, buildPing(), 0, 8).answered) << "another controller's address";
    EXPECT_FALSE(kv.answer(Bytes{0x01, 0x02, 0x5A}).has_value());
    Bytes broken = PackFrame(tagFrameHead{.DstAddr = 7}, buildPing());
    broken[broken.size() - 2] ^= 0x01; // the CRC
    EXPECT_FALSE(kv.answer(broken).has_value());

    // The answer goes back to the sender from the address it was asked at,
    // with the controller's layout in byte 11: its own, or the request's when
    // it echoes.
    struct Case {
        Layout layout;
        int asked, answered;
    };
    // New answers in version 4 whatever it is asked in, Old in 0, and Echo repeats the request's
    // version, 0 for 0 and 4 for 4.
    const Case cases[] = {{Layout::New, 0, 4}, {Layout::New, 4, 4}, {Layout::Old, 4, 0},
                          {Layout::Echo, 0, 0}, {Layout::Echo, 4, 4}};
    for (const Case& c : cases) {
        VirtualController controller(ControllerConfig{.address = 7, .layout = c.layout});
        // Asked at its own address 7 or at the broadcast address, it answers from that same
        // address, so the sender's source check matches the address it sent to.
        for (const int dst : {7, kBroadcastAddress}) {
            const Exchanged e = ask(controller, buildPing(), c.asked, dst);
            ASSERT_TRUE(e.answered);
            EXPECT_TRUE(e.intact);
            EXPECT_EQ(e.head.SrcAddr, dst);
            EXPECT_EQ(e.head.DstAddr, 0);
            EXPECT_EQ(e.head.ProtocolVer, c.answered);
            EXPECT_EQ(e.head.DeviceType, 0x51);
        }
    }
}

TEST(VirtualController, PingAnswerCarriesTheConfiguration)
{
    ControllerConfig config;
    config.modelCode = 0x52;
    config.width = 320;
    config.height = 48;
    config.colorCode = 7;
    // The year 10 is reported as 2010 by the decoded ping below.
    config.firmwareDate = {10, 8, 9};
    config.resetState = 0;
    VirtualController kv(config);
    const Exchanged e = ask(kv, buildPing());
    // The ping answer has exactly kPingAnswerLength bytes.
    EXPECT_EQ(e.payload.size(), kPingAnswerLength) << "what the GPRS identification insists on";
    const auto ping = decodePingAnswer(e.payload);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->status, 0);
    EXPECT_EQ(ping->controllerType, 0x52);
    EXPECT_EQ(ping->firmwareDate, (FirmwareDate{2010, 8, 9}));
    EXPECT_EQ(ping->resetFlag, 0);
    EXPECT_EQ(ping->width, 320);
    EXPECT_EQ(ping->height, 48);
    EXPECT_EQ(ping->colorCode, 7);
}

TEST(VirtualController, DataAnswersInBothLayouts)
{
    ControllerConfig config;
    // These eight identity bytes read back as the sixteen hex digits in the same order.
    config.identity = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    config.storageBlocks = 300;
    // Echo answers each request in the layout it was asked in, so one controller serves both
    // version 0 and version 4 below.
    config.layout = Layout::Echo; // each layout as it is asked for
    VirtualController kv(config);
    for (const int ver : {0, 4}) {
        const Exchanged id = ask(kv, buildReadIdentity(), ver);
        EXPECT_EQ(id.status(cmd::answerTo(cmd::kReadIdentity)), 0);
        EXPECT_EQ(decodeIdentityAnswer(id.payload, ver), "0123456789ABCDEF") << ver;

        const Exchanged free = ask(kv, buildQueryFreeStorage(), ver);
        EXPECT_TRUE(free.intact);
        EXPECT_EQ(decodeFreeStorageAnswer(free.payload, ver), 300u) << ver;

        const Exchanged dir = ask(kv, buildReadDirectory(), ver);
        EXPECT_EQ(dir.status(cmd::answerTo(cmd::kReadDirectory)), 0);
        // A controller that holds no files reports a directory of length 0.
        EXPECT_EQ(decodeLengthAnswer(dir.payload, ver), 0u);
    }
    // An older controller answers in its layout whatever it is asked in.
    VirtualController old(ControllerConfig{.layout = Layout::Old});
    // An Old controller asked in version 4 still answers in version 0, and the answer decodes as
    // version 0.
    const Exchanged e = ask(old, buildReadIdentity(), 4);
    EXPECT_EQ(e.head.ProtocolVer, 0);
    EXPECT_TRUE(decodeIdentityAnswer(e.payload, 0));
}

TEST(VirtualController, FreeStorageInTwoBytesOrFour)
{
    // The count is the answer's last field, before the CRC: two bytes while
    // it fits in them, four beyond.
    for (const std::uint32_t blocks : {300u, 0xFFFFu, 0x10000u, 0x12345678u}) {
        VirtualController kv(ControllerConfig{.storageBlocks = blocks, .layout = Layout::Echo});
        for (const int ver : {0, 4}) {
            const Exchanged free = ask(kv, buildQueryFreeStorage(), ver);
            // A version 4 answer is 16 bytes against 14 for version 0, and counts above 0xFFFF add
            // 2: e.g. 0x10000 in version 4 gives 18 bytes, 0xFFFF in version 0 gives 14.
            EXPECT_EQ(free.payload.size(), (ver == 4 ? 16u : 14u) + (blocks > 0xFFFF ? 2u : 0u)) << blocks;
            EXPECT_EQ(decodeFreeStorageAnswer(free.payload, ver), blocks) << ver;
        }
    }
}

TEST(VirtualController, SerialTransferDirectoryAndReadBack)
{
    // Only four storage blocks, so the replacement checks at the end run out of room quickly.
    VirtualController kv(ControllerConfig{.storageBlocks = 4, .layout = Layout::Echo});
    const Bytes program = fileWithCrc(kFileTypeProgram, "P000", 5000);
    ASSERT_EQ(sendSerial(kv, "P000", program), 0);
    ASSERT_EQ(kv.state().files.count("P000"), 1u);
    EXPECT_EQ(kv.state().files.at("P000").data, program);
    EXPECT_EQ(kv.freeBlocks(), 2u) << "5013 bytes take two 4096-byte blocks";

    for (const int ver : {0, 4}) {
        const Exchanged dir = ask(kv, buildReadDirectory(), ver);
        const auto length = decodeLengthAnswer(dir.payload, ver);
        // One directory entry takes 13 bytes.
        ASSERT_EQ(length, 13u);
        const auto entries = parseDirectory(readBack(kv, cmd::kReadDirectoryBlock, *length, ver));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "P000");
        EXPECT_EQ(entries[0].length, program.size());
        // An entry's tail equals the file's last four bytes, the CRC among them.
        EXPECT_TRUE(std::equal(entries[0].tail.begin(), entries[0].tail.end(), program.end() - 4));

        const Exchanged file = ask(kv, buildReadFile("P000"), ver);
        EXPECT_EQ(file.status(cmd::answerTo(cmd::kReadFile)), 0);
        // The file comes back byte for byte as it was sent, in either layout.
        EXPECT_EQ(readBack(kv, cmd::kReadFileBlock, *decodeLengthAnswer(file.payload, ver), ver), program);
    }
    // Reading a name the controller does not hold is answered kNoSuchFile.
    EXPECT_EQ(ask(kv, buildReadFile("P009")).status(cmd::answerTo(cmd::kReadFile)), status::kNoSuchFile);

    // Replacing a file may reuse its own blocks; a bigger one does not fit.
    EXPECT_EQ(sendSerial(kv, "P000", fileWithCrc(0, "P000", 8000)), 0);
    // P000 is now 8011 bytes in two blocks, reusing its own two; P001 at 8211 bytes needs three
    // while only two are free, so it gets kStorageFull.
    EXPECT_EQ(sendSerial(kv, "P001", fileWithCrc(0, "P001", 8200)), status::kStorageFull);
}

TEST(VirtualController, TransferMistakes)
{
    VirtualController kv;
    const Bytes file = fileWithCrc(0, "P000", 100);
    struct Case {
        const char* what;
        Bytes broken;
        int status;
    };
    Bytes badCrc = file;
    // Flipping a body byte after the CRC was computed makes the CRC mismatch, so the transfer is
    // refused and no P000 is kept.
    badCrc[20] ^= 1;
    const Case cases[] = {
        {"CRC does not match", badCrc, status::kBadFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sendSerial(kv, "P000", c.broken), c.status) << c.what;
    EXPECT_EQ(kv.state().files.count("P000"), 0u);

    // Sends bytes from..to of the 111-byte file as block index at the given offset, without
    // sendSerial's begin and ordering.
    const auto block = [&](int index, std::uint32_t offset, std::size_t from, std::size_t to, bool last) {
        return ask(kv, buildWriteFileBlock("P000", last, index, offset,
                                          Bytes(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(to))))
            .status(cmd::kWriteFileBlock);
    };
    // A block with no begin before it is out of order.
    EXPECT_EQ(block(0, 0, 0, 50, false), status::kOutOfOrder) << "no begin";
    ask(kv, buildBeginFileWrite("P000", static_cast<std::uint32_t>(file.size())));
    // Block 1 before block 0 is out of order too.
    EXPECT_EQ(block(1, 50, 50, 100, false), status::kOutOfOrder) << "block 0 missing";
    EXPECT_EQ(block(0, 0, 0, 50, false), 0);
    EXPECT_EQ(block(0, 0, 0, 50, false), 0) << "a retry after a lost answer";
    EXPECT_EQ(block(1, 50, 50, file.size(), true), 0);
    EXPECT_EQ(block(1, 50, 50, file.size(), true), 0) << "the last block again";
    // After the repeated blocks the stored file equals the original, so a repeat is not appended a
    // second time.
    EXPECT_EQ(kv.state().files.at("P000").data, file);
}

TEST(VirtualController, GprsProgramSendAndDelete)
{
    // On GPRS the program files are sent in version 4 between a begin and an end of program
    // sending.
    VirtualController kv(ControllerConfig{.storageBlocks = 10, .link = LinkKind::Gprs});
    EXPECT_EQ(ask(kv, buildBeginProgramSending(), 4).status(cmd::kGeneralAnswer), 0);
    for (const char* name : {"P000", "P001"}) {
        const Bytes file = fileWithCrc(0, name, 600);
        EXPECT_EQ(ask(kv, buildGprsBeginFileWrite(cmd::kProgramFileWrite, name, 0, static_cast<std::uint32_t>(file.size())), 4)
                      .status(cmd::kGeneralAnswer),
                  0);
        // The same 494-byte blocks: a 611-byte file goes in two, of 494 and 117 bytes, the second
        // flagged last.
        for (std::uint32_t k = 0; k * 494 < file.size(); ++k) {
            const Bytes piece(file.begin() + k * 494, file.begin() + std::min<std::size_t>(file.size(), (k + 1) * 494));
            const Exchanged e = ask(kv, buildGprsWriteFileBlock(cmd::kProgramFileWrite, (k + 1) * 494 >= file.size(), k, piece), 4);
            // On GPRS each block is answered with the general answer 0xA0 0x01, not the serial
            // echo.
            EXPECT_EQ(Bytes(e.payload.begin(), e.payload.begin() + 2), (Bytes{0xA0, 0x01})) << "general answer on GPRS";
            EXPECT_EQ(e.status(cmd::kGeneralAnswer), 0);
        }
    }
    EXPECT_EQ(ask(kv, buildEndProgramSending(), 4).status(cmd::kGeneralAnswer), 0);
    // Each 611-byte file takes one of the ten blocks, leaving 8.
    EXPECT_EQ(kv.freeBlocks(), 8u);

    // The sender's delete command for a directory where only P001 is still wanted.
    std::vector<tagReadDir> dir = parseDirectory([&] {
        const Exchanged e = ask(kv, buildReadDirectory(), 4);
        return readBack(kv, cmd::kReadDirectoryBlock, *decodeLengthAnswer(e.payload, 4), 4);
    }());
    // Only P001 is wanted, so the plan deletes the one entry that is not, P000.
    std::vector<tagSendInfo> wanted = {makeSendInfo(kv.state().files.at("P001").data, "")};
    const DeleteFilesPlan plan = buildDeleteFiles(dir, wanted);
    ASSERT_EQ(plan.count, 1);
    EXPECT_EQ(ask(kv, plan.payload, 4).status(cmd::kGeneralAnswer), 0);
    EXPECT_EQ(kv.state().files.count("P000"), 0u);
    // Deleting P000 frees its block, leaving 9; formatting then frees all 10.
    EXPECT_EQ(kv.freeBlocks(), 9u);
    EXPECT_EQ(ask(kv, buildFormatStorage()).status(cmd::kGeneralAnswer), 0);
    EXPECT_EQ(kv.freeBlocks(), 10u);
}

TEST(VirtualController, PasswordStatuses)
{
    // Both the old and the new password go scrambled in the request.
    const auto setPassword = [](const char* oldPassword, const char* newPassword) {
        return buildSetPasswordScrambled(ScramblePasswordAnsi(oldPassword), ScramblePasswordAnsi(newPassword));
    };
    struct Case {
        const char* controllerHas;
        const char* oldPassword;
        const char* newPassword;
        int status;
        const char* hasAfter;
    };
    // Each row gives the controller's password, the old and new ones sent, the status expected and
    // the password it holds afterwards; the statuses are compared as plain numbers.
    const Case setCases[] = {
        {"", "abc123", "abc123", 0, "abc123"},      // a first password: old and new the same
        {"", "abc123", "xyz789", 22, ""},           // the PC thinks there is one
        {"abc123", "abc123", "xyz789", 0, "xyz789"},
        {"abc123", "xyz789", "xyz789", 23, "abc123"}, // a first password, but one is set
        {"abc123", "qqq111", "xyz789", 20, "abc123"}, // the PC has another one
    };
    for (const Case& c : setCases) {
        VirtualController kv(ControllerConfig{.password = c.controllerHas});
        EXPECT_EQ(ask(kv, setPassword(c.oldPassword, c.newPassword)).status(0xA210), c.status) << c.oldPassword;
        VirtualController expected(ControllerConfig{.password = c.hasAfter});
        // The password is compared with a controller built holding the expected one, so the check
        // does not depend on how the state stores it.
        EXPECT_EQ(kv.state().password, expected.state().password);
    }

    const auto removeWith = [](const char* password) {
        return buildRemovePasswordScrambled(ScramblePasswordAnsi(password));
    };
    VirtualController none;
    // Removing with no password set gives kNoPassword, a wrong password kPasswordMismatch, and the
    // right one clears it.
    EXPECT_EQ(ask(none, removeWith("abc123")).status(0xA211), status::kNoPassword);
    VirtualController locked(ControllerConfig{.password = "abc123"});
    EXPECT_EQ(ask(locked, removeWith("zzz999")).status(0xA211), status::kPasswordMismatch);
    EXPECT_EQ(ask(locked, removeWith("abc123")).status(0xA211), 0);
    EXPECT_TRUE(locked.state().password.empty());

    // Strict: nothing but identification until the password is proven.
    VirtualController strict(ControllerConfig{.password = "abc123", .strictPassword = true});
    // Strict and not yet proven, a setting is refused with kPasswordSet while a ping is still
    // answered.
    EXPECT_EQ(ask(strict, buildScreenPower(1)).status(0xA300), status::kPasswordSet);
    EXPECT_EQ(ask(strict, buildPing()).status(0xA280), 0);
    // Sending the set password as both old and new proves it, and settings are accepted from then
    // on.
    EXPECT_EQ(ask(strict, setPassword("abc123", "abc123")).status(0xA210), 0);
    EXPECT_EQ(ask(strict, buildScreenPower(1)).status(0xA300), 0);
}

TEST(VirtualController, SettingsCommands)
{
    VirtualController kv;
    // P003 is stored first so the lock command below has a program to lock.
    ASSERT_EQ(sendSerial(kv, "P003", fileWithCrc(0, "P003", 10)), 0);
    struct Case {
        const char* what;
        Bytes request;
        int status;
    };
    // The rows run in order on one controller, so the state checks after the loop see their
    // combined effect.
    const Case cases[] = {
        {"power off", buildScreenPower(2), 0},
        {"clock", buildSetClock({2026, 1, 4, 13, 5, 9, 7}), 0},
        {"clock, not BCD", {0xA2, 0x03, 0x01, 0x08, 0x00, 0x26, 0x20, 0x1A, 0x04, 0x13, 0x05, 0x09, 0x07}, status::kMalformed},
        {"clock, 30 February", buildSetClock({2026, 2, 30, 0, 0, 0, 1}), status::kMalformed},
        {"clock, the last second of 9999", buildSetClock({9999, 12, 31, 23, 59, 59, 5}), 0},
        {"brightness manual", {0xA3, 0x02, 0x01, 0x02, 0x00, 0x01, 0x09}, 0},
        {"timer, one period", {0xA3, 0x01, 0x01, 0x05, 0x00, 0x01, 0x08, 0x00, 0x24, 0x00}, 0},
        {"timer, count wrong", {0xA3, 0x01, 0x01, 0x05, 0x00, 0x02, 0x08, 0x00, 0x24, 0x00}, status::kMalformed},
        {"cancel timer", buildCancelTimer(), 0},
        {"lock a program it has", buildLockProgram(true, "P003"), 0},
        {"lock one it has not", buildLockProgram(true, "P009"), status::kNoSuchFile},
        {"scan time", buildSetScanTime(3), 0},
        {"system reset", buildSystemReset(), 0},
        {"dynamic data, clear all", {0xA3, 0x06, 0x01, 0x02, 0x00, 0xFF, 0x00}, 0},
        {"unknown command", {0xA7, 0x01, 0x00, 0x00}, status::kUnknownCommand},
        {"begin write, cut short", {0xA1, 0x05, 0x01, 0x09}, status::kMalformed},
        {"activate a file it has not", buildActivateFirmwareFile("F001"), status::kNoSuchFile},
    };
    for (const Case& c : cases) {
        const Exchanged e = ask(kv, c.request);
        EXPECT_EQ(e.status(cmd::kGeneralAnswer), c.status) << c.what;
        // Each row, refused or not, is answered with a general answer whose first byte is 0xA0.
        EXPECT_EQ(e.payload[0], 0xA0) << c.what;
    }
    EXPECT_FALSE(kv.state().powerOn);
    // The manual level 9 from the brightness row is found in slot 47 of the brightness table.
    EXPECT_EQ(kv.state().brightness[47], 9);
    EXPECT_FALSE(kv.state().timerEnabled);
    EXPECT_EQ(kv.state().lockedProgram, "P003");
    EXPECT_EQ(kv.state().dynamicData.size(), 7u);
    ask(kv, buildSetClock({2026, 1, 4, 13, 5, 9, 7}));
    using namespace std::chrono;
    // The controller keeps an offset from the host clock, so the host's now plus that offset must
    // lie within five seconds of the time set.
    const auto set = sys_days(year(2026) / 1 / 4) + hours(13) + minutes(5) + seconds(9);
    EXPECT_LT(abs(system_clock::now() + kv.state().clockOffset - set), seconds(5))
        << "the controller's clock runs from the time it was set";
}

TEST(VirtualController, ScreenParametersFirmwareAndFactoryReset)
{
    VirtualController kv(ControllerConfig{.modelCode = 0x52, .width = 64, .height = 16, .layout = Layout::Echo});
    // Read back before any parameters were sent: what it runs with.
    for (const int ver : {0, 4}) {
        // Reading C000 before any parameters were sent still gives the ones the controller runs
        // with.
        const Exchanged e = ask(kv, buildReadFile("C000"), ver);
        const Bytes data = readBack(kv, cmd::kReadFileBlock, *decodeLengthAnswer(e.payload, ver), ver);
        // The sender puts the class in front (and on GPRS the ping's scan bytes
        // behind the newer layout): the dialog reads the width at 13-14.
        ASSERT_EQ(data.size(), ver == 4 ? 38u : 40u);
        // Width and height are little-endian 16-bit values at bytes 12-13 and 14-15: 64 and 16.
        EXPECT_EQ(data[12] | data[13] << 8, 64);
        EXPECT_EQ(data[14] | data[15] << 8, 16);
    }

    // New parameters: the address, size and colours change at once.
    Bytes c000 = fileWithCrc(kFileTypeScreenParameters, "C000", 35);
    // Bytes 17-18 set the address 9, 20-21 the width 0x0140 = 320, 22-23 the height 96, and byte
    // 24 the colour 3, as the ping checks below confirm.
    c000[17] = 9;
    c000[18] = 0;
    c000[20] = 0x40;
    c000[21] = 0x01;
    c000[22] = 96;
    c000[23] = 0;
    c000[24] = 3;
    // The file is 9 + 35 + 2 = 46 bytes, so after the edits the CRC is recomputed over the first
    // 44 and written at 44-45.
    const std::uint16_t crc = CalcCRC16(ByteView(c000).first(44));
    c000[44] = static_cast<std::uint8_t>(crc);
    c000[45] = static_cast<std::uint8_t>(crc >> 8);
    ASSERT_EQ(sendSerial(kv, "C000", c000), 0);
    // The default address no longer gets an answer.
    EXPECT_FALSE(ask(kv, buildPing()).answered) << "it answers to address 9 now";
    auto ping = decodePingAnswer(ask(kv, buildPing(), 0, 9).payload);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->width, 320);
    EXPECT_EQ(ping->height, 96);
    EXPECT_EQ(ping->colorCode, 3);

    // A firmware image for this class: type 0x52, version, build time.
    Bytes firmware = fileWithCrc(kFileTypeFirmware, "F001", 40);
    firmware[2] = 0x52;
    firmware[3] = 0;
    for (int i = 0; i < 8; ++i)
        firmware[4 + i] = static_cast<std::uint8_t>(i + 1);
    const std::string built = "2013-01-02 03:04:05";
    std::copy(built.begin(), built.end(), firmware.begin() + 12);
    // The CRC is recomputed over everything before it, after the bytes above were changed.
    const std::uint16_t fwCrc = CalcCRC16(ByteView(firmware).first(firmware.size() - 2));
    firmware[firmware.size() - 2] = static_cast<std::uint8_t>(fwCrc);
    firmware[firmware.size() - 1] = static_cast<std::uint8_t>(fwCrc >> 8);
    // From here on every request goes to the new address 9.
    ASSERT_EQ(sendSerial(kv, "F001", firmware, 9), 0);
    EXPECT_EQ(ask(kv, buildActivateFirmwareFile("F001"), 0, 9).status(cmd::kGeneralAnswer), 0);
    const Exchanged query = ask(kv, buildQueryFirmware(), 0, 9);
    EXPECT_EQ(query.status(cmd::answerTo(cmd::kQueryFirmware)), 0);
    ASSERT_GE(query.payload.size(), 36u) << "the firmware dialog shows all three fields";
    // The query answer carries the file's name at bytes 5-8, a 1 at byte 9, and the 19-character
    // build time at bytes 17-35.
    EXPECT_EQ(std::string(query.payload.begin() + 5, query.payload.begin() + 9), "F001");
    EXPECT_EQ(query.payload[9], 1);
    EXPECT_EQ(std::string(query.payload.begin() + 17, query.payload.begin() + 36), built);

    EXPECT_EQ(ask(kv, buildLockProgram(true, "F001"), 0, 9).status(cmd::kGeneralAnswer), 0);
    EXPECT_EQ(ask(kv, buildFactoryReset(), 0, 9).status(cmd::kGeneralAnswer), 0);
    ping = decodePingAnswer(ask(kv, buildPing(), 0, 9).payload);
    ASSERT_TRUE(ping);
    // After the factory reset the controller still answers at address 9, reports reset flag 0 and
    // holds no files.
    EXPECT_EQ(ping->resetFlag, 0) << "waits for its parameters";
    EXPECT_TRUE(kv.state().files.empty());
}

TEST(VirtualController, KeepsFilesInItsStorageFolder)
{
    const auto dir = std::filesystem::temp_directory_path() / ("kvsim_storage_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const Bytes file = fileWithCrc(0, "P002", 30);
    {
        // The first controller is destroyed at the end of this block, and a new one given the same
        // folder must read its files back.
        VirtualController kv(ControllerConfig{.storageDir = dir});
        ASSERT_EQ(sendSerial(kv, "P002", file), 0);
        // Names that are no file names stay in memory only.
        ASSERT_EQ(sendSerial(kv, "../x", fileWithCrc(0, "../x", 3)), 0);
    }
    VirtualController again(ControllerConfig{.storageDir = dir});
    ASSERT_EQ(again.state().files.count("P002"), 1u);
    EXPECT_EQ(again.state().files.at("P002").data, file);
    // Only P002 is read back; "../x" was accepted but never stored in the folder.
    EXPECT_EQ(again.state().files.size(), 1u);
    std::filesystem::remove_all(dir);
}

TEST(VirtualController, KeepsItsTimerAndBrightnessAcrossARestart)
{
    const auto dir = std::filesystem::temp_directory_path() / ("kvsim_display_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // One timer period with the bytes 08 00 22 30.
    const Bytes timer = {0xA3, 0x01, 0x01, 0x05, 0x00, 0x01, 0x08, 0x00, 0x22, 0x30};
    Bytes byTime = {0xA3, 0x02, 0x01, 0x32, 0x00, 0x02, 0x00};
    // A 48-entry table of h % 16, so entry 17 holds 1 and entry 47 holds 15.
    for (int h = 0; h < 48; ++h)
        byTime.push_back(static_cast<std::uint8_t>(h % 16));
    {
        VirtualController kv(ControllerConfig{.storageDir = dir});
        ASSERT_EQ(ask(kv, buildScreenPower(2)).status(cmd::kGeneralAnswer), 0);
        ASSERT_EQ(ask(kv, byTime).status(cmd::kGeneralAnswer), 0);
        ASSERT_EQ(ask(kv, timer).status(cmd::kGeneralAnswer), 0);
        // A malformed one changes nothing, kept or not.
        ASSERT_EQ(ask(kv, Bytes{0xA3, 0x02, 0x01, 0x02, 0x00, 0x01, 0x20}).status(cmd::kGeneralAnswer), status::kMalformed);
    }
    {
        VirtualController again(ControllerConfig{.storageDir = dir});
        EXPECT_FALSE(again.state().powerOn);
        EXPECT_TRUE(again.state().timerEnabled);
        EXPECT_EQ(again.state().timer, (Bytes{0x08, 0x00, 0x22, 0x30}));
        EXPECT_EQ(again.state().brightnessMode, 2);
        EXPECT_EQ(again.state().brightness[17], 1);
        EXPECT_TRUE(again.state().files.empty()) << "the kept commands are no controller file";
        // The cancel replaces the timer it cancels.
        ASSERT_EQ(ask(again, buildCancelTimer()).status(cmd::kGeneralAnswer), 0);
    }
    {
        VirtualController third(ControllerConfig{.storageDir = dir});
        EXPECT_FALSE(third.state().timerEnabled);
        EXPECT_EQ(third.state().brightnessMode, 2);
    }
    // A damaged file: the lines that do not read are passed over.
    {
        // The file is overwritten: only the first line is a complete command, so the fourth
        // controller has manual brightness 7, power on and the timer off.
        std::ofstream damaged(dir / "display-commands.txt", std::ios::trunc);
        damaged << "brightness A3 02 01 02 00 01 07\npower A3 01 zz\ntimer A3 02 01 02 00 01 07\n";
    }
    VirtualController fourth(ControllerConfig{.storageDir = dir});
    EXPECT_TRUE(fourth.state().powerOn);
    EXPECT_FALSE(fourth.state().timerEnabled);
    EXPECT_EQ(fourth.state().brightness[0], 7);
    std::filesystem::remove_all(dir);
}

TEST(FrameAssembler, FramesFromPiecesAndNoise)
{
    const Bytes a = PackFrame({}, buildPing());
    const Bytes b = PackFrame({}, buildReadIdentity());
    Bytes stream = {0x00, 0x5A, 0x11}; // noise with a stray frame end
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), b.begin(), b.end());
    // Fed one byte at a time, seven at a time, or all at once, the stream must give the same two
    // frames.
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), stream.size()}) {
        FrameAssembler assembler;
        std::vector<Bytes> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            auto got = assembler.feed(ByteView(stream).subspan(at, std::min(piece, stream.size() - at)));
            frames.insert(frames.end(), got.begin(), got.end());
        }
        ASSERT_EQ(frames.size(), 2u) << piece;
        tagFrameHead head{};
        int result = 0;
        const Bytes payload = UnpackFrame(frames[0], head, result);
        // The first five payload bytes are the ping request itself.
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 5), buildPing());
        EXPECT_EQ(frames[1].back(), kFrameEnd);
    }
    // A flood without a frame end stays bounded.
    FrameAssembler assembler;
    // Five floods of 100000 bytes with no frame end; what the assembler holds must stay within
    // kMaxPending.
    const Bytes flood(100000, 0xA5);
    for (int i = 0; i < 5; ++i)
        assembler.feed(flood);
    EXPECT_LE(assembler.pending(), FrameAssembler::kMaxPending);
}

TEST(Responder, FaultsAsTheSenderSeesThem)
{
    struct Case {
        Fault fault;
        bool answered;
        int result;
        bool intact;
    };
    // None gives a normal answer, Silent none, Garbage a frame that does not unpack, BadCrc one
    // that unpacks but is not intact, and WrongSrc and WrongDst ones with a wrong address.
    const Case cases[] = {
        {Fault::None, true, kResultAccepted, true},     {Fault::Silent, false, 0, false},
        {Fault::Garbage, true, kResultBadFrame, false}, {Fault::BadCrc, true, kResultAccepted, false},
        {Fault::WrongSrc, true, kResultSrcMismatch, true}, {Fault::WrongDst, true, kResultDstMismatch, true},
    };
    const tagFrameHead request{.DstAddr = 1, .SrcAddr = 0};
    for (const Case& c : cases) {
        VirtualController kv;
        Responder responder(kv, FaultConfig{.fault = c.fault});
        const auto replies = responder.receive(PackFrame(request, buildPing()), Responder::Clock::now());
        ASSERT_EQ(replies.size(), c.answered ? 1u : 0u) << static_cast<int>(c.fault);
        if (!c.answered)
            continue;
        tagFrameHead answer{};
        int result = 0;
        bool intact = false;
        UnpackFrame(replies[0].bytes, answer, result, &intact);
        // The addresses are checked here as the sender does: the answer must go to the request's
        // source and come from the request's destination.
        if (result == kResultAccepted) {
            if (answer.DstAddr != request.SrcAddr)
                result = kResultDstMismatch;
            else if (answer.SrcAddr != request.DstAddr)
                result = kResultSrcMismatch;
        }
        EXPECT_EQ(result, c.result) << static_cast<int>(c.fault);
        EXPECT_EQ(intact, c.intact) << static_cast<int>(c.fault);
    }

    VirtualController kv;
    // This responder answers twice, delays each answer by 30 ms, and adds wire time at 9600 baud.
    Responder slow(kv, FaultConfig{.dropAfter = 2, .delay = std::chrono::milliseconds(30), .baudRate = 9600});
    const auto now = Responder::Clock::now();
    const Bytes frame = PackFrame(request, buildPing());
    const auto first = slow.receive(frame, now);
    ASSERT_EQ(first.size(), 1u);
    // An answer is due after the frame's wire time plus the 30 ms delay; 960 bytes at 9600 baud
    // take one second, ten bits per byte.
    EXPECT_EQ(first[0].notBefore, now + wireTime(frame.size(), 9600) + std::chrono::milliseconds(30));
    EXPECT_EQ(wireTime(960, 9600), std::chrono::seconds(1));
    EXPECT_EQ(slow.receive(frame, now).size(), 1u);
    // The third request gets no answer, and dropped() reports the link as gone.
    EXPECT_TRUE(slow.receive(frame, now).empty()) << "the link is gone after two answers";
    EXPECT_TRUE(slow.dropped());
}
