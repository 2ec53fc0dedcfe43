/*
 * Edits the project's screen list and its groups, and keeps each screen's program document in step
 * with its panel settings. Each editing function checks its input first. It then copies the screen
 * list document, changes records in place, and saves through saveScreenListOr, which puts the copy
 * back when the save fails. addScreen writes the program document before the list. Deletions go
 * through removeAndSave, which detaches screens from the highest position down and reattaches them
 * on failure. followPanelChanges updates, adapts or moves aside each screen's program document,
 * and undoes every step if a save or rename fails.
 */
#include "document/screenrecords.h"

#include "document/identifiers.h"
#include "document/settings.h"
#include "i18n/translate.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace lv::doc {

namespace {

// Must pass before any screens() indexing, since the index is converted to size_t and a negative
// value would become huge.
bool validScreen(const Project& project, int screen)
{
    return screen >= 0 && screen < project.screenCount();
}

Status noScreen(int screen)
{
    return fail(formatText(tr("There is no screen %1."), {std::to_string(screen)}));
}

std::string screenName(const Project& project, int screen)
{
    // Does no bounds check; callers validate the screen first.
    return readString(project.screens()[static_cast<size_t>(screen)], "Screen_name");
}

// Saves the screen list; when that fails, the whole list document goes back
// to the copy taken before the change.
Status saveScreenListOr(Project& project, Json before)
{
    // The copy is taken by value, so callers move their snapshot in and it is used only on
    // failure.
    if (const std::string error = project.saveScreenList(); !error.empty()) {
        project.screenListDocument() = std::move(before);
        return fail(error);
    }
    return {};
}

// A job addresses its screen by position until it ends: no screen at or
// before a busy one may go.
Status refuseWhileBusy(Project& project, int firstRemoved)
{
    std::vector<tagSendThread>& items = project.sendItems();
    // Checks the first removed position and every later one, because removing a screen shifts all
    // positions after it. Deleting screen 2 of 5 is refused if screen 2, 3 or 4 has a running
    // thread.
    for (int i = std::max(firstRemoved, 0); i < static_cast<int>(items.size()); ++i)
        if (items[static_cast<size_t>(i)].thread.load() != nullptr)
            return fail(formatText(tr("The screen \"%1\" is being sent to. Delete when the sending has finished."),
                                   {screenName(project, i)}));
    return {};
}

std::string dateStamp(const QDateTime& now)
{
    // Digits only, apart from one hyphen, so the stamp can go into a file name and sorts by time.
    return now.toString(QStringLiteral("yyyyMMdd-hhmmss")).toStdString();
}

} // namespace

// Counts characters by their lead bytes and cuts just before the lead byte of character count + 1,
// so a multi-byte sequence is never split. "héllo" with count 2 cuts at byte 3 ('l') and gives
// "hé". Count 0 gives an empty string. A string that is already short enough comes back whole.
std::string cutCharacters(std::string_view utf8, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (characters == count)
                return std::string(utf8.substr(0, i));
            ++characters;
        }
    }
    return std::string(utf8);
}

// Gives the reply timeout that is stored whenever the send mode changes; any mode other than 1 or
// 2 gets 5.
int readWaitTimeoutFor(int sendMode)
{
    switch (sendMode) {
    case 1: return 42;
    case 2: return 17;
    default: return 5;
    }
}

namespace {

int clampScreenSetting(const Json& screen, const char* key, int low, int high, std::string* warning)
{
    const std::int64_t stored = readInt64(screen, key);
    // Narrows the 64-bit stored value by clamping it, not by wrapping, so an oversized value
    // becomes INT32_MAX before clampSetting applies the real range and may fill the warning.
    const int value = static_cast<int>(std::clamp<std::int64_t>(stored, INT32_MIN, INT32_MAX));
    const std::string place = formatText(tr("Screen \"%1\""), {readString(screen, "Screen_name")});
    return clampSetting(value, low, high, place, key, warning);
}

} // namespace

int answerTimeoutSeconds(const Json& screen, std::string* warning)
{
    return clampScreenSetting(screen, "Screen_ReadWaitTimeOut", kMinAnswerTimeoutSeconds, kMaxAnswerTimeoutSeconds,
                              warning);
}

int gprsChunkPauseMs(const Json& screen, std::string* warning)
{
    return clampScreenSetting(screen, "Gprs_Unittime", 0, kMaxPauseMs, warning);
}

std::string controllerNameFor(int address)
{
    char text[32];
    // Zero-pads to five digits: address 42 gives "LED00042". The 32-byte buffer holds any int.
    std::snprintf(text, sizeof text, "LED%05d", address);
    return text;
}

Status setScreenParameters(Project& project, int screen, const ScreenParameterEdit& e, const QDateTime& now)
{
    if (!validScreen(project, screen))
        return noScreen(screen);
    // All checks run before the snapshot and before any write, so a rejected edit changes nothing.
    // Absent fields show as 1 in the message.
    if ((e.width && *e.width <= 0) || (e.height && *e.height <= 0) || (e.colors && (*e.colors < 1 || *e.colors > 3)))
        return fail(formatText(tr("A screen of %1 x %2 pixels in %3 colours cannot be shown."),
                               {std::to_string(e.width.value_or(1)), std::to_string(e.height.value_or(1)),
                                std::to_string(e.colors.value_or(1))}));
    if (e.address && (*e.address < 1 || *e.address > 0xFFFF))
        return fail(formatText(tr("The address %1 is not one a controller can have (1 to 65535)."),
                               {std::to_string(*e.address)}));
    // An empty SIM number passes, because all_of holds for an empty range.
    if (e.gprsSim && !std::all_of(e.gprsSim->begin(), e.gprsSim->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail(tr("A SIM card number holds digits only."));

    Json before = project.screenListDocument();
    Json& r = project.screens()[static_cast<size_t>(screen)];
    // Edit fields are optional; only those present are written, and the record's other keys stay
    // as they were.
    const auto put = [&](const char* key, const auto& value) {
        if (value)
            r[key] = *value;
    };
    put("Screen_control", e.controllerCode);
    // Written on every edit, whatever the edit holds.
    r["Screen_Memory"] = 1024;
    r["Screen_Reality_Memory"] = 716;
    if (e.name)
        r["Screen_name"] = cutCharacters(*e.name, kMaxScreenNameLength);
    if (e.place)
        r["Screen_place"] = cutCharacters(*e.place, kMaxScreenPlaceLength);
    put("Screen_color", e.colors);
    put("Screen_Width", e.width);
    put("Screen_Height", e.height);
    put("Screen_pixels", e.pixels);
    put("Screen_da", e.dataPolarity);
    put("Screen_oe", e.oePolarity);
    put("Screen_MirrorMode", e.mirrorMode);
    put("Screen_roworder", e.rowOrder);
    r["Screen_Modifytime"] = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
    if (e.sendMode) {
        r["Screen_SendMode"] = *e.sendMode;
        // Changing the send mode replaces any stored timeout with that mode's default.
        r["Screen_ReadWaitTimeOut"] = readWaitTimeoutFor(*e.sendMode);
    }
    put("Screen_FreqPar", e.scanFrequency);
    put("Screen_oefront", e.lineBlanking);
    put("Com_baudrate", e.baudRate);
    put("Com_port", e.comPort);
    if (e.address) {
        r["Com_address"] = *e.address;
        // A new address derives the controller name. The controllerName put below runs afterwards,
        // so an explicit name in the same edit wins.
        r["Screen_controllerName"] = controllerNameFor(*e.address);
    }
    put("Screen_controllerName", e.controllerName);
    put("Gprs_style", e.gprsStyle);
    put("Gprs_Unitsize", e.gprsUnitSize);
    put("Gprs_Unittime", e.gprsUnitTime);
    if (e.gprsSim)
        r["Gprs_sim"] = e.gprsSim->substr(0, kMaxSimNumberLength);
    put("Gprs_id", e.gprsId);
    put("Screen_scanstyle", e.scanStyle);
    put("Screen_scandata", e.scanData);
    return saveScreenListOr(project, std::move(before));
}

// Returns the smallest positive address no record uses: used {1, 2, 4} gives 3.
int unusedScreenAddress(const Json& screens)
{
    std::set<int> used;
    for (const Json& s : screens)
        used.insert(readInt(s, "Com_address"));
    int address = 1;
    while (used.count(address))
        ++address;
    return address;
}

// Builds on newScreenRecord, then sets both the inner and the comm address to the given address
// and drops the two lock keys.
Json newDialogScreenRecord(const CreationContext& context, int address)
{
    Json r = newScreenRecord(context, address);
    r["Screen_inner"] = address;
    r["Com_address"] = address;
    r["Screen_LightTime3"] = "16:30";
    r["Screen_LightTime4"] = "18:30";
    r.erase("Screen_LockScreen");
    r.erase("Screen_LockProgram");
    return r;
}

Result<int> addScreen(Project& project, Json record)
{
    // Checked before anything is written, so a full project leaves no stray document file.
    if (project.screenCount() >= kMaxScreens)
        return fail(formatText(tr("The system supports up to %1 screens!"), {std::to_string(kMaxScreens)}));
    if (!record.is_object())
        return fail(tr("A screen record must be a JSON object."));

    // The document first, so that the screen list never names a file that
    // is not there.
    const fs::path path = project.unusedProgramDocumentPath(readInt(record, "Com_address"));
    Json document = newProgramDocument(project.creationContext(), record);
    if (const std::string error = platform::saveFileAtomically(path, dumpDocument(document)); !error.empty())
        return fail(error);
    record["Screen_ProjectName"] = platform::nativePathToStored(path);
    const int screen = project.appendScreen(std::move(record), std::move(document));
    // If the list cannot be saved, the new screen is detached again and its file removed. A failed
    // removal is ignored through ec, and the list's error is reported.
    if (const std::string error = project.saveScreenList(); !error.empty()) {
        project.takeScreen(screen);
        std::error_code ec;
        fs::remove(path, ec);
        return fail(error);
    }
    return screen;
}

// Linear search by AbsoluteIndex; gives the position of the first match, or -1.
int findGroup(const Project& project, int absoluteIndex)
{
    const Json& groups = project.groups();
    for (size_t i = 0; i < groups.size(); ++i)
        if (readInt(groups[i], "AbsoluteIndex") == absoluteIndex)
            return static_cast<int>(i);
    return -1;
}

Result<int> addGroup(Project& project, int parentIndex)
{
    int level = 0;
    // A parent index of 0 means top level, at level 0. Any other parent must exist, and the child
    // sits one level deeper, so levels stay within 0 to 255.
    if (parentIndex != 0) {
        const int parent = findGroup(project, parentIndex);
        if (parent < 0)
            return fail(formatText(tr("There is no group %1."), {std::to_string(parentIndex)}));
        level = readInt(project.groups()[static_cast<size_t>(parent)], "Level") + 1;
        if (level > 255)
            return fail(tr("Groups nest at most 256 levels deep."));
    }
    // A missing group list is created empty, but a present list that is not an array is refused
    // rather than overwritten.
    if (!project.screenListDocument().contains("GroupScreenList")
        || !project.screenListDocument()["GroupScreenList"].is_array()) {
        if (project.screenListDocument().contains("GroupScreenList"))
            return fail(tr("\"GroupScreenList\" is not an array; the screens are shown without groups."));
        project.screenListDocument()["GroupScreenList"] = Json::array();
    }
    Json before = project.screenListDocument();
    const int index = allocateGroupIndex(project.groups());
    project.groups().push_back(newGroupRecord(level, index, parentIndex, index));
    if (Status saved = saveScreenListOr(project, std::move(before)); !saved)
        return fail(saved.error());
    return index;
}

Status renameGroup(Project& project, int absoluteIndex, const std::string& text)
{
    const int at = findGroup(project, absoluteIndex);
    if (at < 0)
        return fail(formatText(tr("There is no group %1."), {std::to_string(absoluteIndex)}));
    Json before = project.screenListDocument();
    project.groups()[static_cast<size_t>(at)]["Text"] = cutCharacters(text, kMaxGroupNameLength);
    return saveScreenListOr(project, std::move(before));
}

// An unknown group gives empty contents. Groups are collected after their subgroups, so the
// requested group comes last. Screens are listed in ascending position, which removeAndSave relies
// on.
GroupContents groupContents(const Project& project, int absoluteIndex)
{
    GroupContents contents;
    if (findGroup(project, absoluteIndex) < 0)
        return contents;
    // Depth first, each group once even when the records loop.
    std::set<int> seen;
    const std::function<void(int)> visit = [&](int group) {
        // Guards against ParentIndex loops: if groups A and B name each other as parent, each is
        // visited once.
        if (!seen.insert(group).second)
            return;
        for (const Json& g : project.groups())
            if (readInt(g, "ParentIndex") == group && readInt(g, "AbsoluteIndex") != 0)
                visit(readInt(g, "AbsoluteIndex"));
        contents.groups.push_back(group);
    };
    visit(absoluteIndex);
    const Json& screens = project.screens();
    for (size_t i = 0; i < screens.size(); ++i)
        if (seen.count(readInt(screens[i], "ParentIndex")))
            contents.screens.push_back(static_cast<int>(i));
    return contents;
}

namespace {

// Takes the screens (positions, ascending) and groups out and saves; puts
// everything back when the save fails.
Status removeAndSave(Project& project, const std::vector<int>& screens, const std::vector<int>& groups)
{
    const Json groupsBefore = project.groups();
    std::vector<std::pair<int, Project::DetachedScreen>> taken;
    for (auto it = screens.rbegin(); it != screens.rend(); ++it)
        taken.emplace_back(*it, project.takeScreen(*it));
    Json& list = project.groups();
    // Walks backwards so that erasing an entry does not shift the entries still to be checked.
    for (size_t i = list.size(); i-- > 0;)
        if (std::find(groups.begin(), groups.end(), readInt(list[i], "AbsoluteIndex")) != groups.end())
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    if (const std::string error = project.saveScreenList(); !error.empty()) {
        project.groups() = groupsBefore;
        for (auto it = taken.rbegin(); it != taken.rend(); ++it)
            project.putScreen(it->first, std::move(it->second));
        return fail(error);
    }
    return {};
}

} // namespace

Status deleteScreen(Project& project, int screen)
{
    if (!validScreen(project, screen))
        return noScreen(screen);
    // At least one screen must always remain.
    if (project.screenCount() == 1)
        return fail(tr("The only screen cannot be deleted."));
    if (Status idle = refuseWhileBusy(project, screen); !idle)
        return idle;
    return removeAndSave(project, {screen}, {});
}

Status deleteGroup(Project& project, int absoluteIndex)
{
    if (findGroup(project, absoluteIndex) < 0)
        return fail(formatText(tr("There is no group %1."), {std::to_string(absoluteIndex)}));
    const GroupContents contents = groupContents(project, absoluteIndex);
    // Refused only when the group's screens are every screen in the project; groups with no
    // screens can always go.
    if (!contents.screens.empty() && static_cast<int>(contents.screens.size()) == project.screenCount())
        return fail(tr("The group holds every screen; at least one screen must remain."));
    if (!contents.screens.empty())
        if (Status idle = refuseWhileBusy(project, contents.screens.front()); !idle)
            return idle;
    return removeAndSave(project, contents.screens, contents.groups);
}

Status setScanSelection(Project& project, int screen, int scanStyle, int scanData)
{
    if (!validScreen(project, screen))
        return noScreen(screen);
    Json before = project.screenListDocument();
    Json& r = project.screens()[static_cast<size_t>(screen)];
    r["Screen_scanstyle"] = scanStyle;
    r["Screen_scandata"] = scanData;
    return saveScreenListOr(project, std::move(before));
}

// For each screen with a readable program document, compares the geometry in the record (now_)
// with the document's (was). If the panel grew, the document takes the new geometry. If it shrank
// or changed controller, fitsNow may adapt a copy. Failing that, the file is renamed aside and the
// record's document name cleared. Returns the documents set aside.
Result<std::vector<SetAsideDocument>> followPanelChanges(Project& project, const QDateTime& now,
                                                         const std::function<bool(int, Json&)>& fitsNow)
{
    // Keeps a document as it was before this call, so undo can write it back.
    struct Grown {
        int screen;
        Json before;
    };
    std::vector<Grown> grown;
    std::vector<SetAsideDocument> aside;
    const Json listBefore = project.screenListDocument();

    // Puts back what was done so far: documents, files, names.
    const auto undo = [&](std::string error) -> Error {
        for (const SetAsideDocument& moved : aside) {
            std::error_code ec;
            fs::rename(moved.to, moved.from, ec);
            if (ec)
                error += "\n" + formatText(tr("%1 could not be moved back to %2: %3"),
                                           {moved.to.string(), moved.from.string(), ec.message()});
        }
        for (Grown& g : grown) {
            *project.programDocument(g.screen) = std::move(g.before);
            if (const std::string again = project.saveProgramDocument(g.screen); !again.empty())
                error += "\n" + again;
        }
        project.screenListDocument() = listBefore;
        return fail(error);
    };

    for (int s = 0; s < project.screenCount(); ++s) {
        const fs::path path = project.programDocumentPath(s);
        std::error_code ec;
        if (path.empty() || !fs::is_regular_file(path, ec))
            continue;
        Json* document = project.programDocument(s);
        if (!document)
            continue; // unreadable at load: left for the operator, never touched
        const Json& record = project.screens()[static_cast<size_t>(s)];
        const DisplayGeometry now_ = displayGeometry(record);
        const DisplayGeometry was = displayGeometry(*document);
        // Growth needs the same controller and no fewer colours: 64x32 to 128x32 with equal
        // colours and controller counts as grown, while fewer colours never does.
        const bool sameKind = now_.colors >= was.colors && now_.controllerCode == was.controllerCode;
        const bool grew = sameKind && now_.width >= was.width && now_.height >= was.height;
        // Equal in all three means nothing changed, so the document is left alone.
        if (grew && now_.width == was.width && now_.height == was.height && now_.colors == was.colors)
            continue;
        // An empty fitsNow skips adaptation, so a shrunken panel leads straight to setting the
        // file aside.
        if (!grew && fitsNow) {
            // The programs follow a smaller panel or another controller when
            // the caller finds they fit it, as they are or as it fitted them.
            Json candidate = *document;
            // fitsNow works on a copy, so a rejection leaves the loaded document untouched.
            if (fitsNow(s, candidate)) {
                grown.push_back({s, *document});
                *document = std::move(candidate);
            }
        }
        // A grown entry for s can only have been added in this iteration, which is how an accepted
        // adaptation is recognised.
        if (grew || (!grown.empty() && grown.back().screen == s)) {
            if (grew)
                grown.push_back({s, *document});
            (*document)["Screen_Width"] = now_.width;
            (*document)["Screen_Height"] = now_.height;
            (*document)["Screen_color"] = now_.colors;
            (*document)["Screen_control"] = now_.controllerCode;
            // The failing screen is reverted here and its entry popped, so undo restores only
            // earlier screens.
            if (const std::string error = project.saveProgramDocument(s); !error.empty()) {
                *document = grown.back().before;
                grown.pop_back();
                return undo(error);
            }
            continue;
        }
        // The programs were laid out for a larger panel or another
        // controller: they cannot be sent as they are, but they are the
        // operator's work. The file goes aside under a name that says when
        // and for which panel.
        const std::string stem = path.stem().string() + "-" + dateStamp(now) + "-" + std::to_string(was.width) + "x"
            + std::to_string(was.height);
        fs::path target = path.parent_path() / (stem + path.extension().string());
        // Tries _2, _3 and so on up to _999 while the name is taken.
        for (int n = 2; fs::exists(target, ec) && n < 1000; ++n)
            target = path.parent_path() / (stem + "_" + std::to_string(n) + path.extension().string());
        fs::rename(path, target, ec);
        if (ec)
            return undo(formatText(tr("%1 could not be moved to %2: %3"), {path.string(), target.string(), ec.message()}));
        aside.push_back({s, readString(record, "Screen_name"), path, target, was});
        // Cleared so the saved list no longer names the moved file.
        project.screens()[static_cast<size_t>(s)]["Screen_ProjectName"] = "";
    }
    // The list is saved once, after all screens; on failure every rename and document change so
    // far is undone.
    if (const std::string error = project.saveScreenList(); !error.empty())
        return undo(error);
    // Documents are released only after the list has saved, so undo can still reach them up to
    // that point.
    for (const SetAsideDocument& moved : aside)
        project.releaseProgramDocument(moved.screen,
                                       formatText(tr("Its programs were moved to %1."), {moved.to.string()}));
    return aside;
}

} // namespace lv::doc
