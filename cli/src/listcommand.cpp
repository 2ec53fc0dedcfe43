// list: the screen tree with the files of every area.
#include "commands.h"

#include <algorithm>

#include "document/lastsend.h"

#include "document/json.h"
#include "document/treemodel.h"
#include "i18n/translate.h"

#include <cstdio>

namespace lv::cli {

namespace {

// The word returned is both the JSON "kind" value and what printTree compares against ("area",
// "screen") to choose how a line is drawn, so a rename must happen in both places. A value outside
// the four cases gives an empty string.
const char* kindName(doc::TreeNode::Kind kind)
{
    switch (kind) {
    case doc::TreeNode::Kind::Group: return "group";
    case doc::TreeNode::Kind::Screen: return "screen";
    case doc::TreeNode::Kind::Program: return "program";
    case doc::TreeNode::Kind::Area: return "area";
    }
    return "";
}

using LastSends = std::map<std::string, doc::LastProgramSend>;

// Builds one JSON object per node, recursing into children with the same project and last-send
// map. The screen, program and area positions are written only when they are not negative, so each
// object carries just the positions its node has.
doc::Json treeJson(const doc::Project& project, const std::vector<doc::TreeNode>& nodes, const LastSends& lastSends)
{
    doc::Json array = doc::Json::array();
    for (const doc::TreeNode& node : nodes) {
        doc::Json item = {{"kind", kindName(node.kind)}, {"text", node.text}, {"image", node.image},
                          {"checked", node.checked}};
        if (node.screen >= 0)
            item["screen"] = node.screen;
        // The last send is looked up by the screen's "Screen_src" text, so a screen node needs a
        // valid screen position here even though the key itself is guarded above.
        if (node.kind == doc::TreeNode::Kind::Screen) {
            // When the screen last took its programs, or null: never (or not noted).
            const auto last = lastSends.find(
                doc::readString(project.screens()[static_cast<size_t>(node.screen)], "Screen_src"));
            // The time is written as ISO 8601 text, and printTree parses it back with Qt::ISODate,
            // so the two formats must stay the same.
            item["lastProgramSend"] = last == lastSends.end()
                ? doc::Json()
                : doc::Json({{"time", last->second.time.toString(Qt::ISODate).toStdString()},
                             {"programs", last->second.programs}});
        }
        if (node.program >= 0)
            item["program"] = node.program;
        // The file names come from the program document: the programs of node.screen, entry
        // node.program, its "Pro_lstArea" entry node.area, then "File_Name" of each "Area_lstfile"
        // entry. When programs() gives null or the area has no file array, "files" is still
        // written, as an empty array.
        if (node.area >= 0) {
            item["area"] = node.area;
            doc::Json files = doc::Json::array();
            if (const doc::Json* programs = project.programs(node.screen)) {
                const doc::Json& area =
                    (*programs)[static_cast<size_t>(node.program)]["Pro_lstArea"][static_cast<size_t>(node.area)];
                if (const doc::Json* list = doc::readArray(area, "Area_lstfile"))
                    for (const doc::Json& file : *list)
                        files.push_back(doc::readString(file, "File_Name"));
            }
            item["files"] = std::move(files);
        }
        if (!node.children.empty())
            item["children"] = treeJson(project, node.children, lastSends);
        array.push_back(std::move(item));
    }
    return array;
}

// Indents two spaces per depth, and file names six more so they sit under the text after the box
// and the kind; at depth 1 a node starts at column 2 and its files at column 8.
void printTree(const doc::Json& nodes, int depth)
{
    for (const doc::Json& node : nodes) {
        // Areas carry no check mark of their own.
        const std::string box = node["kind"] == "area" ? "   " : node["checked"].get<bool>() ? "[x]" : "[ ]";
        std::printf("%*s%s %s \"%s\"", depth * 2, "", box.c_str(), node["kind"].get<std::string>().c_str(),
                    node["text"].get<std::string>().c_str());
        // Only screen nodes get their position and last send printed; the stored ISO time is shown
        // again as "yyyy-MM-dd HH:mm:ss".
        if (node.contains("screen") && node["kind"] == "screen") {
            std::printf("  (screen %d)", node["screen"].get<int>());
            if (const doc::Json& last = node["lastProgramSend"]; last.is_object())
                std::printf("  %s", formatText(tr("programs last sent %1"),
                                               {QDateTime::fromString(QString::fromStdString(last["time"].get<std::string>()),
                                                                      Qt::ISODate)
                                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                    .toStdString()})
                                        .c_str());
        }
        std::printf("\n");
        if (node.contains("files"))
            for (const doc::Json& file : node["files"])
                std::printf("%*s- %s\n", depth * 2 + 6, "", file.get<std::string>().c_str());
        if (node.contains("children"))
            printTree(node["children"], depth + 1);
    }
}

} // namespace

// Builds the tree once and then prints it either as JSON or as text. It returns ExitDocument
// whenever any screen's program document has a problem, in either mode, and ExitOk otherwise.
ExitCode listCommand(Context& c)
{
    session::Workspace workspace;
    if (const ExitCode opened = openWorkspace(c, workspace, false, false); opened != ExitOk)
        return opened;
    const doc::Project& project = workspace.project();
    const doc::Json tree = treeJson(project, project.tree(), doc::readLastProgramSends(workspace.folder()));

    // A screen whose program document cannot be read is listed without its
    // programs, and the command says so: a script must not take it for empty.
    doc::Json problems = doc::Json::array();
    for (int s = 0; s < project.screenCount(); ++s)
        if (const std::string problem = project.programDocumentProblem(s); !problem.empty())
            problems.push_back({{"screen", s}, {"problem", problem}});

    // The JSON holds one object with the program folder, the tree and the problems, where each
    // problem is a screen position with its text.
    if (c.options.json)
        std::printf("%s\n", doc::Json({{"programFolder", workspace.folder().root.string()}, {"tree", tree},
                                       {"problems", problems}})
                                .dump(2)
                                .c_str());
    else
        printTree(tree, 0);
    // Said also when the document was found unreadable only now, on reading
    // it whole (the memory for it ran out), which the opening did not report.
    if (!c.options.json)
        for (int s = 0; s < project.screenCount(); ++s)
            if (const std::string problem = project.programDocumentProblem(s);
                !problem.empty() && std::none_of(workspace.notices().begin(), workspace.notices().end(),
                                                 [&](const session::Notice& n) {
                                                     // A problem counts as already reported when any
                                                     // workspace notice contains it as a substring.
                                                     return n.text.find(problem) != std::string::npos;
                                                 }))
                c.console.error(problem);
    return problems.empty() ? ExitOk : ExitDocument;
}

} // namespace lv::cli
