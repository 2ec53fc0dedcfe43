// The fleet overview against kvsim: what "changed since sent" follows, the
// online state of serial screens (their last exchange) and GPRS terminals
// (the gateway's list), and what jobs leave behind for the rows.
#include "multisendfixture.h"

#include "session/devicejobs.h"
#include "session/firmwarejobs.h"
#include "session/fleet.h"
#include "session/gateway.h"
#include "session/sendservice.h"
#include "session/timerjobs.h"
#include "session/workspace.h"

#include "compiler/fonts.h"
#include "document/lastsend.h"
#include "document/operations.h"
#include "gateway/kvgprs.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>

#include <filesystem>
#include <fstream>

using namespace lv;
using namespace lv::session;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace lv::multisendfixture;

namespace {

// Creates the one QGuiApplication on the offscreen platform, with font aliases installed first.
// The arguments are static because Qt keeps references to argc and argv for the application's
// lifetime, and the application is never deleted.
void ensureGuiApp()
{
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    compiler::installFontAliases();
    static int argc = 1;
    static char name[] = "session_fleet_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

void pump()
{
    // Handles pending events for at most 5 ms, so polling loops stay responsive.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Polls done and pumps events between checks. It returns false once more than limit has elapsed
// without done becoming true.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        pump();
    }
    return true;
}

// Each test gets a folder named by process id and test name, a workspace, simulated controllers, a
// send service, and optionally a gateway.
class Fleet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApp(); }
    void SetUp() override
    {
        m_folder = fs::temp_directory_path()
            / ("lv_fleet_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
    }
    void TearDown() override
    {
        // The send service is destroyed first, then the simulated controllers are cleared, the
        // gateway stopped if one was made, and the folder removed.
        m_service.reset();
        m_kvsim.clear();
        if (m_gateway)
            kvstop();
        fs::remove_all(m_folder);
    }

    // Writes the folder for the given screens using the simulated controllers' ports, opens it,
    // and builds the send service. The 100 ms timeout unit and no-op pause keep jobs short.
    void open(const std::vector<ScreenSpec>& specs)
    {
        ASSERT_EQ(writeFolder(m_folder, specs, m_kvsim.ports), "");
        OpenOptions options;
        options.root = m_folder;
        ASSERT_EQ(m_workspace.open(options), OpenFailure::None) << m_workspace.failureText();
        m_service = std::make_unique<SendService>(m_workspace, m_frontEnd, true);
        m_service->environment().timeoutUnit = 100ms;
        m_service->environment().pause = [](std::chrono::milliseconds) {};
    }

    // Runs the job to its end and says how it ended.
    int run(int screen, Job job)
    {
        EXPECT_TRUE(m_service->start(screen, std::move(job)));
        EXPECT_TRUE(m_service->waitIdle(20s, pump));
        return m_service->outcome(screen).state;
    }
    int sendPrograms(int screen)
    {
        EXPECT_TRUE(m_service->startProgramSend(screen, false).ok());
        EXPECT_TRUE(m_service->waitIdle(20s, pump));
        return m_service->outcome(screen).state;
    }

    // All calls share m_cache, so repeated overviews can reuse fingerprints, and hashed() counts
    // how many were computed.
    std::vector<FleetRow> rows(FleetInputs inputs = {}) { return fleetOverview(m_workspace, inputs, m_cache); }

    fs::path m_folder;
    Workspace m_workspace;
    SendFrontEnd m_frontEnd;
    Controllers m_kvsim;
    std::unique_ptr<Gateway> m_gateway;
    std::unique_ptr<SendService> m_service;
    FingerprintCache m_cache;
};

TEST_F(Fleet, ChangedSinceSentFollowsEditsAndSends)
{
    ASSERT_EQ(m_kvsim.addSerial(11), "");
    ASSERT_EQ(m_kvsim.addSerial(12), "");
    open({serial(11), serial(12)});

    std::vector<FleetRow> r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].sent, FleetRow::Sent::Never);
    EXPECT_EQ(r[0].online, FleetRow::Online::Unknown);
    // changedScreens lists the Screen_src of each row that is not Same; never-sent screens are
    // included.
    EXPECT_EQ(changedScreens(r), (std::vector<std::string>{"src-0", "src-1"}));

    // A successful send marks screen 0 as Same and online with a valid exchange time, while screen
    // 1 stays Never.
    ASSERT_EQ(sendPrograms(0), 2);
    r = rows();
    EXPECT_EQ(r[0].sent, FleetRow::Sent::Same);
    EXPECT_EQ(r[0].online, FleetRow::Online::Online);
    EXPECT_TRUE(r[0].exchanged.isValid());
    EXPECT_EQ(r[1].sent, FleetRow::Sent::Never);
    EXPECT_EQ(changedScreens(r), std::vector<std::string>{"src-1"});
    // What was noted is what the overview computes for the same documents.
    EXPECT_EQ(doc::readLastProgramSends(m_workspace.folder()).at("src-0").fingerprint, r[0].fingerprint);

    // An edit of a program record, saved as every edit is.
    doc::Project& project = m_workspace.project();
    (*project.programs(0))[0]["Pro_name"] = "Edited";
    ASSERT_EQ(project.saveProgramDocument(0), "");
    r = rows();
    EXPECT_EQ(r[0].sent, FleetRow::Sent::Changed);
    EXPECT_EQ(changedScreens(r), (std::vector<std::string>{"src-0", "src-1"}));

    // A panel change needs a new send too.
    ASSERT_EQ(sendPrograms(0), 2);
    EXPECT_EQ(rows()[0].sent, FleetRow::Sent::Same);
    // A panel change alone, unsaved, already flips the row to Changed. It is set back to 1 so the
    // later checks start from the sent state.
    project.screens()[0]["Screen_color"] = 2;
    EXPECT_EQ(rows()[0].sent, FleetRow::Sent::Changed);
    project.screens()[0]["Screen_color"] = 1;

    // A document that has settled is hashed once; writing it is seen at once.
    for (int screen : {0, 1}) {
        const fs::path document = project.programDocumentPath(screen);
        // Both program documents are backdated by an hour so they count as settled.
        fs::last_write_time(document, fs::last_write_time(document) - 1h);
    }
    m_cache.clear();
    const int before = m_cache.hashed();
    EXPECT_EQ(rows()[0].sent, FleetRow::Sent::Same);
    EXPECT_EQ(rows()[0].sent, FleetRow::Sent::Same);
    // Two overviews cost only one hash per screen; the second call is served from the cache.
    EXPECT_EQ(m_cache.hashed(), before + 2); // both screens, once each
    (*project.programs(0))[0]["Pro_name"] = "Editee"; // the same length
    ASSERT_EQ(project.saveProgramDocument(0), "");
    // The edit keeps the same length, yet the fresh write is still detected.
    EXPECT_EQ(rows()[0].sent, FleetRow::Sent::Changed);
}

// Shows that a content file enters the fingerprint through its size and modification time, and
// that a missing file also changes it.
TEST(FleetFingerprint, ContentFilesCountByNameSizeAndTime)
{
    const fs::path dir = fs::temp_directory_path() / ("lv_fingerprint_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path text = dir / "notice.txt";
    std::ofstream(text) << "Opening hours";
    const doc::Json screen = {{"Screen_Width", 128}, {"Screen_Height", 32}, {"Screen_color", 1}};
    doc::Json programs = doc::Json::array(
        {{{"Pro_name", "P"},
          {"Pro_SelectStatus", true},
          {"Pro_lstArea", doc::Json::array({{{"Area_type", 0}, {"Area_lstfile", doc::Json::array({{{"File_Name", text.string()}}})}}})}}});

    const std::string base = programFingerprint(screen, programs);
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(programFingerprint(screen, programs), base);
    const auto time = fs::last_write_time(text);

    // Touching the file alters the fingerprint, and restoring the old time restores the base
    // value.
    fs::last_write_time(text, time + 1s); // touched
    EXPECT_NE(programFingerprint(screen, programs), base);
    fs::last_write_time(text, time);
    EXPECT_EQ(programFingerprint(screen, programs), base);

    // Growing the file by one byte with its time restored still changes the fingerprint, so size
    // counts on its own.
    std::ofstream(text, std::ios::app) << "!"; // grown
    fs::last_write_time(text, time);
    EXPECT_NE(programFingerprint(screen, programs), base);

    fs::remove(text);
    // A missing content file still yields a non-empty fingerprint, distinct from the base.
    const std::string missing = programFingerprint(screen, programs);
    EXPECT_FALSE(missing.empty());
    EXPECT_NE(missing, base);

    // Nothing ticked: nothing to send, no fingerprint.
    programs[0]["Pro_SelectStatus"] = false;
    // With no program ticked the fingerprint is empty.
    EXPECT_EQ(programFingerprint(screen, programs), "");
    fs::remove_all(dir);
}

TEST_F(Fleet, AGprsTerminalIsOnlineWhileRegisteredWithTheGateway)
{
    open({gprs("KV-FLEET01")});
    EXPECT_EQ(rows()[0].online, FleetRow::Online::Unknown); // no gateway: nobody knows

    m_gateway = std::make_unique<Gateway>(m_workspace);
    ASSERT_TRUE(m_gateway->start().ok());
    // Each check passes the gateway's current terminal list as the overview input.
    const auto online = [&] { return rows({m_gateway->onlineTerminals()})[0].online; };
    EXPECT_EQ(online(), FleetRow::Online::Offline);

    // The simulated GPRS terminal connects to the gateway's port and registers under its name.
    ASSERT_EQ(m_kvsim.addGprs("KV-FLEET01", m_gateway->port()), "");
    ASSERT_TRUE(m_gateway->waitForTerminal("KV-FLEET01", 5s));
    EXPECT_EQ(online(), FleetRow::Online::Online);
    EXPECT_EQ(fleetCellText(rows({m_gateway->onlineTerminals()})[0], FleetColumn::Online), "online");

    m_kvsim.clear(); // the modem drops its link
    // Dropping the link is not seen at once, so the row is polled until it reads Offline.
    EXPECT_TRUE(waitUntil([&] { return online() == FleetRow::Online::Offline; }));
}

// Runs firmware, timer and brightness jobs on screen 0 and a failing ping on the silent screen 1,
// then checks what the rows report.
TEST_F(Fleet, JobsLeaveFirmwarePlansAndFailuresForTheRows)
{
    ASSERT_EQ(m_kvsim.addSerial(11), "");
    ASSERT_EQ(m_kvsim.addSerial(12, silence()), "");
    open({serial(11), serial(12, 1)});

    ASSERT_EQ(run(0, buildFirmwareQueryJob()), 2);
    doc::TimerSettings timer;
    timer.enabled = true;
    // Group 0 from 07:00 to 23:59 reads back as the sent text 07:00-24:00. Saved stays off until
    // storeTimerSettings runs, so the plan differs.
    timer.groups[0] = {true, "07:00", "23:59"};
    Result<Job> timerJob = buildTimerJob(timer);
    ASSERT_TRUE(timerJob.ok());
    ASSERT_EQ(run(0, std::move(timerJob.value())), 2);
    Result<Job> brightness = buildDeviceJob(m_workspace, 0, DeviceCommand::Brightness);
    ASSERT_TRUE(brightness.ok()) << brightness.error();
    ASSERT_EQ(run(0, std::move(brightness.value())), 2);
    Result<Job> ping = buildDeviceJob(m_workspace, 1, DeviceCommand::Ping);
    ASSERT_TRUE(ping.ok());
    ASSERT_EQ(run(1, std::move(ping.value())), 1);

    std::vector<FleetRow> r = rows();
    EXPECT_FALSE(r[0].firmware.empty());
    EXPECT_EQ(r[0].timerSent, "07:00-24:00");
    EXPECT_EQ(r[0].timerSaved, "off");
    EXPECT_EQ(r[0].brightnessSent, r[0].brightnessSaved);
    EXPECT_TRUE(r[0].planDiffers());
    EXPECT_NE(fleetCellText(r[0], FleetColumn::Plan).find("saved differs"), std::string::npos)
        << fleetCellText(r[0], FleetColumn::Plan);
    EXPECT_FALSE(r[0].failing);
    EXPECT_EQ(r[1].online, FleetRow::Online::Offline);
    EXPECT_TRUE(r[1].failing);
    EXPECT_FALSE(r[1].error.empty());
    EXPECT_FALSE(r[1].advice.empty());

    // The plan saved as it was sent: nothing to flag any more.
    ASSERT_TRUE(storeTimerSettings(m_workspace, 0, timer).ok());
    EXPECT_FALSE(rows()[0].planDiffers());

    // Filters: the silent screen is offline and failing, the other is neither
    // (its programs were never sent, so it has changed).
    r = rows();
    // The third argument is a text filter, matched here against "screen 1" and a port name such as
    // COM11.
    EXPECT_FALSE(fleetRowShown(r[0], FleetFilter::Offline, ""));
    EXPECT_TRUE(fleetRowShown(r[1], FleetFilter::Offline, ""));
    EXPECT_TRUE(fleetRowShown(r[1], FleetFilter::Failing, "screen 1"));
    EXPECT_FALSE(fleetRowShown(r[1], FleetFilter::Failing, "screen 0"));
    EXPECT_TRUE(fleetRowShown(r[0], FleetFilter::Changed, "COM11"));
}

// Checks that timer and brightness payloads are read back as plan texts; other payloads read as
// neither.
TEST(FleetPlans, PayloadsReadBackAsThePlanTexts)
{
    struct Case {
        protocol::Bytes payload;
        std::optional<std::string> timer, brightness;
    };
    std::vector<std::uint8_t> byTime = {0xA3, 0x02, 0x01, 0x32, 0x00, 0x02, 0x00};
    // There are 48 slots. Slot 12 reads as 06:00 and slot 39 as 19:30, so each slot is half an
    // hour. Stored levels read back one higher: 4 as 5, and 12 as 13.
    for (int slot = 0; slot < 48; ++slot)
        byTime.push_back(slot < 12 ? 4 : slot < 39 ? 12 : 4);
    const Case cases[] = {
        {{0xA3, 0x08, 0x01, 0x00, 0x00}, "off", std::nullopt},
        {{0xA3, 0x01, 0x01, 0x09, 0x00, 0x02, 0x07, 0x00, 0x12, 0x00, 0x13, 0x30, 0x24, 0x00},
         "07:00-12:00,13:30-24:00", std::nullopt},
        {{0xA3, 0x01, 0x01, 0x09, 0x00, 0x02, 0x07, 0x00}, std::nullopt, std::nullopt}, // cut short
        {{0xA3, 0x02, 0x01, 0x02, 0x00, 0x01, 0x0F}, std::nullopt, "16"},
        {byTime, std::nullopt, "00:00=5,06:00=13,19:30=5"},
        {{0xA2, 0x00, 0x01, 0x00, 0x00}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timerPlanOfPayload(c.payload), c.timer);
        EXPECT_EQ(brightnessPlanOfPayload(c.payload), c.brightness);
    }
}

TEST(ScreenStatusFile, WrongKindsReadAsNotNoted)
{
    // Entry b is not an object and is dropped, leaving 2. Fields of the wrong type, such as a
    // numeric firmware time, read as not noted.
    const auto parsed = parseScreenStatuses(R"({"ScreenStatus": {
        "a": {"Exchange": {"Time": "2026-12-14 10:00:00", "Answered": true}, "Firmware": {"Time": 5, "Version": []}},
        "b": 7,
        "c": {"Job": "failed"}}})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 2u);
    EXPECT_TRUE(parsed->at("a").exchanged.isValid());
    EXPECT_TRUE(parsed->at("a").answered);
    EXPECT_FALSE(parsed->at("a").firmwareRead.isValid());
    EXPECT_FALSE(parsed->at("c").jobEnded.isValid());
    // A top-level array, or a file without the ScreenStatus section, parses to nothing.
    EXPECT_FALSE(parseScreenStatuses("[]"));
    EXPECT_FALSE(parseScreenStatuses("{\"LastProgramSend\": {}}"));
}

} // namespace
