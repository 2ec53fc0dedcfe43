/*
 * Runs one command on many screens at once. A static table ties each MultiCommand to its name,
 * caption and job code, and parseMultiSendInput turns typed timer or brightness text into plans.
 * MultiSendScheduler keeps one row per chosen screen and hands jobs to the SendService. fill
 * starts waiting rows within the job limit, one job per serial port at a time. Each job's end
 * frees its slot and calls fill again, until checkOver finds no row waiting or sending and tells
 * the listener once. plan builds the same jobs without sending them, as a dry run.
 */
#include "session/multisend.h"

#include "session/advice.h"
#include "session/failurehelp.h"
#include "session/programrules.h"

#include "document/json.h"
#include "i18n/translate.h"
#include "protocol/commands.h"
#include "protocol/screencommands.h"

#include <algorithm>

namespace lv::session {

namespace {

using Row = MultiSendRow;
namespace job = protocol::job;
namespace cmd = protocol::cmd;

const std::vector<MultiCommandInfo>& commandTable()
{
    // Built once on first use; its order is the order multiCommands gives.
    static const std::vector<MultiCommandInfo> table = {
        {MultiCommand::Programs, "programs", N_("Send Program"), job::kProgramSend},
        {MultiCommand::TurnOn, "on", N_("Turn On"), cmd::kScreenPower},
        {MultiCommand::TurnOff, "off", N_("Turn Off"), cmd::kScreenPower},
        {MultiCommand::CorrectTime, "time", N_("Correct Time"), cmd::kSetClock},
        {MultiCommand::Timer, "timer", N_("Timer for switch"), cmd::kTimerOnOff},
        {MultiCommand::Brightness, "brightness", N_("Brightness adjustment"), job::kBrightness},
    };
    return table;
}

DeviceCommand deviceCommandFor(MultiCommand command)
{
    switch (command) {
    case MultiCommand::TurnOn: return DeviceCommand::TurnOn;
    case MultiCommand::TurnOff: return DeviceCommand::TurnOff;
    case MultiCommand::CorrectTime: return DeviceCommand::CorrectTime;
    case MultiCommand::Timer: return DeviceCommand::Timer;
    case MultiCommand::Brightness: return DeviceCommand::Brightness;
    case MultiCommand::Programs: break;
    }
    // Programs has no device command; Ping is returned, though buildJob handles Programs in its
    // own branch.
    return DeviceCommand::Ping;
}

// "COM3" for a serial screen, the terminal for GPRS, the address on the network.
std::string addressText(const doc::Json& record)
{
    switch (doc::readInt(record, "Screen_SendMode")) {
    case 0: return "COM" + std::to_string(doc::readInt(record, "Com_port"));
    case 1: return doc::readString(record, "Gprs_id");
    default: return doc::readString(record, "Net_IP");
    }
}

std::string networkText()
{
    return tr("Screens on the network are not sent to by this program, nothing was sent!");
}

std::string fileText(const protocol::tagSendInfo& file)
{
    return formatText(tr("%1 (%2 bytes)"), {file.fileName, std::to_string(file.data.size())});
}

} // namespace

std::span<const MultiCommandInfo> multiCommands()
{
    return commandTable();
}

const MultiCommandInfo& multiCommandInfo(MultiCommand command)
{
    // An unknown command falls back to the first entry, Programs.
    for (const MultiCommandInfo& info : commandTable())
        if (info.command == command)
            return info;
    return commandTable().front();
}

const MultiCommandInfo* findMultiCommand(std::string_view name)
{
    // Matches the short names such as "on" or "timer", not the captions.
    for (const MultiCommandInfo& info : commandTable())
        if (name == info.name)
            return &info;
    return nullptr;
}

bool MultiSendRow::failed() const
{
    // Failed, Mismatch, OldFirmware, Busy and Refused count as failed; these are the rows
    // retryFailed sends again.
    return result != Result::None && result != Result::Done && result != Result::Cancelled;
}

const char* rowStateName(Row::State state)
{
    switch (state) {
    case Row::State::Waiting: return "waiting";
    case Row::State::Sending: return "sending";
    case Row::State::Finished: return "finished";
    case Row::State::Cancelled: return "cancelled";
    }
    return "";
}

const char* rowResultName(Row::Result result)
{
    switch (result) {
    case Row::Result::None: return "";
    case Row::Result::Done: return "done";
    case Row::Result::Failed: return "failed";
    case Row::Result::Mismatch: return "mismatch";
    case Row::Result::OldFirmware: return "old-firmware";
    case Row::Result::Busy: return "busy";
    case Row::Result::Refused: return "refused";
    case Row::Result::Cancelled: return "cancelled";
    }
    return "";
}

std::vector<std::string> multiSendTickedScreens(const doc::Project& project)
{
    std::vector<std::string> srcs;
    for (const doc::Json& screen : project.screens())
        if (doc::readBool(screen, "Screen_MuliSendSelectStatus"))
            srcs.push_back(doc::readString(screen, "Screen_src"));
    return srcs;
}

std::vector<std::string> allScreens(const doc::Project& project)
{
    std::vector<std::string> srcs;
    for (const doc::Json& screen : project.screens())
        srcs.push_back(doc::readString(screen, "Screen_src"));
    return srcs;
}

namespace {

// "7:05" or "07:05" as minutes after midnight.
std::optional<int> clockMinutes(std::string_view text)
{
    const auto colon = text.find(':');
    // The colon must come after one or two digits, with exactly two characters after it. "7:05"
    // becomes 7 × 60 + 5 = 425.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() - colon != 3)
        return std::nullopt;
    const std::optional<int> hour = wholeNumber(text.substr(0, colon));
    const std::optional<int> minute = wholeNumber(text.substr(colon + 1));
    if (!hour || !minute || *hour > 23 || *minute > 59)
        return std::nullopt;
    return *hour * 60 + *minute;
}

std::vector<std::string_view> splitList(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const auto comma = text.find(',', at);
        // Every comma splits, so "a,,b" gives three parts with an empty middle one, and a trailing
        // comma gives an empty last part; those empty parts fail later parsing.
        parts.push_back(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos)
            return parts;
        at = comma + 1;
    }
}

} // namespace

std::optional<protocol::TimerPlan> parseTimerPlan(std::string_view text)
{
    protocol::TimerPlan plan;
    const auto parts = splitList(text);
    // At most three periods.
    if (parts.size() > 3)
        return std::nullopt;
    int previousOff = -1;
    for (std::string_view part : parts) {
        const auto dash = part.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        const auto on = clockMinutes(part.substr(0, dash));
        const auto off = clockMinutes(part.substr(dash + 1));
        // Each period must not end before it starts, and must not start before the previous one
        // ends, so touching periods pass. "07:00-12:00,12:00-22:30" gives {420, 720} and {720,
        // 1350}.
        if (!on || !off || *off < *on || *on < previousOff)
            return std::nullopt;
        previousOff = *off;
        plan.periods.push_back({*on, *off});
    }
    return plan;
}

std::optional<std::uint8_t> parseBrightnessLevel(std::string_view text)
{
    const std::optional<int> n = wholeNumber(text);
    // Levels are typed from 1 to 16 and stored from 0 to 15: 16 becomes 15.
    if (!n || *n < 1 || *n > 16)
        return std::nullopt;
    return static_cast<std::uint8_t>(*n - 1);
}

std::optional<protocol::BrightnessPlan> parseBrightnessByTime(std::string_view text)
{
    protocol::BrightnessPlan plan;
    plan.byTime = true;
    const auto parts = splitList(text);
    // At most four entries.
    if (parts.size() > 4)
        return std::nullopt;
    for (std::string_view part : parts) {
        const auto equals = part.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const auto start = clockMinutes(part.substr(0, equals));
        const auto value = parseBrightnessLevel(part.substr(equals + 1));
        // Start times must fall on a half hour: "06:00=12,19:30=4" gives {360, 11} and {1170, 3},
        // while 06:15 is refused.
        if (!start || !value || *start % 30 != 0)
            return std::nullopt;
        plan.entries.push_back({*start, *value});
    }
    return plan;
}

Result<MultiSendInput> parseMultiSendInput(MultiCommand command, std::string_view text)
{
    MultiSendInput input;
    const auto first = text.find_first_not_of(" \t");
    // Blank text, or a command that takes no text, gives empty input and no error; the job then
    // uses each screen's saved settings.
    if (first == std::string_view::npos || (command != MultiCommand::Timer && command != MultiCommand::Brightness))
        return input;
    // Spaces and tabs are trimmed at both ends before parsing.
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (command == MultiCommand::Timer) {
        input.timer = parseTimerPlan(text);
        if (!input.timer)
            return fail(formatText(tr("The timer takes up to three periods ON-OFF such as 07:00-22:30, separated by "
                                      "commas, each off time not before its on time and each period after the one "
                                      "before: \"%1\""),
                                   {std::string(text)}));
        return input;
    }
    // Text without '=' is one fixed level; text with '=' is a plan by time of day.
    if (text.find('=') == std::string_view::npos) {
        if (const std::optional<std::uint8_t> level = parseBrightnessLevel(text))
            input.brightness = protocol::BrightnessPlan{false, *level, {}};
    } else {
        input.brightness = parseBrightnessByTime(text);
    }
    if (!input.brightness)
        return fail(formatText(tr("The brightness is one level from 1 (dark) to 16 (bright), or up to four entries "
                                  "TIME=LEVEL such as 06:00=12,19:30=4 with times on the hour or the half hour: "
                                  "\"%1\""),
                               {std::string(text)}));
    return input;
}

Status storeMultiSendTicks(Workspace& workspace, const std::set<std::string>& tickedSrcs)
{
    doc::Project& project = workspace.project();
    // The old values of changed records are kept, so the list in memory can be put back if saving
    // fails.
    std::vector<std::pair<doc::Json*, std::optional<doc::Json>>> before;
    for (doc::Json& record : project.screens()) {
        const bool ticked = tickedSrcs.count(doc::readString(record, "Screen_src")) > 0;
        const auto it = record.find("Screen_MuliSendSelectStatus");
        // A record whose stored tick already matches is left untouched and not saved for.
        if (it != record.end() && doc::readBool(record, "Screen_MuliSendSelectStatus") == ticked)
            continue;
        before.emplace_back(&record, it == record.end() ? std::nullopt : std::optional<doc::Json>(*it));
        // The editor's own booleans: -1 for true.
        record["Screen_MuliSendSelectStatus"] = ticked ? -1 : 0;
    }
    // Nothing changed: the screen list is not written.
    if (before.empty())
        return {};
    const std::string error = project.saveScreenList();
    if (error.empty())
        return {};
    // A failed save restores every changed record, erasing keys that did not exist before.
    for (auto& [record, old] : before) {
        if (old)
            (*record)["Screen_MuliSendSelectStatus"] = *old;
        else
            record->erase("Screen_MuliSendSelectStatus");
    }
    return fail(error);
}

MultiSendScheduler::MultiSendScheduler(Workspace& workspace, SendService& service)
    : m_workspace(workspace)
    , m_service(service)
{
    // A row's status is its whole report: no pop-up, no password dialog for
    // one screen among twenty.
    m_service.setQuietRequester(this, true);
}

MultiSendScheduler::~MultiSendScheduler()
{
    *m_alive = false;
    m_service.stop(this);
    m_service.setQuietRequester(this, false);
}

void MultiSendScheduler::setCommand(MultiCommand command, MultiSendInput input)
{
    // Ignored while any row waits or sends, so a running batch keeps one command.
    if (!over())
        return;
    m_command = command;
    m_input = std::move(input);
}

void MultiSendScheduler::setMaxJobs(int jobs)
{
    // For example 0 becomes 1 and anything above kMaxJobs becomes kMaxJobs.
    m_maxJobs = std::clamp(jobs, 1, kMaxJobs);
}

bool MultiSendScheduler::over() const
{
    return std::none_of(m_rows.begin(), m_rows.end(),
                        [](const Row& r) { return r.state == Row::State::Waiting || r.state == Row::State::Sending; });
}

Status MultiSendScheduler::start(const std::vector<std::string>& screenSrcs)
{
    // Start while paused only resumes; the given screens are ignored.
    if (m_runState == RunState::Paused) {
        resume();
        return {};
    }
    if (!over())
        return fail(tr("Wait until the screens being sent have finished."));
    const doc::Project& project = m_workspace.project();
    std::vector<int> screens;
    // One unknown screen fails the whole start before any row is built; repeats are dropped and
    // rows follow screen-list order.
    for (const std::string& src : screenSrcs) {
        const int screen = project.findScreenIndex(src);
        if (screen < 0)
            return fail(formatText(tr("The screen \"%1\" is no longer in the screen list."), {src}));
        if (std::find(screens.begin(), screens.end(), screen) == screens.end())
            screens.push_back(screen);
    }
    if (screens.empty())
        return fail(tr("Choose at least one screen to send to."));
    std::sort(screens.begin(), screens.end());

    // The old rows, busy ports and job count are cleared only once nothing is under way, so no
    // running job still refers to them.
    m_rows.clear();
    m_busyPorts.clear();
    m_jobs = 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (int screen : screens) {
        const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
        Row row;
        row.screenSrc = doc::readString(record, "Screen_src");
        row.screenName = doc::readString(record, "Screen_name");
        row.address = addressText(record);
        row.sendMode = doc::readInt(record, "Screen_SendMode");
        row.made = now;
        m_rows.push_back(std::move(row));
    }
    if (m_listener)
        m_listener->rowsReset();
    m_runState = RunState::Running;
    m_wasOver = false;
    if (m_listener)
        m_listener->runStateChanged();
    fill();
    return {};
}

void MultiSendScheduler::resume()
{
    if (m_runState != RunState::Paused)
        return;
    m_runState = RunState::Running;
    if (m_listener)
        m_listener->runStateChanged();
    // fill starts rows only while running, so resuming is what lets waiting rows start again.
    fill();
}

void MultiSendScheduler::pause()
{
    // Running jobs go on; only new rows wait.
    if (m_runState != RunState::Running)
        return;
    m_runState = RunState::Paused;
    if (m_listener)
        m_listener->runStateChanged();
}

// Only waiting rows are cancelled; rows already sending end through their jobs, since only cancel
// also stops the service.
void MultiSendScheduler::stop()
{
    m_runState = RunState::Stopped;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].state != Row::State::Waiting)
            continue;
        m_rows[i].state = Row::State::Cancelled;
        m_rows[i].result = Row::Result::Cancelled;
        m_rows[i].cause = m_rows[i].text = tr("Cancelled before it was sent.");
        changed(static_cast<int>(i));
        if (m_listener)
            m_listener->rowEnded(static_cast<int>(i), m_rows[i]);
    }
    if (m_listener)
        m_listener->runStateChanged();
    // Stopped while paused with nothing under way: over now, not at some
    // job's end that will never come.
    checkOver();
}

void MultiSendScheduler::cancel()
{
    stop();
    m_service.stop(this);
}

Status MultiSendScheduler::retryFailed()
{
    // Failed rows become waiting again with their text, percent and result cleared; rows that are
    // done or cancelled stay as they are.
    if (!over())
        return fail(tr("Wait until the screens being sent have finished."));
    bool any = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        if (!row.failed())
            continue;
        row.state = Row::State::Waiting;
        row.result = Row::Result::None;
        row.cause.clear();
        row.text.clear();
        row.percent = 0;
        changed(static_cast<int>(i));
        any = true;
    }
    if (!any)
        return fail(tr("No screen failed; there is nothing to send again."));
    // over() held above, so no job is under way and the port set and count can start empty.
    m_busyPorts.clear();
    m_jobs = 0;
    m_runState = RunState::Running;
    m_wasOver = false;
    if (m_listener)
        m_listener->runStateChanged();
    fill();
    return {};
}

Result<Job> MultiSendScheduler::buildJob(int screen)
{
    doc::Project& project = m_workspace.project();
    Job job;
    // Program sends run the checks of a single send, so a screen that a single send would refuse
    // is refused here too.
    if (m_command == MultiCommand::Programs) {
        const doc::Json* programs = project.programs(screen);
        if (!programs)
            return fail(formatText(tr("The program document of screen %1 cannot be read: %2"),
                                   {std::to_string(screen), project.programDocumentProblem(screen)}));
        // The checks of a single send, overlapping areas included.
        if (Status checked = CheckProgramSend(programs, false); !checked)
            return fail(checked.error());
        if (Status inside = CheckProgramsInsidePanel(programs, project.screens()[static_cast<size_t>(screen)], false);
            !inside)
            return fail(inside.error());
        job.jobCode = job::kProgramSend;
        job.requesterKind = 0;
        job.caption = tr("Send program data");
    } else {
        Result<Job> built = buildDeviceJob(m_workspace, screen, deviceCommandFor(m_command));
        if (!built)
            return built;
        job = std::move(built.value());
        const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
        // The device job built from the screen's settings is kept, except where this window's own
        // input or rules replace its payload.
        if (m_command == MultiCommand::TurnOff) {
            // This window has always switched off with state 0 (the main
            // window with 2); controllers take either.
            job.payload = protocol::buildScreenPower(0);
        } else if (m_command == MultiCommand::Timer && m_input.timer) {
            // One plan typed for every screen: it is sent as typed. Without
            // one each screen gets its own settings, the cancel command for
            // a screen whose timer is off (buildDeviceJob).
            job.jobCode = cmd::kTimerOnOff;
            job.caption = tr(deviceCommandInfo(DeviceCommand::Timer).caption);
            job.payload = protocol::buildTimerOnOff(*m_input.timer);
        } else if (m_command == MultiCommand::Brightness) {
            // A typed brightness plan goes to every screen; without one each screen's saved plan
            // is sent.
            job.payload = protocol::buildBrightness(m_input.brightness ? *m_input.brightness
                                                                       : protocol::brightnessPlanOf(record));
        }
        // Quiet, and tied to this scheduler, so the service reports to the rows and not to
        // dialogs.
        job.preparationTexts = false;
    }
    job.quiet = true;
    job.requester = this;
    return job;
}

void MultiSendScheduler::fill()
{
    // A nested call, for example from a listener notified inside this loop, returns at once; the
    // outer loop carries on.
    if (m_filling)
        return;
    m_filling = true;
    const doc::Project& project = m_workspace.project();
    // The loop stops once the run is paused or stopped, so nothing new starts while a row's end
    // notifies the listener.
    for (std::size_t i = 0; i < m_rows.size() && m_runState == RunState::Running; ++i) {
        Row& row = m_rows[i];
        if (row.state != Row::State::Waiting)
            continue;
        const int row_ = static_cast<int>(i);
        // The screen as it is now: it may have moved, changed or gone.
        const int screen = project.findScreenIndex(row.screenSrc);
        if (screen < 0) {
            endRow(row_, Row::Result::Refused,
                   tr("The screen was removed from the screen list before its turn; nothing was sent."));
            continue;
        }
        const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
        const int sendMode = doc::readInt(record, "Screen_SendMode");
        // Network screens end as failed at once, even when every job slot is taken.
        if (sendMode != 0 && sendMode != 1) {
            row.sendMode = sendMode;
            row.address = addressText(record);
            endRow(row_, Row::Result::Failed, networkText());
            continue;
        }
        const int port = sendMode == 0 ? doc::readInt(record, "Com_port") : 0;
        // A busy serial port skips only this row, so later rows on other ports can still start;
        // GPRS rows use port 0 and are never held back by it.
        if (sendMode == 0 && m_busyPorts.count(port))
            continue;
        // At the job limit the loop stops; each job's end calls fill again.
        if (m_jobs >= m_maxJobs)
            break;
        startRow(row_, screen);
    }
    m_filling = false;
    checkOver();
}

void MultiSendScheduler::startRow(int index, int screen)
{
    Row& row = m_rows[static_cast<size_t>(index)];
    const doc::Json& record = m_workspace.project().screens()[static_cast<size_t>(screen)];
    // Name and address are read again, since the screen may have changed since the row was built.
    row.screenName = doc::readString(record, "Screen_name");
    row.address = addressText(record);
    row.sendMode = doc::readInt(record, "Screen_SendMode");
    row.comPort = row.sendMode == 0 ? doc::readInt(record, "Com_port") : 0;

    Result<Job> built = buildJob(screen);
    if (!built) {
        endRow(index, Row::Result::Refused, built.error());
        return;
    }
    Job job = std::move(built.value());
    // The row is found again by its position: rows are only rebuilt once
    // nothing is under way.
    std::shared_ptr<bool> alive = m_alive;
    // Progress replaces the row's text and percent; the advice is set only while a failed attempt
    // is being retried.
    job.onProgress = [this, alive, index](const protocol::tagSendStatus& status) {
        if (!*alive)
            return;
        Row& r = m_rows[static_cast<size_t>(index)];
        r.text = status.text;
        r.percent = status.percent;
        // An attempt that failed and is tried again carries what its code
        // means, until the next report.
        r.advice.clear();
        if (status.nextAttempt > 0) {
            JobOutcome attempt;
            attempt.state = 1;
            attempt.status = status.failedStatus;
            attempt.linkResult = status.failedResult;
            r.advice = adviseFailure(m_workspace, m_service.portNames(), m_service.gateway(),
                                     m_workspace.project().findScreenIndex(r.screenSrc), attempt)
                           .line();
        }
        changed(index);
    };
    job.onEnded = [this, alive, index](const protocol::JobEnd& end) {
        if (*alive)
            jobEnded(index, end);
    };

    // The port and slot are taken before the service starts, so a job that ends within start
    // already finds them to free.
    row.state = Row::State::Sending;
    row.percent = 0;
    if (row.sendMode == 0)
        m_busyPorts.insert(row.comPort);
    ++m_jobs;
    changed(index);
    if (!m_service.start(screen, std::move(job))) {
        // The screen was busy with a job of its own: nothing of this run
        // started, so the port and the slot are free again at once.
        const std::string text = m_service.outcome(screen).lastText;
        // A refused start gives back the port and slot at once and ends the row as busy, with the
        // service's text when it has one.
        if (row.sendMode == 0)
            m_busyPorts.erase(row.comPort);
        --m_jobs;
        row.state = Row::State::Waiting;
        endRow(index, Row::Result::Busy,
               text.empty() ? tr("Is to the LED communication, please try again later!") : text);
    }
}

void MultiSendScheduler::jobEnded(int index, const protocol::JobEnd& end)
{
    Row& row = m_rows[static_cast<size_t>(index)];
    // A row that is not sending has already ended, so a second end frees nothing twice.
    if (row.state != Row::State::Sending)
        return;
    // The port this row's job held, not the one its screen names now: the
    // screen may have been given another port meanwhile.
    if (row.sendMode == 0)
        m_busyPorts.erase(row.comPort);
    --m_jobs;
    Row::Result result = Row::Result::Failed;
    // States 2, 3 and 4 each have their own result; any other state is failed, or cancelled when
    // the operator stopped it.
    switch (end.state) {
    case 2: result = Row::Result::Done; break;
    case 3: result = Row::Result::Mismatch; break;
    case 4: result = Row::Result::OldFirmware; break;
    default: result = end.stopped ? Row::Result::Cancelled : Row::Result::Failed; break;
    }
    row.advice.clear();
    // Advice is worked out for every end the operator did not stop.
    if (!end.stopped) {
        JobOutcome outcome;
        outcome.state = end.state;
        outcome.status = end.status;
        outcome.linkResult = end.linkResult;
        row.advice = adviseFailure(m_workspace, m_service.portNames(), m_service.gateway(),
                                   m_workspace.project().findScreenIndex(row.screenSrc), outcome)
                         .line();
    }
    endRow(index, result, end.text);
    // A freed slot or port lets fill start the next waiting row.
    fill();
}

void MultiSendScheduler::endRow(int index, Row::Result result, std::string cause)
{
    Row& row = m_rows[static_cast<size_t>(index)];
    row.state = Row::State::Finished;
    row.result = result;
    // The cause is kept apart from text, which later progress reports overwrite.
    row.text = cause;
    row.cause = std::move(cause);
    // Only a finished success shows 100 percent; other results keep the last percent reported.
    if (result == Row::Result::Done)
        row.percent = 100;
    changed(index);
    if (m_listener)
        m_listener->rowEnded(index, row);
}

void MultiSendScheduler::checkOver()
{
    // m_wasOver lets runOver fire once per run; start and retryFailed clear it.
    if (!over() || m_wasOver)
        return;
    m_wasOver = true;
    m_runState = RunState::Stopped;
    if (m_listener) {
        m_listener->runStateChanged();
        m_listener->runOver();
    }
}

void MultiSendScheduler::changed(int row)
{
    if (m_listener)
        m_listener->rowChanged(row, m_rows[static_cast<size_t>(row)]);
}

std::vector<PlannedSend> MultiSendScheduler::plan(const std::vector<std::string>& screenSrcs, const Gateway* gateway)
{
    std::vector<PlannedSend> plans;
    const doc::Project& project = m_workspace.project();
    std::vector<int> screens;
    // Unlike start, unknown screens are skipped here without an error; repeats are dropped and the
    // rest sorted.
    for (const std::string& src : screenSrcs)
        if (const int s = project.findScreenIndex(src); s >= 0 && std::find(screens.begin(), screens.end(), s) == screens.end())
            screens.push_back(s);
    std::sort(screens.begin(), screens.end());
    for (int screen : screens) {
        const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
        PlannedSend p;
        p.screenSrc = doc::readString(record, "Screen_src");
        p.screenName = doc::readString(record, "Screen_name");
        p.address = addressText(record);
        p.sendMode = doc::readInt(record, "Screen_SendMode");
        Result<Job> job = buildJob(screen);
        if (!job) {
            p.problem = job.error();
        } else if (m_command == MultiCommand::Programs) {
            // Program plans list the compiled files and warnings; other commands list the single
            // payload and its size.
            const protocol::ProgramFiles files = m_service.compileProgramFiles(screen);
            p.problem = files.error;
            for (const protocol::tagSendInfo& file : files.files)
                p.files.push_back(fileText(file));
            p.warnings = m_service.buildWarnings(screen);
        } else {
            p.files.push_back(formatText(tr("%1 (%2 bytes)"), {job.value().caption,
                                                                std::to_string(job.value().payload.size())}));
        }
        // A GPRS screen's link is checked only when a gateway is given; any earlier problem is
        // kept and the link is not checked.
        if (p.problem.empty() && (p.sendMode != 1 || gateway))
            p.problem = linkProblem(m_workspace, m_service.portNames(), gateway, screen);
        p.ok = p.problem.empty();
        plans.push_back(std::move(p));
    }
    return plans;
}

} // namespace lv::session
