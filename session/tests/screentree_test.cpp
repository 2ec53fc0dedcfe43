// The screen tree's rules against real documents in a program folder.
#include "session/programrules.h"
#include "session/screentree.h"
#include "session/workspace.h"

#include "document/json.h"
#include "document/lastsend.h"
#include "document/templates.h"
#include "i18n/translate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

using namespace lv;
using namespace lv::session;
namespace fs = std::filesystem;
using Kind = doc::TreeNode::Kind;

namespace {

// Tests the screen tree rules on a workspace opened with create over a pid-named temporary folder
// whose Setup.ini sets language 1. It covers check marks spreading from a screen or a group node
// and surviving a reopen, and the navigator refusing to leave a program whose areas overlap. It
// also covers online detection by whole entries of the GPRS list, command states by node image and
// controller, and the screen information page. threePrograms() saves a normal, a shared and a
// dynamic program for screen 0. reopened() opens a second Workspace over the same folder, so
// assertions see what was written to disk rather than what is held in memory.
class ScreenTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("lv_tree_" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        std::ofstream(m_folder / "Setup.ini") << "[Other]\nLanguage=1\n";
        OpenOptions options;
        options.root = m_folder;
        options.create = true;
        ASSERT_EQ(m_workspace.open(options), OpenFailure::None) << m_workspace.failureText();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    doc::Project& project() { return m_workspace.project(); }

    // Programs of kinds 7, 8 and 24 for screen 0, all ticked, saved.
    void threePrograms()
    {
        const doc::CreationContext c = project().creationContext();
        doc::Json programs = doc::Json::array();
        for (int kind : {doc::NormalProgram, doc::SharedProgram, doc::DynamicProgram}) {
            doc::Json p = doc::newProgramRecord(c, static_cast<int>(programs.size()), 1, 64);
            p["Pro_showstyle"] = kind;
            p["Pro_SelectStatus"] = true;
            programs.push_back(p);
        }
        *project().programs(0) = programs;
        ASSERT_EQ(project().saveProgramDocument(0), "");
    }

    // Reads the documents again from disk, as the next start would.
    std::unique_ptr<Workspace> reopened()
    {
        auto again = std::make_unique<Workspace>();
        OpenOptions options;
        options.root = m_folder;
        EXPECT_EQ(again->open(options), OpenFailure::None);
        return again;
    }

    doc::Json area(int x, int y, int w, int h)
    {
        return {{"Area_X", x}, {"Area_Y", y}, {"Area_Width", w}, {"Area_Height", h}};
    }

    fs::path m_folder;
    Workspace m_workspace;
};

} // namespace

TEST_F(ScreenTree, AScreenMarkReachesItsNormalAndSharedProgramsButNotItsDynamicOne)
{
    threePrograms();
    doc::TreeNode screen;
    screen.kind = Kind::Screen;
    screen.screen = 0;
    // Clearing the mark on screen 0 must also clear its normal and shared programs.
    ASSERT_TRUE(setCheckMark(m_workspace, screen, false).ok());

    const auto again = reopened();
    const doc::Json& programs = *again->project().programs(0);
    EXPECT_FALSE(doc::readBool(again->project().screens()[0], "Screen_SelectStatus"));
    EXPECT_FALSE(doc::readBool(programs[0], "Pro_SelectStatus"));
    EXPECT_FALSE(doc::readBool(programs[1], "Pro_SelectStatus"));
    EXPECT_TRUE(doc::readBool(programs[2], "Pro_SelectStatus")) << "the dynamic program keeps its mark";
}

TEST_F(ScreenTree, AGroupMarkReachesItsDirectScreensOnlineOrNotAndNotTheirPrograms)
{
    threePrograms();
    // A second, GPRS screen that is not online (image 23).
    doc::Json second = project().screens()[0];
    // Send mode 1 makes the copy a GPRS screen. With an empty GPRS list it is offline, and its own
    // Screen_src keeps it apart from the first screen.
    second["Screen_SendMode"] = 1;
    second["Screen_src"] = "SC-second";
    second["Screen_ProjectName"] = "KVLED2.pj";
    project().screens().push_back(second);
    ASSERT_EQ(project().saveScreenList(), "");

    doc::TreeNode group;
    group.kind = Kind::Group;
    for (int s : {0, 1}) {
        doc::TreeNode screen;
        screen.kind = Kind::Screen;
        screen.screen = s;
        screen.image = s == 0 ? doc::ImageScreenOnline : doc::ImageScreenOffline;
        group.children.push_back(screen);
    }
    // The mark is set through a workspace freshly read from disk, which holds both screens.
    const auto withTwoScreens = reopened();
    ASSERT_EQ(withTwoScreens->project().screenCount(), 2);
    ASSERT_TRUE(setCheckMark(*withTwoScreens, group, false).ok());
    const auto again = reopened();
    EXPECT_FALSE(doc::readBool(again->project().screens()[0], "Screen_SelectStatus"));
    EXPECT_FALSE(doc::readBool(again->project().screens()[1], "Screen_SelectStatus")) << "offline screens too";
    // The group's mark stops at its screens: program 0 stays ticked.
    EXPECT_TRUE(doc::readBool((*again->project().programs(0))[0], "Pro_SelectStatus"));
}

TEST_F(ScreenTree, LeavingAProgramWhoseAreasOverlapIsRefusedCrossingAreasAreNot)
{
    const doc::CreationContext c = project().creationContext();
    doc::Json programs = doc::Json::array();
    doc::Json crossing = doc::newProgramRecord(c, 0, 1, 64);
    crossing["Pro_name"] = "Cross";
    crossing["Pro_lstArea"] = {area(0, 20, 100, 10), area(45, 0, 10, 64)}; // no corner inside the other
    doc::Json cornered = doc::newProgramRecord(c, 1, 1, 64);
    cornered["Pro_name"] = "Corner";
    cornered["Pro_lstArea"] = {area(0, 0, 50, 30), area(49, 29, 20, 20)}; // touching at one pixel
    programs.push_back(crossing);
    programs.push_back(cornered);
    *project().programs(0) = programs;
    // Overlap is judged by a corner of one area lying inside the other. The crossing bars have
    // none, while pixel (49,29) is both the last pixel of Corner's first area and the first of its
    // second.
    EXPECT_FALSE(AreasOverlap(crossing));
    EXPECT_TRUE(AreasOverlap(cornered));

    NodeRef first{Kind::Program, 0, 0, -1, 0};
    NodeRef second{Kind::Program, 0, 1, -1, 0};
    NodeRef areaOfSecond{Kind::Area, 0, 1, 0, 0};
    NodeRef screen{Kind::Screen, 0, -1, -1, 0};
    Navigator nav;
    // Selecting a program first requests a relayout.
    EXPECT_TRUE(nav.select(m_workspace, first).relayout);
    const Navigator::Outcome toSecond = nav.select(m_workspace, second);
    EXPECT_TRUE(toSecond.accepted) << "crossing areas can be left";
    EXPECT_TRUE(toSecond.relayout);
    // Within the overlapping program the operator moves freely...
    const Navigator::Outcome toArea = nav.select(m_workspace, areaOfSecond);
    EXPECT_TRUE(toArea.accepted);
    EXPECT_FALSE(toArea.relayout);
    // ...but cannot leave it.
    const Navigator::Outcome leave = nav.select(m_workspace, screen);
    EXPECT_FALSE(leave.accepted);
    // Which two areas: the operator need not search for them.
    EXPECT_EQ(leave.refusal, "The program Corner overlap within the zone, please re-edit!\n"
                             "The areas \"1\" and \"2\" of the program \"Corner\" overlap.");
    EXPECT_EQ(leave.stayOn, areaOfSecond);
    EXPECT_EQ(nav.program(), 1);
    EXPECT_EQ(nav.area(), 0);
}

TEST_F(ScreenTree, ScreensAreOnlineWhenTheirIdentifierIsAWholeEntryOfTheList)
{
    struct Case {
        int sendMode;
        int serverMode;
        const char* id;
        const char* gprsList;
        int image;
    };
    // A GPRS screen is online (image 3) only when its id equals a whole line of the list, so
    // KV-GP1 does not match KV-GP12. Serial screens and direct network screens count as online.
    // Screens reached through a server are offline (23), because the list is not consulted for
    // them.
    const Case cases[] = {
        {0, 0, "", "", 3},                                   // serial: always reachable
        {1, 0, "KV-GP1", "KV-GP12\nKV-GP7\n", 23},           // not "KV-GP1" because "KV-GP12" is
        {1, 0, "KV-GP12", "KV-GP12\nKV-GP7\n", 3},
        {1, 0, "KV-GP7", "KV-GP12\nKV-GP7", 3},              // the last entry without its newline
        {1, 0, "", "\n", 23},
        {2, 0, "", "", 3},                                   // network, directly
        {2, 1, "KV-NET1", "", 23},                           // through a server: nobody lists them
    };
    for (const Case& c : cases) {
        doc::Json screen = {{"Screen_SendMode", c.sendMode}, {"Net_ServerMode", c.serverMode}, {"Gprs_id", c.id},
                            {"Network_ID", c.id}};
        EXPECT_EQ(doc::screenImage(screen, {c.gprsList, ""}), c.image) << c.id << " in " << c.gprsList;
    }
}

TEST_F(ScreenTree, CommandsFollowTheNodeKindAndTheController)
{
    threePrograms();
    struct Case {
        int kind;
        int program;
        bool programCmd, areas, remove, files, device, shared;
    };
    // No node and group nodes enable nothing. Screens enable program, file and device commands.
    // Programs and areas also enable area and remove commands, and the shared command is enabled
    // only on the shared program.
    const Case cases[] = {
        {kNoNode, -1, false, false, false, false, false, false},
        {doc::ImageGroup, -1, false, false, false, false, false, false},
        {doc::ImageScreenOnline, -1, true, false, false, true, true, false},
        {doc::ImageScreenOffline, -1, true, false, false, true, true, false},
        {doc::ImageNormalProgram, 0, true, true, true, true, true, false},
        {doc::ImageSharedProgram, 1, true, true, true, true, true, true},
        {doc::ImagePictureTextArea, 0, true, true, true, true, true, false},
        {doc::ImageDynamicArea, 2, true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        // Nodes without a screen pass -1.
        const int screen = c.kind == kNoNode || c.kind == doc::ImageGroup ? -1 : 0;
        const CommandStates s = commandStates(c.kind, m_workspace, screen, c.program);
        EXPECT_EQ(s.program, c.programCmd) << c.kind;
        EXPECT_EQ(s.areas, c.areas) << c.kind;
        EXPECT_EQ(s.remove, c.remove) << c.kind;
        EXPECT_EQ(s.files, c.files) << c.kind;
        EXPECT_EQ(s.device, c.device) << c.kind;
        EXPECT_EQ(s.shared, c.shared) << c.kind;
    }
    // Screen encryption is offered for controller codes 64 and 81 but not 63.
    for (auto [control, encryption] : {std::pair{63, false}, std::pair{64, true}, std::pair{81, true}}) {
        project().screens()[0]["Screen_control"] = control;
        EXPECT_EQ(commandStates(doc::ImageScreenOnline, m_workspace, 0, -1).screenEncryption, encryption) << control;
    }
}

TEST_F(ScreenTree, TheScreenInformationPage)
{
    doc::Json& screen = project().screens()[0];
    screen["Com_port"] = 0;
    screen["Com_baudrate"] = 57600;
    screen["Com_address"] = 3;
    screen["Screen_Width"] = 128;
    screen["Screen_Height"] = 32;
    screen["Screen_color"] = 2;
    // Com_port 0 reads as no serial port. The memory line is derived from the screen's controller.
    ScreenInformation info = describeScreen(m_workspace, 0);
    EXPECT_EQ(info.communication, "Serial communication, Serial: No serial port, BaudRate: 57600, Screen No.: 3");
    EXPECT_EQ(info.controller, "KV-W1");
    EXPECT_EQ(info.dimensions, "Two colors, 128*32");
    EXPECT_EQ(info.memory, "1MBytes/0.7MBytes");
    screen["Com_port"] = 4;
    EXPECT_EQ(describeScreen(m_workspace, 0).communication,
              "Serial communication, Serial: Com4, BaudRate: 57600, Screen No.: 3");
    // A GPRS screen: the module type its settings name, the gateway of Setup.ini.
    screen["Screen_SendMode"] = 1;
    screen["Gprs_style"] = 0;
    screen["Gprs_id"] = "T-17";
    screen["Gprs_sim"] = "13900000000";
    const std::string gprs = describeScreen(m_workspace, 0).communication;
    // The server part between these two pieces comes from Setup.ini, so only the ends are pinned.
    EXPECT_TRUE(gprs.starts_with("GPRS Communication, GPRS module type: DE-RIDA, The server IP address: ")) << gprs;
    EXPECT_TRUE(gprs.ends_with(", GPRS Terminal Number: T-17, SIM number: 13900000000")) << gprs;
    screen["Gprs_style"] = 5; // a type this program's list does not know: its number
    EXPECT_NE(describeScreen(m_workspace, 0).communication.find("GPRS module type: 5,"), std::string::npos);
    // Restored to serial so the last-send check runs on a serial screen.
    screen["Screen_SendMode"] = 0;

    // When it last took its programs, from the note kept beside the documents.
    EXPECT_EQ(info.lastProgramSend, "No successful send noted");
    const QDateTime sent(QDate(2026, 12, 1), QTime(8, 30, 5));
    // The note is stored in the folder under the screen's Screen_src. describeScreen reads it back
    // as a timestamp followed by the program names in parentheses.
    ASSERT_TRUE(doc::recordLastProgramSend(m_workspace.folder(), doc::readString(screen, "Screen_src"),
                                           {sent, {"Welcome", "Prices"}})
                    .ok());
    EXPECT_EQ(describeScreen(m_workspace, 0).lastProgramSend, "2026-12-01 08:30:05 (Welcome, Prices)");
}

int main(int argc, char** argv)
{
    // The application object is created before any test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
