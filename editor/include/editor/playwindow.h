#pragma once

#include "session/playback.h"

#include "player/frame.h"
#include "player/ledcanvas.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace lv::editor {

// Where the Play window draws the LEDs: it paints only when asked, and is
// asked only when the LEDs changed.
class LedView : public QWidget {
    Q_OBJECT
public:
    explicit LedView(QWidget* parent = nullptr);
    player::LedCanvas& canvas() { return m_canvas; }
    QSize sizeHint() const override;
    int paints() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    player::LedCanvas m_canvas;
    int m_paints = 0;
};

// "Play": a program, or the whole screen, as the controller will play it
// after a send, at true speed or faster, with pause, next page and restart,
// and a line saying what is on. It shows the player's frames of the compiled
// files and nothing else; its clock is the session's.
class PlayWindow : public QDialog {
    Q_OBJECT
public:
    // `title` names what plays (a program, or the screen).
    PlayWindow(session::PlayableShow playable, const QString& title, QWidget* parent = nullptr);

    // The clock the window reads, in milliseconds (a steady clock unless a
    // test sets another). Setting it starts the show again at its reading.
    using Clock = std::function<std::int64_t()>;
    void setClock(Clock clock);

    // What the buttons do.
    void togglePause();
    void stepToNextPage();
    void setSpeed(int speed);
    void restart();
    // Moves to a moment of the show (seconds from its start).
    void seekTo(std::int64_t positionMs);

    // Reads the clock and shows the frame at its moment: the timer's work,
    // callable by tests.
    void tick();

    const player::Frame& frame() const { return m_frame; }
    const player::Show& played() const { return m_playable.show; }
    const session::PlayableShow& playing() const { return m_playable; }
    const session::PlayClock& clock() const { return m_clock; }
    std::int64_t position() const { return m_clock.position(now()); }
    LedView* view() const { return m_view; }
    QLabel* playingLine() const { return m_line; }
    bool playable() const { return m_playable.outcome == session::PlayableShow::Outcome::Plays; }
    QToolButton* pauseButton() const { return m_pause; }
    // How often the view was asked to paint again (only when its LEDs changed).
    int repaintsAsked() const { return m_repaintsAsked; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void retranslate();
    std::int64_t now() const;
    void showFrame(bool force);

    session::PlayableShow m_playable;
    QString m_title;
    Clock m_now;
    session::PlayClock m_clock;
    player::Frame m_frame;
    std::string m_lineText;
    int m_repaintsAsked = 0;
    int m_shownLevel = 15; // the brightness the canvas shows, 0-15
    QTimer m_timer;
    LedView* m_view;
    QLabel* m_line;
    QLabel* m_notes;
    QToolButton* m_pause;
    QToolButton* m_step;
    QToolButton* m_restart;
    QToolButton* m_speeds[3];
    QButtonGroup* m_speedGroup;
};

} // namespace lv::editor
