#pragma once

#include "document/json.h"

#include <string>
#include <vector>

namespace lv::session {

// What the operator hears about characters an area would not show (a box or
// a question mark on the screen), one message per file or caption, before
// anything is sent: on the area page and from "lumivarta-cli compile".
std::vector<std::string> areaContentWarnings(const doc::Json& area, bool chineseUnits);

// The same for every area of a program, each message naming its area.
std::vector<std::string> programContentWarnings(const doc::Json& program, bool chineseUnits);

} // namespace lv::session
