// The program page's values against program records.
#include "session/programsettings.h"

#include "document/templates.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <unistd.h>

using namespace lv;
using namespace lv::session;

namespace {

// A new program record created on 10 February 2026, which later reads back as its start date.
doc::Json newProgram()
{
    doc::CreationContext c;
    c.now = QDateTime(QDate(2026, 2, 10), QTime(9, 0));
    return doc::newProgramRecord(c, 0, 2, 32);
}

// Passed as today: a stored start year of 65535 reads back in this year.
const QDate kToday(2026, 3, 1);

} // namespace

// Sets every field the page offers, applies them to a fresh record, and expects reading the record
// back to give the same settings.
TEST(ProgramSettings, WhatThePageWritesItReadsBack)
{
    ProgramSettings s = programSettings(newProgram(), kToday);
    s.name = "Morning";
    s.timed = true;
    s.length = 90;
    s.times = 3;
    s.aging = true;
    s.startDate = QDate(2026, 4, 1);
    s.endDate = QDate(2026, 5, 31);
    s.playTime = true;
    s.startTime = QTime(8, 30, 0);
    s.endTime = QTime(17, 45, 59);
    s.weekly = true;
    // Monday and Sunday are stored as 0x02 and 0x80, giving the 0x82 checked below.
    s.weekdays = weekdayBit(Qt::Monday) | weekdayBit(Qt::Sunday);
    s.border.flag = 1;
    s.border.mode = 1;
    s.border.line = 24;
    s.border.style = 6;
    s.border.speed = 23;
    s.border.moveStep = 8;
    // Correcting with two colours keeps mode 1, whose line-24 pattern is one wide.
    s.border = correctBorder(s.border, 2);
    const doc::Json p = applyProgramSettings(newProgram(), s);
    EXPECT_EQ(programSettings(p, kToday), s);

    EXPECT_EQ(doc::readInt(p, "Pro_length"), 90);
    EXPECT_EQ(doc::readInt(p, "Pro_bEditweek"), 1);
    EXPECT_EQ(doc::readInt(p, "Pro_playweek"), 0x82);
    // One period element holds the daily window's start and end times.
    EXPECT_EQ(p["Pro_lstPeriodSetting"],
              doc::Json::parse(R"([{"Period_staHour":8,"Period_staMinute":30,"Period_StaSecond":0,)"
                               R"("Period_EndHour":17,"Period_EndMinute":45,"Period_EndSecond":59}])"));
    EXPECT_EQ(doc::readInt(p["Pro_tagFrameSetting"][0], "Pro_Frame_DispWidth"), 1) << "multi-colour 25 is one row";
    EXPECT_EQ(doc::readInt(p["Pro_tagFrameSetting"][0], "Pro_Frame_DispStype"), 6);

    // "Order Play" stores no length; the count stays.
    s.timed = false;
    EXPECT_EQ(doc::readInt(applyProgramSettings(p, s), "Pro_length"), 0);
    EXPECT_EQ(doc::readInt(applyProgramSettings(p, s), "Pro_times"), 3);
    // Choosing "Time Play": 255 seconds, once.
    const doc::Json timed = applyProgramSettings(p, chooseTimedPlay(s));
    EXPECT_EQ(doc::readInt(timed, "Pro_length"), 255);
    EXPECT_EQ(doc::readInt(timed, "Pro_times"), 1);
    // A name longer than 64 characters is cut, never inside a character.
    s.name = std::string(63, 'x') + "\xF0\x9F\x98\x80" + "tail";
    EXPECT_EQ(doc::readString(applyProgramSettings(p, s), "Pro_name"), std::string(63, 'x'));
}

TEST(ProgramSettings, DatesTheAgingSwitchAndTheDailyWindow)
{
    ProgramSettings s = programSettings(newProgram(), kToday);
    EXPECT_FALSE(s.aging);
    EXPECT_EQ(s.startDate, QDate(2026, 2, 10)) << "month and day stored, this year";
    s.aging = true;
    s.startDate = QDate(2026, 6, 1);
    doc::Json p = applyProgramSettings(newProgram(), s);
    EXPECT_EQ(doc::readInt(p, "Pro_playDay_Year"), 2026);

    // Unchecking stores 65535 as the start year and keeps the rest.
    s.aging = false;
    p = applyProgramSettings(p, s);
    EXPECT_EQ(doc::readInt(p, "Pro_playDay_Year"), 65535);
    EXPECT_EQ(doc::readInt(p, "Pro_playDay_Month"), 6);
    EXPECT_EQ(doc::readInt(p, "Pro_playDay_Day"), 1);
    EXPECT_EQ(doc::readInt(p, "Pro_endDay_Year"), 2027);
    // Checking again takes the date the pickers show.
    s = programSettings(p, kToday);
    s.aging = true;
    EXPECT_EQ(doc::readInt(applyProgramSettings(p, s), "Pro_playDay_Year"), 2026);

    // Stored dates that are not calendar dates show as the last day of their month.
    struct Case {
        int year, month, day;
        QDate today, expected;
    };
    // A year of 65535 takes today's year, so 29 February stays in 2028 but becomes the 28th in
    // 2026. Month 13 with day 0 becomes December 1.
    const Case cases[] = {
        {65535, 2, 29, QDate(2026, 3, 1), QDate(2026, 2, 28)}, // no 29th this year
        {65535, 2, 29, QDate(2028, 3, 1), QDate(2028, 2, 29)},
        {2025, 2, 29, QDate(2026, 3, 1), QDate(2025, 2, 28)},
        {2026, 4, 31, QDate(2026, 3, 1), QDate(2026, 4, 30)},
        {2026, 13, 0, QDate(2026, 3, 1), QDate(2026, 12, 1)},
    };
    for (const Case& c : cases) {
        doc::Json q = newProgram();
        q["Pro_playDay_Year"] = c.year;
        q["Pro_playDay_Month"] = c.month;
        q["Pro_playDay_Day"] = c.day;
        const QDate shown = programSettings(q, c.today).startDate;
        EXPECT_TRUE(shown.isValid());
        EXPECT_EQ(shown, c.expected) << c.year << "-" << c.month << "-" << c.day;
    }

    // "Play time": none while unchecked, exactly one element while checked.
    s.playTime = true;
    p = applyProgramSettings(p, s);
    EXPECT_EQ(p["Pro_lstPeriodSetting"].size(), 1u);
    // Applying a second time replaces the element rather than adding one.
    p = applyProgramSettings(p, s);
    EXPECT_EQ(p["Pro_lstPeriodSetting"].size(), 1u);
    s.playTime = false;
    EXPECT_TRUE(applyProgramSettings(p, s)["Pro_lstPeriodSetting"].empty());
}

TEST(ProgramSettings, ChecksAndCorrections)
{
    QDate start(2026, 5, 10);
    // A start after the end returns the message and moves the start to the end date; the same pair
    // then passes.
    EXPECT_EQ(correctDateRange(start, QDate(2026, 5, 9)), "The begin date must be earlier than the end date!");
    EXPECT_EQ(start, QDate(2026, 5, 9));
    EXPECT_FALSE(correctDateRange(start, QDate(2026, 5, 9))) << "equal dates are accepted";
    // Times work the same way: an end before the start pulls the start back to it.
    QTime from(12, 0, 0);
    EXPECT_EQ(correctTimeRange(from, QTime(11, 59, 59)), "The begin time must be earlier than the end time!");
    EXPECT_EQ(from, QTime(11, 59, 59));
    // 11:59:59 to 23:00 is in order, so nothing is returned.
    EXPECT_FALSE(correctTimeRange(from, QTime(23, 0, 0)));

    struct Case {
        std::optional<int> typed;
        int times, length;
    };
    // Times are held to 1..255 and length to 1..65535, and an empty, zero or negative entry gives
    // 1 for both. For example, 300 gives 255 times but a length of 300, and 70000 gives 255 and
    // 65535.
    for (const Case& c : {Case{300, 255, 300}, Case{std::nullopt, 1, 1}, Case{0, 1, 1}, Case{-5, 1, 1},
                          Case{70000, 255, 65535}, Case{42, 42, 42}}) {
        EXPECT_EQ(correctPlayTimes(c.typed), c.times);
        EXPECT_EQ(correctPlayLength(c.typed), c.length);
    }
}

TEST(ProgramSettings, TheBorderWidthFollowsItsPattern)
{
    compiler::BorderSettings b;
    b.flag = 1;
    struct Case {
        int mode, line, colors;
        int expectedMode, expectedWidth;
    };
    // In mode 0 the width follows the line pattern: 0 gives 1, 3 gives 2, 15 gives 7, and any line
    // past the list takes the last pattern's 7. Suit with one colour falls back to mode 0, and so
    // does Manual with no file, with width 1.
    const Case cases[] = {
        {0, 0, 1, 0, 1},   {0, 3, 1, 0, 2},  {0, 15, 1, 0, 7}, {0, 99, 1, 0, 7}, // past the list: the last pattern
        {1, 24, 2, 1, 1},  {1, 46, 3, 1, 7}, {1, 10, 1, 0, 3},                    // "Suit" needs two colours
        {2, 0, 1, 0, 1},                                                           // "Manual" without a file
    };
    for (const Case& c : cases) {
        b.mode = c.mode;
        b.line = c.line;
        const compiler::BorderSettings corrected = correctBorder(b, c.colors);
        EXPECT_EQ(corrected.mode, c.expectedMode) << c.mode << "/" << c.line;
        EXPECT_EQ(corrected.width, c.expectedWidth) << c.mode << "/" << c.line;
    }

    // A "Manual" picture 32 x 12 gives a border 8 wide.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("lv_border_" + std::to_string(::getpid()) + ".bmp");
    QImage picture(32, 12, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "BMP"));
    b.mode = 2;
    // The picture's path is handed over in stored form, converted from the native one.
    b.otherFile = platform::nativePathToStored(file);
    const compiler::BorderSettings manual = correctBorder(b, 1);
    EXPECT_EQ(manual.mode, 2);
    EXPECT_EQ(manual.width, 8);
    std::filesystem::remove(file);
}
