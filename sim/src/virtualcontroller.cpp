/*
 * Simulates an LED screen controller that answers framed requests. answer unpacks and checks a
 * frame and drops it unless it is addressed to this controller or to the broadcast address;
 * answerPayload then dispatches on the two-byte command, and the reply is packed with source and
 * destination swapped. Uploads run through beginWrite, then writeBlock for each numbered block,
 * then store, which keeps the file only if its length and trailing CRC check out. A file or
 * directory read fills a Reading, which readBlock then serves 480 bytes at a time. Files, the last
 * display commands and the password live in m_state; with a storage folder, files and display
 * commands are mirrored there and loaded back at construction.
 */
#include "sim/virtualcontroller.h"

#include "protocol/answers.h"
#include "protocol/byteorder.h"
#include "protocol/commands.h"
#include "protocol/crc16.h"
#include "protocol/transferfiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lv::sim {

using namespace lv::protocol;

namespace {

// Files and directories go back in blocks small enough for any frame size a
// sender uses.
constexpr std::size_t kReadBlockLength = 480;
// Not a controller file name (those are four characters), so never listed or sent.
constexpr const char* kDisplayCommandsFile = "display-commands.txt";

// The screen parameter file: where the fields a controller applies sit, and
// how much of it goes back on a read.
constexpr std::size_t kParameterFileLength = 46;
// A parameter read-back copies bytes 8 to 45 of the parameter file, 38 bytes, before any scan-mode
// bytes are added.
constexpr std::size_t kReadBackFrom = 8;

// Requests are checked for their size before a field is read.
std::uint32_t le16(ByteView b, std::size_t at) { return loadLe16(b.data() + at); }
std::uint32_t le32(ByteView b, std::size_t at) { return loadLe32(b.data() + at); }

// A name is four raw bytes and may hold any value, zero bytes included.
std::string nameAt(ByteView b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// A name as the console and the storage folder show it.
std::string printable(const std::string& name)
{
    std::string out;
    for (const char c : name)
        out += (c >= 0x21 && c <= 0x7E) ? c : '?';
    return out;
}
bool safeFileName(const std::string& name)
{
    // Only four-character names of letters, digits, '_' and '-' pass, so a received name holding
    // '/', '.' or a control byte is never written to or read from the storage folder.
    return name.size() == 4 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
           });
}

std::uint32_t blocksFor(std::size_t length)
{
    // Rounds up to whole storage blocks: with block size B, a length of B takes 1 block, B + 1
    // takes 2, and an empty file takes none.
    return length == 0 ? 0 : static_cast<std::uint32_t>((length - 1) / kStorageBlockSize + 1);
}

std::optional<int> fromBcd(std::uint8_t b)
{
    // Each nibble must be a decimal digit: 0x59 reads as 59, while 0x5A is refused.
    if ((b >> 4) > 9 || (b & 0x0F) > 9)
        return std::nullopt;
    return (b >> 4) * 10 + (b & 0x0F);
}

std::array<std::uint8_t, 6> plainPassword(ByteView scrambled)
{
    std::array<std::uint8_t, 6> p{};
    // Each of the six bytes is XORed with kPasswordKey; the same operation both scrambles and
    // unscrambles.
    for (std::size_t i = 0; i < 6; ++i)
        p[i] = scrambled[i] ^ kPasswordKey[i];
    return p;
}
std::string passwordKey(const std::array<std::uint8_t, 6>& p) { return std::string(p.begin(), p.end()); }

// Big-endian, so bytes A1 05 give 0xA105. The caller must make sure there are at least two bytes.
std::uint16_t commandOf(ByteView p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

} // namespace

VirtualController::VirtualController(ControllerConfig config)
    : m_config(std::move(config))
    , m_firmwareVersion(m_config.firmwareVersion)
    , m_firmwareTime(m_config.firmwareTime)
{
    if (!m_config.password.empty()) {
        // Kept the way it travels: the six bytes after the scramble is undone.
        const auto scrambled = ScramblePasswordAnsi(m_config.password);
        // The configured password goes through the same scramble and unscramble as one that
        // arrives, so it compares equal to the six bytes a sender puts in a later set or remove
        // request.
        m_state.password = passwordKey(plainPassword(scrambled));
    }
    loadStorage();
}

std::uint32_t VirtualController::freeBlocks() const
{
    std::uint32_t used = 0;
    for (const auto& [name, file] : m_state.files)
        used += blocksFor(file.data.size());
    // When the blocks in use reach or pass the configured capacity (files loaded from disk are not
    // checked against it), zero is reported instead of an unsigned wrap-around.
    return used >= m_config.storageBlocks ? 0 : m_config.storageBlocks - used;
}

std::optional<Bytes> VirtualController::answer(ByteView receivedBytes)
{
    tagFrameHead request{};
    int result = kResultNoAnswer;
    bool intact = false;
    Bytes payload = UnpackFrame(receivedBytes, request, result, &intact);
    // A controller ignores what it cannot trust rather than answer it: the
    // sender retries on silence.
    if (result != kResultAccepted || !intact)
        return std::nullopt;
    payload.resize(payload.size() - kCrcLength);
    const int dst = request.DstAddr & 0xFFFF;
    // Both addresses are compared on their low 16 bits; any other destination gets no answer at
    // all.
    if (dst != (m_config.address & 0xFFFF) && dst != kBroadcastAddress)
        return std::nullopt;

    tagFrameHead head{};
    // The reply swaps the addresses, so it comes from the address that was asked. For a broadcast
    // request, that is the broadcast address itself.
    head.DstAddr = request.SrcAddr & 0xFFFF;
    head.SrcAddr = request.DstAddr & 0xFFFF;
    head.DeviceType = m_config.modelCode;
    // The layout setting fixes the protocol version of the answer, and data() uses that version to
    // decide whether the fields start at byte 6 or byte 8.
    switch (m_config.layout) {
    case Layout::Echo: head.ProtocolVer = request.ProtocolVer & 0xFF; break;
    case Layout::Old: head.ProtocolVer = 0; break;
    case Layout::New: head.ProtocolVer = kNewLayoutProtocolVer; break;
    }
    return PackFrame(head, answerPayload(payload, head.ProtocolVer));
}

Bytes VirtualController::general(std::uint16_t command, std::uint8_t st) const
{
    // The request's own command after the status tells which request it answers.
    return {0xA0, 0x01, st, static_cast<std::uint8_t>(command >> 8), static_cast<std::uint8_t>(command)};
}

Bytes VirtualController::data(std::uint16_t command, std::uint8_t st, ByteView fields, int protocolVer) const
{
    // Group, code + 0x80, status, then the length of the fields and the
    // fields: from byte 6 in the older layout, from byte 8 in the newer one.
    Bytes out = {static_cast<std::uint8_t>(command >> 8), static_cast<std::uint8_t>(command + 0x80), st, 0};
    if (protocolVer == kNewLayoutProtocolVer)
        out.insert(out.end(), {0, 0});
    putLe16(out, static_cast<std::uint32_t>(fields.size()));
    out.insert(out.end(), fields.begin(), fields.end());
    return out;
}

Bytes VirtualController::answerPayload(ByteView p, int ver)
{
    // A payload too short to hold a command is answered as unknown command 0.
    if (p.size() < 2)
        return general(0, status::kUnknownCommand);
    const std::uint16_t c = commandOf(p);
    const std::size_t n = p.size();
    const auto gen = [&](std::uint8_t st) { return general(c, st); };
    const auto malformed = [&] { return gen(status::kMalformed); };

    // With strict passwords on, a password set and no unlock yet, only ping, identity, firmware
    // query and the two password commands get through. Everything else gets the password-set
    // status.
    if (m_config.strictPassword && !m_state.password.empty() && !m_state.unlocked) {
        const bool allowed = c == cmd::kPing || c == cmd::kReadIdentity || c == cmd::kQueryFirmware
            || c == cmd::kSetPassword || c == cmd::kRemovePassword;
        if (!allowed)
            return gen(status::kPasswordSet);
    }

    switch (c) {
    case cmd::kFormatStorage: {
        // Formatting clears the programs; the controller's own settings files stay.
        for (auto it = m_state.files.begin(); it != m_state.files.end();) {
            // The iterator moves on before removeFile erases the entry, so the loop never steps
            // from an erased position.
            const std::string name = (it++)->first;
            if (name != kScreenParameterFileName && name != kScanFileName)
                removeFile(name);
        }
        m_state.lockedProgram.clear();
        event("storage formatted");
        return gen(status::kOk);
    }
    case cmd::kDeleteFiles: {
        // The length at bytes 2–3 counts everything after it, and the count at 4–5 gives four
        // bytes per name plus the count itself: two names make n = 14, length 10, count 2. Names
        // not stored are skipped without an error.
        if (n < 6 || le16(p, 2) != n - 4 || le16(p, 4) * 4 + 2 != n - 4)
            return malformed();
        for (std::size_t at = 6; at + 4 <= n; at += 4) {
            const std::string name = nameAt(p, at);
            if (m_state.files.count(name)) {
                removeFile(name);
                event("deleted " + printable(name));
            }
        }
        return gen(status::kOk);
    }
    case cmd::kBeginFileWrite:
    case cmd::kProgramFileWrite: {
        // Serial: A1 05 01 09 00 01, name, length. GPRS: group, code, 0A 00,
        // name, file type, length, 01.
        if (c == cmd::kBeginFileWrite && n == 14 && p[2] == 0x01 && p[3] == 0x09 && p[4] == 0x00)
            return gen(beginWrite(nameAt(p, 6), 0xFF, le32(p, 10)));
        if (n == 14 && p[2] == 0x0A && p[3] == 0x00)
            return gen(beginWrite(nameAt(p, 4), p[8], le32(p, 9)));
        return malformed();
    }
    case cmd::kWriteFileBlock:
    case cmd::kProgramFileWrite + 1: {
        // A1 06 is also the directory read: A1 06 01 00 00.
        if (c == cmd::kReadDirectory && n == 5 && p[2] == 0x01 && p[3] == 0 && p[4] == 0) {
            Bytes listing;
            // Each entry is 13 bytes: the name padded with zeros, the type, the length in
            // little-endian order, and the file's last four bytes (zeros when the file is shorter
            // than four).
            for (const auto& [name, file] : m_state.files) {
                putFixed(listing, name, 4, 0);
                listing.push_back(file.type);
                putLe32(listing, static_cast<std::uint32_t>(file.data.size()));
                for (std::size_t i = 0; i < 4; ++i)
                    listing.push_back(file.data.size() >= 4 ? file.data[file.data.size() - 4 + i] : 0);
            }
            // The whole listing is kept in m_directoryRead, and this answer carries only its
            // length; the sender then fetches it with directory block reads.
            m_directoryRead = {listing, 0};
            Bytes fields;
            putLe32(fields, static_cast<std::uint32_t>(listing.size()));
            return data(c, status::kOk, fields, ver);
        }
        // Serial: A1 06 01, 13 + chunk (2), name, last, index (2), chunk
        // length (2), offset (4), chunk. GPRS: group, code, 5 + chunk (2),
        // last, index (4), chunk.
        const bool serialForm = c == cmd::kWriteFileBlock && n >= 18 && p[2] == 0x01 && le16(p, 3) == n - 5
            && le16(p, 12) == n - 18;
        // In the GPRS form a 100-byte chunk makes n = 109, with 105 in the length field at 2–3.
        const bool gprsForm = n >= 9 && le16(p, 2) == n - 4;
        std::uint8_t st = status::kMalformed;
        // A request can fit both forms; the configured link then decides, and only a serial link
        // reads it the serial way.
        const bool useSerial = serialForm && (!gprsForm || m_config.link == LinkKind::Serial);
        if (useSerial) {
            // A serial block must name the file that the begin opened. A block for another name is
            // out of order and leaves the upload untouched.
            st = m_upload && m_upload->name == nameAt(p, 5)
                ? writeBlock(p[9] == 1, le16(p, 10), le32(p, 14), p.subspan(18))
                : status::kOutOfOrder;
        } else if (gprsForm) {
            st = writeBlock(p[4] == 1, le32(p, 5), std::nullopt, p.subspan(9));
        }
        if (m_config.link == LinkKind::Gprs)
            return gen(st);
        // On a serial line the controller echoes the block's header, the
        // status in place of the 01, so that the sender sees which block landed.
        Bytes echo(p.begin(), p.begin() + std::min<std::size_t>(n, 18));
        if (echo.size() >= 3)
            echo[2] = st;
        // A request shorter than five bytes is padded with zeros, so the echo always holds the
        // command, the status and two more bytes.
        while (echo.size() < 5)
            echo.push_back(0);
        return echo;
    }
    case cmd::kReadDirectoryBlock:
        if (n != 6)
            return malformed();
        return readBlock(c, m_directoryRead, p, ver);
    case cmd::kBeginProgramSending:
    case cmd::kEndProgramSending:
        if (n != 4)
            return malformed();
        // The flag is only recorded and reported; it does not change how blocks are taken.
        m_state.receivingPrograms = c == cmd::kBeginProgramSending;
        event(c == cmd::kBeginProgramSending ? "program sending begins" : "program sending ends");
        return gen(status::kOk);
    case cmd::kReadFile: {
        if (n != 8)
            return malformed();
        const std::string name = nameAt(p, 4);
        if (name == kScreenParameterFileName) {
            m_fileRead = {readBackParameters(ver), 0};
        } else {
            const auto it = m_state.files.find(name);
            if (it == m_state.files.end())
                return data(c, status::kNoSuchFile, {}, ver);
            m_fileRead = {it->second.data, 0};
        }
        event("read " + printable(name));
        Bytes fields;
        putLe32(fields, static_cast<std::uint32_t>(m_fileRead.data.size()));
        return data(c, status::kOk, fields, ver);
    }
    case cmd::kReadFileBlock:
        if (n != 6)
            return malformed();
        return readBlock(c, m_fileRead, p, ver);
    case cmd::kQueryFreeStorage: {
        if (n != 4)
            return malformed();
        // The count ends the answer: two bytes while it fits in them (12
        // bytes before the CRC, 14 in the newer layout), four beyond.
        const std::uint32_t free = freeBlocks();
        Bytes fields = {0, 0, 0, 0};
        // The count is appended after four zero bytes: 300 free blocks give 00 00 00 00 2C 01.
        if (free <= 0xFFFF)
            putLe16(fields, free);
        else
            putLe32(fields, free);
        return data(c, status::kOk, fields, ver);
    }
    case cmd::kPing:
        return ping();
    case cmd::kSystemReset:
        // A reset drops the unlock, the program-sending flag and any upload in progress. Files,
        // the password and the display settings stay.
        ++m_state.resets;
        m_state.unlocked = false;
        m_state.receivingPrograms = false;
        m_upload.reset();
        event("reset");
        return gen(status::kOk);
    case cmd::kSetClock: {
        // After 01 and a length of 8 come eight BCD bytes. The first seven are year within
        // century, century, month, day, hour, minute and second, which is why v[1] is multiplied
        // by 100.
        if (n != 13 || p[2] != 0x01 || le16(p, 3) != 8)
            return malformed();
        std::array<int, 8> v{};
        for (std::size_t i = 0; i < 8; ++i) {
            const auto d = fromBcd(p[5 + i]);
            if (!d)
                return malformed();
            v[i] = *d;
        }
        using namespace std::chrono;
        const year_month_day date{year(v[1] * 100 + v[0]), month(static_cast<unsigned>(v[2])),
                                  day(static_cast<unsigned>(v[3]))};
        // year_month_day::ok rejects month 0 and days past the month's end, such as a 31st in a
        // 30-day month.
        if (!date.ok() || v[4] > 23 || v[5] > 59 || v[6] > 59)
            return malformed();
        // In seconds throughout: years 0 to 9999 in nanoseconds would not fit.
        const auto set = sys_days(date) + hours(v[4]) + minutes(v[5]) + seconds(v[6]);
        // Only the offset from the host clock is kept, in whole seconds, so the controller's time
        // keeps running after the command.
        m_state.clockOffset = set - floor<seconds>(system_clock::now());
        event("clock set");
        return gen(status::kOk);
    }
    case cmd::kQueryFirmware:
        return firmwareAnswer();
    case cmd::kActivateFirmwareFile:
        if (n != 9 || p[2] != 0x01 || le16(p, 3) != 9)
            return malformed();
        return gen(activateFirmware(nameAt(p, 5)));
    case cmd::kReadIdentity:
        return data(c, status::kOk, m_config.identity, ver);
    case cmd::kReadFirmwareNotice: {
        // The notice is shown from byte 8 on whatever the layout, so it
        // always goes in the newer one.
        Bytes text;
        // The notice is cut or padded with spaces to exactly 50 bytes.
        putFixed(text, m_config.notice, 50, ' ');
        return data(c, status::kOk, text, kNewLayoutProtocolVer);
    }
    case cmd::kSetScanTime:
        if (n != 5)
            return malformed();
        m_state.scanTime = p[4];
        return gen(status::kOk);
    case cmd::kSetPassword:
        // 16 bytes: command, length 12, then the old and the new password, six scrambled bytes
        // each.
        if (n != 16 || le16(p, 2) != 12)
            return malformed();
        return gen(setPassword(p));
    case cmd::kRemovePassword:
        // 10 bytes: command, length 6, then the current password's six scrambled bytes.
        if (n != 10 || le16(p, 2) != 6)
            return malformed();
        return gen(removePassword(p));
    case cmd::kScreenPower:
    case cmd::kTimerOnOff:
    case cmd::kCancelTimer:
    case cmd::kBrightness:
        // Passing true makes displayCommand store the payload, save it and call onDisplayChanged.
        return gen(displayCommand(p, true));
    case cmd::kLockProgram: {
        // A flag at byte 6 and a name at 7–10. A zero flag unlocks whatever was locked; any other
        // value locks the named file, which must already be stored.
        if (n != 11 || p[2] != 0x01 || le16(p, 3) != 6)
            return malformed();
        const std::string name = nameAt(p, 7);
        if (p[6]) {
            if (!m_state.files.count(name))
                return gen(status::kNoSuchFile);
            m_state.lockedProgram = name;
        } else {
            m_state.lockedProgram.clear();
        }
        event(p[6] ? "program " + printable(name) + " locked" : "program unlocked");
        return gen(status::kOk);
    }
    case 0xA306: // the dynamic data block, sent as one command
        // The payload is kept whole, command included; its length at 3–4 counts everything after
        // it. Even the clearing form (0xFF at byte 5) is stored.
        if (n < 7 || p[2] != 0x01 || le16(p, 3) != n - 5)
            return malformed();
        m_state.dynamicData.assign(p.begin(), p.end());
        event(p[5] == 0xFF ? "dynamic areas cleared" : "dynamic data, " + std::to_string(p[6]) + " area(s)");
        return gen(status::kOk);
    case cmd::kNetworkParameters:
        // The 44 bytes after the command and length are kept as they came.
        if (n != 48 || le16(p, 2) != 44)
            return malformed();
        m_state.networkParameters.assign(p.begin() + 4, p.end());
        event("network parameters set");
        return gen(status::kOk);
    default:
        return gen(status::kUnknownCommand);
    }
}

std::uint8_t VirtualController::beginWrite(const std::string& name, std::uint8_t type, std::uint32_t length)
{
    const auto existing = m_state.files.find(name);
    // Blocks held by an existing file of the same name count as free, since the upload replaces
    // it: 10 free blocks plus a 3-block old file allow a 13-block upload.
    const std::uint32_t reusable = existing == m_state.files.end() ? 0 : blocksFor(existing->second.data.size());
    // The sum is taken in 64 bits, so a free count near the top of the 32-bit range cannot wrap
    // round.
    if (blocksFor(length) > std::uint64_t(freeBlocks()) + reusable) {
        event("no room for " + printable(name) + " (" + std::to_string(length) + " bytes)");
        m_upload.reset();
        return status::kStorageFull;
    }
    // A begin always starts a fresh upload and drops any unfinished one.
    m_upload = Upload{name, type, length, 0, {}};
    return status::kOk;
}

std::uint8_t VirtualController::writeBlock(bool last, std::uint32_t index, std::optional<std::uint32_t> offset,
                                           ByteView chunk)
{
    if (!m_upload)
        return status::kOutOfOrder;
    Upload& u = *m_upload;
    // The block before again: its answer was lost and the sender retries.
    if (u.nextBlock > 0 && index == u.nextBlock - 1 && (!offset || *offset + chunk.size() == u.data.size()))
        return u.complete ? (last ? u.stored : status::kOutOfOrder) : status::kOk;
    if (u.complete || index != u.nextBlock || (offset && *offset != u.data.size()))
        return status::kOutOfOrder;
    // A chunk that would pass the announced length ends the upload, so the sender must begin
    // again.
    if (u.data.size() + chunk.size() > u.length) {
        m_upload.reset();
        return status::kMalformed;
    }
    u.data.insert(u.data.end(), chunk.begin(), chunk.end());
    ++u.nextBlock;
    if (!last)
        return status::kOk;
    u.complete = true;
    return store(u);
}

std::uint8_t VirtualController::store(Upload& u)
{
    if (u.data.size() != u.length || !EndsWithItsCrc(u.data)) {
        event("refused " + printable(u.name) + ": incomplete or CRC wrong");
        // The status is recorded on the upload, so a retried last block is refused the same way.
        u.stored = status::kBadFile;
        return status::kBadFile;
    }
    // The serial begin does not carry the type: the file's first byte does.
    const std::uint8_t type = u.data.empty() ? u.type : u.data[0];
    // Any stored file of the same name is replaced.
    m_state.files[u.name] = File{u.data, type};
    saveFile(u.name);
    event("received " + printable(u.name) + ", " + std::to_string(u.data.size()) + " bytes");

    // Fields of a received parameter file, all little-endian: address at 17, width at 20, height
    // at 22, colour code at 24. resetState 1 marks the controller as out of its factory reset
    // state.
    if (u.name == kScreenParameterFileName && u.data.size() >= kParameterFileLength) {
        const ByteView f = u.data;
        m_config.address = static_cast<int>(le16(f, 17));
        m_config.width = static_cast<int>(le16(f, 20));
        m_config.height = static_cast<int>(le16(f, 22));
        m_config.colorCode = f[24];
        m_config.resetState = 1;
        event("screen parameters applied: address " + std::to_string(m_config.address) + ", "
              + std::to_string(m_config.width) + "x" + std::to_string(m_config.height) + ", colour code "
              + std::to_string(m_config.colorCode));
    }
    u.stored = status::kOk;
    if (onStorageChanged)
        onStorageChanged();
    return status::kOk;
}

Bytes VirtualController::readBlock(std::uint16_t command, Reading& reading, ByteView request, int ver)
{
    const std::size_t index = le16(request, 4);
    const std::size_t at = index * kReadBlockLength;
    // Each block covers 480 bytes. With 1000 bytes, blocks 0 and 1 carry 480 each and block 2
    // carries 40, flagged last; index 3 is refused. An index exactly at the end is also refused,
    // except index 0 of empty data, which gives one empty last block.
    if (at > reading.data.size() || (at == reading.data.size() && at != 0))
        return data(command, status::kOutOfOrder, {}, ver);
    const std::size_t length = std::min(kReadBlockLength, reading.data.size() - at);
    // Last-block flag, block index, chunk: the field length is chunk + 3.
    Bytes fields = {static_cast<std::uint8_t>(at + length >= reading.data.size() ? 1 : 0)};
    putLe16(fields, static_cast<std::uint32_t>(index));
    fields.insert(fields.end(), reading.data.begin() + static_cast<std::ptrdiff_t>(at),
                  reading.data.begin() + static_cast<std::ptrdiff_t>(at + length));
    return data(command, status::kOk, fields, ver);
}

std::pair<std::uint8_t, std::uint8_t> VirtualController::scanMode() const
{
    // The scan file carries the scanning mode and its entry right after its
    // length; without one the controller runs 1/16, first entry.
    const auto it = m_state.files.find(std::string(kScanFileName));
    // Bytes 9 and 10 are read only when the file is longer than 10 bytes.
    if (it != m_state.files.end() && it->second.data.size() > 10)
        return {it->second.data[9], it->second.data[10]};
    return {16, 0};
}

Bytes VirtualController::parameterFile() const
{
    const auto it = m_state.files.find(std::string(kScreenParameterFileName));
    if (it != m_state.files.end()) {
        Bytes f = it->second.data;
        // A stored file shorter than 46 bytes is padded with zeros, so readBackParameters can
        // always copy up to byte 46.
        f.resize(std::max(f.size(), kParameterFileLength), 0);
        return f;
    }
    // Never sent one: what the controller runs with.
    Bytes f = {kFileTypeScreenParameters};
    putFixed(f, kScreenParameterFileName, 4, 0);
    putLe32(f, kParameterFileLength);
    putFixed(f, "KVSIM", 8, '0');
    putLe16(f, static_cast<std::uint32_t>(m_config.address));
    f.push_back(2); // 57600 baud
    putLe16(f, static_cast<std::uint32_t>(m_config.width));
    putLe16(f, static_cast<std::uint32_t>(m_config.height));
    f.push_back(static_cast<std::uint8_t>(m_config.colorCode));
    f.resize(kParameterFileLength - 2, 0);
    appendCrc(f);
    return f;
}

Bytes VirtualController::readBackParameters(int ver) const
{
    // The parameters from the address field's high byte on: the sender puts
    // the controller class in front. The older layout also carries the scan
    // mode behind them; the newer one leaves it to the ping answer.
    const Bytes f = parameterFile();
    Bytes out(f.begin() + kReadBackFrom, f.begin() + kParameterFileLength);
    if (ver != kNewLayoutProtocolVer) {
        const auto [style, entry] = scanMode();
        out.push_back(style);
        out.push_back(entry);
    }
    return out;
}

Bytes VirtualController::ping() const
{
    // A2 80, status, 0, length 31, address at 6, model code at 8, firmware date from 10, reset
    // state at 18, width at 22, height at 24, colour code at 26, first brightness level, power,
    // scan style and entry.
    Bytes out = {0xA2, 0x80, status::kOk, 0};
    putLe16(out, 31);
    putLe16(out, static_cast<std::uint32_t>(m_config.address));
    putLe16(out, static_cast<std::uint32_t>(m_config.modelCode));
    out.insert(out.end(), m_config.firmwareDate.begin(), m_config.firmwareDate.end());
    // A firmware date longer than eight bytes is cut at byte 18; a shorter one is padded with
    // zeros.
    out.resize(18, 0);
    out.push_back(static_cast<std::uint8_t>(m_config.resetState));
    out.resize(22, 0);
    putLe16(out, static_cast<std::uint32_t>(m_config.width));
    putLe16(out, static_cast<std::uint32_t>(m_config.height));
    out.push_back(static_cast<std::uint8_t>(m_config.colorCode));
    out.push_back(m_state.brightness[0]);
    out.push_back(m_state.powerOn ? 1 : 0);
    const auto [style, entry] = scanMode();
    out.push_back(style);
    out.push_back(entry);
    // 37 bytes: with the CRC behind them the 39 the identification asks for.
    out.resize(kPingAnswerLength - kCrcLength, 0);
    return out;
}

Bytes VirtualController::firmwareAnswer() const
{
    // Name at 5-8, version at 9-16, build time at 17-35: the firmware
    // dialog reads these places whatever the layout.
    Bytes out = {0xA2, 0x84, status::kOk};
    putLe16(out, 31);
    // With no firmware file activated the name field is four zero bytes.
    putFixed(out, m_state.firmwareFile, 4, 0);
    out.insert(out.end(), m_firmwareVersion.begin(), m_firmwareVersion.end());
    putFixed(out, m_firmwareTime, 19, ' ');
    return out;
}

std::uint8_t VirtualController::activateFirmware(const std::string& name)
{
    if (name == kFactoryResetFileName) {
        // Back to the firmware and settings it left the factory with: the
        // operator has to send the screen parameters again.
        for (auto it = m_state.files.begin(); it != m_state.files.end();)
            removeFile((it++)->first);
        m_state = State{};
        m_displayCommands.clear();
        if (!m_config.storageDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove(m_config.storageDir / kDisplayCommandsFile, ignored);
        }
        m_firmwareVersion = m_config.firmwareVersion;
        m_firmwareTime = m_config.firmwareTime;
        m_config.resetState = 0;
        event("factory reset: in the reset state until screen parameters arrive");
        return status::kOk;
    }
    const auto it = m_state.files.find(name);
    if (it == m_state.files.end())
        return status::kNoSuchFile;
    const Bytes& f = it->second.data;
    // Firmware image: type (2-3), version (4-11), build time (12-30).
    if (f.size() < 33)
        return status::kBadFile;
    // Models are compared by ControllerClass, so an image made for another model of the same class
    // is accepted.
    if (ControllerClass(static_cast<int>(le16(f, 2))) != ControllerClass(m_config.modelCode))
        return status::kWrongController;
    std::copy(f.begin() + 4, f.begin() + 12, m_firmwareVersion.begin());
    m_firmwareTime.assign(f.begin() + 12, f.begin() + 31);
    m_state.firmwareFile = name;
    // Activation counts as a restart, as a system reset does.
    ++m_state.resets;
    event("firmware " + printable(name) + " activated, restarting");
    return status::kOk;
}

std::uint8_t VirtualController::setPassword(ByteView p)
{
    const std::string oldPassword = passwordKey(plainPassword(p.subspan(4, 6)));
    const std::string newPassword = passwordKey(plainPassword(p.subspan(10, 6)));
    // A first password is set with the old and the new one the same.
    if (m_state.password.empty()) {
        if (oldPassword != newPassword)
            return status::kNoPassword;
    } else if (oldPassword != m_state.password) {
        // With a password set, the old one must match. A wrong old one that equals the new one
        // gets the password-set status; any other wrong one gets a mismatch.
        return oldPassword == newPassword ? status::kPasswordSet : status::kPasswordMismatch;
    }
    m_state.password = newPassword;
    // Setting a password also unlocks, so strict checking lets this sender through at once.
    m_state.unlocked = true;
    event("password set");
    return status::kOk;
}

std::uint8_t VirtualController::removePassword(ByteView p)
{
    if (m_state.password.empty())
        return status::kNoPassword;
    // Once the password is cleared, the strict check no longer applies, because it needs a
    // password to be set.
    if (passwordKey(plainPassword(p.subspan(4, 6))) != m_state.password)
        return status::kPasswordMismatch;
    m_state.password.clear();
    event("password removed");
    return status::kOk;
}

void VirtualController::event(const std::string& text) const
{
    if (onEvent)
        onEvent(text);
}

void VirtualController::loadStorage()
{
    std::error_code error;
    // With no folder configured, or a path that is not a directory, the controller starts with no
    // files.
    if (m_config.storageDir.empty() || !std::filesystem::is_directory(m_config.storageDir, error))
        return;
    for (const auto& entry : std::filesystem::directory_iterator(m_config.storageDir, error)) {
        const std::string name = entry.path().filename().string();
        // Entries whose names saveFile would never write are skipped, among them the
        // display-commands file, whose name is longer than four characters.
        if (!entry.is_regular_file(error) || !safeFileName(name))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The type comes from the first byte, as store does for serial uploads.
        const std::uint8_t type = bytes.empty() ? 0 : bytes[0];
        m_state.files[name] = File{std::move(bytes), type};
    }
    loadDisplayCommands();
}

std::uint8_t VirtualController::displayCommand(ByteView p, bool received)
{
    const std::uint16_t c = commandOf(p);
    const std::size_t n = p.size();
    switch (c) {
    case cmd::kScreenPower:
        // Power takes a value 0–2; only 1 turns the screen on, while 0 and 2 both turn it off.
        if (n != 6 || p[2] != 0x01 || le16(p, 3) != 1 || p[5] > 2)
            return status::kMalformed;
        m_state.powerOn = p[5] == 1;
        event(m_state.powerOn ? "screen on" : "screen off");
        break;
    case cmd::kTimerOnOff:
        // The period count sits at byte 5, then four bytes per period: two periods need n = 14 and
        // 9 in the length field.
        if (n < 6 || p[2] != 0x01 || le16(p, 3) != n - 5 || std::size_t(p[5]) * 4 + 1 != n - 5)
            return status::kMalformed;
        m_state.timer.assign(p.begin() + 6, p.end());
        m_state.timerEnabled = true;
        event("timer set, " + std::to_string(p[5]) + " period(s)");
        break;
    case cmd::kCancelTimer:
        if (n != 5)
            return status::kMalformed;
        m_state.timerEnabled = false;
        event("timer cancelled");
        break;
    case cmd::kBrightness:
        // Either one level for all entries (mode 1, capped at 15) or the table form, whose 48
        // bytes from byte 7 on are copied into the levels unchecked.
        if (n == 7 && p[2] == 0x01 && le16(p, 3) == 2 && p[5] == 1 && p[6] <= 15) {
            m_state.brightnessMode = 1;
            m_state.brightness.fill(p[6]);
        } else if (n == 55 && p[2] == 0x01 && le16(p, 3) == 50 && p[5] == 2) {
            m_state.brightnessMode = 2;
            std::copy(p.begin() + 7, p.end(), m_state.brightness.begin());
        } else {
            return status::kMalformed;
        }
        event("brightness set");
        break;
    default:
        return status::kUnknownCommand;
    }
    // Only commands that arrived are recorded. Replays from loadDisplayCommands pass false, so
    // loading neither rewrites the file nor fires onDisplayChanged.
    if (received) {
        // The timer and the cancel replace each other, as on the controller.
        const std::string key = c == cmd::kScreenPower ? "power" : c == cmd::kBrightness ? "brightness" : "timer";
        m_displayCommands[key] = Bytes(p.begin(), p.end());
        saveDisplayCommands();
        if (onDisplayChanged)
            onDisplayChanged();
    }
    return status::kOk;
}

// The power, timer and brightness commands last taken, one line each ("timer
// A3 01 ..."), so that a restarted controller switches on, off and dims as
// it was told, as a real one keeps them through a power cut.
void VirtualController::saveDisplayCommands() const
{
    if (m_config.storageDir.empty())
        return;
    // The whole file is rewritten each time, one line per key, with each byte as two uppercase hex
    // digits.
    std::ofstream out(m_config.storageDir / kDisplayCommandsFile, std::ios::trunc);
    for (const auto& [key, payload] : m_displayCommands) {
        out << key;
        for (const std::uint8_t b : payload) {
            static const char digits[] = "0123456789ABCDEF";
            out << ' ' << digits[b >> 4] << digits[b & 15];
        }
        out << '\n';
    }
}

void VirtualController::loadDisplayCommands()
{
    // With no file, or no folder, nothing opens and the loop does not run.
    std::ifstream in(m_config.storageDir / kDisplayCommandsFile);
    std::string line;
    // A line that does not read as one of these commands is passed over: the
    // controller starts as if it had never been told that one.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, hex;
        words >> key;
        Bytes payload;
        bool readable = true;
        while (words >> hex && readable) {
            char* end = nullptr;
            const unsigned long b = std::strtoul(hex.c_str(), &end, 16);
            // Each word must be exactly two hex digits, so "A" or "1FF" make the line unreadable
            // even where strtoul would parse them.
            readable = hex.size() == 2 && end && *end == 0 && b <= 0xFF;
            payload.push_back(static_cast<std::uint8_t>(b));
        }
        if (!readable || payload.size() < 2 || payload.size() > 64)
            continue;
        const std::uint16_t c = commandOf(payload);
        // The key must match the command, and the command must pass the same checks as a received
        // one; otherwise the line is passed over.
        const std::string expected = c == cmd::kScreenPower ? "power"
            : c == cmd::kBrightness                         ? "brightness"
            : c == cmd::kTimerOnOff || c == cmd::kCancelTimer ? "timer"
                                                            : "";
        if (key != expected || displayCommand(payload, false) != status::kOk)
            continue;
        // Only accepted lines are kept, so the next save writes back only those.
        m_displayCommands[key] = std::move(payload);
    }
}

void VirtualController::saveFile(const std::string& name) const
{
    // Without a folder, or for a name that fails the check, the file lives only in memory.
    if (m_config.storageDir.empty() || !safeFileName(name))
        return;
    const Bytes& bytes = m_state.files.at(name).data;
    std::ofstream out(m_config.storageDir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string VirtualController::shownProgram() const
{
    // A locked program that is no longer stored falls through to the first program whose name
    // starts with 'P'.
    if (m_state.files.count(m_state.lockedProgram))
        return m_state.lockedProgram;
    for (const auto& [name, file] : m_state.files)
        if (file.type == kFileTypeProgram && name[0] == 'P')
            return name;
    return {};
}

// The name is taken by value because callers pass a map key, and erase would otherwise destroy it
// while it is still compared below.
void VirtualController::removeFile(std::string name)
{
    // The storage callback fires only when something was actually erased; the lock and the disk
    // copy are cleared either way.
    if (m_state.files.erase(name) && onStorageChanged)
        onStorageChanged();
    if (m_state.lockedProgram == name)
        m_state.lockedProgram.clear();
    if (!m_config.storageDir.empty() && safeFileName(name)) {
        std::error_code ignored;
        std::filesystem::remove(m_config.storageDir / name, ignored);
    }
}

} // namespace lv::sim
