#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lv::doc {

// The access codes that guard the service commands (resetting, formatting,
// rewriting a controller's parameters) and the service dialogs. They are
// settings, in SysSetup.ini, section "AccessCodes", so that an installer can
// change them; what is stored is "sha256:" and the SHA-256 of
// "lumivarta-access-code:" followed by the code, so that reading the file
// does not give the codes away. A value without that prefix is taken as the
// code itself. The defaults are the codes operators have always used.
enum class AccessLevel {
    Service,    // key "Service": every guarded command and dialog
    Parameters, // key "Parameters": the screen parameters and firmware dialogs, resending parameters
    Factory,    // key "Factory": the firmware dialog with the copyright information
};

class AccessCodes {
public:
    static AccessCodes fromSettings(const std::filesystem::path& sysSetupIni);
    AccessCodes(); // the defaults

    bool matches(AccessLevel level, std::string_view typed) const;

    // The stored form of a code, for an installer writing SysSetup.ini.
    static std::string hashed(std::string_view code);

private:
    std::string m_stored[3];
};

} // namespace lv::doc
