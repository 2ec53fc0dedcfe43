/*
 * Builds the data behind a screen's schedule view: a day or a week of time spans showing which
 * programs play, whether the screen is on, and at what brightness, with texts for hovering and for
 * notes. buildScheduleView fills a ScheduleView once. It fixes the range, merges the saved control
 * settings with the ones last sent, maps programs to rows and computes the spans. The ScheduleView
 * members then answer queries against that fixed range and span list. fractionOf and momentAt
 * convert between moments and positions along the range, and spanAt finds the span under a moment
 * for the row and brightness texts.
 */
#include "session/scheduleview.h"

#include "session/screenschedule.h"

#include "document/json.h"
#include "i18n/translate.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <set>

namespace lv::session {

using namespace std::chrono;

// Gives local time as a WallClock: the local calendar date counted as days since the epoch, plus
// milliseconds since local midnight, so the count carries no time-zone offset.
player::WallClock wallClockNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const local_days today{year(d.year()) / month(static_cast<unsigned>(d.month())) / static_cast<unsigned>(d.day())};
    return player::WallClock(today.time_since_epoch()) + milliseconds(now.time().msecsSinceStartOfDay());
}

namespace {

std::string weekdayName(weekday wd)
{
    // ISO encoding runs 1 (Monday) to 7 (Sunday), so the default case covers Sunday.
    switch (wd.iso_encoding()) {
    case 1: return tr("Mon");
    case 2: return tr("Tue");
    case 3: return tr("Wed");
    case 4: return tr("Thu");
    case 5: return tr("Fri");
    case 6: return tr("Sat");
    default: return tr("Sun");
    }
}

std::string hourMinute(player::WallClock at)
{
    // Minutes since the local midnight of `at`; for example 13:05 gives 785, which prints as
    // "13:05". Six bytes with the terminator fit the buffer.
    const local_days date = floor<days>(at);
    const auto inDay = duration_cast<minutes>(at - date);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(inDay.count() / 60),
                  static_cast<int>(inDay.count() % 60));
    return text;
}

std::string sentText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
}

bool sameTimer(const player::ScreenControl& a, const player::ScreenControl& b)
{
    // Two unset timers match whatever their windows hold; two set timers must have the same number
    // of windows with equal from and to, in the same order.
    if (a.timerSet != b.timerSet)
        return false;
    if (!a.timerSet)
        return true;
    return std::equal(a.onWindows.begin(), a.onWindows.end(), b.onWindows.begin(), b.onWindows.end(),
                      [](const player::DayWindow& x, const player::DayWindow& y) {
                          return x.from == y.from && x.to == y.to;
                      });
}

} // namespace

double ScheduleView::fractionOf(player::WallClock at) const
{
    // Position of `at` within [from, to), not clamped: a moment before `from` gives a negative
    // value. In a week view, Wednesday noon is 2.5 of 7 days, about 0.357. A zero-length range
    // gives 0 instead of dividing by zero.
    const double whole = static_cast<double>((to - from).count());
    return whole > 0 ? static_cast<double>((at - from).count()) / whole : 0;
}

player::WallClock ScheduleView::momentAt(double fraction) const
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The range's count is read as milliseconds here. In a day view, 0.5 gives 43,200,000 ms,
    // which truncates to 720 minutes, so 12:00.
    const auto offset = static_cast<std::int64_t>(static_cast<double>((to - from).count()) * fraction);
    // Whole minutes: the moment a click names is one an operator can read back.
    return from + duration_cast<minutes>(milliseconds(offset));
}

const player::ScheduleSpan* ScheduleView::spanAt(player::WallClock at) const
{
    // Needs spans sorted by time and not overlapping. This finds the first span ending after `at`,
    // so a moment equal to a span's `to` belongs to the next span. A moment in a gap or past the
    // last span gives null.
    const auto it = std::upper_bound(spans.begin(), spans.end(), at,
                                     [](player::WallClock t, const player::ScheduleSpan& s) { return t < s.to; });
    if (it == spans.end() || at < it->from)
        return nullptr;
    return &*it;
}

bool ScheduleView::plays(int row, const player::ScheduleSpan& span) const
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return false;
    // `played` is the row's slot in the show, or -1 when the program is not in it; the slot
    // indexes each span's programs.
    const int played = rows[static_cast<std::size_t>(row)].played;
    return played >= 0 && static_cast<std::size_t>(played) < span.programs.size()
        && span.programs[static_cast<std::size_t>(played)] == player::Why::Plays;
}

namespace {

// The stretch around span `i` in which `same` holds for every span.
template <typename Same>
std::pair<player::WallClock, player::WallClock> stretch(const std::vector<player::ScheduleSpan>& spans, std::size_t i,
                                                        Same same)
{
    // Widens from span i in both directions while neighbours pass `same`, then returns the first
    // span's start and the last span's end.
    std::size_t first = i, last = i;
    while (first > 0 && same(spans[first - 1]))
        --first;
    while (last + 1 < spans.size() && same(spans[last + 1]))
        ++last;
    return {spans[first].from, spans[last].to};
}

} // namespace

std::string ScheduleView::rowText(int row, player::WallClock at) const
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    const ScheduleRow& r = rows[static_cast<std::size_t>(row)];
    std::string text;
    const player::ScheduleSpan* span = spanAt(at);
    // Three cases: an unticked program, a program with a slot in the span under `at`, or neither.
    // Only the never-playing reason, if any, is added to each of them.
    if (r.played < 0) {
        text = formatText(tr("\"%1\" is not ticked: a send leaves it out."), {r.name});
    } else if (span && static_cast<std::size_t>(r.played) < span->programs.size()) {
        const std::size_t p = static_cast<std::size_t>(r.played);
        const player::Why why = span->programs[p];
        // The stretch is the run of neighbouring spans in which this program keeps the same Why,
        // so a hover names the whole period rather than one span.
        const auto [from, until] = stretch(spans, static_cast<std::size_t>(span - spans.data()),
                                           [&](const player::ScheduleSpan& s) {
                                               return p < s.programs.size() && s.programs[p] == why;
                                           });
        const auto timeText = [this](player::WallClock t) {
            if (range == ScheduleRange::Day)
                return t == to ? std::string("24:00") : hourMinute(t);
            return weekdayName(weekday(floor<days>(t))) + " " + hourMinute(t);
        };
        if (why == player::Why::Plays) {
            // Counts every program playing in this span except this one, to tell whether it shares
            // the span in turn.
            const auto others = std::count(span->programs.begin(), span->programs.end(), player::Why::Plays) - 1;
            text = formatText(others > 0 ? tr("\"%1\" plays from %2 to %3, in turn with the other programs that play then.")
                                         : tr("\"%1\" plays from %2 to %3."),
                              {r.name, timeText(from), timeText(until)});
        } else {
            text = formatText(tr("\"%1\" does not play from %2 to %3: %4."),
                              {r.name, timeText(from), timeText(until), whyText(why)});
        }
    }
    if (!r.never.empty())
        text += (text.empty() ? "" : "\n") + formatText(tr("It can never play: %1."), {r.never});
    return text;
}

std::string ScheduleView::nameText(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    const ScheduleRow& r = rows[static_cast<std::size_t>(row)];
    // A program that can never play is reported before whether it is ticked.
    if (!r.never.empty())
        return formatText(tr("\"%1\" can never play: %2."), {r.name, r.never});
    if (r.played < 0)
        return formatText(tr("\"%1\" is not ticked: a send leaves it out."), {r.name});
    return {};
}

std::string ScheduleView::brightnessText(player::WallClock at) const
{
    const player::ScheduleSpan* span = spanAt(at);
    if (!span)
        return {};
    const std::size_t i = static_cast<std::size_t>(span - spans.data());
    if (!span->screenOn) {
        // Off spans merge whatever their brightness. On spans merge only while the brightness
        // level stays the same.
        const auto [from, until] = stretch(spans, i, [](const player::ScheduleSpan& s) { return !s.screenOn; });
        return formatText(tr("The screen is off from %1 to %2."), {momentText(from), momentText(until)});
    }
    const auto [from, until] = stretch(spans, i, [&](const player::ScheduleSpan& s) {
        return s.screenOn && s.brightness == span->brightness;
    });
    // Counted from 1 to 16, as the brightness dialog shows it.
    return formatText(tr("Brightness %1 of 16 from %2 to %3."),
                      {std::to_string(span->brightness + 1), momentText(from), momentText(until)});
}

std::vector<ScheduleView::Tick> ScheduleView::ticks() const
{
    std::vector<Tick> out;
    if (range == ScheduleRange::Day) {
        // 25 ticks, one per hour, from 0 to 24. Tick 24 sits at 1.0 and has no label; every sixth
        // hour is a major tick. The three-byte label with its terminator fits the buffer.
        for (int h = 0; h <= 24; ++h) {
            char label[4];
            std::snprintf(label, sizeof label, "%02d", h % 24);
            out.push_back({h / 24.0, h < 24 ? label : "", h % 6 == 0});
        }
        return out;
    }
    // A week has 28 quarter days of six hours. Every fourth tick is midnight and a major tick. It
    // is labelled with weekday and MM-DD, except the closing tick at 1.0; tick 8 is two days after
    // `from`.
    for (int quarter = 0; quarter <= 28; ++quarter) {
        Tick tick{quarter / 28.0, {}, quarter % 4 == 0};
        if (quarter % 4 == 0 && quarter < 28) {
            const local_days date = floor<days>(from) + days(quarter / 4);
            const year_month_day ymd(date);
            char text[8];
            std::snprintf(text, sizeof text, "%02u-%02u", static_cast<unsigned>(ymd.month()),
                          static_cast<unsigned>(ymd.day()));
            tick.label = weekdayName(weekday(date)) + " " + text;
        }
        out.push_back(std::move(tick));
    }
    return out;
}

std::string momentText(player::WallClock at)
{
    // formatWallClock is prefixed with the weekday, as in "Mon " followed by its text.
    return weekdayName(weekday(floor<days>(at))) + " " + player::formatWallClock(at);
}

std::string clockedPlayLine(player::WallClock at, bool screenOn, int brightness, const std::string& onScreen)
{
    if (!screenOn)
        return formatText(tr("%1: the screen is off."), {momentText(at)});
    return formatText(tr("%1, brightness %2 of 16: %3"), {momentText(at), std::to_string(brightness + 1), onScreen});
}

ScheduleView buildScheduleView(const Workspace& workspace, int screen, player::WallClock day, ScheduleRange range)
{
    ScheduleView view;
    view.range = range;
    local_days first = floor<days>(day);
    // A week starts on the Monday of `day`: a Thursday (ISO 4) steps back 3 days.
    if (range == ScheduleRange::Week)
        first -= days(weekday(first).iso_encoding() - 1);
    // The range is set before any check, so a view returned with an error still has from and to.
    view.from = player::WallClock(first.time_since_epoch());
    view.to = view.from + days(range == ScheduleRange::Week ? 7 : 1);

    const doc::Project& project = workspace.project();
    if (screen < 0 || screen >= project.screenCount()) {
        view.error = tr("Select a screen first.");
        return view;
    }
    const doc::Json* programs = project.programs(screen);
    if (!programs) {
        view.error = formatText(tr("The program document of screen %1 cannot be read: %2"),
                                {std::to_string(screen), project.programDocumentProblem(screen)});
        return view;
    }
    const doc::Json& record = project.screens()[static_cast<std::size_t>(screen)];
    Result<ScreenSchedule> built = screenSchedule(workspace, record, *programs);
    if (!built) {
        view.error = built.error();
        return view;
    }
    view.show = std::move(built->show);

    // What the screen follows: the commands it last took from here, and the
    // saved settings for what it was never sent.
    const SentControl sent = lastSentControl(workspace, screen);
    // Power always comes from the last sent commands. The timer and the brightness plan come from
    // them only if they were ever sent; otherwise the saved ones stay. Only the levels are
    // compared for brightnessDiffers, not brightnessByTime.
    const player::ScreenControl& saved = built->control;
    view.control = saved;
    view.control.powered = sent.control.powered;
    if (sent.timer) {
        view.control.timerSet = sent.control.timerSet;
        view.control.onWindows = sent.control.onWindows;
        view.timerDiffers = !sameTimer(sent.control, saved);
    }
    if (sent.brightness) {
        view.control.levels = sent.control.levels;
        view.control.brightnessByTime = sent.control.brightnessByTime;
        view.brightnessDiffers = sent.control.levels != saved.levels;
    }

    // Inverts programOf (show slot to program index) into program index to show slot. Entries out
    // of range are skipped; if two slots name one program, the later slot wins. Programs left at
    // -1 are not in the show.
    std::vector<int> shownAt(programs->size(), -1);
    for (std::size_t s = 0; s < built->programOf.size(); ++s)
        if (built->programOf[s] >= 0 && static_cast<std::size_t>(built->programOf[s]) < shownAt.size())
            shownAt[static_cast<std::size_t>(built->programOf[s])] = static_cast<int>(s);
    // Compared later with the names last sent as sets, so order and repeats do not count.
    std::set<std::string> tickedNames;
    for (std::size_t p = 0; p < programs->size(); ++p) {
        ScheduleRow row;
        row.name = doc::readString((*programs)[p], "Pro_name");
        row.program = static_cast<int>(p);
        row.played = shownAt[p];
        if (row.played >= 0)
            tickedNames.insert(row.name);
        view.rows.push_back(std::move(row));
    }
    // Names indexed by show slot, sized to the show so slots without a row stay empty.
    view.programNames.resize(view.show.programs.size());
    for (const ScheduleRow& row : view.rows)
        if (row.played >= 0 && static_cast<std::size_t>(row.played) < view.programNames.size())
            view.programNames[static_cast<std::size_t>(row.played)] = row.name;
    // Never-playing reasons are judged at the present moment, not over the view's range. Reasons
    // naming a program index with no row are dropped.
    for (const NeverPlayingProgram& n : neverPlayingPrograms(record, *programs, wallClockNow()))
        if (n.program >= 0 && static_cast<std::size_t>(n.program) < view.rows.size())
            view.rows[static_cast<std::size_t>(n.program)].never = n.reason;

    // Computed after the control merge, so the spans follow what the screen was last sent, where
    // known.
    view.spans = player::scheduleTimeline(view.show, view.control, view.from, view.to);

    // The notes: what was sent when, and where the saved settings differ.
    if (const std::optional<doc::LastProgramSend> last = lastProgramSend(workspace, screen)) {
        view.notes.push_back(formatText(tr("Programs last sent on %1. They are shown as saved: as the next send "
                                           "will carry them."),
                                        {sentText(last->time)}));
        if (std::set<std::string>(last->programs.begin(), last->programs.end()) != tickedNames)
            view.notes.push_back(tr("The programs ticked now are not the ones last sent."));
    } else {
        view.notes.push_back(tr("The programs were never sent from here. They are shown as saved: as a send "
                                "will carry them."));
    }
    if (!sent.timer)
        view.notes.push_back(tr("The switch timer was never sent from here: the saved one is shown."));
    else if (view.timerDiffers)
        view.notes.push_back(formatText(tr("The saved switch timer differs from the one sent on %1. The screen "
                                           "follows the one sent until the timer is sent again."),
                                        {sentText(*sent.timer)}));
    else
        view.notes.push_back(formatText(tr("Switch timer as sent on %1."), {sentText(*sent.timer)}));
    if (!sent.brightness)
        view.notes.push_back(tr("The brightness plan was never sent from here: the saved one is shown."));
    else if (view.brightnessDiffers)
        view.notes.push_back(formatText(tr("The saved brightness plan differs from the one sent on %1. The screen "
                                           "follows the one sent until the brightness is sent again."),
                                        {sentText(*sent.brightness)}));
    else
        view.notes.push_back(formatText(tr("Brightness plan as sent on %1."), {sentText(*sent.brightness)}));
    // A power command is noted only when it switched the screen off.
    if (sent.power && !sent.control.powered)
        view.notes.push_back(formatText(tr("The screen was switched off by command on %1."), {sentText(*sent.power)}));
    for (const std::string& w : built->warnings)
        view.notes.push_back(w);
    view.ok = true;
    return view;
}

} // namespace lv::session
