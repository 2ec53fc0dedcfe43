// The service dialogs of the Setup menu (timer, brightness, firmware, font),
// the screen encryption of Alt+F10, what the main window does with a
// controller's password statuses, and the countdown while a controller
// restarts. The dialogs and the session decide; this only opens and routes.
#include "editor/mainwindow.h"

#include "device/servicedialogs.h"

#include "session/firmwarejobs.h"
#include "session/passwordjobs.h"

#include "i18n/translate.h"

#include <QLabel>
#include <QTimer>

namespace lv::editor {

// Opens the dialog for a Setup command on the current screen. Firmware, font and encryption first
// ask for an installer code, while timer and brightness open at once; any other command does
// nothing.
void TFrm_Main::openServiceDialog(Command id)
{
    const int screen = currentScreen();
    if (screen < 0) {
        ask(qtr("Select a screen first."), false);
        return;
    }
    const device::ServiceContext context{m_workspace, *m_send, screen, this, {}};
    // Gives nullopt when the operator cancels the code prompt, and the command then ends without a
    // message.
    const auto askCode = [this]() -> std::optional<std::string> {
        const std::optional<QString> code =
            askCodeFor(qtr("This takes an installer code (Service, Parameters or Factory)."));
        if (!code)
            return std::nullopt;
        return code->toStdString();
    };
    switch (id) {
    case Command::TimerForSwitch: {
        device::TFrm_Timer dialog(context, this);
        runServiceDialog(dialog, session::SendDialog::Timer);
        break;
    }
    case Command::AdjustBrightness: {
        device::TFrm_Brightness dialog(context, this);
        runServiceDialog(dialog, session::SendDialog::Brightness);
        break;
    }
    case Command::FirmwareMaintenance: {
        const std::optional<std::string> code = askCode();
        if (!code)
            return;
        const session::FirmwareAccess access = session::firmwareAccess(m_workspace, *code);
        // Refused means the code was wrong; WithNotice is passed to the firmware dialog as its
        // flag.
        if (access == session::FirmwareAccess::Refused) {
            ask(qtr("Password Wrong!"), false);
            return;
        }
        device::TFrm_Firmware dialog(context, access == session::FirmwareAccess::WithNotice, this);
        runServiceDialog(dialog, session::SendDialog::Firmware);
        break;
    }
    case Command::FontConfiguration: {
        const std::optional<std::string> code = askCode();
        if (!code)
            return;
        // Font configuration uses the firmware code check, but only tells refused apart from
        // allowed.
        if (session::firmwareAccess(m_workspace, *code) == session::FirmwareAccess::Refused) {
            ask(qtr("Password Wrong!"), false);
            return;
        }
        device::TFrm_Fontconfiguration dialog(context, this);
        // With no SendDialog kind, firmware and password answers are not routed to this dialog.
        runServiceDialog(dialog, std::nullopt);
        break;
    }
    case Command::ScreenEncryption: {
        // Only one encryption dialog at a time.
        if (m_serviceDialog)
            return;
        // Availability is checked before the code is asked, so a screen without the function never
        // prompts for one.
        if (Status available = session::passwordFunctionAvailable(m_workspace, screen); !available) {
            ask(QString::fromStdString(available.error()), false);
            return;
        }
        const std::optional<std::string> code = askCode();
        if (!code)
            return;
        const session::PasswordAccess access = session::passwordAccess(m_workspace, *code);
        if (access == session::PasswordAccess::Refused) {
            ask(qtr("Password Wrong!"), false);
            return;
        }
        // StoredOldPassword access is passed to the dialog as its flag.
        device::TFrm_Encryption dialog(context, access == session::PasswordAccess::StoredOldPassword, this);
        runServiceDialog(dialog, session::SendDialog::Password);
        break;
    }
    default:
        break;
    }
}

// Makes the dialog the target of routed job answers while it runs modally. The previous target and
// kind are saved and put back afterwards, so nested calls unwind to the outer dialog.
void TFrm_Main::runServiceDialog(device::ServiceDialog& dialog, std::optional<session::SendDialog> kind)
{
    // Questions from the dialog go through the window's own ask.
    dialog.setAsker([this](const QString& text, bool question) { return ask(text, question); });
    device::ServiceDialog* const outer = m_serviceDialog;
    const std::optional<session::SendDialog> outerKind = m_serviceKind;
    m_serviceDialog = &dialog;
    m_serviceKind = kind;
    m_runDialog(dialog);
    m_serviceDialog = outer;
    m_serviceKind = outerKind;
}

// ---- What the jobs' ends bring ----

void TFrm_Main::passwordStatus(int screen, int status)
{
    // Statuses that call for no action are dropped at once; the others are evaluated again in
    // handlePasswordStatus once the deferred call runs.
    if (session::HandlePasswordStatus(status).kind == session::PasswordStatusAction::None)
        return;
    // The question waits until the job's report has been delivered.
    QTimer::singleShot(0, this, [this, screen, status] { handlePasswordStatus(screen, status); });
}

void TFrm_Main::handlePasswordStatus(int screen, int status)
{
    // The screen index may have gone out of range while the deferred call waited.
    if (screen < 0 || screen >= m_workspace.project().screenCount())
        return;
    const session::PasswordStatusAction action = session::HandlePasswordStatus(status);
    const QString text = QString::fromStdString(action.message);
    switch (action.kind) {
    case session::PasswordStatusAction::OfferNormalMode:
        if (ask(text, true))
            if (Status switched = session::switchToNormalMode(m_workspace, screen); !switched)
                ask(QString::fromStdString(switched.error()), false);
        break;
    case session::PasswordStatusAction::AskPassword: {
        // The password entry dialog opens only when ask returns true for the message.
        if (!ask(text, false))
            break;
        device::TFrm_EnterPassword dialog({m_workspace, *m_send, screen, this, {}}, this);
        runServiceDialog(dialog, std::nullopt);
        break;
    }
    case session::PasswordStatusAction::None:
        break;
    }
}

void TFrm_Main::firmwareAnswer(const protocol::Bytes& answer, bool afterReset)
{
    // Answers are delivered only while the running service dialog was registered as Firmware, and
    // that kind is what the static_cast to the firmware dialog relies on.
    if (m_serviceKind == session::SendDialog::Firmware && m_serviceDialog)
        static_cast<device::TFrm_Firmware*>(m_serviceDialog)->firmwareAnswer(answer, afterReset);
}

void TFrm_Main::passwordJobSucceeded(int jobCode)
{
    // Delivered only while the running dialog was registered with the Password kind, which the
    // cast to the encryption dialog relies on.
    if (m_serviceKind == session::SendDialog::Password && m_serviceDialog)
        static_cast<device::TFrm_Encryption*>(m_serviceDialog)->passwordJobSucceeded(jobCode);
}

void TFrm_Main::countdown(int seconds, const std::string& text)
{
    // Shown once the job's end has been delivered, not inside it.
    QTimer::singleShot(0, this, [this, seconds, text = QString::fromStdString(text)] { showCountdown(seconds, text); });
}

// Runs a modal countdown window for the given number of seconds and text.
void TFrm_Main::showCountdown(int seconds, const QString& text)
{
    device::TFrm_SecondDelay window(seconds, text, this);
    m_runDialog(window);
}

} // namespace lv::editor
