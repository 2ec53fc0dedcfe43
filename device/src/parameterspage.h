#pragma once

#include "session/screenparameters.h"

#include "document/json.h"
#include "document/screenrecords.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace lv::device {

// The editors of one screen record: controller, panel, unit board signals
// and link. It fills itself from a record without writing anything, and
// hands out what it shows as an edit, where a list without a selection (a
// stored value it does not offer) leaves its key alone.
class ParametersPage : public QWidget {
    Q_OBJECT
public:
    explicit ParametersPage(bool directMode, QWidget* parent = nullptr);

    // The serial ports to offer ("COM3", ...), in order.
    void setPorts(const std::vector<std::string>& ports);
    // Shows the record; the address candidates come from every screen.
    void fill(const doc::Json& record, const doc::Json& screens);
    // What the controls show, for storing or for a new screen.
    doc::ScreenParameterEdit edit() const;
    // After an edit was checked: the panel the rules settled on (a changed
    // model starts from one colour, 768 x 64) and the limits it brings.
    void showPanel(const doc::ScreenParameterEdit& checked);
    // The address list again, for the address now stored.
    void refillAddresses(const doc::Json& screens, int address);
    // No screen selected: nothing can be edited.
    void setEditable(bool editable);

    int sendMode() const; // the link shown, -1 when none
    QLineEdit* nameEdit() const { return m_name; }

signals:
    // The operator changed a value (never while the page is being filled).
    void edited();

private:
    void applyLimits();
    void showModel(int modelIndex);
    QComboBox* choiceCombo(session::Choice choice, const char* name);
    void select(QComboBox* combo, session::Choice choice, int stored, const QString& placeholder = {});
    void userEdit();

    bool m_directMode;
    bool m_filling = false;
    bool m_editable = false;
    QComboBox* m_model;
    QLabel* m_modelName;
    QLabel* m_performance;
    QLineEdit* m_name;
    QLineEdit* m_place;
    QSpinBox* m_width;
    QSpinBox* m_height;
    QComboBox* m_colors;
    QComboBox* m_pixels;
    QLineEdit* m_storage;
    QComboBox* m_dataPolarity;
    QComboBox* m_oePolarity;
    QComboBox* m_rowOrder;
    QComboBox* m_mirror;
    QComboBox* m_frequency;
    QComboBox* m_blanking;
    QComboBox* m_sendMode;
    QGroupBox* m_serial;
    QComboBox* m_port;
    QComboBox* m_baud;
    QComboBox* m_address;
    std::vector<QWidget*> m_editors;
};

} // namespace lv::device
