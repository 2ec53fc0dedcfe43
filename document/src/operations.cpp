/*
 * Applies the editor's changes to a project's screen list and program documents, each as one unit.
 * Every operation first checks its indices through programList, programRecord and areaRecord,
 * which build on one another and return a message the user can read. It then records each change
 * in an Undo and saves only the documents it touched. On a failed save, saveSetOrUndo is given the
 * same Undo to put memory back. Programs shown as shared refuse structural edits. Edits to a
 * program's content go through saveFollowingOrUndo, so its other copies change in the same step.
 */
#include "document/operations.h"

#include "document/identifiers.h"
#include "undo.h"
#include "document/templates.h"
#include "i18n/translate.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace lv::doc {

namespace {

// Saves the program documents of `documents` and then, when asked, the screen
// list. On a failure: memory back as it was, and the documents already saved
// saved again as they were.
Status saveOrUndo(Project& project, const std::vector<int>& documents, bool screenList, Undo& undo)
{
    // The caller's Undo is passed on, so the save step can roll back exactly what the caller
    // recorded.
    return saveSetOrUndo(project, {documents, false, screenList}, undo);
}

// An edit of one program: a shared program's other copies and its record
// follow in the same change.
Status saveFollowingOrUndo(Project& project, int screen, int program, Undo& undo)
{
    // The set starts with the edited screen's document. followSharedCopies adds to it the
    // documents it changes and records those changes in the same Undo, so a failed save takes them
    // back too.
    Project::DocumentSet set{{screen}, false, false};
    followSharedCopies(project, screen, program, undo, set);
    return saveSetOrUndo(project, set, undo);
}

bool validScreen(const Project& project, int screen)
{
    return screen >= 0 && screen < project.screenCount();
}

Status noScreen(int screen)
{
    return fail(formatText(tr("There is no screen %1."), {std::to_string(screen)}));
}

// The screen's program list, or why there is none.
Result<Json*> programList(Project& project, int screen)
{
    // The screen index is checked first, so the message below can read the screen's record safely.
    if (!validScreen(project, screen))
        return Error{noScreen(screen).error()};
    // Null means the screen's program document could not be read; the message then names the
    // screen and the reason.
    if (Json* programs = project.programs(screen))
        return programs;
    return fail(formatText(tr("The program document of screen \"%1\" cannot be read, so it cannot be changed: %2"),
                           {readString(project.screens()[static_cast<size_t>(screen)], "Screen_name"),
                            project.programDocumentProblem(screen)}));
}

Result<Json*> programRecord(Project& project, int screen, int program)
{
    Result<Json*> programs = programList(project, screen);
    if (!programs)
        return programs;
    // An entry that is not an object counts as missing, so callers can always treat the result as
    // a program record.
    if (program < 0 || program >= static_cast<int>((*programs)->size()) || !(**programs)[static_cast<size_t>(program)].is_object())
        return fail(formatText(tr("Screen %1 has no program number %2."),
                               {std::to_string(screen), std::to_string(program)}));
    return &(**programs)[static_cast<size_t>(program)];
}

Result<Json*> areaRecord(Project& project, int screen, int program, int area)
{
    Result<Json*> target = programRecord(project, screen, program);
    if (!target)
        return target;
    Json* areas = readArray(**target, "Pro_lstArea");
    // A program with no Pro_lstArea array has no areas, so any area index fails here.
    if (!areas || area < 0 || area >= static_cast<int>(areas->size()) || !(*areas)[static_cast<size_t>(area)].is_object())
        return fail(formatText(tr("Program %1 of screen %2 has no area number %3."),
                               {std::to_string(program), std::to_string(screen), std::to_string(area)}));
    return &(*areas)[static_cast<size_t>(area)];
}

std::string sharedLock()
{
    return tr("The program has been shared lock, for editing,the canceled programs sharing");
}

} // namespace

DisplayGeometry displayGeometry(const Json& screen)
{
    // Keys that are absent read as 0 through readInt.
    return {readInt(screen, "Screen_Width"), readInt(screen, "Screen_Height"), readInt(screen, "Screen_color"),
            readInt(screen, "Screen_control")};
}

Status setDisplayGeometry(Project& project, int screen, const DisplayGeometry& g)
{
    // Only 1 to 3 colours are accepted. For example, 64 x 0 in 1 colour is refused before anything
    // is looked up.
    if (g.width <= 0 || g.height <= 0 || g.colors < 1 || g.colors > 3)
        return fail(formatText(tr("A screen of %1 x %2 pixels in %3 colours cannot be shown."),
                               {std::to_string(g.width), std::to_string(g.height), std::to_string(g.colors)}));
    if (!validScreen(project, screen))
        return noScreen(screen);
    // Both places or neither: a document that cannot be read cannot follow.
    if (Result<Json*> programs = programList(project, screen); !programs)
        return fail(programs.error());
    // The geometry lives in two places, the screen list record and the screen's program document,
    // and both are changed.
    Json& record = project.screens()[static_cast<size_t>(screen)];
    Json& document = *project.programDocument(screen);
    Undo undo;
    // The same four keys are written to both targets, so the two copies agree after the save.
    for (Json* target : {&record, &document}) {
        undo.set(*target, "Screen_Width", g.width);
        undo.set(*target, "Screen_Height", g.height);
        undo.set(*target, "Screen_color", g.colors);
        undo.set(*target, "Screen_control", g.controllerCode);
    }
    // The save covers both this screen's document and the screen list, matching the two places
    // written above.
    return saveOrUndo(project, {screen}, true, undo);
}

LinkSettings linkSettings(const Json& screen)
{
    return {readInt(screen, "Screen_SendMode"), readInt(screen, "Com_port"),         readInt(screen, "Com_baudrate"),
            readInt(screen, "Com_address"),     readInt(screen, "Screen_ReadWaitTimeOut"), readString(screen, "Gprs_id")};
}

Status setLinkSettings(Project& project, int screen, const LinkSettings& link)
{
    if (!validScreen(project, screen))
        return noScreen(screen);
    Json& record = project.screens()[static_cast<size_t>(screen)];
    Undo undo;
    undo.set(record, "Screen_SendMode", link.sendMode);
    undo.set(record, "Com_port", link.comPort);
    undo.set(record, "Com_baudrate", link.baudRate);
    undo.set(record, "Com_address", link.address);
    undo.set(record, "Screen_ReadWaitTimeOut", link.readTimeout);
    undo.set(record, "Gprs_id", link.gprsId);
    // Link settings live only in the screen list, so no program document is saved.
    return saveOrUndo(project, {}, true, undo);
}

Status setLockProgram(Project& project, int screen, const std::string& program)
{
    if (!validScreen(project, screen))
        return noScreen(screen);
    Undo undo;
    undo.set(project.screens()[static_cast<size_t>(screen)], "Screen_LockProgram", program);
    return saveOrUndo(project, {}, true, undo);
}

namespace {

// Key names indexed by group: three power timer groups and four brightness rows, matching the loop
// bounds below.
constexpr const char* kTimerUse[] = {"Screen_Powertime1use", "Screen_Powertime2use", "Screen_Powertime3use"};
constexpr const char* kTimerOn[] = {"Screen_Powertime1on", "Screen_Powertime2on", "Screen_Powertime3on"};
constexpr const char* kTimerOff[] = {"Screen_Powertime1off", "Screen_Powertime2off", "Screen_Powertime3off"};
constexpr const char* kLightUse[] = {"Screen_LightTime1Use", "Screen_LightTime2Use", "Screen_LightTime3Use",
                                     "Screen_LightTime4Use"};
constexpr const char* kLightTime[] = {"Screen_LightTime1", "Screen_LightTime2", "Screen_LightTime3",
                                      "Screen_LightTime4"};
constexpr const char* kLightValue[] = {"Screen_LightValue1", "Screen_LightValue2", "Screen_LightValue3",
                                       "Screen_LightValue4"};

// Sets values in every one of the screens' records and saves the screen list
// once: all of them or, when the save fails, none.
template <typename Fill>
Status setInScreens(Project& project, std::span<const int> screens, Fill fill)
{
    // Every index is checked before any record is touched, so one bad screen leaves all of them
    // unchanged.
    for (const int screen : screens)
        if (!validScreen(project, screen))
            return noScreen(screen);
    Undo undo;
    for (const int screen : screens)
        fill(undo, project.screens()[static_cast<size_t>(screen)]);
    // One save of the screen list covers every screen filled above.
    return saveOrUndo(project, {}, true, undo);
}

} // namespace

TimerSettings timerSettings(const Json& record)
{
    TimerSettings s;
    // Each group is read from its own use, on and off keys.
    s.enabled = readBool(record, "Screen_PowertimeEnabled");
    for (int i = 0; i < 3; ++i) {
        s.groups[i].use = readBool(record, kTimerUse[i]);
        s.groups[i].on = readString(record, kTimerOn[i]);
        s.groups[i].off = readString(record, kTimerOff[i]);
    }
    return s;
}

Status setTimerSettings(Project& project, int screen, const TimerSettings& settings)
{
    return setTimerSettings(project, std::span<const int>(&screen, 1), settings);
}

Status setTimerSettings(Project& project, std::span<const int> screens, const TimerSettings& settings)
{
    return setInScreens(project, screens, [&](Undo& undo, Json& record) {
        // Booleans as the editor has always written them.
        undo.set(record, "Screen_PowertimeEnabled", settings.enabled ? 1 : 0);
        for (int i = 0; i < 3; ++i) {
            // Stored as 1 or 0, the same as the enabled flag above.
            undo.set(record, kTimerUse[i], settings.groups[i].use ? 1 : 0);
            undo.set(record, kTimerOn[i], settings.groups[i].on);
            undo.set(record, kTimerOff[i], settings.groups[i].off);
        }
    });
}

BrightnessSettings brightnessSettings(const Json& record)
{
    BrightnessSettings s;
    s.mode = readInt(record, "Screen_AdjustLightMode");
    s.manualLevel = readInt(record, "Screen_Light");
    for (int i = 0; i < 4; ++i) {
        s.rows[i].use = readBool(record, kLightUse[i]);
        s.rows[i].time = readString(record, kLightTime[i]);
        s.rows[i].level = readInt(record, kLightValue[i]);
    }
    return s;
}

Status setBrightnessSettings(Project& project, int screen, const BrightnessSettings& settings)
{
    return setBrightnessSettings(project, std::span<const int>(&screen, 1), settings);
}

Status setBrightnessSettings(Project& project, std::span<const int> screens, const BrightnessSettings& settings)
{
    return setInScreens(project, screens, [&](Undo& undo, Json& record) {
        undo.set(record, "Screen_AdjustLightMode", settings.mode);
        undo.set(record, "Screen_Light", settings.manualLevel);
        for (int i = 0; i < 4; ++i) {
            // Written as 1 or 0, like the timer flags, and read back through readBool, which
            // accepts either form.
            undo.set(record, kLightUse[i], settings.rows[i].use ? 1 : 0);
            undo.set(record, kLightTime[i], settings.rows[i].time);
            undo.set(record, kLightValue[i], settings.rows[i].level);
        }
    });
}

PasswordState passwordState(const Json& record)
{
    return {readInt(record, "Screen_PA"), readString(record, "Screen_PA1"), readString(record, "Screen_PA2")};
}

Status setPasswordState(Project& project, int screen, const PasswordState& state)
{
    if (!validScreen(project, screen))
        return noScreen(screen);
    Json& record = project.screens()[static_cast<size_t>(screen)];
    Undo undo;
    // All three values are stored in the screen list record only.
    undo.set(record, "Screen_PA", state.mode);
    undo.set(record, "Screen_PA1", state.current);
    undo.set(record, "Screen_PA2", state.pending);
    return saveOrUndo(project, {}, true, undo);
}

Status setCheckMarks(Project& project, std::span<const CheckMark> marks)
{
    // Every mark is checked before the first one is set.
    for (const CheckMark& mark : marks) {
        if (!validScreen(project, mark.screen))
            return noScreen(mark.screen);
        // A negative program index means the mark is for the screen itself, so only the screen is
        // checked.
        if (mark.program >= 0)
            if (Result<Json*> program = programRecord(project, mark.screen, mark.program); !program)
                return fail(program.error());
    }
    Undo undo;
    std::vector<int> documents;
    bool screenList = false;
    for (const CheckMark& mark : marks) {
        // programRecord cannot fail here, since the same index passed the check above and nothing
        // has been removed since.
        Json& record = mark.program < 0 ? project.screens()[static_cast<size_t>(mark.screen)]
                                        : *programRecord(project, mark.screen, mark.program).value();
        const char* key = mark.program < 0 ? "Screen_SelectStatus" : "Pro_SelectStatus";
        const auto it = record.find(key);
        // A mark that already matches a stored boolean is skipped. A stored 1 is not a boolean, so
        // it is rewritten as true.
        if (it != record.end() && it->is_boolean() && it->get<bool>() == mark.checked)
            continue;
        undo.set(record, key, mark.checked);
        if (mark.program < 0)
            screenList = true;
        else if (std::find(documents.begin(), documents.end(), mark.screen) == documents.end())
            documents.push_back(mark.screen);
    }
    // When every mark already matched, nothing is written.
    if (documents.empty() && !screenList)
        return {};
    return saveOrUndo(project, documents, screenList, undo);
}

Result<int> addProgram(Project& project, int screen, std::string_view modelName)
{
    Result<Json*> programs = programList(project, screen);
    if (!programs)
        return fail(programs.error());
    Json& list = **programs;
    // The cap is checked against the list as it stands, before anything is recorded.
    if (list.size() >= static_cast<size_t>(kMaxProgramsPerScreen))
        return fail(formatText(tr("%1 controller supports a maximum %2 program!"),
                               {std::string(modelName), std::to_string(kMaxProgramsPerScreen)}));
    const Json& record = project.screens()[static_cast<size_t>(screen)];
    Undo undo;
    // The new record gets an id from allocateProgramId over the current list, plus the screen's
    // colour and height.
    undo.append(list, newProgramRecord(project.creationContext(), allocateProgramId(list),
                                       readInt(record, "Screen_color"), readInt(record, "Screen_Height")));
    if (Status saved = saveOrUndo(project, {screen}, false, undo); !saved)
        return fail(saved.error());
    // The new program is the last entry. A list of 3 gives index 3.
    return static_cast<int>(list.size()) - 1;
}

Status replaceProgram(Project& project, int screen, int program, Json record)
{
    Result<Json*> target = programRecord(project, screen, program);
    if (!target)
        return fail(target.error());
    // A record that is not an object is refused with the same message as a missing program.
    if (!record.is_object())
        return fail(formatText(tr("Screen %1 has no program number %2."), {std::to_string(screen), std::to_string(program)}));
    Undo undo;
    undo.replace(**target, std::move(record));
    return saveFollowingOrUndo(project, screen, program, undo);
}

Result<int> addArea(Project& project, int screen, int program, int areaType, std::string_view modelName)
{
    // Only these area types can be added; any other value is refused before the program is looked
    // up.
    static constexpr int kTypes[] = {PictureTextArea, TemperatureArea, HumidityArea, NoiseArea, DynamicArea};
    if (std::find(std::begin(kTypes), std::end(kTypes), areaType) == std::end(kTypes))
        return fail(formatText(tr("There is no area of type %1."), {std::to_string(areaType)}));
    Result<Json*> target = programRecord(project, screen, program);
    if (!target)
        return fail(target.error());
    Json& programJson = **target;
    // A shared program cannot gain areas.
    if (readInt(programJson, "Pro_showstyle") == SharedProgram)
        return fail(sharedLock());
    Undo undo;
    Json* areas = readArray(programJson, "Pro_lstArea");
    if (!areas) {
        // A program without an area list (or with something else under its name) gets one.
        undo.set(programJson, "Pro_lstArea", Json::array());
        areas = readArray(programJson, "Pro_lstArea");
    }
    if (areas->size() >= static_cast<size_t>(kMaxAreasPerProgram)) {
        // Takes back an area list created just above. Nothing has been saved yet.
        undo.undo();
        return fail(formatText(tr("%1 controller, the largest single program to support %2 zones"),
                               {std::string(modelName), std::to_string(kMaxAreasPerProgram)}));
    }
    const Json& record = project.screens()[static_cast<size_t>(screen)];
    // allocateAreaId looks at the whole program list of the screen, not only this program's areas.
    const int id = allocateAreaId(*project.programs(screen), program, areaType);
    undo.append(*areas, newAreaRecord(project.creationContext(), areaType, id, programJson,
                                      readInt(record, "Screen_Width"), readInt(record, "Screen_Height")));
    if (Status saved = saveOrUndo(project, {screen}, false, undo); !saved)
        return fail(saved.error());
    // The new area is the last entry of the program's list.
    return static_cast<int>(areas->size()) - 1;
}

// ---- Programs ----

Result<bool> deleteProgram(Project& project, int screen, int program)
{
    // Returns true when the deleted program was the only one, in which case a fresh program takes
    // its place so the screen keeps at least one.
    Result<Json*> target = programRecord(project, screen, program);
    if (!target)
        return fail(target.error());
    if (readInt(**target, "Pro_showstyle") == SharedProgram)
        return fail(sharedLock());
    Json& list = *project.programs(screen);
    Undo undo;
    undo.erase(list, static_cast<size_t>(program));
    const bool replaced = list.empty();
    if (replaced) {
        const Json& record = project.screens()[static_cast<size_t>(screen)];
        undo.append(list, newProgramRecord(project.creationContext(), allocateProgramId(list),
                                           readInt(record, "Screen_color"), readInt(record, "Screen_Height")));
    }
    if (Status saved = saveOrUndo(project, {screen}, false, undo); !saved)
        return fail(saved.error());
    return replaced;
}

Status setProgramKind(Project& project, int screen, int program, int kind)
{
    // Only normal and dynamic can be chosen here; a program cannot be made shared through this
    // call.
    if (kind != NormalProgram && kind != DynamicProgram)
        return fail(formatText(tr("A program cannot be made of kind %1."), {std::to_string(kind)}));
    Result<Json*> target = programRecord(project, screen, program);
    if (!target)
        return fail(target.error());
    if (readInt(**target, "Pro_showstyle") == SharedProgram)
        return fail(sharedLock());
    Json& list = *project.programs(screen);
    Undo undo;
    // Any other dynamic program on the screen becomes normal first, so after the call this one is
    // the only dynamic program in the list.
    if (kind == DynamicProgram)
        for (size_t p = 0; p < list.size(); ++p)
            if (static_cast<int>(p) != program && list[p].is_object() && readInt(list[p], "Pro_showstyle") == DynamicProgram)
                undo.set(list[p], "Pro_showstyle", static_cast<int>(NormalProgram));
    undo.set(**target, "Pro_showstyle", kind);
    return saveOrUndo(project, {screen}, false, undo);
}

Status replacePrograms(Project& project, int screen, Json programs)
{
    Result<Json*> list = programList(project, screen);
    if (!list)
        return fail(list.error());
    // Any array whose entries are all objects is accepted, including an empty one. The new list is
    // saved as given, without shared copies following.
    if (!programs.is_array() || !std::all_of(programs.begin(), programs.end(), [](const Json& p) { return p.is_object(); }))
        return fail(formatText(tr("The programs of screen %1 can only be replaced by a list of programs."),
                               {std::to_string(screen)}));
    Undo undo;
    undo.replace(**list, std::move(programs));
    return saveOrUndo(project, {screen}, false, undo);
}

// ---- Areas ----

AreaRect areaRect(const Json& area)
{
    return {readInt(area, "Area_X"), readInt(area, "Area_Y"), readInt(area, "Area_Width"), readInt(area, "Area_Height")};
}

Status setAreaRect(Project& project, int screen, int program, int area, const AreaRect& r)
{
    // Position may be 0 to 65535 and size 1 to 65535. For example, a width of 0 or an x of 70000
    // is refused.
    constexpr int kMax = 65535;
    if (r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 || r.x > kMax || r.y > kMax || r.width > kMax
        || r.height > kMax)
        return fail(formatText(tr("An area cannot be placed at %1, %2 with a size of %3 x %4."),
                               {std::to_string(r.x), std::to_string(r.y), std::to_string(r.width),
                                std::to_string(r.height)}));
    Result<Json*> target = areaRecord(project, screen, program, area);
    if (!target)
        return fail(target.error());
    Undo undo;
    undo.set(**target, "Area_X", r.x);
    undo.set(**target, "Area_Y", r.y);
    undo.set(**target, "Area_Width", r.width);
    undo.set(**target, "Area_Height", r.height);
    // An area edit is an edit of its program, so shared copies follow.
    return saveFollowingOrUndo(project, screen, program, undo);
}

Status replaceArea(Project& project, int screen, int program, int area, Json record)
{
    Result<Json*> target = areaRecord(project, screen, program, area);
    if (!target)
        return fail(target.error());
    if (!record.is_object())
        return fail(formatText(tr("Program %1 of screen %2 has no area number %3."),
                               {std::to_string(program), std::to_string(screen), std::to_string(area)}));
    Undo undo;
    undo.replace(**target, std::move(record));
    return saveFollowingOrUndo(project, screen, program, undo);
}

Status deleteArea(Project& project, int screen, int program, int area)
{
    Result<Json*> target = areaRecord(project, screen, program, area);
    if (!target)
        return fail(target.error());
    // This cannot fail, since areaRecord just found the same program.
    Json& programJson = *programRecord(project, screen, program).value();
    if (readInt(programJson, "Pro_showstyle") == SharedProgram)
        return fail(sharedLock());
    Undo undo;
    // The area list exists, since areaRecord found the area in it.
    undo.erase(*readArray(programJson, "Pro_lstArea"), static_cast<size_t>(area));
    return saveOrUndo(project, {screen}, false, undo);
}

} // namespace lv::doc
