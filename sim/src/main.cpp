// kvsim: a virtual KV controller for trying the sender without hardware.
// Console messages are for developers and operators and stay in English.

#include "livewindow.h"
#include "sim/linkendpoint.h"
#include "sim/screenrender.h"

#include "player/ledimage.h"
#include "player/schedule.h"

#include "protocol/frame.h"
#include "protocol/models.h"

#include "platform/version.h"

#include <QGuiApplication>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>

using namespace lv::sim;

namespace {

// Printed for --help and -h, when no arguments are given (then with exit code 2), and after a bad
// mode or an unknown option.
const char* const kUsage = R"(Usage: kvsim serial [--pty] [--alias COMn] [--device PATH [--baud N]] [options]
  or:  kvsim gprs --gateway HOST:PORT --id ID [options]

Link:
  --pty                 create a pty pair and answer on it (default for serial)
  --alias COMn          print the SysSetup.ini line that makes the pty COMn
  --device PATH         answer on a serial device instead of a pty
  --baud N              set the device to N baud
  --gateway HOST:PORT   the GPRS gateway to connect to
  --id ID               the terminal identifier to register (the screen's Gprs_id)

Controller:
  --address N           line address (default 1)
  --model CODE          controller type: 81 (0x51, KV-W1) or 82 (0x52, KV-W2)
  --width N --height N  display size in pixels (default 128 x 32)
  --colors N            1, 2 or 3 colours (or --color-code 1|3|7)
  --firmware-date Y-M-D
                        firmware build date (default 2012-05-20)
  --reset-state N       ping byte 18: 0 while in the reset state (default 1)
  --identity HEX        the 8 identity bytes as 16 hexadecimal digits
  --storage-blocks N    storage in 4096-byte blocks (default 2048)
  --layout L            data answers and header byte 11: 4 (default), 0, or
                        echo (as the request asked)
  --password PW         start with this password (its bytes, as the controller
                        keeps them: ASCII, or text in the controller's code page)
  --strict-password     with a password, refuse other commands (status 23)
                        until a set-password proves it
  --storage-dir DIR     keep received files in DIR and load them at start
  --png PATH            draw what the screen shows into PATH after every file
                        received (default DIR/screen.png with --storage-dir):
                        every area's first page fully shown, the border at rest
  --at SECONDS          draw the PNG at that moment of the play instead
  --clock "YYYY-MM-DD HH:MM"
                        follow the schedule on the controller's own clock, started
                        there: the PNG shows what plays then (off or dimmed as the
                        timer and brightness say) and is drawn again when that changes
  --speed N             the controller's clock runs N times as fast (default 1;
                        without --clock it starts at this computer's time)
  --gif PATH            also write the play as an animation after every file
                        received (a GIF, or an animated PNG for another name)
  --seconds N           the animation's length (default 10)
  --temperature C       the temperature sensor's reading (default 25)
  --humidity H          the humidity sensor's reading in % (default 50)
  --pixel-order N       two colours: 1 red first (default), 2 green first
  --code-page NAME      the code page of text pages (default CP936)
  --window              show the screen live in a window: round LEDs in the
                        panel's colours at the controller's brightness, playing
                        what it holds, updated as files arrive

Faults:
  --fault F             none, silent, garbage, bad-crc, wrong-src, wrong-dst
  --drop-after N        the link goes after N answers
  --delay MS            wait before every answer
  --line-baud N         pace requests and answers as on an N-baud line
  --only-at-baud N      hear only requests sent with the pty set to N baud
  --quiet               no message per event

Other:
  -h, --help            show this text and end
  --version             show the program's version and end

kvsim answers as a KV-W1 or KV-W2 LED screen controller would, on a pty, a
serial device or through a GPRS gateway, so that Lumivarta can be tried and
tested without hardware. It keeps what it receives and draws what the screen
would show.
)";

// say is called from the main thread, the link thread and the window's timer; the lock keeps their
// lines from mixing.
std::mutex g_printMutex;

// The timestamp is local time to the second, for example "14:03:07", followed by two spaces and
// the text.
void say(const std::string& text)
{
    const std::time_t now = std::time(nullptr);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&now));
    std::lock_guard lock(g_printMutex);
    std::cout << stamp << "  " << text << std::endl;
}

// This computer's local date and time.
lv::player::WallClock hostNow()
{
    // localtime_r fills a caller-owned tm. The result has a precision of one second and no time
    // zone, as the schedule reads it.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    const year_month_day day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                             std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    return lv::player::WallClock{local_days{day}} + hours{local.tm_hour} + minutes{local.tm_min}
        + seconds{local.tm_sec};
}

// Exits with code 2, the same code as running with no arguments, so scripts can tell a usage error
// from a dropped GPRS link (1).
[[noreturn]] void fail(const std::string& text)
{
    std::cerr << "kvsim: " << text << "\n";
    std::exit(2);
}

// Rejects empty text, trailing characters, overflow (errno set) and values outside low to high.
// The negated range test also rejects NaN; "1e3" is accepted as 1000.
double decimal(const std::string& option, const std::string& text, double low, double high)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !(v >= low && v <= high))
        fail(option + " wants a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \""
             + text + "\"");
    return v;
}

// Base 0 accepts decimal, hex with 0x and octal with a leading 0. So --model 82 and --model 0x52
// are the same, and "010" is 8.
int number(const std::string& option, const std::string& text, long low, long high)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
        fail(option + " wants a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \""
             + text + "\"");
    return static_cast<int>(v);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // --version and --help count only as the first word; later on the line they are unknown
    // options.
    if (!args.empty() && args[0] == "--version") {
        std::cout << "kvsim " << lv::platform::kProgramVersion << "\n";
        return 0;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string mode = args[0];
    if (mode != "serial" && mode != "gprs")
        fail("the first word is serial or gprs\n" + std::string(kUsage));

    // The defaults from ControllerConfig hold for every option not given.
    ControllerConfig config;
    config.link = mode == "gprs" ? LinkKind::Gprs : LinkKind::Serial;
    FaultConfig faults;
    std::string alias, device, gateway, id, png, gif, codePage = "CP936";
    std::optional<double> pngAt;
    // The controller's own clock for the schedule: where it starts and how
    // fast it runs.
    std::optional<lv::player::WallClock> clockStart;
    // Either --clock or --speed makes the PNG follow the schedule; --speed alone starts the clock
    // at this computer's time.
    double speed = 1;
    bool scheduled = false;
    bool window = false;
    double seconds = 10;
    int pixelOrder = 1;
    lv::player::Readings readings;
    int baud = 0;
    bool quiet = false;

    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& o = args[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option; at the end of the arguments it fails instead.
        const auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                fail(o + " needs a value");
            return args[++i];
        };
        // Accepted and ignored: a pty is what serial uses whenever --device is not given.
        if (o == "--pty") {
        } else if (o == "--alias") {
            alias = value();
            // Needs "COM" or "com" and at least one more character; the number after it must be 1
            // to 255, and number() ends the program otherwise.
            if (alias.size() < 4 || (alias.rfind("COM", 0) != 0 && alias.rfind("com", 0) != 0))
                fail("--alias wants a name like COM7");
            number("--alias", alias.substr(3), 1, 255);
        } else if (o == "--device") {
            device = value();
        } else if (o == "--baud") {
            baud = number(o, value(), 1, 4000000);
        } else if (o == "--gateway") {
            gateway = value();
        } else if (o == "--id") {
            id = value();
        } else if (o == "--address") {
            config.address = number(o, value(), 0, 0xFFFF);
        } else if (o == "--model") {
            config.modelCode = number(o, value(), 0, 0xFFFF);
        } else if (o == "--width") {
            config.width = number(o, value(), 1, 0xFFFF);
        } else if (o == "--height") {
            config.height = number(o, value(), 1, 0xFFFF);
        } else if (o == "--colors") {
            // --colors 1, 2 or 3 becomes the colour code through ColorModeToMask; --color-code
            // sets the code directly.
            config.colorCode = lv::protocol::ColorModeToMask(number(o, value(), 1, 3));
        } else if (o == "--color-code") {
            config.colorCode = number(o, value(), 0, 255);
        } else if (o == "--firmware-date") {
            int y = 0, m = 0, d = 0;
            const std::string v = value();
            // The year must be 2000 to 2255 so that year minus 2000 fits a byte: 2012-05-20 is
            // stored as {12, 5, 20}.
            if (std::sscanf(v.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || y < 2000 || y > 2255 || m < 0 || m > 255 || d < 0 || d > 255)
                fail("--firmware-date wants YYYY-MM-DD");
            config.firmwareDate = {static_cast<std::uint8_t>(y - 2000), static_cast<std::uint8_t>(m),
                                   static_cast<std::uint8_t>(d)};
        } else if (o == "--reset-state") {
            config.resetState = number(o, value(), 0, 255);
        } else if (o == "--identity") {
            const std::string v = value();
            if (v.size() != 16)
                fail("--identity wants 16 hexadecimal digits");
            // Each pair of digits is read as hex by prefixing "0x" for number(): "4B56…" gives
            // 0x4B, 0x56 and so on.
            for (std::size_t k = 0; k < 8; ++k)
                config.identity[k] = static_cast<std::uint8_t>(number(o, "0x" + v.substr(2 * k, 2), 0, 255));
        } else if (o == "--storage-blocks") {
            config.storageBlocks = static_cast<std::uint32_t>(number(o, value(), 0, 0x7FFFFFFF));
        } else if (o == "--layout") {
            const std::string v = value();
            // fail never returns; the comma expression only gives that branch a Layout so the
            // conditional has one type.
            config.layout = v == "echo" ? Layout::Echo : v == "0" ? Layout::Old : v == "4" ? Layout::New : (fail("--layout is 4, 0 or echo"), Layout::New);
        } else if (o == "--password") {
            config.password = value();
        } else if (o == "--strict-password") {
            config.strictPassword = true;
        } else if (o == "--storage-dir") {
            config.storageDir = value();
            std::error_code error;
            // Errors from creating the folder are ignored; the is_directory check decides whether
            // the folder can be used.
            std::filesystem::create_directories(config.storageDir, error);
            if (!std::filesystem::is_directory(config.storageDir))
                fail("cannot use " + config.storageDir.string() + " as the storage folder");
        } else if (o == "--png") {
            png = value();
        } else if (o == "--at") {
            pngAt = decimal(o, value(), 0, 1e7);
        } else if (o == "--clock") {
            clockStart = lv::player::parseWallClock(value());
            if (!clockStart)
                fail("--clock wants a date and time, \"YYYY-MM-DD HH:MM\"");
            scheduled = true;
        } else if (o == "--speed") {
            speed = decimal(o, value(), 0.001, 1e6);
            scheduled = true;
        } else if (o == "--gif") {
            gif = value();
        } else if (o == "--seconds") {
            seconds = decimal(o, value(), 0.1, 3600);
        } else if (o == "--temperature") {
            readings.temperature = decimal(o, value(), -100, 200);
        } else if (o == "--humidity") {
            readings.humidity = decimal(o, value(), 0, 100);
        } else if (o == "--pixel-order") {
            pixelOrder = number(o, value(), 1, 2);
        } else if (o == "--code-page") {
            codePage = value();
        } else if (o == "--fault") {
            // "wrong-address" is accepted as a second name for the wrong-src fault.
            static const std::map<std::string, Fault> kFaults = {
                {"none", Fault::None},         {"silent", Fault::Silent},      {"garbage", Fault::Garbage},
                {"bad-crc", Fault::BadCrc},    {"wrong-src", Fault::WrongSrc}, {"wrong-address", Fault::WrongSrc},
                {"wrong-dst", Fault::WrongDst},
            };
            const auto it = kFaults.find(value());
            if (it == kFaults.end())
                fail("--fault is none, silent, garbage, bad-crc, wrong-src or wrong-dst");
            faults.fault = it->second;
        } else if (o == "--drop-after") {
            faults.dropAfter = number(o, value(), 0, 0x7FFFFFFF);
        } else if (o == "--delay") {
            faults.delay = std::chrono::milliseconds(number(o, value(), 0, 3600000));
        } else if (o == "--line-baud") {
            faults.baudRate = number(o, value(), 1, 4000000);
        } else if (o == "--only-at-baud") {
            faults.onlyAtBaud = number(o, value(), 1, 4000000);
        } else if (o == "--quiet") {
            quiet = true;
        } else if (o == "--window") {
            window = true;
        } else {
            fail("unknown option " + o + "\n" + kUsage);
        }
    }

    // SIGINT and SIGTERM are waited for here; the link thread must not take them.
    sigset_t stopSignals;
    // The mask is set before QGuiApplication and the link thread exist, so every thread started
    // later inherits it. Only sigtimedwait in the main thread then takes SIGINT and SIGTERM.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<LiveWindow> live;
    // Created only with --window; it must exist before the LiveWindow is made.
    if (window)
        app = std::make_unique<QGuiApplication>(argc, argv);
    VirtualController controller(config);
    if (!quiet)
        controller.onEvent = say;
    // With a storage folder and no --png, the picture goes to screen.png in that folder.
    if (png.empty() && !config.storageDir.empty())
        png = (config.storageDir / "screen.png").string();
    // What the screen holds, kept for the schedule's redraws: the link thread
    // replaces it when a file or a command arrives, the main loop draws from
    // it as the clock moves on.
    struct Shown {
        std::mutex mutex;
        lv::player::Show show;
        lv::player::ScreenControl control;
        std::string lastState;
    };
    // Shared ownership, because the drawing lambdas keep it and they live on in the controller's
    // callbacks.
    auto shown = std::make_shared<Shown>();
    const auto origin = std::chrono::steady_clock::now();
    const lv::player::WallClock clockBase = clockStart ? *clockStart : hostNow();
    // Host run time, scaled and added to the start. At --speed 60, 2 s of run time is 120000 ms,
    // so the controller's clock moves two minutes.
    const auto controllerClock = [origin, clockBase, speed] {
        const std::chrono::duration<double, std::milli> run = std::chrono::steady_clock::now() - origin;
        return clockBase + std::chrono::milliseconds(std::llround(run.count() * speed));
    };
    // Draws the PNG: on the schedule at the controller's clock, or the play
    // at --at, or fully shown. On the schedule only when what it shows
    // changed, unless `always`.
    const auto drawPng = [shown, png, pngAt, readings, quiet, scheduled, controllerClock](bool always) {
        // Runs on the link thread after a file or command, and on the main thread from the 200 ms
        // loop; the mutex keeps the show, the control and lastState consistent between them.
        std::lock_guard lock(shown->mutex);
        const lv::player::Show& show = shown->show;
        lv::player::Frame frame;
        std::string when;
        if (scheduled && !pngAt) {
            const lv::player::WallClock now = controllerClock();
            const lv::player::ScheduleState state = lv::player::scheduleAt(show, shown->control, now);
            // The drawing is keyed on power, brightness level and what plays. The main loop's
            // calls with always false redraw only when this key differs from the last one drawn.
            const std::string key = std::to_string(state.screenOn) + "/" + std::to_string(state.brightness) + "/"
                + std::to_string(state.playing);
            if (!always && key == shown->lastState)
                return;
            shown->lastState = key;
            frame = lv::player::frameAtClock(show, shown->control, now, readings);
            when = " at " + lv::player::formatWallClock(now);
        } else {
            // --at 2.5 draws the frame at 2500 ms of play; without --at, the settled frame shows
            // every area's first page fully, the border at rest.
            frame = pngAt ? lv::player::frameAt(show, std::chrono::milliseconds(std::llround(*pngAt * 1000)), readings)
                          : lv::player::settledFrame(show, 0, readings);
        }
        const bool written = writeScreenPng(pictureOf(frame, show), png);
        if (!quiet || !written)
            say(written ? "screen" + when + ": " + frame.describe()
                              + (frame.screenOn && frame.brightness < 15
                                     ? ", brightness " + std::to_string(frame.brightness + 1) + "/16"
                                     : std::string())
                              + "; drawn in " + png
                        : "cannot write " + png);
    };
    // The callbacks are set only when a PNG or an animation is wanted. The draw() call at the end
    // shows what was loaded from the storage folder at start.
    if (!png.empty() || !gif.empty()) {
        // Runs on the link thread after every stored or removed file. It rebuilds the show from
        // the controller, updates the shared copy, then writes the PNG and the animation.
        const auto draw = [&controller, shown, png, gif, seconds, pixelOrder, codePage, readings, quiet, drawPng] {
            lv::player::Show show = showOf(controller, pixelOrder, codePage);
            if (!quiet)
                for (const lv::player::Problem& problem : show.problems)
                    say("player: " + problem.describe());
            {
                std::lock_guard lock(shown->mutex);
                shown->show = show;
                shown->control = controlOf(controller);
            }
            if (!png.empty())
                drawPng(true);
            if (!gif.empty()) {
                lv::player::AnimationOptions options;
                options.lengthMs = std::llround(seconds * 1000);
                options.readings = readings;
                std::string error;
                const bool written = lv::player::writeLedAnimation(show, gif, options, error);
                if (!quiet || !written)
                    say(written ? "screen: its play drawn in " + gif : error);
            }
        };
        controller.onStorageChanged = draw;
        // A display command changes only the control: the show is not rebuilt and the animation is
        // not written again.
        controller.onDisplayChanged = [&controller, shown, png, drawPng] {
            {
                std::lock_guard lock(shown->mutex);
                shown->control = controlOf(controller);
            }
            if (!png.empty())
                drawPng(true);
        };
        draw();
    }
    if (app) {
        // Attached after the PNG callbacks, so attachLiveWindow wraps them and they still run
        // before the window's. The window reads the same controller clock as the PNG.
        live = std::make_unique<LiveWindow>(readings, controllerClock);
        attachLiveWindow(controller, *live, pixelOrder, codePage);
        live->show();
    }

    std::string error;
    std::unique_ptr<LinkEndpoint> link;
    if (mode == "gprs") {
        // The last colon splits off the port, so a host part that itself contains colons stays
        // whole.
        const auto colon = gateway.rfind(':');
        if (colon == std::string::npos || id.empty())
            fail("gprs needs --gateway HOST:PORT and --id ID");
        const int port = number("--gateway", gateway.substr(colon + 1), 1, 65535);
        link = LinkEndpoint::connectGprs(controller, faults, gateway.substr(0, colon), port, id, error);
    } else if (!device.empty()) {
        link = LinkEndpoint::openDevice(controller, faults, device, baud, error);
    } else {
        link = LinkEndpoint::openPty(controller, faults, error);
    }
    if (!link)
        fail(error);
    if (!quiet)
        link->onEvent = say;

    // The name for the start message: 0x52 is KV-W2, 0x51 is KV-W1, any other code is shown as a
    // number.
    const std::string model = config.modelCode == 0x52 ? "KV-W2" : config.modelCode == 0x51 ? "KV-W1" : "type " + std::to_string(config.modelCode);
    if (mode == "gprs") {
        say("kvsim: " + model + " registered as " + id + " at " + link->path());
    } else {
        say("kvsim: " + model + ", address " + std::to_string(config.address) + ", on " + link->path());
        if (device.empty())
            say("SysSetup.ini, section [Ports]: " + (alias.empty() ? std::string("COM7") : alias) + "=" + link->path());
    }
    std::cout.flush();

    if (app) {
        // The signals are looked for between the window's events.
        QTimer poll;
        // Every 200 ms, sigtimedwait with a zero timeout checks for a waiting SIGINT or SIGTERM
        // without blocking the window's events. A lost GPRS connection ends the event loop with
        // code 1.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const timespec none{0, 0};
            const int signal = sigtimedwait(&stopSignals, nullptr, &none);
            if (signal == SIGINT || signal == SIGTERM) {
                say("kvsim: stopping");
                app->quit();
            }
            if (mode == "gprs" && !link->connected())
                app->exit(1);
        });
        poll.start(200);
        const int code = app->exec();
        // Stops the link thread, which calls into the window through the controller's callbacks,
        // before the window is destroyed.
        link->stop();
        return code;
    }

    // The wait of up to 200 ms for a signal also paces the schedule's PNG redraws and the check of
    // the GPRS connection.
    for (;;) {
        const timespec tick{0, 200 * 1000 * 1000};
        const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal == SIGINT || signal == SIGTERM) {
            say("kvsim: stopping");
            break;
        }
        if (scheduled && !png.empty())
            drawPng(false);
        // A GPRS link that the gateway closed or that dropped ends kvsim with code 1; a pty or
        // device link keeps running until a signal.
        if (mode == "gprs" && !link->connected()) {
            link->stop();
            return 1;
        }
    }
    link->stop();
    return 0;
}
