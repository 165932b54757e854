/*
 * Tests the utility routines: names for machine codes, ordinal and accent-folded text, Base64, the
 * byte scrambler, date and span texts, unique time stamps, random texts and UUIDs, the build text,
 * the frame-rate meter and the input times. Code that reads the clock goes through the
 * `marn_seams.wall_clock` hook, so `CLOCK_SCOPE` installs `fake_wall_clock` and tests steer time
 * by writing `fake_now`, which `frames_at` also sets. The frame-rate meter and the input times
 * keep process-wide state, so those tests reset the meter, or save the globals, before their
 * checks and again afterwards.
 */
#include "core/utilities.h"
#include "core/marn_string.h"
#include "core/seams.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/entry.h"
#include "platform/linux/event_pump.h"
#include <gtest/gtest.h>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A wall clock the test sets; restored by the scope.
time_t fake_now = 0;
// Answers whatever the test last stored in `fake_now`, so time moves only when a test moves it.
time_t fake_wall_clock() { return fake_now; }

// Swaps the wall-clock seam for the fake for the scope's lifetime; the destructor puts back only
// the hook, so `fake_now` keeps its last value.
struct CLOCK_SCOPE
{
    // `fake_now` is set before the hook is installed, so the first read through the seam already
    // sees the chosen time.
    explicit CLOCK_SCOPE(time_t now)
    {
        fake_now = now;
        saved = marn_seams.wall_clock;
        marn_seams.wall_clock = fake_wall_clock;
    }
    ~CLOCK_SCOPE() { marn_seams.wall_clock = saved; }
    // The hook that was installed before this scope, which the destructor puts back.
    time_t (*saved)();
};

} // namespace

// ---- Machine codes ---------------------------------------------------------

TEST(UtilitiesNames, MachineCodeTables)
{
    struct CASE
    {
        // One pointer type for all four lookups; the lambdas below adapt the ones that take an
        // `INT_U8`, which works because lambdas without captures convert to plain function
        // pointers.
        const char* (*name)(INT_S32);
        INT_S32 code;
        const char* expected;
    };
    // The cast keeps every code in 0..255, so 255 reaches the type table and is answered as
    // unknown.
    auto os_type = [](INT_S32 code) { return os_type_name(INT_U8(code)); };
    auto os_version = [](INT_S32 code) { return os_version_name(code); };
    auto cpu = [](INT_S32 code) { return cpu_type_name(code); };
    auto order = [](INT_S32 code) { return byte_order_name(INT_U8(code)); };
    // Misses sit between known codes: the Windows versions jump from 0x2109 to 0x2110, so 0x210A
    // is unknown, and 0x850F falls between 0x850E and 0x8510. Two codes, 0x8300 and 0x8400, share
    // one name, and 0 and -1 are unknown versions.
    const CASE cases[] = {
        {os_type, 1, "Intel Linux"},
        {os_type, 17, "Mac OS X"},
        {os_type, 33, "Microsoft Windows"},
        {os_type, 129, "GP2X Linux"},
        {os_type, 130, "ARM Windows Mobile"},
        {os_type, 131, "PSP OS"},
        {os_type, 132, "NintendoDS OS"},
        {os_type, 133, "iPhone OS"},
        {os_type, 134, "Pandora Linux"},
        {os_type, 135, "Android"},
        {os_type, 0, "Unknown OS type"},
        {os_type, 2, "Unknown OS type"},
        {os_type, 255, "Unknown OS type"},
        {os_version, 0x0100, "32 Bit Linux"},
        {os_version, 0x0101, "64 Bit Linux"},
        {os_version, 0x1100, "Mac OS X 10.0 (Cheetah)"},
        {os_version, 0x1101, "Mac OS X 10.1 (Puma)"},
        {os_version, 0x1102, "Mac OS X 10.2 (Jaguar)"},
        {os_version, 0x1103, "Mac OS X 10.3 (Panther)"},
        {os_version, 0x1104, "Mac OS X 10.4 (Tiger)"},
        {os_version, 0x1105, "Mac OS X 10.5 (Leopard)"},
        {os_version, 0x1106, "Unknown Mac OS X"},
        {os_version, 0x2100, "Windows NT3.5"},
        {os_version, 0x2101, "Windows NT4"},
        {os_version, 0x2102, "Windows 95"},
        {os_version, 0x2103, "Windows 98"},
        {os_version, 0x2104, "Windows ME"},
        {os_version, 0x2105, "Windows 2000"},
        {os_version, 0x2106, "Windows XP"},
        {os_version, 0x2107, "Windows Server2003"},
        {os_version, 0x2108, "Windows Vista"},
        {os_version, 0x2109, "Windows Server2008"},
        {os_version, 0x2110, "Windows 7"},
        {os_version, 0x2999, "Unknown Windows"},
        {os_version, 0x8100, "F100"},
        {os_version, 0x8101, "F200"},
        {os_version, 0x8200, "Windows Mob"},
        {os_version, 0x8300, "Generic"},
        {os_version, 0x8400, "Generic"},
        {os_version, 0x8500, "Unknown iPhone"},
        {os_version, 0x8501, "iPhone Simulator"},
        {os_version, 0x8502, "1st Gen iPod"},
        {os_version, 0x8503, "2nd Gen iPod"},
        {os_version, 0x8504, "Original iPhone"},
        {os_version, 0x8505, "3G iPhone"},
        {os_version, 0x8506, "3GS iPhone"},
        {os_version, 0x8507, "3rd Gen iPod"},
        {os_version, 0x8508, "iPhone 4"},
        {os_version, 0x8509, "iPad"},
        {os_version, 0x850A, "4th Gen iPod"},
        {os_version, 0x850B, "Verizon iPhone 4"},
        {os_version, 0x850C, "iPhone 4S"},
        {os_version, 0x850D, "iPad 3G"},
        {os_version, 0x850E, "iPhone Simulator"},
        {os_version, 0x8510, "iPad 2"},
        {os_version, 0x8600, "Pandora Rev1 Zaxxon"},
        {os_version, 0x8700, "Andriod"},
        {os_version, 0x210A, "Unknown OS version"},
        {os_version, 0x850F, "Unknown OS version"},
        {os_version, 0x1107, "Unknown OS version"},
        {os_version, 0, "Unknown OS version"},
        {os_version, -1, "Unknown OS version"},
        {cpu, 1, "AMD"},
        {cpu, 2, "Intel"},
        {cpu, 3, "PowerPC"},
        {cpu, 4, "ARM"},
        {cpu, 5, "ARMv7"},
        {cpu, 0, "Unknown CPU type"},
        {cpu, 6, "Unknown CPU type"},
        {order, 0, "Least significant byte first"},
        {order, 1, "Most significant byte first"},
        {order, 2, "Unknown byte order"},
    };
    // The code is shown in hex on failure, since the version codes are grouped by their hex
    // digits.
    for (const CASE& c : cases)
        EXPECT_STREQ(c.name(c.code), c.expected) << "code 0x" << std::hex << c.code;
}

// ---- Ordinals and accents --------------------------------------------------

TEST(UtilitiesText, Ordinals)
{
    // Each number is cast to `INT_U16` before the call, and the answer reads that value back as
    // signed: -1 becomes 65535, and 65535 answers "-1th". Negatives always take "th", 0 gives an
    // empty text, and 11 to 13 (also 111 to 113) take "th" although 1 to 3 and 21 to 23 do not.
    const struct
    {
        INT_S32 number;
        const char* expected;
    } cases[] = {
        {0, ""},        {1, "1st"},     {2, "2nd"},     {3, "3rd"},       {4, "4th"},
        {11, "11th"},   {12, "12th"},   {13, "13th"},   {21, "21st"},     {22, "22nd"},
        {23, "23rd"},   {101, "101st"}, {111, "111th"}, {112, "112th"},   {113, "113th"},
        {-1, "-1th"},   {-2, "-2th"},   {-11, "-11th"}, {32767, "32767th"}, {65535, "-1th"},
        {1001, "1001st"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ordinal_text(INT_U16(c.number)), c.expected) << c.number;
}

TEST(UtilitiesText, FoldAccentCoversEveryByte)
{
    // Ranges of the fold table; every other byte from 0x80 up is "?".
    const struct
    {
        int first, last;
        const char* fold;
    } ranges[] = {
        {0xC0, 0xC5, "A"}, {0xC6, 0xC6, "AE"}, {0xC7, 0xC7, "C"}, {0xC8, 0xCB, "E"}, {0xCC, 0xCF, "I"},
        {0xD0, 0xD0, "D"}, {0xD1, 0xD1, "N"},  {0xD2, 0xD6, "O"}, {0xD8, 0xD8, "O"}, {0xD9, 0xDC, "U"},
        {0xDD, 0xDD, "Y"}, {0xE0, 0xE5, "a"},  {0xE6, 0xE6, "ae"}, {0xE7, 0xE7, "c"}, {0xE8, 0xEB, "e"},
        {0xEC, 0xEF, "i"}, {0xF0, 0xF0, "d"},  {0xF1, 0xF1, "n"}, {0xF2, 0xF6, "o"}, {0xF8, 0xF8, "o"},
        {0xF9, 0xFC, "u"}, {0xFD, 0xFD, "y"},  {0xFE, 0xFE, "p"},
    };
    // Every byte value is tried, once with a caller buffer and once with null.
    for (int byte = 0; byte < 256; byte++)
    {
        std::string expected;
        // Bytes below 0x80 fold to themselves; for byte 0, `c_str()` ends the text at once, so the
        // expected fold is the empty text.
        if (byte < 0x80)
            expected = std::string(1, char(byte)).c_str();
        else
        {
            // Bytes from 0x80 up that are in no range, such as 0xD7, 0xDF and 0xFF, fold to "?".
            expected = "?";
            for (const auto& r : ranges)
                if (byte >= r.first && byte <= r.last)
                    expected = r.fold;
        }
        // Filled with 'x' so a pass shows that the fold itself writes the terminator after a plain
        // byte.
        char buffer[2] = {'x', 'x'};
        EXPECT_EQ(std::string(fold_accent(INT_U8(byte), buffer)), expected) << "byte 0x" << std::hex << byte;
        // Without a buffer the same text still comes back.
        EXPECT_EQ(std::string(fold_accent(INT_U8(byte), nullptr)), expected) << "byte 0x" << std::hex << byte;
    }
    // A plain byte is answered in the caller's buffer.
    char buffer[2];
    // The returned pointer is the caller's buffer itself.
    EXPECT_EQ(fold_accent('x', buffer), buffer);
}

TEST(UtilitiesText, FoldAccentsText)
{
    const struct
    {
        const char* source;
        // The output size counts the terminator; the loop checks that no result reaches it.
        INT_S16 size;
        const char* expected;
    } cases[] = {
        {"caf\xE9", 50, "cafe"},
        {"\xC6sir \xD7 \xDF", 50, "AEsir ? ?"},
        {"", 50, ""},
        // Appending stops once the output reaches size - 3 characters.
        {"abcdefgh", 6, "abc"},
        {"\xC6\xC6\xC6", 6, "AEAE"},
        {"abc", 3, ""},
        {"abc", 1, ""},
    };
    for (const auto& c : cases)
    {
        char output[64];
        // Filled with '#' so each result shows that a terminator was written even when nothing was
        // appended.
        memset(output, '#', sizeof output);
        fold_accents_text(c.source, output, c.size);
        EXPECT_STREQ(output, c.expected) << c.source << " size " << c.size;
        EXPECT_LT(strlen(output), size_t(c.size));
    }
    char untouched[4] = "abc";
    // A null source, a zero size and a null output each return without writing, so the buffer
    // keeps "abc".
    fold_accents_text(nullptr, untouched, 4);
    EXPECT_STREQ(untouched, "abc");
    fold_accents_text("x", untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    fold_accents_text("x", nullptr, 4);
}

TEST(UtilitiesText, CompareIgnoringAccents)
{
    const struct
    {
        const char* a;
        const char* b;
        // Nonzero compares letters regardless of case; zero keeps 'C' (0x43) before 'c' (0x63),
        // which gives -1 for "Cafe" against "cafe".
        INT_U8 ignore_case;
        INT_S32 expected;
    } cases[] = {
        {"caf\xE9", "cafe", 0, 0},
        {"Cafe", "cafe", 1, 0},
        {"Cafe", "cafe", 0, -1},
        {"cafe", "Cafe", 0, 1},
        {"\xC9t\xE9", "ETE", 0, 1},
        {"\xC9T\xC9", "ETE", 0, 0},
        {"abc", "ab", 0, 1},
        {"ab", "abc", 0, -1},
        {"\xE9", "f", 0, -1},
        // Folds compare as texts, byte against byte: "AE" sorts after "A".
        {"\xC6", "A", 0, 1},
        {nullptr, nullptr, 0, 0},
        {nullptr, "", 0, 0},
        {"", nullptr, 1, 0},
        {nullptr, "a", 0, -1},
        {"", "a", 0, -1},
        {"a", nullptr, 0, 1},
        {"a", "", 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compare_ignoring_accents(c.a, c.b, c.ignore_case), c.expected)
            << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)") << " case " << int(c.ignore_case);
}

// ---- Base64 ----------------------------------------------------------------

namespace
{
// RFC 4648 section 10.
const struct
{
    const char* plain;
    const char* encoded;
} rfc_vectors[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};
} // namespace

TEST(UtilitiesBase64, RfcVectorsBothWays)
{
    for (const auto& v : rfc_vectors)
    {
        const INT_U32 count = INT_U32(strlen(v.plain));
        const INT_S32 length = INT_S32(strlen(v.encoded));
        char encoded[32];
        // A null output with size 0 only asks for the length, which excludes the terminator: "foo"
        // gives 4.
        EXPECT_EQ(base64_encode(reinterpret_cast<const INT_U8*>(v.plain), count, nullptr, 0), length);
        EXPECT_EQ(base64_encode(reinterpret_cast<const INT_U8*>(v.plain), count, encoded, sizeof encoded), length);
        EXPECT_STREQ(encoded, v.encoded);

        INT_U8 decoded[32];
        // Filled with 0xEE so the check after decoding can see that no byte past the data was
        // written.
        memset(decoded, 0xEE, sizeof decoded);
        const INT_S32 plain_length = INT_S32(count);
        // A decoding query answers the plain length, with fill characters taken off: "Zg==" gives
        // 1 and "Zm8=" gives 2.
        EXPECT_EQ(base64_decode(v.encoded, nullptr, 0), plain_length) << v.encoded;
        EXPECT_EQ(base64_decode(v.encoded, decoded, sizeof decoded), plain_length) << v.encoded;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), count), v.plain);
        EXPECT_EQ(decoded[count], 0xEE) << "the output is not terminated";
    }
}

TEST(UtilitiesBase64, EveryByteValueRoundTrips)
{
    // Bytes fall from 255 to 0, so the run of 256 holds every byte value once.
    std::vector<INT_U8> bytes(256);
    for (int i = 0; i < 256; i++)
        bytes[i] = INT_U8(255 - i);
    // 1, 2 and 3 bytes end with two, one and no fill characters; 254 to 256 come near the 400-byte
    // output.
    for (INT_U32 count : {1u, 2u, 3u, 254u, 255u, 256u})
    {
        char encoded[400];
        const INT_S32 length = base64_encode(bytes.data(), count, encoded, sizeof encoded);
        // Four characters per started group of three: 256 bytes give (258 / 3) * 4 = 344.
        ASSERT_EQ(length, INT_S32((count + 2) / 3 * 4));
        ASSERT_EQ(strlen(encoded), size_t(length));
        std::vector<INT_U8> decoded(count);
        // An output of exactly the plain length is enough; the decoder needs no room for a
        // terminator.
        ASSERT_EQ(base64_decode(encoded, decoded.data(), INT_S32(count)), INT_S32(count));
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), bytes.begin())) << count;
    }
}

TEST(UtilitiesBase64, OutputTooSmallOnlyQueries)
{
    const INT_U8 abc[] = {'a', 'b', 'c'};
    char encoded[5];
    memset(encoded, '#', sizeof encoded);
    // Exactly the encoded length leaves no room for the terminator.
    EXPECT_EQ(base64_encode(abc, 3, encoded, 4), 4);
    // Too small an output turns the call into a length query and nothing is written.
    EXPECT_EQ(encoded[0], '#');
    EXPECT_EQ(base64_encode(abc, 3, encoded, 5), 4);
    EXPECT_STREQ(encoded, "YWJj");

    INT_U8 decoded[3] = {0xEE, 0xEE, 0xEE};
    // Three bytes do not fit in two: the call answers the needed 3 and writes nothing.
    EXPECT_EQ(base64_decode("YWJj", decoded, 2), 3);
    EXPECT_EQ(decoded[0], 0xEE);
    // One byte fits in one, and the byte after it stays 0xEE.
    EXPECT_EQ(base64_decode("YQ==", decoded, 1), 1);
    EXPECT_EQ(decoded[0], 'a');
    EXPECT_EQ(decoded[1], 0xEE);
}

TEST(UtilitiesBase64, InvalidTextsAreRefused)
{
    const char* cases[] = {
        "YWJ",           // length not a multiple of 4
        "YWJjY",
        "YW*j",          // outside the alphabet
        "YW j",
        "YWJ\xE9",       // bytes from 0x80 up
        "YW-_",          // the URL-safe alphabet is not this one
        "=WJj",          // fill in the first or second place
        "Y=Jj",
        "YQ=A",          // data after a fill character
        "YQ==YWJj",      // fill before the final group
        "====",
    };
    // Each text is refused whole with -1, even when its leading groups are valid.
    for (const char* text : cases)
    {
        INT_U8 decoded[16];
        EXPECT_EQ(base64_decode(text, decoded, sizeof decoded), -1) << text;
    }
    // A null text is refused as well, not taken as empty.
    EXPECT_EQ(base64_decode(nullptr, nullptr, 0), -1);
}

TEST(UtilitiesBase64, CarriageReturnEndsDecoding)
{
    INT_U8 decoded[8];
    // The length query counts every group; the decoding stops at the line end
    // and answers what it wrote.
    EXPECT_EQ(base64_decode("YWJj\r\nYQ", nullptr, 0), 6);
    // Only the group before the line end is decoded, so 3 of the 6 counted bytes are written.
    EXPECT_EQ(base64_decode("YWJj\r\nYQ", decoded, sizeof decoded), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), 3), "abc");
}

// ---- The byte scrambler ----------------------------------------------------

TEST(UtilitiesScrambler, RoundTrips)
{
    std::vector<std::vector<INT_U8>> inputs = {
        {},
        {0},
        {'H', 'e', 'l', 'l', 'o'},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0xFF, 0xFF, 0xFF},
    };
    // `i * 7` wraps modulo 256, so the 300 bytes repeat and cover every value.
    std::vector<INT_U8> every(300);
    for (size_t i = 0; i < every.size(); i++)
        every[i] = INT_U8(i * 7);
    inputs.push_back(every);

    for (const auto& input : inputs)
    {
        const INT_U32 n = INT_U32(input.size());
        // A null input asks for the size: the scrambled form is the data plus one key byte at each
        // end, so n becomes n + 2.
        EXPECT_EQ(scramble_bytes(nullptr, n, nullptr, 0), n + 2);
        std::vector<INT_U8> scrambled(n + 2);
        // A null input is a length query, so an empty input needs a real pointer.
        const INT_U8 none = 0;
        // A null input would be taken as a query, so the empty case passes a real pointer.
        ASSERT_EQ(scramble_bytes(n > 0 ? input.data() : &none, n, scrambled.data(), INT_S32(n + 2)), n + 2);
        // Both key bytes are nonzero, including those around empty or all-zero input.
        EXPECT_NE(scrambled[0], 0);
        EXPECT_NE(scrambled[n + 1], 0);

        // The reverse query drops the two key bytes again.
        EXPECT_EQ(unscramble_bytes(nullptr, n + 2, nullptr, 0), n);
        std::vector<INT_U8> back(n + 1, 0xEE);
        // An output of exactly n bytes is enough to unscramble.
        ASSERT_EQ(unscramble_bytes(scrambled.data(), n + 2, back.data(), INT_S32(n)), n);
        back.resize(n);
        EXPECT_EQ(back, input) << "length " << n;
    }
}

TEST(UtilitiesScrambler, FixedKeysDecodeToTheSameBytes)
{
    // A stored scrambled text must keep decoding: "Hello" under keys 0x37, 0xC4.
    const INT_U8 stored[] = {0x37, 0x73, 0x21, 0x94, 0xEB, 0x0D, 0xC4};
    INT_U8 plain[5];
    // The seven stored bytes are two keys around five data bytes, so five come back.
    ASSERT_EQ(unscramble_bytes(stored, sizeof stored, plain, sizeof plain), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), 5), "Hello");
}

TEST(UtilitiesScrambler, ScramblesDifferentlyEachTime)
{
    const INT_U8 input[] = {'s', 'e', 'c', 'r', 'e', 't'};
    INT_U8 first[8];
    ASSERT_EQ(scramble_bytes(input, 6, first, 8), 8u);
    bool differed = false;
    // The keys change between calls, but one repeat could happen by chance, so up to 20 more tries
    // are allowed before calling it a failure.
    for (int attempt = 0; attempt < 20 && !differed; attempt++)
    {
        INT_U8 again[8];
        ASSERT_EQ(scramble_bytes(input, 6, again, 8), 8u);
        differed = memcmp(first, again, 8) != 0;
    }
    EXPECT_TRUE(differed);
}

TEST(UtilitiesScrambler, ShortOrTightBuffersGiveNothing)
{
    const INT_U8 input[] = {1, 2, 3, 4, 5};
    INT_U8 out[8];
    memset(out, 0xEE, sizeof out);
    // Five bytes need seven; with six, zero, or a negative size the call answers 0 and writes
    // nothing.
    EXPECT_EQ(scramble_bytes(input, 5, out, 6), 0u);
    EXPECT_EQ(scramble_bytes(input, 5, out, 0), 0u);
    EXPECT_EQ(scramble_bytes(input, 5, out, -1), 0u);
    EXPECT_EQ(out[0], 0xEE);

    const INT_U8 scrambled[] = {9, 1, 2, 3, 4, 5, 7};
    // Seven scrambled bytes need five of output, so four is too few and nothing is written.
    EXPECT_EQ(unscramble_bytes(scrambled, 7, out, 4), 0u);
    EXPECT_EQ(unscramble_bytes(scrambled, 7, out, -5), 0u);
    EXPECT_EQ(out[0], 0xEE);

    // Fewer than two bytes hold no keys: an empty result, never a wrapped size.
    const struct
    {
        const INT_U8* bytes;
        INT_U32 count;
    } short_inputs[] = {{scrambled, 0}, {scrambled, 1}, {scrambled, 2}, {nullptr, 0}, {nullptr, 1}};
    for (const auto& s : short_inputs)
    {
        EXPECT_EQ(unscramble_bytes(s.bytes, s.count, out, sizeof out), 0u) << s.count;
        EXPECT_EQ(unscramble_bytes(s.bytes, s.count, out, 0), 0u) << s.count;
    }
    EXPECT_EQ(out[0], 0xEE);
}

TEST(UtilitiesScrambler, StringsRoundTripThroughBase64)
{
    MARN_STRING text("pass\xE9word 1");
    // The text is replaced by its scrambled form; the byte 0xE9 checks that bytes from 0x80 up
    // survive the trip.
    text.encode_scrambled();
    ASSERT_NE(text.text, nullptr);
    EXPECT_STRNE(text.text, "pass\xE9word 1");
    text.decode_scrambled();
    EXPECT_STREQ(text.text, "pass\xE9word 1");
}

// ---- Time ------------------------------------------------------------------

TEST(UtilitiesTime, HttpDates)
{
    // The last two cases sit at and past the largest signed 32-bit second count, and one falls on
    // the leap day of 2000.
    const struct
    {
        time_t seconds;
        const char* expected;
    } cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {1234567890, "Fri, 13 Feb 2009 23:31:30 GMT"},
        {2147483647, "Tue, 19 Jan 2038 03:14:07 GMT"},
        {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(http_date_text(c.seconds), c.expected) << c.seconds;
}

TEST(UtilitiesTime, TimeSpans)
{
    const struct
    {
        // A unit is used only when the value is strictly above it, and zero parts are left out. 60
        // stays "60 secs" while 120 is "2 mins". A year is 365 days: 31536000 is not above it, so
        // it gives 52 weeks (31449600) and the 86400 left over, which shows as "24 hours".
        INT_U32 seconds;
        const char* expected;
    } cases[] = {
        {0, ""},
        {1, "1 secs"},
        {59, "59 secs"},
        {60, "60 secs"},
        {61, "1 mins 1 secs"},
        {120, "2 mins"},
        {3600, "60 mins"},
        {3601, "1 hours 1 secs"},
        {86400, "24 hours"},
        {86400 + 3600 + 60 + 1, "1 days 1 hours 1 mins 1 secs"},
        {604800, "7 days"},
        {31536000, "52 weeks 24 hours"},
        {31536001, "1 years 1 secs"},
        {4294967295u, "136 years 10 weeks 6 hours 28 mins 15 secs"},
    };
    for (const auto& c : cases)
    {
        MARN_STRING span = time_span_text(c.seconds);
        // A span of 0 gives a null text, which counts here as the empty text.
        EXPECT_STREQ(span.text != nullptr ? span.text : "", c.expected) << c.seconds;
    }
}

TEST(UtilitiesTime, UniqueTimeStampsIncrease)
{
    // Starting far ahead of the real clock makes the first stamp the clock's own value.
    const time_t start = time(nullptr) + 1000000;
    CLOCK_SCOPE clock(start);
    EXPECT_EQ(unique_time_stamp(), INT_U32(start));
    EXPECT_EQ(unique_time_stamp(), INT_U32(start + 1));
    EXPECT_EQ(unique_time_stamp(), INT_U32(start + 2));
    // A clock behind the last stamp gives the last stamp plus one, so stamps never repeat or fall.
    fake_now = start + 1;
    EXPECT_EQ(unique_time_stamp(), INT_U32(start + 3));
    // A clock that has moved past the last stamp is used as it is.
    fake_now = start + 10;
    EXPECT_EQ(unique_time_stamp(), INT_U32(start + 10));
}

// ---- Random texts ----------------------------------------------------------

TEST(UtilitiesRandom, RefusedArguments)
{
    const struct
    {
        INT_S16 minimum;
        INT_U16 maximum;
        INT_U8 flags;
    } cases[] = {
        {3, 10, 0},
        {-4, 10, 0},
        {5, 4, 0},
        {4, 10, RANDOM_STRING_REQUIRE_UPPER},
        {4, 10, RANDOM_STRING_REQUIRE_DIGIT | RANDOM_STRING_ALLOW_UPPER},
        // The maximum counts as 256, so a larger minimum cannot be met.
        {300, 400, 0},
        {257, 65535, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(random_string(c.minimum, c.maximum, c.flags, nullptr), nullptr)
            << c.minimum << ".." << c.maximum << " flags " << int(c.flags);
}

TEST(UtilitiesRandom, CharactersFollowTheFlags)
{
    // Flag bits as the checks below read them: 0x01 allows uppercase, 0x02 requires it, 0x04
    // allows digits and 0x08 requires them, so 0x0D allows both and requires a digit.
    const struct
    {
        INT_S16 minimum;
        INT_U16 maximum;
        INT_U8 flags;
    } cases[] = {
        {4, 4, 0x0D},
        {4, 8, 0x00},
        {4, 4, 0x03},
        {4, 6, 0x0F},
        {250, 1000, 0x05},
    };
    for (const auto& c : cases)
    {
        // The texts are random, so each case is drawn 30 times to exercise the requirements.
        for (int attempt = 0; attempt < 30; attempt++)
        {
            char output[RANDOM_STRING_BUFFER_SIZE];
            const char* text = random_string(c.minimum, c.maximum, c.flags, output);
            ASSERT_EQ(text, output);
            const size_t length = strlen(text);
            EXPECT_GE(length, size_t(c.minimum));
            // A maximum of 1000 is capped at 256.
            EXPECT_LE(length, size_t(c.maximum > 256 ? 256 : c.maximum));
            bool upper = false, digit = false;
            for (size_t i = 0; i < length; i++)
            {
                const unsigned char ch = INT_U8(text[i]);
                upper |= isupper(ch) != 0;
                digit |= isdigit(ch) != 0;
                // Lowercase is always allowed; uppercase and digits only when their allow bits are
                // set.
                EXPECT_TRUE(islower(ch) || (isupper(ch) && (c.flags & 0x01)) || (isdigit(ch) && (c.flags & 0x04)))
                    << text;
            }
            if (c.flags & 0x02)
            {
                EXPECT_TRUE(upper) << text;
            }
            if (c.flags & 0x08)
            {
                EXPECT_TRUE(digit) << text;
            }
        }
    }
    // Without an output the process-wide buffer serves.
    const char* shared = random_string(6, 6, 0, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(strlen(shared), 6u);
}

TEST(UtilitiesRandom, ClipboardFlagCopiesTheText)
{
    clipboard_set_text("before");
    char output[RANDOM_STRING_BUFFER_SIZE];
    // Without the clipboard flag the clipboard keeps "before".
    ASSERT_NE(random_string(8, 8, 0, output), nullptr);
    char held[32] = "";
    ASSERT_TRUE(clipboard_get_text(held, sizeof held));
    EXPECT_STREQ(held, "before");

    ASSERT_NE(random_string(8, 8, RANDOM_STRING_TO_CLIPBOARD, output), nullptr);
    ASSERT_TRUE(clipboard_get_text(held, sizeof held));
    EXPECT_STREQ(held, output);
    // Frees the text held for the clipboard so no later test sees it.
    clipboard_free_text();
}

TEST(UtilitiesRandom, UuidShape)
{
    MARN_STRING previous("");
    for (int attempt = 0; attempt < 50; attempt++)
    {
        MARN_STRING uuid = uuid_v4_text();
        ASSERT_NE(uuid.text, nullptr);
        const std::string text = uuid.text;
        // 36 characters: lowercase hex in groups of 8, 4, 4, 4 and 12 with hyphens at 8, 13, 18
        // and 23.
        ASSERT_EQ(text.size(), 36u) << text;
        for (size_t i = 0; i < text.size(); i++)
        {
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            EXPECT_EQ(text[i] == '-', hyphen) << text;
            EXPECT_TRUE(hyphen || isdigit(INT_U8(text[i])) || (text[i] >= 'a' && text[i] <= 'f')) << text;
        }
        // Position 14 holds '4' and position 19 one of '8' to 'b'; the first character of the
        // first and last groups is at most '7'.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_LE(text[0], '7') << text;
        EXPECT_LE(text[24], '7') << text;
        // Each new value differs from the one before; the first is compared with the empty text.
        EXPECT_STRNE(uuid.text, previous.text);
        previous.set(uuid.text);
    }
}

// ---- Build text ------------------------------------------------------------

TEST(UtilitiesBuild, BuildTextWithAndWithoutMaker)
{
    // A process-wide setting: it is restored before any check runs, so no failure can leave it
    // changed.
    const char* saved = APPLICATION_SETTINGS.app_version_text;
    APPLICATION_SETTINGS.app_version_text = "Test Application 2.5";
    const std::string plain = build_info_text(0);
    const std::string maker = build_info_text(1);
    APPLICATION_SETTINGS.app_version_text = saved;

    for (const std::string& text : {plain, maker})
    {
        // `rfind` at position 0 checks that the text starts with the version and "Built on ".
        EXPECT_EQ(text.rfind("Test Application 2.5\nBuilt on ", 0), 0u) << text;
        EXPECT_NE(text.find("using the Z.E.D.O. Zavuvuruzor Ozaveravu.\n\nWebsite: "), std::string::npos) << text;
    }
    EXPECT_NE(plain.find("This program was developed using the Z.E.D.O."), std::string::npos) << plain;
    EXPECT_EQ(plain.find("by M.A.R.N. Ltd "), std::string::npos);
    EXPECT_NE(maker.find("This program was developed by M.A.R.N. Ltd using the Z.E.D.O."), std::string::npos);
}

TEST(UtilitiesBuild, BuildDateHasTheCompilerForm)
{
    const std::string text = build_info_text(0);
    const size_t on = text.find("Built on ");
    ASSERT_NE(on, std::string::npos);
    // "Jan 26 2013 at 14:03:25"
    const std::string stamp = text.substr(on + 9, 23);
    // " at " sits 11 characters in, after the month, day and year, and the clock time follows it.
    EXPECT_EQ(stamp.substr(11, 4), " at ") << stamp;
    EXPECT_EQ(stamp[17], ':');
    EXPECT_EQ(stamp[20], ':');
}

// ---- Frame-rate meter ------------------------------------------------------

namespace
{
// Counts n frames with the clock at the given second.
void frames_at(time_t second, int n)
{
    fake_now = second;
    for (int i = 0; i < n; i++)
        frame_rate_meter(nullptr, nullptr, nullptr);
}
} // namespace

TEST(UtilitiesFrameRate, StatisticsRestartAfterALowSecond)
{
    const time_t t = 2000000000;
    CLOCK_SCOPE clock(t);
    // The meter keeps its counts between tests, so it starts clean here and is reset again at the
    // end.
    reset_frame_rate_meter();
    // Each step: frames counted in one second, then one frame in the next second,
    // which closes it. The closing frame counts in the closed second.
    const struct
    {
        int frames_before;  // frames at `second` before the closing call
        time_t second;
        // The statistics restart when the smallest rate falls below half the average that includes
        // the new second; the restart reports zeros and drops that second. At t + 7 the kept
        // seconds are 60, 60 and 40: the average is 160 / 3 = 53, and 40 is not below 26, so it
        // stands.
        INT_U32 rate, minimum, maximum, average;
    } steps[] = {
        // The very first call closes the unmeasured start: a rate of 1.
        {0, t, 1, 1, 1, 1},
        {0, t + 1, 1, 1, 1, 1},
        {9, t + 2, 10, 0, 0, 0},      // 1 < 12 / 3 / 2: restart
        {9, t + 3, 10, 10, 10, 10},
        {59, t + 4, 60, 0, 0, 0},     // 10 < 35 / 2: restart
        {59, t + 5, 60, 60, 60, 60},
        {59, t + 6, 60, 60, 60, 60},
        {39, t + 7, 40, 40, 60, 53},
        {59, t + 7, 40, 40, 60, 53},  // same second: nothing closes
    };
    time_t current = t;
    for (const auto& s : steps)
    {
        // The frames go to the second still open, then the clock moves on and the checked call
        // closes it.
        frames_at(current, s.frames_before);
        fake_now = s.second;
        current = s.second;
        // Filled with 99 so a pass shows the meter wrote each output.
        INT_U32 minimum = 99, maximum = 99, average = 99;
        EXPECT_EQ(frame_rate_meter(&minimum, &maximum, &average), s.rate) << "second " << s.second - t;
        EXPECT_EQ(minimum, s.minimum) << "second " << s.second - t;
        EXPECT_EQ(maximum, s.maximum) << "second " << s.second - t;
        EXPECT_EQ(average, s.average) << "second " << s.second - t;
    }
    reset_frame_rate_meter();
}

TEST(UtilitiesFrameRate, TextRebuiltOnlyWhenTheRateChanges)
{
    const time_t t = 2000000000;
    CLOCK_SCOPE clock(t);
    reset_frame_rate_meter();

    char* text = nullptr;
    // The first call closes the start at a rate of 1 and builds the text; a null label gives
    // "Frame Rate".
    EXPECT_TRUE(frame_rate_text_changed(&text, nullptr));
    EXPECT_STREQ(text, "Frame Rate: 1hz (Min 1hz, Max 1hz, Avg 1hz)");
    EXPECT_FALSE(frame_rate_text_changed(&text, nullptr));

    // The second call above counted one frame, and with these 58 and the closing call the second
    // holds 60.
    frames_at(t, 58);
    fake_now = t + 1;
    // `frame_rate_text` answers the meter's own buffer, the one the text pointer already holds.
    char* after = frame_rate_text(nullptr);
    EXPECT_EQ(after, text);
    // 60 frames against the start's 1 restart the statistics.
    EXPECT_STREQ(after, "Frame Rate: 60hz (Min 0hz, Max 0hz, Avg 0hz)");
    // The new label takes effect only when the rate changes and the text is rebuilt.
    EXPECT_FALSE(frame_rate_text_changed(&text, "FPS"));
    EXPECT_STREQ(text, "Frame Rate: 60hz (Min 0hz, Max 0hz, Avg 0hz)");

    // Another second at the same rate leaves the text as it was.
    frames_at(t + 1, 58);
    fake_now = t + 2;
    EXPECT_FALSE(frame_rate_text_changed(&text, "FPS"));
    EXPECT_STREQ(text, "Frame Rate: 60hz (Min 0hz, Max 0hz, Avg 0hz)");

    // 49 plus the closing call make 50; the kept seconds are 60 and 50, so the average is 55 and
    // the text is rebuilt with the new label.
    frames_at(t + 2, 49);
    fake_now = t + 3;
    EXPECT_TRUE(frame_rate_text_changed(&text, "FPS"));
    EXPECT_STREQ(text, "FPS: 50hz (Min 50hz, Max 60hz, Avg 55hz)");
    reset_frame_rate_meter();
}

// The input times come from the event pump's state: the key time alone, and the
// later of the key and mouse times.
TEST(UtilitiesTime, InputTimesFollowTheInputState)
{
    struct CASE
    {
        // `stamp` is what `input_time_stamp` should answer, the key time alone; `last` is what
        // `last_user_input_time` should answer, the later of the two.
        INT_U32 key, mouse, stamp, last;
    };
    const CASE cases[] = {
        {0, 0, 0, 0},
        {1700000000, 1600000000, 1700000000, 1700000000},
        {1600000000, 1700000000, 1600000000, 1700000000},
    };
    // These times are shared state of the event pump, so they are saved and put back after the
    // cases.
    const INT_U32 saved_key = key_input_time, saved_mouse = mouse_input_time;
    for (const CASE& c : cases)
    {
        key_input_time = c.key;
        mouse_input_time = c.mouse;
        EXPECT_EQ(input_time_stamp(), c.stamp);
        EXPECT_EQ(last_user_input_time(), c.last);
    }
    key_input_time = saved_key;
    mouse_input_time = saved_mouse;
}
