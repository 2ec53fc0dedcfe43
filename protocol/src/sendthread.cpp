#include "protocol/sendthread.h"

#include "protocol/answers.h"
#include "protocol/commands.h"

#include "document/settings.h"
#include "i18n/translate.h"
#include "platform/codepage.h"

#include <QThread>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <thread>

namespace lv::protocol {

// ---- Progress texts ----

std::string UnderWayText(std::string_view t)
{
    return std::string(t) + tr("......");
}

std::string SuccessText(std::string_view t)
{
    return std::string(t) + tr(" Successfully!");
}

std::string CompletedText(std::string_view t)
{
    return std::string(t) + tr(" Completed!");
}

std::string FailureText(std::string_view t, int status)
{
    return std::string(t) + tr(" failed!") + "(\"" + GetErrorText(status) + "\")";
}

std::string BlockText(std::string_view caption, int k, int n)
{
    return std::string(caption) + "(" + std::to_string(k) + "/" + std::to_string(n) + ")";
}

namespace {

std::string formatText(std::string text, std::string_view argument)
{
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

} // namespace

std::string PortFailureText(std::string_view portName)
{
    return formatText(tr("Open the serial port (%s) failed!"), portName);
}

int BlockPercent(int k, int n)
{
    if (n <= 0)
        return 100;
    // Banker's rounding of k * 100 / n, in integers.
    const long long scaled = static_cast<long long>(k) * 100;
    long long q = scaled / n;
    const long long r = scaled % n;
    if (2 * r > n || (2 * r == n && q % 2 == 1))
        ++q;
    return static_cast<int>(std::clamp<long long>(q, 0, 100));
}

std::string EstablishingText()
{
    return tr("Establishing the communication of the controller");
}

std::string BadCrcAcceptedText()
{
    return tr("An answer with a wrong CRC was accepted (CheckAnswerCrc=0)");
}

ProgramFiles BuildProgramFiles(const doc::Json& programs, bool dynamicOnly,
                               const std::function<CompiledProgram(int programIndex, int programKind)>& compile)
{
    ProgramFiles out;
    if (!programs.is_array())
        return out;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const doc::Json& program = programs[i];
        const doc::Json* areas = doc::readArray(program, "Pro_lstArea");
        const int kind = doc::readInt(program, "Pro_showstyle");
        if (!doc::readBool(program, "Pro_SelectStatus") || !areas || areas->empty())
            continue;
        if (dynamicOnly && kind != 24)
            continue;
        CompiledProgram compiled = compile(static_cast<int>(i), kind);
        if (!compiled.error.empty() || compiled.bytes.empty()) {
            out.files.clear();
            out.error = compiled.error.empty() ? tr("Converting the program data") + tr(" failed!") : compiled.error;
            return out;
        }
        out.files.push_back(makeSendInfo(std::move(compiled.bytes), tr("Send program data")));
    }
    return out;
}

// ---- The job ----

namespace {

class NullObserver : public SendObserver {
public:
    void progress(int, const tagSendStatus&) override {}
};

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

bool readsScreenParameters(int job, const Bytes& payload)
{
    return job == job::kReadFile && payload.size() >= 8
        && std::string_view(reinterpret_cast<const char*>(payload.data()) + 4, 4) == kScreenParameterFileName;
}

// The number of colours a ping answer's colour code stands for.
int colourCount(int colourCode)
{
    return colourCode == 3 ? 2 : colourCode == 7 ? 3 : 1;
}

// SysSetup.ini, [Com] CheckAnswerCrc: 0 takes answers whose CRC is wrong, for
// controllers that never send a good one; anything else, or nothing, checks.
// It holds for GPRS screens too: the CRC is the controller's, not the line's.
bool checkAnswerCrc(const std::filesystem::path& sysSetupIni)
{
    std::string value = doc::readIniValue(sysSetupIni, "Com", "CheckAnswerCrc").value_or("1");
    std::erase_if(value, [](char c) { return c == ' ' || c == '\t'; });
    int number = 1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return !(error == std::errc() && end == value.data() + value.size() && number == 0);
}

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

class TSendThread {
public:
    TSendThread(Sender& owner, SendRequest request, std::vector<tagSendThread>& items)
        : m_owner(owner)
        , m_env(owner.environment())
        , m_request(std::move(request))
        , m_items(items)
        , m_observer(m_request.observer ? m_request.observer : &m_nullObserver)
        , m_head(m_request.head)
        , m_caption(m_request.caption)
    {
    }

    // A QThread rather than a bare thread: the serial port's notifiers need
    // a thread Qt knows, even though the job never runs an event loop.
    const SendRequest& request() const { return m_request; }

    void start()
    {
        m_thread.reset(QThread::create([this] { Execute(); }));
        m_thread->start();
    }
    void join()
    {
        if (m_thread)
            m_thread->wait();
    }

private:
    struct Reply {
        int result = kResultNoAnswer;
        int status = 0;
        tagFrameHead head;
        Bytes payload;
        bool ok() const { return result == kResultAccepted && status == 0; }
    };

    void Execute();
    void runSerial();
    void runGprs();
    void dispatch();

    // The flows. Each ends the job (finish) on every path.
    void singleCommand(bool dataAnswer);
    void readFile();
    void fileTransfer();
    // Has the user-interface side compile the programs; false when the job ended.
    bool convertPrograms(ProgramFiles& built);
    // Sends every file marked for sending; false when the job ended.
    bool sendProgramFiles(const ProgramFiles& built);
    void programSend();
    void factoryReset();
    bool identify();
    void gprsProgramSend();

    // Begin and blocks of one file; false when the job has ended on failure.
    bool beginFile(const std::string& name, std::uint8_t type, std::uint32_t length, std::uint16_t gprsCommand,
                   bool baudFallback);
    bool sendBlocks(const std::string& name, ByteView data, const std::string& caption, std::uint16_t gprsCommand,
                    tagSendStatus& lastSuccess);
    // Reads a file or directory by blocks after its length; false when the job has ended.
    bool readBlocks(std::uint16_t blockCommand, std::uint32_t length, Bytes& data, bool reportBlocks);

    Reply exchangeOnce(const Bytes& payload, std::uint16_t statusCommand);
    // Up to the configured attempts; before(attempt) runs ahead of each, failed(reply)
    // after each failure. Stops at success, or when the serial port fails.
    Reply attempts(const Bytes& payload, std::uint16_t statusCommand, const std::function<void()>& before,
                   const std::function<void(const Reply&)>& failed = {}, std::chrono::milliseconds pauseAfter = {});
    bool portFailed(const Reply& reply) const { return !m_gprs && reply.result == kResultPortFailed; }

    void report(const std::string& text, int percent);
    void storeAnswer(const Bytes& answer);
    void finish(std::uint8_t state, const std::string& text, int percent);
    void endWithPortFailure();
    void endNotSent();
    void withItem(const std::function<void(tagSendThread&)>& f);
    void pause(std::chrono::milliseconds ms);

    Sender& m_owner;
    const SendEnvironment& m_env;
    SendRequest m_request;
    std::vector<tagSendThread>& m_items;
    NullObserver m_nullObserver;
    SendObserver* m_observer;
    tagFrameHead m_head;
    std::string m_caption;

    std::unique_ptr<Exchange> m_link;
    SerialLink* m_serial = nullptr;
    bool m_gprs = false;
    int m_attempts = 1;
    std::chrono::milliseconds m_packageSleep{0};
    tagFrameHead m_answerHead{};
    int m_lastStatus = 0;
    int m_percent = 0; // of the last report
    bool m_ended = false;
    std::optional<PingAnswer> m_ping;
    std::unique_ptr<QThread> m_thread;
};

void TSendThread::withItem(const std::function<void(tagSendThread&)>& f)
{
    // Looked up each time: the list may have been rebuilt or grown meanwhile,
    // and an item that no longer names this job is not ours to write.
    const int screen = m_request.screenIndex;
    if (screen >= 0 && static_cast<std::size_t>(screen) < m_items.size() && m_items[screen].thread.load() == this)
        f(m_items[screen]);
}

void TSendThread::pause(std::chrono::milliseconds ms)
{
    if (ms.count() <= 0)
        return;
    if (m_env.pause)
        m_env.pause(ms);
    else
        std::this_thread::sleep_for(ms);
}

void TSendThread::report(const std::string& text, int percent)
{
    m_percent = percent;
    const tagSendStatus status{percent, text};
    m_observer->handOff([&] { m_observer->progress(m_request.screenIndex, status); });
}

void TSendThread::storeAnswer(const Bytes& answer)
{
    m_observer->handOff([&] {
        withItem([&](tagSendThread& item) {
            item.answer = answer;
            item.answerLength = static_cast<int>(answer.size());
        });
    });
}

void TSendThread::finish(std::uint8_t state, const std::string& text, int percent)
{
    if (m_ended)
        return;
    m_ended = true;
    const tagSendStatus status{percent, text};
    // One hand-off, so the front end sees the final state, the last report and
    // the idle screen together.
    m_observer->handOff([&] {
        withItem([&](tagSendThread& item) {
            item.status = m_lastStatus;
            item.state = state;
        });
        m_observer->progress(m_request.screenIndex, status);
        withItem([&](tagSendThread& item) { item.thread = nullptr; });
    });
}

void TSendThread::endWithPortFailure()
{
    finish(1, PortFailureText(m_serial ? m_serial->settings().portName : std::string()), 0);
}

void TSendThread::endNotSent()
{
    // A job that this link cannot carry still ends visibly: an operator who
    // pressed a button is told that nothing went out.
    finish(1, tr("This command cannot be sent over this link, nothing was sent!"), 0);
}

TSendThread::Reply TSendThread::exchangeOnce(const Bytes& payload, std::uint16_t statusCommand)
{
    Reply reply;
    reply.head = m_answerHead;
    reply.result = m_link->exchange(m_head, payload, reply.head, reply.payload);
    if (m_link->tookWrongCrc())
        report(BadCrcAcceptedText(), m_percent);
    m_answerHead = reply.head;
    reply.status = reply.result == kResultAccepted ? GetAnswerStatus(statusCommand, reply.payload) : reply.result;
    m_lastStatus = reply.status;
    return reply;
}

TSendThread::Reply TSendThread::attempts(const Bytes& payload, std::uint16_t statusCommand,
                                         const std::function<void()>& before,
                                         const std::function<void(const Reply&)>& failed,
                                         std::chrono::milliseconds pauseAfter)
{
    Reply reply;
    for (int attempt = 0; attempt < m_attempts; ++attempt) {
        if (attempt > 0 && m_gprs)
            pause(kGprsRetryPause);
        if (before)
            before();
        reply = exchangeOnce(payload, statusCommand);
        pause(pauseAfter);
        if (reply.ok() || portFailed(reply))
            return reply;
        if (failed)
            failed(reply);
    }
    return reply;
}

void TSendThread::Execute()
{
    try {
        switch (m_request.sendMode) {
        case 0: runSerial(); break;
        case 1: runGprs(); break;
        default:
            // The program has no network link of its own; the operator is
            // told so rather than left with a job that never reports.
            finish(1, tr("Screens on the network are not sent to by this program, nothing was sent!"), 0);
            break;
        }
    } catch (...) {
        // Nothing a job meets may end the program: it ends the job.
        finish(1, FailureText(m_caption, m_lastStatus), 0);
    }
    if (!m_ended)
        endNotSent();
    m_owner.jobEnded(this);
}

void TSendThread::runSerial()
{
    const doc::SysSetupCom com = doc::readSysSetupCom(m_env.sysSetupIni);
    SerialSettings settings;
    settings.portName = "COM" + std::to_string(doc::readInt(m_request.screen, "Com_port"));
    settings.baudRate = doc::readInt(m_request.screen, "Com_baudrate");
    settings.com = com;
    settings.timeoutMs = static_cast<int>(doc::readInt(m_request.screen, "Screen_ReadWaitTimeOut") * m_env.timeoutUnit.count());
    settings.checkAnswerCrc = checkAnswerCrc(m_env.sysSetupIni);
    auto link = std::make_unique<SerialLink>(settings, m_env.portNames);
    m_serial = link.get();
    m_link = std::move(link);
    m_attempts = std::max(1, com.nErrReSendTimes);
    m_packageSleep = std::chrono::milliseconds(std::max(0, com.nPackageSleep));
    dispatch();
}

void TSendThread::dispatch()
{
    switch (m_request.jobCode) {
    case 0xA100: case 0xA201: case 0xA203: case 0xA207: case 0xA208: case 0xA20C: case 0xA20E:
    case 0xA210: case 0xA211: case 0xA300: case 0xA301: case 0xA306: case 0xA401:
        if (m_gprs && m_request.jobCode == 0xA306)
            return endNotSent();
        return singleCommand(false);
    case 0xA200: case 0xA204: case 0xA20B:
        return singleCommand(true);
    case job::kReadFile:
        return readFile();
    case job::kFileTransfer:
        return fileTransfer();
    case job::kFontFile:
        if (m_gprs)
            return endNotSent();
        return fileTransfer();
    case job::kProgramSend:
        return m_gprs ? gprsProgramSend() : programSend();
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
    if (portFailed(reply))
        return endWithPortFailure();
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
        std::optional<FileBlockAnswer> block;
        Reply reply;
        for (int attempt = 0; attempt < m_attempts; ++attempt) {
            if (attempt > 0 && m_gprs)
                pause(kGprsRetryPause);
            reply = exchangeOnce(buildReadBlock(blockCommand, k - 1), answerCommand);
            pause(m_packageSleep);
            if (reply.ok()) {
                block = decodeFileBlockAnswer(reply.payload, reply.head.ProtocolVer);
                if (block)
                    break;
                m_lastStatus = reply.status = kStatusShortAnswer;
            }
            if (portFailed(reply)) {
                endWithPortFailure();
                return false;
            }
            report(FailureText(m_caption, reply.status), 0);
        }
        if (!block) {
            finish(1, FailureText(m_caption, reply.status), 0);
            return false;
        }
        data.insert(data.end(), block->chunk.begin(), block->chunk.end());
        if (reportBlocks) {
            const int percent = length == 0 ? 100
                : static_cast<int>(std::min<double>(100.0, std::round(100.0 * static_cast<double>(data.size()) / length)));
            report(SuccessText(m_caption), percent);
        }
        if (block->last)
            return true;
    }
    finish(1, FailureText(m_caption, kStatusShortAnswer), 0);
    return false;
}

void TSendThread::readFile()
{
    const std::uint16_t job = static_cast<std::uint16_t>(m_request.jobCode);
    const Reply first = attempts(m_request.payload, cmd::answerTo(job), [&] { report(UnderWayText(m_caption), 0); });
    if (portFailed(first))
        return endWithPortFailure();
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
    if (readsScreenParameters(m_request.jobCode, m_request.payload)) {
        // The screen parameters dialog reads the file at the places a
        // controller's own copy has them.
        const bool newer = first.head.ProtocolVer == kNewLayoutProtocolVer;
        if (m_gprs) {
            data.insert(data.begin(), static_cast<std::uint8_t>(m_ping ? ControllerClass(m_ping->controllerType) : 0));
            if (newer && m_ping)
                data.insert(data.end(), {m_ping->readBack29, m_ping->readBack30});
        } else {
            data.insert(data.begin(), 0);
            if (newer)
                data.insert(data.end(), {0, 0});
        }
    }
    storeAnswer(data);
    finish(2, SuccessText(m_caption), 100);
}

bool TSendThread::beginFile(const std::string& name, std::uint8_t type, std::uint32_t length,
                            std::uint16_t gprsCommand, bool baudFallback)
{
    const Bytes begin = m_gprs ? buildGprsBeginFileWrite(gprsCommand, name, type, length)
                               : buildBeginFileWrite(name, length);
    bool switched = false;
    for (;;) {
        const Reply reply = attempts(begin, cmd::kGeneralAnswer, [&] { report(UnderWayText(EstablishingText()), 0); });
        if (portFailed(reply)) {
            endWithPortFailure();
            return false;
        }
        if (reply.ok())
            break;
        // A controller set to the other speed answers nothing to its
        // parameter file; the file itself carries the speed to set.
        if (baudFallback && !switched && m_serial && name == kScreenParameterFileName) {
            const int alternate = AlternateBaudRate(doc::readInt(m_request.screen, "Com_baudrate"));
            if (m_serial->settings().baudRate != alternate) {
                m_serial->setBaudRate(alternate);
                switched = true;
                continue;
            }
        }
        finish(1, FailureText(EstablishingText(), reply.status), 0);
        return false;
    }
    report(SuccessText(EstablishingText()), 0);
    return true;
}

bool TSendThread::sendBlocks(const std::string& name, ByteView data, const std::string& caption,
                             std::uint16_t gprsCommand, tagSendStatus& lastSuccess)
{
    const std::size_t chunk = static_cast<std::size_t>(FileChunkSize(m_head.DataLen));
    // An empty file still gets its one (last) block, so the controller sees it end.
    const int n = std::max<int>(1, static_cast<int>((data.size() + chunk - 1) / chunk));
    const bool scanFile = name == kScanFileName;
    for (int k = 1; k <= n; ++k) {
        const std::size_t offset = static_cast<std::size_t>(k - 1) * chunk;
        const ByteView piece = data.subspan(std::min(offset, data.size()), std::min(chunk, data.size() - std::min(offset, data.size())));
        const bool last = k == n;
        const Bytes command = m_gprs
            ? buildGprsWriteFileBlock(gprsCommand, last, static_cast<std::uint32_t>(k - 1), piece)
            : buildWriteFileBlock(name, last, k - 1, static_cast<std::uint32_t>(offset), piece);
        const std::string text = BlockText(caption, k, n);
        const int percent = BlockPercent(k, n);
        const Reply reply = attempts(command, m_gprs ? cmd::kGeneralAnswer : cmd::kWriteFileBlock,
                                     [&] { report(UnderWayText(text), percent); },
                                     [&](const Reply& r) { report(FailureText(text, r.status), percent); },
                                     m_packageSleep);
        if (portFailed(reply)) {
            endWithPortFailure();
            return false;
        }
        if (!reply.ok()) {
            finish(1, FailureText(text, reply.status), percent);
            return false;
        }
        lastSuccess = {percent, scanFile ? CompletedText(text) : SuccessText(text)};
        if (!last)
            report(lastSuccess.text, percent);
    }
    return true;
}

void TSendThread::fileTransfer()
{
    const Bytes& file = m_request.payload;
    const std::string name = fileNameFor(file);
    const std::uint8_t type = file.empty() ? 0 : file[0];
    if (!beginFile(name, type, static_cast<std::uint32_t>(file.size()), cmd::kBeginFileWrite, true))
        return;
    tagSendStatus last;
    if (!sendBlocks(name, file, m_caption, cmd::kBeginFileWrite, last))
        return;
    if (m_request.requesterKind != 4)
        return finish(2, last.text, last.percent);
    report(last.text, last.percent);

    const Reply reply = attempts(buildActivateFirmwareFile(kFirmwareFileName), cmd::kGeneralAnswer,
                                 [&] { report(UnderWayText(m_caption), 0); });
    if (portFailed(reply))
        return endWithPortFailure();
    storeAnswer(reply.payload);
    if (reply.ok())
        return finish(2, SuccessText(m_caption), 100);
    finish(1, FailureText(m_caption, reply.status), 0);
}

bool TSendThread::convertPrograms(ProgramFiles& built)
{
    report(UnderWayText(tr("Converting the program data")), 0);
    if (m_env.buildProgramFiles) {
        const bool dynamicOnly = m_request.requesterKind == 6;
        m_observer->handOff([&] {
            built = m_env.buildProgramFiles(m_request.screenIndex, m_request.screen, m_request.programs, dynamicOnly);
        });
    }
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
        if (info.sendFlag != 1)
            continue;
        if (!beginFile(info.fileName, info.data.empty() ? 0 : info.data[0], static_cast<std::uint32_t>(info.data.size()),
                       cmd::kProgramFileWrite, false))
            return false;
        tagSendStatus last;
        if (!sendBlocks(info.fileName, info.data, info.caption, cmd::kProgramFileWrite, last))
            return false;
        report(last.text, last.percent);
    }
    return true;
}

void TSendThread::programSend()
{
    ProgramFiles built;
    if (!convertPrograms(built))
        return;

    if (!sendProgramFiles(built))
        return;
    finish(2, SuccessText(m_caption), 100);
}

void TSendThread::factoryReset()
{
    const Reply reset = attempts(m_request.payload, cmd::kGeneralAnswer, [&] { report(UnderWayText(m_caption), 0); });
    if (portFailed(reset))
        return endWithPortFailure();
    if (!reset.ok())
        return finish(1, FailureText(m_caption, reset.status), 0);
    report(SuccessText(m_caption), 100);

    const std::string check = tr("Check the current firmware version");
    report(UnderWayText(check), 0);
    // The controller restarts into its factory firmware before it answers again.
    pause(kFactoryResetRestart);
    const Reply query = attempts(buildQueryFirmware(), cmd::answerTo(cmd::kQueryFirmware),
                                 [&] { report(UnderWayText(check), 0); });
    if (portFailed(query))
        return endWithPortFailure();
    storeAnswer(query.payload);
    if (query.ok())
        return finish(2, SuccessText(check), 100);
    finish(1, FailureText(check, query.status), 0);
}

// ---- GPRS ----

void TSendThread::runGprs()
{
    const doc::SysSetupGprs gprs = doc::readSysSetupGprs(m_env.sysSetupIni);
    m_head.DataLen = gprs.DataLen;
    GprsSettings settings;
    settings.terminalId = platform::utf8ToAnsi(doc::readString(m_request.screen, "Gprs_id"));
    settings.chunkSize = doc::readInt(m_request.screen, "Gprs_Unitsize");
    settings.chunkPauseMs = doc::readInt(m_request.screen, "Gprs_Unittime");
    settings.timeoutMs = static_cast<int>(doc::readInt(m_request.screen, "Screen_ReadWaitTimeOut") * m_env.timeoutUnit.count());
    settings.checkAnswerCrc = checkAnswerCrc(m_env.sysSetupIni);
    m_link = std::make_unique<GprsLink>(settings, m_env.gateway);
    m_gprs = true;
    m_attempts = std::max(1, gprs.nErrReSendTimes);
    m_packageSleep = std::chrono::milliseconds(std::max(0, gprs.nPackageSleep));
    if (identify())
        dispatch();
}

bool TSendThread::identify()
{
    const std::string establishing = EstablishingText();
    const tagFrameHead jobHead = m_head;
    m_head.DeviceType = kBroadcastAddress;
    const Reply reply = attempts(buildPing(), cmd::answerTo(cmd::kPing), [&] { report(UnderWayText(establishing), 0); });
    if (!reply.ok() || reply.payload.size() != kPingAnswerLength || !(m_ping = decodePingAnswer(reply.payload))) {
        finish(1, FailureText(establishing, reply.status), 0);
        return false;
    }
    const PingAnswer& ping = *m_ping;
    if (ping.firmwareDate < kOldestSupportedFirmware) {
        m_observer->handOff([&] { withItem([](tagSendThread& item) { item.jobCode = cmd::kPing; }); });
        // An empty pop-up would leave the operator guessing why nothing was sent.
        finish(4, tr("The controller firmware is too old, please upgrade the firmware!"), 0);
        return false;
    }
    const int screenClass = doc::readInt(m_request.screen, "Screen_control") == 0x52 ? 1 : 0;
    const int controllerClass = ControllerClass(ping.controllerType);
    if (isConfigurationJob(m_request.jobCode, m_request.payload)) {
        if (controllerClass != screenClass) {
            finish(3, tr("Controller type inconsistencies, please re-select the controller model"), 0);
            return false;
        }
    } else {
        if (ping.resetFlag == 0) {
            finish(3, tr("Controller is currently in reset state, reset the parameters of the controller!"), 0);
            return false;
        }
        if (!readsScreenParameters(m_request.jobCode, m_request.payload)
            && (controllerClass != screenClass || ping.width != doc::readInt(m_request.screen, "Screen_Width")
                || ping.height != doc::readInt(m_request.screen, "Screen_Height")
                || colourCount(ping.colorCode) != doc::readInt(m_request.screen, "Screen_color"))) {
            finish(3, tr("Parameter inconsistency, reload the LED parameters!"), 0);
            return false;
        }
    }
    report(SuccessText(establishing), 0);
    m_head = jobHead;
    m_head.DeviceType = ping.controllerType;
    m_head.ProtocolVer = kNewLayoutProtocolVer;

    const Reply identity = attempts(buildReadIdentity(), cmd::answerTo(cmd::kReadIdentity), {});
    if (!identity.ok()) {
        finish(1, FailureText(establishing, identity.status), 0);
        return false;
    }
    storeAnswer(identity.payload);
    return true;
}

void TSendThread::gprsProgramSend()
{
    ProgramFiles built;
    if (!convertPrograms(built))
        return;

    const std::string screenName = doc::readString(m_request.screen, "Screen_name");
    const std::string beginText = formatText(tr("Begin sending %s of the program data"), screenName);
    const Reply begin = attempts(buildBeginProgramSending(), cmd::kGeneralAnswer, [&] { report(UnderWayText(beginText), 0); });
    if (!begin.ok())
        return finish(1, FailureText(beginText, begin.status), 0);
    report(SuccessText(beginText), 0);

    const Reply dirReply = attempts(buildReadDirectory(), cmd::answerTo(cmd::kReadDirectory),
                                    [&] { report(UnderWayText(m_caption), 0); });
    if (!dirReply.ok())
        return finish(1, FailureText(m_caption, dirReply.status), 0);
    const auto dirLength = decodeLengthAnswer(dirReply.payload, dirReply.head.ProtocolVer);
    if (!dirLength)
        return finish(1, FailureText(m_caption, kStatusShortAnswer), 0);
    Bytes listing;
    if (*dirLength != 0 && !readBlocks(cmd::kReadDirectoryBlock, *dirLength, listing, false))
        return;
    std::vector<tagReadDir> directory = parseDirectory(listing);
    const DeleteFilesPlan plan = buildDeleteFiles(directory, built.files);

    const Reply storage = attempts(buildQueryFreeStorage(), cmd::answerTo(cmd::kQueryFreeStorage),
                                   [&] { report(UnderWayText(m_caption), 0); });
    const auto freeBlocks = storage.ok() ? decodeFreeStorageAnswer(storage.payload, storage.head.ProtocolVer)
                                         : std::nullopt;
    if (!freeBlocks)
        return finish(1, tr("Failed to check the storage volume!"), 0);
    // Both storage checks come before the deletion: a send that cannot fit
    // must leave the programs the controller has.
    if (static_cast<std::int64_t>(*freeBlocks) + plan.freedBlocks < plan.neededBlocks
        || doc::readInt64(m_request.screen, "Screen_Reality_Memory") < plan.neededBlocks)
        return finish(1, tr("The available storage is not enough!"), 0);
    if (plan.count > 0) {
        const Reply deleted = attempts(plan.payload, cmd::kGeneralAnswer, [&] { report(UnderWayText(m_caption), 0); });
        if (!deleted.ok())
            return finish(1, FailureText(m_caption, deleted.status), 0);
    }

    if (!sendProgramFiles(built))
        return;

    const std::string endText = formatText(tr("Send %s of the program data"), screenName);
    const Reply end = attempts(buildEndProgramSending(), cmd::kGeneralAnswer, [&] { report(UnderWayText(endText), 100); });
    if (!end.ok())
        return finish(1, FailureText(endText, end.status), 0);
    finish(2, SuccessText(endText), 100);
}

// ---- Sender ----

Sender::Sender(SendEnvironment environment)
    : m_environment(std::move(environment))
{
}

Sender::~Sender()
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [&] { return m_running.empty(); });
    lock.unlock();
    reap();
}

void Sender::reap()
{
    std::vector<std::unique_ptr<TSendThread>> done;
    {
        std::lock_guard lock(m_mutex);
        done.swap(m_finished);
    }
    for (auto& job : done)
        job->join();
}

void Sender::jobEnded(TSendThread* job)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_running.begin(), m_running.end(), [&](const auto& p) { return p.get() == job; });
    if (it != m_running.end()) {
        m_finished.push_back(std::move(*it));
        m_running.erase(it);
    }
    m_ended.notify_all();
}

int Sender::runningJobs() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_running.size());
}

bool Sender::waitIdle(std::chrono::milliseconds timeout, const std::function<void()>& pump)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool idle = false;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            const auto slice = pump ? std::chrono::milliseconds(5) : timeout;
            idle = m_ended.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + slice),
                                      [&] { return m_running.empty(); });
        }
        if (idle || std::chrono::steady_clock::now() >= deadline)
            break;
        if (pump)
            pump();
    }
    reap();
    return idle;
}

bool Sender::StartSend(SendRequest request, std::vector<tagSendThread>& items)
{
    reap();
    const int screen = request.screenIndex;
    NullObserver nobody;
    SendObserver* observer = request.observer ? request.observer : &nobody;
    const bool quiet = request.quiet;
    auto job = std::make_unique<TSendThread>(*this, std::move(request), items);
    const SendRequest& r = job->request();

    // The item is read and written where the jobs write theirs.
    enum { Outside, Busy, Started } outcome = Outside;
    observer->handOff([&] {
        if (screen < 0 || static_cast<std::size_t>(screen) >= items.size())
            return;
        tagSendThread& item = items[screen];
        if (item.thread.load() != nullptr) {
            item.state = 0;
            observer->progress(screen, {0, tr("Is to the LED communication, please try again later!")});
            outcome = Busy;
            return;
        }
        item.requester = r.requester;
        item.screenIndex = screen;
        item.jobCode = r.jobCode;
        item.requesterKind = r.requesterKind;
        item.targetPath = r.targetPath;
        item.saveFlag = r.saveFlag;
        item.state = 0;
        item.thread = job.get();
        outcome = Started;
    });
    if (outcome != Started)
        return outcome == Outside;
    if (!quiet)
        observer->jobStarting(screen);

    TSendThread* raw = job.get();
    {
        std::lock_guard lock(m_mutex);
        m_running.push_back(std::move(job));
    }
    raw->start();
    return true;
}

} // namespace lv::protocol
