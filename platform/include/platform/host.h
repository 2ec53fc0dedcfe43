#pragma once

#include <string>

namespace lv::platform {

// This computer's host name, cut to 64 characters as the gateway address
// lookup has always done.
std::string hostName();

// The first IPv4 address this computer's host name resolves to, dotted; empty
// when the name does not resolve. The GPRS gateway listens here by default.
std::string firstIPv4Address();

} // namespace lv::platform
