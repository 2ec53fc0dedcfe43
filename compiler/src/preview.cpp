/*
 * Draws the editor's previews of areas, files, sensor readings and program borders. Where the
 * controller draws the content itself (plain text, temperature and humidity readings, the border),
 * the area or border is compiled by compileProgramRecord into a one-off program. The player then
 * reads that program back, and its LEDs are copied into a QImage. Other files are laid out by the
 * rich-text and picture page renderers. areaPreview picks a route for each area type and falls
 * back to the renderers or to a placeholder. It then adds the rims with drawAreaBorders and maps
 * the colours with showInScreenColors.
 */
#include "compiler/preview.h"

#include "compiler/pixelplanes.h"

#include "compiler/areafile.h"
#include "compiler/borders.h"
#include "compiler/fonts.h"
#include "compiler/limits.h"
#include "compiler/pages.h"
#include "compiler/pictures.h"
#include "compiler/richtext.h"
#include "compiler/sensors.h"
#include "compiler/program.h"
#include "compiler/screenparams.h"
#include "document/templates.h"
#include "player/frame.h"
#include "platform/codepage.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <filesystem>

namespace lv::compiler {

namespace {

constexpr int kJpegFileStyle = 10; // ".JPEG": read by content like ".JPG"

// Lays out a plain text file as one red run in 9-point Tahoma, then returns the first page at w by
// h. The time budget is started before any layout, so the whole layout runs under
// kRichTextTimeBudget.
QImage plainTextPage(const std::filesystem::path& path, const doc::Json& file, int w, int h)
{
    RichTextDocument document;
    document.startTimeBudget(kRichTextTimeBudget);
    prepareLedDocument(document);
    std::string bytes, error;
    // A missing file reaches the controller as the word it shows for one.
    QString text = QStringLiteral("NULL");
    // An empty path, or a file that readRegularFile does not read, keeps the placeholder word.
    if (!path.empty() && readRegularFile(path, kMaxTextFileBytes, bytes, error))
        text = textFileText(bytes);
    QTextCharFormat format;
    format.setFont(ledFont(QStringLiteral("Tahoma"), 9));
    format.setForeground(QColor(255, 0, 0));
    // "\r\n" is replaced before any lone '\r', so "a\r\nb" becomes one line break rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor(&document).insertText(text, format);
    return firstRichTextPage(document, layoutModeOf(file), w, h);
}

// The screen's colours for a drawing the player makes in them.
struct PanelColors {
    // playedArea copies both fields into the compiled screen record and into the player's setup.
    int colors = 1;
    int pixelOrder = 1;
};

// An area as the screen shows it, where the controller draws it itself: a
// plain text page (the controller's font) or a sensor reading (the glyphs
// the record carries, laid out by the controller). The area alone (with
// file, when given, as its only file) is compiled as a send would carry it
// and drawn by the player, which stands in for the controller. Without
// panel, in plane bits as colours (the caller shows them in the screen's
// colours); with it, compiled for that panel (a sensor's colour codes are
// exchanged for a green-first panel) and drawn in its colours. Null when it
// cannot be compiled (the surface then keeps the drawing of the renderers).
QImage playedArea(const doc::Json& area, const doc::Json* file, int w, int h, bool chineseUnits,
                  const PanelColors* panel = nullptr)
{
    const doc::CreationContext context;
    // The screen is made just large enough to hold the area at its own place, so the area keeps
    // its position inside it.
    const int right = doc::readInt(area, "Area_X") + w, bottom = doc::readInt(area, "Area_Y") + h;
    doc::Json screen = doc::newScreenRecord(context, 1);
    // The width is rounded up to a multiple of 8: an area ending at column 13 gives a screen 16
    // columns wide.
    screen["Screen_Width"] = (right + 7) / 8 * 8;
    screen["Screen_Height"] = bottom;
    screen["Screen_color"] = panel ? panel->colors : 1;
    screen["Screen_pixels"] = panel ? panel->pixelOrder : 1;
    doc::Json one = area;
    if (file)
        one["Area_lstfile"] = doc::Json::array({*file});
    doc::Json program = doc::newProgramRecord(context, 0, 1, bottom);
    program["Pro_lstArea"] = doc::Json::array({one});
    CompileOptions options;
    // With an empty dump folder, writeDump skips its copies, so a preview never replaces the dumps
    // written by a real compile.
    options.dumpFolder.clear();
    options.chineseUnits = chineseUnits;
    const CompileResult compiled = compileProgramRecord(screen, program, 0, 0, options);
    if (!compiled.ok())
        return {};
    player::ScreenSetup setup;
    setup.width = doc::readInt(screen, "Screen_Width");
    setup.height = bottom;
    // Plane bits as colours, unless drawn for the panel.
    setup.colors = panel ? panel->colors : 3;
    setup.pixelOrder = panel ? panel->pixelOrder : 1;
    setup.codePage = platform::ansiCodePage();
    std::vector<player::Problem> problems;
    const player::Program played = player::readProgram(compiled.bytes, setup, problems);
    // The compiled program holds only this one area, so any other count is treated as a failure.
    if (played.areas.size() != 1)
        return {};
    const player::Area& shown = played.areas[0];
    const bool sensor = shown.kind == player::Area::Kind::Temperature || shown.kind == player::Area::Kind::Humidity;
    // A sensor is drawn from the frame even when it has no pages, but a text area with no page has
    // nothing to show.
    if (!sensor && shown.pages.empty())
        return {};
    QImage picture = newPagePicture(w, h);
    if (picture.isNull())
        return picture;
    if (sensor) {
        // On the screen as the player sets it up, so that the rims take the
        // panel's colours as the sensor's own colours do.
        player::Show show;
        show.screen = setup;
        show.programs.push_back(played);
        // The frame covers the whole compiled screen, so the corner of the area's box is added
        // when reading from it.
        const player::Frame frame = player::settledFrame(show, 0);
        const int x0 = shown.box.x, y0 = shown.box.y;
        // The copy is bounded both by the area size and by the frame's edge; a box outside the
        // frame gives no iterations. Unlit LEDs (value 0) are skipped, leaving the background that
        // newPagePicture gave.
        for (int y = 0; y < std::min(h, frame.leds.height - y0); ++y)
            for (int x = 0; x < std::min(w, frame.leds.width - x0); ++x)
                if (const std::uint8_t v = frame.leds.at(x0 + x, y0 + y))
                    picture.setPixel(x, y, 0xFF000000u | player::ledRgb(v, setup));
        return picture;
    }
    // The page is read from its own corner with no offset, and its unlit LEDs are skipped as well.
    const player::Plane page = player::fullyShownPage(shown, 0);
    for (int y = 0; y < std::min(h, page.height); ++y)
        for (int x = 0; x < std::min(w, page.width); ++x)
            if (const std::uint8_t v = page.at(x, y))
                picture.setPixel(x, y, 0xFF000000u | player::ledRgb(v, setup));
    return picture;
}

} // namespace

// Renders one file record according to its File_Style. Unknown styles, and sizes that are zero,
// negative or above kMaxPagePixels, give a null image. The product is taken in 64 bits so that,
// for example, 50000 by 50000 cannot overflow int before the comparison.
QImage filePreview(const doc::Json& file, int w, int h)
{
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > kMaxPagePixels)
        return {};
    const std::string stored = doc::readString(file, "File_Name");
    // An empty stored name gives an empty path, which plainTextPage shows as its missing-file
    // word.
    const std::filesystem::path path = stored.empty() ? std::filesystem::path() : platform::storedPathToNative(stored);
    const int style = doc::readInt(file, "File_Style");
    switch (style) {
    case PlainTextFile:
        return plainTextPage(path, file, w, h);
    case RtfFile:
    case RichTextFile:
    case SingleLineTextFile: {
        RichTextDocument document(stored);
        document.startTimeBudget(kRichTextTimeBudget);
        prepareLedDocument(document);
        // The last flag is set only for non-RTF text styles whose File_ShowStyle is 1.
        loadRichTextFile(document, path, style, style != RtfFile && doc::readInt64(file, "File_ShowStyle") == 1);
        return firstRichTextPage(document, layoutModeOf(file), w, h);
    }
    case BitmapFile:
    case JpegFile:
    case kJpegFileStyle:
        return picturePage(path, w, h);
    default:
        return {};
    }
}

// Builds the sample reading shown in sensor previews. The value has one decimal when the mode key
// for the area's own type is 1. Humidity gives " 25.0%RH" or " 25%RH"; temperature gives " +25.0"
// or " +25" followed by the unit glyph.
QString sensorSampleText(const doc::Json& area, bool chineseUnits)
{
    const bool decimal = doc::readInt(area, doc::readInt(area, "Area_type") == doc::HumidityArea ? "Area_HumidityMode"
                                                                                                  : "Area_TemperatureMode")
        == 1;
    if (doc::readInt(area, "Area_type") == doc::HumidityArea)
        return (decimal ? QStringLiteral(" 25.0") : QStringLiteral(" 25")) + QStringLiteral("%RH");
    // The unit glyph the record carries: the last of the number glyphs.
    const QStringList glyphs = temperatureGlyphs(doc::readInt(area, "Area_TemperatureUnit"), chineseUnits, QString());
    return (decimal ? QStringLiteral(" +25.0") : QStringLiteral(" +25")) + glyphs[13];
}

// Measures the caption plus the sample text in the font that sensorSample draws with. The metrics
// use the same kind of paint device, so both functions measure at the same resolution. Each side
// is at least 1, so newPagePicture gets a usable size even when the caption is empty.
QSize sensorSampleSize(const doc::Json& area, bool chineseUnits)
{
    const QImage device = newPagePicture(1, 1);
    const QFontMetrics metrics(sensorFont(area), &device);
    const QString caption = QString::fromStdString(doc::readString(area, "Area_StaticText"));
    const int width = metrics.horizontalAdvance(caption) + metrics.horizontalAdvance(sensorSampleText(area, chineseUnits));
    return {std::max(1, width), std::max(1, metrics.height())};
}

// Draws the caption in Area_StaticColor, then the sample reading right after it in the colour for
// the area's type. Both are drawn on the ascent baseline, so the text sits at the top of a picture
// sized by sensorSampleSize.
QImage sensorSample(const doc::Json& area, bool chineseUnits)
{
    const QSize size = sensorSampleSize(area, chineseUnits);
    QImage picture = newPagePicture(size.width(), size.height());
    if (picture.isNull())
        return picture;
    const bool humidity = doc::readInt(area, "Area_type") == doc::HumidityArea;
    const QFont font = sensorFont(area);
    QPainter painter(&picture);
    painter.setFont(font);
    const QFontMetrics metrics(font, &picture);
    const QString caption = QString::fromStdString(doc::readString(area, "Area_StaticText"));
    painter.setPen(colorFromCode(doc::readInt(area, "Area_StaticColor")));
    painter.drawText(0, metrics.ascent(), caption);
    painter.setPen(colorFromCode(doc::readInt(area, humidity ? "Area_HumidityColor" : "Area_TemperatureColor")));
    painter.drawText(metrics.horizontalAdvance(caption), metrics.ascent(), sensorSampleText(area, chineseUnits));
    return picture;
}

// Paints each rim that is on as b.width one-pixel lines stepping inward from its edge; a left
// width of 2 fills columns 0 and 1. The sides are painted left, top, right, bottom, so later rims
// cover the corners of earlier ones. Only the low byte of each stored rim value is unpacked.
void drawAreaBorders(QImage& picture, const doc::Json& area)
{
    if (picture.isNull())
        return;
    const int w = picture.width(), h = picture.height();
    QPainter painter(&picture);
    const auto side = [&](const char* key, auto line) {
        const AreaBorder b = unpackAreaBorder(static_cast<std::uint8_t>(doc::readInt(area, key)));
        if (!b.on)
            return;
        for (int i = 0; i < b.width; ++i)
            painter.fillRect(line(i), colorFromCode(b.color));
    };
    side("Area_RimLeft", [&](int i) { return QRect(i, 0, 1, h); });
    side("Area_RimTop", [&](int i) { return QRect(0, i, w, 1); });
    side("Area_RimRight", [&](int i) { return QRect(w - 1 - i, 0, 1, h); });
    side("Area_RimBottom", [&](int i) { return QRect(0, h - 1 - i, w, 1); });
}

// Previews one area as the screen would show it. The result is null when the area's size is
// outside 1 to kMaxPagePixels or when its chosen file gives nothing.
QImage areaPreview(const doc::Json& area, int screenColors, int pixelOrder, int fileIndex, bool chineseUnits)
{
    const int w = doc::readInt(area, "Area_Width"), h = doc::readInt(area, "Area_Height");
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > kMaxPagePixels)
        return {};
    QImage picture;
    switch (doc::readInt(area, "Area_type")) {
    case doc::TemperatureArea:
    case doc::HumidityArea: {
        // The controller lays the reading out from the record's glyphs: the
        // player's drawing of it, with the rims it draws itself.
        const PanelColors panel{screenColors, pixelOrder};
        // Only a colour count from 1 to 3 can be compiled for a panel. A played picture is
        // returned as it is, since it already has the panel's colours and the rims that the player
        // drew.
        if (screenColors >= 1 && screenColors <= 3) {
            picture = playedArea(area, nullptr, w, h, chineseUnits, &panel);
            if (!picture.isNull())
                return picture;
        }
        // In the fallback, the sample is drawn at the top-left and clipped to the area, and the
        // rims and colour mapping below still apply.
        picture = newPagePicture(w, h);
        QPainter painter(&picture);
        painter.drawImage(0, 0, sensorSample(area, chineseUnits));
        break;
    }
    case doc::PictureTextArea:
    case doc::DynamicArea: {
        const doc::Json* files = doc::readArray(area, "Area_lstfile");
        if (files && !files->empty()) {
            // A fileIndex outside the list shows the first file.
            const size_t at = fileIndex >= 0 && fileIndex < static_cast<int>(files->size()) ? size_t(fileIndex) : 0;
            // Only plain text goes through the player, and it is played without a panel. Its plane
            // colours are therefore mapped by showInScreenColors below, like the output of any
            // renderer.
            if (doc::readInt((*files)[at], "File_Style") == PlainTextFile)
                picture = playedArea(area, &(*files)[at], w, h, chineseUnits);
            if (picture.isNull())
                picture = filePreview((*files)[at], w, h);
            // When the file cannot be rendered, the whole preview is null and no rims are drawn.
            if (picture.isNull())
                return {};
            break;
        }
        // An area with no files shows its name on a placeholder, as does any area type not handled
        // above.
        picture = placeholderPicture(w, h, doc::readString(area, "Area_Name"));
        break;
    }
    default:
        picture = placeholderPicture(w, h, doc::readString(area, "Area_Name"));
        break;
    }
    drawAreaBorders(picture, area);
    showInScreenColors(picture, screenColors, pixelOrder);
    return picture;
}

// Shows the program's border across the whole screen. The program is compiled with its areas
// removed, and the player's settled frame at time 0 is taken, so only the border is lit. The
// result is null unless the border flag is exactly 1 and every step succeeds.
QImage playedBorder(const doc::Json& screen, const doc::Json& program)
{
    const BorderSettings border = BorderSettings::fromProgram(program);
    if (border.flag != 1)
        return {};
    doc::Json bare = program;
    bare["Pro_lstArea"] = doc::Json::array();
    CompileOptions options;
    options.dumpFolder.clear();
    const CompileResult compiled = compileProgramRecord(screen, bare, 0, 0, options);
    if (!compiled.ok())
        return {};
    player::ScreenSetup setup;
    // readScreenParams throws CompileError for a screen record it refuses; here that becomes a
    // null picture rather than an error.
    try {
        const ScreenParams params = readScreenParams(screen);
        setup.colors = params.colors;
        setup.pixelOrder = params.pixelOrder;
    } catch (const CompileError&) {
        return {};
    }
    setup.width = doc::readInt(screen, "Screen_Width");
    setup.height = doc::readInt(screen, "Screen_Height");
    setup.codePage = platform::ansiCodePage();
    // This is the same 64-bit size guard as in the other previews, checked before an image of that
    // size is made.
    if (setup.width <= 0 || setup.height <= 0 || std::int64_t(setup.width) * setup.height > kMaxPagePixels)
        return {};
    std::vector<player::Problem> problems;
    player::Show show;
    show.screen = setup;
    show.programs.push_back(player::readProgram(compiled.bytes, setup, problems));
    // Even with flag 1, the decoded program can have its border off, and then there is nothing to
    // show.
    if (!show.programs.back().border.on)
        return {};
    const player::Frame frame = player::settledFrame(show, 0);
    QImage picture(setup.width, setup.height, QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    // Every pixel is set, unlit LEDs included, because a QImage built this way starts with
    // undefined contents.
    for (int y = 0; y < setup.height; ++y)
        for (int x = 0; x < setup.width; ++x)
            picture.setPixel(x, y, 0xFF000000u | player::ledRgb(frame.leds.at(x, y), setup));
    return picture;
}

} // namespace lv::compiler
