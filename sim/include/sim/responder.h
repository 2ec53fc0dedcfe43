#pragma once

#include "sim/virtualcontroller.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace lv::sim {

// Whole frames out of a byte stream as it arrives in pieces. Noise between
// frames is dropped, and so is a run of bytes too long to end as a frame, so
// that what any sender sends costs bounded memory.
class FrameAssembler {
public:
    // The longest stretch kept while waiting for a terminator: a frame with
    // the largest payload, every byte stuffed.
    static constexpr std::size_t kMaxPending = 8 + 2 * (14 + 0xFFFF + 2) + 1;

    std::vector<Bytes> feed(ByteView bytes);
    std::size_t pending() const { return m_pending.size(); }

private:
    Bytes m_pending;
};

// What goes wrong on the way back, for trying a sender against a bad line.
enum class Fault {
    None,
    Silent,   // the answer is lost (the controller still acted on the request)
    Garbage,  // line noise in place of the answer: no frame start in it
    BadCrc,   // the answer with its CRC broken
    WrongSrc, // the answer claims another controller's address
    WrongDst, // the answer is addressed to another PC
};

struct FaultConfig {
    Fault fault = Fault::None;
    int dropAfter = -1;                 // the link goes after this many answers; < 0 never
    std::chrono::milliseconds delay{0}; // before every answer
    int baudRate = 0;                   // > 0: bytes take as long as on a line this fast
    // > 0: a controller set to this speed hears nothing sent at another one
    // (a pty: the speed the sender set on it).
    int onlyAtBaud = 0;
};

// The time bytes take on a serial line: ten bits a byte (start, eight data, stop).
std::chrono::microseconds wireTime(std::size_t bytes, int baudRate);

// Bytes from a link in, answers out, with the faults applied.
class Responder {
public:
    using Clock = std::chrono::steady_clock;
    Responder(VirtualController& controller, FaultConfig faults) : m_controller(controller), m_faults(faults) {}

    struct Reply {
        Bytes bytes;
        Clock::time_point notBefore; // the request has fully arrived and the delay passed
    };
    // The replies to every whole request among the bytes, received at `now`.
    std::vector<Reply> receive(ByteView bytes, Clock::time_point now);

    // Once true the link is gone: nothing more is read or answered.
    bool dropped() const { return m_dropped; }
    // New faults; answers are counted for dropAfter from here.
    void setFaults(FaultConfig faults)
    {
        m_faults = faults;
        m_answered = 0;
    }
    const FaultConfig& faults() const { return m_faults; }
    int answered() const { return m_answered; }

private:
    Bytes applyFault(Bytes answer);

    VirtualController& m_controller;
    FaultConfig m_faults;
    FrameAssembler m_assembler;
    Clock::time_point m_firstByte{};
    int m_answered = 0;
    bool m_dropped = false;
    std::uint32_t m_noise = 0x2545F491;
};

} // namespace lv::sim
