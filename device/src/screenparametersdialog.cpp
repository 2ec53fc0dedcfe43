/*
 * Edits the project's groups and screens in TFrm_DeviceList: a tree built from the project's
 * records on the left, and tabs for the screen parameters with their read-back, the scan settings
 * and GPRS. Selecting a screen node sets m_screen and loads that record into every page. Each
 * operator edit then goes through store, which checks it and writes it back into the project.
 * Parameter writes, read-backs and scans start as jobs through the context's sender; their results
 * return through parameterFileRead and scanJobEnded, tied to screens by m_answerScreen and
 * m_pendingScans. Closing runs through done, which settles programs that no longer fit a changed
 * panel before the dialog goes.
 */
#include "device/screenparametersdialog.h"

#include "device/elidedlabel.h"

#include "gprspage.h"
#include "parameterspage.h"
#include "readbackpanel.h"
#include "scanpage.h"

#include "document/screenrecords.h"
#include "i18n/apptexts.h"
#include "i18n/translate.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <set>

namespace lv::device {

namespace {

// KeyRole holds a group node's AbsoluteIndex as an int, or a screen node's Screen_src as a string.
// The two kinds are told apart by KindRole.
enum NodeRole { KindRole = Qt::UserRole, KeyRole };
enum NodeKind { GroupNode = 0, ScreenNode = 1 };
enum PageIndex { ParametersTab, ScanTab, GprsTab };

// The editor's icons, when the program carries them.
QIcon treeIcon(const char* name)
{
    // Looks in the program's resources; a missing file yields an empty icon rather than a failure.
    const QString path = QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name));
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QString screenSrcOf(const doc::Json& record)
{
    return QString::fromStdString(doc::readString(record, "Screen_src"));
}

} // namespace

TFrm_DeviceList::TFrm_DeviceList(DeviceDialogContext context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("TFrm_DeviceList"));
    setWindowTitle(qtr("Parameters Setting"));
    setModal(true);
    // Every message and question goes through ask() and this function, and the result is true only
    // when Ok was pressed. With question false only Ok is offered.
    m_ask = [this](Icon icon, const QString& text, bool question) {
        QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                        qtr(i18n::kPromptTitle), text,
                        question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
        return box.exec() == QMessageBox::Ok;
    };
    // Returns nullopt on Cancel. An accepted but empty text comes back as an empty string, not
    // nullopt.
    m_input = [this](const QString& caption, const QString& prompt, const QString& value) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };

    // ---- The tree of groups and screens ----
    auto* left = new QWidget(this);
    m_tree = new QTreeWidget(left);
    m_tree->setObjectName(QStringLiteral("deviceTree"));
    m_tree->setHeaderHidden(true);
    // Names are never edited in place; a group is renamed only through its context menu.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setMinimumWidth(180);
    m_addScreen = new QPushButton(qtr("Add Screen"), left);
    m_addScreen->setObjectName(QStringLiteral("addScreen"));
    m_addGroup = new QPushButton(qtr("Add Group"), left);
    m_addGroup->setObjectName(QStringLiteral("addGroup"));
    m_delete = new QPushButton(qtr("Delete"), left);
    m_delete->setObjectName(QStringLiteral("delete"));
    auto* treeButtons = new QHBoxLayout;
    treeButtons->addWidget(m_addScreen);
    treeButtons->addWidget(m_addGroup);
    treeButtons->addWidget(m_delete);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_tree, 1);
    leftLayout->addLayout(treeButtons);

    // ---- The pages ----
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("devicePages"));
    auto* parametersTab = new QWidget(m_pages);
    m_parameters = new ParametersPage(m_context.directMode, parametersTab);
    m_readBack = new ReadBackPanel(parametersTab);
    m_write = new QPushButton(qtr("Write parameters"), parametersTab);
    m_write->setObjectName(QStringLiteral("writeParameters"));
    m_read = new QPushButton(qtr("Parameters Read-back"), parametersTab);
    m_read->setObjectName(QStringLiteral("readBack"));
    m_export = new QPushButton(qtr("Export the Parameters"), parametersTab);
    m_export->setObjectName(QStringLiteral("exportParameters"));
    // Export stays off until a read-back of the selected screen proves importable.
    m_export->setEnabled(false);
    auto* readColumn = new QVBoxLayout;
    readColumn->addWidget(m_write);
    readColumn->addWidget(m_read);
    readColumn->addWidget(m_readBack, 1);
    readColumn->addWidget(m_export);
    auto* parametersLayout = new QHBoxLayout(parametersTab);
    parametersLayout->addWidget(m_parameters, 4);
    parametersLayout->addLayout(readColumn, 1);
    m_scan = new ScanPage(m_pages);
    m_gprs = new GprsPage(m_context.workspace.folder().setupIni(), m_pages);
    // The parameters and the read-back are taller than a 1366 x 768 screen
    // leaves in some languages: the page scrolls up and down rather than
    // the dialog outgrow the screen; it is never narrower than its fields.
    auto* parametersScroll = new QScrollArea(m_pages);
    parametersScroll->setObjectName(QStringLiteral("parametersScroll"));
    parametersScroll->setWidget(parametersTab);
    parametersScroll->setWidgetResizable(true);
    parametersScroll->setFrameShape(QFrame::NoFrame);
    parametersScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Horizontal scrolling is off, so the minimum width adds the scroll bar's extent to the tab's
    // own hint. The vertical bar then never covers a field.
    parametersScroll->setMinimumWidth(parametersTab->minimumSizeHint().width()
                                      + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_pages->addTab(parametersScroll, qtr("Screen Parameters"));
    m_pages->addTab(m_scan, qtr("Scan Settings"));
    m_pages->addTab(m_gprs, qtr("GPRS Settings"));

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(m_pages);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    // ---- Status panes and the button box ----
    // Two lines each (a report and its advice), whatever arrives: a long
    // answer ends in "…" with the whole of it in the tooltip, and the
    // dialog keeps its size.
    m_status = new ElidedLabel(2, this);
    m_status->setObjectName(QStringLiteral("statusPane"));
    m_status->setStyleSheet(QStringLiteral("color: #1565C0;"));
    m_warning = new ElidedLabel(2, this);
    m_warning->setObjectName(QStringLiteral("warningPane"));
    m_warning->setStyleSheet(QStringLiteral("color: #C62828;"));
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_buttons->button(QDialogButtonBox::Close)->setText(qtr("Close"));
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_warning, 1);
    bottom->addWidget(m_buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    // ---- Wiring ----
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { nodeSelected(); });
    // Only group nodes get the menu. The clicked group becomes current first, because
    // renameGroupClicked acts on the current item.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = m_tree->itemAt(at);
        if (!item || item->data(0, KindRole).toInt() != GroupNode)
            return;
        m_tree->setCurrentItem(item);
        QMenu menu(this);
        menu.addAction(qtr("Rename Group"), this, &TFrm_DeviceList::renameGroupClicked);
        menu.exec(m_tree->viewport()->mapToGlobal(at));
    });
    connect(m_addScreen, &QPushButton::clicked, this, &TFrm_DeviceList::addScreenClicked);
    connect(m_addGroup, &QPushButton::clicked, this, &TFrm_DeviceList::addGroupClicked);
    connect(m_delete, &QPushButton::clicked, this, &TFrm_DeviceList::deleteClicked);
    connect(m_write, &QPushButton::clicked, this, &TFrm_DeviceList::writeParametersClicked);
    connect(m_read, &QPushButton::clicked, this, &TFrm_DeviceList::readBackClicked);
    connect(m_export, &QPushButton::clicked, this, &TFrm_DeviceList::exportClicked);
    // Both pages report operator edits through store, so a changed field reaches the project at
    // once.
    connect(m_parameters, &ParametersPage::edited, this, &TFrm_DeviceList::store);
    connect(m_gprs, &GprsPage::edited, this, &TFrm_DeviceList::store);
    connect(m_gprs, &GprsPage::startServiceClicked, this, &TFrm_DeviceList::startServiceClicked);
    connect(m_gprs, &GprsPage::settingsNotSaved, this, [this](const QString& message) { showStatus(message); });
    connect(m_scan, &ScanPage::setScanClicked, this, &TFrm_DeviceList::setScanClicked);
    connect(m_scan, &ScanPage::quickScanClicked, this, &TFrm_DeviceList::quickScanClicked);
    connect(m_scan, &ScanPage::startClicked, this, &TFrm_DeviceList::startDetectionClicked);
    // The timer drives automatic detection, one send per tick.
    connect(&m_detectionTimer, &QTimer::timeout, this, &TFrm_DeviceList::detectionTick);

    // Return finishes a typed value; it must not press a button (adding a
    // screen, closing the dialog) as a dialog's default button would.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    setTabOrder(m_tree, m_addScreen);
    setTabOrder(m_addScreen, m_addGroup);
    setTabOrder(m_addGroup, m_delete);
    setTabOrder(m_delete, m_pages);

    // ---- Opening ----
    // The computer's serial ports, less those the probe found echoing.
    std::vector<std::string> ports;
    const auto& skipped = m_context.workspace.skippedPorts();
    for (const std::string& port : m_context.workspace.serialPorts()) {
        const QString name = QString::fromStdString(port);
        // Compared without case, so a skipped "com3" also removes "COM3".
        if (std::none_of(skipped.begin(), skipped.end(), [&](const std::string& s) {
                return name.compare(QString::fromStdString(s), Qt::CaseInsensitive) == 0;
            }))
            ports.push_back(port);
    }
    m_parameters->setPorts(ports);
    // Fills the address list before any screen is selected, with 0 as the stored address.
    m_parameters->refillAddresses(m_context.workspace.project().screens(), 0);
    setScreenControlsEnabled(false);
    m_pages->setCurrentIndex(ParametersTab);
    // The GPRS tab stays hidden until a selected screen's link mode asks for it in
    // updateLinkPages.
    m_pages->setTabVisible(GprsTab, false);
    buildTree();
    // Setting the current item fires currentItemChanged, which calls nodeSelected. An empty tree
    // fires nothing, so it is called directly.
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    else
        nodeSelected();
    // Room for the pages, within what a 1366 x 768 screen leaves with the
    // title bar; never smaller than the pages need.
    resize(QSize(1180, 660).expandedTo(minimumSizeHint()));
}

TFrm_DeviceList::~TFrm_DeviceList() = default;

// ---- The tree ----

void TFrm_DeviceList::buildTree()
{
    // Blocking keeps the rebuild from firing nodeSelected for every item. Callers choose the
    // current node afterwards.
    const QSignalBlocker quiet(m_tree);
    m_tree->clear();
    const doc::Project& project = m_context.workspace.project();
    std::map<int, QTreeWidgetItem*> groups;
    const QIcon groupIcon = treeIcon("group");
    const QIcon screenIcon = treeIcon("screen-online");
    // Level by level, so that a parent is there before its children.
    for (int level = 0; level <= 255; ++level) {
        bool any = false;
        for (const doc::Json& g : project.groups()) {
            if (doc::readInt(g, "Level") != level)
                continue;
            any = true;
            const auto parent = groups.find(doc::readInt(g, "ParentIndex"));
            // A top-level group, or one whose parent index matches no group made so far, goes to
            // the top of the tree.
            auto* item = level > 0 && parent != groups.end() ? new QTreeWidgetItem(parent->second)
                                                              : new QTreeWidgetItem(m_tree);
            item->setText(0, QString::fromStdString(doc::readString(g, "Text")));
            item->setIcon(0, groupIcon);
            item->setData(0, KindRole, GroupNode);
            item->setData(0, KeyRole, doc::readInt(g, "AbsoluteIndex"));
            // Groups are keyed by AbsoluteIndex, the value that groups and screens store as
            // ParentIndex.
            groups[doc::readInt(g, "AbsoluteIndex")] = item;
        }
        if (!any)
            break;
    }
    for (const doc::Json& s : project.screens()) {
        const auto parent = groups.find(doc::readInt(s, "ParentIndex"));
        // A ParentIndex of 0 places the screen at the top, and so does one that names no group.
        auto* item = doc::readInt(s, "ParentIndex") != 0 && parent != groups.end() ? new QTreeWidgetItem(parent->second)
                                                                                   : new QTreeWidgetItem(m_tree);
        item->setText(0, QString::fromStdString(doc::readString(s, "Screen_name")));
        item->setIcon(0, screenIcon);
        item->setData(0, KindRole, ScreenNode);
        item->setData(0, KeyRole, screenSrcOf(s));
    }
    m_tree->expandAll();
}

// Finds a screen's node by Screen_src rather than by position, so the lookup still works after the
// tree is rebuilt.
QTreeWidgetItem* TFrm_DeviceList::screenItem(int screen) const
{
    const doc::Project& project = m_context.workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return nullptr;
    const QString src = screenSrcOf(project.screens()[static_cast<size_t>(screen)]);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, KindRole).toInt() == ScreenNode && (*it)->data(0, KeyRole).toString() == src)
            return *it;
    return nullptr;
}

bool TFrm_DeviceList::selectScreen(int screen)
{
    QTreeWidgetItem* item = screenItem(screen);
    if (!item)
        return false;
    m_tree->setCurrentItem(item);
    return true;
}

bool TFrm_DeviceList::selectGroup(int absoluteIndex)
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, KindRole).toInt() == GroupNode && (*it)->data(0, KeyRole).toInt() == absoluteIndex) {
            m_tree->setCurrentItem(*it);
            return true;
        }
    return false;
}

// Gives the parent for a new screen or group: the group itself, a screen's own ParentIndex, or 0
// for the top level when nothing is selected.
int TFrm_DeviceList::currentGroup() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return 0;
    if (item->data(0, KindRole).toInt() == GroupNode)
        return item->data(0, KeyRole).toInt();
    if (m_screen >= 0)
        return doc::readInt(m_context.workspace.project().screens()[static_cast<size_t>(m_screen)], "ParentIndex");
    return 0;
}

void TFrm_DeviceList::nodeSelected()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    const doc::Project& project = m_context.workspace.project();
    // A group or no selection means no screen. Delete is enabled for any selected group.
    if (!item || item->data(0, KindRole).toInt() == GroupNode) {
        m_screen = -1;
        setScreenControlsEnabled(false);
        m_delete->setEnabled(item != nullptr);
        return;
    }
    // The screen is found again by its Screen_src. Delete is offered only while more than one
    // screen exists, so the last screen cannot be removed here.
    m_screen = project.findScreenIndex(item->data(0, KeyRole).toString().toStdString());
    m_delete->setEnabled(project.screenCount() > 1);
    // A screen node whose key matches no record leaves the controls off and m_screen at -1.
    if (m_screen < 0) {
        setScreenControlsEnabled(false);
        return;
    }
    setScreenControlsEnabled(true);
    // The scan file is reloaded before the record, so showSelection picks from the file's current
    // lists.
    loadScanConfiguration();
    loadScreen(m_screen);
}

void TFrm_DeviceList::setScreenControlsEnabled(bool enabled)
{
    m_parameters->setEditable(enabled);
    m_gprs->setEditable(enabled);
    m_scan->setEditable(enabled);
    m_write->setEnabled(enabled);
    m_read->setEnabled(enabled);
    // Enabling does not re-enable export; that is decided per screen in loadScreen and
    // parameterFileRead.
    if (!enabled)
        m_export->setEnabled(false);
}

void TFrm_DeviceList::loadScreen(int screen)
{
    const doc::Project& project = m_context.workspace.project();
    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    m_parameters->fill(record, project.screens());
    m_gprs->fill(record);
    // The stored scan style is turned into a mode index, where -1 clears the radios, and
    // Screen_scandata is the item to select.
    m_scan->showSelection(session::scanModeIndex(doc::readInt(record, "Screen_scanstyle")),
                          doc::readInt(record, "Screen_scandata"));
    // A read-back belongs to the screen it was made for.
    m_export->setEnabled(m_answerScreen == screen
                         && session::describeReadBack(m_answer, record, m_answerReportsClass, nullptr).importable);
    updateLinkPages();
}

void TFrm_DeviceList::updateLinkPages()
{
    const int mode = m_parameters->sendMode();
    // The GPRS tab is shown only for link mode 1, the mode startServiceClicked treats as a GPRS
    // screen.
    m_pages->setTabVisible(GprsTab, mode == 1);
    showWarning(QString());
}

void TFrm_DeviceList::showWarning(const QString& extra)
{
    QStringList lines;
    // In direct mode the serial-link warning leads, and any extra text follows on its own line.
    if (m_context.directMode && m_screen >= 0 && m_parameters->sendMode() == 0)
        lines << qtr("The current model, the computer serial port can only connect a screen!");
    if (!extra.isEmpty())
        lines << extra;
    m_warning->setText(lines.join(QLatin1Char('\n')));
    m_warning->setToolTip(m_warning->text());
}

void TFrm_DeviceList::loadScanConfiguration()
{
    const session::ScanConfigurationRead read =
        session::readScanConfiguration(session::scanConfigurationPath(m_context.workspace.folder()));
    // A missing file leaves the page's configuration as it was, which is empty at first. A refused
    // file also keeps the previous one and shows why.
    switch (read.outcome) {
    case session::ScanConfigurationRead::Outcome::Missing:
        break;
    case session::ScanConfigurationRead::Outcome::Loaded:
        m_scan->setConfiguration(read.configuration);
        break;
    case session::ScanConfigurationRead::Outcome::Refused:
        showStatus(QString::fromStdString(read.message));
        break;
    }
}

// ---- Storing ----

void TFrm_DeviceList::store()
{
    // Edits arriving with no screen selected are dropped.
    if (m_screen < 0)
        return;
    doc::Project& project = m_context.workspace.project();
    // The parameter page's values and the GPRS page's values form one edit, checked against the
    // stored record.
    doc::ScreenParameterEdit edit = m_parameters->edit();
    m_gprs->addTo(edit);
    const session::CheckedEdit checked = session::checkEdit(project.screens()[static_cast<size_t>(m_screen)], edit);
    // The panel the rules settled on is shown before storing, so the controls reflect the checked
    // edit.
    m_parameters->showPanel(checked.edit);
    if (Status stored = doc::setScreenParameters(project, m_screen, checked.edit, QDateTime::currentDateTime());
        !stored) {
        // When storing fails, the page is reloaded from the record, so the controls again show
        // what the project holds.
        ask(Icon::Warning, QString::fromStdString(stored.error()), false);
        loadScreen(m_screen);
        return;
    }
    const doc::Json& record = project.screens()[static_cast<size_t>(m_screen)];
    if (QTreeWidgetItem* item = screenItem(m_screen))
        item->setText(0, QString::fromStdString(doc::readString(record, "Screen_name")));
    updateLinkPages();
    // The address list is rebuilt around the address now stored, which may differ from what was
    // typed.
    m_parameters->refillAddresses(project.screens(), doc::readInt(record, "Com_address"));
}

// ---- Screens and groups ----

void TFrm_DeviceList::addScreenClicked()
{
    doc::Project& project = m_context.workspace.project();
    doc::ScreenParameterEdit controls = m_parameters->edit();
    // A new screen takes the scan mode and item currently picked on the scan page, when there are
    // any.
    if (m_scan->checkedMode() >= 0)
        controls.scanStyle = session::kScanModes[static_cast<std::size_t>(m_scan->checkedMode())];
    if (m_scan->selectedItem() >= 0)
        controls.scanData = m_scan->selectedItem();
    // The new screen takes its network settings from the selected screen's record, or from none
    // when no screen is selected.
    const doc::Json* networkFrom = m_screen >= 0 ? &project.screens()[static_cast<size_t>(m_screen)] : nullptr;
    const Result<int> added = session::addScreenFromControls(project, controls, currentGroup(), networkFrom,
                                                             m_context.workspace.firstPort());
    if (!added) {
        ask(Icon::Information, QString::fromStdString(added.error()), false);
        return;
    }
    // The tree is rebuilt from the project and the new screen, by the index addScreenFromControls
    // returned, becomes current.
    buildTree();
    selectScreen(*added);
}

void TFrm_DeviceList::addGroupClicked()
{
    // The new group goes under currentGroup(), and the returned AbsoluteIndex selects it after the
    // rebuild.
    const Result<int> added = doc::addGroup(m_context.workspace.project(), currentGroup());
    if (!added) {
        ask(Icon::Information, QString::fromStdString(added.error()), false);
        return;
    }
    buildTree();
    selectGroup(*added);
}

void TFrm_DeviceList::renameGroupClicked()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || item->data(0, KindRole).toInt() != GroupNode)
        return;
    const int group = item->data(0, KeyRole).toInt();
    // The prompt starts with the group's current name; Cancel leaves everything unchanged.
    const std::optional<QString> name = m_input(qtr("Group name"), qtr("Enter a group name"), item->text(0));
    if (!name)
        return;
    if (Status renamed = doc::renameGroup(m_context.workspace.project(), group, name->toStdString()); !renamed) {
        ask(Icon::Warning, QString::fromStdString(renamed.error()), false);
        return;
    }
    buildTree();
    selectGroup(group);
}

void TFrm_DeviceList::deleteClicked()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    doc::Project& project = m_context.workspace.project();
    Status deleted;
    if (item->data(0, KindRole).toInt() == GroupNode) {
        // Deleting a group also deletes its screens, so the question says so before anything is
        // removed.
        if (!ask(Icon::Warning, qtr("Continue to delete the group and all the screens in this group?"), true))
            return;
        deleted = doc::deleteGroup(project, item->data(0, KeyRole).toInt());
    } else {
        // m_screen is -1 for a screen node whose record was not found; nothing is deleted then.
        if (m_screen < 0 || !ask(Icon::Warning, qtr("Continue to delete the screen?"), true))
            return;
        // Drops the pending scan kept for this position, so its result cannot be stored on
        // whatever screen moves into it.
        m_pendingScans.erase(m_screen);
        deleted = doc::deleteScreen(project, m_screen);
    }
    if (!deleted) {
        ask(Icon::Information, QString::fromStdString(deleted.error()), false);
        return;
    }
    // Positions after the deleted screens moved up: a read-back no longer
    // knows its screen.
    m_answer.clear();
    m_answerScreen = -1;
    m_export->setEnabled(false);
    buildTree();
    // Selection falls back to the first top-level node, or to no selection when the tree is empty.
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    else
        nodeSelected();
}

// ---- Writing and reading the parameters ----

bool TFrm_DeviceList::ask(Icon icon, const QString& text, bool question)
{
    return m_ask(icon, text, question);
}

bool TFrm_DeviceList::startJob(session::Job job)
{
    // The dialog marks itself as the requester. start() returns false when the send is refused,
    // and nothing is then in flight.
    job.requester = this;
    return m_context.send.start(m_screen, std::move(job));
}

void TFrm_DeviceList::writeParametersClicked()
{
    if (m_screen < 0)
        return;
    // Writing parameters asks once, and in direct mode a second time about the serial link, before
    // a job is built.
    if (!ask(Icon::Information,
             qtr("Load controller on-screen reference information will be deleted all programs, clear timer switches "
                 "to restore the maximum brightness, continue?"),
             true))
        return;
    if (m_context.directMode
        && !ask(Icon::Information,
                qtr("Set screen parameters using the serial port, please ensure that the computer serial port to "
                    "connect online to connect only one screen, continue?"),
                true))
        return;
    // The job is built from the stored record; a refusal is shown and nothing is sent.
    Result<session::Job> job = session::parameterWriteJob(m_context.workspace, m_screen, m_context.directMode);
    if (!job) {
        ask(Icon::Information, QString::fromStdString(job.error()), false);
        return;
    }
    startJob(std::move(job.value()));
}

void TFrm_DeviceList::readBackClicked()
{
    if (m_screen < 0)
        return;
    m_export->setEnabled(false);
    // The reports class is taken from the record when the read-back is asked for, and the same
    // value is used to describe and to import the answer.
    m_answerReportsClass =
        session::readBackReportsClass(m_context.workspace.project().screens()[static_cast<size_t>(m_screen)]);
    m_answerScreen = m_screen;
    m_answer.clear();
    // The send's result is not checked: a refused read leaves the answer empty and export off.
    startJob(session::parameterReadJob(m_context.directMode));
}

// Answers for screens that no longer exist are dropped. Export is enabled only while the answering
// screen is still the selected one.
void TFrm_DeviceList::parameterFileRead(int screen, const protocol::Bytes& answer)
{
    const doc::Project& project = m_context.workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return;
    m_answer = answer;
    m_answerScreen = screen;
    const session::ReadBackDisplay display = session::describeReadBack(
        answer, project.screens()[static_cast<size_t>(screen)], m_answerReportsClass, &m_scan->configuration());
    m_readBack->showAnswer(display);
    m_export->setEnabled(display.importable && screen == m_screen);
}

void TFrm_DeviceList::exportClicked()
{
    // Export works only on an answer made for the selected screen.
    if (m_answerScreen < 0 || m_answerScreen != m_screen)
        return;
    if (!ask(Icon::Information, qtr("Continue to export the parameters to the screen list?"), true))
        return;
    if (Status imported = session::importReadBack(m_context.workspace.project(), m_answerScreen, m_answer,
                                                  m_answerReportsClass);
        !imported) {
        ask(Icon::Information, QString::fromStdString(imported.error()), false);
        return;
    }
    showStatus(qtr("Export parameters successfully!"));
    // The pages are reloaded so they show the imported values.
    loadScreen(m_screen);
}

// ---- Scan settings ----

void TFrm_DeviceList::setPicking(bool enabled)
{
    // Locking the tree keeps the selected screen fixed while a scan send is in flight, so the page
    // and the pending scan refer to the same screen.
    m_tree->setEnabled(enabled);
    m_scan->setPicking(enabled);
}

// Run mode 1, used for manual and quick scans, frees picking on failure and when the job ends. Run
// mode 2, used for detection, leaves that to stopDetection.
bool TFrm_DeviceList::sendScan(int modeIndex, int item, int runMode)
{
    const protocol::tagScreenFlowItem* flow = m_scan->item(modeIndex, item);
    if (!flow || m_screen < 0)
        return false;
    m_scanRunMode = runMode;
    setPicking(false);
    // The screen is captured before the send, so the pending entry names the screen the job was
    // started for.
    const int screen = m_screen;
    if (!startJob(session::scanJob(*flow, item, m_context.directMode))) {
        // Nothing is in flight: no result will come to free the page.
        if (runMode == 1)
            setPicking(true);
        return false;
    }
    // The pending entry keeps the screen's Screen_src, the mode and the item, so scanJobEnded can
    // check that the same screen is still at that position.
    m_pendingScans[screen] = {doc::readString(m_context.workspace.project().screens()[static_cast<size_t>(screen)],
                                              "Screen_src"),
                              modeIndex, item};
    return true;
}

void TFrm_DeviceList::setScanClicked()
{
    // Manual sends are refused while detection runs.
    if (m_detection.running())
        return;
    sendScan(m_scan->checkedMode(), m_scan->selectedItem(), 1);
}

void TFrm_DeviceList::quickScanClicked()
{
    // A quick scan needs a list row selected, and its target must exist in the loaded
    // configuration; otherwise nothing happens.
    if (m_detection.running() || m_scan->selectedItem() < 0)
        return;
    const session::QuickScanTarget target = session::quickScanTarget(m_scan->quickChoice());
    if (!m_scan->item(target.modeIndex, target.item))
        return;
    // The target is shown on the page before it is sent, so the list matches what goes out.
    m_scan->showSelection(target.modeIndex, target.item);
    sendScan(target.modeIndex, target.item, 1);
}

void TFrm_DeviceList::startDetectionClicked()
{
    if (m_detection.running()) {
        stopDetection();
        return;
    }
    const int mode = m_scan->checkedMode();
    // The item count of the checked mode's list, or 0 with no mode. m_detection.start decides
    // whether there is a first item.
    const int count = mode >= 0 ? static_cast<int>(m_scan->configuration().lists[static_cast<std::size_t>(mode)].size()) : 0;
    const std::optional<int> first = m_detection.start(count);
    if (!first)
        return;
    m_detectionMode = mode;
    m_scan->selectItem(*first);
    // A refused first send is not marked as sent. Detection still starts, and the ticks carry on
    // from there.
    if (sendScan(mode, *first, 2))
        m_detection.sent(*first);
    setPicking(false);
    m_scan->setDetecting(true);
    // The timer fires at the chosen interval; each tick asks m_detection for the next item.
    m_detectionTimer.start(std::chrono::seconds(m_scan->intervalSeconds()));
}

void TFrm_DeviceList::detectionTick()
{
    // No next item ends detection, which also restores picking.
    const std::optional<int> next = m_detection.tick();
    if (!next) {
        stopDetection();
        return;
    }
    // A refused send (the screen still busy) keeps the place for the next tick.
    if (sendScan(m_detectionMode, *next, 2)) {
        m_detection.sent(*next);
        m_scan->selectItem(*next);
    }
}

void TFrm_DeviceList::stopDetection()
{
    m_detection.stop();
    m_detectionTimer.stop();
    m_scan->setDetecting(false);
    setPicking(true);
}

// The result is stored only when the job succeeded and the record at that position still has the
// Screen_src the scan was sent for. A deleted or moved screen is left alone.
void TFrm_DeviceList::scanJobEnded(int screen, bool ok)
{
    doc::Project& project = m_context.workspace.project();
    const auto pending = m_pendingScans.find(screen);
    if (pending != m_pendingScans.end()) {
        // The item the job carried, for the screen it was sent to.
        const PendingScan sent = pending->second;
        m_pendingScans.erase(pending);
        if (ok && screen < project.screenCount()
            && doc::readString(project.screens()[static_cast<size_t>(screen)], "Screen_src") == sent.screenSrc)
            if (Status stored = doc::setScanSelection(project, screen,
                                                      session::kScanModes[static_cast<std::size_t>(sent.modeIndex)],
                                                      sent.item);
                !stored)
                showStatus(QString::fromStdString(stored.error()));
    }
    // m_scanRunMode is the mode of the last send, so picking is restored only after a manual or
    // quick scan.
    if (m_scanRunMode == 1)
        setPicking(true);
}

// ---- The GPRS gateway ----

void TFrm_DeviceList::startServiceClicked()
{
    session::Gateway* gateway = m_context.gateway;
    // Without a gateway in the context, the service cannot be started or moved from this dialog.
    if (!gateway) {
        ask(Icon::Information, qtr("The GPRS service cannot be started from here."), false);
        return;
    }
    const std::string address = m_gprs->serverIp().toStdString();
    const int port = m_gprs->serverPort();
    // A running gateway is checked against screens with link mode 1 that are busy sending, and it
    // is moved only after confirmation.
    if (gateway->running()) {
        // Moving the gateway disconnects every terminal: not while one is in use.
        const doc::Project& project = m_context.workspace.project();
        for (int s = 0; s < project.screenCount(); ++s)
            if (doc::readInt(project.screens()[static_cast<size_t>(s)], "Screen_SendMode") == 1
                && m_context.send.busy(s)) {
                ask(Icon::Information,
                    qtr("GPRS screens are being sent to. Restart the GPRS service when the sending has finished."),
                    false);
                return;
            }
        if (!ask(Icon::Warning,
                 QString::fromStdString(formatText(lv::tr("The GPRS service runs on %1. Restart it on %2? Every GPRS "
                                                      "terminal is disconnected and connects again."),
                                                   {gateway->endpointText(), address + ":" + std::to_string(port)})),
                 true))
            return;
    }
    // restart() is used both to start the gateway and to move it; a refusal is shown and the
    // status line keeps its old text.
    if (Status started = gateway->restart(address, port); !started) {
        ask(Icon::Information, QString::fromStdString(started.error()), false);
        return;
    }
    showStatus(QString::fromStdString(formatText(lv::tr("The GPRS service runs on %1."), {gateway->endpointText()})));
}

// ---- Reports ----

void TFrm_DeviceList::showStatus(const QString& text)
{
    showStatus(text, QString());
}

void TFrm_DeviceList::showStatus(const QString& text, const QString& advice)
{
    // A failure is red and says beneath what its code means; the pane wraps.
    const QString shown = advice.isEmpty() ? text : text + QLatin1Char('\n') + advice;
    m_status->setStyleSheet(advice.isEmpty() ? QStringLiteral("color: #1565C0;") : QStringLiteral("color: #C62828;"));
    m_status->setText(shown);
    m_status->setToolTip(shown);
}

// ---- Closing ----

QMessageBox* TFrm_DeviceList::panelChangeQuestion(const std::vector<session::PanelMisfit>& misfits, QWidget* parent)
{
    // One line per misfit screen. The Fit button is added only when at least one misfit can be
    // fitted.
    QStringList lines;
    bool fittable = false;
    for (const session::PanelMisfit& m : misfits) {
        QStringList names;
        for (const std::string& name : m.programs)
            names << QString::fromStdString(name);
        QString line = qtr("Screen \"%1\", now %2 x %3, its programs made for %4 x %5: %6")
                           .arg(QString::fromStdString(m.screenName))
                           .arg(m.now.width)
                           .arg(m.now.height)
                           .arg(m.madeFor.width)
                           .arg(m.madeFor.height)
                           .arg(names.join(QStringLiteral(", ")));
        if (!m.fittable)
            line += QLatin1Char(' ') + qtr("(another controller or fewer colours: these can only be set aside)");
        lines << line;
        fittable = fittable || m.fittable;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, qtr("Prompt"),
                                qtr("These programs no longer fit their screen's new panel:") + QStringLiteral("\n\n")
                                    + lines.join(QStringLiteral("\n")) + QStringLiteral("\n\n")
                                    + qtr("Go back to change the panel again, fit the areas into the new panel, or set "
                                          "the programs aside in a file of their own (the screen then starts with an "
                                          "empty program)."),
                                QMessageBox::NoButton, parent);
    QPushButton* back = box->addButton(qtr("Go back"), QMessageBox::RejectRole);
    // The button's choice is kept as a property, and done() reads it back from the clicked button.
    back->setProperty("panelChoice", static_cast<int>(PanelChoice::GoBack));
    if (fittable) {
        QPushButton* fit = box->addButton(qtr("Fit the areas"), QMessageBox::AcceptRole);
        fit->setProperty("panelChoice", static_cast<int>(PanelChoice::Fit));
    }
    QPushButton* aside = box->addButton(qtr("Set aside"), QMessageBox::DestructiveRole);
    aside->setProperty("panelChoice", static_cast<int>(PanelChoice::SetAside));
    // Go back is both the default and the escape button, so Return or Escape keeps the dialog
    // open.
    box->setDefaultButton(back);
    box->setEscapeButton(back);
    return box;
}

QMessageBox* TFrm_DeviceList::setAsideNotice(const std::vector<doc::SetAsideDocument>& setAside, QWidget* parent)
{
    QStringList lines;
    for (const doc::SetAsideDocument& moved : setAside)
        lines << QString::fromStdString(
            formatText(lv::tr("The programs of screen \"%1\" were made for a %2 x %3 panel and no longer fit it; they "
                              "are kept in %4."),
                       {moved.screenName, std::to_string(moved.madeFor.width), std::to_string(moved.madeFor.height),
                        moved.to.string()}));
    // The caller owns the box and deletes it after exec.
    auto* box = new QMessageBox(QMessageBox::Information, qtr("Prompt"), lines.join(QStringLiteral("\n\n")),
                                QMessageBox::Ok, parent);
    if (!setAside.empty()) {
        QPushButton* open = box->addButton(qtr("Open its folder"), QMessageBox::ActionRole);
        // The folder offered is that of the first set-aside file.
        const QString folder = QString::fromStdString(setAside.front().to.parent_path().string());
        // The box stays open: the operator may want to read the name again.
        open->disconnect();
        QObject::connect(open, &QPushButton::clicked, box,
                         [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    }
    return box;
}

// m_closed lets the panel check run once. Going back returns before it is set, so the next close
// asks again. With no misfits, the answer stays SetAside.
void TFrm_DeviceList::done(int result)
{
    if (!m_closed) {
        doc::Project& project = m_context.workspace.project();
        const std::vector<session::PanelMisfit> misfits = session::panelMisfits(project);
        session::PanelAnswer answer = session::PanelAnswer::SetAside;
        if (!misfits.empty()) {
            PanelChoice choice = PanelChoice::GoBack;
            // A chooser set in m_choosePanel replaces the message box.
            if (m_choosePanel) {
                choice = m_choosePanel(misfits);
            } else {
                QMessageBox* box = panelChangeQuestion(misfits, this);
                box->exec();
                // A box closed without any clicked button counts as going back.
                if (QAbstractButton* clicked = box->clickedButton())
                    choice = static_cast<PanelChoice>(clicked->property("panelChoice").toInt());
                delete box;
            }
            if (choice == PanelChoice::GoBack) {
                // The dialog stays open on the first screen concerned.
                selectScreen(misfits.front().screen);
                return;
            }
            answer = choice == PanelChoice::Fit ? session::PanelAnswer::Fit : session::PanelAnswer::SetAside;
        }
        // The flag is set before detection stops and the changes are followed, so a failure there
        // still lets the dialog close.
        m_closed = true;
        stopDetection();
        Result<session::PanelFollowed> followed = session::followPanelChanges(project, answer, QDateTime::currentDateTime());
        if (followed) {
            m_setAside = std::move(followed->setAside);
            m_fitted = std::move(followed->fitted);
        } else {
            // A failure to follow the panel changes is only reported; the dialog still closes.
            ask(Icon::Warning, QString::fromStdString(followed.error()), false);
        }
        if (!m_setAside.empty()) {
            if (m_showSetAside) {
                m_showSetAside(m_setAside);
            } else {
                QMessageBox* box = setAsideNotice(m_setAside, this);
                box->exec();
                delete box;
            }
        }
    }
    QDialog::done(result);
}

// Lists the set-aside documents first, then the fitted screens. Fitted indexes outside the current
// screen list are skipped.
QString TFrm_DeviceList::closingReport() const
{
    QStringList lines;
    for (const doc::SetAsideDocument& moved : m_setAside)
        lines << QString::fromStdString(
            formatText(lv::tr("The programs of screen \"%1\" were made for a %2 x %3 panel and no longer fit it; they "
                          "are kept in %4."),
                       {moved.screenName, std::to_string(moved.madeFor.width), std::to_string(moved.madeFor.height),
                        moved.to.string()}));
    const doc::Json& screens = m_context.workspace.project().screens();
    for (int screen : m_fitted)
        if (screen >= 0 && screen < static_cast<int>(screens.size()))
            lines << QString::fromStdString(
                formatText(lv::tr("The areas of screen \"%1\" were fitted into its new panel."),
                           {doc::readString(screens[static_cast<size_t>(screen)], "Screen_name")}));
    return lines.join(QLatin1Char('\n'));
}

} // namespace lv::device
