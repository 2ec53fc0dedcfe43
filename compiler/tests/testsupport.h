#pragma once

// Shared by the compiler tests: a GUI application for drawing text, fixture
// records, and a reader of program files written from the file layout alone
// (it uses none of the compiler's own helpers, so that an encoder mistake
// cannot hide in its own mirror).

#include "compiler/bytes.h"
#include "document/json.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lv::compiler::test {

// Creates the QGuiApplication (offscreen) once, with the program's font aliases.
void ensureGuiApp();

// A fresh, empty folder under the system temporary folder.
std::filesystem::path freshFolder(const std::string& name);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Fixture records from the creation templates, with the values tests vary.
doc::Json screenRecord(int colors = 1, int pixelOrder = 1);
doc::Json programRecord(); // no border, no periods, years 65535, no areas
doc::Json areaRecord(int type, int x, int y, int w, int h, const std::string& name = "A");
doc::Json fileRecord(const std::string& path, int style);

// CRC-16/ARC, bit by bit.
std::uint16_t crcArc(const std::uint8_t* data, std::size_t n);

// Little-endian reads with bounds checks (a read past the end fails the test
// and returns 0).
class Reader {
public:
    Reader(const Bytes& bytes, std::size_t at = 0, std::size_t end = SIZE_MAX);
    std::uint32_t u8();
    std::uint32_t u16();
    std::uint32_t u32();
    Bytes take(std::size_t n);
    std::size_t pos() const { return m_at; }
    std::size_t end() const { return m_end; }
    bool atEnd() const { return m_at >= m_end; }
    bool failed() const { return m_failed; }

private:
    const Bytes& m_bytes;
    std::size_t m_at, m_end;
    bool m_failed = false;
};

// One page of a picture-text or dynamic area.
struct Page {
    bool text = false;
    std::uint32_t entryEffect = 0, exitEffect = 0, speed = 0, holdTime = 0, repeatCount = 0;
    Bytes reserved;       // rendered pages: 6 bytes
    std::string textBytes; // text pages
    Bytes pixels;         // rendered pages
};

// How the reader should take the pages of an area, in order: 'T' a text page,
// 'R' a rendered page. The controller knows the kind of each page from its own
// bookkeeping; the file does not say.
struct Area {
    std::uint32_t type = 0;
    Bytes raw; // the whole record
    // picture-text (0) and dynamic (6)
    std::uint32_t x8 = 0, y = 0, width8 = 0, height = 0, sequence = 0;
    std::uint32_t encoding = 0, singleLine = 0, newLine = 0;
    Bytes filler;
    std::vector<Page> pages;
};

struct Program {
    std::string name;
    std::uint32_t length = 0, marker = 0, playLength = 0, times = 0, week = 0;
    Bytes start, end; // 4 bytes each
    std::uint32_t periodFlag = 0;
    std::vector<Bytes> periods; // 6 bytes each
    std::uint32_t borderFlag = 0, borderStyle = 0, borderSpeed = 0, borderWidth = 0;
    Bytes borderPixels;
    std::uint32_t areaCount = 0;
    std::vector<Area> areas;
    std::uint16_t crc = 0;
    bool crcMatches = false;
    std::size_t consumed = 0;
};

// kinds: one string per area entry with its page kinds; colors: the screen's
// plane count (the border pattern is 4 bytes a row and plane).
Program readProgram(const Bytes& file, int colors, const std::vector<std::string>& kinds);

// Pages of a picture-text or dynamic record body, from offset 19.
std::vector<Page> readPages(const Bytes& record, std::size_t from, const std::string& kinds);

// A packed page back into a picture (lit channels at 255), for looking at it.
QImage unpackPlanes(const Bytes& pixels, int rowColumns, int height, int colors, int pixelOrder);

// Where tests leave pictures for a person to look at.
std::filesystem::path outputFolder();

} // namespace lv::compiler::test
