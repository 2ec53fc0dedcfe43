/*
 * Tests HandshakeParser on registration lines, both whole and split across reads, and tests that
 * ReceiveBuffer keeps the newest bytes in order when it overflows.
 */
#include "gateway/handshake.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

using namespace lv::gateway;

namespace {

// Views the string's bytes without copying, so the string must outlive the span.
std::span<const std::uint8_t> bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(Handshake, RegistrationLines)
{
    using State = HandshakeParser::State;
    struct Case {
        std::string input;
        State state;
        std::string identifier;
        std::size_t consumed;
    };
    // An identifier of exactly the maximum length is accepted, and one byte more is refused.
    const std::string longest(kMaxIdentifier, 'x');
    // consumed counts up to and including the newline. "REGISTER KV-GP000001\n" is 9 + 11 + 1 = 21
    // bytes, and the CRLF form is 22, leaving the two trailing bytes unconsumed. Two hundred bytes
    // without a newline are refused outright rather than awaited.
    const Case cases[] = {
        {"REGISTER KV-GP000001\n", State::Registered, "KV-GP000001", 21},
        {"REGISTER KV-GP000001\r\n\xA5\xA5", State::Registered, "KV-GP000001", 22},
        {"REGISTER " + longest + "\n", State::Registered, longest, 10 + kMaxIdentifier},
        {"REGISTER " + longest + "y\n", State::Refused, "", 0},
        {"REGISTER \n", State::Refused, "", 0},
        {"REGISTER a b\n", State::Refused, "", 0},
        {"REGISTER \x01\n", State::Refused, "", 0},
        {"register KV\n", State::Refused, "", 0},
        {"\n", State::Refused, "", 0},
        {"REGISTER KV-GP", State::NeedMore, "", 0},
        {std::string(200, 'A'), State::Refused, "", 0},
    };
    for (const Case& c : cases) {
        HandshakeParser parser;
        EXPECT_EQ(parser.feed(bytes(c.input)), c.state) << c.input;
        EXPECT_EQ(parser.identifier(), c.identifier) << c.input;
        if (c.state == State::Registered) {
            EXPECT_EQ(parser.consumed(), c.consumed) << c.input;
        }
    }
}

TEST(Handshake, LineSplitAcrossReads)
{
    HandshakeParser parser;
    EXPECT_EQ(parser.feed(bytes("REGI")), HandshakeParser::State::NeedMore);
    EXPECT_EQ(parser.feed(bytes("STER id7")), HandshakeParser::State::NeedMore);
    EXPECT_EQ(parser.feed(bytes("\nrest")), HandshakeParser::State::Registered);
    EXPECT_EQ(parser.identifier(), "id7");
    // consumed() counts bytes of the last chunk fed, here only the newline of "\nrest", which is
    // how the server slices its current read.
    EXPECT_EQ(parser.consumed(), 1u);
    // Later bytes are not the parser's business.
    EXPECT_EQ(parser.feed(bytes("garbage\n")), HandshakeParser::State::Registered);
}

TEST(ReceiveBuffer, KeepsTheNewestBytesInOrder)
{
    // Capacity 8. 0..4 go in and 0..2 come out, leaving 3 and 4. Then 5..9 go in, making 7 bytes
    // that wrap around the ring.
    ReceiveBuffer buffer(8);
    std::vector<std::uint8_t> data(20);
    std::iota(data.begin(), data.end(), 0);
    std::uint8_t out[32];

    buffer.append({data.data(), 5});
    EXPECT_EQ(buffer.take(out, 3), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 3), (std::vector<std::uint8_t>{0, 1, 2}));
    buffer.append({data.data() + 5, 5}); // wraps around the end of the ring
    EXPECT_EQ(buffer.size(), 7u);
    EXPECT_EQ(buffer.take(out, 32), 7u);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 7), (std::vector<std::uint8_t>{3, 4, 5, 6, 7, 8, 9}));

    buffer.append({data.data(), 6});
    // Six plus five is 11 bytes against room for 8, so the oldest 0, 1 and 2 are dropped, leaving
    // 3, 4, 5, 10..14.
    buffer.append({data.data() + 10, 5}); // 3 of the oldest go
    EXPECT_EQ(buffer.dropped(), 3u);
    EXPECT_EQ(buffer.take(out, 32), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8), (std::vector<std::uint8_t>{3, 4, 5, 10, 11, 12, 13, 14}));

    // Twenty bytes at once keep only the last eight, 12 through 19.
    buffer.append({data.data(), 20}); // more than fits at once
    EXPECT_EQ(buffer.take(out, 32), 8u);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(out[7], 19);
}
