#pragma once

#include "protocol/bytes.h"
#include "protocol/frame.h"

#include <cstddef>
#include <optional>

namespace lv::protocol {

// The bytes received for one request, taken as they arrive in pieces, until
// they hold a whole answer: a 0x5A after the last 0xA5 (a 0x5A in noise
// before the preamble does not count). Each piece is looked at once, so a
// line that chatters costs time in proportion to what it sends, and what is
// kept is bounded: beyond one longest frame the oldest bytes go, as they can
// no longer belong to the answer that ends last.
class AnswerCollector {
public:
    // The longest frame a controller can send: the largest payload with
    // every byte of its body stuffed.
    static constexpr std::size_t kMaxFrameLength =
        kPreambleLength + 2 * (kHeaderLength + kMaxPayloadLength + kCrcLength) + 1;

    explicit AnswerCollector(std::size_t limit = kMaxFrameLength) : m_limit(limit) {}

    // Takes what arrived; true once a whole answer is held.
    bool add(ByteView piece);
    bool complete() const { return m_complete; }
    // Nothing arrived at all (not even bytes dropped since).
    bool nothingReceived() const { return !m_any; }
    // The bytes kept, oldest first.
    ByteView bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    std::size_t m_limit;
    std::optional<std::size_t> m_lastStart; // of the last 0xA5 kept
    bool m_complete = false;
    bool m_any = false;
};

// Whether received bytes hold a whole answer, as AnswerCollector says.
bool AnswerComplete(ByteView received);

// Unpacks what was received for a request and checks it, in the order the
// links report: kResultBadFrame for bytes that are no frame and, when
// checkCrc, for an answer whose CRC or length field does not match its
// content; then the address mismatches; else kResultAccepted. A broken
// answer leaves the header as the caller had it and hands back no payload;
// the others hand back the payload as UnpackFrame does. intact, when given,
// tells whether the answer's CRC and length matched, so that a caller that
// does not check can still say what it took.
int UnpackAnswer(ByteView received, const tagFrameHead& request, tagFrameHead& answer, Bytes& answerPayload,
                 bool checkCrc = true, bool* intact = nullptr);

// Where the request's and the answer's headers disagree, in the order the
// links check them. Returns kResultAccepted when they agree.
int CheckAnswerAddresses(const tagFrameHead& request, const tagFrameHead& answer);

} // namespace lv::protocol
