#pragma once

// The player's words in the operator's language: what plays at a moment
// (the line the command line prints and a Play window shows) and its notes
// about the bytes it read.

#include "player/frame.h"
#include "player/show.h"

#include <string>

namespace lv::session {

// "P000 3.5 s, 4.0 s left | area 1: page 1/2, Move Left, entering, 1.2 s left | area 2: temperature"
std::string describeFrame(const player::Frame& frame);

std::string playerProblemText(const player::Problem& problem);

} // namespace lv::session
