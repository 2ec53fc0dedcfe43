#pragma once

#include "protocol/bytes.h"
#include "protocol/scanitem.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lv::protocol {

// ---- Writing a file to the controller ----

// Every file the controller receives starts with a type byte and its
// four-character name; it ends with the CRC of everything before it.
enum FileType : std::uint8_t {
    kFileTypeProgram = 0x00,
    kFileTypeScreenParameters = 0x01,
    kFileTypeScan = 0x02,
    kFileTypeFont = 0x03,
    kFileTypeFirmware = 0x04,
};

// Bytes of a write-file-block command around its chunk on the serial link.
inline constexpr int kWriteBlockOverhead = 18;
// The chunk size for a frame data length: DataLen - 18, kept between 1 (so a
// transfer always advances) and the largest chunk whose block command still
// fits the 16-bit length fields.
int FileChunkSize(int dataLen);
inline constexpr int kMaxFileChunkSize = 0xFFFF - kWriteBlockOverhead;

// Serial link: A1 05 01 09 00 01, name (4), file length (4).
Bytes buildBeginFileWrite(std::string_view fileName, std::uint32_t fileLength);
// Serial link: A1 06 01, 13 + chunk length (2), name (4), last-block flag,
// block index (2), chunk length (2), offset of the chunk in the file (4), chunk.
Bytes buildWriteFileBlock(std::string_view fileName, bool last, int blockIndex, std::uint32_t offset, ByteView chunk);

// GPRS link. command is cmd::kBeginFileWrite for file jobs and
// cmd::kProgramFileWrite for program sends.
// group, code, 0A 00, name (4), file type (file byte 0), file length (4), 01.
Bytes buildGprsBeginFileWrite(std::uint16_t command, std::string_view fileName, std::uint8_t fileType,
                              std::uint32_t fileLength);
// group, code + 1, 5 + chunk length (2), last-block flag, block index (4), chunk.
Bytes buildGprsWriteFileBlock(std::uint16_t command, bool last, std::uint32_t blockIndex, ByteView chunk);

// ---- Files built here ----

// "S000": 0x02, "S000", total length (4), then the item: code, its index in
// its list, ItemParamA bytes 0-5, ItemParamB bytes 0-4, the table count and
// that many table bytes; then the CRC.
Bytes buildScanFile(const tagScreenFlowItem& item, int itemIndex);

// A font file: 0x03, the name (the font type letter and the font number as
// three digits, "O001"), file length (4), width (1), height (1), the font
// bytes, the CRC. The font type (in the ANSI code page) must be one byte
// after trimming, so that the name fills exactly the four bytes the
// controller reads; otherwise the result is empty. buildFontFileFromPath
// (screencommands.h) reads a font file and takes the operator's text.
Bytes buildFontFile(ByteView fontData, std::string_view fontType, int fontNumber, int width, int height);

// ---- Program send over GPRS: the controller's directory ----

// One file in the controller's directory (13 bytes a record: name, one unused
// byte, length, the file's last four bytes).
struct tagReadDir {
    std::string name;                 // four characters
    std::uint32_t length = 0;
    std::array<std::uint8_t, 4> tail{};
    // 1 when read: the file is stale and will be deleted, unless a file being
    // sent turns out to be the same and clears it.
    std::uint8_t marked = 1;
};
inline constexpr std::size_t kDirectoryRecordLength = 13;

// Every whole record of a directory listing; a trailing partial record is ignored.
std::vector<tagReadDir> parseDirectory(ByteView listing);

// One compiled program file queued by a program send.
struct tagSendInfo {
    Bytes data;
    int length = 0;
    int blockCount = 0;   // 4096-byte blocks of controller storage it takes
    std::string fileName; // file bytes 1-4
    std::array<std::uint8_t, 4> tail{}; // the file's last four bytes
    std::uint8_t sendFlag = 1;          // 1 while it must be sent
    std::string caption;                // shown in progress texts
};
inline constexpr int kStorageBlockSize = 4096;
tagSendInfo makeSendInfo(Bytes file, std::string caption);

// What to delete before a program send, and what it costs.
struct DeleteFilesPlan {
    Bytes payload;               // A1 01, length (2), count (2), names
    int count = 0;               // files listed in payload
    std::int64_t neededBlocks = 0; // storage the files still to send take
    std::int64_t freedBlocks = 0;  // storage the deletion gives back
};
// A file to send that has the name and tail of a directory entry is already
// on the controller: both are cleared (neither deleted nor sent again). Every
// entry still marked is deleted, in directory order. One command holds at
// most kMaxDeletedFiles names; entries beyond stay marked but are not listed
// nor counted as freed.
inline constexpr int kMaxDeletedFiles = (0xFFFF - 6) / 4; // the payload must fit one frame
DeleteFilesPlan buildDeleteFiles(std::vector<tagReadDir>& directory, std::vector<tagSendInfo>& files);

} // namespace lv::protocol
