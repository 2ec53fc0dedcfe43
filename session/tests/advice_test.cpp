// The advice table: a row of its own for every code a job can end with, and
// the line a failed job's end carries, filled in for its screen.
#include "session/advice.h"

#include "document/templates.h"
#include "protocol/frame.h"
#include "sim/virtualcontroller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace lv;
using namespace lv::session;
namespace fs = std::filesystem;

// The list also holds the two failure states 3 and 4 as CodeKind::State codes. Each entry must
// find a row that carries the same kind and code and has a non-empty meaning, tried and check
// text.
TEST(Advice, EveryCodeAJobCanEndWithHasARowOfItsOwn)
{
    using namespace protocol;
    // The exchange results the links report, every status the virtual
    // controller answers with or the jobs set, and the two failure states.
    const std::vector<std::pair<CodeKind, int>> codes = {
        {CodeKind::Result, kResultPortFailed}, {CodeKind::Result, kResultGatewayRefused},
        {CodeKind::Result, kResultNoAnswer}, {CodeKind::Result, kResultBadFrame},
        {CodeKind::Result, kResultSrcMismatch}, {CodeKind::Result, kResultDstMismatch},
        {CodeKind::Result, kResultProtocolTypeMismatch}, {CodeKind::Result, kResultPhyTypeMismatch},
        {CodeKind::Result, kResultSequenceMismatch}, {CodeKind::Result, kResultNoPort},
        {CodeKind::Result, kResultGprsError},
        {CodeKind::Status, sim::status::kUnknownCommand}, {CodeKind::Status, sim::status::kMalformed},
        {CodeKind::Status, sim::status::kOutOfOrder}, {CodeKind::Status, sim::status::kStorageFull},
        {CodeKind::Status, sim::status::kNoSuchFile}, {CodeKind::Status, sim::status::kBadFile},
        {CodeKind::Status, sim::status::kWrongController}, {CodeKind::Status, sim::status::kPasswordMismatch},
        {CodeKind::Status, sim::status::kNoPassword}, {CodeKind::Status, sim::status::kPasswordSet},
        {CodeKind::Status, kStatusShortAnswer}, {CodeKind::Status, kStatusBadIdentification},
        {CodeKind::Status, kStatusStorageUnreadable}, {CodeKind::Status, kStatusStorageShort},
        {CodeKind::State, 3}, {CodeKind::State, 4},
    };
    for (const auto& [kind, code] : codes) {
        // Labels a failing iteration with the kind's number and the code, so the report shows
        // which entry broke.
        SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " " + std::to_string(code));
        const AdviceRow& row = adviceRow(kind, code);
        EXPECT_EQ(row.kind, kind);
        // A code without a row of its own would come back as the catch-all row, whose code differs
        // from the one asked for.
        EXPECT_EQ(row.code, code) << "falls back to the row for other codes";
        EXPECT_STRNE(row.meaning, "");
        EXPECT_STRNE(row.tried, "");
        EXPECT_STRNE(row.check, "");
    }
    // A code nobody documents still gets advice, with its number.
    EXPECT_EQ(adviceRow(CodeKind::Status, 99).code, kAnyOtherCode);
    // Status 99 and link result 6 are in no row, so both must reach the catch-all row
    // kAnyOtherCode.
    EXPECT_EQ(adviceRow(CodeKind::Result, 6).code, kAnyOtherCode);
    // No code has two rows.
    std::set<std::pair<int, int>> seen;
    // insert returns false as its second value for a (kind, code) pair already seen, so any row
    // repeated in the table fails here.
    for (const AdviceRow& row : adviceTable())
        EXPECT_TRUE(seen.insert({static_cast<int>(row.kind), row.code}).second) << row.code;
}

TEST(Advice, TheCodeAnOutcomeEndedOn)
{
    struct Case {
        int state, status, linkResult;
        std::string refusal;
        bool hasCode;
        CodeKind kind;
        int code;
    };
    // Traced: state 2 with link result 11 gives no code; state 1 with link result 2 gives Result
    // 2; state 1 with status 23 gives Status 23. States 3 and 4 give themselves as State codes. A
    // non-empty refusal gives no code even with link result 2.
    const Case cases[] = {
        {2, 0, 11, "", false, CodeKind::State, 0},                 // done
        {1, 2, 2, "", true, CodeKind::Result, 2},                  // no answer
        {1, 0, 0, "", true, CodeKind::Result, 0},                  // the port would not open
        {1, 23, 11, "", true, CodeKind::Status, 23},               // refused: a password is set
        {3, 0, 11, "", true, CodeKind::State, 3},                  // mismatch
        {4, 0, 11, "", true, CodeKind::State, 4},                  // old firmware
        {1, 0, 11, "", false, CodeKind::State, 0},                 // stopped, network screen: no code
        {1, 2, 2, "Program 0: too large", false, CodeKind::State, 0}, // the compiler refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.status) + "/" + std::to_string(c.linkResult));
        JobOutcome outcome;
        outcome.state = c.state;
        outcome.status = c.status;
        outcome.linkResult = c.linkResult;
        outcome.refusal = c.refusal;
        CodeKind kind = CodeKind::State;
        // Kind and code start at values no case expects. They are compared only when a code is
        // reported.
        int code = -7;
        ASSERT_EQ(adviceCode(outcome, kind, code), c.hasCode);
        if (c.hasCode) {
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(code, c.code);
        }
    }
}

TEST(Advice, TheLineIsFilledInForTheScreenAndLeavesNoPlaceholder)
{
    // The folder name carries the process id, and it is emptied first so the run starts from
    // nothing.
    const fs::path root = fs::temp_directory_path() / ("lv_advice_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // These settings show up in the expected line below: nErrReSendTimes=3 becomes "3 time(s)" and
    // COM7 becomes "COM7 (/dev/null)".
    std::ofstream(root / "SysSetup.ini") << "[Com]\nnErrReSendTimes=3\n[Ports]\nCOM7=/dev/null\n";
    Workspace workspace;
    OpenOptions options;
    options.root = root;
    // Without create, Workspace::open refuses a folder that has no projectlist/ and returns
    // NotAProgramFolder.
    options.create = true;
    ASSERT_EQ(workspace.open(options), OpenFailure::None) << workspace.failureText();
    // Relies on open having made at least one screen; its port, address, baud rate and timeout are
    // set for the advice text.
    doc::Json& record = workspace.project().screens()[0];
    record["Com_port"] = 7;
    record["Com_address"] = 2;
    record["Com_baudrate"] = 9600;
    record["Screen_ReadWaitTimeOut"] = 3;
    const protocol::SerialPortNames ports = protocol::SerialPortNames::fromSettings(root / "SysSetup.ini");

    // Builds an outcome that ends on each row's code. State rows set the state, Result rows set
    // the link result (the status copies it), and Status rows keep the link result accepted. The
    // catch-all rows use the undocumented codes 6 and 99 from above.
    for (const AdviceRow& row : adviceTable()) {
        JobOutcome outcome;
        outcome.state = row.kind == CodeKind::State ? row.code : 1;
        outcome.linkResult = row.kind == CodeKind::Result ? row.code : protocol::kResultAccepted;
        outcome.status = row.kind == CodeKind::Status ? row.code : outcome.linkResult;
        if (row.code == kAnyOtherCode) {
            outcome.linkResult = row.kind == CodeKind::Result ? 6 : protocol::kResultAccepted;
            outcome.status = row.kind == CodeKind::Result ? 6 : 99;
        }
        SCOPED_TRACE(row.meaning);
        const std::string line = adviseFailure(workspace, ports, nullptr, 0, outcome).line();
        EXPECT_NE(line, "");
        // A '{' left in the line would mean a placeholder was not filled in for this screen.
        EXPECT_EQ(line.find('{'), std::string::npos) << line;
        EXPECT_EQ(line.find("Error:"), std::string::npos) << line;
    }
    JobOutcome silent;
    silent.state = 1;
    // Traced: address 2 and the 3-second Screen_ReadWaitTimeOut come from the record above, and
    // COM7 (/dev/null), 9600 baud and 3 tries come from the settings and the record.
    silent.status = silent.linkResult = protocol::kResultNoAnswer;
    EXPECT_EQ(adviseFailure(workspace, ports, nullptr, 0, silent).line(),
              "No answer at address 2 within 3 seconds. Tried: address 2 on COM7 (/dev/null) at 9600 baud, 3 "
              "time(s). Check: the controller's address (a new screen gets the next free address while the ID field "
              "is locked: read it back in the direct mode of Setup \u2192 Set Screen Parameters), the port, the baud "
              "rate, the cable, and that the controller is switched on.");
    fs::remove_all(root);
}

TEST(Advice, TheDocumentationIsTheTable)
{
    // docs/failures.md is generated from the table; a row changed without
    // it would leave the operators' page behind.
    std::ifstream in(fs::path(LV_SOURCE_DIR) / "docs" / "failures.md");
    // Reads the whole page into one string. A missing file reads as empty and fails the
    // comparison.
    const std::string page((std::istreambuf_iterator<char>(in)), {});
    // The streamed message names the command that writes the page from the table.
    EXPECT_EQ(page, adviceTableMarkdown()) << "regenerate with: lumivarta-cli advice > docs/failures.md";
}
