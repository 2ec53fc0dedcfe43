// The serial link's side of a job: a port opened for every exchange, the
// write-block echo, the screen parameter file and the firmware tried again
// at the other speed, and a port that will not open ending the job at once.

#include "sendjob.h"

#include "protocol/commands.h"
#include "protocol/seriallink.h"
#include "protocol/transferfiles.h"

#include "document/screenrecords.h"
#include "document/settings.h"

#include <algorithm>

namespace lv::protocol {

namespace {

class SerialBackend : public LinkBackend {
public:
    SerialBackend(const SendEnvironment& env, const SendRequest& request)
        : m_screenBaudRate(doc::readInt(request.screen, "Com_baudrate"))
    {
        const doc::SysSetupCom com = doc::readSysSetupCom(env.sysSetupIni);
        m_warnings = com.warnings;
        std::string timeoutWarning;
        const int timeoutUnits = doc::answerTimeoutSeconds(request.screen, &timeoutWarning);
        if (!timeoutWarning.empty())
            m_warnings.push_back(std::move(timeoutWarning));
        SerialSettings settings;
        settings.portName = "COM" + std::to_string(doc::readInt(request.screen, "Com_port"));
        settings.baudRate = m_screenBaudRate;
        settings.com = com;
        settings.timeoutMs = static_cast<int>(timeoutUnits * env.timeoutUnit.count());
        settings.checkAnswerCrc = checkAnswerCrc(env.sysSetupIni);
        SerialPortNames names = SerialPortNames::fromSettings(env.sysSetupIni);
        names.addAliases(env.portNames);
        auto link = std::make_unique<SerialLink>(settings, std::move(names));
        m_serial = link.get();
        m_exchange = std::move(link);
        m_attempts = com.nErrReSendTimes;
        m_packageSleep = std::chrono::milliseconds(com.nPackageSleep);
    }

    // Attempts follow each other at once.
    std::chrono::milliseconds retryPause() const override { return {}; }
    // A port that will not open is not tried again.
    bool endsJob(int result) const override { return result == kResultPortFailed; }
    std::string endText() const override { return PortFailureText(m_serial->settings().portName); }
    bool carries(int) const override { return true; }

    Bytes beginFileCommand(const std::string& name, std::uint8_t, std::uint32_t length, FileWrite) const override
    {
        return buildBeginFileWrite(name, length);
    }
    Bytes fileBlockCommand(const std::string& name, FileWrite, bool last, int index, std::uint32_t offset,
                           ByteView chunk) const override
    {
        return buildWriteFileBlock(name, last, index, offset, chunk);
    }
    // The controller echoes a block's command with the status.
    std::uint16_t fileBlockStatus() const override { return cmd::kWriteFileBlock; }

    bool retryBeginDifferently(const std::string& fileName) override
    {
        // A controller set to the other speed answers nothing to its
        // parameter file; the file itself carries the speed to set. A
        // controller whose speed was changed on site is still worth a
        // firmware update at the other speed: the file is the same, and a
        // controller that answers at neither is left as it was.
        const int alternate = AlternateBaudRate(m_screenBaudRate);
        const bool retried = fileName == kScreenParameterFileName || fileName == kFirmwareFileName;
        if (!retried || m_serial->settings().baudRate == alternate)
            return false;
        m_serial->setBaudRate(alternate);
        return true;
    }

    void frameReadBack(Bytes& data, bool newerLayout) const override
    {
        // Nothing is known of the controller beyond the file: zero bytes
        // stand in for the class in front and, in the newer layout, for the
        // scan settings behind.
        data.insert(data.begin(), 0);
        if (newerLayout)
            data.insert(data.end(), {0, 0});
    }

    void run(TSendThread& job) override { job.dispatch(); }

    void programSend(TSendThread& job) override
    {
        ProgramFiles built;
        if (!job.convertPrograms(built) || !job.sendProgramFiles(built))
            return;
        job.finish(2, SuccessText(job.caption()), 100);
    }

private:
    SerialLink* m_serial = nullptr;
    int m_screenBaudRate = 0;
};

} // namespace

std::unique_ptr<LinkBackend> makeSerialBackend(const SendEnvironment& env, const SendRequest& request)
{
    return std::make_unique<SerialBackend>(env, request);
}

} // namespace lv::protocol
