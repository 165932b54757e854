/*
 * Tests for PARAMETER, a typed value with minimum and maximum cells that share one type code. The
 * setters narrow a number to the type's width and then clamp it into the range. The getters
 * convert per type, with saturation and a 64-bit path for large doubles. Text conversion, type
 * resets, pointers and the stored record on a MEMORY_DEVICE are also covered, in both byte orders
 * and with damaged input. Each case builds its parameter by setting the type first and then the
 * bounds, because set_type clears all three cells.
 */
#include "core/parameter.h"
#include "memory_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Renders a cell into a 64-byte stack buffer through to_text and copies it out, so any rendering
// longer than 63 characters is cut short here.
std::string text_of(const PARAMETER& p, const PARAMETER_CELL* cell)
{
    char buffer[64];
    p.to_text(cell, buffer, sizeof buffer);
    return buffer;
}

// A parameter of the type with the range set through the integer setters.
void make(PARAMETER& p, INT_U32 type, INT_S32 minimum, INT_S32 maximum)
{
    // The type goes first because set_type clears every cell. The bounds then go through set_int,
    // so they are narrowed to the type's width the same way a value is.
    p.set_type(type);
    p.set_int(&p.maximum, maximum);
    p.set_int(&p.minimum, minimum);
}

// A parameter of the type whose range is the type's whole range.
void full_range(PARAMETER& p, INT_U32 type)
{
    p.set_type(type);
    switch (type) {
    case INT_S8_TYPE: p.minimum.s8 = INT8_MIN; p.maximum.s8 = INT8_MAX; break;
    // Unsigned types keep the zero minimum that set_type left behind.
    case INT_U8_TYPE: p.maximum.u8 = UINT8_MAX; break;
    case INT_S16_TYPE: p.minimum.s16 = INT16_MIN; p.maximum.s16 = INT16_MAX; break;
    case INT_U16_TYPE: p.maximum.u16 = UINT16_MAX; break;
    case INT_S32_TYPE: p.minimum.s32 = INT32_MIN; p.maximum.s32 = INT32_MAX; break;
    case INT_U32_TYPE: p.maximum.u32 = UINT32_MAX; break;
    case FLOAT_32_TYPE: p.minimum.f32 = -3e38f; p.maximum.f32 = 3e38f; break;
    case FLOAT_64_TYPE: p.minimum.f64 = -1.7e308; p.maximum.f64 = 1.7e308; break;
    default: break;
    }
}

// One clamp check: the type and bounds go through make, set goes to set_int, and expected is what
// get_int must return.
struct CLAMP_CASE
{
    INT_U32 type;
    INT_S32 minimum, maximum, set, expected;
};

TEST(ParameterSet, IntegerSettersKeepTheTypeWidthThenClamp)
{
    // Narrowing happens before clamping: 300 as u8 becomes 44 and is then lowered to 20. The float
    // rows show that set_int on float types converts the number and clamps it as well.
    const CLAMP_CASE cases[] = {
        {INT_U8_TYPE, 10, 20, 300, 20},      // low byte of 300 is 44, lowered to 20
        {INT_U8_TYPE, 10, 20, 5, 10},
        {INT_U8_TYPE, 0, 255, 256 + 7, 7},   // only the low byte survives
        {INT_S8_TYPE, -100, 100, 200, -56},  // 200 as a signed byte
        {INT_S16_TYPE, -5, 5, -70000, -5},   // low 16 bits of -70000 are 0xEE90 = -4464
        {INT_U16_TYPE, 0, 60000, 65536 + 3, 3},
        {INT_S32_TYPE, 20, 10, 15, 10},      // minimum above maximum: always the maximum
        {INT_S32_TYPE, 20, 10, 0, 10},
        {INT_S32_TYPE, 20, 10, 99, 10},
        {INT_U32_TYPE, 0, -1, -1, -1},       // unsigned comparison: 0xFFFFFFFF is the top
        {FLOAT_64_TYPE, -1, 1, 7, 1},
        {FLOAT_32_TYPE, -1, 1, -7, -1},
    };
    for (const CLAMP_CASE& c : cases) {
        // A fresh parameter per case, so no bound or value carries over between rows.
        PARAMETER p;
        make(p, c.type, c.minimum, c.maximum);
        p.set_int(&p.value, c.set);
        EXPECT_EQ(p.get_int(&p.value), c.expected) << "type " << c.type << " set " << c.set;
    }
}

TEST(ParameterSet, ChangingABoundClampsTheValueAtOnce)
{
    PARAMETER p;
    make(p, INT_S32_TYPE, 0, 100);
    p.set_int(&p.value, 50);
    // Lowering the maximum below the value of 50 pulls the value down to 30 at once, with no
    // separate clamp call.
    p.set_int(&p.maximum, 30);
    EXPECT_EQ(p.get_int(&p.value), 30);
    p.set_int(&p.minimum, 40);
    EXPECT_EQ(p.get_int(&p.value), 30); // raised to 40, then lowered to 30
}

TEST(ParameterSet, NanLeavesTheValueAlone)
{
    PARAMETER p;
    p.set_type(FLOAT_64_TYPE);
    p.set_double(&p.maximum, 10);
    p.set_double(&p.value, 5);
    // A NaN bound fails every comparison, so the value of 5 is not moved.
    p.set_double(&p.minimum, std::nan(""));
    EXPECT_EQ(p.get_double(&p.value), 5);
    // A NaN value is stored as given; no bound pulls it back into range.
    p.set_double(&p.value, std::nan(""));
    EXPECT_TRUE(std::isnan(p.get_double(&p.value)));
}

TEST(ParameterGet, ReadingsPerType)
{
    PARAMETER p;
    p.set_type(INT_S8_TYPE);
    p.set_int(&p.maximum, 127);
    p.set_int(&p.minimum, -128);
    p.set_int(&p.value, -5);
    EXPECT_EQ(p.get_int(&p.value), -5);
    // The unsigned reading of -5 is its 32-bit two's complement, 0xFFFFFFFB.
    EXPECT_EQ(p.get_unsigned(&p.value), 0xFFFFFFFBu);
    EXPECT_EQ(p.get_double(&p.value), -5.0);

    // The type change zeroes the maximum, so the maximum must be raised before the value is set or
    // the value would clamp to 0.
    p.set_type(INT_U32_TYPE);
    p.set_unsigned(&p.maximum, 0xFFFFFFFFu);
    p.set_unsigned(&p.value, 3000000000u);
    EXPECT_EQ(p.get_double(&p.value), 3000000000.0);
    EXPECT_EQ(p.get_unsigned(&p.value), 3000000000u);

    // The unsigned reading of a double goes through 64 bits; the int one cannot hold it.
    p.set_type(FLOAT_64_TYPE);
    p.set_double(&p.maximum, 1e10);
    // 3.0e9 + 0.9 truncates to 3000000000 through 64 bits. get_int saturates at INT32_MAX instead,
    // as the next test shows.
    p.set_double(&p.value, 3.0e9 + 0.9);
    EXPECT_EQ(p.get_unsigned(&p.value), 3000000000u);
    EXPECT_NE(static_cast<INT_U32>(p.get_int(&p.value)), 3000000000u);

    p.set_type(FLOAT_32_TYPE);
    p.set_double(&p.minimum, -10);
    p.set_double(&p.maximum, 10);
    p.set_double(&p.value, -2.75);
    EXPECT_EQ(p.get_int(&p.value), -2); // toward zero
    EXPECT_EQ(p.get_double(&p.value), -2.75);

    p.set_type(42); // not a type: everything reads 0
    EXPECT_EQ(p.get_int(&p.value), 0);
    EXPECT_EQ(p.get_double(&p.value), 0);
    EXPECT_EQ(p.get_pointer(&p.value), nullptr);
}

TEST(ParameterGet, HugeFloatsDoNotWrapIntoNonsense)
{
    PARAMETER p;
    p.set_type(FLOAT_64_TYPE);
    p.set_double(&p.minimum, -1e308);
    p.set_double(&p.maximum, 1e308);
    p.set_double(&p.value, 1e300);
    EXPECT_EQ(p.get_int(&p.value), INT32_MAX);
    p.set_double(&p.value, -1e300);
    EXPECT_EQ(p.get_int(&p.value), INT32_MIN);
}

TEST(ParameterText, FromTextReadsTheLeadingNumberOrKeepsTheCell)
{
    struct CASE
    {
        INT_U32 type;
        const char* text;
        const char* expected;
    };
    // Each cell starts at 7. Unreadable or null text leaves the 7 in place. Parsed numbers are
    // narrowed to the width: 300 as s8 is 300 - 256 = 44, -1 as u8 is 255, and 70000 as s16 is
    // 70000 - 65536 = 4464. FLOAT_64 prints two decimals, FLOAT_32 does not.
    const CASE cases[] = {
        {INT_S32_TYPE, "12abc", "12"},   {INT_S32_TYPE, "abc", "7"},   {INT_S32_TYPE, nullptr, "7"},
        {INT_S32_TYPE, "  -42", "-42"},  {INT_S8_TYPE, "300", "44"},   {INT_U8_TYPE, "-1", "255"},
        {INT_S16_TYPE, "70000", "4464"}, {INT_U16_TYPE, "65535", "65535"},
        {INT_U32_TYPE, "4294967295", "4294967295"}, {FLOAT_32_TYPE, "1.25x", "1.25"},
        {FLOAT_64_TYPE, "-2.5", "-2.50"}, {FLOAT_64_TYPE, "x", "7.00"},
    };
    for (const CASE& c : cases) {
        PARAMETER p;
        // The whole type range is used so clamping never hides what was parsed.
        full_range(p, c.type);
        p.set_int(&p.value, 7);
        p.set_from_text(&p.value, c.text);
        EXPECT_EQ(text_of(p, &p.value), c.expected) << "type " << c.type << " text " << (c.text ? c.text : "null");
    }
}

TEST(ParameterText, ToTextFormatsPerType)
{
    PARAMETER p;
    p.set_type(INT_S8_TYPE);
    // The bounds are written straight into the union members, bypassing the setters.
    p.minimum.s8 = -100;
    p.maximum.s8 = 100;
    p.set_int(&p.value, -5);
    EXPECT_EQ(text_of(p, &p.value), "-5");
    // The type change zeroes the minimum, so only the maximum needs raising for 2.5 to fit.
    p.set_type(FLOAT_64_TYPE);
    p.set_double(&p.maximum, 10);
    p.set_double(&p.value, 2.5);
    EXPECT_EQ(text_of(p, &p.value), "2.50");
}

TEST(ParameterText, HugeNumbersNeverOverrunTheBuffer)
{
    PARAMETER p;
    p.set_type(FLOAT_64_TYPE);
    p.set_double(&p.maximum, 1e308);
    p.set_double(&p.value, 1e308);
    char small[8];
    memset(small, 'x', sizeof small);
    // A length of 5 allows four characters plus a terminator, so "1000" is all that survives of
    // the 309 digits. small[5] still holding 'x' shows nothing was written past that length.
    p.to_text(&p.value, small, 5);
    EXPECT_EQ(std::string(small), "1000");
    EXPECT_EQ(small[5], 'x');

    // A text parameter given a huge number keeps the whole text.
    PARAMETER text("");
    text.set_double(&text.value, 1e308);
    // 1e308 prints as 309 digits followed by ".00", the same two decimals FLOAT_64 uses.
    EXPECT_EQ(text.text_length(), 309u + 3u);
    EXPECT_EQ(std::string(text.value.text).substr(0, 4), "1000");
}

TEST(ParameterText, TextCellsAreOwnedCopies)
{
    char source[] = "hello";
    PARAMETER p(source);
    // Changing the source after construction leaves the stored text untouched. Only the value cell
    // gets a text; the minimum stays null.
    source[0] = 'j';
    EXPECT_STREQ(p.value.text, "hello");
    EXPECT_EQ(p.minimum.text, nullptr);
    EXPECT_EQ(p.text_length(), 5u);

    char buffer[4];
    // A 4-byte buffer holds three characters and the terminator.
    p.to_text(&p.value, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "hel");

    // On a text parameter, set_int writes the decimal text and get_int parses it back.
    p.set_int(&p.value, -12);
    EXPECT_STREQ(p.value.text, "-12");
    EXPECT_EQ(p.get_int(&p.value), -12);
    // Null text gives an empty string here, while numeric types keep their old value on null text.
    p.set_from_text(&p.value, nullptr);
    EXPECT_STREQ(p.value.text, "");

    PARAMETER empty(nullptr);
    EXPECT_STREQ(empty.value.text, "");
}

TEST(ParameterType, SetTypeResetsAllCells)
{
    PARAMETER p;
    p.set_type(STRING_TYPE);
    // A string type gives each cell an empty text, not a null one.
    for (PARAMETER_CELL* cell : {&p.value, &p.minimum, &p.maximum})
        EXPECT_STREQ(cell->text, "");
    p.set_from_text(&p.minimum, "left over");
    p.set_type(INT_S32_TYPE); // releases the texts (ASan checks the leak)
    for (PARAMETER_CELL* cell : {&p.value, &p.minimum, &p.maximum})
        EXPECT_EQ(cell->bits, 0u);
    // zero_slot writes the type's zero: 0 for numbers and the text "0" for strings.
    p.zero_slot(&p.value);
    EXPECT_EQ(p.get_int(&p.value), 0);
    p.set_type(STRING_TYPE);
    p.zero_slot(&p.value);
    EXPECT_STREQ(p.value.text, "0");
}

TEST(ParameterPointer, PointersAreKeptWhole)
{
    PARAMETER p;
    p.set_type(POINTER_TYPE);
    // An address above 32 bits checks that nothing truncates the pointer on the way in or out.
    void* high = reinterpret_cast<void*>(static_cast<PTR_INT_CAST>(0x7FFF12345678ABCDull));
    p.set_pointer(&p.value, high);
    EXPECT_EQ(p.get_pointer(&p.value), high);

    char text[] = "x";
    // For the pointer type, set_from_text stores the text's address rather than parsing it.
    p.set_from_text(&p.value, text);
    EXPECT_EQ(p.get_pointer(&p.value), static_cast<void*>(text));

    MEMORY_DEVICE device;
    p.set_pointer(&p.value, high);
    ASSERT_TRUE(p.put_to_data_device(&device));
    // A pointer record is one type byte followed by three 8-byte cells.
    EXPECT_EQ(device.bytes.size(), 1u + 3u * 8u);
    device.seek(0, false);
    PARAMETER back;
    ASSERT_TRUE(back.get_from_data_device(&device));
    EXPECT_EQ(back.type, POINTER_TYPE);
    EXPECT_EQ(back.get_pointer(&back.value), high);

    // A text parameter also hands back exactly the pointer it was given.
    PARAMETER as_text("");
    as_text.set_pointer(&as_text.value, high);
    EXPECT_EQ(as_text.get_pointer(&as_text.value), high);
}

// The stored form, byte for byte, in both byte orders.
TEST(ParameterStore, StoredFormPerTypeAndByteOrder)
{
    // Each row gives bounds, a value and the value cell's little-endian bytes. With swap set, the
    // expected bytes are reversed.
    struct CASE
    {
        INT_U32 type;
        double minimum, value, maximum;
        std::vector<INT_U8> little; // value cell bytes with swap 0
    };
    // Sample encodings: -2 as s8 is 0xFE, 1.5 as a float is 0x3FC00000, and 1.5 as a double is
    // 0x3FF8000000000000, each listed low byte first.
    const CASE cases[] = {
        {INT_S8_TYPE, -100, -2, 100, {0xFE}},
        {INT_U16_TYPE, 0, 0x1234, 60000, {0x34, 0x12}},
        {INT_S32_TYPE, -100, -2, 100000, {0xFE, 0xFF, 0xFF, 0xFF}},
        {INT_U32_TYPE, 0, 0x12345678, 4e9, {0x78, 0x56, 0x34, 0x12}},
        {FLOAT_32_TYPE, -100, 1.5, 100000, {0x00, 0x00, 0xC0, 0x3F}},
        {FLOAT_64_TYPE, -100, 1.5, 100000, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
    };
    for (const CASE& c : cases) {
        for (INT_U8 swap : {0, 1}) {
            PARAMETER p;
            full_range(p, c.type);
            p.set_double(&p.minimum, c.minimum);
            p.set_double(&p.maximum, c.maximum);
            p.set_double(&p.value, c.value);
            MEMORY_DEVICE device({}, swap);
            ASSERT_TRUE(p.put_to_data_device(&device));
            size_t width = c.little.size();
            // The record is the type byte plus three cells of the type's width, for example 1 + 3
            // * 4 = 13 bytes for INT_S32.
            ASSERT_EQ(device.bytes.size(), 1 + 3 * width);
            EXPECT_EQ(device.bytes[0], c.type);
            std::vector<INT_U8> expected = c.little;
            if (swap)
                std::reverse(expected.begin(), expected.end());
            // The value cell comes first, right after the type byte.
            EXPECT_EQ(std::vector<INT_U8>(device.bytes.begin() + 1, device.bytes.begin() + 1 + width), expected)
                << "type " << c.type << " swap " << int(swap);

            device.seek(0, false);
            // Reading into a text parameter must replace both its type and its texts.
            PARAMETER back("left over");
            ASSERT_TRUE(back.get_from_data_device(&device));
            EXPECT_EQ(back.type, c.type);
            EXPECT_EQ(back.get_double(&back.minimum), c.minimum);
            EXPECT_EQ(back.get_double(&back.value), c.value);
            EXPECT_EQ(back.get_double(&back.maximum), c.maximum);
        }
    }
}

TEST(ParameterStore, TextsRoundTripAndNullTextsStayNull)
{
    PARAMETER p("abc");
    MEMORY_DEVICE device({}, 1);
    ASSERT_TRUE(p.put_to_data_device(&device));
    // With swap 1 the record is type 8, a big-endian length of 3, then "abc" with no terminator.
    // Each null minimum and maximum is stored as a zero length.
    const std::vector<INT_U8> expected = {8, 0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(device.bytes, expected);
    device.seek(0, false);
    PARAMETER back;
    ASSERT_TRUE(back.get_from_data_device(&device));
    EXPECT_STREQ(back.value.text, "abc");
    // A zero stored length reads back as null, not as an empty text.
    EXPECT_EQ(back.minimum.text, nullptr);
    EXPECT_EQ(back.maximum.text, nullptr);
}

TEST(ParameterStore, DamagedRecordsFailCleanly)
{
    // A text whose stored length promises far more than the device holds.
    MEMORY_DEVICE huge;
    // The low-byte-first length is 0x7FFFFFFF, but only one byte follows it.
    huge.bytes = {8, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
    PARAMETER p("old");
    EXPECT_FALSE(p.get_from_data_device(&huge));
    // After the failed read the type is the string type and the old text is gone, leaving a null
    // value.
    EXPECT_EQ(p.type, STRING_TYPE);
    EXPECT_EQ(p.value.text, nullptr);

    // Truncated after the type byte and in the middle of a cell.
    for (size_t cut : {0u, 1u, 3u, 9u}) {
        PARAMETER source;
        source.set_type(INT_S32_TYPE);
        MEMORY_DEVICE device;
        ASSERT_TRUE(source.put_to_data_device(&device));
        device.bytes.resize(cut);
        device.seek(0, false);
        PARAMETER back("text that must be released");
        EXPECT_FALSE(back.get_from_data_device(&device)) << cut;
    }

    // A write that fails part-way reports false.
    PARAMETER text("abcdef");
    MEMORY_DEVICE full;
    // The text record needs 1 + 4 + 6 + 4 + 4 = 19 bytes, so a device that fails after 5 makes the
    // write fail.
    full.fail_after = 5;
    EXPECT_FALSE(text.put_to_data_device(&full));

    // A code above 9 stores and reads nothing more.
    MEMORY_DEVICE odd;
    // Code 77 is above 9, so nothing follows it. The read still succeeds and every getter returns
    // 0.
    odd.bytes = {77};
    PARAMETER q;
    EXPECT_TRUE(q.get_from_data_device(&odd));
    EXPECT_EQ(q.type, 77u);
    EXPECT_EQ(q.get_int(&q.value), 0);
}

} // namespace
