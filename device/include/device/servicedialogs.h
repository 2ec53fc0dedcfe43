#pragma once

// The small service dialogs of one screen: the switch-on/off timer, the
// brightness plan, the controller password (setting it, removing it, telling
// the program the one the controller has), the firmware maintenance, the font
// download and the countdown while a controller restarts. They show and ask;
// the checks, the stored settings and the jobs are the session's.

#include "session/firmwarejobs.h"
#include "session/sendservice.h"
#include "session/workspace.h"

#include "document/operations.h"
#include "protocol/bytes.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <vector>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace lv::device {

// What a service dialog works on; the main window (or a test) owns it all.
struct ServiceContext {
    session::Workspace& workspace;
    session::SendService& send;
    int screen = -1;
    // The window the jobs report to (the main window's status bar and
    // progress bar); it is the jobs' requester.
    void* requester = nullptr;
    // Set when the timer or brightness controls edit the settings of many
    // screens at once: edits stay in the dialog, and its button ("Save")
    // writes them into every screen this returns; nothing is sent.
    std::function<std::vector<int>()> saveTargets;
};

// The common part: the screen, a status pane at the bottom, the message
// boxes (through an asker, so that tests can answer them) and the jobs.
class ServiceDialog : public QDialog {
    Q_OBJECT
public:
    ServiceDialog(ServiceContext context, const QString& caption, QWidget* parent);

    // A message ("Prompt"): question true asks OK/Cancel and returns the answer.
    using Asker = std::function<bool(const QString& text, bool question)>;
    void setAsker(Asker asker) { m_ask = std::move(asker); }

    // A status text of this dialog's job (the main window forwards it).
    void showStatus(const QString& text);
    // A failed job's last text with its advice line, in red.
    void showStatus(const QString& text, const QString& advice);
    QLabel* statusPane() const { return m_status; }
    int screen() const { return m_context.screen; }
    // Whether a job this dialog started is still running.
    bool jobRunning() const { return m_running; }

protected:
    bool ask(const QString& text, bool question = false);
    // Starts the job for the dialog's screen; ended runs on this thread when
    // it ends (not when the dialog is gone by then). False when it could not start.
    bool startJob(session::Job job, std::function<void(const protocol::JobEnd&)> ended = {});
    // Called when a job starts and ends, to lock the inputs meanwhile.
    virtual void jobRunningChanged(bool running) { (void)running; }
    // The status pane under the given content.
    void finishLayout(QLayout* content);

    ServiceContext m_context;

private:
    Asker m_ask;
    QLabel* m_status;
    bool m_running = false;
};

// ---- Switch-on/off timer ----

class TFrm_Timer : public ServiceDialog {
    Q_OBJECT
public:
    TFrm_Timer(ServiceContext context, QWidget* parent = nullptr);

    QRadioButton* setButton() const { return m_set; }
    QRadioButton* cancelButton() const { return m_cancel; }
    QCheckBox* groupBox(int group) const { return m_use[group]; }
    QTimeEdit* onTime(int group) const { return m_on[group]; }
    QTimeEdit* offTime(int group) const { return m_off[group]; }
    QPushButton* setupButton() const { return m_setup; }
    void setupClicked();

private:
    void groupTicked(int group, bool ticked);
    void timeEdited(int group, bool onTime);
    void load();
    void store();
    void showTime(QTimeEdit* edit, const std::string& text);

    doc::TimerSettings m_settings;
    bool m_loading = false;
    QRadioButton* m_set;
    QRadioButton* m_cancel;
    QCheckBox* m_use[3];
    QTimeEdit* m_on[3];
    QTimeEdit* m_off[3];
    QPushButton* m_setup;
};

// ---- Brightness ----

class TFrm_Brightness : public ServiceDialog {
    Q_OBJECT
public:
    TFrm_Brightness(ServiceContext context, QWidget* parent = nullptr);

    QRadioButton* manualButton() const { return m_manual; }
    QRadioButton* timedButton() const { return m_timed; }
    QSlider* manualSlider() const { return m_manualLevel; }
    QCheckBox* rowBox(int row) const { return m_use[row]; }
    QComboBox* rowHour(int row) const { return m_hour[row]; }
    QComboBox* rowMinute(int row) const { return m_minute[row]; }
    QSlider* rowSlider(int row) const { return m_level[row]; }
    QPushButton* setupButton() const { return m_setup; }
    void setupClicked();

private:
    void load();
    void edited();
    void updateEnabled();

    doc::BrightnessSettings m_settings;
    bool m_loading = false;
    QRadioButton* m_manual;
    QRadioButton* m_timed;
    QSlider* m_manualLevel;
    QCheckBox* m_use[4];
    QComboBox* m_hour[4];
    QComboBox* m_minute[4];
    QSlider* m_level[4];
    QPushButton* m_setup;
};

// ---- Controller password ----

// "Screen Encryption": set or remove the controller's password. What is typed
// stays in the dialog: the screen record takes the new password only when
// the controller has accepted it.
class TFrm_Encryption : public ServiceDialog {
    Q_OBJECT
public:
    // fillOldPassword: the old-password box starts with the stored password.
    TFrm_Encryption(ServiceContext context, bool fillOldPassword, QWidget* parent = nullptr);

    QLineEdit* oldPassword() const { return m_old; }
    QLineEdit* newPassword() const { return m_new; }
    QLineEdit* confirmation() const { return m_confirm; }
    void setClicked();
    void deleteClicked();
    // The main window: the set (0xA210) or remove (0xA211) job succeeded.
    void passwordJobSucceeded(int jobCode);

protected:
    void jobRunningChanged(bool running) override;

private:
    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    QPushButton* m_delete;
    QPushButton* m_setPassword;
};

// "Enter the password": the password the controller already has, kept for
// the later jobs. Nothing is sent.
class TFrm_EnterPassword : public ServiceDialog {
    Q_OBJECT
public:
    TFrm_EnterPassword(ServiceContext context, QWidget* parent = nullptr);
    QLineEdit* password() const { return m_password; }
    void setupClicked();

private:
    QLineEdit* m_password;
};

// ---- Firmware maintenance ----

class TFrm_Firmware : public ServiceDialog {
    Q_OBJECT
public:
    // withNotice: opened with the factory code, "Copyright information" shown.
    TFrm_Firmware(ServiceContext context, bool withNotice, QWidget* parent = nullptr);

    // The file chooser (tests answer it): the chosen path, or nullopt.
    using FileChooser = std::function<std::optional<QString>()>;
    void setFileChooser(FileChooser chooser) { m_choose = std::move(chooser); }

    QTabWidget* pages() const { return m_pages; }
    QPushButton* updateButton() const { return m_update; }
    QPushButton* noticeButton() const { return m_notice; }
    // The fields: page 0 (current firmware), page 1 (after a factory restore)
    // and the loaded file's: 0 name/model, 1 version, 2 time.
    QLineEdit* currentField(int field) const { return m_current[field]; }
    QLineEdit* factoryField(int field) const { return m_factory[field]; }
    QLineEdit* fileField(int field) const { return m_file[field]; }
    // "Check" on the second page: its answer fills that page's fields.
    QPushButton* factoryCheckButton() const { return m_check2; }

    void checkClicked();
    void openClicked();
    // Checks the file as the open button does after choosing it.
    void loadFile(const QString& path);
    void updateClicked();
    void restoreClicked();
    void noticeClicked();

    // The main window: a firmware query's answer (afterReset: the factory restore's).
    void firmwareAnswer(const protocol::Bytes& answer, bool afterReset);

protected:
    void jobRunningChanged(bool running) override;

private:
    void refuseFile(const QString& message);

    FileChooser m_choose;
    std::optional<session::FirmwareFile> m_loaded;
    QTabWidget* m_pages;
    QLineEdit* m_current[3];
    QLineEdit* m_factory[3];
    QLineEdit* m_fileName;
    QLineEdit* m_file[3];
    QPushButton* m_check;
    QPushButton* m_check2;
    bool m_checkOnFactoryPage = false;
    QPushButton* m_open;
    QPushButton* m_update;
    QPushButton* m_restore;
    QPushButton* m_notice;
};

// ---- Font download ----

class TFrm_Fontconfiguration : public ServiceDialog {
    Q_OBJECT
public:
    TFrm_Fontconfiguration(ServiceContext context, QWidget* parent = nullptr);

    using FileChooser = std::function<std::optional<QString>()>;
    void setFileChooser(FileChooser chooser) { m_choose = std::move(chooser); }

    QLineEdit* fileName() const { return m_file; }
    QSpinBox* fontNumber() const { return m_number; }
    QComboBox* fontType() const { return m_type; }
    QSpinBox* fontWidth() const { return m_width; }
    QSpinBox* fontHeight() const { return m_height; }
    QPushButton* downloadButton() const { return m_download; }
    void browseClicked();
    void downloadClicked();

private:
    FileChooser m_choose;
    QLineEdit* m_file;
    QSpinBox* m_number;
    QComboBox* m_type;
    QSpinBox* m_width;
    QSpinBox* m_height;
    QPushButton* m_download;
};

// ---- Countdown ----

// A borderless box over the main window while a controller restarts: the
// template (with "%d" for the seconds left) counts down once a second and the
// box closes itself when the seconds are over; the operator cannot close it.
class TFrm_SecondDelay : public QDialog {
    Q_OBJECT
public:
    TFrm_SecondDelay(int seconds, const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }
    int secondsLeft() const { return m_seconds; }
    QTimer& timer() { return m_timer; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void tick();
    void showSeconds();

    int m_seconds;
    QString m_template;
    QTimer m_timer;
    QLabel* m_label;
    bool m_finished = false;
};

} // namespace lv::device
