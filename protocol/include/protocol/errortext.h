#pragma once

#include <string>

namespace lv::protocol {

// The operator's text for an exchange result or a status byte (frame.h):
// "Error:12", or "Error:30 Other unknown error" for 0 and codes above 23.
std::string GetErrorText(int code);

} // namespace lv::protocol
