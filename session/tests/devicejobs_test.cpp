// The Setup menu's commands as jobs for a screen of a real program folder:
// the clock's weekday, the program lock's name and its toggle, the job codes
// and requester kinds the send service routes by.
#include "session/devicejobs.h"
#include "session/workspace.h"

#include "document/templates.h"
#include "protocol/commands.h"
#include "protocol/screencommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace lv;
using namespace lv::session;
namespace fs = std::filesystem;

namespace {

// Each test gets a folder named by process id, opened with create. Screen 0's program document is
// then replaced by eight saved program records.
class DeviceJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("lv_devicejobs_" + std::to_string(::getpid()));
        // Leftovers from an earlier run with the same process id are cleared first.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // The workspace is opened on a folder that already holds a Setup.ini with an [Other]
        // section.
        std::ofstream(m_folder / "Setup.ini") << "[Other]\nLanguage=1\n";
        OpenOptions options;
        options.root = m_folder;
        options.create = true;
        ASSERT_EQ(m_workspace.open(options), OpenFailure::None) << m_workspace.failureText();
        // Eight programs: positions 0 to 7.
        doc::Project& project = m_workspace.project();
        doc::Json programs = doc::Json::array();
        for (int i = 0; i < 8; ++i)
            programs.push_back(doc::newProgramRecord(project.creationContext(), i, 1, 64));
        *project.programs(0) = programs;
        // An empty string from saveProgramDocument means the save succeeded.
        ASSERT_EQ(project.saveProgramDocument(0), "");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
    Workspace m_workspace;
};

} // namespace

// Checks that the clock job's last payload byte is the weekday, counting Monday as 1 and Sunday as
// 7.
TEST_F(DeviceJobs, TheClockCarriesTheWeekdayFromMondayOneToSundaySeven)
{
    const struct {
        QDateTime now;
        std::uint8_t weekday;
    } cases[] = {
        {QDateTime(QDate(2026, 1, 4), QTime(13, 5, 9)), 7}, // a Sunday
        {QDateTime(QDate(2026, 1, 5), QTime(0, 0, 0)), 1},  // a Monday
        {QDateTime(QDate(2026, 1, 10), QTime(23, 59, 58)), 6},
    };
    for (const auto& c : cases) {
        // The program index -1 passes no program, since the clock command does not use one.
        const Result<Job> job = buildDeviceJob(m_workspace, 0, DeviceCommand::CorrectTime, {c.now, -1});
        ASSERT_TRUE(job);
        EXPECT_EQ(job->payload.back(), c.weekday) << c.now.toString().toStdString();
        // Byte 5 holds 0x26 for every time checked.
        EXPECT_EQ(job->payload[5], 0x26);
    }
}

TEST_F(DeviceJobs, AProgramIsLockedByItsNameAndTheSecondPressUnlocksTheSameName)
{
    // The record is held by reference, so writing Screen_LockProgram at the next step is what
    // lockButtonCommand sees.
    doc::Json& record = m_workspace.project().screens()[0];
    // With no lock stored, pressing for program 7 gives a lock command.
    EXPECT_EQ(lockButtonCommand(record, 7), DeviceCommand::LockProgram);
    Result<Job> lock = buildDeviceJob(m_workspace, 0, DeviceCommand::LockProgram, {QDateTime::currentDateTime(), 7});
    ASSERT_TRUE(lock);
    // Program index 7 is locked under the name P007, and the job carries that name as lockValue
    // for the send service to store.
    EXPECT_EQ(lock->payload, protocol::buildLockProgram(true, "P007"));
    EXPECT_EQ(lock->lockValue, "P007");

    record["Screen_LockProgram"] = "P007";
    EXPECT_EQ(lockButtonCommand(record, 7), DeviceCommand::UnlockProgram);
    // The stored lock name matches only program 7, so program 6 still gets a lock command.
    EXPECT_EQ(lockButtonCommand(record, 6), DeviceCommand::LockProgram);
    Result<Job> unlock = buildDeviceJob(m_workspace, 0, DeviceCommand::UnlockProgram, {QDateTime::currentDateTime(), 7});
    ASSERT_TRUE(unlock);
    EXPECT_EQ(unlock->payload, protocol::buildLockProgram(false, "P007"));
    // An unlock job carries an empty lockValue, which clears the stored name.
    EXPECT_EQ(unlock->lockValue, "");

    // No program selected, or one the screen does not have: nothing to send.
    for (int program : {-1, 8})
        EXPECT_FALSE(buildDeviceJob(m_workspace, 0, DeviceCommand::LockProgram, {QDateTime::currentDateTime(), program}))
            << program;
    // A ping for screen index 1 also yields no job.
    EXPECT_FALSE(buildDeviceJob(m_workspace, 1, DeviceCommand::Ping));
}

TEST_F(DeviceJobs, EachCommandIsItsJobCodeAndRequesterKind)
{
    const struct {
        DeviceCommand command;
        int jobCode;
        int requesterKind;
        const char* caption;
    } cases[] = {
        {DeviceCommand::Ping, 0xA200, 255, "Send Ping command"},
        {DeviceCommand::CorrectTime, 0xA203, 255, "Sending correct time command"},
        {DeviceCommand::TurnOn, 0xA300, 255, "Send turn on command"},
        {DeviceCommand::TurnOff, 0xA300, 255, "Send turn off command"},
        // Resending the parameters reports to the main window as a parameter write.
        {DeviceCommand::WriteParameters, 0xA105, 1, "Send parameter data"},
        {DeviceCommand::ControllerReset, 0xA201, 255, "Send reset command"},
        {DeviceCommand::Format, 0xA100, 255, "Send format command"},
    };
    for (const auto& c : cases) {
        const Result<Job> job = buildDeviceJob(m_workspace, 0, c.command);
        ASSERT_TRUE(job) << c.caption;
        // All three fields are compared in one tuple, so a mismatch in one field shows the other
        // two as well.
        EXPECT_EQ(std::make_tuple(job->jobCode, static_cast<int>(job->requesterKind), job->caption),
                  std::make_tuple(c.jobCode, c.requesterKind, std::string(c.caption)));
    }
    // Turn-off sends the screen power payload built with argument 2.
    EXPECT_EQ(buildDeviceJob(m_workspace, 0, DeviceCommand::TurnOff)->payload, protocol::buildScreenPower(2));
    // The parameter payload is built from every screen record plus screen 0's Screen_src value.
    EXPECT_EQ(buildDeviceJob(m_workspace, 0, DeviceCommand::WriteParameters)->payload,
              protocol::buildScreenParameterFile(m_workspace.project().screens(),
                                                 doc::readString(m_workspace.project().screens()[0], "Screen_src")));
}
