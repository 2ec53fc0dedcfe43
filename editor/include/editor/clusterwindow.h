#pragma once

#include "session/multisend.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

namespace lv::session {
class Gateway;
}
namespace lv::device {
class TFrm_Brightness;
class TFrm_Timer;
}

namespace lv::editor {

// "Cluster send management": one command to many screens at once. The
// screens ticked on the left, the command and its plan, the live list of the
// run with each screen's state, progress, result and cause, and what a
// "Check" finds. The scheduler decides everything; this window shows it and
// passes the operator's buttons on.
class ClusterSendWindow : public QWidget, private session::MultiSendListener {
    Q_OBJECT
public:
    enum class Button { Start, Pause, Stop, Cancel, RetryFailed, Check, Close };
    // The grid's columns.
    enum Column { DateTimeColumn, NameColumn, AddressColumn, StateColumn, StatusColumn, ProgressColumn, ResultColumn, ColumnCount };

    ClusterSendWindow(session::Workspace& workspace, session::SendService& service, QWidget* parent = nullptr);
    ~ClusterSendWindow() override;

    session::MultiSendScheduler& scheduler() { return m_scheduler; }
    // The gateway a check asks whether GPRS terminals are online; may be none.
    void setGateway(const session::Gateway* gateway) { m_gateway = gateway; }
    // Messages go through here, so that tests can read them.
    using Teller = std::function<void(const QString& title, const QString& text)>;
    void setTeller(Teller teller) { m_tell = std::move(teller); }

    // The screen list again, with the marks the documents hold (the list may
    // have changed in the main window). Nothing changes while rows are under
    // way.
    void refreshScreens();
    // Ticks the screens named by Screen_src and clears the others, as clicks would.
    void tickScreens(const std::vector<std::string>& srcs);
    std::vector<std::string> tickedScreens() const;

    QPushButton* button(Button which) const;
    QComboBox* commandChoice() const { return m_command; }
    QLineEdit* planInput() const { return m_plan; }
    QTableWidget* grid() const { return m_grid; }
    QTreeWidget* screenList() const { return m_screens; }
    QTreeWidget* checkList() const { return m_check; }
    QLabel* summary() const { return m_summary; }
    QTabWidget* pages() const { return m_pages; }
    // The second page: timer and brightness settings saved into the ticked screens.
    device::TFrm_Timer* timerPage() const { return m_timerPage; }
    device::TFrm_Brightness* brightnessPage() const { return m_brightnessPage; }
    // The ticked screens' places in the screen list now.
    std::vector<int> tickedScreenIndexes() const;

    // The buttons' work.
    void start();
    void pause();
    void stop();
    void cancel();
    void retryFailed();
    void check();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // session::MultiSendListener
    void rowsReset() override;
    void rowChanged(int row, const session::MultiSendRow& state) override;
    void runStateChanged() override;
    void runOver() override;

    void retranslate();
    void refreshButtons();
    void refreshPlanInput();
    void showRow(int row);
    void showSummary();
    session::MultiCommand chosenCommand() const;
    void tell(const QString& text);

    session::Workspace& m_workspace;
    session::MultiSendScheduler m_scheduler;
    const session::Gateway* m_gateway = nullptr;
    Teller m_tell;

    QPushButton* m_buttons[7] = {};
    QTreeWidget* m_screens = nullptr;
    QLabel* m_commandLabel = nullptr;
    QComboBox* m_command = nullptr;
    QLabel* m_planLabel = nullptr;
    QLineEdit* m_plan = nullptr;
    QLabel* m_gridLabel = nullptr;
    QTableWidget* m_grid = nullptr;
    QLabel* m_checkLabel = nullptr;
    QTreeWidget* m_check = nullptr;
    QLabel* m_summary = nullptr;
    QTabWidget* m_pages = nullptr;
    device::TFrm_Timer* m_timerPage = nullptr;
    device::TFrm_Brightness* m_brightnessPage = nullptr;
};

} // namespace lv::editor
