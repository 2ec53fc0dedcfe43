#pragma once

#include "compiler/bytes.h"
#include "compiler/screenparams.h"
#include "document/json.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace lv::compiler {

// The colour code the controller expects for a stored sensor colour (bit 0
// red, bit 1 green, bit 2 blue): on a two-colour screen that carries green in
// its first plane, red and green trade places. Codes outside 0 to 7 become red.
std::uint8_t controllerColorCode(std::int64_t value, const ScreenParams& screen);

// A correction value as the records carry it: polarity 0 above zero, else 1,
// and the magnitude in tenths, rounded.
struct Correction {
    std::uint8_t polarity = 1;
    std::uint8_t tenths = 0;
};
Correction correctionBytes(double value);

// Correction value editing on the sensor pages: the keys the box accepts, the
// text after an edit (empty becomes "0.0", beyond +-5 becomes "5.0"/"-5.0") and
// the spin buttons' step of 0.1 that stops at +-5.
inline constexpr double kMaxCorrection = 5.0;
bool acceptCorrectionKey(QChar key); // backspace is '\b'
QString normaliseCorrectionText(const QString& text);
double stepCorrection(double value, int direction);

// The caption font size is kept within what a glyph table can hold: glyph
// sizes are one byte, so at most 255 pixels. Points beyond become this.
inline constexpr int kMaxSensorFontPoints = 160;
inline constexpr int kMinSensorFontPoints = 1;

// The glyph table: the count, a zero byte, the offsets and the glyph records
// (padded width in bytes, width, height, rows with 1 for off and 0 for lit).
// Each text is drawn in red without anti-aliasing; a pixel is lit when its red
// is 128 or more. A glyph that measures 0 wide is 8 wide.
Bytes glyphTable(const QFont& font, const QStringList& glyphs);

// The font of a sensor area's glyphs: Area_StaticFont at Area_StaticSize
// (clamped to the limits above) with its bold, italic and underline flags.
QFont sensorFont(const doc::Json& area);

// The glyph texts in table order.
QStringList temperatureGlyphs(int unit, bool chineseUnits, const QString& caption);
QStringList humidityGlyphs(const QString& caption);

// The area entries of temperature (Area_type 3) and humidity (4) areas.
Bytes temperatureRecord(const doc::Json& area, const ScreenParams& screen, bool chineseUnits);
Bytes humidityRecord(const doc::Json& area, const ScreenParams& screen);

// Dump files of the last records, in the program folder.
inline constexpr const char* kTemperatureDumpName = "TemperatureAreaData";
inline constexpr const char* kHumidityDumpName = "HumidityAreaData";

} // namespace lv::compiler
