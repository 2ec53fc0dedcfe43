/*
 * Builds the default JSON records the editor creates for screens, groups, programs, areas and
 * files, and the two documents that hold them. newProgramDocument copies a screen's control, size
 * and colour, and gives its one program a border that defaultBorder picks from the colour and
 * height. newAreaRecord later reads that program's first frame width to place and size an area
 * inside the border. Ids and the MAC address come from the creation time in CreationContext, and
 * numbered names come from the caller's number. On/off flags are written as the integers 0 and -1,
 * not as JSON booleans.
 */
#include "document/templates.h"

#include "document/identifiers.h"
#include "i18n/translate.h"

#include <cstdio>

namespace lv::doc {

namespace {

// Flag keys in these records hold integers: 0 for false and -1 (all bits set) for true.
constexpr int kFalse = 0;
constexpr int kTrue = -1;

// Pads `number` with leading zeros to at least `digits` characters after the prefix, so
// numbered("LED", 7, 5) gives "LED00007". A number wider than `digits` is written in full, and
// snprintf cuts off any text past the 63 characters the buffer holds.
std::string numbered(const char* prefix, int number, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%0*d", prefix, digits, number);
    return text;
}

} // namespace

// Builds one screen record from fixed defaults. With number 3 the controller name is LED00003, the
// display name is "3-" plus the translated word Screen, and the GPRS and network ids end in
// 000003. Screen_src and Net_mac come from c.now and Com_port from the context.
Json newScreenRecord(const CreationContext& c, int number)
{
    Json s = Json::object();
    s["Screen_src"] = "SC" + creationStamp(c.now);
    s["Screen_SelectStatus"] = kTrue;
    s["Screen_MuliSendSelectStatus"] = kTrue;
    s["ParentIndex"] = 0;
    s["Screen_inner"] = 1;
    s["Screen_controllerName"] = numbered("LED", number, 5);
    s["Screen_name"] = std::to_string(number) + "-" + tr("Screen");
    s["Screen_ProjectName"] = "";
    s["Screen_Memory"] = 1024;
    s["Screen_Reality_Memory"] = 716;
    s["Screen_place"] = " ";
    s["Screen_control"] = 81;
    s["Screen_Width"] = 768;
    s["Screen_Height"] = 64;
    s["Screen_color"] = 1;
    s["Screen_pixels"] = 1;
    s["Screen_nPixType"] = 8;
    s["Screen_roworder"] = 0;
    s["Screen_MirrorMode"] = 0;
    s["Screen_FreqPar"] = 0;
    s["Screen_oe"] = 0;
    s["Screen_da"] = 0;
    s["Screen_oefront"] = 0;
    s["Screen_oewidth"] = 12;
    s["Screen_scanstyle"] = 16;
    s["Screen_scandata"] = 0;
    s["Screen_SendMode"] = 0;
    s["Screen_ReadWaitTimeOut"] = 5;
    s["Screen_ScanTime"] = 1;
    s["Com_port"] = c.firstComPort;
    s["Com_baudrate"] = 57600;
    s["Com_address"] = 1;
    s["Gprs_style"] = 0;
    s["Gprs_ip"] = "192.168.0.235";
    s["Gprs_id"] = numbered("KV-GP", number, 6);
    s["Gprs_sim"] = "00000000000";
    s["Gprs_port"] = 8000;
    s["Gprs_level"] = 0;
    s["Gprs_Unitsize"] = 900;
    s["Gprs_Unittime"] = 2000;
    s["Net_IP"] = "192.168.0.235";
    s["Net_ConnnectMode"] = 0;
    s["Net_ServerMode"] = 0;
    s["Net_ServerIP"] = "192.168.0.1";
    s["Net_ServerPort"] = 6001;
    s["Net_ServerAccessPassword"] = "";
    s["Net_ServerHeartBeatInterval"] = 20;
    s["Net_mark"] = "255.255.255.0";
    s["Net_port"] = 5005;
    s["Net_gateway"] = "192.168.0.1";
    s["Network_ID"] = numbered("KV-NET", number, 6);
    s["Net_mac"] = generatedMac(c.now);
    // The five adjustment timestamps start at a fixed date rather than the creation time, and
    // their result counters and the program count start at 0.
    for (const char* key : {"Screen_Modifytime", "Screen_AdjustLigthtime", "Screen_AdjustPowertime",
                            "Screen_AdjustSetuptime", "Screen_AdjustClocktime"})
        s[key] = "2000-01-01 00:00:00";
    for (const char* key : {"Screen_AdjustLigthresult", "Screen_AdjustPowerresult", "Screen_AdjustSetupresult",
                            "Screen_AdjustClockresult", "Screen_programCount"})
        s[key] = 0;
    s["Screen_Light"] = 15;
    s["Screen_AdjustLightMode"] = 0;
    // Four brightness slots, each with a Use flag (off), a time of day and a brightness of 15, the
    // same as the default Screen_Light.
    for (int i = 1; i <= 4; ++i)
        s["Screen_LightTime" + std::to_string(i) + "Use"] = kFalse;
    const char* lightTimes[] = {"06:30", "10:30", "12:30", "17:30"};
    for (int i = 1; i <= 4; ++i)
        s["Screen_LightTime" + std::to_string(i)] = lightTimes[i - 1];
    for (int i = 1; i <= 4; ++i)
        s["Screen_LightValue" + std::to_string(i)] = 15;
    s["Screen_Power"] = 0;
    s["Screen_Powerstate"] = 0;
    s["Screen_PowertimeEnabled"] = kFalse;
    // The power slots spell their flag suffix "use" in lower case, while the light slots use
    // "Use"; keys are looked up by exact spelling.
    for (int i = 1; i <= 3; ++i)
        s["Screen_Powertime" + std::to_string(i) + "use"] = kFalse;
    for (int i = 1; i <= 3; ++i) {
        s["Screen_Powertime" + std::to_string(i) + "on"] = "07:00";
        s["Screen_Powertime" + std::to_string(i) + "off"] = "07:00";
    }
    s["Screen_PA"] = 1;
    s["Screen_PA1"] = "";
    s["Screen_PA2"] = "";
    s["Screen_LockScreen"] = kFalse;
    s["Screen_LockProgram"] = "";
    for (int i = 1; i <= 4; ++i)
        s["Screen_Reserved" + std::to_string(i)] = 0;
    for (int i = 5; i <= 8; ++i)
        s["Screen_Reserved" + std::to_string(i)] = "";
    return s;
}

// Builds a group node for the screen tree at the level, absolute index and parent index the caller
// gives. `number` appears only in the default name, DefaultGroup followed by the number, and
// Screenid starts at -1.
Json newGroupRecord(int level, int absoluteIndex, int parentIndex, int number)
{
    Json g = Json::object();
    g["Level"] = level;
    g["AbsoluteIndex"] = absoluteIndex;
    g["ParentIndex"] = parentIndex;
    g["Grp_SelectStatus"] = kTrue;
    g["Text"] = "DefaultGroup" + std::to_string(number);
    g["Screenid"] = -1;
    return g;
}

// Builds a program whose display name counts from one, so id 0 is named Program-1 after the
// translated prefix. The program plays from today's month and day until the date a year on. It has
// one frame setting whose line and mode come from defaultBorder, and its area and share lists
// start empty.
Json newProgramRecord(const CreationContext& c, int programId, int screenColor, int screenHeight)
{
    const QDate today = c.now.date();
    // A program made on 29 February ends on 28 February a year on: the
    // controller takes the end date as a calendar date.
    const QDate end = today.addYears(1);

    Json p = Json::object();
    p["Pro_id"] = programId;
    p["Pro_Shared"] = kFalse;
    p["Pro_SelectStatus"] = kTrue;
    p["Pro_showstyle"] = static_cast<int>(NormalProgram);
    p["Pro_Type"] = kFalse;
    p["Pro_Dynamic"] = kFalse;
    p["Pro_Priority"] = 0;
    p["Pro_name"] = tr("Program-") + std::to_string(programId + 1);
    p["Pro_idname"] = "PJ" + creationStamp(c.now);
    p["Pro_length"] = 0;
    p["Pro_times"] = 1;
    p["Pro_bEditweek"] = 0;
    p["Pro_playweek"] = 255;
    p["Pro_useyear"] = kFalse;
    p["Pro_playDay_Year"] = 65535;
    p["Pro_playDay_Month"] = today.month();
    p["Pro_playDay_Day"] = today.day();
    p["Pro_endDay_Year"] = end.year();
    p["Pro_endDay_Month"] = end.month();
    p["Pro_endDay_Day"] = end.day();
    p["Pro_lstPeriodSetting"] = Json::array();

    // The frame is kept as a one-element array. newAreaRecord reads its DispWidth of 0 as the
    // border width, so areas in a fresh program start at (0, 0).
    const DefaultBorder border = defaultBorder(screenColor, screenHeight);
    Json frame = Json::object();
    frame["Pro_Frame_DispFlag"] = 0;
    for (int i = 1; i <= 7; ++i)
        frame["Pro_Frame_Reserved" + std::to_string(i)] = 0;
    frame["Pro_Frame_DispLine"] = border.dispLine;
    frame["Pro_Frame_DispOtherFile"] = "";
    frame["Pro_Frame_DispStype"] = 1;
    frame["Pro_Frame_DispWidth"] = 0;
    frame["Pro_Frame_DispSpeed"] = 0;
    frame["Pro_Frame_MoveStep"] = 1;
    frame["Pro_Frame_DispColor"] = 1;
    frame["Pro_Frame_DispMode"] = border.dispMode;
    p["Pro_tagFrameSetting"] = Json::array({frame});

    p["Pro_lstArea"] = Json::array();
    p["Pro_ShareList"] = Json::array();
    return p;
}

// Builds an area of `areaType` sized by defaultAreaSize from the screen size and the program's
// border width, and placed that far in from the top-left corner. Temperature, humidity and noise
// areas get their own sensor and static-text keys; the other types get an empty file list instead.
Json newAreaRecord(const CreationContext& c, int areaType, int areaId, const Json& program, int screenWidth,
                   int screenHeight)
{
    struct Kind {
        int type;
        const char* idPrefix;
        const char* namePrefix;
    };
    static constexpr Kind kKinds[] = {
        {PictureTextArea, "tw", N_("Image/Text-")}, {TemperatureArea, "tmp", N_("Temperature-")},
        {HumidityArea, "hum", N_("Humidity-")},     {NoiseArea, "nse", N_("Noise-")},
        {DynamicArea, "dy", N_("Dynamic")},
    };
    // A type missing from the table falls back to the first entry, the picture/text prefixes. The
    // loop keeps the last match, but each type appears in the table only once.
    const Kind* kind = &kKinds[0];
    for (const Kind& k : kKinds)
        if (k.type == areaType)
            kind = &k;
    const bool sensor = areaType == TemperatureArea || areaType == HumidityArea || areaType == NoiseArea;

    int borderWidth = 0;
    // The border width is the first frame's Pro_Frame_DispWidth; it stays 0 when the frame array
    // is missing or empty.
    if (const Json* frames = readArray(program, "Pro_tagFrameSetting"); frames && !frames->empty())
        borderWidth = readInt((*frames)[0], "Pro_Frame_DispWidth");
    const AreaSize size = defaultAreaSize(screenWidth, screenHeight, borderWidth, sensor);

    Json a = Json::object();
    a["Area_type"] = areaType;
    a["Area_Id"] = areaId;
    a["Area_Idname"] = kind->idPrefix + creationStamp(c.now);
    // Only the Dynamic prefix lacks a dash, so one is added for that type alone. Dynamic area id 0
    // becomes Dynamic-1, and picture area id 2 becomes Image/Text-3.
    a["Area_Name"] = tr(kind->namePrefix) + (areaType == DynamicArea ? "-" : "") + std::to_string(areaId + 1);
    a["Area_X"] = borderWidth;
    a["Area_Y"] = borderWidth;
    a["Area_Width"] = size.width;
    a["Area_Height"] = size.height;
    a["Area_RimTop"] = 0;
    a["Area_RimLeft"] = 0;
    a["Area_RimRight"] = 0;
    a["Area_RimBottom"] = 0;
    a["Area_Encoding"] = 1;
    a["Area_SingleLine"] = 2;
    a["Area_NewLine"] = 2;
    if (!sensor) {
        a["Area_Filecount"] = 0;
        a["Area_lstfile"] = Json::array();
        return a;
    }
    a["Area_SensorType"] = 0;
    // Sets each listed key to `value`; the calls below use it for both the 0 and the 1 groups.
    const auto zeros = [&](std::initializer_list<const char*> keys, int value) {
        for (const char* key : keys)
            a[key] = value;
    };
    if (areaType == TemperatureArea) {
        zeros({"Area_TemperatureUnit", "Area_TemperatureMode", "Area_TemperatureCorrectionPol",
               "Area_TemperatureCondition", "Area_TemperatureThreshPol", "Area_TemperatureThresh"}, 0);
        zeros({"Area_TemperatureColor", "Area_TemperatureErrColor"}, 1);
    } else if (areaType == HumidityArea) {
        zeros({"Area_HumidityUnit", "Area_HumidityMode", "Area_HumidityConditionPol", "Area_HumidityCondition",
               "Area_HumidityThreshPol", "Area_HumidityThresh"}, 0);
        zeros({"Area_HumidityColor", "Area_HumidityErrColor"}, 1);
    } else {
        // Only noise areas reach here, because `sensor` is true for just the three sensor types.
        // Noise has no correction-polarity or threshold-polarity keys.
        zeros({"Area_NoiseUnit", "Area_NoiseMode", "Area_NoiseCondition", "Area_NoiseThresh"}, 0);
        zeros({"Area_NoiseColor", "Area_NoiseErrColor"}, 1);
    }
    a["Area_StaticText"] = "";
    a["Area_StaticFont"] = c.languageIndex == 2 ? "\xE5\xAE\x8B\xE4\xBD\x93" : "Tahoma"; // 宋体
    a["Area_StaticSize"] = 12;
    a["Area_StaticColor"] = 1;
    zeros({"Area_StaticBold", "Area_StaticItalic", "Area_StaticUnderline"}, 0);
    for (int i = 1; i <= 6; ++i)
        a["Area_Reserved" + std::to_string(i)] = 0;
    return a;
}

// Builds the record for a file in an area, with its style taken from the name's extension.
// ShowStyle is 1 only for style 3, which the identifiers tests show is a .txts name. A file
// created by the editor starts with one page, any other file with none.
Json newFileRecord(const std::string& fileName, bool createdByEditor)
{
    const int style = fileStyleFromName(fileName);
    Json f = Json::object();
    f["File_Name"] = fileName;
    f["File_Style"] = style;
    f["File_ShowStyle"] = style == 3 ? 1 : 0;
    f["File_PageCount"] = createdByEditor ? 1 : 0;
    f["File_Speed"] = 0;
    f["File_Stunt"] = 0;
    f["File_OutsStunt"] = 0;
    f["File_Showtime"] = 10;
    f["File_ShowCount"] = 1;
    for (int i = 1; i <= 7; ++i)
        f["File_Reserved" + std::to_string(i)] = 0;
    f["File_lstDataList"] = Json::array();
    return f;
}

Json newScreenListDocument(const CreationContext& c)
{
    Json d = Json::object();
    d["ProgramVersion"] = c.programVersion;
    d["ScreenList"] = Json::array();
    d["GroupScreenList"] = Json::array();
    return d;
}

// Builds a program document for `screen` with one program of id 0. That program's border is chosen
// from the same colour and height the document copies.
Json newProgramDocument(const CreationContext& c, const Json& screen)
{
    const int color = readInt(screen, "Screen_color");
    const int height = readInt(screen, "Screen_Height");
    Json d = Json::object();
    d["ProgramVersion"] = c.programVersion;
    d["Screen_control"] = readInt(screen, "Screen_control");
    d["Screen_Width"] = readInt(screen, "Screen_Width");
    d["Screen_Height"] = height;
    d["Screen_color"] = color;
    d["Project"] = Json::array({newProgramRecord(c, 0, color, height)});
    return d;
}

} // namespace lv::doc
