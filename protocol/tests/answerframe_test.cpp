#include "protocol/answerframe.h"

#include <gtest/gtest.h>

using namespace lv::protocol;

TEST(AnswerCollector, CompleteOnceAnEndFollowsTheLastStart)
{
    struct Case {
        Bytes received;
        bool complete;
    };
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
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = i % 97 == 0 ? kFrameEnd : static_cast<std::uint8_t>(i % 0xA0);
    AnswerCollector collector;
    EXPECT_TRUE(collector.nothingReceived());
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(collector.add(noise));
    EXPECT_FALSE(collector.nothingReceived());
    EXPECT_EQ(collector.bytes().size(), AnswerCollector::kMaxFrameLength) << "the oldest bytes went";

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
    small.add(Bytes{0xA5, 0x01});
    small.add(Bytes(15, 0x02));
    EXPECT_FALSE(small.add(Bytes{0x5A}));
    EXPECT_EQ(small.bytes().size(), 16u);
    EXPECT_FALSE(small.add(Bytes(40, 0x03))) << "a piece longer than the limit keeps its tail";
    EXPECT_EQ(small.bytes().size(), 16u);
}
