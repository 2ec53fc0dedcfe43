/*
 * Helpers the compiler tests share: an offscreen QGuiApplication, per-process scratch folders,
 * fixture JSON records built from the document templates at a fixed creation time, and a decoder
 * of program files. Decoding rests on Reader, which reads little-endian values inside a window of
 * a byte buffer. When a read runs past that window, Reader fails the test and yields 0 or nothing,
 * so decoding can go on. readProgram walks the header, optional periods and border, and
 * length-prefixed area records, passes picture-text and dynamic bodies to readPages, and checks
 * the trailing CRC-16/ARC.
 */
#include "testsupport.h"

#include "compiler/fonts.h"
#include "document/templates.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <fstream>
#include <string>

#include <unistd.h>

namespace lv::compiler::test {

void ensureGuiApp()
{
    // Repeat calls return here, so the application is created once per process.
    if (QGuiApplication::instance())
        return;
    // The platform must be set before the application is constructed, which is when Qt picks it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    installFontAliases();
    // QGuiApplication keeps references to argc and argv, so they are static to outlive this call.
    static int argc = 1;
    static char name[] = "compiler_tests";
    static char* argv[] = {name, nullptr};
    // The application is never deleted and lasts until the process ends.
    new QGuiApplication(argc, argv);
}

std::filesystem::path freshFolder(const std::string& name)
{
    // Tests run as processes of their own, side by side: each has its own folder.
    const auto dir = std::filesystem::temp_directory_path()
        / ("lv_compiler_test_" + std::to_string(::getpid()) + "_" + name);
    // Clearing first removes whatever an earlier run with the same process id left.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Binary mode writes the bytes unchanged, with no line-ending translation.
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
doc::CreationContext context()
{
    doc::CreationContext c;
    // A fixed creation time keeps the records the same from run to run.
    c.now = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    return c;
}
} // namespace

doc::Json screenRecord(int colors, int pixelOrder)
{
    doc::Json s = doc::newScreenRecord(context(), 1);
    s["Screen_color"] = colors;
    s["Screen_pixels"] = pixelOrder;
    s["Screen_nPixType"] = 8;
    return s;
}

doc::Json programRecord()
{
    doc::Json p = doc::newProgramRecord(context(), 0, 1, 64);
    p["Pro_playDay_Year"] = 65535;
    p["Pro_endDay_Year"] = 65535;
    p["Pro_playDay_Month"] = 1;
    p["Pro_playDay_Day"] = 2;
    p["Pro_endDay_Month"] = 12;
    p["Pro_endDay_Day"] = 31;
    return p;
}

doc::Json areaRecord(int type, int x, int y, int w, int h, const std::string& name)
{
    doc::Json a = doc::newAreaRecord(context(), type, 0, programRecord(), 768, 64);
    a["Area_X"] = x;
    a["Area_Y"] = y;
    a["Area_Width"] = w;
    a["Area_Height"] = h;
    a["Area_Name"] = name;
    return a;
}

doc::Json fileRecord(const std::string& path, int style)
{
    doc::Json f = doc::newFileRecord(path, false);
    f["File_Style"] = style;
    return f;
}

std::uint16_t crcArc(const std::uint8_t* data, std::size_t n)
{
    // Reflected CRC-16 with polynomial 0xA001, starting at 0, low bit first; the check value for
    // the ASCII text "123456789" is 0xBB3D.
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

Reader::Reader(const Bytes& bytes, std::size_t at, std::size_t end)
    : m_bytes(bytes), m_at(at), m_end(std::min(end, bytes.size()))
{
}

std::uint32_t Reader::u8()
{
    // A failed read does not advance. It marks the reader failed, so loops such as the area loop
    // in readProgram can stop.
    if (m_at >= m_end) {
        m_failed = true;
        ADD_FAILURE() << "read past the end at " << m_at;
        return 0;
    }
    return m_bytes[m_at++];
}

std::uint32_t Reader::u16()
{
    // The low byte is read in its own statement because the order of two calls in one expression
    // is unspecified; 0x34 then 0x12 gives 0x1234.
    const std::uint32_t lo = u8();
    return lo | (u8() << 8);
}

std::uint32_t Reader::u32()
{
    // Same ordering for the halves: bytes 01 00 02 00 give 0x00020001.
    const std::uint32_t lo = u16();
    return lo | (u16() << 16);
}

Bytes Reader::take(std::size_t n)
{
    // Written as a subtraction so a huge n cannot overflow m_at + n. On failure the reader jumps
    // to its end, so later reads fail too.
    if (n > m_end - m_at) {
        m_failed = true;
        ADD_FAILURE() << "taking " << n << " bytes at " << m_at << " of " << m_end;
        m_at = m_end;
        return {};
    }
    Bytes out(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
              m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at + n));
    m_at += n;
    return out;
}

std::vector<Page> readPages(const Bytes& record, std::size_t from, const std::string& kinds)
{
    std::vector<Page> pages;
    Reader r(record, from);
    for (char kind : kinds) {
        Page p;
        // Text pages hold four one-byte fields, then the text after a 32-bit length.
        if (kind == 'T') {
            p.text = true;
            p.entryEffect = r.u8();
            p.exitEffect = r.u8();
            p.speed = r.u8();
            p.holdTime = r.u8();
            const Bytes text = r.take(r.u32());
            p.textBytes.assign(text.begin(), text.end());
        } else {
            // A rendered page has a 32-bit length, and a sub-reader bounded to it parses a 13-byte
            // header: a zero byte, entry, exit, speed, a 16-bit hold time, the repeat count and 6
            // reserved bytes. The rest is pixels, so n = 45 leaves 32.
            const std::uint32_t n = r.u32();
            Reader page(record, r.pos(), r.pos() + n);
            EXPECT_EQ(page.u8(), 0u) << "page header byte 0";
            p.entryEffect = page.u8();
            p.exitEffect = page.u8();
            p.speed = page.u8();
            p.holdTime = page.u16();
            p.repeatCount = page.u8();
            p.reserved = page.take(6);
            p.pixels = page.take(n >= 13 ? n - 13 : 0);
            // The outer reader skips the same n bytes, since the sub-reader moved only its own
            // position.
            r.take(n);
        }
        pages.push_back(std::move(p));
    }
    EXPECT_TRUE(r.atEnd()) << "bytes left after the pages: " << (r.end() - r.pos());
    return pages;
}

Program readProgram(const Bytes& file, int colors, const std::vector<std::string>& kinds)
{
    Program p;
    Reader r(file);
    EXPECT_EQ(r.u8(), 0u);
    const Bytes name = r.take(4);
    p.name.assign(name.begin(), name.end());
    p.length = r.u32();
    p.marker = r.u8();
    p.playLength = r.u16();
    p.times = r.u8();
    p.start = r.take(4);
    p.end = r.take(4);
    p.week = r.u8();
    p.periodFlag = r.u8();
    // Periods appear only when the flag is exactly 1, as a count byte and then 6 bytes each.
    if (p.periodFlag == 1) {
        const std::uint32_t k = r.u8();
        for (std::uint32_t i = 0; i < k; ++i)
            p.periods.push_back(r.take(6));
    }
    p.borderFlag = r.u8();
    if (p.borderFlag == 1) {
        p.borderStyle = r.u8();
        p.borderSpeed = r.u8();
        p.borderWidth = r.u8();
        // Width 2 on a two-colour screen gives 16 pattern bytes.
        p.borderPixels = r.take(4 * p.borderWidth * static_cast<std::uint32_t>(colors));
    }
    p.areaCount = r.u8();
    // Stops after a failed read, so one bad length does not cascade into more failures.
    for (std::uint32_t i = 0; i < p.areaCount && !r.failed(); ++i) {
        Area a;
        a.raw = r.take(r.u32());
        Reader ar(a.raw);
        a.type = ar.u8();
        // Only types 0 and 6 are decoded; others keep just raw. The type byte, four 16-bit values,
        // seven more bytes and three flags take 19 bytes, where readPages starts.
        if (a.type == 0 || a.type == 6) {
            a.x8 = ar.u16();
            a.y = ar.u16();
            a.width8 = ar.u16();
            a.height = ar.u16();
            if (a.type == 6) {
                a.sequence = ar.u8();
                a.filler = ar.take(6);
            } else {
                a.filler = ar.take(7);
            }
            a.encoding = ar.u8();
            a.singleLine = ar.u8();
            a.newLine = ar.u8();
            a.pages = readPages(a.raw, 19, i < kinds.size() ? kinds[i] : std::string());
        }
        p.areas.push_back(std::move(a));
    }
    const std::size_t body = r.pos();
    p.crc = static_cast<std::uint16_t>(r.u16());
    p.consumed = r.pos();
    // The CRC covers everything before it and must be the file's last two bytes; any trailing
    // bytes make crcMatches false.
    p.crcMatches = body + 2 == file.size() && crcArc(file.data(), body) == p.crc;
    return p;
}

QImage unpackPlanes(const Bytes& pixels, int rowColumns, int height, int colors, int pixelOrder)
{
    QImage image(rowColumns, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    // Each row packs 8 columns a byte, and the planes of one byte column sit side by side: with 2
    // colours and 16 columns, column 9 of row 1 is at (1*2+1)*2 + plane = 6 or 7.
    const int rowBytes = rowColumns / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < rowColumns; ++x) {
            int rgb[3] = {0, 0, 0};
            for (int plane = 0; plane < colors; ++plane) {
                const std::size_t at = static_cast<std::size_t>((y * rowBytes + x / 8) * colors + plane);
                // Short pixel data leaves the rest black instead of reading past the end.
                if (at >= pixels.size())
                    continue;
                // A cleared bit is lit, as in the glyph tables.
                const bool lit = !(pixels[at] & (0x80 >> (x % 8)));
                int channel = plane;
                // Two colours with pixel order 2 put the first plane on green and the second on
                // red.
                if (colors == 2 && pixelOrder == 2)
                    channel = 1 - plane;
                if (lit)
                    rgb[channel] = 255;
            }
            image.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
        }
    return image;
}

std::filesystem::path outputFolder()
{
    // LV_BIN_DIR comes from the build; the folder is created if missing and kept between runs.
    const auto dir = std::filesystem::path(LV_BIN_DIR) / "compiler_test_output";
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace lv::compiler::test
