#include "device/elidedlabel.h"

#include <QHelpEvent>
#include <algorithm>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace lv::device {

namespace {

struct Shown {
    QStringList lines;
    bool elided = false;
};

// The text wrapped at word boundaries into at most `count` lines of `room`
// pixels; the last line takes what is left and ends in "…" when that does
// not fit.
Shown wrap(const QString& text, const QFont& font, int room, int count)
{
    const QFontMetrics fm(font);
    Shown shown;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        QString rest = paragraphs[p];
        for (;;) {
            if (shown.lines.size() == count - 1) {
                QStringList remaining{rest};
                remaining += paragraphs.mid(p + 1);
                const QString last = remaining.join(QLatin1Char(' '));
                const QString elided = fm.elidedText(last, Qt::ElideRight, room);
                shown.lines << elided;
                shown.elided = elided != last;
                return shown;
            }
            QTextLayout layout(rest, font);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                layout.endLayout();
                shown.lines << QString();
                break;
            }
            line.setLineWidth(room);
            layout.endLayout();
            const int length = std::max(1, line.textLength());
            shown.lines << rest.left(length).trimmed();
            rest = rest.mid(length);
            if (rest.trimmed().isEmpty())
                break;
        }
    }
    return shown;
}

} // namespace

ElidedLabel::ElidedLabel(int lines, QWidget* parent)
    : QLabel(parent)
    , m_lines(std::max(1, lines))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedLabel::sizeHint() const
{
    // As wide as a short report, whatever the text: the layout decides.
    const QMargins m = contentsMargins();
    const int margin = 2 * this->margin();
    return {fontMetrics().averageCharWidth() * 20 + m.left() + m.right() + margin,
            fontMetrics().lineSpacing() * m_lines + m.top() + m.bottom() + margin};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 4, sizeHint().height()};
}

QStringList ElidedLabel::shownLines() const
{
    return wrap(text(), font(), std::max(0, contentsRect().width() - 2 * margin()), m_lines).lines;
}

bool ElidedLabel::isElided() const
{
    return wrap(text(), font(), std::max(0, contentsRect().width() - 2 * margin()), m_lines).elided;
}

bool ElidedLabel::event(QEvent* event)
{
    // Without a tooltip of its own, the label offers its whole text while
    // part of it is hidden.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int spacing = fontMetrics().lineSpacing();
    const QStringList lines = shownLines();
    // One line sits in the middle of the room, as a label's text does.
    const int top = room.top() + std::max(0, (room.height() - spacing * static_cast<int>(lines.size())) / 2);
    QRect line(room.left(), top, room.width(), spacing);
    for (const QString& shown : lines) {
        style()->drawItemText(&painter, line, int(Qt::AlignLeft | Qt::AlignVCenter) | int(Qt::TextSingleLine),
                              palette(), isEnabled(), shown, foregroundRole());
        line.translate(0, spacing);
    }
}

} // namespace lv::device
