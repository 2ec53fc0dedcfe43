#pragma once

#include <string_view>

namespace lv::doc {

// The user interface languages by their index in Setup.ini ("Language") and on
// the Language menu. Index 0 is "Automatic": the operating system's language.
struct LanguageEntry {
    int index;
    const char* menuText; // English message identifier
    const char* locale;   // catalogue folder under locale/; empty for Automatic
};

inline constexpr int kLanguageAutomatic = 0;
inline constexpr int kLanguageEnglish = 1;
inline constexpr int kLanguageSimplifiedChinese = 2;
inline constexpr int kLanguageCount = 14;

const LanguageEntry* languageTable(); // kLanguageCount entries, by index

// The language's name in itself ("Français", "简体中文"), as a Language menu
// shows it so that an operator who switched by mistake finds the way back;
// nullptr for Automatic, which is translated like any text.
const char* languageOwnName(int index);

// The catalogue locale code of an index ("zh_cn" for 2); "en" for anything out
// of range, and for 0, which must be resolved first.
const char* languageLocale(int index);

// The automatic language: a Windows language identifier to a language index,
// English for any identifier the program is not translated for.
int languageIndexFromLangId(int langId);

// The index the automatic choice gives on this computer.
int automaticLanguageIndex();

// The index in effect for a stored "Language": 0 resolves through the
// operating system; a value outside the table is English.
int effectiveLanguageIndex(int storedIndex);

} // namespace lv::doc
