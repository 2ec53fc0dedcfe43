/*
 * Tests the receiving side of a link. AnswerCollector gathers bytes in pieces, reports an answer
 * as complete once an end byte follows the last start byte, and keeps only its most recent bytes
 * up to a limit. UnpackAnswer is checked for how it reports CRC errors, frames addressed
 * elsewhere, and garbage. It also checks that a failed read leaves the caller's header and payload
 * untouched.
 */
#include "protocol/answerframe.h"

#include <gtest/gtest.h>

using namespace lv::protocol;

TEST(AnswerCollector, CompleteOnceAnEndFollowsTheLastStart)
{
    struct Case {
        Bytes received;
        bool complete;
    };
    // Going by the comments, 0xA5 starts a frame and 0x5A ends one. An end byte counts only when
    // it comes after the latest start, so a new start cancels an earlier completion.
    const Case cases[] = {
        {{0xA5, 0x01, 0x5A}, true},
        {{0x5A, 0xA5, 0x01}, false},       // the end byte is noise before the frame
        {{0xA5, 0x5A, 0xA5, 0x02}, false}, // a second frame has begun
        {{0xA5, 0x5A, 0xA5, 0x02, 0x5A}, true},
        {{0x01, 0x5A}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerComplete(c.received), c.complete);
        // The same bytes in every split give the same answer.
        for (std::size_t split = 0; split <= c.received.size(); ++split) {
            AnswerCollector collector;
            collector.add(ByteView(c.received).first(split));
            EXPECT_EQ(collector.add(ByteView(c.received).subspan(split)), c.complete) << split;
            EXPECT_EQ(Bytes(collector.bytes().begin(), collector.bytes().end()), c.received);
        }
    }
}

TEST(AnswerCollector, NoiseIsBoundedAndAnAnswerAfterItStillCounts)
{
    const Bytes frame = PackFrame(tagFrameHead{}, Bytes{0xA0, 0x01, 0x00, 0x00, 0x00});
    // A line that chatters: far more than a frame of bytes, none a frame
    // start, frame ends among them.
    Bytes noise(4096);
    // Every 97th byte is kFrameEnd. The rest stay below 0xA0, so none equals the 0xA5 start byte.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = i % 97 == 0 ? kFrameEnd : static_cast<std::uint8_t>(i % 0xA0);
    AnswerCollector collector;
    EXPECT_TRUE(collector.nothingReceived());
    // 100 pieces of 4096 bytes go far past kMaxFrameLength, so trimming must happen on every add.
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(collector.add(noise));
    EXPECT_FALSE(collector.nothingReceived());
    EXPECT_EQ(collector.bytes().size(), AnswerCollector::kMaxFrameLength) << "the oldest bytes went";

    // The frame arrives after the window is already full. It lands at the tail, and UnpackFrame
    // finds it intact within the whole kept buffer.
    EXPECT_TRUE(collector.add(frame));
    const ByteView kept = collector.bytes();
    EXPECT_EQ(Bytes(kept.end() - static_cast<std::ptrdiff_t>(frame.size()), kept.end()), frame);
    tagFrameHead head{};
    int result = 0;
    bool intact = false;
    UnpackFrame(kept, head, result, &intact);
    EXPECT_EQ(result, kResultAccepted);
    EXPECT_TRUE(intact);

    // A frame start pushed out by what came after it no longer begins an answer.
    AnswerCollector small(16);
    // 2 + 15 = 17 bytes against a limit of 16 pushes the 0xA5 out, so the end byte that follows
    // completes nothing.
    small.add(Bytes{0xA5, 0x01});
    small.add(Bytes(15, 0x02));
    EXPECT_FALSE(small.add(Bytes{0x5A}));
    EXPECT_EQ(small.bytes().size(), 16u);
    EXPECT_FALSE(small.add(Bytes(40, 0x03))) << "a piece longer than the limit keeps its tail";
    EXPECT_EQ(small.bytes().size(), 16u);
}

TEST(UnpackAnswer, CrcAndAddressesInTheLinksOrder)
{
    // The request goes from 0 to 7, so a proper answer comes back from 7 to 0.
    const tagFrameHead request{.DstAddr = 7, .SrcAddr = 0};
    const Bytes payload = {0xA0, 0x01, 0x00, 0xA2, 0x01};
    const Bytes good = PackFrame(tagFrameHead{.DstAddr = 0, .SrcAddr = 7}, payload);
    Bytes body = BuildFrame(tagFrameHead{.DstAddr = 0, .SrcAddr = 7}, payload);
    // The bit is flipped after BuildFrame, so the packed frame carries a CRC for the unflipped
    // bytes.
    body[kHeaderLength + 2] ^= 0x01; // the status changed on the line
    const Bytes badCrc = PackBody(body);
    // Addressed to 3 rather than the requester at 0. The CRC is intact and the header is read, but
    // the result reports a destination mismatch.
    const Bytes otherPc = PackFrame(tagFrameHead{.DstAddr = 3, .SrcAddr = 7}, payload);

    struct Case {
        const char* what;
        Bytes received;
        bool checkCrc;
        int result;
        bool intact;
        bool headerRead;
    };
    const Case cases[] = {
        {"a good answer", good, true, kResultAccepted, true, true},
        {"a broken CRC", badCrc, true, kResultBadFrame, false, false},
        {"a broken CRC, not checked", badCrc, false, kResultAccepted, false, true},
        {"another PC's answer", otherPc, true, kResultDstMismatch, true, true},
        {"no frame", Bytes{0x01, 0x5A}, true, kResultBadFrame, false, false},
        {"nothing", Bytes{}, true, kResultNoAnswer, false, false},
    };
    for (const Case& c : cases) {
        // The sentinels show whether the call wrote each output. intact starts as the opposite of
        // what is expected, so leaving it unchanged fails the test.
        tagFrameHead answer{.DstAddr = -1, .SrcAddr = -1};
        Bytes got = {0xFF};
        bool intact = !c.intact;
        EXPECT_EQ(UnpackAnswer(c.received, request, answer, got, c.checkCrc, &intact), c.result) << c.what;
        EXPECT_EQ(intact, c.intact) << c.what;
        EXPECT_EQ(answer.SrcAddr, c.headerRead ? 7 : -1) << c.what << ": a broken answer leaves the header alone";
        EXPECT_EQ(got.empty(), !c.headerRead) << c.what << ": and hands back no payload";
    }
}
