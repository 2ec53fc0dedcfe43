// The Schedule window: rows and bars drawn from the player's schedule, the
// pointer's reasons, a click that plays the screen from that moment, the
// saved timer flagged against the one sent; and programs that can never play
// flagged in the tree and on their page as they are edited.
#include "editorfixture.h"

#include "editor/playwindow.h"
#include "editor/programpage.h"
#include "editor/schedulewindow.h"
#include "editor/screentreemodel.h"

#include "session/scheduleview.h"
#include "session/timerjobs.h"

#include "document/lastsend.h"
#include "document/operations.h"

#include <QDateEdit>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTreeView>

using namespace lv;
using namespace lv::editor;
using namespace lv::editor::test;

namespace {

player::WallClock wall(const char* text)
{
    return *player::parseWallClock(text);
}

doc::Json window(int fromHour, int toHour)
{
    return doc::Json::array({{{"Period_staHour", fromHour}, {"Period_staMinute", 0}, {"Period_StaSecond", 0},
                              {"Period_EndHour", toHour}, {"Period_EndMinute", 0}, {"Period_EndSecond", 0}}});
}

} // namespace

class ScheduleTest : public QObject {
    Q_OBJECT

    EditorFolder m_folder;

    // Four programs on a screen whose saved timer has it on 06:00-22:00:
    // "Morning" 08-12, "Day" 10-20, "Spare" unticked, "January" whose dates
    // are over.
    void makeFolder()
    {
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 64, 16)},
                       {areaAt(doc::PictureTextArea, 0, 0, 64, 16)},
                       {areaAt(doc::PictureTextArea, 0, 0, 64, 16)},
                       {areaAt(doc::PictureTextArea, 0, 0, 64, 16)}});
        doc::Json document = m_folder.saved();
        const char* names[] = {"Morning", "Day", "Spare", "January"};
        for (int p = 0; p < 4; ++p) {
            doc::Json& program = document["Project"][static_cast<size_t>(p)];
            program["Pro_name"] = names[p];
            program["Pro_SelectStatus"] = p != 2;
            program["Pro_playDay_Year"] = 65535;
            program["Pro_endDay_Year"] = 65535;
        }
        document["Project"][0]["Pro_lstPeriodSetting"] = window(8, 12);
        document["Project"][1]["Pro_lstPeriodSetting"] = window(10, 20);
        doc::Json& january = document["Project"][3];
        january["Pro_useyear"] = 1;
        january["Pro_playDay_Year"] = 2026, january["Pro_playDay_Month"] = 1, january["Pro_playDay_Day"] = 1;
        january["Pro_endDay_Year"] = 2026, january["Pro_endDay_Month"] = 1, january["Pro_endDay_Day"] = 31;
        std::ofstream(m_folder.documentPath()) << doc::dumpDocument(document);

        const fs::path list = m_folder.root / "projectlist" / "screenlist.json";
        doc::Json screens = doc::Json::parse(std::ifstream(list));
        doc::Json& screen = screens["ScreenList"][0];
        screen["Screen_PowertimeEnabled"] = 1;
        screen["Screen_Powertime1use"] = 1, screen["Screen_Powertime1on"] = "06:00";
        screen["Screen_Powertime1off"] = "22:00";
        screen["Screen_Powertime2use"] = 0, screen["Screen_Powertime3use"] = 0;
        std::ofstream(list) << doc::dumpDocument(screens);
    }

    // The screen as if its timer had been sent on at 07:00 and off at 20:00.
    void noteTimerSent(TFrm_Main& w)
    {
        doc::TimerSettings sent = doc::timerSettings(w.workspace().project().screens()[0]);
        sent.groups[0].on = "07:00";
        sent.groups[0].off = "20:00";
        const Result<session::Job> job = session::buildTimerJob(sent);
        QVERIFY(job);
        const std::string src = doc::readString(w.workspace().project().screens()[0], "Screen_src");
        QVERIFY(doc::recordLastControlSend(w.workspace().folder(), src, "timer",
                                           {QDateTime(QDate(2026, 12, 1), QTime(9, 30)), job->payload})
                    .ok());
    }

    ScheduleWindow* openSchedule(TFrm_Main& w)
    {
        if (!w.selectPath(QStringLiteral("0")))
            return nullptr;
        w.action(Command::Schedule)->trigger();
        ScheduleWindow* s = w.scheduleWindow();
        if (s) {
            s->resize(1000, 460);
            s->showRange(wall("2026-12-15 12:00"), session::ScheduleRange::Day);
            QCoreApplication::processEvents();
        }
        return s;
    }

    static std::pair<int, int> xRange(const QRect& r) { return {r.left(), r.right()}; }

private slots:
    void initTestCase() { prepareApplication(); }

    // One row per program, a bar where it plays, grey where the sent timer
    // has the screen off, and the pointer's reasons at chosen moments.
    void rowsBarsAndReasons()
    {
        makeFolder();
        auto w = m_folder.open();
        settle(*w);
        noteTimerSent(*w);
        ScheduleWindow* s = openSchedule(*w);
        QVERIFY(s);
        QVERIFY(s->isVisible());
        const session::ScheduleView& view = s->view();
        QVERIFY2(view.ok, view.error.c_str());
        QCOMPARE(view.rows.size(), size_t(4));
        QCOMPARE(view.rows[2].played, -1);
        QVERIFY(!view.rows[3].never.empty());
        QVERIFY(view.rows[0].never.empty());

        ScheduleTimeline* t = s->timeline();
        const auto xAt = [&](const char* moment) { return t->pointOf(0, wall(moment)).x(); };
        const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
        // Morning plays 08-12, Day 10-20 (the sent timer switches off at 20:00).
        QCOMPARE(t->bars(0).size(), size_t(1));
        QVERIFY(near(t->bars(0)[0].left(), xAt("2026-12-15 08:00")));
        QVERIFY(near(t->bars(0)[0].right() + 1, xAt("2026-12-15 12:00")));
        QCOMPARE(t->bars(1).size(), size_t(1));
        QVERIFY(near(t->bars(1)[0].right() + 1, xAt("2026-12-15 20:00")));
        QVERIFY(t->bars(2).empty());
        QVERIFY(t->bars(3).empty());
        // Off until 07:00 and from 20:00: the timer as sent, not as saved.
        QCOMPARE(t->offRects().size(), size_t(2));
        QVERIFY(near(t->offRects()[0].right() + 1, xAt("2026-12-15 07:00")));
        QVERIFY(near(t->offRects()[1].left(), xAt("2026-12-15 20:00")));

        const struct {
            int row;
            const char* at;
            const char* says;
        } reasons[] = {
            {0, "2026-12-15 09:00", "\"Morning\" plays from 08:00 to 12:00."},
            // Its own reason first, also while the screen is off.
            {0, "2026-12-15 14:00", "\"Morning\" does not play from 12:00 to 24:00: outside its play time."},
            {1, "2026-12-15 11:00", "\"Day\" plays from 10:00 to 20:00, in turn with the other programs that play then."},
            {1, "2026-12-15 21:00", "\"Day\" does not play from 20:00 to 24:00: outside its play time."},
            {2, "2026-12-15 11:00", "\"Spare\" is not ticked: a send leaves it out."},
        };
        for (const auto& r : reasons) {
            const ScheduleTimeline::Hit hit = t->hitAt(t->pointOf(r.row, wall(r.at)));
            QCOMPARE(hit.row, r.row);
            QCOMPARE(hit.text, QString::fromUtf8(r.says));
        }
        const QString january = t->hitAt(t->pointOf(3, wall("2026-12-15 11:00"))).text;
        QVERIFY2(january.startsWith(QStringLiteral("\"January\" does not play from 00:00 to 24:00"))
                     && january.contains(QStringLiteral("It can never play: its play dates ended before today.")),
                 qPrintable(january));
        const QString strip = t->hitAt(t->pointOf(-1, wall("2026-12-15 11:00"))).text;
        QVERIFY2(strip.contains(QStringLiteral("Brightness 16 of 16")), qPrintable(strip));

        // The week holds the same day from its Monday on.
        s->showRange(wall("2026-12-15 12:00"), session::ScheduleRange::Week);
        QCOMPARE(player::formatWallClock(s->view().from), std::string("2026-12-14 00:00"));
        QCOMPARE(t->bars(0).size(), size_t(7));
        const QString weekText = t->hitAt(t->pointOf(0, wall("2026-12-16 09:00"))).text;
        QCOMPARE(weekText, QStringLiteral("\"Morning\" plays from Wed 08:00 to Wed 12:00."));
    }

    // The saved timer differs from the one sent: the window says so, and
    // stops saying it once they agree again.
    void savedSettingsAgainstSent()
    {
        makeFolder();
        auto w = m_folder.open();
        settle(*w);
        ScheduleWindow* s = openSchedule(*w);
        QVERIFY(s);
        QVERIFY(!s->view().timerDiffers);
        QVERIFY(s->notes()->text().contains(QStringLiteral("The switch timer was never sent from here")));
        QVERIFY(s->settingsFlag()->text().contains(QStringLiteral("can never play")));
        QVERIFY(!s->settingsFlag()->text().contains(QStringLiteral("switch timer")));

        noteTimerSent(*w);
        s->refresh();
        QVERIFY(s->view().timerDiffers);
        QVERIFY(!s->view().brightnessDiffers);
        QVERIFY(s->settingsFlag()->isVisibleTo(s));
        QVERIFY2(s->settingsFlag()->text().contains(QStringLiteral("The saved switch timer is not the one the screen "
                                                                   "was sent.")),
                 qPrintable(s->settingsFlag()->text()));
        QVERIFY(s->notes()->text().contains(QStringLiteral("differs from the one sent on 2026-12-01 09:30")));

        // The saved timer set as sent: no difference left.
        doc::TimerSettings saved = doc::timerSettings(w->workspace().project().screens()[0]);
        saved.groups[0].on = "07:00";
        saved.groups[0].off = "20:00";
        QVERIFY(session::storeTimerSettings(w->workspace(), 0, saved).ok());
        s->refresh();
        QVERIFY(!s->view().timerDiffers);
        QVERIFY(s->notes()->text().contains(QStringLiteral("Switch timer as sent on 2026-12-01 09:30.")));
    }

    // A click on the timeline plays the screen from that moment: the program
    // the schedule plays then, or a dark screen while it is off.
    void clickPlaysFromThatMoment()
    {
        makeFolder();
        auto w = m_folder.open();
        settle(*w);
        noteTimerSent(*w);
        ScheduleWindow* s = openSchedule(*w);
        QVERIFY(s);
        ScheduleTimeline* t = s->timeline();
        const struct {
            const char* at;
            const char* program; // empty: the screen is off
        } clicks[] = {{"2026-12-15 09:00", "Morning"}, {"2026-12-15 21:00", ""}};
        for (const auto& c : clicks) {
            QTest::mouseClick(t, Qt::LeftButton, {}, t->pointOf(0, wall(c.at)));
            PlayWindow* p = w->playWindow();
            QVERIFY(p);
            QVERIFY(p->isVisible());
            QVERIFY(p->playable());
            p->setClock([] { return std::int64_t(1000); });
            const player::WallClock at = *p->playing().clockStart;
            QVERIFY(std::chrono::abs(at - wall(c.at)) <= std::chrono::minutes(3));
            const player::ScheduleState state = player::scheduleAt(p->played(), s->view().control, at);
            QCOMPARE(p->frame().screenOn, state.screenOn);
            QCOMPARE(p->frame().program, state.playing);
            const QString line = p->playingLine()->text();
            if (*c.program) {
                QVERIFY2(line.contains(QStringLiteral("Tue 2026-12-15 0")) && line.contains(QString::fromUtf8(c.program)),
                         qPrintable(line));
                QVERIFY(p->windowTitle().contains(QStringLiteral("from Tue 2026-12-15")));
            } else {
                QVERIFY2(line.endsWith(QStringLiteral("the screen is off.")), qPrintable(line));
                QVERIFY(std::all_of(p->frame().leds.leds.begin(), p->frame().leds.leds.end(),
                                    [](std::uint8_t v) { return v == 0; }));
            }
        }
    }

    // The window, the command line's schedule and the player answer alike
    // at three moments (nothing sent yet: both follow the saved settings).
    void windowAndCommandLineAgree()
    {
        makeFolder();
        auto w = m_folder.open();
        settle(*w);
        ScheduleWindow* s = openSchedule(*w);
        QVERIFY(s);
        QProcess cli;
        cli.start(QStringLiteral(LV_BIN_DIR "/lumivarta-cli"),
                  {"--root", QString::fromStdString(m_folder.root.string()), "--json", "schedule", "--screen", "0",
                   "--from", "2026-12-15 00:00", "--to", "2026-12-16 00:00"});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 11); // "January" can never play
        const doc::Json answer = doc::Json::parse(cli.readAllStandardOutput().toStdString());
        for (const char* moment : {"2026-12-15 06:30", "2026-12-15 11:00", "2026-12-15 21:00"}) {
            const player::WallClock at = wall(moment);
            const player::ScheduleSpan* span = s->view().spanAt(at);
            QVERIFY(span);
            std::vector<std::string> windowPlays;
            for (int row = 0; row < static_cast<int>(s->view().rows.size()); ++row)
                if (s->view().plays(row, *span))
                    windowPlays.push_back("P" + QStringLiteral("%1").arg(row, 3, 10, QLatin1Char('0')).toStdString());
            const doc::Json* found = nullptr;
            for (const doc::Json& stretch : answer["timeline"])
                if (*player::parseWallClock(stretch["from"].get<std::string>()) <= at
                    && at < *player::parseWallClock(stretch["to"].get<std::string>()))
                    found = &stretch;
            QVERIFY2(found, moment);
            QCOMPARE((*found)["playing"].get<std::vector<std::string>>(), windowPlays);
            QCOMPARE((*found)["on"].get<bool>(), span->screenOn);
        }
    }

    // The tree and the program page flag a program that can never play, with
    // the reason, and drop the flag once its dates are set right.
    void neverPlayingFlaggedAsEdited()
    {
        makeFolder();
        auto w = m_folder.open();
        settle(*w);
        const auto reasonOf = [&](int program) {
            return w->tree()
                ->model()
                ->index(program, 0, w->tree()->model()->index(0, 0))
                .data(ScreenTreeModel::NeverPlaysRole)
                .toString();
        };
        QCOMPARE(reasonOf(3), QStringLiteral("its play dates ended before today"));
        QVERIFY(reasonOf(0).isEmpty());
        const QModelIndex january = w->tree()->model()->index(3, 0, w->tree()->model()->index(0, 0));
        QVERIFY(january.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Can never play")));

        QVERIFY(w->selectPath(QStringLiteral("0/3")));
        auto* page = w->findChild<ProgramPage*>();
        QVERIFY(page);
        QVERIFY(page->neverPlaysWarning()->isVisibleTo(page));
        QVERIFY(page->neverPlaysWarning()->text().contains(QStringLiteral("its play dates ended before today")));

        // Its end moved to next year: it can play again.
        const QDate next(QDate::currentDate().year() + 1, 1, 31);
        // As an operator does: into the field first (a page writes only
        // what the operator edits, never what it is filled with).
        QTest::mouseClick(page->endDate(), Qt::LeftButton);
        page->endDate()->setDate(next);
        emit page->endDate()->editingFinished();
        QCoreApplication::processEvents();
        QVERIFY2(reasonOf(3).isEmpty(), qPrintable(reasonOf(3)));
        QVERIFY(!page->neverPlaysWarning()->isVisibleTo(page));

        // Its end back in the past: flagged again.
        QTest::mouseClick(page->endDate(), Qt::LeftButton);
        page->endDate()->setDate(QDate(QDate::currentDate().year() - 1, 1, 31));
        emit page->endDate()->editingFinished();
        QCoreApplication::processEvents();
        QCOMPARE(reasonOf(3), QStringLiteral("its play dates ended before today"));
        QVERIFY(page->neverPlaysWarning()->isVisibleTo(page));
    }
};

QTEST_MAIN(ScheduleTest)
#include "schedule_test.moc"
