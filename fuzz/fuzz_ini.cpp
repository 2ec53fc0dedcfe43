// Setup.ini and SysSetup.ini are edited by hand: any bytes must read as
// settings (with defaults where they make no sense) and survive a rewrite, or,
// when they cannot be read, never be written over.
#include "document/settings.h"
#include "platform/savefile.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("lv_fuzz_ini_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    const fs::path ini = dir / "Setup.ini";
    const std::string input(reinterpret_cast<const char*>(data), size);
    lv::platform::saveFileAtomically(ini, input);

    lv::doc::readSysSetupMain(ini);
    lv::doc::readSysSetupCom(ini);
    lv::doc::readSysSetupGprs(ini);
    lv::doc::ReadSysResult settings = lv::doc::ReadSys(ini);
    lv::doc::readShowSettings(ini);
    ++settings.counters.ncurtxtfOrd;
    const std::string ordError = lv::doc::SaveFileOrd(ini, settings.counters);
    const std::string sysError = lv::doc::SaveSys(ini, settings.record, settings.counters);
    if (!settings.error.empty()) {
        // Unreadable: every save refused, the file as it was.
        std::string bytes, error;
        lv::platform::readWholeFile(ini, bytes, error);
        if (ordError.empty() || sysError.empty() || bytes != input)
            __builtin_trap();
        return 0;
    }
    const lv::doc::ReadSysResult again = lv::doc::ReadSys(ini);
    // A rewrite keeps what was read.
    if (!again.error.empty() || again.record.port1 != settings.record.port1
        || again.counters.ncurtxtfOrd != settings.counters.ncurtxtfOrd)
        __builtin_trap();
    return 0;
}
