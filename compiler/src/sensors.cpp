/*
 * Builds the controller records for temperature and humidity areas, plus the helpers an editor
 * uses for their correction value. Each record is a common header (type, validated geometry, rim
 * and sensor-type bytes), then the sensor's settings, with colours mapped by controllerColorCode
 * and the correction split by correctionBytes, then a length-prefixed glyph table. glyphTable
 * renders each glyph string in the area's font into a one-bit bitmap, in the fixed order the
 * glyph-list functions give.
 */
#include "compiler/sensors.h"

#include "bytewriter.h"
#include "compiler/fonts.h"
#include "compiler/pages.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lv::compiler {

// Codes outside 0..7 fall back to 1; on a two-colour screen whose pixel order is not 1, codes 1
// and 2 swap, so 2 is written as 1, and other codes pass through.
std::uint8_t controllerColorCode(std::int64_t value, const ScreenParams& screen)
{
    if (value < 0 || value > 7)
        return 1;
    if (screen.colors == 2 && screen.pixelOrder != 1) {
        if (value == 1)
            return 2;
        if (value == 2)
            return 1;
    }
    return static_cast<std::uint8_t>(value);
}

Correction correctionBytes(double value)
{
    // The editor keeps the value within +-5; a document that says more would
    // otherwise wrap around in the byte.
    value = std::clamp(value, -kMaxCorrection, kMaxCorrection);
    Correction c;
    // Zero counts as negative: 0.0 gives polarity 1 and tenths 0, and -2.36 gives polarity 1 and
    // tenths 24 (23.6 rounded).
    c.polarity = value > 0 ? 0 : 1;
    c.tenths = static_cast<std::uint8_t>(std::lround(std::fabs(value) * 10));
    return c;
}

bool acceptCorrectionKey(QChar key)
{
    // Only characters a signed decimal can be typed with pass, plus backspace.
    return key == QLatin1Char('\b') || key == QLatin1Char('+') || key == QLatin1Char('-') || key == QLatin1Char('.')
        || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

// Blank text becomes 0.0, a number past the limit becomes 5.0 or -5.0, and text in range comes
// back exactly as typed, not reformatted.
QString normaliseCorrectionText(const QString& text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("0.0");
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) // a sign or point on its way to a number: leave it to the operator
        return text;
    if (v > kMaxCorrection)
        return QStringLiteral("5.0");
    if (v < -kMaxCorrection)
        return QStringLiteral("-5.0");
    return text;
}

double stepCorrection(double value, int direction)
{
    if ((direction > 0 && value >= kMaxCorrection) || (direction < 0 && value <= -kMaxCorrection))
        return value;
    // Rounding to tenths after the step also snaps an off-grid value: 1.23 stepped up gives 13.3,
    // rounded to 13, so 1.3.
    const double next = std::round((value + (direction > 0 ? 0.1 : -0.1)) * 10) / 10;
    return std::clamp(next, -kMaxCorrection, kMaxCorrection);
}

Bytes glyphTable(const QFont& font, const QStringList& glyphs)
{
    // Glyph sizes are single bytes: anything wider or higher is cut off there.
    constexpr int kMaxSide = 255;
    // The 1 x 1 page picture is the metrics' paint device, so sizes are measured for the same kind
    // of image the glyphs are drawn into.
    const QImage probe = newPagePicture(1, 1);
    const QFontMetrics metrics(font, &probe);

    Bytes offsets, records;
    ByteWriter o(offsets), r(records);
    for (const QString& text : glyphs) {
        int width = metrics.horizontalAdvance(text);
        // A glyph with no advance, such as an empty caption, still gets an 8-pixel cell.
        if (width <= 0)
            width = 8;
        width = std::min(width, kMaxSide);
        const int height = std::clamp(metrics.height(), 0, kMaxSide);
        // Rows are padded to whole bytes: a 13-pixel glyph is drawn 16 wide and stored as 2 bytes
        // per row.
        const int padded = (width + 7) / 8 * 8;

        QImage picture = newPagePicture(padded, height);
        if (!picture.isNull()) {
            QPainter painter(&picture);
            painter.setFont(font);
            painter.setPen(QColor(255, 0, 0));
            painter.drawText(QRect(0, 0, padded, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        }

        // Offsets count from the start of the records, not of the whole table.
        o.u32(static_cast<std::int64_t>(records.size()));
        r.u8(padded / 8);
        r.u8(width);
        r.u8(height);
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int byte = 0; byte < padded / 8; ++byte) {
                // Bits start set and are cleared, most significant first, where the red pen marked
                // the pixel, so ink is a 0 bit and background a 1.
                std::uint8_t bits = 0xFF;
                for (int bit = 0; bit < 8; ++bit)
                    if (qRed(line[byte * 8 + bit]) >= 128)
                        bits &= static_cast<std::uint8_t>(~(0x80 >> bit));
                r.u8(bits);
            }
        }
    }

    Bytes out;
    ByteWriter w(out);
    // Table layout: glyph count, a zero byte, one 32-bit offset per glyph, then the records of
    // bytes-per-row, width, height and bit rows.
    w.u8(static_cast<std::int64_t>(glyphs.size()));
    w.u8(0);
    w.bytes(offsets);
    w.bytes(records);
    return out;
}

QFont sensorFont(const doc::Json& area)
{
    QString family = QString::fromStdString(doc::readString(area, "Area_StaticFont"));
    if (family.isEmpty())
        family = QStringLiteral("Tahoma");
    const int points = static_cast<int>(
        std::clamp<std::int64_t>(doc::readInt64(area, "Area_StaticSize"), kMinSensorFontPoints, kMaxSensorFontPoints));
    return ledFont(family, points, doc::readBool(area, "Area_StaticBold"), doc::readBool(area, "Area_StaticItalic"),
                   doc::readBool(area, "Area_StaticUnderline"));
}

QStringList temperatureGlyphs(int unit, bool chineseUnits, const QString& caption)
{
    QStringList glyphs;
    for (char c = '0'; c <= '9'; ++c)
        glyphs << QString(QLatin1Char(c));
    // Only unit 1 means Fahrenheit; any other value draws Celsius.
    const bool fahrenheit = unit == 1;
    glyphs << QStringLiteral(".") << QStringLiteral("+") << QStringLiteral("-");
    if (chineseUnits)
        glyphs << (fahrenheit ? QStringLiteral("\u2109") : QStringLiteral("\u2103"));
    else
        glyphs << (fahrenheit ? QStringLiteral(" F") : QStringLiteral(" C"));
    // Indices are fixed: digits 0-9, point 10, plus 11, minus 12, unit 13, caption 14; the caption
    // is added even when empty, and the record's flag byte marks that case.
    glyphs << caption;
    return glyphs;
}

QStringList humidityGlyphs(const QString& caption)
{
    QStringList glyphs;
    for (char c = '0'; c <= '9'; ++c)
        glyphs << QString(QLatin1Char(c));
    // Digits 0-9, then the point at 10, %RH at 11 and the caption at 12, empty or not.
    glyphs << QStringLiteral(".") << QStringLiteral("%RH") << caption;
    return glyphs;
}

namespace {

double readNumber(const doc::Json& record, const char* key)
{
    const auto it = record.find(key);
    // A missing key or a non-numeric value reads as 0.0, which correctionBytes turns into polarity
    // 1, tenths 0.
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

void writeSensorHeader(ByteWriter& w, std::uint8_t type, const doc::Json& area)
{
    // Geometry is validated first, so a bad area stops the record with a CompileError before any
    // header byte is written.
    const AreaGeometry g = readAreaGeometry(area);
    w.u8(type);
    w.u16(g.x);
    w.u16(g.y);
    w.u16(g.width);
    w.u16(g.height);
    for (const char* key : {"Area_RimLeft", "Area_RimRight", "Area_RimTop", "Area_RimBottom"})
        w.u8(doc::readInt64(area, key));
    w.u8(doc::readInt64(area, "Area_SensorType"));
}

void writeGlyphs(ByteWriter& w, const doc::Json& area, const QStringList& glyphs)
{
    const Bytes table = glyphTable(sensorFont(area), glyphs);
    w.u32(static_cast<std::int64_t>(table.size()));
    w.bytes(table);
}

} // namespace

Bytes temperatureRecord(const doc::Json& area, const ScreenParams& screen, bool chineseUnits)
{
    Bytes out;
    ByteWriter w(out);
    writeSensorHeader(w, 0x03, area);
    const std::int64_t unit = doc::readInt64(area, "Area_TemperatureUnit");
    w.u8(unit);
    w.u8(doc::readInt64(area, "Area_TemperatureMode"));
    // The polarity follows the value itself, so that a document whose stored
    // polarity disagrees with its value cannot turn a correction round.
    const Correction c = correctionBytes(readNumber(area, "Area_TemperatureCondition"));
    w.u8(c.polarity);
    w.u8(c.tenths);
    const std::int64_t thresh = doc::readInt64(area, "Area_TemperatureThresh");
    // Bit 0 marks a negative threshold and bit 1 the threshold polarity: -10 with polarity set
    // gives 0x03, and the threshold byte follows.
    w.u8((thresh < 0 ? 0x01 : 0) | (doc::readInt64(area, "Area_TemperatureThreshPol") != 0 ? 0x02 : 0));
    w.u8(thresh);
    w.u8(controllerColorCode(doc::readInt64(area, "Area_TemperatureColor"), screen));
    w.u8(controllerColorCode(doc::readInt64(area, "Area_TemperatureErrColor"), screen));
    const QString caption = QString::fromStdString(doc::readString(area, "Area_StaticText"));
    w.u8(caption.isEmpty() ? 0 : 1);
    writeGlyphs(w, area, temperatureGlyphs(static_cast<int>(unit), chineseUnits, caption));
    return out;
}

Bytes humidityRecord(const doc::Json& area, const ScreenParams& screen)
{
    Bytes out;
    ByteWriter w(out);
    writeSensorHeader(w, 0x04, area);
    w.u8(doc::readInt64(area, "Area_HumidityMode"));
    const Correction c = correctionBytes(readNumber(area, "Area_HumidityCondition"));
    w.u8(c.polarity);
    w.u8(c.tenths);
    const std::int64_t thresh = doc::readInt64(area, "Area_HumidityThresh");
    // The polarity takes the top bit over the threshold's low byte: 60 with polarity set gives
    // 0x3C | 0x80 = 0xBC.
    w.u8((thresh & 0xFF) | (doc::readInt64(area, "Area_HumidityThreshPol") != 0 ? 0x80 : 0));
    w.u8(controllerColorCode(doc::readInt64(area, "Area_HumidityColor"), screen));
    w.u8(controllerColorCode(doc::readInt64(area, "Area_HumidityErrColor"), screen));
    const QString caption = QString::fromStdString(doc::readString(area, "Area_StaticText"));
    w.u8(caption.isEmpty() ? 0 : 1);
    writeGlyphs(w, area, humidityGlyphs(caption));
    return out;
}

} // namespace lv::compiler
