#pragma once

#include "protocol/bytes.h"
#include "protocol/frame.h"

#include <cstdint>
#include <string_view>

namespace lv::protocol {

// Command codes: the group in the high byte (0xA1 files, 0xA2 system,
// 0xA3 display, 0xA4 network), the code in the low byte. A request payload
// starts with these two bytes; a data answer with the group and code + 0x80.
namespace cmd {
inline constexpr std::uint16_t kGeneralAnswer = 0xA000;
inline constexpr std::uint16_t kFormatStorage = 0xA100;
inline constexpr std::uint16_t kDeleteFiles = 0xA101;
inline constexpr std::uint16_t kBeginFileWrite = 0xA105;
inline constexpr std::uint16_t kWriteFileBlock = 0xA106;
inline constexpr std::uint16_t kReadDirectory = 0xA106;
inline constexpr std::uint16_t kReadDirectoryBlock = 0xA107;
inline constexpr std::uint16_t kBeginProgramSending = 0xA108;
inline constexpr std::uint16_t kEndProgramSending = 0xA109;
inline constexpr std::uint16_t kReadFile = 0xA10D;
inline constexpr std::uint16_t kReadFileBlock = 0xA10E;
inline constexpr std::uint16_t kProgramFileWrite = 0xA110; // GPRS program send: begin; + 1 for blocks
inline constexpr std::uint16_t kQueryFreeStorage = 0xA112;
inline constexpr std::uint16_t kPing = 0xA200;
inline constexpr std::uint16_t kSystemReset = 0xA201;
inline constexpr std::uint16_t kSetClock = 0xA203;
inline constexpr std::uint16_t kQueryFirmware = 0xA204;
inline constexpr std::uint16_t kActivateFirmwareFile = 0xA205;
inline constexpr std::uint16_t kReadIdentity = 0xA20A;
inline constexpr std::uint16_t kReadFirmwareNotice = 0xA20B;
inline constexpr std::uint16_t kSetScanTime = 0xA20C;
inline constexpr std::uint16_t kSetPassword = 0xA210;
inline constexpr std::uint16_t kRemovePassword = 0xA211;
inline constexpr std::uint16_t kScreenPower = 0xA300;
inline constexpr std::uint16_t kTimerOnOff = 0xA301;
inline constexpr std::uint16_t kBrightness = 0xA302;
inline constexpr std::uint16_t kLockProgram = 0xA304;
inline constexpr std::uint16_t kDynamicData = 0xA306;
inline constexpr std::uint16_t kCancelTimer = 0xA308;
inline constexpr std::uint16_t kNetworkParameters = 0xA401;

// The answer code of a data answer to command c.
constexpr std::uint16_t answerTo(std::uint16_t c) { return static_cast<std::uint16_t>(c + 0x80); }
} // namespace cmd

// Job codes handed to the send thread with a payload. Mostly the command
// code; the ones that differ are listed by name.
namespace job {
inline constexpr std::uint16_t kFileTransfer = 0xA105;
inline constexpr std::uint16_t kReadFile = 0xA10D;
inline constexpr std::uint16_t kFontFile = 0xA1FE;
inline constexpr std::uint16_t kProgramSend = 0xA1FF;
inline constexpr std::uint16_t kBrightness = 0xA207;
inline constexpr std::uint16_t kCancelTimer = 0xA208;
inline constexpr std::uint16_t kLockProgram = 0xA20E;
inline constexpr std::uint16_t kFactoryReset = 0xA2E3;
} // namespace job

// Fixed four-character file names the controller knows.
inline constexpr std::string_view kScreenParameterFileName = "C000";
inline constexpr std::string_view kScanFileName = "S000";
inline constexpr std::string_view kFirmwareFileName = "F001";
inline constexpr std::string_view kFactoryResetFileName = "F000";

// ---- Commands without parameters ----
Bytes buildFormatStorage();      // A1 00 01 00 00
Bytes buildSystemReset();        // A2 01 01 00 00
Bytes buildPing();               // A2 00 01 00 00
Bytes buildQueryFirmware();      // A2 04 01 05 00
Bytes buildReadFirmwareNotice(); // A2 0B 00 00
Bytes buildReadIdentity();       // A2 0A 00 00
Bytes buildBeginProgramSending();// A1 08 00 00
Bytes buildEndProgramSending();  // A1 09 00 00
Bytes buildQueryFreeStorage();   // A1 12 00 00
Bytes buildCancelTimer();        // A3 08 01 00 00
Bytes buildReadDirectory();      // A1 06 01 00 00

// ---- Commands with parameters ----
// File names are four bytes on the wire: a longer name is cut, a shorter one
// padded with zero bytes.
Bytes buildReadFile(std::string_view fileName);
// The n-th block (from 0) of a file or directory being read: blockCommand is
// cmd::kReadFileBlock or cmd::kReadDirectoryBlock.
Bytes buildReadBlock(std::uint16_t blockCommand, int blockIndex);
Bytes buildActivateFirmwareFile(std::string_view fileName);
Bytes buildFactoryReset(); // activates "F000"

struct ClockParts {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int isoWeekday = 1; // Monday 1 .. Sunday 7
};
// A2 03 01 08 00, then BCD: year % 100, year / 100, month, day, hour,
// minute, second, weekday.
Bytes buildSetClock(const ClockParts& now);
Bytes buildSetScanTime(int scanTime);
Bytes buildLockProgram(bool lock, std::string_view programFileName);
// The password commands carry scrambled passwords (ScramblePasswordAnsi, or
// ScramblePassword of screencommands.h for what the operator typed):
// A2 10 0C 00, old (6), new (6).
Bytes buildSetPasswordScrambled(const PasswordBytes& oldPassword, const PasswordBytes& newPassword);
// A2 11 06 00, the password (6).
Bytes buildRemovePasswordScrambled(const PasswordBytes& password);
// state: 1 on; off is 2 from the main window, 0 from the multi-screen send.
Bytes buildScreenPower(int state);

// Two decimal digits of value % 100 in one byte: 23 becomes 0x23.
std::uint8_t toBcd(int value);

} // namespace lv::protocol
