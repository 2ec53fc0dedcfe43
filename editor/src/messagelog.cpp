/*
 * Keeps a bounded, read-only table of logged messages (time, screen, text and advice) next to a
 * list of the messages themselves, and copies the selected rows, or all of them, to the clipboard
 * as tab-separated lines. append keeps the table rows and m_messages in step and drops the oldest
 * from both at the cap, so one row number indexes both. Labels are set in retranslate, which runs
 * at construction and on each language change.
 */
#include "editor/messagelog.h"

#include "i18n/translate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lv::editor {

namespace {

// A long run must not grow the window without end: the oldest go first.
constexpr int kMaxMessages = 5000;

} // namespace

MessageLogWindow::MessageLogWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("messageLog"));
    // Four columns: time, screen, message and advice.
    m_view = new QTableWidget(0, 4, this);
    m_view->verticalHeader()->setVisible(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The advice is long: it wraps in its column, each row as high as it needs.
    m_view->setWordWrap(true);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(0, 70);
    m_view->setColumnWidth(1, 110);
    m_view->setColumnWidth(2, 300);
    // With wrapping on, row heights depend on column widths, so a resized column recomputes them.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, m_view, &QTableView::resizeRowsToContents);

    auto* buttons = new QDialogButtonBox(this);
    // The button text is left empty here; retranslate fills it in.
    m_copy = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    m_close = buttons->addButton(QDialogButtonBox::Close);
    connect(m_copy, &QPushButton::clicked, this, &MessageLogWindow::copy);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* copyKey = new QAction(this);
    copyKey->setShortcut(QKeySequence::Copy);
    // Ctrl+C works while focus is anywhere inside the window.
    copyKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copyKey, &QAction::triggered, this, &MessageLogWindow::copy);
    addAction(copyKey);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addWidget(buttons);
    resize(900, 360);
    retranslate();
}

void MessageLogWindow::append(const LoggedMessage& message)
{
    // At 5000 messages the first message and its row are removed before the new one is added,
    // which keeps the count at 5000 and the rows aligned with m_messages.
    if (static_cast<int>(m_messages.size()) >= kMaxMessages) {
        m_messages.erase(m_messages.begin());
        m_view->removeRow(0);
    }
    m_messages.push_back(message);
    const int row = m_view->rowCount();
    m_view->insertRow(row);
    const QString texts[4] = {message.time.toString(QStringLiteral("HH:mm:ss")), message.screen, message.text,
                              message.advice};
    for (int column = 0; column < 4; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        item->setToolTip(texts[column]);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Messages with advice are drawn in red in every column.
        if (!message.advice.isEmpty())
            item->setForeground(QColor(0xC6, 0x28, 0x28));
        m_view->setItem(row, column, item);
    }
    m_view->resizeRowToContents(row);
    m_view->scrollToBottom();
}

int MessageLogWindow::count() const
{
    return static_cast<int>(m_messages.size());
}

QString MessageLogWindow::copiedText() const
{
    QStringList lines;
    const QModelIndexList selected = m_view->selectionModel()->selectedRows();
    // With no selection every flag starts true, so all messages are copied; otherwise only the
    // selected rows are, in table order rather than selection order.
    std::vector<bool> chosen(m_messages.size(), selected.isEmpty());
    for (const QModelIndex& index : selected)
        chosen[static_cast<size_t>(index.row())] = true;
    for (size_t row = 0; row < m_messages.size(); ++row) {
        if (!chosen[row])
            continue;
        const LoggedMessage& m = m_messages[row];
        // The copied line carries the full ISO date and time, while the table shows only HH:mm:ss.
        lines << QStringList{m.time.toString(Qt::ISODate), m.screen, m.text, m.advice}.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

void MessageLogWindow::copy()
{
    QApplication::clipboard()->setText(copiedText());
}

void MessageLogWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void MessageLogWindow::retranslate()
{
    setWindowTitle(qtr("Messages"));
    m_view->setHorizontalHeaderLabels(
        {qtr("Time"), qtr("Screen"), qtr("Message"), qtr("What it means and what to check")});
    m_copy->setText(qtr("Copy"));
}

} // namespace lv::editor
