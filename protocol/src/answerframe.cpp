#include "protocol/answerframe.h"

#include <cstring>

namespace lv::protocol {

bool AnswerCollector::add(ByteView piece)
{
    if (piece.empty())
        return m_complete;
    m_any = true;
    // A piece longer than the limit leaves only its own tail.
    if (piece.size() > m_limit) {
        piece = piece.last(m_limit);
        m_bytes.clear();
        m_lastStart.reset();
        m_complete = false;
    }
    const std::size_t from = m_bytes.size();
    m_bytes.insert(m_bytes.end(), piece.begin(), piece.end());
    // Only the new bytes are scanned: a start clears what an end before it
    // said, an end after a start completes the answer.
    for (std::size_t i = from; i < m_bytes.size(); ++i) {
        if (m_bytes[i] == kFrameStart) {
            m_lastStart = i;
            m_complete = false;
        } else if (m_bytes[i] == kFrameEnd && m_lastStart) {
            m_complete = true;
        }
    }
    if (m_bytes.size() > m_limit) {
        const std::size_t drop = m_bytes.size() - m_limit;
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(drop));
        if (m_lastStart && *m_lastStart < drop) {
            // The last start went with the oldest bytes; no start is left.
            m_lastStart.reset();
            m_complete = false;
        } else if (m_lastStart) {
            *m_lastStart -= drop;
        }
    }
    return m_complete;
}

bool AnswerComplete(ByteView received)
{
    AnswerCollector collector(received.size());
    return collector.add(received);
}

int UnpackAnswer(ByteView received, const tagFrameHead& request, tagFrameHead& answer, Bytes& answerPayload,
                 bool checkCrc, bool* intact)
{
    int result = kResultNoAnswer;
    bool whole = false;
    tagFrameHead head = answer;
    Bytes payload = UnpackFrame(received, head, result, &whole);
    if (intact)
        *intact = whole;
    answerPayload.clear();
    if (result != kResultAccepted)
        return result;
    // A bit changed on the line can sit in any field, the addresses and the
    // status included: nothing of such an answer is taken.
    if (checkCrc && !whole)
        return kResultBadFrame;
    answer = head;
    answerPayload = std::move(payload);
    return CheckAnswerAddresses(request, answer);
}

int CheckAnswerAddresses(const tagFrameHead& request, const tagFrameHead& answer)
{
    // Addresses travel as 16 bits.
    if ((answer.DstAddr & 0xFFFF) != (request.SrcAddr & 0xFFFF))
        return kResultDstMismatch;
    if ((answer.SrcAddr & 0xFFFF) != (request.DstAddr & 0xFFFF))
        return kResultSrcMismatch;
    return kResultAccepted;
}

} // namespace lv::protocol
