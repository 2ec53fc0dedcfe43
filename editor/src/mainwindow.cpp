/*
 * Main editor window: opens the workspace at start-up, builds one action per command table entry
 * and places them in menus, the toolbar and the tree's context menu, and shows a tree of groups,
 * screens, programs and areas beside the layout surface and a stack of property pages. A change of
 * the tree's current row runs TreeClick, which asks the navigator whether the change is allowed,
 * fills the surface and the page, and calls SetNavigation to enable the commands that fit the
 * node. Device commands and program sends are handed to the send service, which reports back
 * through the front-end methods further down (status, progress, notices and the screen parameters
 * dialog's hooks). Prompts, access codes, dialogs and file choices go through function members set
 * in the constructor. Closing waits for running jobs, and the destructor tears down in a fixed
 * order.
 */
#include "editor/mainwindow.h"

#include "editor/areapage.h"
#include "editor/areapreviews.h"
#include "editor/clusterwindow.h"
#include "editor/screenswindow.h"
#include "editor/editordocument.h"
#include "editor/layoutsurface.h"
#include "editor/messagelog.h"
#include "editor/popupnotice.h"
#include "editor/programpage.h"
#include "editor/propertypages.h"
#include "editor/screentreemodel.h"

#include "device/accesscodeprompt.h"
#include "device/elidedlabel.h"
#include "device/screenparametersdialog.h"
#include "device/servicedialogs.h"

#include "session/devicejobs.h"
#include "session/programrules.h"

#include "document/json.h"
#include "document/language.h"
#include "i18n/apptexts.h"
#include "i18n/translate.h"
#include "i18n/translator.h"
#include "platform/version.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

// The icons are compiled into this static library; a program linking it
// must register them, as the linker keeps only what is referred to.
static void registerIcons()
{
    // Q_INIT_RESOURCE must be used outside any namespace, so it sits in this function at file
    // scope.
    Q_INIT_RESOURCE(icons);
}

namespace lv::editor {

namespace {

using Kind = doc::TreeNode::Kind;

// The catalogues carry no writing direction, so the windows take it from the
// chosen language: an Arabic interface mirrors, menus and tree on the right.
// The surface, the Play window and the LED pictures keep left to right, as the
// physical screen does (they set it themselves).
void applyInterfaceLanguage(const char* locale)
{
    // The direction is set before the language, so it is already in place when the new texts
    // arrive.
    QApplication::setLayoutDirection(i18n::isRightToLeft(locale) ? Qt::RightToLeft : Qt::LeftToRight);
    i18n::applyLanguage(locale);
}

// The tree swallows Escape: it would otherwise clear the selection the whole
// window depends on.
class ScreenTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape is accepted here and never reaches QTreeView.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QTreeView::keyPressEvent(event);
        // After keyboard navigation the current row is made the selected row as well.
        keepCurrentSelected();
    }
    // A press reports the pressed row as current before it selects it; when
    // the window refuses the change (and puts the current row back), the
    // pressed row must not stay highlighted beside the row that is shown.
    void mousePressEvent(QMouseEvent* event) override
    {
        QTreeView::mousePressEvent(event);
        keepCurrentSelected();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        QTreeView::mouseMoveEvent(event);
        keepCurrentSelected();
    }

private:
    // Selects the current row, clearing any other, when it is not already selected.
    void keepCurrentSelected()
    {
        const QModelIndex current = currentIndex();
        if (current.isValid() && selectionModel() && !selectionModel()->isRowSelected(current.row(), current.parent()))
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

// These values must follow the order in which buildCentre adds the pages to m_pages.
enum Page { GroupPageIndex, ScreenPageIndex, ProgramPageIndex, AreaPageIndex, NothingSelectedIndex };

// Only marked for translation here; qtr translates it where it is used.
constexpr const char* kNotYet = N_("Not available in this version yet.");

} // namespace

TFrm_Main::TFrm_Main(session::OpenOptions options, QWidget* parent)
    : QMainWindow(parent)
    , m_options(std::move(options))
{
    registerIcons();
    // Question boxes add Cancel; the result is true only when the box closed with Ok.
    m_ask = [this](const QString& title, const QString& text, bool question) {
        QMessageBox box(QMessageBox::Information, title, text,
                        question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
        return box.exec() == QMessageBox::Ok;
    };
    // The prompt shows m_codeWanted, which askCodeFor sets just before calling it.
    m_askCode = [this] { return device::askAccessCode(this, m_codeWanted); };
    m_runDialog = [](QDialog& dialog) { dialog.exec(); };
    m_chooseFile = [this](bool save, const QString& proposed) { return chooseProgramFile(this, save, proposed); };
    // Returns the index of the answer clicked, in the order given, or -1 when the box closed any
    // other way.
    m_choose = [this](const QString& text, const QStringList& answers) {
        QMessageBox box(QMessageBox::Question, qtr(i18n::kPromptTitle), text, QMessageBox::NoButton, this);
        std::vector<QAbstractButton*> buttons;
        for (const QString& answer : answers)
            buttons.push_back(box.addButton(answer, QMessageBox::AcceptRole));
        box.exec();
        const auto at = std::find(buttons.begin(), buttons.end(), box.clickedButton());
        return at == buttons.end() ? -1 : static_cast<int>(at - buttons.begin());
    };
    // Everything else is built in FormCreate.
    FormCreate();
}

TFrm_Main::~TFrm_Main()
{
    // The pages go after the workspace: a field that loses the focus as
    // they go (its editing finished) must not write into what is gone.
    m_flags.loading = true;
    // m_flags, shared with the pages, marks loading, and the pages and the tree's selection model
    // are silenced, so neither a focus loss nor a selection change during teardown reaches a
    // handler.
    for (QObject* page : std::initializer_list<QObject*>{m_programPage, m_areaPage, m_tree->selectionModel()})
        page->blockSignals(true);
    // The cluster window's scheduler works on the send service, a member
    // that goes before the window's children do.
    delete m_cluster;
    m_cluster = nullptr;
    // The jobs report into this window: they end before it goes.
    if (m_send)
        m_send->waitIdle(std::chrono::minutes(10), [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    // The document object works on the workspace, a member that goes before
    // the window's children do.
    delete m_document;
    // Cleared so nothing later reaches the deleted document through this member.
    m_document = nullptr;
}

// ---- Start-up ----

void TFrm_Main::FormCreate()
{
    // The program folder in the start-up order: SysSetup.ini's header, the
    // serial ports, Setup.ini and its language, the documents.
    m_options.create = true;
    // These options are forced whatever the caller passed.
    m_options.forWriting = true;
    m_options.probePorts = true;
    // A failure does not stop start-up; it is kept and reported by FormShow.
    m_openFailure = m_workspace.open(m_options);
    // The direction is applied before any widget exists, so every widget is created with it.
    applyInterfaceLanguage(doc::languageLocale(m_workspace.languageIndex()));

    m_notice = new PopupNotice(this);
    // Actions come before menus and toolbar, which add them; retranslate needs every menu, label
    // and action, so it runs after all are built.
    buildActions();
    buildMenus();
    buildToolBar();
    buildCentre();
    buildStatusBar();
    session::SendFrontEnd& frontEnd = *this;
    // The window is the send service's front end; the service is created after the status bar it
    // reports into.
    m_send = std::make_unique<session::SendService>(m_workspace, frontEnd, true);
    retranslate();
    applyToolBarStyle();
    // The flags are cleared once building is done, and SetNavigation with no node disables the
    // node commands until something is selected.
    m_flags = {};
    SetNavigation(session::kNoNode);

    // The poll timer is single-shot and restarted at the end of each poll, so polls never overlap
    // and each interval counts from the end of the last.
    connect(&m_pollTimer, &QTimer::timeout, this, &TFrm_Main::pollOnlineTerminals);
    // Started by closeEvent; it closes the window again once no job is running.
    connect(&m_closeWhenIdle, &QTimer::timeout, this, [this] {
        if (m_send->runningJobs() == 0)
            close();
    });
    m_pollTimer.setInterval(std::chrono::seconds(10));
    m_pollTimer.setSingleShot(true);
    // As large as it was designed, but never taller or wider than the
    // screen leaves room for with the title bar and frame.
    QSize size(1200, 760);
    // For example 1200 x 760 on a screen leaving 1366 x 768 becomes 1200 x 720.
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() - QSize(16, 48));
    resize(size);
}

void TFrm_Main::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A wider or narrower window may leave the page pane too narrow again.
    fitPagePane();
}

void TFrm_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    fitPagePane();
    // FormShow runs on the first show only.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrm_Main::FormShow()
{
    // What Setup.ini says about the gateway, the sensor areas and the send mode.
    m_show = doc::readShowSettings(m_workspace.folder().setupIni());
    applySensorAreas();
    applySendModeHints();

    // The gateway the GPRS modems call; without it the screens keep the images
    // they were loaded with.
    m_gateway = std::make_unique<session::Gateway>(m_workspace);
    // The gateway object exists even when the workspace failed to open, since setGateway receives
    // it; it is started, and polling begun, only after a good open.
    if (m_openFailure == session::OpenFailure::None) {
        if (Status started = m_gateway->start(); started)
            m_pollTimer.start();
        else
            showMessage(QString::fromStdString(started.error()));
    }
    // The send service gets the gateway whether or not it started.
    m_send->setGateway(m_gateway.get());

    SetNavigation(session::kNoNode);
    m_tree->setFocus();
    // The first screen's first program, so that its page and its areas show
    // at once; the screen when it has no program.
    if (!m_tree->currentIndex().isValid() && !selectPath(QStringLiteral("0/0")))
        selectPath(QStringLiteral("0"));
    // Run again in case no current-row change fired, e.g. an empty tree, so the page and the
    // commands are still set.
    TreeClick();

    // Problems of the start-up, once the window is there to show them.
    QString problems;
    // The open failure first, then each error notice, separated by blank lines.
    if (m_openFailure != session::OpenFailure::None)
        problems = QString::fromStdString(m_workspace.failureText());
    for (const session::Notice& n : m_workspace.notices())
        if (n.severity == session::Notice::Severity::Error)
            problems += (problems.isEmpty() ? "" : "\n\n") + QString::fromStdString(n.text);
    // The box waits for the event loop, so it opens over the shown window rather than inside
    // showEvent.
    if (!problems.isEmpty())
        QTimer::singleShot(0, this, [this, problems] { ask(problems, false); });
}

// ---- Commands ----

QAction* TFrm_Main::action(Command id) const
{
    // Null for an id not in the command table; the ids used in this file are expected to be there.
    const auto a = m_actions.find(id);
    return a == m_actions.end() ? nullptr : a->second;
}

QAction* TFrm_Main::languageAction(int index) const
{
    return index >= 0 && index < static_cast<int>(m_languageActions.size()) ? m_languageActions[index] : nullptr;
}

void TFrm_Main::buildActions()
{
    // One action per table entry: hidden entries are invisible, unbuilt ones disabled, and the
    // texts come later from retranslate.
    for (const CommandSpec& spec : commandTable()) {
        auto* a = new QAction(this);
        if (spec.icon)
            a->setIcon(QIcon(QString::fromLatin1(spec.icon)));
        a->setVisible(!spec.hidden);
        a->setEnabled(spec.built);
        connect(a, &QAction::triggered, this, [this, id = spec.id] { onCommand(id); });
        m_actions[spec.id] = a;
    }
    action(Command::Exit)->setShortcut(QKeySequence::Quit);
    action(Command::Send)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // The Delete shortcut only fires while the focus is in the widgets it is bound to, not from
    // any window.
    action(Command::DeleteZone)->setShortcut(QKeySequence::Delete);
    action(Command::DeleteZone)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action(Command::Undo)->setShortcut(QKeySequence::Undo);
    // Both usual redo keys, once each: the platform's Redo already holds
    // Ctrl+Shift+Z on some desktops, and a key bound twice does nothing.
    action(Command::Redo)->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The platform may bind several keys to zoom in, hence the plural.
    action(Command::ZoomIn)->setShortcuts(QKeySequence::ZoomIn);
    action(Command::ZoomOut)->setShortcut(QKeySequence::ZoomOut);
    action(Command::ZoomFit)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));

    // Alt+F10 opens the screen encryption from anywhere in the program (a
    // hot key for the whole desktop is not the program's to take).
    auto* hotKey = new QAction(this);
    hotKey->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F10));
    // An application shortcut also fires while a dialog of this program has the focus.
    hotKey->setShortcutContext(Qt::ApplicationShortcut);
    connect(hotKey, &QAction::triggered, this, [this] { onCommand(Command::ScreenEncryption); });
    addAction(hotKey);

    m_languageGroup = new QActionGroup(this);
    // Exclusive, so checking one language unchecks the previous one.
    m_languageGroup->setExclusive(true);
    for (int i = 0; i < doc::kLanguageCount; ++i) {
        auto* a = new QAction(this);
        a->setCheckable(true);
        m_languageGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { Languageuse(i); });
        m_languageActions.push_back(a);
    }
}

void TFrm_Main::buildMenus()
{
    // The titles are left empty here; retranslate sets them. The bar shows these five menus, then
    // Language, then Help.
    for (Menu menu : {Menu::File, Menu::Edit, Menu::View, Menu::Setup, Menu::SendMode}) {
        QMenu* m = menuBar()->addMenu(QString());
        m->setToolTipsVisible(true);
        m_menus[menu] = m;
    }
    m_languageMenu = menuBar()->addMenu(QString());
    for (QAction* a : m_languageActions)
        m_languageMenu->addAction(a);
    m_languageMenu->setToolTipsVisible(true);
    m_menus[Menu::Help] = menuBar()->addMenu(QString());
    m_menus[Menu::Help]->setToolTipsVisible(true);
    for (const CommandSpec& spec : commandTable()) {
        if (spec.menu == Menu::None)
            continue;
        QMenu* m = m_menus[spec.menu];
        // A separator is never the first item of a menu.
        if (spec.separatorBefore && !m->isEmpty())
            m->addSeparator();
        m->addAction(action(spec.id));
    }
    // Which sensor area kinds the Edit menu and the toolbar offer, kept in
    // Setup.ini as before; a change shows or hides their commands at once.
    m_menus[Menu::Setup]->addSeparator();
    m_sensorMenu = m_menus[Menu::Setup]->addMenu(QString());
    m_sensorMenu->setObjectName(QStringLiteral("sensorAreasMenu"));
    // The three items are temperature, humidity and noise in that order, the order
    // applySensorAreas and setSensorAreas index them by.
    for (int i = 0; i < 3; ++i) {
        auto* a = m_sensorMenu->addAction(QString());
        a->setCheckable(true);
        // Each item's trigger rereads all three check marks, not only its own.
        connect(a, &QAction::triggered, this, [this] { setSensorAreas(); });
        m_sensorActions.push_back(a);
    }
}

void TFrm_Main::buildToolBar()
{
    m_toolBar = addToolBar(QString());
    m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBar->setMovable(false);
    // A separator follows each listed command, closing its group on the toolbar.
    const std::vector<Command> groupEnds = {Command::SaveProgramFileAs, Command::GeneralProgram, Command::NoiseZone,
                                            Command::DeleteZone, Command::AlignBottom, Command::CorrectTime,
                                            Command::SendDynamic};
    for (Command id : toolbarOrder()) {
        m_toolBar->addAction(action(id));
        if (std::find(groupEnds.begin(), groupEnds.end(), id) != groupEnds.end())
            m_toolBar->addSeparator();
    }
}

void TFrm_Main::buildCentre()
{
    m_model = new ScreenTreeModel(m_workspace, this);
    m_tree = new ScreenTreeView(this);
    m_tree->setObjectName(QStringLiteral("screenTree"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setIconSize(QSize(18, 18));
    // Wide enough for the names, whatever the pages and the surface ask for.
    m_tree->setMinimumWidth(160);
    // Every row is one line: the view never measures 40 000 rows of a large project.
    m_tree->setUniformRowHeights(true);
    m_tree->expandAll();
    // Every change of the current row, by mouse, key or code, goes through TreeClick.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { TreeClick(); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &TFrm_Main::showTreeContextMenu);
    connect(m_model, &ScreenTreeModel::saveFailed, this, [this](const QString& message) { ask(message, false); });
    // A reset collapses the view, so it is expanded again.
    connect(m_model, &QAbstractItemModel::modelReset, m_tree, &QTreeView::expandAll);

    m_surface = new LayoutSurface(this);
    m_surface->setObjectName(QStringLiteral("layoutSurface"));
    // Parented to the window, but deleted explicitly in the destructor before the workspace goes.
    m_document = new EditorDocument(m_workspace, this);
    m_previews = new AreaPreviews(this);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_pageCaption = new QLabel(right);
    QFont bold = m_pageCaption->font();
    bold.setBold(true);
    m_pageCaption->setFont(bold);
    m_pageCaption->setWordWrap(true);
    m_pageCaption->setMargin(6);
    m_pages = new QStackedWidget(right);
    m_groupPage = new GroupPage(m_pages);
    m_screenPage = new ScreenInfoPage(m_pages);
    // These two pages get no parent here: scrolled() places them inside scroll areas. They share
    // m_flags with the window.
    m_programPage = new ProgramPage(m_flags);
    m_areaPage = new AreaPage(m_flags);
    // The long pages scroll rather than squeeze their fields.
    const auto scrolled = [this](QWidget* page) {
        auto* area = new QScrollArea(m_pages);
        area->setWidget(page);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        return area;
    };
    // The order of addition gives the indices the Page enum names.
    m_pages->addWidget(m_groupPage);
    m_pages->addWidget(m_screenPage);
    m_pages->addWidget(scrolled(m_programPage));
    m_pages->addWidget(scrolled(m_areaPage));
    // With nothing selected the pane says what to do next, rather than show
    // an empty page.
    m_nothingSelected = new QLabel(m_pages);
    m_nothingSelected->setObjectName(QStringLiteral("nothingSelected"));
    m_nothingSelected->setWordWrap(true);
    m_nothingSelected->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_nothingSelected->setMargin(16);
    m_nothingSelected->setTextFormat(Qt::PlainText);
    m_pages->addWidget(m_nothingSelected);
    m_pages->setCurrentIndex(NothingSelectedIndex);
    rightLayout->addWidget(m_pageCaption);
    rightLayout->addWidget(m_pages, 1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter = splitter;
    splitter->addWidget(m_tree);
    splitter->addWidget(m_surface);
    splitter->addWidget(right);
    // Only the surface stretches when the window resizes; the tree and the page pane keep their
    // widths.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({240, 560, 400});
    // No pane can be collapsed to zero width.
    splitter->setChildrenCollapsible(false);
    setCentralWidget(splitter);
    buildEditing();
}

void TFrm_Main::buildStatusBar()
{
    m_hint = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setMaximumWidth(220);
    // Hidden until showProgress.
    m_progress->setVisible(false);
    // A long report (the gateway's complaint in Chinese is wider than the
    // screen) ends in "…" with the whole of it in the tooltip and in the
    // log a click opens, rather than widen the window or be cut off.
    m_message = new device::ElidedLabel(1, this);
    m_message->setObjectName(QStringLiteral("messagePane"));
    m_message->setMinimumWidth(260);
    m_message->setCursor(Qt::PointingHandCursor);
    m_messageIcon = new QLabel(this);
    m_messageIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16, 16));
    m_messageIcon->setVisible(false);
    m_messageIcon->setCursor(Qt::PointingHandCursor);
    // Clicks on the message and its icon are caught in eventFilter to open the log.
    m_message->installEventFilter(this);
    m_messageIcon->installEventFilter(this);
    m_log = new MessageLogWindow(this);
    // The hint takes one share of the spare width and the message two.
    statusBar()->addWidget(m_hint, 1);
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_messageIcon);
    statusBar()->addPermanentWidget(m_message, 2);
}

void TFrm_Main::retranslate()
{
    setWindowTitle(qtr(i18n::kProductTitle));
    const std::pair<Menu, const char*> menuTitles[] = {{Menu::File, N_("&File")},       {Menu::Edit, N_("&Edit")},
                                                        {Menu::View, N_("&View")},
                                                        {Menu::Setup, N_("&Setup")},     {Menu::SendMode, N_("Send &Mode")},
                                                        {Menu::Help, N_("&Help")}};
    for (const auto& [menu, title] : menuTitles)
        m_menus[menu]->setTitle(qtr(title));
    m_languageMenu->setTitle(qtr("&Language"));
    m_nothingSelected->setText(qtr("Select a program in the tree to edit it.") + QLatin1Char('\n')
                               + qtr("To add screens: Setup \u2192 Set Screen Parameters."));
    m_sensorMenu->setTitle(qtr("Sensor areas"));
    m_sensorActions[0]->setText(qtr("Temperature"));
    m_sensorActions[1]->setText(qtr("Humidity"));
    m_sensorActions[2]->setText(qtr("Noise"));
    m_toolBar->setWindowTitle(qtr("Toolbar"));
    for (const CommandSpec& spec : commandTable()) {
        QAction* a = action(spec.id);
        a->setText(qtr(spec.text));
        a->setIconText(qtr(spec.toolText ? spec.toolText : spec.text));
        // An unbuilt command's tooltip adds the not-available note after a dash.
        const QString tip = spec.built ? qtr(spec.text) : qtr(spec.text) + " \u2014 " + qtr(kNotYet);
        a->setToolTip(tip);
        a->setStatusTip(tip);
    }
    const doc::LanguageEntry* languages = doc::languageTable();
    // Each language in its own name; the tooltip names it in the language shown.
    for (int i = 0; i < doc::kLanguageCount; ++i) {
        const char* own = doc::languageOwnName(i);
        // The language's own name when the table has one, else its translated menu text.
        m_languageActions[i]->setText(own ? QString::fromUtf8(own) : qtr(languages[i].menuText));
        m_languageActions[i]->setToolTip(qtr(languages[i].menuText));
    }
    // Checks the language in effect, which must be a valid index.
    m_languageActions[m_workspace.languageIndex()]->setChecked(true);
    // The send-mode hints replace the tooltips this loop just set for five of the buttons, so they
    // must come after it; the lock action's text likewise depends on the selection.
    applySendModeHints();
    refreshLockAction();
    refreshUndoActions();
    fitPagePane();
}

void TFrm_Main::fitPagePane()
{
    // The property pages are as wide as their captions in the language
    // shown: the pane takes that width from the surface rather than cut
    // the pages off at its edge.
    if (!m_splitter || m_splitter->count() < 3)
        return;
    // The widest minimum of the four pages, plus room for a vertical scroll bar and two frames.
    int needed = 0;
    for (QWidget* page : std::initializer_list<QWidget*>{m_programPage, m_areaPage, m_screenPage, m_groupPage})
        needed = std::max(needed, page->minimumSizeHint().width());
    needed += style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    QList<int> sizes = m_splitter->sizes();
    // The pane only ever widens here, never shrinks.
    if (sizes[2] >= needed)
        return;
    // The surface gives up at most what keeps it 200 wide: sizes 240, 560, 300 and a need of 380
    // take min(80, 360) = 80, giving 240, 480, 380.
    const int taken = std::min(needed - sizes[2], std::max(0, sizes[1] - 200));
    sizes[1] -= taken;
    sizes[2] += taken;
    m_splitter->setSizes(sizes);
}

void TFrm_Main::applySensorAreas()
{
    // Noise is shown only when the settings existed; temperature and humidity follow their flags
    // alone.
    const bool shown[3] = {m_show.showTemperature, m_show.showHumidity, m_show.existed && m_show.showNoise};
    const Command commands[3] = {Command::TemperatureZone, Command::HumidityZone, Command::NoiseZone};
    for (int i = 0; i < 3; ++i) {
        action(commands[i])->setVisible(shown[i]);
        m_sensorActions[i]->setChecked(shown[i]);
    }
}

void TFrm_Main::setSensorAreas()
{
    const bool temperature = m_sensorActions[0]->isChecked();
    const bool humidity = m_sensorActions[1]->isChecked();
    const bool noise = m_sensorActions[2]->isChecked();
    // The file is written first; on failure the check marks go back to m_show, which is unchanged.
    if (const std::string error =
            doc::writeSensorAreas(m_workspace.folder().setupIni(), temperature, humidity, noise);
        !error.empty()) {
        // Nothing changes that the file would not keep.
        applySensorAreas();
        ask(QString::fromStdString(error), false);
        return;
    }
    // The settings now exist in the file, so the noise flag counts from here on.
    m_show.existed = true;
    m_show.showTemperature = temperature;
    m_show.showHumidity = humidity;
    m_show.showNoise = noise;
    applySensorAreas();
    // Rerun with the current node kind so that commands just shown get their enabled state.
    SetNavigation(m_navigationKind);
}

void TFrm_Main::applySendModeHints()
{
    // The hints of the power, brightness, time and send buttons say what they reach.
    static const char* const hints[3][5] = {
        {N_("Switch on the current screen"), N_("Switch off the current screen"),
         N_("Adjust current screen brightness"), N_("Correct Time"), N_("Send the programs of current screen")},
        {N_("Switch on all the screens"), N_("Switch off all the screens"), N_("Adjust brightness of all the screens"),
         N_("Correct time of all the screens"), N_("Send the programs of all the screens")},
        {N_("Switch on the selected screens"), N_("Switch off the selected screens"),
         N_("Adjust brightness of the selected screens"), N_("Correct time of the selected screens"),
         N_("Send the programs of the selected screens")},
    };
    // A send style outside 0..2 is treated as 0; it picks the row of hints, and the columns follow
    // the commands array.
    const int mode = m_show.sendStyle >= 0 && m_show.sendStyle <= 2 ? m_show.sendStyle : 0;
    const Command commands[] = {Command::TurnOn, Command::TurnOff, Command::AdjustBrightness, Command::CorrectTime,
                                Command::Send};
    for (int i = 0; i < 5; ++i) {
        QAction* a = action(commands[i]);
        const bool built = commandSpec(commands[i]).built;
        const QString tip = built ? qtr(hints[mode][i]) : qtr(hints[mode][i]) + " \u2014 " + qtr(kNotYet);
        a->setToolTip(tip);
        a->setStatusTip(tip);
    }
}

void TFrm_Main::applyToolBarStyle()
{
    // Chinese captions are short enough to stand under the icons; the other
    // languages show icons only, with the caption as the tooltip.
    const int language = m_workspace.languageIndex();
    // Text under the icons takes 20-pixel icons, icon-only buttons 24.
    if (language == 2 || language == 3) {
        m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        m_toolBar->setIconSize(QSize(20, 20));
    } else {
        m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_toolBar->setIconSize(QSize(24, 24));
    }
}

void TFrm_Main::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Texts are refreshed at once; the fitting of the pane waits for the pages and lists that
        // update after this window.
        retranslate();
        // The pages take their new texts after this window does, and a list
        // takes its new width a moment later still: the pane is fitted to
        // them once they all have.
        QTimer::singleShot(0, this, &TFrm_Main::fitPagePane);
        QTimer::singleShot(100, this, &TFrm_Main::fitPagePane);
    }
    QMainWindow::changeEvent(event);
}

void TFrm_Main::Languageuse(int index)
{
    // "Automatic" picks the operating system's language and checks that
    // language's item; the stored choice is the language in effect.
    m_workspace.setLanguage(index);
    // The language in effect is read back from the workspace rather than taken from index.
    applyInterfaceLanguage(doc::languageLocale(m_workspace.languageIndex()));
    m_languageActions[m_workspace.languageIndex()]->setChecked(true);
    // A failed save is reported, but the language stays in effect for this run.
    if (Status saved = m_workspace.saveSettings(); !saved)
        showMessage(QString::fromStdString(saved.error()));
    applyToolBarStyle();
    // Refills the caption and the page in the new language.
    TreeClick();
}

void TFrm_Main::onCommand(Command id)
{
    switch (id) {
    case Command::Exit:
        close();
        break;
    case Command::ShareProgram:
        ShareSelectedProgram();
        break;
    case Command::UnshareProgram:
        UnshareSelectedProgram();
        break;
    case Command::DeleteSharedProgram:
        DeleteSelectedSharedProgram();
        break;
    case Command::NewProgramFile:
        NewProgramFile();
        break;
    case Command::OpenProgramFile:
        OpenProgramFile();
        break;
    case Command::SaveProgramFileAs:
        SaveProgramFileAs();
        break;
    case Command::GeneralProgram:
        AddProgram();
        break;
    case Command::ImageTextZone:
        AddArea(doc::PictureTextArea);
        break;
    case Command::DynamicZone:
        AddArea(doc::DynamicArea);
        break;
    case Command::TemperatureZone:
        AddArea(doc::TemperatureArea);
        break;
    case Command::HumidityZone:
        AddArea(doc::HumidityArea);
        break;
    case Command::NoiseZone:
        AddArea(doc::NoiseArea);
        break;
    case Command::DeleteZone:
        DeleteSelected();
        break;
    case Command::AlignLeft:
        snapSelectedArea(session::SnapDirection::Left);
        break;
    case Command::AlignRight:
        snapSelectedArea(session::SnapDirection::Right);
        break;
    case Command::AlignTop:
        snapSelectedArea(session::SnapDirection::Top);
        break;
    case Command::AlignBottom:
        snapSelectedArea(session::SnapDirection::Bottom);
        break;
    case Command::Undo:
        m_document->undoStack()->undo();
        break;
    case Command::Redo:
        m_document->undoStack()->redo();
        break;
    case Command::ZoomIn:
        m_surface->zoomIn();
        break;
    case Command::ZoomOut:
        m_surface->zoomOut();
        break;
    case Command::ZoomFit:
        m_surface->fitToWindow();
        break;
    case Command::Send:
        tntbtn_Send_ProgramClick();
        break;
    case Command::Play:
        openPlayWindow();
        break;
    case Command::Schedule:
        openScheduleWindow();
        break;
    case Command::MultiScreensMode:
        openClusterWindow();
        break;
    case Command::Screens:
        openScreensWindow();
        break;
    case Command::SendDynamic:
        sendDynamic(false);
        break;
    case Command::DeleteAllDynamicZone:
        sendDynamic(true);
        break;
    case Command::MonitorDevices:
        sendDeviceCommand(session::DeviceCommand::Ping);
        break;
    case Command::CorrectTime:
        sendDeviceCommand(session::DeviceCommand::CorrectTime);
        break;
    case Command::TurnOn:
        sendDeviceCommand(session::DeviceCommand::TurnOn);
        break;
    case Command::TurnOff:
        sendDeviceCommand(session::DeviceCommand::TurnOff);
        break;
    case Command::ResetScreenParameters:
        sendGuardedCommand(session::DeviceCommand::WriteParameters);
        break;
    case Command::ControllerReset:
        sendGuardedCommand(session::DeviceCommand::ControllerReset);
        break;
    case Command::Format:
        sendGuardedCommand(session::DeviceCommand::Format);
        break;
    case Command::SetScreenParameters:
        openScreenParameters();
        break;
    case Command::LockScreen:
        lockProgramClick();
        break;
    case Command::ReleaseNotes:
        openHelpFile("Release Notes.chm");
        break;
    case Command::UserTips:
        openHelpFile("Tips.chm");
        break;
    case Command::UsbGuide:
        openHelpFile("USB Users Manual.chm");
        break;
    case Command::UserManual: {
        // The manual's file follows the language index, as applyToolBarStyle's style does.
        const int language = m_workspace.languageIndex();
        openHelpFile(language == 2 || language == 3 ? "Brevanite Help.chm" : "Brevanite Help_En.chm");
        break;
    }
    case Command::About:
        showAbout();
        break;
    case Command::ScreenEncryption:
    case Command::TimerForSwitch:
    case Command::AdjustBrightness:
    case Command::FirmwareMaintenance:
    case Command::FontConfiguration:
        openServiceDialog(id);
        break;
    default:
        // Commands of later versions are disabled; nothing to do here.
        break;
    }
}

int TFrm_Main::currentScreen() const
{
    const int screen = m_navigator.screen();
    // The navigator's screen is checked against the current count and becomes -1 when out of
    // range.
    return screen >= 0 && screen < m_workspace.project().screenCount() ? screen : -1;
}

void TFrm_Main::sendDeviceCommand(session::DeviceCommand command)
{
    const int screen = currentScreen();
    if (screen < 0) {
        ask(qtr("Select a screen first."), false);
        return;
    }
    Result<session::Job> job = session::buildDeviceJob(m_workspace, screen, command);
    if (!job) {
        ask(QString::fromStdString(job.error()), false);
        return;
    }
    // The requester lets isScreenParametersDialog tell this window's jobs from the dialog's.
    job->requester = this;
    m_send->start(screen, std::move(job.value()));
}

void TFrm_Main::sendGuardedCommand(session::DeviceCommand command)
{
    if (currentScreen() < 0) {
        ask(qtr("Select a screen first."), false);
        return;
    }
    const session::DeviceCommandInfo& info = session::deviceCommandInfo(command);
    // A command with no access levels needs no code; one whose only level is Service asks for the
    // Service code alone.
    if (!info.accessLevels.empty()) {
        const bool serviceOnly = info.accessLevels.size() == 1 && info.accessLevels[0] == doc::AccessLevel::Service;
        const std::optional<QString> code =
            askCodeFor(serviceOnly ? qtr("This takes the installer's Service code.")
                                   : qtr("This takes the installer code for screen parameters (the Service or "
                                         "the Parameters code)."));
        // No code means the prompt was cancelled.
        if (!code)
            return;
        if (!session::accessCodeAccepted(m_workspace, info, code->toStdString())) {
            ask(qtr("Password Wrong!"), false);
            return;
        }
    }
    // Commands with a confirmation text ask it after the code was accepted.
    if (info.confirmation && !ask(qtr(info.confirmation), true))
        return;
    // sendDeviceCommand checks the screen again and builds the job.
    sendDeviceCommand(command);
}

void TFrm_Main::lockProgramClick()
{
    const int screen = currentScreen();
    const int program = m_navigator.program();
    if (screen < 0 || program < 0)
        return;
    // Locks the shown program, or unlocks it when the screen is locked on it.
    const session::DeviceCommand command =
        session::lockButtonCommand(m_workspace.project().screens()[static_cast<size_t>(screen)], program);
    // The program shown is what the lock or unlock job acts on.
    session::DeviceCommandInput input;
    input.program = program;
    Result<session::Job> job = session::buildDeviceJob(m_workspace, screen, command, input);
    if (!job) {
        ask(QString::fromStdString(job.error()), false);
        return;
    }
    job->requester = this;
    m_send->start(screen, std::move(job.value()));
}

void TFrm_Main::refreshLockAction()
{
    QAction* lock = action(Command::LockScreen);
    const int screen = currentScreen();
    const int program = m_navigator.program();
    // Unlock when the screen is locked on the shown program, lock otherwise.
    const bool unlock = screen >= 0 && program >= 0
        && session::lockButtonCommand(m_workspace.project().screens()[static_cast<size_t>(screen)], program)
            == session::DeviceCommand::UnlockProgram;
    const QString text = unlock ? qtr("Unlock Program") : qtr("Lock Program");
    lock->setText(text);
    lock->setIconText(text);
    lock->setToolTip(text);
    lock->setStatusTip(text);
    // Enabled only for a built command with both a screen and a program shown.
    lock->setEnabled(commandSpec(Command::LockScreen).built && screen >= 0 && program >= 0);
}

std::optional<QString> TFrm_Main::askCodeFor(const QString& wanted)
{
    // Set only for the length of the prompt.
    m_codeWanted = wanted;
    std::optional<QString> code = m_askCode();
    m_codeWanted.clear();
    return code;
}

void TFrm_Main::openScreenParameters()
{
    const std::optional<QString> code = askCodeFor(
        qtr("This takes the installer code for screen parameters (the Service or the Parameters code)."));
    if (!code)
        return;
    // Refused stops here; the dialog is told whether the access was Direct.
    const session::ParametersDialogAccess access = session::screenParametersAccess(m_workspace, code->toStdString());
    if (access == session::ParametersDialogAccess::Refused) {
        ask(qtr("Password Wrong!"), false);
        return;
    }
    // The dialog changes the screens under the tree: no polling meanwhile,
    // and everything loaded again afterwards. Its port list is as
    // SysSetup.ini's [Ports] says now.
    m_pollTimer.stop();
    // The port list is read again before the dialog shows it.
    m_workspace.refreshSerialPorts();
    {
        // The dialog lives in this block; m_deviceDialog points at it only while it runs and is
        // cleared before it is destroyed, so statuses reach it only while it is open.
        device::TFrm_DeviceList dialog({m_workspace, *m_send, m_gateway.get(),
                                        access == session::ParametersDialogAccess::Direct},
                                       this);
        dialog.setAsker([this](device::TFrm_DeviceList::Icon, const QString& text, bool question) {
            return ask(text, question);
        });
        m_deviceDialog = &dialog;
        m_runDialog(dialog);
        m_deviceDialog = nullptr;
        // The dialog's report is taken first and the message pane cleared, so whatever the pane
        // holds after the reload came from the reload.
        QString report = dialog.closingReport();
        m_message->clear();
        reloadScreens();
        // Undo steps dropped by the reload say so too.
        if (!m_message->text().isEmpty() && !report.isEmpty())
            report += QLatin1Char('\n') + m_message->text();
        // Nothing is shown when neither the dialog nor the reload had anything to say.
        if (!report.isEmpty())
            showMessage(report);
    }
    // Polling resumes only with a running gateway.
    if (m_gateway && m_gateway->running())
        m_pollTimer.start();
}

void TFrm_Main::reloadScreens()
{
    // The navigator's indices may no longer hold once the screens are read again.
    m_navigator.clear();
    // The online list comes from a running gateway, otherwise it is empty.
    const doc::OnlineLists online{m_gateway && m_gateway->running() ? m_gateway->onlineListText() : std::string(), {}};
    m_workspace.project().ReadDeviceSP(online);
    // The document, the tree and the overview window each take the new screen list.
    m_document->screenListChanged();
    m_model->reload();
    if (m_screensWindow)
        m_screensWindow->refreshSoon();
    QString problems;
    // Only error issues are shown, joined by blank lines.
    for (const doc::LoadIssue& issue : m_workspace.project().issues())
        if (issue.severity == doc::LoadIssue::Severity::Error)
            problems += (problems.isEmpty() ? "" : "\n\n") + QString::fromStdString(issue.text());
    if (!problems.isEmpty())
        ask(problems, false);
    // The first row becomes current when the tree has any, and TreeClick then runs in case no
    // change fired.
    if (m_model->rowCount() > 0)
        m_tree->setCurrentIndex(m_model->index(0, 0));
    TreeClick();
}

void TFrm_Main::tntbtn_Send_ProgramClick()
{
    const int screen = currentScreen();
    if (screen < 0) {
        ask(qtr("Select a screen first."), false);
        return;
    }
    // A send that cannot start says why.
    if (Status started = m_send->startProgramSend(screen, false); !started)
        ask(QString::fromStdString(started.error()), false);
}

void TFrm_Main::openHelpFile(const char* name)
{
    // The desktop's handler gets the whole path as one argument; nothing
    // passes through a shell.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString((m_workspace.folder().res / name).string())));
}

void TFrm_Main::showAbout()
{
    QMessageBox::about(this, qtr("About"),
                       QStringLiteral("<b>%1</b><br>%2 %3").arg(qtr(i18n::kProductTitle), qtr("Version"),
                                                                QString::fromLatin1(platform::kProgramVersion)));
}

bool TFrm_Main::ask(const QString& text, bool question)
{
    // Every prompt of this window carries the same title.
    return m_ask(qtr(i18n::kPromptTitle), text, question);
}

// ---- The tree ----

QModelIndex TFrm_Main::GetScreenNode(int screen) const
{
    if (screen < 0 || screen >= m_workspace.project().screenCount())
        return {};
    // The screen is looked up again by its stored source identifier.
    const std::string src = doc::readString(m_workspace.project().screens()[static_cast<size_t>(screen)], "Screen_src");
    // By the record's identifier, as a deletion can shift positions.
    const int at = m_workspace.project().findScreenIndex(src);
    // The result is invalid when no record has that identifier.
    return m_model->indexOf({Kind::Screen, at, -1, -1, 0});
}

bool TFrm_Main::selectPath(const QString& path)
{
    const QModelIndex index = m_model->indexForPath(path);
    if (!index.isValid())
        return false;
    m_tree->setCurrentIndex(index);
    return true;
}

void TFrm_Main::selectIndexQuietly(const QModelIndex& index)
{
    // TreeClick returns at once while m_inClick is set; the old value is restored, so this also
    // works inside TreeClick.
    const bool wasInClick = m_inClick;
    m_inClick = true;
    m_tree->setCurrentIndex(index);
    m_inClick = wasInClick;
}

void TFrm_Main::TreeClick()
{
    // Reentry guard: changing the current row below would otherwise call this again.
    if (m_inClick)
        return;
    m_inClick = true;
    const bool hadFocus = m_tree->hasFocus();
    // The tree is disabled while it works, so no click comes in between; done() enables it again
    // and returns the focus the disabling took away.
    m_tree->setEnabled(false);
    const auto done = [&] {
        m_tree->setEnabled(true);
        if (hadFocus)
            m_tree->setFocus();
        m_inClick = false;
    };

    const QModelIndex index = m_tree->currentIndex();
    const doc::TreeNode* node = m_model->node(index);
    // No node: no selection, no caption, the hint page, an empty surface and node commands
    // disabled.
    if (!node) {
        m_navigator.clear();
        m_pageCaption->clear();
        m_pages->setCurrentIndex(NothingSelectedIndex);
        m_surface->clearScreen();
        SetNavigation(session::kNoNode);
        done();
        return;
    }
    m_pageCaption->setText(index.data(Qt::DisplayRole).toString());
    const session::NodeRef ref = session::NodeRef::of(*node);
    const int image = index.data(ScreenTreeModel::ImageRole).toInt();

    if (node->kind == Kind::Group) {
        m_navigator.select(m_workspace, ref);
        // Counts only the group's direct screen children: a group of three screens and a subgroup
        // counts 3.
        int screens = 0;
        for (const doc::TreeNode& child : node->children)
            screens += child.kind == Kind::Screen;
        m_groupPage->fill(index.data(Qt::DisplayRole).toString(), screens);
        m_pages->setCurrentIndex(GroupPageIndex);
        m_surface->clearScreen();
        SetNavigation(session::kNoNode);
        done();
        return;
    }

    const session::Navigator::Outcome outcome = m_navigator.select(m_workspace, ref);
    // The navigator refuses to leave a program whose areas overlap.
    if (!outcome.accepted) {
        // The operator stays on the program whose areas overlap (the tree
        // view selects that row again after a mouse press).
        selectIndexQuietly(m_model->indexOf(outcome.stayOn));
        // The tree is enabled again before the message box, and TreeClick then shows the node the
        // navigator kept.
        done();
        ask(QString::fromStdString(outcome.refusal), false);
        TreeClick();
        return;
    }

    // The pages share m_flags; loading marks the span in which they are filled from the document.
    m_flags.loading = true;
    const int screen = m_navigator.screen();
    // The surface is laid out again only when the navigator says the shown program changed.
    if (outcome.relayout)
        ShowFirstProject(screen, m_navigator.shownProgram());
    switch (node->kind) {
    case Kind::Screen: {
        int border = 0;
        // The border width comes from the screen's first program, 0 when it has none.
        if (const doc::Json* programs = m_workspace.project().programs(screen); programs && !programs->empty())
            border = session::programBorderWidth((*programs)[0]);
        ShowScreenProper(screen, border);
        break;
    }
    case Kind::Program:
        // A program shown without an area selected.
        m_surface->setSelectedArea(-1);
        ShowProjectProper(screen, m_navigator.program());
        m_pages->setCurrentIndex(ProgramPageIndex);
        SetNavigation(image);
        break;
    case Kind::Area:
        m_surface->setSelectedArea(m_navigator.area());
        ShowAreaProper(screen, m_navigator.program(), m_navigator.area());
        m_pages->setCurrentIndex(AreaPageIndex);
        SetNavigation(image);
        break;
    case Kind::Group:
        break;
    }
    m_flags.loading = false;
    done();
}

void TFrm_Main::ShowScreenProper(int screen, int borderWidth)
{
    m_pages->setCurrentIndex(ScreenPageIndex);
    const doc::Json& record = m_workspace.project().screens()[static_cast<size_t>(screen)];
    m_surface->setScreen(doc::readInt(record, "Screen_Width"), doc::readInt(record, "Screen_Height"), borderWidth);
    m_screenPage->fill(session::describeScreen(m_workspace, screen));
    SetNavigation(m_model->screenImage(screen));
}

void TFrm_Main::ShowFirstProject(int screen, int program)
{
    if (screen < 0 || screen >= m_workspace.project().screenCount())
        return;
    // Another screen or program resets the file index and clears the area selection; the same one
    // keeps both.
    if (screen != m_shownScreen || program != m_shownProgram) {
        m_fileIndex = 0;
        m_surface->setSelectedArea(-1);
    }
    m_shownScreen = screen;
    m_shownProgram = program;
    refreshSurface();
}

void TFrm_Main::SetNavigation(int kind)
{
    // Remembered so setSensorAreas and the poll can rerun this with the same kind.
    m_navigationKind = kind;
    const session::CommandStates s =
        session::commandStates(kind, m_workspace, m_navigator.screen(), m_navigator.program());
    // A command is enabled only if its state allows it and it is built.
    const auto enable = [this](Command id, bool on) { action(id)->setEnabled(on && commandSpec(id).built); };
    enable(Command::GeneralProgram, s.program);
    for (Command id : {Command::ImageTextZone, Command::DynamicZone})
        enable(id, s.areas);
    for (Command id : {Command::TemperatureZone, Command::HumidityZone})
        enable(id, s.sensors);
    enable(Command::NoiseZone, s.noise);
    enable(Command::DeleteZone, s.remove);
    for (Command id : {Command::AlignLeft, Command::AlignRight, Command::AlignTop, Command::AlignBottom})
        enable(id, s.remove);
    for (Command id : {Command::NewProgramFile, Command::OpenProgramFile, Command::SaveProgramFileAs})
        enable(id, s.files);
    // Everything that talks to a controller needs a screen.
    for (Command id : {Command::MonitorDevices, Command::ResetScreenParameters, Command::ControllerReset,
                       Command::FirmwareMaintenance, Command::AdjustBrightness, Command::CorrectTime, Command::TurnOn,
                       Command::TurnOff, Command::TimerForSwitch, Command::Send, Command::SendDynamic, Command::Format,
                       Command::FontConfiguration, Command::DeleteAllDynamicZone, Command::LockScreen,
                       Command::SetScreenParameters})
        enable(id, s.device);
    // Play and Schedule need only a valid screen.
    enable(Command::Play, currentScreen() >= 0);
    enable(Command::Schedule, currentScreen() >= 0);
    enable(Command::ScreenEncryption, s.screenEncryption);
    // The lock action's own rule runs after the device loop and overrides it, as it also needs a
    // program.
    refreshLockAction();
    // Sharing needs a program that takes areas and is not already shared.
    enable(Command::ShareProgram, s.areas && !s.shared);
    enable(Command::UnshareProgram, s.shared);
    enable(Command::DeleteSharedProgram, s.shared);
}

void TFrm_Main::showTreeContextMenu(const QPoint& at)
{
    const QModelIndex index = m_tree->indexAt(at);
    const doc::TreeNode* node = m_model->node(index);
    if (!node)
        return;
    // A right-click on another row makes it current first; if the navigator refused, the old row
    // is current again and no menu opens.
    if (index != m_tree->currentIndex()) {
        m_tree->setCurrentIndex(index);
        if (m_tree->currentIndex() != index)
            return; // refused: the program being left has overlapping areas
    }
    QMenu menu(this);
    menu.setToolTipsVisible(true);
    // Hidden actions, such as sensor kinds turned off, stay out of the menu; disabled ones still
    // show.
    const auto add = [&](Command id) {
        if (action(id)->isVisible())
            menu.addAction(action(id));
    };
    const auto sensorsAndAreas = [&] {
        add(Command::DeleteZone);
        add(Command::GeneralProgram);
        add(Command::ImageTextZone);
        add(Command::TemperatureZone);
        add(Command::HumidityZone);
        add(Command::NoiseZone);
    };
    switch (node->kind) {
    case Kind::Program:
        // Shared is decided for the clicked program from its own image and indices.
        if (m_workspace.project().programs(node->screen)
            && session::commandStates(index.data(ScreenTreeModel::ImageRole).toInt(), m_workspace, node->screen,
                                      node->program)
                   .shared) {
            add(Command::UnshareProgram);
            add(Command::DeleteSharedProgram);
        } else {
            add(Command::ShareProgram);
        }
        menu.addSeparator();
        sensorsAndAreas();
        break;
    case Kind::Screen:
        add(Command::NewProgramFile);
        add(Command::OpenProgramFile);
        add(Command::SaveProgramFileAs);
        add(Command::GeneralProgram);
        menu.addSeparator();
        add(Command::Play);
        add(Command::Schedule);
        break;
    case Kind::Area:
        sensorsAndAreas();
        break;
    case Kind::Group:
        return;
    }
    menu.exec(m_tree->viewport()->mapToGlobal(at));
}

// ---- The gateway's online list ----

void TFrm_Main::setPollInterval(std::chrono::milliseconds interval)
{
    // Restarting an active timer makes the new interval count from now.
    m_pollTimer.setInterval(interval);
    if (m_pollTimer.isActive())
        m_pollTimer.start();
}

void TFrm_Main::pollOnlineTerminals()
{
    // Stopped during the poll and restarted at its end, even without a gateway, so polling
    // continues.
    m_pollTimer.stop();
    if (m_gateway && m_gateway->running()) {
        const doc::OnlineLists online{m_gateway->onlineListText(), {}};
        const doc::Project& project = m_workspace.project();
        for (int s = 0; s < project.screenCount(); ++s) {
            const doc::Json& record = project.screens()[static_cast<size_t>(s)];
            const int mode = doc::readInt(record, "Screen_SendMode");
            // Only screens whose send-mode fields have these values take a new image from the
            // online list; the others keep theirs.
            if (mode == 1 || (mode == 2 && doc::readInt(record, "Net_ServerMode") == 1))
                m_model->setScreenImage(s, doc::screenImage(record, online));
        }
        // When the shown node is an online or offline screen, its new image decides the commands;
        // any other kind is kept.
        if (m_navigator.screen() >= 0)
            SetNavigation(m_navigationKind == doc::ImageScreenOnline || m_navigationKind == doc::ImageScreenOffline
                              ? m_model->screenImage(m_navigator.screen())
                              : m_navigationKind);
        // Terminals come and go: the overview shows them as they do.
        if (m_screensWindow)
            m_screensWindow->refreshSoon();
    }
    m_pollTimer.start();
}

// ---- The jobs' reports ----

void TFrm_Main::showStatus(int screen, const protocol::tagSendStatus& status)
{
    const QString text = QString::fromStdString(status.text);
    const QString advice = QString::fromStdString(status.advice);
    // Every status text reaches the screen parameters dialog while it is open.
    if (m_deviceDialog)
        m_deviceDialog->showStatus(text, advice);
    // The status also goes to the status bar and the log.
    showMessage(text, advice, screen);
    m_progress->setValue(status.percent);
}

void TFrm_Main::showMessage(const QString& text, const QString& advice, int screen)
{
    // A status with advice counts as a failure: red text, the icon, and the advice in the tooltip.
    const bool failure = !advice.isEmpty();
    m_message->setText(text);
    m_message->setStyleSheet(failure ? QStringLiteral("color: #C62828;") : QString());
    m_messageIcon->setVisible(failure);
    const QString more = qtr("Click for this run's messages.");
    const QString tip = (failure ? text + QLatin1Char('\n') + advice : text) + QStringLiteral("\n\n") + more;
    m_message->setToolTip(tip);
    m_messageIcon->setToolTip(tip);
    QString name;
    // The log names the screen when its index is valid, otherwise leaves the name empty.
    if (screen >= 0 && screen < m_workspace.project().screenCount())
        name = QString::fromStdString(
            doc::readString(m_workspace.project().screens()[static_cast<size_t>(screen)], "Screen_name"));
    m_log->append({QDateTime::currentDateTime(), name, text, advice});
}

bool TFrm_Main::eventFilter(QObject* watched, QEvent* event)
{
    // A release on the message or its icon opens the log and is consumed.
    if ((watched == m_message || watched == m_messageIcon) && event->type() == QEvent::MouseButtonRelease) {
        m_log->show();
        // The rows' heights follow the advice column's width as shown.
        m_log->view()->resizeRowsToContents();
        m_log->raise();
        m_log->activateWindow();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrm_Main::showProgress()
{
    // Each run's bar starts from 0.
    m_progress->setValue(0);
    m_progress->setVisible(true);
}

void TFrm_Main::hideProgress()
{
    m_progress->setVisible(false);
}

void TFrm_Main::popup(const std::string& text)
{
    m_notice->notify(qtr(i18n::kPromptTitle), QString::fromStdString(text));
}

void TFrm_Main::copyrightNotice(const std::string& notice)
{
    m_notice->notify(qtr("Display copyright information"), QString::fromStdString(notice));
}

void TFrm_Main::buildWarnings(int, const std::vector<std::string>& warnings)
{
    QStringList lines;
    for (const std::string& w : warnings)
        lines << QString::fromStdString(w);
    m_notice->notify(qtr(i18n::kPromptTitle), lines.join(QLatin1Char('\n')));
}

void TFrm_Main::saveFailed(const std::string& message)
{
    ask(QString::fromStdString(message), false);
}

void TFrm_Main::noteFailed(const std::string& message)
{
    showMessage(QString::fromStdString(message));
}

void TFrm_Main::settingWarning(const std::string& text)
{
    m_notice->notify(qtr(i18n::kPromptTitle), QString::fromStdString(text));
}

// The screen parameters dialog hears of its jobs while it is open.
bool TFrm_Main::dialogOpen(session::SendDialog dialog) const
{
    // The parameters dialog is open while its pointer is set; a service dialog counts only when it
    // is of the asked kind.
    if (dialog == session::SendDialog::ScreenParameters)
        return m_deviceDialog;
    return m_serviceDialog && m_serviceKind == dialog;
}

void TFrm_Main::dialogStatus(session::SendDialog dialog, const std::string& text, const std::string& advice)
{
    // Statuses go only to a dialog that is open, else nowhere.
    if (dialog == session::SendDialog::ScreenParameters && m_deviceDialog)
        m_deviceDialog->showStatus(QString::fromStdString(text), QString::fromStdString(advice));
    else if (dialogOpen(dialog))
        m_serviceDialog->showStatus(QString::fromStdString(text), QString::fromStdString(advice));
}

bool TFrm_Main::isScreenParametersDialog(void* requester) const
{
    // Compared by address with the requester a job carries.
    return m_deviceDialog && requester == m_deviceDialog;
}

void TFrm_Main::parameterFileRead(int screen, const protocol::Bytes& answer)
{
    if (m_deviceDialog)
        m_deviceDialog->parameterFileRead(screen, answer);
}

void TFrm_Main::scanJobEnded(int screen, bool ok)
{
    if (m_deviceDialog)
        m_deviceDialog->scanJobEnded(screen, ok);
}

void TFrm_Main::lockJobSucceeded(int)
{
    refreshLockAction();
}

// ---- Shutdown ----

void TFrm_Main::closeEvent(QCloseEvent* event)
{
    // The close is refused unless it reaches the end; every early return keeps the window open.
    event->ignore();
    // The exit question is asked once; later calls from m_closeWhenIdle skip it.
    if (!m_exitConfirmed) {
        if (!ask(qtr(i18n::kExitQuestion), true))
            return;
        m_exitConfirmed = true;
    }
    // Running jobs delay the close.
    if (m_send && m_send->runningJobs() > 0) {
        // A job holds its screen's port and reports into this window: wait for
        // it rather than pull the window from under it.
        if (!m_closeWhenIdle.isActive()) {
            // While already waiting, further close attempts just return.
            const int choice = m_choose(qtr("Screens are still being sent to."),
                                        {qtr("Wait for them"), qtr("Stop sending"), qtr("Cancel")});
            // Cancel, or a box closed otherwise (-1), drops the confirmation, so the next close
            // asks again.
            if (choice != 0 && choice != 1) {
                m_exitConfirmed = false;
                return;
            }
            // Stopping still waits for the jobs to end before closing.
            if (choice == 1)
                m_send->stopAll();
            m_message->setText(qtr("Closing when the sending has finished..."));
            m_message->setToolTip(m_message->text());
            // Repeats every 200 ms, calling close(), which comes back here until no job runs.
            m_closeWhenIdle.start(200);
        }
        return;
    }
    // Timers stop before the settings are saved; a failed save is reported but does not keep the
    // window open.
    m_closeWhenIdle.stop();
    m_pollTimer.stop();
    if (Status saved = m_workspace.saveSettings(); !saved)
        ask(QString::fromStdString(saved.error()), false);
    event->accept();
}

} // namespace lv::editor
