#pragma once

#include "console.h"
#include "exitcodes.h"
#include "options.h"

#include "session/sendservice.h"
#include "session/workspace.h"

namespace lv::cli {

// What every command works with: the parsed command line and the console.
struct Context {
    const Options& options;
    Console& console;
    const char* argv0;
};

// Opens the program folder for a command, printing what the start-up found.
// create: "init" makes the folder; forWriting: the command changes
// documents and holds the folder's lock while it runs.
ExitCode openWorkspace(Context& c, session::Workspace& workspace, bool create, bool forWriting);

// The screen --screen or --address names, or -1 after printing why not.
int selectedScreen(Context& c, const session::Workspace& workspace);

// Opens the folder and finds the screen the command names; with programs,
// also its readable program list. Gives ExitOk or the exit code, with the
// reason printed.
ExitCode openScreen(Context& c, session::Workspace& workspace, bool forWriting, int& screen,
                    const doc::Json** programs = nullptr);

// Runs one job for a screen through the send service and prints how it
// ended: a GPRS screen first gets the gateway and waits for its terminal.
// A job that ended in state 2 gives ExitOk. With `outcome` the caller gets
// how it ended and prints the result itself.
ExitCode runJob(Context& c, session::Workspace& workspace, int screen, session::Job job, bool programSend = false,
                bool dynamicOnly = false, session::JobOutcome* outcome = nullptr);

// Asks a question (or takes --yes); false when it was not answered yes.
bool confirmed(Context& c, const char* question);

// One secret line (a password, an access code), never echoed: at a terminal
// typed with the echo off after the prompt, otherwise the next line of
// standard input, blanks kept. nullopt at the end of the input.
std::optional<std::string> secretLine(const std::string& prompt);

// One function per command, each in a file of its own.
ExitCode initCommand(Context& c);
ExitCode listCommand(Context& c);
ExitCode compileCommand(Context& c);
ExitCode sendCommand(Context& c);
// send with --screens, --all or --checked: one command to several screens.
ExitCode sendManyCommand(Context& c);
ExitCode deviceCommand(Context& c);
// The service functions of "device" (timer and brightness plans, password,
// firmware, notice, font): true when `what` is one, with its exit code.
bool serviceCommand(Context& c, const std::string& what, ExitCode& code);
ExitCode gatewayCommand(Context& c);
ExitCode paramsCommand(Context& c);
// program share|unshare|delete-shared: shared programs.
ExitCode programCommand(Context& c);
ExitCode scanCommand(Context& c);
// "sim ..." and "demo" run the tools beside this program.
ExitCode simCommand(Context& c);
ExitCode demoCommand(Context& c);
// preview: the programs compiled as a send compiles them, played by the player.
ExitCode previewCommand(Context& c);
// schedule: when each program would play after a send, and those that never can.
ExitCode scheduleCommand(Context& c);
// status: the fleet at a glance.
ExitCode statusCommand(Context& c);
// "advice": the table of what each code a failed job ends with means.
ExitCode adviceCommand(Context& c);
// "settings access-code set Service|Parameters|Factory".
ExitCode settingsCommand(Context& c);

} // namespace lv::cli
