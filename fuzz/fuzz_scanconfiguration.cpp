// KVS_Scan.lsc is read on every screen click of the screen parameters
// dialog: any bytes must be refused with a reason or read, and what is read
// must be whole items, each making a scan file.
#include "session/scanconfiguration.h"

#include "protocol/transferfiles.h"

#include <cstdint>
#include <cstdlib>

using namespace lv;
using namespace lv::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const Result<ScanConfiguration> parsed = parseScanConfiguration(protocol::ByteView(data, size));
    if (!parsed) {
        if (parsed.error().empty())
            std::abort();
        return 0;
    }
    std::size_t items = 0;
    for (const auto& list : parsed->lists) {
        items += list.size();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].ItemTableCount > list[i].ItemTable.size())
                std::abort();
            const protocol::Bytes file = protocol::buildScanFile(list[i], static_cast<int>(i));
            if (file.size() < 11 + list[i].ItemTableCount)
                std::abort();
        }
    }
    // Each item takes at least 24 bytes and each section 5.
    if (items * 24 + 25 > size)
        std::abort();
    return 0;
}
