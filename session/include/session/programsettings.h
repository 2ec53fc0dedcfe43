#pragma once

#include "compiler/borders.h"
#include "document/json.h"

#include <QDate>
#include <QTime>

#include <optional>
#include <string>

namespace lv::session {

// The program page's values and how they map to a program record: what the
// page shows is read from the record, and what the operator set is written
// back into a copy of it. The page itself holds no rule.

inline constexpr int kMaxNameLength = 64;
inline constexpr int kMinPlayTimes = 1, kMaxPlayTimes = 255;
inline constexpr int kMinPlayLength = 1, kMaxPlayLength = 65535;
// A program switched to "Time Play" plays this many seconds, once.
inline constexpr int kTimedPlayLength = 255;
inline constexpr int kNoDateLimit = 65535;

// Weekday bits of "Pro_playweek": Monday 0x02 to Sunday 0x80 (bit 0 unused).
int weekdayBit(int dayOfWeek); // Qt's 1 (Monday) to 7 (Sunday)

struct ProgramSettings {
    std::string name;
    bool timed = false; // "Time Play" (a length in seconds) instead of "Order Play" (a count)
    int length = kTimedPlayLength;
    int times = 1;
    bool aging = false; // "Play aging": the start and end dates apply
    QDate startDate, endDate;
    bool playTime = false; // "Play time": the daily window applies
    QTime startTime{0, 0, 0}, endTime{23, 59, 59};
    bool weekly = false; // "Play Weekly": only the checked days
    int weekdays = 0;
    compiler::BorderSettings border;

    bool operator==(const ProgramSettings&) const;
};

// The page's values for a program record. A stored date that is not a
// calendar date (29 February of a year that has none, a 31st in a month of
// 30 days) shows as the last day of its month; a start date without a year
// ("Play aging" off) is shown in today's year the same way.
ProgramSettings programSettings(const doc::Json& program, QDate today);

// A copy of the record with the page's values written back: "Pro_times",
// the dates (with "Play aging" off the start year is 65535 and the rest is
// kept), the single daily period (none while "Play time" is off), the
// weekdays, "Pro_length" (0 for "Order Play"), the border and the name (at
// most kMaxNameLength characters). Values out of range are corrected first.
doc::Json applyProgramSettings(doc::Json program, const ProgramSettings& settings);

// Spin editors corrected in place: empty takes the minimum, beyond a limit
// takes the limit.
int correctPlayTimes(std::optional<int> typed);
int correctPlayLength(std::optional<int> typed);

// A stored date as a calendar date, the day kept within its month.
QDate calendarDate(int year, int month, int day);

// The date and time checks of "Play aging" and "Play time": an end before the
// start moves the start to the end and returns the message for the operator;
// equal values are accepted.
std::optional<std::string> correctDateRange(QDate& start, const QDate& end);
std::optional<std::string> correctTimeRange(QTime& start, const QTime& end);

// Choosing "Time Play": 255 seconds, played once, until the operator says
// otherwise.
ProgramSettings chooseTimedPlay(ProgramSettings settings);

// ---- The border ----

// The border's width for its pattern source: the chosen pattern's height (1
// when the list has no such pattern), or for "Manual" the picture's height
// capped at 8 (1 when the file cannot be read).
inline constexpr int kMaxManualBorderWidth = 8;
int borderWidthFor(const compiler::BorderSettings& border);

// "Suit" (the multi-colour patterns) exists only on two- and three-colour screens.
bool multiColorBorderAllowed(int screenColors);

// The border as the page leaves it after a change: the width follows the
// pattern; "Suit" on a one-colour screen falls back to "Single color"; a
// "Manual" file that does not exist falls back to "Single color" too.
compiler::BorderSettings correctBorder(compiler::BorderSettings border, int screenColors);

} // namespace lv::session
