#pragma once

#include "i18n/translate.h"

namespace lv::i18n {

// Texts of the application frame itself, translated with tr() where they are shown.
inline constexpr const char* kProductTitle = N_("Lumivarta 2011");
inline constexpr const char* kPromptTitle = N_("Prompt"); // title of every message box
inline constexpr const char* kExitQuestion = N_("Continue to exit Lumivarta 2011?");

} // namespace lv::i18n
