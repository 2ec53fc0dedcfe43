#pragma once

#include "document/json.h"
#include "document/senditem.h"
#include "document/templates.h"
#include "document/treemodel.h"
#include "platform/programfolder.h"
#include "platform/result.h"

#include <cstdint>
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
        Info,    // the load wrote this file, and says why (first start, a document it had to create or repair)
        Warning, // loaded, with a default in place of what was wrong
        Error,   // a document could not be loaded and is left untouched on disk, or a save failed
    };
    Severity severity = Severity::Warning;
    std::filesystem::path file;
    std::string message;
    // An Error: the load had to write this file and could not; the message
    // names the file and the system's reason, and nothing on disk changed.
    bool saveFailed = false;

    std::string text() const;
};

// The file a stored "Screen_ProjectName" names. A relative name is taken in
// projectlist/, whatever the working folder; a Windows path (C:\..., \\server\...)
// stays one, so that a folder copied from Windows finds its documents by name.
std::filesystem::path programDocumentFile(const platform::ProgramFolder& folder, std::string_view stored);

// The name of the folder directly above the file in a stored path, with either
// separator: "Documents" for "C:\Led\Documents\a.txt"; empty when there is none.
std::string storedParentFolder(std::string_view stored);

// The online lists the tree images depend on: the gateway's online GPRS
// terminals and the online network controllers, as texts in which a screen's
// identifier is looked for.
struct OnlineLists {
    std::string gprs;
    std::string network;
};

// What the editor does when a program document it is about to save was
// changed on disk by another program since it was read or last saved.
enum class DiskChangeAnswer {
    Overwrite, // save over the other program's version
    Keep,      // leave the file alone: the save fails and says why
};

// A screen's tree image: online (3) or offline (23). Serial screens and
// screens reached directly on the network are always online; GPRS screens
// and network-server screens when their identifier is a whole entry of the
// list, one per line (not part of a longer one: "KV-GP1" is not online
// because "KV-GP12" is). The gateway lists identifiers in the ANSI code page.
int screenImage(const Json& screenRecord, const OnlineLists& online);

// The screen list, every screen's program document and the shared program
// document, held in memory for the whole run, with the screen tree and the send
// items that follow from them. Every change is written to disk at once through
// saveScreenList() and saveProgramDocument().
class Project {
    struct ScreenDocument;

public:
    explicit Project(platform::ProgramFolder folder);

    // Whether the text of a program document scanned at load is kept until the
    // document is first used (the default), or read again from its file then.
    // A process that holds the program folder's lock can read again safely,
    // and a large project then costs its documents' size in memory only once
    // they are used.
    void setKeepScannedText(bool keep) { m_keepScannedText = keep; }

    // Whether a load may complete an interrupted change of several documents
    // (see saveTogether()). Only the process holding the program folder's lock
    // may: another one could be writing that journal at this very moment.
    // Without it a pending change is reported and the documents are read as
    // they are.
    void setMayCompletePendingChange(bool may) { m_mayCompletePendingChange = may; }

    // Values new records take; the clock is read at each creation unless fixed.
    void setCreationContext(CreationContext context) { m_context = std::move(context); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    CreationContext creationContext() const;

    const platform::ProgramFolder& folder() const { return m_folder; }
    std::filesystem::path screenListPath() const { return m_folder.projectList / "screenlist.json"; }
    std::filesystem::path sharedProgramPath() const { return m_folder.projectList / "ShareProgram.pj"; }
    // projectlist/KVLED<address>.pj
    std::filesystem::path defaultProgramDocumentPath(int comAddress) const;

    // (Re)loads everything and rebuilds the tree and the send items. Returns
    // false when the screen list exists but cannot be read (or could not be
    // created on a first start): then nothing is loaded and nothing is written.
    //
    // A load writes only what it had to create or repair: the default
    // documents on a first start, a program document for a screen that has
    // none, and then the screen list naming it or naming a document found
    // again in projectlist/. Each file written is reported as an Info issue; a
    // plain load of a sound folder writes nothing. When the screen list cannot
    // be saved, the program documents made by this load are removed again.
    bool ReadDeviceSP(const OnlineLists& online = {});

    // What the last load wrote and found wrong, in the order found.
    const std::vector<LoadIssue>& issues() const { return m_issues; }
    // A file the last load had to write could not be written (see issues()).
    bool loadSaveFailed() const;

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
    // The file of a screen's program document, from its "Screen_ProjectName".
    std::filesystem::path programDocumentPath(int screen) const;

    // The shared program document, when ShareProgram.pj exists and was read.
    Json* sharedDocument() { return m_shared ? &*m_shared : nullptr; }

    std::vector<tagSendThread>& sendItems() { return m_sendItems; }
    const std::vector<TreeNode>& tree() const { return m_tree; }

    // The program and area nodes of a screen as its document holds them now,
    // and putting them in place of the ones the tree has. Operations that add
    // or remove programs or areas leave the tree as it was; the front end
    // calls these afterwards (a tree model in two steps, so that it can say
    // which rows go and which come). A screen without a node: nothing.
    std::vector<TreeNode> programNodes(int screen) const;
    void setProgramNodes(int screen, std::vector<TreeNode> nodes);

    // The position of the screen with this "Screen_src" in the screen list, or -1.
    int findScreenIndex(std::string_view screenSrc) const;

    // Writes the screen list or one program document (indented, ASCII). A file
    // that exists but could not be read at load time is never written over.
    // Returns an empty string on success, otherwise what went wrong.
    std::string saveScreenList();
    std::string saveProgramDocument(int screen);
    std::string saveSharedDocument();

    // ---- Changes of several documents at once ----
    // A shared program lives in several program documents and in
    // ShareProgram.pj; a change of it must not be left half on disk. Such a
    // change is saved roll-forward: the new text of every file goes first
    // into one journal file (pendingChangePath(), written by the safe save,
    // so it is there whole or not at all), then each file is written, then
    // the journal is removed. A crash before the journal is complete leaves
    // every file old; a crash after it leaves the journal, and the next
    // ReadDeviceSP() writes every file from it before it reads anything, so
    // the change is then complete everywhere.
    struct DocumentSet {
        std::vector<int> screens; // program documents
        bool shared = false;      // ShareProgram.pj
        bool screenList = false;
    };
    std::filesystem::path pendingChangePath() const { return m_folder.projectList / "pending-change.json"; }
    // Returns an empty string on success. On a failure before the journal
    // was written nothing changed on disk; after it, the journal stays and
    // the message says so (the caller puts memory back and saves that, which
    // writes a new journal over the old one). A journal this process did not
    // write (one the load refused or, without the lock, left) is never
    // written over: the save is refused. `touched`, when given, tells
    // whether a file may have changed on disk.
    std::string saveTogether(const DocumentSet& set, bool* touched = nullptr);
    // For tests: called before each file of a joint save (the journal
    // included) is written; a non-empty answer makes that write fail with it.
    void setJointSaveHook(std::function<std::string(const std::filesystem::path&)> hook)
    {
        m_jointSaveHook = std::move(hook);
    }

    // The shared program document, made empty in memory when there is none
    // yet; nullptr when ShareProgram.pj exists but could not be read.
    Json* sharedDocumentForChange();
    // Makes `document` the screen's program document (already written to the
    // file its "Screen_ProjectName" names, as `bytes`).
    void adoptProgramDocument(int screen, Json document, std::string_view bytes);

    // Before a program document is saved, the file is compared with what was
    // last read or written: another program (a text editor, a copy from a
    // backup) may have changed it meanwhile. Then the handler decides; without
    // one the file is kept and the save fails with a message saying why.
    void setDiskChangeHandler(std::function<DiskChangeAnswer(const std::filesystem::path&)> handler)
    {
        m_diskChange = std::move(handler);
    }
    // Whether a program document's file differs from what was last read or
    // written (a missing file counts as changed).
    bool programDocumentChangedOnDisk(int screen);
    // Reads a screen's program document again from its file, in place of the
    // one in memory (after the operator chose to keep another program's
    // changes). The tree's nodes of the screen are left to setProgramNodes().
    Status reloadProgramDocument(int screen);

    // ---- Screens added and taken away whole (for the typed operations) ----
    // The record in "ScreenList", the screen's program document and its send
    // item always go together.

    // Appends a screen record with its program document (none: the screen
    // has no document yet) and a new idle send item; returns its position.
    int appendScreen(Json record, std::optional<Json> programDocument);
    // A screen taken out of the project, to be put back when a save fails.
    struct DetachedScreen {
        Json record;
        tagSendThread item;
        std::shared_ptr<ScreenDocument> slot;
    };
    DetachedScreen takeScreen(int screen);
    void putScreen(int at, DetachedScreen screen);
    // The screen's program document is no longer its own (moved aside): it
    // is dropped from memory, and `why` is what programDocumentProblem() says.
    void releaseProgramDocument(int screen, std::string why);
    // projectlist/KVLED<address>.pj, or KVLED<address>_2.pj and so on when a
    // file of that name is there: a file nobody uses, looked up on disk now.
    std::filesystem::path unusedProgramDocumentPath(int address) const;

private:
    // The file as last read or written, to tell another program's change.
    struct DiskStamp {
        bool known = false;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified{};
        std::size_t hash = 0;
        bool hashKnown = false;
    };

    struct ScreenDocument {
        std::optional<Json> document;
        // Read and checked at load, built into `document` when first used.
        std::shared_ptr<detail::PendingDocument> pending;
        std::string problem;       // why there is no document
        bool protectFile = false;  // the file exists but is broken: do not write over it
        int treeNode = -1;         // the screen's node while the tree is built
        std::filesystem::path scanPath; // the document to read, while loading
        DiskStamp stamp;
    };

    void clear();
    void renumberSendItems();
    bool loadScreenList();
    void buildGroups();
    void loadScreens(const OnlineLists& online);
    void resolveProgramDocuments();
    std::filesystem::path freeProgramDocumentPath(int address);
    bool createProgramDocument(int index, Json& screen);
    void saveLoadRepairs();
    void undoCreatedDocuments(const std::string& why);
    void takeScan(int index, detail::ProgramDocumentScan& scan);
    void addProgramNodes(int index, int screenNode);
    bool materialize(int screen);
    bool materializeFrom(ScreenDocument& slot, detail::PendingDocument& pending);
    void loadSharedDocument();
    void finishPendingChange();
    bool createDefaultScreenList();
    int findGroupNode(int absoluteIndex) const;
    int addNode(TreeNode node, int parent);
    void assembleTree();
    void note(const std::filesystem::path& file, std::string message);
    void failedSave(const std::filesystem::path& file, std::string message);
    void warn(const std::filesystem::path& file, std::string message);
    void fail(const std::filesystem::path& file, std::string message);
    bool fileExists(const std::filesystem::path& path);
    bool storedFileExists(const std::string& stored);
    TreeNode* findScreenNode(int screen);
    const TreeNode* findScreenNode(int screen) const;
    void stampWritten(int screen, const std::filesystem::path& path, std::string_view bytes);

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
    // What this load changed that must reach the disk.
    bool m_screenListRepaired = false;
    struct CreatedDocument {
        int screen;
        std::filesystem::path path;
        std::string previousName; // "Screen_ProjectName" before
    };
    std::vector<CreatedDocument> m_created;
    std::unordered_map<std::string, bool> m_existsCache;
    bool m_keepScannedText = true;
    bool m_mayCompletePendingChange = true;
    bool m_journalOurs = false; // the journal on disk was written by this process
    std::unordered_map<std::string, bool> m_storedExistsCache;
    std::function<DiskChangeAnswer(const std::filesystem::path&)> m_diskChange;
    std::function<std::string(const std::filesystem::path&)> m_jointSaveHook;
};

} // namespace lv::doc
