/*
 * Turns the send jobs' progress reports into front-end updates and lines in a text log. Each
 * report from `progress` is shown on the front end. It then goes to `act` for the first item of
 * that screen unless the item is preparing (state 5), and is appended to the log file. `act`
 * chooses by the item's job code and its state: 2 means done, 1, 3 and 4 mean failed, and anything
 * else means still under way. Calls that `handOff` is given run through the UI-thread hand-off
 * when one was made; otherwise they run under a mutex on the calling thread.
 */
#include "session/sendreport.h"

#include "protocol/commands.h"

#include "i18n/translate.h"
#include "platform/codepage.h"
#include "platform/savefile.h"

#include <QLocale>

#include <fstream>

namespace lv::session {

namespace job = protocol::job;
namespace cmd = protocol::cmd;

std::filesystem::path SendLogPath(const std::filesystem::path& logFolder, const QDateTime& now)
{
    // The log file's name is `now` formatted with this pattern plus ".txt", so every report whose
    // time gives the same text lands in the same file.
    return logFolder / (now.toString(QStringLiteral("yyyy-MM-hh")).toStdString() + ".txt");
}

void AppendSendLog(const std::filesystem::path& logFolder, const std::string& text, const QDateTime& now)
{
    // The `error_code` overload keeps a missing or unreadable folder from throwing; such a folder,
    // or an empty path, silently drops the line.
    std::error_code error;
    if (logFolder.empty() || !std::filesystem::is_directory(logFolder, error))
        return;
    const QLocale locale;
    const std::string line = locale.toString(now.date(), QLocale::ShortFormat).toStdString() + " "
        + locale.toString(now.time(), QLocale::LongFormat).toStdString() + "     " + text + "\n";
    // Binary append mode adds to the end of an existing file and writes the "\n" unchanged, so
    // each call adds exactly one line.
    std::ofstream out(SendLogPath(logFolder, now), std::ios::binary | std::ios::app);
    out << line;
}

SendReport::SendReport(SendFrontEnd& frontEnd, std::vector<tagSendThread>& items, std::filesystem::path logFolder,
                       bool handOffToThisThread)
    : m_frontEnd(frontEnd)
    , m_items(items)
    , m_logFolder(std::move(logFolder))
    , m_handOff(handOffToThisThread ? std::make_unique<platform::UiThreadHandOff>() : nullptr)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

SendReport::~SendReport() = default;

void SendReport::handOff(const std::function<void()>& f)
{
    // With a UI-thread hand-off, `f` runs through it. Without one, the lock keeps calls from
    // different job threads from running `f` at the same time.
    if (m_handOff) {
        m_handOff->run(f);
    } else {
        std::lock_guard lock(m_headless);
        f();
    }
}

void SendReport::settingWarning(int, const std::string& text)
{
    // The set remembers every text it has seen, so a repeated warning is dropped and is neither
    // shown nor logged again.
    if (!m_settingWarnings.insert(text).second)
        return;
    m_frontEnd.settingWarning(text);
    AppendSendLog(m_logFolder, text, m_clock());
}

void SendReport::setQuietRequester(const void* requester, bool quiet)
{
    // A requester marked quiet still gets its dialogs updated; `act` only leaves out the popup and
    // the password status when its job ends.
    if (quiet)
        m_quietRequesters.insert(requester);
    else
        m_quietRequesters.erase(requester);
}

void SendReport::jobStarting(int)
{
    m_frontEnd.showProgress();
}

void SendReport::progress(int screen, const tagSendStatus& status)
{
    m_frontEnd.showStatus(screen, status);
    // Only the first item whose `screenIndex` matches is acted on. An item in state 5 only has its
    // report shown and logged, because `start` sets that state while it prints its preparation
    // texts.
    for (tagSendThread& item : m_items) {
        if (item.screenIndex != screen)
            continue;
        if (item.state != 5)
            act(screen, item, status);
        break;
    }
    const QDateTime now = m_clock();
    AppendSendLog(m_logFolder, status.text, now);
    // The advice the relay adds to a failure goes into the log as a line of its own, with the same
    // timestamp as the status text.
    if (!status.advice.empty())
        AppendSendLog(m_logFolder, status.advice, now);
}

void SendReport::act(int screen, tagSendThread& item, const tagSendStatus& status)
{
    const int state = item.state;
    // Any other state (0 while running) makes both flags false, so the switch below only takes its
    // "under way" branches for it.
    const bool done = state == 2;
    const bool failed = state == 1 || state == 3 || state == 4;
    const std::string& text = status.text;
    const bool quietEnd = m_quietRequesters.count(item.requester) != 0;
    // The popup appears only for states 3 and 4 and only when the requester is not quiet. Progress
    // is hidden on every failure or end that runs these steps.
    const auto endSteps = [&] {
        if (!quietEnd && (state == 3 || state == 4))
            m_frontEnd.popup(text);
        if (!quietEnd)
            m_frontEnd.passwordStatus(screen, item.status);
        m_frontEnd.hideProgress();
    };
    const auto toDialogs = [&](std::initializer_list<SendDialog> dialogs) {
        for (SendDialog d : dialogs)
            if (m_frontEnd.dialogOpen(d))
                m_frontEnd.dialogStatus(d, text, status.advice);
    };
    const int kind = item.requesterKind;

    switch (item.jobCode) {
    case job::kReadFile:
        if (failed) {
            endSteps();
            if (kind == 1)
                toDialogs({SendDialog::ScreenParameters});
        } else if (done) {
            // The raw answer bytes are written to `targetPath` only when `saveFlag` is 1; a save
            // error is reported, but the screen-parameter steps below still run.
            if (item.saveFlag == 1 && !item.targetPath.empty()) {
                const std::string error = platform::saveFileAtomically(
                    item.targetPath, std::string_view(reinterpret_cast<const char*>(item.answer.data()), item.answer.size()));
                if (!error.empty())
                    m_frontEnd.saveFailed(error);
            }
            if (m_frontEnd.isScreenParametersDialog(item.requester)) {
                m_frontEnd.parameterFileRead(screen, item.answer);
                toDialogs({SendDialog::ScreenParameters});
            }
            m_frontEnd.hideProgress();
        }
        break;
    case job::kFileTransfer:
        if (failed) {
            endSteps();
            if (kind == 2)
                m_frontEnd.scanJobEnded(screen, false);
            if (kind == 1 || kind == 2)
                toDialogs({SendDialog::ScreenParameters});
        } else if (done) {
            if (kind == 2) {
                m_frontEnd.scanJobEnded(screen, true);
                toDialogs({SendDialog::ScreenParameters});
            } else if (kind == 1) {
                toDialogs({SendDialog::ScreenParameters});
            } else if (kind == 4) {
                toDialogs({SendDialog::Firmware, SendDialog::ScreenParameters});
                // After a firmware transfer (requester kind 4) ends well, the front end counts
                // down 20 seconds while the controller restarts.
                m_frontEnd.countdown(20, tr("Booting the controller(%d Second)") + tr("......"));
            }
            m_frontEnd.hideProgress();
        } else {
            // While a transfer is still running, each report is passed to whichever of the
            // firmware and screen-parameter dialogs are open.
            toDialogs({SendDialog::Firmware, SendDialog::ScreenParameters});
        }
        break;
    case job::kProgramSend:
        if (failed || done)
            endSteps();
        break;
    case cmd::kQueryFirmware:
    case job::kFactoryReset:
        if (failed) {
            endSteps();
        } else if (done) {
            m_frontEnd.firmwareAnswer(item.answer, item.jobCode == job::kFactoryReset);
            m_frontEnd.hideProgress();
        }
        // This runs for every state, including reports while the job is still running, so open
        // dialogs follow the query as it goes.
        toDialogs({SendDialog::Firmware, SendDialog::ScreenParameters});
        break;
    case cmd::kReadFirmwareNotice:
        if (failed) {
            endSteps();
        } else if (done) {
            // The notice text follows the eight bytes of the answer's head.
            std::string notice;
            // The copy stops at the first zero byte, at 50 characters or at the end of the answer.
            // For example, a 20-byte answer with a zero at index 12 gives the 4 bytes at indexes 8
            // to 11.
            for (std::size_t i = 8; i < item.answer.size() && notice.size() < 50 && item.answer[i] != 0; ++i)
                notice.push_back(static_cast<char>(item.answer[i]));
            m_frontEnd.copyrightNotice(platform::ansiToUtf8(notice));
            m_frontEnd.hideProgress();
        }
        break;
    case job::kLockProgram:
        if (failed) {
            endSteps();
        } else if (done) {
            // The callback is the one `SendService` sets; it stores the lock value it kept for
            // this screen before the front end is told the lock succeeded.
            if (m_lockConfirmed)
                m_lockConfirmed(screen);
            m_frontEnd.lockJobSucceeded(screen);
            m_frontEnd.hideProgress();
        }
        break;
    case cmd::kSetPassword:
    case cmd::kRemovePassword:
        if (failed) {
            endSteps();
        } else if (done) {
            if (m_passwordConfirmed)
                m_passwordConfirmed(screen);
            m_frontEnd.passwordJobSucceeded(item.jobCode);
            m_frontEnd.hideProgress();
        }
        toDialogs({SendDialog::Password});
        break;
    case job::kBrightness:
    case job::kCancelTimer:
    case cmd::kNetworkParameters:
        if (failed || done) {
            endSteps();
            toDialogs({item.jobCode == job::kBrightness ? SendDialog::Brightness
                       : item.jobCode == job::kCancelTimer ? SendDialog::Timer
                                                            : SendDialog::ScreenParameters});
        }
        break;
    default:
        if (failed || done) {
            endSteps();
            // Only the first open dialog in this order gets the status text.
            for (SendDialog d : {SendDialog::Brightness, SendDialog::Timer, SendDialog::ScreenParameters,
                                 SendDialog::Firmware}) {
                if (m_frontEnd.dialogOpen(d)) {
                    m_frontEnd.dialogStatus(d, text, status.advice);
                    break;
                }
            }
        }
        break;
    }
}

} // namespace lv::session
