// projectlist/LastSend.json is read at every listing and rewritten after every
// successful program send; a hand edit or a torn copy must not crash the
// reader, and every entry it takes has a time the listing can show.
#include "document/lastsend.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto sends = lv::doc::parseLastProgramSends(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!sends)
        return 0;
    for (const auto& [src, send] : *sends)
        if (!send.time.isValid())
            std::abort();
    return 0;
}
