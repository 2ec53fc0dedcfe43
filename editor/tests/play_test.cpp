// The Play window: what it shows is the player's frame of the compiled
// program at the clock's moment, paused, stepped and fast-forwarded.
#include "editorfixture.h"

#include "editor/playwindow.h"

#include "session/playback.h"

#include "editor/layoutsurface.h"

#include <QAction>
#include <QProcess>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <map>

using namespace lv;
using namespace lv::editor;
using namespace lv::editor::test;

namespace {

// Index of "Move Left" in the area page's list of display methods.
constexpr int kMoveLeft = 2;

player::Frame playerFrame(const player::Show& show, std::int64_t ms)
{
    return player::frameAt(show, std::chrono::milliseconds(ms));
}

int litLeds(const player::Plane& leds)
{
    int n = 0;
    for (std::uint8_t v : leds.leds)
        n += v != 0;
    return n;
}

} // namespace

class PlayTest : public QObject {
    Q_OBJECT

    EditorFolder m_folder;
    std::int64_t m_now = 5000; // the window's clock, moved by hand

    // A 64-wide text area on a 128 x 32 screen: two pages moving in from the
    // right, the first longer than the area.
    std::unique_ptr<TFrm_Main> openMovingText()
    {
        m_folder.make();
        const fs::path first = m_folder.root / "Documents" / "first.txt";
        const fs::path second = m_folder.root / "Documents" / "second.txt";
        doc::Json a = areaAt(doc::PictureTextArea, 0, 0, 64, 16);
        doc::Json one = doc::newFileRecord(first.string(), false), two = doc::newFileRecord(second.string(), false);
        one["File_Stunt"] = kMoveLeft;
        two["File_Stunt"] = kMoveLeft;
        a["Area_lstfile"] = doc::Json::array({one, two});
        m_folder.make({{a}});
        std::ofstream(first) << "MOVING LEFT ACROSS";
        std::ofstream(second) << "NEXT";
        auto w = m_folder.open();
        settle(*w);
        return w;
    }

    PlayWindow* play(TFrm_Main& w)
    {
        w.action(Command::Play)->trigger();
        PlayWindow* p = w.playWindow();
        if (p) {
            p->setClock([this] { return m_now; });
            QCoreApplication::processEvents();
        }
        return p;
    }

private slots:
    void initTestCase() { prepareApplication(); }

    // At true speed the window shows, n seconds after it opened, what the
    // player computes for n seconds: the text moving, the line saying so.
    void showsThePlayersFrameAtTrueSpeed()
    {
        auto w = openMovingText();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        QVERIFY(w->action(Command::Play)->isEnabled());
        PlayWindow* p = play(*w);
        QVERIFY(p);
        QVERIFY(p->playable());
        QVERIFY(p->isVisible());
        QCOMPARE(p->played().programs.size(), size_t(1));
        const std::int64_t start = m_now;
        std::vector<std::uint8_t> previous;
        // The first line moves in over 64 steps of 20 ms, then stands.
        for (std::int64_t n : {0, 200, 500, 900, 1200, 4000}) {
            m_now = start + n;
            p->tick();
            const player::Frame expected = playerFrame(p->played(), n);
            QCOMPARE(p->frame().leds.leds, expected.leds.leds);
            if (n <= 1200)
                QVERIFY(p->frame().leds.leds != previous);
            previous = p->frame().leds.leds;
            // The picture drawn is that frame, LED for LED, in the screen's colours.
            const QImage& colours = p->view()->canvas().colours();
            for (int y = 0; y < expected.leds.height; ++y)
                for (int x = 0; x < expected.leds.width; ++x)
                    if (const std::uint8_t v = expected.leds.at(x, y))
                        QCOMPARE(colours.pixel(x, y) & 0xFFFFFFu, player::ledRgb(v, p->played().screen));
        }
        QVERIFY(litLeds(p->frame().leds) > 20);
        const QString line = p->playingLine()->text();
        QVERIFY2(line.contains(QStringLiteral("Program-1")) && line.contains(QStringLiteral("Move Left"))
                     && line.contains(QStringLiteral("page 1/2")),
                 qPrintable(line));
    }

    // Paused, the frame stands and nothing is painted again; "Next page"
    // goes to the moment the second page begins.
    void pauseAndStep()
    {
        auto w = openMovingText();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        PlayWindow* p = play(*w);
        QVERIFY(p);
        const std::int64_t start = m_now;
        m_now = start + 700;
        p->tick();
        QTest::mouseClick(p->pauseButton(), Qt::LeftButton);
        QVERIFY(p->clock().paused());
        QCOMPARE(p->position(), 700);
        QCoreApplication::processEvents();
        const int asked = p->repaintsAsked();
        const std::vector<std::uint8_t> held = p->frame().leds.leds;
        for (int i = 1; i <= 10; ++i) {
            m_now = start + 700 + i * 1000;
            p->tick();
            QCoreApplication::processEvents();
        }
        QCOMPARE(p->position(), 700);
        QCOMPARE(p->frame().leds.leds, held);
        QCOMPARE(p->repaintsAsked(), asked);

        QCOMPARE(p->frame().areas.at(0).page, 0);
        // The first page shows its three lines one after another: the next
        // page begins after the last.
        const player::Frame first = playerFrame(p->played(), 700);
        QCOMPARE(first.areas.at(0).screens, 3);
        const std::int64_t next = session::nextPageAt(p->played(), 700);
        QCOMPARE(playerFrame(p->played(), next - 1).areas.at(0).page, 0);
        QCOMPARE(playerFrame(p->played(), next - 1).areas.at(0).screen, 2);
        p->stepToNextPage();
        QCOMPARE(p->position(), next);
        QCOMPARE(p->frame().areas.at(0).page, 1);
        QCOMPARE(p->frame().leds.leds, playerFrame(p->played(), next).leds.leds);
        QCOMPARE(p->repaintsAsked(), asked + 1);
        QVERIFY(p->clock().paused());
        // Once more: the first page again, as the area starts over.
        p->stepToNextPage();
        QCOMPARE(p->frame().areas.at(0).page, 0);
    }

    // x4 and x16 run the show four and sixteen times as fast; "Restart"
    // goes back to the start at true speed.
    void fastForwardAndRestart()
    {
        auto w = openMovingText();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        PlayWindow* p = play(*w);
        QVERIFY(p);
        const std::int64_t start = m_now;
        m_now = start + 1000;
        p->setSpeed(4);
        m_now += 1000;
        p->tick();
        QCOMPARE(p->position(), 5000);
        QCOMPARE(p->frame().leds.leds, playerFrame(p->played(), 5000).leds.leds);
        p->setSpeed(16);
        m_now += 500;
        p->tick();
        QCOMPARE(p->position(), 13000);
        QCOMPARE(p->frame().leds.leds, playerFrame(p->played(), 13000).leds.leds);
        p->restart();
        QCOMPARE(p->position(), 0);
        QCOMPARE(p->clock().speed(), 1);
        m_now += 250;
        p->tick();
        QCOMPARE(p->frame().leds.leds, playerFrame(p->played(), 250).leds.leds);
    }

    // The surface draws what the screen shows: the whole demo screen on the
    // surface (the text, the rich text, the picture, the temperature reading
    // and the border) is, LED for LED, the player's frame of the compiled
    // program with each page fully shown and the border at rest.
    void theSurfaceShowsWhatThePlayerPlays()
    {
        const fs::path demo = m_folder.root / "demo";
        fs::remove_all(demo);
        QProcess prepare;
        prepare.start(QStringLiteral(LV_BIN_DIR "/lumivarta-demo"),
                      {QStringLiteral("prepare"), QStringLiteral("--root"), QString::fromStdString(demo.string())});
        QVERIFY(prepare.waitForFinished(60000));
        QVERIFY2(prepare.exitCode() == 0, prepare.readAllStandardError().constData());
        session::OpenOptions options;
        options.root = demo;
        TFrm_Main w(options);
        w.setAsker([](const QString&, const QString&, bool) { return true; });
        w.show();
        QVERIFY(w.selectPath(QStringLiteral("0/0")));
        settle(w);
        const QImage surface = w.surface()->ledPicture();
        QCOMPARE(surface.size(), QSize(128, 32));

        PlayWindow* p = play(w);
        QVERIFY(p && p->playable());
        const player::Frame settled = player::settledFrame(p->played(), 0);
        QCOMPARE(p->played().programs.at(0).areas.size(), size_t(4));
        QVERIFY(p->played().programs[0].border.on);
        // What is compared holds something of every kind: each area and the
        // border light LEDs of their own.
        const auto owner = [&](int x, int y) {
            const auto& areas = p->played().programs[0].areas;
            for (std::size_t a = 0; a < areas.size(); ++a)
                if (x >= areas[a].box.x && x < areas[a].box.x + areas[a].box.width && y >= areas[a].box.y
                    && y < areas[a].box.y + areas[a].box.height)
                    return static_cast<int>(a);
            return -1;
        };
        std::map<int, int> litBy; // area, or -1 for the border
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 128; ++x) {
                const std::uint32_t led = player::ledRgb(settled.leds.at(x, y), p->played().screen);
                if (led != 0)
                    ++litBy[owner(x, y)];
                QVERIFY2(led == (surface.pixel(x, y) & 0xFFFFFFu),
                         qPrintable(QStringLiteral("LED %1,%2: player %3, surface %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(led, 6, 16, QLatin1Char('0'))
                                        .arg(surface.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'))));
            }
        for (int a = -1; a < 4; ++a)
            QVERIFY2(litBy[a] > 10, qPrintable(QStringLiteral("%1 lights %2 LEDs").arg(a).arg(litBy[a])));
        QCOMPARE(p->played().programs[0].areas[3].kind, player::Area::Kind::Temperature);
        // And each area's page alone, as the player shows it fully shown.
        for (const player::Area& area : p->played().programs[0].areas) {
            const player::Plane page = player::fullyShownPage(area, 0);
            for (int y = 0; y < area.box.height; ++y)
                for (int x = 0; x < area.box.width; ++x)
                    QCOMPARE(settled.leds.at(area.box.x + x, area.box.y + y), page.at(x, y));
        }
        w.setAsker([](const QString&, const QString&, bool) { return true; });
    }

    // Nothing ticked with areas: the window says so instead of playing.
    void nothingToPlaySaysWhy()
    {
        m_folder.make();
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0")));
        PlayWindow* p = play(*w);
        QVERIFY(p);
        QVERIFY(!p->playable());
        QVERIFY2(p->playingLine()->text().contains(QStringLiteral("nothing to play")),
                 qPrintable(p->playingLine()->text()));
        QVERIFY(!p->pauseButton()->isEnabled());
    }
};

int main(int argc, char** argv)
{
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    QApplication app(argc, argv);
    PlayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "play_test.moc"
