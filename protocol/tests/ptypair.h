#pragma once

// A pty pair for playing a controller on a serial line: the link under test
// opens `device` as its serial port, the test's controller reads and writes
// `master`. The slave is kept open, raw, so the master never sees a hang-up
// between the link's exchanges.
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace lv::protocol::test {

struct PtyPair {
    PtyPair()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        device = ::ptsname(master);
        keepOpen = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        ::tcgetattr(keepOpen, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(keepOpen, TCSANOW, &raw);
    }
    ~PtyPair()
    {
        ::close(keepOpen);
        ::close(master);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master = -1;
    int keepOpen = -1;
    std::string device;
};

} // namespace lv::protocol::test
