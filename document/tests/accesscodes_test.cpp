/*
 * Tests how AccessCodes matches a typed code for each access level, both with the built-in
 * defaults and with codes read from an installer's settings file. In that file a code may be
 * stored hashed or as plain text, and a key left out keeps its default.
 */
#include "document/accesscodes.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

using namespace lv::doc;

TEST(AccessCodes, DefaultsAreTheCodesOperatorsKnow)
{
    const AccessCodes codes;
    struct Case {
        AccessLevel level;
        const char* typed;
        bool accepted;
    };
    // Matching is exact and case-sensitive: a longer string, an empty string and a change of case
    // are all refused.
    const Case cases[] = {
        {AccessLevel::Service, "604", true},       {AccessLevel::Service, "913", false},
        {AccessLevel::Service, "6040", false},     {AccessLevel::Service, "", false},
        {AccessLevel::Parameters, "913", true},    {AccessLevel::Parameters, "604", false},
        {AccessLevel::Factory, "qetruvm", true},   {AccessLevel::Factory, "QETRUVM", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codes.matches(c.level, c.typed), c.accepted) << c.typed;
}

TEST(AccessCodes, AnInstallerSetsCodesOfTheirOwn)
{
    // The process id in the file name keeps parallel test runs from sharing one file.
    const auto ini = std::filesystem::temp_directory_path() / ("lv_codes_" + std::to_string(::getpid()) + ".ini");
    std::ofstream(ini) << "[AccessCodes]\nService=" << AccessCodes::hashed("7777") << "\nParameters=plain913x\n";
    const AccessCodes codes = AccessCodes::fromSettings(ini);
    EXPECT_TRUE(codes.matches(AccessLevel::Service, "7777"));
    EXPECT_FALSE(codes.matches(AccessLevel::Service, "604"));
    EXPECT_TRUE(codes.matches(AccessLevel::Parameters, "plain913x"));
    EXPECT_TRUE(codes.matches(AccessLevel::Factory, "qetruvm")) << "a key not set keeps its default";
    std::filesystem::remove(ini);
}
