/*
 * Presents the status of every screen in a sortable, filterable table with a summary line.
 * ScreensWindow builds rows through session::fleetOverview from the workspace, the optional online
 * source and m_cache, and stores them in FleetModel. FleetFilterModel then filters those rows by
 * the chosen FleetFilter and the typed text, and sorts them by a per-cell sort key. A refresh runs
 * on show, on the Refresh button, or 300 ms after refreshSoon while the window is visible. The
 * summary and the enabled state of the send button are recomputed after each refresh, each filter
 * change and each language change.
 */
#include "editor/screenswindow.h"

#include "i18n/translate.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lv::editor {

namespace {

using session::FleetColumn;
using session::FleetFilter;
using session::FleetRow;

constexpr int kColumns = static_cast<int>(FleetColumn::Count);
// Combo entries follow this order: item i stores kFilters[i] as its data, and retranslate takes
// item i's title from kFilters[i].
constexpr FleetFilter kFilters[] = {FleetFilter::All, FleetFilter::NeedsAttention, FleetFilter::Offline,
                                    FleetFilter::Changed, FleetFilter::Failing};

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// ---- FleetModel ----

void FleetModel::setRows(std::vector<FleetRow> rows)
{
    // Same screens in the same order: the cells change in place, so that the
    // view keeps its selection and scroll position through a refresh.
    const bool sameScreens = rows.size() == m_rows.size()
        && std::equal(rows.begin(), rows.end(), m_rows.begin(),
                      [](const FleetRow& a, const FleetRow& b) { return a.screenSrc == b.screenSrc; });
    if (sameScreens) {
        m_rows = std::move(rows);
        // An empty list replacing an empty model counts as the same screens and emits nothing.
        if (!m_rows.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
        return;
    }
    // Any other change is a full reset, which drops the view's selection.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int FleetModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FleetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant FleetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FleetRow& row = m_rows[static_cast<size_t>(index.row())];
    const auto column = static_cast<FleetColumn>(index.column());
    switch (role) {
    case Qt::DisplayRole: return text(session::fleetCellText(row, column));
    case Qt::ToolTipRole:
        // For a failing screen, the last-error tooltip holds the error and the advice separated by
        // a blank line. Other cells show their whole text as the tooltip, which matters because
        // columns are capped at 340 pixels.
        if (column == FleetColumn::LastError && row.failing)
            return text(row.error) + QStringLiteral("\n\n") + text(row.advice);
        return text(session::fleetCellText(row, column));
    // lessThan compares this key, so the sort order comes from fleetSortKey rather than from the
    // displayed text.
    case kSortRole: return text(session::fleetSortKey(row, column));
    // The screen's source string lets a double-click name the screen, whatever the sort order and
    // filter.
    case kSrcRole: return text(row.screenSrc);
    case Qt::ForegroundRole: {
        // What needs a look stands out in its own cell.
        const bool alarm = (column == FleetColumn::Online && row.online == FleetRow::Online::Offline)
            || (column == FleetColumn::LastSent && row.changed()) || (column == FleetColumn::LastError && row.failing)
            || (column == FleetColumn::Plan && row.planDiffers());
        // Cells with no alarm return an empty value, so the view uses its normal colour.
        return alarm ? QVariant(QColor(0xB0, 0x20, 0x20)) : QVariant();
    }
    default: return {};
    }
}

QVariant FleetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return {};
    // Titles are translated on every call, so retranslate only needs to announce the change.
    return qtr(session::fleetColumnTitle(static_cast<FleetColumn>(section)));
}

void FleetModel::retranslate()
{
    // Header and cell texts are computed on demand, so announcing every cell as changed is enough
    // to redraw them in the new language.
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
}

// ---- FleetFilterModel ----

void FleetFilterModel::setFilter(FleetFilter filter, const QString& typed)
{
    m_filter = filter;
    // The typed text is trimmed, so surrounding spaces do not affect matching. invalidateFilter
    // runs filterAcceptsRow again for every source row.
    m_text = typed.trimmed().toStdString();
    invalidateFilter();
}

bool FleetFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // The source must be the FleetModel that ScreensWindow installs; any other model would break
    // this cast.
    const auto* fleet = static_cast<const FleetModel*>(sourceModel());
    if (sourceRow < 0 || sourceRow >= fleet->rowCount())
        return false;
    return session::fleetRowShown(fleet->rows()[static_cast<size_t>(sourceRow)], m_filter, m_text);
}

bool FleetFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Keys are compared as plain case-sensitive strings.
    return left.data(FleetModel::kSortRole).toString().compare(right.data(FleetModel::kSortRole).toString()) < 0;
}

// ---- ScreensWindow ----

ScreensWindow::ScreensWindow(const session::Workspace& workspace, OnlineSource online, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_workspace(workspace)
    , m_online(std::move(online))
{
    setObjectName(QStringLiteral("ScreensWindow"));
    m_model = new FleetModel(this);
    m_filter = new FleetFilterModel(this);
    m_filter->setSourceModel(m_model);

    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_filterLabel = new QLabel(this);
    m_filterChoice = new QComboBox(this);
    m_filterChoice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (FleetFilter f : kFilters)
        m_filterChoice->addItem(QString(), static_cast<int>(f));
    m_filterLabel->setBuddy(m_filterChoice);
    m_filterText = new QLineEdit(this);
    m_filterText->setClearButtonEnabled(true);
    m_refresh = new QPushButton(this);
    m_sendChanged = new QPushButton(this);
    bar->addWidget(m_filterLabel);
    bar->addWidget(m_filterChoice);
    bar->addWidget(m_filterText, 1);
    bar->addWidget(m_refresh);
    bar->addWidget(m_sendChanged);
    outer->addLayout(bar);

    m_table = new QTableView(this);
    m_table->setModel(m_filter);
    m_table->setSortingEnabled(true);
    // The table opens sorted by screen in ascending order.
    m_table->sortByColumn(static_cast<int>(FleetColumn::Screen), Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A long plan or error line is cut (its tooltip holds it whole), so that
    // every column of a row stays in sight.
    m_table->horizontalHeader()->setMaximumSectionSize(340);
    m_table->horizontalHeader()->setStretchLastSection(true);
    outer->addWidget(m_table, 1);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    outer->addWidget(m_summary);

    // The single-shot timer turns a burst of refreshSoon calls into one refresh, 300 ms after the
    // first call.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(300);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ScreensWindow::refresh);
    // Both the filter choice and the typed text reapply the filter and update the summary at once.
    connect(m_filterChoice, &QComboBox::currentIndexChanged, this, &ScreensWindow::applyFilter);
    connect(m_filterText, &QLineEdit::textChanged, this, &ScreensWindow::applyFilter);
    connect(m_refresh, &QPushButton::clicked, this, &ScreensWindow::refresh);
    connect(m_sendChanged, &QPushButton::clicked, this, [this] {
        // With no changed screens, nothing is emitted.
        const std::vector<std::string> changed = changedScreens();
        if (!changed.empty())
            emit sendChangedRequested(changed);
    });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The double-click reports the screen's source string, read through kSrcRole from the
        // proxy index.
        if (index.isValid())
            emit screenChosen(index.data(FleetModel::kSrcRole).toString());
    });
    retranslate();
    resize(1000, 420);
}

void ScreensWindow::refresh()
{
    // Stopping the timer drops any refresh still pending from refreshSoon, since this refresh
    // covers it.
    m_refreshTimer.stop();
    session::FleetInputs inputs;
    // Without an online source, the inputs keep their default online list.
    if (m_online)
        inputs.onlineTerminals = m_online();
    m_model->setRows(session::fleetOverview(m_workspace, inputs, m_cache));
    // setRows may only have emitted dataChanged, so invalidate makes the proxy filter and sort the
    // new values again.
    m_filter->invalidate();
    showSummary();
}

void ScreensWindow::refreshSoon()
{
    // A hidden window skips the refresh because showEvent refreshes on show. While the timer runs,
    // further calls add nothing, so the wait is not pushed back.
    if (isVisible() && !m_refreshTimer.isActive())
        m_refreshTimer.start();
}

std::vector<std::string> ScreensWindow::changedScreens() const
{
    return session::changedScreens(m_model->rows());
}

void ScreensWindow::applyFilter()
{
    // The combo's item data holds the filter enum as an int.
    m_filter->setFilter(static_cast<FleetFilter>(m_filterChoice->currentData().toInt()), m_filterText->text());
    showSummary();
}

void ScreensWindow::showSummary()
{
    // Offline and failing counts cover all rows, not just the rows shown.
    int offline = 0, failing = 0;
    for (const FleetRow& row : m_model->rows()) {
        offline += row.online == FleetRow::Online::Offline ? 1 : 0;
        failing += row.failing ? 1 : 0;
    }
    const std::size_t changed = changedScreens().size();
    m_sendChanged->setEnabled(changed > 0);
    // The five numbers are given in the order of %1 to %5. For example, 4 shown of 10 with 2
    // offline, 1 changed and 0 failing gives "4 screens shown of 10: 2 offline, 1 changed since
    // sent, 0 failing."
    m_summary->setText(text(formatText(lv::tr("%1 screens shown of %2: %3 offline, %4 changed since sent, %5 failing."),
                                       {std::to_string(m_filter->rowCount()), std::to_string(m_model->rowCount()),
                                        std::to_string(offline), std::to_string(changed), std::to_string(failing)})));
}

void ScreensWindow::retranslate()
{
    setWindowTitle(qtr("Screens"));
    m_filterLabel->setText(qtr("&Show:"));
    // This relies on the combo holding exactly the kFilters entries in their original order.
    for (int i = 0; i < m_filterChoice->count(); ++i)
        m_filterChoice->setItemText(i, qtr(session::fleetFilterTitle(kFilters[i])));
    m_filterText->setPlaceholderText(qtr("Filter by name, group, link or error"));
    m_refresh->setText(qtr("Refresh"));
    m_sendChanged->setText(qtr("Send to the changed ones"));
    m_sendChanged->setToolTip(qtr("Sends the programs of every screen whose programs changed since they were last "
                                  "sent, in the cluster send window"));
    m_model->retranslate();
    showSummary();
}

void ScreensWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ScreensWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show pulls fresh rows, so a window reopened later is up to date.
    refresh();
}

} // namespace lv::editor
