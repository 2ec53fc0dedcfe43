// Whatever a serial line or the GPRS gateway delivers goes through the
// AnswerCollector, UnpackFrame (UnpackAnswer) and GetAnswerStatus: any bytes,
// in any pieces, must give a defined result without reading past them. The
// same bytes, sent as a payload, must come back unchanged through PackFrame
// and UnpackFrame.
#include "protocol/answerframe.h"
#include "protocol/commands.h"
#include "protocol/frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace lv::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const ByteView received(data, size);
    tagFrameHead answer;
    int result = -1;
    bool intact = false;
    const Bytes payload = UnpackFrame(received, answer, result, &intact);
    if (result != kResultNoAnswer && result != kResultBadFrame && result != kResultAccepted)
        std::abort();
    if (payload.size() > size)
        std::abort();
    for (std::uint16_t command : {cmd::kGeneralAnswer, cmd::answerTo(cmd::kPing), cmd::kWriteFileBlock})
        GetAnswerStatus(command, payload);

    // The bytes as a link collects them, in pieces whose sizes the first byte
    // picks, with a small limit so that the oldest bytes are dropped too.
    const std::size_t piece = size ? data[0] % 17 + 1 : 1;
    AnswerCollector collector(size ? data[size - 1] % 64 + 16 : 16);
    bool complete = false;
    for (std::size_t at = 0; at < size; at += piece)
        complete = collector.add(received.subspan(at, std::min(piece, size - at)));
    if (complete != AnswerComplete(collector.bytes()) || collector.bytes().size() > 79)
        std::abort();
    tagFrameHead request{};
    tagFrameHead checked = answer;
    Bytes checkedPayload;
    for (const bool checkCrc : {true, false}) {
        bool whole = false;
        const int r = UnpackAnswer(received, request, checked, checkedPayload, checkCrc, &whole);
        if (checkCrc && r == kResultAccepted && !whole)
            std::abort();
    }

    if (size > kMaxPayloadLength)
        return 0;
    tagFrameHead head;
    if (size >= 4) {
        head.DstAddr = data[0] | data[1] << 8;
        head.DeviceType = data[2];
        head.ProtocolVer = data[3];
    }
    const Bytes frame = PackFrame(head, received);
    tagFrameHead back;
    const Bytes got = UnpackFrame(frame, back, result, &intact);
    if (result != kResultAccepted || !intact || got.size() < size || std::memcmp(got.data(), data, size) != 0)
        std::abort();
    if (back.DstAddr != (head.DstAddr & 0xFFFF) || back.DataLen != static_cast<int>(size))
        std::abort();
    return 0;
}
