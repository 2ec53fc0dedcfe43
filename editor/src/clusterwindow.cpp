/*
 * Lets the operator tick screens of the project, pick a multi-send command with an optional plan,
 * and run it through a MultiSendScheduler that reports back to this window as its listener. The
 * scheduler's rows are mirrored into a grid and a one-line summary. Check compiles the same input
 * into plans without sending anything. A second tab embeds the timer and brightness service
 * dialogs, which save into the ticked screens' records. While the scheduler is not over, the
 * screen list, the command and Close are locked, closing is refused and the list is not rebuilt.
 */
#include "editor/clusterwindow.h"

#include "session/gateway.h"

#include "device/servicedialogs.h"

#include "document/json.h"
#include "i18n/apptexts.h"
#include "i18n/translate.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

namespace lv::editor {

namespace {

using Row = session::MultiSendRow;
// Item data role under which each screen item keeps its Screen_src, the key used to match list
// items to project records across rebuilds, since names can change.
constexpr int kSrcRole = Qt::UserRole + 1;

// The refusal of a close while screens are being sent; the Chinese text the
// operators know is its zh_cn translation.
constexpr const char* kCloseRefused = N_("Sending is under way; this window can be closed once it has finished.");

// Returns the untranslated message id; callers pass it through qtr. The empty fallback covers a
// value outside the enum.
const char* stateText(Row::State state)
{
    switch (state) {
    case Row::State::Waiting: return N_("Waiting");
    case Row::State::Sending: return N_("Sending");
    case Row::State::Finished: return N_("Finished");
    case Row::State::Cancelled: return N_("Cancelled");
    }
    return "";
}

// None maps to an empty string, which showRow tests so it leaves the cell blank instead of
// translating an empty id.
const char* resultText(Row::Result result)
{
    switch (result) {
    case Row::Result::None: return "";
    case Row::Result::Done: return N_("Done");
    case Row::Result::Failed: return N_("Failed");
    case Row::Result::Mismatch: return N_("Parameters do not match");
    case Row::Result::OldFirmware: return N_("Firmware too old");
    case Row::Result::Busy: return N_("Screen busy");
    case Row::Result::Refused: return N_("Not sent");
    case Row::Result::Cancelled: return N_("Cancelled");
    }
    return "";
}

// Creates the cell's item on first use with only enabled and selectable flags, so grid cells can
// never be edited or checked; repeated calls reuse the same item.
QTableWidgetItem* cell(QTableWidget* grid, int row, int column)
{
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, column, item);
    }
    return item;
}

} // namespace

ClusterSendWindow::ClusterSendWindow(session::Workspace& workspace, session::SendService& service, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_workspace(workspace)
    , m_scheduler(workspace, service)
{
    // Every message to the operator goes through this callable, by way of tell, and shows as a
    // modal information box.
    m_tell = [this](const QString& title, const QString& text) { QMessageBox::information(this, title, text); };
    setObjectName(QStringLiteral("ClusterSendWindow"));

    auto* outer = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    // Fills the seven-entry button array by reference; the array order is the Button enum order,
    // which button() and retranslate rely on.
    for (QPushButton*& b : m_buttons) {
        b = new QPushButton(this);
        buttons->addWidget(b);
    }
    // Index 6 is the last of the seven buttons, so the stretch pushes Close to the right edge and
    // leaves the others on the left.
    buttons->insertStretch(6);
    outer->addLayout(buttons);

    m_pages = new QTabWidget(this);
    auto* splitter = new QSplitter(Qt::Horizontal);
    m_screens = new QTreeWidget(splitter);
    m_screens->setColumnCount(1);
    m_screens->setRootIsDecorated(false);
    m_screens->setMinimumWidth(160);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_commandLabel = new QLabel(right);
    m_command = new QComboBox(right);
    m_command->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_planLabel = new QLabel(right);
    m_plan = new QLineEdit(right);
    m_plan->setClearButtonEnabled(true);
    m_commandLabel->setBuddy(m_command);
    m_planLabel->setBuddy(m_plan);
    form->addRow(m_commandLabel, m_command);
    form->addRow(m_planLabel, m_plan);
    rightLayout->addLayout(form);

    m_gridLabel = new QLabel(right);
    // Starts with no rows; rowsReset sizes it to the scheduler's rows.
    m_grid = new QTableWidget(0, ColumnCount, right);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    // Row height is the font's line height plus 8 pixels of padding.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    // Every column but the status text as wide as its longest cell, in
    // whatever language; the status text takes the rest.
    m_grid->horizontalHeader()->setStretchLastSection(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Overrides the ResizeToContents set just above for the status column alone, so it takes the
    // remaining width.
    m_grid->horizontalHeader()->setSectionResizeMode(StatusColumn, QHeaderView::Stretch);
    m_gridLabel->setBuddy(m_grid);
    rightLayout->addWidget(m_gridLabel);
    rightLayout->addWidget(m_grid, 3);

    m_checkLabel = new QLabel(right);
    m_check = new QTreeWidget(right);
    m_check->setColumnCount(3);
    m_check->header()->setStretchLastSection(true);
    m_checkLabel->setBuddy(m_check);
    rightLayout->addWidget(m_checkLabel);
    rightLayout->addWidget(m_check, 2);

    splitter->addWidget(m_screens);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 900});
    outer->addWidget(m_pages, 1);
    auto* sendPage = new QWidget(m_pages);
    auto* sendLayout = new QVBoxLayout(sendPage);
    sendLayout->addWidget(splitter, 1);
    m_summary = new QLabel(sendPage);
    sendLayout->addWidget(m_summary);
    m_pages->addTab(sendPage, QString());

    // The second page writes timer and brightness settings into the ticked
    // screens' records, for the timer and brightness commands to send later.
    auto* settingsPage = new QWidget(m_pages);
    auto* settingsLayout = new QHBoxLayout(settingsPage);
    // The settings dialogs start on screen 0, or on -1 when the project has no screens;
    // saveTargets makes them save into every ticked screen rather than one.
    device::ServiceContext settings{workspace, service, workspace.project().screens().empty() ? -1 : 0, this, {}};
    settings.saveTargets = [this] { return tickedScreenIndexes(); };
    m_timerPage = new device::TFrm_Timer(settings, settingsPage);
    m_brightnessPage = new device::TFrm_Brightness(settings, settingsPage);
    for (device::ServiceDialog* page : {static_cast<device::ServiceDialog*>(m_timerPage),
                                        static_cast<device::ServiceDialog*>(m_brightnessPage)}) {
        // Turns the dialogs into plain child widgets so they sit inside the tab instead of opening
        // as windows.
        page->setWindowFlags(Qt::Widget);
        // Any question the dialogs ask is shown as information and answered yes; the flag they
        // pass is ignored.
        page->setAsker([this](const QString& text, bool) {
            tell(text);
            return true;
        });
        settingsLayout->addWidget(page, 0, Qt::AlignTop);
    }
    settingsLayout->addStretch();
    m_pages->addTab(settingsPage, QString());

    // Tab order: the buttons, the screens, the command and its plan, then the lists.
    QWidget* previous = m_buttons[0];
    // Chains setTabOrder pairwise, each widget following the previous one.
    for (QWidget* next : {static_cast<QWidget*>(m_buttons[1]), static_cast<QWidget*>(m_buttons[2]),
                          static_cast<QWidget*>(m_buttons[3]), static_cast<QWidget*>(m_buttons[4]),
                          static_cast<QWidget*>(m_buttons[5]), static_cast<QWidget*>(m_buttons[6]),
                          static_cast<QWidget*>(m_screens), static_cast<QWidget*>(m_command),
                          static_cast<QWidget*>(m_plan), static_cast<QWidget*>(m_grid),
                          static_cast<QWidget*>(m_check)}) {
        setTabOrder(previous, next);
        previous = next;
    }

    // Items get their text later in retranslate and hold the command as int data; their order
    // matches multiCommands(), so item i describes multiCommands()[i].
    for (const session::MultiCommandInfo& info : session::multiCommands())
        m_command->addItem(QString(), static_cast<int>(info.command));

    connect(button(Button::Start), &QPushButton::clicked, this, &ClusterSendWindow::start);
    connect(button(Button::Pause), &QPushButton::clicked, this, &ClusterSendWindow::pause);
    connect(button(Button::Stop), &QPushButton::clicked, this, &ClusterSendWindow::stop);
    connect(button(Button::Cancel), &QPushButton::clicked, this, &ClusterSendWindow::cancel);
    connect(button(Button::RetryFailed), &QPushButton::clicked, this, &ClusterSendWindow::retryFailed);
    connect(button(Button::Check), &QPushButton::clicked, this, &ClusterSendWindow::check);
    connect(button(Button::Close), &QPushButton::clicked, this, &QWidget::close);
    // The plan field depends on the command, so it is re-enabled or disabled on every change.
    connect(m_command, &QComboBox::currentIndexChanged, this, [this] { refreshPlanInput(); });

    // From here the scheduler calls rowsReset, rowChanged, runStateChanged and runOver on this
    // window; the destructor detaches it.
    m_scheduler.setListener(this);
    // Fills the texts first, including the command items, then builds the screen list and sets
    // which controls are enabled.
    retranslate();
    refreshScreens();
    refreshButtons();
    refreshPlanInput();
    resize(1100, 620);
}

ClusterSendWindow::~ClusterSendWindow()
{
    // Detaches first, so the scheduler is left holding no pointer to a window being destroyed.
    m_scheduler.setListener(nullptr);
}

QPushButton* ClusterSendWindow::button(Button which) const
{
    // Depends on the Button enum running 0 to 6 in the same order as m_buttons.
    return m_buttons[static_cast<int>(which)];
}

void ClusterSendWindow::retranslate()
{
    setWindowTitle(qtr("Cluster send management"));
    const char* captions[] = {N_("Start"), N_("Pause"), N_("Stop"), N_("Stop now"), N_("Retry failed"),
                              N_("Check"), N_("Close")};
    const char* tips[] = {
        N_("Sends the command to the ticked screens; after a pause, goes on."),
        N_("The screens being sent finish; no other screen starts until Start."),
        N_("The screens not started yet are cancelled; the screens being sent finish."),
        N_("Cancels the screens not started yet and stops the screens being sent before their next exchange."),
        N_("Sends again to the screens that failed, and to no other."),
        N_("Compiles and checks what would be sent to each ticked screen, without sending anything."),
        N_("Closes this window; not while screens are being sent."),
    };
    // Seven is the size of m_buttons and of both text arrays.
    for (int i = 0; i < 7; ++i) {
        m_buttons[i]->setText(qtr(captions[i]));
        m_buttons[i]->setToolTip(qtr(tips[i]));
    }
    m_screens->setHeaderLabels({qtr("Screens to send to")});
    m_commandLabel->setText(qtr("Send the command types:"));
    // Relies on the combo items having been added in multiCommands() order.
    for (int i = 0; i < m_command->count(); ++i)
        m_command->setItemText(i, qtr(session::multiCommands()[static_cast<size_t>(i)].text));
    m_planLabel->setText(qtr("Plan for every screen:"));
    m_gridLabel->setText(qtr("Sending list"));
    m_grid->setHorizontalHeaderLabels({qtr("DateTime"), qtr("Screen Name"), qtr("Address"), qtr("State"),
                                       qtr("Sending Status"), qtr("Progress"), qtr("Result")});
    m_pages->setTabText(0, qtr("Send the commands"));
    m_pages->setTabText(1, qtr("Timer switch and brightness adjustment"));
    m_checkLabel->setText(qtr("What would be sent"));
    m_check->setHeaderLabels({qtr("Screen Name"), qtr("Address"), qtr("Check")});
    // The plan placeholder and the grid's state and result texts are translated too, so they are
    // redone here.
    refreshPlanInput();
    for (int r = 0; r < m_grid->rowCount(); ++r)
        showRow(r);
    showSummary();
}

void ClusterSendWindow::changeEvent(QEvent* event)
{
    // A language switch re-texts the whole window in place.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // Screens may have been added, renamed or deleted in the main window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshScreens();
    QWidget::changeEvent(event);
}

void ClusterSendWindow::showEvent(QShowEvent* event)
{
    // Opened again: the marks the documents hold.
    if (m_scheduler.over())
        m_screens->clear();
    refreshScreens();
    QWidget::showEvent(event);
}

void ClusterSendWindow::refreshScreens()
{
    // During a run the list is left as it was, disabled, so the ticks that started the run stay
    // visible.
    if (!m_scheduler.over())
        return;
    // Ticks made here and not sent yet stay; a screen new to the list comes
    // with the mark its record holds.
    std::map<std::string, bool> shown;
    // Remembers the current tick of each screen by its Screen_src; if two items share a src, the
    // later one wins.
    for (int i = 0; i < m_screens->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_screens->topLevelItem(i);
        shown[item->data(0, kSrcRole).toString().toStdString()] = item->checkState(0) == Qt::Checked;
    }
    m_screens->clear();
    for (const doc::Json& record : m_workspace.project().screens()) {
        const std::string src = doc::readString(record, "Screen_src");
        const auto known = shown.find(src);
        // For example, a screen ticked here but not sent yet stays ticked even if its record says
        // false, while a screen not in the list before takes Screen_MuliSendSelectStatus.
        const bool ticked = known != shown.end() ? known->second : doc::readBool(record, "Screen_MuliSendSelectStatus");
        auto* item = new QTreeWidgetItem(m_screens);
        item->setText(0, QString::fromStdString(doc::readString(record, "Screen_name")));
        item->setData(0, kSrcRole, QString::fromStdString(src));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
}

// Ticks exactly the listed screens and unticks every other one; srcs not in the list are ignored.
void ClusterSendWindow::tickScreens(const std::vector<std::string>& srcs)
{
    const std::set<std::string> wanted(srcs.begin(), srcs.end());
    for (int i = 0; i < m_screens->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_screens->topLevelItem(i);
        item->setCheckState(0, wanted.count(item->data(0, kSrcRole).toString().toStdString()) ? Qt::Checked
                                                                                            : Qt::Unchecked);
    }
}

// Returns the ticked screens' srcs in list order.
std::vector<std::string> ClusterSendWindow::tickedScreens() const
{
    std::vector<std::string> srcs;
    for (int i = 0; i < m_screens->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_screens->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            srcs.push_back(item->data(0, kSrcRole).toString().toStdString());
    }
    return srcs;
}

// Maps each ticked src to the index of the first record with that Screen_src; a src no longer in
// the project is skipped. The order follows the ticked list.
std::vector<int> ClusterSendWindow::tickedScreenIndexes() const
{
    std::vector<int> screens;
    const auto& records = m_workspace.project().screens();
    for (const std::string& src : tickedScreens())
        for (size_t i = 0; i < records.size(); ++i)
            if (doc::readString(records[i], "Screen_src") == src) {
                screens.push_back(static_cast<int>(i));
                break;
            }
    return screens;
}

session::MultiCommand ClusterSendWindow::chosenCommand() const
{
    return static_cast<session::MultiCommand>(m_command->currentData().toInt());
}

void ClusterSendWindow::refreshPlanInput()
{
    const session::MultiCommand command = chosenCommand();
    // Only Timer and Brightness take a plan. The field is editable only between runs, while its
    // label follows the command alone.
    const bool plan = command == session::MultiCommand::Timer || command == session::MultiCommand::Brightness;
    m_plan->setEnabled(plan && m_scheduler.over());
    m_planLabel->setEnabled(plan);
    if (command == session::MultiCommand::Timer) {
        m_plan->setPlaceholderText(qtr("Each screen's own timer; or periods such as 07:00-12:00,13:00-22:30"));
    } else if (command == session::MultiCommand::Brightness) {
        m_plan->setPlaceholderText(qtr("Each screen's own brightness; or a level 1-16, or 06:00=12,19:30=4"));
    } else {
        m_plan->setPlaceholderText(QString());
    }
}

void ClusterSendWindow::tell(const QString& text)
{
    m_tell(qtr(i18n::kPromptTitle), text);
}

// After a pause, Start only resumes; the plan, command and ticks given when the run began stay in
// force.
void ClusterSendWindow::start()
{
    if (m_scheduler.runState() == session::MultiSendScheduler::RunState::Paused) {
        m_scheduler.resume();
        return;
    }
    // The plan is parsed before the screens are looked at, so a bad plan is reported even when
    // nothing is ticked.
    Result<session::MultiSendInput> input
        = session::parseMultiSendInput(chosenCommand(), m_plan->text().toStdString());
    if (!input) {
        tell(QString::fromStdString(input.error()));
        return;
    }
    // Screens deleted in the main window since the list was shown drop out here.
    refreshScreens();
    const std::vector<std::string> srcs = tickedScreens();
    if (srcs.empty()) {
        tell(qtr("Choose at least one screen to send to."));
        return;
    }
    // The marks are kept for the next time, as the screens were ticked when sending began.
    if (Status stored = session::storeMultiSendTicks(m_workspace, {srcs.begin(), srcs.end()}); !stored)
        tell(QString::fromStdString(stored.error()));
    // The command and parsed plan must be handed over before start, which sends them to the given
    // srcs.
    m_scheduler.setCommand(chosenCommand(), std::move(input.value()));
    if (Status started = m_scheduler.start(srcs); !started)
        tell(QString::fromStdString(started.error()));
}

void ClusterSendWindow::pause()
{
    m_scheduler.pause();
}

void ClusterSendWindow::stop()
{
    m_scheduler.stop();
}

void ClusterSendWindow::cancel()
{
    // The Cancel button carries the caption Stop now.
    m_scheduler.cancel();
}

void ClusterSendWindow::retryFailed()
{
    if (Status retried = m_scheduler.retryFailed(); !retried)
        tell(QString::fromStdString(retried.error()));
}

void ClusterSendWindow::check()
{
    // Unlike start, an empty selection is reported before the plan is parsed.
    refreshScreens();
    const std::vector<std::string> srcs = tickedScreens();
    if (srcs.empty()) {
        tell(qtr("Choose at least one screen to send to."));
        return;
    }
    Result<session::MultiSendInput> input
        = session::parseMultiSendInput(chosenCommand(), m_plan->text().toStdString());
    if (!input) {
        tell(QString::fromStdString(input.error()));
        return;
    }
    // The scheduler takes the command here as it does for a send, since plan() compiles from it;
    // nothing is started.
    m_scheduler.setCommand(chosenCommand(), std::move(input.value()));
    m_check->clear();
    int ready = 0;
    // Compiles what each ticked screen would receive, using m_gateway, without sending.
    const std::vector<session::PlannedSend> plans = m_scheduler.plan(srcs, m_gateway);
    for (const session::PlannedSend& p : plans) {
        auto* item = new QTreeWidgetItem(m_check);
        item->setText(0, QString::fromStdString(p.screenName));
        item->setText(1, QString::fromStdString(p.address));
        // A ready screen says so; otherwise its problem shows in red, and the tooltip repeats the
        // text in case it is cut off.
        item->setText(2, p.ok ? qtr("Ready to send") : QString::fromStdString(p.problem));
        item->setToolTip(2, item->text(2));
        if (!p.ok)
            item->setForeground(2, QColor(0xb0, 0x1c, 0x1c));
        ready += p.ok ? 1 : 0;
        // Files to send and warnings appear as child rows under their screen, warnings in amber.
        for (const std::string& file : p.files)
            (new QTreeWidgetItem(item))->setText(2, QString::fromStdString(file));
        for (const std::string& warning : p.warnings) {
            auto* w = new QTreeWidgetItem(item);
            w->setText(2, QString::fromStdString(warning));
            w->setForeground(2, QColor(0x9a, 0x5b, 0x00));
        }
    }
    m_check->expandAll();
    m_check->resizeColumnToContents(0);
    m_check->resizeColumnToContents(1);
    // This text stays until the next showSummary with scheduler rows replaces it.
    m_summary->setText(qtr("Checked: %1 of %2 screens ready to send; nothing was sent.")
                           .arg(QString::number(ready), QString::number(plans.size())));
}

void ClusterSendWindow::closeEvent(QCloseEvent* event)
{
    // Rows still waiting or being sent report into this window: it stays
    // until they have ended. Stop, or Stop now, ends them.
    if (!m_scheduler.over()) {
        // Ignoring the event keeps the window open.
        event->ignore();
        tell(qtr(kCloseRefused));
        return;
    }
    event->accept();
}

void ClusterSendWindow::rowsReset()
{
    // setRowCount adds or drops grid rows to match the scheduler, and each row is then redrawn
    // from scratch.
    m_grid->setRowCount(static_cast<int>(m_scheduler.rows().size()));
    for (int r = 0; r < m_grid->rowCount(); ++r)
        showRow(r);
    showSummary();
}

// The passed row is not used; showRow reads the scheduler's current rows by index.
void ClusterSendWindow::rowChanged(int row, const Row&)
{
    showRow(row);
    showSummary();
}

void ClusterSendWindow::runStateChanged()
{
    refreshButtons();
    showSummary();
}

void ClusterSendWindow::runOver()
{
    // Ending a run is handled like a run-state change: buttons and summary are refreshed.
    refreshButtons();
    showSummary();
}

void ClusterSendWindow::showRow(int r)
{
    const auto& rows = m_scheduler.rows();
    // Skips indices outside either the scheduler's rows or the grid, e.g. a change reported before
    // rowsReset has resized the grid.
    if (r < 0 || r >= static_cast<int>(rows.size()) || r >= m_grid->rowCount())
        return;
    const Row& row = rows[static_cast<size_t>(r)];
    // The time the row was made, as date and time to the second.
    cell(m_grid, r, DateTimeColumn)->setText(row.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    cell(m_grid, r, NameColumn)->setText(QString::fromStdString(row.screenName));
    cell(m_grid, r, AddressColumn)->setText(QString::fromStdString(row.address));
    cell(m_grid, r, StateColumn)->setText(qtr(stateText(row.state)));
    QTableWidgetItem* status = cell(m_grid, r, StatusColumn);
    status->setText(QString::fromStdString(row.text));
    // A failure's advice: what its code means and what to check.
    status->setToolTip(row.advice.empty() ? status->text()
                                          : status->text() + QLatin1Char('\n') + QString::fromStdString(row.advice));
    // For example, a percent of 42 shows as "42%", right-aligned.
    cell(m_grid, r, ProgressColumn)->setText(QStringLiteral("%1%").arg(row.percent));
    cell(m_grid, r, ProgressColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QTableWidgetItem* result = cell(m_grid, r, ResultColumn);
    const char* text = resultText(row.result);
    // A result with no text leaves the cell empty rather than translating an empty id.
    result->setText(*text ? qtr(text) : QString());
    // A failure is red and Done is green; any other result gets the normal text colour back, so a
    // reused row does not keep its old colour.
    if (row.failed())
        result->setForeground(QColor(0xb0, 0x1c, 0x1c));
    else if (row.result == Row::Result::Done)
        result->setForeground(QColor(0x1b, 0x6e, 0x20));
    else
        result->setForeground(palette().text());
}

void ClusterSendWindow::showSummary()
{
    // Each row counts once, tested in order: Done, then failed(), then Cancelled, and anything
    // else is still to go. For example, rows Done, Failed and Waiting give "1 done, 1 failed, 0
    // cancelled, 1 to go".
    int done = 0, failed = 0, cancelled = 0, open = 0;
    for (const Row& row : m_scheduler.rows()) {
        if (row.result == Row::Result::Done)
            ++done;
        else if (row.failed())
            ++failed;
        else if (row.result == Row::Result::Cancelled)
            ++cancelled;
        else
            ++open;
    }
    // With no rows the label is left as it is, so Check's result stays visible.
    if (m_scheduler.rows().empty())
        return;
    QString text = qtr("%1 done, %2 failed, %3 cancelled, %4 to go")
                       .arg(QString::number(done), QString::number(failed), QString::number(cancelled),
                            QString::number(open));
    // A paused run adds a dash and "Paused" after the counts.
    if (m_scheduler.runState() == session::MultiSendScheduler::RunState::Paused)
        text += QStringLiteral("  \u2014  ") + qtr("Paused");
    m_summary->setText(text);
}

void ClusterSendWindow::refreshButtons()
{
    using RunState = session::MultiSendScheduler::RunState;
    const RunState state = m_scheduler.runState();
    const bool over = m_scheduler.over();
    const bool anyFailed = std::any_of(m_scheduler.rows().begin(), m_scheduler.rows().end(),
                                       [](const Row& row) { return row.failed(); });
    // Start also serves as resume; Pause only while running; Stop unless already stopped; Stop now
    // only during a run; Retry failed only after a run with failures; Check and Close only between
    // runs.
    button(Button::Start)->setEnabled(state == RunState::Paused || over);
    button(Button::Pause)->setEnabled(state == RunState::Running);
    button(Button::Stop)->setEnabled(state != RunState::Stopped);
    button(Button::Cancel)->setEnabled(!over);
    button(Button::RetryFailed)->setEnabled(over && anyFailed);
    button(Button::Check)->setEnabled(over);
    button(Button::Close)->setEnabled(over);
    // The command and screen list are locked during a run, so the ticks and command stay as they
    // were when it started.
    m_command->setEnabled(over);
    m_screens->setEnabled(over);
    // The plan field's enabled state depends on whether a run is over, so it follows the buttons.
    refreshPlanInput();
}

} // namespace lv::editor
