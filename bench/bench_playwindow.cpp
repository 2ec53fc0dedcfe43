// The Play window on a 1024 x 256 screen playing a Move Left text that fills
// it: the CPU one second of playing costs at 60 frames a second (the
// window's timer work, the player's frames and the repaints it asks for, on
// the offscreen platform), and the cost of one repaint (new LEDs to the
// widget painted) at 2 and 4 pixels a LED. Prints figures.
#include "editor/playwindow.h"

#include "session/playback.h"

#include "compiler/fonts.h"
#include "document/templates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv;

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

session::PlayableShow bigShow(const fs::path& text)
{
    doc::CreationContext c;
    doc::Json screen = doc::newScreenRecord(c, 1);
    screen["Screen_Width"] = 1024;
    screen["Screen_Height"] = 256;
    screen["Screen_color"] = 2;
    doc::Json program = doc::newProgramRecord(c, 0, 2, 256);
    program["Pro_name"] = "Bench";
    doc::Json area = doc::newAreaRecord(c, doc::PictureTextArea, 1, program, 1024, 256);
    area["Area_X"] = 0;
    area["Area_Y"] = 0;
    area["Area_Width"] = 1024;
    area["Area_Height"] = 256;
    doc::Json file = doc::newFileRecord(text.string(), false);
    file["File_Stunt"] = 2; // Move Left
    area["Area_lstfile"] = doc::Json::array({file});
    program["Pro_lstArea"] = doc::Json::array({area});
    return session::buildPlayableShow(screen, doc::Json::array({program}), std::nullopt, {}, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    compiler::installFontAliases();
    const fs::path root = fs::temp_directory_path() / ("lv_bench_play_" + std::to_string(::getpid()));
    fs::create_directories(root);
    const fs::path text = root / "lines.txt";
    {
        std::ofstream out(text);
        for (int i = 0; i < 16; ++i)
            out << "Line " << i << ": the quick brown fox jumps over the lazy dog, 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";
    }
    session::PlayableShow playable = bigShow(text);
    if (playable.outcome != session::PlayableShow::Outcome::Plays) {
        std::fprintf(stderr, "cannot build the show: %s\n", playable.error.c_str());
        return 1;
    }

    // One second of playing at 60 frames a second, the clock moved by hand so
    // that every frame is asked for, and each repaint it asks for done.
    for (int pitch : {2, 4}) {
        std::int64_t now = 0;
        editor::PlayWindow window(playable, QStringLiteral("Bench"));
        window.setClock([&now] { return now; });
        window.view()->setFixedSize(1024 * pitch, 256 * pitch);
        // The view painted through its own paint event into a picture of its
        // size, whenever the window asked for a repaint (its LEDs changed):
        // the same work a shown window does, without waiting on a display.
        QImage shown(window.view()->size(), QImage::Format_RGB32);
        std::vector<std::uint8_t> previous;
        // Into the moving part: the first line runs in for 1024 steps of 20 ms.
        window.seekTo(2000);
        QApplication::processEvents();
        const int paintsBefore = window.view()->paints();
        const int seconds = 5;
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        for (int frame = 0; frame < 60 * seconds; ++frame) {
            now = frame * 1000 / 60;
            window.tick();
            if (window.frame().leds.leds != previous) {
                previous = window.frame().leds.leds;
                window.view()->render(&shown);
            }
        }
        const double cpu = (cpuSeconds() - cpu0) / seconds;
        const int paints = (window.view()->paints() - paintsBefore) / seconds;
        std::printf("Play window, 1024 x 256 LEDs at %d pixels a LED: %.1f ms CPU per second of playing "
                    "(%.1f %% of a core; %d repaints a second, wall %.0f ms a second)\n",
                    pitch, cpu * 1000.0, cpu * 100.0, paints, static_cast<double>(wall.elapsed()) / seconds);

        // One repaint: new LEDs taken and the view painted.
        player::LedCanvas canvas;
        canvas.setScreen(playable.show.screen);
        QImage target(1024 * pitch, 256 * pitch, QImage::Format_RGB32);
        player::Frame a = player::frameAt(playable.show, std::chrono::milliseconds(2000));
        player::Frame b = player::frameAt(playable.show, std::chrono::milliseconds(2020));
        {
            QPainter p(&target);
            canvas.setLeds(a.leds);
            canvas.paint(p, target.rect()); // the mask drawn once for this size
        }
        const int repaints = 200;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < repaints; ++i) {
            QPainter p(&target);
            canvas.setLeds(i % 2 ? a.leds : b.leds);
            p.fillRect(target.rect(), Qt::black);
            canvas.paint(p, target.rect());
        }
        std::printf("One repaint at %d pixels a LED (%d x %d pixels): %.2f ms\n", pitch, target.width(), target.height(),
                    static_cast<double>(timer.nsecsElapsed()) / 1e6 / repaints);
    }
    fs::remove_all(root);
    return 0;
}
