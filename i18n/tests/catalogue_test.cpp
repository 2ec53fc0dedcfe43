/*
 * Tests Catalogue::fromMoBytes and the language switch against .mo catalogues. Three forms of the
 * fr catalogue must all load and give the same translations: the one the build compiled, a
 * big-endian copy and a copy without a hash table. Each damaged variant of the built file must be
 * refused with an error text. Each damaged file is also written where setLanguage looks for locale
 * "xx", so the refusal is checked end to end: the switch fails, tr gives English, and the log
 * handler gets exactly one message naming the file and that error.
 */
#include "i18n/catalogue.h"
#include "i18n/mofile.h"
#include "i18n/translate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lv::i18n::Catalogue;

// A file that cannot be opened gives an empty string, which the callers catch with their emptiness
// and size checks.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string builtCatalogue(const char* locale)
{
    // The layout under the locale folder is the one setLanguage reads:
    // <locale>/LC_MESSAGES/default.mo.
    return readBytes(fs::path(LV_BIN_DIR) / "locale" / locale / "LC_MESSAGES" / "default.mo");
}

// msgfmt writes the machine's byte order, little-endian here.
std::uint32_t get32(const std::string& b, std::size_t at)
{
    std::uint32_t v;
    // memcpy rather than a pointer cast, because the offset need not be aligned for a 32-bit word.
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Writes in the machine's byte order, so get32 reads back the same value.
void put32(std::string& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Header words of a .mo file.
constexpr std::size_t kCount = 8, kOriginals = 12, kTranslations = 16, kHashSize = 20, kHashOffset = 24;

TEST(Catalogue, ReadsWhatMsgfmtWritesInEitherByteOrder)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cases share one set of expectations, so byte order and the absence of the hash table
    // must not change any lookup.
    const Case cases[] = {
        {"fr, little-endian", builtCatalogue("fr")},
        {"fr, big-endian", readBytes(LV_I18N_TEST_CATALOGUES "/fr-big-endian.mo")},
        {"fr, without hash table", readBytes(LV_I18N_TEST_CATALOGUES "/fr-no-hash.mo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        // moFileProblem gives an empty text for a sound file, so it is checked to agree with
        // fromMoBytes.
        EXPECT_EQ(lv::i18n::moFileProblem(c.bytes), "");
        std::string error;
        const auto catalogue = Catalogue::fromMoBytes(c.bytes, &error);
        ASSERT_TRUE(catalogue) << error;
        EXPECT_STREQ(catalogue->find("Screen"), "Écran");
        EXPECT_STREQ(catalogue->find("Noise-"), "Bruit-");
        EXPECT_EQ(catalogue->find("No catalogue has this text"), nullptr);
        // The empty identifier names the header entry, so looking it up must not return the header
        // text.
        EXPECT_EQ(catalogue->find(""), nullptr);
    }
}

// Each damage is one a reader that trusts the file would walk into: reading
// past the buffer, a 32-bit offset that wraps, a division by zero.
TEST(Catalogue, DamagedFilesFallBackToEnglishAndAreReported)
{
    const std::string good = builtCatalogue("fr");
    ASSERT_GT(good.size(), 100u);
    // Read from the undamaged file so the damages can aim at real entries: each descriptor holds a
    // length word followed by an offset word.
    const std::uint32_t firstId = get32(good, kOriginals);
    const std::uint32_t firstText = get32(good, kTranslations);
    const std::uint32_t count = get32(good, kCount);
    const std::uint32_t hashOffset = get32(good, kHashOffset);
    ASSERT_GT(get32(good, kHashSize), 2u); // msgfmt writes a hash table

    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    // Each damage works on a fresh copy of the good file. For example, "identifier without
    // terminator" overwrites the byte at offset + length of the first identifier, which is its
    // terminating NUL.
    const Case cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }},
        {"three bytes", [](std::string& b) { b.resize(3); }},
        {"header cut short", [](std::string& b) { b.resize(27); }},
        {"cut in half", [](std::string& b) { b.resize(b.size() / 2); }},
        {"last terminator cut off", [](std::string& b) { b.pop_back(); }},
        {"wrong magic", [](std::string& b) { put32(b, 0, 0x12345678); }},
        {"unknown major revision", [](std::string& b) { put32(b, 4, 0x00010000); }},
        {"huge count", [](std::string& b) { put32(b, kCount, 0xffffffff); }},
        {"no entries at all", [](std::string& b) { put32(b, kCount, 0); }},
        {"identifier table past the end", [](std::string& b) { put32(b, kOriginals, b.size()); }},
        {"translation table offset wraps", [](std::string& b) { put32(b, kTranslations, 0xfffffff8); }},
        {"identifier offset past the end", [&](std::string& b) { put32(b, firstId + 4, b.size() + 16); }},
        {"translation length wraps its offset", [&](std::string& b) { put32(b, firstText, 0xffffffff); }},
        {"identifier without terminator",
         [&](std::string& b) { b[get32(b, firstId + 4) + get32(b, firstId)] = 'x'; }},
        {"hash table of size 2", [](std::string& b) { put32(b, kHashSize, 2); }},
        {"hash table past the end", [](std::string& b) { put32(b, kHashOffset, b.size() - 4); }},
        {"hash slot names a missing entry", [&](std::string& b) { put32(b, hashOffset, count + 1); }},
        {"header without a character set",
         [](std::string& b) { b.replace(b.find("charset="), 8, "charzet="); }},
        {"plural expression nested deep enough to exhaust the stack",
         [&](std::string& b) {
             // Replaces the first translation, which is the header because the empty identifier
             // sorts first. The new text has 100000 opening parentheses and is appended at the
             // file's old end.
             const std::string header = "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural="
                                        + std::string(100000, '(') + "n != 1" + std::string(100000, ')') + ";\n";
             put32(b, firstText, header.size());
             // b.size() is taken before the append, so it is exactly where the new header will
             // start.
             put32(b, firstText + 4, b.size());
             b += header;
             // The length word excludes the terminating NUL, as the other entries' lengths do, so
             // the NUL is added separately.
             b += '\0';
         }},
    };

    // The damaged file goes into a temporary folder as locale "xx", and setCatalogueDir points the
    // module there so setLanguage reads it in the ordinary way.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path dir = temp.path().toStdString();
    const fs::path file = dir / "xx" / "LC_MESSAGES" / "default.mo";
    fs::create_directories(file.parent_path());
    lv::i18n::setCatalogueDir(dir.string());
    std::vector<std::string> log;
    lv::i18n::setLogHandler([&log](const std::string& message) { log.push_back(message); });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        std::string error;
        // A rejected file gives a null catalogue and a non-empty error, and that same error must
        // then appear in the logged message.
        EXPECT_EQ(Catalogue::fromMoBytes(bytes, &error), nullptr);
        EXPECT_FALSE(error.empty());

        // The temporary stream is closed at the end of this statement, before setLanguage opens
        // the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        // Cleared before the switch, so only this case's message is counted.
        log.clear();
        EXPECT_FALSE(lv::i18n::setLanguage("xx"));
        // Falling back to English means tr returns the identifier itself.
        EXPECT_EQ(lv::tr("Screen"), "Screen");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(file.string()), std::string::npos) << log[0];
        EXPECT_NE(log[0].find(error), std::string::npos) << log[0];
    }

    // The undamaged file in the same place is used: the damage made the difference.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
    EXPECT_TRUE(lv::i18n::setLanguage("xx"));
    EXPECT_EQ(lv::tr("Screen"), "Écran");

    // Restores the language, log handler and catalogue folder, since the module's state outlives
    // this test and the temporary folder is removed when temp goes out of scope.
    lv::i18n::setLanguage("en");
    lv::i18n::setLogHandler({});
    lv::i18n::setCatalogueDir(LV_BIN_DIR "/locale");
}

} // namespace
