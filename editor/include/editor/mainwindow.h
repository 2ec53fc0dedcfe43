#pragma once

#include "editor/commands.h"
#include "editor/editflags.h"

#include "session/arealayout.h"
#include "session/devicejobs.h"
#include "session/programsettings.h"
#include "session/gateway.h"
#include "session/screentree.h"
#include "session/sendreport.h"
#include "session/sendservice.h"
#include "session/workspace.h"

#include "player/schedule.h"

#include "document/settings.h"

#include <QImage>
#include <QMainWindow>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QActionGroup;
class QDialog;
class QSplitter;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolBar;
class QTreeView;

namespace lv::device {
class ServiceDialog;
class TFrm_DeviceList;
}

namespace lv::editor {

class AreaPage;
class AreaPreviews;
class ClusterSendWindow;
class ScreensWindow;
class EditorDocument;
class LayoutSurface;
class PlayWindow;
class ScheduleWindow;
class PopupNotice;
class MessageLogWindow;
class ProgramPage;
class ScreenTreeModel;
class GroupPage;
class ScreenInfoPage;
class TextEditWindow;

// The editor's main window: the menus and the toolbar, the screen tree on the
// left, the layout surface in the middle, the property pages on the right and
// the status bar. It holds no rules of its own: the session decides, the
// window shows and asks.
// The open or save dialog for a program document ("*.pj"), starting at `proposed`.
QString chooseProgramFile(QWidget* parent, bool save, const QString& proposed);

class TFrm_Main : public QMainWindow, private session::SendFrontEnd {
    Q_OBJECT
public:
    // Opens the program folder (the start-up of FormCreate) and builds the window.
    explicit TFrm_Main(session::OpenOptions options, QWidget* parent = nullptr);
    ~TFrm_Main() override;

    // How the opening went; the window still shows after DocumentUnreadable
    // (with an empty tree and the message) but not after Locked.
    session::OpenFailure openFailure() const { return m_openFailure; }
    session::Workspace& workspace() { return m_workspace; }

    // The window's parts, for the front end's tests.
    QAction* action(Command id) const;
    QAction* languageAction(int index) const;
    // Setup > Sensor areas: its menu and its check items (temperature, humidity, noise).
    QMenu* sensorAreasMenu() const { return m_sensorMenu; }
    QAction* sensorAreaAction(int kind) const { return m_sensorActions[static_cast<size_t>(kind)]; }
    QToolBar* toolBar() const { return m_toolBar; }
    QTreeView* tree() const { return m_tree; }
    ScreenTreeModel* treeModel() const { return m_model; }
    QStackedWidget* pages() const { return m_pages; }
    ScreenInfoPage* screenPage() const { return m_screenPage; }
    LayoutSurface* surface() const { return m_surface; }
    ProgramPage* programPage() const { return m_programPage; }
    AreaPage* areaPage() const { return m_areaPage; }
    EditorDocument* document() const { return m_document; }
    AreaPreviews* previews() const { return m_previews; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* messagePane() const { return m_message; }
    // The red mark beside the message pane while it shows a failure.
    QLabel* messageIcon() const { return m_messageIcon; }
    // This run's messages; a click on the message pane shows it.
    MessageLogWindow* messageLog() const { return m_log; }
    // What the right pane says while nothing is selected.
    QLabel* nothingSelectedHint() const { return m_nothingSelected; }
    PopupNotice* notice() const { return m_notice; }
    const session::Navigator& navigator() const { return m_navigator; }
    session::SendService& sendService() { return *m_send; }
    bool gatewayRunning() const { return m_gateway && m_gateway->running(); }
    void setPollInterval(std::chrono::milliseconds interval);

    // Selects a node as a click would ("0/1/2": screen 0, program 1, area 2).
    bool selectPath(const QString& path);
    // The language switch of the Language menu (0 "Automatic").
    void Languageuse(int index);
    // Message boxes go through here, so that tests can answer them.
    using Asker = std::function<bool(const QString& title, const QString& text, bool question)>;
    void setAsker(Asker asker) { m_ask = std::move(asker); }
    // The access-code prompt (nullopt: cancelled) and the modal run of a
    // service dialog, so that tests can answer and drive them.
    using CodeAsker = std::function<std::optional<QString>()>;
    void setCodeAsker(CodeAsker asker) { m_askCode = std::move(asker); }
    // Which code the prompt asks for now, as it says beneath its question.
    const QString& codeWanted() const { return m_codeWanted; }
    using DialogRunner = std::function<void(QDialog& dialog)>;
    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
    // The screen parameters dialog while it is open, else nullptr.
    device::TFrm_DeviceList* deviceDialog() const { return m_deviceDialog; }
    // The timer, brightness, password, firmware or font dialog while it is open.
    device::ServiceDialog* serviceDialog() const { return m_serviceDialog; }
    bool pollTimerActive() const { return m_pollTimer.isActive(); }
    // A question with several answers (their captions, translated); returns
    // the index chosen, or -1 when the box was closed.
    using Chooser = std::function<int(const QString& text, const QStringList& answers)>;
    void setChooser(Chooser chooser) { m_choose = std::move(chooser); }

    // ---- Shared programs and program files (mainwindow_files.cpp) ----
    void ShareSelectedProgram();
    void UnshareSelectedProgram();
    void DeleteSelectedSharedProgram();
    void NewProgramFile();
    void OpenProgramFile();
    void SaveProgramFileAs();
    // The open and save dialogs of the program files, so that tests can
    // answer them: the chosen path, or empty when cancelled.
    using FileChooser = std::function<QString(bool save, const QString& proposed)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // The selection procedure, run for the tree's current node.
    void TreeClick();
    // Enables the commands for a node kind (its tree image; 255: none).
    void SetNavigation(int kind);
    void ShowScreenProper(int screen, int borderWidth);
    void ShowFirstProject(int screen, int program);
    // The tree node of a screen, found by its Screen_src.
    QModelIndex GetScreenNode(int screen) const;

    // ---- Editing programs and areas ----
    // A new normal program for the selected screen ("General Program").
    void AddProgram();
    // A new area of the type (doc::AreaType) in the selected program.
    void AddArea(int type);
    // Deletes the selected area, or else the selected program, after asking.
    void DeleteSelected();
    // The snap commands and the arrow keys on the surface.
    void snapSelectedArea(session::SnapDirection direction);
    // Shift and an arrow key: one LED (one step of 8 columns sideways for
    // picture/text and dynamic areas).
    void nudgeSelectedArea(int dx, int dy);
    // "Align" on the area page: the selected area stored where the
    // controller draws it.
    void alignSelectedArea();
    void ShowProjectProper(int screen, int program);
    void ShowAreaProper(int screen, int program, int area);

    // "Multi-screens Mode": the cluster send window, made on first use.
    ClusterSendWindow* openClusterWindow();
    ClusterSendWindow* clusterWindow() const { return m_cluster; }
    // View > Screens: the fleet overview, made on first use.
    ScreensWindow* openScreensWindow();
    ScreensWindow* screensWindow() const { return m_screensWindow; }
    // "Send to the changed ones": the cluster send window sends the programs
    // of exactly these screens (by Screen_src).
    void sendProgramsTo(const std::vector<std::string>& screenSrcs);
    // Selects the screen's node in the tree, as a click would.
    bool selectScreen(const std::string& screenSrc);

    // The "Send" command: the ticked programs of the current screen.
    void tntbtn_Send_ProgramClick();

    // "Play": the selected program, or the ticked programs of the selected
    // screen, played as the screen will play them after a send. The window
    // is made again each time, from the document as it is then.
    PlayWindow* openPlayWindow();
    PlayWindow* playWindow() const { return m_playWindow; }
    // A screen's ticked programs played from a moment of its clock, on its
    // schedule under `control` (what the Schedule window shows).
    PlayWindow* openPlayWindowAt(int screen, player::WallClock at, const player::ScreenControl& control);

    // "Schedule": the selected screen's timeline, made again each time.
    ScheduleWindow* openScheduleWindow();
    ScheduleWindow* scheduleWindow() const { return m_scheduleWindow; }

    // ---- Area files and dynamic areas ----
    // "Text" of an area page: a new text file, typed in the text editor window.
    void newTextFile();
    // A double click on a plain text file: the text editor window on it.
    void openTextFile(int file);
    // "Send Dynamic" (the dynamic data block) and, with clearAll, "Delete All Dynamic Zone".
    void sendDynamic(bool clearAll);
    // "Dynamic Program": the ticked dynamic program alone.
    void sendDynamicProgram();
    // One polling round of the gateway's online list.
    void pollOnlineTerminals();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // session::SendFrontEnd: where the jobs' reports arrive.
    void showStatus(int screen, const protocol::tagSendStatus& status) override;
    void showProgress() override;
    void hideProgress() override;
    void popup(const std::string& text) override;
    void copyrightNotice(const std::string& notice) override;
    void saveFailed(const std::string& message) override;
    void noteFailed(const std::string& message) override;
    void settingWarning(const std::string& text) override;
    void programSendNoted(int screen) override;
    void screenStatusNoted(int screen) override;
    void buildWarnings(int screen, const std::vector<std::string>& warnings) override;
    bool dialogOpen(session::SendDialog dialog) const override;
    void dialogStatus(session::SendDialog dialog, const std::string& text, const std::string& advice) override;
    bool isScreenParametersDialog(void* requester) const override;
    void parameterFileRead(int screen, const protocol::Bytes& answer) override;
    void scanJobEnded(int screen, bool ok) override;
    void lockJobSucceeded(int screen) override;
    void passwordStatus(int screen, int status) override;
    void firmwareAnswer(const protocol::Bytes& answer, bool afterReset) override;
    void passwordJobSucceeded(int jobCode) override;
    void countdown(int seconds, const std::string& text) override;

    // The service dialogs of the Setup menu and Alt+F10 (mainwindow_service.cpp).
    void openServiceDialog(Command id);
    void runServiceDialog(device::ServiceDialog& dialog, std::optional<session::SendDialog> kind);
    void handlePasswordStatus(int screen, int status);
    void showCountdown(int seconds, const QString& text);

    // The device commands of the Setup menu and the program lock.
    void sendGuardedCommand(session::DeviceCommand command);
    void openScreenParameters();
    void lockProgramClick();
    void refreshLockAction();
    void reloadScreens();

    void FormCreate();
    void FormShow();
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildCentre();
    void buildStatusBar();
    void retranslate();
    // The message pane and the message log: a failure (one with advice) is
    // red with a mark, and its tooltip holds the whole text and the advice.
    void showMessage(const QString& text, const QString& advice = QString(), int screen = -1);
    void refreshUndoActions();
    void fitPagePane();
    void applyToolBarStyle();
    void applySendModeHints();
    // The sensor area kinds Setup.ini offers: the Edit commands, the toolbar
    // buttons and the check marks of Setup > Sensor areas.
    void applySensorAreas();
    void setSensorAreas();
    void onCommand(Command id);
    void sendDeviceCommand(session::DeviceCommand command);
    void showTreeContextMenu(const QPoint& at);
    void openHelpFile(const char* name);
    void showAbout();
    int currentScreen() const;
    bool ask(const QString& text, bool question);
    void selectIndexQuietly(const QModelIndex& index);
    void buildEditing();
    void buildFiles();
    void runTextEditor(TextEditWindow& window);
    void refreshSurface();
    void refreshAreaPage();
    void onStructureChanged(int screen, const session::NodeRef& focus);
    void onProgramChanged(int screen, int program);
    void onProgramSettings(const session::ProgramSettings& settings, int field);
    void onKindChosen(int kind);
    void onAreaDragged(int index, const session::AreaRect& rect, bool resized);
    void onCoordinateEdited(session::AreaField field, std::optional<int> value);
    void moveSelectedArea(const session::AreaRect& rect, const QString& text, int mergeId, const QString& mergeKey);
    // The selected area of the shown program among the others, where they are drawn.
    struct Placing {
        std::vector<session::AreaRect> drawn;
        session::InnerBounds bounds;
        int selected = -1;
        int type = 0;
        session::AreaRect stored;
        session::AreaPlacing placing() const { return {bounds, drawn, selected, type}; }
        const session::AreaRect& shown() const { return drawn[static_cast<size_t>(selected)]; }
    };
    std::optional<Placing> selectedPlacing() const;
    void selectSurfaceArea(int index);
    const doc::Json* shownProgram() const;

    session::OpenOptions m_options;
    session::Workspace m_workspace;
    session::OpenFailure m_openFailure = session::OpenFailure::None;
    doc::ShowSettings m_show;
    std::unique_ptr<session::SendService> m_send;
    std::unique_ptr<session::Gateway> m_gateway;
    session::Navigator m_navigator;
    QTimer m_pollTimer;
    bool m_shown = false;
    bool m_inClick = false;
    bool m_exitConfirmed = false;
    QTimer m_closeWhenIdle;
    // Set while an editor control has the focus; set while a page is filled.
    EditFlags m_flags;
    EditorDocument* m_document = nullptr;
    QSplitter* m_splitter = nullptr;
    AreaPreviews* m_previews = nullptr;
    // The program the surface lays out, and the file the area page shows.
    int m_shownScreen = -1;
    int m_shownProgram = -1;
    int m_fileIndex = 0;
    std::string m_borderKey;
    QImage m_borderPicture;
    int m_navigationKind = session::kNoNode;
    Asker m_ask;
    CodeAsker m_askCode;
    QString m_codeWanted;
    // The access-code prompt, saying which code the entry takes.
    std::optional<QString> askCodeFor(const QString& wanted);
    DialogRunner m_runDialog;
    device::TFrm_DeviceList* m_deviceDialog = nullptr;
    device::ServiceDialog* m_serviceDialog = nullptr;
    std::optional<session::SendDialog> m_serviceKind;
    Chooser m_choose;
    FileChooser m_chooseFile;
    // After a change of several screens' documents outside the undo stack.
    void afterScreensChanged(const std::vector<int>& screens, const session::NodeRef& focus);
    // The other screens' nodes of a shared program after it was edited.
    void refreshSharedCopies(int screen, int program);
    ClusterSendWindow* m_cluster = nullptr;
    ScreensWindow* m_screensWindow = nullptr;
    PlayWindow* m_playWindow = nullptr;
    ScheduleWindow* m_scheduleWindow = nullptr;

    std::map<Command, QAction*> m_actions;
    std::vector<QAction*> m_languageActions;
    QActionGroup* m_languageGroup = nullptr;
    std::map<Menu, QMenu*> m_menus;
    QMenu* m_languageMenu = nullptr;
    QMenu* m_sensorMenu = nullptr;
    std::vector<QAction*> m_sensorActions; // temperature, humidity, noise
    QToolBar* m_toolBar = nullptr;
    QTreeView* m_tree = nullptr;
    ScreenTreeModel* m_model = nullptr;
    LayoutSurface* m_surface = nullptr;
    QLabel* m_pageCaption = nullptr;
    QStackedWidget* m_pages = nullptr;
    GroupPage* m_groupPage = nullptr;
    ScreenInfoPage* m_screenPage = nullptr;
    ProgramPage* m_programPage = nullptr;
    AreaPage* m_areaPage = nullptr;
    QLabel* m_hint = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_messageIcon = nullptr;
    MessageLogWindow* m_log = nullptr;
    QLabel* m_nothingSelected = nullptr;
    PopupNotice* m_notice = nullptr;
};

} // namespace lv::editor
