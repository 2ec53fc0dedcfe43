#pragma once

#include "document/json.h"
#include "platform/result.h"
#include "protocol/sendthread.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lv::session {

// Whether two areas of a program overlap: for each pair, one of the four
// corner pixels of either lies inside the other (edges included). Two areas
// that cross without either holding a corner of the other do not count; the
// controller has always accepted such programs.
bool AreasOverlap(const doc::Json& program);

// The first pair of areas (positions in "Pro_lstArea", first < second) that
// overlap as AreasOverlap counts it, if any.
std::optional<std::pair<int, int>> OverlappingAreas(const doc::Json& program);
// Every area that overlaps another, as AreasOverlap counts it.
std::vector<bool> AreasInOverlap(const doc::Json& program);
// Names the first two overlapping areas of a program and the program, for
// the line after a refusal; empty when none overlap.
std::string OverlapDetail(const doc::Json& program);
// The same for the first ticked program of a screen with overlapping areas.
std::string CheckedOverlapDetail(const doc::Json* programs);

// Whether any ticked program (Pro_SelectStatus) of a screen's "Project"
// array has overlapping areas. nullptr (no document): false.
bool AnyCheckedProgramOverlaps(const doc::Json* programs);

// A ticked program that has at least one area: what a program send takes.
bool IsSendableProgram(const doc::Json& program, bool dynamicOnly);

// The checks before a program send, in the order the operator hears them:
// nothing ticked, every ticked program blank, overlapping areas. dynamicOnly:
// only dynamic programs count (the "Send Dynamic" command).
Status CheckProgramSend(const doc::Json* programs, bool dynamicOnly);

// The programs a send would take that have an area reaching past the panel
// of `screenRecord` (a panel made smaller under them): refused, naming them.
Status CheckProgramsInsidePanel(const doc::Json* programs, const doc::Json& screenRecord, bool dynamicOnly);

// One program compiled for a send: its file, or why it could not be made.
struct CompiledProgram {
    protocol::Bytes bytes;
    std::string error;
};

// The files of a program send, in program order: every sendable program
// compiled by compile(program position, Pro_showstyle). The first failure
// ends the build with its message and no files, so that a send never goes
// out with part of the selection silently missing.
protocol::ProgramFiles BuildProgramFiles(const doc::Json& programs, bool dynamicOnly,
                                         const std::function<CompiledProgram(int programIndex, int programKind)>& compile);

} // namespace lv::session
