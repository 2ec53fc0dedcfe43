// The main window's way into the Play and Schedule windows.
#include "editor/mainwindow.h"
#include "editor/playwindow.h"
#include "editor/schedulewindow.h"

#include "session/playback.h"
#include "session/scheduleview.h"

#include "document/json.h"
#include "i18n/translate.h"

namespace lv::editor {

namespace {

// The screen's program list, or the reason it cannot be read (said to the operator).
const doc::Json* readablePrograms(session::Workspace& workspace, int screen, QString& problem)
{
    // A negative screen means none is selected, and it is refused before any project lookup.
    // problem is written only on failure, so callers must test the returned pointer.
    if (screen < 0) {
        problem = qtr("Select a screen first.");
        return nullptr;
    }
    const doc::Json* programs = workspace.project().programs(screen);
    if (!programs)
        problem = QString::fromStdString(formatText(lv::tr("The program document of screen %1 cannot be read: %2"),
                                                    {std::to_string(screen),
                                                     workspace.project().programDocumentProblem(screen)}));
    return programs;
}

} // namespace

// Plays the current screen, or only the navigator's program when one within range is selected, and
// titles the window after whatever is played.
PlayWindow* TFrm_Main::openPlayWindow()
{
    const int screen = currentScreen();
    QString problem;
    const doc::Json* programs = readablePrograms(m_workspace, screen, problem);
    if (!programs) {
        ask(problem, false);
        return nullptr;
    }
    const doc::Json& record = m_workspace.project().screens()[static_cast<size_t>(screen)];
    std::optional<int> program;
    QString title = QString::fromStdString(doc::readString(record, "Screen_name"));
    // A stale program index, for example 5 when the list holds 3, plays the whole screen instead.
    if (const int p = m_navigator.program(); p >= 0 && p < static_cast<int>(programs->size())) {
        program = p;
        title = QString::fromStdString(doc::readString((*programs)[static_cast<size_t>(p)], "Pro_name"));
    }
    // Playing leaves the program folder as it was: no copies of what the
    // builders made, which only a send leaves behind.
    compiler::CompileOptions options = m_workspace.compileOptions();
    options.dumpFolder.clear();
    session::PlayableShow playable = session::buildPlayableShow(record, *programs, program, options, screen);
    // m_playWindow holds a single play window, so the old one is destroyed before the new one is
    // made; deleting the null pointer on the first call does nothing.
    delete m_playWindow;
    m_playWindow = new PlayWindow(std::move(playable), title, this);
    m_playWindow->show();
    m_playWindow->raise();
    m_playWindow->activateWindow();
    return m_playWindow;
}

// Plays the whole screen, with no single program, from a given wall-clock time and with the given
// screen control, as the schedule window asks.
PlayWindow* TFrm_Main::openPlayWindowAt(int screen, player::WallClock at, const player::ScreenControl& control)
{
    QString problem;
    const doc::Json* programs = readablePrograms(m_workspace, screen, problem);
    if (!programs) {
        ask(problem, false);
        return nullptr;
    }
    const doc::Json& record = m_workspace.project().screens()[static_cast<size_t>(screen)];
    compiler::CompileOptions options = m_workspace.compileOptions();
    options.dumpFolder.clear();
    session::PlayableShow playable = session::buildPlayableShow(record, *programs, std::nullopt, options, screen);
    // The start time and control replace whatever buildPlayableShow put there.
    playable.clockStart = at;
    playable.control = control;
    delete m_playWindow;
    m_playWindow = new PlayWindow(std::move(playable), QString::fromStdString(doc::readString(record, "Screen_name")),
                                  this);
    m_playWindow->show();
    m_playWindow->raise();
    m_playWindow->activateWindow();
    return m_playWindow;
}

ScheduleWindow* TFrm_Main::openScheduleWindow()
{
    const int screen = currentScreen();
    QString problem;
    // Only checks that the program list can be read; the window builds each view itself later,
    // through the callback.
    if (!readablePrograms(m_workspace, screen, problem)) {
        ask(problem, false);
        return nullptr;
    }
    const doc::Json& record = m_workspace.project().screens()[static_cast<size_t>(screen)];
    // The screen is kept by its Screen_src: the window follows it if the list changes under it.
    const std::string src = doc::readString(record, "Screen_src");
    delete m_scheduleWindow;
    m_scheduleWindow = new ScheduleWindow(
        QString::fromStdString(doc::readString(record, "Screen_name")),
        [this, src](player::WallClock day, session::ScheduleRange range) {
            // Each request builds a fresh view from the workspace for the day and range asked.
            return session::buildScheduleView(m_workspace, m_workspace.project().findScreenIndex(src), day, range);
        },
        this);
    // A play request from the schedule opens a play window at that moment, using the control of
    // the schedule window's current view.
    connect(m_scheduleWindow, &ScheduleWindow::playRequested, this, [this, src](player::WallClock at) {
        openPlayWindowAt(m_workspace.project().findScreenIndex(src), at, m_scheduleWindow->view().control);
    });
    m_scheduleWindow->show();
    m_scheduleWindow->raise();
    m_scheduleWindow->activateWindow();
    return m_scheduleWindow;
}

} // namespace lv::editor
