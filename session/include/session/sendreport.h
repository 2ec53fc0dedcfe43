#pragma once

#include "protocol/sendthread.h"
#include "platform/uithreadhandoff.h"

#include <QDateTime>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace lv::session {

using protocol::Bytes;
using protocol::tagSendStatus;

// The dialogs a job's progress may be shown in besides the main window.
enum class SendDialog { ScreenParameters, Firmware, Brightness, Timer, Password };

// The windows of a front end, as the end of a job reaches them. Every call
// comes on the thread that owns the send items (the user-interface thread in
// the editor). A front end overrides what it has; the rest does nothing.
class SendFrontEnd {
public:
    virtual ~SendFrontEnd() = default;

    // Every report: the status pane and the progress bar. The last report of
    // a job that failed on a code carries its advice line (status.advice).
    virtual void showStatus(int screen, const tagSendStatus& status) { (void)screen, (void)status; }
    virtual void showProgress() {}
    virtual void hideProgress() {}
    // States 3 and 4: a pop-up titled "Prompt".
    virtual void popup(const std::string& text) { (void)text; }
    // The password status handling, with the item's last answer status.
    virtual void passwordStatus(int screen, int status) { (void)screen, (void)status; }
    // Dialogs are addressed only while they are open.
    virtual bool dialogOpen(SendDialog dialog) const { (void)dialog; return false; }
    // advice: what the code a failed job ended on means (advice.h), or empty.
    virtual void dialogStatus(SendDialog dialog, const std::string& text, const std::string& advice)
    {
        (void)dialog, (void)text, (void)advice;
    }
    // Whether the window that started a job is the screen parameters dialog.
    virtual bool isScreenParametersDialog(void* requester) const { (void)requester; return false; }

    // A read-back screen parameter file for the screen parameters dialog.
    virtual void parameterFileRead(int screen, const Bytes& answer) { (void)screen, (void)answer; }
    // The scan file job ended (ok or not).
    virtual void scanJobEnded(int screen, bool ok) { (void)screen, (void)ok; }
    // The lock-program job succeeded: store the pending lock value.
    virtual void lockJobSucceeded(int screen) { (void)screen; }
    // The firmware query's answer, plain or after a factory reset.
    virtual void firmwareAnswer(const Bytes& answer, bool afterReset) { (void)answer, (void)afterReset; }
    // The controller's firmware notice, titled "Display copyright information".
    virtual void copyrightNotice(const std::string& notice) { (void)notice; }
    // Setting (0xA210) or removing (0xA211) the password succeeded.
    virtual void passwordJobSucceeded(int jobCode) { (void)jobCode; }
    // The controller restarts with new firmware; text holds one %d for the seconds left.
    virtual void countdown(int seconds, const std::string& text) { (void)seconds, (void)text; }
    // The program files of a send were built with warnings (a page that shows
    // "NIL", a picture or link a rich-text file may not load): they are sent
    // all the same, and the operator hears why a page looks as it will.
    virtual void buildWarnings(int screen, const std::vector<std::string>& warnings) { (void)screen, (void)warnings; }
    // An answer could not be written to the file the operator chose.
    virtual void saveFailed(const std::string& message) { (void)message; }
    // The note of when a screen last took its programs could not be written:
    // the controller has them all the same, so this is a warning, not a failure.
    virtual void noteFailed(const std::string& message) { (void)message; }
    // The screen's successful program send was noted: a page showing when it
    // last took its programs can show it again.
    virtual void programSendNoted(int screen) { (void)screen; }
    // A job for the screen ended and what it found was noted (screenstatus.h):
    // an overview of the screens can show it.
    virtual void screenStatusNoted(int screen) { (void)screen; }
    // A setting a job read was outside its range and was brought into it (the
    // text names the key, the value and the range). Each text once per run.
    virtual void settingWarning(const std::string& text) { (void)text; }
};

// One line of the send log: LogFiles/<YYYY-MM-HH>.txt (one file collects the
// same hour of every day of a month), the locale's short date, its long time,
// five blanks and the text, UTF-8. Nothing is written when the folder is missing.
void AppendSendLog(const std::filesystem::path& logFolder, const std::string& text, const QDateTime& now);
std::filesystem::path SendLogPath(const std::filesystem::path& logFolder, const QDateTime& now);

// What every progress report leads to, by the job and the state of the
// screen's send item: the editor and the command-line front end share it.
class SendReport : public protocol::SendObserver {
public:
    // handOffToThisThread: deliver on the thread this report was made in (the
    // editor); otherwise the calls come on the jobs' threads one at a time
    // (headless use).
    SendReport(SendFrontEnd& frontEnd, std::vector<tagSendThread>& items, std::filesystem::path logFolder,
               bool handOffToThisThread);
    ~SendReport() override;

    void progress(int screen, const tagSendStatus& status) override;
    void jobStarting(int screen) override;
    void handOff(const std::function<void()>& f) override;
    // To the front end and the send log, each text once: twenty jobs that
    // read the same SysSetup.ini say it once.
    void settingWarning(int screen, const std::string& text) override;

    // Called with the screen when a program lock succeeded, before the front
    // end hears of it: the sender stores the lock it asked for.
    void setLockConfirmed(std::function<void(int)> f) { m_lockConfirmed = std::move(f); }
    // The same for a password set or removed: the sender stores what it sent.
    void setPasswordConfirmed(std::function<void(int)> f) { m_passwordConfirmed = std::move(f); }

    // Jobs of this requester (the multi-screen send) end without a pop-up and
    // without the password handling: their row's status is their whole report.
    void setQuietRequester(const void* requester, bool quiet);

    // The clock of the log lines.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    void act(int screen, tagSendThread& item, const tagSendStatus& status);

    SendFrontEnd& m_frontEnd;
    std::vector<tagSendThread>& m_items;
    std::filesystem::path m_logFolder;
    std::unique_ptr<platform::UiThreadHandOff> m_handOff;
    // Headless, the jobs of several screens report at once: one at a time.
    std::recursive_mutex m_headless;
    std::function<QDateTime()> m_clock;
    std::function<void(int)> m_lockConfirmed;
    std::function<void(int)> m_passwordConfirmed;
    std::set<const void*> m_quietRequesters;
    std::set<std::string> m_settingWarnings;
};

} // namespace lv::session
