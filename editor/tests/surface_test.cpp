// The layout surface: areas moved and resized with the mouse and the keys,
// zoom, and the previews it shows, against real documents.
#include "editorfixture.h"

#include "editor/areapage.h"
#include "editor/areapreviews.h"
#include "editor/editordocument.h"
#include "editor/layoutsurface.h"
#include "editor/screentreemodel.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QComboBox>
#include <QTreeView>
#include <QPainter>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>

using namespace lv;
using namespace lv::editor;
using namespace lv::editor::test;

namespace {

// Drags from one LED to another with the left button, as the operator would.
void drag(LayoutSurface& s, QPointF fromLed, QPointF toLed)
{
    const QRect panel = s.panelRect();
    const auto at = [&](QPointF led) {
        return QPoint(panel.left() + static_cast<int>(led.x() * s.zoom()), panel.top() + static_cast<int>(led.y() * s.zoom()));
    };
    QTest::mousePress(s.viewport(), Qt::LeftButton, {}, at(fromLed));
    // Through the middle too: the surface follows every step.
    QTest::mouseMove(s.viewport(), (at(fromLed) + at(toLed)) / 2);
    QTest::mouseMove(s.viewport(), at(toLed));
    QTest::mouseRelease(s.viewport(), Qt::LeftButton, {}, at(toLed));
}

QRgb rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// The first program gets a border of the width, as the program page stores it.
void setBorder(EditorFolder& folder, int border)
{
    doc::Json d = folder.saved();
    d["Project"][0]["Pro_tagFrameSetting"][0]["Pro_Frame_DispFlag"] = 1;
    d["Project"][0]["Pro_tagFrameSetting"][0]["Pro_Frame_DispWidth"] = border;
    std::ofstream(folder.documentPath()) << doc::dumpDocument(d);
}

void typeInto(QWidget* field, const QString& text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

class SurfaceTest : public QObject {
    Q_OBJECT

private:
    EditorFolder m_folder;

private slots:
    void initTestCase() { prepareApplication(); }

    void movingAndResizingWithTheMouse()
    {
        // Noise areas keep their pixels: they move and resize by the LED.
        m_folder.make({{areaAt(doc::NoiseArea, 0, 0, 32, 16), areaAt(doc::NoiseArea, 64, 16, 20, 8)}});
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        LayoutSurface& s = *w->surface();

        // A press on an area selects it (and its node), a drag moves it by whole LEDs.
        drag(s, {5.5, 5.5}, {15.5, 8.5});
        QCOMPARE(w->navigator().area(), 0);
        QCOMPARE(doc::areaRect(m_folder.savedArea(0)), (doc::AreaRect{10, 3, 32, 16}));
        QCOMPARE(s.areas()[0].rect, (doc::AreaRect{10, 3, 32, 16}));
        QCOMPARE(w->document()->undoStack()->count(), 1); // a whole drag is one step

        // The bottom-right handle resizes; past the screen's edge it stops there.
        drag(s, {42, 19}, {47, 21});
        QCOMPARE(doc::areaRect(m_folder.savedArea(0)), (doc::AreaRect{10, 3, 37, 18}));
        drag(s, {47, 21}, {300, 300});
        QCOMPARE(doc::areaRect(m_folder.savedArea(0)), (doc::AreaRect{10, 3, 118, 29}));
        // A move stops at the edge too, its size kept.
        drag(s, {20.5, 10.5}, {-50.5, -50.5});
        QCOMPARE(doc::areaRect(m_folder.savedArea(0)), (doc::AreaRect{0, 0, 118, 29}));
        QCOMPARE(w->document()->undoStack()->count(), 4);

        // A click that moves nothing writes nothing; the background deselects.
        const std::string before = m_folder.bytes();
        drag(s, {120.5, 20.5}, {120.5, 20.5});
        QCOMPARE(w->navigator().area(), -1);
        drag(s, {70.5, 20.5}, {70.5, 20.5});
        QCOMPARE(w->navigator().area(), 1); // the one drawn on top
        QCOMPARE(m_folder.bytes(), before);
        QTest::mouseClick(s.viewport(), Qt::LeftButton, {}, s.panelRect().topLeft() - QPoint(5, 5));
        QCOMPARE(s.selectedArea(), -1);
        QCOMPARE(w->navigator().area(), -1);
        QCOMPARE(m_folder.bytes(), before);
    }

    // While the mouse drags, the page's X, Y, Width and Height show where
    // the area is now; the document changes only when the drag ends.
    void theAreaPageFollowsADrag()
    {
        m_folder.make({{areaAt(doc::NoiseArea, 0, 0, 32, 16)}});
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        LayoutSurface& s = *w->surface();
        const QRect panel = s.panelRect();
        const auto at = [&](QPointF led) {
            return QPoint(panel.left() + static_cast<int>(led.x() * s.zoom()),
                          panel.top() + static_cast<int>(led.y() * s.zoom()));
        };
        const auto shown = [&] {
            doc::AreaRect r;
            r.x = w->areaPage()->coordinateBox(session::AreaField::X)->value();
            r.y = w->areaPage()->coordinateBox(session::AreaField::Y)->value();
            r.width = w->areaPage()->coordinateBox(session::AreaField::Width)->value();
            r.height = w->areaPage()->coordinateBox(session::AreaField::Height)->value();
            return r;
        };
        const std::string before = m_folder.bytes();
        QTest::mousePress(s.viewport(), Qt::LeftButton, {}, at({5.5, 5.5}));
        QTest::mouseMove(s.viewport(), at({15.5, 8.5}));
        QCOMPARE(shown(), (doc::AreaRect{10, 3, 32, 16}));
        QCOMPARE(m_folder.bytes(), before); // nothing written mid-drag
        QTest::mouseMove(s.viewport(), at({25.5, 9.5}));
        QCOMPARE(shown(), (doc::AreaRect{20, 4, 32, 16}));
        QTest::mouseRelease(s.viewport(), Qt::LeftButton, {}, at({25.5, 9.5}));
        QCOMPARE(doc::areaRect(m_folder.savedArea(0)), (doc::AreaRect{20, 4, 32, 16}));
        QCOMPARE(shown(), (doc::AreaRect{20, 4, 32, 16}));
        // The bottom-right handle: the size follows.
        QTest::mousePress(s.viewport(), Qt::LeftButton, {}, at({52, 20}));
        QTest::mouseMove(s.viewport(), at({60, 25}));
        QCOMPARE(shown(), (doc::AreaRect{20, 4, 40, 21}));
        QTest::mouseRelease(s.viewport(), Qt::LeftButton, {}, at({60, 25}));
        QCOMPARE(doc::areaRect(m_folder.savedArea(0)), (doc::AreaRect{20, 4, 40, 21}));
    }

    void snapKeysStopAtTheirNeighbour()
    {
        // Pixel areas: the snaps as they are, without the grid of 8 columns.
        m_folder.make({{areaAt(doc::NoiseArea, 0, 0, 20, 16), areaAt(doc::NoiseArea, 40, 0, 20, 16)}});
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/1")));
        LayoutSurface& s = *w->surface();
        QTest::keyClick(&s, Qt::Key_Left);
        QCOMPARE(doc::readInt(m_folder.savedArea(1), "Area_X"), 20);
        // Again: it touches the first area and stays, never jumping into it.
        QTest::keyClick(&s, Qt::Key_Left);
        QCOMPARE(doc::readInt(m_folder.savedArea(1), "Area_X"), 20);
        QTest::keyClick(&s, Qt::Key_Right);
        QCOMPARE(doc::readInt(m_folder.savedArea(1), "Area_X"), 108);
        QTest::keyClick(&s, Qt::Key_Down);
        QCOMPARE(doc::readInt(m_folder.savedArea(1), "Area_Y"), 16);
        w->action(Command::AlignTop)->trigger();
        QCOMPARE(doc::readInt(m_folder.savedArea(1), "Area_Y"), 0);

        // Nudges in one direction merge into one step; undo takes them back at once.
        const std::string before = m_folder.bytes();
        const int steps = w->document()->undoStack()->count();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&s, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(doc::readInt(m_folder.savedArea(1), "Area_X"), 105);
        QCOMPARE(w->document()->undoStack()->count(), steps + 1);
        QTest::keyClick(&s, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(w->document()->undoStack()->count(), steps + 2);
        w->action(Command::Undo)->trigger();
        w->action(Command::Undo)->trigger();
        QCOMPARE(m_folder.bytes(), before);

        // Delete asks first; Tab goes back to the tree on the area's node.
        m_folder.answer = [](const QString&) { return false; };
        QTest::keyClick(&s, Qt::Key_Delete);
        QCOMPARE(m_folder.asked.last(), QStringLiteral("Delete this item?"));
        QCOMPARE(m_folder.bytes(), before);
        m_folder.answer = [](const QString&) { return true; };
        QTest::keyClick(&s, Qt::Key_Tab);
        QCOMPARE(w->tree()->currentIndex(), w->treeModel()->indexForPath(QStringLiteral("0/0/1")));
    }

    void zoomIsInWholePixelsPerLedAndKeepsThePointer()
    {
        m_folder.make({{areaAt(doc::NoiseArea, 0, 0, 20, 16)}});
        auto w = m_folder.open();
        w->resize(1200, 760); // as on a screen with room for it
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        LayoutSurface& s = *w->surface();
        s.resize(700, 400);
        QCoreApplication::processEvents();
        w->action(Command::ZoomFit)->trigger();
        QVERIFY(s.fitsWindow());
        QVERIFY(s.zoom() >= 1 && s.zoom() <= 16);
        QVERIFY(s.panelRect().width() <= s.viewport()->width());

        // Ctrl+wheel about the pointer: the LED under it stays under it.
        const QPoint pointer = s.panelRect().center();
        const QPointF before = s.toLed(pointer);
        for (int i = 0; i < 20; ++i) {
            QWheelEvent wheel(pointer, s.viewport()->mapToGlobal(pointer), {}, QPoint(0, 120), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(s.viewport(), &wheel);
        }
        QCOMPARE(s.zoom(), 16);
        QVERIFY(!s.fitsWindow());
        QVERIFY(std::abs(s.toLed(pointer).x() - before.x()) < 1.0);
        QVERIFY(std::abs(s.toLed(pointer).y() - before.y()) < 1.0);
        for (int i = 0; i < 20; ++i)
            w->action(Command::ZoomOut)->trigger();
        QCOMPARE(s.zoom(), 1);

        // At 16 pixels a LED a drag still lands on whole LEDs.
        s.setZoom(16);
        const QRect area = s.viewRect({0, 0, 20, 16});
        QTest::mousePress(s.viewport(), Qt::LeftButton, {}, area.topLeft() + QPoint(20, 20));
        QTest::mouseMove(s.viewport(), area.topLeft() + QPoint(20 + 16 * 3 + 5, 20));
        QTest::mouseRelease(s.viewport(), Qt::LeftButton, {}, area.topLeft() + QPoint(20 + 16 * 3 + 5, 20));
        QCOMPARE(doc::areaRect(m_folder.savedArea(0)), (doc::AreaRect{3, 0, 20, 16}));

        // The grid shows from 6 pixels a LED: lines between LEDs of the black panel.
        s.setZoom(8);
        const QImage shown = s.viewport()->grab().toImage();
        const QPoint corner = s.viewRect({40, 20, 1, 1}).topLeft();
        QVERIFY(rgb(shown, corner.x(), corner.y() + 4) != 0x000000);
        QCOMPARE(rgb(shown, corner.x() + 4, corner.y() + 4), 0x000000u);
    }

    // Picture/text areas land where the controller draws them: on the grid
    // of 8 columns inside a 2-LED border, which runs from column 8 to 120.
    void pictureAreasLandOnTheGridOfEightColumns()
    {
        m_folder.make();
        setBorder(m_folder, 2);
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        LayoutSurface& s = *w->surface();
        QCOMPARE(s.borderWidth(), 2);
        const auto stored = [&] { return doc::areaRect(m_folder.savedArea(0)); };

        // A new area: at the first grid column, not at the border's corner.
        w->action(Command::ImageTextZone)->trigger();
        QCOMPARE(stored(), (doc::AreaRect{8, 2, 64, 28}));

        // Dragged 13 LEDs: two steps; far left: the first grid column.
        drag(s, {20.5, 10.5}, {33.5, 10.5});
        QCOMPARE(stored(), (doc::AreaRect{24, 2, 64, 28}));
        QCOMPARE(s.areas()[0].rect, stored());
        drag(s, {30.5, 10.5}, {-40.5, 10.5});
        QCOMPARE(stored(), (doc::AreaRect{8, 2, 64, 28}));
        // The right edge's handle: the edge stops at the grid column inside the pointer.
        drag(s, {72, 16}, {83, 16});
        QCOMPARE(stored(), (doc::AreaRect{8, 2, 64 + 8, 28}));
        drag(s, {80, 16}, {300, 16});
        QCOMPARE(stored(), (doc::AreaRect{8, 2, 112, 28}));
        drag(s, {120, 16}, {50, 16});
        QCOMPARE(stored(), (doc::AreaRect{8, 2, 40, 28}));

        // Shift+arrow nudges a step of 8 columns; the arrows snap to the grid inside the border.
        QTest::keyClick(&s, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(stored(), (doc::AreaRect{16, 2, 40, 28}));
        QTest::keyClick(&s, Qt::Key_Right);
        QCOMPARE(stored(), (doc::AreaRect{80, 2, 40, 28}));
        w->action(Command::AlignLeft)->trigger();
        QCOMPARE(stored(), (doc::AreaRect{8, 2, 40, 28}));

        // Typed on the page: X = 21 lands on 24; X = 3 on the first grid column.
        QSpinBox* x = w->areaPage()->coordinateBox(session::AreaField::X);
        typeInto(x, QStringLiteral("21"));
        QCOMPARE(stored(), (doc::AreaRect{24, 2, 40, 28}));
        QCOMPARE(x->value(), 24);
        typeInto(x, QStringLiteral("3"));
        QCOMPARE(stored(), (doc::AreaRect{8, 2, 40, 28}));
        QVERIFY(!w->areaPage()->gridWarningLabel()->isVisible());

        // The grid of 8 columns shows at zoom, before the LED grid does.
        s.resize(700, 400);
        QCoreApplication::processEvents();
        s.setZoom(4);
        const QImage shown = s.viewport()->grab().toImage();
        const QRect onGrid = s.viewRect({64, 24, 1, 1});
        const QRect between = s.viewRect({65, 24, 1, 1});
        QVERIFY(rgb(shown, onGrid.left(), onGrid.center().y()) != 0x000000u);
        QCOMPARE(rgb(shown, between.left(), between.center().y()), 0x000000u);
    }

    // An area of an older document, stored off the grid, shows where the
    // controller draws it, and "Align" stores it there in one step.
    void anAreaOffTheGridIsDrawnWhereTheControllerDrawsItAndAligned()
    {
        m_folder.make({{areaAt(doc::PictureTextArea, 2, 2, 62, 28), areaAt(doc::PictureTextArea, 64, 2, 56, 28)}});
        setBorder(m_folder, 2);
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        settle(*w);
        LayoutSurface& s = *w->surface();
        // Columns 2 to 63 are drawn from 0, 56 wide: under the border.
        QCOMPARE(s.areas()[0].rect, (doc::AreaRect{0, 2, 56, 28}));
        QCOMPARE(s.areas()[0].picture.size(), QSize(56, 28));
        QCOMPARE(s.areas()[1].rect, (doc::AreaRect{64, 2, 56, 28}));
        QVERIFY(s.areas()[0].offGrid);
        QVERIFY(!s.areas()[1].offGrid);
        AreaPage& page = *w->areaPage();
        QVERIFY(page.gridWarningLabel()->isVisible());
        QVERIFY(page.gridWarningLabel()->text().contains(QStringLiteral("column 0, 56 columns wide")));
        QVERIFY(page.alignButton()->isVisible());

        // Not under the border: the grid column on the other side.
        const std::string before = m_folder.bytes();
        QTest::mouseClick(page.alignButton(), Qt::LeftButton);
        QCOMPARE(doc::areaRect(m_folder.savedArea(0)), (doc::AreaRect{8, 2, 56, 28}));
        QCOMPARE(s.areas()[0].rect, (doc::AreaRect{8, 2, 56, 28}));
        QVERIFY(!s.areas()[0].offGrid);
        QVERIFY(!page.gridWarningLabel()->isVisible());
        QVERIFY(!page.alignButton()->isVisible());
        QCOMPARE(w->document()->undoStack()->undoText(), QStringLiteral("Align area"));
        w->action(Command::Undo)->trigger();
        QCOMPARE(m_folder.bytes(), before);
        QVERIFY(page.gridWarningLabel()->isVisible());
        w.reset();

        // A sensor area keeps its pixels: no warning.
        m_folder.make({{areaAt(doc::NoiseArea, 3, 2, 21, 9)}});
        setBorder(m_folder, 2);
        auto n = m_folder.open();
        QVERIFY(n->selectPath(QStringLiteral("0/0/0")));
        QCOMPARE(n->surface()->areas()[0].rect, (doc::AreaRect{3, 2, 21, 9}));
        QVERIFY(!n->areaPage()->gridWarningLabel()->isVisible());
    }

    // The surface shows what the screen shows: a text file in red, a picture
    // in the colours the screen has.
    void previewsInTheScreensColours_data()
    {
        QTest::addColumn<int>("colors");
        QTest::newRow("one colour") << 1;
        QTest::newRow("two colours") << 2;
    }
    void previewsInTheScreensColours()
    {
        QFETCH(int, colors);
        m_folder.make({}, colors);
        const fs::path text = m_folder.root / "Documents" / "hello.txt";
        const fs::path picture = m_folder.root / "Documents" / "halves.bmp";
        std::ofstream(text) << "HELLO";
        QImage halves(32, 16, QImage::Format_RGB32);
        QPainter(&halves).fillRect(0, 0, 16, 16, Qt::green);
        QPainter(&halves).fillRect(16, 0, 16, 16, Qt::yellow);
        QVERIFY(halves.save(QString::fromStdString(picture.string()), "BMP"));
        doc::Json a = areaAt(doc::PictureTextArea, 0, 0, 64, 16);
        a["Area_lstfile"] = doc::Json::array({doc::newFileRecord(text.string(), false)});
        doc::Json b = areaAt(doc::PictureTextArea, 64, 0, 32, 16);
        b["Area_lstfile"] = doc::Json::array({doc::newFileRecord(picture.string(), false)});
        m_folder.make({{a, b}}, colors);
        std::ofstream(text) << "HELLO";
        QVERIFY(halves.save(QString::fromStdString(picture.string()), "BMP"));

        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        settle(*w);
        const std::vector<SurfaceArea>& areas = w->surface()->areas();
        QCOMPARE(areas.size(), size_t(2));
        int red = 0, other = 0;
        const QImage& words = areas[0].picture;
        QCOMPARE(words.size(), QSize(64, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                red += rgb(words, x, y) == 0xFF0000;
                other += rgb(words, x, y) != 0xFF0000 && rgb(words, x, y) != 0;
            }
        QVERIFY(red > 20);
        QCOMPARE(other, 0);
        const QImage& shown = areas[1].picture;
        QCOMPARE(shown.size(), QSize(32, 16));
        QCOMPARE(rgb(shown, 4, 8), colors == 1 ? 0x000000u : 0x00FF00u);
        QCOMPARE(rgb(shown, 24, 8), colors == 1 ? 0xFF0000u : 0xFFFF00u);
        // And the window draws them: the picture's right half at its place.
        const QImage window = w->surface()->viewport()->grab().toImage();
        const QRect right = w->surface()->viewRect({64 + 24, 8, 1, 1});
        QCOMPARE(rgb(window, right.center().x(), right.center().y()), colors == 1 ? 0xFF0000u : 0xFFFF00u);
    }

    // A changed file draws the preview again; a move alone does not.
    void previewsFollowTheirFileAndEffect()
    {
        m_folder.make();
        const fs::path text = m_folder.root / "Documents" / "long.txt";
        doc::Json a = areaAt(doc::PictureTextArea, 0, 0, 64, 16);
        a["Area_lstfile"] = doc::Json::array({doc::newFileRecord(text.string(), false)});
        m_folder.make({{a}}, 2);
        std::ofstream(text) << "A";
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        settle(*w);
        const QImage first = w->surface()->areas()[0].picture;
        QVERIFY(!first.isNull());

        // Another program writes the file: the picture follows.
        std::ofstream(text) << "WWWWWW";
        fs::last_write_time(text, fs::last_write_time(text) + std::chrono::seconds(2));
        QTRY_VERIFY_WITH_TIMEOUT((settle(*w), w->surface()->areas()[0].picture != first), 5000);
        const QImage wide = w->surface()->areas()[0].picture;

        // A plain text page is drawn as the screen shows it fully shown, its
        // first part standing: "Move Down" shows the same picture.
        QTest::keyClick(w->areaPage()->effectList(), Qt::Key_End);
        QCOMPARE(doc::readInt(m_folder.savedArea(0)["Area_lstfile"][0], "File_Stunt"), 5);
        settle(*w);
        QCOMPARE(w->surface()->areas()[0].picture, wide);

        // A move keeps the picture as it was drawn.
        const QImage before = w->surface()->areas()[0].picture;
        QTest::keyClick(w->surface(), Qt::Key_Right);
        QCOMPARE(doc::readInt(m_folder.savedArea(0), "Area_X"), 64);
        QCOMPARE(w->surface()->areas()[0].picture.cacheKey(), before.cacheKey());
    }

    void previewsArrivingTogetherRedrawTheSurfaceOnce()
    {
        // A program loaded from a document may hold hundreds of areas. Each
        // redraw of the surface asks for every area again, so one redraw per
        // delivered picture made opening it take the square of its areas:
        // pictures that arrive together are announced together.
        std::vector<doc::Json> areas;
        for (int i = 0; i < 300; ++i) {
            doc::Json a = areaAt(doc::PictureTextArea, (i % 16) * 8, (i / 16) % 4 * 8, 8, 8, "A" + std::to_string(i));
            a["Area_Idname"] = "many" + std::to_string(i);
            areas.push_back(a);
        }
        m_folder.make({areas});
        auto w = m_folder.open();
        int announced = 0;
        connect(w->previews(), &AreaPreviews::previewReady, this, [&] { ++announced; });
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        w->previews()->waitForIdle();
        QCOMPARE(w->surface()->areas().size(), std::size_t(300));
        for (const SurfaceArea& a : w->surface()->areas())
            QVERIFY(!a.picture.isNull());
        QVERIFY2(announced >= 1 && announced < 30, qPrintable(QString::number(announced)));
    }
};

int main(int argc, char** argv)
{
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    QApplication app(argc, argv);
    SurfaceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "surface_test.moc"
