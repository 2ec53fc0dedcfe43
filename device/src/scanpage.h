#pragma once

#include "session/scanconfiguration.h"

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace lv::device {

// The scan page: the five scanning modes with the flow items the scan
// configuration file offers for each, the notes of the selected item, and
// the three ways to send one: by hand ("Set Scan"), one after the other
// ("Automatic detection") and the quick choices for common unit boards. The
// sending itself is the dialog's; this page shows and picks.
class ScanPage : public QWidget {
    Q_OBJECT
public:
    explicit ScanPage(QWidget* parent = nullptr);

    void setConfiguration(const session::ScanConfiguration& configuration);
    const session::ScanConfiguration& configuration() const { return m_configuration; }

    // Checks the mode (an index into kScanModes; -1 none) and selects the item
    // when the list has it.
    void showSelection(int modeIndex, int item);
    int checkedMode() const;
    int selectedItem() const;
    // The item of a list, or nullptr when there is none.
    const protocol::tagScreenFlowItem* item(int modeIndex, int index) const;
    void selectItem(int index);

    // A screen is selected: the page may be used.
    void setEditable(bool editable);
    // A scan send is in flight: the mode and the list stay as they are.
    void setPicking(bool enabled);
    // Automatic detection runs: "End" in place of "Start"; no manual send, no
    // interval change.
    void setDetecting(bool running);
    int intervalSeconds() const;
    int quickChoice() const;

signals:
    void setScanClicked();
    void startClicked();
    void quickScanClicked();

private:
    void fillList();
    void itemSelected();
    void updateGroups();

    session::ScanConfiguration m_configuration;
    bool m_editable = false;
    bool m_detecting = false;
    QButtonGroup* m_modes;
    QRadioButton* m_radios[5];
    QListWidget* m_list;
    QPlainTextEdit* m_notes;
    QGroupBox* m_automatic;
    QSpinBox* m_interval;
    QPushButton* m_start;
    QGroupBox* m_manual;
    QPushButton* m_setScan;
    QGroupBox* m_quick;
    QComboBox* m_quickChoice;
    QPushButton* m_quickSet;
    QGroupBox* m_modeBox;
};

} // namespace lv::device
