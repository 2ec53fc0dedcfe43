#pragma once

#include "compiler/program.h"
#include "document/project.h"
#include "document/settings.h"
#include "platform/folderlock.h"
#include "platform/programfolder.h"
#include "platform/result.h"
#include "protocol/framehead.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::session {

// How a front end wants its program folder opened.
struct OpenOptions {
    // --root; without it LUMIVARTA_HOME, the executable's folder when it may
    // be written to, or the per-user data folder.
    std::optional<std::filesystem::path> root;
    // Make the folder and the first-start documents when they are missing
    // (the editor, "init"). Otherwise the folder must already be one.
    bool create = false;
    // The session will change documents: hold the folder's lock from before
    // the load until the session ends, waiting up to lockWait for another
    // process to finish; waitingForLock hears about once a second who holds it.
    bool forWriting = false;
    std::chrono::milliseconds lockWait{0};
    std::function<void(const std::string& holder)> waitingForLock;
    // Probe every serial port for the first usable one (the editor). Without
    // it ports are only probed on a first start, where the new screen takes
    // the first usable port.
    bool probePorts = false;
};

// Why a program folder could not be opened; each a different answer for
// the operator (and a different exit code on the command line).
enum class OpenFailure {
    None,
    NotAProgramFolder,  // no projectlist/ and not asked to create one
    FolderUnusable,     // the folder or a sub-folder cannot be made
    Locked,             // another process is changing the documents
    DocumentUnreadable, // the screen list cannot be read; nothing was written
    SaveFailed,         // the load had to write a document and could not (a full disk)
};

// Something the operator should hear about while the folder opened.
struct Notice {
    enum class Severity { Info, Warning, Error };
    Severity severity = Severity::Warning;
    std::string text;
};

// An open program folder: its settings, its documents and what the start-up
// found, prepared in the order the editor has always started in, so that
// the editor and the command line see the same documents the same way.
class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Opens the folder: chooses it, prepares its sub-folders, removes the
    // temporary files of saves a crash interrupted, takes the lock when asked,
    // reads SysSetup.ini's frame header and code page, lists the serial ports,
    // reads Setup.ini and applies its language, and loads the documents.
    OpenFailure open(const OpenOptions& options);
    const std::string& failureText() const { return m_failure; }
    const std::vector<Notice>& notices() const { return m_notices; }

    const platform::ProgramFolder& folder() const { return m_folder; }
    doc::Project& project() { return *m_project; }
    const doc::Project& project() const { return *m_project; }

    // The settings of Setup.ini and its counters, as read at start.
    doc::SettingsRecord& settings() { return m_settings.record; }
    doc::FileCounters& counters() { return m_settings.counters; }
    // Setup.ini was made by this start: its stored language takes effect
    // from the next start, this run follows the operating system.
    bool firstStart() const { return !m_settings.existed; }
    // The language index in effect (never 0, "Automatic").
    int languageIndex() const { return m_languageIndex; }
    // Switches the language (the Language menu): 0 resolves through the
    // operating system. The translated texts change at once.
    void setLanguage(int index);

    // The frame header template of SysSetup.ini, read once.
    const protocol::tagFrameHead& frameHeadTemplate() const { return m_frameHead; }
    // The computer's serial ports ("COM3", ...) and the first usable one
    // ("COM0" when there is none).
    const std::vector<std::string>& serialPorts() const { return m_ports; }
    // Lists the ports again, with SysSetup.ini's [Ports] as the file says
    // now (not probed again): a port added there while the program runs is
    // offered without a restart.
    void refreshSerialPorts();
    const std::string& firstPort() const { return m_firstPort; }
    // The ports the probe found echoing (a loop-back, a modem in command
    // mode): not offered for a screen. Empty when the ports were not probed.
    const std::vector<std::string>& skippedPorts() const { return m_skippedPorts; }

    // How the compiler draws for this folder and language.
    compiler::CompileOptions compileOptions() const;

    // Writes Setup.ini as the editor does at exit.
    Status saveSettings();

    // Whether this session holds the folder's lock.
    bool holdsLock() const { return m_lock && m_lock->held(); }

private:
    void notice(Notice::Severity severity, std::string text);
    bool takeLock(const OpenOptions& options);
    void listPorts(bool probe);

    platform::ProgramFolder m_folder;
    std::unique_ptr<platform::ProgramFolderLock> m_lock;
    std::unique_ptr<doc::Project> m_project;
    doc::ReadSysResult m_settings;
    int m_languageIndex = 1;
    protocol::tagFrameHead m_frameHead;
    std::vector<std::string> m_ports;
    std::string m_firstPort = "COM0";
    std::vector<std::string> m_skippedPorts;
    std::string m_failure;
    bool m_lockUnusable = false;
    std::vector<Notice> m_notices;
};

// Finding a screen the way operators name it: by position in the screen
// list (from 0), by name, or by its line address. A failure says what exists.
Result<int> findScreen(const doc::Project& project, const std::string& positionOrName);
// A position or count as typed: digits only, at most nine of them.
std::optional<int> wholeNumber(std::string_view text);
Result<int> findScreenByAddress(const doc::Project& project, int comAddress);

} // namespace lv::session
