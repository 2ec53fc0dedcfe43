#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lv {

class TSendThread;

// The per-screen send item: one per screen, in screen-list order, rebuilt with
// every field zeroed whenever the screen list is loaded. A sender fills it when
// a job starts; the job's thread reports its state and answer through it.
struct tagSendThread {
    int screenIndex = 0;
    std::string screenSrc;          // the screen's "Screen_src"
    void* requester = nullptr;      // the window (or front end) that started the job
    TSendThread* thread = nullptr;  // the running job, none when the screen is idle
    int jobCode = 0;
    std::uint8_t requesterKind = 0; // 0 programs, 1 parameter file, 2 scan file, 4 firmware, 6 dynamic, 255 other
    std::vector<std::uint8_t> answer;
    int answerLength = 0;
    std::uint8_t saveFlag = 0;
    std::string targetPath;
    std::uint8_t state = 0;         // 0 running, 1 failed, 2 done, 3 mismatch, 4 old firmware, 5 preparing
    int status = 0;                 // last answer status byte
};

} // namespace lv
