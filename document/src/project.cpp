/*
 * Holds a program folder's screen list, each screen's program document, the shared program
 * document, and the tree that shows them. ReadDeviceSP first completes or reports an interrupted
 * change of several documents. It then reads or creates the screen list, adds group and screen
 * nodes, and finds each screen's program document. Those documents are scanned on worker threads,
 * repairs are saved, and the flat node list is put together as a tree. A scanned document is kept
 * pending and built as JSON by materialize when first used, applying the removals and renames the
 * load decided. Saves compare disk stamps to notice other programs' changes, and saveTogether
 * writes several files behind a journal that finishPendingChange completes at a later load.
 */
#include "document/project.h"

#include "platform/codepage.h"

#include "document/identifiers.h"
#include "i18n/translate.h"
#include "programscan.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <thread>
#include <span>
#include <system_error>

namespace fs = std::filesystem;

namespace lv::doc {

namespace {

// The fallback screens() and groups() return when the screen list has no such array.
const Json kEmptyArray = Json::array();

enum class Expect { Number, Boolean, Text, Array };

// A number and a boolean each accept the other, so for those keys only text, arrays, objects and
// null are reported.
bool matches(const Json& value, Expect expect)
{
    switch (expect) {
    case Expect::Number:
    case Expect::Boolean:
        return value.is_number() || value.is_boolean();
    case Expect::Text:
        return value.is_string();
    case Expect::Array:
        return value.is_array();
    }
    return false;
}

// One key of a record and the kind of value it must hold; checkKeys reports a mismatch.
struct KeyType {
    const char* key;
    Expect expect;
};

// The keys the loader itself reads; the rest are read, with the same defaults,
// by the pages and senders that use them.
constexpr KeyType kScreenKeys[] = {
    {"Screen_src", Expect::Text},          {"Screen_SelectStatus", Expect::Boolean},
    {"ParentIndex", Expect::Number},       {"Screen_name", Expect::Text},
    {"Screen_ProjectName", Expect::Text},  {"Screen_SendMode", Expect::Number},
    {"Com_address", Expect::Number},       {"Gprs_id", Expect::Text},
    {"Net_ServerMode", Expect::Number},    {"Network_ID", Expect::Text},
};
// The group keys buildGroups reads: Level orders the groups, AbsoluteIndex identifies them, and
// ParentIndex names the parent.
constexpr KeyType kGroupKeys[] = {
    {"Level", Expect::Number}, {"AbsoluteIndex", Expect::Number}, {"ParentIndex", Expect::Number},
    {"Text", Expect::Text},    {"Grp_SelectStatus", Expect::Boolean},
};
// For example, position("ScreenList", 3) gives "ScreenList[3]".
std::string position(const char* array, size_t index)
{
    return std::string(array) + "[" + std::to_string(index) + "]";
}

} // namespace

std::string LoadIssue::text() const
{
    // A failed save names its file itself.
    return saveFailed ? message : file.string() + ": " + message;
}

Project::Project(platform::ProgramFolder folder)
    : m_folder(std::move(folder))
{
}

// Each call takes a copy of the stored context with `now` filled in. A set clock gives that time;
// without one, the current date and time is used.
CreationContext Project::creationContext() const
{
    CreationContext context = m_context;
    context.now = m_clock ? m_clock() : QDateTime::currentDateTime();
    return context;
}

// For example, address 3 gives projectlist/KVLED3.pj. Nothing is checked on disk.
fs::path Project::defaultProgramDocumentPath(int comAddress) const
{
    return m_folder.projectList / ("KVLED" + std::to_string(comAddress) + ".pj");
}

Json& Project::screens()
{
    Json* array = readArray(m_screenList, "ScreenList");
    return array ? *array : const_cast<Json&>(kEmptyArray);
}

const Json& Project::screens() const
{
    const Json* array = readArray(m_screenList, "ScreenList");
    return array ? *array : kEmptyArray;
}

Json& Project::groups()
{
    Json* array = readArray(m_screenList, "GroupScreenList");
    return array ? *array : const_cast<Json&>(kEmptyArray);
}

const Json& Project::groups() const
{
    const Json* array = readArray(m_screenList, "GroupScreenList");
    return array ? *array : kEmptyArray;
}

// The first call for a screen builds its pending scan into JSON. The result is null for an index
// out of range or a document that cannot be built, and programDocumentProblem then says why.
Json* Project::programDocument(int screen)
{
    if (screen < 0 || screen >= screenCount() || !materialize(screen))
        return nullptr;
    return &*m_screenDocs[static_cast<size_t>(screen)].document;
}

// The const overload may still build the document, which changes the slot; that is why the
// constness is cast away.
const Json* Project::programDocument(int screen) const
{
    return const_cast<Project*>(this)->programDocument(screen);
}

Json* Project::programs(int screen)
{
    Json* document = programDocument(screen);
    return document ? readArray(*document, "Project") : nullptr;
}

const Json* Project::programs(int screen) const
{
    return const_cast<Project*>(this)->programs(screen);
}

// Unlike programs(), this never builds a pending document: a screen whose document is still only
// scanned gives null.
const Json* Project::programsIfBuilt(int screen) const
{
    if (screen < 0 || screen >= screenCount())
        return nullptr;
    const ScreenDocument& slot = m_screenDocs[static_cast<size_t>(screen)];
    return slot.document ? readArray(*slot.document, "Project") : nullptr;
}

std::string Project::programDocumentProblem(int screen) const
{
    if (screen < 0 || screen >= screenCount())
        return {};
    return m_screenDocs[static_cast<size_t>(screen)].problem;
}

// A linear search that returns the first screen with that Screen_src, or -1 when there is none.
int Project::findScreenIndex(std::string_view screenSrc) const
{
    const Json& list = screens();
    for (size_t i = 0; i < list.size(); ++i)
        if (readString(list[i], "Screen_src") == screenSrc)
            return static_cast<int>(i);
    return -1;
}

// An empty stored name gives an empty path. The Windows forms C:\... and \\server\... are taken as
// absolute on every system, and anything relative is resolved under projectlist/. For example,
// "KVLED1.pj" becomes projectlist/KVLED1.pj.
fs::path programDocumentFile(const platform::ProgramFolder& folder, std::string_view stored)
{
    if (stored.empty())
        return {};
    // C:\Led\... and \\server\... name a Windows disk, on whichever system the folder is opened.
    const bool windowsAbsolute = (stored.size() >= 3 && std::isalpha(static_cast<unsigned char>(stored[0]))
                                  && stored[1] == ':' && (stored[2] == '\\' || stored[2] == '/'))
        || stored.starts_with("\\\\");
    const fs::path path = platform::storedPathToNative(stored);
    if (windowsAbsolute || path.is_absolute())
        return path;
    return folder.projectList / path;
}

// Gives the name of the folder directly holding the file, with either separator.
// "C:\Led\projectlist\KVLED1.pj" gives "projectlist", while "KVLED1.pj" gives "".
std::string storedParentFolder(std::string_view stored)
{
    const auto cut = stored.find_last_of("\\/");
    if (cut == std::string_view::npos)
        return {};
    const std::string_view folder = stored.substr(0, cut);
    const auto start = folder.find_last_of("\\/");
    return std::string(start == std::string_view::npos ? folder : folder.substr(start + 1));
}

// Uses the same resolution as programDocumentFile on the record's Screen_ProjectName, so a record
// that names no file gives an empty path.
fs::path Project::programDocumentPath(int screen) const
{
    if (screen < 0 || screen >= static_cast<int>(screens().size()))
        return {};
    return programDocumentFile(m_folder, readString(screens()[static_cast<size_t>(screen)], "Screen_ProjectName"));
}

void Project::note(const fs::path& file, std::string message)
{
    m_issues.push_back({LoadIssue::Severity::Info, file, std::move(message)});
}

// The flag lets text() leave out the file prefix and lets loadSaveFailed find this kind of issue
// among the others.
void Project::failedSave(const fs::path& file, std::string message)
{
    LoadIssue issue{LoadIssue::Severity::Error, file, std::move(message)};
    issue.saveFailed = true;
    m_issues.push_back(std::move(issue));
}

bool Project::loadSaveFailed() const
{
    return std::any_of(m_issues.begin(), m_issues.end(), [](const LoadIssue& issue) { return issue.saveFailed; });
}

void Project::warn(const fs::path& file, std::string message)
{
    m_issues.push_back({LoadIssue::Severity::Warning, file, std::move(message)});
}

void Project::fail(const fs::path& file, std::string message)
{
    m_issues.push_back({LoadIssue::Severity::Error, file, std::move(message)});
}

bool Project::storedFileExists(const std::string& stored)
{
    // Keyed by the stored text, so a file named in a thousand areas costs one
    // look-up and no path conversion after the first.
    const auto it = m_storedExistsCache.find(stored);
    if (it != m_storedExistsCache.end())
        return it->second;
    const bool exists = fileExists(platform::storedPathToNative(stored));
    m_storedExistsCache.emplace(stored, exists);
    return exists;
}

// An error from the file system counts as absent, and that answer is cached too. Entries are set
// to true or false directly after a document is created or removed, so the cache follows this
// process's own writes.
bool Project::fileExists(const fs::path& path)
{
    // Areas often share files (a logo on every program), so each path is asked
    // of the file system once per load.
    // Whatever is there counts: a folder or a device in a file's place is not
    // a file that went away, and is refused by name when the area is compiled
    // rather than dropped from the area without a word.
    const auto [it, inserted] = m_existsCache.try_emplace(path.string(), false);
    if (inserted) {
        std::error_code ec;
        it->second = fs::exists(path, ec);
    }
    return it->second;
}

// Leaves m_issues alone, so what the first pass of ReadDeviceSP reported, such as a created screen
// list, is still there after the second pass clears everything else.
void Project::clear()
{
    m_loaded = false;
    m_screenListBroken = false;
    m_screenList = Json::object();
    m_screenDocs.clear();
    m_shared.reset();
    m_sharedBroken = false;
    m_sendItems.clear();
    m_tree.clear();
    m_flat.clear();
    m_groupNodes.clear();
    m_existsCache.clear();
    m_storedExistsCache.clear();
    m_screenListRepaired = false;
    m_created.clear();
}

// A missing key is not reported, because its readers use a default. Only a key that is present
// with the wrong kind of value is reported, naming the value it reads as.
static void checkKeys(const Json& record, std::span<const KeyType> keys, const std::string& where,
                      const std::function<void(std::string)>& report)
{
    for (const KeyType& k : keys) {
        const auto it = record.find(k.key);
        if (it != record.end() && !matches(*it, k.expect))
            report(formatText(tr("%1: \"%2\" holds a value of the wrong type; it reads as %3."),
                              {where, k.key, k.expect == Expect::Text ? "\"\"" : "0"}));
    }
}

namespace {

// `list` holds entries separated by CR or LF, and `id` must equal one entry exactly. With list
// "A12\r\nB7", "B7" matches but "B" does not. An empty id never matches, even though an empty
// entry exists between CR and LF.
bool wholeEntry(const std::string& list, const std::string& id)
{
    if (id.empty())
        return false;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = list.size();
        if (list.compare(start, end - start, id) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// Mode 0 always shows online. Mode 1 shows online when the Gprs_id, in the ANSI code page, is an
// entry of the GPRS list. Mode 2 checks Network_ID the same way only for server mode 1 and
// otherwise shows online. Any other mode shows offline.
int screenImage(const Json& screen, const OnlineLists& online)
{
    switch (readInt(screen, "Screen_SendMode")) {
    case 0:
        return ImageScreenOnline;
    case 1:
        return wholeEntry(online.gprs, platform::utf8ToAnsi(readString(screen, "Gprs_id"))) ? ImageScreenOnline
                                                                                            : ImageScreenOffline;
    case 2:
        if (readInt(screen, "Net_ServerMode") == 1)
            return wholeEntry(online.network, platform::utf8ToAnsi(readString(screen, "Network_ID")))
                ? ImageScreenOnline
                : ImageScreenOffline;
        return ImageScreenOnline;
    default:
        return ImageScreenOffline;
    }
}

// The first pass may create a default screen list and then loops to read it back. A second pass
// that still finds no file gives up instead of creating it again.
bool Project::ReadDeviceSP(const OnlineLists& online)
{
    m_issues.clear();
    // A job still running keeps its send item: a reload (after the screen
    // parameters dialog, for instance) must not make its screen look idle.
    std::vector<tagSendThread> running;
    for (const tagSendThread& item : m_sendItems)
        running.push_back(item);
    finishPendingChange();
    // Running items are copied out before clear() empties m_sendItems.
    for (int pass = 0; pass < 2; ++pass) {
        clear();
        std::error_code ec;
        const bool exists = fs::exists(screenListPath(), ec);
        // An error here marks the list broken, so saveScreenList refuses to write over whatever is
        // at that path.
        if (ec) {
            m_screenListBroken = true;
            fail(screenListPath(), ec.message());
            return false;
        }
        if (!exists) {
            if (pass == 1) {
                fail(screenListPath(), tr("It was created but cannot be found again; check the folder's permissions."));
                return false;
            }
            if (!createDefaultScreenList())
                return false;
            continue;
        }
        if (!loadScreenList())
            return false;
        buildGroups();
        loadScreens(online);
        saveLoadRepairs();
        break;
    }
    // A running item comes back only when its position holds the same screen again. A screen moved
    // or removed in between takes a fresh, idle item.
    for (std::size_t i = 0; i < running.size() && i < m_sendItems.size(); ++i)
        if (running[i].thread.load() && running[i].screenSrc == m_sendItems[i].screenSrc)
            m_sendItems[i] = running[i];
    // The shared document is loaded after the screens and only on success. Its own failures are
    // reported but do not fail the load.
    loadSharedDocument();
    assembleTree();
    m_loaded = true;
    return true;
}

bool Project::createDefaultScreenList()
{
    const CreationContext context = creationContext();
    m_screenList = newScreenListDocument(context);
    screens().push_back(newScreenRecord(context, 1));
    // The slot must exist before createProgramDocument, which writes into m_screenDocs[0].
    m_screenDocs.resize(1);
    // The program document first, so that the screen list never names a file
    // that is not there; without a screen list the document is taken away again.
    if (!createProgramDocument(0, screens()[0]))
        return false;
    // Without a saved screen list the new document would be a file nobody names, so it is removed
    // again.
    if (const std::string error = saveScreenList(); !error.empty()) {
        failedSave(screenListPath(), error);
        undoCreatedDocuments(error);
        return false;
    }
    note(screenListPath(), tr("There was no screen list: it was created with one screen."));
    return true;
}

// Every failure marks the list broken before returning, so no later save writes over a file that
// could not be understood.
bool Project::loadScreenList()
{
    const fs::path path = screenListPath();
    std::string text, error;
    if (!platform::readWholeFile(path, text, error)) {
        m_screenListBroken = true;
        fail(path, error);
        return false;
    }
    ParseResult parsed = parseDocument(text);
    if (parsed.outOfMemory) {
        m_screenListBroken = true;
        fail(path, platform::tooLargeText(path, text.size(), platform::kMaxDocumentBytes));
        return false;
    }
    if (!parsed.ok) {
        m_screenListBroken = true;
        fail(path, formatText(tr("It is not valid JSON (%1). It was left as it is: repair it, or move it away to "
                                 "start with a new screen list."),
                              {parsed.error}));
        return false;
    }
    if (!parsed.value.is_object() || !readArray(parsed.value, "ScreenList")) {
        m_screenListBroken = true;
        fail(path, tr("It has no \"ScreenList\" array, so it is not a screen list. It was left as it is: repair it, "
                      "or move it away to start with a new screen list."));
        return false;
    }
    m_screenList = std::move(parsed.value);
    // A missing GroupScreenList gets an empty array. One that is present but not an array is
    // warned about and left as it is, and groups() then shows no groups.
    if (!readArray(m_screenList, "GroupScreenList")) {
        if (m_screenList.contains("GroupScreenList"))
            warn(path, tr("\"GroupScreenList\" is not an array; the screens are shown without groups."));
        else
            m_screenList["GroupScreenList"] = Json::array();
    }

    // Records that are not objects cannot be shown or edited; they go, and say so.
    for (const char* arrayKey : {"ScreenList", "GroupScreenList"}) {
        Json* array = readArray(m_screenList, arrayKey);
        if (!array)
            continue;
        // Walking from the end lets each record be erased without moving those still to be
        // checked, and each warning names its position as read from the file.
        for (size_t i = array->size(); i-- > 0;) {
            if (!(*array)[i].is_object()) {
                warn(path, formatText(tr("%1 is not a record; it is left out and dropped when the screen list is saved."),
                                      {position(arrayKey, i)}));
                array->erase(array->begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    return true;
}

// Nodes are kept flat as pairs of node and parent index, and the returned index is what children
// pass as their parent. assembleTree links them up at the end of the load.
int Project::addNode(TreeNode node, int parent)
{
    m_flat.emplace_back(std::move(node), parent);
    return static_cast<int>(m_flat.size()) - 1;
}

// Searches the groups added so far; with a repeated AbsoluteIndex, the first of them wins.
int Project::findGroupNode(int absoluteIndex) const
{
    for (int node : m_groupNodes)
        if (m_flat[static_cast<size_t>(node)].first.absoluteIndex == absoluteIndex)
            return node;
    return -1;
}

void Project::buildGroups()
{
    const Json& list = groups();
    const fs::path path = screenListPath();
    for (size_t i = 0; i < list.size(); ++i)
        checkKeys(list[i], kGroupKeys, position("GroupScreenList", i), [&](std::string m) { warn(path, std::move(m)); });

    // Groups are added level by level from 0, so a parent at a lower level is always added before
    // its children. The loop stops at the first level with no group, or after 255.
    std::vector<bool> shown(list.size(), false);
    int level = 0;
    for (; level <= 255; ++level) {
        bool any = false;
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& group = list[i];
            if (readInt(group, "Level") != level)
                continue;
            any = true;
            shown[i] = true;
            int parent = -1;
            // A level-0 group is always at the top, whatever its ParentIndex says.
            if (level > 0) {
                parent = findGroupNode(readInt(group, "ParentIndex"));
                if (parent < 0)
                    warn(path, formatText(tr("%1 \"%2\" names a parent group that does not exist; it is shown at the top."),
                                          {position("GroupScreenList", i), readString(group, "Text")}));
            }
            TreeNode node;
            node.kind = TreeNode::Kind::Group;
            node.text = readString(group, "Text");
            node.image = ImageGroup;
            node.checked = readBool(group, "Grp_SelectStatus");
            node.absoluteIndex = readInt(group, "AbsoluteIndex");
            m_groupNodes.push_back(addNode(std::move(node), parent));
        }
        if (!any)
            break;
    }
    // `level` is now the first empty level. With groups at levels 0, 1 and 3, it is 2, so each
    // level-3 group is reported as having no group at level 2 and is not shown.
    for (size_t i = 0; i < list.size(); ++i)
        if (!shown[i])
            warn(path, formatText(tr("%1 \"%2\" has level %3 but there is no group at level %4; it is not shown."),
                                  {position("GroupScreenList", i), readString(list[i], "Text"),
                                   std::to_string(readInt(list[i], "Level")), std::to_string(level)}));
}

void Project::loadScreens(const OnlineLists& online)
{
    Json& list = screens();
    const fs::path path = screenListPath();
    // One document slot, send item and tree node per screen, all at the screen's index in the
    // list.
    m_screenDocs.assign(list.size(), ScreenDocument{});
    for (size_t i = 0; i < list.size(); ++i) {
        Json& screen = list[i];
        checkKeys(screen, kScreenKeys, position("ScreenList", i), [&](std::string m) { warn(path, std::move(m)); });

        tagSendThread item;
        item.screenSrc = readString(screen, "Screen_src");
        item.screenIndex = static_cast<int>(i);
        m_sendItems.push_back(std::move(item));

        const int image = screenImage(screen, online);

        const int parentIndex = readInt(screen, "ParentIndex");
        int parent = -1;
        // ParentIndex 0 means the top level; any other value must be the AbsoluteIndex of a group
        // that is shown.
        if (parentIndex != 0) {
            parent = findGroupNode(parentIndex);
            if (parent < 0)
                warn(path, formatText(tr("%1 \"%2\" belongs to group %3, which does not exist or is not shown; it is "
                                         "shown at the top."),
                                      {position("ScreenList", i), readString(screen, "Screen_name"),
                                       std::to_string(parentIndex)}));
        }
        TreeNode node;
        node.kind = TreeNode::Kind::Screen;
        node.text = readString(screen, "Screen_name");
        node.image = image;
        node.checked = readBool(screen, "Screen_SelectStatus");
        node.parentIndex = parentIndex;
        node.screenSrc = readString(screen, "Screen_src");
        node.screen = static_cast<int>(i);
        m_screenDocs[i].treeNode = addNode(std::move(node), parent);
    }
    // Decides the file for every screen and creates the missing ones before any scan starts, so
    // the workers only read.
    resolveProgramDocuments();

    // Reading and checking the documents is most of the load; it runs on every
    // core, and what it found is taken in screen order.
    std::vector<detail::ProgramDocumentScan> scans(m_screenDocs.size());
    // Each worker claims the next index from the counter. Scans are written only to their own
    // presized element, so no two threads touch the same one.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < m_screenDocs.size(); i = next++)
            if (!m_screenDocs[i].scanPath.empty())
                scans[i] = detail::scanProgramDocument(m_screenDocs[i].scanPath, m_keepScannedText);
    };
    // Between 1 and 8 workers in all, the calling thread included. The jthreads join at the end of
    // the block, before any scan is read.
    const unsigned workers = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8u);
    {
        std::vector<std::jthread> threads;
        for (unsigned t = 1; t < workers && t < m_screenDocs.size(); ++t)
            threads.emplace_back(work);
        work();
    }
    // Results are taken in screen order on this thread, so issues and tree nodes follow the screen
    // list whatever order the scans finished in.
    for (size_t i = 0; i < m_screenDocs.size(); ++i) {
        if (!m_screenDocs[i].scanPath.empty())
            takeScan(static_cast<int>(i), scans[i]);
        addProgramNodes(static_cast<int>(i), m_screenDocs[i].treeNode);
    }
}

// A screen whose stored file exists claims it in phase one; only the rest are recovered or created
// afterwards.
void Project::resolveProgramDocuments()
{
    // Every stored path is looked at before any document is made or moved, so
    // that a screen without a document never takes a file another screen names
    // further down the list.
    Json& list = screens();
    std::vector<size_t> missing;
    std::unordered_map<std::string, size_t> claimed; // file -> screen
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string stored = readString(list[i], "Screen_ProjectName");
        const fs::path path = stored.empty() ? fs::path() : programDocumentFile(m_folder, stored);
        if (!path.empty() && fileExists(path)) {
            m_screenDocs[i].scanPath = path;
            // Keyed by the normalised path, so two spellings of one file are one claim.
            claimed.emplace(path.lexically_normal().string(), i);
        } else {
            missing.push_back(i);
        }
    }

    // A program folder copied from another computer (or from Windows) keeps the
    // old full paths; the documents themselves came along into projectlist/.
    std::vector<size_t> create;
    for (size_t i : missing) {
        Json& screen = list[i];
        const std::string stored = readString(screen, "Screen_ProjectName");
        const std::string name = platform::storedFileName(stored);
        const fs::path moved = m_folder.projectList / platform::storedPathToNative(name);
        // Recovery needs a stored name whose folder is called projectlist, a file of the same name
        // in this folder's projectlist/, and no earlier claim on it. For example,
        // "D:\Old\projectlist\KVLED4.pj" becomes projectlist/KVLED4.pj here when that file exists.
        if (name.empty() || storedParentFolder(stored) != "projectlist" || !fileExists(moved)
            || !claimed.emplace(moved.lexically_normal().string(), i).second) {
            create.push_back(i);
            continue;
        }
        warn(screenListPath(),
             formatText(tr("The program document of \"%1\" is no longer at %2; the one in the program folder is used: %3"),
                        {readString(screen, "Screen_name"), stored, moved.string()}));
        screen["Screen_ProjectName"] = platform::nativePathToStored(moved);
        m_screenListRepaired = true;
        m_screenDocs[i].scanPath = moved;
    }

    // Creating comes last, so freeProgramDocumentPath sees every scanPath found above and never
    // picks a file another screen names.
    for (size_t i : create)
        createProgramDocument(static_cast<int>(i), list[i]);
}

void Project::takeScan(int index, detail::ProgramDocumentScan& scan)
{
    using Result = detail::ProgramDocumentScan::Result;
    // scanPath is cleared once the scan is taken. After the load, freeProgramDocumentPath
    // therefore no longer sees it.
    ScreenDocument& slot = m_screenDocs[static_cast<size_t>(index)];
    const fs::path path = slot.scanPath;
    slot.scanPath.clear();
    const std::string screenName = readString(screens()[static_cast<size_t>(index)], "Screen_name");
    // Each failure sets protectFile, so saveProgramDocument and saveTogether never write over the
    // file, and the screen shows no programs.
    switch (scan.result) {
    case Result::Unreadable:
        slot.problem = scan.error;
        slot.protectFile = true;
        fail(path, scan.error);
        return;
    case Result::NotJson:
        slot.problem = formatText(tr("It is not valid JSON (%1)."), {scan.error});
        slot.protectFile = true;
        fail(path, formatText(tr("It is not valid JSON (%1). The screen \"%2\" is shown without programs and the file "
                                 "is left as it is: repair it and load again."),
                              {scan.error, screenName}));
        return;
    case Result::NoProjectArray:
        slot.problem = tr("It has no \"Project\" array.");
        slot.protectFile = true;
        fail(path, formatText(tr("It has no \"Project\" array, so it holds no programs. The screen \"%1\" is shown "
                                 "without programs and the file is left as it is."),
                              {screenName}));
        return;
    case Result::Ok:
        break;
    }
    for (std::string& message : scan.warnings)
        warn(path, std::move(message));

    // Records that are not records go, and so do file records that name no
    // file. Both happen in memory, when the document is built; the next save
    // of this document makes them final.
    auto pending = std::make_shared<detail::PendingDocument>();
    // The loops run in document order, so erasePrograms, eraseAreas and fileEdits each come out
    // ascending. materializeFrom relies on that when it removes from the end.
    for (size_t p = 0; p < scan.programs.size(); ++p) {
        detail::ProgramScan& program = scan.programs[p];
        if (!program.isRecord) {
            pending->erasePrograms.push_back(p);
            continue;
        }
        for (size_t a = 0; a < program.areas.size(); ++a) {
            detail::AreaScan& area = program.areas[a];
            if (!area.isRecord) {
                pending->eraseAreas.emplace_back(p, a);
                continue;
            }
            // Only file lists of picture-text and dynamic areas are checked for missing files.
            if ((area.type != PictureTextArea && area.type != DynamicArea) || !area.hasFileList)
                continue;
            for (size_t f = 0; f < area.fileNames.size(); ++f) {
                const std::string& stored = area.fileNames[f];
                if (!stored.empty() && storedFileExists(stored))
                    continue;
                // Files the operator made or collected in the Documents folder
                // moved with the program folder; files from anywhere else did not.
                const fs::path moved = storedParentFolder(stored) != "Documents" ? fs::path()
                    : m_folder.documents / platform::storedPathToNative(platform::storedFileName(stored));
                if (!moved.empty() && fileExists(moved)) {
                    warn(path, formatText(tr("%1: %2 is no longer there; the file of the same name in the program "
                                             "folder's Documents is used: %3"),
                                          {position("Project", p) + "." + position("Pro_lstArea", a) + "."
                                               + position("Area_lstfile", f),
                                           stored, moved.string()}));
                    pending->fileEdits.push_back({p, a, f, platform::nativePathToStored(moved)});
                } else if (stored.empty()) {
                    pending->fileEdits.push_back({p, a, f, std::nullopt});
                }
                // A file that is not there now (a share not mounted, a USB
                // stick not plugged in) keeps its record: the file list shows
                // it as missing, a send sends its placeholder page and says
                // so, and it plays again once the file is back.
            }
        }
    }
    // The file is named in what its reading may report, the text kept or not.
    pending->file = path;
    if (m_keepScannedText)
        pending->text = std::move(scan.text);
    else
        pending->textDropped = true;
    pending->programs = std::move(scan.programs);
    pending->size = scan.size;
    pending->modified = scan.modified;
    // The stamp starts from the scanned size and time; its hash stays unknown until materialize
    // hashes the text it builds from.
    slot.stamp = {true, scan.size, scan.modified, 0, false};
    slot.pending = std::move(pending);
}

bool Project::materialize(int screen)
{
    ScreenDocument& slot = m_screenDocs[static_cast<size_t>(screen)];
    // A built document answers at once. A slot with neither a document nor a pending scan is a
    // screen that failed to load.
    if (slot.document || !slot.pending)
        return slot.document.has_value();
    // The pending scan is taken out of the slot before building, so a build that fails is not
    // tried again: the slot keeps only its problem and protection.
    const std::shared_ptr<detail::PendingDocument> pending = std::move(slot.pending);
    // Memory running out anywhere in here is said as a document too large to
    // load, never an exception through the caller.
    try {
        return materializeFrom(slot, *pending);
    } catch (const std::bad_alloc&) {
        slot.document.reset();
        slot.problem = platform::tooLargeText(pending->file, pending->size, platform::kMaxDocumentBytes);
        slot.protectFile = true;
        return false;
    }
}

bool Project::materializeFrom(ScreenDocument& slot, detail::PendingDocument& pendingDocument)
{
    detail::PendingDocument* pending = &pendingDocument;
    // The file is read again and must match the scanned size and modification time; otherwise the
    // positions recorded by the scan might point at other records.
    if (pending->textDropped) {
        // The scan's positions (records left out, files moved) belong to the
        // file as it was: a file changed since is not built on them.
        std::string text, error;
        std::error_code ec;
        const auto modified = fs::last_write_time(pending->file, ec);
        if (!platform::readWholeFile(pending->file, text, error) || text.size() != pending->size || ec
            || modified != pending->modified) {
            slot.problem = error.empty() ? tr("It changed on disk since the program folder was opened; open the "
                                              "program folder again to use it.")
                                         : error;
            slot.protectFile = true;
            return false;
        }
        pending->text = simdjson::padded_string(text);
        if (!pending->text.data())
            throw std::bad_alloc();
    }
    const std::string_view text(pending->text.data(), pending->text.size());
    // What the file held, to tell a later change by another program.
    slot.stamp.hash = std::hash<std::string_view>{}(text);
    slot.stamp.hashKnown = true;
    ParseResult parsed = parseDocument(text);
    if (parsed.outOfMemory) {
        slot.problem = platform::tooLargeText(pending->file, text.size(), platform::kMaxDocumentBytes);
        slot.protectFile = true;
        return false;
    }
    Json* programList = parsed.ok ? readArray(parsed.value, "Project") : nullptr;
    if (!programList) {
        // The first look and the full reading disagree only on a document that
        // changed in between; it is treated as unreadable.
        slot.problem = parsed.ok ? tr("It has no \"Project\" array.")
                                 : formatText(tr("It is not valid JSON (%1)."), {parsed.error});
        slot.protectFile = true;
        return false;
    }
    // Renames come first and change no positions. Removals then go from the end, innermost first:
    // files, then areas, then programs. This keeps every recorded index valid. Removing files 1
    // and 3 in that order does 3, then 1; doing 1 first would move file 3 to index 2.
    for (const detail::FileEdit& edit : pending->fileEdits)
        if (edit.newName)
            (*programList)[edit.program]["Pro_lstArea"][edit.area]["Area_lstfile"][edit.file]["File_Name"] = *edit.newName;
    for (auto it = pending->fileEdits.rbegin(); it != pending->fileEdits.rend(); ++it)
        if (!it->newName) {
            Json& files = (*programList)[it->program]["Pro_lstArea"][it->area]["Area_lstfile"];
            files.erase(files.begin() + static_cast<std::ptrdiff_t>(it->file));
        }
    for (auto it = pending->eraseAreas.rbegin(); it != pending->eraseAreas.rend(); ++it) {
        Json& areas = (*programList)[it->first]["Pro_lstArea"];
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(it->second));
    }
    for (auto it = pending->erasePrograms.rbegin(); it != pending->erasePrograms.rend(); ++it)
        programList->erase(programList->begin() + static_cast<std::ptrdiff_t>(*it));
    slot.document = std::move(parsed.value);
    return true;
}

// The default name when no file is there; otherwise the lowest free KVLED<address>_<n>.pj from n =
// 2. During a load, namedByAScreen sees the scanPaths set by resolveProgramDocuments. An existing
// default file that no screen names is left untouched and reported.
fs::path Project::freeProgramDocumentPath(int address)
{
    const fs::path usual = defaultProgramDocumentPath(address);
    if (!fileExists(usual))
        return usual;
    // Never a file that is there already: another screen's document, or one
    // that nobody names (a screen list restored from a backup, a hand edit),
    // which is left for the operator to look at.
    bool namedByAScreen = false;
    for (const ScreenDocument& slot : m_screenDocs)
        if (!slot.scanPath.empty() && slot.scanPath.lexically_normal() == usual.lexically_normal())
            namedByAScreen = true;
    fs::path path;
    for (int n = 2;; ++n) {
        path = m_folder.projectList / ("KVLED" + std::to_string(address) + "_" + std::to_string(n) + ".pj");
        if (!fileExists(path))
            break;
    }
    if (!namedByAScreen)
        warn(usual, formatText(tr("No screen names this program document; it was left as it is and a new document "
                                  "was made beside it: %1"),
                               {path.string()}));
    return path;
}

// The file is written before the record names it. On failure, the record keeps its old name and
// the slot keeps the error as its problem.
bool Project::createProgramDocument(int index, Json& screen)
{
    ScreenDocument& slot = m_screenDocs[static_cast<size_t>(index)];
    const fs::path path = freeProgramDocumentPath(readInt(screen, "Com_address"));
    const CreationContext context = creationContext();
    Json document = newProgramDocument(context, screen);
    const std::string bytes = dumpDocument(document);
    if (const std::string error = platform::saveFileAtomically(path, bytes); !error.empty()) {
        failedSave(path, error);
        slot.problem = error;
        return false;
    }
    stampWritten(index, path, bytes);
    m_existsCache[path.string()] = true;
    // The previous name is kept so that undoCreatedDocuments can remove the file and restore the
    // record if the screen list cannot be saved.
    m_created.push_back({index, path, readString(screen, "Screen_ProjectName")});
    note(path, formatText(tr("The screen \"%1\" had no program document: this one was created with one program."),
                          {readString(screen, "Screen_name")}));
    slot.document = std::move(document);
    screen["Screen_ProjectName"] = platform::nativePathToStored(path);
    m_screenListRepaired = true;
    return true;
}

// Only a load that changed a record's Screen_ProjectName writes the screen list. A failed write
// takes back every document the load created.
void Project::saveLoadRepairs()
{
    if (!m_screenListRepaired)
        return;
    if (const std::string error = saveScreenList(); !error.empty()) {
        failedSave(screenListPath(), error);
        undoCreatedDocuments(error);
        return;
    }
    note(screenListPath(), tr("Saved: it now names the program documents this load found again or created."));
}

// After removal, the file is marked absent in the cache, and each screen gets its previous stored
// name back.
void Project::undoCreatedDocuments(const std::string& why)
{
    // A document the screen list does not name would be a stray file at the
    // next start; the screens show no programs until the save succeeds.
    for (const CreatedDocument& created : m_created) {
        std::error_code ec;
        fs::remove(created.path, ec);
        m_existsCache[created.path.string()] = false;
        ScreenDocument& slot = m_screenDocs[static_cast<size_t>(created.screen)];
        slot.document.reset();
        slot.problem = why;
        screens()[static_cast<size_t>(created.screen)]["Screen_ProjectName"] = created.previousName;
    }
    m_created.clear();
}

// Program and area numbers count only records, so they match the document after materializeFrom
// removes the non-records. For example, with Project[0] not an object, Project[1] becomes program
// 0. A screen whose load failed has neither a scan nor a document and gets no children.
void Project::addProgramNodes(int index, int screenNode)
{
    // The tree shows positions in the document as it is after the load's
    // removals, which is what the document is built into.
    const ScreenDocument& slot = m_screenDocs[static_cast<size_t>(index)];
    std::vector<detail::ProgramScan> fromDocument;
    const std::vector<detail::ProgramScan>* programList = nullptr;
    if (slot.pending) {
        programList = &slot.pending->programs;
    } else if (slot.document) {
        if (const Json* programs_ = readArray(*slot.document, "Project"))
            for (const Json& program : *programs_) {
                detail::ProgramScan ps;
                ps.name = readString(program, "Pro_name");
                ps.checked = readBool(program, "Pro_SelectStatus");
                ps.showStyle = readInt(program, "Pro_showstyle");
                if (const Json* areas = readArray(program, "Pro_lstArea"))
                    for (const Json& area : *areas)
                        ps.areas.push_back({true, readInt(area, "Area_type"), readString(area, "Area_Name"), false, {}});
                fromDocument.push_back(std::move(ps));
            }
        programList = &fromDocument;
    }
    if (!programList)
        return;
    int p = 0;
    for (const detail::ProgramScan& program : *programList) {
        if (!program.isRecord)
            continue;
        TreeNode node;
        node.kind = TreeNode::Kind::Program;
        node.text = program.name;
        node.image = programImage(program.showStyle);
        node.checked = program.checked;
        node.screen = index;
        node.program = p;
        const int programNode = addNode(std::move(node), screenNode);
        int a = 0;
        for (const detail::AreaScan& area : program.areas) {
            if (!area.isRecord)
                continue;
            TreeNode areaNode;
            areaNode.kind = TreeNode::Kind::Area;
            areaNode.text = area.name;
            areaNode.image = areaImage(area.type);
            areaNode.screen = index;
            areaNode.program = p;
            areaNode.area = a++;
            addNode(std::move(areaNode), programNode);
        }
        ++p;
    }
}

// No file is not an error: m_shared stays empty and not broken, and sharedDocumentForChange makes
// a new document when one is needed.
void Project::loadSharedDocument()
{
    const fs::path path = sharedProgramPath();
    std::error_code ec;
    if (!fs::exists(path, ec))
        return;
    std::string text, error;
    if (!platform::readWholeFile(path, text, error)) {
        m_sharedBroken = true;
        fail(path, error);
        return;
    }
    ParseResult parsed = parseDocument(text);
    if (parsed.outOfMemory) {
        m_sharedBroken = true;
        fail(path, platform::tooLargeText(path, text.size(), platform::kMaxDocumentBytes));
        return;
    }
    if (!parsed.ok || !parsed.value.is_object() || !readArray(parsed.value, "SharedProgram")) {
        m_sharedBroken = true;
        fail(path, parsed.ok ? tr("It has no \"SharedProgram\" array; shared programs are not available until it is "
                                  "repaired. The file is left as it is.")
                             : formatText(tr("It is not valid JSON (%1); shared programs are not available until it is "
                                             "repaired. The file is left as it is."),
                                          {parsed.error}));
        return;
    }
    m_shared = std::move(parsed.value);
}

// Each node is moved out of m_flat into its parent, recursively from the roots. Afterwards the
// flat list is emptied and the tree is the only copy.
void Project::assembleTree()
{
    // Children keep the order they were added in.
    std::vector<std::vector<int>> children(m_flat.size());
    std::vector<int> roots;
    for (size_t i = 0; i < m_flat.size(); ++i) {
        const int parent = m_flat[i].second;
        (parent < 0 ? roots : children[static_cast<size_t>(parent)]).push_back(static_cast<int>(i));
    }
    const std::function<TreeNode(int)> build = [&](int i) {
        TreeNode node = std::move(m_flat[static_cast<size_t>(i)].first);
        node.children.reserve(children[static_cast<size_t>(i)].size());
        for (int child : children[static_cast<size_t>(i)])
            node.children.push_back(build(child));
        return node;
    };
    m_tree.clear();
    for (int root : roots)
        m_tree.push_back(build(root));
    m_flat.clear();
    m_groupNodes.clear();
}

std::string Project::saveScreenList()
{
    if (m_screenListBroken)
        return formatText(tr("%1 could not be read when it was loaded, so it is not written over. Repair the file "
                             "and load the screens again."),
                          {screenListPath().string()});
    return platform::saveFileAtomically(screenListPath(), dumpDocument(m_screenList));
}

// A document still pending is built first. One that could not be read, or was changed on disk, is
// written only if m_diskChange answers Overwrite; without that callback it is refused.
std::string Project::saveProgramDocument(int screen)
{
    if (screen < 0 || screen >= screenCount())
        return formatText(tr("There is no screen %1."), {std::to_string(screen)});
    materialize(screen);
    const ScreenDocument& slot = m_screenDocs[static_cast<size_t>(screen)];
    const fs::path path = programDocumentPath(screen);
    if (slot.protectFile || !slot.document)
        return formatText(tr("%1 could not be read when it was loaded, so it is not written over. Repair the file "
                             "and load the screens again."),
                          {path.string()});
    if (programDocumentChangedOnDisk(screen)
        && (!m_diskChange || m_diskChange(path) != DiskChangeAnswer::Overwrite))
        return formatText(tr("%1 was changed by another program after Lumivarta read it, so it was not saved: the "
                             "change made here is not kept."),
                          {path.string()});
    const std::string bytes = dumpDocument(*slot.document);
    std::string error = platform::saveFileAtomically(path, bytes);
    if (error.empty())
        stampWritten(screen, path, bytes);
    return error;
}

// The size and hash come from the bytes written. The stamp counts as known only when the file's
// time could be read back.
void Project::stampWritten(int screen, const fs::path& path, std::string_view bytes)
{
    DiskStamp& stamp = m_screenDocs[static_cast<size_t>(screen)].stamp;
    std::error_code ec;
    stamp.modified = fs::last_write_time(path, ec);
    stamp.size = bytes.size();
    stamp.hash = std::hash<std::string_view>{}(bytes);
    stamp.hashKnown = true;
    stamp.known = !ec;
}

// Equal size and time means unchanged without reading the file. Otherwise the content is hashed,
// and when it still matches, the new time is stored so the next check takes the quick path. For
// example, a file that was only touched keeps its size and hash and reads as unchanged.
bool Project::programDocumentChangedOnDisk(int screen)
{
    if (screen < 0 || screen >= screenCount())
        return false;
    materialize(screen);
    DiskStamp& stamp = m_screenDocs[static_cast<size_t>(screen)].stamp;
    if (!stamp.known)
        return false; // never read from a file or written to one: nothing to compare with
    const fs::path path = programDocumentPath(screen);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return true; // gone, or no longer a file
    const fs::file_time_type modified = fs::last_write_time(path, ec);
    if (!ec && size == stamp.size && modified == stamp.modified)
        return false;
    // The time alone changes when a file is copied back over itself or
    // touched; only other content counts.
    std::string bytes, error;
    // Without a hash of what was read or written, a difference in size or time is all there is, so
    // it counts as a change.
    if (!stamp.hashKnown || !platform::readWholeFile(path, bytes, error))
        return true;
    if (std::hash<std::string_view>{}(bytes) != stamp.hash)
        return true;
    stamp.size = size;
    stamp.modified = modified;
    return false;
}

// Replaces the document in memory with the file as it is now. Any pending scan and its edits are
// dropped, the file's protection is lifted, and a full stamp including the hash is taken.
Status Project::reloadProgramDocument(int screen)
{
    if (screen < 0 || screen >= screenCount())
        return lv::fail(formatText(tr("There is no screen %1."), {std::to_string(screen)}));
    const fs::path path = programDocumentPath(screen);
    std::string bytes, error;
    if (!platform::readWholeFile(path, bytes, error))
        return lv::fail(error);
    ParseResult parsed = parseDocument(bytes);
    if (!parsed.ok || !parsed.value.is_object() || !readArray(parsed.value, "Project"))
        return lv::fail(formatText(tr("%1 cannot be used: %2"),
                               {path.string(), parsed.ok ? tr("It has no \"Project\" array.") : parsed.error}));
    ScreenDocument& slot = m_screenDocs[static_cast<size_t>(screen)];
    slot.pending.reset();
    slot.document = std::move(parsed.value);
    slot.problem.clear();
    slot.protectFile = false;
    std::error_code ec;
    slot.stamp = {true, bytes.size(), fs::last_write_time(path, ec), std::hash<std::string_view>{}(bytes), true};
    return {};
}

// ---- The tree after an edit ----

namespace {

// Uses the same numbering as addProgramNodes: entries that are not objects are skipped and not
// counted.
std::vector<TreeNode> nodesOfPrograms(const Json& programs, int screen)
{
    std::vector<TreeNode> nodes;
    int p = 0;
    for (const Json& program : programs) {
        if (!program.is_object())
            continue;
        TreeNode node;
        node.kind = TreeNode::Kind::Program;
        node.text = readString(program, "Pro_name");
        node.image = programImage(readInt(program, "Pro_showstyle"));
        node.checked = readBool(program, "Pro_SelectStatus");
        node.screen = screen;
        node.program = p;
        if (const Json* areas = readArray(program, "Pro_lstArea")) {
            int a = 0;
            for (const Json& area : *areas) {
                if (!area.is_object())
                    continue;
                TreeNode areaNode;
                areaNode.kind = TreeNode::Kind::Area;
                areaNode.text = readString(area, "Area_Name");
                areaNode.image = areaImage(readInt(area, "Area_type"));
                areaNode.screen = screen;
                areaNode.program = p;
                areaNode.area = a++;
                node.children.push_back(std::move(areaNode));
            }
        }
        nodes.push_back(std::move(node));
        ++p;
    }
    return nodes;
}

// Descends only into groups, since screens sit at the top or under groups and programs and areas
// hold no screens.
template <typename Node>
Node* findScreenIn(std::vector<Node>& nodes, int screen)
{
    for (Node& node : nodes) {
        if (node.kind == TreeNode::Kind::Screen && node.screen == screen)
            return &node;
        if (node.kind == TreeNode::Kind::Group)
            if (Node* found = findScreenIn(node.children, screen))
                return found;
    }
    return nullptr;
}

} // namespace

TreeNode* Project::findScreenNode(int screen)
{
    return findScreenIn(m_tree, screen);
}

const TreeNode* Project::findScreenNode(int screen) const
{
    return const_cast<Project*>(this)->findScreenNode(screen);
}

std::vector<TreeNode> Project::programNodes(int screen) const
{
    const Json* list = programs(screen);
    return list ? nodesOfPrograms(*list, screen) : std::vector<TreeNode>();
}

// Does nothing when no tree node shows that screen.
void Project::setProgramNodes(int screen, std::vector<TreeNode> nodes)
{
    if (TreeNode* node = findScreenNode(screen))
        node->children = std::move(nodes);
}

// The record, document slot and send item are appended together so that all three stay at the same
// index. No tree node is added here.
int Project::appendScreen(Json record, std::optional<Json> programDocument)
{
    tagSendThread item;
    item.screenSrc = readString(record, "Screen_src");
    item.screenIndex = screenCount();
    screens().push_back(std::move(record));
    ScreenDocument slot;
    slot.document = std::move(programDocument);
    if (!slot.document)
        slot.problem = tr("The screen has no program document yet.");
    m_screenDocs.push_back(std::move(slot));
    m_sendItems.push_back(std::move(item));
    return screenCount() - 1;
}

void Project::renumberSendItems()
{
    // The reports find a screen's item by its index: after a screen went or
    // came back, every item names its own position again.
    for (std::size_t i = 0; i < m_sendItems.size(); ++i)
        m_sendItems[i].screenIndex = static_cast<int>(i);
}

// `screen` must be a valid index. The screen's record, slot and send item are removed from their
// vectors at the same position, keeping the three aligned.
Project::DetachedScreen Project::takeScreen(int screen)
{
    const auto at = static_cast<std::ptrdiff_t>(screen);
    DetachedScreen detached;
    detached.record = std::move(screens()[static_cast<size_t>(screen)]);
    detached.item = m_sendItems[static_cast<size_t>(screen)];
    detached.slot = std::make_shared<ScreenDocument>(std::move(m_screenDocs[static_cast<size_t>(screen)]));
    screens().erase(screens().begin() + at);
    m_screenDocs.erase(m_screenDocs.begin() + at);
    m_sendItems.erase(m_sendItems.begin() + at);
    renumberSendItems();
    return detached;
}

// `at` is clamped to the current range; with 3 screens, at = 10 inserts at 3. A detached screen
// without a slot gets an empty one.
void Project::putScreen(int at, DetachedScreen screen)
{
    const auto position = static_cast<std::ptrdiff_t>(std::clamp(at, 0, screenCount()));
    screens().insert(screens().begin() + position, std::move(screen.record));
    m_screenDocs.insert(m_screenDocs.begin() + position, screen.slot ? std::move(*screen.slot) : ScreenDocument{});
    m_sendItems.insert(m_sendItems.begin() + position, screen.item);
    renumberSendItems();
}

// The slot is left with no document and no pending scan; `why` becomes the problem reported for
// it.
void Project::releaseProgramDocument(int screen, std::string why)
{
    if (screen < 0 || screen >= screenCount())
        return;
    ScreenDocument& slot = m_screenDocs[static_cast<size_t>(screen)];
    slot.document.reset();
    slot.pending.reset();
    slot.protectFile = false;
    slot.problem = std::move(why);
}

// Asks the disk directly rather than the cache, and a path that cannot be checked counts as taken.
// The numbering is the same as freeProgramDocumentPath, tried up to n = 99999.
fs::path Project::unusedProgramDocumentPath(int address) const
{
    std::error_code ec;
    fs::path path = defaultProgramDocumentPath(address);
    for (int n = 2; (fs::exists(path, ec) || ec) && n < 100000; ++n)
        path = m_folder.projectList / ("KVLED" + std::to_string(address) + "_" + std::to_string(n) + ".pj");
    return path;
}

std::string Project::saveSharedDocument()
{
    if (m_sharedBroken)
        return formatText(tr("%1 could not be read when it was loaded, so it is not written over. Repair the file "
                             "and load the screens again."),
                          {sharedProgramPath().string()});
    // With no shared document loaded or made, there is nothing to write and the save succeeds.
    if (!m_shared)
        return {};
    return platform::saveFileAtomically(sharedProgramPath(), dumpDocument(*m_shared));
}

// ---- Changes of several documents at once ----

Json* Project::sharedDocumentForChange()
{
    // Null only when the file could not be read at load. Otherwise a missing document is made in
    // memory with the program version and an empty array; it reaches disk at the next save.
    if (m_sharedBroken)
        return nullptr;
    if (!m_shared) {
        Json document = Json::object();
        document["ProgramVersion"] = creationContext().programVersion;
        document["SharedProgram"] = Json::array();
        m_shared = std::move(document);
    }
    return &*m_shared;
}

void Project::adoptProgramDocument(int screen, Json document, std::string_view bytes)
{
    if (screen < 0 || screen >= screenCount())
        return;
    // The stamp uses programDocumentPath, so the record must already name the file the bytes were
    // written to.
    ScreenDocument& slot = m_screenDocs[static_cast<size_t>(screen)];
    slot.pending.reset();
    slot.document = std::move(document);
    slot.problem.clear();
    slot.protectFile = false;
    stampWritten(screen, programDocumentPath(screen), bytes);
}

// All documents are checked and serialised first, so any refusal writes nothing. Two or more files
// are written behind a journal listing each path and its text. `touched` becomes true once the
// journal is on disk, because from then on the files may be partly changed.
std::string Project::saveTogether(const DocumentSet& set, bool* touched)
{
    if (touched)
        *touched = false;
    struct File {
        fs::path path;
        std::string bytes;
        int screen = -1;
    };
    std::vector<File> files;
    // Everything is checked and put into text before the first byte is written.
    for (int screen : set.screens) {
        if (screen < 0 || screen >= screenCount())
            return formatText(tr("There is no screen %1."), {std::to_string(screen)});
        // A screen listed twice is written once.
        if (std::any_of(files.begin(), files.end(), [screen](const File& f) { return f.screen == screen; }))
            continue;
        materialize(screen);
        const ScreenDocument& slot = m_screenDocs[static_cast<size_t>(screen)];
        const fs::path path = programDocumentPath(screen);
        if (slot.protectFile || !slot.document)
            return formatText(tr("%1 could not be read when it was loaded, so it is not written over. Repair the "
                                 "file and load the screens again."),
                              {path.string()});
        if (programDocumentChangedOnDisk(screen)
            && (!m_diskChange || m_diskChange(path) != DiskChangeAnswer::Overwrite))
            return formatText(tr("%1 was changed by another program after Lumivarta read it, so it was not saved: "
                                 "the change made here is not kept."),
                              {path.string()});
        files.push_back({path, dumpDocument(*slot.document), screen});
    }
    if (set.shared) {
        if (m_sharedBroken || !m_shared)
            return formatText(tr("%1 could not be read when it was loaded, so it is not written over. Repair the "
                                 "file and load the screens again."),
                              {sharedProgramPath().string()});
        files.push_back({sharedProgramPath(), dumpDocument(*m_shared), -1});
    }
    if (set.screenList) {
        if (m_screenListBroken)
            return formatText(tr("%1 could not be read when it was loaded, so it is not written over. Repair the "
                                 "file and load the screens again."),
                              {screenListPath().string()});
        files.push_back({screenListPath(), dumpDocument(m_screenList), -1});
    }
    const auto write = [this](const fs::path& path, std::string_view bytes) {
        if (m_jointSaveHook)
            if (std::string refused = m_jointSaveHook(path); !refused.empty())
                return refused;
        return platform::saveFileAtomically(path, bytes);
    };
    // Only program documents carry stamps; the shared document and the screen list have none.
    const auto written = [this](const File& file) {
        if (file.screen >= 0)
            stampWritten(file.screen, file.path, file.bytes);
    };
    if (files.size() == 1) {
        // One file is whole or old by itself.
        std::string error = write(files[0].path, files[0].bytes);
        if (error.empty())
            written(files[0]);
        return error;
    }
    // A journal this process did not write is an interrupted change the load
    // could not complete: it is the operator's to look at, never written over.
    if (std::error_code ec; !m_journalOurs
        && (fs::exists(pendingChangePath(), ec) || fs::is_symlink(pendingChangePath(), ec)))
        return formatText(tr("Not saved: %1 holds a change of several documents that was not completed. Look at it "
                             "and move it away, then make the change again."),
                          {pendingChangePath().string()});
    Json journal = Json::object();
    journal["Files"] = Json::array();
    for (const File& file : files)
        journal["Files"].push_back(Json{{"Path", file.path.string()}, {"Text", file.bytes}});
    if (std::string error = write(pendingChangePath(), dumpDocument(journal)); !error.empty()) {
        std::string names;
        for (const File& file : files)
            names += (names.empty() ? "" : ", ") + file.path.string();
        return formatText(tr("Not saved: %1. %2"), {names, error});
    }
    m_journalOurs = true;
    if (touched)
        *touched = true;
    // A write failing here leaves the journal in place, and finishPendingChange completes the
    // change at a later load.
    for (const File& file : files) {
        if (std::string error = write(file.path, file.bytes); !error.empty())
            return error;
        written(file);
    }
    std::error_code ec;
    // If the journal cannot be removed, m_journalOurs stays set, so the next joint save may
    // replace it.
    if (fs::remove(pendingChangePath(), ec))
        m_journalOurs = false;
    return {};
}

namespace {

// The key each kind of document must hold as an array to be one.
const char* documentArrayKey(const fs::path& target, const fs::path& screenList, const fs::path& shared)
{
    // The paths compared here are the normalised ones finishPendingChange builds.
    if (target == screenList)
        return "ScreenList";
    if (target == shared)
        return "SharedProgram";
    return "Project";
}

// Whether writing `target` would go through a symbolic link: the file itself,
// or a folder between it and the program folder (for a document elsewhere,
// the folder it is in).
bool throughSymbolicLink(const fs::path& target, const fs::path& root)
{
    // An error from symlink_status gives a type that is not a symlink, so a path that cannot be
    // checked counts as no link.
    std::error_code ec;
    const auto isLink = [&ec](const fs::path& p) {
        return fs::symlink_status(p, ec).type() == fs::file_type::symlink;
    };
    if (isLink(target))
        return true;
    const fs::path normalRoot = root.lexically_normal();
    const fs::path relative = target.lexically_relative(normalRoot);
    // A target outside the program folder has only its own folder checked.
    if (relative.empty() || *relative.begin() == "..")
        return isLink(target.parent_path());
    // Each folder from the root down is checked. With root /p and target /p/projectlist/KVLED1.pj,
    // /p/projectlist and then the file itself are tested.
    fs::path at = normalRoot;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        at /= *part;
        if (isLink(at))
            return true;
    }
    return false;
}

} // namespace

void Project::finishPendingChange()
{
    const fs::path path = pendingChangePath();
    std::error_code ec;
    // The second test catches a dangling link, which fs::exists reports as absent.
    if (!fs::exists(path, ec) && fs::symlink_status(path, ec).type() != fs::file_type::symlink)
        return;
    if (!m_mayCompletePendingChange) {
        // Another process may be writing it right now (it holds the lock);
        // only the holder of the lock completes it.
        warn(path, tr("A change of several documents is pending; it is completed when the editor or a command "
                      "that changes documents opens the program folder. The documents are read as they are."));
        return;
    }
    const auto refuse = [&](const std::string& why) {
        fail(path, formatText(tr("It is not an interrupted change this program can complete (%1); it is left as it "
                                 "is, and so are the documents."),
                              {why}));
    };
    if (fs::symlink_status(path, ec).type() == fs::file_type::symlink) {
        refuse(tr("it is a symbolic link"));
        return;
    }
    std::string text, error;
    if (!platform::readWholeFile(path, text, error)) {
        fail(path, error);
        return;
    }
    ParseResult parsed = parseDocument(text);
    const Json* files = parsed.ok && parsed.value.is_object() ? readArray(parsed.value, "Files") : nullptr;
    if (!files) {
        // The journal is written whole or not at all: this is not one of ours.
        refuse(tr("it is not a list of files"));
        return;
    }
    struct Entry {
        fs::path target;
        std::string bytes;
    };
    std::vector<Entry> entries;
    const fs::path screenList = screenListPath().lexically_normal();
    const fs::path shared = sharedProgramPath().lexically_normal();
    const Json* newScreenList = nullptr;
    Json newScreenListDocument;
    // Every entry is checked before any file is written, so a journal with a single bad entry
    // changes no document.
    for (const Json& file : *files) {
        const auto bytes = file.is_object() ? file.find("Text") : file.end();
        if (!file.is_object() || bytes == file.end() || !bytes->is_string() || readString(file, "Path").empty()) {
            refuse(tr("an entry has no file or no text"));
            return;
        }
        Entry entry{fs::path(readString(file, "Path")).lexically_normal(), bytes->get<std::string>()};
        // A save writes only documents, each whole: a text that is not the
        // kind of document it would replace did not come from one.
        ParseResult document = parseDocument(entry.bytes);
        const char* key = documentArrayKey(entry.target, screenList, shared);
        if (!document.ok || !document.value.is_object() || !readArray(document.value, key)) {
            refuse(formatText(tr("the text for %1 is not such a document"), {entry.target.string()}));
            return;
        }
        if (entry.target == screenList) {
            newScreenListDocument = std::move(document.value);
            newScreenList = &newScreenListDocument;
        }
        entries.push_back(std::move(entry));
    }
    // The program documents a save could write: those the screen list names,
    // the one the change itself writes when it writes the screen list too.
    const Json* list = newScreenList;
    Json onDisk;
    if (!list) {
        std::string listText;
        if (platform::readWholeFile(screenListPath(), listText, error)) {
            ParseResult current = parseDocument(listText);
            if (current.ok && current.value.is_object()) {
                onDisk = std::move(current.value);
                list = &onDisk;
            }
        }
    }
    std::vector<fs::path> named;
    if (const Json* screenRecords = list ? readArray(*list, "ScreenList") : nullptr)
        for (const Json& record : *screenRecords)
            if (record.is_object())
                if (const std::string stored = readString(record, "Screen_ProjectName"); !stored.empty())
                    named.push_back(programDocumentFile(m_folder, stored).lexically_normal());
    // Allowed targets are the screen list, the shared document, and a .pj file the list names;
    // each must also be reached through no symbolic link.
    for (const Entry& entry : entries) {
        const bool allowed = entry.target == screenList || entry.target == shared
            || (entry.target.extension() == ".pj"
                && std::find(named.begin(), named.end(), entry.target) != named.end());
        if (!allowed) {
            refuse(formatText(tr("%1 is not one of the program folder's documents"), {entry.target.string()}));
            return;
        }
        if (throughSymbolicLink(entry.target, m_folder.root)) {
            refuse(formatText(tr("%1 is reached through a symbolic link"), {entry.target.string()}));
            return;
        }
    }
    // The files are written in journal order. The first failure stops the rest and keeps the
    // journal.
    for (const Entry& entry : entries)
        if (std::string failed = platform::saveFileAtomically(entry.target, entry.bytes); !failed.empty()) {
            failedSave(entry.target, failed);
            return; // the journal stays for the next load
        }
    // Removal happens only after every file was written; the note then reports the change as
    // complete.
    fs::remove(path, ec);
    note(path, tr("A change of several documents was interrupted; it was completed in every file."));
}

} // namespace lv::doc
