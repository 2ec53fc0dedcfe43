#pragma once

#include <functional>
#include <initializer_list>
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

// "%1", "%2", ... in a translated text replaced by the arguments, so that a
// translation can put them where its language wants them.
std::string formatText(std::string text, std::initializer_list<std::string> args);

namespace i18n {

// Switches every later tr() to the catalogue <catalogueDir>/<locale>/LC_MESSAGES/default.mo
// ("zh_cn", "fr", ...). A missing or damaged catalogue leaves the English texts
// in effect, says why through the log handler and returns false. Callers on
// the UI thread normally use applyLanguage() (translator.h), which also has
// the windows retranslate themselves.
bool setLanguage(std::string_view locale);

// The locale whose catalogue is in effect; "en" while the English texts are shown
// because the chosen catalogue could not be used.
std::string currentLocale();

// The folder holding one sub-folder per locale: locale/ beside the executable
// unless set otherwise (tests point it at the build tree).
std::string catalogueDir();
void setCatalogueDir(std::string dir);

// Where the reasons for refusing a catalogue go; qWarning() by default. An
// empty handler restores the default.
using LogHandler = std::function<void(const std::string& message)>;
void setLogHandler(LogHandler handler);

} // namespace i18n
} // namespace lv
