#include "compiler/borders.h"
#include "compiler/contentcheck.h"
#include "compiler/fonts.h"
#include "compiler/preview.h"
#include "compiler/program.h"
#include "compiler/richtext.h"
#include "compiler/sensors.h"

#include "document/templates.h"
#include "platform/storedpath.h"
#include "testsupport.h"

#include <QFontMetrics>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace lv::compiler;
using namespace lv::compiler::test;
using lv::doc::Json;

namespace {

class Preview : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApp();
        folder = freshFolder("preview");
    }

    std::string file(const char* name, const std::string& bytes)
    {
        writeFile(folder / name, bytes);
        return lv::platform::nativePathToStored(folder / name);
    }

    std::filesystem::path folder;
};

QRgb rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// A 24-bit bitmap of four vertical stripes: red, green, yellow, blue.
std::string stripes(int width, int height)
{
    const QRgb colours[] = {0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF};
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    std::string b(54, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < height; ++y) {
        std::string row(static_cast<std::size_t>(rowBytes), '\0');
        for (int x = 0; x < width; ++x) {
            const QRgb c = colours[x * 4 / width];
            row[x * 3] = static_cast<char>(qBlue(c));
            row[x * 3 + 1] = static_cast<char>(qGreen(c));
            row[x * 3 + 2] = static_cast<char>(qRed(c));
        }
        b += row;
    }
    put32(2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// The first page of an area's record in a compiled program, as the screen shows it.
QImage compiledFirstPage(const Json& area, int colors)
{
    Json program = programRecord();
    program["Pro_lstArea"] = Json::array({area});
    const CompileResult r = compileProgramRecord(screenRecord(colors, 1), program, 0, 7);
    EXPECT_TRUE(r.ok()) << r.error;
    const Program read = readProgram(r.bytes, colors, {"R"});
    if (read.areas.size() != 1 || read.areas[0].pages.empty())
        return {};
    return unpackPlanes(read.areas[0].pages[0].pixels, lv::doc::readInt(area, "Area_Width"),
                        lv::doc::readInt(area, "Area_Height"), colors, 1);
}

} // namespace

// The surface shows what the screen shows: the preview of a picture and of a
// rich-text file is, pixel for pixel, the first page the program file carries.
TEST_F(Preview, PicturesAndRichTextAreTheCompiledFirstPageInTheScreensColours)
{
    const std::string rtf = file("two.rtf", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}"
                                            "{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs24 \\cf1 Red\\cf2 Go\\par}");
    const std::string bmp = file("stripes.bmp", stripes(64, 16));
    for (int colors : {1, 2}) {
        for (const auto& [stored, style] : {std::pair{rtf, 6}, std::pair{bmp, 7}}) {
            Json area = areaRecord(lv::doc::PictureTextArea, 8, 0, 64, 16);
            area["Area_lstfile"] = Json::array({fileRecord(stored, style)});
            const QImage preview = areaPreview(area, colors, 1, 0, false);
            const QImage compiled = compiledFirstPage(area, colors);
            ASSERT_EQ(preview.size(), QSize(64, 16));
            ASSERT_EQ(compiled.size(), QSize(64, 16));
            int lit = 0, differ = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 64; ++x) {
                    lit += rgb(preview, x, y) != 0;
                    differ += rgb(preview, x, y) != rgb(compiled, x, y);
                }
            EXPECT_GT(lit, 20) << colors << " " << stored;
            EXPECT_EQ(differ, 0) << colors << " " << stored;
        }
    }

    // The stripes: one colour shows red where red is lit; two add green.
    Json area = areaRecord(lv::doc::PictureTextArea, 0, 0, 64, 16);
    area["Area_lstfile"] = Json::array({fileRecord(bmp, 7)});
    struct Case {
        int colors;
        QRgb red, green, yellow, blue;
    };
    for (const Case& c : {Case{1, 0xFF0000, 0x000000, 0xFF0000, 0x000000}, Case{2, 0xFF0000, 0x00FF00, 0xFFFF00, 0x000000},
                          Case{3, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF}}) {
        const QImage preview = areaPreview(area, c.colors, 1, 0, false);
        EXPECT_EQ(rgb(preview, 4, 8), c.red) << c.colors;
        EXPECT_EQ(rgb(preview, 20, 8), c.green) << c.colors;
        EXPECT_EQ(rgb(preview, 36, 8), c.yellow) << c.colors;
        EXPECT_EQ(rgb(preview, 52, 8), c.blue) << c.colors;
    }
}

TEST_F(Preview, PlainTextEmptyAreasAndFilesWithoutAPreview)
{
    // UTF-16 with its mark, drawn in red; the mark itself draws nothing.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("HELLO"))
        utf16 += std::string{c, '\0'};
    Json area = areaRecord(lv::doc::PictureTextArea, 0, 0, 64, 16, "Hello");
    area["Area_lstfile"] = Json::array({fileRecord(file("hello.txt", utf16), 5)});
    const QImage text = areaPreview(area, 2, 1, 0, false);
    int red = 0, other = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb c = rgb(text, x, y);
            red += c == 0xFF0000;
            other += c != 0xFF0000 && c != 0;
        }
    EXPECT_GT(red, 30);
    EXPECT_EQ(other, 0);

    // An area without files shows the compiler's page for it: its name.
    Json empty = areaRecord(lv::doc::PictureTextArea, 8, 0, 64, 16, "Hello");
    const QImage named = areaPreview(empty, 1, 1, -1, false);
    EXPECT_EQ(named, compiledFirstPage(empty, 1).convertToFormat(named.format()));

    // A .GIF has no preview: the surface keeps what it had.
    Json gif = areaRecord(lv::doc::PictureTextArea, 0, 0, 64, 16);
    gif["Area_lstfile"] = Json::array({fileRecord(file("a.gif", "GIF89a"), 9)});
    EXPECT_TRUE(areaPreview(gif, 1, 1, 0, false).isNull());

    // The selected file, not the first, when one is selected.
    area["Area_lstfile"].push_back(fileRecord(file("s.bmp", stripes(64, 16)), 7));
    EXPECT_EQ(rgb(areaPreview(area, 2, 1, 1, false), 20, 8), 0x00FF00u);
    EXPECT_EQ(areaPreview(area, 2, 1, 7, false), text) << "beyond the list: the first";
}

TEST_F(Preview, SensorSamplesAndAreaBorders)
{
    Json t = areaRecord(lv::doc::TemperatureArea, 0, 0, 64, 16);
    t["Area_StaticText"] = "T";
    EXPECT_EQ(sensorSampleText(t, false), QStringLiteral(" +25 C"));
    EXPECT_EQ(sensorSampleText(t, true), QStringLiteral(" +25\u2103"));
    t["Area_TemperatureMode"] = 1;
    t["Area_TemperatureUnit"] = 1;
    EXPECT_EQ(sensorSampleText(t, false), QStringLiteral(" +25.0 F"));
    Json h = areaRecord(lv::doc::HumidityArea, 0, 0, 64, 16);
    EXPECT_EQ(sensorSampleText(h, false), QStringLiteral(" 25%RH"));

    // Its size: the caption's width and the sample's, the font's height.
    t["Area_TemperatureMode"] = 0;
    t["Area_TemperatureUnit"] = 0;
    const QImage device(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(sensorFont(t), &device);
    EXPECT_EQ(sensorSampleSize(t, false),
              QSize(metrics.horizontalAdvance(QStringLiteral("T")) + metrics.horizontalAdvance(QStringLiteral(" +25 C")),
                    metrics.height()));

    // The caption in its colour, the number in the normal colour.
    t["Area_StaticColor"] = 1;
    t["Area_TemperatureColor"] = 2;
    const QImage sample = sensorSample(t, false);
    const int captionWidth = metrics.horizontalAdvance(QStringLiteral("T"));
    bool red = false, green = false, stray = false;
    for (int y = 0; y < sample.height(); ++y)
        for (int x = 0; x < sample.width(); ++x) {
            const QRgb c = rgb(sample, x, y);
            red |= c == 0xFF0000 && x < captionWidth;
            green |= c == 0x00FF00 && x >= captionWidth;
            stray |= (c == 0xFF0000 && x >= captionWidth) || (c == 0x00FF00 && x < captionWidth);
        }
    EXPECT_TRUE(red && green && !stray);

    // A 1-pixel red left border (0x89) is one red column; a 2-pixel yellow
    // bottom (0x93) two yellow rows, yellow showing red on one colour.
    Json bordered = areaRecord(lv::doc::NoiseArea, 0, 0, 20, 10, "");
    bordered["Area_RimLeft"] = 0x89;
    bordered["Area_RimBottom"] = 0x93;
    const QImage two = areaPreview(bordered, 2, 1, -1, false);
    EXPECT_EQ(rgb(two, 0, 4), 0xFF0000u);
    EXPECT_EQ(rgb(two, 1, 4), 0x000000u);
    EXPECT_EQ(rgb(two, 10, 9), 0xFFFF00u);
    EXPECT_EQ(rgb(two, 10, 8), 0xFFFF00u);
    EXPECT_EQ(rgb(two, 10, 7), 0x000000u);
    EXPECT_EQ(rgb(areaPreview(bordered, 1, 1, -1, false), 10, 9), 0xFF0000u);
    // A two-colour screen wired green first lights its red LEDs from the
    // green channel: the red border shows green there, as the panel does.
    const QImage greenFirst = areaPreview(bordered, 2, 2, -1, false);
    EXPECT_EQ(rgb(greenFirst, 0, 4), 0x00FF00u);
    EXPECT_EQ(rgb(greenFirst, 10, 9), 0xFFFF00u);
}

TEST_F(Preview, TheFirstRichTextPageIsTheFirstOfThePages)
{
    RichTextDocument a, b;
    for (RichTextDocument* d : {&a, &b})
        d->setPlainText(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
    std::vector<QImage> pages;
    renderRichTextPages(a, LayoutMode::Paged, 32, 16, [&](const QImage& p) { pages.push_back(p); });
    ASSERT_GT(pages.size(), 2u);
    EXPECT_EQ(firstRichTextPage(b, LayoutMode::Paged, 32, 16), pages[0]);
}

TEST_F(Preview, SensorAreasAreDrawnAsTheControllerShowsThem)
{
    // A red reading with a one-LED red rim on the left (0x89). The surface
    // shows what the controller draws from the compiled record: red on every
    // panel, a green-first two-colour one included (the compiler exchanges
    // the reading's code for it, the controller converts the rim's), where a
    // desktop drawing shown in the panel's planes would turn them green.
    Json t = areaRecord(lv::doc::TemperatureArea, 0, 0, 64, 16);
    t["Area_TemperatureColor"] = 1;
    t["Area_RimLeft"] = 0x89;
    for (int pixelOrder : {1, 2}) {
        SCOPED_TRACE(pixelOrder);
        const QImage shown = areaPreview(t, 2, pixelOrder, -1, false);
        ASSERT_EQ(shown.size(), QSize(64, 16));
        int red = 0, other = 0;
        for (int y = 0; y < 16; ++y) {
            EXPECT_EQ(rgb(shown, 0, y), 0xFF0000u) << "the rim";
            for (int x = 1; x < 64; ++x) {
                const QRgb c = rgb(shown, x, y);
                red += c == 0xFF0000u;
                other += c != 0xFF0000u && c != 0;
            }
        }
        EXPECT_GT(red, 20) << "the reading";
        EXPECT_EQ(other, 0);
    }
}

TEST_F(Preview, CharactersTheScreenCannotShow)
{
    // No font has a glyph for a private-use character of plane 16.
    const QString nothing = QString::fromUcs4(U"A\U0010FFFDB\tC");
    EXPECT_EQ(charactersWithoutGlyph(ledFont(QStringLiteral("Tahoma"), 12), nothing), QString::fromUcs4(U"\U0010FFFD"));

    Json t = areaRecord(lv::doc::TemperatureArea, 0, 0, 64, 16);
    t["Area_StaticText"] = QString::fromUcs4(U"Temp\U0010FFFD").toStdString();
    const auto sensor = areaContentProblems(t, false);
    ASSERT_EQ(sensor.size(), 1u);
    EXPECT_EQ(sensor[0].characters, QString::fromUcs4(U"\U0010FFFD"));
    EXPECT_TRUE(sensor[0].source.empty());

    // A plain-text file in UTF-8: Thai is not in the code page (CP936); Chinese is.
    Json area = areaRecord(lv::doc::PictureTextArea, 0, 0, 64, 16);
    const std::string thai = file("thai.txt", "\xEF\xBB\xBF" "Sale \xE0\xB8\x81 \xE4\xB8\xAD");
    const std::string rtf = file("box.rtf", "{\\rtf1{\\fonttbl{\\f0 Tahoma;}}\\f0 A\\u-9217?\\u-8195?B\\par}");
    area["Area_lstfile"] = Json::array({fileRecord(thai, 5), fileRecord(rtf, 6),
                                        fileRecord(file("fine.txt", "plain ANSI"), 5),
                                        fileRecord(file("p.bmp", stripes(8, 8)), 7)});
    const auto files = areaContentProblems(area, false);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].kind, ContentProblem::Kind::NotInCodePage);
    EXPECT_EQ(files[0].source, thai);
    EXPECT_EQ(files[0].characters, QString::fromUtf8("\xE0\xB8\x81"));
    EXPECT_EQ(files[1].kind, ContentProblem::Kind::NoGlyph);
    EXPECT_EQ(files[1].source, rtf);
    EXPECT_EQ(files[1].characters, QString::fromUcs4(U"\U0010FFFD"));
}
