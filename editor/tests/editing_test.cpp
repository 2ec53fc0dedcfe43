// Editing programs and areas in the main window, against real documents:
// every check reads what was saved.
#include "editorfixture.h"

#include "editor/areapage.h"
#include "editor/editordocument.h"
#include "editor/layoutsurface.h"
#include "editor/programpage.h"
#include "editor/screentreemodel.h"

#include "compiler/preview.h"
#include "compiler/sensors.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>
#include <QUndoStack>

using namespace lv;
using namespace lv::editor;
using namespace lv::editor::test;

namespace {

// Returns the length of the program's area list as an int, so it compares directly with the int
// indices that the navigator and the tree model report.
int areaCount(const doc::Json& program)
{
    return static_cast<int>(program["Pro_lstArea"].size());
}

// Clicks a check box or radio button where its box is.
void click(QAbstractButton* button)
{
    // Presses six pixels in from the left and halfway down, so the click lands on the indicator at
    // the start of the button rather than on its text, the way an operator ticks it.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Types a value into a spin box or a line edit as the operator would.
void typeInto(QWidget* field, const QString& text)
{
    // Ctrl+A selects whatever the field already holds, so the Delete that follows clears it
    // completely before anything new is typed.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    // With an empty text nothing is typed, and Return then commits an emptied field; the "emptied"
    // rows of the coordinate table and the empty-name test depend on this.
    if (!text.isEmpty())
        QTest::keyClicks(field, text);
    // Return commits the value, so the page reacts to it the way it does when an operator confirms
    // an edit.
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// Qt Test runs each private slot below as one test function: initTestCase runs once first, and
// cleanup runs after every test function. Each test rebuilds its own folder with m_folder.make()
// before opening a window.
class EditingTest : public QObject {
    Q_OBJECT

private:
    // The fixture is shared by every test function. make() writes the documents, open() returns
    // the main window, asked collects every question or message shown, answer decides each reply,
    // and saved(), savedProgram(), savedArea() and bytes() read back what is on disk.
    EditorFolder m_folder;

private slots:
    void initTestCase() { prepareApplication(); }
    // Several tests set answer to refuse or to be selective. Putting back an always-yes answer
    // after each test keeps that choice from leaking into the next test function.
    void cleanup() { m_folder.answer = [](const QString&) { return true; }; }

    // make() with no arguments leaves one program, so the loop adds the 2nd through the 16th, and
    // the 17th add has to be refused without touching the file.
    void programsUpToSixteenAndTheRefusalAtSeventeen()
    {
        m_folder.make();
        auto w = m_folder.open();
        // Tree paths are slash-separated zero-based indices: "0" is the screen, "0/0" its first
        // program and "0/0/0" that program's first area.
        QVERIFY(w->selectPath(QStringLiteral("0")));
        QAction* add = w->action(Command::GeneralProgram);
        QVERIFY(add->isEnabled());
        for (int n = 2; n <= 16; ++n) {
            add->trigger();
            // The new program is selected and shown.
            QCOMPARE(w->navigator().program(), n - 1);
            QCOMPARE(w->tree()->currentIndex().data().toString(), QStringLiteral("Program-%1").arg(n));
        }
        QVERIFY(m_folder.asked.isEmpty());
        QCOMPARE(m_folder.saved()["Project"].size(), size_t(16));
        // The raw bytes are kept so the refused add can be shown to write nothing at all, not just
        // to leave the program count at 16.
        const std::string before = m_folder.bytes();
        add->trigger();
        QCOMPARE(m_folder.asked.size(), 1);
        QCOMPARE(m_folder.asked[0], QStringLiteral("A KV-W1 controller holds at most 16 programs."));
        QCOMPARE(m_folder.bytes(), before);
        QCOMPARE(w->treeModel()->rowCount(w->treeModel()->indexForPath(QStringLiteral("0"))), 16);
    }

    void deletingTheOnlyProgramLeavesANewOne()
    {
        // make() takes one list of areas per program, so this builds a single program holding one
        // picture/text area named "Only".
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 32, 16, "Only")}});
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        (*w->workspace().project().programs(0))[0]["Pro_name"] = "Renamed";
        w->action(Command::DeleteZone)->trigger();
        // The default always-yes answer accepts this question, so the program is emptied.
        QCOMPARE(m_folder.asked.last(),
                 QStringLiteral("A screen keeps at least one program, so this one is emptied instead. Empty it?"));
        const doc::Json programs = m_folder.saved()["Project"];
        QCOMPARE(programs.size(), size_t(1));
        QCOMPARE(doc::readString(programs[0], "Pro_name"), std::string("Program-1"));
        QCOMPARE(doc::readInt(programs[0], "Pro_id"), 0);
        QCOMPARE(areaCount(programs[0]), 0);
        QCOMPARE(w->navigator().program(), 0);

        // Cancel deletes nothing; with two programs the usual question is asked.
        w->action(Command::GeneralProgram)->trigger();
        const std::string before = m_folder.bytes();
        // Replying no to the question acts as Cancel; the byte comparison then proves that nothing
        // was written.
        m_folder.answer = [](const QString&) { return false; };
        w->action(Command::DeleteZone)->trigger();
        QCOMPARE(m_folder.asked.last(), QStringLiteral("Delete this item?"));
        QCOMPARE(m_folder.bytes(), before);
    }

    void theDateAndTimeChecksSayWhatTheyCorrected()
    {
        m_folder.make();
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        ProgramPage* page = w->programPage();

        // "Play between dates": checked stores the start year; one year less on the
        // end date puts the start at the end and says so.
        click(page->agingCheck());
        // Ticking the box stores a real start year, anything other than the 65535 that marks the
        // option as off.
        QVERIFY(doc::readInt(m_folder.savedProgram(), "Pro_playDay_Year") != 65535);
        // The end date is read before stepping, because both expected dates are derived from it.
        const QDate end = page->endDate()->date();
        // With the year section current, each Down takes the end one year back. The start begins
        // one year before the end (end Y, start Y-1). The first Down gives end Y-1, equal to the
        // start, which is allowed. The second gives end Y-2, before the start, so the message is
        // shown and the start is moved to Y-2 as well.
        page->endDate()->setCurrentSection(QDateTimeEdit::YearSection);
        QTest::keyClick(page->endDate(), Qt::Key_Down); // a year before: the start date itself
        QVERIFY(m_folder.asked.isEmpty());
        QTest::keyClick(page->endDate(), Qt::Key_Down); // before the start
        QCOMPARE(m_folder.asked.size(), 1);
        QCOMPARE(m_folder.asked[0], QStringLiteral("The begin date must be earlier than the end date!"));
        const doc::Json p = m_folder.savedProgram();
        QCOMPARE(QDate(doc::readInt(p, "Pro_playDay_Year"), doc::readInt(p, "Pro_playDay_Month"),
                       doc::readInt(p, "Pro_playDay_Day")),
                 end.addYears(-2));
        QCOMPARE(QDate(doc::readInt(p, "Pro_endDay_Year"), doc::readInt(p, "Pro_endDay_Month"),
                       doc::readInt(p, "Pro_endDay_Day")),
                 end.addYears(-2));
        // Unchecked: 65535 as the start year, the rest kept.
        click(page->agingCheck());
        // Only the start year changes to 65535 when the box is unticked; the other date fields
        // keep their values.
        QCOMPARE(doc::readInt(m_folder.savedProgram(), "Pro_playDay_Year"), 65535);

        // "Play time": one period while checked; an end before the start moves the start.
        click(page->playTimeCheck());
        // Ticking "Play time" stores exactly one period record.
        QCOMPARE(m_folder.savedProgram()["Pro_lstPeriodSetting"].size(), size_t(1));
        page->endTime()->setCurrentSection(QDateTimeEdit::HourSection);
        page->startTime()->setCurrentSection(QDateTimeEdit::HourSection);
        // Twenty-three Down presses on the hour section take the end from 23:59:59 to 00:59:59.
        // That is still after the 00:00:00 start, so the count of questions stays at one.
        for (int i = 0; i < 23; ++i)
            QTest::keyClick(page->endTime(), Qt::Key_Down); // 23:59:59 to 00:59:59
        QCOMPARE(m_folder.asked.size(), 1);
        // One Up on the start hour gives 01:00:00, which is later than the 00:59:59 end. The
        // message appears and the start is set to the end, which the three reads below check field
        // by field.
        QTest::keyClick(page->startTime(), Qt::Key_Up); // 01:00:00, after the end
        QCOMPARE(m_folder.asked.size(), 2);
        QCOMPARE(m_folder.asked[1], QStringLiteral("The begin time must be earlier than the end time!"));
        const doc::Json period = m_folder.savedProgram()["Pro_lstPeriodSetting"][0];
        QCOMPARE(doc::readInt(period, "Period_staHour"), 0);
        QCOMPARE(doc::readInt(period, "Period_staMinute"), 59);
        QCOMPARE(doc::readInt(period, "Period_StaSecond"), 59);
        click(page->playTimeCheck());
        // Unticking "Play time" empties the period list instead of leaving a disabled period
        // behind.
        QVERIFY(m_folder.savedProgram()["Pro_lstPeriodSetting"].empty());

        // Typed values are corrected in place; "Time Play" plays 255 seconds once.
        typeInto(page->timesBox(), QStringLiteral("300"));
        QCOMPARE(doc::readInt(m_folder.savedProgram(), "Pro_times"), 255);
        QCOMPARE(page->timesBox()->value(), 255);
        // After this click the program length reads 255 and the play count reads 1.
        click(page->timePlay());
        QCOMPARE(doc::readInt(m_folder.savedProgram(), "Pro_length"), 255);
        QCOMPARE(doc::readInt(m_folder.savedProgram(), "Pro_times"), 1);
        // Monday and Sunday only.
        click(page->weeklyCheck());
        // The weekly tick is expected to turn every day on. Clicking days 2 through 6 turns them
        // off and leaves days 1 and 7. 0x82 is binary 10000010, which has bits 1 and 7 set, one
        // bit per remaining day number.
        for (int day = 2; day <= 6; ++day)
            click(page->dayCheck(day));
        QCOMPARE(doc::readInt(m_folder.savedProgram(), "Pro_bEditweek"), 1);
        QCOMPARE(doc::readInt(m_folder.savedProgram(), "Pro_playweek"), 0x82);
    }

    // Selecting nodes fills pages and lays programs out; none of it writes.
    void fillingPagesWritesNothing()
    {
        // Two programs: the first holds a picture/text area and a temperature area, the second one
        // small picture/text area.
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 32, 16), areaAt(doc::TemperatureArea, 40, 0, 64, 16)},
                       {areaAt(doc::PictureTextArea, 10, 10, 20, 10)}});
        const std::string before = m_folder.bytes();
        // The file's write time is kept as well, so a save that writes back identical bytes would
        // also be caught.
        const auto time = fs::last_write_time(m_folder.documentPath());
        auto w = m_folder.open();
        // The paths visit the screen, both programs and each area, then go back to nodes already
        // seen, so refilling a page that was shown before is covered too.
        for (const char* path : {"0", "0/0", "0/0/0", "0/0/1", "0/1", "0/1/0", "0/0/1", "0/0"}) {
            QVERIFY(w->selectPath(QLatin1String(path)));
            settle(*w);
        }
        QVERIFY(m_folder.asked.isEmpty());
        QCOMPARE(m_folder.bytes(), before);
        QCOMPARE(fs::last_write_time(m_folder.documentPath()), time);
        // The check also covers the undo stack, so no invisible step was recorded that a later
        // save could write out.
        QVERIFY(!w->document()->undoStack()->canUndo());
    }

    void areasUpToEightWithTheirDefaults()
    {
        m_folder.make();
        auto w = m_folder.open();
        // Nothing with only a screen selected.
        QVERIFY(w->selectPath(QStringLiteral("0")));
        // Area commands are disabled while only a screen is selected. Calling AddArea directly
        // there must add nothing either.
        QVERIFY(!w->action(Command::DynamicZone)->isEnabled());
        w->AddArea(doc::DynamicArea);
        QCOMPARE(areaCount(m_folder.savedProgram()), 0);

        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        // Repeated kinds and a mix of sensor and text kinds show that the limit of eight counts
        // every kind together.
        const Command kinds[] = {Command::ImageTextZone, Command::DynamicZone,   Command::TemperatureZone,
                                 Command::HumidityZone,  Command::NoiseZone,     Command::ImageTextZone,
                                 Command::ImageTextZone, Command::ImageTextZone};
        for (Command kind : kinds) {
            w->action(kind)->trigger();
            // The new area is selected; adding again adds to its program.
            QCOMPARE(w->navigator().area(), areaCount(m_folder.savedProgram()) - 1);
        }
        QCOMPARE(areaCount(m_folder.savedProgram()), 8);
        QVERIFY(m_folder.asked.isEmpty());
        // The ninth add is refused with a message and the count stays at eight.
        w->action(Command::ImageTextZone)->trigger();
        QCOMPARE(m_folder.asked.last(), QStringLiteral("A program for a KV-W1 controller holds at most 8 areas."));
        QCOMPARE(areaCount(m_folder.savedProgram()), 8);
        // A picture/text area: 64 x 32 at the corner of a 128 x 32 screen without border.
        const doc::Json first = m_folder.savedArea(0);
        // With no border, a new picture/text area is 64 wide and takes the full 32-pixel height
        // from the top-left corner.
        QCOMPARE(doc::areaRect(first), (doc::AreaRect{0, 0, 64, 32}));
        // The layout surface and the tree must both reflect all eight areas, not just the
        // document.
        QCOMPARE(w->surface()->areas().size(), size_t(8));
        QCOMPARE(w->treeModel()->rowCount(w->treeModel()->indexForPath(QStringLiteral("0/0"))), 8);
    }

    void deletingTheFirstOfThreeAreasKeepsTheirIds()
    {
        m_folder.make();
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        // The three areas get ids 0, 1 and 2 and the names "Image/Text-1" to "Image/Text-3", as
        // the checks after the delete show.
        for (int i = 0; i < 3; ++i)
            w->action(Command::ImageTextZone)->trigger();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        w->action(Command::DeleteZone)->trigger();
        QCOMPARE(m_folder.asked.last(), QStringLiteral("Delete this item?"));
        const doc::Json areas = m_folder.savedProgram()["Pro_lstArea"];
        QCOMPARE(areas.size(), size_t(2));
        // Deleting the first area does not renumber the survivors: they keep ids 1 and 2 and their
        // names.
        QCOMPARE(doc::readInt(areas[0], "Area_Id"), 1);
        QCOMPARE(doc::readInt(areas[1], "Area_Id"), 2);
        QCOMPARE(doc::readString(areas[0], "Area_Name"), std::string("Image/Text-2"));
        // The tree and the surface follow; the next area is selected.
        ScreenTreeModel* model = w->treeModel();
        QCOMPARE(model->indexForPath(QStringLiteral("0/0/0")).data().toString(), QStringLiteral("Image/Text-2"));
        QCOMPARE(model->indexForPath(QStringLiteral("0/0/1")).data().toString(), QStringLiteral("Image/Text-3"));
        // No third area row remains in the tree.
        QVERIFY(!model->indexForPath(QStringLiteral("0/0/2")).isValid());
        QCOMPARE(w->navigator().area(), 0);
        QCOMPARE(w->surface()->areas().size(), size_t(2));
        // The area that moved into index 0 becomes the selection both in the navigator and on the
        // surface.
        QCOMPARE(w->surface()->selectedArea(), 0);
    }

    // Typed coordinates are corrected in place, never stored out of range.
    void typedCoordinatesAreCorrected_data()
    {
        // The field column is used both as a session::AreaField and as an index into x, y, width,
        // height, so 0 to 3 mean X, Y, Width and Height.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("border");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // A picture/text area starts at the first grid column inside the
        // border, a noise area at (B, B); both 64 x 16.
        const int pic = doc::PictureTextArea, noise = doc::NoiseArea;
        // The screen is 128 x 32 and the area 64 x 16. X = 500 is clamped to 128 - 64 = 64.
        QTest::newRow("X = 500 without border") << pic << 0 << 0 << "500" << 64 << 0 << 64 << 16;
        // An emptied X goes to the smallest allowed place. With a 2-pixel border that is x = 8,
        // the first grid column inside the border, and y = 2.
        QTest::newRow("X emptied, 2-pixel border") << pic << 2 << 0 << "" << 8 << 2 << 64 << 16;
        // Picture/text X snaps to the nearest multiple of 8: 3 goes to 0 and 5 goes to 8. With a
        // 2-pixel border, 3 goes to 8, because column 0 lies under the border.
        QTest::newRow("X = 3: the nearer grid column") << pic << 0 << 0 << "3" << 0 << 0 << 64 << 16;
        QTest::newRow("X = 5: the nearer grid column") << pic << 0 << 0 << "5" << 8 << 0 << 64 << 16;
        QTest::newRow("X = 3 with a 2-pixel border") << pic << 2 << 0 << "3" << 8 << 2 << 64 << 16;
        // Y = 40 is clamped so the 16-pixel area ends at the bottom edge: 32 - 16 = 16.
        QTest::newRow("Y = 40") << pic << 0 << 1 << "40" << 0 << 16 << 64 << 16;
        // From x = 8 the inner right edge is 128 - 2 = 126, which leaves 118 pixels. In whole
        // steps of 8 that is 112. Without a border, a typed 63 rounds down to 56.
        QTest::newRow("width = 200 with a border") << pic << 2 << 2 << "200" << 8 << 2 << 112 << 16;
        QTest::newRow("width = 63: whole steps") << pic << 0 << 2 << "63" << 0 << 0 << 56 << 16;
        // An emptied height becomes 1, and 99 is clamped to the 32-pixel screen height.
        QTest::newRow("height emptied") << pic << 0 << 3 << "" << 0 << 0 << 64 << 1;
        QTest::newRow("height = 99") << pic << 0 << 3 << "99" << 0 << 0 << 64 << 32;
        // A noise area moves in single pixels. X = 3 stays at 3, and the widest it can be from x =
        // 2 inside a 2-pixel border is 128 - 2 - 2 = 124.
        QTest::newRow("noise X = 3 with a border") << noise << 2 << 0 << "3" << 3 << 2 << 64 << 16;
        QTest::newRow("noise width = 200 with a border") << noise << 2 << 2 << "200" << 2 << 2 << 124 << 16;
    }
    void typedCoordinatesAreCorrected()
    {
        QFETCH(int, type);
        QFETCH(int, border);
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, width);
        QFETCH(int, height);
        // The area is placed where a new one would go: a picture/text area at grid column 8 when
        // there is a border, any other kind at the border width (0 when there is none).
        const int startX = type == doc::PictureTextArea && border ? 8 : border;
        m_folder.make({{areaAt(type, startX, border, 64, 16)}});
        // The border is written straight into the saved file before the window opens, so the test
        // starts from a document that already has it.
        if (border) {
            doc::Json d = m_folder.saved();
            d["Project"][0]["Pro_tagFrameSetting"][0]["Pro_Frame_DispFlag"] = 1;
            d["Project"][0]["Pro_tagFrameSetting"][0]["Pro_Frame_DispWidth"] = border;
            std::ofstream(m_folder.documentPath()) << doc::dumpDocument(d);
        }
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        // The field number is cast to the enum, so the table's numbering has to follow the order
        // of session::AreaField.
        QSpinBox* box = w->areaPage()->coordinateBox(static_cast<session::AreaField>(field));
        typeInto(box, typed);
        QCOMPARE(doc::areaRect(m_folder.savedArea(0)), (doc::AreaRect{x, y, width, height}));
        const int shown[] = {x, y, width, height};
        // The box must show the corrected value, not what was typed.
        QCOMPARE(box->value(), shown[field]);
        QVERIFY(m_folder.asked.isEmpty()); // corrected without a message
        // The arrows of X and Width step from grid column to grid column.
        const int step = type == doc::PictureTextArea ? 8 : 1;
        QCOMPARE(w->areaPage()->coordinateBox(session::AreaField::X)->singleStep(), step);
        QCOMPARE(w->areaPage()->coordinateBox(session::AreaField::Width)->singleStep(), step);
    }

    // The border appears: every area moves or shrinks inside it, in the
    // document as on the surface; a picture/text area narrows to the grid
    // columns inside the border, a noise area keeps its pixels.
    void aBorderChangeReplacesEveryArea()
    {
        // The picture/text area covers the whole top half, 128 x 16. The noise area is 28 x 16 in
        // the bottom-right corner, from x = 100 to 128 and y = 16 to 32.
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 128, 16), areaAt(doc::NoiseArea, 100, 16, 28, 16)}}, 2);
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        // Space toggles the focused border check box, turning the border on.
        QTest::keyClick(w->programPage()->borderBox(), Qt::Key_Space);
        const doc::Json program = m_folder.savedProgram();
        // The border width is read back rather than assumed; the checks below hold for any width
        // from 1 to 8.
        const int b = doc::readInt(program["Pro_tagFrameSetting"][0], "Pro_Frame_DispWidth");
        QCOMPARE(doc::readInt(program["Pro_tagFrameSetting"][0], "Pro_Frame_DispFlag"), 1);
        QVERIFY(b >= 1 && b <= 8);
        // The picture/text area starts at column 8. 8 + 112 = 120 fits inside the inner edge 128 -
        // b for every b up to 8, but one more column would reach 128, past that edge. So the width
        // is 112 for any allowed b.
        QCOMPARE(doc::areaRect(program["Pro_lstArea"][0]), (doc::AreaRect{8, b, 112, 16}));
        // One that still fits moves in whole, to end at the inner edges, and
        // is cut below the first, which it would otherwise cover.
        QCOMPARE(doc::areaRect(program["Pro_lstArea"][1]), (doc::AreaRect{100 - b, 16 + b, 28, 16 - 2 * b}));
        QCOMPARE(w->surface()->borderWidth(), b);
        QCOMPARE(w->surface()->areas()[0].rect, (doc::AreaRect{8, b, 112, 16}));
        QCOMPARE(w->surface()->areas()[1].rect, (doc::AreaRect{100 - b, 16 + b, 28, 16 - 2 * b}));
        // Neither area is marked as overlapping after the shift.
        QVERIFY(!w->surface()->areas()[0].overlapping && !w->surface()->areas()[1].overlapping);
        // One step undoes the border and the places together.
        w->action(Command::Undo)->trigger();
        QCOMPARE(doc::areaRect(m_folder.savedArea(0)), (doc::AreaRect{0, 0, 128, 16}));
        QCOMPARE(doc::readInt(m_folder.savedProgram()["Pro_tagFrameSetting"][0], "Pro_Frame_DispFlag"), 0);
    }

    void aTemperatureAreaTakesTheSizeOfItsSample()
    {
        m_folder.make();
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        w->action(Command::TemperatureZone)->trigger();
        // Measuring against a 1 x 1 image gives metrics at that image's resolution, independent of
        // the screen the test runs on.
        const QImage device(1, 1, QImage::Format_RGB32);
        doc::Json area = m_folder.savedArea(0);
        const QFontMetrics metrics(compiler::sensorFont(area), &device);
        // A new temperature area is exactly as wide as its sample text " +25 C" in the sensor
        // font, and as tall as that font's line height.
        QCOMPARE(doc::readInt(area, "Area_Width"), metrics.horizontalAdvance(QStringLiteral(" +25 C")));
        QCOMPARE(doc::readInt(area, "Area_Height"), metrics.height());

        // A caption widens it by the caption's width.
        typeInto(w->areaPage()->captionEdit(), QStringLiteral("T"));
        area = m_folder.savedArea(0);
        QCOMPARE(doc::readString(area, "Area_StaticText"), std::string("T"));
        // The caption's advance is added to the sample's, so "T" widens the area by the width of
        // "T" alone.
        QCOMPARE(doc::readInt(area, "Area_Width"), metrics.horizontalAdvance(QStringLiteral("T"))
                                                         + metrics.horizontalAdvance(QStringLiteral(" +25 C")));
        // Near the right edge it is narrowed to end at the screen's edge.
        typeInto(w->areaPage()->coordinateBox(session::AreaField::X), QStringLiteral("120"));
        area = m_folder.savedArea(0);
        // Moved to X = 120, the area keeps its X and loses width, so its right edge ends at the
        // 128-pixel screen edge.
        QCOMPARE(doc::readInt(area, "Area_X") + doc::readInt(area, "Area_Width"), 128);
        // A correction typed beyond 5 is 5.0.
        typeInto(w->areaPage()->correctionBox(), QStringLiteral("7"));
        // The value is read as a double, so the stored correction is checked as 5.0, the upper
        // limit.
        QCOMPARE(m_folder.savedArea(0)["Area_TemperatureCondition"].get<double>(), 5.0);
    }

    // Every step back puts the document exactly as it was, and forward again.
    void undoAndRedoRestoreTheDocumentExactly()
    {
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 32, 16)}});
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        std::vector<std::string> states{m_folder.bytes()};
        // Each step records the file's bytes after an action and requires them to differ from the
        // state before, so every action really wrote something.
        const auto step = [&] {
            states.push_back(m_folder.bytes());
            QVERIFY(states[states.size() - 1] != states[states.size() - 2]);
        };
        // Snapping to the right counts as the move in the sequence of five kinds of edit.
        w->snapSelectedArea(session::SnapDirection::Right); // a move
        step();
        typeInto(w->areaPage()->coordinateBox(session::AreaField::Width), QStringLiteral("20")); // a resize
        step();
        w->action(Command::ImageTextZone)->trigger(); // an add
        step();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        w->action(Command::DeleteZone)->trigger(); // a delete
        step();
        w->action(Command::GeneralProgram)->trigger(); // a program
        step();
        QUndoStack* stack = w->document()->undoStack();
        QCOMPARE(stack->count(), 5);
        // The walk goes from the next-to-last recorded state back to the first; after the i-th
        // Undo the file must equal states[i] byte for byte.
        for (int i = static_cast<int>(states.size()) - 2; i >= 0; --i) {
            w->action(Command::Undo)->trigger();
            QCOMPARE(m_folder.bytes(), states[static_cast<size_t>(i)]);
        }
        // After five Undos nothing is left to undo, and the tree is back to the single program it
        // started with.
        QVERIFY(!w->action(Command::Undo)->isEnabled());
        QCOMPARE(w->treeModel()->rowCount(w->treeModel()->indexForPath(QStringLiteral("0"))), 1);
        for (size_t i = 1; i < states.size(); ++i) {
            w->action(Command::Redo)->trigger();
            QCOMPARE(m_folder.bytes(), states[i]);
        }
        QCOMPARE(w->treeModel()->rowCount(w->treeModel()->indexForPath(QStringLiteral("0"))), 2);
        // Only the original delete asks its question; redoing it asks nothing.
        QVERIFY(m_folder.asked.size() == 1); // the delete's question, once
    }

    void aNameIsItsNodesTextAndOneUndoStep()
    {
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 32, 16, "Old")}});
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        typeInto(w->areaPage()->nameEdit(), QStringLiteral("Clock"));
        QCOMPARE(doc::readString(m_folder.savedArea(0), "Area_Name"), std::string("Clock"));
        QCOMPARE(w->treeModel()->indexForPath(QStringLiteral("0/0/0")).data().toString(), QStringLiteral("Clock"));
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        typeInto(w->programPage()->nameEdit(), QStringLiteral("Morning"));
        QCOMPARE(doc::readString(m_folder.savedProgram(), "Pro_name"), std::string("Morning"));
        QCOMPARE(w->treeModel()->indexForPath(QStringLiteral("0/0")).data().toString(), QStringLiteral("Morning"));
        // The area rename and the program rename are one undo step each, two in all.
        QCOMPARE(w->document()->undoStack()->count(), 2);
    }

    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, and the Edit menu names
    // the step each would take.
    void undoAndRedoFromTheKeyboardNameTheirStep()
    {
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 32, 16)}});
        auto w = m_folder.open();
        // The window has to be active, or the keyboard shortcuts sent below would not reach its
        // actions.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        QAction* undo = w->action(Command::Undo);
        QAction* redo = w->action(Command::Redo);
        // With nothing to undo, the action's text is plain "Undo".
        QCOMPARE(undo->text(), QStringLiteral("Undo"));
        w->snapSelectedArea(session::SnapDirection::Right);
        const std::string moved = m_folder.bytes();
        QCOMPARE(undo->text(), QStringLiteral("Undo Snap area"));
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        typeInto(w->programPage()->nameEdit(), QStringLiteral("Morning"));
        QCOMPARE(undo->text(), QStringLiteral("Undo Rename program"));

        // Focus goes to the tree rather than a field, so Ctrl+Z reaches the window's Undo action
        // and not the line edit's own text undo.
        w->tree()->setFocus();
        QTest::keyClick(w->tree(), Qt::Key_Z, Qt::ControlModifier);
        // Undoing the rename leaves the file exactly as it was right after the snap.
        QCOMPARE(m_folder.bytes(), moved);
        QCOMPARE(redo->text(), QStringLiteral("Redo Rename program"));
        QCOMPARE(undo->text(), QStringLiteral("Undo Snap area"));
        QTest::keyClick(w->tree(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(doc::readString(m_folder.savedProgram(), "Pro_name"), std::string("Morning"));
        // Ctrl+Z followed by Ctrl+Y ends on the renamed program again. With nothing left to redo,
        // the text drops back to plain "Redo".
        QTest::keyClick(w->tree(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(w->tree(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(doc::readString(m_folder.savedProgram(), "Pro_name"), std::string("Morning"));
        QCOMPARE(redo->text(), QStringLiteral("Redo"));
        // One key, one binding: a key bound twice would do nothing at all.
        QStringList keys;
        // Every shortcut of every action in the window is gathered. removeDuplicates returns how
        // many entries it removed, which must be zero.
        for (QAction* a : w->findChildren<QAction*>())
            for (const QKeySequence& k : a->shortcuts())
                keys << k.toString();
        keys.sort();
        QCOMPARE(keys.removeDuplicates(), 0);
    }

    // The Delete key on the tree deletes what "Delete" deletes: the
    // selected program as well as the selected area.
    void theDeleteKeyDeletesTheSelectedProgramOrArea()
    {
        // Two programs: the first holds one area, the second none.
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 32, 16)}, {}});
        auto w = m_folder.open();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        w->tree()->setFocus();
        // Delete on an area row removes the area, and Delete on a program row removes the program.
        // Each asks once, which makes two questions.
        QTest::keyClick(w->tree(), Qt::Key_Delete);
        QCOMPARE(areaCount(m_folder.savedProgram()), 0);
        QVERIFY(w->selectPath(QStringLiteral("0/1")));
        w->tree()->setFocus();
        QTest::keyClick(w->tree(), Qt::Key_Delete);
        QCOMPARE(m_folder.saved()["Project"].size(), size_t(1));
        QCOMPARE(m_folder.asked.size(), 2);
        // In a field the key deletes characters, nothing else.
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        QLineEdit* name = w->programPage()->nameEdit();
        // With the cursor at the start of the name, Delete removes a character of the text. The
        // program count and the number of questions must stay unchanged.
        name->setFocus();
        name->setCursorPosition(0);
        QTest::keyClick(name, Qt::Key_Delete);
        QCOMPARE(m_folder.saved()["Project"].size(), size_t(1));
        QCOMPARE(m_folder.asked.size(), 2);
    }

    // An emptied program name is not stored: the page shows the old one.
    void anEmptyProgramNameKeepsThePreviousOne()
    {
        m_folder.make();
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        const std::string before = m_folder.bytes();
        // An emptied name and a name of only spaces are both refused. The file, the tree text and
        // the undo stack stay as they were, and the field goes back to "Program-1".
        typeInto(w->programPage()->nameEdit(), QString());
        QCOMPARE(m_folder.bytes(), before);
        QCOMPARE(w->programPage()->nameEdit()->text(), QStringLiteral("Program-1"));
        typeInto(w->programPage()->nameEdit(), QStringLiteral("   "));
        QCOMPARE(m_folder.bytes(), before);
        QCOMPARE(w->treeModel()->indexForPath(QStringLiteral("0/0")).data().toString(), QStringLiteral("Program-1"));
        QCOMPARE(w->document()->undoStack()->count(), 0);
    }

    // The text lists of picture/text and dynamic areas show and store
    // their keys (position + 1), one undo step each.
    void textOptionsOfPictureAndDynamicAreas()
    {
        // The same checks run for a picture/text area and a dynamic area, side by side in one
        // program.
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 64, 16), areaAt(doc::DynamicArea, 64, 0, 64, 16)}});
        auto w = m_folder.open();
        for (int area : {0, 1}) {
            QVERIFY(w->selectPath(QStringLiteral("0/0/%1").arg(area)));
            QComboBox* encoding = w->areaPage()->textOptionList(session::TextOption::Encoding);
            QComboBox* lines = w->areaPage()->textOptionList(session::TextOption::SingleLine);
            QComboBox* wrap = w->areaPage()->textOptionList(session::TextOption::NewLine);
            QVERIFY(encoding->isVisible() && lines->isVisible() && wrap->isVisible());
            // The defaults shown are the encoding at position 0 and the line and wrap lists at
            // position 1, stored as keys 1, 2 and 2.
            QCOMPARE(encoding->currentIndex(), 0);
            QCOMPARE(lines->currentIndex(), 1);
            QCOMPARE(wrap->currentIndex(), 1);
            QCOMPARE(lines->itemText(0), QStringLiteral("Single-line"));
            lines->setFocus();
            // Up moves the line list from position 1 to 0, stored as key 1. The same holds for
            // wrap. Down moves the encoding from 0 to 1, stored as 2.
            QTest::keyClick(lines, Qt::Key_Up);
            QCOMPARE(doc::readInt(m_folder.savedArea(area), "Area_SingleLine"), 1);
            QTest::keyClick(wrap, Qt::Key_Up);
            QCOMPARE(doc::readInt(m_folder.savedArea(area), "Area_NewLine"), 1);
            QTest::keyClick(encoding, Qt::Key_Down);
            QCOMPARE(doc::readInt(m_folder.savedArea(area), "Area_Encoding"), 2);
        }
        // Three option changes for each of two areas make six undo steps, each named "Text
        // options".
        QCOMPARE(w->document()->undoStack()->count(), 6);
        QCOMPARE(w->action(Command::Undo)->text(), QStringLiteral("Undo Text options"));
        // Shown again as stored.
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        // Selecting the first area again shows the stored keys as list positions: key 1 as
        // position 0 and key 2 as position 1.
        QCOMPARE(w->areaPage()->textOptionList(session::TextOption::SingleLine)->currentIndex(), 0);
        QCOMPARE(w->areaPage()->textOptionList(session::TextOption::Encoding)->currentIndex(), 1);
        // Sensor areas have none.
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        // Adding a noise area selects it, and the page hides the text option lists for that kind.
        w->action(Command::NoiseZone)->trigger();
        QVERIFY(!w->areaPage()->textOptionList(session::TextOption::Encoding)->isVisible());
    }

    // A program document another program changed meanwhile: asked before
    // saving; "Cancel" keeps theirs and shows it.
    void aDocumentChangedOnDiskIsNotOverwritten()
    {
        m_folder.make({{areaAt(doc::PictureTextArea, 0, 0, 32, 16)}});
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        w->action(Command::ImageTextZone)->trigger();
        // A first add goes through normally, so there is an undo step that the external change
        // must later discard.
        QCOMPARE(w->document()->undoStack()->count(), 1);

        doc::Json theirs = m_folder.saved();
        theirs["Project"][0]["Pro_name"] = "Theirs";
        theirs["Project"][0]["Pro_lstArea"] = doc::Json::array();
        // The other program's version is written with the same atomic save; an empty returned
        // string means the save succeeded.
        QCOMPARE(platform::saveFileAtomically(m_folder.documentPath(), doc::dumpDocument(theirs)), std::string());
        // Only the changed-on-disk question gets a no, so any other question is still answered
        // yes.
        m_folder.answer = [](const QString& text) { return !text.contains(QStringLiteral("changed by another program")); };
        w->action(Command::ImageTextZone)->trigger();
        QVERIFY(m_folder.asked.size() >= 1);
        // The first question names the document file being protected.
        QVERIFY(m_folder.asked[0].contains(QStringLiteral("KVLED1.pj")));
        // Disk still holds their version: their name and no areas.
        QCOMPARE(doc::readString(m_folder.savedProgram(), "Pro_name"), std::string("Theirs"));
        QCOMPARE(areaCount(m_folder.savedProgram()), 0);
        // The editor shows their version and forgets the steps that would undo it.
        QCOMPARE(w->treeModel()->indexForPath(QStringLiteral("0/0")).data().toString(), QStringLiteral("Theirs"));
        QCOMPARE(w->treeModel()->rowCount(w->treeModel()->indexForPath(QStringLiteral("0/0"))), 0);
        QVERIFY(!w->document()->undoStack()->canUndo());

        // OK: ours goes over theirs.
        theirs["Project"][0]["Pro_name"] = "Theirs again";
        QCOMPARE(platform::saveFileAtomically(m_folder.documentPath(), doc::dumpDocument(theirs)), std::string());
        m_folder.answer = [](const QString&) { return true; };
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        w->action(Command::ImageTextZone)->trigger();
        QCOMPARE(areaCount(m_folder.savedProgram()), 1);
        QCOMPARE(doc::readString(m_folder.savedProgram(), "Pro_name"), std::string("Theirs"));
    }

    void theAreaPageFlagsCharactersTheScreenCannotShow()
    {
        // The text file goes under the fixture's Documents folder, where the area's file record
        // points.
        const fs::path file = m_folder.root / "Documents" / "thai.txt";
        m_folder.make();
        // The file starts with a UTF-8 byte-order mark and ends with a non-ASCII character given
        // as UTF-8 bytes.
        std::ofstream(file) << "\xEF\xBB\xBF" "Sale \xE0\xB8\x81";
        doc::Json area = areaAt(doc::PictureTextArea, 0, 0, 64, 16);
        area["Area_lstfile"] = doc::Json::array({doc::newFileRecord(file.string(), false)});
        // make() runs a second time to add the area that refers to the file. The file is written
        // again afterwards, so it is present when the window opens whatever make() did to the
        // folder.
        m_folder.make({{area}});
        std::ofstream(file) << "\xEF\xBB\xBF" "Sale \xE0\xB8\x81";
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        settle(*w);
        QLabel* warning = w->areaPage()->warningLabel();
        // The warning names both the file and the character the screen cannot show.
        QVERIFY(warning->isVisible());
        QVERIFY(warning->text().contains(QStringLiteral("thai.txt")));
        QVERIFY(warning->text().contains(QString::fromUtf8("\xE0\xB8\x81")));
    }
};

// main sets an English language and locale before QApplication exists, because the tests compare
// the English texts of messages, names and menu entries.
int main(int argc, char** argv)
{
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    // Widgets need a QApplication. qExec then runs every test slot of the object in order and
    // returns the number of failures as the exit code.
    QApplication app(argc, argv);
    EditingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "editing_test.moc"
