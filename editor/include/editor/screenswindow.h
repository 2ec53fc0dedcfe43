#pragma once

#include "session/fleet.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace lv::editor {

// The rows of the fleet overview as a table; the texts are the session's.
class FleetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kSortRole = Qt::UserRole + 1;
    static constexpr int kSrcRole = Qt::UserRole + 2;

    explicit FleetModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setRows(std::vector<session::FleetRow> rows);
    const std::vector<session::FleetRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void retranslate();

private:
    std::vector<session::FleetRow> m_rows;
};

// Sorts by the session's sort keys and shows the rows its filter lets through.
class FleetFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FleetFilterModel(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}
    void setFilter(session::FleetFilter filter, const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    session::FleetFilter m_filter = session::FleetFilter::All;
    std::string m_text;
};

// "Screens": every screen at a glance, which are online, which changed since
// their programs were last sent, which failed and why, and a button to send
// to exactly the changed ones. The rows come from session/fleet.h; this
// window shows them, sorts and filters them, and passes on the operator's
// double click and button.
class ScreensWindow : public QWidget {
    Q_OBJECT
public:
    // The gateway's online terminals, or nothing while no gateway runs.
    using OnlineSource = std::function<std::optional<std::vector<std::string>>()>;

    ScreensWindow(const session::Workspace& workspace, OnlineSource online, QWidget* parent = nullptr);

    // Builds the rows again now (fingerprints from the cache).
    void refresh();
    // Asks for a refresh soon: many job ends in a row make one.
    void refreshSoon();

    QTableView* table() const { return m_table; }
    FleetModel* model() const { return m_model; }
    FleetFilterModel* filterModel() const { return m_filter; }
    QComboBox* filterChoice() const { return m_filterChoice; }
    QLineEdit* filterText() const { return m_filterText; }
    QPushButton* sendChangedButton() const { return m_sendChanged; }
    QLabel* summary() const { return m_summary; }
    // The screens "Send to the changed ones" would send to now, by Screen_src.
    std::vector<std::string> changedScreens() const;

signals:
    // The operator double-clicked a screen's row.
    void screenChosen(const QString& screenSrc);
    // "Send to the changed ones".
    void sendChangedRequested(const std::vector<std::string>& screenSrcs);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void applyFilter();
    void showSummary();

    const session::Workspace& m_workspace;
    OnlineSource m_online;
    session::FingerprintCache m_cache;
    QTimer m_refreshTimer;
    FleetModel* m_model = nullptr;
    FleetFilterModel* m_filter = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_filterLabel = nullptr;
    QComboBox* m_filterChoice = nullptr;
    QLineEdit* m_filterText = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_sendChanged = nullptr;
    QLabel* m_summary = nullptr;
};

} // namespace lv::editor
