// projectlist/ScreenStatus.json is read at every overview of the screens and
// rewritten as jobs end, by the editor and the command line; a hand edit or a
// torn copy must not crash the reader. The same bytes go through the readers
// of the timer and brightness payloads, whose texts must stay within their
// plans' shapes.
#include "session/screenstatus.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)lv::session::parseScreenStatuses(std::string_view(reinterpret_cast<const char*>(data), size));
    const lv::protocol::Bytes payload(data, data + size);
    if (const auto timer = lv::session::timerPlanOfPayload(payload))
        if (timer->empty() || timer->size() > 3 * 256 * 12)
            std::abort();
    if (const auto brightness = lv::session::brightnessPlanOfPayload(payload))
        if (brightness->empty() || brightness->size() > 48 * 10)
            std::abort();
    return 0;
}
