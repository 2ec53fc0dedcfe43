#pragma once

#include "compiler/contentcheck.h"
#include "document/json.h"

#include <string>
#include <vector>

namespace lv::session {

// What the operator hears about characters an area would not show (a box or
// a question mark on the screen), one message per file or caption, before
// anything is sent: on the area page and from "lumivarta-cli compile".
std::vector<std::string> areaContentWarnings(const doc::Json& area, bool chineseUnits);
// The messages for problems already found (the editor looks for them off the
// user-interface thread and words them on it).
std::vector<std::string> describeContentProblems(const doc::Json& area,
                                                 const std::vector<compiler::ContentProblem>& problems);

// The same for every area of a program, each message naming its area.
std::vector<std::string> programContentWarnings(const doc::Json& program, bool chineseUnits);

} // namespace lv::session
