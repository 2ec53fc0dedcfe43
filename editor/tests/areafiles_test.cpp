// The file lists of picture/text areas in the main window: the toolbar, the
// text editor window on new and existing text files, and the previews of
// files the compiler draws no page for. Every check reads what was saved.
#include "editorfixture.h"

#include "fixtures.h"

#include "editor/areapage.h"
#include "editor/programpage.h"
#include "editor/editordocument.h"
#include "editor/layoutsurface.h"
#include "editor/texteditwindow.h"

#include "document/settings.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

using namespace lv;
using namespace lv::editor;
using namespace lv::editor::test;

namespace {

std::string readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path put(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

doc::Json withFiles(doc::Json area, const std::vector<fs::path>& files)
{
    area["Area_lstfile"] = doc::Json::array();
    for (const fs::path& f : files)
        area["Area_lstfile"].push_back(doc::newFileRecord(f.string(), false));
    return area;
}

std::vector<std::string> savedNames(const doc::Json& area)
{
    std::vector<std::string> names;
    for (const doc::Json& f : area["Area_lstfile"])
        names.push_back(fs::path(doc::readString(f, "File_Name")).filename().string());
    return names;
}

void doubleClick(QListWidget& list, int row)
{
    const QPoint at = list.visualItemRect(list.item(row)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

int countColour(const QImage& picture, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += (picture.pixel(x, y) & 0xFFFFFF) == colour;
    return n;
}

} // namespace

class AreaFilesTest : public QObject {
    Q_OBJECT

private:
    EditorFolder m_folder;
    fs::path docs() const { return m_folder.root / "Documents"; }

private slots:
    void initTestCase() { prepareApplication(); }

    // "Up", "Down", "Delete" with the selection after each, an empty list
    // where they do nothing, the mark on a kind that is not sent, and undo.
    void theListButtonsAndTheirSelection()
    {
        const fs::path a = docs() / "a.txt", b = docs() / "b.txt", c = docs() / "c.gif";
        m_folder.make({{withFiles(areaAt(doc::PictureTextArea, 0, 0, 64, 32, "Files"), {a, b, c})}});
        put(docs() / "a.txt", "A");
        put(docs() / "b.txt", "B");
        put(docs() / "c.gif", auxview::test::gif(2, 2, {Qt::red}, {{0, 0, 0, 0}}));
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        AreaPage& page = *w->areaPage();
        QListWidget& list = *page.fileList();
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.item(0)->text(), QString::fromStdString(a.string()));
        QVERIFY2(list.item(2)->text() != QString::fromStdString(c.string())
                     && list.item(2)->text().startsWith(QString::fromStdString(c.string())),
                 qPrintable(list.item(2)->text()));

        list.setCurrentRow(1);
        page.removeButton()->click(); // the middle one: the first line
        QCOMPARE(savedNames(m_folder.savedArea(0)), (std::vector<std::string>{"a.txt", "c.gif"}));
        QCOMPARE(list.currentRow(), 0);
        list.setCurrentRow(1);
        page.removeButton()->click(); // the last one: the new last line
        QCOMPARE(savedNames(m_folder.savedArea(0)), (std::vector<std::string>{"a.txt"}));
        QCOMPARE(list.currentRow(), 0);
        QVERIFY(fs::exists(c)); // the file on disk stays
        page.removeButton()->click();
        QCOMPARE(list.count(), 0);
        const std::string empty = m_folder.bytes();
        const int steps = w->document()->undoStack()->count();
        // Disabled now; and even when the signal comes, nothing happens.
        for (QPushButton* button : page.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Up") || button->text() == QStringLiteral("Down")
                || button == page.removeButton()) {
                QVERIFY(!button->isEnabled());
                emit button->clicked();
            }
        QCOMPARE(m_folder.bytes(), empty);
        QCOMPARE(w->document()->undoStack()->count(), steps);

        // Three deletes undone: the list as it was, the mark with it.
        for (int i = 0; i < 3; ++i)
            w->document()->undoStack()->undo();
        QCOMPARE(savedNames(m_folder.savedArea(0)), (std::vector<std::string>{"a.txt", "b.txt", "c.gif"}));
    }

    // A file on a share that is not mounted: its line is marked, says where
    // it was in its tooltip, the program page names it, and an unrelated edit
    // keeps its record; once it is back the marks go.
    void aMissingFileIsShownAndKept()
    {
        const fs::path there = docs() / "there.txt", away = m_folder.root / "share" / "away.bmp";
        m_folder.make({{withFiles(areaAt(doc::PictureTextArea, 0, 0, 64, 32, "Files"), {there, away})}});
        put(there, "A");
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        QLabel* warning = w->programPage()->missingFilesWarning();
        QVERIFY(!warning->isHidden());
        QVERIFY2(warning->text().contains(QString::fromStdString(away.string())), qPrintable(warning->text()));
        doc::Json renamed = m_folder.savedProgram();
        renamed["Pro_name"] = "Renamed";
        QVERIFY(w->document()->setProgramRecord(0, 0, renamed, QStringLiteral("Rename")));
        QCOMPARE(savedNames(m_folder.savedArea(0)), (std::vector<std::string>{"there.txt", "away.bmp"}));

        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        QListWidget& list = *w->areaPage()->fileList();
        QCOMPARE(list.count(), 2);
        QVERIFY(list.item(0)->icon().isNull());
        QVERIFY(!list.item(1)->icon().isNull());
        QVERIFY(list.item(1)->toolTip().contains(QString::fromStdString(away.string())));
        QVERIFY(list.item(1)->text().contains(QStringLiteral("missing")));

        fs::create_directories(away.parent_path());
        put(away, "BM");
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        QVERIFY(w->programPage()->missingFilesWarning()->isHidden());
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        QVERIFY(w->areaPage()->fileList()->item(1)->icon().isNull());
    }

    // "Text": a new file named after the screen with the next free number,
    // typed in the text editor window and saved as UTF-16; an existing file
    // of the next name keeps its text. A double click opens it again, and a
    // file closed unchanged is not written.
    void aNewTextFileIsTypedAndSavedAsUtf16()
    {
        m_folder.make({{areaAt(doc::DynamicArea, 0, 0, 64, 32, "Live")}});
        fs::create_directories(docs());
        const fs::path taken = put(docs() / "Text1_0.txt", "keep me");
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        QStringList titles;
        QString typed = QStringLiteral("AB");
        w->setDialogRunner([&](QDialog& dialog) {
            auto* editor = dynamic_cast<TextEditWindow*>(&dialog);
            QVERIFY(editor);
            titles << editor->windowTitle();
            if (!typed.isNull())
                editor->editor()->setPlainText(typed);
            dialog.reject();
        });
        w->areaPage()->textButton()->click();
        QCOMPARE(titles, QStringList(QStringLiteral("Text1_1.txt")));
        const fs::path made = docs() / "Text1_1.txt";
        QCOMPARE(readBytes(made), std::string("\xFF\xFE\x41\x00\x42\x00", 6));
        QCOMPARE(readBytes(taken), std::string("keep me"));
        const doc::Json record = m_folder.savedArea(0)["Area_lstfile"][0];
        QCOMPARE(doc::readInt(record, "File_Style"), 5);
        QCOMPARE(doc::readInt(record, "File_PageCount"), 1);
        QCOMPARE(doc::ReadSys(m_folder.root / "Setup.ini").counters.ncurtxtfOrd, 2);
        QCOMPARE(w->areaPage()->fileList()->currentRow(), 0);

        // Opened again and closed without a change: the file is not written.
        const auto time = fs::last_write_time(made);
        typed = QString();
        QListWidget* list = w->areaPage()->fileList();
        doubleClick(*list, 0);
        QCOMPARE(titles.size(), 2);
        QCOMPARE(fs::last_write_time(made), time);

        // A double click on the area on the surface opens it too.
        LayoutSurface* surface = w->surface();
        QTest::mouseDClick(surface->viewport(), Qt::LeftButton, {}, surface->viewRect({10, 10, 1, 1}).center());
        QCOMPARE(titles.size(), 3);

        // Chinese text comes back as typed.
        typed = QStringLiteral("欢迎光临\n第二行");
        doubleClick(*list, 0);
        QCOMPARE(session::EditorTextFile::open(made, true).text(), typed);

        // The lists follow the language.
        QComboBox* effects = w->areaPage()->effectList();
        w->Languageuse(6);
        QTRY_COMPARE(w->areaPage()->textButton()->text(), QStringLiteral("Texte"));
        QCOMPARE(effects->count(), 6);
        QCOMPARE(effects->itemText(0), QString::fromStdString(lv::tr("Static")));
        QVERIFY(effects->itemText(0) != QStringLiteral("Static"));
        w->Languageuse(1);
    }

    // A GIF, which the compiler draws no page for, is previewed from its
    // first frame, each area with its own file whatever is selected when
    // the picture arrives.
    void gifAreasArePreviewedEachInItsOwnArea()
    {
        const std::vector<QColor> palette{QColor(255, 0, 0), QColor(0, 255, 0)};
        const auto frames = [](int first, int second) {
            return std::vector<std::vector<int>>{std::vector<int>(64, first), std::vector<int>(64, second)};
        };
        const fs::path red = docs() / "red.gif", green = docs() / "green.gif";
        m_folder.make({{withFiles(areaAt(doc::PictureTextArea, 0, 0, 32, 32, "Red"), {red}),
                        withFiles(areaAt(doc::PictureTextArea, 32, 0, 32, 32, "Green"), {green})}},
                      2);
        put(red, auxview::test::gif(8, 8, palette, frames(0, 1)));
        put(green, auxview::test::gif(8, 8, palette, frames(1, 0)));
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0/0")));
        QVERIFY(w->selectPath(QStringLiteral("0/0/1"))); // before the first picture arrives
        settle(*w);
        const std::vector<SurfaceArea>& areas = w->surface()->areas();
        QCOMPARE(areas.size(), size_t(2));
        QCOMPARE(countColour(areas[0].picture, 0xFF0000), 32 * 32);
        QCOMPARE(countColour(areas[1].picture, 0x00FF00), 32 * 32);
    }
};

QTEST_MAIN(AreaFilesTest)
#include "areafiles_test.moc"
