#pragma once

#include "protocol/answercollector.h"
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

// Unpacks what was received for a request and checks the answer's addresses:
// kResultBadFrame for a broken answer (its header is not read, so it is never
// compared), the address mismatches in the order the links check them, or
// kResultAccepted. The payload is handed back in every case.
int UnpackAnswer(ByteView received, const tagFrameHead& request, tagFrameHead& answer, Bytes& answerPayload);

// Where the request's and the answer's headers disagree, in the order the
// links check them. Returns kResultAccepted when they agree.
int CheckAnswerAddresses(const tagFrameHead& request, const tagFrameHead& answer);

} // namespace lv::protocol
