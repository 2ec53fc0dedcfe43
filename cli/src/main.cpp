// lumivarta-cli: the headless front end. The same documents, settings,
// program folder, send path and texts as the editor, for scripts, scheduled
// jobs and fleets of screens.
#include "console.h"
#include "exitcodes.h"

#include "compiler/fonts.h"
#include "compiler/program.h"
#include "document/accesscodes.h"
#include "document/language.h"
#include "document/project.h"
#include "document/settings.h"
#include "i18n/translate.h"
#include "platform/codepage.h"
#include "platform/programfolder.h"
#include "platform/savefile.h"
#include "platform/version.h"
#include "protocol/commands.h"
#include "protocol/screencommands.h"
#include "protocol/sendreport.h"
#include "protocol/sendthread.h"
#include "document/identifiers.h"
#include "document/templates.h"
#include "platform/storedpath.h"
#include "sim/linkendpoint.h"
#include "sim/screenrender.h"
#include "sim/virtualcontroller.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv;
using lv::doc::Json;

namespace {

using cli::Console;
using cli::ExitCode;

const char* kUsage =
    "usage: lumivarta-cli [--root DIR] [--json] COMMAND ...\n"
    "  init                                   first-start documents (nothing is overwritten)\n"
    "  list                                   groups, screens, programs, areas and files\n"
    "  compile (--screen S | --address N) [--program P] [--dynamic] --out DIR\n"
    "  send programs|dynamic-program|dynamic|dynamic-clear (--screen S | --address N)\n"
    "  device ping|time|on|off|brightness|timer|timer-cancel|params-write|params-read|reset|format\n"
    "         (--screen S | --address N) [--code CODE] [--yes]\n"
    "  device lock P | unlock P (--screen S | --address N)\n"
    "  sim serial|gprs [kvsim options]        run the virtual controller\n"
    "  sim show --storage-dir DIR --out FILE.png [--width N --height N --colors N]\n"
    "  demo                                   a demo screen sent to a virtual controller, and its picture\n"
    "S is a screen's position in the screen list (from 0) or its name; P a program position (from 0).\n";

struct Options {
    std::optional<fs::path> root;
    bool json = false;
    bool yes = false;
    std::optional<std::string> code;
    std::optional<std::string> screen;
    std::optional<int> address;
    std::optional<int> program;
    std::optional<fs::path> out;
    bool dynamic = false;
    std::vector<std::string> words; // the command and its arguments
    std::vector<std::string> passThrough; // after "sim serial|gprs"
};

std::optional<int> number(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return std::stoi(text);
}

// Returns an error text, empty when the arguments are understood.
std::string parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            (void)name;
            return std::string(argv[++i]);
        };
        if (o.words.size() >= 2 && o.words[0] == "sim" && (o.words[1] == "serial" || o.words[1] == "gprs")) {
            o.passThrough.push_back(arg);
            continue;
        }
        if (arg == "--root") {
            const auto v = value("--root");
            if (!v)
                return tr("--root needs a folder.");
            o.root = fs::path(*v);
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--yes") {
            o.yes = true;
        } else if (arg == "--dynamic") {
            o.dynamic = true;
        } else if (arg == "--code") {
            o.code = value("--code");
            if (!o.code)
                return tr("--code needs the access code.");
        } else if (arg == "--screen") {
            o.screen = value("--screen");
            if (!o.screen)
                return tr("--screen needs a position or a name.");
        } else if (arg == "--address") {
            const auto v = value("--address");
            if (!v || !number(*v))
                return tr("--address needs a number.");
            o.address = *number(*v);
        } else if (arg == "--program") {
            const auto v = value("--program");
            if (!v || !number(*v))
                return tr("--program needs a position from 0.");
            o.program = *number(*v);
        } else if (arg == "--out") {
            const auto v = value("--out");
            if (!v)
                return tr("--out needs a path.");
            o.out = fs::path(*v);
        } else if (arg == "-h" || arg == "--help") {
            o.words = {"help"};
            return {};
        } else if (arg.rfind("--", 0) == 0 && !(o.words.size() >= 1 && o.words[0] == "sim")) {
            return formatText(tr("unknown option %1"), {arg});
        } else {
            o.words.push_back(arg);
        }
    }
    return {};
}

// The program folder, the settings and the documents, loaded as the editor loads them.
class Session {
public:
    Session(const Options& options, Console& console)
        : m_options(options)
        , m_console(console)
        , m_folder(platform::ProgramFolder::at(
              platform::chooseProgramFolder(platform::currentProgramFolderChoice(options.root))))
        , m_project(m_folder)
    {
    }

    // createFolder: init makes the folder; every other command wants one.
    ExitCode open(bool createFolder)
    {
        std::error_code ec;
        if (!createFolder && !fs::is_directory(m_folder.projectList, ec)) {
            m_console.error(formatText(tr("%1 is not a program folder (it has no projectlist/). Run \"lumivarta-cli "
                                          "--root %1 init\" first, or give the right --root."),
                                       {m_folder.root.string()}));
            return cli::ExitRefused;
        }
        if (const std::string error = platform::ensureProgramFolders(m_folder); !error.empty()) {
            m_console.error(formatText(tr("The program folder cannot be prepared: %1"), {error}));
            return cli::ExitFailure;
        }
        if (const std::string codePage = doc::readSysSetupAnsiCodePage(m_folder.sysSetupIni()); !codePage.empty())
            if (!platform::setAnsiCodePage(codePage))
                m_console.warning(formatText(tr("%1: the code page \"%2\" is unknown; %3 is used."),
                                             {m_folder.sysSetupIni().string(), codePage, platform::ansiCodePage()}));
        m_settings = doc::ReadSys(m_folder.setupIni());
        if (!m_settings.error.empty())
            m_console.warning(m_settings.error);
        const int language = doc::effectiveLanguageIndex(m_settings.record.Language);
        i18n::setLanguage(doc::languageLocale(language));

        doc::CreationContext context;
        context.programVersion = platform::kProgramVersion;
        context.languageIndex = language;
        m_project.setCreationContext(context);
        const bool loaded = m_project.ReadDeviceSP();
        for (const doc::LoadIssue& issue : m_project.issues()) {
            if (issue.severity == doc::LoadIssue::Severity::Error)
                m_console.error(issue.text());
            else
                m_console.warning(issue.text());
        }
        return loaded ? cli::ExitOk : cli::ExitDocument;
    }

    // The screen the options name, or -1 with the error shown.
    int screen()
    {
        const Json& screens = m_project.screens();
        if (m_options.address) {
            for (size_t i = 0; i < screens.size(); ++i)
                if (doc::readInt(screens[i], "Com_address") == *m_options.address)
                    return static_cast<int>(i);
            m_console.error(formatText(tr("No screen has the address %1; \"lumivarta-cli list\" shows the screens."),
                                       {std::to_string(*m_options.address)}));
            return -1;
        }
        if (!m_options.screen) {
            m_console.error(tr("Name the screen with --screen S (its position from 0, or its name) or --address N."));
            return -1;
        }
        if (const auto position = number(*m_options.screen); position && *position < m_project.screenCount())
            return *position;
        for (size_t i = 0; i < screens.size(); ++i)
            if (doc::readString(screens[i], "Screen_name") == *m_options.screen)
                return static_cast<int>(i);
        m_console.error(formatText(tr("There is no screen \"%1\" (%2 screens, positions from 0); \"lumivarta-cli "
                                      "list\" shows them."),
                                   {*m_options.screen, std::to_string(m_project.screenCount())}));
        return -1;
    }

    const platform::ProgramFolder& folder() const { return m_folder; }
    doc::Project& project() { return m_project; }
    const doc::ReadSysResult& settings() const { return m_settings; }

private:
    const Options& m_options;
    Console& m_console;
    platform::ProgramFolder m_folder;
    doc::Project m_project;
    doc::ReadSysResult m_settings;
};

// ---- list ----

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

Json treeJson(doc::Project& project, const std::vector<doc::TreeNode>& nodes)
{
    Json array = Json::array();
    for (const doc::TreeNode& node : nodes) {
        Json item = {{"kind", kindName(node.kind)}, {"text", node.text}, {"image", node.image}, {"checked", node.checked}};
        if (node.screen >= 0)
            item["screen"] = node.screen;
        if (node.program >= 0)
            item["program"] = node.program;
        if (node.area >= 0) {
            item["area"] = node.area;
            Json files = Json::array();
            if (const Json* programs = project.programs(node.screen)) {
                const Json& area = (*programs)[static_cast<size_t>(node.program)]["Pro_lstArea"][static_cast<size_t>(node.area)];
                if (const Json* list = doc::readArray(area, "Area_lstfile"))
                    for (const Json& file : *list)
                        files.push_back(doc::readString(file, "File_Name"));
            }
            item["files"] = std::move(files);
        }
        if (!node.children.empty())
            item["children"] = treeJson(project, node.children);
        array.push_back(std::move(item));
    }
    return array;
}

void printTree(const Json& nodes, int depth)
{
    for (const Json& node : nodes) {
        // Areas carry no check mark of their own.
        const std::string box = node["kind"] == "area" ? "   " : node["checked"].get<bool>() ? "[x]" : "[ ]";
        std::printf("%*s%s %s \"%s\"", depth * 2, "", box.c_str(), node["kind"].get<std::string>().c_str(),
                    node["text"].get<std::string>().c_str());
        if (node.contains("screen") && node["kind"] == "screen")
            std::printf("  (screen %d)", node["screen"].get<int>());
        std::printf("\n");
        if (node.contains("files"))
            for (const Json& file : node["files"])
                std::printf("%*s- %s\n", depth * 2 + 6, "", file.get<std::string>().c_str());
        if (node.contains("children"))
            printTree(node["children"], depth + 1);
    }
}

// ---- compile ----

std::string programFileName(const protocol::Bytes& file)
{
    return file.size() >= 5 ? std::string(file.begin() + 1, file.begin() + 5) : std::string("?");
}

compiler::CompileOptions compileOptions(Session& session)
{
    return compiler::CompileOptions::forProgramFolder(
        session.folder(), doc::effectiveLanguageIndex(session.settings().record.Language) == doc::kLanguageSimplifiedChinese);
}

ExitCode compileCommand(Session& session, const Options& o, Console& console)
{
    const int s = session.screen();
    if (s < 0)
        return cli::ExitRefused;
    if (!o.out) {
        console.error(tr("Say where the program files go with --out DIR."));
        return cli::ExitUsage;
    }
    std::error_code ec;
    fs::create_directories(*o.out, ec);
    const Json& screen = session.project().screens()[static_cast<size_t>(s)];
    const Json* programs = session.project().programs(s);
    if (!programs) {
        console.error(formatText(tr("The program document of screen %1 cannot be read: %2"),
                                 {std::to_string(s), session.project().programDocumentProblem(s)}));
        return cli::ExitDocument;
    }
    Json written = Json::array();
    const auto write = [&](const std::string& name, const protocol::Bytes& bytes) {
        const fs::path path = *o.out / name;
        const std::string error = platform::saveFileAtomically(path, std::string(bytes.begin(), bytes.end()));
        if (!error.empty()) {
            console.error(error);
            return false;
        }
        written.push_back({{"file", path.string()}, {"bytes", bytes.size()}});
        console.info(formatText(tr("%1  (%2 bytes)"), {path.string(), std::to_string(bytes.size())}));
        return true;
    };
    if (o.dynamic) {
        const compiler::CompileResult r = compiler::CompileDynamicData(session.project(), s, false, compileOptions(session));
        if (!r.ok()) {
            console.error(r.error);
            return cli::ExitRefused;
        }
        if (!write("DynamicData", r.bytes))
            return cli::ExitFailure;
    }
    for (size_t p = 0; p < programs->size() && !o.dynamic; ++p) {
        const Json& program = (*programs)[p];
        if (o.program) {
            if (static_cast<int>(p) != *o.program)
                continue;
        } else if (!doc::readBool(program, "Pro_SelectStatus") || !doc::readArray(program, "Pro_lstArea")
                   || doc::readArray(program, "Pro_lstArea")->empty()) {
            continue;
        }
        const compiler::CompileResult r = compiler::compileProgramRecord(
            screen, program, static_cast<int>(p), doc::readInt(program, "Pro_showstyle"), compileOptions(session));
        if (!r.ok()) {
            console.error(formatText(tr("Program %1 \"%2\": %3"),
                                     {std::to_string(p), doc::readString(program, "Pro_name"), r.error}));
            return cli::ExitRefused;
        }
        if (!write(programFileName(r.bytes), r.bytes))
            return cli::ExitFailure;
    }
    if (o.program && written.empty()) {
        console.error(formatText(tr("Screen %1 has no program number %2."), {std::to_string(s), std::to_string(*o.program)}));
        return cli::ExitRefused;
    }
    if (written.empty())
        console.warning(formatText(tr("No program of screen %1 is ticked and has areas: nothing was compiled."),
                                   {std::to_string(s)}));
    if (o.json)
        std::printf("%s\n", Json({{"ok", true}, {"files", written}}).dump(2).c_str());
    return cli::ExitOk;
}

// ---- sending ----

// The command line as the send jobs' front end: the status on the console,
// pop-ups as errors, results kept for the exit code.
class CliFrontEnd : public protocol::SendFrontEnd {
public:
    explicit CliFrontEnd(Console& console) : m_console(console) {}
    void showStatus(int, const protocol::tagSendStatus& status) override
    {
        m_console.status(status.percent, status.text);
        m_lastText = status.text;
    }
    void popup(const std::string& text) override { m_console.error(text); }
    void passwordStatus(int, int status) override { m_passwordStatus = status; }
    void lockJobSucceeded(int screen) override { m_lockSucceeded = screen; }
    void copyrightNotice(const std::string& notice) override { m_console.info(notice); }
    void saveFailed(const std::string& message) override { m_console.error(message); }

    const std::string& lastText() const { return m_lastText; }
    int passwordStatusSeen() const { return m_passwordStatus; }
    int lockSucceeded() const { return m_lockSucceeded; }

private:
    Console& m_console;
    std::string m_lastText;
    int m_passwordStatus = 0;
    int m_lockSucceeded = -1;
};

struct Job {
    int jobCode = 0;
    std::uint8_t requesterKind = 255;
    std::string caption;
    protocol::Bytes payload;
};

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

ExitCode runJob(Session& session, int s, const Job& job, Console& console, bool json, int* lockSucceeded = nullptr,
               const std::vector<std::pair<int, std::string>>& extraPorts = {})
{
    doc::Project& project = session.project();
    std::vector<tagSendThread>& items = project.sendItems();
    const Json screen = project.screens()[static_cast<size_t>(s)];
    const Json* programs = project.programs(s);

    protocol::SendEnvironment environment;
    environment.sysSetupIni = session.folder().sysSetupIni();
    environment.portNames = protocol::SerialPortNames::fromSettings(session.folder().sysSetupIni());
    for (const auto& [number, device] : extraPorts)
        environment.portNames.setAlias(number, device);
    const compiler::CompileOptions options = compileOptions(session);
    environment.buildProgramFiles = [options](int, const Json& record, const Json& list, bool dynamicOnly) {
        return protocol::BuildProgramFiles(list, dynamicOnly, [&](int index, int kind) {
            const compiler::CompileResult r = compiler::compileProgramRecord(record, list[static_cast<size_t>(index)],
                                                                             index, kind, options);
            return protocol::CompiledProgram{r.bytes, r.error};
        });
    };

    CliFrontEnd frontEnd(console);
    protocol::SendReport report(frontEnd, items, session.folder().logFiles, true);
    protocol::Sender sender(environment);

    protocol::SendRequest request;
    request.screenIndex = s;
    request.jobCode = job.jobCode;
    request.requesterKind = job.requesterKind;
    request.caption = job.caption;
    request.payload = job.payload;
    request.sendMode = doc::readInt(screen, "Screen_SendMode");
    request.screen = screen;
    request.programs = programs ? *programs : Json::array();
    request.head = protocol::FrameHeadForScreen(protocol::LoadFrameHeadTemplate(session.folder().sysSetupIni()), screen);
    request.observer = &report;
    if (!sender.StartSend(request, items)) {
        console.finish();
        console.error(frontEnd.lastText());
        return cli::ExitBusy;
    }
    // The jobs' reports and the compiler run on this thread: keep delivering.
    sender.waitIdle(std::chrono::hours(24), [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    console.finish();
    const tagSendThread& item = items[static_cast<size_t>(s)];
    const ExitCode code = cli::exitCodeForState(item.state.load());
    if (json) {
        Json result = {{"ok", code == cli::ExitOk}, {"state", item.state.load()}, {"status", item.status},
                       {"text", frontEnd.lastText()}};
        if (!item.answer.empty())
            result["answer"] = hex(item.answer);
        std::printf("%s\n", result.dump(2).c_str());
    } else if (code != cli::ExitOk) {
        console.error(frontEnd.lastText());
    } else if (!item.answer.empty() && job.jobCode != protocol::job::kProgramSend) {
        console.info(formatText(tr("Answer: %1"), {hex(item.answer)}));
    }
    if (lockSucceeded)
        *lockSucceeded = frontEnd.lockSucceeded();
    return code;
}

bool areasOverlap(const Json& program)
{
    const Json* areas = doc::readArray(program, "Pro_lstArea");
    if (!areas)
        return false;
    struct Box {
        long l, t, r, b;
        bool holds(long x, long y) const { return x >= l && x <= r && y >= t && y <= b; }
        bool holdsCornerOf(const Box& o) const
        {
            return holds(o.l, o.t) || holds(o.r, o.t) || holds(o.l, o.b) || holds(o.r, o.b);
        }
    };
    std::vector<Box> boxes;
    for (const Json& a : *areas) {
        const long l = doc::readInt(a, "Area_X"), t = doc::readInt(a, "Area_Y");
        boxes.push_back({l, t, l + doc::readInt(a, "Area_Width") - 1, t + doc::readInt(a, "Area_Height") - 1});
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes[i].holdsCornerOf(boxes[j]) || boxes[j].holdsCornerOf(boxes[i]))
                return true;
    return false;
}

ExitCode sendCommand(Session& session, const Options& o, Console& console)
{
    if (o.words.size() < 2) {
        console.error(tr("Send what? programs, dynamic-program, dynamic or dynamic-clear."));
        return cli::ExitUsage;
    }
    const std::string what = o.words[1];
    const int s = session.screen();
    if (s < 0)
        return cli::ExitRefused;
    const Json* programs = session.project().programs(s);
    if (!programs) {
        console.error(formatText(tr("The program document of screen %1 cannot be read: %2"),
                                 {std::to_string(s), session.project().programDocumentProblem(s)}));
        return cli::ExitDocument;
    }
    bool overlap = false;
    for (const Json& program : *programs)
        if (doc::readBool(program, "Pro_SelectStatus") && areasOverlap(program))
            overlap = true;

    Job job;
    job.jobCode = protocol::job::kProgramSend;
    job.caption = tr("Send program data");
    if (what == "programs" || what == "dynamic-program") {
        const bool dynamicOnly = what == "dynamic-program";
        job.requesterKind = dynamicOnly ? 6 : 0;
        int ticked = 0, withAreas = 0;
        for (const Json& program : *programs) {
            if (!doc::readBool(program, "Pro_SelectStatus"))
                continue;
            if (dynamicOnly && doc::readInt(program, "Pro_showstyle") != doc::DynamicProgram)
                continue;
            ++ticked;
            if (const Json* areas = doc::readArray(program, "Pro_lstArea"); areas && !areas->empty())
                ++withAreas;
        }
        if (ticked == 0) {
            console.error(tr("The screen is not selected under the current program, please re-select the program you "
                             "want to send then send!"));
            return cli::ExitRefused;
        }
        if (withAreas == 0) {
            console.error(tr("Program selected by the screen is blank, please re-edit before sending!"));
            return cli::ExitRefused;
        }
    } else if (what == "dynamic" || what == "dynamic-clear") {
        const compiler::CompileResult r =
            compiler::CompileDynamicData(session.project(), s, what == "dynamic-clear", compileOptions(session));
        if (!r.ok()) {
            console.error(r.error);
            return cli::ExitRefused;
        }
        job.jobCode = 0xA306;
        job.requesterKind = 0;
        job.caption = tr("Send dynamci area data");
        job.payload = r.bytes;
    } else {
        console.error(formatText(tr("Send %1? It is one of programs, dynamic-program, dynamic, dynamic-clear."), {what}));
        return cli::ExitUsage;
    }
    if (overlap && what != "dynamic-clear") {
        console.error(tr("The selected area within the overlap on this screen,please re-edit!"));
        return cli::ExitRefused;
    }
    return runJob(session, s, job, console, o.json);
}

// Guarded commands ask for an access code: --code, or typed at a terminal.
bool accessGranted(Session& session, const Options& o, Console& console,
                   std::initializer_list<doc::AccessLevel> levels)
{
    std::string typed;
    if (o.code) {
        typed = *o.code;
    } else if (::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "%s: ", tr("Please Enter the Password").c_str());
        std::string line;
        std::getline(std::cin, line);
        typed = line;
    } else {
        console.error(tr("This command needs an access code: give it with --code."));
        return false;
    }
    const doc::AccessCodes codes = doc::AccessCodes::fromSettings(session.folder().sysSetupIni());
    for (doc::AccessLevel level : levels)
        if (codes.matches(level, typed))
            return true;
    console.error(tr("Password Wrong!"));
    return false;
}

bool confirmed(const Options& o, Console& console, const char* question)
{
    if (o.yes)
        return true;
    if (!::isatty(STDIN_FILENO)) {
        console.error(formatText(tr("%1 (answer with --yes)"), {tr(question)}));
        return false;
    }
    std::fprintf(stderr, "%s [y/N] ", tr(question).c_str());
    std::string line;
    std::getline(std::cin, line);
    return line == "y" || line == "Y" || line == "yes";
}

ExitCode deviceCommand(Session& session, const Options& o, Console& console)
{
    if (o.words.size() < 2) {
        console.error(tr("Which device command? See lumivarta-cli --help."));
        return cli::ExitUsage;
    }
    const std::string what = o.words[1];
    const int s = session.screen();
    if (s < 0)
        return cli::ExitRefused;
    Json& screen = session.project().screens()[static_cast<size_t>(s)];
    const std::string src = doc::readString(screen, "Screen_src");
    Job job;
    using namespace protocol;
    if (what == "ping") {
        job = {0xA200, 255, tr("Send Ping command"), buildPing()};
    } else if (what == "time") {
        const QDateTime now = QDateTime::currentDateTime();
        ClockParts clock{now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                         now.time().minute(), now.time().second(), now.date().dayOfWeek()};
        job = {0xA203, 255, tr("Sending correct time command"), buildSetClock(clock)};
    } else if (what == "on" || what == "off") {
        job = {0xA300, 255, what == "on" ? tr("Send turn on command") : tr("Send turn off command"),
               buildScreenPower(what == "on" ? 1 : 2)};
    } else if (what == "brightness") {
        job = {job::kBrightness, 255, tr("Send brightness adjustment command"), buildBrightness(screen)};
    } else if (what == "timer") {
        job = {0xA301, 255, tr("Sending timing on/off command"), buildTimerOnOff(screen)};
    } else if (what == "timer-cancel") {
        job = {job::kCancelTimer, 255, tr("Sending cancel timing on/off command"), buildCancelTimer()};
    } else if (what == "params-read") {
        job = {job::kReadFile, 255, tr("Read the current screen parameters"), buildReadFile(kScreenParameterFileName)};
    } else if (what == "params-write") {
        if (!accessGranted(session, o, console, {doc::AccessLevel::Service, doc::AccessLevel::Parameters}))
            return cli::ExitRefused;
        if (!confirmed(o, console, N_("Reset controller on-screen reference information will be deleted all programs, "
                                      "clear timer switches to restore the maximum brightness, continue?")))
            return cli::ExitRefused;
        job = {job::kFileTransfer, 1, tr("Send parameter data"),
               buildScreenParameterFile(session.project().screens(), src)};
    } else if (what == "reset") {
        if (!accessGranted(session, o, console, {doc::AccessLevel::Service}))
            return cli::ExitRefused;
        if (!confirmed(o, console, N_("System reset will delete all the parameters of the controller information and "
                                      "program information, continue?")))
            return cli::ExitRefused;
        job = {0xA201, 255, tr("Send reset command"), buildSystemReset()};
    } else if (what == "format") {
        if (!accessGranted(session, o, console, {doc::AccessLevel::Service}))
            return cli::ExitRefused;
        if (!confirmed(o, console,
                       N_("System reset will format the controller information and program information, continue?")))
            return cli::ExitRefused;
        job = {0xA100, 255, tr("Send format command"), buildFormatStorage()};
    } else if (what == "lock" || what == "unlock") {
        int position = -1;
        if (o.words.size() >= 3)
            position = number(o.words[2]).value_or(-1);
        const Json* programs = session.project().programs(s);
        if (position < 0 || !programs || position >= static_cast<int>(programs->size()) || position > 999) {
            console.error(formatText(tr("device %1 needs the position of one of the screen's programs (from 0)."), {what}));
            return cli::ExitRefused;
        }
        char name[16];
        std::snprintf(name, sizeof name, "P%03d", position);
        const bool lock = what == "lock";
        job = {job::kLockProgram, 255, lock ? tr("Send lock program command") : tr("Send unlock program command"),
               buildLockProgram(lock, name)};
        int lockedScreen = -1;
        const ExitCode code = runJob(session, s, job, console, o.json, &lockedScreen);
        if (code == cli::ExitOk && lockedScreen == s) {
            screen["Screen_LockProgram"] = lock ? std::string(name) : std::string();
            if (const std::string error = session.project().saveScreenList(); !error.empty()) {
                console.error(error);
                return cli::ExitFailure;
            }
        }
        return code;
    } else {
        console.error(formatText(tr("device %1? See lumivarta-cli --help."), {what}));
        return cli::ExitUsage;
    }
    return runJob(session, s, job, console, o.json);
}


// ---- the demo: a program folder, a virtual controller, a send, a picture ----

// Writes the demo's content files into Documents/ and returns their paths:
// a text file, a rich-text file and a picture.
struct DemoFiles {
    fs::path text, richText, picture;
};

std::optional<DemoFiles> writeDemoFiles(const platform::ProgramFolder& folder, Console& console)
{
    DemoFiles files{folder.documents / "demo-text.txt", folder.documents / "demo-rich.rtf",
                    folder.documents / "demo-picture.bmp"};
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}"
        "\\f0\\fs16\\cf1 LED \\cf2\\b DEMO\\b0\\par}";
    QImage picture(64, 14, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 14; ++y)
            if ((x / 8 + y / 7) % 2 == 0)
                picture.setPixel(x, y, x < 32 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
    if (!platform::saveFileAtomically(files.text, "Hello from Lumivarta\r\n").empty()
        || !platform::saveFileAtomically(files.richText, rtf).empty()
        || !picture.save(QString::fromStdString(files.picture.string()), "BMP")) {
        console.error(formatText(tr("The demo files cannot be written into %1."), {folder.documents.string()}));
        return std::nullopt;
    }
    return files;
}

ExitCode demoCommand(Session& session, const Options& o, Console& console)
{
    const auto files = writeDemoFiles(session.folder(), console);
    if (!files)
        return cli::ExitFailure;
    doc::Project& project = session.project();
    Json& screen = project.screens()[0];
    screen["Screen_Width"] = 128;
    screen["Screen_Height"] = 32;
    screen["Screen_color"] = 2;
    screen["Com_port"] = 7;
    screen["Screen_SendMode"] = 0;
    screen["Screen_ReadWaitTimeOut"] = 2;
    Json* programs = project.programs(0);
    if (!programs || programs->empty()) {
        console.error(formatText(tr("The demo screen has no program document: %1"), {project.programDocumentProblem(0)}));
        return cli::ExitDocument;
    }
    const doc::CreationContext context = project.creationContext();
    Json program = doc::newProgramRecord(context, 0, 2, 32);
    program["Pro_name"] = "Demo";
    program["Pro_tagFrameSetting"][0]["Pro_Frame_DispFlag"] = 1;
    program["Pro_tagFrameSetting"][0]["Pro_Frame_DispWidth"] = 2; // the default pattern is two LEDs high
    struct Area {
        int type, x, y;
        std::optional<fs::path> file;
    };
    const Area areas[] = {{doc::PictureTextArea, 0, 0, files->text},
                          {doc::PictureTextArea, 64, 0, files->richText},
                          {doc::PictureTextArea, 0, 16, files->picture},
                          {doc::TemperatureArea, 64, 16, std::nullopt}};
    for (const Area& a : areas) {
        Json area = doc::newAreaRecord(context, a.type, doc::allocateAreaId(Json::array({program}), 0, a.type), program, 128, 32);
        area["Area_X"] = a.x;
        area["Area_Y"] = a.y;
        area["Area_Width"] = 64;
        area["Area_Height"] = 16;
        if (a.file)
            area["Area_lstfile"].push_back(doc::newFileRecord(platform::nativePathToStored(*a.file), true));
        program["Pro_lstArea"].push_back(std::move(area));
    }
    (*programs)[0] = std::move(program);
    (*project.programDocument(0))["Screen_Width"] = 128;
    (*project.programDocument(0))["Screen_Height"] = 32;
    (*project.programDocument(0))["Screen_color"] = 2;
    for (const std::string& error : {project.saveScreenList(), project.saveProgramDocument(0)})
        if (!error.empty()) {
            console.error(error);
            return cli::ExitFailure;
        }

    // The virtual controller on a pty, made the screen's COM7 for this run.
    sim::ControllerConfig config;
    config.width = 128;
    config.height = 32;
    config.colorCode = 3;
    config.storageDir = session.folder().root / "kvsim";
    std::error_code ec;
    fs::create_directories(config.storageDir, ec);
    sim::VirtualController controller(config);
    std::string error;
    auto link = sim::LinkEndpoint::openPty(controller, {}, error);
    if (!link) {
        console.error(formatText(tr("The virtual controller cannot be started: %1"), {error}));
        return cli::ExitFailure;
    }
    console.info(formatText(tr("Virtual controller on %1 (COM7)"), {link->path()}));

    Job job;
    job.jobCode = protocol::job::kProgramSend;
    job.requesterKind = 0;
    job.caption = tr("Send program data");
    const ExitCode sent = runJob(session, 0, job, console, o.json, nullptr, {{7, link->path()}});
    if (sent != cli::ExitOk)
        return sent;

    const fs::path png = session.folder().root / "screen.png";
    sim::ScreenPicture picture;
    link->withController([&](sim::VirtualController& v) { picture = sim::renderScreen(v); });
    link->stop();
    if (!sim::writeScreenPng(picture, png.string(), 6)) {
        console.error(formatText(tr("%1 cannot be written."), {png.string()}));
        return cli::ExitFailure;
    }
    console.info(formatText(tr("The virtual screen shows the demo program: %1"), {png.string()}));
    return cli::ExitOk;
}

// ---- the virtual controller ----

ExitCode simCommand(const Options& o, Console& console, const char* argv0)
{
    if (o.words.size() < 2) {
        console.error(tr("sim serial, sim gprs or sim show."));
        return cli::ExitUsage;
    }
    const std::string what = o.words[1];
    if (what == "serial" || what == "gprs") {
        // kvsim lives beside this program and takes the same options.
        const std::string kvsim = (fs::path(QCoreApplication::applicationDirPath().toStdString()) / "kvsim").string();
        std::vector<std::string> args = {kvsim, what};
        args.insert(args.end(), o.passThrough.begin(), o.passThrough.end());
        std::vector<char*> raw;
        for (std::string& a : args)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(kvsim.c_str(), raw.data());
        console.error(formatText(tr("%1 cannot be started (%2 expects it beside itself)."), {kvsim, argv0}));
        return cli::ExitFailure;
    }
    if (what != "show") {
        console.error(formatText(tr("sim %1? It is serial, gprs or show."), {what}));
        return cli::ExitUsage;
    }
    console.error(tr("sim show needs --storage-dir and --out; see lumivarta-cli --help."));
    return cli::ExitUsage;
}

ExitCode simShow(int argc, char** argv, Console& console)
{
    // sim show --storage-dir DIR --out FILE.png [--width N --height N --colors N]
    sim::ControllerConfig config;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--storage-dir" && hasValue)
            config.storageDir = argv[++i];
        else if (arg == "--out" && hasValue)
            out = argv[++i];
        else if (arg == "--width" && hasValue && number(argv[i + 1]))
            config.width = *number(argv[++i]);
        else if (arg == "--height" && hasValue && number(argv[i + 1]))
            config.height = *number(argv[++i]);
        else if (arg == "--colors" && hasValue && number(argv[i + 1])) {
            const int colors = *number(argv[++i]);
            config.colorCode = colors == 3 ? 7 : colors == 2 ? 3 : 1;
        }
    }
    if (config.storageDir.empty() || out.empty()) {
        console.error(tr("sim show needs --storage-dir DIR (the folder kvsim kept its files in) and --out FILE.png."));
        return cli::ExitUsage;
    }
    const sim::VirtualController controller(config);
    const sim::ScreenPicture picture = sim::renderScreen(controller);
    if (!sim::writeScreenPng(picture, out)) {
        console.error(formatText(tr("%1 cannot be written."), {out}));
        return cli::ExitFailure;
    }
    console.info(out);
    return cli::ExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    // Pages are drawn into images; no window is ever shown.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Without a session (cron, ssh) Qt wants a private runtime folder.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const fs::path runtime = fs::temp_directory_path() / ("lumivarta-runtime-" + std::to_string(::getuid()));
        std::error_code ec;
        fs::create_directories(runtime, ec);
        fs::permissions(runtime, fs::perms::owner_all, ec);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    QGuiApplication app(argc, argv);
    compiler::installFontAliases();

    Options o;
    const std::string error = parse(argc, argv, o);
    Console console(o.json);
    if (!error.empty()) {
        console.error(error);
        std::fputs(kUsage, stderr);
        return cli::ExitUsage;
    }
    if (o.words.empty() || o.words[0] == "help") {
        std::fputs(kUsage, o.words.empty() ? stderr : stdout);
        return o.words.empty() ? cli::ExitUsage : cli::ExitOk;
    }
    const std::string command = o.words[0];
    if (command == "sim") {
        if (o.words.size() >= 2 && o.words[1] == "show")
            return simShow(argc, argv, console);
        return simCommand(o, console, argv[0]);
    }
    if (command != "init" && command != "list" && command != "compile" && command != "send" && command != "device"
        && command != "demo") {
        console.error(formatText(tr("unknown command \"%1\""), {command}));
        std::fputs(kUsage, stderr);
        return cli::ExitUsage;
    }

    Session session(o, console);
    if (const ExitCode opened = session.open(command == "init" || command == "demo"); opened != cli::ExitOk)
        return opened;

    if (command == "init") {
        if (o.json)
            std::printf("%s\n", Json({{"ok", true}, {"programFolder", session.folder().root.string()},
                                      {"screens", session.project().screenCount()}}).dump(2).c_str());
        else
            console.info(formatText(tr("Program folder %1 is ready: %2 screen(s)."),
                                    {session.folder().root.string(), std::to_string(session.project().screenCount())}));
        return cli::ExitOk;
    }
    if (command == "list") {
        const Json tree = treeJson(session.project(), session.project().tree());
        if (o.json)
            std::printf("%s\n", Json({{"programFolder", session.folder().root.string()}, {"tree", tree}}).dump(2).c_str());
        else
            printTree(tree, 0);
        return cli::ExitOk;
    }
    if (command == "compile")
        return compileCommand(session, o, console);
    if (command == "send")
        return sendCommand(session, o, console);
    if (command == "demo")
        return demoCommand(session, o, console);
    return deviceCommand(session, o, console);
}
