#pragma once

#include "document/json.h"
#include "document/screenrecords.h"

#include <QWidget>

#include <filesystem>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace lv::device {

// The "GPRS Settings" page: where this computer's gateway listens (Setup.ini,
// written on every change when the file exists) and "Start Service"; and the
// selected screen's GPRS terminal: its style, SIM card, terminal number and
// packet timing.
class GprsPage : public QWidget {
    Q_OBJECT
public:
    explicit GprsPage(std::filesystem::path setupIni, QWidget* parent = nullptr);

    void fill(const doc::Json& record);
    // The terminal's values as the page shows them.
    void addTo(doc::ScreenParameterEdit& edit) const;
    void setEditable(bool editable);

    QString serverIp() const;
    int serverPort() const;

signals:
    // The operator changed a value of the terminal.
    void edited();
    void startServiceClicked();
    // The gateway's address could not be written to Setup.ini.
    void settingsNotSaved(const QString& message);

private:
    void storeServer();
    void userEdit();

    std::filesystem::path m_setupIni;
    bool m_setupExists = false;
    bool m_filling = false;
    QLineEdit* m_ip;
    QLineEdit* m_port;
    QPushButton* m_localIp;
    QPushButton* m_start;
    QComboBox* m_style;
    QLineEdit* m_sim;
    QLineEdit* m_id;
    QSpinBox* m_unitSize;
    QSpinBox* m_unitTime;
};

} // namespace lv::device
