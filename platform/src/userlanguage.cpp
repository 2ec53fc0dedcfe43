#include "platform/userlanguage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace lv::platform {

namespace {

struct LocaleId {
    std::string_view locale; // language, or language_TERRITORY, in lower case
    int langId;
};

// Windows LANGIDs of the languages the program is translated into and of the
// common territories of each. The first entry of a language is its default
// territory. Anything else maps to 0 and then, by the language rule, to English.
constexpr LocaleId kLocaleIds[] = {
    {"en", 1033},     {"en_us", 1033},  {"en_gb", 2057},  {"en_au", 3081},  {"en_ca", 4105},
    {"zh", 2052},     {"zh_cn", 2052},  {"zh_sg", 4100},  {"zh_tw", 1028},  {"zh_hk", 3076},
    {"zh_mo", 5124},  {"ko", 1042},     {"ko_kr", 1042},  {"ja", 1041},     {"ja_jp", 1041},
    {"fr", 1036},     {"fr_fr", 1036},  {"fr_be", 2060},  {"fr_ca", 3084},  {"fr_ch", 4108},
    {"ru", 1049},     {"ru_ru", 1049},  {"th", 1054},     {"th_th", 1054},  {"ar", 1025},
    {"ar_sa", 1025},  {"ar_eg", 3073},  {"ar_ae", 14337}, {"de", 1031},     {"de_de", 1031},
    {"de_ch", 2055},  {"de_at", 3079},  {"es", 1034},     {"es_es", 1034},  {"es_mx", 2058},
    {"pt", 2070},     {"pt_br", 1046},  {"pt_pt", 2070},  {"vi", 1066},     {"vi_vn", 1066},
};

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

int lookup(std::string_view key)
{
    for (const LocaleId& entry : kLocaleIds)
        if (entry.locale == key)
            return entry.langId;
    return 0;
}

} // namespace

int langIdFromLocaleName(std::string_view locale)
{
    // Drop ".codeset" and "@modifier".
    const auto cut = locale.find_first_of(".@");
    std::string name = lower(locale.substr(0, cut));
    std::replace(name.begin(), name.end(), '-', '_');
    if (name.empty() || name == "c" || name == "posix")
        return 0;
    // A territory missing from the table ("fr_LU") has an identifier of its own
    // on Windows that the language rule does not know either, so 0 it is.
    return lookup(name);
}

int userDefaultLangId()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return langIdFromLocaleName(value);
    }
    return 0;
}

} // namespace lv::platform
