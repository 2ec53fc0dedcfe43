#pragma once

#include "session/filelist.h"

#include <QDialog>

#include <filesystem>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QStatusBar;

namespace lv::editor {

// The plain-text editor of an area's text file: red text on black as the
// screen shows it, a page number and a status bar. It opens on a new file
// (written empty at once, so that the list's line names a real file) or an
// existing one, and writes the text back on closing through the safe save,
// only when it changed. A failed write is said, and the window stays open
// unless the operator lets the text go; a file that could not be read opens
// read-only and is never written.
class TextEditWindow : public QDialog {
    Q_OBJECT
public:
    TextEditWindow(const std::filesystem::path& file, bool exists, QWidget* parent = nullptr);

    // Asked when the save on closing failed: true closes all the same.
    using Asker = std::function<bool(const QString& text)>;
    void setAsker(Asker asker) { m_ask = std::move(asker); }

    QPlainTextEdit* editor() const { return m_edit; }
    QSpinBox* pageBox() const { return m_page; }
    const session::EditorTextFile& file() const { return m_file; }

    // Saves as closing does; false when the save failed (the reason is in
    // the status bar).
    bool saveText();

    // Closing (the title bar's button ends here too) saves first.
    void reject() override;

signals:
    // The file holds new text: its previews are drawn again.
    void saved(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    session::EditorTextFile m_file;
    QPlainTextEdit* m_edit;
    QLabel* m_pageLabel;
    QSpinBox* m_page;
    QStatusBar* m_status;
    QLabel* m_pageCount;
    Asker m_ask;
};

} // namespace lv::editor
