/*
 * Plays a compiled show in a dialog. A QTimer fires every kFrameMs and calls showFrame, which
 * reads the play position from a session::PlayClock at the time m_now gives. It draws the frame
 * for that position, or for clockStart plus the position, and passes the LEDs to LedView and a
 * description to the line label. Pause, next page, restart and the speed buttons each change
 * m_clock at now() and then call showFrame, so the view follows at once. The timer runs only while
 * the dialog is shown, and retranslate rebuilds every text and the notes list when the language
 * changes.
 */
#include "editor/playwindow.h"

#include "session/playdescription.h"
#include "session/scheduleview.h"

#include "i18n/translate.h"

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace lv::editor {

namespace {

// The factors of the three speed buttons, in button order; each value is also that button's id in
// m_speedGroup, so the third button hands setSpeed 16.
constexpr int kSpeeds[3] = {1, 4, 16};
// 60 frames a second: the quickest a move steps (every 20 ms) is never late
// by more than a frame.
constexpr int kFrameMs = 16;

} // namespace

LedView::LedView(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers the whole area itself, black fill and then canvas, so Qt need not clear it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // An LED picture never mirrors, whatever the interface's direction.
    setLayoutDirection(Qt::LeftToRight);
    setMinimumSize(160, 40);
}

// Picks a whole-pixel pitch per LED; for a 64x16 plane, min(960/64, 480/16) = min(15, 30) = 15 is
// clamped to 8, giving 512x128. A zero-sized plane counts as 1x1, so the divisions stay defined.
QSize LedView::sizeHint() const
{
    const player::Plane& leds = m_canvas.leds();
    const int w = std::max(leds.width, 1), h = std::max(leds.height, 1);
    // As large as whole pixels per LED allow within a comfortable window.
    const int pitch = std::clamp(std::min(960 / w, 480 / h), 1, 8);
    return {w * pitch, h * pitch};
}

void LedView::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Whatever the canvas leaves unpainted stays black from the fill above.
    m_canvas.paint(painter, rect());
}

PlayWindow::PlayWindow(session::PlayableShow playable, const QString& title, QWidget* parent)
    : QDialog(parent)
    , m_playable(std::move(playable))
    , m_title(title)
{
    // Closing only hides the dialog, so whoever holds it can show it again or delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The show and its play controls run left to right like the screen and its
    // time, in a right-to-left interface too.
    setLayoutDirection(Qt::LeftToRight);
    // The default time source is milliseconds since construction. The timer is shared with the
    // lambda so it lives as long as m_now does; setClock can replace it.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_now = [started] { return started->elapsed(); };

    auto* layout = new QVBoxLayout(this);
    m_view = new LedView(this);
    m_view->canvas().setScreen(m_playable.show.screen);
    layout->addWidget(m_view, 1);

    auto* buttons = new QHBoxLayout;
    // Each call makes a text-only tool button and appends it to the row, so buttons appear in call
    // order.
    const auto button = [this, buttons] {
        auto* b = new QToolButton(this);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
        return b;
    };
    m_pause = button();
    m_pause->setCheckable(true);
    m_step = button();
    m_restart = button();
    buttons->addSpacing(12);
    m_speedGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_speeds[i] = button();
        m_speeds[i]->setCheckable(true);
        // The id is the speed factor itself, so idClicked passes it straight to setSpeed.
        m_speedGroup->addButton(m_speeds[i], kSpeeds[i]);
    }
    m_speeds[0]->setChecked(true);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_line = new QLabel(this);
    m_line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_line->setWordWrap(true);
    layout->addWidget(m_line);
    m_notes = new QLabel(this);
    m_notes->setWordWrap(true);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_notes);

    connect(m_pause, &QToolButton::clicked, this, [this] { togglePause(); });
    connect(m_step, &QToolButton::clicked, this, [this] { stepToNextPage(); });
    connect(m_restart, &QToolButton::clicked, this, [this] { restart(); });
    connect(m_speedGroup, &QButtonGroup::idClicked, this, [this](int speed) { setSpeed(speed); });

    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });

    // With a show that cannot play every control stays disabled, showFrame returns at once and
    // retranslate puts the error in the line.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pause, m_step, m_restart, m_speeds[0], m_speeds[1], m_speeds[2]})
        w->setEnabled(this->playable());
    // On the controller's clock the next page may belong to another program's turn.
    if (m_playable.clockStart)
        m_step->setEnabled(false);
    // The play clock is anchored at the instant now() gives here, after the time source is set.
    m_clock = session::PlayClock(now());
    retranslate();
    // Forced, so the first picture and line are set even if nothing reads as changed.
    showFrame(true);
}

// Swaps the time source and starts over on it. The old PlayClock's times came from the previous
// source, so a new one is anchored at the new now(). The buttons are reset to unpaused and x1, and
// the frame is redrawn with force.
void PlayWindow::setClock(Clock clock)
{
    m_now = std::move(clock);
    m_clock = session::PlayClock(now());
    m_pause->setChecked(false);
    m_speeds[0]->setChecked(true);
    showFrame(true);
}

std::int64_t PlayWindow::now() const
{
    return m_now();
}

void PlayWindow::togglePause()
{
    // Both calls take now(), so the position freezes or continues from this instant. The button is
    // then set from the clock rather than toggled, so it always shows the clock's real state.
    if (m_clock.paused())
        m_clock.resume(now());
    else
        m_clock.pause(now());
    m_pause->setChecked(m_clock.paused());
    showFrame(false);
}

// The time is read once, so the position and the seek use the same instant; the target is where
// the next page after that position begins.
void PlayWindow::stepToNextPage()
{
    const std::int64_t at = now();
    const std::int64_t position = m_clock.position(at);
    m_clock.seek(session::nextPageAt(m_playable.show, position), at);
    showFrame(false);
}

void PlayWindow::setSpeed(int speed)
{
    // The buttons are checked from m_clock.speed() rather than from the argument, so they show the
    // speed the clock actually keeps.
    m_clock.setSpeed(speed, now());
    for (int i = 0; i < 3; ++i)
        m_speeds[i]->setChecked(kSpeeds[i] == m_clock.speed());
    showFrame(false);
}

void PlayWindow::restart()
{
    // The buttons are reset to unpaused and x1 to match the restarted clock.
    m_clock.restart(now());
    m_pause->setChecked(false);
    m_speeds[0]->setChecked(true);
    showFrame(false);
}

// Moves the clock to positionMs as of the current instant and redraws.
void PlayWindow::seekTo(std::int64_t positionMs)
{
    m_clock.seek(positionMs, now());
    showFrame(false);
}

// Ticks never force; showFrame skips the repaint and the label update when nothing changed.
void PlayWindow::tick()
{
    showFrame(false);
}

// Draws the frame at the clock's current position and updates the view and the line. force
// repaints and resets the label even when the LEDs and text are the same; without it, a tick that
// changes nothing costs no repaint.
void PlayWindow::showFrame(bool force)
{
    // Not playable: the line keeps the error text that retranslate put there.
    if (!playable())
        return;
    // With a clock start, the frame is the one for that absolute moment plus the position, drawn
    // with the control data. Otherwise the show is drawn at its own position from zero.
    const std::chrono::milliseconds position(m_clock.position(now()));
    if (m_playable.clockStart)
        player::drawFrameAtClock(m_playable.show, m_playable.control, *m_playable.clockStart + position, {}, m_frame);
    else
        player::drawFrameAt(m_playable.show, position, {}, m_frame);
    // On the clock the LEDs are shown as bright as the screen is then, as kvsim draws them.
    if (const int level = m_frame.screenOn ? m_frame.brightness : 15; m_playable.clockStart && level != m_shownLevel) {
        // Levels 0 to 15 map to (level + 1) / 16: 15 is full and 0 is 1/16, and a screen that is
        // off counts as 15. Only a change of level touches the canvas, and it forces a repaint
        // because the same LEDs now look different.
        m_shownLevel = level;
        m_view->canvas().setBrightness((level + 1) / 16.0);
        force = true;
    }
    // A true result from setLeds, or force, asks for a repaint. update only schedules it, and
    // m_repaintsAsked counts each request.
    if (m_view->canvas().setLeds(m_frame.leds) || force) {
        ++m_repaintsAsked;
        m_view->update();
    }
    // The line changes every tenth of a second at most; the label is set only then.
    std::string line = session::describeFrame(m_frame);
    // A negative program, or an index past the name list, keeps the bare description.
    if (m_frame.program >= 0 && static_cast<std::size_t>(m_frame.program) < m_playable.programNames.size())
        line = formatText(lv::tr("Program \"%1\": %2"),
                          {m_playable.programNames[static_cast<std::size_t>(m_frame.program)], line});
    // On the clock the line also carries the moment, whether the screen is on and its brightness.
    if (m_playable.clockStart) {
        // The clock's moment to the minute, so that the line changes no more often than before.
        const auto at = std::chrono::floor<std::chrono::minutes>(*m_playable.clockStart + position);
        line = session::clockedPlayLine(at, m_frame.screenOn, m_frame.brightness, line);
    }
    // The label is set only on a change or when forced, so the frequent ticks do not keep
    // resetting it.
    if (line != m_lineText || force) {
        m_lineText = std::move(line);
        m_line->setText(QString::fromStdString(m_lineText));
    }
}

// Rebuilds every text in the current language. The title includes the start moment when there is a
// clock start. The notes come from the playable's warnings and then the show's problems, one per
// line, and are hidden when there are none.
void PlayWindow::retranslate()
{
    if (m_playable.clockStart)
        setWindowTitle(qtr("Play: %1 from %2")
                           .arg(m_title, QString::fromStdString(session::momentText(*m_playable.clockStart))));
    else
        setWindowTitle(qtr("Play: %1").arg(m_title));
    m_pause->setText(qtr("Pause"));
    m_step->setText(qtr("Next page"));
    m_restart->setText(qtr("Restart"));
    m_speeds[0]->setText(qtr("Speed x1"));
    m_speeds[1]->setText(qtr("Fast x4"));
    m_speeds[2]->setText(qtr("Fast x16"));
    m_pause->setToolTip(qtr("Stops the show at this moment; press again to go on."));
    m_step->setToolTip(qtr("Goes to the moment the next page begins."));
    m_restart->setToolTip(m_playable.clockStart ? qtr("Plays from the chosen moment again, at true speed.")
                                                : qtr("Plays from the start again, at true speed."));
    QStringList notes;
    for (const std::string& w : m_playable.warnings)
        notes << QString::fromStdString(w);
    for (const player::Problem& p : m_playable.show.problems)
        notes << QString::fromStdString(session::playerProblemText(p));
    m_notes->setText(notes.join(QLatin1Char('\n')));
    m_notes->setVisible(!notes.isEmpty());
    if (!playable()) {
        m_line->setText(QString::fromStdString(m_playable.error));
    } else {
        // Clearing the remembered text makes showFrame set the line again, so it is rebuilt in the
        // new language even if its text is unchanged.
        m_lineText.clear();
        showFrame(false);
    }
}

void PlayWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void PlayWindow::showEvent(QShowEvent* event)
{
    // The timer runs only while the window is shown, and never for a show that cannot play.
    if (playable())
        m_timer.start();
    QDialog::showEvent(event);
}

void PlayWindow::hideEvent(QHideEvent* event)
{
    // Stopping the timer only stops redraws; the play clock is not paused by hiding.
    m_timer.stop();
    QDialog::hideEvent(event);
}

} // namespace lv::editor
