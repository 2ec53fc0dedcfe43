// Answer payloads come from the controller: every decoder must read only the
// bytes it was given, in both layouts, and never the CRC at their end.
#include "protocol/answers.h"

#include <cstdint>
#include <cstdlib>

using namespace lv::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const ByteView payload(data, size);
    for (int protocolVer : {0, kNewLayoutProtocolVer}) {
        decodeLengthAnswer(payload, protocolVer);
        decodeFreeStorageAnswer(payload, protocolVer);
        if (const auto id = decodeIdentityAnswer(payload, protocolVer); id && id->size() != 16)
            std::abort();
        if (const auto block = decodeFileBlockAnswer(payload, protocolVer)) {
            // Inside the payload, and never into its last two bytes, the CRC.
            if (block->chunk.data() < data || size < 2 || block->chunk.data() + block->chunk.size() > data + size - 2)
                std::abort();
        }
    }
    if (const auto ping = decodePingAnswer(payload)) {
        if (ping->firmwareDate.month < 1 || ping->firmwareDate.month > 12 || ping->firmwareDate.day < 1
            || ping->firmwareDate.day > 31 || ping->firmwareDate.year > 2050)
            std::abort();
        ControllerClass(ping->controllerType);
    }
    decodeFirmwareDate(payload.first(size < 3 ? size : 3));
    return 0;
}
