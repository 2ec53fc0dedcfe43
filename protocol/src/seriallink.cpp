#include "protocol/seriallink.h"

#include "protocol/stopwait.h"

#include "platform/serialdevice.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <cctype>
#include <regex>
#include <thread>

namespace lv::protocol {

namespace {

using Clock = std::chrono::steady_clock;
// A time-out under 5 ms gives up without reading: no controller answers that
// fast, and the setting has always meant "do not wait".
constexpr int kShortestWaitMs = 5;
// How long one wait for bytes may last before the port's state is looked at again.
constexpr std::chrono::milliseconds kReadSlice{100};
constexpr qint64 kReadChunk = 4096;
constexpr std::chrono::milliseconds kErrorPause{5};

} // namespace

int ComNumber(const std::string& comName)
{
    if (comName.size() < 4)
        return 0;
    std::string prefix = comName.substr(0, 3);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::toupper(c); });
    if (prefix != "COM")
        return 0;
    int number = 0;
    for (size_t i = 3; i < comName.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(comName[i])) || number > 100000)
            return 0;
        number = number * 10 + (comName[i] - '0');
    }
    return number;
}

SerialPortNames SerialPortNames::fromSettings(const std::filesystem::path& sysSetupIni)
{
    SerialPortNames names;
    for (int n = 1; n <= 255; ++n) {
        const std::string key = "COM" + std::to_string(n);
        if (const auto device = doc::readIniValue(sysSetupIni, "Ports", key.c_str()); device && !device->empty())
            names.setAlias(n, *device);
    }
    return names;
}

void SerialPortNames::setAlias(int comNumber, std::string device)
{
    std::erase_if(m_aliases, [&](const auto& alias) { return alias.first == comNumber; });
    m_aliases.emplace_back(comNumber, std::move(device));
}

void SerialPortNames::addAliases(const SerialPortNames& other)
{
    for (const auto& [n, device] : other.m_aliases)
        setAlias(n, device);
}

std::string SerialPortNames::deviceFor(const std::string& comName) const
{
    const int number = ComNumber(comName);
    if (number <= 0)
        return {};
    for (const auto& [n, device] : m_aliases)
        if (n == number)
            return device;
    return platform::serialDeviceOfCom(number);
}

std::string SerialPortNames::comNameFor(const std::string& device) const
{
    for (const auto& [n, aliasDevice] : m_aliases)
        if (aliasDevice == device)
            return "COM" + std::to_string(n);
    const int number = platform::comNumberOfSerialDevice(device);
    return number > 0 ? "COM" + std::to_string(number) : std::string();
}

std::vector<std::string> SerialPortNames::enumerate() const
{
    std::vector<int> numbers;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const std::string name = comNameFor(info.systemLocation().toStdString());
        if (const int n = ComNumber(name))
            numbers.push_back(n);
    }
    for (const auto& [n, device] : m_aliases)
        if (std::filesystem::exists(device))
            numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<std::string> names;
    for (int n : numbers)
        names.push_back("COM" + std::to_string(n));
    return names;
}

int AlternateBaudRate(int baudRate)
{
    return baudRate == 9600 ? 57600 : 9600;
}

namespace {

void applySettings(QSerialPort& port, int baudRate, const doc::SysSetupCom& com)
{
    if (baudRate == 9600 || baudRate == 57600 || baudRate == 115200)
        port.setBaudRate(baudRate);
    static constexpr QSerialPort::DataBits kDataBits[] = {QSerialPort::Data5, QSerialPort::Data6, QSerialPort::Data7,
                                                          QSerialPort::Data8};
    static constexpr QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                      QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                      QSerialPort::SpaceParity};
    static constexpr QSerialPort::StopBits kStopBits[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                          QSerialPort::TwoStop};
    // An index outside its table leaves the port's own setting.
    if (com.nComDataBits >= 0 && com.nComDataBits < 4)
        port.setDataBits(kDataBits[com.nComDataBits]);
    if (com.nComParity >= 0 && com.nComParity < 5)
        port.setParity(kParity[com.nComParity]);
    if (com.nComStopBits >= 0 && com.nComStopBits < 3)
        port.setStopBits(kStopBits[com.nComStopBits]);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (com.nInputSize > 0)
        port.setReadBufferSize(com.nInputSize);
}

enum class Written { All, Failed, OutOfTime };

// Writes the frame in chunks with the pause after each. The pauses and the
// writing count against the exchange's time, and a stop ends them at once: a
// hand-edited chunk of 1 byte with long pauses gives up at the time-out
// instead of writing for hours.
Written writeAll(QSerialPort& port, const Bytes& bytes, int chunkSize, int pauseMs, Clock::time_point deadline,
                 const std::stop_token& stop)
{
    // A chunk size below 1 writes the frame in one piece.
    const size_t chunk = chunkSize > 0 ? static_cast<size_t>(chunkSize) : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const size_t n = std::min(chunk, bytes.size() - at);
        if (port.write(reinterpret_cast<const char*>(bytes.data() + at), static_cast<qint64>(n)) != static_cast<qint64>(n))
            return Written::Failed;
        while (port.bytesToWrite() > 0) {
            if (stop.stop_requested() || Clock::now() >= deadline)
                return Written::OutOfTime;
            if (!port.waitForBytesWritten(static_cast<int>(kReadSlice.count())) && port.error() != QSerialPort::NoError
                && port.error() != QSerialPort::TimeoutError)
                return Written::Failed;
        }
        if (pauseMs > 0) {
            // After the last chunk the pause only holds back the reading of
            // an answer the port keeps meanwhile: it ends at the time-out,
            // and what came is read then.
            const bool last = at + n >= bytes.size();
            const auto pause = std::chrono::milliseconds(pauseMs);
            const auto left = deadline - Clock::now();
            if (!waitUnlessStopped(stop, std::min<Clock::duration>(pause, left)) || (pause > left && !last))
                return Written::OutOfTime;
        }
    }
    return Written::All;
}

} // namespace

SerialLink::SerialLink(SerialSettings settings, SerialPortNames names)
    : m_settings(std::move(settings))
    , m_names(std::move(names))
{
}

int SerialLink::exchangeFrames(const tagFrameHead& request, ByteView payload, tagFrameHead& answer,
                               Bytes& answerPayload)
{
    std::string upper = m_settings.portName;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper == "COM0")
        return kResultNoPort;
    try {
        const Bytes frame = PackFrame(request, payload);
        const std::string device = m_names.deviceFor(m_settings.portName);
        if (device.empty())
            return kResultPortFailed;
        QSerialPort port;
        port.setPortName(QString::fromStdString(device));
        if (!port.open(QIODevice::ReadWrite))
            return kResultPortFailed;
        applySettings(port, m_settings.baudRate, m_settings.com);
        port.clear(); // bytes left from before this request are not its answer
        // The time-out is the whole exchange's: the frame going out, with its
        // pauses, and the answer coming back.
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, m_settings.timeoutMs));
        switch (writeAll(port, frame, m_settings.com.nSendUnit, m_settings.com.nUnitSleepValue, deadline, m_stop)) {
        case Written::All: break;
        case Written::Failed: return kResultPortFailed;
        case Written::OutOfTime: return kResultNoAnswer;
        }

        // The answer may trickle in over a slow line or be buried in a
        // device's chatter: either way the wait ends at the time-out, by the
        // clock, not by a count of reads.
        AnswerCollector received;
        if (m_settings.timeoutMs >= kShortestWaitMs) {
            while (!received.complete() && !m_stop.stop_requested()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0)
                    break;
                const int wait = static_cast<int>(std::min(left, kReadSlice).count());
                if (port.bytesAvailable() == 0 && !port.waitForReadyRead(wait)) {
                    const auto error = port.error();
                    if (error == QSerialPort::ResourceError)
                        return kResultPortFailed; // the adapter was pulled out
                    if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                        // A port that fails at once instead of waiting must
                        // not make the wait a busy loop.
                        port.clearError();
                        std::this_thread::sleep_for(std::min(left, kErrorPause));
                    }
                    continue;
                }
                while (port.bytesAvailable() > 0 && !received.complete()) {
                    const QByteArray chunk = port.read(kReadChunk);
                    received.add(ByteView(reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                                          static_cast<std::size_t>(chunk.size())));
                }
            }
            // The time is up: what the port holds by now still counts.
            while (!m_stop.stop_requested() && !received.complete() && port.bytesAvailable() > 0) {
                const QByteArray chunk = port.read(kReadChunk);
                received.add(ByteView(reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                                      static_cast<std::size_t>(chunk.size())));
            }
        }
        port.close();
        if (received.nothingReceived())
            return kResultNoAnswer;
        return takeAnswer(received.bytes(), request, answer, answerPayload, m_settings.checkAnswerCrc);
    } catch (const std::exception&) {
        return kResultPortFailed;
    }
}

PortProbe ProbePorts(const SerialPortNames& names, const std::vector<std::string>& ports, std::chrono::milliseconds wait)
{
    static const QByteArray kProbe("\x01\x02\xFE\xFF", 4);
    PortProbe probe;
    for (const std::string& name : ports) {
        QSerialPort port;
        port.setPortName(QString::fromStdString(names.deviceFor(name)));
        bool usable = false;
        if (port.open(QIODevice::ReadWrite)) {
            port.setBaudRate(57600);
            port.setDataBits(QSerialPort::Data8);
            port.setParity(QSerialPort::NoParity);
            port.setStopBits(QSerialPort::OneStop);
            port.clear();
            if (port.write(kProbe) == kProbe.size() && port.waitForBytesWritten(1000)) {
                QByteArray back;
                const auto end = std::chrono::steady_clock::now() + wait;
                while (back.size() < 4096 && std::chrono::steady_clock::now() < end)
                    if (port.waitForReadyRead(10))
                        back += port.readAll();
                // A port that echoes what it was sent is a loop-back or a modem
                // in command mode, not a controller line.
                usable = back != kProbe;
            }
            port.close();
        }
        if (usable) {
            if (probe.usablePorts.empty())
                probe.defaultPort = name;
            probe.usablePorts.push_back(ComNumber(name));
        } else {
            probe.skippedPorts += name + ";";
        }
    }
    return probe;
}

} // namespace lv::protocol
