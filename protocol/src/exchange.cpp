/*
 * Unpacks a received answer and accepts it only when its addresses mirror the request: the
 * answer's destination must be the request's source, and its source the request's destination.
 */
#include "protocol/exchange.h"

#include <algorithm>

namespace lv::protocol {

int UnpackAnswer(ByteView received, const tagFrameHead& request, tagFrameHead& answer, Bytes& answerPayload)
{
    int result = kResultNoAnswer;
    answerPayload = UnpackFrame(received, answer, result);
    // A frame that fails to unpack keeps its own result, and the addresses are not compared.
    if (result != kResultAccepted)
        return result;
    return CheckAnswerAddresses(request, answer);
}

int CheckAnswerAddresses(const tagFrameHead& request, const tagFrameHead& answer)
{
    // Addresses travel as 16 bits.
    if ((answer.DstAddr & 0xFFFF) != (request.SrcAddr & 0xFFFF))
        return kResultDstMismatch;
    if ((answer.SrcAddr & 0xFFFF) != (request.DstAddr & 0xFFFF))
        return kResultSrcMismatch;
    return kResultAccepted;
}

} // namespace lv::protocol
