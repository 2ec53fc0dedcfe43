#include "editor/messagelog.h"

#include "i18n/translate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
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
    m_view = new QTreeWidget(this);
    m_view->setColumnCount(4);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(false);
    // The advice is long: it wraps in its column rather than end in "...".
    m_view->setWordWrap(true);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->header()->setStretchLastSection(true);
    m_view->setColumnWidth(0, 70);
    m_view->setColumnWidth(1, 110);
    m_view->setColumnWidth(2, 330);

    auto* buttons = new QDialogButtonBox(this);
    m_copy = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    m_close = buttons->addButton(QDialogButtonBox::Close);
    connect(m_copy, &QPushButton::clicked, this, &MessageLogWindow::copy);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* copyKey = new QAction(this);
    copyKey->setShortcut(QKeySequence::Copy);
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
    if (static_cast<int>(m_messages.size()) >= kMaxMessages) {
        m_messages.erase(m_messages.begin());
        delete m_view->takeTopLevelItem(0);
    }
    m_messages.push_back(message);
    auto* item = new QTreeWidgetItem(
        {message.time.toString(QStringLiteral("HH:mm:ss")), message.screen, message.text, message.advice});
    for (int column = 0; column < 4; ++column)
        item->setToolTip(column, item->text(column));
    if (!message.advice.isEmpty())
        for (int column = 0; column < 4; ++column)
            item->setForeground(column, QColor(0xC6, 0x28, 0x28));
    m_view->addTopLevelItem(item);
    m_view->scrollToItem(item);
}

int MessageLogWindow::count() const
{
    return static_cast<int>(m_messages.size());
}

QString MessageLogWindow::copiedText() const
{
    QStringList lines;
    const QList<QTreeWidgetItem*> selected = m_view->selectedItems();
    for (int row = 0; row < m_view->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_view->topLevelItem(row);
        if (!selected.isEmpty() && !item->isSelected())
            continue;
        const LoggedMessage& m = m_messages[static_cast<size_t>(row)];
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
    m_view->setHeaderLabels({qtr("Time"), qtr("Screen"), qtr("Message"), qtr("What it means and what to check")});
    m_copy->setText(qtr("Copy"));
}

} // namespace lv::editor
