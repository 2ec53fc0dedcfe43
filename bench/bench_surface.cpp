// The layout surface and the area previews: dragging a picture area by one
// step of the 8-column grid it moves on (mouse move to repainted surface) on a 256 x 64 screen at the window's fit and at 16
// pixels a LED, and on a 1024 x 256 screen; and refreshing one area's
// preview (the request to the picture on the surface) for a 30-page RTF file
// and a 1920 x 1080 JPEG photo. Prints figures; targets: a drag step under
// 8 ms, a preview refresh under 30 ms. Then a program of 255 and of 1000
// areas loaded from a document is opened, to every preview drawn and shown:
// the time should grow with the areas, not with their square (target: 1000
// areas in about a second).
#include "editor/areapreviews.h"
#include "editor/layoutsurface.h"
#include "editor/mainwindow.h"

#include "compiler/fonts.h"
#include "compiler/preview.h"
#include "document/areagrid.h"
#include "document/templates.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv;
using namespace lv::doc;

namespace {

fs::path g_root;

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path thirtyPageRtf()
{
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}"
                      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red255\\green255\\blue0;}"
                      "\\viewkind4\\uc1\\pard\\sa300\\f0\\fs18 ";
    for (int i = 1; i <= 30; ++i)
        rtf += "\\cf" + std::to_string(i % 3 + 1) + (i % 2 ? "\\b " : "\\b0 ") + "Offer " + std::to_string(i)
               + " \\cf0 today\\par\r\n";
    rtf += "}";
    const fs::path p = g_root / "Documents" / "thirty.rtf";
    write(p, rtf);
    return p;
}

fs::path photoJpeg()
{
    QImage photo(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            photo.setPixel(x, y, qRgb((x * 255) / 1920, (y * 255) / 1080, int(127 + 127 * std::sin((x + y) / 40.0))));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 85);
    const fs::path p = g_root / "Documents" / "photo.jpg";
    write(p, data.toStdString());
    return p;
}

Json fileArea(int type, int x, int y, int w, int h, const fs::path& file, int style)
{
    CreationContext c;
    static int n = 0;
    Json a = newAreaRecord(c, type, n, newProgramRecord(c, 0, 2, 64), 256, 64);
    a["Area_Idname"] = "tw" + std::to_string(++n);
    a["Area_X"] = x;
    a["Area_Y"] = y;
    a["Area_Width"] = w;
    a["Area_Height"] = h;
    if (!file.empty()) {
        Json f = newFileRecord(platform::nativePathToStored(file), false);
        f["File_Style"] = style;
        a["Area_lstfile"].push_back(f);
    }
    return a;
}

// One screen of width x height in two colours with eight areas of every
// kind of content and a border.
void makeFolder(int width, int height, const fs::path& rtf, const fs::path& jpeg)
{
    const platform::ProgramFolder folder = platform::ProgramFolder::at(g_root);
    std::ofstream(g_root / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\nDE-RIDA_SERVER_PORT=0\n";
    CreationContext c;
    Json list = newScreenListDocument(c);
    Json screen = newScreenRecord(c, 1);
    screen["Screen_Width"] = width;
    screen["Screen_Height"] = height;
    screen["Screen_color"] = 2;
    screen["Screen_ProjectName"] = "KVLED1.pj";
    list["ScreenList"].push_back(screen);
    Json document = newProgramDocument(c, screen);
    Json& program = document["Project"][0];
    program["Pro_tagFrameSetting"][0]["Pro_Frame_DispFlag"] = 1;
    program["Pro_tagFrameSetting"][0]["Pro_Frame_DispMode"] = 1;
    program["Pro_tagFrameSetting"][0]["Pro_Frame_DispLine"] = 1;
    program["Pro_tagFrameSetting"][0]["Pro_Frame_DispWidth"] = 1;
    const int w = (width - 2) / 4, h = (height - 2) / 2;
    for (int i = 0; i < 8; ++i) {
        const int x = 1 + (i % 4) * w, y = 1 + (i / 4) * h;
        program["Pro_lstArea"].push_back(i % 3 == 0   ? fileArea(PictureTextArea, x, y, w, h, rtf, 6)
                                         : i % 3 == 1 ? fileArea(PictureTextArea, x, y, w, h, jpeg, 8)
                                                      : fileArea(TemperatureArea, x, y, w, h, {}, 0));
    }
    platform::saveFileAtomically(folder.projectList / "KVLED1.pj", dumpDocument(document));
    platform::saveFileAtomically(folder.projectList / "screenlist.json", dumpDocument(list));
}

// One screen whose one program holds `areas` small text areas side by side,
// as a document may hold them (the editor makes at most 8).
void makeManyAreas(int areas)
{
    const platform::ProgramFolder folder = platform::ProgramFolder::at(g_root);
    std::ofstream(g_root / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\nDE-RIDA_SERVER_PORT=0\n";
    CreationContext c;
    Json list = newScreenListDocument(c);
    Json screen = newScreenRecord(c, 1);
    screen["Screen_Width"] = 512;
    screen["Screen_Height"] = 512;
    screen["Screen_color"] = 2;
    screen["Screen_ProjectName"] = "KVLED1.pj";
    list["ScreenList"].push_back(screen);
    Json document = newProgramDocument(c, screen);
    Json& program = document["Project"][0];
    for (int i = 0; i < areas; ++i) {
        Json a = newAreaRecord(c, PictureTextArea, i % 99, program, 512, 512);
        a["Area_Idname"] = "many" + std::to_string(i);
        a["Area_X"] = (i % 32) * 16;
        a["Area_Y"] = (i / 32) * 16;
        a["Area_Width"] = 16;
        a["Area_Height"] = 16;
        program["Pro_lstArea"].push_back(a);
    }
    platform::saveFileAtomically(folder.projectList / "KVLED1.pj", dumpDocument(document));
    platform::saveFileAtomically(folder.projectList / "screenlist.json", dumpDocument(list));
}

struct Figures {
    double median = 0, p95 = 0, worst = 0;
    double cpuMedian = 0, cpuP95 = 0;
};

// The time this thread ran: the machine is shared, and wall time counts
// the other programs' turns too.
double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Figures figures(std::vector<double> v, std::vector<double> cpu = {})
{
    std::sort(v.begin(), v.end());
    std::sort(cpu.begin(), cpu.end());
    Figures f{v[v.size() / 2], v[v.size() * 95 / 100], v.back()};
    if (!cpu.empty()) {
        f.cpuMedian = cpu[cpu.size() / 2];
        f.cpuP95 = cpu[cpu.size() * 95 / 100];
    }
    return f;
}

void sendMouse(QWidget* target, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Mouse moves of one grid step (8 LEDs) back and forth while a picture area
// is dragged, so that each moves it: each from the event to the repainted
// surface.
Figures dragSteps(editor::TFrm_Main& window, int zoom)
{
    editor::LayoutSurface& s = *window.surface();
    if (zoom > 0)
        s.setZoom(zoom);
    else
        s.fitToWindow();
    QApplication::processEvents();
    const QRect area = s.viewRect(s.areas()[1].rect);
    QPointF at = area.center();
    sendMouse(s.viewport(), QEvent::MouseButtonPress, at);
    QApplication::processEvents();
    std::vector<double> steps, cpu;
    for (int i = 0; i < 300; ++i) {
        const int step = s.zoom() * doc::kColumnStep;
        at += QPointF((i / 10) % 2 ? -step : step, 0);
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        sendMouse(s.viewport(), QEvent::MouseMove, at);
        QApplication::processEvents(); // the update: paint and flush
        steps.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    sendMouse(s.viewport(), QEvent::MouseButtonRelease, at);
    QApplication::processEvents();
    return figures(steps, cpu);
}

// A preview asked for anew (the file's effect changed) until it is delivered.
Figures previewRefresh(editor::AreaPreviews& previews, Json area)
{
    std::vector<double> times;
    for (int i = 0; i < 40; ++i) {
        area["Area_lstfile"][0]["File_Speed"] = i % 24;
        QElapsedTimer clock;
        clock.start();
        previews.request(0, 0, area, 2, 1, 0, false);
        previews.waitForIdle();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return figures(times);
}

// The drawing alone, on this thread: wall and CPU time.
Figures drawing(Json area)
{
    std::vector<double> times, cpu;
    for (int i = 0; i < 40; ++i) {
        area["Area_lstfile"][0]["File_Speed"] = i % 24;
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        const QImage picture = compiler::areaPreview(area, 2, 1, 0, false);
        times.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    return figures(times, cpu);
}

void print(const char* what, const Figures& f)
{
    std::printf("  %-52s median %6.2f ms, 95%% %6.2f ms, worst %6.2f ms", what, f.median, f.p95, f.worst);
    if (f.cpuMedian > 0)
        std::printf("; CPU median %.2f ms, 95%% %.2f ms", f.cpuMedian, f.cpuP95);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    compiler::installFontAliases();
    g_root = fs::temp_directory_path() / ("lv_bench_surface_" + std::to_string(::getpid()));
    fs::remove_all(g_root);
    platform::ensureProgramFolders(platform::ProgramFolder::at(g_root));
    const fs::path rtf = thirtyPageRtf(), jpeg = photoJpeg();

    std::printf("Dragging a picture area, one grid step (8 LEDs) a mouse move, in a 1400 x 900 window:\n");
    for (const auto& [width, height, zoom, label] :
         {std::tuple{256, 64, 0, "256 x 64 screen, 8 areas, fitted"}, std::tuple{256, 64, 16, "256 x 64 screen, zoomed"},
          std::tuple{1024, 256, 0, "1024 x 256 screen, fitted"}}) {
        makeFolder(width, height, rtf, jpeg);
        session::OpenOptions options;
        options.root = g_root;
        editor::TFrm_Main window(options);
        window.setAsker([](const QString&, const QString&, bool) { return true; });
        window.resize(1400, 900);
        window.show();
        QApplication::processEvents();
        window.selectPath(QStringLiteral("0/0"));
        window.previews()->waitForIdle();
        QApplication::processEvents();
        const Figures steps = dragSteps(window, zoom);
        char text[128];
        std::snprintf(text, sizeof text, "%s (%d pixels a LED)", label, window.surface()->zoom());
        print(text, steps);
        window.close();
    }

    std::printf("Opening a program loaded from a document, to every area's preview on the surface:\n");
    for (const int areas : {255, 1000}) {
        makeManyAreas(areas);
        session::OpenOptions options;
        options.root = g_root;
        editor::TFrm_Main window(options);
        window.setAsker([](const QString&, const QString&, bool) { return true; });
        window.resize(1400, 900);
        window.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        window.selectPath(QStringLiteral("0/0"));
        window.previews()->waitForIdle();
        QApplication::processEvents();
        const double seconds = clock.nsecsElapsed() / 1e9;
        std::size_t drawn = 0;
        for (const editor::SurfaceArea& a : window.surface()->areas())
            drawn += !a.picture.isNull();
        std::printf("  %4d areas: %.2f s (%zu on the surface, %zu with their picture)\n", areas, seconds,
                    window.surface()->areas().size(), drawn);
        window.close();
    }

    std::printf("Refreshing one area's preview (request to picture delivered):\n");
    editor::AreaPreviews previews;
    print("30-page RTF in a 256 x 64 area", previewRefresh(previews, fileArea(PictureTextArea, 0, 0, 256, 64, rtf, 6)));
    print("1920 x 1080 JPEG in a 256 x 128 area",
          previewRefresh(previews, fileArea(PictureTextArea, 0, 0, 256, 128, jpeg, 8)));
    print("1920 x 1080 JPEG in a 1920 x 1080 area",
          previewRefresh(previews, fileArea(PictureTextArea, 0, 0, 1920, 1080, jpeg, 8)));
    std::printf("Drawing one area's preview on this thread:\n");
    print("30-page RTF in a 256 x 64 area", drawing(fileArea(PictureTextArea, 0, 0, 256, 64, rtf, 6)));
    print("1920 x 1080 JPEG in a 256 x 128 area", drawing(fileArea(PictureTextArea, 0, 0, 256, 128, jpeg, 8)));
    print("1920 x 1080 JPEG in a 1920 x 1080 area", drawing(fileArea(PictureTextArea, 0, 0, 1920, 1080, jpeg, 8)));
    fs::remove_all(g_root);
    return 0;
}
