#include "protocol/gprslink.h"

#include "protocol/stopwait.h"

#include "gateway/kvgprs.h"

#include <algorithm>
#include <chrono>

namespace lv::protocol {

GatewayCalls GatewayCalls::kvgprs()
{
    return {[](const char* id, const unsigned char* bytes, int count) { return ::kvsend(id, bytes, count); },
            [](const char* id, unsigned char* buffer) { return ::kvrecv(id, buffer); },
            [](const char* id) { return ::kvconnection(id); },
            [](const char* id, int timeoutMs, const std::stop_token& stop) {
                return ::kvbegin(id, timeoutMs,
                                 [](void* s) { return static_cast<const std::stop_token*>(s)->stop_requested() ? 1 : 0; },
                                 const_cast<std::stop_token*>(&stop));
            },
            [](const char* id) { ::kvend(id); }};
}

GprsLink::GprsLink(GprsSettings settings, GatewayCalls calls)
    : m_settings(std::move(settings))
    , m_calls(calls)
{
}

int GprsLink::exchangeFrames(const tagFrameHead& request, ByteView payload, tagFrameHead& answer,
                             Bytes& answerPayload)
{
    try {
        const Bytes frame = PackFrame(request, payload);
        const char* id = m_settings.terminalId.c_str();

        // The terminal is this exchange's until its answer is in: another
        // sender's frames would mix with its own.
        if (m_calls.begin && !m_calls.begin(id, std::max(0, m_settings.timeoutMs), m_stop))
            return m_stop.stop_requested() ? kResultNoAnswer : kResultGatewayRefused;
        struct EndTurn {
            const GatewayCalls& calls;
            const char* id;
            ~EndTurn()
            {
                if (calls.begin && calls.end)
                    calls.end(id);
            }
        } endTurn{m_calls, id};

        // Bytes the terminal sent before this request are not its answer. The
        // gateway holds at most 64 KiB of them; a terminal that keeps talking
        // does not hold the request back longer than that takes to read.
        unsigned char buffer[4096];
        for (int i = 0; i < 16 && m_calls.receive(id, buffer) > 0; ++i) {
        }

        // The time-out is the whole exchange's: the chunks going out, with
        // their pauses, and the answer coming back. A stop ends either at once.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, m_settings.timeoutMs));
        // The connection the request goes out on: one the terminal leaves
        // meanwhile will never carry its answer.
        const unsigned int connection = m_calls.connection ? m_calls.connection(id) : 0;
        const auto connectionLeft = [&] { return m_calls.connection && m_calls.connection(id) != connection; };
        const size_t chunk = m_settings.chunkSize > 0 ? static_cast<size_t>(m_settings.chunkSize) : frame.size();
        for (size_t at = 0; at < frame.size(); at += chunk) {
            const size_t n = std::min(chunk, frame.size() - at);
            if (!m_calls.send(id, frame.data() + at, static_cast<int>(n)))
                return kResultGatewayRefused;
            if (m_settings.chunkPauseMs > 0) {
                // The pause after the last chunk only holds back the reading
                // of an answer the gateway keeps meanwhile: it ends at the
                // time-out, and the answer is looked for then.
                const bool last = at + n >= frame.size();
                const auto pause = std::chrono::milliseconds(m_settings.chunkPauseMs);
                const auto left = deadline - std::chrono::steady_clock::now();
                if (!waitUnlessStopped(m_stop, std::min<std::chrono::steady_clock::duration>(pause, left))
                    || (pause > left && !last))
                    return kResultNoAnswer;
            }
        }

        // The answer is collected until the time-out, by the clock: a
        // terminal that keeps sending bytes does not keep the wait going.
        constexpr auto kPoll = std::chrono::milliseconds(10);
        AnswerCollector received;
        for (;;) {
            const int n = m_calls.receive(id, buffer);
            if (n > 0 && received.add(ByteView(buffer, static_cast<std::size_t>(std::min(n, 4096)))))
                break;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || m_stop.stop_requested())
                break;
            if (connectionLeft())
                return kResultNoAnswer;
            if (n <= 0)
                waitUnlessStopped(m_stop, std::min<std::chrono::steady_clock::duration>(kPoll, deadline - now));
        }
        if (received.nothingReceived())
            return kResultNoAnswer;
        if (const int result = takeAnswer(received.bytes(), request, answer, answerPayload, m_settings.checkAnswerCrc);
            result != kResultAccepted)
            return result;
        if (answer.ProtecolType != request.ProtecolType)
            return kResultProtocolTypeMismatch;
        if (answer.PHYType != request.PHYType)
            return kResultPhyTypeMismatch;
        // Byte 11 of the answer (MsgSeq, ProtocolVer) is the controller's own
        // layout, not an echo of the request's: any value is taken, and the
        // answer is read in that layout. Late answers to an earlier request
        // are what the drain before the request throws away.
        return kResultAccepted;
    } catch (const std::exception&) {
        return kResultGprsError;
    }
}

} // namespace lv::protocol
