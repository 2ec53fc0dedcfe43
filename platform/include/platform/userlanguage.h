#pragma once

#include <string>
#include <string_view>

namespace lv::platform {

// The user's language as a Windows language identifier (LANGID), the form the
// automatic language choice is defined on. On Windows this is the system's user
// default language; here it comes from the locale environment (LC_ALL, then
// LC_MESSAGES, then LANG, as gettext reads them).
int userDefaultLangId();

// The Windows language identifier of a POSIX locale name such as "de_DE.UTF-8",
// "zh_TW" or "pt_BR@euro". A language without a territory takes the territory
// Windows takes for it ("fr" is French (France), "zh" Simplified Chinese (PRC)).
// 0 for "C", "POSIX", an empty name or a language this table does not know.
int langIdFromLocaleName(std::string_view locale);

} // namespace lv::platform
