/*
 * Builds the two password dialogs on ServiceDialog. The encryption dialog checks the typed
 * passwords locally, asks session to build a set or remove job for the context's screen, starts
 * it, locks its fields while the job runs and refills them from the screen record once the
 * controller has answered. The enter dialog hands the typed password to session::enterPassword,
 * which keeps it for the screen's later commands, and reports the outcome in the status line. Both
 * take their text from passwordBox, which holds letters and digits up to session::kPasswordLength.
 */
#include "device/servicedialogs.h"

#include "session/passwordjobs.h"

#include "document/json.h"
#include "document/operations.h"
#include "i18n/translate.h"
#include "protocol/commands.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace lv::device {

namespace {

// A masked box of six letters or digits. The text never leaves the dialog
// except in a job's scrambled payload or, once accepted, the screen record.
QLineEdit* passwordBox(const char* name, QWidget* parent)
{
    // The box is parented to the dialog, and its validator is parented to the box, so Qt deletes
    // both with the dialog.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(session::kPasswordLength);
    // The pattern also accepts an empty string, so partial or cleared input is never refused. The
    // length limit comes from setMaxLength rather than from the pattern.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), edit));
    // No copying a password out of the box.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // The width is sixteen average characters whatever the length limit, so the masked dots never
    // scroll.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 16);
    return edit;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // With auto-default off, focusing a button does not make Return press it. The enter dialog
    // then makes its Setup button the default on purpose.
    b->setAutoDefault(false);
    return b;
}

// Reads the current password of the context's screen from the project's record. A screen of -1, or
// one past the last, yields an empty string.
std::string storedPassword(const ServiceContext& c)
{
    const doc::Project& project = c.workspace.project();
    if (c.screen < 0 || c.screen >= project.screenCount())
        return {};
    return doc::passwordState(project.screens()[static_cast<size_t>(c.screen)]).current;
}

} // namespace

// ---- Screen Encryption ----

TFrm_Encryption::TFrm_Encryption(ServiceContext context, bool fillOldPassword, QWidget* parent)
    : ServiceDialog(context, qtr("Screen Encryption"), parent)
{
    setObjectName(QStringLiteral("TFrm_Encryption"));
    m_old = passwordBox("oldPassword", this);
    m_new = passwordBox("newPassword", this);
    m_confirm = passwordBox("confirmation", this);
    // Optionally starts the old box with the password the record holds, so changing a known
    // password needs only the new one twice.
    if (fillOldPassword)
        m_old->setText(QString::fromStdString(storedPassword(m_context)));
    auto* form = new QFormLayout;
    form->addRow(qtr("Old Password"), m_old);
    form->addRow(qtr("New Password"), m_new);
    form->addRow(qtr("New password confirmation"), m_confirm);

    auto* help = new QLabel(qtr("       First set password, set the old password and new password the same. When the "
                                "old password to modify the screen must pay attention to the old password screen has "
                                "the same password."),
                            this);
    help->setWordWrap(true);
    help->setObjectName(QStringLiteral("help"));
    help->setMinimumWidth(fontMetrics().averageCharWidth() * 50);

    m_delete = button(qtr("Delete password"), "deletePassword", this);
    m_setPassword = button(qtr("Set password"), "setPassword", this);
    auto* close = button(qtr("Close"), "close", this);
    connect(m_delete, &QPushButton::clicked, this, &TFrm_Encryption::deleteClicked);
    connect(m_setPassword, &QPushButton::clicked, this, &TFrm_Encryption::setClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(m_setPassword);
    buttons->addWidget(close);

    auto* content = new QVBoxLayout;
    content->addLayout(form);
    content->addWidget(help);
    content->addLayout(buttons);
    finishLayout(content);
    // The tab order runs old, new, confirmation, Set, Close and then Delete, so the destructive
    // button comes last.
    setTabOrder(m_old, m_new);
    setTabOrder(m_new, m_confirm);
    setTabOrder(m_confirm, m_setPassword);
    setTabOrder(m_setPassword, close);
    setTabOrder(close, m_delete);
}

// Close is left out of this list and stays usable while a job runs.
void TFrm_Encryption::jobRunningChanged(bool running)
{
    // What was sent is what gets stored: no edits until the controller answered.
    for (QWidget* w : {static_cast<QWidget*>(m_old), static_cast<QWidget*>(m_new),
                       static_cast<QWidget*>(m_confirm), static_cast<QWidget*>(m_delete),
                       static_cast<QWidget*>(m_setPassword)})
        w->setEnabled(!running);
}

void TFrm_Encryption::setClicked()
{
    const std::string typedOld = m_old->text().toStdString();
    const std::string typedNew = m_new->text().toStdString();
    const std::string typedConfirm = m_confirm->text().toStdString();
    // The new password and its confirmation are checked before any job exists, so a mismatch costs
    // no traffic. The error goes to ask() and nothing is sent.
    if (Status checked = session::checkNewPassword(typedNew, typedConfirm); !checked) {
        ask(QString::fromStdString(checked.error()));
        return;
    }
    // The job builder gets all three typed values with the workspace and screen, and it may refuse
    // on its own terms. That refusal is reported the same way.
    Result<session::Job> job =
        session::buildSetPasswordJob(m_context.workspace, m_context.screen, typedOld, typedNew, typedConfirm);
    if (!job) {
        ask(QString::fromStdString(job.error()));
        return;
    }
    // Clears any earlier report before the new job's progress takes the status line.
    showStatus(QString());
    startJob(std::move(job.value()));
}

void TFrm_Encryption::deleteClicked()
{
    // Removal needs nothing typed and has no local check. Whether it may go ahead is decided only
    // by buildRemovePasswordJob.
    Result<session::Job> job = session::buildRemovePasswordJob(m_context.workspace, m_context.screen);
    if (!job) {
        ask(QString::fromStdString(job.error()));
        return;
    }
    showStatus(QString());
    startJob(std::move(job.value()));
}

void TFrm_Encryption::passwordJobSucceeded(int jobCode)
{
    // Any success code other than the set-password one is treated as a removal, and all three
    // boxes are emptied. After a set, the old box shows what the record now stores, not what was
    // typed.
    if (jobCode == protocol::cmd::kSetPassword) {
        // The controller has the new password now: it is the old one from here on.
        m_old->setText(QString::fromStdString(storedPassword(m_context)));
        m_new->clear();
        m_confirm->clear();
    } else {
        m_old->clear();
        m_new->clear();
        m_confirm->clear();
    }
}

// ---- Enter the password ----

TFrm_EnterPassword::TFrm_EnterPassword(ServiceContext context, QWidget* parent)
    : ServiceDialog(context, qtr("Enter the password"), parent)
{
    setObjectName(QStringLiteral("TFrm_EnterPassword"));
    m_password = passwordBox("password", this);
    auto* form = new QFormLayout;
    form->addRow(qtr("Password"), m_password);
    auto* setup = button(qtr("Setup"), "setup", this);
    // This dialog's one real action is the default, so Return in the password box presses Setup.
    setup->setDefault(true);
    auto* close = button(qtr("Close"), "close", this);
    connect(setup, &QPushButton::clicked, this, &TFrm_EnterPassword::setupClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(setup);
    buttons->addWidget(close);
    auto* content = new QVBoxLayout;
    content->addLayout(form);
    content->addLayout(buttons);
    finishLayout(content);
    setMinimumWidth(fontMetrics().averageCharWidth() * 44);
}

void TFrm_EnterPassword::setupClicked()
{
    // The password is passed to the session untrimmed. On failure the message is shown and the
    // status line keeps its previous text.
    if (Status stored = session::enterPassword(m_context.workspace, m_context.screen, m_password->text().toStdString());
        !stored) {
        ask(QString::fromStdString(stored.error()));
        return;
    }
    showStatus(qtr("The password is kept for this screen's commands."));
}

} // namespace lv::device
