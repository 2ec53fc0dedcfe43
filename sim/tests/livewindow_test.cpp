// kvsim's live window, offscreen: what it shows after a file arrives over
// the pty, after a brightness command, and after the screen is switched off
// — each at once, not with the next file.
#include "livewindow.h"

#include "compiler/fonts.h"
#include "compiler/program.h"
#include "document/templates.h"
#include "protocol/commands.h"
#include "protocol/screenpayloads.h"
#include "protocol/seriallink.h"
#include "protocol/transferfiles.h"
#include "sim/linkendpoint.h"
#include "sim/screenrender.h"
#include "sim/virtualcontroller.h"

#include <QGuiApplication>
#include <QTest>

#include <algorithm>

using namespace lv;
using namespace lv::protocol;

class LiveWindowTest : public QObject {
    Q_OBJECT

    // A 64 x 16 one-colour screen showing a temperature reading, as a send
    // compiles it.
    static Bytes programFile()
    {
        const doc::CreationContext context;
        doc::Json screen = doc::newScreenRecord(context, 1);
        screen["Screen_Width"] = 64;
        screen["Screen_Height"] = 16;
        screen["Screen_color"] = 1;
        doc::Json program = doc::newProgramRecord(context, 0, 1, 16);
        doc::Json area = doc::newAreaRecord(context, doc::TemperatureArea, 0, program, 64, 16);
        area["Area_X"] = 0;
        area["Area_Y"] = 0;
        area["Area_Width"] = 64;
        area["Area_Height"] = 16;
        program["Pro_lstArea"] = doc::Json::array({area});
        compiler::CompileOptions options;
        options.dumpFolder.clear();
        const compiler::CompileResult r = compiler::compileProgramRecord(screen, program, 0, 0, options);
        return r.ok() ? r.bytes : Bytes{};
    }

    static int lit(const player::Plane& leds)
    {
        return static_cast<int>(std::count_if(leds.leds.begin(), leds.leds.end(), [](std::uint8_t v) { return v; }));
    }

    // The brightest red of the window's picture.
    static int reddest(const QImage& picture)
    {
        int red = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                red = std::max(red, qRed(picture.pixel(x, y)));
        return red;
    }

private slots:
    void initTestCase() { compiler::installFontAliases(); }

    void showsFilesAndCommandsAsTheyArrive()
    {
        sim::ControllerConfig config;
        config.width = 64;
        config.height = 16;
        sim::VirtualController controller(config);
        // The controller's clock stands at noon: nothing here depends on the hour.
        const player::WallClock noon =
            player::WallClock{std::chrono::local_days{std::chrono::year{2026} / 5 / 6}} + std::chrono::hours(12);
        sim::LiveWindow window(player::Readings{}, [noon] { return noon; });
        sim::attachLiveWindow(controller, window, 1, "CP936");
        std::string error;
        auto endpoint = sim::LinkEndpoint::openPty(controller, {}, error);
        QVERIFY2(endpoint, error.c_str());
        SerialPortNames names;
        names.setAlias(9, endpoint->path());
        SerialSettings settings;
        settings.portName = "COM9";
        settings.timeoutMs = 2000;
        SerialLink link(settings, names);
        tagFrameHead head;
        head.DstAddr = 1;
        const auto exchange = [&](const Bytes& request) {
            tagFrameHead answer{};
            Bytes payload;
            return link.exchange(head, request, answer, payload) == kResultAccepted && payload.size() > 2
                && payload[2] == 0;
        };

        window.tick();
        QCOMPARE(lit(window.leds()), 0);
        const QSize size(64 * 8, 16 * 8);

        // A program file: the reading shows at full light.
        const Bytes file = programFile();
        QVERIFY(!file.empty());
        QVERIFY(exchange(buildBeginFileWrite("P000", static_cast<std::uint32_t>(file.size()))));
        constexpr std::size_t kChunk = 512;
        for (std::size_t at = 0, k = 0; at < file.size(); at += kChunk, ++k) {
            const std::size_t n = std::min(kChunk, file.size() - at);
            QVERIFY(exchange(buildWriteFileBlock("P000", at + n == file.size(), static_cast<int>(k),
                                                 static_cast<std::uint32_t>(at), ByteView(file).subspan(at, n))));
        }
        window.tick();
        const player::Frame expected = player::settledFrame(sim::showOf(controller), 0);
        QVERIFY(lit(window.leds()) > 20);
        QCOMPARE(window.leds().leds, expected.leds.leds);
        QCOMPARE(window.light(), 1.0);
        const int full = reddest(window.picture(size));
        QVERIFY(full > 200);

        // Brightness 4 of 16: the same LEDs, dimmer, at once.
        BrightnessPlan plan;
        plan.manualLevel = 3;
        QVERIFY(exchange(buildBrightness(plan)));
        window.tick();
        QCOMPARE(window.light(), 4 / 16.0);
        QCOMPARE(window.leds().leds, expected.leds.leds);
        const int dim = reddest(window.picture(size));
        QVERIFY2(dim > 0 && dim < full / 2, qPrintable(QStringLiteral("%1 of %2").arg(dim).arg(full)));

        // Switched off: no LED lit (only the unlit grey), though the program
        // is still there.
        QVERIFY(exchange(buildScreenPower(2)));
        window.tick();
        QCOMPARE(window.light(), 0.0);
        QCOMPARE(lit(window.leds()), 0);
        QVERIFY(reddest(window.picture(size)) <= 0x20);
        // And on again, at the level it had.
        QVERIFY(exchange(buildScreenPower(1)));
        window.tick();
        QCOMPARE(window.light(), 4 / 16.0);
        QCOMPARE(window.leds().leds, expected.leds.leds);
        endpoint.reset();
    }
};

QTEST_MAIN(LiveWindowTest)
#include "livewindow_test.moc"
