// A program folder of many screens, each with one small program, and the
// kvsim controllers they are sent to: shared by the scheduler's tests and the
// cluster window's, so both run against the same screens.
#pragma once

#include "document/json.h"
#include "document/templates.h"
#include "platform/savefile.h"
#include "sim/linkendpoint.h"
#include "sim/virtualcontroller.h"

#include <QDateTime>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace lv::multisendfixture {

// How a screen is reached in a test.
struct ScreenSpec {
    int sendMode = 0; // 0 serial, 1 GPRS, 2 network
    int comPort = 0;
    std::string gprsId;
    int timeoutUnits = 5;
    bool blank = false; // its only program has no area
};
inline ScreenSpec serial(int port, int timeoutUnits = 5, bool blank = false)
{
    return {0, port, std::string(), timeoutUnits, blank};
}
inline ScreenSpec gprs(const std::string& id)
{
    return {1, 0, id, 5, false};
}
inline ScreenSpec network()
{
    return {2, 0, std::string(), 5, false};
}

// Writes Setup.ini, SysSetup.ini (with the [Ports] lines given) and the
// documents: screen k is "Screen k", Screen_src "src-k", 128 x 32 with one
// program holding a 64 x 16 temperature area. Returns an error, or "".
inline std::string writeFolder(const std::filesystem::path& folder, const std::vector<ScreenSpec>& specs,
                               const std::string& ports, int gatewayPort = 0)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder / "LogFiles");
    fs::create_directories(folder / "projectlist");
    std::ofstream(folder / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                           "DE-RIDA_SERVER_PORT="
                                        << gatewayPort << "\n";
    std::ofstream(folder / "SysSetup.ini") << "[Com]\nnErrReSendTimes=2\n[DE-RIDA]\nnErrReSendTimes=2\n"
                                              "[Platform]\nAnsiCodePage=CP936\n[Ports]\n"
                                           << ports;
    doc::CreationContext context;
    context.now = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9));
    doc::Json list = {{"ProgramVersion", "1"}, {"ScreenList", doc::Json::array()},
                      {"GroupScreenList", doc::Json::array()}};
    for (std::size_t k = 0; k < specs.size(); ++k) {
        const ScreenSpec& spec = specs[k];
        doc::Json s = doc::newScreenRecord(context, 1);
        s["Screen_src"] = "src-" + std::to_string(k);
        s["Screen_name"] = "Screen " + std::to_string(k);
        s["Screen_ProjectName"] = "multi" + std::to_string(k) + ".pj";
        s["Screen_Width"] = 128;
        s["Screen_Height"] = 32;
        s["Screen_color"] = 1;
        s["Screen_control"] = 0x51;
        s["Screen_SendMode"] = spec.sendMode;
        s["Screen_ReadWaitTimeOut"] = spec.timeoutUnits;
        s["Com_port"] = spec.comPort;
        s["Com_baudrate"] = 57600;
        s["Com_address"] = 1;
        s["Gprs_id"] = spec.gprsId;
        s["Gprs_Unittime"] = 0;
        s["Net_IP"] = "192.168.1.9";
        list["ScreenList"].push_back(s);

        doc::Json program = doc::newProgramRecord(context, 0, 1, 32);
        if (!spec.blank) {
            doc::Json area = doc::newAreaRecord(context, 3, 0, program, 128, 32);
            area["Area_Width"] = 64;
            area["Area_Height"] = 16;
            program["Pro_lstArea"] = doc::Json::array({area});
        }
        program["Pro_SelectStatus"] = true;
        doc::Json document = doc::newProgramDocument(context, s);
        document["Project"] = doc::Json::array({program});
        if (std::string error = platform::saveFileAtomically(
                folder / "projectlist" / s["Screen_ProjectName"].get<std::string>(), doc::dumpDocument(document));
            !error.empty())
            return error;
    }
    return platform::saveFileAtomically(folder / "projectlist" / "screenlist.json", doc::dumpDocument(list));
}

// kvsim controllers and their links, kept for a test's length.
struct Controllers {
    std::vector<std::unique_ptr<sim::VirtualController>> controllers;
    std::vector<std::unique_ptr<sim::LinkEndpoint>> links;
    std::string ports; // the [Ports] lines naming the ptys: "COM11=/dev/pts/5"

    // A kvsim on a new pty, known as COM<port>; before the folder is written.
    // Returns an error, or "".
    std::string addSerial(int port, sim::FaultConfig faults = {})
    {
        auto& controller = *controllers.emplace_back(std::make_unique<sim::VirtualController>());
        std::string error;
        auto link = sim::LinkEndpoint::openPty(controller, faults, error);
        if (!link)
            return error;
        ports += "COM" + std::to_string(port) + "=" + link->path() + "\n";
        links.push_back(std::move(link));
        return {};
    }

    // A kvsim GPRS terminal calling the gateway at the port. Returns an error, or "".
    std::string addGprs(const std::string& id, int gatewayPort, sim::FaultConfig faults = {})
    {
        sim::ControllerConfig config;
        config.link = sim::LinkKind::Gprs;
        auto& controller = *controllers.emplace_back(std::make_unique<sim::VirtualController>(config));
        std::string error;
        auto link = sim::LinkEndpoint::connectGprs(controller, faults, "127.0.0.1", gatewayPort, id, error);
        if (!link)
            return error;
        links.push_back(std::move(link));
        return {};
    }

    void clear()
    {
        links.clear();
        controllers.clear();
    }
};

inline sim::FaultConfig slowAnswers(std::chrono::milliseconds delay)
{
    sim::FaultConfig f;
    f.delay = delay;
    return f;
}

inline sim::FaultConfig silence()
{
    sim::FaultConfig f;
    f.fault = sim::Fault::Silent;
    return f;
}

} // namespace lv::multisendfixture
