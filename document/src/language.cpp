/*
 * Holds the fixed set of interface languages: a table whose rows carry their own position as first
 * field, an English name marked for translation and a locale code, plus each language's name
 * written in that language. effectiveLanguageIndex turns a stored index into the one to use, and
 * the Automatic row defers to the user's system language id through languageIndexFromLangId.
 */
#include "document/language.h"

#include "i18n/translate.h"
#include "platform/userlanguage.h"

namespace lv::doc {

namespace {

// Row 0, Automatic, has an empty locale, which languageLocale never hands out.
constexpr LanguageEntry kLanguages[kLanguageCount] = {
    {0, N_("Automatic"), ""},
    {1, N_("English"), "en"},
    {2, N_("Simplified Chinese"), "zh_cn"},
    {3, N_("Traditional Chinese"), "zh_tw"},
    {4, N_("Korean"), "ko"},
    {5, N_("Japanese"), "ja"},
    {6, N_("French"), "fr"},
    {7, N_("Russian"), "ru"},
    {8, N_("Thai"), "th"},
    {9, N_("Arabic"), "ar"},
    {10, N_("German"), "de"},
    {11, N_("Spanish"), "es"},
    {12, N_("Portuguese"), "pt"},
    {13, N_("Vietnamese"), "vi"},
};

} // namespace

const LanguageEntry* languageTable()
{
    return kLanguages;
}

const char* languageOwnName(int index)
{
    // Row 0 has no name of its own and yields nullptr, as does any index outside the table.
    static const char* const names[kLanguageCount] = {
        nullptr,      "English",  "\u7b80\u4f53\u4e2d\u6587", "\u7e41\u9ad4\u4e2d\u6587",
        "\ud55c\uad6d\uc5b4",   "\u65e5\u672c\u8a9e",   "Fran\u00e7ais", "\u0420\u0443\u0441\u0441\u043a\u0438\u0439",
        "\u0e44\u0e17\u0e22",   "\u0627\u0644\u0639\u0631\u0628\u064a\u0629", "Deutsch", "Espa\u00f1ol",
        "Portugu\u00eas", "Ti\u1ebfng Vi\u1ec7t",
    };
    return index >= 0 && index < kLanguageCount ? names[index] : nullptr;
}

const char* languageLocale(int index)
{
    // Automatic and any index outside the table fall back to "en", so callers always get a usable
    // locale.
    if (index < 1 || index >= kLanguageCount)
        return "en";
    return kLanguages[index].locale;
}

int languageIndexFromLangId(int langId)
{
    // A known id gives its row: for example, 1042 gives 4, the Korean row. Any other id gives
    // English.
    switch (langId) {
    case 1028: return 3;
    case 1031: return 10;
    case 1033: return 1;
    case 1034: return 11;
    case 1036: return 6;
    case 1041: return 5;
    case 1042: return 4;
    case 1046: return 12;
    case 1049: return 7;
    case 1054: return 8;
    case 1066: return 13;
    case 2052: return 2;
    case 14337: return 9;
    default: return kLanguageEnglish;
    }
}

int automaticLanguageIndex()
{
    return languageIndexFromLangId(platform::userDefaultLangId());
}

int effectiveLanguageIndex(int storedIndex)
{
    if (storedIndex == kLanguageAutomatic)
        return automaticLanguageIndex();
    // A stored index outside the table, such as one from a damaged settings file, is read as
    // English.
    if (storedIndex < 0 || storedIndex >= kLanguageCount)
        return kLanguageEnglish;
    return storedIndex;
}

} // namespace lv::doc
