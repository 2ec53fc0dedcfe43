#pragma once

// A controller as the link tests play it: takes one request frame and answers
// it as told, to provoke each result of the links.
#include "protocol/frame.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace lv::protocol::test {

enum class Answer {
    Normal, Silent, Garbage, WrongDst, WrongSrc, InTwoParts, Broken,
    OwnLayout, // byte 11 of the answer not the request's: a controller that reports its own layout
    BadCrc,  // a whole frame whose CRC does not match it
    Trickle, // a long answer a byte at a time, a millisecond apart: a slow line
    Chatter, // bytes without a frame start, for kChatterTime: a device that babbles
};

// How long a chattering device goes on.
inline constexpr std::chrono::milliseconds kChatterTime{1000};
// The bytes a trickled answer carries behind the usual ones.
inline constexpr std::size_t kTrickledPadding = 1400;

inline Bytes answerFor(const Bytes& requestBytes, Answer how)
{
    tagFrameHead request{};
    int result = 0;
    const Bytes payload = UnpackFrame(requestBytes, request, result);
    tagFrameHead head{};
    head.DstAddr = request.SrcAddr;
    head.SrcAddr = request.DstAddr;
    head.DeviceType = request.DeviceType;
    head.ProtocolVer = request.ProtocolVer;
    if (how == Answer::WrongDst)
        head.DstAddr = request.SrcAddr + 1;
    if (how == Answer::WrongSrc)
        head.SrcAddr = request.DstAddr + 1;
    if (how == Answer::OwnLayout)
        head.ProtocolVer = request.ProtocolVer + 1;
    // The general answer with status 0 and the request's first payload bytes.
    Bytes answer = {0xA0, 0x01, 0x00, 0x00, 0x00};
    answer.insert(answer.end(), payload.begin(), payload.begin() + std::min<size_t>(payload.size(), 4));
    if (how == Answer::Trickle)
        answer.insert(answer.end(), kTrickledPadding, 0x11);
    Bytes frame = PackFrame(head, answer);
    switch (how) {
    case Answer::Silent: return {};
    case Answer::Garbage: return {0x01, 0x02, 0x03, 0x04};
    case Answer::Broken: frame.insert(frame.end() - 1, {0xA6, 0x07}); return frame;
    case Answer::BadCrc: {
        // The status byte changed on the way: the CRC no longer matches.
        Bytes body = BuildFrame(head, answer);
        body[kHeaderLength + 2] ^= 0x01;
        return PackBody(body);
    }
    default: return frame;
    }
}

// Takes the bytes that arrived, answers every whole request among them with
// write(), and keeps the rest for the next read. Returns how many it answered.
inline int answerRequests(Bytes& pending, const std::uint8_t* bytes, size_t n, Answer how,
                           const std::function<void(const std::uint8_t*, size_t)>& write)
{
    pending.insert(pending.end(), bytes, bytes + n);
    for (int answered = 0;; ++answered) {
        const auto end = std::find(pending.begin(), pending.end(), kFrameEnd);
        if (end == pending.end())
            return answered;
        const Bytes request(pending.begin(), end + 1);
        pending.erase(pending.begin(), end + 1);
        const Bytes answer = answerFor(request, how);
        if (how == Answer::Trickle) {
            for (const std::uint8_t b : answer) {
                write(&b, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else if (how == Answer::Chatter) {
            std::uint8_t noise[256];
            for (size_t i = 0; i < sizeof noise; ++i)
                noise[i] = i % 61 == 0 ? kFrameEnd : static_cast<std::uint8_t>(i % 0xA0);
            const auto until = std::chrono::steady_clock::now() + kChatterTime;
            while (std::chrono::steady_clock::now() < until) {
                write(noise, sizeof noise);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        } else if (how == Answer::InTwoParts) {
            write(answer.data(), 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            write(answer.data() + 10, answer.size() - 10);
        } else if (!answer.empty()) {
            write(answer.data(), answer.size());
        }
    }
}

} // namespace lv::protocol::test
