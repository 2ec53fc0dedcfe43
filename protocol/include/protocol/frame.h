#pragma once

#include "protocol/bytes.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace lv::protocol {

// The frame header record. Requests are built from a copy of the header
// template (SysSetup.ini, section "Main"; see framehead.h) with the screen's
// address and controller type filled in; answers are unpacked into the same
// record. Only DstAddr, SrcAddr, DeviceType and ProtocolVer travel in a request.
struct tagFrameHead {
    std::int32_t DstAddr = 1;
    std::int32_t SrcAddr = 0;
    std::int32_t ProtocolVer = 0;
    std::int32_t ProtecolType = 0; // compared on the GPRS link, never sent
    std::int32_t DeviceType = 0;
    std::int32_t PHYType = 0;      // compared on the GPRS link, never sent
    std::int32_t Reserved1 = 0;
    std::int32_t MsgSeq = 1;       // compared on the GPRS link, never sent
    std::int32_t Reserved2 = 0;
    std::int32_t DataLen = 512;    // largest payload a transfer puts in one frame

    bool operator==(const tagFrameHead&) const = default;
};

// The address and controller type that reach any controller on the line:
// used where the controller is not known yet (GPRS identification) or when
// the operator talks to a single controller directly. DeviceType goes out as
// its low byte, 0xFE.
inline constexpr std::int32_t kBroadcastAddress = 0xFFFE;

// Size of a frame around its payload: preamble, header, CRC, terminator.
inline constexpr int kPreambleLength = 8;
inline constexpr int kHeaderLength = 14;
inline constexpr int kCrcLength = 2;
// The payload length field is 16 bits wide; a longer payload cannot be framed
// (its length would wrap), so senders keep below this.
inline constexpr int kMaxPayloadLength = 0xFFFF;

inline constexpr std::uint8_t kFrameStart = 0xA5;
inline constexpr std::uint8_t kFrameEnd = 0x5A;

// The unstuffed frame body: 14 header bytes, the payload, the CRC of both.
Bytes BuildFrame(const tagFrameHead& head, ByteView payload);

// What goes on the link: eight 0xA5, the byte-stuffed body, one 0x5A.
Bytes PackFrame(const tagFrameHead& head, ByteView payload);
// The same around a body given as it is, CRC and all: for frames that are
// to be wrong on purpose.
Bytes PackBody(ByteView body);

// Exchange results, as the links report them.
enum ExchangeResult : int {
    kResultPortFailed = 0,     // serial port would not open, or the exchange failed
    kResultGatewayRefused = 1, // the GPRS gateway refused part of the request
    kResultNoAnswer = 2,       // nothing received in time
    kResultBadFrame = 3,       // received bytes are not a frame
    kResultSrcMismatch = 4,    // answer SrcAddr differs from the request's DstAddr
    kResultDstMismatch = 5,    // answer DstAddr differs from the request's SrcAddr
    kResultProtocolTypeMismatch = 7,
    kResultPhyTypeMismatch = 9,
    kResultSequenceMismatch = 10,
    kResultAccepted = 11,      // the payload is handed to the caller
    kResultNoPort = 12,        // no serial port configured ("COM0")
    kResultGprsError = 14,
};

// Takes every byte received for one exchange and returns the answer payload.
// result becomes kResultNoAnswer (nothing received), kResultBadFrame or
// kResultAccepted. The fields the body is long enough to hold are written into
// answer; the others keep what the caller put there.
//
// Noise before the last 0xA5 and from the first 0x5A after it on is dropped;
// two frames in one read give the later one. A body without a terminator after
// its last 0xA5, or with an escape byte followed by anything but 0x01 or 0x02,
// is a broken frame: kResultBadFrame, answer untouched, empty payload.
//
// The answer's CRC bytes stay at the end of the payload, where callers never
// read, so payload offsets are the same whatever the controller put there.
// When intact is given it tells whether the body carried a length field that
// matches it and a CRC that matches its content.
Bytes UnpackFrame(ByteView received, tagFrameHead& answer, int& result, bool* intact = nullptr);

// Answers too short to hold a status.
inline constexpr int kStatusShortAnswer = 254;
// Ends a job decides itself from answers that carried no refusal: a GPRS
// identification answer of another length than a controller gives, a free
// storage answer that does not hold the count, and programs larger than the
// storage there is room in. They sit beside the short answer, above any
// status byte a controller is known to send.
inline constexpr int kStatusBadIdentification = 253;
inline constexpr int kStatusStorageUnreadable = 252;
inline constexpr int kStatusStorageShort = 251;

// The status byte of an answer payload against the 16-bit command code
// (group in the high byte): byte 2 when the payload starts with the command's
// two bytes or with the general answer 0xA0 0x01; 0 (success) for any other
// start; kStatusShortAnswer for a payload of fewer than 5 bytes.
int GetAnswerStatus(std::uint16_t command, ByteView payload);

// The key that the program and the controller firmware share for passwords
// inside command payloads, and the byte that extends a password shorter than
// six bytes. Changing either locks out every controller that has a password.
inline constexpr std::array<std::uint8_t, 6> kPasswordKey = {0x3C, 0x91, 0x6E, 0xD2, 0x47, 0xB8};
inline constexpr std::uint8_t kPasswordPadByte = 0x00;

// The six password bytes of a command: the password as the controller keeps
// it (its bytes in the ANSI code page), cut or padded to six bytes, XORed with
// kPasswordKey. A password the operator typed goes through ScramblePassword
// (screencommands.h), which converts it first.
using PasswordBytes = std::array<std::uint8_t, 6>;
PasswordBytes ScramblePasswordAnsi(std::string_view ansiPassword);
// The same with another key: an installation whose controllers were made
// with their own key sets it in SysSetup.ini (session/passwordjobs.h).
PasswordBytes ScramblePasswordAnsi(std::string_view ansiPassword, const PasswordBytes& key);

} // namespace lv::protocol
