/*
 * Converts between a program's stored JSON fields and the ProgramSettings the program dialog
 * edits, and corrects values a user typed. programSettings reads and clamps; applyProgramSettings
 * writes back onto a copy of the record. Between them, a length of 0 means not timed and a start
 * year of kNoDateLimit means no play aging. The border helpers clamp the border fields and work
 * out its width from the chosen pattern or picture.
 */
#include "session/programsettings.h"

#include "compiler/pictures.h"
#include "i18n/translate.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <QString>

#include <algorithm>
#include <filesystem>

namespace lv::session {

namespace {

int bounded(int value, int low, int high)
{
    // Clamps value to low..high. If low is above high, low is returned.
    return std::max(low, std::min(value, high));
}

const char* const kPeriodKeys[] = {"Period_staHour", "Period_staMinute", "Period_StaSecond",
                                   "Period_EndHour", "Period_EndMinute", "Period_EndSecond"};

QTime storedTime(int hour, int minute, int second)
{
    return QTime(bounded(hour, 0, 23), bounded(minute, 0, 59), bounded(second, 0, 59));
}

// A name cut at kMaxNameLength characters, never inside a character.
std::string limitedName(const std::string& name)
{
    const QString text = QString::fromStdString(name);
    if (text.size() <= kMaxNameLength)
        return name;
    QString cut = text.left(kMaxNameLength);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut.toStdString();
}

} // namespace

int weekdayBit(int dayOfWeek)
{
    // Days 1 to 7 map to bits 1 to 7, and bit 0 is never set. Example: 3 gives 8. Any other value
    // gives 0.
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? 1 << dayOfWeek : 0;
}

bool ProgramSettings::operator==(const ProgramSettings& o) const
{
    // Two settings are equal when every listed field matches, including each border field.
    const auto tie = [](const ProgramSettings& s) {
        return std::tie(s.name, s.timed, s.length, s.times, s.aging, s.startDate, s.endDate, s.playTime, s.startTime,
                        s.endTime, s.weekly, s.weekdays, s.border.flag, s.border.mode, s.border.line, s.border.color,
                        s.border.width, s.border.style, s.border.speed, s.border.moveStep, s.border.otherFile);
    };
    return tie(*this) == tie(o);
}

QDate calendarDate(int year, int month, int day)
{
    // The day is clamped to the length of that month after the year and the month are clamped.
    // Example: 2023, 2, 30 gives 28 February 2023.
    year = bounded(year, 1753, 9999);
    month = bounded(month, 1, 12);
    const int days = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, bounded(day, 1, days));
}

ProgramSettings programSettings(const doc::Json& p, QDate today)
{
    ProgramSettings s;
    s.name = doc::readString(p, "Pro_name");
    s.times = bounded(doc::readInt(p, "Pro_times"), kMinPlayTimes, kMaxPlayTimes);
    const int length = doc::readInt(p, "Pro_length");
    // A stored length of 0 marks a program that is not timed. The length is then shown as
    // kTimedPlayLength, the same value chooseTimedPlay sets.
    s.timed = length != 0;
    s.length = s.timed ? bounded(length, kMinPlayLength, kMaxPlayLength) : kTimedPlayLength;

    const int startYear = doc::readInt(p, "Pro_playDay_Year");
    s.aging = startYear != kNoDateLimit;
    // Without "Play aging" the start keeps only its month and day: shown in
    // this year, 29 February becomes the 28th when this year has no 29th.
    s.startDate = calendarDate(s.aging ? startYear : today.year(), doc::readInt(p, "Pro_playDay_Month"),
                               doc::readInt(p, "Pro_playDay_Day"));
    s.endDate = calendarDate(doc::readInt(p, "Pro_endDay_Year"), doc::readInt(p, "Pro_endDay_Month"),
                             doc::readInt(p, "Pro_endDay_Day"));

    // Only the first period entry is read, and having any entry at all turns the play-time window
    // on.
    if (const doc::Json* periods = doc::readArray(p, "Pro_lstPeriodSetting"); periods && !periods->empty()) {
        const doc::Json& first = (*periods)[0];
        s.playTime = true;
        s.startTime = storedTime(doc::readInt(first, kPeriodKeys[0]), doc::readInt(first, kPeriodKeys[1]),
                                 doc::readInt(first, kPeriodKeys[2]));
        s.endTime = storedTime(doc::readInt(first, kPeriodKeys[3]), doc::readInt(first, kPeriodKeys[4]),
                               doc::readInt(first, kPeriodKeys[5]));
    }
    s.weekly = doc::readInt(p, "Pro_bEditweek") == 1;
    // Bit 0 is masked off because no weekday uses it.
    s.weekdays = doc::readInt(p, "Pro_playweek") & 0xFE;
    s.border = compiler::BorderSettings::fromProgram(p);
    return s;
}

// Works on a copy of the record and returns it, so fields the settings do not cover stay as they
// were.
doc::Json applyProgramSettings(doc::Json p, const ProgramSettings& s)
{
    p["Pro_times"] = bounded(s.times, kMinPlayTimes, kMaxPlayTimes);
    // An invalid start becomes 1 January 2000, and an invalid end falls back to the start, so the
    // stored range is never reversed by the fallback.
    const QDate start = s.startDate.isValid() ? s.startDate : QDate(2000, 1, 1);
    const QDate end = s.endDate.isValid() ? s.endDate : start;
    // Without aging the year is written as kNoDateLimit, while the month and the day are still
    // kept.
    p["Pro_playDay_Year"] = s.aging ? start.year() : kNoDateLimit;
    p["Pro_playDay_Month"] = start.month();
    p["Pro_playDay_Day"] = start.day();
    p["Pro_endDay_Year"] = end.year();
    p["Pro_endDay_Month"] = end.month();
    p["Pro_endDay_Day"] = end.day();

    doc::Json& periods = p["Pro_lstPeriodSetting"];
    if (!periods.is_array())
        periods = doc::Json::array();
    if (!s.playTime) {
        periods.clear();
    } else {
        // Only the first period is rewritten. When it is missing or not an object, the whole list
        // is replaced by one empty object first, and any later entries are kept otherwise.
        if (periods.empty() || !periods[0].is_object())
            periods = doc::Json::array({doc::Json::object()});
        const int values[] = {s.startTime.hour(), s.startTime.minute(), s.startTime.second(),
                              s.endTime.hour(),   s.endTime.minute(),   s.endTime.second()};
        for (int i = 0; i < 6; ++i)
            periods[0][kPeriodKeys[i]] = values[i];
    }

    p["Pro_bEditweek"] = s.weekly ? 1 : 0;
    p["Pro_playweek"] = s.weekdays & 0xFE;
    // A length of 0 is written for a program that is not timed, which programSettings reads back
    // as not timed.
    p["Pro_length"] = s.timed ? bounded(s.length, kMinPlayLength, kMaxPlayLength) : 0;

    doc::Json& frames = p["Pro_tagFrameSetting"];
    if (!frames.is_array())
        frames = doc::Json::array();
    // The frame settings follow the same rule as the periods: the first entry is created when it
    // is missing and is then filled field by field.
    if (frames.empty() || !frames[0].is_object())
        frames = doc::Json::array({doc::Json::object()});
    doc::Json& f = frames[0];
    const compiler::BorderSettings& b = s.border;
    f["Pro_Frame_DispFlag"] = b.flag ? 1 : 0;
    f["Pro_Frame_DispMode"] = b.mode;
    f["Pro_Frame_DispLine"] = b.line;
    f["Pro_Frame_DispColor"] = b.color;
    f["Pro_Frame_DispOtherFile"] = b.otherFile;
    f["Pro_Frame_DispWidth"] = b.width;
    f["Pro_Frame_DispStype"] = bounded(b.style, 0, 6);
    f["Pro_Frame_DispSpeed"] = bounded(b.speed, 0, 23);
    f["Pro_Frame_MoveStep"] = bounded(b.moveStep, 1, 8);

    p["Pro_name"] = limitedName(s.name);
    return p;
}

int correctPlayTimes(std::optional<int> typed)
{
    // An empty entry becomes the minimum, and a typed number is clamped into range.
    return bounded(typed.value_or(kMinPlayTimes), kMinPlayTimes, kMaxPlayTimes);
}

int correctPlayLength(std::optional<int> typed)
{
    return bounded(typed.value_or(kMinPlayLength), kMinPlayLength, kMaxPlayLength);
}

std::optional<std::string> correctDateRange(QDate& start, const QDate& end)
{
    // Equal dates are accepted. When the end is earlier, the start is moved to the end and the
    // message explains the change.
    if (!(end < start))
        return std::nullopt;
    start = end;
    return tr("The begin date must be earlier than the end date!");
}

std::optional<std::string> correctTimeRange(QTime& start, const QTime& end)
{
    if (!(end < start))
        return std::nullopt;
    start = end;
    return tr("The begin time must be earlier than the end time!");
}

ProgramSettings chooseTimedPlay(ProgramSettings s)
{
    s.timed = true;
    s.length = kTimedPlayLength;
    s.times = 1;
    return s;
}

// ---- The border ----

int borderWidthFor(const compiler::BorderSettings& b)
{
    // A line index outside the pattern list gives a width of 1, and an image height of 0 also
    // counts as 1.
    const auto patternHeight = [&](const std::vector<QImage>& list) {
        return b.line >= 0 && b.line < static_cast<int>(list.size()) ? std::max(1, list[static_cast<size_t>(b.line)].height())
                                                                      : 1;
    };
    switch (b.mode) {
    case 0:
        return patternHeight(compiler::singleColorPatterns());
    case 1:
        return patternHeight(compiler::multiColorPatterns());
    default: {
        std::string bytes, error;
        // Any other mode reads the picture file, up to 64 MiB. A failed read or decode gives 1,
        // and a decoded height is clamped to 1..kMaxManualBorderWidth.
        if (!platform::readWholeFile(platform::storedPathToNative(b.otherFile), bytes, error, std::uintmax_t(64) << 20))
            return 1;
        const compiler::DecodedPicture picture = compiler::readPicture(bytes);
        if (picture.status != compiler::PictureStatus::Decoded || picture.image.isNull())
            return 1;
        return bounded(picture.image.height(), 1, kMaxManualBorderWidth);
    }
    }
}

bool multiColorBorderAllowed(int screenColors)
{
    return screenColors == 2 || screenColors == 3;
}

compiler::BorderSettings correctBorder(compiler::BorderSettings b, int screenColors)
{
    // The order matters: the mode is settled first, since the line range and the width both depend
    // on the final mode.
    b.flag = b.flag ? 1 : 0;
    b.mode = bounded(b.mode, 0, 2);
    // The multi-colour mode is allowed only on screens with 2 or 3 colours. Otherwise, and when
    // the picture file is missing, the border falls back to single colour.
    if (b.mode == 1 && !multiColorBorderAllowed(screenColors))
        b.mode = 0;
    if (b.mode == 2) {
        std::error_code ec;
        if (b.otherFile.empty() || !std::filesystem::is_regular_file(platform::storedPathToNative(b.otherFile), ec))
            b.mode = 0;
    }
    const int count = b.mode == 1 ? compiler::kMultiColorPatternCount : compiler::kSingleColorPatternCount;
    // In picture mode the line index is not used, so it is left as it is.
    if (b.mode != 2)
        b.line = bounded(b.line, 0, count - 1);
    b.color = bounded(b.color, 1, 7);
    b.style = bounded(b.style, 0, 6);
    b.speed = bounded(b.speed, 0, 23);
    b.moveStep = bounded(b.moveStep, 1, 8);
    // The width is worked out last, from the corrected settings, so it matches the mode that will
    // actually be used.
    b.width = borderWidthFor(b);
    return b;
}

} // namespace lv::session
