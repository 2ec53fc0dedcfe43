// Shared programs and program files through the main window, against real
// documents: every check reads what was saved.
#include "editorfixture.h"

#include "editor/programpage.h"
#include "editor/screentreemodel.h"
#include "editor/sharedialog.h"

#include "document/sharing.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

using namespace lv;
using namespace lv::editor;
using namespace lv::editor::test;

namespace {

// Four alike screens ("Lobby" and three more) and a smaller one, each with
// its own document; Lobby's program "Morning" has one area.
void makeScreens(EditorFolder& folder)
{
    // Starts from one screen whose single program holds a 64x16 area at the origin, then renames
    // that program by editing the saved JSON directly, not through the editor.
    folder.make({{areaAt(doc::PictureTextArea, 0, 0, 64, 16)}});
    doc::Json document = folder.saved();
    document["Project"][0]["Pro_name"] = "Morning";
    document["Project"][0]["Pro_idname"] = "PJ-M";
    std::ofstream(folder.documentPath()) << doc::dumpDocument(document);
    const fs::path listPath = folder.root / "projectlist" / "screenlist.json";
    // The list make() wrote holds only Lobby; each new screen is copied from it, so the screens
    // differ only in the fields set below.
    doc::Json list = doc::Json::parse(std::ifstream(listPath));
    const char* names[] = {"Hall", "Gate", "Roof", "Small"};
    for (int n = 0; n < 4; ++n) {
        doc::Json screen = list["ScreenList"][0];
        screen["Screen_name"] = names[n];
        // Hall, Gate, Roof and Small take list indexes 1 to 4, addresses 2 to 5 and documents
        // KVLED2.pj to KVLED5.pj.
        screen["Screen_src"] = "SC-" + std::to_string(n + 2);
        screen["Com_address"] = n + 2;
        screen["Screen_ProjectName"] = "KVLED" + std::to_string(n + 2) + ".pj";
        // Only Small is narrowed, to 64 wide; the tests expect it to be missing from the share
        // dialog and to refuse Lobby-sized documents.
        if (n == 3)
            screen["Screen_Width"] = 64;
        // Each screen's own document has one program, named after the screen plus " news", with
        // ids PJ-2 to PJ-5.
        doc::Json own = doc::newProgramDocument({}, screen);
        own["Project"][0]["Pro_name"] = std::string(names[n]) + " news";
        own["Project"][0]["Pro_idname"] = "PJ-" + std::to_string(n + 2);
        std::ofstream(folder.root / "projectlist" / ("KVLED" + std::to_string(n + 2) + ".pj")) << doc::dumpDocument(own);
        list["ScreenList"].push_back(screen);
    }
    // Written once after the loop, so the list ends with five entries: Lobby at index 0 and Small
    // at 4.
    std::ofstream(listPath) << doc::dumpDocument(list);
}

std::string fileText(const fs::path& file)
{
    std::string text, error;
    platform::readWholeFile(file, text, error);
    return text;
}

// Looks up a program node by screen index and program index and returns its image role as an int,
// for comparison with the doc image constants.
int imageOf(TFrm_Main& w, int screen, int program)
{
    return w.treeModel()
        ->indexOf({doc::TreeNode::Kind::Program, screen, program, -1, 0})
        .data(ScreenTreeModel::ImageRole)
        .toInt();
}

// Select-all and Delete clear the old name so the typed text replaces it, and Return commits it;
// the callers expect the change to be on disk afterwards.
void typeInto(QLineEdit* field, const QString& text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

class FilesTest : public QObject {
    Q_OBJECT
    EditorFolder m_folder;

private slots:
    void initTestCase() { prepareApplication(); }

    // Shared to three alike screens, edited once, every copy changes; then
    // unshared after the question.
    void shareEditAndUnshare()
    {
        makeScreens(m_folder);
        auto w = m_folder.open();
        // Selects Lobby's first program, Morning, which is the program to be shared.
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        QStringList offered;
        // Runs instead of showing the dialog: it collects the leaf items, which are the screens
        // offered, and accepts with the dialog's initial selection.
        w->setDialogRunner([&](QDialog& dialog) {
            auto* share = qobject_cast<ShareScreensDialog*>(&dialog);
            QVERIFY(share);
            for (QTreeWidgetItemIterator it(share->screenTree()); *it; ++it)
                if ((*it)->childCount() == 0)
                    offered << (*it)->text(0);
            QVERIFY(share->windowTitle().startsWith(QStringLiteral("Morning----")));
            dialog.accept();
        });
        w->action(Command::ShareProgram)->trigger();
        QCOMPARE(offered, (QStringList{QStringLiteral("Hall"), QStringLiteral("Gate"), QStringLiteral("Roof")}));
        // Lobby keeps the program at index 0, while each copy is appended after that screen's own
        // program at index 1.
        for (int screen = 0; screen < 4; ++screen)
            QCOMPARE(imageOf(*w, screen, screen == 0 ? 0 : 1), int(doc::ImageSharedProgram));
        // Small, left out of the offer, keeps only its own program.
        QCOMPARE(imageOf(*w, 4, 0), int(doc::ImageNormalProgram));

        // One edit, on Gate's copy.
        QVERIFY(w->selectPath(QStringLiteral("2/1")));
        typeInto(w->programPage()->nameEdit(), QStringLiteral("Evening"));
        // KVLED1 is Lobby, where the program is entry 0; KVLED2 to KVLED4 hold the copies at entry
        // 1. All four must carry the new name after one edit.
        for (int n = 1; n <= 4; ++n) {
            const doc::Json document = doc::Json::parse(fileText(m_folder.root / "projectlist" / ("KVLED" + std::to_string(n) + ".pj")));
            QCOMPARE(QString::fromStdString(doc::readString(document["Project"][n == 1 ? 0 : 1], "Pro_name")),
                     QStringLiteral("Evening"));
        }
        // The shared file ShareProgram.pj must carry the new name too.
        QVERIFY(fileText(m_folder.root / "projectlist" / "ShareProgram.pj").find("Evening") != std::string::npos);
        // Roof's tree node must show the new name as well, not just the files.
        QCOMPARE(w->treeModel()->indexOf({doc::TreeNode::Kind::Program, 3, 1, -1, 0}).data().toString(),
                 QStringLiteral("Evening"));

        // Unshared on Gate, after a question that names the other screens.
        m_folder.asked.clear();
        QVERIFY(w->selectPath(QStringLiteral("2/1")));
        // The first answer is no: one question is asked, it names the other screens, and Gate's
        // copy stays shared.
        m_folder.answer = [](const QString&) { return false; };
        w->action(Command::UnshareProgram)->trigger();
        QCOMPARE(m_folder.asked.size(), 1);
        QVERIFY(m_folder.asked[0].contains(QStringLiteral("Lobby")) && m_folder.asked[0].contains(QStringLiteral("Roof")));
        QCOMPARE(imageOf(*w, 2, 1), int(doc::ImageSharedProgram));
        m_folder.answer = [](const QString&) { return true; };
        // Answered yes, Gate's copy becomes an ordinary program; Roof goes back to its own single
        // program, and Lobby ends with one program, a fresh one as the trailing comment says.
        w->action(Command::UnshareProgram)->trigger();
        QCOMPARE(imageOf(*w, 2, 1), int(doc::ImageNormalProgram));
        QCOMPARE(w->workspace().project().programs(3)->size(), size_t(1));
        QCOMPARE(w->workspace().project().programs(0)->size(), size_t(1)); // a fresh one in Lobby
        // The shared file no longer contains the program once it has been unshared.
        QVERIFY(fileText(m_folder.root / "projectlist" / "ShareProgram.pj").find("Evening") == std::string::npos);
    }

    void deleteEverywhereAndTheRenameAdvice()
    {
        makeScreens(m_folder);
        auto w = m_folder.open();
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        w->setDialogRunner([](QDialog& dialog) {
            auto* share = qobject_cast<ShareScreensDialog*>(&dialog);
            // Clicking select-all from the initial state clears every screen, so only the first
            // item checked next counts; chosenScreens reports it as screen 1, Hall.
            share->selectAll()->click(); // none
            QVERIFY(!share->selectAll()->isChecked());
            share->screenTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
            QCOMPARE(share->chosenScreens(), std::vector<int>{1});
            dialog.accept();
        });
        w->action(Command::ShareProgram)->trigger();
        // Only Hall receives the copy, at index 1; Gate staying at one program shows that no other
        // screen was shared.
        QVERIFY(doc::isSharedProgram((*w->workspace().project().programs(1))[1]));
        QCOMPARE(w->workspace().project().programs(2)->size(), size_t(1));
        // answer still says yes from the start, so the fixed question is answered yes and the
        // program is removed everywhere.
        w->action(Command::DeleteSharedProgram)->trigger();
        QVERIFY(m_folder.asked.contains(QStringLiteral("Delete this shared program?")));
        QCOMPARE(w->workspace().project().programs(1)->size(), size_t(1));
        QVERIFY(!doc::isSharedProgram((*w->workspace().project().programs(0))[0]));

        // A default name: the advice, and OK goes to the name instead.
        bool opened = false;
        // This runner only records whether any dialog was opened.
        w->setDialogRunner([&](QDialog&) { opened = true; });
        QVERIFY(w->selectPath(QStringLiteral("0/0")));
        m_folder.asked.clear();
        // Lobby's program now has a default name, so sharing gives the advice instead of opening
        // the dialog.
        w->action(Command::ShareProgram)->trigger();
        QVERIFY(!opened);
        QCOMPARE(m_folder.asked.size(), 1);
        QVERIFY(m_folder.asked[0].startsWith(QStringLiteral("Before sharing the program")));
    }

    void newOpenAndSaveAs()
    {
        makeScreens(m_folder);
        auto w = m_folder.open();
        doc::Project& project = w->workspace().project();
        // Selects Hall's screen node, not one of its programs.
        QVERIFY(w->selectPath(QStringLiteral("1")));

        // Save As onto an existing file: asked, and a no keeps both as they were.
        const fs::path existing = m_folder.root / "existing.pj";
        std::ofstream(existing) << "{}";
        // Returns existing without showing a chooser, for every call including the later Open.
        w->setFileChooser([&](bool, const QString&) { return QString::fromStdString(existing.string()); });
        // Answering no refuses the replace: existing keeps "{}" and Hall stays on KVLED2.pj.
        m_folder.answer = [](const QString&) { return false; };
        w->action(Command::SaveProgramFileAs)->trigger();
        QVERIFY(m_folder.asked.last().contains(QStringLiteral("Replace it?")));
        QCOMPARE(fileText(existing), std::string("{}"));
        QCOMPARE(project.programDocumentPath(1).filename().string(), std::string("KVLED2.pj"));
        m_folder.answer = [](const QString&) { return true; };
        // fs::equivalent compares the files themselves, not the path text.
        w->action(Command::SaveProgramFileAs)->trigger();
        QVERIFY(fs::equivalent(project.programDocumentPath(1), existing));

        // Open of a document made for a larger panel onto Small: refused.
        QVERIFY(w->selectPath(QStringLiteral("4")));
        // existing now holds Hall's document, made for the 128-wide panel; opening it on the
        // 64-wide Small is refused, and Small keeps KVLED5.pj.
        w->action(Command::OpenProgramFile)->trigger();
        QVERIFY(m_folder.asked.last().startsWith(QStringLiteral("The file is larger than the screen")));
        QCOMPARE(project.programDocumentPath(4).filename().string(), std::string("KVLED5.pj"));

        // New on Hall: one program, after the question naming it.
        QVERIFY(w->selectPath(QStringLiteral("1")));
        // After the question, Hall has a single new program and returns to KVLED2.pj, while
        // existing keeps the older "Hall news" content.
        w->action(Command::NewProgramFile)->trigger();
        QVERIFY(m_folder.asked.contains(QStringLiteral("Create a completely new program for Hall?")));
        QCOMPARE(project.programs(1)->size(), size_t(1));
        QCOMPARE(project.programDocumentPath(1).filename().string(), std::string("KVLED2.pj"));
        QCOMPARE(fileText(existing).find("Hall news") != std::string::npos, true); // the old file is left alone
    }
};

// The language variables are set before QApplication is built, so the message texts compared above
// come out in English.
int main(int argc, char** argv)
{
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    QApplication app(argc, argv);
    // One EditorFolder serves every slot. Each test calls makeScreens, which wipes the folder, but
    // answer carries over from one test to the next.
    FilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "files_test.moc"
