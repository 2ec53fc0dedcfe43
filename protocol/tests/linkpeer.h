#pragma once

// A controller as the link tests play it: takes one request frame and answers
// it as told, to provoke each result of the links.
#include "protocol/frame.h"

#include <string>

namespace lv::protocol::test {

enum class Answer { Normal, Silent, Garbage, WrongDst, WrongSrc, WrongSequence, InTwoParts, Broken };

inline Bytes answerFor(const Bytes& requestBytes, Answer how)
{
    tagFrameHead request{};
    int result = 0;
    const Bytes payload = UnpackFrame(requestBytes, request, result);
    tagFrameHead head{};
    head.DstAddr = request.SrcAddr;
    head.SrcAddr = request.DstAddr;
    head.DeviceType = request.DeviceType;
    head.ProtocolVer = request.ProtocolVer;
    if (how == Answer::WrongDst)
        head.DstAddr = request.SrcAddr + 1;
    if (how == Answer::WrongSrc)
        head.SrcAddr = request.DstAddr + 1;
    if (how == Answer::WrongSequence)
        head.ProtocolVer = request.ProtocolVer + 1;
    // The general answer with status 0 and the request's first payload bytes.
    Bytes answer = {0xA0, 0x01, 0x00, 0x00, 0x00};
    answer.insert(answer.end(), payload.begin(), payload.begin() + std::min<size_t>(payload.size(), 4));
    Bytes frame = PackFrame(head, answer);
    switch (how) {
    case Answer::Silent: return {};
    case Answer::Garbage: return {0x01, 0x02, 0x03, 0x04};
    case Answer::Broken: frame.insert(frame.end() - 1, {0xA6, 0x07}); return frame;
    default: return frame;
    }
}

} // namespace lv::protocol::test
