#pragma once

// The switch-on/off timer and the brightness plan of a screen: the checks of
// what an operator sets, the settings kept in the screen record, and the jobs
// that send them. The timer and brightness dialogs and the command line both
// go through here.

#include "session/sendservice.h"
#include "session/workspace.h"

#include "document/operations.h"
#include "platform/result.h"

#include <span>
#include <string>

namespace lv::session {

// ---- Timer ----

// A time picker of the timer dialog changed: group 0-2, its on or its off
// time, to minute (after midnight). The value to show and store, and the
// message to show first (translated; empty when the time stands).
struct TimerEditResult {
    std::string value; // "HH:nn"
    std::string message;
};
TimerEditResult checkTimerEdit(const doc::TimerSettings& settings, int group, bool onTime, int minute);

// The time both pickers of a group start at when it is ticked: next to the
// neighbouring groups in use, 07:00 when none is.
std::string timerGroupStart(const doc::TimerSettings& settings, int group);

// The whole plan, as the command line gives it at once: every group in use
// has readable times, its off time not before its on time, and comes after
// the groups before it.
Status checkTimerSettings(const doc::TimerSettings& settings);

// Stores the settings in the screen record (saved at once).
Status storeTimerSettings(Workspace& workspace, int screen, const doc::TimerSettings& settings);
// The same settings for every one of the screens, checked once and saved at once.
Status storeTimerSettings(Workspace& workspace, std::span<const int> screens, const doc::TimerSettings& settings);

// "Setup" of the timer dialog: the timer on/off command with the groups in
// use when the timer is set, the cancel command when it is cancelled.
Result<Job> buildTimerJob(const doc::TimerSettings& settings);

// ---- Brightness ----

inline constexpr int kMaxBrightnessLevel = 15;

// Levels 0-15, row times "HH:00" or "HH:30" with hours 0-23.
Status checkBrightnessSettings(const doc::BrightnessSettings& settings);
Status storeBrightnessSettings(Workspace& workspace, int screen, const doc::BrightnessSettings& settings);
Status storeBrightnessSettings(Workspace& workspace, std::span<const int> screens,
                               const doc::BrightnessSettings& settings);
// The brightness command: one level all day, or the 48 half-hour levels of
// the rows in use.
Result<Job> buildBrightnessJob(const doc::BrightnessSettings& settings);

} // namespace lv::session
