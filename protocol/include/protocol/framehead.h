#pragma once

// The frame header as the program fills it: the template from SysSetup.ini
// and a copy addressed to one screen record.

#include "protocol/frame.h"

#include "document/json.h"
#include "document/settings.h"

#include <filesystem>

namespace lv::protocol {

// The header template as read once at start-up (SysSetup.ini, section "Main").
tagFrameHead FrameHeadFromSettings(const doc::SysSetupMain& settings);
tagFrameHead LoadFrameHeadTemplate(const std::filesystem::path& sysSetupIni);

// A copy of the template addressed to one screen record: DstAddr is the
// screen's Com_address (the broadcast address when the screen is reached over
// the network, Screen_SendMode 2) and DeviceType its Screen_control. In the
// direct mode of the parameters dialog both are the broadcast values.
tagFrameHead FrameHeadForScreen(const tagFrameHead& templ, const doc::Json& screen, bool directMode = false);

} // namespace lv::protocol
