#pragma once

// The program folder of the device tests: two serial screens on COM7, the
// port a kvsim pty stands in for, and a gateway port that nothing listens on.

#include "document/json.h"
#include "document/templates.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace lv::editor::test {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two serial screens on COM7: "Lobby" (address 1, 128 x 32) with one program
// holding a temperature area, and "Gate" (address 2).
inline void makeDeviceFolder(const fs::path& root, const std::string& device, int gatewayPort)
{
    fs::remove_all(root);
    fs::create_directories(root / "projectlist");
    std::ofstream(root / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                         "DE-RIDA_SERVER_PORT="
                                      << gatewayPort << "\n";
    std::ofstream(root / "SysSetup.ini") << "[Ports]\nCOM7=" << device << "\n[Com]\nnErrReSendTimes=1\n";
    doc::CreationContext c;
    doc::Json list = doc::newScreenListDocument(c);
    doc::Json lobby = doc::newScreenRecord(c, 1);
    lobby["Screen_src"] = "SC-lobby";
    lobby["Screen_name"] = "Lobby";
    lobby["Screen_Width"] = 128;
    lobby["Screen_Height"] = 32;
    lobby["Com_port"] = 7;
    lobby["Screen_ReadWaitTimeOut"] = 2;
    lobby["Screen_ProjectName"] = "KVLED1.pj";
    doc::Json gate = lobby;
    gate["Screen_src"] = "SC-gate";
    gate["Screen_name"] = "Gate";
    gate["Com_address"] = 2;
    gate["Screen_ProjectName"] = "KVLED2.pj";
    list["ScreenList"] = doc::Json::array({lobby, gate});
    std::ofstream(root / "projectlist" / "screenlist.json") << list.dump(4);
    doc::Json document = doc::newProgramDocument(c, lobby);
    doc::Json program = doc::newProgramRecord(c, 0, 1, 32);
    doc::Json area = doc::newAreaRecord(c, doc::TemperatureArea, 0, program, 128, 32);
    program["Pro_name"] = "Welcome";
    program["Pro_lstArea"] = doc::Json::array({area});
    document["Project"] = doc::Json::array({program});
    std::ofstream(root / "projectlist" / "KVLED1.pj") << document.dump(4);
    std::ofstream(root / "projectlist" / "KVLED2.pj") << doc::newProgramDocument(c, gate).dump(4);
}


} // namespace lv::editor::test
