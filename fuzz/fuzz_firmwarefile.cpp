// A ".REL" file is chosen by the operator from anywhere: any bytes must be
// refused with a reason or give an image whose fields all lie inside it,
// and the firmware answer decoder must never read past an answer.
#include "protocol/crc16.h"
#include "protocol/firmwarefile.h"
#include "protocol/transferfiles.h"

#include <cstdint>
#include <cstdlib>

using namespace lv::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const ByteView bytes(data, size);
    const FirmwareFileCheck check = readFirmwareFile(bytes);
    if (check.problem == FirmwareFileProblem::None) {
        const Bytes& image = check.image.bytes;
        if (image.size() < kFirmwareMinimumLength || image[0] != kFileTypeFirmware || !EndsWithItsCrc(image))
            std::abort();
        if (image.size() != size && image.size() + kFirmwareMarker.size() != size)
            std::abort();
        // Two digits a byte, three for bytes from 100 on.
        const std::size_t versionLength = firmwareVersionText(check.image.version).size();
        if (check.image.buildTime.size() != 19 || versionLength < 17 || versionLength > 25)
            std::abort();
    } else if (size >= 5 && check.typeByte != data[0]) {
        std::abort();
    }
    const FirmwareAnswer answer = decodeFirmwareAnswer(bytes);
    if (answer.buildTime && (!answer.version || !answer.fileName))
        std::abort();
    if (const auto notice = decodeFirmwareNotice(bytes); notice && notice->size() > 50)
        std::abort();
    return 0;
}
