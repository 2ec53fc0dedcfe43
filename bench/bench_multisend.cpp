// Twenty screens, each a kvsim on a pty of its own that keeps the pace of a
// 115200-baud line, each sent the same 16 KiB program through the
// multi-screen scheduler at once. The run's total time beside the slowest
// single send of the same run: the closer to 1, the less the scheduler and
// the shared machine add to the sends running side by side. The compiler is
// left out (every screen gets the same ready file); its own benchmark is
// bench_compiler.
//
// Then the command line sends the same twenty screens their programs
// (lumivarta-cli send programs --all), and its processor time is set beside
// its run time: a front end that waits on its jobs should use a small part of
// one core, however long the lines take.
#include "session/multisend.h"
#include "session/programrules.h"
#include "session/sendservice.h"
#include "session/workspace.h"

#include "document/templates.h"
#include "platform/savefile.h"
#include "protocol/crc16.h"
#include "sim/linkendpoint.h"
#include "sim/responder.h"
#include "sim/virtualcontroller.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <fcntl.h>

using namespace lv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kScreens = 20;
constexpr int kBaud = 115200;
constexpr std::size_t kProgramSize = 16 * 1024;

protocol::Bytes programFile()
{
    protocol::Bytes file(kProgramSize);
    const char name[] = "P000";
    std::copy(name, name + 4, file.begin() + 1);
    for (std::size_t i = 5; i + 2 < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
    const std::uint16_t crc = protocol::CalcCRC16(protocol::ByteView(file).first(file.size() - 2));
    file[file.size() - 2] = static_cast<std::uint8_t>(crc);
    file[file.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
    return file;
}

// When each row started and ended.
struct Timing : session::MultiSendListener {
    const session::MultiSendScheduler* scheduler = nullptr;
    std::map<int, Clock::time_point> started, ended;
    void rowChanged(int row, const session::MultiSendRow& r) override
    {
        if (r.state == session::MultiSendRow::State::Sending && !started.count(row))
            started[row] = Clock::now();
    }
    void rowEnded(int row, const session::MultiSendRow&) override { ended[row] = Clock::now(); }
};

bool writeFolder(const fs::path& folder, const std::string& ports)
{
    fs::remove_all(folder);
    fs::create_directories(folder / "projectlist");
    std::ofstream(folder / "Setup.ini") << "[Other]\nLanguage=1\n";
    std::ofstream(folder / "SysSetup.ini") << "[Com]\nnSendUnit=4096\n[Ports]\n" << ports;
    doc::CreationContext context;
    doc::Json list = {{"ProgramVersion", "1"}, {"ScreenList", doc::Json::array()}, {"GroupScreenList", doc::Json::array()}};
    for (int k = 0; k < kScreens; ++k) {
        doc::Json s = doc::newScreenRecord(context, 1);
        s["Screen_src"] = "bench-" + std::to_string(k);
        s["Screen_name"] = "Screen " + std::to_string(k);
        s["Screen_ProjectName"] = "bench" + std::to_string(k) + ".pj";
        s["Screen_SendMode"] = 0;
        s["Screen_ReadWaitTimeOut"] = 5;
        s["Com_port"] = 101 + k;
        s["Com_baudrate"] = kBaud;
        s["Com_address"] = 1;
        list["ScreenList"].push_back(s);
        doc::Json program = doc::newProgramRecord(context, 0, 1, 32);
        program["Pro_lstArea"] = doc::Json::array({doc::newAreaRecord(context, 3, 0, program, 128, 32)});
        program["Pro_SelectStatus"] = true;
        doc::Json document = doc::newProgramDocument(context, s);
        document["Project"] = doc::Json::array({program});
        if (!platform::saveFileAtomically(folder / "projectlist" / s["Screen_ProjectName"].get<std::string>(),
                                          doc::dumpDocument(document))
                 .empty())
            return false;
    }
    return platform::saveFileAtomically(folder / "projectlist" / "screenlist.json", doc::dumpDocument(list)).empty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    std::vector<std::unique_ptr<sim::VirtualController>> controllers;
    std::vector<std::unique_ptr<sim::LinkEndpoint>> links;
    sim::FaultConfig line;
    line.baudRate = kBaud;
    std::string ports;
    for (int k = 0; k < kScreens; ++k) {
        controllers.push_back(std::make_unique<sim::VirtualController>());
        std::string error;
        auto link = sim::LinkEndpoint::openPty(*controllers.back(), line, error);
        if (!link) {
            std::fprintf(stderr, "kvsim: %s\n", error.c_str());
            return 1;
        }
        ports += "COM" + std::to_string(101 + k) + "=" + link->path() + "\n";
        links.push_back(std::move(link));
    }
    const fs::path folder = fs::temp_directory_path() / ("lv_bench_multisend_" + std::to_string(::getpid()));
    if (!writeFolder(folder, ports)) {
        std::fprintf(stderr, "cannot write %s\n", folder.c_str());
        return 1;
    }
    session::Workspace workspace;
    session::OpenOptions options;
    options.root = folder;
    if (workspace.open(options) != session::OpenFailure::None) {
        std::fprintf(stderr, "%s\n", workspace.failureText().c_str());
        return 1;
    }
    session::SendFrontEnd quiet;
    session::SendService service(workspace, quiet, true);
    const protocol::Bytes file = programFile();
    service.environment().buildProgramFiles = [&](int, const doc::Json&, const doc::Json& programs, bool dynamicOnly) {
        return session::BuildProgramFiles(programs, dynamicOnly,
                                          [&](int, int) { return session::CompiledProgram{file, {}}; });
    };
    session::MultiSendScheduler scheduler(workspace, service);
    std::vector<std::string> srcs = session::allScreens(workspace.project());

    std::printf("%d screens on %d ptys at %d baud, %zu-byte program each; nSendUnit=4096\n", kScreens, kScreens, kBaud,
                kProgramSize);
    int status = 0;
    for (int round = 0; round < rounds; ++round) {
        Timing timing;
        scheduler.setListener(&timing);
        const auto begin = Clock::now();
        if (!scheduler.start(srcs).ok())
            return 1;
        while (!scheduler.over())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto end = Clock::now();
        service.waitIdle(std::chrono::seconds(30), [] { QCoreApplication::processEvents(); });

        std::vector<double> singles;
        int done = 0;
        for (int row = 0; row < kScreens; ++row) {
            singles.push_back(std::chrono::duration<double>(timing.ended[row] - timing.started[row]).count());
            done += scheduler.rows()[static_cast<size_t>(row)].result == session::MultiSendRow::Result::Done;
        }
        std::sort(singles.begin(), singles.end());
        const double total = std::chrono::duration<double>(end - begin).count();
        std::printf("round %d: %d/%d done; total %.3f s; single sends: fastest %.3f s, median %.3f s, slowest %.3f s; "
                    "total / slowest = %.3f\n",
                    round + 1, done, kScreens, total, singles.front(), singles[singles.size() / 2], singles.back(),
                    total / singles.back());
        if (done != kScreens)
            status = 1;
    }

    // For scale: one screen alone, the same file on the same kind of line.
    {
        Timing timing;
        scheduler.setListener(&timing);
        const auto begin = Clock::now();
        if (!scheduler.start({srcs.front()}).ok())
            return 1;
        while (!scheduler.over())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("one screen alone: %.3f s\n", std::chrono::duration<double>(Clock::now() - begin).count());
        service.waitIdle(std::chrono::seconds(30), [] { QCoreApplication::processEvents(); });
    }
    // The command line, as a process of its own: its processor time beside
    // its run time. Its programs are small; blocks of 46 bytes with a pause
    // of 100 ms after each make the send last a few seconds, most of which
    // the command spends waiting for the lines.
    std::ofstream(folder / "SysSetup.ini") << "[Com]\nnSendUnit=4096\nnPackageSleep=100\n[Main]\nDataLen=64\n[Ports]\n"
                                            << ports;
    {
        // LV_BENCH_CLI: another build's lumivarta-cli, to compare.
        const char* other = std::getenv("LV_BENCH_CLI");
        const std::string cli = other ? std::string(other) : std::string(LV_BIN_DIR) + "/lumivarta-cli";
        const auto begin = Clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
            ::execl(cli.c_str(), cli.c_str(), "--root", folder.c_str(), "send", "programs", "--all", nullptr);
            ::_exit(127);
        }
        int childStatus = 0;
        rusage usage{};
        ::wait4(child, &childStatus, 0, &usage);
        const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
            + usage.ru_stime.tv_usec / 1e6;
        std::printf("lumivarta-cli send programs --all: exit %d, %.3f s, processor %.3f s (%.0f%% of one core)\n",
                    WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : -1, wall, cpu, 100 * cpu / wall);
        if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0)
            status = 1;
    }
    links.clear();
    fs::remove_all(folder);
    return status;
}
