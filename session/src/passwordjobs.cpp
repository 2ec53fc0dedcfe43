/*
 * Checks and prepares the password operations for a screen's controller: who may use them, the
 * rules for a new password, and the jobs that set or remove the controller password. Each job
 * first passes passwordFunctionAvailable. It then scrambles passwords, after conversion to the
 * ANSI code page, with the key from passwordScrambleKey, and carries the password state to store
 * once the job succeeds. HandlePasswordStatus turns controller status codes into a prompt, while
 * switchToNormalMode and enterPassword write the state straight into the project.
 */
#include "session/passwordjobs.h"

#include "document/accesscodes.h"
#include "document/operations.h"
#include "document/settings.h"
#include "i18n/translate.h"
#include "platform/codepage.h"
#include "protocol/commands.h"

#include <QString>

#include <cctype>
#include <cstdlib>

namespace lv::session {

namespace {

// Only spaces are stripped, not tabs or newlines; an all-space text gives an empty view.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Characters, not bytes: the controller keeps six of them.
int characters(std::string_view text)
{
    // The length is the QString length of the UTF-8 text, so a two-byte letter counts once.
    return static_cast<int>(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).size());
}

// The first %d of the translated text is replaced by kPasswordLength; a translation without %d is
// used as it stands.
Status lengthMessage()
{
    const std::string text = tr("Password must be %d digits");
    const auto at = text.find("%d");
    if (at == std::string::npos)
        return fail(text);
    return fail(text.substr(0, at) + std::to_string(kPasswordLength) + text.substr(at + 2));
}

// A key failure returns before any scrambling.
Result<protocol::PasswordBytes> scrambled(const Workspace& workspace, std::string_view password)
{
    Result<protocol::PasswordBytes> key = passwordScrambleKey(workspace);
    if (!key)
        return key;
    return protocol::ScramblePasswordAnsi(platform::utf8ToAnsi(password), *key);
}

// Null for any index outside the project's screens.
const doc::Json* screenRecord(const Workspace& workspace, int screen)
{
    const doc::Project& project = workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return nullptr;
    return &project.screens()[static_cast<size_t>(screen)];
}

} // namespace

// Service and Parameters codes are checked before Factory, so a text that matches both kinds gets
// StoredOldPassword; anything that matches none is Refused.
PasswordAccess passwordAccess(const Workspace& workspace, std::string_view typed)
{
    const doc::AccessCodes codes = doc::AccessCodes::fromSettings(workspace.folder().sysSetupIni());
    if (codes.matches(doc::AccessLevel::Service, typed) || codes.matches(doc::AccessLevel::Parameters, typed))
        return PasswordAccess::StoredOldPassword;
    if (codes.matches(doc::AccessLevel::Factory, typed))
        return PasswordAccess::TypedOldPassword;
    return PasswordAccess::Refused;
}

Status passwordFunctionAvailable(const Workspace& workspace, int screen)
{
    const doc::Json* record = screenRecord(workspace, screen);
    if (!record)
        return fail(tr("Select a screen first."));
    // Screens whose Screen_control is below 64 are refused.
    if (doc::readInt(*record, "Screen_control") < 64)
        return fail(tr("Set control card password unit can only be applied after the fourth version of the control "
                       "card."));
    return {};
}

Result<protocol::PasswordBytes> passwordScrambleKey(const Workspace& workspace)
{
    // A missing or empty ScrambleKey falls back to protocol::kPasswordKey. Any other value must be
    // exactly twelve characters, read two at a time as hex bytes.
    const auto value = doc::readIniValue(workspace.folder().sysSetupIni(), "Password", "ScrambleKey");
    if (!value || value->empty())
        return protocol::kPasswordKey;
    protocol::PasswordBytes key{};
    const std::string& text = *value;
    bool ok = text.size() == 12;
    for (std::size_t i = 0; ok && i < key.size(); ++i) {
        const std::string pair = text.substr(i * 2, 2);
        char* end = nullptr;
        const unsigned long b = std::strtoul(pair.c_str(), &end, 16);
        // strtoul would skip a leading space or sign, so the end pointer must sit two past the
        // start and the first character must itself be a hex digit; "1f" gives 31, while " f" or
        // "g1" fails.
        ok = end == pair.c_str() + 2 && std::isxdigit(static_cast<unsigned char>(pair[0]));
        key[i] = static_cast<std::uint8_t>(b);
    }
    // One bad pair fails the whole key rather than leaving part of it in use.
    if (!ok)
        return fail(tr("SysSetup.ini: [Password] ScrambleKey must be twelve hexadecimal digits; no password was "
                       "sent."));
    return key;
}

Status checkNewPassword(std::string_view newPassword, std::string_view confirmation)
{
    // Both entries are compared after trimming spaces, so a stray trailing space on one of them is
    // not a mismatch.
    const std::string_view n = trimmed(newPassword);
    if (n.empty())
        return fail(tr("Set a new password can not be empty!"));
    if (characters(n) != kPasswordLength)
        return lengthMessage();
    if (n != trimmed(confirmation))
        return fail(tr("Enter the new password twice inconsistent, re-enter new password"));
    return {};
}

// Availability and the new password are checked before any scrambling, so either failure returns
// its own message.
Result<Job> buildSetPasswordJob(Workspace& workspace, int screen, std::string_view oldPassword,
                                std::string_view newPassword, std::string_view confirmation)
{
    if (Status available = passwordFunctionAvailable(workspace, screen); !available)
        return fail(available.error());
    if (Status checked = checkNewPassword(newPassword, confirmation); !checked)
        return fail(checked.error());
    // Both passwords are scrambled with the same key, which is read afresh from the settings on
    // each call.
    const auto oldBytes = scrambled(workspace, oldPassword);
    const auto newBytes = scrambled(workspace, newPassword);
    if (!oldBytes)
        return fail(oldBytes.error());
    Job job;
    job.jobCode = protocol::cmd::kSetPassword;
    job.caption = tr("Set password");
    job.preparationTexts = true;
    job.payload = protocol::buildSetPasswordScrambled(*oldBytes, *newBytes);
    // The very text that was sent becomes the stored password.
    job.passwordOnSuccess = doc::PasswordState{2, std::string(newPassword), std::string(newPassword)};
    return job;
}

Result<Job> buildRemovePasswordJob(Workspace& workspace, int screen)
{
    if (Status available = passwordFunctionAvailable(workspace, screen); !available)
        return fail(available.error());
    // screenRecord cannot be null here because passwordFunctionAvailable has already found the
    // screen; the stored Screen_PA1 text is scrambled as the old password.
    const auto bytes = scrambled(workspace, doc::readString(*screenRecord(workspace, screen), "Screen_PA1"));
    if (!bytes)
        return fail(bytes.error());
    Job job;
    job.jobCode = protocol::cmd::kRemovePassword;
    job.caption = tr("Delete password");
    job.preparationTexts = true;
    job.payload = protocol::buildRemovePasswordScrambled(*bytes);
    // After removal the stored state is the same one that switchToNormalMode writes.
    job.passwordOnSuccess = doc::PasswordState{1, {}, {}};
    return job;
}

// Status codes 22, 23 and 20 map to a prompt with its message; any other code gives a
// default-constructed action.
PasswordStatusAction HandlePasswordStatus(int status)
{
    switch (status) {
    case 22:
        return {PasswordStatusAction::OfferNormalMode,
                tr("The controller does not set a password, the controller switches to communicate with the normal "
                   "mode?")};
    case 23:
        return {PasswordStatusAction::AskPassword,
                tr("Controller has been set over the password, please use the encryption mode communication, and "
                   "the need for a password.")};
    case 20:
        return {PasswordStatusAction::AskPassword,
                tr("The password system password is inconsistent with the controller, modify the system password "
                   "and then try to communicate!")};
    default:
        return {};
    }
}

Status switchToNormalMode(Workspace& workspace, int screen)
{
    return doc::setPasswordState(workspace.project(), screen, {1, {}, {}});
}

Status enterPassword(Workspace& workspace, int screen, std::string_view password)
{
    // The length is checked on the trimmed text, but the untrimmed password is what gets stored.
    if (characters(trimmed(password)) != kPasswordLength)
        return lengthMessage();
    return doc::setPasswordState(workspace.project(), screen, {2, std::string(password), std::string(password)});
}

} // namespace lv::session
