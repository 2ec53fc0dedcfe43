// A program send reads the controller's directory and plans deletions from
// it: a listing of any length must parse, and the plan must fit one frame.
#include "protocol/frame.h"
#include "protocol/transferfiles.h"

#include <cstdint>
#include <cstdlib>

using namespace lv::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::vector<tagReadDir> directory = parseDirectory(ByteView(data, size));
    if (directory.size() != size / kDirectoryRecordLength)
        std::abort();

    // Files to send that match every third entry, so that both the kept and
    // the deleted paths run.
    std::vector<tagSendInfo> files;
    for (std::size_t i = 0; i < directory.size(); i += 3) {
        Bytes file(static_cast<std::size_t>(directory[i].length % 9000) + 5, 0);
        for (std::size_t k = 0; k < 4; ++k)
            file[1 + k] = static_cast<std::uint8_t>(directory[i].name[k]);
        for (std::size_t k = 0; k < 4; ++k)
            file[file.size() - 4 + k] = directory[i].tail[k];
        files.push_back(makeSendInfo(std::move(file), {}));
    }
    const DeleteFilesPlan plan = buildDeleteFiles(directory, files);
    if (plan.count < 0 || plan.count > kMaxDeletedFiles || plan.payload.size() > kMaxPayloadLength
        || plan.payload.size() != 6 + 4 * static_cast<std::size_t>(plan.count) || plan.freedBlocks < plan.count
        || plan.neededBlocks < 0)
        std::abort();
    return 0;
}
