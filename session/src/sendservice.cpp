/*
 * Starts send jobs for screens and decides what happens around them. `start` copies a `Job` into a
 * `protocol::SendRequest`. It wraps the request's end callback in layers that record the send, the
 * control command and the fleet note. The sender is rebuilt only when the environment has changed
 * and no jobs are running. Every report passes through `Relay`, which remembers the last text per
 * screen and attaches failure advice before handing it to `SendReport`. Lock and password values
 * are kept per screen when a job starts and are written into the project only when the report
 * confirms success.
 */
#include "session/sendservice.h"

#include "session/advice.h"
#include "session/fleet.h"
#include "session/lastsend.h"
#include "session/programrules.h"

#include "compiler/program.h"
#include "document/operations.h"
#include "document/templates.h"
#include "i18n/translate.h"
#include "protocol/commands.h"
#include "protocol/transferfiles.h"

namespace lv::session {

// The service sits between the jobs and the report: it keeps what the
// command line asks afterwards (the last text of each screen) and hands
// everything on unchanged.
class SendService::Relay : public protocol::SendObserver {
public:
    Relay(SendReport& report, std::function<void(int, const tagSendStatus&)> seen,
          std::function<std::string(int, const tagSendStatus&)> advise)
        : m_report(report)
        , m_seen(std::move(seen))
        , m_advise(std::move(advise))
    {
    }
    void progress(int screen, const tagSendStatus& status) override
    {
        // `m_seen` always runs first, so `m_lastText` holds the text of every report, including
        // ones later given advice.
        m_seen(screen, status);
        // A failure goes on with what its code means: the job's last report,
        // and each attempt that is tried again.
        if (std::string advice = m_advise(screen, status); !advice.empty()) {
            // The advice goes on a copy, so the status the job passed in is left unchanged.
            tagSendStatus advised = status;
            advised.advice = std::move(advice);
            m_report.progress(screen, advised);
            return;
        }
        m_report.progress(screen, status);
    }
    void jobStarting(int screen) override { m_report.jobStarting(screen); }
    void handOff(const std::function<void()>& f) override { m_report.handOff(f); }
    void settingWarning(int screen, const std::string& text) override { m_report.settingWarning(screen, text); }

private:
    SendReport& m_report;
    std::function<void(int, const tagSendStatus&)> m_seen;
    std::function<std::string(int, const tagSendStatus&)> m_advise;
};


SendService::SendService(Workspace& workspace, SendFrontEnd& frontEnd, bool handOffToThisThread)
    : m_workspace(workspace)
    , m_frontEnd(frontEnd)
    , m_report(frontEnd, workspace.project().sendItems(), workspace.folder().logFiles, handOffToThisThread)
{
    m_environment.sysSetupIni = workspace.folder().sysSetupIni();
    // The sender calls back into `buildProgramFiles`, so compile warnings and build refusals are
    // recorded against this service's screen maps.
    m_environment.buildProgramFiles = [this](int screen, const doc::Json& record, const doc::Json& programs,
                                             bool dynamicOnly) {
        return buildProgramFiles(screen, record, programs, dynamicOnly);
    };
    m_report.setLockConfirmed([this](int screen) { lockConfirmed(screen); });
    m_report.setPasswordConfirmed([this](int screen) { passwordConfirmed(screen); });
    // The relay's first callback keeps the latest text per screen for `outcome`; the second
    // computes advice through `adviceFor`.
    m_relay = std::make_unique<Relay>(
        m_report, [this](int screen, const tagSendStatus& status) { m_lastText[screen] = status.text; },
        [this](int screen, const tagSendStatus& status) { return adviceFor(screen, status); });
}

SendService::~SendService()
{
    // Jobs report into this service: they end before it goes.
    m_sender.reset();
}

protocol::SendEnvironment& SendService::environment()
{
    // Any caller of this non-const accessor marks the environment changed, even if it only reads.
    // This makes `start` build a new sender at the next moment no job is running.
    m_environmentChanged = true;
    return m_environment;
}

void SendService::setPortAlias(int comNumber, std::string device)
{
    environment().portNames.setAlias(comNumber, std::move(device));
}

protocol::SerialPortNames SendService::portNames() const
{
    // The aliases set through `setPortAlias` are added on top of the names read from the setup
    // file.
    protocol::SerialPortNames names = protocol::SerialPortNames::fromSettings(m_environment.sysSetupIni);
    names.addAliases(m_environment.portNames);
    return names;
}

std::string SendService::adviceFor(int screen, const tagSendStatus& status)
{
    doc::Project& project = m_workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return {};
    // A report that announces a retry gets advice for the attempt that just failed, treated as a
    // state-1 failure built from the failed status and link result.
    if (status.nextAttempt > 0) {
        JobOutcome attempt;
        attempt.state = 1;
        attempt.status = status.failedStatus;
        attempt.linkResult = status.failedResult;
        return adviseFailure(m_workspace, portNames(), m_gateway, screen, attempt).line();
    }
    // A job's end is the one report made while its item holds a final state:
    // every report under way comes while it is running (0) or preparing (5).
    const tagSendThread& item = project.sendItems()[static_cast<size_t>(screen)];
    const int state = item.state.load();
    if (state != 1 && state != 3 && state != 4)
        return {};
    JobOutcome outcome;
    outcome.state = state;
    outcome.status = item.status;
    outcome.linkResult = item.linkResult;
    // A build error kept by `buildProgramFiles` goes into the outcome, so the advice can name why
    // the programs could not be made.
    if (const auto r = m_refusal.find(screen); r != m_refusal.end())
        outcome.refusal = r->second;
    return adviseFailure(m_workspace, portNames(), m_gateway, screen, outcome).line();
}

bool SendService::start(int screen, Job job)
{
    doc::Project& project = m_workspace.project();
    // A screen outside the project returns true without starting anything.
    if (screen < 0 || screen >= project.screenCount())
        return true;
    std::vector<tagSendThread>& items = project.sendItems();
    tagSendThread& item = items[static_cast<size_t>(screen)];

    // The sender's copy of the environment is renewed between runs only, so
    // that a running job never sees its settings change under it.
    if (!m_sender || (m_environmentChanged && m_sender->runningJobs() == 0)) {
        m_sender = std::make_unique<protocol::Sender>(m_environment);
        m_environmentChanged = false;
    }

    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    const bool busy = item.thread.load() != nullptr;
    // The two texts are shown only for a screen with no running job. State 5 makes
    // `SendReport::progress` log them without acting on the item.
    if (job.preparationTexts && !busy) {
        item.state = 5;
        m_relay->progress(screen, {0, tr("Sending Program...")});
        m_relay->progress(screen, {0, tr("Completed data converting!")});
    }
    // An old build error would otherwise show up in the advice for this new job.
    m_refusal.erase(screen);

    protocol::SendRequest request;
    request.quiet = job.quiet;
    request.screenIndex = screen;
    request.targetPath = job.targetPath;
    request.saveFlag = job.saveFlag;
    request.payload = std::move(job.payload);
    request.caption = job.caption;
    request.requesterKind = job.requesterKind;
    request.jobCode = job.jobCode;
    request.head = protocol::FrameHeadForScreen(m_workspace.frameHeadTemplate(), record, job.directMode);
    request.sendMode = doc::readInt(record, "Screen_SendMode");
    request.screen = record;
    if (const doc::Json* programs = project.programs(screen))
        request.programs = *programs;
    else
        request.programs = doc::Json::array();
    request.observer = m_relay.get();
    request.requester = job.requester;
    // Kept before the job starts, so that its end cannot come first; a busy
    // screen keeps the running job's.
    if (!busy) {
        if (job.passwordOnSuccess)
            m_pendingPassword[screen] = *job.passwordOnSuccess;
        else
            m_pendingPassword.erase(screen);
    }
    request.onProgress = std::move(job.onProgress);
    request.onEnded = std::move(job.onEnded);
    // Only a full program send from requester kind 0 is recorded as a program send. The wrappers
    // nest in call order: `noteJobEnd` is outermost, so at the end its fleet note is written
    // before the inner records run and before the job's own `onEnded`.
    if (job.jobCode == protocol::job::kProgramSend && job.requesterKind == 0)
        noteSuccessfulSend(request);
    else if (const std::string kind = controlCommandKind(request.payload); !kind.empty())
        noteControlSend(request, kind);
    noteJobEnd(request);
    // A refused start returns false, and the lock value is stored only once the sender has taken
    // the job.
    if (!m_sender->StartSend(std::move(request), items))
        return false;
    if (job.lockValue)
        m_pendingLock[screen] = *job.lockValue;

    return true;
}

Status SendService::startProgramSend(int screen, bool dynamicOnly)
{
    const doc::Json* programs = m_workspace.project().programs(screen);
    if (!programs)
        return fail(formatText(tr("The program document of screen %1 cannot be read: %2"),
                               {std::to_string(screen), m_workspace.project().programDocumentProblem(screen)}));
    // The checks run in order: program rules, then placement inside the panel, then the busy test.
    // The first failure is returned as it is.
    if (Status checked = CheckProgramSend(programs, dynamicOnly); !checked)
        return checked;
    if (Status inside = CheckProgramsInsidePanel(programs, m_workspace.project().screens()[static_cast<size_t>(screen)],
                                                 dynamicOnly);
        !inside)
        return inside;
    if (busy(screen))
        return fail(tr("Is to the LED communication, please try again later!"));
    Job job;
    job.jobCode = protocol::job::kProgramSend;
    // Kind 6 marks a send of dynamic programs only; because `start` records program sends only for
    // kind 0, such a send is not recorded.
    job.requesterKind = dynamicOnly ? 6 : 0;
    job.caption = tr("Send program data");
    // A start the sender refuses gets the same busy message as a screen already sending.
    if (!start(screen, std::move(job)))
        return fail(tr("Is to the LED communication, please try again later!"));
    return {};
}

protocol::ProgramFiles SendService::buildProgramFiles(int screen, const doc::Json& record, const doc::Json& programs,
                                                      bool dynamicOnly)
{
    // Warnings are cleared at the start of each build, so `buildWarnings` returns only the latest
    // build's list.
    m_warnings[screen].clear();
    const compiler::CompileOptions options = m_workspace.compileOptions();
    protocol::ProgramFiles files = BuildProgramFiles(programs, dynamicOnly, [&](int index, int kind) {
        const doc::Json& program = programs[static_cast<size_t>(index)];
        compiler::CompileResult compiled = compiler::compileProgramRecord(record, program, index, kind, options);
        for (std::string& warning : compiled.warnings)
            m_warnings[screen].push_back(std::move(warning));
        // A failed compile returns no bytes and an error that names the program's index and
        // `Pro_name`.
        if (!compiled.ok())
            return CompiledProgram{{}, formatText(tr("Program %1 \"%2\": %3"),
                                                  {std::to_string(index), doc::readString(program, "Pro_name"),
                                                   compiled.error})};
        return CompiledProgram{std::move(compiled.bytes), {}};
    });
    // On an error, the text is kept for `adviceFor` and the warnings are not shown, though they
    // stay stored.
    if (!files.error.empty())
        m_refusal[screen] = files.error;
    else if (!m_warnings[screen].empty())
        m_frontEnd.buildWarnings(screen, m_warnings[screen]);
    return files;
}

void SendService::noteSuccessfulSend(protocol::SendRequest& request)
{
    // Noted by the screen's Screen_src, whatever happens to its place in the
    // list while the job runs, with the programs the job was given.
    std::vector<std::string> names;
    for (const doc::Json& program : request.programs)
        if (IsSendableProgram(program, false))
            names.push_back(doc::readString(program, "Pro_name"));
    const std::string src = doc::readString(request.screen, "Screen_src");
    // What the programs were compiled from as the job starts: an edit made
    // while it runs is not in what the screen took.
    std::string fingerprint = programFingerprint(request.screen, request.programs);
    // The names and fingerprint are taken now, so the record describes what was sent even if the
    // project is edited while the job runs.
    request.onEnded = [this, src, names = std::move(names), fingerprint = std::move(fingerprint),
                       then = std::move(request.onEnded)](const protocol::JobEnd& end) {
        if (end.state == 2) {
            if (Status noted = doc::recordLastProgramSend(m_workspace.folder(), src,
                                                          {QDateTime::currentDateTime(), names, fingerprint});
                !noted)
                m_frontEnd.noteFailed(noted.error());
            else if (const int screen = m_workspace.project().findScreenIndex(src); screen >= 0)
                m_frontEnd.programSendNoted(screen);
        }
        if (then)
            then(end);
    };
}

void SendService::noteJobEnd(protocol::SendRequest& request)
{
    // Every job leaves what it found of its screen for the fleet overview:
    // whether the controller answered, how the job ended, and what a
    // firmware query read or a timer or brightness job set.
    JobNote note;
    note.screenSrc = doc::readString(request.screen, "Screen_src");
    note.jobCode = request.jobCode;
    note.timerPlan = timerPlanOfPayload(request.payload);
    note.brightnessPlan = brightnessPlanOfPayload(request.payload);
    // The screen is found by source when the job ends. The outer `then` runs before
    // `screenStatusNoted`, so the program or control records exist by the time the front end is
    // told.
    request.onEnded = [this, note = std::move(note), then = std::move(request.onEnded)](const protocol::JobEnd& end) {
        const int screen = m_workspace.project().findScreenIndex(note.screenSrc);
        if (screen >= 0) {
            const tagSendThread& item = m_workspace.project().sendItems()[static_cast<size_t>(screen)];
            // `adviceFor` gets an empty status, so it does not take the retry branch and reads its
            // advice from the item's state when the job ends.
            if (Status noted = session::noteJobEnd(m_workspace.folder(), note, end, item.answer, adviceFor(screen, tagSendStatus{}),
                                                   QDateTime::currentDateTime());
                !noted)
                m_frontEnd.noteFailed(noted.error());
        }
        if (then)
            then(end);
        if (screen >= 0)
            m_frontEnd.screenStatusNoted(screen);
    };
}

void SendService::noteControlSend(protocol::SendRequest& request, const std::string& kind)
{
    // The command as the screen took it, for the Schedule window to compare
    // with the settings saved since.
    const std::string src = doc::readString(request.screen, "Screen_src");
    // The payload is copied before the request is moved into the sender, so the record holds
    // exactly the command that was sent.
    request.onEnded = [this, src, kind, payload = request.payload, then = std::move(request.onEnded)](
                          const protocol::JobEnd& end) {
        if (end.state == 2)
            if (Status noted = doc::recordLastControlSend(m_workspace.folder(), src, kind,
                                                          {QDateTime::currentDateTime(), payload});
                !noted)
                m_frontEnd.noteFailed(noted.error());
        if (then)
            then(end);
    };
}

protocol::ProgramFiles SendService::compileProgramFiles(int screen)
{
    const doc::Project& project = m_workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return {{}, tr("Select a screen first.")};
    const doc::Json* programs = m_workspace.project().programs(screen);
    if (!programs)
        return {{}, formatText(tr("The program document of screen %1 cannot be read: %2"),
                               {std::to_string(screen), project.programDocumentProblem(screen)})};
    // This runs the same build as a send, with all programs, so it also clears and refills the
    // warnings and may set a refusal.
    return buildProgramFiles(screen, project.screens()[static_cast<size_t>(screen)], *programs, false);
}

void SendService::lockConfirmed(int screen)
{
    const auto pending = m_pendingLock.find(screen);
    if (pending == m_pendingLock.end())
        return;
    // The pending value is dropped even when storing it fails; the failure only reaches the front
    // end.
    if (Status stored = doc::setLockProgram(m_workspace.project(), screen, pending->second); !stored)
        m_frontEnd.saveFailed(stored.error());
    m_pendingLock.erase(pending);
}

void SendService::passwordConfirmed(int screen)
{
    const auto pending = m_pendingPassword.find(screen);
    if (pending == m_pendingPassword.end())
        return;
    if (Status stored = doc::setPasswordState(m_workspace.project(), screen, pending->second); !stored)
        m_frontEnd.saveFailed(stored.error());
    m_pendingPassword.erase(pending);
}

bool SendService::waitIdle(std::chrono::milliseconds timeout, const std::function<void()>& pump)
{
    // With no sender built yet there is nothing to wait for, so the result is true at once.
    return !m_sender || m_sender->waitIdle(timeout, pump);
}

int SendService::runningJobs() const
{
    return m_sender ? m_sender->runningJobs() : 0;
}

void SendService::stopAll()
{
    if (m_sender)
        m_sender->stopAll();
}

void SendService::stop(const void* requester)
{
    if (m_sender)
        m_sender->stop(requester);
}

bool SendService::busy(int screen) const
{
    if (screen < 0 || screen >= m_workspace.project().screenCount())
        return false;
    return m_workspace.project().sendItems()[static_cast<size_t>(screen)].thread.load() != nullptr;
}

JobOutcome SendService::outcome(int screen) const
{
    JobOutcome o;
    // A screen out of range gets a default outcome.
    if (screen < 0 || screen >= m_workspace.project().screenCount())
        return o;
    const tagSendThread& item = m_workspace.project().sendItems()[static_cast<size_t>(screen)];
    o.state = item.state.load();
    o.status = item.status;
    o.linkResult = item.linkResult;
    o.answer = item.answer;
    if (const auto t = m_lastText.find(screen); t != m_lastText.end())
        o.lastText = t->second;
    if (const auto r = m_refusal.find(screen); r != m_refusal.end())
        o.refusal = r->second;
    return o;
}

std::vector<std::string> SendService::buildWarnings(int screen) const
{
    const auto w = m_warnings.find(screen);
    return w == m_warnings.end() ? std::vector<std::string>{} : w->second;
}

} // namespace lv::session
