// The screen parameters dialog's rules: the model table, the address
// candidates, the edits as stored, and the read-back shown and imported.
#include "session/screenparameters.h"

#include "document/templates.h"
#include "protocol/models.h"
#include "protocol/screencommands.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <filesystem>

#include <unistd.h>

using namespace lv;
using namespace lv::session;
using protocol::Bytes;
namespace fs = std::filesystem;

namespace {

// Tests the screen parameters dialog's rules: width and height limits by model, rows and colours;
// the addresses offered for a screen; list positions and values; the gateway port clamp; and the
// main performance text. It also covers how an edit is corrected against the model table, how a
// controller's read-back is described field by field against a stored record, and how it is
// imported into a project or used to add a screen. The ReadBackImport fixture builds a fresh
// program folder holding a second screen named Yard whose address the sample read-back repeats, so
// conflicts can be provoked. answer() produces read-backs of a chosen length and class byte. kNow
// is the fixed time passed to every import.
const QDateTime kNow(QDate(2026, 5, 6), QTime(7, 8, 9), QTimeZone::utc());

// Records carry only Com_address, which is all idCandidates needs from each screen.
doc::Json screens(std::initializer_list<int> addresses)
{
    doc::Json list = doc::Json::array();
    for (int a : addresses)
        list.push_back({{"Com_address", a}});
    return list;
}

// A read-back as a controller gives it: the class byte, then C000 from its
// byte 8 on (0, the name, address, baud, size, colour mask, data flow, OE,
// data polarity, row order, frequency, OE width, line blanking), padded to n
// bytes, with the scan mode and its item at 39 and 40.
Bytes answer(std::size_t n, int klass = 0)
{
    Bytes b = {static_cast<std::uint8_t>(klass), 0, 'L', 'E', 'D', '0', '0', '0', '0', '5', 5, 0, 2,
               0x80, 0,   32, 0,   3,   1,   0,   0,   2,   1,  12, 4};
    // Padding to 41 first makes room for the scan bytes at 39 and 40 whatever n is. The later
    // resize to n drops them again for short answers, as the 22-byte case needs.
    b.resize(41, 0);
    b[39] = 4;
    b[40] = 1;
    b.resize(n);
    return b;
}

} // namespace

TEST(ScreenParameterRules, TheWidthLimitTable)
{
    struct Case {
        int model, height, colors;
        std::optional<int> limit;
    };
    // Each row is model, rows, colours and the widest allowed width. An empty limit means the
    // table has no entry, for example model 0 above 64 rows or with three colours. Rows between
    // two listed heights take the next one up: 17 rows of one colour give the 32-row limit 1536.
    const Case cases[] = {
        {0, 16, 1, 2048}, {0, 16, 2, 1536}, {0, 17, 1, 1536}, {0, 32, 2, 768},   {0, 40, 2, 512},
        {0, 50, 2, 384},  {0, 64, 1, 768},  {0, 65, 1, {}},   {0, 40, 3, {}},    {1, 64, 2, 384},
        {1, 80, 1, 608},  {1, 80, 2, 288},  {1, 96, 1, 512},  {1, 112, 2, 192},  {1, 128, 1, 384},
        {1, 144, 2, 160}, {1, 160, 1, 288}, {1, 192, 2, 128}, {1, 208, 1, 224},  {1, 209, 2, 96},
        {1, 256, 1, 192}, {1, 257, 1, {}},  {5, 32, 1, 1536}, // an unknown model is the first
    };
    for (const Case& c : cases)
        EXPECT_EQ(widthLimit(c.model, c.height, c.colors), c.limit)
            << "model " << c.model << ", height " << c.height << ", colours " << c.colors;
    // The height limits match the tallest row of each model's table.
    EXPECT_EQ(heightLimit(0), 64);
    EXPECT_EQ(heightLimit(1), 256);
    // 600 is brought down to the 512 allowed at 40 rows in two colours.
    EXPECT_EQ(clampWidth(0, 40, 2, 600), 512);
    EXPECT_EQ(clampWidth(0, 40, 3, 9000), 8192); // no entry: the spin's own range
    // Widths are raised to at least 16.
    EXPECT_EQ(clampWidth(1, 64, 1, 8), 16);
    // 128 rows are cut to model 0's 64.
    EXPECT_EQ(clampHeight(0, 128), 64);
}

TEST(ScreenParameterRules, TheIdCandidates)
{
    struct Case {
        std::initializer_list<int> used;
        int current;
        std::vector<int> offered;
    };
    // Offered are the current address plus the first four free addresses other than it, sorted.
    // For used 1, 2, 5 with current 5 that is 5 with 3, 4, 6, 7. Current 0 means none, so five
    // free ones are offered.
    const Case cases[] = {
        {{1, 2, 5}, 5, {3, 4, 5, 6, 7}},
        {{1, 2, 5, 9}, 9, {3, 4, 6, 7, 9}},      // larger than the fourth free one: fifth
        {{1, 2, 5, 9}, 7, {3, 4, 6, 7, 8}},      // a free address being typed in
        {{1}, 1, {1, 2, 3, 4, 5}},
        {{1, 2, 3}, 0, {4, 5, 6, 7, 8}},         // none
        {{1, 300}, 300, {2, 3, 4, 5, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idCandidates(screens(c.used), c.current), c.offered) << "current " << c.current;
}

TEST(ScreenParameterRules, ListsTheirValuesAndTheGatewayPort)
{
    // choicePosition gives a value's row in its list, or -1 when the list lacks it. choiceValue
    // goes the other way: Model row 0 is 81 and row 1 is 82.
    EXPECT_EQ(choicePosition(Choice::Colors, 2), 1);
    EXPECT_EQ(choicePosition(Choice::Colors, 3), -1); // three colours: no selection
    EXPECT_EQ(choicePosition(Choice::SendMode, 2), -1); // the network link is not offered
    EXPECT_EQ(choicePosition(Choice::BaudRate, 9600), 0);
    EXPECT_EQ(choicePosition(Choice::BaudRate, 115200), -1);
    EXPECT_EQ(choicePosition(Choice::Model, 82), 1);
    EXPECT_EQ(choicePosition(Choice::Model, 254), -1);
    EXPECT_EQ(choiceValue(Choice::Pixels, 1), 2);
    EXPECT_EQ(choiceValue(Choice::Model, 0), 81);

    // Empty text and ports under the floor fall back to 4000. Ports above 65535, including digit
    // strings too long for an int, clamp to 65535.
    EXPECT_EQ(clampGatewayPort(""), 4000);
    EXPECT_EQ(clampGatewayPort("70000"), 65535);
    EXPECT_EQ(clampGatewayPort("99999999999999"), 65535);
    EXPECT_EQ(clampGatewayPort("80"), 4000);
    EXPECT_EQ(clampGatewayPort("8000"), 8000);

    // Model index 0's text lacks the 224*208 line that only model index 1's text lists.
    const std::string w1 = mainPerformanceText(0);
    const std::string w2 = mainPerformanceText(1);
    EXPECT_EQ(w1.rfind("1.Maximum pixels:\n   Single-color 48K dots( 49152 )\n", 0), 0u) << w1;
    EXPECT_EQ(w1.find("224*208"), std::string::npos);
    EXPECT_NE(w2.find("   224*208, 192*224\n   192*240, 192*256\n   Two-colors"), std::string::npos) << w2;
    EXPECT_NE(w2.find("6.Support full-screen test"), std::string::npos);
}

TEST(ScreenParameterRules, AnEditFollowsTheModelTable)
{
    // 512 is exactly the 40-row two-colour limit of model 81, so any taller setting forces a
    // narrower width.
    doc::Json record = {{"Screen_control", 81}, {"Screen_Width", 512}, {"Screen_Height", 40}, {"Screen_color", 2}};

    doc::ScreenParameterEdit raise;
    raise.height = 50;
    // Only the height is edited, yet checkEdit also writes width 384, because the stored 512
    // exceeds the 50-row two-colour limit.
    CheckedEdit checked = checkEdit(record, raise);
    EXPECT_FALSE(checked.modelChanged);
    EXPECT_EQ(checked.edit.width, 384); // the stored width no longer fits two colours at 50 rows
    EXPECT_EQ(checked.edit.height, 50);

    doc::ScreenParameterEdit model;
    model.controllerCode = 82;
    model.colors = 2;
    model.width = 100;
    // A model change is flagged, and the panel values come out as one colour, width 768 and height
    // 64 instead of the requested 2 and 100.
    checked = checkEdit(record, model);
    EXPECT_TRUE(checked.modelChanged);
    EXPECT_EQ(std::make_tuple(*checked.edit.colors, *checked.edit.width, *checked.edit.height),
              std::make_tuple(1, 768, 64));

    doc::ScreenParameterEdit name;
    name.name = "Lobby";
    // An edit that leaves the panel alone keeps the optional panel fields empty, so they are not
    // written.
    checked = checkEdit(record, name);
    EXPECT_FALSE(checked.edit.width); // nothing of the panel touched, nothing of it written
    EXPECT_FALSE(checked.edit.colors);

    doc::ScreenParameterEdit gprs;
    gprs.gprsUnitTime = 9000;
    gprs.gprsUnitSize = 100;
    // GPRS unit time 9000 is lowered to 3000 and unit size 100 is raised to 600.
    checked = checkEdit(record, gprs);
    EXPECT_EQ(checked.edit.gprsUnitTime, 3000);
    EXPECT_EQ(checked.edit.gprsUnitSize, 600);
}

TEST(ScreenParameterRules, TheReadBackIsShownFieldByField)
{
    const doc::Json record = {{"Screen_control", 82}, {"Com_address", 5},       {"Com_baudrate", 57600},
                              {"Screen_Width", 128},  {"Screen_Height", 32},     {"Screen_color", 2},
                              {"Screen_pixels", 1},   {"Screen_MirrorMode", 1},  {"Screen_oe", 0},
                              {"Screen_da", 0},       {"Screen_roworder", 2},    {"Screen_FreqPar", 1},
                              {"Screen_oefront", 2},  {"Screen_controllerName", "LED00005"}};
    // Read-back byte 39 is 4 (the 1/4 list, index 2) and byte 40 is 1, so the shown flow item is
    // lists[2][1]'s name.
    ScanConfiguration scan;
    scan.lists[2].resize(2);
    scan.lists[2][1].ItemName = "Outdoor P10";

    // The record repeats every value of answer(41, 1), so nothing may differ. Pixels are never
    // compared.
    ReadBackDisplay d = describeReadBack(answer(41, 1), record, true, &scan);
    EXPECT_EQ(d[ReadBackField::Controller].text, "KV-W2");
    EXPECT_FALSE(d[ReadBackField::Controller].differs);
    EXPECT_EQ(d.controllerName, "LED00005");
    EXPECT_EQ(d[ReadBackField::Address].text, "5");
    EXPECT_EQ(d[ReadBackField::BaudRate].text, "57600");
    EXPECT_EQ(d[ReadBackField::Width].text, "128");
    EXPECT_EQ(d[ReadBackField::Color].text, "Two colors");
    EXPECT_FALSE(d[ReadBackField::Pixels].compared);
    EXPECT_EQ(d[ReadBackField::LineBlanking].text, "Mode2");
    EXPECT_EQ(d[ReadBackField::ScanMode].text, "1/4");
    EXPECT_EQ(d[ReadBackField::FlowItem].text, "Outdoor P10");
    for (const ReadBackEntry& e : d.fields)
        EXPECT_FALSE(e.differs) << e.text;
    EXPECT_TRUE(d.importable);

    // Over a serial link the class byte says nothing: no model is shown red.
    d = describeReadBack(answer(41, 0), record, false, &scan);
    EXPECT_EQ(d[ReadBackField::Controller].text, "not reported over the serial link");
    EXPECT_FALSE(d[ReadBackField::Controller].compared);
    // Over GPRS a class 0 is a KV-W1, and differs.
    EXPECT_TRUE(describeReadBack(answer(41, 0), record, true, &scan)[ReadBackField::Controller].differs);

    // 22 bytes: up to the row order, and no import.
    d = describeReadBack(answer(22, 1), record, true, &scan);
    EXPECT_TRUE(d[ReadBackField::RowOrder].shown);
    EXPECT_FALSE(d[ReadBackField::ScanFrequency].shown);
    EXPECT_FALSE(d[ReadBackField::LineBlanking].shown);
    EXPECT_FALSE(d.importable);
    // In a 22-byte answer the scan bytes are absent, so the scan mode text is empty.
    EXPECT_EQ(d[ReadBackField::ScanMode].text, "");

    // A line-blanking byte of 3 is no code of the list: "Normal" (and differs here).
    Bytes odd = answer(41, 1);
    odd[24] = 3;
    // Bytes 13 and 14 hold the width little-endian, so 0x81 reads as 129 against the record's 128.
    odd[13] = 0x81;
    d = describeReadBack(odd, record, true, &scan);
    EXPECT_EQ(d[ReadBackField::LineBlanking].text, "Normal");
    EXPECT_TRUE(d[ReadBackField::LineBlanking].differs);
    EXPECT_TRUE(d[ReadBackField::Width].differs);
}

class ReadBackImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing the folder first keeps left-overs of an earlier run out of the new project.
        root = fs::temp_directory_path() / ("lv_readback_" + std::to_string(::getpid()));
        fs::remove_all(root);
        folder = platform::ProgramFolder::at(root);
        // An empty string means the folders were created.
        ASSERT_EQ(platform::ensureProgramFolders(folder), "");
        project = std::make_unique<doc::Project>(folder);
        ASSERT_TRUE(project->ReadDeviceSP());
        // Yard is added as the project's second screen, index 1, which the conflict test imports
        // into.
        doc::Json other = doc::newDialogScreenRecord(project->creationContext(), 5);
        other["Screen_name"] = "Yard";
        ASSERT_TRUE(doc::addScreen(*project, other));
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    platform::ProgramFolder folder;
    std::unique_ptr<doc::Project> project;
};

TEST_F(ReadBackImport, AnAddressOfAnotherScreenIsAConflict)
{
    // The read-back's address 5 belongs to Yard, so importing it into screen 0 is refused and
    // screen 0 keeps address 1.
    const Status refused = importReadBack(*project, 0, answer(41, 1), true, kNow);
    // The other screen by name (the message as the English catalogue renders it, or as the code has it).
    EXPECT_TRUE(refused.error().find("(Yard) there is a conflict") != std::string::npos
                || refused.error().find("the screen \"Yard\"") != std::string::npos)
        << refused.error();
    EXPECT_EQ(doc::readInt(project->screens()[0], "Com_address"), 1);
    // Its own address is no conflict.
    EXPECT_TRUE(importReadBack(*project, 1, answer(41, 1), true, kNow));
}

TEST_F(ReadBackImport, ValuesAreCheckedAndAPlaceholderClassIsNoModel)
{
    // Class byte 0 over a serial link; byte 10 is the address.
    Bytes b = answer(41, 0);
    b[10] = 7; // address 7
    ASSERT_TRUE(importReadBack(*project, 0, b, false, kNow));
    const doc::Json r = project->screens()[0];
    EXPECT_EQ(doc::readInt(r, "Com_address"), 7);
    EXPECT_EQ(doc::readString(r, "Screen_controllerName"), "LED00005");
    // The placeholder class sets no model, so the record's 81 stays.
    EXPECT_EQ(doc::readInt(r, "Screen_control"), 81);
    EXPECT_EQ(doc::readInt(r, "Com_baudrate"), 57600);
    EXPECT_EQ(std::make_tuple(doc::readInt(r, "Screen_Width"), doc::readInt(r, "Screen_Height"),
                              doc::readInt(r, "Screen_color")),
              std::make_tuple(128, 32, 2));
    EXPECT_EQ(doc::readInt(r, "Screen_roworder"), 2);
    EXPECT_EQ(doc::readInt(r, "Screen_oefront"), 2);
    // Scan style and scan item come from bytes 39 and 40.
    EXPECT_EQ(doc::readInt(r, "Screen_scanstyle"), 4);
    EXPECT_EQ(doc::readInt(r, "Screen_scandata"), 1);

    // The same bytes over GPRS from a KV-W2 set the model; a serial
    // placeholder never changes it.
    b[0] = 1;
    ASSERT_TRUE(importReadBack(*project, 0, b, true, kNow));
    EXPECT_EQ(doc::readInt(project->screens()[0], "Screen_control"), 82);
    b[0] = 0;
    ASSERT_TRUE(importReadBack(*project, 0, b, false, kNow));
    EXPECT_EQ(doc::readInt(project->screens()[0], "Screen_control"), 82);
    // Zeros where the scan settings go (a serial link, a newer controller):
    // not reported, so the record keeps its own.
    Bytes unreported = b;
    // Zeros at 39 and 40 are taken as unreported, so the imported record keeps scan style 4 and
    // item 1.
    unreported[39] = 0;
    unreported[40] = 0;
    ASSERT_TRUE(importReadBack(*project, 0, unreported, false, kNow));
    EXPECT_EQ(doc::readInt(project->screens()[0], "Screen_scanstyle"), 4);
    EXPECT_EQ(doc::readInt(project->screens()[0], "Screen_scandata"), 1);

    struct Bad {
        std::size_t at;
        std::uint8_t value;
        const char* says;
    };
    // Each case sets one byte out of range, and the refusal must name the value. For byte 17 the
    // message reports the colour mode read from it, 3, not the raw 7.
    const Bad bad[] = {
        {0, 2, "the controller class 2"}, {17, 7, "the colour mode 3"}, {15, 200, "the height 200"},
        {13, 0x00, "the width 0"},        {18, 2, "the data flow 2"},   {21, 3, "the row order 3"},
        {22, 9, "the scan frequency 9"},  {39, 3, "the scanning mode 3"},
    };
    const doc::Json before = project->screenListDocument();
    for (const Bad& c : bad) {
        Bytes wrong = b;
        wrong[c.at] = c.value;
        const Status refused = importReadBack(*project, 0, wrong, true, kNow);
        EXPECT_NE(refused.error().find(c.says), std::string::npos) << refused.error();
    }
    // A KV-W1 with 64 rows cannot be 1536 wide in two colours.
    Bytes wide = b;
    // Bytes 13 and 14 make width 0x0600, 1536, and byte 15 sets 64 rows.
    wide[13] = 0x00;
    wide[14] = 0x06;
    wide[15] = 64;
    EXPECT_NE(importReadBack(*project, 0, wide, true, kNow).error().find("the width 1536"), std::string::npos);
    // None of the refused imports may change the stored screen list.
    EXPECT_EQ(project->screenListDocument(), before);
}

TEST_F(ReadBackImport, AddingAScreenTakesTheControlsAndItsNeighboursNetwork)
{
    doc::Json& first = project->screens()[0];
    // These network settings must reach the new screen through the neighbour pointer.
    first["Net_ServerIP"] = "10.1.1.1";
    first["Net_ServerPort"] = 7000;
    doc::ScreenParameterEdit controls;
    controls.controllerCode = 82;
    controls.width = 4096; // more than 96 rows of two colours allow
    controls.height = 96;
    controls.colors = 2;
    controls.sendMode = 1;
    controls.baudRate = 9600;
    const Result<int> added = addScreenFromControls(*project, controls, 0, &first, "COM4");
    ASSERT_TRUE(added) << added.error();
    const doc::Json& r = project->screens()[static_cast<size_t>(*added)];
    // The new screen takes the next free address, 2, names itself after it, and reads port 4 from
    // "COM4". Its width 4096 is cut to 256.
    EXPECT_EQ(doc::readInt(r, "Com_address"), 2);
    EXPECT_EQ(doc::readString(r, "Screen_name"), "2-Screen");
    EXPECT_EQ(doc::readInt(r, "Screen_Width"), 256);
    EXPECT_EQ(doc::readInt(r, "Screen_control"), 82);
    EXPECT_EQ(doc::readInt(r, "Com_port"), 4);
    EXPECT_EQ(doc::readInt(r, "Com_baudrate"), 9600);
    EXPECT_EQ(doc::readInt(r, "Screen_ReadWaitTimeOut"), 42);
    EXPECT_EQ(doc::readInt(r, "Screen_scanstyle"), 16);
    EXPECT_EQ(doc::readString(r, "Net_ServerIP"), "10.1.1.1");
    EXPECT_EQ(doc::readInt(r, "Net_ServerPort"), 7000);

    // With default controls and no neighbour, the record keeps the template's model 81, 57600 baud
    // and default server address.
    const Result<int> plain = addScreenFromControls(*project, {}, 0, nullptr, "COM0");
    ASSERT_TRUE(plain);
    const doc::Json& p = project->screens()[static_cast<size_t>(*plain)];
    EXPECT_EQ(doc::readString(p, "Net_ServerIP"), "192.168.0.10");
    EXPECT_EQ(doc::readInt(p, "Screen_control"), 81);
    EXPECT_EQ(doc::readInt(p, "Com_baudrate"), 57600);
}

TEST(ScreenParameterJobs, PayloadsAndHeaders)
{
    protocol::tagScreenFlowItem item;
    item.ItemCode = 4;
    // Payload byte 9 carries the item code and byte 10 the second argument.
    const Job scan = scanJob(item, 1, true);
    EXPECT_EQ(scan.requesterKind, 2);
    EXPECT_EQ(scan.jobCode, 0xA105);
    EXPECT_TRUE(scan.directMode);
    ASSERT_GE(scan.payload.size(), 11u);
    EXPECT_EQ(scan.payload[0], 0x02);
    EXPECT_EQ(scan.payload[9], 4);
    EXPECT_EQ(scan.payload[10], 1);

    const Job read = parameterReadJob(false);
    EXPECT_EQ(read.requesterKind, 255);
    EXPECT_EQ(read.jobCode, 0xA10D);
    // The payload begins with the job code high byte first, then a length of 4 and the four
    // characters C000.
    EXPECT_EQ(read.payload, (Bytes{0xA1, 0x0D, 0x04, 0x00, 'C', '0', '0', '0'}));
    EXPECT_EQ(read.caption, "Read the current screen parameters");

    EXPECT_EQ(quickScanTarget(0).modeIndex, 0);
    EXPECT_EQ(quickScanTarget(2).item, 1);
}
