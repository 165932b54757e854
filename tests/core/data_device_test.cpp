/*
 * Checks how DATA_DEVICE encodes numbers, colours and length-prefixed strings, using MEMORY_DEVICE
 * as an in-memory byte store. On that store, swap selects the byte order and failure records the
 * outcome of the last transfer. The piece settings split reads into short pieces. Each case writes
 * or reads through the device, then compares the stored bytes, the value, failure and the position
 * from tell(). String reads are checked for truncation to capacity - 1, skipping of unread text
 * and stopping at the end of the data.
 */
#include "core/data_device.h"
#include "memory_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds a stored string: a four-byte length, least significant byte first unless big_endian, then
// text whose size need not match length, so short or overlong data can be staged; with_length(5,
// "hi", true) gives 0, 0, 0, 5, 'h', 'i'.
std::vector<INT_U8> with_length(INT_U32 length, const std::string& text, bool big_endian = false)
{
    std::vector<INT_U8> out(4);
    for (int i = 0; i < 4; ++i)
        out[big_endian ? 3 - i : i] = static_cast<INT_U8>(length >> (8 * i));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

TEST(DATA_DEVICE_ENCODING, numbers_in_both_byte_orders_round_trip)
{
    // One encoding per row: the writer, a reader that also checks the value, and the bytes
    // expected when the device does not swap.
    struct CASE
    {
        const char* name;
        std::function<bool(DATA_DEVICE&)> write;
        std::function<bool(DATA_DEVICE&)> read_back; // true when the value came back
        std::vector<INT_U8> little;                   // bytes with swap 0
    } cases[] = {
        {"u16", [](DATA_DEVICE& d) { return d.write_u16(0x1122); },
         [](DATA_DEVICE& d) { INT_U16 v = 0; return d.read_u16(&v) && v == 0x1122; }, {0x22, 0x11}},
        {"u32", [](DATA_DEVICE& d) { return d.write_u32(0x11223344); },
         [](DATA_DEVICE& d) { INT_U32 v = 0; return d.read_u32(&v) && v == 0x11223344; }, {0x44, 0x33, 0x22, 0x11}},
        {"s16", [](DATA_DEVICE& d) { return d.write_s16(-2); },
         [](DATA_DEVICE& d) { INT_S16 v = 0; return d.read_s16(&v) && v == -2; }, {0xFE, 0xFF}},
        {"s32", [](DATA_DEVICE& d) { return d.write_s32(-0x12345678); },
         [](DATA_DEVICE& d) { INT_S32 v = 0; return d.read_s32(&v) && v == -0x12345678; }, {0x88, 0xA9, 0xCB, 0xED}},
        {"u64", [](DATA_DEVICE& d) { return d.write_u64(0x0102030405060708ull); },
         [](DATA_DEVICE& d) { INT_U64 v = 0; return d.read_u64(&v) && v == 0x0102030405060708ull; },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"float", [](DATA_DEVICE& d) { return d.write_float(1.0f); },
         [](DATA_DEVICE& d) { FLOAT_32 v = 0; return d.read_float(&v) && v == 1.0f; }, {0x00, 0x00, 0x80, 0x3F}},
        {"double", [](DATA_DEVICE& d) { return d.write_double(-2.0); },
         [](DATA_DEVICE& d) { FLOAT_64 v = 0; return d.read_double(&v) && v == -2.0; },
         {0, 0, 0, 0, 0, 0, 0, 0xC0}},
        // Colours: red in bits 0-7 in memory, stored as blue, green, red, alpha.
        {"colour", [](DATA_DEVICE& d) { INT_U32 c = 0xFF332211; return d.write_colour(&c); },
         [](DATA_DEVICE& d) { INT_U32 c = 0; return d.read_colour(&c) && c == 0xFF332211; }, {0x33, 0x22, 0x11, 0xFF}},
        {"string", [](DATA_DEVICE& d) { return d.write_string("abc"); },
         [](DATA_DEVICE& d) { char b[8]; return d.read_string(b, sizeof b) && strcmp(b, "abc") == 0; },
         {3, 0, 0, 0, 'a', 'b', 'c'}},
    };
    for (const CASE& c : cases) {
        for (INT_U8 swap : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (swap ? " swapped" : " native"));
            MEMORY_DEVICE device({}, swap);
            EXPECT_TRUE(c.write(device));
            EXPECT_EQ(device.failure, 0);
            // Swapped output is the native bytes reversed, except that a string reverses only its
            // four-byte length field and keeps its text in order.
            std::vector<INT_U8> expected = c.little;
            if (swap && std::string(c.name) == "string")
                std::reverse(expected.begin(), expected.begin() + 4);
            else if (swap)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(device.bytes, expected);
            // Rewinding before reading back lets the tell() check prove the reader consumed
            // exactly the bytes written.
            device.seek(0, false);
            EXPECT_TRUE(c.read_back(device));
            EXPECT_EQ(device.tell(), expected.size());
        }
    }
}

TEST(DATA_DEVICE_ENCODING, colour_read_exchanges_red_and_blue)
{
    MEMORY_DEVICE device({0x33, 0x22, 0x11, 0xFF, 0xFF, 0x11, 0x22, 0x33});
    INT_U32 colour = 0;
    EXPECT_TRUE(device.read_colour(&colour));
    EXPECT_EQ(colour, 0xFF332211u);
    // Swapped, the bytes FF 11 22 33 give 0xFF112233 after reversal, and exchanging bits 0-7 with
    // bits 16-23 gives the same 0xFF332211.
    device.swap = 1;
    EXPECT_TRUE(device.read_colour(&colour));
    EXPECT_EQ(colour, 0xFF332211u);
}

TEST(DATA_DEVICE_ENCODING, only_a_transfer_of_no_bytes_fails)
{
    // Two of four bytes still count as success.
    MEMORY_DEVICE half({0xAA, 0xBB});
    INT_U32 value = 0;
    EXPECT_TRUE(half.read_u32(&value));
    EXPECT_EQ(half.failure, 0);

    // Nothing read: failure, and the destination is still reversed when swapping.
    MEMORY_DEVICE empty({}, 1);
    value = 0x11223344;
    EXPECT_FALSE(empty.read_u32(&value));
    EXPECT_EQ(empty.failure, 1);
    EXPECT_EQ(value, 0x44332211u);
    // For a colour, reversal gives 0x44332211 and the red-blue exchange of bits 0-7 and 16-23 then
    // gives 0x44112233.
    INT_U32 colour = 0x11223344;
    EXPECT_FALSE(empty.read_colour(&colour));
    EXPECT_EQ(colour, 0x44112233u);

    // failure is assigned, not only set: a later success clears it.
    empty.bytes = {1, 0};
    INT_U16 small = 0;
    EXPECT_TRUE(empty.read_u16(&small));
    EXPECT_EQ(empty.failure, 0);

    MEMORY_DEVICE closed;
    closed.writable = false;
    EXPECT_FALSE(closed.write_u32(1));
    EXPECT_EQ(closed.failure, 1);
    EXPECT_FALSE(closed.write_string("abc"));
    EXPECT_EQ(closed.failure, 1);
}

// A null text becomes a zero length with no text bytes, and that success resets the failure set
// beforehand.
TEST(DATA_DEVICE_ENCODING, write_string_of_null_writes_length_zero_only)
{
    MEMORY_DEVICE device;
    device.failure = 1;
    EXPECT_TRUE(device.write_string(nullptr));
    EXPECT_EQ(device.failure, 0);
    EXPECT_EQ(device.bytes, (std::vector<INT_U8>{0, 0, 0, 0}));
}

TEST(DATA_DEVICE_READ_STRING, cut_skip_and_end_of_data)
{
    // Per row: the stored bytes, the capacity passed as buffer size, the piece size the device
    // uses after the length field, and the expected text, result and position. In "cut to capacity
    // - 1", capacity 4 keeps "hel" and its terminator, skips the other 2 of 5 text bytes and ends
    // at 4 + 5 = 9; in "skip ends early" only 8 of 300 text bytes exist, so the skip stops at 12
    // and the call fails.
    struct CASE
    {
        const char* name;
        std::vector<INT_U8> stored;
        INT_S32 capacity;
        size_t chunk;
        const char* text;
        bool result;
        INT_U32 position; // where the device is left
    } cases[] = {
        {"fits", with_length(5, "hello!"), 16, SIZE_MAX, "hello", true, 9},
        {"cut to capacity - 1, rest skipped", with_length(5, "hello!"), 4, SIZE_MAX, "hel", true, 9},
        {"capacity 1 keeps nothing", with_length(5, "hello"), 1, SIZE_MAX, "", true, 9},
        {"capacity 1 with one-byte reads", with_length(5, "hello"), 1, 1, "", true, 9},
        {"empty text reads nothing more", with_length(0, "xy"), 16, SIZE_MAX, "", true, 4},
        {"short read keeps what arrived", with_length(5, "hello"), 16, 2, "he", true, 9},
        {"text ends early", with_length(5, "hel"), 16, SIZE_MAX, "hel", false, 7},
        {"text missing", with_length(5, ""), 16, SIZE_MAX, "", false, 4},
        {"skip ends early", with_length(300, "abcdefgh"), 4, SIZE_MAX, "abc", false, 12},
        // Lengths of 2^31 and more are long texts, not negative counts; the skip
        // stops at the end of the data.
        {"length 2^31", with_length(0x80000000u, "abcdefgh"), 4, SIZE_MAX, "abc", false, 12},
        {"length 2^32 - 1, one-byte reads", with_length(0xFFFFFFFFu, "abc"), 16, 1, "a", false, 7},
        {"length 2^32 - 1, capacity 1", with_length(0xFFFFFFFFu, "abc"), 1, SIZE_MAX, "", false, 7},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        MEMORY_DEVICE device(c.stored);
        device.piece = c.chunk;
        device.piece_from = 4; // a string's length field arrives whole
        char buffer[32];
        // The '#' fill lets the last check see whether anything landed at buffer[capacity].
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(device.read_string(buffer, c.capacity), c.result);
        // failure is 1 exactly in the rows where read_string returns false.
        EXPECT_EQ(device.failure, c.result ? 0 : 1);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(device.tell(), c.position);
        EXPECT_EQ(buffer[c.capacity], '#') << "wrote past the capacity";
    }
}

// With no length field at all, not even a terminator is written, so the old text survives.
TEST(DATA_DEVICE_READ_STRING, missing_length_leaves_the_buffer_alone)
{
    MEMORY_DEVICE device;
    char buffer[4] = "zz";
    EXPECT_FALSE(device.read_string(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "zz");
}

TEST(DATA_DEVICE_READ_STRING, length_in_the_device_byte_order)
{
    // The length is stored most significant byte first and swap 1 reads it as 3, so the fourth
    // text byte 'd' stays unread at position 7.
    MEMORY_DEVICE device(with_length(3, "abcd", true), 1);
    char buffer[8];
    EXPECT_TRUE(device.read_string(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(device.tell(), 7u);
}

} // namespace
