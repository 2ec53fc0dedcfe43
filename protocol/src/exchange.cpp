#include "protocol/exchange.h"

namespace lv::protocol {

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
