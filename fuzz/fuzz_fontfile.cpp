// A font file and the operator's font fields: the check must refuse or pass
// any of them, and a passed one must build a file whose fields say what it
// holds (length, width, height, CRC over all before it).
#include "protocol/byteorder.h"
#include "protocol/crc16.h"
#include "protocol/transferfiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace lv::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    // The first six bytes choose the fields, the rest is the font.
    const std::string type(1, static_cast<char>(data[0]));
    const int number = static_cast<std::int8_t>(data[1]);
    const int width = static_cast<int>(loadLe16(data + 2)) % 300;
    const int height = static_cast<int>(loadLe16(data + 4)) % 300;
    const ByteView font(data + 6, size - 6);
    if (checkFontFile(font.size(), type, number, width, height) != FontFileProblem::None)
        return 0;
    if (width < 1 || width > 255 || height < 1 || height > 255 || number < 0 || number > 2)
        std::abort();
    if (font.empty() || font.size() % fontGlyphBytes(width, height) != 0)
        std::abort();
    const Bytes file = buildFontFile(font, type, number, width, height);
    if (file.size() != font.size() + 13 || loadLe32(file.data() + 5) != file.size() || file[9] != width
        || file[10] != height || !EndsWithItsCrc(file))
        std::abort();
    return 0;
}
