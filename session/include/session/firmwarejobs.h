#pragma once

// Firmware maintenance and font downloads: reading and checking the files an
// operator chooses (refused with a message naming what is wrong, before
// anything is sent), the jobs that send them, and the firmware and notice
// answers as the operator sees them.

#include "session/sendservice.h"
#include "session/workspace.h"

#include "platform/result.h"
#include "protocol/firmwarefile.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace lv::session {

// How the typed code opens the firmware maintenance: the service and
// parameters codes open it, the factory code opens it with the controller's
// notice ("Copyright information") as well.
enum class FirmwareAccess { Refused, Normal, WithNotice };
FirmwareAccess firmwareAccess(const Workspace& workspace, std::string_view typed);

// The model names of the two controller classes ("KV-W1", "KV-W2").
std::string controllerClassName(int controllerClass);

// A checked firmware file, ready to send, with what the firmware page shows.
struct FirmwareFile {
    protocol::FirmwareImage image;
    std::string model;   // the class's model name
    std::string version; // "V01020000..."
    std::string time;    // the build time, as text
};
// Reads and checks a ".REL" file for the screen: its size, CRC and type, and
// that it is for the screen's controller class.
Result<FirmwareFile> loadFirmwareFile(const Workspace& workspace, int screen, const std::filesystem::path& path);

// The jobs of the firmware maintenance.
Job buildFirmwareUpdateJob(const FirmwareFile& file);   // sent, then activated
Job buildFirmwareQueryJob();                            // "Check the current firmware"
Job buildFactoryRestoreJob();                           // needs factoryRestoreQuestion() answered yes
Job buildFirmwareNoticeJob();                           // "Copyright information"
const char* factoryRestoreQuestion();                   // English message identifier

// The three firmware fields of a query answer (plain, or after a factory
// reset); "Unknown" (translated) for a field the answer is too short for.
struct FirmwareFields {
    std::string fileName, version, time;
};
FirmwareFields firmwareFields(const protocol::Bytes& answer);

// The text of the controller's notice, or the message that the answer is too short.
Result<std::string> firmwareNotice(const protocol::Bytes& answer);

// ---- Fonts ----

struct FontDownload {
    std::filesystem::path file;
    std::string type = "O";  // "E" or "O"
    int number = 0;          // 0-2
    int width = 16;          // 1-255
    int height = 16;         // 1-255
};
// Reads and checks the font file and builds its download job.
Result<Job> buildFontJob(const FontDownload& font);

} // namespace lv::session
