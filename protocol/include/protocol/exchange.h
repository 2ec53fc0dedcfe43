#pragma once

#include "protocol/answerframe.h"
#include "protocol/bytes.h"
#include "protocol/frame.h"

#include <stop_token>

namespace lv::protocol {

// One request frame and its answer over some link: what the serial port and
// the GPRS gateway have in common. Each link is a subclass that sends the
// frame and collects the bytes that come back its own way; the unpacking and
// the checks of the answer are the same for both.
class Exchange {
public:
    virtual ~Exchange() = default;

    // Sends the request and collects its answer. Returns an exchange result
    // (ExchangeResult); on kResultAccepted, and on the mismatch results, the
    // answer header and payload are filled.
    int exchange(const tagFrameHead& request, ByteView payload, tagFrameHead& answer, Bytes& answerPayload)
    {
        m_tookWrongCrc = false;
        answerPayload.clear();
        return exchangeFrames(request, payload, answer, answerPayload);
    }

    // Whether the last exchange handed back an answer whose CRC did not match
    // it: only a link told not to check does that, and its caller says so.
    bool tookWrongCrc() const { return m_tookWrongCrc; }

    // A stop asked for here ends an exchange under way within a fraction of a
    // second, whatever it was waiting for; it then gives kResultNoAnswer.
    void setStopToken(std::stop_token stop) { m_stop = std::move(stop); }

protected:
    virtual int exchangeFrames(const tagFrameHead& request, ByteView payload, tagFrameHead& answer,
                               Bytes& answerPayload) = 0;

    // Unpacks and checks what was received for the request (UnpackAnswer).
    int takeAnswer(ByteView received, const tagFrameHead& request, tagFrameHead& answer, Bytes& answerPayload,
                   bool checkCrc)
    {
        bool intact = false;
        const int result = UnpackAnswer(received, request, answer, answerPayload, checkCrc, &intact);
        m_tookWrongCrc = !intact && result != kResultBadFrame && result != kResultNoAnswer;
        return result;
    }

    std::stop_token m_stop;

private:
    bool m_tookWrongCrc = false;
};

} // namespace lv::protocol
