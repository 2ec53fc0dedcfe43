#include "protocol/gprslink.h"

#include "gateway/kvgprs.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace lv::protocol {

GatewayCalls GatewayCalls::kvgprs()
{
    return {[](const char* id, const unsigned char* bytes, int count) { return ::kvsend(id, bytes, count); },
            [](const char* id, unsigned char* buffer) { return ::kvrecv(id, buffer); }};
}

GprsLink::GprsLink(GprsSettings settings, GatewayCalls calls)
    : m_settings(std::move(settings))
    , m_calls(calls)
{
}

int GprsLink::exchange(const tagFrameHead& request, ByteView payload, tagFrameHead& answer, Bytes& answerPayload)
{
    answerPayload.clear();
    try {
        const Bytes frame = PackFrame(request, payload);
        const char* id = m_settings.terminalId.c_str();

        // Bytes the terminal sent before this request are not its answer.
        unsigned char buffer[4096];
        while (m_calls.receive(id, buffer) > 0) {
        }

        const size_t chunk = m_settings.chunkSize > 0 ? static_cast<size_t>(m_settings.chunkSize) : frame.size();
        for (size_t at = 0; at < frame.size(); at += chunk) {
            const size_t n = std::min(chunk, frame.size() - at);
            if (!m_calls.send(id, frame.data() + at, static_cast<int>(n)))
                return kResultGatewayRefused;
            if (m_settings.chunkPauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_settings.chunkPauseMs));
        }

        // The answer is collected in polls of 10 ms for as long as the time-out.
        constexpr int kPollMs = 10;
        Bytes received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_settings.timeoutMs);
        for (;;) {
            const int n = m_calls.receive(id, buffer);
            if (n > 0) {
                received.insert(received.end(), buffer, buffer + std::min(n, 4096));
                if (AnswerComplete(received))
                    break;
                continue;
            }
            if (std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollMs) > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
        if (received.empty())
            return kResultNoAnswer;
        if (const int result = UnpackAnswer(received, request, answer, answerPayload); result != kResultAccepted)
            return result;
        if (answer.ProtecolType != request.ProtecolType)
            return kResultProtocolTypeMismatch;
        if (answer.PHYType != request.PHYType)
            return kResultPhyTypeMismatch;
        if ((answer.MsgSeq & 0xFF) != (request.ProtocolVer & 0xFF))
            return kResultSequenceMismatch;
        return kResultAccepted;
    } catch (const std::exception&) {
        return kResultGprsError;
    }
}

} // namespace lv::protocol
