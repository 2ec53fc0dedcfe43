/*
 * Prepares the firmware, factory-restore and font jobs for a screen's controller and reads its
 * answers. loadFirmwareFile reads a size-limited file and lets the protocol layer check it. It
 * maps each problem to a sentence and matches the image's controller class against the screen's;
 * the resulting FirmwareFile feeds buildFirmwareUpdateJob. firmwareFields and firmwareNotice turn
 * query answers into UTF-8 text. buildFontJob checks a font file against its declared type, number
 * and glyph size before wrapping it, and firmwareAccess decides from a typed code how these pages
 * open.
 */
#include "session/firmwarejobs.h"

#include "document/accesscodes.h"
#include "i18n/translate.h"
#include "platform/codepage.h"
#include "protocol/commands.h"
#include "protocol/transferfiles.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace lv::session {

namespace {

namespace fs = std::filesystem;

Job job(int jobCode, const char* caption, protocol::Bytes payload, std::uint8_t requesterKind = 255)
{
    // Every job built here asks for preparation texts. The requester kind is 255 unless a caller
    // passes another, as the firmware update does with 4.
    Job j;
    j.jobCode = jobCode;
    j.caption = tr(caption);
    j.payload = std::move(payload);
    j.requesterKind = requesterKind;
    j.preparationTexts = true;
    return j;
}

// The whole file, refused before reading when it is larger than limit.
Result<protocol::Bytes> readLimited(const fs::path& path, std::size_t limit)
{
    std::error_code error;
    const std::string shown = path.string();
    // The type and size are checked before any byte is read, so a directory, a missing path or an
    // oversized file is never loaded.
    if (!fs::is_regular_file(path, error))
        return fail(formatText(tr("%1 is not a file that can be read."), {shown}));
    const auto size = fs::file_size(path, error);
    if (error)
        return fail(formatText(tr("%1 cannot be read: %2"), {shown, error.message()}));
    if (size > limit)
        return fail(formatText(tr("%1 is too large (%2 bytes; at most %3)."),
                               {shown, std::to_string(size), std::to_string(limit)}));
    std::ifstream in(path, std::ios::binary);
    protocol::Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A stream that stopped for any reason other than reaching the end counts as a read failure.
    if (!in && !in.eof())
        return fail(formatText(tr("%1 cannot be read."), {shown}));
    return data;
}

std::string fieldText(const std::string& raw)
{
    // Text from the controller or the file: up to a zero byte, in the ANSI code page.
    return platform::ansiToUtf8(raw.substr(0, raw.find('\0')));
}

} // namespace

FirmwareAccess firmwareAccess(const Workspace& workspace, std::string_view typed)
{
    const doc::AccessCodes codes = doc::AccessCodes::fromSettings(workspace.folder().sysSetupIni());
    // Service and Parameters are tested before Factory, so a code that matches both gets Normal;
    // the Factory code alone gives WithNotice.
    if (codes.matches(doc::AccessLevel::Service, typed) || codes.matches(doc::AccessLevel::Parameters, typed))
        return FirmwareAccess::Normal;
    if (codes.matches(doc::AccessLevel::Factory, typed))
        return FirmwareAccess::WithNotice;
    return FirmwareAccess::Refused;
}

std::string controllerClassName(int controllerClass)
{
    // Only class 1 gets the first model name; every other value gets the second.
    return controllerClass == 1 ? "KV-W2" : "KV-W1";
}

Result<FirmwareFile> loadFirmwareFile(const Workspace& workspace, int screen, const fs::path& path)
{
    const doc::Project& project = workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return fail(tr("Select a screen first."));
    // Four marker bytes may come off the front.
    Result<protocol::Bytes> data = readLimited(path, protocol::kFirmwareMaximumLength + protocol::kFirmwareMarker.size());
    if (!data)
        return fail(data.error());
    // The check yields a problem code, the type byte it read and the parsed image. Only None
    // continues past the switch.
    const protocol::FirmwareFileCheck check = protocol::readFirmwareFile(*data);
    const std::string shown = path.filename().string();
    using P = protocol::FirmwareFileProblem;
    switch (check.problem) {
    case P::None: break;
    case P::TooShort:
        return fail(formatText(tr("%1 is too short for a firmware file (%2 bytes; at least %3)."),
                               {shown, std::to_string(data->size()), std::to_string(protocol::kFirmwareMinimumLength)}));
    case P::TooLarge:
        return fail(formatText(tr("%1 is too large for a firmware file."), {shown}));
    case P::BadCrc:
        return fail(tr("Detected a controller error check program file, please re-transferred!"));
    case P::ScreenParameterType:
        return fail(formatText(tr("%1 is not a firmware file: its first byte makes it a screen parameter file (C000)."),
                               {shown}));
    case P::ScanType:
        return fail(formatText(tr("%1 is not a firmware file: its first byte makes it a scan file (S000)."), {shown}));
    case P::NotFirmwareType:
        return fail(formatText(tr("%1 is not a firmware file: its type byte is %2, a firmware file has 4."),
                               {shown, std::to_string(check.typeByte)}));
    }
    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    // Screen_control 82 gives class 1 and any other value gives class 0; the image's class must be
    // equal to it.
    const int screenClass = doc::readInt(record, "Screen_control") == 82 ? 1 : 0;
    if (check.image.controllerClass != screenClass)
        return fail(formatText(tr("%1 is firmware for %2 controllers; this screen has a %3 controller."),
                               {shown, controllerClassName(check.image.controllerClass),
                                controllerClassName(screenClass)}));
    FirmwareFile file;
    file.image = check.image;
    file.model = controllerClassName(check.image.controllerClass);
    file.version = protocol::firmwareVersionText(check.image.version);
    // The build time is cut at its first zero byte and converted from the ANSI code page, like the
    // fields of a controller answer.
    file.time = fieldText(check.image.buildTime);
    return file;
}

Job buildFirmwareUpdateJob(const FirmwareFile& file)
{
    // The image bytes go out as a file transfer with requester kind 4.
    return job(protocol::job::kFileTransfer, N_("Update the firmware"), file.image.bytes, 4);
}

Job buildFirmwareQueryJob()
{
    return job(protocol::cmd::kQueryFirmware, N_("Check the current firmware"), protocol::buildQueryFirmware());
}

Job buildFactoryRestoreJob()
{
    return job(protocol::job::kFactoryReset, N_("Restore the Factory settings"), protocol::buildFactoryReset());
}

Job buildFirmwareNoticeJob()
{
    return job(protocol::cmd::kReadFirmwareNotice, N_("Copyright information"), protocol::buildReadFirmwareNotice());
}

const char* factoryRestoreQuestion()
{
    return N_("Restoring the factory firmware replaces the controller's firmware and deletes its parameters and "
              "programs, continue?");
}

FirmwareFields firmwareFields(const protocol::Bytes& answer)
{
    const protocol::FirmwareAnswer a = protocol::decodeFirmwareAnswer(answer);
    const std::string unknown = tr("Unknown");
    FirmwareFields f;
    f.fileName = a.fileName ? fieldText(*a.fileName) : unknown;
    // A field missing from the answer reads "Unknown" in the user's language. The version is used
    // as decoded, without being cut at a zero byte or converted.
    f.version = a.version ? *a.version : unknown;
    // Both pages want the whole field (bytes 17-35): a shorter answer is
    // never read past its end.
    f.time = a.buildTime ? fieldText(*a.buildTime) : unknown;
    return f;
}

Result<std::string> firmwareNotice(const protocol::Bytes& answer)
{
    const auto notice = protocol::decodeFirmwareNotice(answer);
    // An answer without a notice is a failure, not an empty text.
    if (!notice)
        return fail(tr("The controller's answer holds no notice."));
    return platform::ansiToUtf8(*notice);
}

Result<Job> buildFontJob(const FontDownload& font)
{
    Result<protocol::Bytes> data = readLimited(font.file, protocol::kFontFileMaximumLength);
    if (!data)
        return fail(data.error());
    // The type is converted to the ANSI code page before the check, so the check and the built
    // file use the same bytes.
    const std::string type = platform::utf8ToAnsi(font.type);
    const std::string shown = font.file.filename().string();
    using P = protocol::FontFileProblem;
    // The file size and the declared type, number, width and height are checked together. Each
    // problem maps to one sentence, and only None goes on to build the file.
    switch (protocol::checkFontFile(data->size(), type, font.number, font.width, font.height)) {
    case P::None: break;
    case P::Empty:
        return fail(formatText(tr("%1 holds no whole character of %2 x %3 pixels."),
                               {shown, std::to_string(font.width), std::to_string(font.height)}));
    case P::TooLarge:
        return fail(formatText(tr("%1 is too large for a font file."), {shown}));
    case P::BadType:
        return fail(tr("The font type must be E or O."));
    case P::BadNumber:
        return fail(formatText(tr("The font number must be from 0 to %1."), {std::to_string(protocol::kMaxFontNumber)}));
    case P::BadWidth:
    case P::BadHeight:
        return fail(formatText(tr("The font width and height must be from 1 to %1 pixels."),
                               {std::to_string(protocol::kMaxFontSide)}));
    case P::SizeMismatch:
        return fail(formatText(tr("%1 (%2 bytes) is not a whole number of %3 x %4 characters of %5 bytes each: check "
                                  "the font width and height."),
                               {shown, std::to_string(data->size()), std::to_string(font.width),
                                std::to_string(font.height),
                                std::to_string(protocol::fontGlyphBytes(font.width, font.height))}));
    }
    // The raw glyph data is wrapped with the converted type, number and size into the file that is
    // sent.
    protocol::Bytes file = protocol::buildFontFile(*data, type, font.number, font.width, font.height);
    // The font is downloaded as a font, whatever older versions called it.
    return job(protocol::job::kFontFile, N_("Download the font"), std::move(file));
}

} // namespace lv::session
