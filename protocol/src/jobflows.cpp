/*
 * Runs a send job's flows over whichever link backend the job holds. dispatch picks a flow by job
 * code, and each flow exchanges commands through attempts or exchangeOnce, reports progress, and
 * ends with finish (2 with success text, 1 with failure text) or with endWithLinkFailure when
 * linkFailed judges a reply. A file read asks for the length first, then pulls blocks until one is
 * flagged last. A file write begins the file, then sends it in chunks sized from the frame
 * header's DataLen. Program sends go to the backend's programSend; convertPrograms and
 * sendProgramFiles build and send the program files.
 */
#include "sendjob.h"

#include "protocol/answers.h"
#include "protocol/commands.h"
#include "protocol/transferfiles.h"

#include "i18n/translate.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lv::protocol {

namespace {

// The name comes from the file's first byte, its type. The three known types have fixed names; any
// other type takes up to four bytes after the type byte. For example {type, 'A','B','C','D','E'}
// gives "ABCD", a one-byte file gives an empty name, and an empty payload gives an empty name.
std::string fileNameFor(const Bytes& file)
{
    if (file.empty())
        return {};
    switch (file[0]) {
    case kFileTypeScreenParameters: return std::string(kScreenParameterFileName);
    case kFileTypeScan: return std::string(kScanFileName);
    case kFileTypeFirmware: return std::string(kFirmwareFileName);
    default:
        return std::string(reinterpret_cast<const char*>(file.data()) + 1, std::min<std::size_t>(4, file.size() - 1));
    }
}

} // namespace

bool readsScreenParameters(const SendRequest& request)
{
    // A read-file request names its file at payload bytes 4 to 7. A payload shorter than 8 bytes
    // never matches.
    return request.jobCode == job::kReadFile && request.payload.size() >= 8
        && std::string_view(reinterpret_cast<const char*>(request.payload.data()) + 4, 4) == kScreenParameterFileName;
}

void TSendThread::dispatch()
{
    const int jobCode = m_request.jobCode;
    // A job the link does not carry ends as not sent before any exchange, and so does an unknown
    // job code below.
    if (!m_link->carries(jobCode))
        return endNotSent();
    switch (jobCode) {
    // These codes expect the general status answer, and their payload is not kept.
    case 0xA100: case 0xA201: case 0xA203: case 0xA207: case 0xA208: case 0xA20C: case 0xA20E:
    case 0xA210: case 0xA211: case 0xA300: case 0xA301: case 0xA306: case 0xA401:
        return singleCommand(false);
    // These codes expect their own answer command (cmd::answerTo), whose payload is stored as the
    // job's answer.
    case 0xA200: case 0xA204: case 0xA20B:
        return singleCommand(true);
    case job::kReadFile:
        return readFile();
    case job::kFileTransfer:
    case job::kFontFile:
        return fileTransfer();
    case job::kProgramSend:
        return m_link->programSend(*this);
    case job::kFactoryReset:
        return factoryReset();
    default:
        return endNotSent();
    }
}

void TSendThread::singleCommand(bool dataAnswer)
{
    const std::uint16_t statusCommand = dataAnswer ? cmd::answerTo(static_cast<std::uint16_t>(m_request.jobCode))
                                                   : cmd::kGeneralAnswer;
    const Reply reply = attempts(m_request.payload, statusCommand, [&] { report(UnderWayText(m_caption), 0); });
    if (linkFailed(reply))
        return endWithLinkFailure();
    // The data answer is stored whether or not its status is good.
    if (dataAnswer)
        storeAnswer(reply.payload);
    if (reply.ok())
        return finish(2, SuccessText(m_caption), 100);
    finish(1, FailureText(m_caption, reply.status), 0);
}

bool TSendThread::readBlocks(std::uint16_t blockCommand, std::uint32_t length, Bytes& data, bool reportBlocks)
{
    const std::uint16_t answerCommand = cmd::answerTo(blockCommand);
    // The block index travels in two bytes; a controller that never flags a
    // last block cannot keep the job reading for ever.
    for (int k = 1; k <= 0x10000; ++k) {
        // Blocks are asked for by index k-1, from 0. Each block gets up to attempts() tries, with
        // retryPause between tries and packageSleep after every exchange.
        std::optional<FileBlockAnswer> block;
        Reply reply;
        for (int attempt = 0; attempt < m_link->attempts(); ++attempt) {
            if (attempt > 0)
                pause(m_link->retryPause());
            reply = exchangeOnce(buildReadBlock(blockCommand, k - 1), answerCommand);
            pause(m_link->packageSleep());
            if (reply.ok()) {
                block = decodeFileBlockAnswer(reply.payload, reply.head.ProtocolVer);
                if (block)
                    break;
                // A good reply whose payload does not decode counts as a short answer in both the
                // reply and the job's last status, so the retry and the final failure text say so.
                m_lastStatus = reply.status = kStatusShortAnswer;
            }
            // A link failure ends the whole job at once instead of using the remaining attempts.
            if (linkFailed(reply)) {
                endWithLinkFailure();
                return false;
            }
            // The last failure is the job's end, which says it once.
            if (attempt + 1 < m_link->attempts())
                reportRetry(m_caption, reply, attempt + 2, 0);
        }
        if (!block) {
            finish(1, FailureText(m_caption, reply.status), 0);
            return false;
        }
        data.insert(data.end(), block->chunk.begin(), block->chunk.end());
        if (reportBlocks) {
            // Progress is bytes so far over the announced length, rounded and capped at 100. For
            // example, 1500 of 4000 bytes is 37.5, which reports 38. A zero length reports 100.
            // The length only drives progress: reading stops at the block flagged last.
            const int percent = length == 0 ? 100
                : static_cast<int>(std::min<double>(100.0, std::round(100.0 * static_cast<double>(data.size()) / length)));
            report(SuccessText(m_caption), percent);
        }
        if (block->last)
            return true;
    }
    // 0x10000 blocks without a last flag end the job as a short answer.
    finish(1, FailureText(m_caption, kStatusShortAnswer), 0);
    return false;
}

void TSendThread::readFile()
{
    const std::uint16_t job = static_cast<std::uint16_t>(m_request.jobCode);
    // The first exchange sends the request as it stands and expects the job's own answer, which
    // carries the file's length. The blocks are then read with command job+1.
    const Reply first = attempts(m_request.payload, cmd::answerTo(job), [&] { report(UnderWayText(m_caption), 0); });
    if (linkFailed(first))
        return endWithLinkFailure();
    if (!first.ok())
        return finish(1, FailureText(m_caption, first.status), 0);
    const auto length = decodeLengthAnswer(first.payload, first.head.ProtocolVer);
    if (!length) {
        m_lastStatus = kStatusShortAnswer;
        return finish(1, FailureText(m_caption, kStatusShortAnswer), 0);
    }
    report(SuccessText(EstablishingText()), 0);

    Bytes data;
    if (!readBlocks(static_cast<std::uint16_t>(job + 1), *length, data, true))
        return;
    // A screen parameter file read back is framed by the backend, in the newer layout when the
    // first answer's ProtocolVer is kNewLayoutProtocolVer.
    if (readsScreenParameters(m_request))
        m_link->frameReadBack(data, first.head.ProtocolVer == kNewLayoutProtocolVer);
    storeAnswer(data);
    finish(2, SuccessText(m_caption), 100);
}

bool TSendThread::beginFile(const std::string& name, std::uint8_t type, std::uint32_t length, FileWrite kind,
                            bool mayRetryDifferently)
{
    const Bytes begin = m_link->beginFileCommand(name, type, length, kind);
    bool retried = false;
    for (;;) {
        const Reply reply = attempts(begin, cmd::kGeneralAnswer, [&] { report(UnderWayText(EstablishingText()), 0); });
        if (linkFailed(reply)) {
            endWithLinkFailure();
            return false;
        }
        if (reply.ok())
            break;
        // When every attempt failed without a link failure, the backend gets one chance to change
        // something and the whole round runs again. retried caps this at one extra round.
        if (mayRetryDifferently && !retried && m_link->retryBeginDifferently(name)) {
            retried = true;
            continue;
        }
        finish(1, FailureText(EstablishingText(), reply.status), 0);
        return false;
    }
    report(SuccessText(EstablishingText()), 0);
    return true;
}

bool TSendThread::sendBlocks(const std::string& name, ByteView data, const std::string& caption, FileWrite kind,
                             tagSendStatus& lastSuccess)
{
    // The chunk size follows the frame header's DataLen, so a backend that sets DataLen decides
    // the block size.
    const std::size_t chunk = static_cast<std::size_t>(FileChunkSize(m_head.DataLen));
    // An empty file still gets its one (last) block, so the controller sees it end.
    const int n = std::max<int>(1, static_cast<int>((data.size() + chunk - 1) / chunk));
    // Blocks number from 1 to n, with n = ceil(size / chunk). For example, 1000 bytes in 256-byte
    // chunks give 4 blocks, the last holding 232 bytes. The offset clamps give an empty file one
    // empty block at offset 0.
    const bool scanFile = name == kScanFileName;
    for (int k = 1; k <= n; ++k) {
        const std::size_t offset = static_cast<std::size_t>(k - 1) * chunk;
        const ByteView piece = data.subspan(std::min(offset, data.size()), std::min(chunk, data.size() - std::min(offset, data.size())));
        const bool last = k == n;
        const Bytes command =
            m_link->fileBlockCommand(name, kind, last, k - 1, static_cast<std::uint32_t>(offset), piece);
        const std::string text = BlockText(caption, k, n);
        const int percent = BlockPercent(k, n);
        // Each retry is reported under the block's text with the attempt number from
        // nextAttempt(), and packageSleep follows each exchange.
        const Reply reply = attempts(command, m_link->fileBlockStatus(),
                                     [&] { report(UnderWayText(text), percent); },
                                     [&](const Reply& r) { reportRetry(text, r, nextAttempt(), percent); },
                                     m_link->packageSleep());
        if (linkFailed(reply)) {
            endWithLinkFailure();
            return false;
        }
        if (!reply.ok()) {
            finish(1, FailureText(text, reply.status), percent);
            return false;
        }
        // The scan file reports completed text instead of success text.
        lastSuccess = {percent, scanFile ? CompletedText(text) : SuccessText(text)};
        // The last block's success is left to the caller, which either finishes with it or reports
        // it and goes on.
        if (!last)
            report(lastSuccess.text, percent);
    }
    return true;
}

void TSendThread::fileTransfer()
{
    const Bytes& file = m_request.payload;
    const std::string name = fileNameFor(file);
    // The type is the payload's first byte, and the length sent is the whole payload, type byte
    // included.
    const std::uint8_t type = file.empty() ? 0 : file[0];
    if (!beginFile(name, type, static_cast<std::uint32_t>(file.size()), FileWrite::File, true))
        return;
    tagSendStatus last;
    if (!sendBlocks(name, file, m_caption, FileWrite::File, last))
        return;
    // Only requesterKind 4 goes on, after the file, to activate the firmware file; any other kind
    // finishes with the last block's status.
    if (m_request.requesterKind != 4)
        return finish(2, last.text, last.percent);
    report(last.text, last.percent);

    const Reply reply = attempts(buildActivateFirmwareFile(kFirmwareFileName), cmd::kGeneralAnswer,
                                 [&] { report(UnderWayText(m_caption), 0); });
    if (linkFailed(reply))
        return endWithLinkFailure();
    storeAnswer(reply.payload);
    if (reply.ok())
        return finish(2, SuccessText(m_caption), 100);
    finish(1, FailureText(m_caption, reply.status), 0);
}

bool TSendThread::convertPrograms(ProgramFiles& built)
{
    report(UnderWayText(tr("Converting the program data")), 0);
    if (m_env.buildProgramFiles) {
        // requesterKind 6 asks the converter for dynamic files only.
        const bool dynamicOnly = m_request.requesterKind == 6;
        m_observer->handOff([&] {
            built = m_env.buildProgramFiles(m_request.screenIndex, m_request.screen, m_request.programs, dynamicOnly);
        });
    }
    // The error is checked even when no converter is set, so an error already in built still ends
    // the job.
    if (!built.error.empty()) {
        finish(1, built.error, 0);
        return false;
    }
    report(tr("Completed program data converting"), 0);
    return true;
}

bool TSendThread::sendProgramFiles(const ProgramFiles& built)
{
    for (const tagSendInfo& info : built.files) {
        // Only files with sendFlag 1 are sent. Each one is begun without the backend's different
        // retry, and the first failure stops the files after it; the failing step has already
        // finished the job.
        if (info.sendFlag != 1)
            continue;
        if (!beginFile(info.fileName, info.data.empty() ? 0 : info.data[0], static_cast<std::uint32_t>(info.data.size()),
                       FileWrite::Program, false))
            return false;
        tagSendStatus last;
        if (!sendBlocks(info.fileName, info.data, info.caption, FileWrite::Program, last))
            return false;
        report(last.text, last.percent);
    }
    return true;
}

void TSendThread::factoryReset()
{
    // The reset command is the request payload as it stands. Its success is reported at 100 before
    // the firmware check starts.
    const Reply reset = attempts(m_request.payload, cmd::kGeneralAnswer, [&] { report(UnderWayText(m_caption), 0); });
    if (linkFailed(reset))
        return endWithLinkFailure();
    if (!reset.ok())
        return finish(1, FailureText(m_caption, reset.status), 0);
    report(SuccessText(m_caption), 100);

    const std::string check = tr("Check the current firmware version");
    report(UnderWayText(check), 0);
    // The controller restarts into its factory firmware before it answers again.
    pause(kFactoryResetRestart);
    const Reply query = attempts(buildQueryFirmware(), cmd::answerTo(cmd::kQueryFirmware),
                                 [&] { report(UnderWayText(check), 0); });
    if (linkFailed(query))
        return endWithLinkFailure();
    // The firmware answer is stored whatever its status.
    storeAnswer(query.payload);
    if (query.ok())
        return finish(2, SuccessText(check), 100);
    finish(1, FailureText(check, query.status), 0);
}

} // namespace lv::protocol
