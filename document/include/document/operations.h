#pragma once

// Typed changes of the documents, for every front end: the editor's pages and
// dialogs and the command line call these instead of writing keys themselves.
//
// Each operation checks its input, changes the documents in memory and saves
// what it changed at once through the safe save: the program documents first,
// then the screen list. When a save fails, the operation puts memory back as
// it was, saves back the documents it had already saved, and returns the
// message that names the file and the system's reason: memory and disk keep
// the old values together. (Only when saving back fails too do they differ,
// and the message says so.)
//
// A value kept in two places is changed in both: the screen's width, height,
// colours and controller code are in the screen record and at the top of the
// screen's program document.
//
// The documents in memory change; the tree built at load (Project::tree())
// does not: front ends bring it up to date with Project::programNodes() and
// Project::setProgramNodes() after adding or removing programs and areas.

#include "document/json.h"
#include "document/project.h"
#include "platform/result.h"

#include <span>
#include <string>
#include <string_view>

namespace lv::doc {

inline constexpr int kMaxProgramsPerScreen = 16;
inline constexpr int kMaxAreasPerProgram = 8;

// The panel: "Screen_Width", "Screen_Height", "Screen_color" (1, 2 or 3
// colours) and "Screen_control" (81 KV-W1, 82 KV-W2).
struct DisplayGeometry {
    int width = 768;
    int height = 64;
    int colors = 1;
    int controllerCode = 81;
};
DisplayGeometry displayGeometry(const Json& screenRecord);

// Sets the panel in the screen record and in the screen's program document,
// and saves both. Refused when the program document could not be read (the
// two would no longer agree), or for a size of 0 or less or colours outside 1-3.
Status setDisplayGeometry(Project& project, int screen, const DisplayGeometry& geometry);

// How the screen is reached: "Screen_SendMode" (0 serial, 1 GPRS, 2 network),
// "Com_port" (3 for COM3), "Com_baudrate", "Com_address",
// "Screen_ReadWaitTimeOut" and "Gprs_id".
struct LinkSettings {
    int sendMode = 0;
    int comPort = 0;
    int baudRate = 57600;
    int address = 1;
    int readTimeout = 5;
    std::string gprsId;
};
LinkSettings linkSettings(const Json& screenRecord);

// Saves the screen list. The program document keeps its name when the address
// changes: the screen record names it.
Status setLinkSettings(Project& project, int screen, const LinkSettings& link);

// "Screen_LockProgram": the program the controller is locked on ("P003"), or
// empty when it is not locked. Saves the screen list.
Status setLockProgram(Project& project, int screen, const std::string& program);

// The switch-on/off timer: "Screen_PowertimeEnabled", and per group
// "Screen_PowertimeNuse", "Screen_PowertimeNon", "Screen_PowertimeNoff"
// (times as "HH:nn"). Saves the screen list.
struct TimerSettings {
    bool enabled = false;
    struct Group {
        bool use = false;
        std::string on = "07:00";
        std::string off = "07:00";
    };
    Group groups[3];
};
TimerSettings timerSettings(const Json& screenRecord);
Status setTimerSettings(Project& project, int screen, const TimerSettings& settings);
// The same settings in every one of the screens, saved once: all or none.
Status setTimerSettings(Project& project, std::span<const int> screens, const TimerSettings& settings);

// The brightness plan: "Screen_AdjustLightMode" (0 manual, 1 by time),
// "Screen_Light", and per row "Screen_LightTimeNUse", "Screen_LightTimeN"
// ("HH:nn") and "Screen_LightValueN". Saves the screen list.
struct BrightnessSettings {
    int mode = 0;
    int manualLevel = 15;
    struct Row {
        bool use = false;
        std::string time = "00:00";
        int level = 15;
    };
    Row rows[4];
};
BrightnessSettings brightnessSettings(const Json& screenRecord);
Status setBrightnessSettings(Project& project, int screen, const BrightnessSettings& settings);
Status setBrightnessSettings(Project& project, std::span<const int> screens, const BrightnessSettings& settings);

// The controller's password as the program knows it: "Screen_PA" (1 normal
// mode, 2 encryption mode), "Screen_PA1" (the controller's password) and
// "Screen_PA2" (the one being set). Saves the screen list. Front ends never
// show or log these texts.
struct PasswordState {
    int mode = 1;
    std::string current;
    std::string pending;
};
PasswordState passwordState(const Json& screenRecord);
Status setPasswordState(Project& project, int screen, const PasswordState& state);

// A check mark of the tree: the screen's own ("Screen_SelectStatus") when
// program is -1, otherwise the program's ("Pro_SelectStatus").
struct CheckMark {
    int screen = -1;
    int program = -1;
    bool checked = true;
};

// Sets the marks (as JSON true/false, as edits write them), saves every
// program document whose marks changed, then the screen list when a screen's
// mark changed. Marks that are already so write nothing. Refused, before
// anything changes, when a mark names no screen or program.
Status setCheckMarks(Project& project, std::span<const CheckMark> marks);

// The controller model's name ("KV-W1") goes into the refusals at the limits;
// the model table lives with the protocol, so the caller passes it.

// Appends a normal program made from the creation template (the next free id,
// "Program-" and id + 1, the default border for the screen's colours and
// height) to the screen's programs and saves the program document. Returns
// the new program's position. Refused at kMaxProgramsPerScreen programs.
Result<int> addProgram(Project& project, int screen, std::string_view modelName);

// Puts an edited copy of a program record in place of the program and saves
// the program document.
Status replaceProgram(Project& project, int screen, int program, Json record);

// Appends an area of the type (PictureTextArea, TemperatureArea, HumidityArea,
// NoiseArea, DynamicArea) made from the creation template to the program and
// saves the program document. Returns the new area's position. Refused for a
// shared program and at kMaxAreasPerProgram areas.
Result<int> addArea(Project& project, int screen, int program, int areaType, std::string_view modelName);

// ---- Programs ----

// Removes a program and saves the program document. A shared program is
// refused (its sharing is undone first). A screen always keeps a program:
// when the last one goes, a new normal program made from the creation
// template (id 0, "Program-1") takes its place in the same save. Returns
// whether that replacement was made.
Result<bool> deleteProgram(Project& project, int screen, int program);

// Makes a program normal (NormalProgram) or dynamic (DynamicProgram) and
// saves. A screen holds one dynamic program: making one dynamic makes the
// screen's other dynamic program normal in the same save.
Status setProgramKind(Project& project, int screen, int program, int kind);

// Puts a whole program list in place of the screen's "Project" array and
// saves: what undoing and redoing the adding or removing of programs needs,
// the records exactly as they were. Refused for anything but an array of
// program records.
Status replacePrograms(Project& project, int screen, Json programs);

// ---- Areas ----

// An area's place on the screen in pixels, from the screen's top-left corner
// ("Area_X", "Area_Y", "Area_Width", "Area_Height").
struct AreaRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const AreaRect&) const = default;
};
AreaRect areaRect(const Json& area);

// Sets an area's place and size and saves. Refused for a negative place, a
// size below 1 or anything beyond the 16-bit fields of the program file. The
// layout rules (session/arealayout.h) keep areas inside the border; this
// keeps the document one the compiler accepts.
Status setAreaRect(Project& project, int screen, int program, int area, const AreaRect& rect);

// Puts an edited copy of an area record in place and saves (the area pages:
// name, border, sensor settings, files).
Status replaceArea(Project& project, int screen, int program, int area, Json record);

// Removes an area and saves. The other areas keep their "Area_Id" (ids are
// names the controller files carry, never positions); only their positions
// move up. Refused in a shared program.
Status deleteArea(Project& project, int screen, int program, int area);

} // namespace lv::doc
