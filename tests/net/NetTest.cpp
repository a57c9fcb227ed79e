/*
 * Tests the net helpers one table of cases at a time. escapeData percent-encodes strings and
 * resolveReference joins a reference onto a base address. decodeText turns a reply body into UTF-8
 * according to the charset in its content type. decodeJsonArray fills Sample structs from a JSON
 * array of objects, matching keys through Sample::properties(). Error cases are caught as the
 * library's own exception types, and their messages are matched by substring.
 */
#include <net/Json.hpp>
#include <net/TextDecoding.hpp>
#include <net/Uri.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

// Every byte outside letters, digits and "-._~" becomes %XX in uppercase hex. UTF-8 text is
// escaped byte by byte, so "日" gives three escapes. The NUL case builds its std::string with an
// explicit length of 3, so the byte survives into the input.
TEST(EscapeDataTest, EscapesEveryByteOutsideTheUnreservedSet) {
    const struct {
        std::string value, escaped;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a&b", "a%26b"},
        {"what?", "what%3F"},
        {"#1", "%231"},
        {"a/b", "a%2Fb"},
        {"{x}", "%7Bx%7D"},
        {"two words", "two%20words"},
        {"100%", "100%25"},
        {"a+b", "a%2Bb"},
        {"key=value;x", "key%3Dvalue%3Bx"},
        {"Café", "Caf%C3%A9"},
        {"日", "%E6%97%A5"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& c : cases) {
        // Streaming the input names the failing case in the gtest output.
        EXPECT_EQ(net::escapeData(c.value), c.escaped) << c.value;
    }
}

TEST(ResolveReferenceTest, FollowsTheStandardExamples) {
    const std::string base = "http://a/b/c/d;p?q";
    const struct {
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::resolveReference(base, c.reference), c.resolved) << c.reference;
    }
}

TEST(ResolveReferenceTest, ServiceAddressesAndABaseWithoutScheme) {
    // Escapes already in the query, such as %26, pass through unchanged.
    EXPECT_EQ(net::resolveReference("http://127.0.0.1:8601/", "register?tag=a%26b&family=Rosaceae"),
              "http://127.0.0.1:8601/register?tag=a%26b&family=Rosaceae");
    // A base with an empty path resolves as if its path were "/".
    EXPECT_EQ(net::resolveReference("http://127.0.0.1:8601", "topics?tag=x"),
              "http://127.0.0.1:8601/topics?tag=x");
    // "v1" is the last segment and has no trailing slash, so "topics" replaces it rather than
    // nesting under it.
    EXPECT_EQ(net::resolveReference("http://h/api/v1", "topics"), "http://h/api/topics");
    // A base that does not parse with a scheme, and an empty base, are both rejected with
    // std::invalid_argument.
    EXPECT_THROW(net::resolveReference("127.0.0.1:8601/", "x"), std::invalid_argument);
    EXPECT_THROW(net::resolveReference("", "x"), std::invalid_argument);
}

// An absent charset means UTF-8, and a leading byte-order mark is dropped. Charset parameter names
// and values are matched case-insensitively and may be quoted. Malformed bytes become U+FFFD, with
// the counts shown in the trailing comments.
TEST(DecodeTextTest, ReadsTheDeclaredCharsetIntoUtf8) {
    // The raw body, the Content-Type header value and the UTF-8 text expected from decodeText.
    const struct {
        std::string body;
        std::string contentType;
        std::string text;
    } cases[] = {
        {"plain", "", "plain"},
        {"Caf\xC3\xA9", "application/json", "Café"},
        {"\xEF\xBB\xBF[1]", "application/json; charset=utf-8", "[1]"},
        {"a\xFF"
         "b",
         "text/plain", "a\uFFFDb"},
        {"\xE2\x82", "", "\uFFFD"},                 // cut-off sequence: one replacement
        {"\xED\xA0\x80", "", "\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\xC0\xAF", "", "\uFFFD\uFFFD"},           // overlong
        {"Caf\xE9", "application/json; charset=ISO-8859-1", "Café"},
        {"Caf\xE9", "application/json;charset=\"latin1\"", "Café"},
        {"\x80 5", "text/plain; CHARSET=windows-1252", "€ 5"},
        {"ok\xE9", "text/plain; charset=us-ascii", "ok\uFFFD"},
        {std::string("h\0i\0", 4), "text/plain; charset=UTF-16LE", "hi"},
        {std::string("\xFF\xFEh\0", 4), "text/plain; charset=utf-16le", "h"},
        {std::string("\0h\0\xE9", 4), "text/plain; charset=UTF-16BE", "hé"},
        {std::string("\xFE\xFF\0h", 4), "text/plain; charset=utf-16", "h"},
        {std::string("\xD8\0\0h", 4), "text/plain; charset=UTF-16BE", "\uFFFDh"}, // lone surrogate
        {std::string("h\0i", 3), "text/plain; charset=UTF-16LE", "h\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::decodeText(c.body, c.contentType), c.text) << c.contentType;
    }
}

TEST(DecodeTextTest, ABadUnitOfAWideCharsetBecomesOneReplacementWhateverItsName) {
    // Units that name no character (above U+10FFFF, a lone surrogate) and the unit size come
    // from the converter, not from how the charset's name is spelled.
    const std::string tooHighBig("\x7F\xFF\xFF\xFF", 4);
    // tooHighLittle holds the same four bytes as tooHighBig in reverse order, for converters that
    // read units little-endian.
    const std::string tooHighLittle("\xFF\xFF\xFF\x7F", 4);
    // Read little-endian, these two bytes form a surrogate unit with no partner after it.
    const std::string loneLittle("\x00\xD8", 2);
    const struct {
        std::string body;
        std::string charset;
        std::string text;
    } cases[] = {
        {tooHighBig + std::string("\0\0\0h", 4), "ucs-4", "\uFFFDh"},
        {tooHighBig + std::string("\0\0\0h", 4), "ucs4", "\uFFFDh"},
        {tooHighLittle + std::string("h\0\0\0", 4), "ucs-4le", "\uFFFDh"},
        {tooHighLittle + std::string("h\0\0\0", 4), "wchar_t", "\uFFFDh"},
        {tooHighLittle + std::string("h\0\0\0", 4), "utf32le", "\uFFFDh"},
        {std::string("\0\xD8\0\0h\0\0\0", 8), "ucs-4le", "\uFFFDh"},
        {std::string("h\0", 2) + loneLittle + std::string("i\0j\0", 4), "utf16le", "h\uFFFDij"},
        {std::string("h\0", 2) + loneLittle + std::string("i\0j\0", 4), "unicodelittle",
         "h\uFFFDij"},
        {std::string("h\0", 2) + loneLittle + std::string("i\0j\0", 4), "ucs2", "h\uFFFDij"},
        {std::string("\0\0\0h", 4) + std::string("\0\0\xD8\0", 4) + std::string("\0\0\0i", 4),
         "utf-32be", "h\uFFFDi"},
    };
    for (const auto& c : cases) {
        // Only the charset varies; it is appended to a fixed text/plain content type.
        EXPECT_EQ(net::decodeText(c.body, "text/plain; charset=" + c.charset), c.text) << c.charset;
    }
}

// Names the converter does not accept must throw TextDecodingError rather than fall back to a
// default. These include an option suffix and a quoted name containing a space.
TEST(DecodeTextTest, AnUnknownCharsetIsAnError) {
    for (auto type : {"text/plain; charset=klingon", "text/plain; charset=utf-8//IGNORE",
                      "text/plain; charset=\"latin1 x\""}) {
        try {
            (void)net::decodeText("x", type);
            // Reached only when decodeText returned normally. Any other exception type escapes the
            // catch and fails the test.
            ADD_FAILURE() << type;
        } catch (const net::TextDecodingError& e) {
            EXPECT_NE(std::string(e.what()).find("not supported"), std::string::npos);
        }
    }
}

// The target of decodeJsonArray. Text members take any scalar JSON value as its text, or nullopt
// when the value is null or absent. count must hold a whole number and stays 0 when missing.
struct Sample {
    core::Text name;
    core::Text note;
    std::int32_t count = 0;
    // The function-local static is built once on first call. Class template argument deduction
    // makes it a std::array of three core::Property<Sample>.
    static const auto& properties() {
        static const std::array list{core::Property<Sample>{"name", &Sample::name},
                                     core::Property<Sample>{"note", &Sample::note},
                                     core::Property<Sample>{"count", &Sample::count}};
        return list;
    }
};

// Keys outside properties() are skipped along with everything nested under them, so the inner
// "name" is not read. Escapes are decoded, and a duplicate key keeps its last value.
TEST(JsonReaderTest, TakesValuesAsTextByPropertyName) {
    auto items = net::decodeJsonArray<Sample>(
        R"([{"name":"Rose","note":null,"count":3},
            {"note":"tall","unknown":{"deep":[1,[2],{"name":"not this"}]},"name":12.50},
            {"name":true,"note":"\u00e9\n","count":-7},
            {},
            {"name":"first","name":"last"}])");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].name, "Rose");
    EXPECT_EQ(items[0].note, std::nullopt);
    EXPECT_EQ(items[0].count, 3);
    EXPECT_EQ(items[1].name, "12.50") << "a number keeps its JSON text";
    EXPECT_EQ(items[1].note, "tall");
    EXPECT_EQ(items[2].name, "true");
    EXPECT_EQ(items[2].note, "é\n");
    EXPECT_EQ(items[2].count, -7);
    EXPECT_EQ(items[3].name, std::nullopt);
    EXPECT_EQ(items[4].name, "last");
    // Whitespace around an empty array is accepted and yields no items.
    EXPECT_TRUE(net::decodeJsonArray<Sample>(" [ ] ").empty());
}

// Items are numbered from 1 in messages, so the bare 3 in the second slot is item 2. Trailing
// content after the array, as in "[] []", is invalid JSON.
TEST(JsonReaderTest, RejectsWhatIsNotAnArrayOfObjectsWithAClearMessage) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"not json", "the reply is not valid JSON"},
        {"[{\"name\":\"a\"}", "the reply is not valid JSON"},
        {"[] []", "the reply is not valid JSON"},
        {"{\"name\":\"a\"}", "the reply is a JSON object, not a JSON array"},
        {"\"text\"", "the reply is a single text, not a JSON array"},
        {"[{\"name\":\"a\"}, 3]", "item 2 of the reply is a number, not a JSON object"},
        {"[[]]", "item 1 of the reply is an array, not a JSON object"},
        {"[{\"name\":{\"x\":1}}]", "item 1 of the reply: \"name\" holds an object where a text"},
        {"[{\"note\":[\"a\"]}]", "item 1 of the reply: \"note\" holds an array where a text"},
        {"[{\"count\":\"three\"}]", "item 1 of the reply: 'count' needs a whole number"},
    };
    for (const auto& c : cases) {
        try {
            (void)net::decodeJsonArray<Sample>(c.body);
            ADD_FAILURE() << "accepted " << c.body;
        } catch (const net::JsonError& e) {
            // find() checks only that the expected words appear somewhere in the message.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.body << " gave: " << e.what();
        }
    }
}

TEST(JsonReaderTest, DeepNestingUnderAnUnknownKeyIsSkippedWithoutRecursion) {
    // The junk value is 100000 nested empty arrays. The test passes only if skipping them does not
    // exhaust the stack and the "name" read before them is kept.
    std::string deep =
        R"([{"name":"kept","junk":)" + std::string(100000, '[') + std::string(100000, ']') + "}]";
    auto items = net::decodeJsonArray<Sample>(deep);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "kept");
}

} // namespace
