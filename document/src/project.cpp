#include "document/project.h"

#include "document/identifiers.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <functional>
#include <span>
#include <system_error>

namespace fs = std::filesystem;

namespace lv::doc {

namespace {

const Json kEmptyArray = Json::array();

enum class Expect { Number, Boolean, Text, Array };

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

const char* expectName(Expect expect)
{
    switch (expect) {
    case Expect::Number: return "a number";
    case Expect::Boolean: return "true, false or a number";
    case Expect::Text: return "a string";
    case Expect::Array: return "an array";
    }
    return "";
}

const char* typeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: return "nothing";
    default: return "a number";
    }
}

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
constexpr KeyType kGroupKeys[] = {
    {"Level", Expect::Number}, {"AbsoluteIndex", Expect::Number}, {"ParentIndex", Expect::Number},
    {"Text", Expect::Text},    {"Grp_SelectStatus", Expect::Boolean},
};
constexpr KeyType kProgramKeys[] = {
    {"Pro_name", Expect::Text}, {"Pro_SelectStatus", Expect::Boolean},
    {"Pro_showstyle", Expect::Number}, {"Pro_lstArea", Expect::Array},
};
constexpr KeyType kAreaKeys[] = {
    {"Area_type", Expect::Number}, {"Area_Name", Expect::Text}, {"Area_lstfile", Expect::Array},
};

std::string position(const char* array, size_t index)
{
    return std::string(array) + "[" + std::to_string(index) + "]";
}

} // namespace

std::string LoadIssue::text() const
{
    return file.string() + ": " + message;
}

Project::Project(platform::ProgramFolder folder)
    : m_folder(std::move(folder))
{
}

CreationContext Project::creationContext() const
{
    CreationContext context = m_context;
    context.now = m_clock ? m_clock() : QDateTime::currentDateTime();
    return context;
}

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

Json* Project::programDocument(int screen)
{
    if (screen < 0 || screen >= screenCount() || !m_screenDocs[static_cast<size_t>(screen)].document)
        return nullptr;
    return &*m_screenDocs[static_cast<size_t>(screen)].document;
}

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

std::string Project::programDocumentProblem(int screen) const
{
    if (screen < 0 || screen >= screenCount())
        return {};
    return m_screenDocs[static_cast<size_t>(screen)].problem;
}

int Project::findScreenIndex(std::string_view screenSrc) const
{
    const Json& list = screens();
    for (size_t i = 0; i < list.size(); ++i)
        if (readString(list[i], "Screen_src") == screenSrc)
            return static_cast<int>(i);
    return -1;
}

void Project::warn(const fs::path& file, std::string message)
{
    m_issues.push_back({LoadIssue::Severity::Warning, file, std::move(message)});
}

void Project::fail(const fs::path& file, std::string message)
{
    m_issues.push_back({LoadIssue::Severity::Error, file, std::move(message)});
}

bool Project::fileExists(const fs::path& path)
{
    // Areas often share files (a logo on every program), so each path is asked
    // of the file system once per load.
    const auto [it, inserted] = m_existsCache.try_emplace(path.string(), false);
    if (inserted) {
        std::error_code ec;
        it->second = fs::is_regular_file(path, ec);
    }
    return it->second;
}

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
}

static void checkKeys(const Json& record, std::span<const KeyType> keys, const std::string& where,
                      const std::function<void(std::string)>& report)
{
    for (const KeyType& k : keys) {
        const auto it = record.find(k.key);
        if (it != record.end() && !matches(*it, k.expect))
            report(where + " \"" + k.key + "\" holds " + typeName(*it) + " where " + expectName(k.expect)
                   + " belongs; it reads as " + (k.expect == Expect::Text ? "\"\"" : "0") + ".");
    }
}

bool Project::ReadDeviceSP(const OnlineLists& online)
{
    m_issues.clear();
    for (int pass = 0; pass < 2; ++pass) {
        clear();
        std::error_code ec;
        if (!fs::exists(screenListPath(), ec)) {
            if (pass == 1) {
                fail(screenListPath(), "was created but cannot be found again; check the folder's permissions.");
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
        if (const std::string error = saveScreenList(); !error.empty())
            fail(screenListPath(), error);
        break;
    }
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
    m_screenDocs.resize(1);
    if (const std::string error = saveScreenList(); !error.empty()) {
        fail(screenListPath(), error);
        return false;
    }
    createProgramDocument(0, screens()[0]);
    if (const std::string error = saveScreenList(); !error.empty()) {
        fail(screenListPath(), error);
        return false;
    }
    return true;
}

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
    if (!parsed.ok) {
        m_screenListBroken = true;
        fail(path, "is not valid JSON (" + parsed.error + "). It was left as it is: repair it, or move it away "
                   "to start with a new screen list.");
        return false;
    }
    if (!parsed.value.is_object() || !readArray(parsed.value, "ScreenList")) {
        m_screenListBroken = true;
        fail(path, "has no \"ScreenList\" array, so it is not a screen list. It was left as it is: repair it, "
                   "or move it away to start with a new screen list.");
        return false;
    }
    m_screenList = std::move(parsed.value);
    if (!readArray(m_screenList, "GroupScreenList")) {
        if (m_screenList.contains("GroupScreenList"))
            warn(path, "\"GroupScreenList\" is not an array; the screens are shown without groups.");
        else
            m_screenList["GroupScreenList"] = Json::array();
    }

    // Records that are not objects cannot be shown or edited; they go, and say so.
    for (const char* arrayKey : {"ScreenList", "GroupScreenList"}) {
        Json* array = readArray(m_screenList, arrayKey);
        if (!array)
            continue;
        for (size_t i = array->size(); i-- > 0;) {
            if (!(*array)[i].is_object()) {
                warn(path, position(arrayKey, i) + " is " + typeName((*array)[i])
                               + ", not a record; it is left out and dropped when the screen list is saved.");
                array->erase(array->begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    return true;
}

int Project::addNode(TreeNode node, int parent)
{
    m_flat.emplace_back(std::move(node), parent);
    return static_cast<int>(m_flat.size()) - 1;
}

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
            if (level > 0) {
                parent = findGroupNode(readInt(group, "ParentIndex"));
                if (parent < 0)
                    warn(path, position("GroupScreenList", i) + " \"" + readString(group, "Text")
                                   + "\" names a parent group that does not exist; it is shown at the top.");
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
    for (size_t i = 0; i < list.size(); ++i)
        if (!shown[i])
            warn(path, position("GroupScreenList", i) + " \"" + readString(list[i], "Text") + "\" has level "
                           + std::to_string(readInt(list[i], "Level")) + " but there is no group at level "
                           + std::to_string(level) + "; it is not shown.");
}

void Project::loadScreens(const OnlineLists& online)
{
    Json& list = screens();
    const fs::path path = screenListPath();
    m_screenDocs.assign(list.size(), ScreenDocument{});
    for (size_t i = 0; i < list.size(); ++i) {
        Json& screen = list[i];
        checkKeys(screen, kScreenKeys, position("ScreenList", i), [&](std::string m) { warn(path, std::move(m)); });

        tagSendThread item;
        item.screenSrc = readString(screen, "Screen_src");
        m_sendItems.push_back(std::move(item));

        const int sendMode = readInt(screen, "Screen_SendMode");
        int image = ImageScreenOffline;
        if (sendMode == 1)
            image = online.gprs.find(readString(screen, "Gprs_id")) != std::string::npos
                && !readString(screen, "Gprs_id").empty() ? ImageScreenOnline : ImageScreenOffline;
        else if (sendMode == 0)
            image = ImageScreenOnline;
        else if (sendMode == 2 && readInt(screen, "Net_ServerMode") == 0)
            image = ImageScreenOnline;
        else if (sendMode == 2 && readInt(screen, "Net_ServerMode") == 1)
            image = online.network.find(readString(screen, "Network_ID")) != std::string::npos
                && !readString(screen, "Network_ID").empty() ? ImageScreenOnline : ImageScreenOffline;

        const int parentIndex = readInt(screen, "ParentIndex");
        int parent = -1;
        if (parentIndex != 0) {
            parent = findGroupNode(parentIndex);
            if (parent < 0)
                warn(path, position("ScreenList", i) + " \"" + readString(screen, "Screen_name")
                               + "\" belongs to group " + std::to_string(parentIndex)
                               + ", which does not exist or is not shown; it is shown at the top.");
        }
        TreeNode node;
        node.kind = TreeNode::Kind::Screen;
        node.text = readString(screen, "Screen_name");
        node.image = image;
        node.checked = readBool(screen, "Screen_SelectStatus");
        node.parentIndex = parentIndex;
        node.screenSrc = readString(screen, "Screen_src");
        node.screen = static_cast<int>(i);
        const int screenNode = addNode(std::move(node), parent);

        loadProgramDocument(static_cast<int>(i), screen);
        addProgramNodes(static_cast<int>(i), screenNode);
    }
}

void Project::loadProgramDocument(int index, Json& screen)
{
    ScreenDocument& slot = m_screenDocs[static_cast<size_t>(index)];
    const std::string stored = readString(screen, "Screen_ProjectName");
    if (stored.empty()) {
        createProgramDocument(index, screen);
        return;
    }
    fs::path path = platform::storedPathToNative(stored);
    if (!fileExists(path)) {
        // A program folder copied from another computer (or from Windows) keeps
        // the old full paths; the document itself came along into projectlist/.
        const std::string name = platform::storedFileName(stored);
        const fs::path moved = m_folder.projectList / platform::storedPathToNative(name);
        if (name.empty() || !fileExists(moved)) {
            createProgramDocument(index, screen);
            return;
        }
        warn(screenListPath(), "the program document of \"" + readString(screen, "Screen_name") + "\" is no longer at "
                                   + stored + "; the one in the program folder is used: " + moved.string());
        screen["Screen_ProjectName"] = platform::nativePathToStored(moved);
        path = moved;
    }

    std::string text, error;
    if (!platform::readWholeFile(path, text, error)) {
        slot.problem = error;
        slot.protectFile = true;
        fail(path, error);
        return;
    }
    ParseResult parsed = parseDocument(text);
    if (!parsed.ok) {
        slot.problem = "is not valid JSON (" + parsed.error + ")";
        slot.protectFile = true;
        fail(path, slot.problem + ". The screen \"" + readString(screen, "Screen_name")
                       + "\" is shown without programs and the file is left as it is: repair it and load again.");
        return;
    }
    if (!parsed.value.is_object() || !readArray(parsed.value, "Project")) {
        slot.problem = "has no \"Project\" array";
        slot.protectFile = true;
        fail(path, slot.problem + ", so it holds no programs. The screen \"" + readString(screen, "Screen_name")
                       + "\" is shown without programs and the file is left as it is.");
        return;
    }
    slot.document = std::move(parsed.value);
    pruneMissingFiles(index, *slot.document);
}

void Project::pruneMissingFiles(int index, Json& document)
{
    const fs::path path = platform::storedPathToNative(readString(screens()[static_cast<size_t>(index)], "Screen_ProjectName"));
    Json& programList = *readArray(document, "Project");
    for (size_t p = programList.size(); p-- > 0;) {
        if (!programList[p].is_object()) {
            warn(path, position("Project", p) + " is " + typeName(programList[p])
                           + ", not a program; it is left out and dropped at the next save.");
            programList.erase(programList.begin() + static_cast<std::ptrdiff_t>(p));
        }
    }
    for (size_t p = 0; p < programList.size(); ++p) {
        Json& program = programList[p];
        checkKeys(program, kProgramKeys, position("Project", p), [&](std::string m) { warn(path, std::move(m)); });
        Json* areas = readArray(program, "Pro_lstArea");
        if (!areas)
            continue;
        for (size_t a = areas->size(); a-- > 0;) {
            if (!(*areas)[a].is_object()) {
                warn(path, position("Project", p) + "." + position("Pro_lstArea", a)
                               + " is not an area; it is left out and dropped at the next save.");
                areas->erase(areas->begin() + static_cast<std::ptrdiff_t>(a));
            }
        }
        for (size_t a = 0; a < areas->size(); ++a) {
            Json& area = (*areas)[a];
            checkKeys(area, kAreaKeys, position("Project", p) + "." + position("Pro_lstArea", a),
                      [&](std::string m) { warn(path, std::move(m)); });
            const int type = readInt(area, "Area_type");
            if (type != PictureTextArea && type != DynamicArea)
                continue;
            Json* files = readArray(area, "Area_lstfile");
            if (!files)
                continue;
            // Files that are gone drop out of the list without a message, in
            // memory; the next save of this document makes it final.
            for (size_t f = files->size(); f-- > 0;) {
                Json& file = (*files)[f];
                const std::string stored = readString(file, "File_Name");
                bool keep = !stored.empty() && fileExists(platform::storedPathToNative(stored));
                if (!keep && !stored.empty()) {
                    // Files the operator made or collected in Documents/ moved with the folder.
                    const fs::path moved = m_folder.documents / platform::storedPathToNative(platform::storedFileName(stored));
                    if (fileExists(moved)) {
                        file["File_Name"] = platform::nativePathToStored(moved);
                        keep = true;
                    }
                }
                if (!keep)
                    files->erase(files->begin() + static_cast<std::ptrdiff_t>(f));
            }
        }
    }
}

void Project::createProgramDocument(int index, Json& screen)
{
    ScreenDocument& slot = m_screenDocs[static_cast<size_t>(index)];
    const int address = readInt(screen, "Com_address");
    fs::path path = defaultProgramDocumentPath(address);

    // Never write a new document over an existing file: when no other screen
    // uses it, it is this screen's own document whose name was lost; otherwise
    // the new document takes a free name beside it.
    if (fileExists(path)) {
        const std::string storedPath = platform::nativePathToStored(path);
        bool usedByAnother = false;
        const Json& list = screens();
        for (size_t i = 0; i < list.size(); ++i)
            if (static_cast<int>(i) != index
                && platform::storedPathToNative(readString(list[i], "Screen_ProjectName")) == path)
                usedByAnother = true;
        if (!usedByAnother) {
            screen["Screen_ProjectName"] = storedPath;
            warn(screenListPath(), "\"" + readString(screen, "Screen_name") + "\" named no program document; "
                                       "it now uses " + path.string() + ", which was there already.");
            loadProgramDocument(index, screen);
            return;
        }
        for (int n = 2;; ++n) {
            path = m_folder.projectList / ("KVLED" + std::to_string(address) + "_" + std::to_string(n) + ".pj");
            if (!fileExists(path))
                break;
        }
    }

    const CreationContext context = creationContext();
    Json document = newProgramDocument(context, screen);
    if (const std::string error = platform::saveFileAtomically(path, dumpDocument(document)); !error.empty()) {
        fail(path, error);
        slot.document = std::move(document);
        return;
    }
    m_existsCache[path.string()] = true;
    slot.document = std::move(document);
    screen["Screen_ProjectName"] = platform::nativePathToStored(path);
    if (const std::string error = saveScreenList(); !error.empty())
        fail(screenListPath(), error);
}

void Project::addProgramNodes(int index, int screenNode)
{
    const Json* programList = programs(index);
    if (!programList)
        return;
    for (size_t p = 0; p < programList->size(); ++p) {
        const Json& program = (*programList)[p];
        TreeNode node;
        node.kind = TreeNode::Kind::Program;
        node.text = readString(program, "Pro_name");
        node.image = programImage(readInt(program, "Pro_showstyle"));
        node.checked = readBool(program, "Pro_SelectStatus");
        node.screen = index;
        node.program = static_cast<int>(p);
        const int programNode = addNode(std::move(node), screenNode);
        const Json* areas = readArray(program, "Pro_lstArea");
        if (!areas)
            continue;
        for (size_t a = 0; a < areas->size(); ++a) {
            TreeNode areaNode;
            areaNode.kind = TreeNode::Kind::Area;
            areaNode.text = readString((*areas)[a], "Area_Name");
            areaNode.image = areaImage(readInt((*areas)[a], "Area_type"));
            areaNode.screen = index;
            areaNode.program = static_cast<int>(p);
            areaNode.area = static_cast<int>(a);
            addNode(std::move(areaNode), programNode);
        }
    }
}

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
    if (!parsed.ok || !parsed.value.is_object() || !readArray(parsed.value, "SharedProgram")) {
        m_sharedBroken = true;
        fail(path, (parsed.ok ? std::string("has no \"SharedProgram\" array") : "is not valid JSON (" + parsed.error + ")")
                       + "; shared programs are not available until it is repaired. The file is left as it is.");
        return;
    }
    m_shared = std::move(parsed.value);
}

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
        return screenListPath().string() + " could not be read when it was loaded, so it is not written over.";
    return platform::saveFileAtomically(screenListPath(), dumpDocument(m_screenList));
}

std::string Project::saveProgramDocument(int screen)
{
    if (screen < 0 || screen >= screenCount())
        return "There is no screen " + std::to_string(screen) + ".";
    const ScreenDocument& slot = m_screenDocs[static_cast<size_t>(screen)];
    const fs::path path = platform::storedPathToNative(readString(screens()[static_cast<size_t>(screen)], "Screen_ProjectName"));
    if (slot.protectFile || !slot.document)
        return path.string() + " " + slot.problem + " when it was loaded, so it is not written over. "
               "Repair the file and load the screens again.";
    return platform::saveFileAtomically(path, dumpDocument(*slot.document));
}

std::string Project::saveSharedDocument()
{
    if (m_sharedBroken)
        return sharedProgramPath().string() + " could not be read when it was loaded, so it is not written over.";
    if (!m_shared)
        return {};
    return platform::saveFileAtomically(sharedProgramPath(), dumpDocument(*m_shared));
}

} // namespace lv::doc
