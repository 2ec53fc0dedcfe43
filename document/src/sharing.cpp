/*
 * Keeps one program identical on several screens that share controller, size and colour. Each
 * screen holds a copy marked as shared with the same "Pro_idname", and the project's shared
 * document holds one record per name, listing the screens by "Screen_src" and carrying the panel
 * values. shareProgram creates copies and the record, followSharedCopies carries an edit to the
 * other copies and the record, and unshareProgram and deleteSharedProgram remove them. All changes
 * go through an Undo and end with saveSetOrUndo. A copy whose screen is not in its record's list
 * is treated as standing alone.
 */
#include "document/sharing.h"

#include "document/identifiers.h"
#include "document/operations.h"
#include "document/templates.h"
#include "i18n/translate.h"
#include "undo.h"

#include <algorithm>

namespace lv::doc {

namespace {

// These four keys decide whether two screens can share, and they are copied into each record from
// the source screen.
constexpr const char* kPanelKeys[] = {"Screen_control", "Screen_Width", "Screen_Height", "Screen_color"};

// Indexes without a range check; callers pass screens already checked.
std::string screenName(const Project& project, int screen)
{
    return readString(project.screens()[static_cast<size_t>(screen)], "Screen_name");
}

// Checks in order: the screen is in range, its program document could be read, and the index names
// an object in the programs list. Each failure has its own message.
Result<Json*> programAt(Project& project, int screen, int program)
{
    if (screen < 0 || screen >= project.screenCount())
        return fail(formatText(tr("There is no screen %1."), {std::to_string(screen)}));
    Json* programs = project.programs(screen);
    if (!programs)
        return fail(formatText(tr("The program document of screen \"%1\" cannot be read, so it cannot be changed: %2"),
                               {screenName(project, screen), project.programDocumentProblem(screen)}));
    // A non-object entry in the list is refused just as an out-of-range index is.
    if (program < 0 || program >= static_cast<int>(programs->size()) || !(*programs)[static_cast<size_t>(program)].is_object())
        return fail(formatText(tr("Screen %1 has no program number %2."), {std::to_string(screen), std::to_string(program)}));
    return &(*programs)[static_cast<size_t>(program)];
}

// The shared copy with this "Pro_idname" in a screen's programs, or -1.
int findSharedCopy(const Json& programs, const std::string& idName)
{
    for (size_t p = 0; p < programs.size(); ++p)
        if (programs[p].is_object() && isSharedProgram(programs[p]) && readString(programs[p], "Pro_idname") == idName)
            return static_cast<int>(p);
    return -1;
}

// Prefers a shared copy; otherwise the first program of any kind with that name, so shareProgram
// may take over a normal program of the same name on another screen.
int findAnyCopy(const Json& programs, const std::string& idName)
{
    const int shared = findSharedCopy(programs, idName);
    if (shared >= 0)
        return shared;
    for (size_t p = 0; p < programs.size(); ++p)
        if (programs[p].is_object() && readString(programs[p], "Pro_idname") == idName)
            return static_cast<int>(p);
    return -1;
}

// The screens a record's "Pro_ShareList" names that are still in the list.
std::vector<int> listedScreens(const Project& project, const Json& record)
{
    std::vector<int> screens;
    if (const Json* list = readArray(record, "Pro_ShareList"))
        for (const Json& entry : *list) {
            if (!entry.is_object())
                continue;
            // Names that resolve to no screen and repeated screens are skipped, and the list's
            // order is kept.
            const int screen = project.findScreenIndex(readString(entry, "Screen_src"));
            if (screen >= 0 && std::find(screens.begin(), screens.end(), screen) == screens.end())
                screens.push_back(screen);
        }
    return screens;
}

// Whether the record with this "Pro_idname" lists the screen.
bool isListed(Project& project, int screen, const std::string& idName)
{
    // findSharedRecord gives an index only when the shared document and its "SharedProgram" array
    // exist, so readArray below has an array to dereference.
    const int record = findSharedRecord(project, idName);
    if (record < 0)
        return false;
    const std::vector<int> screens =
        listedScreens(project, (*readArray(*project.sharedDocument(), "SharedProgram"))[static_cast<size_t>(record)]);
    return std::find(screens.begin(), screens.end(), screen) != screens.end();
}

// Deletes the copy at `program` of `screen`; a screen without programs gets a
// fresh normal one, as deleting a program does elsewhere.
void deleteCopy(Project& project, int screen, int program, Undo& undo)
{
    // The screen's program document has to be readable; every caller checks that before its first
    // change.
    Json& list = *project.programs(screen);
    undo.erase(list, static_cast<size_t>(program));
    // Refilling the empty list inside the same Undo keeps a screen from being left with no
    // program.
    if (list.empty()) {
        const Json& record = project.screens()[static_cast<size_t>(screen)];
        undo.append(list, newProgramRecord(project.creationContext(), allocateProgramId(list),
                                           readInt(record, "Screen_color"), readInt(record, "Screen_Height")));
    }
}

} // namespace

// Applies after an edit to a shared program. The edited copy is written over every other listed
// screen's shared copy and into the record; it stops silently when the program is not shared, its
// record is gone, or its screen is not in the record's list.
void followSharedCopies(Project& project, int screen, int program, Undo& undo, Project::DocumentSet& set)
{
    const Json& edited = (*project.programs(screen))[static_cast<size_t>(program)];
    if (!isSharedProgram(edited))
        return;
    const std::string idName = readString(edited, "Pro_idname");
    const int record = findSharedRecord(project, idName);
    if (record < 0)
        return; // the record is gone: this copy is on its own until it is unshared
    Json& records = (*project.sharedDocument())["SharedProgram"];
    const std::vector<int> screens = listedScreens(project, records[static_cast<size_t>(record)]);
    if (std::find(screens.begin(), screens.end(), screen) == screens.end())
        return; // a copy that came with an opened file, not one of the record's
    for (int other : screens) {
        // The edited screen and screens whose documents cannot be read give no copy and are
        // skipped.
        Json* programs = other == screen ? nullptr : project.programs(other);
        const int copy = programs ? findSharedCopy(*programs, idName) : -1;
        if (copy < 0)
            continue;
        // Only screens that really changed are added to set.screens; the edited screen is not
        // added here.
        Json& target = (*programs)[static_cast<size_t>(copy)];
        Json follow = edited;
        for (const char* own : {"Pro_id", "Pro_SelectStatus"})
            if (target.contains(own))
                follow[own] = target[own];
        undo.replace(target, std::move(follow));
        set.screens.push_back(other);
    }
    // The record takes the edited program but keeps its own panel values, which are 0 when a key
    // is missing.
    Json follow = edited;
    for (const char* key : kPanelKeys)
        follow[key] = records[static_cast<size_t>(record)].value(key, Json(0));
    undo.replace(records[static_cast<size_t>(record)], std::move(follow));
    set.shared = true;
}

// True when all four panel keys read as equal integers.
bool screensAlike(const Json& a, const Json& b)
{
    return std::all_of(std::begin(kPanelKeys), std::end(kPanelKeys),
                       [&](const char* key) { return readInt(a, key) == readInt(b, key); });
}

// Gives every other screen alike to the given one, in list order; empty for an index out of range.
std::vector<int> alikeScreens(const Project& project, int screen)
{
    std::vector<int> alike;
    if (screen < 0 || screen >= project.screenCount())
        return alike;
    const Json& source = project.screens()[static_cast<size_t>(screen)];
    for (int other = 0; other < project.screenCount(); ++other)
        if (other != screen && screensAlike(source, project.screens()[static_cast<size_t>(other)]))
            alike.push_back(other);
    return alike;
}

bool isSharedProgram(const Json& program)
{
    return readInt(program, "Pro_showstyle") == SharedProgram;
}

// Gives the first record with this name, or -1 when the shared document or its array is missing or
// the name is empty.
int findSharedRecord(Project& project, const std::string& idName)
{
    const Json* shared = project.sharedDocument();
    const Json* records = shared ? readArray(*shared, "SharedProgram") : nullptr;
    if (!records || idName.empty())
        return -1;
    for (size_t r = 0; r < records->size(); ++r)
        if ((*records)[r].is_object() && readString((*records)[r], "Pro_idname") == idName)
            return static_cast<int>(r);
    return -1;
}

// Puts the given screen first and follows it with the record's other screens. For a record listing
// screens [2, 0, 5] and screen 5 the result is [5, 2, 0]. With no record it is just {screen}, and
// for an invalid program it is empty.
std::vector<int> sharedScreens(Project& project, int screen, int program)
{
    Result<Json*> target = programAt(project, screen, program);
    if (!target)
        return {};
    const int record = findSharedRecord(project, readString(**target, "Pro_idname"));
    if (record < 0)
        return {screen};
    std::vector<int> screens =
        listedScreens(project, (*readArray(*project.sharedDocument(), "SharedProgram"))[static_cast<size_t>(record)]);
    // A copy that came with an opened file: not one of the record's screens.
    if (std::find(screens.begin(), screens.end(), screen) == screens.end())
        return {screen};
    screens.erase(std::remove(screens.begin(), screens.end(), screen), screens.end());
    screens.insert(screens.begin(), screen);
    return screens;
}

// Checks everything first, then changes every copy and the record under one Undo, and saves the
// set.
Status shareProgram(Project& project, int screen, int program, std::span<const int> with)
{
    Result<Json*> target = programAt(project, screen, program);
    if (!target)
        return fail(target.error());
    if (isSharedProgram(**target))
        return fail(tr("This program is shared already."));
    Json* sharedDocument = project.sharedDocumentForChange();
    if (!sharedDocument)
        return fail(formatText(tr("%1 could not be read when it was loaded, so it is not written over. Repair the "
                                  "file and load the screens again."),
                               {project.sharedProgramPath().string()}));
    const Json& source = project.screens()[static_cast<size_t>(screen)];
    // The source screen is placed first so that the self and duplicate test below skips it and
    // repeats in `with`.
    std::vector<int> screens{screen};
    for (int other : with) {
        if (other == screen || std::find(screens.begin(), screens.end(), other) != screens.end())
            continue;
        if (other < 0 || other >= project.screenCount())
            return fail(formatText(tr("There is no screen %1."), {std::to_string(other)}));
        if (!screensAlike(source, project.screens()[static_cast<size_t>(other)]))
            return fail(formatText(tr("The screen \"%1\" does not have the same controller, size and colours as \"%2\", "
                                      "so it cannot play the same program."),
                                   {screenName(project, other), screenName(project, screen)}));
        if (!project.programs(other))
            return fail(programAt(project, other, 0).error());
        screens.push_back(other);
    }
    // Sorting makes each copy's "Pro_ShareList" follow the screen list, whichever order `with`
    // had.
    std::sort(screens.begin(), screens.end()); // screen-list order
    const std::string idName = readString(**target, "Pro_idname");

    // One template for every copy and for the record; only "Pro_id" differs between copies.
    Json working = **target;
    working["Pro_Shared"] = true;
    working["Pro_showstyle"] = static_cast<int>(SharedProgram);
    working["Pro_ShareList"] = Json::array();
    for (int s : screens)
        working["Pro_ShareList"].push_back(
            Json{{"Screen_src", readString(project.screens()[static_cast<size_t>(s)], "Screen_src")}});

    // Every refusal before the first change.
    for (int s : screens) {
        const Json& list = *project.programs(s);
        // A screen only needs room when it has no program of this name to replace; a full screen
        // with such a copy still passes.
        if (s != screen && findAnyCopy(list, idName) < 0 && list.size() >= static_cast<size_t>(kMaxProgramsPerScreen))
            return fail(formatText(tr("The screen \"%1\" holds %2 programs already, the most it can hold."),
                                   {screenName(project, s), std::to_string(kMaxProgramsPerScreen)}));
    }

    Undo undo;
    for (int s : screens) {
        Json& list = *project.programs(s);
        // On the source screen the program itself is replaced; elsewhere, an existing copy is
        // replaced, or a new one is appended.
        const int at = s == screen ? program : findAnyCopy(list, idName);
        Json copy = working;
        if (at >= 0) {
            // A replaced copy keeps its own "Pro_id" when it has one, so its place on that screen
            // keeps its id.
            copy["Pro_id"] = list[static_cast<size_t>(at)].value("Pro_id", Json(allocateProgramId(list)));
            undo.replace(list[static_cast<size_t>(at)], std::move(copy));
        } else {
            copy["Pro_id"] = allocateProgramId(list);
            undo.append(list, std::move(copy));
        }
    }
    Json record = working;
    for (const char* key : kPanelKeys)
        record[key] = readInt(source, key);
    Json& records = (*sharedDocument)["SharedProgram"];
    // A stale record of the same name is overwritten, so the array never gets two records with one
    // name.
    if (const int old = findSharedRecord(project, idName); old >= 0)
        undo.replace(records[static_cast<size_t>(old)], std::move(record)); // one left behind
    else
        undo.append(records, std::move(record));
    // Saves every screen in the share list; the second flag is true here and, in the two functions
    // below, true only when a record is erased.
    return saveSetOrUndo(project, {screens, true, false}, undo);
}

Status unshareProgram(Project& project, int screen, int program)
{
    Result<Json*> target = programAt(project, screen, program);
    if (!target)
        return fail(target.error());
    if (!isSharedProgram(**target))
        return fail(tr("This program is not shared."));
    const std::string idName = readString(**target, "Pro_idname");
    std::vector<int> others = sharedScreens(project, screen, program);
    // A copy its record does not list gives a one-screen list and fails isListed, so it leaves the
    // record, which belongs to the listed copies, untouched.
    const int record = others.size() > 1 || isListed(project, screen, idName) ? findSharedRecord(project, idName) : -1;
    // Drops the source screen, which sharedScreens put first; this copy is kept and turned back
    // into a normal program.
    others.erase(others.begin());
    for (int other : others)
        if (!project.programs(other))
            return fail(programAt(project, other, 0).error());

    Undo undo;
    // Only "Pro_showstyle" and "Pro_ShareList" change on the kept copy; its content and id stay.
    undo.set(**target, "Pro_showstyle", static_cast<int>(NormalProgram));
    undo.set(**target, "Pro_ShareList", Json::array());
    std::vector<int> documents{screen};
    for (int other : others)
        if (const int copy = findSharedCopy(*project.programs(other), idName); copy >= 0) {
            deleteCopy(project, other, copy, undo);
            documents.push_back(other);
        }
    // The index is still valid here, because removing copies changes program lists and never the
    // shared array.
    if (record >= 0)
        undo.erase((*project.sharedDocument())["SharedProgram"], static_cast<size_t>(record));
    return saveSetOrUndo(project, {documents, record >= 0, false}, undo);
}

// Like unshareProgram, but the source copy is deleted too; a screen left empty gets a fresh normal
// program.
Status deleteSharedProgram(Project& project, int screen, int program)
{
    Result<Json*> target = programAt(project, screen, program);
    if (!target)
        return fail(target.error());
    if (!isSharedProgram(**target))
        return fail(tr("This program is not shared."));
    const std::string idName = readString(**target, "Pro_idname");
    const std::vector<int> screens = sharedScreens(project, screen, program);
    // The same record rule as unshareProgram: a copy outside its record's list leaves the record
    // in place.
    const int record = screens.size() > 1 || isListed(project, screen, idName) ? findSharedRecord(project, idName) : -1;
    for (int s : screens)
        if (!project.programs(s))
            return fail(programAt(project, s, 0).error());

    Undo undo;
    std::vector<int> documents;
    for (int s : screens) {
        // Screens where no shared copy remains are skipped and are not saved.
        const int copy = s == screen ? program : findSharedCopy(*project.programs(s), idName);
        if (copy < 0)
            continue;
        deleteCopy(project, s, copy, undo);
        documents.push_back(s);
    }
    if (record >= 0)
        undo.erase((*project.sharedDocument())["SharedProgram"], static_cast<size_t>(record));
    return saveSetOrUndo(project, {documents, record >= 0, false}, undo);
}

} // namespace lv::doc
