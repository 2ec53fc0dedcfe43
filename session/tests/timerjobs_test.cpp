/*
 * Checks the helpers that turn timer, brightness and password settings into jobs and messages.
 * They cover the live correction of timer pickers along with the message shown, the payloads built
 * from timer and brightness settings, the new-password checks and the mapping of controller
 * password statuses to actions. Expected messages go through tr, so they match whatever catalogue
 * is loaded. A local helper builds timer settings with the first groups ticked.
 */
#include "session/timerjobs.h"
#include "session/passwordjobs.h"

#include "i18n/translate.h"
#include "protocol/commands.h"

#include <gtest/gtest.h>

using namespace lv;
using namespace lv::session;

namespace {

// Enables the timer and ticks groups 0, 1, ... in order with the given on and off times; i is not
// bounded, so the pairs must not outnumber the slots in s.groups.
doc::TimerSettings groups(std::initializer_list<std::pair<const char*, const char*>> used)
{
    doc::TimerSettings s;
    s.enabled = true;
    int i = 0;
    for (const auto& [on, off] : used)
        s.groups[i++] = {true, on, off};
    return s;
}

} // namespace

TEST(TimerEdit, PickersCorrectedWithTheirMessage)
{
    // Group 2 ticked while group 1 runs 08:00-18:00: it starts at 18:00.
    doc::TimerSettings s = groups({{"08:00", "18:00"}});
    // Index 1 is the second group; its start is taken from group 0's off time.
    EXPECT_EQ(timerGroupStart(s, 1), "18:00");
    // Group 2 as ticking leaves it, with on and off both 18:00; every case below edits against
    // this state.
    s.groups[1] = {true, "18:00", "18:00"};
    const std::string offBeforeOn = tr("Off time can not be less than the boot time, please re-edit!");
    const std::string onAfterOff = tr("Boot time is not greater than the off time, please re-edit!");
    const std::string order =
        tr("The group regular set-up time can not be greater than the time set under the group, please re-edit!");
    struct Case {
        int group;
        bool onTime;
        int minute;
        const char* value;
        std::string message;
    };
    // Minutes count from midnight, so 17 * 60 is 17:00 and 18 * 60 + 30 is 18:30. A refused edit
    // returns the stored 18:00 with a message. An accepted one returns the new time formatted with
    // an empty message: 12 * 60 gives 12:00 and 23 * 60 + 59 gives 23:59.
    const Case cases[] = {
        {1, false, 17 * 60, "18:00", offBeforeOn},   // off before its own on
        {1, true, 19 * 60, "18:00", onAfterOff},     // on after its own off: the on-time message in group 2 too
        {0, true, 19 * 60, "18:00", onAfterOff},
        {1, true, 17 * 60, "18:00", order},          // on before the earlier group's off
        {0, false, 18 * 60 + 30, "18:00", order},    // off after the later group's on
        {0, false, 12 * 60, "12:00", ""},
        {1, false, 23 * 60 + 59, "23:59", ""},
    };
    for (const Case& c : cases) {
        const TimerEditResult r = checkTimerEdit(s, c.group, c.onTime, c.minute);
        EXPECT_EQ(r.value, c.value) << c.group << c.onTime << c.minute;
        EXPECT_EQ(r.message, c.message) << c.group << c.onTime << c.minute;
    }
    // With no group ticked, the start of group 2 falls back to a fixed time.
    EXPECT_EQ(timerGroupStart(doc::TimerSettings{}, 2), "07:00");
}

TEST(TimerJob, PayloadsFromTheSettings)
{
    struct Case {
        doc::TimerSettings settings;
        int jobCode;
        protocol::Bytes payload;
    };
    // Cancelled keeps a ticked group, to show that disabling sends a different job code and no
    // group times.
    doc::TimerSettings cancelled = groups({{"08:00", "18:00"}});
    cancelled.enabled = false;
    const Case cases[] = {
        {groups({}), 0xA301, {0xA3, 0x01, 0x01, 0x01, 0x00, 0x00}},
        {groups({{"00:00", "23:59"}}), 0xA301, {0xA3, 0x01, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x24, 0x00}},
        {cancelled, 0xA208, {0xA3, 0x08, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const Result<Job> job = buildTimerJob(c.settings);
        ASSERT_TRUE(job) << job.error();
        EXPECT_EQ(job->jobCode, c.jobCode);
        EXPECT_EQ(job->payload, c.payload);
    }
}

TEST(BrightnessJob, OnlyTheChosenModeIsChecked)
{
    doc::BrightnessSettings manual;
    manual.manualLevel = 7;
    manual.rows[0] = {true, "06:10", 99}; // not sent in manual mode
    const Result<Job> job = buildBrightnessJob(manual);
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->payload, (protocol::Bytes{0xA3, 0x02, 0x01, 0x02, 0x00, 0x01, 7}));
    // Mode 1 checks the rows, and row 0's 99 is refused, although manual mode ignored it.
    manual.mode = 1;
    EXPECT_FALSE(buildBrightnessJob(manual));
    // A stored level beyond the controller's 0-15 (a hand-edited record) is
    // said on the scale the operator sees, 1 to 16.
    manual.mode = 0;
    // A stored 16 is reported as 17: the message adds one to the controller's 0-based level.
    manual.manualLevel = 16;
    EXPECT_EQ(buildBrightnessJob(manual).error(),
              "The brightness level 17 is outside the scale from 1 (dark) to 16 (bright).");
    manual.manualLevel = 7;
    manual.mode = 1;
    doc::BrightnessSettings none;
    none.mode = 1;
    // Default settings in mode 1 must still build, to a fixed 55-byte payload whose last byte is
    // 15.
    const Result<Job> full = buildBrightnessJob(none);
    ASSERT_TRUE(full);
    ASSERT_EQ(full->payload.size(), 55u);
    EXPECT_EQ(full->payload.back(), 15);
}

TEST(Password, ChecksAndStatuses)
{
    struct Case {
        const char* newPassword;
        const char* confirmation;
        std::string message;
    };
    // The translated template carries %d, which is replaced by 6 here to match the text
    // checkNewPassword returns.
    std::string sixCharacters = tr("Password must be %d digits");
    sixCharacters.replace(sixCharacters.find("%d"), 2, "6");
    // A password of only spaces counts as empty, and a trailing space is ignored before the length
    // and match checks, so "abcdef " against "abcdef" passes with an empty error.
    const Case cases[] = {
        {"   ", "", tr("Set a new password can not be empty!")},
        {"abcde", "abcde", sixCharacters},
        {"abcdefg", "abcdefg", sixCharacters},
        {"abcdef", "abcdeg", tr("Enter the new password twice inconsistent, re-enter new password")},
        {"abcdef ", "abcdef", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkNewPassword(c.newPassword, c.confirmation).error(), c.message) << c.newPassword;
    // Status 22 offers normal mode, 20 and 23 ask for the password, and 21 and 0 lead to no
    // action.
    EXPECT_EQ(HandlePasswordStatus(22).kind, PasswordStatusAction::OfferNormalMode);
    EXPECT_EQ(HandlePasswordStatus(23).kind, PasswordStatusAction::AskPassword);
    EXPECT_EQ(HandlePasswordStatus(20).kind, PasswordStatusAction::AskPassword);
    EXPECT_EQ(HandlePasswordStatus(21).kind, PasswordStatusAction::None);
    EXPECT_EQ(HandlePasswordStatus(0).kind, PasswordStatusAction::None);
}

// A group whose on and off times are the same is kept while it is edited
// (a ticked group starts so) but refused before anything is sent, named.
TEST(TimerJob, AGroupOnAndOffAtTheSameTimeIsNotSent)
{
    // Group 2 is ticked with equal on and off times, as the picker leaves it.
    const doc::TimerSettings s = groups({{"08:00", "18:00"}, {"18:00", "18:00"}});
    // The check used while editing accepts the equal times; only buildTimerJob refuses them,
    // naming the group 1-based.
    EXPECT_TRUE(checkTimerSettings(s));
    const Result<Job> job = buildTimerJob(s);
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error(), "Timer group 2 switches on and off at the same time (18:00): set its switch-off time later, "
                           "or untick the group.");
    doc::TimerSettings unticked = s;
    unticked.groups[1].use = false;
    // Unticking the group takes it out of the check, so the job builds.
    EXPECT_TRUE(buildTimerJob(unticked));
    doc::TimerSettings cancelled = s;
    cancelled.enabled = false;
    EXPECT_TRUE(buildTimerJob(cancelled)) << "a cancel carries no times";
}
