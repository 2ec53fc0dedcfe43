#pragma once

#include "session/gateway.h"
#include "session/panelchange.h"
#include "session/scanconfiguration.h"
#include "session/screenparameters.h"
#include "session/sendservice.h"
#include "session/workspace.h"

#include "document/screenrecords.h"
#include "protocol/bytes.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QDialogButtonBox;
class QMessageBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace lv::device {

class GprsPage;
class ParametersPage;
class ReadBackPanel;
class ScanPage;

// What the dialog works with; the main window (or a test) owns all of it.
struct DeviceDialogContext {
    session::Workspace& workspace;
    session::SendService& send;
    // The gateway "Start Service" starts or moves; none: the button says so.
    session::Gateway* gateway = nullptr;
    // Opened with the parameters code: every command goes to the broadcast
    // address, and the address can be typed.
    bool directMode = false;
};

// The screen parameters dialog: the screens and groups of the screen list in
// a tree of its own, the selected screen's controller, panel, signals and
// link, its scan configuration and its GPRS terminal, stored at every change;
// writing the parameters to the controller, reading them back and comparing
// them; and the GPRS gateway's address. On closing, the program documents
// follow the panels that changed.
class TFrm_DeviceList : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_DeviceList(DeviceDialogContext context, QWidget* parent = nullptr);
    ~TFrm_DeviceList() override;

    // Questions and messages go through here, so that tests can answer them.
    enum class Icon { Information, Warning };
    using Asker = std::function<bool(Icon icon, const QString& text, bool question)>;
    void setAsker(Asker asker) { m_ask = std::move(asker); }
    using Inputter = std::function<std::optional<QString>(const QString& caption, const QString& prompt,
                                                          const QString& value)>;
    void setInputter(Inputter inputter) { m_input = std::move(inputter); }

    // What the operator does when closing would set programs aside.
    enum class PanelChoice { GoBack, Fit, SetAside };
    using PanelChooser = std::function<PanelChoice(const std::vector<session::PanelMisfit>& misfits)>;
    void setPanelChooser(PanelChooser chooser) { m_choosePanel = std::move(chooser); }
    // The question, as a message box whose buttons carry a "panelChoice"
    // property (an int of PanelChoice); the screenshots show it too.
    static QMessageBox* panelChangeQuestion(const std::vector<session::PanelMisfit>& misfits, QWidget* parent);
    // What was set aside, with a button that opens the folder it is in.
    static QMessageBox* setAsideNotice(const std::vector<doc::SetAsideDocument>& setAside, QWidget* parent);
    using SetAsideShower = std::function<void(const std::vector<doc::SetAsideDocument>&)>;
    void setSetAsideShower(SetAsideShower shower) { m_showSetAside = std::move(shower); }

    // ---- What the main window forwards from the jobs' reports ----
    // Every status text while the dialog is open (the left status pane).
    void showStatus(const QString& text);
    // A failed job's last text with its advice line, in red.
    void showStatus(const QString& text, const QString& advice);
    // The answer of a read-back this dialog asked for.
    void parameterFileRead(int screen, const protocol::Bytes& answer);
    // A scan file job ended.
    void scanJobEnded(int screen, bool ok);

    // The program documents set aside when the dialog closed, and what to
    // tell the operator about them (empty when none).
    const std::vector<doc::SetAsideDocument>& setAside() const { return m_setAside; }
    QString closingReport() const;

    // ---- For tests and screenshots ----
    QTreeWidget* tree() const { return m_tree; }
    QTabWidget* pages() const { return m_pages; }
    ReadBackPanel* readBackPanel() const { return m_readBack; }
    QLabel* statusPane() const { return m_status; }
    QLabel* warningPane() const { return m_warning; }
    QTimer& detectionTimer() { return m_detectionTimer; }
    // Selects the screen (position in the screen list) or the group, as a click would.
    bool selectScreen(int screen);
    bool selectGroup(int absoluteIndex);
    int selectedScreen() const { return m_screen; }

    // The buttons of the dialog.
    void addScreenClicked();
    void addGroupClicked();
    void deleteClicked();
    void renameGroupClicked();
    void writeParametersClicked();
    void readBackClicked();
    void exportClicked();
    void startServiceClicked();

protected:
    void done(int result) override;

private:
    void buildTree();
    void nodeSelected();
    void loadScreen(int screen);
    void setScreenControlsEnabled(bool enabled);
    void store();
    void updateLinkPages();
    void loadScanConfiguration();
    void showWarning(const QString& text);

    // Scan sends: the item and its position travel with the job, so that the
    // one the controller took is the one stored.
    bool sendScan(int modeIndex, int item, int runMode);
    void setScanClicked();
    void quickScanClicked();
    void startDetectionClicked();
    void detectionTick();
    void stopDetection();
    void setPicking(bool enabled);

    bool ask(Icon icon, const QString& text, bool question);
    bool startJob(session::Job job);
    QTreeWidgetItem* screenItem(int screen) const;
    int currentGroup() const;

    DeviceDialogContext m_context;
    Asker m_ask;
    Inputter m_input;
    int m_screen = -1;
    bool m_closed = false;

    // The last read-back: its bytes, and whether its class byte is the controller's.
    protocol::Bytes m_answer;
    bool m_answerReportsClass = false;
    int m_answerScreen = -1;

    struct PendingScan {
        std::string screenSrc;
        int modeIndex;
        int item;
    };
    std::map<int, PendingScan> m_pendingScans; // by screen
    int m_scanRunMode = 0;                     // 1 a single setting, 2 automatic detection
    session::ScanDetection m_detection;
    int m_detectionMode = -1;
    QTimer m_detectionTimer;

    std::vector<doc::SetAsideDocument> m_setAside;
    std::vector<int> m_fitted;
    PanelChooser m_choosePanel;
    SetAsideShower m_showSetAside;

    QTreeWidget* m_tree;
    QPushButton* m_addScreen;
    QPushButton* m_addGroup;
    QPushButton* m_delete;
    QTabWidget* m_pages;
    ParametersPage* m_parameters;
    ScanPage* m_scan;
    GprsPage* m_gprs;
    ReadBackPanel* m_readBack;
    QPushButton* m_write;
    QPushButton* m_read;
    QPushButton* m_export;
    QLabel* m_status;
    QLabel* m_warning;
    QDialogButtonBox* m_buttons;
};

} // namespace lv::device
