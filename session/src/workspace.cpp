#include "session/workspace.h"

#include "document/language.h"
#include "i18n/translate.h"
#include "platform/savefile.h"
#include "platform/codepage.h"
#include "platform/version.h"
#include "protocol/models.h"
#include "protocol/seriallink.h"

#include <system_error>

namespace fs = std::filesystem;

namespace lv::session {

Workspace::Workspace()
    : m_project(std::make_unique<doc::Project>(platform::ProgramFolder{}))
{
}
Workspace::~Workspace() = default;

void Workspace::notice(Notice::Severity severity, std::string text)
{
    m_notices.push_back({severity, std::move(text)});
}

OpenFailure Workspace::open(const OpenOptions& options)
{
    m_folder = platform::ProgramFolder::at(
        platform::chooseProgramFolder(platform::currentProgramFolderChoice(options.root)));
    // An empty project until the documents are loaded, so that a front end
    // can show its window (with nothing in it) whatever happens below.
    m_project = std::make_unique<doc::Project>(m_folder);

    std::error_code ec;
    if (!options.create && !fs::is_directory(m_folder.projectList, ec)) {
        m_failure = formatText(tr("%1 is not a program folder (it has no projectlist/). Run \"lumivarta-cli "
                                  "--root %1 init\" first, or give the right --root."),
                               {m_folder.root.string()});
        return OpenFailure::NotAProgramFolder;
    }
    if (const std::string error = platform::ensureProgramFolders(m_folder); !error.empty()) {
        m_failure = formatText(tr("The program folder cannot be prepared: %1"), {error});
        return OpenFailure::FolderUnusable;
    }
    // Before anything is read: the lock decides whether another process is
    // in the middle of writing what we are about to load.
    if (options.forWriting && !takeLock(options))
        return m_lockUnusable ? OpenFailure::FolderUnusable : OpenFailure::Locked;
    // A save that a kill interrupted leaves its temporary file; only the
    // holder of the lock may take it for one (another process could be in
    // the middle of that save).
    if (holdsLock()) {
        const platform::StaleTemporaries stale = platform::removeStaleSaveTemporaries(m_folder);
        for (const std::string& problem : stale.problems)
            notice(Notice::Severity::Warning, problem);
    }

    // SysSetup.ini: the code page every text of the documents and the
    // controllers goes through, and the frame header template.
    const fs::path sysSetup = m_folder.sysSetupIni();
    if (const std::string codePage = doc::readSysSetupAnsiCodePage(sysSetup); !codePage.empty())
        if (!platform::setAnsiCodePage(codePage))
            notice(Notice::Severity::Warning, formatText(tr("%1: the code page \"%2\" is unknown; %3 is used."),
                                                         {sysSetup.string(), codePage, platform::ansiCodePage()}));
    const doc::SysSetupMain main = doc::readSysSetupMain(sysSetup);
    for (const std::string& warning : main.warnings)
        notice(Notice::Severity::Warning, warning);
    m_frameHead = protocol::FrameHeadFromSettings(main);

    // A new screen takes the first usable port, so the ports are probed when
    // the documents are about to be made (or when the front end wants them).
    const bool documentsMissing = !fs::exists(m_folder.projectList / "screenlist.json", ec);
    listPorts(options.probePorts || documentsMissing);

    // Setup.ini and the language. On the first start the file is made now,
    // and this run speaks the operating system's language: the operator has
    // chosen nothing yet.
    m_settings = doc::ReadSys(m_folder.setupIni());
    if (!m_settings.error.empty())
        notice(Notice::Severity::Warning, m_settings.error);
    setLanguage(m_settings.existed ? m_settings.record.Language : doc::kLanguageAutomatic);

    doc::CreationContext context;
    context.programVersion = platform::kProgramVersion;
    context.languageIndex = m_languageIndex;
    context.firstComPort = protocol::ComNumber(m_firstPort);
    m_project->setCreationContext(context);
    // With the lock nobody else writes the documents: they are read again
    // when first used instead of being held in memory from the start.
    m_project->setKeepScannedText(!holdsLock());
    m_project->setMayCompletePendingChange(holdsLock());
    bool loaded = false;
    try {
        loaded = m_project->ReadDeviceSP();
    } catch (const std::bad_alloc&) {
        // Whatever the readers did not catch themselves: the documents are
        // too large for this computer, and nothing was written.
        std::error_code sizeError;
        const fs::path list = m_project->screenListPath();
        m_failure = platform::tooLargeText(list, fs::file_size(list, sizeError), platform::kMaxDocumentBytes);
        return OpenFailure::DocumentUnreadable;
    }
    for (const doc::LoadIssue& issue : m_project->issues())
        notice(issue.severity == doc::LoadIssue::Severity::Error     ? Notice::Severity::Error
                   : issue.severity == doc::LoadIssue::Severity::Info ? Notice::Severity::Info
                                                                       : Notice::Severity::Warning,
               issue.text());
    if (m_project->loadSaveFailed()) {
        m_failure = tr("The documents could not be written; nothing was changed on disk.");
        return OpenFailure::SaveFailed;
    }
    if (!loaded) {
        m_failure = formatText(tr("%1 cannot be read; nothing was changed. Repair it or move it away, then start "
                                  "again."),
                               {m_project->screenListPath().string()});
        return OpenFailure::DocumentUnreadable;
    }
    return OpenFailure::None;
}

bool Workspace::takeLock(const OpenOptions& options)
{
    m_lock = std::make_unique<platform::ProgramFolderLock>(m_folder);
    if (m_lock->acquire(options.lockWait, options.waitingForLock))
        return true;
    if (const std::string why = m_lock->failureText(); !why.empty()) {
        // Nobody holds it: the folder itself is the problem.
        m_lockUnusable = true;
        m_failure = why;
    } else {
        const std::string holder = m_lock->holderText();
        m_failure = formatText(tr("The program folder %1 is being changed by %2. Try again when it has finished "
                                  "(or wait longer with --wait)."),
                               {m_folder.root.string(), holder.empty() ? tr("another process") : holder});
    }
    return false;
}

void Workspace::refreshSerialPorts()
{
    m_ports = protocol::SerialPortNames::fromSettings(m_folder.sysSetupIni()).enumerate();
    if (m_firstPort == "COM0" && !m_ports.empty())
        m_firstPort = m_ports.front();
}

void Workspace::listPorts(bool probe)
{
    const protocol::SerialPortNames names = protocol::SerialPortNames::fromSettings(m_folder.sysSetupIni());
    m_ports = names.enumerate();
    m_firstPort = "COM0";
    m_skippedPorts.clear();
    if (probe) {
        const protocol::PortProbe found = protocol::ProbePorts(names, m_ports);
        m_firstPort = found.defaultPort;
        for (std::string& port : protocol::SplitText(found.skippedPorts, ";"))
            if (!port.empty())
                m_skippedPorts.push_back(std::move(port));
    } else if (!m_ports.empty())
        m_firstPort = m_ports.front();
}

void Workspace::setLanguage(int index)
{
    m_languageIndex = doc::effectiveLanguageIndex(index);
    m_settings.record.Language = m_languageIndex;
    i18n::setLanguage(doc::languageLocale(m_languageIndex));
    if (m_project) {
        doc::CreationContext context = m_project->creationContext();
        context.languageIndex = m_languageIndex;
        m_project->setCreationContext(context);
    }
}

compiler::CompileOptions Workspace::compileOptions() const
{
    return compiler::CompileOptions::forProgramFolder(m_folder, m_languageIndex == doc::kLanguageSimplifiedChinese);
}

Status Workspace::saveSettings()
{
    return Status::fromMessage(doc::SaveSys(m_folder.setupIni(), m_settings.record, m_settings.counters));
}

std::optional<int> wholeNumber(std::string_view text)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

Result<int> findScreen(const doc::Project& project, const std::string& positionOrName)
{
    if (const auto position = wholeNumber(positionOrName); position && *position < project.screenCount())
        return *position;
    const doc::Json& screens = project.screens();
    for (size_t i = 0; i < screens.size(); ++i)
        if (doc::readString(screens[i], "Screen_name") == positionOrName)
            return static_cast<int>(i);
    return fail(formatText(tr("There is no screen \"%1\" (%2 screens, positions from 0); \"lumivarta-cli "
                              "list\" shows them."),
                           {positionOrName, std::to_string(project.screenCount())}));
}

Result<int> findScreenByAddress(const doc::Project& project, int comAddress)
{
    const doc::Json& screens = project.screens();
    for (size_t i = 0; i < screens.size(); ++i)
        if (doc::readInt(screens[i], "Com_address") == comAddress)
            return static_cast<int>(i);
    return fail(formatText(tr("No screen has the address %1; \"lumivarta-cli list\" shows the screens."),
                           {std::to_string(comAddress)}));
}

} // namespace lv::session
