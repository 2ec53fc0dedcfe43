/*
 * Builders for the fixed and short command payloads. Each payload starts with a group byte and a
 * command byte, then a little-endian byte count of the data that follows. Settings commands put a
 * 01 byte in front of that count. Variable parts are appended after the count: names padded to
 * four bytes, BCD clock parts, and single bytes.
 */
#include "protocol/commands.h"

#include "protocol/frame.h"

#include "protocol/byteorder.h"

namespace lv::protocol {

namespace {

Bytes fixed(std::initializer_list<std::uint8_t> bytes) { return Bytes(bytes); }

} // namespace

std::uint8_t toBcd(int value)
{
    // Only the last two decimal digits are kept, and a negative remainder wraps. 2024 gives 0x24,
    // and -3 gives 97, so 0x97.
    value %= 100;
    if (value < 0)
        value += 100;
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}

Bytes buildFormatStorage() { return fixed({0xA1, 0x00, 0x01, 0x00, 0x00}); }
Bytes buildSystemReset() { return fixed({0xA2, 0x01, 0x01, 0x00, 0x00}); }
Bytes buildPing() { return fixed({0xA2, 0x00, 0x01, 0x00, 0x00}); }
Bytes buildQueryFirmware() { return fixed({0xA2, 0x04, 0x01, 0x05, 0x00}); }
Bytes buildReadFirmwareNotice() { return fixed({0xA2, 0x0B, 0x00, 0x00}); }
Bytes buildReadIdentity() { return fixed({0xA2, 0x0A, 0x00, 0x00}); }
Bytes buildBeginProgramSending() { return fixed({0xA1, 0x08, 0x00, 0x00}); }
Bytes buildEndProgramSending() { return fixed({0xA1, 0x09, 0x00, 0x00}); }
Bytes buildQueryFreeStorage() { return fixed({0xA1, 0x12, 0x00, 0x00}); }
Bytes buildCancelTimer() { return fixed({0xA3, 0x08, 0x01, 0x00, 0x00}); }
Bytes buildReadDirectory() { return fixed({0xA1, 0x06, 0x01, 0x00, 0x00}); }

Bytes buildReadFile(std::string_view fileName)
{
    Bytes out = fixed({0xA1, 0x0D, 0x04, 0x00});
    putName(out, fileName);
    return out;
}

Bytes buildReadBlock(std::uint16_t blockCommand, int blockIndex)
{
    // The command's high byte comes first, then its low byte, then a data length of 2 for the
    // little-endian block index.
    Bytes out = fixed({static_cast<std::uint8_t>(blockCommand >> 8), static_cast<std::uint8_t>(blockCommand), 0x02, 0x00});
    putLe16(out, static_cast<std::uint32_t>(blockIndex));
    return out;
}

Bytes buildActivateFirmwareFile(std::string_view fileName)
{
    Bytes out = fixed({0xA2, 0x05, 0x01, 0x09, 0x00});
    putName(out, fileName);
    return out;
}

// A factory reset is the activate-firmware command aimed at kFactoryResetFileName.
Bytes buildFactoryReset() { return buildActivateFirmwareFile(kFactoryResetFileName); }

Bytes buildSetClock(const ClockParts& now)
{
    Bytes out = fixed({0xA2, 0x03, 0x01, 0x08, 0x00});
    // The year goes out as two BCD bytes, low digits first: 2024 sends 0x24, then 0x20. The eight
    // parts match the 08 00 length.
    for (int part : {now.year % 100, now.year / 100, now.month, now.day, now.hour, now.minute, now.second, now.isoWeekday})
        out.push_back(toBcd(part));
    return out;
}

Bytes buildSetScanTime(int scanTime)
{
    Bytes out = fixed({0xA2, 0x0C, 0x02, 0x00});
    // Only the low byte of scanTime is sent.
    put8(out, static_cast<unsigned>(scanTime));
    return out;
}

Bytes buildLockProgram(bool lock, std::string_view programFileName)
{
    // The length is 6: a zero byte, the lock flag and the four-byte name.
    Bytes out = fixed({0xA3, 0x04, 0x01, 0x06, 0x00, 0x00});
    put8(out, lock ? 1 : 0);
    putName(out, programFileName);
    return out;
}

Bytes buildSetPasswordScrambled(const PasswordBytes& oldPassword, const PasswordBytes& newPassword)
{
    // The length of 12 covers the old password followed by the new one.
    Bytes out = fixed({0xA2, 0x10, 0x0C, 0x00});
    putBytes(out, oldPassword);
    putBytes(out, newPassword);
    return out;
}

Bytes buildRemovePasswordScrambled(const PasswordBytes& password)
{
    Bytes out = fixed({0xA2, 0x11, 0x06, 0x00});
    putBytes(out, password);
    return out;
}

Bytes buildScreenPower(int state)
{
    Bytes out = fixed({0xA3, 0x00, 0x01, 0x01, 0x00});
    put8(out, static_cast<unsigned>(state));
    return out;
}

} // namespace lv::protocol
