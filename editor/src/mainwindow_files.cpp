// The main window's shared-program commands and the program-file commands of
// the File menu, the toolbar and the tree's context menu. The rules are
// doc::shareProgram and its neighbours and doc::newProgramFile and its
// neighbours; here the operator is asked and the tree follows.
#include "editor/mainwindow.h"

#include "editor/editordocument.h"
#include "editor/programpage.h"
#include "editor/screentreemodel.h"
#include "editor/sharedialog.h"

#include "document/programfiles.h"
#include "document/sharing.h"
#include "i18n/translate.h"
#include "session/sharing.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTreeView>
#include <QUndoStack>

#include <algorithm>

namespace lv::editor {

namespace {

using Kind = doc::TreeNode::Kind;

// Messages from the document and session layers come as std::string; this turns them into the
// QString that ask() shows.
QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// Runs a modal file dialog limited to .pj files and returns the chosen path, or an empty string
// when the operator cancels or no file is selected.
QString chooseProgramFile(QWidget* parent, bool save, const QString& proposed)
{
    const QString filter = qtr("Project Files (*.pj)");
    QFileDialog dialog(parent, save ? qtr("Program file Save As") : qtr("Open Program file"), proposed, filter);
    // A name typed without a suffix gets .pj, so "news" becomes "news.pj".
    dialog.setDefaultSuffix(QStringLiteral("pj"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save As may name a file that does not exist yet, while Open accepts only an existing one.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Replacing a file is asked by the window, which knows whose it is.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // For Save As the proposed path also fills the name field, so the dialog starts from the
    // screen's current document; for Open it only sets the starting folder.
    if (save && !proposed.isEmpty())
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Brings the editor up to date after a change that touched several screens. It refreshes each
// listed screen's subtree, forgets the navigator's position, then selects the focus node or the
// nearest one that still exists and lets TreeClick show it.
void TFrm_Main::afterScreensChanged(const std::vector<int>& screens, const session::NodeRef& focus)
{
    // These changes span documents: a step whose program they changed finds
    // its program not as it left it and goes when it comes to be undone;
    // the steps of other programs and screens stay.
    m_document->screenListChanged();
    // The flag is raised while the tree is rebuilt and then set back to its earlier value rather
    // than cleared, so a call made while it was already set leaves it set.
    const bool wasInClick = m_inClick;
    m_inClick = true;
    for (int screen : screens)
        if (screen >= 0 && screen < m_workspace.project().screenCount()) {
            m_model->refreshScreen(screen);
            m_tree->expandRecursively(GetScreenNode(screen));
        }
    m_inClick = wasInClick;
    // With nothing recorded as shown, the TreeClick below starts from no shown screen or program.
    m_navigator.clear();
    m_shownScreen = m_shownProgram = -1;
    QModelIndex target = m_model->indexOf(focus);
    // When the focused program no longer exists, the one before it is tried: a focus on program 3
    // tries program 2, and std::max keeps a focus on program 0 at 0.
    if (!target.isValid() && focus.program >= 0)
        target = m_model->indexOf({Kind::Program, focus.screen, std::max(0, focus.program - 1), -1, 0});
    // If that fails too, for example because the screen has no programs left, the screen node
    // itself is selected.
    if (!target.isValid())
        target = GetScreenNode(focus.screen);
    selectIndexQuietly(target);
    TreeClick();
}

// ---- Shared programs ----

void TFrm_Main::refreshSharedCopies(int screen, int program)
{
    // Only a shared program has copies under other screens; an unshared program, an unreadable
    // list or an out-of-range index refreshes nothing.
    const doc::Json* programs = m_workspace.project().programs(screen);
    if (!programs || program < 0 || program >= static_cast<int>(programs->size())
        || !doc::isSharedProgram((*programs)[static_cast<size_t>(program)]))
        return;
    // The screen passed in is skipped, so only the other holders' texts are refreshed here.
    for (int other : doc::sharedScreens(m_workspace.project(), screen, program))
        if (other != screen)
            m_model->refreshTexts(other);
}

// Shares the navigator's program with screens the operator picks. It checks for a refusal, may
// send the operator to rename the program first, then calls doc::shareProgram and refreshes the
// source and the chosen screens.
void TFrm_Main::ShareSelectedProgram()
{
    const int screen = m_navigator.screen(), program = m_navigator.program();
    const doc::Json* programs = screen >= 0 ? m_workspace.project().programs(screen) : nullptr;
    if (!programs || program < 0 || program >= static_cast<int>(programs->size()))
        return;
    const doc::Json& record = (*programs)[static_cast<size_t>(program)];
    // A non-empty refusal text means the program cannot be shared, and that text is what the
    // operator sees.
    if (const std::string refusal = session::shareRefusal(record); !refusal.empty()) {
        ask(fromStd(refusal), false);
        return;
    }
    // If the operator agrees, the program is selected and its name field gets focus with its text
    // selected, and sharing stops so it can be started again after renaming; if the operator
    // declines, sharing goes on under the default name.
    if (session::hasDefaultProgramName(record)
        && ask(qtr("Before the program were shared, we recommend that you modify the name of the program name for "
                   "the eye-catching."),
               true)) {
        m_tree->setCurrentIndex(m_model->indexOf({Kind::Program, screen, program, -1, 0}));
        TreeClick();
        m_programPage->nameEdit()->setFocus(Qt::OtherFocusReason);
        m_programPage->nameEdit()->selectAll();
        return;
    }
    ShareScreensDialog dialog(m_workspace.project(), screen, fromStd(doc::readString(record, "Pro_name")), this);
    m_runDialog(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    const std::vector<int> chosen = dialog.chosenScreens();
    if (Status shared = doc::shareProgram(m_workspace.project(), screen, program, chosen); !shared) {
        ask(fromStd(shared.error()), false);
        return;
    }
    // The source screen is added so that its own node is refreshed as well.
    std::vector<int> changed = chosen;
    changed.push_back(screen);
    afterScreensChanged(changed, {Kind::Program, screen, program, -1, 0});
}

void TFrm_Main::UnshareSelectedProgram()
{
    const int screen = m_navigator.screen(), program = m_navigator.program();
    if (screen < 0 || program < 0)
        return;
    doc::Project& project = m_workspace.project();
    // The list is read before unsharing, while the links still exist, so the refresh below reaches
    // every screen that loses its copy; the naming loop starts at the second entry.
    const std::vector<int> screens = doc::sharedScreens(project, screen, program);
    // With one entry or none, no other screen loses a copy and no question is asked.
    if (screens.size() > 1) {
        QStringList names;
        for (size_t i = 1; i < screens.size(); ++i)
            names << fromStd(doc::readString(project.screens()[static_cast<size_t>(screens[i])], "Screen_name"));
        if (!ask(qtr("The program stays here as a normal program and is deleted from these screens: %1. Continue?")
                     .arg(names.join(QStringLiteral(", "))),
                 true))
            return;
    }
    if (Status done = doc::unshareProgram(project, screen, program); !done) {
        ask(fromStd(done.error()), false);
        return;
    }
    afterScreensChanged(screens, {Kind::Program, screen, program, -1, 0});
}

void TFrm_Main::DeleteSelectedSharedProgram()
{
    const int screen = m_navigator.screen(), program = m_navigator.program();
    if (screen < 0 || program < 0)
        return;
    if (!ask(qtr("Continue to delete this shared program?"), true))
        return;
    doc::Project& project = m_workspace.project();
    // Read before deleting, for the same reason as when unsharing: afterwards the links are gone.
    const std::vector<int> screens = doc::sharedScreens(project, screen, program);
    if (Status done = doc::deleteSharedProgram(project, screen, program); !done) {
        ask(fromStd(done.error()), false);
        return;
    }
    // The node that followed the deleted one, else the one before it.
    const int count = project.programs(screen) ? static_cast<int>(project.programs(screen)->size()) : 0;
    // Example: with programs 0 to 4, deleting 2 leaves four and the focus stays on 2; deleting 4
    // leaves four and the focus moves to 3. An emptied list gives -1, which afterScreensChanged
    // cannot find, so it selects the screen node.
    afterScreensChanged(screens, {Kind::Program, screen, std::min(program, count - 1), -1, 0});
}

// ---- Program files ----

void TFrm_Main::NewProgramFile()
{
    // A negative result means no screen is selected, and the command does nothing.
    const int screen = currentScreen();
    if (screen < 0)
        return;
    doc::Project& project = m_workspace.project();
    if (!ask(qtr("Continue to create full new program for %1 ?")
                 .arg(fromStd(doc::readString(project.screens()[static_cast<size_t>(screen)], "Screen_name"))),
             true))
        return;
    if (Status done = doc::newProgramFile(project, screen); !done) {
        ask(fromStd(done.error()), false);
        return;
    }
    // On success the tree shows program 0 of the screen.
    afterScreensChanged({screen}, {Kind::Program, screen, 0, -1, 0});
}

void TFrm_Main::OpenProgramFile()
{
    const int screen = currentScreen();
    if (screen < 0)
        return;
    doc::Project& project = m_workspace.project();
    // The dialog starts in the project list folder. A cancelled dialog, or a path that no longer
    // exists, ends the command quietly.
    const QString file = m_chooseFile(false, QString::fromStdString(project.folder().projectList.string()));
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    const Result<doc::OpenedProgramFile> opened = doc::openProgramFile(project, screen, file.toStdString());
    if (!opened) {
        ask(fromStd(opened.error()), false);
        return;
    }
    afterScreensChanged({screen}, {Kind::Program, screen, 0, -1, 0});
    // copied means the chosen file already belonged to another screen, so this screen got a copy;
    // the operator is shown both paths after the tree has been refreshed.
    if (opened->copied)
        ask(qtr("Another screen uses %1, so this screen uses a copy of it: %2")
                .arg(file, QString::fromStdString(opened->file.string())),
            false);
}

void TFrm_Main::SaveProgramFileAs()
{
    const int screen = currentScreen();
    if (screen < 0)
        return;
    doc::Project& project = m_workspace.project();
    // The proposed name is the screen's current program document path.
    const QString file = m_chooseFile(true, QString::fromStdString(project.programDocumentPath(screen).string()));
    if (file.isEmpty())
        return;
    bool overwrite = false;
    // Only an existing file asks whether to replace it. The other targets pass on with overwrite
    // false, and saveProgramFileAs decides about them.
    switch (doc::classifyProgramFile(project, screen, file.toStdString())) {
    case doc::ProgramFileTarget::Exists:
        if (!ask(qtr("%1 exists already. Replace it?").arg(file), true))
            return;
        overwrite = true;
        break;
    case doc::ProgramFileTarget::OtherScreens:
    case doc::ProgramFileTarget::ScreensOwn:
    case doc::ProgramFileTarget::Free:
        break; // another screen's document is refused with its message
    }
    if (Status done = doc::saveProgramFileAs(project, screen, file.toStdString(), overwrite); !done) {
        ask(fromStd(done.error()), false);
        return;
    }
    // No screen subtree is refreshed here; only TreeClick runs again for the current selection.
    TreeClick();
}

} // namespace lv::editor
