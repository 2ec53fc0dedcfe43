// settings access-code set Service|Parameters|Factory: an installer's own
// access code, stored hashed in SysSetup.ini. The one command that writes
// that file, and only that key: every other key and comment stays.
#include "commands.h"

#include "document/accesscodes.h"
#include "document/settings.h"
#include "i18n/translate.h"

namespace lv::cli {

ExitCode settingsCommand(Context& c)
{
    const std::vector<std::string>& w = c.options.words;
    if (w.size() != 4 || w[1] != "access-code" || w[2] != "set"
        || (w[3] != "Service" && w[3] != "Parameters" && w[3] != "Factory")) {
        c.console.error(tr("usage: settings access-code set Service|Parameters|Factory"));
        return ExitUsage;
    }
    session::Workspace workspace;
    // Only SysSetup.ini is written, and never a document: no lock is needed.
    if (const ExitCode opened = openWorkspace(c, workspace, false, false); opened != ExitOk)
        return opened;
    const std::optional<std::string> code = secretLine(formatText(tr("New %1 access code"), {w[3]}));
    if (!code) {
        c.console.error(tr("No access code was given; nothing was changed."));
        return ExitRefused;
    }
    // A code with blanks at its ends could never be typed back reliably.
    if (code->empty() || code->front() == ' ' || code->back() == ' ' || code->size() > 255) {
        c.console.error(tr("An access code is 1 to 255 characters without blanks at its ends; nothing was changed."));
        return ExitRefused;
    }
    const std::filesystem::path ini = workspace.folder().sysSetupIni();
    if (const std::string error = doc::writeAccessCode(ini, w[3].c_str(), doc::AccessCodes::hashed(*code));
        !error.empty()) {
        c.console.error(error);
        return ExitFailure;
    }
    c.console.info(formatText(tr("The %1 access code is stored (hashed) in %2, section [AccessCodes]."),
                              {w[3], ini.string()}));
    return ExitOk;
}

} // namespace lv::cli
