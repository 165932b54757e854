/*
 * Tests MARN_STRING and the free text functions in core/marn_string. The cases check the
 * allocation rules: a 50-byte minimum, exact growth above it, and no shrinking. They also cover a
 * null text acting as empty, the range and index rules of the editing, search and number calls,
 * and round trips through the XML, URL, base64 and scrambled forms. The stored form is written to
 * and read from a MEMORY_DEVICE as a four-byte length followed by the bytes. The tests also cover
 * delete_object as the item deleter of a PTRARRAY, and clipboard copy and paste with no display.
 */
#include "core/marn_string.h"

#include "core/ptrarray.h"
#include "platform/linux/clipboard.h"
#include "memory_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Shows a null text as "<null>", so a null text and an empty text give different results in
// EXPECT_EQ.
std::string text_of(const MARN_STRING& s)
{
    return s.text ? std::string(s.text) : std::string("<null>");
}
} // namespace

// ---- Allocation policy and the three states ---------------------------------

TEST(MarnString, AllocatesTheNeededSizeOrTheMinimumNeverMore)
{
    MARN_STRING s;
    EXPECT_EQ(nullptr, s.text);
    EXPECT_EQ(0, s.capacity);
    EXPECT_EQ(default_minimum_allocation, s.minimum_allocation);

    // "abc" needs 4 bytes, which is below the minimum, so the buffer is the minimum of 50.
    s.set("abc");
    EXPECT_EQ(50, s.capacity);
    char* first_buffer = s.text;
    s.set("shorter text that still fits in fifty");
    EXPECT_EQ(first_buffer, s.text) << "a text that fits must be rewritten in place";

    std::string sixty(60, 'x');
    // 60 characters need 61 bytes, which is above 50, so the buffer is exactly 61 with no extra
    // room.
    s.set(sixty.c_str());
    EXPECT_EQ(61, s.capacity);
    EXPECT_EQ(sixty, text_of(s));

    s.set("a");
    EXPECT_EQ(61, s.capacity) << "buffers never shrink";
}

TEST(MarnString, EmptyingFollowsTheMinimumAllocation)
{
    MARN_STRING kept("abc");
    // With a non-zero minimum_allocation, emptying keeps the buffer as an empty text; with 0 it
    // frees it, and clear() frees it either way.
    kept.set(nullptr);
    ASSERT_NE(nullptr, kept.text);
    EXPECT_STREQ("", kept.text);
    EXPECT_EQ(50, kept.capacity);

    MARN_STRING released("abc");
    released.minimum_allocation = 0;
    released.set(nullptr);
    EXPECT_EQ(nullptr, released.text);
    EXPECT_EQ(0, released.capacity);

    kept.clear();
    EXPECT_EQ(nullptr, kept.text);
    EXPECT_EQ(0, kept.capacity);
}

TEST(MarnString, NullTextBehavesAsEmpty)
{
    MARN_STRING s;
    EXPECT_EQ(-1, s.find("a", 0, true));
    EXPECT_EQ(-1, s.find_last("a", -1, true));
    EXPECT_EQ(0, s.parse_decimal(0, -1));
    EXPECT_FALSE(s.remove_range(0, -1));
    // Every escape and trim returns the string itself, so they chain, and on a null text none of
    // them allocates.
    s.trim_left().trim_right().xml_escape(true).xml_unescape().url_escape(true).url_unescape();
    EXPECT_EQ(nullptr, s.text);

    MEMORY_DEVICE device;
    // A null text is stored as a zero length and no bytes.
    EXPECT_TRUE(s.put_to_data_device(&device));
    EXPECT_EQ((std::vector<INT_U8>{0, 0, 0, 0}), device.bytes);

    // Appending to a null text allocates like set does, giving the 50-byte minimum.
    s.append("tail");
    EXPECT_EQ("tail", text_of(s));
    EXPECT_EQ(50, s.capacity);
}

TEST(MarnString, NumbersAndAppending)
{
    MARN_STRING s;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    s.set_int(-2147483647 - 1);
    EXPECT_EQ("-2147483648", text_of(s));
    s.set_short(-32768);
    EXPECT_EQ("-32768", text_of(s));
    s.append(nullptr);
    EXPECT_EQ("-32768", text_of(s));
    s.append("/").append_int(42).append_short(-7);
    EXPECT_EQ("-32768/42-7", text_of(s));

    // 49 characters plus "ab" make 51, which needs 52 bytes, so append grows to the exact size.
    MARN_STRING grown("0123456789012345678901234567890123456789012345678");
    grown.append("ab");
    EXPECT_EQ(52, grown.capacity);

    // reserve grows to the requested size; a smaller request succeeds and leaves the buffer as it
    // is.
    ASSERT_TRUE(grown.reserve(200));
    EXPECT_EQ(200, grown.capacity);
    EXPECT_TRUE(grown.reserve(10));
    EXPECT_EQ(200, grown.capacity);
}

TEST(MarnString, SetAndAppendFromItsOwnText)
{
    MARN_STRING s("hello world");
    // The source lies inside the string's own buffer, so set must cope with the two overlapping.
    s.set(s.text + 6);
    EXPECT_EQ("world", text_of(s));

    std::string long_text(49, 'q');
    MARN_STRING twice(long_text.c_str());
    // 98 characters need a new buffer, so append has to read its own old text before that text is
    // released.
    twice.append(twice.text);
    EXPECT_EQ(long_text + long_text, text_of(twice));
}

TEST(MarnString, ConcatAndSubstringConstructors)
{
    MARN_STRING second("World");
    MARN_STRING joined("Hello ", second);
    EXPECT_EQ("Hello World", text_of(joined));
    // A null first part adds nothing, so the result is only the second string.
    MARN_STRING named = MARN_STRING::MARN_STRING_concat(nullptr, second);
    EXPECT_EQ("World", text_of(named));

    MARN_STRING hello("Hello");
    struct CASE
    {
        INT_S32 from, to;
        const char* expected;
    } cases[] = {
        {1, -1, "ello"}, {4, 4, "o"}, {0, 4, "Hello"}, {0, 0, "H"}, {3, 1, ""},
        {-1, 2, ""},     {5, -1, ""}, {2, 5, ""},      {5, 5, ""},
    };
    for (const CASE& c : cases)
    {
        MARN_STRING part = MARN_STRING::MARN_STRING_substring(hello, c.from, c.to);
        ASSERT_NE(nullptr, part.text) << c.from << ".." << c.to << ": a substring always owns a buffer";
        EXPECT_STREQ(c.expected, part.text) << c.from << ".." << c.to;
    }
    // The substring of a null text is "" rather than null.
    MARN_STRING of_null(MARN_STRING(), 0, -1);
    EXPECT_STREQ("", of_null.text);
}

namespace
{
MARN_STRING built_by_value(const char* first, const char* second)
{
    MARN_STRING result(first);
    result.append(second);
    return result;
}
} // namespace

// A move hands the same buffer pointer over and leaves the source null with capacity 0.
TEST(MarnString, MovingHandsTheBufferOver)
{
    MARN_STRING moved = built_by_value("by ", "value");
    EXPECT_EQ("by value", text_of(moved));
    MARN_STRING source("owned");
    char* buffer = source.text;
    MARN_STRING target(std::move(source));
    EXPECT_EQ(buffer, target.text);
    EXPECT_EQ(nullptr, source.text);
    EXPECT_EQ(0, source.capacity);
}

// ---- Editing ----------------------------------------------------------------

TEST(MarnString, RemoveRange)
{
    struct CASE
    {
        const char* text;
        INT_S32 from, to;
        bool result;
        const char* expected;
    } cases[] = {
        {"abcdef", 1, 3, true, "aef"}, {"abcdef", 0, -1, true, ""},   {"abcdef", 5, 5, true, "abcde"},
        {"abc", 2, 9, false, "abc"},   {"abc", -1, 1, false, "abc"}, {"abc", 2, 1, false, "abc"},
        {"abc", 3, -1, false, "abc"},
    };
    for (const CASE& c : cases)
    {
        MARN_STRING s(c.text);
        EXPECT_EQ(c.result, s.remove_range(c.from, c.to)) << c.text << " " << c.from << ".." << c.to;
        EXPECT_EQ(c.expected, text_of(s)) << c.text << " " << c.from << ".." << c.to;
    }
}

TEST(MarnString, Insert)
{
    struct CASE
    {
        const char* text;
        const char* inserted;
        INT_S32 index;
        const char* expected;
    } cases[] = {
        {"abef", "cd", 2, "abcdef"}, {"abc", "XY", 3, "abcXY"}, {"abc", "XY", 0, "XYabc"},
        {"abc", "XY", 4, "abc"},     {"abc", "XY", -1, "abc"},  {"", "new", 7, "new"},
        {"abc", "", 1, "abc"},
    };
    for (const CASE& c : cases)
    {
        MARN_STRING s(c.text);
        MARN_STRING other(c.inserted);
        s.insert(other, c.index);
        EXPECT_EQ(c.expected, text_of(s)) << c.text << " + " << c.inserted << " at " << c.index;
    }

    MARN_STRING self("ab");
    // Inserting a string into itself copies the original "ab" at index 1, giving "aabb".
    self.insert(self, 1);
    EXPECT_EQ("aabb", text_of(self));

    std::string long_head(60, 'h');
    MARN_STRING grows(long_head.c_str());
    // 62 characters need 63 bytes.
    grows.insert(MARN_STRING("++"), 30);
    EXPECT_EQ(63, grows.capacity);
    EXPECT_EQ(std::string(30, 'h') + "++" + std::string(30, 'h'), text_of(grows));
}

TEST(MarnString, ReplaceNextNeverRescansAReplacement)
{
    MARN_STRING s("aaa");
    INT_S32 position = 0;
    int replaced = 0;
    // position moves past each replacement. Trace: "aaa" becomes "aaaa" with position 2, then
    // "aaaaa" with position 4, then "aaaaaa" with position 6, and then nothing is found, so the
    // new "a"s are never matched again.
    while (s.replace_next("a", "aa", &position))
        replaced++;
    EXPECT_EQ(3, replaced);
    EXPECT_EQ("aaaaaa", text_of(s));
    EXPECT_EQ(6, position);

    MARN_STRING removal("a-b-c");
    position = 0;
    // A null replacement deletes each match.
    while (removal.replace_next("-", nullptr, &position))
    {
    }
    EXPECT_EQ("abc", text_of(removal));

    struct CASE
    {
        const char* find;
        INT_S32 position;
    } refused[] = {{nullptr, 0}, {"", 0}, {"b", -1}, {"b", 3}, {"z", 0}, {"a", 1}};
    for (const CASE& c : refused)
    {
        MARN_STRING abc("abc");
        INT_S32 p = c.position;
        EXPECT_FALSE(abc.replace_next(c.find, "X", &p)) << (c.find ? c.find : "null") << " at " << c.position;
        EXPECT_EQ("abc", text_of(abc));
        EXPECT_EQ(c.position, p);
    }
}

TEST(MarnString, TrimmingStopsAtHighBytes)
{
    struct CASE
    {
        const char* text;
        const char* left;
        const char* right;
    } cases[] = {
        {"  ab c \t\n", "ab c \t\n", "  ab c"},
        {" \t \n", "", ""},
        {"\xA0 x \xA0", "\xA0 x \xA0", "\xA0 x \xA0"},
        {"x", "x", "x"},
        {"", "", ""},
    };
    for (const CASE& c : cases)
    {
        MARN_STRING left(c.text);
        MARN_STRING right(c.text);
        EXPECT_EQ(c.left, text_of(left.trim_left())) << '"' << c.text << '"';
        EXPECT_EQ(c.right, text_of(right.trim_right())) << '"' << c.text << '"';
    }
}

TEST(MarnString, LetterOperations)
{
    MARN_STRING words("hello big-world\tnew \xE9t\xE9");
    // With false, a word starts only after a space or tab; with true, also after '-'. High bytes
    // are never changed.
    words.capitalise_words(false);
    EXPECT_EQ("Hello Big-world\tNew \xE9t\xE9", text_of(words));
    words.capitalise_words(true);
    EXPECT_EQ("Hello Big-World\tNew \xE9t\xE9", text_of(words));

    MARN_STRING names("a b.c/\xE9-9");
    MARN_STRING names_blank("a b.c/\xE9-9");
    // Each byte that is not an ASCII letter or digit becomes '_', five of them here; true keeps
    // the space.
    EXPECT_EQ("a_b_c___9", text_of(names.replace_non_alphanumeric(false)));
    EXPECT_EQ("a b_c___9", text_of(names_blank.replace_non_alphanumeric(true)));

    MARN_STRING folded("\xC6on x\xDF\xA9");
    // A folded high byte may turn into two letters, and a high byte with no fold becomes '?'.
    folded.fold_accents();
    EXPECT_EQ("AEon x??", text_of(folded));
}

// ---- Searching and numbers --------------------------------------------------

TEST(MarnString, FindAndFindLast)
{
    struct CASE
    {
        const char* text;
        const char* needle;
        INT_S32 from;
        bool case_sensitive;
        INT_S32 first;
        INT_S32 last;
    } cases[] = {
        {"abab", "ab", 0, true, 0, 0},     {"abab", "ab", -1, true, -1, 2},   {"abab", "ab", 1, true, 2, 0},
        {"xab", "AB", 0, false, 1, -1},    {"xab", "AB", 0, true, -1, -1},    {"xAb", "aB", -1, false, -1, 1},
        {"abc", "abcd", 0, true, -1, -1},  {"abc", "", 0, true, -1, -1},      {"abc", nullptr, 0, true, -1, -1},
        {"abc", "c", 3, true, -1, 2},      {"abc", "c", -2, true, -1, -1},    {"abab", "ab", 3, true, -1, 2},
    };
    for (const CASE& c : cases)
    {
        MARN_STRING s(c.text);
        EXPECT_EQ(c.first, s.find(c.needle, c.from, c.case_sensitive))
            << "find " << (c.needle ? c.needle : "null") << " in " << c.text << " from " << c.from;
        EXPECT_EQ(c.last, s.find_last(c.needle, c.from, c.case_sensitive))
            << "find_last " << (c.needle ? c.needle : "null") << " in " << c.text << " from " << c.from;
    }
}

TEST(MarnString, ParseDecimal)
{
    struct CASE
    {
        const char* text;
        INT_S32 from, to;
        INT_S32 expected;
    } cases[] = {
        {"42x", 0, -1, 42}, {"x42", 0, -1, 0},  {"x42", 1, -1, 42}, {"12345", 1, 2, 23},
        {"-5", 0, -1, 0},   {"12", 0, 5, 0},    {"12", 2, -1, 0},   {"4294967297", 0, -1, 1},
    };
    for (const CASE& c : cases)
    {
        MARN_STRING s(c.text);
        EXPECT_EQ(c.expected, s.parse_decimal(c.from, c.to)) << c.text << " " << c.from << ".." << c.to;
    }
}

// ---- Escapes ----------------------------------------------------------------

TEST(MarnString, XmlEscapeAndRoundTrip)
{
    struct CASE
    {
        const char* text;
        bool high;
        const char* escaped;
    } cases[] = {
        {"<\xE9>", true, "&lt;&#233;&gt;"},
        {"<\xE9>", false, "&lt;\xE9&gt;"},
        {"\"'&%", false, "&quot;&#39;&amp;&#37;"},
        {"\x80\xFF", true, "&#128;&#255;"},
        {"plain", true, "plain"},
    };
    for (const CASE& c : cases)
    {
        MARN_STRING s(c.text);
        s.xml_escape(c.high);
        EXPECT_EQ(c.escaped, text_of(s)) << c.text;
        s.xml_unescape();
        EXPECT_EQ(c.text, text_of(s)) << c.text;
    }

    MARN_STRING untouched("no entities here");
    char* before = untouched.text;
    untouched.xml_escape(true);
    // A text with nothing to escape keeps the same buffer.
    EXPECT_EQ(before, untouched.text) << "nothing to escape must not reallocate";

    // 48 'x' plus "&" make 49 characters; "&amp;" adds 4, giving 53, which needs 54 bytes.
    std::string long_text(48, 'x');
    MARN_STRING grows((long_text + "&").c_str());
    grows.xml_escape(false);
    EXPECT_EQ(54, grows.capacity);
}

TEST(MarnString, XmlUnescape)
{
    struct CASE
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a&lt;b&gt;c", "a<b>c"},
        {"x&y", "x&y"},
        {"&amp;lt;", "&lt;"},
        {"&#65;&#66;C", "ABC"},
        {"&#321;", "A"},          // low 8 bits
        {"&#66 tail", "B"},       // no ';': the rest of the text is consumed
        {"&#;x", "&#;x"},         // "&#" without a number keeps the '&'
        {"&#x41;", "&#x41;"},
        {"&", "&"},
        {"&QUOT;", "&QUOT;"},
    };
    for (const CASE& c : cases)
    {
        MARN_STRING s(c.text);
        s.xml_unescape();
        EXPECT_EQ(c.expected, text_of(s)) << c.text;
    }
}

TEST(MarnString, UrlEscapeAndRoundTrip)
{
    struct CASE
    {
        const char* text;
        bool all;
        const char* escaped;
    } cases[] = {
        {"a b", true, "a%20b"},
        {"a b", false, "a b"},
        {"\t", false, "%09"},
        {"\n\xE9", false, "%0A%E9"},
        {"x.y,z-:_?=#()/", false, "x.y,z-:_?=#()/"},
        {"x.y/", true, "x%2Ey%2F"},
        {"100%&+", false, "100%25%26%2B"},
    };
    for (const CASE& c : cases)
    {
        MARN_STRING s(c.text);
        s.url_escape(c.all);
        EXPECT_EQ(c.escaped, text_of(s)) << c.text;
        s.url_unescape();
        EXPECT_EQ(c.text, text_of(s)) << c.text;
    }

    // 50 characters fit the 51-byte buffer; "%20" adds 2 more, giving 52, which needs 53 bytes.
    std::string long_text(49, 'x');
    MARN_STRING grows((long_text + " ").c_str());
    grows.url_escape(true);
    EXPECT_EQ(53, grows.capacity);
}

TEST(MarnString, UrlUnescape)
{
    struct CASE
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a%41%62c", "aAbc"}, {"%e9", "\xE9"}, {"ab%4", "ab"}, {"ab%", "ab"}, {"%zz1", "%zz1"}, {"%4g", "%4g"},
    };
    for (const CASE& c : cases)
    {
        MARN_STRING s(c.text);
        s.url_unescape();
        EXPECT_EQ(c.expected, text_of(s)) << c.text;
    }
}

// ---- Base64 and the scrambler -----------------------------------------------

TEST(MarnString, Base64FollowsTheStandardVectors)
{
    struct CASE
    {
        const char* bytes;
        const char* encoded;
    } cases[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},  {"foobar", "Zm9vYmFy"},
    };
    for (const CASE& c : cases)
    {
        INT_S32 n = (INT_S32)strlen(c.bytes);
        MARN_STRING s;
        s.set_base64((const INT_U8*)c.bytes, n);
        EXPECT_EQ(c.encoded, text_of(s)) << c.bytes;
        // With no buffer, decode_base64 returns the decoded length without writing anything.
        EXPECT_EQ(n, s.decode_base64(nullptr, 0)) << c.bytes;
        INT_U8 out[16] = {};
        EXPECT_EQ(n, s.decode_base64(out, sizeof out)) << c.bytes;
        EXPECT_EQ(0, memcmp(out, c.bytes, (size_t)n)) << c.bytes;
    }

    const INT_U8 binary[] = {0x00, 0xFF, 0x10, 0x80, 0x7F};
    MARN_STRING s;
    s.set_base64(binary, sizeof binary);
    INT_U8 back[5] = {};
    EXPECT_EQ(5, s.decode_base64(back, sizeof back));
    EXPECT_EQ(0, memcmp(back, binary, sizeof binary));

    INT_U8 small[2] = {0xAA, 0xAA};
    MARN_STRING six("Zm9vYmFy");
    // A short buffer gets only its own size in bytes, but the return value is still the full
    // length, 6.
    EXPECT_EQ(6, six.decode_base64(small, 2));
    EXPECT_EQ('f', small[0]);
    EXPECT_EQ('o', small[1]);
}

TEST(MarnString, Base64RefusalsAndInvalidTexts)
{
    MARN_STRING s("kept");
    // A null source, or a length of zero or less, leaves the text unchanged.
    s.set_base64(nullptr, 3);
    s.set_base64((const INT_U8*)"abc", 0);
    s.set_base64((const INT_U8*)"abc", -4);
    EXPECT_EQ("kept", text_of(s));

    MARN_STRING empty;
    INT_U8 out[4];
    EXPECT_EQ(0, empty.decode_base64(out, 4));
    // A length that is not a multiple of four, a character outside the alphabet, or a non-ASCII
    // byte gives -1.
    for (const char* invalid : {"YWJ", "Y*==", "YW\xC3\xA9"})
    {
        MARN_STRING bad(invalid);
        EXPECT_EQ(-1, bad.decode_base64(out, sizeof out)) << invalid;
    }
}

TEST(MarnString, ScrambledTextsRoundTrip)
{
    for (const char* plain : {"secret", "a", "", "with \xE9 high bytes and a longer text beyond fifty characters"})
    {
        MARN_STRING s(plain);
        ASSERT_TRUE(s.encode_scrambled()) << plain;
        EXPECT_EQ(std::string::npos, std::string(s.text).find_first_not_of(
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="))
            << "the scrambled form is base64";
        // The empty text and a text longer than the minimum buffer both round-trip.
        ASSERT_TRUE(s.decode_scrambled()) << plain;
        EXPECT_EQ(plain, text_of(s));
    }

    // Fewer than two key bytes decode to an empty text, never a wrapped size.
    MARN_STRING one_byte("QQ==");
    EXPECT_TRUE(one_byte.decode_scrambled());
    EXPECT_EQ("", text_of(one_byte));
    // Text that is not base64 makes decoding fail and leaves the text as it was.
    MARN_STRING invalid("***");
    EXPECT_FALSE(invalid.decode_scrambled());
    EXPECT_EQ("***", text_of(invalid));
}

// ---- Stored form ------------------------------------------------------------

TEST(MarnString, StoredFormInBothByteOrders)
{
    // The length comes first, four bytes least significant first, or most significant first when
    // swap is 1, followed by the bytes with no terminator. Reading back stops at offset 6.
    for (INT_U8 swap : {0, 1})
    {
        MEMORY_DEVICE device;
        device.swap = swap;
        MARN_STRING out("hi");
        ASSERT_TRUE(out.put_to_data_device(&device));
        std::vector<INT_U8> expected = swap ? std::vector<INT_U8>{0, 0, 0, 2, 'h', 'i'}
                                            : std::vector<INT_U8>{2, 0, 0, 0, 'h', 'i'};
        EXPECT_EQ(expected, device.bytes) << "swap " << (int)swap;

        device.seek(0, false);
        MARN_STRING in("previous");
        ASSERT_TRUE(in.get_from_data_device(&device));
        EXPECT_EQ("hi", text_of(in));
        EXPECT_EQ(6u, device.tell());
    }
}

TEST(MarnString, StoredTextDeliveredInPiecesIsReadWhole)
{
    for (size_t length : {300u, 200000u})
    {
        MEMORY_DEVICE device;
        std::string long_text(length, 'z');
        long_text[length / 2] = 'm';
        MARN_STRING out(long_text.c_str());
        ASSERT_TRUE(out.put_to_data_device(&device));
        device.seek(0, false);
        // Reads are served in pieces, so the whole text is read only if get_from_data_device keeps
        // reading until the length is met; the buffer is then exactly length + 1.
        device.piece = 7001;
        MARN_STRING in;
        ASSERT_TRUE(in.get_from_data_device(&device)) << length;
        EXPECT_EQ(long_text, text_of(in));
        EXPECT_EQ((INT_S32)length + 1, in.capacity);
    }
}

TEST(MarnString, DamagedStoredFormsFailAndLeaveTheStringEmpty)
{
    struct CASE
    {
        const char* what;
        std::vector<INT_U8> bytes;
    } cases[] = {
        {"length of 2^31", {0x00, 0x00, 0x00, 0x80, 'a'}},
        {"length of 2^32 - 1", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        {"huge length, few bytes", {0x00, 0xFF, 0xFF, 0x7F, 'a', 'b'}},
        {"text cut short", {5, 0, 0, 0, 'a', 'b'}},
        {"no text at all", {3, 0, 0, 0}},
        {"length cut short", {}},
    };
    for (const CASE& c : cases)
    {
        MEMORY_DEVICE device;
        device.bytes = c.bytes;
        MARN_STRING s("old text");
        EXPECT_FALSE(s.get_from_data_device(&device)) << c.what;
        EXPECT_STREQ("", s.text) << c.what;
        EXPECT_TRUE(device.failure) << c.what;
    }

    // A zero length succeeds after reading only the four length bytes, so the 'x' is left unread.
    MEMORY_DEVICE zero;
    zero.bytes = {0, 0, 0, 0, 'x'};
    MARN_STRING s("old text");
    EXPECT_TRUE(s.get_from_data_device(&zero));
    EXPECT_STREQ("", s.text);
    EXPECT_EQ(4u, zero.tell());
}

// ---- Free functions ---------------------------------------------------------

TEST(MarnStringFunctions, CompareNoCase)
{
    struct CASE
    {
        const char* a;
        const char* b;
        INT_S16 n;
        INT_S32 full;
        INT_S32 limited;
    } cases[] = {
        {"ABC", "abd", 3, -1, -1}, {"ABCx", "abcy", 3, -1, 0}, {"abc", "ABC", 9, 0, 0},
        {"b", "A", 1, 1, 1},       {"ab", "abc", 2, -1, 0},    {"x", "y", 0, -1, 0},
        {"x", "y", -5, -1, 0},
        {"\xE9", "a", 1, -1, -1},  {nullptr, "", 1, 0, 0},     {"", "a", 5, -1, -1},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(c.full, compare_no_case(c.a, c.b)) << (c.a ? c.a : "null") << " / " << c.b;
        EXPECT_EQ(c.limited, compare_no_case_n(c.a, c.b, c.n)) << (c.a ? c.a : "null") << " / " << c.b;
    }
}

TEST(MarnStringFunctions, TextConversions)
{
    // Leading spaces are skipped and reading stops at a non-digit. A null text gives the default,
    // while text with no number gives 0. Results beyond the int range clamp to INT_MAX or INT_MIN.
    EXPECT_EQ(42, text_to_long(" 42abc", 7));
    EXPECT_EQ(-13, text_to_long("-13", 7));
    EXPECT_EQ(7, text_to_long(nullptr, 7));
    EXPECT_EQ(0, text_to_long("abc", 7));
    EXPECT_EQ(INT_MAX, text_to_long("99999999999", 0));
    EXPECT_EQ(INT_MIN, text_to_long("-99999999999", 0));

    // text_to_unsigned takes the full unsigned range and clamps above it to UINT_MAX.
    EXPECT_EQ(4000000000u, text_to_unsigned("4000000000", 1));
    EXPECT_EQ(1u, text_to_unsigned(nullptr, 1));
    EXPECT_EQ(UINT_MAX, text_to_unsigned("99999999999", 1));

    EXPECT_DOUBLE_EQ(2.5, text_to_double("2.5e0", 1.0));
    EXPECT_DOUBLE_EQ(1.0, text_to_double(nullptr, 1.0));

    char text[] = "mixed Case \xE9!";
    // Only ASCII letters change case, and a null pointer is ignored.
    upper_case_text(text);
    EXPECT_STREQ("MIXED CASE \xE9!", text);
    upper_case_text(nullptr);
}

TEST(MarnStringFunctions, DeleteObjectIsTheItemDeleterOfOwningContainers)
{
    // Run under the address sanitizer, a leak or double free fails the test.
    PTRARRAY lines;
    // Every string the array still holds, and the one removed by remove_at, is released through
    // delete_object; the null item is included in the array as well.
    lines.item_deleter = delete_object;
    for (const char* line : {"one", "two", "three"})
        ASSERT_TRUE(lines.add(new MARN_STRING(line)));
    ASSERT_TRUE(lines.add(nullptr));
    EXPECT_TRUE(lines.remove_at(1));
    // remove_at moves later items down, so "three" is now at index 1.
    EXPECT_STREQ("three", ((MARN_STRING*)lines.items[1])->text);
    lines.clear();
    EXPECT_EQ(0, lines.count);
}

// ---- Clipboard --------------------------------------------------------------

TEST(MarnString, ClipboardCopyAndPasteWithoutADisplay)
{
    MARN_STRING copied("clip text");
    // Copy and paste work inside the process with no display.
    copied.copy_to_clipboard();
    MARN_STRING pasted("old");
    EXPECT_TRUE(pasted.paste_from_clipboard());
    EXPECT_EQ("clip text", text_of(pasted));

    // With the clipboard text freed, paste fails and leaves the string unchanged.
    clipboard_free_text();
    MARN_STRING unchanged("old");
    EXPECT_FALSE(unchanged.paste_from_clipboard());
    EXPECT_EQ("old", text_of(unchanged));
}
