// JPEG files come from anywhere: truncated, lying or hostile ones must decode
// to what they hold or be refused, within the page pixel limit.
#include "compiler/limits.h"
#include "compiler/pictures.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks the page the picture fills, so that reduced-scale
    // decoding is reached too.
    const int page = data[0] % 4 == 0 ? 0 : 8 << (data[0] % 4);
    std::string jpeg(bytes);
    jpeg[0] = static_cast<char>(0xFF);
    jpeg[1] = static_cast<char>(0xD8);
    const lv::compiler::DecodedPicture p = lv::compiler::readPicture(jpeg, page, page / 2);
    if (std::int64_t(p.image.width()) * p.image.height() > lv::compiler::kMaxPagePixels)
        __builtin_trap();
    return 0;
}
