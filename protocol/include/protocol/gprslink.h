#pragma once

#include "protocol/exchange.h"

#include <stop_token>
#include <string>

namespace lv::protocol {

// The gateway calls the GPRS link needs; the kvgprs exports unless a caller
// puts in others.
struct GatewayCalls {
    bool (*send)(const char* id, const unsigned char* bytes, int count);
    int (*receive)(const char* id, unsigned char* buffer);
    // The number of the terminal's current connection (kvconnection); may be
    // none for a gateway that cannot tell.
    unsigned int (*connection)(const char* id) = nullptr;
    // The exchange's turn with the terminal (kvbegin, kvend): other senders,
    // in this process or another, wait until it ends. May be none.
    bool (*begin)(const char* id, int timeoutMs, const std::stop_token& stop) = nullptr;
    void (*end)(const char* id) = nullptr;
    static GatewayCalls kvgprs();
};

struct GprsSettings {
    std::string terminalId; // the screen's Gprs_id, in the ANSI code page
    int chunkSize = 900;    // Gprs_Unitsize: bytes handed to the gateway at once
    int chunkPauseMs = 2000; // Gprs_Unittime: pause after each chunk
    int timeoutMs = 5000;
    // Refuse answers whose CRC does not match (SysSetup.ini [Com] CheckAnswerCrc).
    bool checkAnswerCrc = true;
};

// The GPRS link. Answers are checked as on the serial link, and also for the
// two header fields that never travel (ProtecolType, PHYType: they match while
// the request carries 0 in them). Byte 11 of an answer is the layout the
// controller answers in, whatever the request asked in; it is taken as it
// comes (answer.ProtocolVer) and picks where the answer's fields are read.
// Bytes a terminal sent before a request, such as a late answer to an earlier
// one, are drained before the request goes out. A terminal that registers
// again while an answer is awaited (its modem reconnected) ends the wait at
// once with kResultNoAnswer: the request went out on the connection it left,
// and the next attempt goes out on the new one.
class GprsLink : public Exchange {
public:
    explicit GprsLink(GprsSettings settings, GatewayCalls calls = GatewayCalls::kvgprs());

protected:
    int exchangeFrames(const tagFrameHead& request, ByteView payload, tagFrameHead& answer,
                       Bytes& answerPayload) override;

private:
    GprsSettings m_settings;
    GatewayCalls m_calls;
};

} // namespace lv::protocol
