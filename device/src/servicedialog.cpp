/*
 * Provides the base for device service dialogs and a modal countdown window. ServiceDialog titles
 * itself with the current screen's name from the project and keeps a two-line status label, which
 * a subclass places under its own content through finishLayout. It asks questions through a stored
 * message-box callback and hands jobs to the context's sender, tracking whether one is running.
 * TFrm_SecondDelay is a frameless modal dialog that counts whole seconds down into a text
 * template, then accepts itself, and refuses Escape or close until then.
 */
#include "device/servicedialogs.h"

#include "device/elidedlabel.h"

#include "i18n/apptexts.h"
#include "document/json.h"
#include "i18n/translate.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

namespace lv::device {

ServiceDialog::ServiceDialog(ServiceContext context, const QString& caption, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
    setFont(QFont(QStringLiteral("Tahoma"), font().pointSize()));
    QString name;
    const doc::Project& project = m_context.workspace.project();
    // A negative or out-of-range screen index leaves the name empty, so the title then begins with
    // "----".
    if (m_context.screen >= 0 && m_context.screen < project.screenCount())
        name = QString::fromStdString(
            doc::readString(project.screens()[static_cast<size_t>(m_context.screen)], "Screen_name"));
    setWindowTitle(name + QStringLiteral("----") + caption);
    // A question shows Ok and Cancel and yields true only for Ok; an information box offers Ok
    // alone.
    m_ask = [this](const QString& text, bool question) {
        QMessageBox box(question ? QMessageBox::Question : QMessageBox::Information, qtr(i18n::kPromptTitle), text,
                        question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
        return box.exec() == QMessageBox::Ok;
    };
    // Two lines of a report, whatever its length: the dialog keeps its size
    // and a longer report ends in "…" with all of it in the tooltip.
    m_status = new ElidedLabel(2, this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_status->setMargin(2);
}

// Builds the dialog's top-level layout on this widget, so it belongs after the subclass has built
// its content, and the status label always ends up below that content.
void ServiceDialog::finishLayout(QLayout* content)
{
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(content);
    layout->addWidget(m_status);
}

void ServiceDialog::showStatus(const QString& text)
{
    showStatus(text, QString());
}

void ServiceDialog::showStatus(const QString& text, const QString& advice)
{
    // Advice goes on its own line and turns the report red; an empty advice clears the style
    // sheet, so an earlier red report does not colour the next plain one.
    const QString shown = advice.isEmpty() ? text : text + QLatin1Char('\n') + advice;
    m_status->setStyleSheet(advice.isEmpty() ? QString() : QStringLiteral("color: #C62828;"));
    m_status->setText(shown);
    m_status->setToolTip(shown);
}

bool ServiceDialog::ask(const QString& text, bool question)
{
    return m_ask(text, question);
}

bool ServiceDialog::startJob(session::Job job, std::function<void(const protocol::JobEnd&)> ended)
{
    // Without a requester in the context, the dialog itself is named as requester.
    job.requester = m_context.requester ? m_context.requester : this;
    // If the job ends after the dialog is destroyed, the guarded pointer is null and the end
    // callback does nothing.
    QPointer<ServiceDialog> self(this);
    job.onEnded = [self, ended = std::move(ended)](const protocol::JobEnd& end) {
        if (!self)
            return;
        self->m_running = false;
        self->jobRunningChanged(false);
        if (ended)
            ended(end);
    };
    // The flag is raised before the send so listeners see a running job; if the sender refuses the
    // job, the flag and signal are reverted and false is returned.
    m_running = true;
    jobRunningChanged(true);
    if (!m_context.send.start(m_context.screen, std::move(job))) {
        m_running = false;
        jobRunningChanged(false);
        return false;
    }
    return true;
}

// ---- Countdown ----

TFrm_SecondDelay::TFrm_SecondDelay(int seconds, const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_seconds(seconds)
    , m_template(text)
{
    setObjectName(QStringLiteral("TFrm_SecondDelay"));
    setModal(true);
    setFixedSize(331, 106);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    m_label = new QLabel(panel);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    QFont bold(QStringLiteral("Tahoma"), font().pointSize() + 1);
    bold.setBold(true);
    m_label->setFont(bold);
    QPalette blue = m_label->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    m_label->setPalette(blue);
    auto* inner = new QVBoxLayout(panel);
    inner->addWidget(m_label);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    // The operator reads whole seconds off it: a coarse timer may tick up to
    // 5 % early and end a 20-second countdown a second too soon.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TFrm_SecondDelay::tick);
    showSeconds();
}

void TFrm_SecondDelay::showSeconds()
{
    QString text = m_template;
    // Every "%d" is replaced by the seconds left; a template without it is shown unchanged.
    if (text.contains(QLatin1String("%d")))
        text.replace(QLatin1String("%d"), QString::number(m_seconds));
    m_label->setText(text);
}

void TFrm_SecondDelay::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    showSeconds();
    // The count starts when the dialog appears, not when it is built.
    m_timer.start();
}

void TFrm_SecondDelay::tick()
{
    // With 3 seconds: showing displays 3, ticks show 3, 2 and 1 while counting to 0, and the
    // fourth tick accepts, about four seconds after the dialog appears.
    if (m_seconds > 0) {
        showSeconds();
        --m_seconds;
        return;
    }
    m_timer.stop();
    m_finished = true;
    accept();
}

// The controller is restarting: neither Escape nor the window's close ends the wait.
void TFrm_SecondDelay::reject()
{
    // Only the finished countdown, which sets this flag in tick, may reject.
    if (m_finished)
        QDialog::reject();
}

void TFrm_SecondDelay::closeEvent(QCloseEvent* event)
{
    // Before the countdown ends, the close request is ignored and the dialog stays open.
    if (m_finished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace lv::device
