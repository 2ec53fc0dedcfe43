// Programs flagged before anything is sent: each cause found from the
// program records, through the compiler's own schedule bytes.
#include "session/screenschedule.h"

#include "document/templates.h"

#include <gtest/gtest.h>

#include <map>

namespace lv::session {
namespace {

// Checks neverPlayingPrograms with one screen and four programs at a fixed wall clock. One program
// is open on every day, and its start and end years are both 65535. The second has an edited
// weekday mask with no days, the third is unticked and has a date range that ended before the
// clock, and the fourth has a single period from 23:00 to 23:30, while the screen's power timer
// keeps it on only from 06:00 to 22:00. Exactly programs 1, 2 and 3 must be reported, each keyed
// by its index with its cause and a non-empty reason. The open program must not appear, and being
// unticked does not exclude the third.
TEST(NeverPlayingPrograms, FoundFromTheRecordsBeforeSending)
{
    doc::CreationContext context;
    doc::Json screen = doc::newScreenRecord(context, 1);
    doc::Json open = doc::newProgramRecord(context, 0, 1, 32);
    open["Pro_playDay_Year"] = 65535;
    open["Pro_endDay_Year"] = 65535;
    doc::Json noWeekday = open, over = open, shut = open;
    noWeekday["Pro_bEditweek"] = true;
    noWeekday["Pro_playweek"] = 0;
    over["Pro_playDay_Year"] = 2026, over["Pro_playDay_Month"] = 1, over["Pro_playDay_Day"] = 1;
    over["Pro_endDay_Year"] = 2026, over["Pro_endDay_Month"] = 1, over["Pro_endDay_Day"] = 31;
    over["Pro_SelectStatus"] = 0; // unticked programs are flagged too
    // Its only period opens while the timer has the screen off.
    shut["Pro_lstPeriodSetting"] = doc::Json::array(
        {{{"Period_staHour", 23}, {"Period_staMinute", 0}, {"Period_StaSecond", 0},
          {"Period_EndHour", 23}, {"Period_EndMinute", 30}, {"Period_EndSecond", 0}}});
    screen["Screen_PowertimeEnabled"] = 1;
    screen["Screen_Powertime1use"] = 1, screen["Screen_Powertime1on"] = "06:00";
    screen["Screen_Powertime1off"] = "22:00";
    screen["Screen_Powertime2use"] = 0, screen["Screen_Powertime3use"] = 0;
    const doc::Json programs = doc::Json::array({open, noWeekday, over, shut});

    std::map<int, player::NeverCause> found;
    for (const NeverPlayingProgram& n :
         neverPlayingPrograms(screen, programs, *player::parseWallClock("2026-12-15 12:00"))) {
        found[n.program] = n.cause;
        EXPECT_FALSE(n.reason.empty());
    }
    const std::map<int, player::NeverCause> expected = {{1, player::NeverCause::NoWeekday},
                                                        {2, player::NeverCause::DatesOver},
                                                        {3, player::NeverCause::OffDuringWindows}};
    EXPECT_EQ(found, expected);
}

} // namespace
} // namespace lv::session
