#pragma once

#include "document/json.h"
#include "document/senditem.h"
#include "document/templates.h"
#include "document/treemodel.h"
#include "platform/programfolder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lv::doc {

namespace detail {
struct PendingDocument;
struct ProgramDocumentScan;
}

// Something the loader could not take as it stood: the file, where in it, and
// what was done about it.
struct LoadIssue {
    enum class Severity {
        Warning, // loaded, with a default in place of what was wrong
        Error,   // a document could not be loaded and is left untouched on disk
    };
    Severity severity = Severity::Warning;
    std::filesystem::path file;
    std::string message;

    std::string text() const;
};

// The online lists the tree images depend on: the gateway's online GPRS
// terminals and the online network controllers, as texts in which a screen's
// identifier is looked for.
struct OnlineLists {
    std::string gprs;
    std::string network;
};

// The screen list, every screen's program document and the shared program
// document, held in memory for the whole run, with the screen tree and the send
// items that follow from them. Every change is written to disk at once through
// saveScreenList() and saveProgramDocument().
class Project {
public:
    explicit Project(platform::ProgramFolder folder);

    // Values new records take; the clock is read at each creation unless fixed.
    void setCreationContext(CreationContext context) { m_context = std::move(context); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    CreationContext creationContext() const;

    const platform::ProgramFolder& folder() const { return m_folder; }
    std::filesystem::path screenListPath() const { return m_folder.projectList / "screenlist.json"; }
    std::filesystem::path sharedProgramPath() const { return m_folder.projectList / "ShareProgram.pj"; }
    // projectlist/KVLED<address>.pj
    std::filesystem::path defaultProgramDocumentPath(int comAddress) const;

    // (Re)loads everything and rebuilds the tree and the send items; creates the
    // default documents on a first start. Returns false when the screen list
    // exists but cannot be read: then nothing is loaded and nothing is written.
    bool ReadDeviceSP(const OnlineLists& online = {});

    // What the last load found wrong, in the order found.
    const std::vector<LoadIssue>& issues() const { return m_issues; }

    bool loaded() const { return m_loaded; }
    Json& screenListDocument() { return m_screenList; }
    const Json& screenListDocument() const { return m_screenList; }
    // "ScreenList" and "GroupScreenList"; empty arrays before a load.
    Json& screens();
    const Json& screens() const;
    Json& groups();
    const Json& groups() const;
    int screenCount() const { return static_cast<int>(m_screenDocs.size()); }

    // A screen's program document and its "Project" array; nullptr when the
    // screen has none (its document could not be read).
    Json* programDocument(int screen);
    const Json* programDocument(int screen) const;
    Json* programs(int screen);
    const Json* programs(int screen) const;
    // The same without building the document when it is still only scanned:
    // nullptr then. What the tree shows comes from the scan until a screen's
    // programs are used, so that showing a large project costs no parsing.
    const Json* programsIfBuilt(int screen) const;

    // Why a screen's program document was not loaded; empty when it was.
    std::string programDocumentProblem(int screen) const;

    // The shared program document, when ShareProgram.pj exists and was read.
    Json* sharedDocument() { return m_shared ? &*m_shared : nullptr; }

    std::vector<tagSendThread>& sendItems() { return m_sendItems; }
    const std::vector<TreeNode>& tree() const { return m_tree; }

    // The position of the screen with this "Screen_src" in the screen list, or -1.
    int findScreenIndex(std::string_view screenSrc) const;

    // Writes the screen list or one program document (indented, ASCII). A file
    // that exists but could not be read at load time is never written over.
    // Returns an empty string on success, otherwise what went wrong.
    std::string saveScreenList();
    std::string saveProgramDocument(int screen);
    std::string saveSharedDocument();

private:
    struct ScreenDocument {
        std::optional<Json> document;
        // Read and checked at load, built into `document` when first used.
        std::shared_ptr<detail::PendingDocument> pending;
        std::string problem;       // why there is no document
        bool protectFile = false;  // the file exists but is broken: do not write over it
        int treeNode = -1;         // the screen's node while the tree is built
        std::filesystem::path scanPath; // the document to read, while loading
    };

    void clear();
    bool loadScreenList();
    void buildGroups();
    void loadScreens(const OnlineLists& online);
    void locateProgramDocument(int index, Json& screen);
    void createProgramDocument(int index, Json& screen);
    void takeScan(int index, detail::ProgramDocumentScan& scan);
    void addProgramNodes(int index, int screenNode);
    bool materialize(int screen);
    void loadSharedDocument();
    bool createDefaultScreenList();
    int findGroupNode(int absoluteIndex) const;
    int addNode(TreeNode node, int parent);
    void assembleTree();
    void warn(const std::filesystem::path& file, std::string message);
    void fail(const std::filesystem::path& file, std::string message);
    bool fileExists(const std::filesystem::path& path);
    bool storedFileExists(const std::string& stored);

    platform::ProgramFolder m_folder;
    CreationContext m_context;
    std::function<QDateTime()> m_clock;

    bool m_loaded = false;
    bool m_screenListBroken = false;
    Json m_screenList;
    std::vector<ScreenDocument> m_screenDocs;
    std::optional<Json> m_shared;
    bool m_sharedBroken = false;
    std::vector<tagSendThread> m_sendItems;
    std::vector<TreeNode> m_tree;
    // The tree is built flat (node, parent position) and nested at the end.
    std::vector<std::pair<TreeNode, int>> m_flat;
    std::vector<int> m_groupNodes; // positions in m_flat, in the order added
    std::vector<LoadIssue> m_issues;
    std::unordered_map<std::string, bool> m_existsCache;
    std::unordered_map<std::string, bool> m_storedExistsCache;
};

} // namespace lv::doc
