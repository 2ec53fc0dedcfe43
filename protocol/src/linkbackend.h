#pragma once

// What differs between the links a job runs over. The job's common loop
// (TSendThread) asks these questions and never which link it holds; the
// serial link answers them in serialflows.cpp, the GPRS link in gprsflows.cpp.

#include "protocol/bytes.h"
#include "protocol/exchange.h"
#include "protocol/frame.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lv::protocol {

class TSendThread;
struct SendEnvironment;
struct SendRequest;

// Whose file a begin or block command carries: a file job's, or one of a
// program send's (the GPRS commands tell them apart).
enum class FileWrite { File, Program };

class LinkBackend {
public:
    virtual ~LinkBackend() = default;

    Exchange& exchange() { return *m_exchange; }
    // Attempts per exchange (at least one) and the pause after each block
    // exchange, from the link's section of SysSetup.ini.
    int attempts() const { return m_attempts; }
    std::chrono::milliseconds packageSleep() const { return m_packageSleep; }
    // Settings of SysSetup.ini or the screen record that were brought into
    // their range when the job read them (translated).
    const std::vector<std::string>& warnings() const { return m_warnings; }

    // The pause between two attempts of one exchange.
    virtual std::chrono::milliseconds retryPause() const = 0;
    // Whether a result ends the job at once rather than being tried again,
    // and the text it then ends with.
    virtual bool endsJob(int result) const = 0;
    virtual std::string endText() const = 0;
    // Whether the link carries the job at all.
    virtual bool carries(int job) const = 0;

    // The begin and block commands of a file, and the answer code of a block.
    virtual Bytes beginFileCommand(const std::string& name, std::uint8_t type, std::uint32_t length,
                                   FileWrite kind) const = 0;
    virtual Bytes fileBlockCommand(const std::string& name, FileWrite kind, bool last, int index,
                                   std::uint32_t offset, ByteView chunk) const = 0;
    virtual std::uint16_t fileBlockStatus() const = 0;
    // After every attempt at a begin failed: true when the link changed
    // something worth one more round (the serial link's other speed for the
    // screen parameter file).
    virtual bool retryBeginDifferently(const std::string& fileName) { (void)fileName; return false; }
    // A screen parameter file read back, framed for the parameters dialog,
    // which reads it at the places a controller's own copy has them.
    virtual void frameReadBack(Bytes& data, bool newerLayout) const = 0;

    // The job on this link: what comes before its flow (GPRS identifies the
    // controller), then the flow (TSendThread::dispatch).
    virtual void run(TSendThread& job) = 0;
    // The program send, whose sequence differs most between the links.
    virtual void programSend(TSendThread& job) = 0;

protected:
    std::unique_ptr<Exchange> m_exchange;
    int m_attempts = 1;
    std::chrono::milliseconds m_packageSleep{0};
    std::vector<std::string> m_warnings;
};

// The backends, set up from SysSetup.ini and the screen record at the start
// of a job. head is the job's frame header: the GPRS link sets its DataLen.
std::unique_ptr<LinkBackend> makeSerialBackend(const SendEnvironment& env, const SendRequest& request);
std::unique_ptr<LinkBackend> makeGprsBackend(const SendEnvironment& env, const SendRequest& request,
                                             tagFrameHead& head);

// Whether the job reads the screen parameter file "C000" back.
bool readsScreenParameters(const SendRequest& request);

// SysSetup.ini, [Com] CheckAnswerCrc: false only for 0, which takes answers
// whose CRC is wrong, for controllers that never send a good one. It holds
// for GPRS screens too: the CRC is the controller's, not the line's.
bool checkAnswerCrc(const std::filesystem::path& sysSetupIni);

} // namespace lv::protocol
