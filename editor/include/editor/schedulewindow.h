#pragma once

#include "session/scheduleview.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QDateEdit;
class QLabel;
class QScrollArea;
class QToolButton;

namespace lv::editor {

// The timeline of a screen's schedule: a row per program, bars where it
// plays, grey where the screen is off, the brightness along the top. What it
// draws is laid out once per schedule and size; painting only fills the
// rectangles kept.
class ScheduleTimeline : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleTimeline(QWidget* parent = nullptr);

    void setView(const session::ScheduleView* view);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What lies under a point: the row (-1 for the brightness strip, -2 for
    // nothing), the moment, and the sentence the pointer shows there.
    struct Hit {
        int row = -2;
        player::WallClock at{};
        QString text;
    };
    Hit hitAt(QPoint point) const;
    // The point in the middle of a row at a moment (for tests and pictures).
    QPoint pointOf(int row, player::WallClock at) const;
    // The bars laid out for a row, in widget coordinates.
    const std::vector<QRect>& bars(int row) const;
    const std::vector<QRect>& offRects() const { return m_off; }
    int paints() const { return m_paints; }

signals:
    void momentClicked(lv::player::WallClock at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layOut();
    int rowTop(int row) const;
    QRect trackRect() const; // the time axis across the rows

    const session::ScheduleView* m_view = nullptr;
    int m_nameWidth = 120;
    std::vector<std::vector<QRect>> m_bars;
    std::vector<QRect> m_off;
    std::vector<std::pair<QRect, QColor>> m_brightness;
    int m_nowX = -1;
    int m_paints = 0;
};

// "Schedule": what the selected screen plays at each hour of a day or a
// week, and why the rest does not; a click plays the screen from that moment.
class ScheduleWindow : public QDialog {
    Q_OBJECT
public:
    using Builder = std::function<session::ScheduleView(player::WallClock day, session::ScheduleRange range)>;
    ScheduleWindow(const QString& screenName, Builder builder, QWidget* parent = nullptr);

    // Shows the day or week holding `day`.
    void showRange(player::WallClock day, session::ScheduleRange range);
    // Builds the view again from the documents as they stand.
    void refresh();

    const session::ScheduleView& view() const { return m_view; }
    ScheduleTimeline* timeline() const { return m_timeline; }
    QLabel* notes() const { return m_notes; }
    QLabel* settingsFlag() const { return m_flag; }

signals:
    void playRequested(lv::player::WallClock at);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void step(int direction);

    QString m_screenName;
    Builder m_builder;
    session::ScheduleView m_view;
    player::WallClock m_day{};
    session::ScheduleRange m_range = session::ScheduleRange::Day;
    QToolButton* m_dayButton;
    QToolButton* m_weekButton;
    QToolButton* m_previous;
    QToolButton* m_today;
    QToolButton* m_next;
    QDateEdit* m_date;
    QLabel* m_hint;
    QLabel* m_flag;
    QLabel* m_legendPlays;
    QLabel* m_legendOff;
    QLabel* m_legendBright;
    ScheduleTimeline* m_timeline;
    QScrollArea* m_scroll;
    QLabel* m_notes;
    bool m_updatingDate = false;
};

} // namespace lv::editor
