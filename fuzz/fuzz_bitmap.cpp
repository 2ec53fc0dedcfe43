// Picture files come from anywhere: any bytes starting "BM" must give a
// picture within the page pixel limit, a refusal or a black page, never a
// crash or an allocation beyond the limit.
#include "compiler/limits.h"
#include "compiler/pictures.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const lv::compiler::DecodedPicture p = lv::compiler::readBitmap(bytes);
    if (std::int64_t(p.image.width()) * p.image.height() > lv::compiler::kMaxPagePixels)
        __builtin_trap();
    if (p.status == lv::compiler::PictureStatus::Decoded && p.image.isNull())
        __builtin_trap();
    return 0;
}
