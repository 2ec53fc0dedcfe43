/*
 * Walks argv once from left to right and fills Options: each known option either sets a flag or
 * takes the next argument as its value, which is checked only as far as needed (present, not
 * empty, a whole number, a range). Any argument not starting with "--" is kept as a command word.
 * The first error stops the walk and comes back as translated text; the options read up to then
 * stay set. After "sim" and one more word, every remaining argument is passed through untouched.
 * The old brightness options are refused with a message from oldBrightnessOption that rewrites the
 * typed value on the 1-16 scale.
 */
#include "options.h"

#include "i18n/translate.h"

namespace lv::cli {

// One concatenated literal that main prints whole with fputs. The option names, forms and exit
// numbers in it are plain text, so a change to an option in parse, or to an exit code, needs a
// matching edit here.
const char* const kUsage =
    "Usage: lumivarta-cli [--root DIR] [--json] [--wait SECONDS] COMMAND ...\n"
    "Lumivarta's command line: lists, compiles and sends the programs of the LED message screens of a\n"
    "program folder, drives their controllers, runs the GPRS gateway and the virtual controller.\n"
    "\n"
    "Commands:\n"
    "  init\n"
    "                      first-start documents (nothing is overwritten)\n"
    "  list\n"
    "                      groups, screens, programs, areas and files\n"
    "  compile (--screen S | --address N) [--program P] [--dynamic] --out DIR\n"
    "                      the program files of the screen's ticked programs (or of P); --dynamic: the\n"
    "                      dynamic data block\n"
    "  send programs|dynamic-program|dynamic|dynamic-clear (--screen S | --address N)\n"
    "                      send to one screen through the same path as the editor, with its checks\n"
    "  send programs|on|off|time|timer|brightness (--screens S,S,... | --all | --checked)\n"
    "                      one command to several screens at once; options: [--jobs N] [--dry-run]\n"
    "                      [--timer HH:MM-HH:MM[,...]] [--brightness N | --brightness-plan HH:MM=N[,...]]\n"
    "  send programs --changed [--jobs N] [--dry-run]\n"
    "                      the programs of exactly the screens whose programs changed since they were\n"
    "                      last sent\n"
    "  device ping|time|on|off|brightness|timer|timer-cancel|params-write|params-read|reset|format\n"
    "                      one command to the screen's controller: (--screen S | --address N)\n"
    "                      [--code CODE] [--yes]\n"
    "  device lock P | unlock P (--screen S | --address N)\n"
    "                      lock the screen on program P, or unlock it\n"
    "  device timer [--period HH:MM-HH:MM ...] | timer-cancel\n"
    "                      store the switch-on timer (up to three periods) and send it; without\n"
    "                      periods the screen's stored timer\n"
    "  device brightness [--brightness N | --brightness-plan HH:MM=N[,...]]\n"
    "                      store one level or up to four levels from half hours on, and send;\n"
    "                      without either the screen's stored plan\n"
    "  device password set [--with-old] | password remove (--code CODE)\n"
    "                      the controller's password, read from the terminal or from standard input,\n"
    "                      one line each: [old,] new [, again]\n"
    "  device firmware FILE.REL | firmware-version | factory-restore [--yes] | notice (--code CODE)\n"
    "                      the firmware services\n"
    "  device font FILE [--type E|O] [--number 0-2] [--width W] [--height H] (--code CODE)\n"
    "                      download a font library file to the controller\n"
    "  device params-write --direct --code CODE [--yes]\n"
    "                      to whichever controller is on the line (one only)\n"
    "  params compare|import (--screen S | --address N) [--yes] [--fit]\n"
    "                      the controller's parameters beside the screen's; import takes them\n"
    "  program share (--screen S | --address N) --program P [--screens S,S,... | --all]\n"
    "                      share a program with other screens\n"
    "  program unshare|delete-shared (--screen S | --address N) --program P [--yes]\n"
    "                      end the sharing, or delete the shared program everywhere\n"
    "  scan list\n"
    "                      the flow items of KVS_Scan.lsc by scanning mode\n"
    "  scan set --mode M --item I (--screen S | --address N)\n"
    "                      send a scan setting and keep it\n"
    "  gateway [--for SECONDS]\n"
    "                      run the GPRS gateway and show terminals as they come and go\n"
    "  gateway --serve\n"
    "                      the GPRS gateway as a service for every process of this machine, without a\n"
    "                      window, logging to standard error; SIGTERM stops it\n"
    "  gateway status\n"
    "                      the running gateway's terminals, clients and exchange counts\n"
    "  sim serial|gprs [kvsim options]\n"
    "                      run the virtual controller\n"
    "  sim show --storage-dir DIR --out FILE.png [--width N --height N --colors N]\n"
    "                      the picture of what a virtual controller keeps\n"
    "  demo\n"
    "                      a demo screen sent to a virtual controller, and its picture\n"
    "  preview (--screen S | --address N) [--program P] (--png FILE [--at SECONDS] | --gif FILE --seconds N)\n"
    "                      the programs as the screen would play them; also [--temperature C]\n"
    "                      [--humidity H]\n"
    "  schedule (--screen S | --address N) [--from \"YYYY-MM-DD HH:MM\"] [--to \"YYYY-MM-DD HH:MM\"]\n"
    "                      when each program would play, and those that never can (exit 11); from\n"
    "                      today 00:00 for seven days unless told\n"
    "  status [--all | --screens S,S,...]\n"
    "                      one line per screen: online, programs changed since sent, firmware, timer\n"
    "                      and brightness as sent, last error and what to check (exit 12 when one\n"
    "                      needs a look)\n"
    "  advice\n"
    "                      what each code a failed job ends with means (Markdown)\n"
    "  settings access-code set Service|Parameters|Factory\n"
    "                      a new access code, read from the terminal (echo off) or one line of\n"
    "                      standard input, stored hashed in SysSetup.ini [AccessCodes]\n"
    "S is a screen's position in the screen list (from 0) or its name; P a program position (from 0).\n"
    "--checked: the screens ticked for sending to several screens; --jobs: at most N at once (1-20, default 20);\n"
    "--dry-run: compile and check, send nothing. Brightness levels run from 1 (dark) to 16 (bright).\n"
    "\n"
    "Options:\n"
    "  --root DIR        the program folder (else LUMIVARTA_HOME, the program's own folder when it can be\n"
    "                    written to and the program is not installed, else ~/.local/share/Lumivarta)\n"
    "  --json            one JSON record a line on standard output instead of text\n"
    "  --wait SECONDS    how long to wait for another process to finish with the program folder, and for\n"
    "                    a GPRS terminal to register with the gateway (default 60)\n"
    "  -h, --help        show this text and end\n"
    "  --version         show the program's version and end\n"
    "\n"
    "Exit status:\n"
    "  0    done\n"
    "  1    something on this computer failed (a file, a folder, a full disk)\n"
    "  2    wrong arguments\n"
    "  3    a document could not be read (or is larger than 64 MiB); nothing was written\n"
    "  4    the screen is busy with another job, or another process is changing the program folder\n"
    "  5    the job failed: no answer, a broken answer or an error status from the controller\n"
    "  6    the controller does not match the screen's parameters\n"
    "  7    the controller's firmware is too old\n"
    "  8    refused input: wrong access code, unknown screen or program, nothing to send, overlapping\n"
    "       areas, areas outside the panel, a confirmation not given\n"
    "  9    a send to several screens: at least one screen failed or was cancelled (each one's result\n"
    "       is printed)\n"
    "  10   sent with warnings: a file of an area was missing or could not be used, its placeholder\n"
    "       page went instead\n"
    "  11   schedule: a ticked program can never play (each one and why is printed)\n"
    "  12   status: a screen is offline, failing, changed since sent or runs another plan than saved\n"
    "  130  Ctrl+C or SIGTERM stopped the jobs under way\n"
    "\n"
    "Environment:\n"
    "  LUMIVARTA_HOME    the program folder when --root is not given\n"
    "\n"
    "Files:\n"
    "In the program folder:\n"
    "  projectlist/screenlist.json   the groups and screens\n"
    "  projectlist/KVLED<address>.pj, projectlist/ShareProgram.pj   the program documents\n"
    "  projectlist/LastSend.json     when each screen last took its programs, and their fingerprint\n"
    "  projectlist/ScreenStatus.json each screen's last exchange, firmware, plans sent and last error\n"
    "  projectlist/pending-change.json   a change of several documents not yet complete\n"
    "  Setup.ini                     the operator's settings (language, gateway address)\n"
    "  SysSetup.ini                  link tuning, serial ports ([Ports]), access codes, code page\n"
    "  KVS_Scan.lsc                  the scanning modes' flow items\n"
    "  Documents/, Res/              the files the areas show\n"
    "  LogFiles/                     the send logs (written)\n"
    "  .lumivarta.lock               held while documents are changed\n"
    "Beside the program:\n"
    "  ../share/lumivarta/locale/<code>/LC_MESSAGES/default.mo   the message catalogues\n";

namespace {

// --level L (0-15) and --at HH:MM=L: what to type instead, on the 1-16 scale.
std::string oldBrightnessOption(const std::string& arg, const std::optional<std::string>& value)
{
    // Moves an old 0-15 level onto the 1-16 scale by adding one, so "7" gives "8" and "15" gives
    // "16". Anything that is not a whole number from 0 to 15 ("16", "-1", "x") gives the
    // placeholder "N" instead of a guessed level.
    const auto level = [](std::string_view text) -> std::string {
        const std::optional<int> n = wholeNumber(text);
        return n && *n >= 0 && *n <= 15 ? std::to_string(*n + 1) : std::string("N");
    };
    // The message quotes the value as typed (empty when none was given) next to its replacement;
    // for example, --level 4 suggests --brightness 5.
    if (arg == "--level")
        return formatText(tr("--level is no longer taken: brightness is given as --brightness N, from 1 (dark) to "
                             "16 (bright), as the brightness dialog shows it. Instead of --level %1 give "
                             "--brightness %2."),
                          {value.value_or(""), value ? level(*value) : std::string("N")});
    // Keeps everything up to and including the first '=' and converts only the level after it, so
    // "06:30=9" becomes "06:30=10". With no value, or with no '=' in it, the generic "HH:MM=N" is
    // shown.
    std::string plan = "HH:MM=N";
    if (value)
        if (const auto eq = value->find('='); eq != std::string::npos)
            plan = value->substr(0, eq + 1) + level(std::string_view(*value).substr(eq + 1));
    return formatText(tr("--at is no longer taken: a brightness plan is given as --brightness-plan HH:MM=N[,...], "
                         "the levels from 1 (dark) to 16 (bright), as the brightness dialog shows them. Instead of "
                         "--at %1 give --brightness-plan %2 (all times in one list, separated by commas)."),
                      {value.value_or(""), plan});
}

} // namespace

// The walk starts at 1 because argv[0] is the program's own path. Returns empty text on success,
// in which case main dispatches on words[0].
std::string parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // kvsim's and the picture tool's options are theirs to read.
        if (o.words.size() >= 2 && o.words[0] == "sim") {
            o.passThrough.push_back(arg);
            continue;
        }
        // Takes the following argument whatever it looks like, and advances i so it is not read
        // again as an option or a word; "--root --json" makes the folder "--json". At the end of
        // argv it returns nullopt and leaves i alone.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--root") {
            const auto v = value();
            // An empty folder is refused here as well as a missing one.
            if (!v || v->empty())
                return tr("--root needs a folder.");
            o.root = std::filesystem::path(*v);
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--fit") {
            o.fit = true;
        } else if (arg == "--yes") {
            o.yes = true;
        } else if (arg == "--dynamic") {
            o.dynamic = true;
        } else if (arg == "--direct") {
            o.direct = true;
        } else if (arg == "--mode") {
            // As with --type, --code and --screen, any text is taken here, including an empty
            // string; only a missing value is an error.
            o.mode = value();
            if (!o.mode)
                return tr("--mode needs a scanning mode: 1/16, 1/8, 1/4, 1/2 or static.");
        } else if (arg == "--item") {
            const auto v = value();
            if (!v || !wholeNumber(*v))
                return tr("--item needs a position from 0.");
            o.item = *wholeNumber(*v);
        } else if (arg == "--period") {
            const auto v = value();
            if (!v)
                return formatText(tr("%1 needs a value; see lumivarta-cli --help."), {arg});
            // Repeats add up: each --period is appended in the order typed, and an empty value is
            // kept.
            o.periods.push_back(*v);
        } else if (arg == "--at") {
            // A moment of a preview, in seconds; HH:MM=L is the old
            // brightness plan, refused below as --level is.
            const auto v = value();
            // A value without '=' is a preview moment in seconds, stored as typed. A missing
            // value, or one with '=', ends parsing with the old-option message rather than a
            // "needs a value" error.
            if (v && v->find('=') == std::string::npos) {
                o.at = *v;
                continue;
            }
            return oldBrightnessOption(arg, v);
        } else if (arg == "--level") {
            // Brightness had two scales here (--level 0-15, --brightness
            // 1-16); only the dialog's 1-16 is left. The old options are
            // refused rather than read on the new scale, which would send
            // every script's level one step darker.
            return oldBrightnessOption(arg, value());
        } else if (arg == "--type") {
            o.fontType = value();
            if (!o.fontType)
                return tr("--type needs the font type: E or O.");
        } else if (arg == "--number" || arg == "--width" || arg == "--height") {
            // One branch serves three options; the chained conditional picks the field to assign.
            // Only whether the value is a whole number is checked here, not the ranges the help
            // shows.
            const auto v = value();
            const auto n = v ? wholeNumber(*v) : std::nullopt;
            if (!n)
                return formatText(tr("%1 needs a whole number."), {arg});
            (arg == "--number" ? o.fontNumber : arg == "--width" ? o.fontWidth : o.fontHeight) = *n;
        } else if (arg == "--with-old") {
            o.withOld = true;
        } else if (arg == "--all") {
            o.allScreens = true;
        } else if (arg == "--checked") {
            o.checkedScreens = true;
        } else if (arg == "--changed") {
            o.changedScreens = true;
        } else if (arg == "--serve") {
            o.serve = true;
        } else if (arg == "--dry-run") {
            o.dryRun = true;
        } else if (arg == "--screens" || arg == "--timer" || arg == "--brightness" || arg == "--brightness-plan") {
            // All four are stored as typed once they are non-empty; nothing here reads the list,
            // times or levels inside them.
            const auto v = value();
            if (!v || v->empty())
                return formatText(tr("%1 needs a value; see lumivarta-cli --help."), {arg});
            (arg == "--screens" ? o.screens : arg == "--timer" ? o.timer : arg == "--brightness" ? o.brightness
                                                                                                : o.brightnessPlan) = *v;
        } else if (arg == "--jobs") {
            const auto v = value();
            const std::optional<int> n = v ? wholeNumber(*v) : std::nullopt;
            // The range is closed at both ends, so 1 and 20 pass while "0" or "21" are refused.
            // When the option is absent, jobs stays empty.
            if (!n || *n < 1 || *n > 20)
                return tr("--jobs needs a number from 1 to 20.");
            o.jobs = *n;
        } else if (arg == "--code") {
            o.code = value();
            if (!o.code)
                return tr("--code needs the access code.");
        } else if (arg == "--screen") {
            o.screen = value();
            if (!o.screen)
                return tr("--screen needs a position or a name.");
        } else if (arg == "--address") {
            const auto v = value();
            // Only whether the value is a whole number is checked; its range is not.
            if (!v || !wholeNumber(*v))
                return tr("--address needs a number.");
            o.address = *wholeNumber(*v);
        } else if (arg == "--program") {
            const auto v = value();
            if (!v || !wholeNumber(*v))
                return tr("--program needs a position from 0.");
            o.program = *wholeNumber(*v);
        } else if (arg == "--out") {
            const auto v = value();
            if (!v || v->empty())
                return tr("--out needs a path.");
            o.out = std::filesystem::path(*v);
        } else if (arg == "--png" || arg == "--gif") {
            const auto v = value();
            if (!v || v->empty())
                return formatText(tr("%1 needs a file name."), {arg});
            (arg == "--png" ? o.png : o.gif) = std::filesystem::path(*v);
        } else if (arg == "--seconds" || arg == "--temperature" || arg == "--humidity") {
            // Kept as text even though they are numbers; here they are only required to be present
            // and non-empty.
            const auto v = value();
            if (!v || v->empty())
                return formatText(tr("%1 needs a number."), {arg});
            (arg == "--seconds" ? o.seconds : arg == "--temperature" ? o.temperature : o.humidity) = *v;
        } else if (arg == "--from" || arg == "--to") {
            const auto v = value();
            if (!v || v->empty())
                return formatText(tr("%1 needs a date and time: \"YYYY-MM-DD HH:MM\"."), {arg});
            (arg == "--from" ? o.from : o.to) = *v;
        } else if (arg == "--wait" || arg == "--for") {
            // --wait overwrites the default of 60. --for first engages its optional with emplace,
            // and the number is then assigned into it.
            const auto v = value();
            if (!v || !wholeNumber(*v))
                return formatText(tr("%1 needs a number of seconds."), {arg});
            (arg == "--wait" ? o.waitSeconds : o.forSeconds.emplace()) = *wholeNumber(*v);
        } else if (arg == "-h" || arg == "--help") {
            // Replaces any words read so far and returns at once, so later arguments are neither
            // read nor checked: "send --help --bogus" still shows the help. main then prints the
            // usage to standard output and returns ExitOk.
            o.words = {"help"};
            return {};
        } else if (arg == "--version") {
            // Same early return as --help; main prints the version only when words is exactly the
            // single word "version".
            o.words = {"version"};
            return {};
        } else if (arg.rfind("--", 0) == 0 && !(o.words.size() == 1 && o.words[0] == "sim")) {
            return formatText(tr("unknown option %1"), {arg});
        } else {
            o.words.push_back(arg);
        }
    }
    // Empty text means every argument was understood.
    return {};
}

} // namespace lv::cli
