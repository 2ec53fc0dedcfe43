#include "sim/responder.h"

#include "protocol/frame.h"

#include <algorithm>

namespace lv::sim {

using namespace lv::protocol;

std::vector<Bytes> FrameAssembler::feed(ByteView bytes)
{
    std::vector<Bytes> frames;
    while (!bytes.empty()) {
        const auto end = std::find(bytes.begin(), bytes.end(), kFrameEnd);
        const std::size_t take = end == bytes.end() ? bytes.size() : static_cast<std::size_t>(end - bytes.begin()) + 1;
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (m_pending.back() == kFrameEnd) {
            // Only what holds a frame start can be a frame; the rest is noise.
            if (std::find(m_pending.begin(), m_pending.end(), kFrameStart) != m_pending.end())
                frames.push_back(std::move(m_pending));
            m_pending.clear();
        } else if (m_pending.size() > kMaxPending) {
            // Keep only the newest frame start on; without one it is all noise.
            const auto last = std::find(m_pending.rbegin(), m_pending.rend(), kFrameStart);
            if (last == m_pending.rend())
                m_pending.clear();
            else
                m_pending.erase(m_pending.begin(), last.base() - 1);
            if (m_pending.size() > kMaxPending)
                m_pending.clear();
        }
    }
    return frames;
}

std::chrono::microseconds wireTime(std::size_t bytes, int baudRate)
{
    if (baudRate <= 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(static_cast<std::int64_t>(bytes) * 10 * 1000000 / baudRate);
}

std::vector<Responder::Reply> Responder::receive(ByteView bytes, Clock::time_point now)
{
    std::vector<Reply> replies;
    if (m_dropped)
        return replies;
    if (m_assembler.pending() == 0 && !bytes.empty())
        m_firstByte = now;
    for (Bytes& request : m_assembler.feed(bytes)) {
        // On a slow line the request is still arriving: answer after its last byte would have come.
        const auto arrived = std::max(now, m_firstByte + wireTime(request.size(), m_faults.baudRate));
        m_firstByte = now;
        std::optional<Bytes> answer = m_controller.answer(request);
        if (!answer)
            continue;
        if (m_faults.dropAfter >= 0 && m_answered >= m_faults.dropAfter) {
            m_dropped = true;
            break;
        }
        ++m_answered;
        Bytes out = applyFault(std::move(*answer));
        if (!out.empty())
            replies.push_back({std::move(out), arrived + m_faults.delay});
    }
    return replies;
}

Bytes Responder::applyFault(Bytes answer)
{
    if (m_faults.fault == Fault::None)
        return answer;
    if (m_faults.fault == Fault::Silent)
        return {};
    if (m_faults.fault == Fault::Garbage) {
        // As long as the answer, ending in a frame end so that the sender
        // stops reading, but with no frame start before it.
        for (std::size_t i = 0; i + 1 < answer.size(); ++i) {
            m_noise = m_noise * 1664525u + 1013904223u;
            std::uint8_t b = static_cast<std::uint8_t>(m_noise >> 24);
            if (b == kFrameStart || b == kFrameEnd)
                b = 0x00;
            answer[i] = b;
        }
        return answer;
    }
    tagFrameHead head{};
    int result = 0;
    Bytes payload = UnpackFrame(answer, head, result);
    payload.resize(payload.size() - kCrcLength);
    if (m_faults.fault == Fault::WrongSrc)
        head.SrcAddr = (head.SrcAddr + 1) & 0xFFFF;
    if (m_faults.fault == Fault::WrongDst)
        head.DstAddr = (head.DstAddr + 1) & 0xFFFF;
    if (m_faults.fault != Fault::BadCrc)
        return PackFrame(head, payload);
    Bytes body = BuildFrame(head, payload);
    body.back() ^= 0x5A;
    return PackBody(body);
}

} // namespace lv::sim
