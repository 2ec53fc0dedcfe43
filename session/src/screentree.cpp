/*
 * Provides the session logic behind the tree of screens, programs and areas. It turns tree nodes
 * into references and sets and reads the check marks stored on screens and programs. It also
 * tracks the current selection in Navigator, decides which commands a node kind enables and builds
 * a screen's information page. Most functions index the workspace project's screens and programs
 * by position, checking the positions against it and falling back to a false or default result
 * when out of range. Navigator keeps the previous selection so select can refuse to leave a
 * program whose areas overlap and can say when the layout must be rebuilt.
 */
#include "session/screentree.h"

#include "document/json.h"
#include "document/language.h"
#include "document/operations.h"
#include "document/settings.h"
#include "document/templates.h"
#include "i18n/translate.h"
#include "protocol/models.h"

#include "session/lastsend.h"
#include "session/programrules.h"
#include "session/screenparameters.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <span>
#include <utility>

namespace lv::session {

using Kind = doc::TreeNode::Kind;

NodeRef NodeRef::of(const doc::TreeNode& node)
{
    NodeRef ref;
    ref.kind = node.kind;
    ref.screen = node.screen;
    ref.program = node.program;
    ref.area = node.area;
    // Only group nodes carry an index (their absoluteIndex); other kinds get 0.
    ref.group = node.kind == Kind::Group ? node.absoluteIndex : 0;
    return ref;
}

int navigationKind(const doc::TreeNode& node, const Workspace&)
{
    // The node's image doubles as its navigation kind; a negative image gives kNoNode.
    return node.image >= 0 ? node.image : kNoNode;
}

// ---- Check marks ----

namespace {

// Programs that follow their screen's check mark: the normal, shared and
// older kinds (images 6 to 9). A dynamic program is sent on its own.
bool followsScreen(const doc::Json& program)
{
    const int image = doc::programImage(doc::readInt(program, "Pro_showstyle"));
    // Pro_showstyle is mapped to a tree image, and only images 0 to 9 follow the screen; negative
    // images and 10 upward do not.
    return image >= 0 && image < 10;
}

} // namespace

Status setCheckMark(Workspace& workspace, const doc::TreeNode& node, bool checked)
{
    doc::Project& project = workspace.project();
    std::vector<doc::CheckMark> marks;
    const auto markScreen = [&](int screen, bool withPrograms) {
        // Screens outside the project are skipped silently; a screen's own mark uses program -1.
        if (screen < 0 || screen >= project.screenCount())
            return;
        marks.push_back({screen, -1, checked});
        if (!withPrograms)
            return;
        if (const doc::Json* programs = project.programs(screen))
            for (std::size_t p = 0; p < programs->size(); ++p)
                if (followsScreen((*programs)[p]))
                    marks.push_back({screen, static_cast<int>(p), checked});
    };
    switch (node.kind) {
    case Kind::Group:
        // Every direct screen, reachable now or not; their programs keep
        // their own marks.
        for (const doc::TreeNode& child : node.children)
            if (child.kind == Kind::Screen)
                markScreen(child.screen, false);
        break;
    case Kind::Screen:
        // A screen takes its following programs with it; programs for which followsScreen is false
        // keep their marks.
        markScreen(node.screen, true);
        break;
    case Kind::Program:
        // A single program is marked whatever its kind, and its position is passed on without
        // checking here.
        marks.push_back({node.screen, node.program, checked});
        break;
    case Kind::Area:
        // Areas have no check mark: nothing changes and success is returned.
        return {};
    }
    // All marks collected for the node are written together in one setCheckMarks call.
    return doc::setCheckMarks(project, marks);
}

bool storedCheckMark(const Workspace& workspace, const NodeRef& node)
{
    const doc::Project& project = workspace.project();
    if (node.screen < 0 || node.screen >= project.screenCount())
        return false;
    // Screens and programs read their own stored flag; groups, areas and out-of-range positions
    // read false.
    if (node.kind == Kind::Screen)
        return doc::readBool(project.screens()[static_cast<size_t>(node.screen)], "Screen_SelectStatus");
    if (node.kind == Kind::Program)
        if (const doc::Json* programs = project.programs(node.screen);
            programs && node.program >= 0 && node.program < static_cast<int>(programs->size()))
            return doc::readBool((*programs)[static_cast<size_t>(node.program)], "Pro_SelectStatus");
    return false;
}

// ---- Selection ----

namespace {

const doc::Json* programAt(const Workspace& workspace, int screen, int program)
{
    const doc::Project& project = workspace.project();
    if (screen < 0 || screen >= project.screenCount() || program < 0)
        return nullptr;
    const doc::Json* programs = project.programs(screen);
    if (!programs || program >= static_cast<int>(programs->size()))
        return nullptr;
    return &(*programs)[static_cast<size_t>(program)];
}

} // namespace

void Navigator::clear()
{
    *this = Navigator();
}

Navigator::Outcome Navigator::select(const Workspace& workspace, const NodeRef& node)
{
    Outcome outcome;
    if (node.kind == Kind::Group) {
        // Selecting a group is never refused; it clears the current position but keeps the
        // previous node, so the overlap check still applies to the next selection.
        m_screen = m_program = m_area = m_file = -1;
        return outcome;
    }
    const int screen = node.screen;
    // A screen node stands for program -1, so moving from a program to its own screen counts as
    // leaving the program.
    const int program = node.kind == Kind::Screen ? -1 : node.program;

    // Leaving a program whose areas overlap is refused: the controller would
    // draw one area over another.
    if (m_hasPrevious && m_previousScreen >= 0 && m_previousProgram >= 0
        && (screen != m_previousScreen || program != m_previousProgram)) {
        if (const doc::Json* left = programAt(workspace, m_previousScreen, m_previousProgram); left && AreasOverlap(*left)) {
            outcome.accepted = false;
            outcome.refusal = tr("The program %s overlap within the zone, please re-edit!");
            // Only the first %s is replaced by the program's Pro_name; the overlap detail follows
            // on a new line.
            if (const auto at = outcome.refusal.find("%s"); at != std::string::npos)
                outcome.refusal.replace(at, 2, doc::readString(*left, "Pro_name"));
            outcome.refusal += "\n" + OverlapDetail(*left);
            // On refusal no member changes, and stayOn gives the caller the node to return to.
            outcome.stayOn = m_previous;
            return outcome;
        }
    }

    const bool otherScreen = screen != m_previousScreen;
    switch (node.kind) {
    case Kind::Screen:
        // A screen needs a new layout on the first selection, when coming from a non-screen node,
        // or on another screen; reselecting the same screen keeps it.
        outcome.relayout = !m_hasPrevious || m_previous.kind != Kind::Screen || otherScreen;
        break;
    case Kind::Program:
    case Kind::Area:
        // Moving from area 2 to area 3 of the same program keeps the layout, while moving to
        // another program or screen rebuilds it.
        outcome.relayout = otherScreen || program != m_previousProgram || !m_hasPrevious;
        break;
    case Kind::Group:
        break;
    }

    m_screen = screen;
    m_program = program;
    m_area = node.kind == Kind::Area ? node.area : -1;
    // An area selection starts at its first file, 0; other kinds have no area or file.
    m_file = node.kind == Kind::Area ? 0 : -1;
    m_previous = node;
    m_hasPrevious = true;
    m_previousScreen = screen;
    m_previousProgram = program;
    return outcome;
}

int programBorderWidth(const doc::Json& program)
{
    // Only the first frame setting counts, and only when its display flag is set; a negative width
    // reads as 0.
    const doc::Json* frames = doc::readArray(program, "Pro_tagFrameSetting");
    if (!frames || frames->empty() || !doc::readBool((*frames)[0], "Pro_Frame_DispFlag"))
        return 0;
    return std::max(0, doc::readInt((*frames)[0], "Pro_Frame_DispWidth"));
}

// ---- Commands ----

bool controllerHasPasswords(const doc::Json& screenRecord)
{
    // Decided by Screen_control alone: a value of 64 or more gives true.
    return doc::readInt(screenRecord, "Screen_control") >= 64;
}

CommandStates commandStates(int kind, const Workspace& workspace, int screen, int program)
{
    CommandStates s;
    const bool isScreen = kind == doc::ImageScreenOnline || kind == doc::ImageScreenOffline;
    // Kinds are tree image numbers: 6 to 9 and the dynamic program image are programs; 10 to 16,
    // 19 to 22 and the dynamic area image are areas.
    const bool isProgram = (kind >= 6 && kind <= 9) || kind == doc::ImageDynamicProgram;
    const bool isArea = (kind >= 10 && kind <= 16) || (kind >= 19 && kind <= 22) || kind == doc::ImageDynamicArea;
    // Any other kind, a group among them, returns s untouched.
    if (!isScreen && !isProgram && !isArea)
        return s;
    s.program = true;
    s.files = true;
    // Area, sensor, noise and remove commands need a program or area node; screen nodes get only
    // the program and file commands.
    s.areas = s.sensors = s.noise = s.remove = isProgram || isArea;
    const doc::Project& project = workspace.project();
    // device and screenEncryption need only an in-range screen. shared is set only when program
    // names an existing program, so a screen node passing -1 leaves it untouched.
    s.device = screen >= 0 && screen < project.screenCount();
    if (s.device)
        s.screenEncryption = controllerHasPasswords(project.screens()[static_cast<size_t>(screen)]);
    if (const doc::Json* p = programAt(workspace, screen, program))
        s.shared = doc::readInt(*p, "Pro_showstyle") == doc::SharedProgram;
    return s;
}

// ---- Screen information page ----

namespace {

// The link's description from its pieces: each piece's own leading comma
// and blanks dropped, a blank after each label's colon, pieces apart by ", ".
std::string joinPieces(std::initializer_list<std::pair<std::string, std::string>> pieces)
{
    std::string out;
    for (const auto& [label, value] : pieces) {
        std::string l = label;
        // The label ",BaudRate:" with value "9600" becomes "BaudRate: 9600". An empty value leaves
        // the label alone, and a piece with neither is skipped, so no doubled commas appear.
        const size_t start = l.find_first_not_of(", ");
        l = start == std::string::npos ? std::string() : l.substr(start);
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
        std::string v = value;
        const size_t vs = v.find_first_not_of(' ');
        v = vs == std::string::npos ? std::string() : v.substr(vs);
        std::string piece = l;
        if (!v.empty())
            piece += (piece.empty() ? "" : " ") + v;
        if (piece.empty())
            continue;
        out += (out.empty() ? "" : ", ") + piece;
    }
    return out;
}

} // namespace

ScreenInformation describeScreen(const Workspace& workspace, int screen)
{
    ScreenInformation info;
    const doc::Project& project = workspace.project();
    // An out-of-range screen returns info as constructed.
    if (screen < 0 || screen >= project.screenCount())
        return info;
    const doc::Json& r = project.screens()[static_cast<size_t>(screen)];
    const auto text = [&](const char* key) { return doc::readString(r, key); };
    const auto number = [&](const char* key) { return std::to_string(doc::readInt(r, key)); };

    // Screen_SendMode picks the link: 0 serial, 1 GPRS through the gateway in the setup ini, 2
    // network; any other value leaves communication unset.
    switch (doc::readInt(r, "Screen_SendMode")) {
    case 0: {
        const int port = doc::readInt(r, "Com_port");
        // Port 0 reads as no serial port; other ports print as Com plus the number, such as Com3.
        info.communication = joinPieces({{tr("Serial communication"), ""},
                                         {tr("Serial:"), port == 0 ? tr("No serial port") : "Com" + std::to_string(port)},
                                         {tr(",BaudRate:"), number("Com_baudrate")},
                                         {tr(",Screen No.:"), number("Com_address")}});
        break;
    }
    case 1: {
        const doc::ShowSettings gateway = doc::readShowSettings(workspace.folder().setupIni());
        // The module type the screen's settings name ("Gprs_style"), as its list shows it.
        const std::span<const char* const> modules = choiceItems(Choice::GprsStyle);
        const int style = doc::readInt(r, "Gprs_style");
        // A style outside the list shows as its number.
        const std::string module = style >= 0 && style < static_cast<int>(modules.size())
            ? std::string(modules[static_cast<size_t>(style)])
            : std::to_string(style);
        info.communication = joinPieces({{tr("GPRS Communication"), ""},
                                         {tr(",GPRS module type: "), module},
                                         {tr(", The server IP address: "), gateway.gatewayIp},
                                         {tr(", The server port: "), std::to_string(gateway.gatewayPort)},
                                         {tr(", GPRS Terminal Number: "), text("Gprs_id")},
                                         {tr(", SIM number: "), text("Gprs_sim")}});
        break;
    }
    case 2:
        info.communication = joinPieces({{tr("Network Communication"), ""},
                                         {tr(" IP Address: "), text("Net_IP")},
                                         {tr(", Port: "), number("Net_port")},
                                         {tr(", Subnet Mask: "), text("Net_mark")},
                                         {tr(", Gateway: "), text("Net_gateway")}});
        break;
    default:
        break;
    }
    info.controller = std::string(
        protocol::ModelNameFromIndex(protocol::ModelIndexFromCode(doc::readInt(r, "Screen_control"))));
    const int colors = doc::readInt(r, "Screen_color");
    // Screen_color 2 and 3 name two and three colors, and any other value reads as a single color,
    // giving e.g. "Two colors, 64*32".
    const char* colorName = colors == 2 ? N_("Two colors") : colors == 3 ? N_("Three colors") : N_("Single color");
    info.dimensions = tr(colorName) + ", " + number("Screen_Width") + "*" + number("Screen_Height");
    const QLocale c = QLocale::c();
    // Screen_Memory is shown in whole megabytes by integer division by 1024. The real memory gets
    // up to two decimals with trailing zeros and a bare point removed: 1536 gives "1.5", 2048
    // gives "2".
    info.memory = std::to_string(doc::readInt(r, "Screen_Memory") / 1024) + tr("MBytes") + "/"
        + c.toString(doc::readInt(r, "Screen_Reality_Memory") / 1024.0, 'f', 2)
              .remove(QRegularExpression(QStringLiteral("\\.?0+$")))
              .toStdString()
        + tr("MBytes");
    info.playFile = text("Screen_ProjectName");
    // A noted send shows its time, followed by the sent program names in parentheses when there
    // are any, e.g. "(Main, Sale)"; otherwise a fixed sentence is shown.
    if (const std::optional<doc::LastProgramSend> last = lastProgramSend(workspace, screen)) {
        std::string programs;
        for (const std::string& name : last->programs)
            programs += (programs.empty() ? "" : ", ") + name;
        info.lastProgramSend = last->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        if (!programs.empty())
            info.lastProgramSend += " (" + programs + ")";
    } else {
        info.lastProgramSend = tr("No successful send noted");
    }
    return info;
}

} // namespace lv::session
