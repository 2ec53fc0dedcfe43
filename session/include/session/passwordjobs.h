#pragma once

// The controller's communication password: setting and removing it, what a
// password status in a controller's answer means for the operator, and what
// the program then keeps. What the operator types stays with the caller
// until the controller has taken it: the screen record changes only when a
// password job succeeded (the send service stores it then), when the
// operator switches a screen back to normal mode, or when they give the
// password the controller already has. Passwords are never shown or logged.

#include "session/sendservice.h"
#include "session/workspace.h"

#include "platform/result.h"
#include "protocol/frame.h"

#include <string>
#include <string_view>

namespace lv::session {

inline constexpr int kPasswordLength = 6;

// Who may open the password function with the typed code: the service codes
// fill the old password from the screen record, the factory code leaves it
// to the operator.
enum class PasswordAccess { Refused, StoredOldPassword, TypedOldPassword };
PasswordAccess passwordAccess(const Workspace& workspace, std::string_view typed);

// Controllers before the fourth version have no password function: the
// message to show for such a screen, or success.
Status passwordFunctionAvailable(const Workspace& workspace, int screen);

// The key both sides scramble passwords with: SysSetup.ini, section
// "Password", key "ScrambleKey", twelve hexadecimal digits; the key the
// controllers have always had when it is not set. A value that is not a key
// is refused with a message rather than replaced: a wrong key locks the
// controller out.
Result<protocol::PasswordBytes> passwordScrambleKey(const Workspace& workspace);

// The checks of "Set password" on the new password and its confirmation,
// each compared with its blanks at the ends removed. The texts themselves are
// sent as they are.
Status checkNewPassword(std::string_view newPassword, std::string_view confirmation);

// The job that sets newPassword on the controller, which must have oldPassword
// (both sent as typed). On success the service stores newPassword as the
// screen's password and the screen in encryption mode.
Result<Job> buildSetPasswordJob(Workspace& workspace, int screen, std::string_view oldPassword,
                                std::string_view newPassword, std::string_view confirmation);
// The job that removes the stored password from the controller; on success
// the screen is in normal mode with no password kept.
Result<Job> buildRemovePasswordJob(Workspace& workspace, int screen);

// What a job's status means for the password (20, 22 and 23; nothing for the
// others): the message (translated) and what the operator can do about it.
struct PasswordStatusAction {
    enum Kind {
        None,
        OfferNormalMode, // 22: OK switches the screen back to normal mode (switchToNormalMode)
        AskPassword,     // 20, 23: ask for the controller's password (enterPassword)
    };
    Kind kind = None;
    std::string message;
};
PasswordStatusAction HandlePasswordStatus(int status);

// OK on status 22: normal mode, no password kept.
Status switchToNormalMode(Workspace& workspace, int screen);
// The "Enter the password" dialog's "Setup": the controller's password as the
// operator knows it, kept for the later password commands. Refused (with the
// length message) when it is not six characters without its end blanks.
Status enterPassword(Workspace& workspace, int screen, std::string_view password);

} // namespace lv::session
