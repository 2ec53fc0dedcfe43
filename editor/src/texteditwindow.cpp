/*
 * A dialog that edits one text file through session::EditorTextFile, opened once at construction
 * with the given exists flag. If the file could not be read, the editor is read-only and the
 * status bar gives the reason. Every close goes through reject, which saves first. saveText emits
 * saved with the path only when the stored text changed. When a save fails, the m_ask hook, or
 * otherwise a warning box, decides whether to close and lose the edits or keep editing.
 */
#include "editor/texteditwindow.h"

#include "i18n/translate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lv::editor {

TextEditWindow::TextEditWindow(const std::filesystem::path& file, bool exists, QWidget* parent)
    : QDialog(parent)
    , m_file(session::EditorTextFile::open(file, exists))
{
    setModal(true);
    // With delete-on-close off, closing does not destroy the dialog; whoever created it still owns
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_pageLabel = new QLabel(this);
    m_page = new QSpinBox(this);
    // The page number only helps the operator count pages; an emptied box is page 1.
    m_page->setRange(1, 5000);
    // A typed value out of range snaps to the nearest bound, so 9000 becomes 5000.
    m_page->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    m_pageLabel->setBuddy(m_page);
    top->addWidget(m_pageLabel);
    top->addWidget(m_page);
    top->addStretch();
    layout->addLayout(top);

    m_edit = new QPlainTextEdit(this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    m_edit->setFont(font);
    m_edit->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #FF0000; background: #000000; }"));
    m_edit->setPlainText(m_file.text());
    // A file that could not be read is shown but cannot be edited, and saveText never writes it.
    m_edit->setReadOnly(!m_file.readable());
    layout->addWidget(m_edit, 1);

    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    m_pageCount = new QLabel(m_status);
    m_status->addWidget(m_pageCount);
    layout->addWidget(m_status);
    setWindowTitle(QString::fromStdString(file.filename().string()));
    setTabOrder(m_page, m_edit);
    resize(480, 320);
    retranslate();
    m_edit->setFocus();
}

void TextEditWindow::retranslate()
{
    m_pageLabel->setText(qtr("Page:"));
    // The count always reads 1; nothing in this code updates it.
    m_pageCount->setText(qtr("Page Count") + QStringLiteral("=1"));
    // The read-only reason is shown again on each retranslate, so its prefix follows the language.
    if (!m_file.readable())
        m_status->showMessage(qtr("Read-only: %1").arg(QString::fromStdString(m_file.error())));
}

void TextEditWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

bool TextEditWindow::saveText()
{
    if (!m_file.readable())
        return true; // never written: nothing was loaded to write back
    // The text is kept from before the save, so a save that stores the same text emits no saved
    // signal.
    const QString before = m_file.text();
    const Status saved = m_file.save(m_edit->toPlainText());
    // On failure the error stays in the status bar, and reject reads it back through
    // currentMessage to build its question.
    if (!saved) {
        m_status->showMessage(QString::fromStdString(saved.error()));
        return false;
    }
    if (m_file.text() != before)
        emit this->saved(QString::fromStdString(m_file.path().string()));
    return true;
}

void TextEditWindow::reject()
{
    // Closing in any way (the title bar, Escape) saves first.
    if (saveText()) {
        QDialog::reject();
        return;
    }
    const QString question = qtr("The text could not be saved:\n%1\n\nOK: close and lose the changes.\nCancel: keep "
                                 "editing.")
                                 .arg(m_status->currentMessage());
    // When m_ask is set, it answers in place of the message box; true closes. Otherwise only OK
    // closes, and Cancel keeps the dialog open with the edits.
    const bool close = m_ask ? m_ask(question)
                             : QMessageBox::warning(this, qtr("Prompt"), question, QMessageBox::Ok | QMessageBox::Cancel)
            == QMessageBox::Ok;
    if (close)
        QDialog::reject();
}

} // namespace lv::editor
