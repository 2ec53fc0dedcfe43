// lumivarta-demo: the main job's demo and the picture of a virtual screen.
//
//   lumivarta-demo run [--root DIR] [--json]
//       a demo program folder (its own, never an operator's) whose two-colour
//       128 x 32 screen holds a text file, a rich-text file, a picture, a
//       temperature area and a border, sent through the real send path to
//       kvsim on a pty; then the picture of what the virtual screen shows.
//   lumivarta-demo prepare [--root DIR] [--port DEVICE]
//       only the demo program folder, its screen on COM7; with --port, COM7
//       is DEVICE (a kvsim pty) in the folder's SysSetup.ini.
//   lumivarta-demo show --storage-dir DIR --out FILE.png [--width N --height N --colors N]
//       the picture of what a kvsim storage folder's screen shows.
//
// A tool beside the product: it links the virtual controller, which the
// product's libraries never do.
#include "session/sendservice.h"
#include "session/workspace.h"

#include "compiler/fonts.h"
#include "document/templates.h"
#include "document/identifiers.h"
#include "document/operations.h"
#include "i18n/translate.h"
#include "platform/process.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"
#include "platform/version.h"
#include "sim/linkendpoint.h"
#include "player/ledimage.h"
#include "sim/screenrender.h"
#include "sim/virtualcontroller.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace lv;

namespace {

// Exit codes as lumivarta-cli's.
enum { kOk = 0, kFailure = 1, kUsage = 2, kDocument = 3, kRefused = 8 };

// The usage text goes to stdout for -h or --help and to stderr for any other unknown first
// argument, including none. Its exit statuses are the enum values above.
const char* const kHelp =
    "Usage: lumivarta-demo run [--root DIR] [--json]\n"
    "  or:  lumivarta-demo prepare [--root DIR] [--port DEVICE]\n"
    "  or:  lumivarta-demo show --storage-dir DIR --out FILE.png [--width N --height N --colors N]\n"
    "Lumivarta's demo: a program folder with one two-colour 128 x 32 screen whose program shows a text,\n"
    "a rich text, a picture, a temperature reading and a border, sent to the virtual controller kvsim.\n"
    "\n"
    "Commands:\n"
    "  run        make the demo folder, start kvsim on a pty, send the program and write the screen's\n"
    "             picture (screen.png) and play (screen.gif) into the folder\n"
    "  prepare    only make the demo folder, its screen on the serial device given\n"
    "  show       draw what a virtual controller keeps in DIR into FILE.png\n"
    "\n"
    "Options:\n"
    "  --root DIR            the demo folder, new or empty (default ~/.local/share/Lumivarta/demo)\n"
    "  --json                one JSON record a line instead of text\n"
    "  --port DEVICE         the serial device the demo screen's port stands for\n"
    "  --storage-dir DIR     the folder kvsim kept its files in\n"
    "  --out FILE.png        the picture to write\n"
    "  --width N --height N --colors N   the screen kvsim stood for (default 128, 32, 1)\n"
    "  -h, --help            show this text and end\n"
    "  --version             show the program's version and end\n"
    "\n"
    "Exit status:\n"
    "  0    done\n"
    "  1    something on this computer failed\n"
    "  2    wrong arguments\n"
    "  3    a document could not be read\n"
    "  8    the send was refused\n";

// The demo marks the folders it makes, and changes no other.
constexpr const char* kDemoMark = ".lumivarta-demo";

void error(const std::string& text)
{
    std::fprintf(stderr, "lumivarta-demo: %s\n", text.c_str());
}

// Progress sink for the send service. It prints to stderr and turns popups into error lines, so
// stdout keeps only the results that run and prepare print.
class Reporter : public session::SendFrontEnd {
public:
    // The first argument is ignored. A line is printed only when the status text changes, so
    // repeated percent updates that carry the same text print once, with the percent from the
    // first of them.
    void showStatus(int, const protocol::tagSendStatus& status) override
    {
        if (status.text != m_last)
            std::fprintf(stderr, "%3d%%  %s\n", status.percent, status.text.c_str());
        m_last = status.text;
    }
    void popup(const std::string& text) override { error(text); }

private:
    std::string m_last;
};

// Qt's GenericDataLocation plus Lumivarta/demo, which on Linux is usually
// ~/.local/share/Lumivarta/demo, as the help text says.
fs::path defaultDemoFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return fs::path(data.toStdString()) / "Lumivarta" / "demo";
}

// A folder the demo may use: new, empty, or made by an earlier demo.
bool claimFolder(const fs::path& root)
{
    // Errors from these filesystem calls land in ec and are not checked; the result rests on the
    // boolean each call returns.
    std::error_code ec;
    // A marked folder is claimed even when it holds files, so running the demo twice into the same
    // root works.
    if (fs::exists(root / kDemoMark, ec))
        return true;
    if (fs::exists(root, ec) && !fs::is_empty(root, ec)) {
        error(formatText(tr("%1 is not a folder the demo made, and the demo never changes an operator's program "
                            "folder. Give a new or empty folder with --root, or leave --root out."),
                         {root.string()}));
        return false;
    }
    // If the folder cannot be made, opening the mark fails, good() is false, and prepare ends with
    // kRefused.
    fs::create_directories(root, ec);
    std::ofstream mark(root / kDemoMark);
    mark << "Made by lumivarta-demo; it may change everything in this folder.\n";
    return mark.good();
}

struct DemoFiles {
    fs::path text, richText, picture;
};

std::optional<DemoFiles> writeDemoFiles(const platform::ProgramFolder& folder)
{
    // All three files go into the workspace's documents folder. Text and RTF are written with
    // saveFileAtomically, whose empty return counts as success; the picture is saved through
    // QImage.
    DemoFiles files{folder.documents / "demo-text.txt", folder.documents / "demo-rich.rtf",
                    folder.documents / "demo-picture.bmp"};
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}"
        "\\f0\\fs16\\cf1 LED \\cf2\\b DEMO\\b0\\par}";
    // 56 x 14 is exactly the size of one demo area (kWidth x kHeight in makeDemoDocuments), so the
    // picture fills its area without scaling.
    QImage picture(56, 14, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // A checkerboard of 8 x 7 cells, lit where the column and row cell indices add up to an even
    // number. For example, (0,0) is red, (8,0) is black since 1+0 is odd, and (32,0) is green
    // since 4 is even and x is at least 28.
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if ((x / 8 + y / 7) % 2 == 0)
                picture.setPixel(x, y, x < 28 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
    if (!platform::saveFileAtomically(files.text, "Hello from Lumivarta\r\n").empty()
        || !platform::saveFileAtomically(files.richText, rtf).empty()
        || !picture.save(QString::fromStdString(files.picture.string()), "BMP")) {
        error(formatText(tr("The demo files cannot be written into %1."), {folder.documents.string()}));
        return std::nullopt;
    }
    return files;
}

// The demo screen: two colours, 128 x 32, its one program with a border two
// LEDs wide and four areas placed inside it, as the editor places them: on
// the 8-column grid the controller draws picture/text areas on, so the left
// ones start at column 8 (the first grid column clear of the border) and
// every area is 56 wide (the grid's columns end at 120).
int makeDemoDocuments(session::Workspace& workspace, const DemoFiles& files)
{
    // Only screen 0 is used. Link settings are read, edited and written back through
    // setLinkSettings rather than changed in the JSON directly.
    doc::Project& project = workspace.project();
    const doc::Json& screen = project.screens()[0];
    doc::LinkSettings link = doc::linkSettings(screen);
    link.sendMode = 0;
    // COM7 is the port that prepare's --port writes into SysSetup.ini and that run aliases to the
    // pty, so all three must stay the same number.
    link.comPort = 7;
    link.readTimeout = 2;
    if (Status set = doc::setLinkSettings(project, 0, link); !set) {
        error(set.error());
        return kFailure;
    }
    // A missing or empty program list for screen 0 is a document problem (exit 3), not a local
    // failure.
    doc::Json* programs = project.programs(0);
    if (!programs || programs->empty()) {
        error(formatText(tr("The demo screen has no program document: %1"), {project.programDocumentProblem(0)}));
        return kDocument;
    }
    const doc::CreationContext context = project.creationContext();
    doc::Json program = doc::newProgramRecord(context, 0, 2, 32);
    program["Pro_name"] = "Demo";
    constexpr int kBorder = 2; // the default pattern is two LEDs high
    program["Pro_tagFrameSetting"][0]["Pro_Frame_DispFlag"] = 1;
    program["Pro_tagFrameSetting"][0]["Pro_Frame_DispWidth"] = kBorder;
    struct Area {
        int type, x, y;
        std::optional<fs::path> file;
    };
    // kHeight = (32 - 4) / 2 = 14. This gives areas at x 8 and 64 and y 2 and 16, and each one
    // ends at x 64 or 120 and y 16 or 30, inside the two-LED border.
    constexpr int kLeft = 8, kWidth = 56, kHeight = (32 - 2 * kBorder) / 2;
    const Area areas[] = {{doc::PictureTextArea, kLeft, kBorder, files.text},
                          {doc::PictureTextArea, kLeft + kWidth, kBorder, files.richText},
                          {doc::PictureTextArea, kLeft, kBorder + kHeight, files.picture},
                          {doc::TemperatureArea, kLeft + kWidth, kBorder + kHeight, std::nullopt}};
    for (const Area& a : areas) {
        // The id comes from a one-element array built from the program as it stands now, so it
        // sees the areas pushed in earlier passes of this loop.
        doc::Json area = doc::newAreaRecord(context, a.type, doc::allocateAreaId(doc::Json::array({program}), 0, a.type),
                                            program, 128, 32);
        area["Area_X"] = a.x;
        area["Area_Y"] = a.y;
        area["Area_Width"] = kWidth;
        area["Area_Height"] = kHeight;
        // Only the temperature area has no file. The other three get one file record each, with a
        // stored path made from the native path.
        if (a.file) {
            doc::Json file = doc::newFileRecord(platform::nativePathToStored(*a.file), true);
            // Something moves in the screen's animation: the greeting runs
            // across as one line, the picture rises into place.
            if (a.file == files.text) {
                area["Area_SingleLine"] = 1;
                file["File_Stunt"] = 2; // Move Left
                file["File_Speed"] = 1;
                file["File_Showtime"] = 2;
            } else if (a.file == files.picture) {
                file["File_Stunt"] = 4; // Move Up
                file["File_Speed"] = 3;
                file["File_Showtime"] = 6;
            }
            area["Area_lstfile"].push_back(std::move(file));
        }
        program["Pro_lstArea"].push_back(std::move(area));
    }
    // The finished program replaces program 0 of screen 0 as a whole. Any program that was there
    // before, such as a default one from a new folder, is discarded.
    if (Status replaced = doc::replaceProgram(project, 0, 0, std::move(program)); !replaced) {
        error(replaced.error());
        return kFailure;
    }
    // Geometry is set after the program is replaced. It is read from the screen record, then
    // width, height and colour count are overwritten.
    doc::DisplayGeometry geometry = doc::displayGeometry(screen);
    geometry.width = 128;
    geometry.height = 32;
    geometry.colors = 2;
    if (Status set = doc::setDisplayGeometry(project, 0, geometry); !set) {
        error(set.error());
        return kFailure;
    }
    return kOk;
}

// The demo folder with its documents and files; port: the device of COM7.
int prepare(session::Workspace& workspace, std::optional<fs::path> root, const std::string& port)
{
    // Both run and prepare come here. run passes an empty port, so only prepare can write
    // SysSetup.ini.
    const fs::path folderPath = root ? *root : defaultDemoFolder();
    if (!claimFolder(folderPath))
        return kRefused;
    if (!port.empty()) {
        // The stream truncates the file, so any earlier SysSetup.ini content is replaced by this
        // one Ports section.
        std::ofstream settings(folderPath / "SysSetup.ini");
        settings << "[Ports]\nCOM7=" << port << "\n";
        if (!settings.good()) {
            error(formatText(tr("%1 cannot be written."), {(folderPath / "SysSetup.ini").string()}));
            return kFailure;
        }
    }
    session::OpenOptions options;
    // The root is made absolute because prepare later prints workspace.folder().root, and run
    // prints it in its JSON, as the folder's path.
    options.root = fs::absolute(folderPath);
    options.create = true;
    options.forWriting = true;
    if (workspace.open(options) != session::OpenFailure::None) {
        error(workspace.failureText());
        return kFailure;
    }
    // Files are written only after the workspace opened, since their location comes from
    // workspace.folder().
    const auto files = writeDemoFiles(workspace.folder());
    if (!files)
        return kFailure;
    return makeDemoDocuments(workspace, *files);
}

int run(std::optional<fs::path> root, bool json)
{
    session::Workspace workspace;
    // Any failure from prepare is passed on unchanged as the exit status.
    if (const int made = prepare(workspace, root, {}); made != kOk)
        return made;

    // The virtual controller on a pty, made the screen's COM7 for this run.
    sim::ControllerConfig config;
    config.width = 128;
    config.height = 32;
    // This value is what show maps --colors 2 to, so a later show with --colors 2 and the default
    // 128 x 32 redraws this run's storage folder.
    config.colorCode = 3;
    // kvsim keeps its files inside the demo folder, under kvsim. That path is what show's
    // --storage-dir takes afterwards.
    config.storageDir = workspace.folder().root / "kvsim";
    std::error_code ec;
    fs::create_directories(config.storageDir, ec);
    sim::VirtualController controller(config);
    std::string linkError;
    // On failure, link is empty and linkError holds the reason.
    auto link = sim::LinkEndpoint::openPty(controller, {}, linkError);
    if (!link) {
        error(formatText(tr("The virtual controller cannot be started: %1"), {linkError}));
        return kFailure;
    }
    std::printf("%s\n", formatText(tr("Virtual controller on %1 (COM7)"), {link->path()}).c_str());

    Reporter reporter;
    session::SendService service(workspace, reporter, true);
    // The alias points COM7 at the pty path for this service, in place of a SysSetup.ini entry.
    service.setPortAlias(7, link->path());
    if (Status started = service.startProgramSend(0, false); !started) {
        error(started.error());
        return kRefused;
    }
    // Waits up to ten minutes, letting Qt handle events for up to 20 ms on each wait callback so
    // queued work can run.
    service.waitIdle(std::chrono::minutes(10), [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    const session::JobOutcome outcome = service.outcome(0);
    // Any state other than 2 counts as failure. A refusal text means exit 8; otherwise the last
    // status text is shown and the exit status is 5.
    if (outcome.state != 2) {
        error(outcome.refusal.empty() ? outcome.lastText : outcome.refusal);
        return outcome.refusal.empty() ? 5 : kRefused;
    }

    const fs::path png = workspace.folder().root / "screen.png";
    const fs::path gif = workspace.folder().root / "screen.gif";
    sim::ScreenPicture picture;
    player::Show show;
    // The picture and the play are both taken inside one withController call, and before stop(),
    // while the link still holds the controller.
    link->withController([&](sim::VirtualController& v) {
        picture = sim::renderScreen(v);
        show = sim::showOf(v);
    });
    link->stop();
    // Picture first, then animation. If the PNG fails, no GIF is attempted.
    if (!sim::writeScreenPng(picture, png.string(), 6)) {
        error(formatText(tr("%1 cannot be written."), {png.string()}));
        return kFailure;
    }
    player::AnimationOptions animation;
    std::string animationError;
    if (!player::writeLedAnimation(show, gif.string(), animation, animationError)) {
        error(formatText(tr("%1 cannot be written: %2"), {gif.string(), animationError}));
        return kFailure;
    }
    // The JSON form has a single record with the folder and the PNG path. The GIF path is not
    // listed, though screen.gif sits beside the PNG.
    if (json)
        std::printf("{\n  \"ok\": true,\n  \"programFolder\": \"%s\",\n  \"picture\": \"%s\"\n}\n",
                    workspace.folder().root.c_str(), png.c_str());
    else
        std::printf("%s\n", formatText(tr("The virtual screen shows the demo program: %1"), {png.string()}).c_str());
    return kOk;
}

// Parses a whole decimal argument from 0 to 100000. For example, "12a", "", "-1" and "100001" give
// nullopt, while "128" gives 128.
std::optional<int> number(const char* text)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 100000)
        return std::nullopt;
    return static_cast<int>(v);
}

int show(int argc, char** argv)
{
    sim::ControllerConfig config;
    std::string out;
    // Arguments start at index 2, after the program name and "show". A later repeat of an option
    // overrides an earlier one.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given as the last argument, with no value after it, fails its branch and is
        // reported as unknown.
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
            // Colours 2 and 3 have their own codes. Any other count, such as 1, 0 or 5, falls back
            // to the code used for 1, which is also what the help text gives as the default.
            config.colorCode = colors == 3 ? 7 : colors == 2 ? 3 : 1;
        } else {
            error(formatText(tr("unknown option %1"), {arg}));
            return kUsage;
        }
    }
    if (config.storageDir.empty() || out.empty()) {
        error(tr("sim show needs --storage-dir DIR (the folder kvsim kept its files in) and --out FILE.png."));
        return kUsage;
    }
    // The controller is built from the storage folder alone, with no link, so it only reads what a
    // previous kvsim run left there.
    const sim::VirtualController controller(config);
    if (!sim::writeScreenPng(sim::renderScreen(controller), out)) {
        error(formatText(tr("%1 cannot be written."), {out}));
        return kFailure;
    }
    std::printf("%s\n", out.c_str());
    return kOk;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is asked for before QGuiApplication exists, because Qt picks its
    // platform when the application object is built. This lets QImage and fonts work without a
    // display.
    platform::setEnvironmentDefault("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumivarta-demo"));
    compiler::installFontAliases();

    // --version and the help flags are recognised only as the first argument. After a command they
    // count as unknown options.
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "--version") {
        std::printf("lumivarta-demo %s\n", platform::kProgramVersion);
        return kOk;
    }
    if (mode == "show")
        return show(argc, argv);
    if (mode != "run" && mode != "prepare") {
        const bool asked = mode == "--help" || mode == "-h";
        std::fputs(kHelp, asked ? stdout : stderr);
        return asked ? kOk : kUsage;
    }
    std::optional<fs::path> root;
    std::string port;
    bool json = false;
    // run and prepare share this loop. --json is accepted only with run, --port only with prepare,
    // and both --root and --port need a non-empty value.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc && *argv[i + 1])
            root = fs::path(argv[++i]);
        else if (arg == "--json" && mode == "run")
            json = true;
        else if (arg == "--port" && mode == "prepare" && i + 1 < argc && *argv[i + 1])
            port = argv[++i];
        else {
            error(formatText(tr("unknown option %1"), {arg}));
            return kUsage;
        }
    }
    // prepare prints only the absolute folder path on success, so a script can capture it with
    // nothing else mixed in.
    if (mode == "prepare") {
        session::Workspace workspace;
        const int made = prepare(workspace, root, port);
        if (made == kOk)
            std::printf("%s\n", workspace.folder().root.c_str());
        return made;
    }
    // run makes its own Workspace; the one above lives only for prepare.
    return run(root, json);
}
