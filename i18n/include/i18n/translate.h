#pragma once

#include <string>
#include <string_view>

class QString;

namespace lv {

// Translates an English message identifier into the current language, UTF-8
// in and out. An identifier without a translation comes back as it is. Safe
// to call from any thread; a language switch changes what later calls return.
std::string tr(const char* msgid);

// The same, as a QString, for code that hands texts to Qt.
QString qtr(const char* msgid);

// Marks a text for extraction into the catalogue where it is not translated on
// the spot (tables of English texts translated when they are shown).
constexpr const char* N_(const char* msgid) { return msgid; }

} // namespace lv
