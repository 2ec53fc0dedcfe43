// Frames as pictures: the still PNG and the animation files.
#include "programbytes.h"

#include "player/ledimage.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace lv::player::test {
namespace {

// A 16 x 8 screen with one 16-wide area whose page moves left (effect 3) with its first 4 columns
// lit, so successive frames differ.
Show movingShow()
{
    const Picture lit = [](int x, int) -> std::uint8_t { return x < 4 ? 1 : 0; };
    const Bytes area = pictureTextArea(0, 0, 2, 8, {pixelPage(3, 0, 2, 1, 0, 16, 8, 1, lit)});
    ScreenSetup s;
    s.width = 16;
    s.height = 8;
    return loadShow(s, {{"P000", programFile("P000", 0, 1, {area})}});
}

TEST(LedImage, EachLedIsADotInItsColourAndUnlitOnesAreGrey)
{
    ScreenSetup s;
    s.colors = 2;
    Plane leds(3, 1);
    leds.set(0, 0, 1);
    leds.set(1, 0, 3);
    // At scale 4 each LED becomes a 4 x 4 cell: 3 x 1 LEDs give 12 x 4. Pixel (5, 1) lies in LED
    // 1, value 3 (red and green), hence yellow; (3, 3) is the gap at a cell's edge.
    const QImage image = ledImage(leds, s, 4);
    EXPECT_EQ(image.size(), QSize(12, 4));
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(5, 1) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(image.pixel(9, 1) & 0xFFFFFF, 0x202020u);
    EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0x000000u) << "the gap between dots";
}

TEST(LedImage, AnimationsAreWrittenAsGifOrApngWithAFramePerStep)
{
    QTemporaryDir dir;
    const Show show = movingShow();
    AnimationOptions options;
    options.lengthMs = 1000;
    options.framesPerSecond = 10;
    // At scale 2 the 16 x 8 screen gives 32 x 16 images.
    options.scale = 2;
    for (const char* name : {"moving.gif", "moving.png"}) {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        std::string error;
        ASSERT_TRUE(writeLedAnimation(show, path, options, error)) << error;
        QImageReader reader(QString::fromStdString(path));
        const QImage first = reader.read();
        ASSERT_FALSE(first.isNull()) << name << ": " << reader.errorString().toStdString();
        EXPECT_EQ(first.size(), QSize(32, 16)) << name;
        if (std::string(name).ends_with(".gif")) {
            // 1000 ms at 10 frames a second gives 10 frames, each shown for 100 ms.
            EXPECT_EQ(reader.imageCount(), 10) << "a GIF frame every 100 ms";
            EXPECT_EQ(reader.nextImageDelay(), 100);
        }
    }
    std::string error;
    // Writing into a folder that does not exist must return false and explain why in error.
    EXPECT_FALSE(writeLedAnimation(show, dir.filePath(QStringLiteral("no/such/folder/x.gif")).toStdString(), options, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace lv::player::test
