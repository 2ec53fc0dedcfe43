/*
 * Lets the operator pick, from the screens that doc::alikeScreens finds alike to the given one,
 * which ones to include, shown as a checkable tree. Screens are nested under group items rebuilt
 * from the project's group records through their parent indices. Only screen items store a screen
 * index under kScreenRole, which is how the "Select all" handler and chosenScreens tell screens
 * from groups. The "Select all" box sets every item, and each item change recomputes the box from
 * screen items alone. All visible texts come from retranslate, which runs at construction and
 * again on every language change.
 */
#include "editor/sharedialog.h"

#include "document/sharing.h"
#include "i18n/translate.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>

namespace lv::editor {

namespace {

// Only screen items set data under this role, so a valid value here marks an item as a screen
// rather than a group.
constexpr int kScreenRole = Qt::UserRole + 1;

} // namespace

ShareScreensDialog::ShareScreensDialog(const doc::Project& project, int screen, const QString& programName,
                                       QWidget* parent)
    : QDialog(parent)
    , m_tree(new QTreeWidget(this))
    , m_all(new QCheckBox(this))
    , m_select(new QPushButton(this))
    , m_cancel(new QPushButton(this))
    , m_programName(programName)
{
    setObjectName(QStringLiteral("ShareScreensDialog"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setMinimumSize(360, 260);

    // The groups that hold an alike screen, nested as in the screen list.
    const std::vector<int> alike = doc::alikeScreens(project, screen);
    const doc::Json& groups = project.groups();
    // Keyed by each group's AbsoluteIndex; if two records share an index, the later one replaces
    // the earlier.
    std::map<int, const doc::Json*> groupByIndex;
    for (const doc::Json& group : groups)
        groupByIndex[doc::readInt(group, "AbsoluteIndex")] = &group;
    std::map<int, QTreeWidgetItem*> groupItems;
    // Returns the item for a group, creating its ancestors first so every group sits under its
    // parent's item. An index that names no group gives nullptr, which puts the child at the top
    // level. groupItems ensures that a group shared by several screens is created only once.
    // Recursion stops past depth 300, and the group reached there is placed at the top level.
    const std::function<QTreeWidgetItem*(int, int)> groupItem = [&](int index, int depth) -> QTreeWidgetItem* {
        const auto found = groupByIndex.find(index);
        if (found == groupByIndex.end() || depth > 300)
            return nullptr;
        if (const auto made = groupItems.find(index); made != groupItems.end())
            return made->second;
        QTreeWidgetItem* parentItem = groupItem(doc::readInt(*found->second, "ParentIndex"), depth + 1);
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
        item->setText(0, QString::fromStdString(doc::readString(*found->second, "Text")));
        item->setIcon(0, QIcon(QStringLiteral(":/icons/group.svg")));
        // Auto-tristate lets a group show checked, unchecked or partial from its children, and
        // checking the group sets all of them.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Checked);
        groupItems[index] = item;
        return item;
    };
    for (int other : alike) {
        // The index from alikeScreens is used directly to index screens(), so it must be a valid
        // position.
        const doc::Json& record = project.screens()[static_cast<size_t>(other)];
        QTreeWidgetItem* parentItem = groupItem(doc::readInt(record, "ParentIndex"), 0);
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
        item->setText(0, QString::fromStdString(doc::readString(record, "Screen_name")));
        item->setIcon(0, QIcon(QStringLiteral(":/icons/screen-online.svg")));
        item->setData(0, kScreenRole, other);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    // Expand arrows appear only when at least one group exists, so a flat list of screens is not
    // indented.
    m_tree->setRootIsDecorated(!groupItems.empty());
    m_tree->expandAll();

    m_all->setCheckState(Qt::Checked);
    // Each setCheckState fires itemChanged, whose handler recomputes m_all partway through the
    // loop. The final setChecked then restores the state that was clicked.
    connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            (*it)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        m_all->setChecked(on);
    });

    // "Select all" shows whether every screen is checked.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this] {
        // Group items are skipped because they lack kScreenRole. An empty tree leaves the result
        // true.
        bool all = true;
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            if ((*it)->data(0, kScreenRole).isValid() && (*it)->checkState(0) != Qt::Checked)
                all = false;
        m_all->setChecked(all);
    });

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_select, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    m_select->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_all);
    layout->addWidget(buttons);
    setTabOrder(m_tree, m_all);
    setTabOrder(m_all, m_select);
    setTabOrder(m_select, m_cancel);
    retranslate();
}

// Keeps only screen items whose box is fully checked, then sorts them. For example, screen 5 under
// a group and screen 2 at the top level come back as {2, 5}, whatever the tree order.
std::vector<int> ShareScreensDialog::chosenScreens() const
{
    std::vector<int> chosen;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kScreenRole).isValid() && (*it)->checkState(0) == Qt::Checked)
            chosen.push_back((*it)->data(0, kScreenRole).toInt());
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void ShareScreensDialog::retranslate()
{
    // The title is the program name, a "----" separator, then the translated caption.
    setWindowTitle(m_programName + QStringLiteral("----") + qtr("Select the same parameters sceen"));
    m_all->setText(qtr("Select all"));
    m_select->setText(qtr("Select"));
    m_cancel->setText(qtr("Cancel"));
}

void ShareScreensDialog::changeEvent(QEvent* event)
{
    // A language change re-sets every text, so an open dialog follows the new language. The event
    // is still passed to QDialog.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

} // namespace lv::editor
