#pragma once

#include <QDateTime>
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace lv::editor {

// One message of this run, as the status bar showed it.
struct LoggedMessage {
    QDateTime time;
    QString screen; // the screen's name, or empty for the program's own messages
    QString text;
    QString advice; // what a failure's code means and what to check, or empty
};

// The messages of this run (time, screen, text, advice), opened by a click on
// the status bar's message pane; failures are red. Rows can be selected and
// copied (Copy, or Ctrl+C) as tab-separated lines, all of them when none is
// selected.
class MessageLogWindow : public QDialog {
    Q_OBJECT
public:
    explicit MessageLogWindow(QWidget* parent = nullptr);

    void append(const LoggedMessage& message);
    int count() const;
    const LoggedMessage& message(int row) const { return m_messages[static_cast<size_t>(row)]; }
    // What Copy puts on the clipboard.
    QString copiedText() const;
    QTableWidget* view() const { return m_view; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void copy();

    std::vector<LoggedMessage> m_messages;
    QTableWidget* m_view = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace lv::editor
