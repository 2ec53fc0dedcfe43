#pragma once
// The checks before a program is shared, for every front end; the sharing
// itself is doc::shareProgram and its neighbours (document/sharing.h).

#include "document/json.h"

#include <string>

namespace lv::session {

// Why the program cannot be shared as it is (its areas overlap), or empty.
std::string shareRefusal(const doc::Json& program);

// Whether the program still has a default name ("Program-" and a number in
// the language of the day): the operator is advised to name it first, as
// every screen will show it by that name.
bool hasDefaultProgramName(const doc::Json& program);

} // namespace lv::session
