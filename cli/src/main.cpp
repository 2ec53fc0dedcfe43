// lumivarta-cli: the headless front end. The same documents, settings,
// program folder, send path and texts as the editor, for scripts, scheduled
// jobs and fleets of screens. This file reads the command line and hands
// over to the command; the work is done by the session library.
#include "commands.h"

#include "compiler/fonts.h"
#include "i18n/translate.h"
#include "platform/process.h"
#include "platform/savefile.h"
#include "platform/version.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace lv;
using namespace lv::cli;

int main(int argc, char** argv)
{
    // Pages are drawn into images; no window is ever shown.
    platform::setEnvironmentDefault("QT_QPA_PLATFORM", "offscreen");
    // Without a session (cron, ssh) Qt wants a private runtime folder.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const fs::path runtime = fs::temp_directory_path() / ("lumivarta-runtime-" + platform::userTag());
        std::error_code ec;
        fs::create_directories(runtime, ec);
        fs::permissions(runtime, fs::perms::owner_all, ec);
        platform::setEnvironmentDefault("XDG_RUNTIME_DIR", runtime.string());
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumivarta-cli"));
    compiler::installFontAliases();

    Options options;
    const std::string error = parse(argc, argv, options);
    Console console(options.json);
    if (!error.empty()) {
        console.error(error);
        std::fputs(kUsage, stderr);
        return ExitUsage;
    }
    if (options.words.size() == 1 && options.words[0] == "version") {
        std::printf("lumivarta-cli %s\n", platform::kProgramVersion);
        return ExitOk;
    }
    if (options.words.empty() || options.words[0] == "help") {
        std::fputs(kUsage, options.words.empty() ? stderr : stdout);
        return options.words.empty() ? ExitUsage : ExitOk;
    }

    const std::map<std::string, ExitCode (*)(Context&)> commands = {
        {"init", initCommand},     {"list", listCommand},       {"compile", compileCommand},
        {"send", sendCommand},     {"device", deviceCommand},   {"gateway", gatewayCommand},
        {"sim", simCommand},       {"demo", demoCommand},       {"params", paramsCommand},
        {"scan", scanCommand},     {"program", programCommand}, {"preview", previewCommand},
        {"schedule", scheduleCommand}, {"advice", adviceCommand}, {"settings", settingsCommand},
        {"status", statusCommand},
    };
    const auto command = commands.find(options.words[0]);
    if (command == commands.end()) {
        console.error(formatText(tr("unknown command \"%1\""), {options.words[0]}));
        std::fputs(kUsage, stderr);
        return ExitUsage;
    }
    Context context{options, console, argv[0]};
    const unsigned failedSaves = platform::failedSaveCount();
    const ExitCode code = command->second(context);
    // A change turned down because its save failed (a full disk) is this
    // computer's failure, not refused input.
    if (code == ExitRefused && platform::failedSaveCount() != failedSaves)
        return ExitFailure;
    return code;
}
