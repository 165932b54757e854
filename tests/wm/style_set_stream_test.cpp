/*
 * Checks how WM_STYLE_SET writes and reads its record on a data device. RECORD builds byte streams
 * by hand, low byte first, and written() captures what put_to_data_device produces on a
 * MEMORY_DEVICE with a given swap flag. The tests compare exact bytes, round-trip records through
 * get_from_data_device, and feed older versions, truncated streams, oversized text lengths and
 * failing writes. The fixture sets style_image_load_flags to 8 before each test and back to 1
 * after it, so images named by a record are only looked up in the cache.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "memory_device.h"
#include "platform/linux/file_system.h"
#include "test_support.h"
#include "wm/style_set.h"

namespace
{

// A record built by hand, numbers little-endian.
struct RECORD
{
    // Bytes in the order they are appended; each builder returns the record so calls chain.
    std::vector<INT_U8> bytes;

    RECORD& u8(INT_U8 v)
    {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first: u16(0x8001) appends 0x01 then 0x80, and u32 builds on u16 the same way.
    RECORD& u16(INT_U16 v) { return u8((INT_U8)v).u8((INT_U8)(v >> 8)); }
    RECORD& u32(INT_U32 v) { return u16((INT_U16)v).u16((INT_U16)(v >> 16)); }
    RECORD& text(const std::string& t)
    {
        // A text is a 32-bit length followed by its characters with no terminator, so an empty
        // text is four zero bytes.
        u32((INT_U32)t.size());
        bytes.insert(bytes.end(), t.begin(), t.end());
        return *this;
    }
    RECORD& path(const std::string& p)
    {
        // A path always takes FOLDER_PATH_SIZE bytes, zero-padded, so every field after it sits at
        // a fixed offset.
        std::vector<INT_U8> block(FOLDER_PATH_SIZE, 0);
        memcpy(block.data(), p.data(), p.size());
        bytes.insert(bytes.end(), block.begin(), block.end());
        return *this;
    }
    // The fields after the colours of every version: visible, ssf, ssef, then
    // (from version 7) sssf, then shading_flags, font_id and the sixteen words.
    RECORD& tail(bool with_sssf)
    {
        // visible 0, ssf 0x400000 and ssef 0x8000000, the values expect_tail checks.
        u8(0).u32(0x400000).u32(0x8000000);
        if (with_sssf)
            u8(0x81);
        // The sixteen words are 1 to 16 in field order, so font_x_sz 1, border_left_gap 3,
        // cell_bottom_gap 10, y_spacing 12 and grid_two_tone_value 16 in expect_tail show each
        // landed in its own slot.
        u16(0x8001).u8(7);
        for (INT_U16 w = 1; w <= 16; w++)
            u16(w);
        return *this;
    }
};

// Records without an sssf byte must give back 0xEE even after paint_all_colours set it to 0, so
// reading restores the reset value; version 7 carries 0x81.
void expect_tail(const WM_STYLE_SET& s, INT_U8 sssf)
{
    EXPECT_EQ(s.visible, 0);
    EXPECT_EQ(s.ssf, 0x400000u);
    EXPECT_EQ(s.ssef, 0x8000000u);
    EXPECT_EQ(s.sssf, sssf);
    EXPECT_EQ(s.shading_flags, 0x8001);
    EXPECT_EQ(s.font_id, 7);
    EXPECT_EQ(s.font_x_sz, 1);
    EXPECT_EQ(s.border_left_gap, 3);
    EXPECT_EQ(s.cell_bottom_gap, 10);
    EXPECT_EQ(s.y_spacing, 12);
    EXPECT_EQ(s.grid_two_tone_value, 16);
}

// Every colour of the set made visible, so a field a record does not hold is
// seen to be cleared.
void paint_all_colours(WM_STYLE_SET* s)
{
    // Any colour a record lacks must read back as 0 rather than this painted value, showing the
    // reader clears it.
    for (ARGB_COLOUR* c :
         {&s->fg_colour, &s->bg_colour, &s->fading_colour, &s->highlight_colour, &s->highlight_text_colour,
          &s->active_colour, &s->active_text_colour, &s->shading_base_colour, &s->mouse_over_colour,
          &s->mouse_over_text_colour, &s->flashing_colour, &s->flashing_text_colour, &s->disabled_colour,
          &s->disabled_text_colour, &s->underline_colour})
        *c = 0x7F7F7F7F;
    // Cleared here so that a record without sssf is seen to give back 0xEE.
    s->sssf = 0;
}

// A set with every stored field away from its reset value.
void fill_every_field(WM_STYLE_SET* s)
{
    strcpy(s->image_path, "$APP/skins/blue");
    s->set_image_filename("button");
    s->set_name("Blue buttons");
    s->shading_type = 0x01020304;
    ARGB_COLOUR* colours[] = {&s->fg_colour, &s->bg_colour, &s->fading_colour, &s->highlight_colour,
                              &s->highlight_text_colour, &s->active_colour, &s->active_text_colour,
                              &s->shading_base_colour, &s->mouse_over_colour, &s->mouse_over_text_colour,
                              &s->flashing_colour, &s->flashing_text_colour, &s->disabled_colour,
                              &s->disabled_text_colour, &s->underline_colour};
    // Colour i gets 0x10203040 + i x 0x01010101, so all fifteen differ: fg is 0x10203040 and
    // underline (i = 14) is 0x1E2E3E4E.
    for (int i = 0; i < 15; i++)
        *colours[i] = 0x10203040u + (INT_U32)i * 0x01010101u;
    s->visible = 0;
    s->ssf = 0x7FFFFF;
    s->ssef = 0xFFFFFFF;
    s->sssf = 0x5A;
    s->shading_flags = 0x80F3;
    s->font_id = 12;
    INT_U16* words[] = {&s->font_x_sz,     &s->font_y_sz,       &s->border_left_gap, &s->border_right_gap,
                        &s->border_top_gap, &s->border_bottom_gap, &s->cell_left_gap, &s->cell_right_gap,
                        &s->cell_top_gap,  &s->cell_bottom_gap,  &s->x_spacing,       &s->y_spacing,
                        &s->scrollbar_button_width, &s->scrollbar_slider_width, &s->grid_scrollbar_width,
                        &s->grid_two_tone_value};
    // The words run 0x1100 to 0x110F, so grid_two_tone_value, the sixteenth, is 0x110F as the
    // round-trip tests check.
    for (int i = 0; i < 16; i++)
        *words[i] = (INT_U16)(0x1100 + i);
}

std::vector<INT_U8> written(WM_STYLE_SET& s, INT_U8 swap)
{
    // Starts empty; swap chooses the byte order the device uses for numbers.
    MEMORY_DEVICE out({}, swap);
    EXPECT_TRUE(s.put_to_data_device(&out));
    return out.bytes;
}

class StyleSetStream : public ::testing::Test
{
protected:
    // The images named by the records are looked up in the cache only.
    void SetUp() override { style_image_load_flags = 8; }
    // Restores 1, the value a new program starts with according to GlobalDefaultSetsStartReset.
    void TearDown() override { style_image_load_flags = 1; }
};

}   // namespace

TEST_F(StyleSetStream, ResetSetWritesTheWholeRecordByteForByte)
{
    WM_STYLE_SET set;
    RECORD expected;
    // Version 9, then two empty texts (image filename, then name), the empty path block,
    // shading_type 1, fg 0xFFFFFFFF and bg 0xFF000000, followed by the thirteen other colours at
    // 0.
    expected.u32(9).u32(0).u32(0).path("").u32(1).u32(0xFFFFFFFF).u32(0xFF000000);
    for (int i = 0; i < 13; i++)
        expected.u32(0);
    // visible 1, ssf 5, ssef 0, sssf 0xEE, shading_flags 0x00FF and font_id 0xFF, then ten 0xFFFF
    // words and the six spacing and width defaults.
    expected.u8(1).u32(5).u32(0).u8(0xEE).u16(0x00FF).u8(0xFF);
    for (int i = 0; i < 10; i++)
        expected.u16(0xFFFF);
    expected.u16(1).u16(1).u16(15).u16(10).u16(15).u16(20);
    // The sum 4 + 4 + 4 + FOLDER_PATH_SIZE + 4 + 15 x 4 + 1 + 4 + 4 + 1 + 2 + 1 + 16 x 2 equals
    // 121 + FOLDER_PATH_SIZE, so this total pins FOLDER_PATH_SIZE at 2048.
    ASSERT_EQ(expected.bytes.size(), 2169u);
    EXPECT_EQ(written(set, 0), expected.bytes);
}

TEST_F(StyleSetStream, SwapFlagWritesNumbersHighByteFirst)
{
    WM_STYLE_SET set;
    set.fg_colour = 0xFF563412;   // stored as AARRGGBB FF123456
    const std::vector<INT_U8> plain = written(set, 0);
    const std::vector<INT_U8> swapped = written(set, 1);
    EXPECT_EQ(std::vector<INT_U8>(plain.begin(), plain.begin() + 4), (std::vector<INT_U8>{9, 0, 0, 0}));
    EXPECT_EQ(std::vector<INT_U8>(swapped.begin(), swapped.begin() + 4), (std::vector<INT_U8>{0, 0, 0, 9}));
    // fg starts after the version, the two text lengths, the path and shading_type; plain writes
    // the stored word 0xFF123456 as 56 34 12 FF, and swap writes it high byte first.
    const size_t fg = 4 + 4 + 4 + FOLDER_PATH_SIZE + 4;
    EXPECT_EQ(std::vector<INT_U8>(swapped.begin() + fg, swapped.begin() + fg + 4),
              (std::vector<INT_U8>{0xFF, 0x12, 0x34, 0x56}));
    EXPECT_EQ(std::vector<INT_U8>(plain.begin() + fg, plain.begin() + fg + 4),
              (std::vector<INT_U8>{0x56, 0x34, 0x12, 0xFF}));
}

TEST_F(StyleSetStream, PathBytesAfterTheTerminatorAreZeros)
{
    WM_STYLE_SET set;
    // Filling the buffer with 'z' first means any nonzero byte past the terminator would show if
    // the whole buffer were copied.
    memset(set.image_path, 'z', sizeof set.image_path);
    strcpy(set.image_path, "$APP/x");
    const std::vector<INT_U8> bytes = written(set, 0);
    // The path starts at offset 12 and "$APP/x" takes 6 bytes, so every byte from the terminator
    // at 18 to the end of the block must be zero.
    for (size_t i = 12 + 6; i < 12 + FOLDER_PATH_SIZE; i++)
        ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(StyleSetStream, RoundTripsRestoreEveryStoredField)
{
    for (INT_U8 swap : {0, 1})
    {
        WM_STYLE_SET source;
        fill_every_field(&source);
        const std::vector<INT_U8> bytes = written(source, swap);
        // Compared with the reset record, the two texts add 6 bytes for "button" and 12 for "Blue
        // buttons".
        EXPECT_EQ(bytes.size(), 2169u + 6 + 12);
        MEMORY_DEVICE in(bytes, swap);
        WM_STYLE_SET back;
        ASSERT_TRUE(back.get_from_data_device(&in)) << (int)swap;
        // The reader must consume exactly the record, no more and no fewer bytes.
        EXPECT_EQ(in.position, bytes.size());
        EXPECT_STREQ(back.image_filename, "button");
        EXPECT_STREQ(back.name, "Blue buttons");
        EXPECT_STREQ(back.image_path, "$APP/skins/blue");
        EXPECT_EQ(back.underline_colour, source.underline_colour);
        EXPECT_EQ(back.sssf, 0x5A);
        EXPECT_EQ(back.grid_two_tone_value, 0x110F);
        // Everything else: the record written back is the same record.
        EXPECT_EQ(written(back, swap), bytes);
    }
}

TEST_F(StyleSetStream, PiecemealTransfersStillReadWhole)
{
    WM_STYLE_SET source;
    fill_every_field(&source);
    MEMORY_DEVICE in(written(source, 0));
    // With piece set to 1, the read must still assemble every field, which the name and the last
    // word confirm.
    in.piece = 1;
    WM_STYLE_SET back;
    ASSERT_TRUE(back.get_from_data_device(&in));
    EXPECT_STREQ(back.name, "Blue buttons");
    EXPECT_EQ(back.grid_two_tone_value, 0x110F);
}

TEST_F(StyleSetStream, VersionOneRecordHoldsSevenColoursAndAFolder)
{
    TEMP_TREE tree;
    FOLDER folder;
    ASSERT_TRUE(folder_set_if_directory(&folder, tree.path().c_str()));
    char expected_path[FOLDER_PATH_SIZE];
    folder.get_path_text(expected_path);

    // Versions 0 and 0xFFFFFFFE read like version 1, in the old layout with a folder tag byte
    // before the path.
    for (INT_U32 version : {1u, 0u, 0xFFFFFFFEu})
    {
        RECORD r;
        // Old layout: version, filename text, name text, a folder tag byte, the folder path,
        // shading_type 3, then seven colours.
        r.u32(version).text("").text("old").u8(FOLDER_TAG_LINUX).path(tree.path()).u32(3);
        // The seven colours go to fg, bg, fading, highlight, highlight_text, active and
        // shading_base, so active is the sixth (0xFF060000) and shading_base the seventh.
        for (INT_U32 c = 1; c <= 7; c++)
            r.u32(0xFF000000 | c);
        r.tail(false);
        WM_STYLE_SET set;
        paint_all_colours(&set);
        MEMORY_DEVICE in(r.bytes);
        ASSERT_TRUE(set.get_from_data_device(&in)) << version;
        EXPECT_EQ(in.position, r.bytes.size());
        EXPECT_STREQ(set.name, "old");
        // An empty text comes back as nullptr, not as an empty string.
        EXPECT_EQ(set.image_filename, nullptr);
        // The path is rebuilt from the folder, so it is compared with the folder's own path text
        // rather than with the written bytes.
        EXPECT_STREQ(set.image_path, expected_path);
        EXPECT_EQ(set.shading_type, 3u);
        // Stored AARRGGBB 0xFF000001 is the memory word with red and blue exchanged.
        EXPECT_EQ(set.fg_colour, 0xFF010000u);
        EXPECT_EQ(set.active_colour, 0xFF060000u);
        EXPECT_EQ(set.shading_base_colour, 0xFF070000u);
        for (ARGB_COLOUR c : {set.active_text_colour, set.mouse_over_colour, set.mouse_over_text_colour,
                              set.flashing_colour, set.flashing_text_colour, set.disabled_colour,
                              set.disabled_text_colour, set.underline_colour})
            EXPECT_EQ(c, 0u);
        expect_tail(set, 0xEE);
    }
}

TEST_F(StyleSetStream, VersionThreeColourIsTheFlashingTextColour)
{
    RECORD r;
    // Version 3 uses the path-text folder tag and carries ten colours.
    r.u32(3).text("").text("").u8(FOLDER_TAG_PATH_TEXT).path("$APP").u32(2);
    // fg, bg, fading, highlight, highlight_text, active, shading_base,
    // mouse_over, mouse_over_text, then one colour.
    for (INT_U32 c = 1; c <= 10; c++)
        r.u32(0xFF000000 | c);
    r.tail(false);
    WM_STYLE_SET set;
    paint_all_colours(&set);
    MEMORY_DEVICE in(r.bytes);
    ASSERT_TRUE(set.get_from_data_device(&in));
    EXPECT_EQ(set.shading_base_colour, 0xFF070000u);
    EXPECT_EQ(set.mouse_over_text_colour, 0xFF090000u);
    // The tenth colour goes to flashing_text, while flashing and active_text stay cleared.
    EXPECT_EQ(set.flashing_text_colour, 0xFF0A0000u);
    EXPECT_EQ(set.flashing_colour, 0u);
    EXPECT_EQ(set.active_text_colour, 0u);
    expect_tail(set, 0xEE);
}

TEST_F(StyleSetStream, VersionSevenLacksTheLastThreeColours)
{
    RECORD r;
    // Version 7 has no folder tag byte: the path block follows the texts directly, as it does in
    // version 9.
    r.u32(7).text("").text("").path("$APP/seven").u32(2);
    // fg, bg, fading, highlight, highlight_text, active, active_text,
    // shading_base, mouse_over, mouse_over_text, flashing, flashing_text.
    for (INT_U32 c = 1; c <= 12; c++)
        r.u32(0xFF000000 | c);
    // From version 7 on, the sssf byte is present, and its 0x81 replaces the reset 0xEE.
    r.tail(true);
    WM_STYLE_SET set;
    paint_all_colours(&set);
    MEMORY_DEVICE in(r.bytes);
    ASSERT_TRUE(set.get_from_data_device(&in));
    EXPECT_STREQ(set.image_path, "$APP/seven");
    // Twelve colours now include active_text in seventh place, moving shading_base and the colours
    // after it one place along.
    EXPECT_EQ(set.active_text_colour, 0xFF070000u);
    EXPECT_EQ(set.flashing_colour, 0xFF0B0000u);
    EXPECT_EQ(set.flashing_text_colour, 0xFF0C0000u);
    EXPECT_EQ(set.disabled_colour, 0u);
    EXPECT_EQ(set.disabled_text_colour, 0u);
    EXPECT_EQ(set.underline_colour, 0u);
    expect_tail(set, 0x81);
}

TEST_F(StyleSetStream, VersionsAboveNineReadAsNine)
{
    WM_STYLE_SET source;
    fill_every_field(&source);
    std::vector<INT_U8> bytes = written(source, 0);
    // Only the low byte of the version changes, making it 200; the rest is a full version 9 record
    // and reads to its end.
    bytes[0] = 200;
    MEMORY_DEVICE in(bytes);
    WM_STYLE_SET back;
    ASSERT_TRUE(back.get_from_data_device(&in));
    EXPECT_EQ(back.underline_colour, source.underline_colour);
    EXPECT_EQ(in.position, bytes.size());
}

TEST_F(StyleSetStream, EveryTruncationFails)
{
    WM_STYLE_SET source;
    fill_every_field(&source);
    for (INT_U8 swap : {0, 1})
    {
        const std::vector<INT_U8> bytes = written(source, swap);
        // Every prefix, from empty to one byte short, must fail and set the device's failure flag.
        for (size_t n = 0; n < bytes.size(); n++)
        {
            MEMORY_DEVICE in({bytes.begin(), bytes.begin() + (long)n}, swap);
            WM_STYLE_SET back;
            ASSERT_FALSE(back.get_from_data_device(&in)) << n;
            ASSERT_EQ(in.failure, 1) << n;
        }
    }
    // An old record ending inside its folder.
    RECORD r;
    r.u32(1).text("").text("").u8(FOLDER_TAG_PATH_TEXT).path("$APP");
    // Dropping the last byte cuts the old record off inside its folder path.
    r.bytes.resize(r.bytes.size() - 1);
    MEMORY_DEVICE in(r.bytes);
    WM_STYLE_SET back;
    EXPECT_FALSE(back.get_from_data_device(&in));
}

TEST_F(StyleSetStream, HugeTextLengthFailsWithoutTakingTheMemory)
{
    // 11 is one more than the ten bytes present; each length must fail without the set taking that
    // much memory.
    for (INT_U32 length : {0xFFFFFFFFu, 0x80000000u, 11u})
    {
        RECORD r;
        r.u32(9).u32(length);
        for (int i = 0; i < 10; i++)
            r.u8('a');
        WM_STYLE_SET set;
        set.set_image_filename("before");
        set.set_name("before");
        MEMORY_DEVICE in(r.bytes);
        EXPECT_FALSE(set.get_from_data_device(&in)) << length;
        // The texts set before the read are gone after the failure, so a failed read keeps no
        // earlier text.
        EXPECT_EQ(set.image_filename, nullptr);
        EXPECT_EQ(set.name, nullptr);
        EXPECT_EQ(in.failure, 1);
    }
}

TEST_F(StyleSetStream, FailingWriteEndsTheRecord)
{
    WM_STYLE_SET set;
    fill_every_field(&set);
    // Every cut-off point lies inside the 2187-byte record (2169 + 6 + 12), so every write must
    // report failure.
    for (size_t after : {0u, 3u, 100u, 2100u, 2180u})
    {
        MEMORY_DEVICE out;
        out.fail_after = after;
        EXPECT_FALSE(set.put_to_data_device(&out)) << after;
        EXPECT_EQ(out.failure, 1);
    }
}
