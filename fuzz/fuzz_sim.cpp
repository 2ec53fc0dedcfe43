// kvsim must survive anything on its link: raw noise, broken frames, and
// well-framed requests with arbitrary payloads, in any order and split anywhere;
// and draw whatever it was sent as a program.
#include "sim/responder.h"
#include "sim/screenrender.h"
#include "sim/virtualcontroller.h"

#include "protocol/frame.h"

#include <cstddef>
#include <cstdint>

using namespace lv::sim;
using namespace lv::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    renderProgram(ByteView(data, size), 40, 20, 7);
    ControllerConfig config;
    config.link = (data[0] & 1) ? LinkKind::Gprs : LinkKind::Serial;
    config.layout = static_cast<Layout>((data[0] >> 1) % 3);
    config.storageBlocks = 16;
    if (data[0] & 8) {
        config.password = "abc123";
        config.strictPassword = true;
    }
    VirtualController controller(config);
    Responder responder(controller, FaultConfig{.fault = static_cast<Fault>((data[0] >> 4) % 6)});
    const auto now = Responder::Clock::now();

    // Records: kind, length, bytes. Odd kinds go on the line as they are;
    // even kinds are a payload wrapped in a good frame for address 1, so that
    // the commands themselves are reached.
    std::size_t at = 1;
    while (at + 2 <= size) {
        const std::uint8_t kind = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1] | (kind & 0x70) << 4, size - at - 2);
        const ByteView bytes(data + at + 2, length);
        at += 2 + length;
        if (kind & 1) {
            responder.receive(bytes, now);
        } else {
            tagFrameHead head;
            head.DstAddr = (kind & 0x80) ? kBroadcastAddress : 1;
            head.ProtocolVer = (kind & 2) ? 4 : 0;
            responder.receive(PackFrame(head, bytes), now);
        }
    }
    controller.freeBlocks();
    for (const auto& [name, file] : controller.state().files)
        renderProgram(file.data, 64, 32, data[0] & 7);
    return 0;
}
