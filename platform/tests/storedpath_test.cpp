/*
 * Stored paths split at either separator: storedFileName takes the text after the last slash or
 * backslash. On POSIX, a path written only with backslashes becomes one with slashes, while a path
 * that already has slashes keeps its backslash.
 */
#include "platform/storedpath.h"

#include <gtest/gtest.h>

using namespace lv::platform;

TEST(StoredPath, EitherSeparatorIsRead)
{
    struct Case {
        const char* stored;
        const char* fileName;
        const char* native; // POSIX
    };
    const Case cases[] = {
        {"C:\\Led\\projectlist\\KVLED1.pj", "KVLED1.pj", "C:/Led/projectlist/KVLED1.pj"},
        {"/srv/led/projectlist/KVLED7.pj", "KVLED7.pj", "/srv/led/projectlist/KVLED7.pj"},
        {"KVLED2.pj", "KVLED2.pj", "KVLED2.pj"},
        {"/odd/name\\with backslash.pj", "with backslash.pj", "/odd/name\\with backslash.pj"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storedFileName(c.stored), c.fileName) << c.stored;
#ifndef _WIN32
        EXPECT_EQ(storedPathToNative(c.stored).string(), c.native) << c.stored;
#endif
    }
    // Non-ASCII UTF-8 bytes survive a round trip to a native path and back unchanged.
    EXPECT_EQ(nativePathToStored(storedPathToNative("/a/\xE5\xB1\x8F.pj")), "/a/\xE5\xB1\x8F.pj");
}
