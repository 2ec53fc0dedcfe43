/*
 * Maps locale names to Windows language identifiers, ignoring the codeset and "@" suffix. A bare
 * language takes its listed default. C, POSIX, empty, unlisted languages and unlisted regions
 * (fr_LU) give 0. userDefaultLangId reads LC_ALL, then LC_MESSAGES, then LANG, treating an empty
 * value as unset.
 */
#include "platform/userlanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>

using lv::platform::langIdFromLocaleName;

TEST(UserLanguage, LocaleNamesMapToWindowsIdentifiers)
{
    struct Case {
        const char* locale;
        int langId;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", 2052}, {"zh_TW.UTF-8", 1028}, {"zh", 2052},        {"de_DE.UTF-8", 1031},
        {"en_US.UTF-8", 1033}, {"en_GB", 2057},       {"es_ES@euro", 1034}, {"fr_FR.UTF-8", 1036},
        {"fr", 1036},          {"ja_JP.eucJP", 1041}, {"ko_KR.UTF-8", 1042}, {"pt_BR.UTF-8", 1046},
        {"ru_RU.KOI8-R", 1049}, {"th_TH", 1054},      {"vi_VN", 1066},      {"ar_AE", 14337},
        {"C", 0},              {"POSIX", 0},          {"C.UTF-8", 0},       {"", 0},
        {"nl_NL.UTF-8", 0},    {"fr_LU", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(langIdFromLocaleName(c.locale), c.langId) << c.locale;
}

TEST(UserLanguage, EnvironmentOrderIsThatOfGettext)
{
    // These calls change the process environment, and LANG is left set afterwards.
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    // An empty LC_ALL is passed over, so LC_MESSAGES decides.
    setenv("LC_ALL", "", 1);
    EXPECT_EQ(lv::platform::userDefaultLangId(), 1036);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(lv::platform::userDefaultLangId(), 1041);
    // With both unset, LANG decides.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(lv::platform::userDefaultLangId(), 1031);
}
