// sim and demo: the virtual controller and the demo are tools beside this
// program; the command line hands over to them with the same options.
#include "commands.h"

#include "i18n/translate.h"
#include "platform/process.h"

#include <QCoreApplication>

#include <filesystem>
#include <string>
#include <vector>

namespace lv::cli {

namespace {

// Builds the tool's path from the folder of this executable, not from PATH or the working
// directory, and puts that path first in the argument vector as its zeroth entry. The lines after
// replaceProcess run only if that call returns, and they report the start as failed, naming both
// the tool's path and argv0.
ExitCode execTool(Context& c, const char* tool, std::vector<std::string> args)
{
    const std::string path =
        (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / tool).string();
    args.insert(args.begin(), path);
    platform::replaceProcess(path, std::move(args));
    c.console.error(formatText(tr("%1 cannot be started (%2 expects it beside itself)."), {path, c.argv0}));
    return ExitFailure;
}

} // namespace

ExitCode simCommand(Context& c)
{
    const Options& o = c.options;
    // A second word must choose the tool, as in "sim serial". With the word missing, the usage
    // line is printed and the exit is ExitUsage, not a failure.
    if (o.words.size() < 2) {
        c.console.error(tr("sim serial, sim gprs or sim show."));
        return ExitUsage;
    }
    const std::string what = o.words[1];
    std::vector<std::string> args = {what};
    // Options after the word are passed on unchanged. The tool judges them itself, so "sim gprs
    // --bogus" ends with kvsim's own error text.
    args.insert(args.end(), o.passThrough.begin(), o.passThrough.end());
    if (what == "serial" || what == "gprs")
        return execTool(c, "kvsim", args);
    if (what == "show")
        return execTool(c, "lumivarta-demo", args);
    c.console.error(formatText(tr("sim %1? It is serial, gprs or show."), {what}));
    return ExitUsage;
}

ExitCode demoCommand(Context& c)
{
    // The demo always runs its "run" action, and only --root and --json are carried over to it.
    std::vector<std::string> args = {"run"};
    if (c.options.root) {
        args.push_back("--root");
        args.push_back(c.options.root->string());
    }
    if (c.options.json)
        args.push_back("--json");
    return execTool(c, "lumivarta-demo", args);
}

} // namespace lv::cli
