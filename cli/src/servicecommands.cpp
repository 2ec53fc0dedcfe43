// device timer/brightness with a plan, password, firmware, notice and font:
// the service functions, through the same session code as the dialogs.
#include "commands.h"

#include "session/firmwarejobs.h"
#include "session/multisend.h"
#include "session/passwordjobs.h"
#include "session/timerjobs.h"

#include "document/accesscodes.h"
#include "i18n/translate.h"

#include "platform/process.h"

#include <cstdio>
#include <iostream>

namespace lv::cli {

namespace {

// The access code: --code, or typed at a terminal.
std::optional<std::string> accessCode(Context& c)
{
    // The --code option wins; otherwise a code is asked for only when standard input is a
    // terminal. A script without --code gets this error and std::nullopt, and the callers then
    // return ExitRefused without a second message. The typed line is read with plain std::getline,
    // not readHiddenLine.
    if (c.options.code)
        return c.options.code;
    if (!platform::standardInputIsTerminal()) {
        c.console.error(tr("This command needs an access code: give it with --code."));
        return std::nullopt;
    }
    std::fprintf(stderr, "%s: ", tr("Please Enter the Password").c_str());
    std::string typed;
    std::getline(std::cin, typed);
    return typed;
}

} // namespace

// The prompt and the trailing newline go to stderr only when standard input is a terminal, so
// piped input produces no prompt text. A std::nullopt from readHiddenLine is passed through, and
// every caller treats it as "nothing given".
std::optional<std::string> secretLine(const std::string& prompt)
{
    const bool terminal = platform::standardInputIsTerminal();
    if (terminal)
        std::fprintf(stderr, "%s: ", prompt.c_str());
    std::optional<std::string> line = platform::readHiddenLine();
    if (terminal)
        std::fprintf(stderr, "\n");
    return line;
}

namespace {

// This prints the message and returns ExitRefused, so each check can refuse with a single return
// statement.
ExitCode refused(Context& c, const std::string& message)
{
    c.console.error(message);
    return ExitRefused;
}

// This turns "H:MM" or "HH:MM" into the minute of the day. For example, "06:30" has its colon at
// index 2, giving h=6 and m=30, and 5-2 equals 3, so it returns 390. "6:5" fails because only two
// characters follow the colon, and "24:00" fails the hour limit of 23.
std::optional<int> clockMinute(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto h = wholeNumber(text.substr(0, colon));
    const auto m = wholeNumber(text.substr(colon + 1));
    if (!h || !m || *h > 23 || *m > 59 || text.size() - colon != 3)
        return std::nullopt;
    return *h * 60 + *m;
}

ExitCode timerCommand(Context& c)
{
    // When no --period is given, nothing is stored and the screen's own timer settings are sent.
    session::Workspace workspace;
    int s = -1;
    const bool store = !c.options.periods.empty();
    if (const ExitCode opened = openScreen(c, workspace, store, s); opened != ExitOk)
        return opened;
    doc::TimerSettings settings = doc::timerSettings(workspace.project().screens()[static_cast<size_t>(s)]);
    // The timer is switched on for every run, including one that only resends the stored settings.
    settings.enabled = true;
    if (store) {
        if (c.options.periods.size() > 3)
            return refused(c, tr("At most three timer periods."));
        // All three groups are visited. Groups past the given periods get use=false but keep their
        // on and off times. For example, with two periods, groups 0 and 1 are used and group 2 is
        // not.
        for (std::size_t i = 0; i < 3; ++i) {
            settings.groups[i].use = i < c.options.periods.size();
            if (!settings.groups[i].use)
                continue;
            const std::string& p = c.options.periods[i];
            const auto dash = p.find('-');
            // A period is split at its first dash, and both halves must pass clockMinute. Because
            // a bad period returns here, before storeTimerSettings, nothing is stored when any
            // period is invalid. Nothing checks that "on" comes before "off", so "22:00-06:30" is
            // accepted.
            if (dash == std::string::npos || !clockMinute(p.substr(0, dash)) || !clockMinute(p.substr(dash + 1)))
                return refused(c, formatText(tr("--period %1: give it as HH:MM-HH:MM."), {p}));
            // The text as typed is stored, not the minute numbers that clockMinute computed.
            settings.groups[i].on = p.substr(0, dash);
            settings.groups[i].off = p.substr(dash + 1);
        }
        // The settings are stored before the job is built, so if buildTimerJob fails afterwards,
        // the stored settings stay.
        if (Status stored = session::storeTimerSettings(workspace, s, settings); !stored)
            return refused(c, stored.error());
    }
    Result<session::Job> job = session::buildTimerJob(settings);
    if (!job)
        return refused(c, job.error());
    return runJob(c, workspace, s, std::move(job.value()));
}

ExitCode brightnessCommand(Context& c)
{
    // The levels as the brightness dialog and "send brightness" take them:
    // 1 (dark) to 16 (bright).
    const Options& o = c.options;
    // Both options are checked before the workspace is opened, so bad input never opens or changes
    // a screen.
    if (o.brightness && o.brightnessPlan)
        return refused(c, tr("Give either --brightness or --brightness-plan."));
    std::optional<std::uint8_t> level;
    std::optional<protocol::BrightnessPlan> plan;
    // The assignment inside the condition sets level only when --brightness is given. The command
    // is refused when parsing yields nothing.
    if (o.brightness && !(level = session::parseBrightnessLevel(*o.brightness)))
        return refused(c, formatText(tr("--brightness takes a level from 1 (dark) to 16 (bright): \"%1\""),
                                     {*o.brightness}));
    if (o.brightnessPlan && !(plan = session::parseBrightnessByTime(*o.brightnessPlan)))
        return refused(c, formatText(tr("--brightness-plan takes up to four entries TIME=LEVEL such as 06:00=12, the "
                                        "time on the hour or the half hour, the level from 1 to 16: \"%1\""),
                                     {*o.brightnessPlan}));
    session::Workspace workspace;
    int s = -1;
    // When neither a level nor a plan is given, nothing is stored, and the screen's stored
    // brightness settings are sent unchanged.
    const bool store = level || plan;
    if (const ExitCode opened = openScreen(c, workspace, store, s); opened != ExitOk)
        return opened;
    doc::BrightnessSettings settings =
        doc::brightnessSettings(workspace.project().screens()[static_cast<size_t>(s)]);
    if (level) {
        // Mode 0 goes with the single manual level. Mode 1 goes with the timed rows filled in
        // below.
        settings.mode = 0;
        settings.manualLevel = *level;
    } else if (plan) {
        settings.mode = 1;
        for (std::size_t i = 0; i < 4; ++i) {
            // Rows not given are left out of the plan but keep their time and level.
            settings.rows[i].use = i < plan->entries.size();
            if (!settings.rows[i].use)
                continue;
            const int minute = plan->entries[i].startMinute; // 0 to 23:30, as the plan was read
            char time[16];
            // The entry's minute is formatted back to clock text. For example, 390 becomes "06:30"
            // and 1410 becomes "23:30". The "% 24" keeps the hour in 0 to 23.
            std::snprintf(time, sizeof time, "%02d:%02d", minute / 60 % 24, minute % 60);
            settings.rows[i].time = time;
            settings.rows[i].level = plan->entries[i].level;
        }
    }
    if (store)
        if (Status stored = session::storeBrightnessSettings(workspace, s, settings); !stored)
            return refused(c, stored.error());
    Result<session::Job> job = session::buildBrightnessJob(settings);
    if (!job)
        return refused(c, job.error());
    return runJob(c, workspace, s, std::move(job.value()));
}

ExitCode passwordCommand(Context& c)
{
    const Options& o = c.options;
    // The subcommand is the third word. When it is missing, it becomes an empty string and falls
    // into the usage error below, which returns ExitUsage, not ExitRefused.
    const std::string what = o.words.size() >= 3 ? o.words[2] : std::string();
    if (what != "set" && what != "remove" && what != "enter" && what != "normal") {
        c.console.error(tr("device password set, remove, enter or normal? See lumivarta-cli --help."));
        return ExitUsage;
    }
    session::Workspace workspace;
    int s = -1;
    // Unlike the firmware and font commands, every password action opens the screen with store set
    // to true.
    if (const ExitCode opened = openScreen(c, workspace, true, s); opened != ExitOk)
        return opened;
    // Giving the controller's password or forgetting it changes only what
    // this program keeps: no code, nothing sent.
    if (what == "normal") {
        if (Status done = session::switchToNormalMode(workspace, s); !done)
            return refused(c, done.error());
        return ExitOk;
    }
    if (what == "enter") {
        const auto password = secretLine(tr("Enter the password"));
        if (!password)
            return refused(c, tr("No password was given."));
        if (Status done = session::enterPassword(workspace, s, *password); !done)
            return refused(c, done.error());
        return ExitOk;
    }
    // Only "set" and "remove" reach this point. They check that the function is available first,
    // then ask for the access code, and then judge the access level.
    if (Status available = session::passwordFunctionAvailable(workspace, s); !available)
        return refused(c, available.error());
    const auto code = accessCode(c);
    if (!code)
        return ExitRefused;
    const session::PasswordAccess access = session::passwordAccess(workspace, *code);
    if (access == session::PasswordAccess::Refused)
        return refused(c, tr("Password Wrong!"));

    // The job starts as a failure with an empty message so that it holds a value. Both branches
    // below always assign a job, so this empty error is never shown.
    Result<session::Job> job = fail(std::string());
    if (what == "remove") {
        job = session::buildRemovePasswordJob(workspace, s);
    } else {
        // By default, the old password is the one this program keeps for the screen. It is asked
        // for instead when --with-old is given or when the access level demands that it be typed.
        std::string oldPassword = doc::passwordState(workspace.project().screens()[static_cast<size_t>(s)]).current;
        if (o.withOld || access == session::PasswordAccess::TypedOldPassword) {
            const auto typed = secretLine(tr("Old Password"));
            if (!typed)
                return refused(c, tr("No password was given."));
            oldPassword = *typed;
        }
        const auto newPassword = secretLine(tr("New Password"));
        if (!newPassword)
            return refused(c, tr("Set a new password can not be empty!"));
        // From a script the confirmation may be left out: the same line twice says nothing more.
        const auto confirmation = platform::standardInputIsTerminal() ? secretLine(tr("New password confirmation"))
                                                         : secretLine(std::string());
        // A missing confirmation is replaced by the new password itself. This lets a script give
        // the password once.
        job = session::buildSetPasswordJob(workspace, s, oldPassword, *newPassword,
                                           confirmation ? *confirmation : *newPassword);
    }
    if (!job)
        return refused(c, job.error());
    return runJob(c, workspace, s, std::move(job.value()));
}

// The `what` argument is one of "firmware", "firmware-version", "factory-restore" or "notice", as
// serviceCommand passes it.
ExitCode firmwareCommand(Context& c, const std::string& what)
{
    const Options& o = c.options;
    session::Workspace workspace;
    int s = -1;
    if (const ExitCode opened = openScreen(c, workspace, false, s); opened != ExitOk)
        return opened;
    const auto code = accessCode(c);
    if (!code)
        return ExitRefused;
    const session::FirmwareAccess access = session::firmwareAccess(workspace, *code);
    // The notice needs the WithNotice access level. A lower level gets the same "Password Wrong!"
    // message as a code that is refused outright.
    if (access == session::FirmwareAccess::Refused || (what == "notice" && access != session::FirmwareAccess::WithNotice))
        return refused(c, tr("Password Wrong!"));

    session::Job job;
    if (what == "firmware") {
        // The firmware file path is the third word.
        if (o.words.size() < 3)
            return refused(c, tr("device firmware needs the firmware file (.REL)."));
        Result<session::FirmwareFile> file = session::loadFirmwareFile(workspace, s, o.words[2]);
        if (!file)
            return refused(c, file.error());
        // The file's model, version and time are shown before anything is sent.
        c.console.info(formatText(tr("Firmware file: %1 %2 %3"), {file->model, file->version, file->time}));
        job = session::buildFirmwareUpdateJob(*file);
    } else if (what == "firmware-version") {
        job = session::buildFirmwareQueryJob();
    } else if (what == "factory-restore") {
        // A declined confirmation returns ExitRefused with no further message.
        if (!confirmed(c, session::factoryRestoreQuestion()))
            return ExitRefused;
        job = session::buildFactoryRestoreJob();
    } else {
        // Only "notice" reaches this branch.
        job = session::buildFirmwareNoticeJob();
    }
    session::JobOutcome outcome;
    // The outcome is filled in here so that the answer can be decoded after the run.
    const ExitCode ended = runJob(c, workspace, s, std::move(job), false, false, &outcome);
    if (ended != ExitOk)
        return ended;
    // Both the version query and the factory restore print the firmware fields decoded from the
    // device's answer.
    if (what == "firmware-version" || what == "factory-restore") {
        const session::FirmwareFields f = session::firmwareFields(outcome.answer);
        c.console.info(formatText(tr("Firmware Name: %1"), {f.fileName}));
        c.console.info(formatText(tr("Version: %1"), {f.version}));
        c.console.info(formatText(tr("Modification time: %1"), {f.time}));
    } else if (what == "notice") {
        Result<std::string> notice = session::firmwareNotice(outcome.answer);
        // A notice that cannot be decoded turns a run that succeeded into ExitRefused.
        if (!notice)
            return refused(c, notice.error());
        c.console.info(*notice);
    } else {
        // A firmware update prints only the last text the run reported.
        c.console.info(outcome.lastText);
    }
    return ExitOk;
}

ExitCode fontCommand(Context& c)
{
    const Options& o = c.options;
    // The font file is required before anything is opened.
    if (o.words.size() < 3)
        return refused(c, tr("device font needs the font file."));
    session::Workspace workspace;
    int s = -1;
    if (const ExitCode opened = openScreen(c, workspace, false, s); opened != ExitOk)
        return opened;
    const auto code = accessCode(c);
    if (!code)
        return ExitRefused;
    // The access codes are read from SysSetup.ini. Any one of the Service, Parameters or Factory
    // codes is accepted.
    const doc::AccessCodes codes = doc::AccessCodes::fromSettings(workspace.folder().sysSetupIni());
    if (!codes.matches(doc::AccessLevel::Service, *code) && !codes.matches(doc::AccessLevel::Parameters, *code)
        && !codes.matches(doc::AccessLevel::Factory, *code))
        return refused(c, tr("Password Wrong!"));
    session::FontDownload font;
    font.file = o.words[2];
    // When options are left out, the defaults are font type "O", number 0, and a 16 by 16 size.
    font.type = o.fontType.value_or("O");
    font.number = o.fontNumber.value_or(0);
    font.width = o.fontWidth.value_or(16);
    font.height = o.fontHeight.value_or(16);
    Result<session::Job> job = session::buildFontJob(font);
    if (!job)
        return refused(c, job.error());
    return runJob(c, workspace, s, std::move(job.value()));
}

} // namespace

bool serviceCommand(Context& c, const std::string& what, ExitCode& code)
{
    // For a name it does not know, this returns false and leaves `code` untouched. A return of
    // true means `code` holds the command's exit code.
    if (what == "timer")
        code = timerCommand(c);
    else if (what == "brightness")
        code = brightnessCommand(c);
    else if (what == "password")
        code = passwordCommand(c);
    else if (what == "firmware" || what == "firmware-version" || what == "factory-restore" || what == "notice")
        code = firmwareCommand(c, what);
    else if (what == "font")
        code = fontCommand(c);
    else
        return false;
    return true;
}

} // namespace lv::cli
