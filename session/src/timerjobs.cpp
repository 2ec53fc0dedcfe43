/*
 * Checks, stores and turns timer and brightness settings into controller command jobs. Each of the
 * three timer groups has on and off clock times. Within a used group, off may not come before on,
 * and each used group may not start before the previous used group switches off. The same checks
 * run on single edits (by clamping the value), before storing and before building a job.
 * Brightness uses either one manual level or up to four timed rows on half-hour marks; only the
 * chosen mode is checked.
 */
#include "session/timerjobs.h"

#include "i18n/translate.h"
#include "protocol/commands.h"
#include "protocol/screenpayloads.h"

#include <cstdio>
#include <optional>

namespace lv::session {

namespace {

const char* const kOffBeforeOn = N_("Off time can not be less than the boot time, please re-edit!");
const char* const kOnAfterOff = N_("Boot time is not greater than the off time, please re-edit!");
const char* const kGroupOrder =
    N_("The group regular set-up time can not be greater than the time set under the group, please re-edit!");

std::string clockText(int minute)
{
    char text[8];
    // The hour wraps at 24; for example, 1500 minutes gives "01:00".
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
    return text;
}

std::optional<int> minuteOf(const std::string& text)
{
    return protocol::parseClockText(text);
}

// The nearest group in use before (step -1) or after (step 1) the group.
int neighbour(const doc::TimerSettings& s, int group, int step)
{
    // Unused groups are skipped; for example, from group 0 with step 1, when group 1 is unused and
    // group 2 is used, the result is 2.
    for (int g = group + step; g >= 0 && g < 3; g += step)
        if (s.groups[g].use)
            return g;
    return -1;
}

Job commandJob(int jobCode, const char* caption, protocol::Bytes payload)
{
    Job job;
    job.jobCode = jobCode;
    job.caption = tr(caption);
    job.payload = std::move(payload);
    // With preparation texts set, `SendService::start` shows the two preparing messages before the
    // command goes out.
    job.preparationTexts = true;
    return job;
}

} // namespace

TimerEditResult checkTimerEdit(const doc::TimerSettings& s, int group, bool onTime, int minute)
{
    TimerEditResult r;
    // A group outside 0 to 2 gets its value back as text, with no check and no message.
    if (group < 0 || group > 2)
        return {clockText(minute), {}};
    const doc::TimerSettings::Group& g = s.groups[group];
    // A stored time that does not parse counts as minute 0.
    const int on = minuteOf(g.on).value_or(0);
    const int off = minuteOf(g.off).value_or(0);
    int value = minute;
    // Within the group: on before off, whichever moved. The on-time case has
    // its own message in every group.
    if (!onTime && value < on) {
        r.message = tr(kOffBeforeOn);
        value = on;
    } else if (onTime && value > off) {
        r.message = tr(kOnAfterOff);
        value = off;
    }
    // Between groups: each group in use follows the one in use before it.
    if (r.message.empty()) {
        if (!onTime) {
            const int later = neighbour(s, group, 1);
            if (later >= 0) {
                const int laterOn = minuteOf(s.groups[later].on).value_or(0);
                if (value > laterOn) {
                    r.message = tr(kGroupOrder);
                    value = laterOn;
                }
            }
        } else {
            const int earlier = neighbour(s, group, -1);
            if (earlier >= 0) {
                const int earlierOff = minuteOf(s.groups[earlier].off).value_or(0);
                if (value < earlierOff) {
                    r.message = tr(kGroupOrder);
                    value = earlierOff;
                }
            }
        }
    }
    r.value = clockText(value);
    return r;
}

std::string timerGroupStart(const doc::TimerSettings& s, int group)
{
    const auto& g = s.groups;
    switch (group) {
    case 0:
        // The suggestion borrows a neighbouring used group's time; with no neighbour in use it
        // falls back to "07:00".
        if (g[1].use) return g[1].on;
        if (g[2].use) return g[2].on;
        break;
    case 1:
        if (g[0].use) return g[0].off;
        if (g[2].use) return g[2].on;
        break;
    case 2:
        if (g[1].use) return g[1].off;
        if (g[0].use) return g[0].off;
        break;
    default: break;
    }
    return "07:00";
}

Status checkTimerSettings(const doc::TimerSettings& s)
{
    int previousOff = -1;
    for (int i = 0; i < 3; ++i) {
        const doc::TimerSettings::Group& g = s.groups[i];
        if (!g.use)
            continue;
        const auto on = minuteOf(g.on);
        const auto off = minuteOf(g.off);
        // Times are parsed only for used groups, so an unused group may hold any text.
        if (!on || !off)
            return fail(formatText(tr("Timer group %1: the times must be given as HH:MM."), {std::to_string(i + 1)}));
        if (*off < *on)
            return fail(tr(kOffBeforeOn));
        // Unused groups leave `previousOff` as it was, and a group may start at the very minute
        // the previous one switches off.
        if (*on < previousOff)
            return fail(tr(kGroupOrder));
        previousOff = *off;
    }
    return {};
}

Status storeTimerSettings(Workspace& workspace, int screen, const doc::TimerSettings& settings)
{
    return storeTimerSettings(workspace, std::span<const int>(&screen, 1), settings);
}

Status storeTimerSettings(Workspace& workspace, std::span<const int> screens, const doc::TimerSettings& settings)
{
    if (Status checked = checkTimerSettings(settings); !checked)
        return checked;
    return doc::setTimerSettings(workspace.project(), screens, settings);
}

Result<Job> buildTimerJob(const doc::TimerSettings& s)
{
    // A disabled timer always builds the cancel command, whatever the groups hold.
    if (!s.enabled)
        return commandJob(protocol::job::kCancelTimer, N_("Sending cancel timing on/off command"),
                          protocol::buildCancelTimer());
    if (Status checked = checkTimerSettings(s); !checked)
        return fail(checked.error());
    // A group that switches on and off in the same minute does nothing but
    // is easily left so (a ticked group starts with both times equal).
    for (int i = 0; i < 3; ++i)
        if (s.groups[i].use && *minuteOf(s.groups[i].on) == *minuteOf(s.groups[i].off))
            return fail(formatText(tr("Timer group %1 switches on and off at the same time (%2): set its switch-off "
                                      "time later, or untick the group."),
                                   {std::to_string(i + 1), s.groups[i].on}));
    protocol::TimerPlan plan;
    for (const doc::TimerSettings::Group& g : s.groups)
        if (g.use)
            plan.periods.push_back({*minuteOf(g.on), *minuteOf(g.off)});
    return commandJob(protocol::cmd::kTimerOnOff, N_("Sending timing on/off command"),
                      protocol::buildTimerOnOff(plan));
}

namespace {

// A stored level (0 to 15, as the controller takes it) said on the scale the
// operator sees everywhere, 1 (dark) to 16 (bright).
std::string levelText(int storedLevel)
{
    return formatText(tr("The brightness level %1 is outside the scale from 1 (dark) to %2 (bright)."),
                      {std::to_string(static_cast<long long>(storedLevel) + 1), std::to_string(kMaxBrightnessLevel + 1)});
}

} // namespace

Status checkBrightnessSettings(const doc::BrightnessSettings& s)
{
    const auto levelOk = [](int level) { return level >= 0 && level <= kMaxBrightnessLevel; };
    // Only what the chosen mode sends is checked: the other mode's stored
    // values wait, unused, as the operator left them.
    if (s.mode != 1) {
        if (!levelOk(s.manualLevel))
            return fail(levelText(s.manualLevel));
        return {};
    }
    for (int i = 0; i < 4; ++i) {
        const doc::BrightnessSettings::Row& row = s.rows[i];
        if (!row.use)
            continue;
        const auto start = minuteOf(row.time);
        // The controller keeps one level per half hour.
        if (!start || *start % 30 != 0)
            return fail(formatText(tr("Brightness row %1: the start time must be a whole or half hour (HH:00 or "
                                      "HH:30)."),
                                   {std::to_string(i + 1)}));
        if (!levelOk(row.level))
            return fail(levelText(row.level));
    }
    return {};
}

Status storeBrightnessSettings(Workspace& workspace, int screen, const doc::BrightnessSettings& settings)
{
    return storeBrightnessSettings(workspace, std::span<const int>(&screen, 1), settings);
}

Status storeBrightnessSettings(Workspace& workspace, std::span<const int> screens,
                               const doc::BrightnessSettings& settings)
{
    if (Status checked = checkBrightnessSettings(settings); !checked)
        return checked;
    return doc::setBrightnessSettings(workspace.project(), screens, settings);
}

Result<Job> buildBrightnessJob(const doc::BrightnessSettings& s)
{
    if (Status checked = checkBrightnessSettings(s); !checked)
        return fail(checked.error());
    protocol::BrightnessPlan plan;
    plan.byTime = s.mode == 1;
    // The manual level goes into the plan in either mode; `byTime` tells the command which part
    // applies.
    plan.manualLevel = static_cast<std::uint8_t>(s.manualLevel);
    for (const doc::BrightnessSettings::Row& row : s.rows)
        if (row.use)
            plan.entries.push_back({*minuteOf(row.time), static_cast<std::uint8_t>(row.level)});
    return commandJob(protocol::job::kBrightness, N_("Send brightness adjustment command"),
                      protocol::buildBrightness(plan));
}

} // namespace lv::session
