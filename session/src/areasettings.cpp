/*
 * Reads and writes the page settings of one area or file record stored as JSON: name, border, text
 * options, sensor values and caption, display effect, and the file list. Readers clamp stored
 * values into the ranges the page offers. Appliers take the record by value, clamp the edited
 * values, write them and return the copy. Sensor keys differ by area type and come from
 * sensorKeys, and types without a key table are returned untouched. Effect list positions and
 * stored effect codes are mapped both ways around a gap in the stored codes.
 */
#include "session/areasettings.h"

#include "session/programsettings.h"

#include "compiler/borders.h"
#include "compiler/preview.h"
#include "compiler/sensors.h"
#include "document/templates.h"

#include <algorithm>
#include <cmath>

namespace lv::session {

namespace {

int bounded(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

// On write all four rims get the same value, and on read the first rim switched on decides.
const char* const kRimKeys[] = {"Area_RimLeft", "Area_RimTop", "Area_RimRight", "Area_RimBottom"};

// The keys of one sensor kind, in the order the page shows them; nullptr
// where the kind has no such setting.
struct SensorKeys {
    const char* unit;
    const char* mode;
    // correction and correctionPolarity are either both set or both null, and applySensorSettings
    // writes them together.
    const char* correction;
    const char* correctionPolarity;
    const char* threshold;
    const char* condition;
    const char* color;
    const char* errorColor;
};

// Returns a pointer to a static table, or nullptr for any type that is not a sensor area.
const SensorKeys* sensorKeys(int type)
{
    static constexpr SensorKeys kTemperature{"Area_TemperatureUnit",        "Area_TemperatureMode",
                                             "Area_TemperatureCondition",   "Area_TemperatureCorrectionPol",
                                             "Area_TemperatureThresh",      "Area_TemperatureThreshPol",
                                             "Area_TemperatureColor",       "Area_TemperatureErrColor"};
    static constexpr SensorKeys kHumidity{"Area_HumidityUnit",      "Area_HumidityMode",
                                          "Area_HumidityCondition", "Area_HumidityConditionPol",
                                          "Area_HumidityThresh",    "Area_HumidityThreshPol",
                                          "Area_HumidityColor",     "Area_HumidityErrColor"};
    static constexpr SensorKeys kNoise{"Area_NoiseUnit",   "Area_NoiseMode",      nullptr,          nullptr,
                                       "Area_NoiseThresh", "Area_NoiseCondition", "Area_NoiseColor", "Area_NoiseErrColor"};
    switch (type) {
    case doc::TemperatureArea: return &kTemperature;
    case doc::HumidityArea: return &kHumidity;
    case doc::NoiseArea: return &kNoise;
    default: return nullptr;
    }
}

// Gives 0.0 when the key is missing or its value is not a number.
double readNumber(const doc::Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

} // namespace

doc::Json applyAreaName(doc::Json area, const std::string& name)
{
    ProgramSettings s;
    s.name = name;
    // The name goes through applyProgramSettings on a blank object, so it gets the same handling
    // as a program name, and the Pro_name result is copied.
    area["Area_Name"] = applyProgramSettings(doc::Json::object(), s)["Pro_name"];
    return area;
}

AreaBorderSettings areaBorderSettings(const doc::Json& area)
{
    for (const char* key : kRimKeys) {
        const compiler::AreaBorder b = compiler::unpackAreaBorder(static_cast<std::uint8_t>(doc::readInt(area, key)));
        // Width is clamped to 1 through kMaxAreaBorderWidth and color to 1 through 7. If no rim is
        // on, the result is default settings.
        if (b.on)
            return {true, bounded(b.width, 1, kMaxAreaBorderWidth), bounded(b.color, 1, 7)};
    }
    return {};
}

doc::Json applyAreaBorder(doc::Json area, const AreaBorderSettings& border)
{
    // Turning the border off writes 0 to every rim.
    const int value = border.on ? compiler::packAreaBorder({true, bounded(border.width, 1, kMaxAreaBorderWidth),
                                                            bounded(border.color, 1, 7)})
                                : 0;
    for (const char* key : kRimKeys)
        area[key] = value;
    return area;
}

namespace {

struct TextOptionKey {
    const char* key;
    // The value used when the key is missing or is not a number.
    int created;
};

TextOptionKey textOptionKey(TextOption option)
{
    switch (option) {
    case TextOption::Encoding: return {"Area_Encoding", 1};
    case TextOption::SingleLine: return {"Area_SingleLine", 2};
    case TextOption::NewLine: return {"Area_NewLine", 2};
    }
    return {"Area_Encoding", 1};
}

} // namespace

int textOptionPosition(const doc::Json& area, TextOption option)
{
    const TextOptionKey k = textOptionKey(option);
    const auto at = area.find(k.key);
    const int stored = at != area.end() && at->is_number() ? doc::readInt(area, k.key) : k.created;
    // A stored 1 or 2 becomes position 0 or 1, and other values are clamped first, so 5 gives 1. A
    // missing SingleLine uses 2 and shows position 1.
    return bounded(stored, 1, 2) - 1;
}

doc::Json applyTextOption(doc::Json area, TextOption option, int position)
{
    area[textOptionKey(option).key] = bounded(position, 0, 1) + 1;
    return area;
}

IntRange thresholdRange(int areaType)
{
    switch (areaType) {
    case doc::TemperatureArea: return {-55, 125};
    case doc::HumidityArea: return {0, 100};
    // Noise areas and every other type get 0 to 150.
    default: return {0, 150};
    }
}

IntRange captionSizeRange()
{
    return {compiler::kMinSensorFontPoints, compiler::kMaxSensorFontPoints};
}

SensorSettings sensorSettings(const doc::Json& area)
{
    SensorSettings s;
    const int type = doc::readInt(area, "Area_type");
    const SensorKeys* keys = sensorKeys(type);
    // A non-sensor area gives default SensorSettings.
    if (!keys)
        return s;
    s.sensorType = doc::readInt(area, "Area_SensorType");
    s.unit = doc::readInt(area, keys->unit);
    s.mode = doc::readInt(area, keys->mode);
    if (keys->correction)
        s.correction = std::clamp(readNumber(area, keys->correction), -compiler::kMaxCorrection, compiler::kMaxCorrection);
    const IntRange range = thresholdRange(type);
    s.threshold = bounded(doc::readInt(area, keys->threshold), range.min, range.max);
    // Any non-zero condition reads as 1.
    s.condition = doc::readInt(area, keys->condition) ? 1 : 0;
    s.color = doc::readInt(area, keys->color);
    s.errorColor = doc::readInt(area, keys->errorColor);
    s.caption = doc::readString(area, "Area_StaticText");
    s.font = doc::readString(area, "Area_StaticFont");
    const IntRange sizes = captionSizeRange();
    s.size = bounded(doc::readInt(area, "Area_StaticSize"), sizes.min, sizes.max);
    s.bold = doc::readBool(area, "Area_StaticBold");
    s.italic = doc::readBool(area, "Area_StaticItalic");
    s.underline = doc::readBool(area, "Area_StaticUnderline");
    return s;
}

doc::Json applySensorSettings(doc::Json area, const SensorSettings& s)
{
    const int type = doc::readInt(area, "Area_type");
    const SensorKeys* keys = sensorKeys(type);
    if (!keys)
        return area;
    const int sensors = static_cast<int>(sensorNames(type).size());
    // The sensor index is clamped to the names list for the type, and humidity allows only unit 0.
    area["Area_SensorType"] = bounded(s.sensorType, 0, sensors - 1);
    area[keys->unit] = bounded(s.unit, 0, type == doc::HumidityArea ? 0 : 1);
    area[keys->mode] = bounded(s.mode, 0, 1);
    if (keys->correction) {
        // One decimal, as the page shows it; the polarity follows the sign.
        const double value =
            std::round(std::clamp(s.correction, -compiler::kMaxCorrection, compiler::kMaxCorrection) * 10.0) / 10.0;
        area[keys->correction] = value;
        area[keys->correctionPolarity] = value > 0 ? 0 : 1;
    }
    const IntRange range = thresholdRange(type);
    area[keys->threshold] = bounded(s.threshold, range.min, range.max);
    area[keys->condition] = s.condition ? 1 : 0;
    const int color = bounded(s.color, 1, 7);
    area[keys->color] = color;
    area[keys->errorColor] = bounded(s.errorColor, 1, 7);
    area["Area_StaticText"] = s.caption;
    // An empty font is stored as Tahoma.
    area["Area_StaticFont"] = s.font.empty() ? std::string("Tahoma") : s.font;
    const IntRange sizes = captionSizeRange();
    area["Area_StaticSize"] = bounded(s.size, sizes.min, sizes.max);
    // The caption color always follows the sensor color.
    area["Area_StaticColor"] = color;
    area["Area_StaticBold"] = s.bold ? 1 : 0;
    area["Area_StaticItalic"] = s.italic ? 1 : 0;
    area["Area_StaticUnderline"] = s.underline ? 1 : 0;
    return area;
}

doc::Json withSensorSampleSize(doc::Json area, const InnerBounds& bounds, bool chineseUnits)
{
    const int type = doc::readInt(area, "Area_type");
    if (type != doc::TemperatureArea && type != doc::HumidityArea)
        return area;
    const QSize sample = compiler::sensorSampleSize(area, chineseUnits);
    // Only temperature and humidity areas are resized. The area is clamped inside first, and the
    // sample size is then limited to the room right of and below its position.
    const AreaRect sized = sensorAreaSize(bounds, doc::areaRect(area), sample.width(), sample.height());
    area["Area_X"] = sized.x;
    area["Area_Y"] = sized.y;
    area["Area_Width"] = sized.width;
    area["Area_Height"] = sized.height;
    return area;
}

std::vector<int> sensorColors(int screenColors)
{
    // Screens with 2 or 3 colors offer colors 1 to 3, and any other screen offers only color 1.
    if (screenColors == 2 || screenColors == 3)
        return {1, 2, 3};
    return {1};
}

std::vector<std::string> sensorNames(int areaType)
{
    switch (areaType) {
    case doc::TemperatureArea: return {"DS18B20", "SHT11"};
    case doc::HumidityArea: return {"SHT11"};
    case doc::NoiseArea: return {"\xE9\xBB\x98\xE8\xAE\xA4"}; // 默认, the sensor's own name
    default: return {};
    }
}

// ---- Files ----

int effectPositionFromStored(int stored)
{
    // Stored codes 27 and 28 have no list position, and 29 to 40 move down by two, so 30 becomes
    // 28. Any other value shows position 2.
    if (stored >= 0 && stored < 27)
        return stored;
    if (stored >= 29 && stored <= 40)
        return stored - 2;
    return 2;
}

int storedEffectFromPosition(int position)
{
    // This reverses the mapping above: positions 27 to 38 store 29 to 40, and out-of-range
    // positions store 2.
    if (position >= 0 && position < 27)
        return position;
    if (position >= 27 && position <= 38)
        return position + 2;
    return 2;
}

FileSettings fileSettings(const doc::Json& file)
{
    return {bounded(effectPositionFromStored(doc::readInt(file, "File_Stunt")), 0, kEffectCount - 1),
            bounded(doc::readInt(file, "File_Speed"), 0, kSpeedCount - 1),
            bounded(doc::readInt(file, "File_Showtime"), 0, kMaxHoldTime)};
}

doc::Json applyFileSettings(doc::Json file, const FileSettings& s)
{
    const int effect = bounded(s.effect, 0, kEffectCount - 1);
    int hold = bounded(s.holdTime, 0, kMaxHoldTime);
    // An effect number the list cannot show (another tool's) stays as it is
    // until the operator chooses a display method.
    if (effect != fileSettings(file).effect) {
        if (effect == 1)
            hold = 255; // "Direct show": the page stays
        else if (effect == 2)
            hold = 10; // "Move Left": five seconds
        file["File_Stunt"] = storedEffectFromPosition(effect);
    }
    file["File_Speed"] = bounded(s.speed, 0, kSpeedCount - 1);
    file["File_Showtime"] = hold;
    return file;
}

namespace {

doc::Json& fileList(doc::Json& area)
{
    // A missing or non-array list is replaced by an empty array, so callers can always push or
    // erase.
    doc::Json& files = area["Area_lstfile"];
    if (!files.is_array())
        files = doc::Json::array();
    return files;
}

} // namespace

doc::Json addAreaFile(doc::Json area, const std::string& storedPath, bool createdByEditor)
{
    doc::Json& files = fileList(area);
    files.push_back(doc::newFileRecord(storedPath, createdByEditor));
    return area;
}

doc::Json removeAreaFile(doc::Json area, int file)
{
    doc::Json& files = fileList(area);
    // An index out of range leaves the list unchanged.
    if (file >= 0 && file < static_cast<int>(files.size()))
        files.erase(files.begin() + file);
    return area;
}

doc::Json moveAreaFile(doc::Json area, int file, bool down)
{
    doc::Json& files = fileList(area);
    const int other = down ? file + 1 : file - 1;
    // Swaps with the neighbour. At either end of the list, or with a bad index, nothing changes.
    if (file >= 0 && other >= 0 && file < static_cast<int>(files.size()) && other < static_cast<int>(files.size()))
        std::swap(files[static_cast<size_t>(file)], files[static_cast<size_t>(other)]);
    return area;
}

int fileSelectedAfterRemoval(int filesBefore, int removed)
{
    const int left = filesBefore - 1;
    if (left <= 0)
        return -1;
    // With 3 files, removing index 2 selects 1, and removing 0 or 1 selects 0. Removing the only
    // file gives -1.
    return removed >= left ? left - 1 : 0;
}

} // namespace lv::session
