/*
 * Compares every command builder's output, byte for byte, with its full expected payload. The
 * cases cover fixed commands, name arguments padded or cut to four bytes, 16-bit block numbers
 * written low byte first, clock fields in BCD, and password keys appended as six scrambled bytes
 * each.
 */
#include "protocol/commands.h"
#include "protocol/frame.h"

#include <gtest/gtest.h>

using namespace lv::protocol;

namespace {

// The expected bytes for the password commands are the prefix followed by each scrambled key,
// built with the same ScramblePasswordAnsi the call under test receives.
Bytes withKey(Bytes prefix, std::array<std::uint8_t, 6> scrambled)
{
    prefix.insert(prefix.end(), scrambled.begin(), scrambled.end());
    return prefix;
}

} // namespace

TEST(Commands, FixedAndParameterPayloads)
{
    struct Case {
        const char* what;
        Bytes built;
        Bytes expected;
    };
    // Block 258 is 0x0102, written 02 01. Each clock year goes as two BCD bytes: last two digits,
    // then the century.
    const Case cases[] = {
        {"format", buildFormatStorage(), {0xA1, 0x00, 0x01, 0x00, 0x00}},
        {"reset", buildSystemReset(), {0xA2, 0x01, 0x01, 0x00, 0x00}},
        {"ping", buildPing(), {0xA2, 0x00, 0x01, 0x00, 0x00}},
        {"query firmware", buildQueryFirmware(), {0xA2, 0x04, 0x01, 0x05, 0x00}},
        {"firmware notice", buildReadFirmwareNotice(), {0xA2, 0x0B, 0x00, 0x00}},
        {"identity", buildReadIdentity(), {0xA2, 0x0A, 0x00, 0x00}},
        {"begin program", buildBeginProgramSending(), {0xA1, 0x08, 0x00, 0x00}},
        {"end program", buildEndProgramSending(), {0xA1, 0x09, 0x00, 0x00}},
        {"free storage", buildQueryFreeStorage(), {0xA1, 0x12, 0x00, 0x00}},
        {"cancel timer", buildCancelTimer(), {0xA3, 0x08, 0x01, 0x00, 0x00}},
        {"read directory", buildReadDirectory(), {0xA1, 0x06, 0x01, 0x00, 0x00}},
        {"read file", buildReadFile("C000"), {0xA1, 0x0D, 0x04, 0x00, 'C', '0', '0', '0'}},
        {"read file, short name padded", buildReadFile("P1"), {0xA1, 0x0D, 0x04, 0x00, 'P', '1', 0, 0}},
        {"read file, long name cut", buildReadFile("P00012"), {0xA1, 0x0D, 0x04, 0x00, 'P', '0', '0', '0'}},
        {"read file block 0", buildReadBlock(cmd::kReadFileBlock, 0), {0xA1, 0x0E, 0x02, 0x00, 0x00, 0x00}},
        {"read directory block 258", buildReadBlock(cmd::kReadDirectoryBlock, 258), {0xA1, 0x07, 0x02, 0x00, 0x02, 0x01}},
        {"activate", buildActivateFirmwareFile("F001"), {0xA2, 0x05, 0x01, 0x09, 0x00, 'F', '0', '0', '1'}},
        {"factory reset", buildFactoryReset(), {0xA2, 0x05, 0x01, 0x09, 0x00, 'F', '0', '0', '0'}},
        {"scan time", buildSetScanTime(3), {0xA2, 0x0C, 0x02, 0x00, 0x03}},
        {"lock", buildLockProgram(true, "P002"), {0xA3, 0x04, 0x01, 0x06, 0x00, 0x00, 0x01, 'P', '0', '0', '2'}},
        {"unlock", buildLockProgram(false, "P002"), {0xA3, 0x04, 0x01, 0x06, 0x00, 0x00, 0x00, 'P', '0', '0', '2'}},
        {"power on", buildScreenPower(1), {0xA3, 0x00, 0x01, 0x01, 0x00, 0x01}},
        {"power off (main window)", buildScreenPower(2), {0xA3, 0x00, 0x01, 0x01, 0x00, 0x02}},
        {"clock 2026-01-04 13:05:09 Sunday",
         buildSetClock({2026, 1, 4, 13, 5, 9, 7}),
         {0xA2, 0x03, 0x01, 0x08, 0x00, 0x26, 0x20, 0x01, 0x04, 0x13, 0x05, 0x09, 0x07}},
        {"clock 1999-12-31 23:59:58 Friday",
         buildSetClock({1999, 12, 31, 23, 59, 58, 5}),
         {0xA2, 0x03, 0x01, 0x08, 0x00, 0x99, 0x19, 0x12, 0x31, 0x23, 0x59, 0x58, 0x05}},
        {"set password", buildSetPasswordScrambled(ScramblePasswordAnsi("111111"), ScramblePasswordAnsi("222222")),
         withKey(withKey({0xA2, 0x10, 0x0C, 0x00}, ScramblePasswordAnsi("111111")), ScramblePasswordAnsi("222222"))},
        {"remove password", buildRemovePasswordScrambled(ScramblePasswordAnsi("888888")),
         withKey({0xA2, 0x11, 0x06, 0x00}, ScramblePasswordAnsi("888888"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.what;
}

TEST(Commands, Bcd)
{
    EXPECT_EQ(toBcd(0), 0x00);
    EXPECT_EQ(toBcd(23), 0x23);
    EXPECT_EQ(toBcd(99), 0x99);
    // toBcd keeps only the last two decimal digits: 2026 gives 0x26.
    EXPECT_EQ(toBcd(2026), 0x26) << "two digits only";
}
