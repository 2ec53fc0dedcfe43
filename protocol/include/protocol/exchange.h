#pragma once

#include "protocol/bytes.h"
#include "protocol/frame.h"

namespace lv::protocol {

// One request frame and its answer over some link. The send jobs hold an
// Exchange and never ask which link it is beyond choosing their sequence.
class Exchange {
public:
    virtual ~Exchange() = default;

    // Sends the request and collects its answer. Returns an exchange result
    // (ExchangeResult); on kResultAccepted, and on the mismatch results, the
    // answer header and payload are filled.
    virtual int exchange(const tagFrameHead& request, ByteView payload, tagFrameHead& answer, Bytes& answerPayload) = 0;
};

// Whether the bytes collected so far hold a whole answer: a 0x5A after the
// last 0xA5. A 0x5A in the noise before the preamble does not end the wait.
bool AnswerComplete(ByteView received);

// Where the request's and the answer's headers disagree, in the order the
// links check them. Returns kResultAccepted when they agree.
int CheckAnswerAddresses(const tagFrameHead& request, const tagFrameHead& answer);

} // namespace lv::protocol
