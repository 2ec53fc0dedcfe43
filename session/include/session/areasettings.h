#pragma once

#include "session/arealayout.h"

#include "document/json.h"

#include <string>
#include <vector>

namespace lv::session {

// The area pages' values and how they map to an area record. Like the
// program page, a page shows what these read and writes back what these
// write; the rules live here.

// ---- Every area ----

// "Area_Name": at most 64 characters (kMaxNameLength).
doc::Json applyAreaName(doc::Json area, const std::string& name);

// The area's own border, one value for its four sides ("Area_RimLeft",
// "Area_RimTop", "Area_RimRight", "Area_RimBottom"): on or off, 1 to 15
// pixels, a colour code 1 to 7. Read from the first side that has one.
struct AreaBorderSettings {
    bool on = false;
    int width = 1;
    int color = 1;
    bool operator==(const AreaBorderSettings&) const = default;
};
inline constexpr int kMaxAreaBorderWidth = 15;
AreaBorderSettings areaBorderSettings(const doc::Json& area);
// Off writes 0 on every side, as new areas have.
doc::Json applyAreaBorder(doc::Json area, const AreaBorderSettings& border);

// ---- Picture/text and dynamic areas: how their text is read and laid out ----

// "Area_Encoding" (1 GB2312, 2 Unicode), "Area_SingleLine" (1 single line,
// 2 several lines), "Area_NewLine" (1 manual breaks, 2 automatic wrapping).
// The page's lists hold two entries each, at key - 1.
enum class TextOption { Encoding, SingleLine, NewLine };
// The list position a key shows: a missing key its creation value, a value
// the list has no entry for the nearest entry.
int textOptionPosition(const doc::Json& area, TextOption option);
// Writes position + 1 to that one key; the other two stay as stored.
doc::Json applyTextOption(doc::Json area, TextOption option, int position);

// ---- Sensor areas (temperature 3, humidity 4, noise 5) ----

struct SensorSettings {
    int sensorType = 0;
    int unit = 0;       // temperature: 0 Celsius, 1 Fahrenheit; humidity: 0; noise: 0 dB, 1 written out
    int mode = 0;       // 0 whole numbers, 1 one decimal
    double correction = 0.0; // temperature and humidity: -5.0 to 5.0
    int threshold = 0;
    int condition = 0;  // 0 shown in the threshold colour below it, 1 above it
    int color = 1;      // 1 red, 2 green, 3 yellow
    int errorColor = 1;
    std::string caption;
    std::string font;
    int size = 12;
    bool bold = false, italic = false, underline = false;
    bool operator==(const SensorSettings&) const = default;
};

struct IntRange {
    int min;
    int max;
};
// What the sensors measure: temperature -55 to 125 (the DS18B20's range, and
// what the record's sign flag and byte hold); humidity 0 to 100 (seven bits);
// noise 0 to 150 dB.
IntRange thresholdRange(int areaType);
// The caption size in points (the glyphs' one-byte sizes hold at most 255 pixels).
IntRange captionSizeRange();

SensorSettings sensorSettings(const doc::Json& area);
// Writes every sensor key of the area's type at once, the values brought
// back inside their ranges first: the correction's polarity follows its sign,
// and "Area_StaticColor" follows the normal colour.
doc::Json applySensorSettings(doc::Json area, const SensorSettings& settings);

// A temperature or humidity area sized to its sample reading (measured in
// its caption font), narrowed to end inside the border. Other areas are
// returned as they are.
doc::Json withSensorSampleSize(doc::Json area, const InnerBounds& bounds, bool chineseUnits);

// The colours the screen can show, as stored colour values: red on a
// one-colour screen; red, green and yellow on the others.
std::vector<int> sensorColors(int screenColors);

// The sensor list of each area type: temperature "DS18B20", "SHT11";
// humidity "SHT11"; noise the default sensor.
std::vector<std::string> sensorNames(int areaType);

// ---- Files of picture/text and dynamic areas ----

// "File_Stunt" (display method, 0 "Static" to 5 "Move Down"), "File_Speed"
// (0 fastest to 23 slowest) and "File_Showtime" (0 to 255 half seconds).
struct FileSettings {
    int effect = 0;
    int speed = 0;
    int holdTime = 10;
    bool operator==(const FileSettings&) const = default;
};
inline constexpr int kEffectCount = 6, kSpeedCount = 24, kMaxHoldTime = 255;
FileSettings fileSettings(const doc::Json& file);
// "File_Stunt" holds an effect number: list position p for p below 27, p + 2
// for 27 to 38, and 2 ("Move Left") for anything else; read back the same way.
int effectPositionFromStored(int stored);
int storedEffectFromPosition(int position);
// A changed display method brings its usual hold time: "Direct show" 255
// (stay), "Move Left" 10; the others keep theirs.
doc::Json applyFileSettings(doc::Json file, const FileSettings& settings);

// Files of an area ("Area_lstfile"; "Area_Filecount" has never followed it).
// createdByEditor: a text file the editor made ("File_PageCount" 1).
doc::Json addAreaFile(doc::Json area, const std::string& storedPath, bool createdByEditor = false);
doc::Json removeAreaFile(doc::Json area, int file);
// Swaps a file with the one before (up) or after it; at either end nothing moves.
doc::Json moveAreaFile(doc::Json area, int file, bool down);
// The file selected after a removal: the one before when the last went,
// otherwise the first; -1 when none is left.
int fileSelectedAfterRemoval(int filesBefore, int removed);

} // namespace lv::session
