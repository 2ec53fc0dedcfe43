#pragma once

#include "document/json.h"
#include "platform/result.h"

namespace lv::session {

// Whether two areas of a program overlap: for each pair, one of the four
// corner pixels of either lies inside the other (edges included). Two areas
// that cross without either holding a corner of the other do not count; the
// controller has always accepted such programs.
bool AreasOverlap(const doc::Json& program);

// Whether any ticked program (Pro_SelectStatus) of a screen's "Project"
// array has overlapping areas. nullptr (no document): false.
bool AnyCheckedProgramOverlaps(const doc::Json* programs);

// A ticked program that has at least one area: what a program send takes.
bool IsSendableProgram(const doc::Json& program, bool dynamicOnly);

// The checks before a program send, in the order the operator hears them:
// nothing ticked, every ticked program blank, overlapping areas. dynamicOnly:
// only dynamic programs count (the "Send Dynamic" command).
Status CheckProgramSend(const doc::Json* programs, bool dynamicOnly);

} // namespace lv::session
