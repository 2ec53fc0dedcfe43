#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace lv {

namespace protocol {
class TSendThread;
}

// The per-screen send item: one per screen, in screen-list order, rebuilt with
// every field zeroed whenever the screen list is loaded. A sender fills it when
// a job starts; the job's thread reports its state and answer through it.
//
// The thread and state fields are read by the user-interface thread (is the
// screen busy? how did it end?) while the screen's job may be writing them, so
// they are atomic. The other fields are written by the job only while it runs
// and read by the front end during a progress report or once the thread field
// is back to none.
struct tagSendThread {
    int screenIndex = 0;
    std::string screenSrc;          // the screen's "Screen_src"
    void* requester = nullptr;      // the window (or front end) that started the job
    std::atomic<protocol::TSendThread*> thread{nullptr}; // the running job, none when the screen is idle
    int jobCode = 0;
    std::uint8_t requesterKind = 0; // 0 programs, 1 parameter file, 2 scan file, 4 firmware, 6 dynamic, 255 other
    std::vector<std::uint8_t> answer;
    int answerLength = 0;
    std::uint8_t saveFlag = 0;
    std::string targetPath;
    std::atomic<std::uint8_t> state{0}; // 0 running, 1 failed, 2 done, 3 mismatch, 4 old firmware, 5 preparing
    int status = 0;                 // last answer status byte
    int linkResult = 11;            // last exchange's result (11: an answer was accepted)

    tagSendThread() = default;
    tagSendThread(const tagSendThread& other) { *this = other; }
    tagSendThread& operator=(const tagSendThread& other)
    {
        if (this == &other)
            return *this;
        screenIndex = other.screenIndex;
        screenSrc = other.screenSrc;
        requester = other.requester;
        thread.store(other.thread.load());
        jobCode = other.jobCode;
        requesterKind = other.requesterKind;
        answer = other.answer;
        answerLength = other.answerLength;
        saveFlag = other.saveFlag;
        targetPath = other.targetPath;
        state.store(other.state.load());
        status = other.status;
        linkResult = other.linkResult;
        return *this;
    }
};

} // namespace lv
