// lumivarta-cli: the headless front end over the document and protocol core.
#include "document/language.h"
#include "document/project.h"
#include "document/settings.h"
#include "i18n/translate.h"
#include "platform/codepage.h"
#include "platform/programfolder.h"
#include "platform/version.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// The process exit status: 2 for bad arguments, 1 when the program folder cannot be prepared, 3
// when the project documents cannot be read.
enum ExitCode { ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitDocument = 3 };

void usage()
{
    std::fputs("usage: lumivarta-cli [--root DIR] init\n"
               "       lumivarta-cli [--root DIR] list [--json]\n",
               stderr);
}

// Gives the lowercase name used by both the text and the JSON listings; a value outside the four
// kinds yields an empty string.
const char* kindName(lv::doc::TreeNode::Kind kind)
{
    switch (kind) {
    case lv::doc::TreeNode::Kind::Group: return "group";
    case lv::doc::TreeNode::Kind::Screen: return "screen";
    case lv::doc::TreeNode::Kind::Program: return "program";
    case lv::doc::TreeNode::Kind::Area: return "area";
    }
    return "";
}

// Prints one line per node, recursing into children; "%*s" pads an empty string to depth * 2
// spaces, so a node at depth 2 is indented by four spaces, and a checked node shows as [x].
void printTree(const std::vector<lv::doc::TreeNode>& nodes, int depth)
{
    for (const lv::doc::TreeNode& node : nodes) {
        std::printf("%*s[%c] %s \"%s\" (image %d)\n", depth * 2, "", node.checked ? 'x' : ' ', kindName(node.kind),
                    node.text.c_str(), node.image);
        printTree(node.children, depth + 1);
    }
}

// Builds the same tree as nested JSON arrays; screen, program and area indices are written only
// when non-negative, and leaves get no "children" key.
lv::doc::Json treeJson(const std::vector<lv::doc::TreeNode>& nodes)
{
    lv::doc::Json array = lv::doc::Json::array();
    for (const lv::doc::TreeNode& node : nodes) {
        lv::doc::Json item = {{"kind", kindName(node.kind)}, {"text", node.text}, {"image", node.image},
                              {"checked", node.checked}};
        if (node.screen >= 0)
            item["screen"] = node.screen;
        if (node.program >= 0)
            item["program"] = node.program;
        if (node.area >= 0)
            item["area"] = node.area;
        if (!node.children.empty())
            item["children"] = treeJson(node.children);
        array.push_back(std::move(item));
    }
    return array;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    std::optional<std::filesystem::path> root;
    std::string command;
    bool json = false;
    // Options may come before or after the command. A trailing "--root" with no value, any other
    // dash word, or a second bare word is reported as unknown and exits with 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc)
            root = std::filesystem::path(argv[++i]);
        else if (arg == "--json")
            json = true;
        else if (arg == "-h" || arg == "--help") {
            usage();
            return ExitOk;
        } else if (command.empty() && !arg.starts_with("-"))
            command = arg;
        else {
            std::fprintf(stderr, "lumivarta-cli: unknown argument \"%s\"\n", arg.c_str());
            usage();
            return ExitUsage;
        }
    }
    // A missing command also ends here; "--json" is accepted with "init" but has no effect there.
    if (command != "init" && command != "list") {
        usage();
        return ExitUsage;
    }

    // The folder comes from --root when given, passed as an optional to the folder choice, and its
    // subfolders are created before anything is read.
    const auto folder = lv::platform::ProgramFolder::at(
        lv::platform::chooseProgramFolder(lv::platform::currentProgramFolderChoice(root)));
    if (const std::string error = lv::platform::ensureProgramFolders(folder); !error.empty()) {
        std::fprintf(stderr, "lumivarta-cli: cannot prepare the program folder: %s\n", error.c_str());
        return ExitFailure;
    }
    // The code page from the system setup file is set before the settings and project are read; an
    // unknown page only warns and keeps the current one.
    if (const std::string codePage = lv::doc::readSysSetupAnsiCodePage(folder.sysSetupIni()); !codePage.empty())
        if (!lv::platform::setAnsiCodePage(codePage))
            std::fprintf(stderr, "lumivarta-cli: %s: code page \"%s\" is unknown; using %s\n",
                         folder.sysSetupIni().string().c_str(), codePage.c_str(), lv::platform::ansiCodePage().c_str());

    // A settings error is reported but not fatal: the record is still used for the language index
    // below.
    const lv::doc::ReadSysResult settings = lv::doc::ReadSys(folder.setupIni());
    if (!settings.error.empty())
        std::fprintf(stderr, "lumivarta-cli: %s\n", settings.error.c_str());

    lv::doc::Project project(folder);
    lv::doc::CreationContext context;
    context.programVersion = lv::platform::kProgramVersion;
    context.languageIndex = lv::doc::effectiveLanguageIndex(settings.record.Language);
    project.setCreationContext(context);
    // Load issues are printed whether or not loading succeeded; only a false return from
    // ReadDeviceSP stops with exit 3.
    const bool loaded = project.ReadDeviceSP();
    for (const lv::doc::LoadIssue& issue : project.issues())
        std::fprintf(stderr, "%s: %s\n", issue.severity == lv::doc::LoadIssue::Severity::Error ? "error" : "warning",
                     issue.text().c_str());
    if (!loaded)
        return ExitDocument;

    // "init" only reports: the folders were already prepared above.
    if (command == "init") {
        std::printf("Program folder %s is ready: %d screen(s).\n", folder.root.string().c_str(), project.screenCount());
        return ExitOk;
    }
    if (json)
        std::printf("%s\n", lv::doc::Json({{"programFolder", folder.root.string()}, {"tree", treeJson(project.tree())}})
                                .dump(2).c_str());
    else
        printTree(project.tree(), 0);
    return ExitOk;
}
