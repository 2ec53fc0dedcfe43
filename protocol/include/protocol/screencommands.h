#pragma once

// Payloads from what the program keeps: screen records of screenlist.json
// and the texts the operator typed. Missing keys read as 0 or the empty
// text, as everywhere in the program; texts are UTF-8 here and travel in the
// ANSI code page. The byte layouts themselves are the codec's
// (screenpayloads.h, commands.h, transferfiles.h).

#include "protocol/bytes.h"
#include "protocol/frame.h"
#include "protocol/screenpayloads.h"

#include "document/json.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace lv::protocol {

// The screen record in the "ScreenList" array whose Screen_src is screenSrc.
const doc::Json* findScreen(const doc::Json& screenList, std::string_view screenSrc);

// ---- A screen record's values ----

// Timers 1 to 3 with Screen_PowertimeNuse true and times (Screen_PowertimeNon,
// Screen_PowertimeNoff) that read as "HH:nn"; a timer whose time cannot be
// read is left out rather than sent as midnight.
TimerPlan timerPlanOf(const doc::Json& screen);
// Screen_AdjustLightMode 1 is "by time", any other value manual
// (Screen_Light); entries 1 to 4 with Screen_LightTimeNUse true and a
// readable Screen_LightTimeN, at level Screen_LightValueN.
BrightnessPlan brightnessPlanOf(const doc::Json& screen);
NetworkParameters networkParametersOf(const doc::Json& screen);
ScreenParameters screenParametersOf(const doc::Json& screen);

// ---- Payloads straight from the records ----

Bytes buildTimerOnOff(const doc::Json& screen);
std::array<std::uint8_t, 48> brightnessLevels(const doc::Json& screen);
Bytes buildBrightness(const doc::Json& screen);
// Empty when no screen of the list has the identifier.
Bytes buildNetworkParameters(const doc::Json& screenList, std::string_view screenSrc);
Bytes buildScreenParameterFile(const doc::Json& screenList, std::string_view screenSrc);

// ---- Passwords and fonts as the operator gives them ----

// ScramblePasswordAnsi of the password in the ANSI code page.
PasswordBytes ScramblePassword(std::string_view password);
Bytes buildSetPassword(std::string_view oldPassword, std::string_view newPassword);
// Removes the password stored in the screen record (Screen_PA1).
Bytes buildRemovePassword(const doc::Json& screen);
// The font file (buildFontFile) of the file at fontFile, with the font type
// converted to the ANSI code page; empty when the file cannot be read.
Bytes buildFontFileFromPath(const std::filesystem::path& fontFile, std::string_view fontType, int fontNumber,
                            int width, int height);

} // namespace lv::protocol
