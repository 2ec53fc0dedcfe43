/*
 * Manages which file holds each screen's program document, whether made new, opened from disk or
 * saved under another name. Every target path is first classified against the screen records: the
 * screen's own file, another screen's file, some other existing file, or a free name. The class
 * decides whether the file is written over, refused, or replaced by a free name in projectlist/.
 * Each operation ends in useWrittenDocument, which writes the bytes, points the screen record at
 * the file and saves the screen list. Only then does it hand the document to the project, and it
 * puts the old name back if the list cannot be saved.
 */
#include "document/programfiles.h"

#include "document/templates.h"
#include "i18n/translate.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace lv::doc {

namespace {

// When both paths exist, fs::equivalent compares the files themselves, so a link and its target
// match. Otherwise the weakly canonical, normalised spellings are compared, which also lets a file
// not yet written match a path written another way.
bool sameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec))
        return true;
    return fs::weakly_canonical(a, ec).lexically_normal() == fs::weakly_canonical(b, ec).lexically_normal();
}

// A screen whose record names no file is passed over, so an empty name never counts as another
// screen using `file`.
bool usedByOtherScreen(const Project& project, int screen, const fs::path& file)
{
    for (int other = 0; other < project.screenCount(); ++other)
        if (other != screen && !readString(project.screens()[static_cast<size_t>(other)], "Screen_ProjectName").empty()
            && sameFile(project.programDocumentPath(other), file))
            return true;
    return false;
}

// The refusal given for a screen index outside the screen list.
Status noScreen(int screen)
{
    return fail(formatText(tr("There is no screen %1."), {std::to_string(screen)}));
}

// A file in projectlist/ named after the screen's address that neither exists
// nor is named by a screen.
fs::path freeDocumentPath(const Project& project, int screen)
{
    // Candidates run KVLED<address>.pj, then KVLED<address>_2.pj, _3 and so on. For address 5,
    // with KVLED5.pj taken and KVLED5_2.pj free, the result is KVLED5_2.pj.
    const int address = readInt(project.screens()[static_cast<size_t>(screen)], "Com_address");
    fs::path path = project.defaultProgramDocumentPath(address);
    for (int n = 2; n < 100000; ++n) {
        std::error_code ec;
        // The screen's own current file classifies as ScreensOwn, not Free, so it is passed over
        // like any other file in use.
        const ProgramFileTarget target = classifyProgramFile(project, screen, path);
        if (target == ProgramFileTarget::Free && !fs::exists(path, ec))
            break;
        path = project.folder().projectList / ("KVLED" + std::to_string(address) + "_" + std::to_string(n) + ".pj");
    }
    return path;
}

// Writes the document to `file`, then names it in the screen record and saves
// the screen list; when that save fails the screen keeps its old file.
// `onDisk`: the file holds the document already, as these bytes.
Status useWrittenDocument(Project& project, int screen, const fs::path& file, Json document,
                          const std::string* onDisk = nullptr)
{
    // With `onDisk` nothing is written, and those same bytes become the stamp the project later
    // compares the file against.
    const std::string bytes = onDisk ? *onDisk : dumpDocument(document);
    if (!onDisk)
        if (std::string error = platform::saveFileAtomically(file, bytes); !error.empty())
            return fail(error);
    Json& record = project.screens()[static_cast<size_t>(screen)];
    const std::string before = readString(record, "Screen_ProjectName");
    record["Screen_ProjectName"] = platform::nativePathToStored(file);
    // The record names the new file only while the list is saved; if the save fails, the old name
    // is put back and the project's document stays as it was.
    if (std::string error = project.saveScreenList(); !error.empty()) {
        record["Screen_ProjectName"] = before;
        return fail(error);
    }
    // Adopting comes last, after the screen list names `file`, because the project stamps the path
    // the record now names.
    project.adoptProgramDocument(screen, std::move(document), bytes);
    return {};
}

} // namespace

// The order of the tests matters: a file that is this screen's and also another screen's counts as
// ScreensOwn. An error while asking whether the file exists counts as Exists, never Free.
ProgramFileTarget classifyProgramFile(const Project& project, int screen, const fs::path& file)
{
    if (screen >= 0 && screen < project.screenCount() && sameFile(project.programDocumentPath(screen), file))
        return ProgramFileTarget::ScreensOwn;
    if (usedByOtherScreen(project, screen, file))
        return ProgramFileTarget::OtherScreens;
    std::error_code ec;
    return fs::exists(file, ec) || ec ? ProgramFileTarget::Exists : ProgramFileTarget::Free;
}

// The default file is written whenever it is this screen's own, free, or an existing file that no
// screen names.
Status newProgramFile(Project& project, int screen)
{
    if (screen < 0 || screen >= project.screenCount())
        return noScreen(screen);
    const Json& record = project.screens()[static_cast<size_t>(screen)];
    fs::path file = project.defaultProgramDocumentPath(readInt(record, "Com_address"));
    // The screen's own default file is replaced; another screen's never.
    if (classifyProgramFile(project, screen, file) == ProgramFileTarget::OtherScreens)
        file = freeDocumentPath(project, screen);
    return useWrittenDocument(project, screen, file, newProgramDocument(project.creationContext(), record));
}

namespace {

// `text` receives the exact bytes read, so openProgramFile can use the file as it is without
// serialising it again. The document must be an object holding a "Project" array whose elements
// are all objects. For example, a number at Project[2] is refused with that position in the
// message.
Result<Json> readProgramText(const fs::path& file, std::string& text)
{
    std::string error;
    if (!platform::readWholeFile(file, text, error))
        return fail(error);
    ParseResult parsed = parseDocument(text);
    if (parsed.outOfMemory)
        return fail(platform::tooLargeText(file, text.size(), platform::kMaxDocumentBytes));
    if (!parsed.ok)
        return fail(formatText(tr("%1 cannot be opened: %2"), {file.string(), parsed.error}));
    const Json* programs = parsed.value.is_object() ? readArray(parsed.value, "Project") : nullptr;
    if (!programs)
        return fail(formatText(tr("%1 cannot be opened: %2"), {file.string(), tr("It has no \"Project\" array.")}));
    for (size_t p = 0; p < programs->size(); ++p)
        if (!(*programs)[p].is_object())
            return fail(formatText(tr("%1 cannot be opened: %2"),
                                   {file.string(), formatText(tr("Project[%1] is not a program."), {std::to_string(p)})}));
    return std::move(parsed.value);
}

} // namespace

// Runs the same checks as openProgramFile, but without a screen and without keeping the bytes.
Result<Json> readProgramFile(const fs::path& file)
{
    std::string text;
    return readProgramText(file, text);
}

// Width, height and colour are each compared. A screen 128 wide with a document 256 wide is
// refused, while a document smaller in every key is accepted.
std::string programFileFitRefusal(const Json& screen, const Json& document)
{
    for (const char* key : {"Screen_Width", "Screen_Height", "Screen_color"})
        if (readInt(screen, key) < readInt(document, key))
            return tr("To open the file size is larger than the current screen size, please select it again!");
    return {};
}

// The file is read and its fit checked before anything about the screen changes, so a refused file
// leaves the project untouched.
Result<OpenedProgramFile> openProgramFile(Project& project, int screen, const fs::path& file)
{
    if (screen < 0 || screen >= project.screenCount())
        return fail(noScreen(screen).error());
    std::string text;
    Result<Json> document = readProgramText(file, text);
    if (!document)
        return fail(document.error());
    if (std::string refusal = programFileFitRefusal(project.screens()[static_cast<size_t>(screen)], *document);
        !refusal.empty())
        return fail(refusal);
    OpenedProgramFile opened{file, false};
    // Another screen's file is never taken over: its content is written to a free name instead,
    // serialised again because `onDisk` is null for a copy.
    if (classifyProgramFile(project, screen, file) == ProgramFileTarget::OtherScreens) {
        opened.file = freeDocumentPath(project, screen);
        opened.copied = true;
    }
    // Used in place as it is (only a copy is written).
    if (Status used = useWrittenDocument(project, screen, opened.file, std::move(*document), opened.copied ? nullptr : &text);
        !used)
        return fail(used.error());
    return opened;
}

// Saving needs the screen's document in memory, and reading it may build it from its pending scan
// first.
Status saveProgramFileAs(Project& project, int screen, const fs::path& file, bool overwrite)
{
    if (screen < 0 || screen >= project.screenCount())
        return noScreen(screen);
    const Json* document = project.programDocument(screen);
    if (!document)
        return fail(formatText(tr("The program document of screen \"%1\" cannot be read, so it cannot be changed: %2"),
                               {readString(project.screens()[static_cast<size_t>(screen)], "Screen_name"),
                                project.programDocumentProblem(screen)}));
    // Another screen's file is always refused; any other existing file is written over only when
    // `overwrite` is set; the screen's own file and a free name are written.
    switch (classifyProgramFile(project, screen, file)) {
    case ProgramFileTarget::OtherScreens:
        return fail(formatText(tr("%1 is the program document of another screen; it is not written over. Choose "
                                  "another name."),
                               {file.string()}));
    case ProgramFileTarget::Exists:
        if (!overwrite)
            return fail(formatText(tr("%1 exists already."), {file.string()}));
        break;
    case ProgramFileTarget::ScreensOwn:
    case ProgramFileTarget::Free:
        break;
    }
    return useWrittenDocument(project, screen, file, *document);
}

} // namespace lv::doc
