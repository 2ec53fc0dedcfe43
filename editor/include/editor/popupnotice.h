#pragma once

#include <QFrame>

class QLabel;

namespace lv::editor {

// The small notice in the corner of the main window that the send jobs use
// for short news (a controller that does not match, old firmware): a title,
// a text, gone when clicked or after a while.
class PopupNotice : public QFrame {
    Q_OBJECT
public:
    explicit PopupNotice(QWidget* anchor);
    void notify(const QString& title, const QString& text);
    QString text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_anchor;
    QLabel* m_title;
    QLabel* m_text;
};

} // namespace lv::editor
