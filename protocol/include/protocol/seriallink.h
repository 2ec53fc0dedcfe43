#pragma once

#include "protocol/exchange.h"

#include "document/settings.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace lv::protocol {

// Serial ports keep the "COM" + n names that screen records store. On Windows
// they are the system's names. Elsewhere a device has a fixed COM number:
//   /dev/ttyS<n>   -> COM<n+1>    (n 0..31)
//   /dev/ttyUSB<n> -> COM<n+33>   (n 0..31)
//   /dev/ttyACM<n> -> COM<n+65>   (n 0..31)
// and SysSetup.ini, section "Ports", keys "COM1" ... "COM255", can name any
// device for a COM number (a pty, a Bluetooth port), which wins over the map.
class SerialPortNames {
public:
    // Reads the aliases of section "Ports".
    static SerialPortNames fromSettings(const std::filesystem::path& sysSetupIni);

    void setAlias(int comNumber, std::string device);
    // Every alias of other, each replacing one this map has for its number.
    void addAliases(const SerialPortNames& other);

    // The device to open for "COMn" (case-insensitive); empty when the name
    // is not a COM name or no device is known for it.
    std::string deviceFor(const std::string& comName) const;
    // "COMn" for a device path, or empty when the map has no number for it.
    std::string comNameFor(const std::string& device) const;

    // The COM names of the ports this computer has, sorted by number.
    std::vector<std::string> enumerate() const;

private:
    std::vector<std::pair<int, std::string>> m_aliases;
};

// The number in a "COMn" name, 0 when it is not one.
int ComNumber(const std::string& comName);

// Serial settings of one job: the "Com" section plus the screen's speed and time-out.
struct SerialSettings {
    std::string portName;      // "COM3"
    int baudRate = 57600;      // 9600, 57600 and 115200 are applied; others leave the port's default
    doc::SysSetupCom com;
    int timeoutMs = 5000;
    // Refuse answers whose CRC does not match (SysSetup.ini [Com] CheckAnswerCrc).
    bool checkAnswerCrc = true;
};

// The serial link: opens the port for each exchange and closes it afterwards.
class SerialLink : public Exchange {
public:
    SerialLink(SerialSettings settings, SerialPortNames names);

    const SerialSettings& settings() const { return m_settings; }
    void setBaudRate(int baudRate) { m_settings.baudRate = baudRate; }

protected:
    int exchangeFrames(const tagFrameHead& request, ByteView payload, tagFrameHead& answer,
                       Bytes& answerPayload) override;

private:
    SerialSettings m_settings;
    SerialPortNames m_names;
};

// The baud rate the screen parameter file is retried at.
int AlternateBaudRate(int baudRate);

// The ports worth sending to: each enumerated port is opened at 57600 8N1 and
// sent 01 02 FE FF; a port that does not echo exactly that is usable.
struct PortProbe {
    std::string defaultPort = "COM0";   // the first usable port
    std::vector<int> usablePorts;       // their numbers
    std::string skippedPorts;           // "COM5;COM9;"
};
PortProbe ProbePorts(const SerialPortNames& names, const std::vector<std::string>& ports,
                     std::chrono::milliseconds wait = std::chrono::milliseconds(100));

} // namespace lv::protocol
