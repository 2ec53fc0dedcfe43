// The area pages' values against area records.
#include "session/areasettings.h"

#include "document/templates.h"

#include <gtest/gtest.h>

using namespace lv;
using namespace lv::session;

namespace {

// Every call makes its own creation context and program record, so each case starts from an
// untouched area of the given type.
doc::Json newArea(int type)
{
    doc::CreationContext c;
    return doc::newAreaRecord(c, type, 0, doc::newProgramRecord(c, 0, 1, 32), 128, 32);
}

} // namespace

// Checks that sensor settings read back as written through applySensorSettings and sensorSettings,
// and that the stored keys are clamped or derived per area type.
TEST(AreaSettings, SensorKeysOfEachKind)
{
    SensorSettings s;
    s.sensorType = 1;
    s.unit = 1;
    s.mode = 1;
    s.correction = -1.5;
    s.threshold = -10;
    s.condition = 1;
    s.color = 2;
    s.errorColor = 3;
    s.caption = "T";
    s.font = "Tahoma";
    s.size = 16;
    s.bold = true;
    // With correction -1.5 the round trip holds and the correction polarity key reads 1. The
    // threshold -10 likewise sets the threshold polarity key to 1.
    const doc::Json t = applySensorSettings(newArea(doc::TemperatureArea), s);
    EXPECT_EQ(sensorSettings(t), s);
    EXPECT_EQ(doc::readInt(t, "Area_TemperatureCorrectionPol"), 1);
    EXPECT_EQ(doc::readInt(t, "Area_StaticColor"), 2) << "the caption follows the normal colour";
    EXPECT_EQ(doc::readInt(t, "Area_TemperatureThreshPol"), 1);

    struct Case {
        double correction;
        double stored;
        int polarity;
    };
    // The stored correction is clamped to ±5 and rounded to one decimal, so 7 gives 5 and 0.26
    // gives 0.3. The polarity is 1 for zero and negative values: -9 gives -5 with polarity 1.
    for (const Case& c : {Case{1.5, 1.5, 0}, Case{0, 0, 1}, Case{7, 5, 0}, Case{-9, -5, 1}, Case{0.26, 0.3, 0}}) {
        s.correction = c.correction;
        const doc::Json a = applySensorSettings(newArea(doc::TemperatureArea), s);
        EXPECT_DOUBLE_EQ(a["Area_TemperatureCondition"].get<double>(), c.stored) << c.correction;
        EXPECT_EQ(doc::readInt(a, "Area_TemperatureCorrectionPol"), c.polarity) << c.correction;
    }

    // Humidity: its own keys, one unit, one sensor, 0 to 100.
    s.correction = 2.0;
    // A humidity threshold of 160 must come out as 100.
    s.threshold = 160;
    const doc::Json h = applySensorSettings(newArea(doc::HumidityArea), s);
    EXPECT_EQ(doc::readInt(h, "Area_HumidityThresh"), 100);
    // The unit and sensor type are set to 1 in s, yet both are stored as 0 for humidity.
    EXPECT_EQ(doc::readInt(h, "Area_HumidityUnit"), 0);
    EXPECT_EQ(doc::readInt(h, "Area_SensorType"), 0);
    EXPECT_EQ(doc::readInt(h, "Area_HumidityConditionPol"), 0);
    // A humidity area gets no temperature keys at all.
    EXPECT_EQ(h.find("Area_TemperatureUnit"), h.end());
    // Noise: no correction keys.
    const doc::Json n = applySensorSettings(newArea(doc::NoiseArea), s);
    // The noise condition mirrors s.condition, which is 1.
    EXPECT_EQ(doc::readInt(n, "Area_NoiseCondition"), 1);
    EXPECT_EQ(n.find("Area_NoiseCorrection"), n.end());
    // The caption size stays what a glyph can hold.
    s.size = 400;
    // A caption size of 400 is stored as 160.
    EXPECT_EQ(doc::readInt(applySensorSettings(newArea(doc::TemperatureArea), s), "Area_StaticSize"), 160);

    // sensorColors(1) offers a single colour and sensorColors(2) offers colours 1 to 3.
    EXPECT_EQ(sensorColors(1), std::vector<int>({1}));
    EXPECT_EQ(sensorColors(2), std::vector<int>({1, 2, 3}));
}

// Covers rim keys, name truncation, the file list's add, move and remove, and hold times that
// follow the display method.
TEST(AreaSettings, BordersNamesAndFiles)
{
    // With the border on, all four rim keys hold the same packed value, and areaBorderSettings
    // unpacks the triple from it.
    doc::Json a = applyAreaBorder(newArea(doc::PictureTextArea), {true, 2, 3});
    for (const char* key : {"Area_RimLeft", "Area_RimTop", "Area_RimRight", "Area_RimBottom"})
        EXPECT_EQ(doc::readInt(a, key), 0x93) << key;
    EXPECT_EQ(areaBorderSettings(a), (AreaBorderSettings{true, 2, 3}));
    a = applyAreaBorder(a, {false, 2, 3});
    EXPECT_EQ(doc::readInt(a, "Area_RimLeft"), 0);
    EXPECT_FALSE(areaBorderSettings(a).on);
    // A 70-character name is cut to 64.
    EXPECT_EQ(doc::readString(applyAreaName(a, std::string(70, 'n')), "Area_Name"), std::string(64, 'n'));

    // Files: added with their kind, moved within the list, removed.
    for (const char* name : {"a.txt", "b.TXTS", "c.png"})
        a = addAreaFile(a, name);
    // This is a reference into a. It stays valid because a is not reassigned below; moveAreaFile
    // and removeAreaFile return new records.
    const doc::Json& files = a["Area_lstfile"];
    ASSERT_EQ(files.size(), 3u);
    // The kind comes from the extension regardless of case: .txt gives style 5, .TXTS gives style
    // 3 with show style 1, and .png gives style 0.
    EXPECT_EQ(doc::readInt(files[0], "File_Style"), 5);
    EXPECT_EQ(doc::readInt(files[0], "File_ShowStyle"), 0);
    EXPECT_EQ(doc::readInt(files[1], "File_Style"), 3);
    EXPECT_EQ(doc::readInt(files[1], "File_ShowStyle"), 1);
    EXPECT_EQ(doc::readInt(files[2], "File_Style"), 0);
    EXPECT_EQ(moveAreaFile(a, 0, false), a) << "up at the top: nothing moves";
    EXPECT_EQ(moveAreaFile(a, 2, true), a) << "down at the end: nothing moves";
    EXPECT_EQ(doc::readString(moveAreaFile(a, 0, true)["Area_lstfile"][0], "File_Name"), "b.TXTS");
    EXPECT_EQ(doc::readString(removeAreaFile(a, 1)["Area_lstfile"][1], "File_Name"), "c.png");
    // The arguments are count and removed row. Removing the middle row of three selects row 0,
    // removing the last selects the new last row, and removing the only file selects -1.
    EXPECT_EQ(fileSelectedAfterRemoval(3, 1), 0);
    EXPECT_EQ(fileSelectedAfterRemoval(3, 2), 1);
    EXPECT_EQ(fileSelectedAfterRemoval(1, 0), -1);

    // A new display method brings its usual hold time.
    struct Case {
        int effect, hold, expectedHold;
    };
    // Each case pairs an effect and a requested hold with the hold that gets stored. For example,
    // effect 2 with 200 stores 10, while effect 0 keeps 37 as given.
    for (const Case& c : {Case{1, 10, 255}, Case{2, 200, 10}, Case{0, 37, 37}, Case{4, 300, 255}}) {
        const doc::Json f = applyFileSettings(files[0], {c.effect, 3, c.hold});
        EXPECT_EQ(doc::readInt(f, "File_Showtime"), c.expectedHold) << c.effect;
        EXPECT_EQ(doc::readInt(f, "File_Stunt"), c.effect);
        EXPECT_EQ(doc::readInt(f, "File_Speed"), 3);
    }
    // The same method again keeps the hold time the operator set.
    const doc::Json direct = applyFileSettings(files[0], {1, 0, 10});
    // Here direct already holds effect 1, so reapplying effect 1 stores the requested 40 rather
    // than the effect's usual hold.
    EXPECT_EQ(doc::readInt(applyFileSettings(direct, {1, 0, 40}), "File_Showtime"), 40);
}

// The three text lists show key - 1 and write position + 1 to their own key
// only; values the lists have no entry for show as the nearest entry.
TEST(AreaSettings, TextOptionsMapToTheirKeys)
{
    // The keys are erased so that the defaults used for missing values are tested.
    doc::Json a = newArea(doc::PictureTextArea);
    a.erase("Area_Encoding");
    a.erase("Area_SingleLine");
    a.erase("Area_NewLine");
    EXPECT_EQ(textOptionPosition(a, TextOption::Encoding), 0) << "GB2312 when missing";
    EXPECT_EQ(textOptionPosition(a, TextOption::SingleLine), 1) << "several lines when missing";
    EXPECT_EQ(textOptionPosition(a, TextOption::NewLine), 1) << "wrapping when missing";

    a["Area_Encoding"] = 2;
    a["Area_SingleLine"] = 2;
    // The value 9 is one the newline list has no entry for.
    a["Area_NewLine"] = 9;
    const doc::Json single = applyTextOption(a, TextOption::SingleLine, 0);
    EXPECT_EQ(doc::readInt(single, "Area_SingleLine"), 1);
    EXPECT_EQ(doc::readInt(single, "Area_Encoding"), 2);
    EXPECT_EQ(doc::readInt(single, "Area_NewLine"), 9) << "an unknown value is kept until its list is used";
    EXPECT_EQ(textOptionPosition(single, TextOption::SingleLine), 0);
    EXPECT_EQ(textOptionPosition(single, TextOption::NewLine), 1);
    EXPECT_EQ(doc::readInt(applyTextOption(a, TextOption::NewLine, 0), "Area_NewLine"), 1);
    // Position 5 lies past the encoding list, and it still writes 2.
    EXPECT_EQ(doc::readInt(applyTextOption(a, TextOption::Encoding, 5), "Area_Encoding"), 2);
}
