// The main window's way into the Play window.
#include "editor/mainwindow.h"
#include "editor/playwindow.h"

#include "session/playback.h"

#include "document/json.h"
#include "i18n/translate.h"

namespace lv::editor {

PlayWindow* TFrm_Main::openPlayWindow()
{
    const int screen = currentScreen();
    if (screen < 0) {
        ask(qtr("Select a screen first."), false);
        return nullptr;
    }
    const doc::Json* programs = m_workspace.project().programs(screen);
    if (!programs) {
        ask(QString::fromStdString(formatText(lv::tr("The program document of screen %1 cannot be read: %2"),
                                              {std::to_string(screen),
                                               m_workspace.project().programDocumentProblem(screen)})),
            false);
        return nullptr;
    }
    const doc::Json& record = m_workspace.project().screens()[static_cast<size_t>(screen)];
    std::optional<int> program;
    QString title = QString::fromStdString(doc::readString(record, "Screen_name"));
    if (const int p = m_navigator.program(); p >= 0 && p < static_cast<int>(programs->size())) {
        program = p;
        title = QString::fromStdString(doc::readString((*programs)[static_cast<size_t>(p)], "Pro_name"));
    }
    // Playing leaves the program folder as it was: no copies of what the
    // builders made, which only a send leaves behind.
    compiler::CompileOptions options = m_workspace.compileOptions();
    options.dumpFolder.clear();
    session::PlayableShow playable = session::buildPlayableShow(record, *programs, program, options, screen);
    delete m_playWindow;
    m_playWindow = new PlayWindow(std::move(playable), title, this);
    m_playWindow->show();
    m_playWindow->raise();
    m_playWindow->activateWindow();
    return m_playWindow;
}

} // namespace lv::editor
