// The GPRS link's side of a job: the controller identified before every job,
// the newer file commands, two seconds between attempts, jobs the link does
// not carry, and a program send that reads the controller's directory,
// deletes stale files and checks the storage first.

#include "sendjob.h"

#include "protocol/answers.h"
#include "protocol/colorcode.h"
#include "protocol/commands.h"
#include "protocol/gprslink.h"
#include "protocol/transferfiles.h"

#include "document/screenrecords.h"
#include "document/settings.h"
#include "i18n/translate.h"
#include "platform/codepage.h"

#include <algorithm>
#include <optional>

namespace lv::protocol {

namespace {

// Jobs that configure the controller: they only need the right controller
// class, not a screen that matches.
bool isConfigurationJob(int job, const Bytes& payload)
{
    switch (job) {
    case 0xA105: return !payload.empty() && (payload[0] == 1 || payload[0] == 2 || payload[0] == 4);
    case 0xA204: case 0xA2E3: case 0xA401: case 0xA207: case 0xA203:
    case 0xA301: case 0xA208: case 0xA300: case 0xA20B:
        return true;
    default: return false;
    }
}

class GprsBackend : public LinkBackend {
public:
    GprsBackend(const SendEnvironment& env, const SendRequest& request, tagFrameHead& head)
    {
        const doc::SysSetupGprs gprs = doc::readSysSetupGprs(env.sysSetupIni);
        m_warnings = gprs.warnings;
        std::string warning;
        const int timeoutUnits = doc::answerTimeoutSeconds(request.screen, &warning);
        if (!warning.empty())
            m_warnings.push_back(std::move(warning));
        warning.clear();
        const int chunkPauseMs = doc::gprsChunkPauseMs(request.screen, &warning);
        if (!warning.empty())
            m_warnings.push_back(std::move(warning));
        head.DataLen = gprs.DataLen;
        GprsSettings settings;
        settings.terminalId = platform::utf8ToAnsi(doc::readString(request.screen, "Gprs_id"));
        settings.chunkSize = doc::readInt(request.screen, "Gprs_Unitsize");
        settings.chunkPauseMs = chunkPauseMs;
        settings.timeoutMs = static_cast<int>(timeoutUnits * env.timeoutUnit.count());
        settings.checkAnswerCrc = checkAnswerCrc(env.sysSetupIni);
        m_exchange = std::make_unique<GprsLink>(settings, env.gateway);
        m_attempts = gprs.nErrReSendTimes;
        m_packageSleep = std::chrono::milliseconds(gprs.nPackageSleep);
    }

    // A modem needs time to recover: attempts are two seconds apart.
    std::chrono::milliseconds retryPause() const override { return kGprsRetryPause; }
    // Nothing on the way to a terminal ends a job before its attempts are used.
    bool endsJob(int) const override { return false; }
    std::string endText() const override { return {}; }
    // Fonts and the dynamic data block are sent over the serial link only.
    bool carries(int job) const override { return job != job::kFontFile && job != 0xA306; }

    Bytes beginFileCommand(const std::string& name, std::uint8_t type, std::uint32_t length,
                           FileWrite kind) const override
    {
        return buildGprsBeginFileWrite(commandFor(kind), name, type, length);
    }
    Bytes fileBlockCommand(const std::string&, FileWrite kind, bool last, int index, std::uint32_t,
                           ByteView chunk) const override
    {
        return buildGprsWriteFileBlock(commandFor(kind), last, static_cast<std::uint32_t>(index), chunk);
    }
    // Blocks get the general answer, not the serial link's echo.
    std::uint16_t fileBlockStatus() const override { return cmd::kGeneralAnswer; }

    void frameReadBack(Bytes& data, bool newerLayout) const override
    {
        // What the identification learned: the controller class in front
        // and, in the newer layout, the ping's scan settings behind.
        data.insert(data.begin(), static_cast<std::uint8_t>(m_ping ? ControllerClass(m_ping->controllerType) : 0));
        if (newerLayout && m_ping)
            data.insert(data.end(), {m_ping->readBack29, m_ping->readBack30});
    }

    void run(TSendThread& job) override
    {
        if (identify(job))
            job.dispatch();
    }
    void programSend(TSendThread& job) override;

private:
    static std::uint16_t commandFor(FileWrite kind)
    {
        return kind == FileWrite::Program ? cmd::kProgramFileWrite : cmd::kBeginFileWrite;
    }
    // Pings the controller, refuses one that does not fit the job and reads
    // its identity; false when the job has ended.
    bool identify(TSendThread& job);

    std::optional<PingAnswer> m_ping;
};

bool GprsBackend::identify(TSendThread& job)
{
    const std::string establishing = EstablishingText();
    // The controller is not known yet: it is asked at the broadcast type.
    const tagFrameHead jobHead = job.head();
    job.head().DeviceType = kBroadcastAddress;
    const TSendThread::Reply reply = job.attempts(buildPing(), cmd::answerTo(cmd::kPing),
                                                  [&] { job.report(UnderWayText(establishing), 0); });
    if (!reply.ok()) {
        job.finish(1, FailureText(establishing, reply.status), 0);
        return false;
    }
    if (reply.payload.size() != kPingAnswerLength || !(m_ping = decodePingAnswer(reply.payload))) {
        // Something answered, but not as a controller identifies itself.
        job.setLastStatus(kStatusBadIdentification);
        job.finish(1, FailureText(establishing, kStatusBadIdentification), 0);
        return false;
    }
    const PingAnswer& ping = *m_ping;
    if (ping.firmwareDate < kOldestSupportedFirmware) {
        job.setItemJobCode(cmd::kPing);
        // An empty pop-up would leave the operator guessing why nothing was sent.
        job.finish(4, tr("The controller firmware is too old, please upgrade the firmware!"), 0);
        return false;
    }
    const int screenClass = doc::readInt(job.request().screen, "Screen_control") == 0x52 ? 1 : 0;
    const int controllerClass = ControllerClass(ping.controllerType);
    if (isConfigurationJob(job.request().jobCode, job.request().payload)) {
        if (controllerClass != screenClass) {
            job.finish(3, tr("Controller type inconsistencies, please re-select the controller model"), 0);
            return false;
        }
    } else {
        if (ping.resetFlag == 0) {
            job.finish(3, tr("Controller is currently in reset state, reset the parameters of the controller!"), 0);
            return false;
        }
        if (!readsScreenParameters(job.request())
            && (controllerClass != screenClass || ping.width != doc::readInt(job.request().screen, "Screen_Width")
                || ping.height != doc::readInt(job.request().screen, "Screen_Height")
                || ColorMaskToMode(ping.colorCode) != doc::readInt(job.request().screen, "Screen_color"))) {
            job.finish(3, tr("Parameter inconsistency, reload the LED parameters!"), 0);
            return false;
        }
    }
    job.report(SuccessText(establishing), 0);
    // From here on every request names the controller's own type and asks in
    // the newer layout.
    job.head() = jobHead;
    job.head().DeviceType = ping.controllerType;
    job.head().ProtocolVer = kNewLayoutProtocolVer;

    const TSendThread::Reply identity = job.attempts(buildReadIdentity(), cmd::answerTo(cmd::kReadIdentity), {});
    if (!identity.ok()) {
        job.finish(1, FailureText(establishing, identity.status), 0);
        return false;
    }
    job.storeAnswer(identity.payload);
    return true;
}

void GprsBackend::programSend(TSendThread& job)
{
    ProgramFiles built;
    if (!job.convertPrograms(built))
        return;

    const std::string screenName = doc::readString(job.request().screen, "Screen_name");
    const std::string beginText = FormatText(tr("Begin sending %s of the program data"), screenName);
    const TSendThread::Reply begin = job.attempts(buildBeginProgramSending(), cmd::kGeneralAnswer,
                                                  [&] { job.report(UnderWayText(beginText), 0); });
    if (!begin.ok())
        return job.finish(1, FailureText(beginText, begin.status), 0);
    job.report(SuccessText(beginText), 0);

    const TSendThread::Reply dirReply = job.attempts(buildReadDirectory(), cmd::answerTo(cmd::kReadDirectory),
                                                     [&] { job.report(UnderWayText(job.caption()), 0); });
    if (!dirReply.ok())
        return job.finish(1, FailureText(job.caption(), dirReply.status), 0);
    const auto dirLength = decodeLengthAnswer(dirReply.payload, dirReply.head.ProtocolVer);
    if (!dirLength)
        return job.finish(1, FailureText(job.caption(), kStatusShortAnswer), 0);
    Bytes listing;
    if (*dirLength != 0 && !job.readBlocks(cmd::kReadDirectoryBlock, *dirLength, listing, false))
        return;
    std::vector<tagReadDir> directory = parseDirectory(listing);
    const DeleteFilesPlan plan = buildDeleteFiles(directory, built.files);

    const TSendThread::Reply storage = job.attempts(buildQueryFreeStorage(), cmd::answerTo(cmd::kQueryFreeStorage),
                                                    [&] { job.report(UnderWayText(job.caption()), 0); });
    const auto freeBlocks = storage.ok() ? decodeFreeStorageAnswer(storage.payload, storage.head.ProtocolVer)
                                         : std::nullopt;
    if (!freeBlocks) {
        // A refusal or a silent link keeps its own code; an answer that
        // does not hold the count gets one.
        if (storage.ok())
            job.setLastStatus(kStatusStorageUnreadable);
        return job.finish(1, tr("Failed to check the storage volume!"), 0);
    }
    // Both storage checks come before the deletion: a send that cannot fit
    // must leave the programs the controller has.
    if (static_cast<std::int64_t>(*freeBlocks) + plan.freedBlocks < plan.neededBlocks
        || doc::readInt64(job.request().screen, "Screen_Reality_Memory") < plan.neededBlocks) {
        job.setLastStatus(kStatusStorageShort);
        return job.finish(1, tr("The available storage is not enough!"), 0);
    }
    if (plan.count > 0) {
        const TSendThread::Reply deleted = job.attempts(plan.payload, cmd::kGeneralAnswer,
                                                        [&] { job.report(UnderWayText(job.caption()), 0); });
        if (!deleted.ok())
            return job.finish(1, FailureText(job.caption(), deleted.status), 0);
    }

    if (!job.sendProgramFiles(built))
        return;

    const std::string closing = FormatText(tr("Send %s of the program data"), screenName);
    const TSendThread::Reply end = job.attempts(buildEndProgramSending(), cmd::kGeneralAnswer,
                                                [&] { job.report(UnderWayText(closing), 100); });
    if (!end.ok())
        return job.finish(1, FailureText(closing, end.status), 0);
    job.finish(2, SuccessText(closing), 100);
}

} // namespace

std::unique_ptr<LinkBackend> makeGprsBackend(const SendEnvironment& env, const SendRequest& request,
                                             tagFrameHead& head)
{
    return std::make_unique<GprsBackend>(env, request, head);
}

} // namespace lv::protocol
