/*
 * Tests the JSON layer the documents rest on. Its typed readers fall back to a default when a key
 * is missing or holds another kind. Its parser returns errors as text with line and column instead
 * of throwing. Its writer emits four-space indented ASCII in insertion order. Each test builds its
 * input inline and streams the key or case name on failure, so one loop can cover many cases.
 */
#include "document/json.h"

#include <gtest/gtest.h>

using namespace lv::doc;

TEST(Json, KeysReadWithDefaultsWhateverTheirType)
{
    // One record holds a value of every JSON kind, so each reader can be checked against each kind
    // from the same table.
    const Json record = Json::parse(R"({
        "i": 12, "neg": -1, "t": true, "f": false, "zero": 0, "one": 1, "s": "text",
        "numstr": "12", "arr": [1], "obj": {}, "nul": null, "big": 4294967295, "flt": 2.9
    })");
    struct Case {
        const char* key;
        int asInt;
        bool asBool;
        const char* asString;
    };
    // Numbers and booleans both read as numbers: true gives -1, 4294967295 gives -1 and 2.9 gives
    // 2. Strings, arrays, objects, null and a missing key all give 0, false or an empty string,
    // and "12" stays a string.
    const Case cases[] = {
        {"i", 12, true, ""},      {"neg", -1, true, ""},   {"t", -1, true, ""},      {"f", 0, false, ""},
        {"zero", 0, false, ""},   {"one", 1, true, ""},    {"s", 0, false, "text"},  {"numstr", 0, false, "12"},
        {"arr", 0, false, ""},    {"obj", 0, false, ""},   {"nul", 0, false, ""},    {"missing", 0, false, ""},
        {"big", -1, true, ""},    {"flt", 2, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readInt(record, c.key), c.asInt) << c.key;
        EXPECT_EQ(readBool(record, c.key), c.asBool) << c.key;
        EXPECT_EQ(readString(record, c.key), c.asString) << c.key;
    }
    // readArray gives a pointer that is null unless the value is an array; an object under the key
    // does not count.
    EXPECT_NE(readArray(record, "arr"), nullptr);
    EXPECT_EQ(readArray(record, "obj"), nullptr);
    // Reading a key from a value that is not an object gives the default rather than failing.
    EXPECT_EQ(readInt(Json::array(), "i"), 0);
}

TEST(Json, ParseReportsWhereAndRefusesDeepNesting)
{
    EXPECT_TRUE(parseDocument(R"({"a": [1, 2]})").ok);

    const ParseResult broken = parseDocument("{\n  \"a\": 1,\n  \"b\": }\n");
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.error.find("line 3"), std::string::npos) << broken.error;

    // 100000 nested arrays must come back as a refused ParseResult whose error mentions nesting,
    // not as a parsed value.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const ParseResult tooDeep = parseDocument(deep);
    EXPECT_FALSE(tooDeep.ok);
    EXPECT_NE(tooDeep.error.find("nested"), std::string::npos);

    EXPECT_FALSE(parseDocument("{\"a\": \"\xFF\xFE\"}").ok) << "invalid UTF-8 is not JSON";
    EXPECT_FALSE(parseDocument("").ok);
    const ParseResult huge = parseDocument(R"({"Pro_id": 1e99999})");
    EXPECT_FALSE(huge.ok) << "a number beyond a double is refused, not thrown";
    // The error quotes the number as it was written.
    EXPECT_NE(huge.error.find("1e99999"), std::string::npos) << huge.error;
}

TEST(Json, DumpIsIndentedAsciiInKeyOrder)
{
    // Keys go in z before a, so the expected text shows insertion order rather than sorted order.
    Json document = Json::object();
    document["z"] = "\xE5\xB1\x8F"; // 屏
    document["a"] = Json::array({1});
    const std::string text = dumpDocument(document);
    EXPECT_EQ(text, "{\n    \"z\": \"\\u5c4f\",\n    \"a\": [\n        1\n    ]\n}");
    for (unsigned char c : text)
        EXPECT_LT(c, 0x80);
    // A string that is not UTF-8 (set by code, not by the parser) is written, not thrown.
    document["bad"] = std::string("\xC3");
    // A lone lead byte comes out as the escaped replacement character.
    EXPECT_NE(dumpDocument(document).find("\\ufffd"), std::string::npos);
}

// A key twice in one record, or anything but blanks after the document, makes
// a document unreadable, with where it is.
TEST(Json, RepeatedKeysAndTextAfterTheDocumentAreRefused)
{
    struct Case {
        const char* what;
        std::string text;
        const char* reported;
    };
    // The column counts from 1 and points at the repeated key's opening quote or at the first byte
    // after the document. For example, in {"a": 1} x the x is column 10. The escaped quote and
    // colon in the third case must not throw that count off, and the escaped key is compared in
    // its decoded form. The NUL cases pass an explicit length so the bytes after the NUL are kept.
    const Case refused[] = {
        {"a key twice", "{\"a\": 1,\n \"a\": 2}", "line 2, column 2: the key \"a\" occurs twice"},
        {"twice in a nested record", R"({"Project": [{"Pro_name": "x", "Pro_lstArea": [], "Pro_name": "y"}]})",
         "line 1, column 51: the key \"Pro_name\""},
        {"after a key with a quote and colon in it", R"({"q\"uote:": 1, "b": {"a": 1, "a": 2}})", "column 31"},
        {"the same key written with an escape", R"({"ab": 1, "a\u0062": 2})", "the key \"ab\""},
        {"NUL bytes after the end", std::string("{\"a\": 1}\n\0\0junk", 15), "line 2, column 1"},
        {"a NUL byte at once after the end", std::string("[1]\0", 4), "line 1, column 4"},
        {"text after the end", "{\"a\": 1} x", "line 1, column 10"},
        {"a second document", "{\"a\": 1}\n{\"a\": 1}", "line 2"},
    };
    for (const Case& c : refused) {
        const ParseResult r = parseDocument(c.text);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.error.find(c.reported), std::string::npos) << c.what << ": " << r.error;
    }
    // Duplicates are checked per object and byte for byte, so keys differing in case or by a
    // trailing space pass.
    const char* accepted[] = {
        "{\"a\": 1}\n\t \r\n",                        // blanks after the end
        R"({"x": {"a": 1}, "y": {"a": 2}, "a": 3})",  // the same key in different records
        R"([{"a": 1}, {"a": 2}])",
        R"({"a": 1, "A": 2, "a ": 3})",
    };
    // The text is parsed a second time only to print its error when the check fails.
    for (const char* text : accepted)
        EXPECT_TRUE(parseDocument(text).ok) << text << ": " << parseDocument(text).error;
}
