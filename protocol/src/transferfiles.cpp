/*
 * Builds the byte payloads that carry files to a controller and decides which files still need
 * sending. The begin-write and block-write builders frame a file as a header plus numbered chunks,
 * and FileChunkSize picks the chunk size from a configured data length. buildScanFile and
 * buildFontFile produce complete files: a type byte, a four-byte name, the whole length including
 * the CRC, the contents, and a two-byte CRC from appendCrc. parseDirectory turns a directory
 * listing into records and makeSendInfo wraps an outgoing file. buildDeleteFiles compares the two
 * lists, changes both vectors in place, and builds the delete command together with block counts.
 */
#include "protocol/transferfiles.h"

#include "protocol/commands.h"

#include "protocol/byteorder.h"

#include <algorithm>

namespace lv::protocol {

// Subtracts the block-command overhead from the configured length, working in long long so that
// even INT_MIN cannot wrap. A length equal to the overhead gives 0, which the clamp raises to 1.
int FileChunkSize(int dataLen)
{
    // A data length of 18 or less in SysSetup.ini would leave no room for
    // file bytes and the transfer would never end; a huge one would overflow
    // the 16-bit length fields of the block command.
    const long long chunk = static_cast<long long>(dataLen) - kWriteBlockOverhead;
    // The explicit long long template argument makes the value and both bounds compare in one
    // type; the result always fits in int.
    return static_cast<int>(std::clamp<long long>(chunk, 1, kMaxFileChunkSize));
}

// A fixed header, then the name, then the total file length low byte first. putName writes exactly
// four bytes, padding a short name with zeros and cutting a long one.
Bytes buildBeginFileWrite(std::string_view fileName, std::uint32_t fileLength)
{
    Bytes out = {0xA1, 0x05, 0x01, 0x09, 0x00, 0x01};
    putName(out, fileName);
    putLe32(out, fileLength);
    return out;
}

// blockIndex and the chunk size go into 16-bit fields, so only their low two bytes survive.
// Callers keep chunks within FileChunkSize to stay in range.
Bytes buildWriteFileBlock(std::string_view fileName, bool last, int blockIndex, std::uint32_t offset, ByteView chunk)
{
    Bytes out;
    out.reserve(kWriteBlockOverhead + chunk.size());
    out = {0xA1, 0x06, 0x01};
    // 13 is the part after this field that does not depend on the chunk: name 4 + flag 1 + index 2
    // + size 2 + offset 4. A 100-byte chunk gives 113.
    putLe16(out, static_cast<std::uint32_t>(13 + chunk.size()));
    putName(out, fileName);
    put8(out, last ? 1 : 0);
    putLe16(out, static_cast<std::uint32_t>(blockIndex));
    putLe16(out, static_cast<std::uint32_t>(chunk.size()));
    putLe32(out, offset);
    putBytes(out, chunk);
    return out;
}

// Unlike the other fields, the command goes high byte first. The block builder below uses command
// + 1 as its own command.
Bytes buildGprsBeginFileWrite(std::uint16_t command, std::string_view fileName, std::uint8_t fileType,
                              std::uint32_t fileLength)
{
    // 0x0A is the fixed body length: name 4 + type 1 + length 4 + trailing byte 1.
    Bytes out = {static_cast<std::uint8_t>(command >> 8), static_cast<std::uint8_t>(command), 0x0A, 0x00};
    putName(out, fileName);
    put8(out, fileType);
    putLe32(out, fileLength);
    put8(out, 0x01);
    return out;
}

// The block index is a full 32-bit field here, and there is no name or offset, only the flag and
// the index before the chunk.
Bytes buildGprsWriteFileBlock(std::uint16_t command, bool last, std::uint32_t blockIndex, ByteView chunk)
{
    const auto blockCommand = static_cast<std::uint16_t>(command + 1);
    Bytes out;
    // 9 = command 2 + length 2 + flag 1 + index 4.
    out.reserve(9 + chunk.size());
    put8(out, blockCommand >> 8);
    put8(out, blockCommand & 0xFF);
    // 5 counts the flag byte and the four-byte index ahead of the chunk.
    putLe16(out, static_cast<std::uint32_t>(5 + chunk.size()));
    put8(out, last ? 1 : 0);
    putLe32(out, blockIndex);
    putBytes(out, chunk);
    return out;
}

// ItemTableCount gives the table length, so ItemTable must hold at least that many bytes;
// ItemParamA must hold at least 6 and ItemParamB at least 5. itemIndex keeps only its low byte.
Bytes buildScanFile(const tagScreenFlowItem& item, int itemIndex)
{
    const std::size_t tableLength = item.ItemTableCount;
    // type 1 + name 4 + length 4 + item fields (code 1, index 1, A 6, B 5, count 1, table) + CRC
    // 2. A table of 10 gives 35, and that whole length, CRC included, is what gets written.
    const std::size_t total = 1 + 4 + 4 + (1 + 1 + 6 + 5 + 1 + tableLength) + 2;
    Bytes out;
    out.reserve(total);
    put8(out, kFileTypeScan);
    putName(out, kScanFileName);
    putLe32(out, static_cast<std::uint32_t>(total));
    put8(out, item.ItemCode);
    put8(out, static_cast<unsigned>(itemIndex));
    out.insert(out.end(), item.ItemParamA.begin(), item.ItemParamA.begin() + 6);
    out.insert(out.end(), item.ItemParamB.begin(), item.ItemParamB.begin() + 5);
    put8(out, item.ItemTableCount);
    out.insert(out.end(), item.ItemTable.begin(), item.ItemTable.begin() + static_cast<std::ptrdiff_t>(tableLength));
    appendCrc(out);
    return out;
}

// Returns an empty result unless fontType, after trimming spaces, is exactly one character. The
// name is that character followed by three digits.
Bytes buildFontFile(ByteView fontData, std::string_view fontType, int fontNumber, int width, int height)
{
    std::string type(fontType);
    // On an all-space string both erases run with npos, and the string ends up empty, which the
    // size check rejects.
    type.erase(0, type.find_first_not_of(' '));
    type.erase(type.find_last_not_of(' ') + 1);
    // The controller reads the name from bytes 1-4 and the length right
    // after; any other name length would shift every field it reads.
    if (type.size() != 1)
        return {};
    // A negative number becomes 0 and short numbers gain leading zeros, so 2 gives "002".
    // resize(3) keeps the first three digits, so 1234 gives "123".
    std::string digits = std::to_string(std::max(fontNumber, 0));
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    digits.resize(3);

    Bytes out;
    out.reserve(11 + fontData.size() + 2);
    put8(out, kFileTypeFont);
    putName(out, type + digits);
    // 13 = type 1 + name 4 + length 4 + width 1 + height 1 + CRC 2. width and height keep only
    // their low bytes.
    putLe32(out, static_cast<std::uint32_t>(fontData.size() + 13));
    put8(out, static_cast<unsigned>(width));
    put8(out, static_cast<unsigned>(height));
    putBytes(out, fontData);
    appendCrc(out);
    return out;
}

// Each fixed-length record holds the name in bytes 0-3, a skipped byte, the length low byte first
// in bytes 5-8, and the last four file bytes in 9-12. The record length must therefore be at least
// 13. A trailing partial record is ignored.
std::vector<tagReadDir> parseDirectory(ByteView listing)
{
    std::vector<tagReadDir> entries;
    entries.reserve(listing.size() / kDirectoryRecordLength);
    // Testing the remaining size, rather than at + length <= size, cannot overflow. at never
    // passes size because it only advances while a whole record remains.
    for (std::size_t at = 0; listing.size() - at >= kDirectoryRecordLength; at += kDirectoryRecordLength) {
        const ByteView r = listing.subspan(at, kDirectoryRecordLength);
        tagReadDir e;
        e.name.assign(reinterpret_cast<const char*>(r.data()), 4);
        e.length = *readLe32(r, 5);
        std::copy(r.begin() + 9, r.begin() + 13, e.tail.begin());
        entries.push_back(std::move(e));
    }
    return entries;
}

// Reads the name and tail from the file before moving it into the result.
tagSendInfo makeSendInfo(Bytes file, std::string caption)
{
    tagSendInfo info;
    info.length = static_cast<int>(file.size());
    // Rounds up: a file one and a half blocks long counts as two, and an empty file counts as
    // zero.
    info.blockCount = static_cast<int>((file.size() + kStorageBlockSize - 1) / kStorageBlockSize);
    if (file.size() > 1)
        info.fileName.assign(reinterpret_cast<const char*>(file.data()) + 1, std::min<std::size_t>(4, file.size() - 1));
    // Takes the last four bytes, or fewer for a short file. This is the same four-byte tail that
    // directory records carry, so the two can be compared.
    const std::size_t tailLength = std::min<std::size_t>(4, file.size());
    std::copy(file.end() - static_cast<std::ptrdiff_t>(tailLength), file.end(), info.tail.begin());
    info.data = std::move(file);
    info.caption = std::move(caption);
    return info;
}

// Directory entries with marked == 1 are the delete candidates, and files with sendFlag == 1 are
// the send candidates. Each match clears one of each.
DeleteFilesPlan buildDeleteFiles(std::vector<tagReadDir>& directory, std::vector<tagSendInfo>& files)
{
    // A file already on the controller with the same name and the same last
    // four bytes (its CRC) needs neither deleting nor sending again.
    for (tagReadDir& entry : directory) {
        // Only the first still-unsent match is cleared. Two identical files facing one directory
        // entry leave the second one to be sent.
        const auto same = std::find_if(files.begin(), files.end(), [&entry](const tagSendInfo& f) {
            return f.sendFlag == 1 && f.fileName == entry.name && f.tail == entry.tail;
        });
        if (same != files.end()) {
            entry.marked = 0;
            same->sendFlag = 0;
        }
    }

    DeleteFilesPlan plan;
    Bytes names;
    for (const tagReadDir& entry : directory) {
        // Once kMaxDeletedFiles names are collected, the remaining marked entries are skipped, and
        // their blocks do not count as freed.
        if (entry.marked != 1 || plan.count == kMaxDeletedFiles)
            continue;
        putName(names, entry.name);
        ++plan.count;
        // Rounds the length up to whole blocks. Widening to int64 first means a length of 0 gives
        // (-1) / size + 1 = 1 instead of wrapping, so even an empty file counts as one block.
        plan.freedBlocks += (static_cast<std::int64_t>(entry.length) - 1) / kStorageBlockSize + 1;
    }
    for (const tagSendInfo& f : files)
        if (f.sendFlag == 1)
            plan.neededBlocks += f.blockCount;

    plan.payload = {0xA1, 0x01};
    // The length covers the two-byte count plus four bytes per name: three names give 14.
    putLe16(plan.payload, static_cast<std::uint32_t>(2 + names.size()));
    putLe16(plan.payload, static_cast<std::uint32_t>(plan.count));
    putBytes(plan.payload, names);
    return plan;
}

} // namespace lv::protocol
