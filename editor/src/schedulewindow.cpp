/*
 * Draws a screen's schedule as a timeline and wraps it in a dialog for choosing a day or a week.
 * ScheduleWindow asks its Builder for a ScheduleView covering the chosen day and range, keeps that
 * view in m_view, and gives the timeline a pointer to it. The timeline turns the view's spans into
 * cached pixel rectangles in layOut, which runs again on every new view, resize, font change or
 * language change. paintEvent only draws those caches. Pointing at the timeline maps pixels back
 * to moments through hitAt for tooltips, and a left click emits the moment, which the window
 * forwards as playRequested.
 */
#include "editor/schedulewindow.h"

#include "i18n/translate.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lv::editor {

namespace {

using namespace std::chrono;

// Vertical geometry shared by layOut, paintEvent, hitAt and pointOf: each program row is 26 pixels
// high, and the brightness strip ends 6 pixels above the first row.
constexpr int kRowHeight = 26;
constexpr int kStripHeight = 14; // the brightness strip
constexpr int kGap = 6;

// kOff carries alpha 110 for the hatching. kNever colours both the warning names and the
// current-time line.
const QColor kPlays(58, 123, 213);
const QColor kOff(150, 150, 150, 110);
const QColor kNever(196, 43, 28);

// Dim to bright: the level as the strip shows it, a warm light growing.
QColor levelColour(int level)
{
    // Levels outside 0..15 are clamped. Saturation runs from 90 to 240 and value from 70 to 250,
    // so level 0 gives HSV (45, 90, 70) and level 15 gives (45, 240, 250), both inside QColor's
    // 0..255 range.
    const int l = std::clamp(level, 0, 15);
    return QColor::fromHsv(45, 90 + l * 10, 70 + l * 12);
}

// The date's year, month and day become a local_days value with no time zone applied. Its count
// since the epoch becomes the WallClock, giving that day's midnight.
player::WallClock wallClockOf(const QDate& date)
{
    const local_days midnight{year(date.year()) / month(static_cast<unsigned>(date.month())) /
                              static_cast<unsigned>(date.day())};
    return player::WallClock(midnight.time_since_epoch());
}

QDate dateOf(player::WallClock at)
{
    // Flooring to days drops the time of day, so any moment maps to its own calendar date, the
    // reverse of wallClockOf.
    const year_month_day ymd(floor<days>(at));
    return QDate(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                 static_cast<int>(static_cast<unsigned>(ymd.day())));
}

} // namespace

// ---- The timeline ----

ScheduleTimeline::ScheduleTimeline(QWidget* parent) : QWidget(parent)
{
    // Mouse tracking delivers move events with no button held, which mouseMoveEvent needs for its
    // tooltips. The opaque-paint attribute holds because paintEvent fills the whole rect before
    // anything else.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
}

void ScheduleTimeline::setView(const session::ScheduleView* view)
{
    // Only the pointer is kept, so the view must stay alive and unchanged until the next setView,
    // because layOut, paintEvent and hitAt read it later. updateGeometry follows because the row
    // count drives the size hints.
    m_view = view;
    layOut();
    updateGeometry();
    update();
}

int ScheduleTimeline::rowTop(int row) const
{
    // Rows start below one line of tick labels (font height plus 6), the brightness strip and the
    // gap. With a 16-pixel font, row 0 starts at 16+6+14+6 = 42 and row 2 starts at 42+2*26 = 94.
    return fontMetrics().height() + 6 + kStripHeight + kGap + row * kRowHeight;
}

QRect ScheduleTimeline::trackRect() const
{
    const int rows = m_view ? static_cast<int>(m_view->rows.size()) : 0;
    // The track starts at the right edge of the name column and keeps a 12-pixel right margin, but
    // it is never narrower than 10 pixels. With no view its height is zero.
    return QRect(m_nameWidth, rowTop(0), std::max(width() - m_nameWidth - 12, 10), rows * kRowHeight);
}

QSize ScheduleTimeline::sizeHint() const
{
    const int rows = m_view ? static_cast<int>(m_view->rows.size()) : 0;
    // At least one row's height is reserved, so an empty view still has room for the axis. The
    // same applies to the minimum hint below, which allows only 240 pixels of track.
    return {m_nameWidth + 720, rowTop(std::max(rows, 1)) + 4};
}

QSize ScheduleTimeline::minimumSizeHint() const
{
    const int rows = m_view ? static_cast<int>(m_view->rows.size()) : 0;
    return {m_nameWidth + 240, rowTop(std::max(rows, 1)) + 4};
}

const std::vector<QRect>& ScheduleTimeline::bars(int row) const
{
    // Rows out of range get a shared empty list, so callers can ask about any row without checking
    // first.
    static const std::vector<QRect> none;
    return row >= 0 && row < static_cast<int>(m_bars.size()) ? m_bars[static_cast<std::size_t>(row)] : none;
}

void ScheduleTimeline::layOut()
{
    // Every cache is cleared first, so a missing or failed view leaves nothing to draw. An m_nowX
    // of -1 keeps the current-time line hidden.
    m_bars.clear();
    m_off.clear();
    m_brightness.clear();
    m_nowX = -1;
    if (!m_view || !m_view->ok)
        return;
    const QFontMetrics metrics = fontMetrics();
    int widest = 80;
    for (const session::ScheduleRow& row : m_view->rows)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(row.name)));
    // The name column fits the widest name plus 40 pixels and stays between 120 and 260 pixels
    // wide, because the widest value starts at 80.
    m_nameWidth = std::min(widest + 40, 260);

    // trackRect must be read after m_nameWidth is set, since the track starts where the names end.
    const QRect track = trackRect();
    const auto xOf = [&](player::WallClock t) {
        // On a 700-pixel track starting at x=200, a moment at fraction 0.25 lands at 200 +
        // lround(175) = 375.
        return track.left() + static_cast<int>(std::lround(m_view->fractionOf(t) * track.width()));
    };
    const int stripTop = rowTop(0) - kGap - kStripHeight;
    m_bars.resize(m_view->rows.size());
    for (const player::ScheduleSpan& span : m_view->spans) {
        // Each span is at least one pixel wide, so even a very short span stays visible.
        const int x0 = xOf(span.from), x1 = std::max(xOf(span.to), x0 + 1);
        // An off span hatches the full track height and puts a grey block in the brightness strip.
        // Off blocks are never merged.
        if (!span.screenOn) {
            m_off.push_back(QRect(x0, track.top(), x1 - x0, track.height()));
            m_brightness.emplace_back(QRect(x0, stripTop, x1 - x0, kStripHeight), QColor(120, 120, 120));
        } else {
            QColor level = levelColour(span.brightness);
            // A lit span extends the previous strip block when the colour matches and the block
            // reaches x0. setRight(x1-1) makes the block end just before x1, so spans at one level
            // draw as a single block.
            if (!m_brightness.empty() && m_brightness.back().second == level
                && m_brightness.back().first.right() + 1 >= x0)
                m_brightness.back().first.setRight(x1 - 1);
            else
                m_brightness.emplace_back(QRect(x0, stripTop, x1 - x0, kStripHeight), level);
        }
        for (std::size_t r = 0; r < m_view->rows.size(); ++r) {
            // A row gets a bar only for the spans in which the view says its program plays.
            if (!m_view->plays(static_cast<int>(r), span))
                continue;
            std::vector<QRect>& bars = m_bars[r];
            // Stretches that follow on are one bar.
            if (!bars.empty() && bars.back().right() + 1 >= x0)
                bars.back().setRight(x1 - 1);
            else
                bars.push_back(QRect(x0, rowTop(static_cast<int>(r)) + 5, x1 - x0, kRowHeight - 10));
        }
    }
    const player::WallClock now = session::wallClockNow();
    // The current-time line is shown only when now falls in the half-open range from..to.
    if (now >= m_view->from && now < m_view->to)
        m_nowX = xOf(now);
}

void ScheduleTimeline::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter p(this);
    const QPalette& pal = palette();
    // The background is filled before the view check, which keeps the opaque-paint promise even
    // when there is nothing to draw.
    p.fillRect(rect(), pal.color(QPalette::Base));
    if (!m_view || !m_view->ok)
        return;
    const QRect track = trackRect();
    const QFontMetrics metrics = fontMetrics();
    const int rows = static_cast<int>(m_view->rows.size());

    // Rows: alternate bands, names, and the flag of a program that can never play.
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (int r = 0; r < rows; ++r) {
        const session::ScheduleRow& row = m_view->rows[static_cast<std::size_t>(r)];
        const QRect band(0, rowTop(r), width(), kRowHeight);
        if (r % 2)
            p.fillRect(band, pal.color(QPalette::AlternateBase));
        QRect name(8, band.top(), m_nameWidth - 14, kRowHeight);
        // A row with a non-empty never reason gets the warning icon, a name shifted right by 20
        // pixels and the kNever colour. Otherwise, a row whose played value is negative gets the
        // disabled text colour.
        if (!row.never.empty()) {
            warning.paint(&p, QRect(name.left(), band.top() + (kRowHeight - 16) / 2, 16, 16));
            name.setLeft(name.left() + 20);
            p.setPen(kNever);
        } else {
            p.setPen(pal.color(row.played >= 0 ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        }
        p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(QString::fromStdString(row.name), Qt::ElideRight, name.width()));
    }

    // The time axis: lines at each tick, labels above the brightness strip.
    const int labelBottom = rowTop(0) - kGap - kStripHeight - 2;
    // Each tick draws a line down the track. A labelled tick also gets a bottom-aligned label in a
    // 200-pixel box, starting 3 pixels to the right of the line and ending 2 pixels above the
    // strip.
    for (const session::ScheduleView::Tick& tick : m_view->ticks()) {
        const int x = track.left() + static_cast<int>(std::lround(tick.fraction * track.width()));
        p.setPen(tick.major ? pal.color(QPalette::Mid) : pal.color(QPalette::Midlight));
        p.drawLine(x, rowTop(0), x, track.bottom());
        if (!tick.label.empty()) {
            p.setPen(pal.color(QPalette::Text));
            p.drawText(QRect(x + 3, 0, 200, labelBottom), Qt::AlignLeft | Qt::AlignBottom,
                       QString::fromStdString(tick.label));
        }
    }
    for (const auto& [r, colour] : m_brightness)
        p.fillRect(r, colour);
    p.setPen(pal.color(QPalette::Mid));
    // The strip's caption sits in the name column, vertically centred on the strip.
    p.drawText(QRect(8, rowTop(0) - kGap - kStripHeight - 2, m_nameWidth - 14, kStripHeight + 4),
               Qt::AlignVCenter | Qt::AlignLeft, qtr("Brightness"));

    // Where it plays, then the screen's off times over every row.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Bars are drawn before the off areas, so off times lie over the bars. A row with a negative
    // played value uses the palette's Mid colour instead of kPlays.
    for (int r = 0; r < rows; ++r) {
        p.setBrush(m_view->rows[static_cast<std::size_t>(r)].played >= 0 ? kPlays : pal.color(QPalette::Mid));
        for (const QRect& bar : m_bars[static_cast<std::size_t>(r)])
            p.drawRoundedRect(bar, 3, 3);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    // The off areas get two passes: a diagonal hatch, then a lighter wash of the same grey at
    // alpha 60.
    for (const QRect& off : m_off)
        p.fillRect(off, QBrush(kOff, Qt::BDiagPattern));
    for (const QRect& off : m_off)
        p.fillRect(off, QColor(kOff.red(), kOff.green(), kOff.blue(), 60));
    // The current-time line runs from the top of the strip to the bottom of the track.
    if (m_nowX >= 0) {
        p.setPen(QPen(kNever, 2));
        p.drawLine(m_nowX, rowTop(0) - kGap - kStripHeight, m_nowX, track.bottom());
    }
    p.setPen(pal.color(QPalette::Mid));
    p.setBrush(Qt::NoBrush);
    p.drawRect(track.adjusted(0, 0, -1, 0));
}

void ScheduleTimeline::resizeEvent(QResizeEvent* event)
{
    // The track width follows the widget's width, so every cached rectangle is recomputed on a
    // resize.
    layOut();
    QWidget::resizeEvent(event);
}

ScheduleTimeline::Hit ScheduleTimeline::hitAt(QPoint point) const
{
    // A point outside every region returns the Hit as default-constructed, with empty text.
    Hit hit;
    if (!m_view || !m_view->ok)
        return hit;
    const QRect track = trackRect();
    // To the left of the track, within the row band, a point names a row: the row index is the y
    // offset divided by 26. For example, 40 pixels below the track top gives row 1. The tooltip is
    // that row's name text, and no moment is set.
    if (point.x() < track.left() && point.y() >= track.top() && point.y() < track.top() + track.height()) {
        hit.text = QString::fromStdString(m_view->nameText((point.y() - track.top()) / kRowHeight));
        return hit;
    }
    if (point.x() < track.left() || point.x() > track.right())
        return hit;
    // The x offset becomes a fraction of the track width, with a width of zero guarded against,
    // and the view turns that fraction into a moment.
    hit.at = m_view->momentAt(static_cast<double>(point.x() - track.left()) / std::max(track.width(), 1));
    const int stripTop = rowTop(0) - kGap - kStripHeight;
    // The strip answers with row -1 and the brightness at that moment. A point in the gap between
    // the strip and the track gets a moment but no row and no text.
    if (point.y() >= stripTop && point.y() < stripTop + kStripHeight) {
        hit.row = -1;
        hit.text = QString::fromStdString(m_view->brightnessText(hit.at));
    } else if (point.y() >= track.top() && point.y() < track.top() + track.height()) {
        hit.row = (point.y() - track.top()) / kRowHeight;
        hit.text = QString::fromStdString(m_view->rowText(hit.row, hit.at));
    }
    return hit;
}

QPoint ScheduleTimeline::pointOf(int row, player::WallClock at) const
{
    const QRect track = trackRect();
    const double fraction = m_view ? m_view->fractionOf(at) : 0;
    // ceil rounds the pixel up, so the x returned is never to the left of the moment's exact
    // position. Row -1 gives the strip's vertical middle, and any other row gives its band's
    // middle.
    const int x = track.left() + static_cast<int>(std::ceil(fraction * track.width()));
    const int y = row < 0 ? rowTop(0) - kGap - kStripHeight / 2 : rowTop(row) + kRowHeight / 2;
    return {x, y};
}

void ScheduleTimeline::mouseMoveEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position().toPoint());
    // An empty hit hides any tooltip already showing, so an old text does not linger over empty
    // space.
    if (hit.text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), hit.text, this);
    QWidget::mouseMoveEvent(event);
}

bool ScheduleTimeline::event(QEvent* event)
{
    // ToolTip events are answered from hitAt and reported as handled, so the base QWidget tooltip
    // never shows.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        if (hit.text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hit.text, this);
        return true;
    }
    return QWidget::event(event);
}

void ScheduleTimeline::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const Hit hit = hitAt(event->position().toPoint());
        // Only hits whose row is -1 or above emit their moment.
        if (hit.row >= -1)
            emit momentClicked(hit.at);
    }
    QWidget::mousePressEvent(event);
}

void ScheduleTimeline::changeEvent(QEvent* event)
{
    // A font change alters rowTop and the name widths. A language change also re-lays out and
    // repaints.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) {
        layOut();
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

// ---- The window ----

ScheduleWindow::ScheduleWindow(const QString& screenName, Builder builder, QWidget* parent)
    : QDialog(parent)
    , m_screenName(screenName)
    , m_builder(std::move(builder))
{
    setObjectName(QStringLiteral("scheduleWindow"));
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    // Each button is added to the bar as it is made, so the order of the calls below is also the
    // left-to-right order.
    const auto button = [this, bar](bool checkable) {
        auto* b = new QToolButton(this);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setCheckable(checkable);
        bar->addWidget(b);
        return b;
    };
    m_dayButton = button(true);
    m_weekButton = button(true);
    // The group makes Day and Week exclusive. showRange still sets both check states itself,
    // because it is also called from code.
    auto* ranges = new QButtonGroup(this);
    ranges->addButton(m_dayButton);
    ranges->addButton(m_weekButton);
    m_dayButton->setChecked(true);
    bar->addSpacing(12);
    m_previous = button(false);
    m_previous->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_previous->setArrowType(Qt::LeftArrow);
    m_date = new QDateEdit(this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    bar->addWidget(m_date);
    m_next = button(false);
    m_next->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_next->setArrowType(Qt::RightArrow);
    m_today = button(false);
    bar->addStretch();
    m_legendPlays = new QLabel(this);
    m_legendOff = new QLabel(this);
    m_legendBright = new QLabel(this);
    for (QLabel* l : {m_legendPlays, m_legendOff, m_legendBright})
        bar->addWidget(l);
    layout->addLayout(bar);

    m_flag = new QLabel(this);
    m_flag->setObjectName(QStringLiteral("settingsDiffer"));
    m_flag->setWordWrap(true);
    m_flag->setStyleSheet(QStringLiteral("QLabel { background: #fff4ce; border: 1px solid #e0c060; "
                                         "border-radius: 3px; padding: 4px 6px; color: #5c4400; }"));
    layout->addWidget(m_flag);

    m_timeline = new ScheduleTimeline(this);
    m_scroll = new QScrollArea(this);
    // Resizable content lets the timeline widen with the scroll area. Scrollbars appear once the
    // area is smaller than the timeline's minimum size hint.
    m_scroll->setWidget(m_timeline);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_scroll, 1);

    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    QPalette hintPalette = m_hint->palette();
    // The hint takes the placeholder text colour so it reads as secondary.
    hintPalette.setColor(QPalette::WindowText, hintPalette.color(QPalette::PlaceholderText));
    m_hint->setPalette(hintPalette);
    layout->addWidget(m_hint);
    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("scheduleNotes"));
    m_notes->setWordWrap(true);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_notes);

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(close);

    // Day and Week keep the current day and change only the range. Previous and next step by one
    // range, and Today jumps to now while keeping the range.
    connect(m_dayButton, &QToolButton::clicked, this, [this] { showRange(m_day, session::ScheduleRange::Day); });
    connect(m_weekButton, &QToolButton::clicked, this, [this] { showRange(m_day, session::ScheduleRange::Week); });
    connect(m_previous, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_today, &QToolButton::clicked, this, [this] { showRange(session::wallClockNow(), m_range); });
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        // m_updatingDate filters out the dateChanged signal caused by showRange's own setDate,
        // which would otherwise call showRange again.
        if (!m_updatingDate && date.isValid())
            showRange(wallClockOf(date), m_range);
    });
    connect(m_timeline, &ScheduleTimeline::momentClicked, this, &ScheduleWindow::playRequested);

    retranslate();
    resize(1000, 480);
    // The first view covers today in Day range.
    showRange(session::wallClockNow(), session::ScheduleRange::Day);
}

void ScheduleWindow::showRange(player::WallClock day, session::ScheduleRange range)
{
    m_day = day;
    m_range = range;
    m_dayButton->setChecked(range == session::ScheduleRange::Day);
    m_weekButton->setChecked(range == session::ScheduleRange::Week);
    // The flag is raised only around setDate so that this change of the date edit does not loop
    // back through its dateChanged handler.
    m_updatingDate = true;
    m_date->setDate(dateOf(day));
    m_updatingDate = false;
    refresh();
}

void ScheduleWindow::refresh()
{
    // The view is rebuilt on each call but stays in the same member, so the pointer given to the
    // timeline stays valid. setView then lays the timeline out again from the new contents.
    m_view = m_builder(m_day, m_range);
    m_timeline->setView(&m_view);
    QStringList differ, notes;
    // The build error, if any, comes first in the notes, followed by the view's own notes.
    if (!m_view.ok)
        notes << QString::fromStdString(m_view.error);
    for (const std::string& n : m_view.notes)
        notes << QString::fromStdString(n);
    if (m_view.timerDiffers)
        differ << qtr("The saved switch timer is not the one the screen was sent.");
    if (m_view.brightnessDiffers)
        differ << qtr("The saved brightness plan is not the one the screen was sent.");
    // Counts the rows that carry a never reason. The count appears in the flag, and the reasons
    // appear in the row tooltips.
    int never = 0;
    for (const session::ScheduleRow& row : m_view.rows)
        never += !row.never.empty();
    if (never)
        differ << qtr("Programs that can never play: %1. Point at a name for the reason.").arg(never);
    m_flag->setText(differ.join(QLatin1Char('\n')));
    // The flag is hidden whenever there is nothing to warn about.
    m_flag->setVisible(!differ.isEmpty());
    m_notes->setText(notes.join(QLatin1Char('\n')));
}

void ScheduleWindow::step(int direction)
{
    // In Week range, step(-1) moves m_day back 7 days; in Day range it moves back 1.
    const int length = m_range == session::ScheduleRange::Week ? 7 : 1;
    showRange(m_day + days(direction * length), m_range);
}

void ScheduleWindow::retranslate()
{
    setWindowTitle(qtr("Schedule: %1").arg(m_screenName));
    m_dayButton->setText(qtr("Day"));
    m_weekButton->setText(qtr("Week"));
    m_today->setText(qtr("Today"));
    m_previous->setToolTip(qtr("The day or week before"));
    m_next->setToolTip(qtr("The day or week after"));
    // Legend entries are rich text: four non-breaking spaces on the swatch colour, followed by the
    // label with HTML escaped.
    const auto swatch = [](const QColor& colour, const QString& text) {
        return QStringLiteral("<span style=\"background:%1;\">&nbsp;&nbsp;&nbsp;&nbsp;</span>&nbsp;%2")
            .arg(colour.name(), text.toHtmlEscaped());
    };
    m_legendPlays->setText(swatch(kPlays, qtr("plays")));
    m_legendOff->setText(swatch(QColor(190, 190, 190), qtr("screen off")));
    m_legendBright->setText(swatch(levelColour(15), qtr("brightness")));
    m_hint->setText(qtr("Point at the timeline to see why a program plays or not; click to play the screen "
                        "from that moment."));
    // The flag texts are translated inside refresh, so a built view is refreshed to pick up the
    // new language. A view that is neither ok nor carrying an error is skipped.
    if (m_view.ok || !m_view.error.empty())
        refresh();
}

void ScheduleWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

} // namespace lv::editor
