/*
 * Shows a small frameless notice near the bottom-right of its anchor widget without taking focus.
 * notify sets the title and text, sizes and places the notice, shows it and arms a ten-second
 * hide; a click hides it at once.
 */
#include "editor/popupnotice.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace lv::editor {

PopupNotice::PopupNotice(QWidget* anchor)
    : QFrame(anchor, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_anchor(anchor)
    , m_title(new QLabel(this))
    , m_text(new QLabel(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(260);
    m_text->setMaximumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    setCursor(Qt::PointingHandCursor);
}

void PopupNotice::notify(const QString& title, const QString& text)
{
    m_title->setText(title);
    m_text->setText(text);
    adjustSize();
    const QRect frame = m_anchor->geometry();
    // 16 pixels in from the anchor's right edge and 40 up from its bottom, after adjustSize so
    // width() and height() fit the new text.
    move(frame.right() - width() - 16, frame.bottom() - height() - 40);
    show();
    raise();
    // Long enough to read a sentence; a click closes it sooner.
    QTimer::singleShot(10000, this, [this, text] {
        // Hides only if the text is still this one, so an older timer does not close a newer
        // notice shown in the meantime.
        if (m_text->text() == text)
            hide();
    });
}

QString PopupNotice::text() const
{
    return m_text->text();
}

void PopupNotice::mousePressEvent(QMouseEvent*)
{
    hide();
}

} // namespace lv::editor
