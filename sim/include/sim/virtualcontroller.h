#pragma once

#include "protocol/bytes.h"
#include "protocol/frame.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace lv::sim {

using protocol::ByteView;
using protocol::Bytes;

// Status bytes this controller puts in its answers. 0 is success; 20, 22
// and 23 are the password statuses the program reacts to; the others are
// ours, small numbers the program shows as "Error:n".
namespace status {
inline constexpr std::uint8_t kOk = 0;
inline constexpr std::uint8_t kUnknownCommand = 1;
inline constexpr std::uint8_t kMalformed = 2;      // length fields and payload size disagree
inline constexpr std::uint8_t kOutOfOrder = 3;     // a block without its begin, or not the next one
inline constexpr std::uint8_t kStorageFull = 4;
inline constexpr std::uint8_t kNoSuchFile = 5;
inline constexpr std::uint8_t kBadFile = 6;        // a received file whose CRC does not match
inline constexpr std::uint8_t kWrongController = 7;// firmware for the other controller class
inline constexpr std::uint8_t kPasswordMismatch = 20;
inline constexpr std::uint8_t kNoPassword = 22;
inline constexpr std::uint8_t kPasswordSet = 23;
} // namespace status

// Which data-answer layout the controller answers in, and what it puts in
// byte 11 of its answer header. A controller reports its own layout there,
// whatever the request asked in; the echo is for trying a sender against one
// that mirrors the request.
enum class Layout {
    Echo,  // byte 11 of the request, layout 4 when that is 4
    Old,   // always 0: a controller that predates the newer layout
    New,   // always 4: a current controller
};

// The link the controller sits on. A serial controller echoes write-block
// requests; one behind a GPRS modem gives the general answer.
enum class LinkKind { Serial, Gprs };

struct ControllerConfig {
    int address = 1;
    int modelCode = 0x51;          // 0x51 KV-W1, 0x52 KV-W2
    int width = 128;
    int height = 32;
    int colorCode = 1;             // 1 one colour, 3 two, 7 three
    std::array<std::uint8_t, 3> firmwareDate{12, 5, 20}; // year - 2000, month, day
    int resetState = 1;            // ping byte 18: 0 while in the reset state
    std::array<std::uint8_t, 8> identity{0x4B, 0x56, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
    std::uint32_t storageBlocks = 2048; // 4096-byte blocks: 8 MiB
    Layout layout = Layout::New;
    LinkKind link = LinkKind::Serial;
    std::string password{};        // empty: no password
    // With a password set, refuse everything but identification and the
    // password commands (status 23) until a set-password with the right
    // old password has been seen.
    bool strictPassword = false;
    std::array<std::uint8_t, 8> firmwareVersion{1, 2, 0, 0, 0, 0, 0, 7};
    std::string firmwareTime = "2012-05-20 10:30:00";
    std::string notice = "Lumivarta kvsim virtual KV controller";
    // Received files are also written here and read back at start.
    std::filesystem::path storageDir{};
};

// A virtual KV controller: takes request frames and returns their answers,
// keeping what a controller keeps (files, settings, password) between them.
// Pure bytes in and out, no I/O beyond the optional storage folder, so that
// the links, the tests and the fuzzer can all drive it.
class VirtualController {
public:
    explicit VirtualController(ControllerConfig config = {});

    // The answer frame to everything received for one request (noise before
    // and after the frame allowed). nullopt when a controller stays silent:
    // not a frame, a broken CRC, or a frame for another address.
    std::optional<Bytes> answer(ByteView receivedBytes);

    // The answer payload to one request payload, without the frame.
    Bytes answerPayload(ByteView request, int protocolVer);

    struct File {
        Bytes data;
        std::uint8_t type = 0;
    };
    struct State {
        std::map<std::string, File> files;
        bool receivingPrograms = false;
        bool powerOn = true;
        int brightnessMode = 1;       // 1 manual, 2 by time
        std::array<std::uint8_t, 48> brightness = [] {
            std::array<std::uint8_t, 48> full;
            full.fill(15);
            return full;
        }();
        Bytes timer;                  // groups of four BCD bytes
        bool timerEnabled = false;
        std::string lockedProgram;
        std::string password;
        bool unlocked = false;
        std::chrono::seconds clockOffset{0}; // controller clock minus host clock
        int scanTime = 0;
        Bytes networkParameters;
        Bytes dynamicData;
        int resets = 0;
        std::string firmwareFile = "F000"; // the firmware running: factory or an activated file
    };
    const State& state() const { return m_state; }
    // A password given at the controller itself (or by another computer):
    // from the next request on it answers as a controller with that password.
    void setPasswordFromElsewhere(const std::string& password)
    {
        m_state.password = password;
        m_state.unlocked = false;
    }
    // The configuration as it stands: a received screen parameter file
    // changes the address, geometry and colours, a factory reset the reset state.
    const ControllerConfig& config() const { return m_config; }
    std::uint32_t freeBlocks() const;

    // The program the screen plays: the locked one, else the first program
    // file in name order; empty when it holds none.
    std::string shownProgram() const;

    // What happened, one line each, for the console.
    std::function<void(const std::string&)> onEvent;
    // After a file was stored or removed.
    std::function<void()> onStorageChanged;
    // After a power, timer or brightness command changed when and how bright
    // the screen is lit.
    std::function<void()> onDisplayChanged;

private:
    struct Upload {
        std::string name;
        std::uint8_t type = 0;
        std::uint32_t length = 0;
        std::uint32_t nextBlock = 0;
        Bytes data;
        bool complete = false;
        std::uint8_t stored = 0; // the status the last block got
    };
    struct Reading {
        Bytes data;
        std::uint16_t nextBlock = 0;
    };

    Bytes general(std::uint16_t command, std::uint8_t st) const;
    Bytes data(std::uint16_t command, std::uint8_t st, ByteView fields, int protocolVer) const;

    std::uint8_t beginWrite(const std::string& name, std::uint8_t type, std::uint32_t length);
    std::uint8_t writeBlock(bool last, std::uint32_t index, std::optional<std::uint32_t> offset, ByteView chunk);
    std::uint8_t store(Upload& upload);
    Bytes readBlock(std::uint16_t command, Reading& reading, ByteView request, int protocolVer);
    Bytes parameterFile() const;
    Bytes readBackParameters(int protocolVer) const;
    std::pair<std::uint8_t, std::uint8_t> scanMode() const;
    std::uint8_t activateFirmware(const std::string& name);
    std::uint8_t setPassword(ByteView request);
    std::uint8_t removePassword(ByteView request);
    Bytes ping() const;
    Bytes firmwareAnswer() const;
    void event(const std::string& text) const;
    void loadStorage();
    // A power, timer, cancel or brightness command into the state; `received`
    // when it came over the link (then it is kept in the storage folder).
    std::uint8_t displayCommand(ByteView payload, bool received);
    void saveDisplayCommands() const;
    void loadDisplayCommands();
    void saveFile(const std::string& name) const;
    // By value: callers pass the key of the entry it erases.
    void removeFile(std::string name);

    ControllerConfig m_config;
    State m_state;
    std::optional<Upload> m_upload;
    std::map<std::string, Bytes> m_displayCommands; // "power", "timer", "brightness": the last one taken
    Reading m_fileRead;
    Reading m_directoryRead;
    std::array<std::uint8_t, 8> m_firmwareVersion{};
    std::string m_firmwareTime;
};

} // namespace lv::sim
