// Whatever a serial line or the GPRS gateway delivers goes through
// UnpackFrame and GetAnswerStatus: any bytes must give a defined result
// without reading past them. The same bytes, sent as a payload, must come
// back unchanged through PackFrame and UnpackFrame.
#include "protocol/commands.h"
#include "protocol/frame.h"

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
