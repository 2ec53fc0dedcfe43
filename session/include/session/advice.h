#pragma once

// What every code a job can end with means to the operator: one table that
// the editor's windows, the command line and the documentation all read, so
// that no window shows a bare "Error:2" and no two places explain it apart.

#include "session/sendservice.h"
#include "session/workspace.h"

#include "protocol/seriallink.h"

#include <span>
#include <string>

namespace lv::session {

class Gateway;

// The three kinds of code a job ends with: the link's exchange result, the
// status byte of the controller's answer, the send item's final state.
enum class CodeKind { Result, Status, State };

// One row: the code, what it means, what the job tried, what to check. The
// texts are message identifiers (translated when shown) and may name
// {link}, {address}, {seconds}, {attempts}, {code} and {ini}, filled in for
// the screen the job was for.
struct AdviceRow {
    CodeKind kind;
    int code; // kAnyOtherCode: the row for every code of its kind without one of its own
    const char* meaning;
    const char* tried;
    const char* check;
};
inline constexpr int kAnyOtherCode = -1;

std::span<const AdviceRow> adviceTable();
// The code's own row, or the row for the other codes of its kind.
const AdviceRow& adviceRow(CodeKind kind, int code);

// Which code of the table an outcome ended on: the state for a mismatch or
// old firmware, else the exchange result when the link failed, else the
// answer's status. False for a success, and for a failure that carries no
// code (stopped before any exchange, a refused program, a network screen):
// its text says all there is.
bool adviceCode(const JobOutcome& outcome, CodeKind& kind, int& code);

// The advice for one failed job, translated and filled in.
struct FailureAdvice {
    std::string meaning;
    std::string tried;
    std::string check;
    bool empty() const { return meaning.empty(); }
    // "<meaning> Tried: <tried>. Check: <check>."
    std::string line() const;
};
FailureAdvice adviseFailure(const Workspace& workspace, const protocol::SerialPortNames& ports,
                            const Gateway* gateway, int screen, const JobOutcome& outcome);

// The table as a Markdown page (docs/failures.md is this text).
std::string adviceTableMarkdown();

} // namespace lv::session
