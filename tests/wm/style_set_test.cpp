/*
 * Checks WM_STYLE_SET's reset values, text ownership, copy, text draw flags, rescaling and image
 * loading. The field tests build a set, change fields and compare results. The StyleSetImages
 * fixture writes small PNGs into a temporary folder through STYLE_IMAGE_FOLDER and points the
 * set's image_path at that folder. Its tests call load_images and inspect state_images and the
 * cache's reference counts. TearDown puts style_image_load_flags back to 1, because
 * CacheOnlyFlagReadsNoFile changes it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/image_set.h"
#include "style_images.h"
#include "wm/style_set.h"

namespace
{

// The values of a freshly built set; the four global default sets are checked against the same
// list.
void expect_reset_values(const WM_STYLE_SET& s)
{
    EXPECT_EQ(s.image_path[0], '\0');
    EXPECT_EQ(s.shading_type, 1u);
    EXPECT_EQ(s.fg_colour, 0xFFFFFFFFu);
    EXPECT_EQ(s.bg_colour, 0xFF000000u);
    for (ARGB_COLOUR c : {s.fading_colour, s.highlight_colour, s.highlight_text_colour, s.active_colour,
                          s.active_text_colour, s.shading_base_colour, s.mouse_over_colour,
                          s.mouse_over_text_colour, s.flashing_colour, s.flashing_text_colour, s.disabled_colour,
                          s.disabled_text_colour, s.underline_colour})
        EXPECT_EQ(c, 0u);
    EXPECT_EQ(s.visible, 1);
    EXPECT_EQ(s.ssf, 5u);
    EXPECT_EQ(s.ssef, 0u);
    EXPECT_EQ(s.sssf, 0xEE);
    EXPECT_EQ(s.shading_flags, 0x00FF);
    EXPECT_EQ(s.font_id, 0xFF);
    for (INT_U16 v : {s.font_x_sz, s.font_y_sz, s.border_left_gap, s.border_right_gap, s.border_top_gap,
                      s.border_bottom_gap, s.cell_left_gap, s.cell_right_gap, s.cell_top_gap, s.cell_bottom_gap})
        EXPECT_EQ(v, 0xFFFF);
    EXPECT_EQ(s.x_spacing, 1);
    EXPECT_EQ(s.y_spacing, 1);
    EXPECT_EQ(s.scrollbar_button_width, 15);
    EXPECT_EQ(s.scrollbar_slider_width, 10);
    EXPECT_EQ(s.grid_scrollbar_width, 15);
    EXPECT_EQ(s.grid_two_tone_value, 20);
    // No image slot is filled and the set is not marked loaded.
    for (IMAGE_SET* slot : s.state_images)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(s.images_loaded(), 0);
}

}   // namespace

TEST(StyleSet, NewSetHoldsTheResetValues)
{
    WM_STYLE_SET set;
    expect_reset_values(set);
    EXPECT_EQ(set.image_filename, nullptr);
    EXPECT_EQ(set.name, nullptr);
}

TEST(StyleSet, GlobalDefaultSetsStartReset)
{
    for (WM_STYLE_SET* set : {&default_button_style, &default_dialog_frame_style, &default_dialog_title_style,
                              &default_dialog_contents_style})
        expect_reset_values(*set);
    // The defaults are distinct objects, not one shared set.
    EXPECT_NE(&default_button_style, &default_dialog_contents_style);
    EXPECT_EQ(style_image_load_flags, 1);
}

TEST(StyleSet, EmptyTextsAreStoredAsNone)
{
    WM_STYLE_SET set;
    set.set_name("Buttons");
    set.set_image_filename("btn");
    EXPECT_STREQ(set.name, "Buttons");
    // An empty string and nullptr both store nullptr, and copy carries that through, replacing the
    // target's old name.
    set.set_name("");
    EXPECT_EQ(set.name, nullptr);
    set.set_image_filename(nullptr);
    EXPECT_EQ(set.image_filename, nullptr);

    WM_STYLE_SET target;
    target.set_name("old");
    target.copy(&set);
    EXPECT_EQ(target.name, nullptr);
}

TEST(StyleSet, CopyTakesEveryFieldAndOwnTexts)
{
    WM_STYLE_SET source;
    strcpy(source.image_path, "$APP/skin");
    source.shading_type = 7;
    source.underline_colour = 0x11223344;
    source.ssef = 0x8000000;
    source.sssf = 0x12;
    source.font_id = 3;
    source.grid_two_tone_value = 99;
    source.cell_bottom_gap = 6;
    source.set_name("set");
    source.set_image_filename("img");
    WM_STYLE_SET copy;
    // copy returns its target.
    EXPECT_EQ(copy.copy(&source), &copy);
    EXPECT_STREQ(copy.image_path, "$APP/skin");
    EXPECT_EQ(copy.shading_type, 7u);
    EXPECT_EQ(copy.underline_colour, 0x11223344u);
    EXPECT_EQ(copy.ssef, 0x8000000u);
    EXPECT_EQ(copy.sssf, 0x12);
    EXPECT_EQ(copy.font_id, 3);
    EXPECT_EQ(copy.grid_two_tone_value, 99);
    EXPECT_EQ(copy.cell_bottom_gap, 6);
    ASSERT_NE(copy.name, nullptr);
    // The copy's name is a separate buffer with the same text, so each set holds its own texts.
    EXPECT_NE(copy.name, source.name);
    EXPECT_STREQ(copy.name, "set");
    EXPECT_STREQ(copy.image_filename, "img");
}

TEST(StyleSet, TextDrawFlagsFollowTheStyleFlags)
{
    struct CASE
    {
        INT_U32 ssf;
        INT_U32 flags;
    };
    const CASE cases[] = {
        {SSF_LEFT_JUSTIFY_TEXT | SSF_RIGHT_JUSTIFY_TEXT | SSF_REFLECT_TEXT, 0xE0},
        {SSF_LEFT_JUSTIFY_TEXT, 0x20},
        {SSF_RIGHT_JUSTIFY_TEXT, 0x40},
        {0, 0},
        {SSF_TOP_ALIGN_TEXT | SSF_BOTTOM_ALIGN_TEXT, 0x18},
        {SSF_SHADOW_TEXT | SSF_INSET_TEXT | SSF_CHISELED_TEXT, 0x7},
        {SSF_DRAW_BORDER | SSF_WRAP_TEXT | SSF_DISABLED, 0},
    };
    for (const CASE& c : cases)
    {
        WM_STYLE_SET set;
        set.ssf = c.ssf;
        EXPECT_EQ(set.text_draw_flags(), c.flags) << std::hex << c.ssf;
    }
}

TEST(StyleSet, RescaleFollowsTheRetainFlags)
{
    struct CASE
    {
        const char* what;
        INT_U8 sssf;
        INT_U16 l, r, t, b, fx, fy;
        INT_S16 ow, oh, nw, nh;
        INT_U16 el, er, et, eb, efx, efy;
    };
    // Each case gives sssf, old borders L R T B, font sizes, old and new width and height, then
    // the expected values; in "all scale", width 100 to 200 doubles L, R and font_x (4 to 8, 10 to
    // 20), while height 50 to 150 triples T, B and font_y (4 to 12, 12 to 36).
    const CASE cases[] = {
        {"all scale", 0, 4, 4, 4, 4, 10, 12, 100, 50, 200, 150, 8, 8, 12, 12, 20, 36},
        {"reset flags keep everything", 0xEE, 4, 4, 4, 4, 10, 12, 100, 50, 200, 150, 4, 4, 4, 4, 10, 12},
        // retain_right: L x (W' - R) / (W - R) = 4 x 195 / 95 = 8
        {"right kept", SSSF_RETAIN_RIGHT_BORDER | SSSF_RETAIN_HEIGHT | SSSF_RETAIN_TOP_BORDER |
             SSSF_RETAIN_BOTTOM_BORDER | 0x88, 4, 5, 1, 1, 10, 12, 100, 50, 200, 150, 8, 5, 1, 1, 10, 12},
        // retain_left: R x (W' - L) / (W - L) = 5 x 196 / 96 = 10
        {"left kept", SSSF_RETAIN_LEFT_BORDER | 0xF8, 4, 5, 1, 1, 10, 12, 100, 50, 200, 150, 4, 10, 1, 1, 10, 12},
        // retain_width: K = 91; L x (W' - K) / (L + R) = 4 x 109 / 9 = 48, 5 x 109 / 9 = 60
        {"width kept", SSSF_RETAIN_WIDTH | 0xF8, 4, 5, 1, 1, 10, 12, 100, 50, 200, 150, 48, 60, 1, 1, 10, 12},
        {"width and right kept, left 0", SSSF_RETAIN_WIDTH | SSSF_RETAIN_RIGHT_BORDER | 0xF8, 0, 5, 1, 1, 10,
         12, 100, 50, 200, 150, 0, 5, 1, 1, 10, 12},
        // L x (W' - R - K) / (W - R - K) = 4 x (200 - 5 - 91) / 4 = 104
        {"width and right kept", SSSF_RETAIN_WIDTH | SSSF_RETAIN_RIGHT_BORDER | 0xF8, 4, 5, 1, 1, 10, 12, 100,
         50, 200, 150, 104, 5, 1, 1, 10, 12},
        // Zero divisors and zero old sizes leave the quantity.
        {"W - R is 0", SSSF_RETAIN_RIGHT_BORDER | 0xF8, 4, 100, 1, 1, 10, 12, 100, 50, 200, 150, 4, 100, 1, 1,
         10, 12},
        {"L + R is 0", SSSF_RETAIN_WIDTH | 0xF8, 0, 0, 1, 1, 10, 12, 100, 50, 200, 150, 0, 0, 1, 1, 10, 12},
        {"old size 0", 0, 4, 4, 4, 4, 10, 12, 0, 0, 200, 150, 4, 4, 4, 4, 10, 12},
        {"unset stays unset", 0, 0xFFFF, 4, 4, 0xFFFF, 0xFFFF, 12, 100, 50, 200, 150, 0xFFFF, 8, 12, 0xFFFF,
         0xFFFF, 36},
        // 32767 x 2 reaches the 16-bit field through 64 bits: low 16 bits 0xFFFE.
        {"product wraps", 0, 32767, 4, 4, 4, 10, 12, 100, 50, 200, 50, 0xFFFE, 8, 4, 4, 20, 12},
        {"shrinking truncates", 0, 9, 9, 9, 9, 15, 15, 300, 300, 150, 150, 4, 4, 4, 4, 7, 7},
    };
    // Division truncates: in "shrinking truncates", 9 x 150 / 300 = 4.5 gives 4 and 15 gives 7; in
    // "product wraps", height is unchanged, so T, B and font_y keep their values.
    for (const CASE& c : cases)
    {
        WM_STYLE_SET set;
        set.sssf = c.sssf;
        set.border_left_gap = c.l;
        set.border_right_gap = c.r;
        set.border_top_gap = c.t;
        set.border_bottom_gap = c.b;
        set.font_x_sz = c.fx;
        set.font_y_sz = c.fy;
        set.rescale(c.ow, c.oh, c.nw, c.nh);
        EXPECT_EQ(set.border_left_gap, c.el) << c.what;
        EXPECT_EQ(set.border_right_gap, c.er) << c.what;
        EXPECT_EQ(set.border_top_gap, c.et) << c.what;
        EXPECT_EQ(set.border_bottom_gap, c.eb) << c.what;
        EXPECT_EQ(set.font_x_sz, c.efx) << c.what;
        EXPECT_EQ(set.font_y_sz, c.efy) << c.what;
    }
}

// Each test gets its own temporary image folder, and the set's image_path is that folder's path
// text.
class StyleSetImages : public ::testing::Test
{
protected:
    STYLE_IMAGE_FOLDER images;
    WM_STYLE_SET set;

    void SetUp() override
    {
        strcpy(set.image_path, images.path_text);
        // With flag 1 the image files on disk are read.
        style_image_load_flags = 1;
    }
    void TearDown() override { style_image_load_flags = 1; }
};

TEST_F(StyleSetImages, SlotsComeFromTheirNames)
{
    // Only btn, btn_up, btn_alt and btn_more_over exist, and only their four slots fill: each slot
    // is the base name plus a suffix, and a missing file leaves its slot empty.
    images.write_solid("btn", 2, 2, 0xFF0000FF);
    images.write_solid("btn_up", 2, 2, 0xFF00FF00);
    images.write_solid("btn_alt", 2, 2, 0xFFFF0000);
    images.write_solid("btn_more_over", 2, 2, 0xFF00FFFF);
    set.set_image_filename("btn");
    set.load_images();
    EXPECT_EQ(set.images_loaded(), 1);
    for (int slot = 0; slot < STYLE_IMAGE_SLOTS; slot++)
    {
        const bool expected = slot == STYLE_IMAGE_BASE || slot == STYLE_IMAGE_UP || slot == STYLE_IMAGE_ALTERNATE ||
                              slot == STYLE_IMAGE_MORE_OVER;
        EXPECT_EQ(set.state_images[slot] != nullptr, expected) << slot;
    }
    ASSERT_NE(set.state_images[STYLE_IMAGE_ALTERNATE], nullptr);
    // The alternate slot holds btn_alt's colour, read from the middle image of its image set.
    EXPECT_EQ(set.state_images[STYLE_IMAGE_ALTERNATE]->images[IMAGE_SET_MIDDLE]->pixels[0], 0xFFFF0000u);

    // reset empties every slot and clears the loaded mark but keeps the image filename.
    set.reset();
    EXPECT_STREQ(set.image_filename, "btn");
    EXPECT_EQ(set.images_loaded(), 0);
    for (IMAGE_SET* slot : set.state_images)
        EXPECT_EQ(slot, nullptr);
}

TEST_F(StyleSetImages, AlternateNameWinsOverTheShortOne)
{
    // When both files exist, the one with the _alternate suffix is loaded.
    images.write_solid("b_alternate", 1, 1, 0xFF00FF00);
    images.write_solid("b_alt", 1, 1, 0xFFFF0000);
    set.set_image_filename("b");
    set.load_images();
    ASSERT_NE(set.state_images[STYLE_IMAGE_ALTERNATE], nullptr);
    EXPECT_EQ(set.state_images[STYLE_IMAGE_ALTERNATE]->images[IMAGE_SET_MIDDLE]->pixels[0], 0xFF00FF00u);
}

TEST_F(StyleSetImages, NamesThatMatchNothingOrDoNotFitLeaveEverySlotEmpty)
{
    // A base with no files, and a 300-character base too long for any name, both mark the set
    // loaded yet fill no slot.
    for (const std::string& base : {std::string("nothing"), std::string(300, 'n')})
    {
        set.set_image_filename(base.c_str());
        set.load_images();
        EXPECT_EQ(set.images_loaded(), 1);
        for (IMAGE_SET* slot : set.state_images)
            EXPECT_EQ(slot, nullptr);
    }
}

TEST_F(StyleSetImages, NameThatFillsTheBufferOnlyLoadsWhatFits)
{
    // 245 characters: "%s_up" fits the 255 of a name, "%s_active_disabled" does not.
    const std::string base(245, 'x');
    images.write_solid(base, 1, 1, 0xFF0000FF);
    images.write_solid(base + "_up", 1, 1, 0xFF0000FF);
    set.set_image_filename(base.c_str());
    set.load_images();
    // The base alone (245) and base_up (248) fit; base plus "_active_disabled" is 245 + 16 = 261,
    // past 255.
    EXPECT_NE(set.state_images[STYLE_IMAGE_BASE], nullptr);
    EXPECT_NE(set.state_images[STYLE_IMAGE_UP], nullptr);
    EXPECT_EQ(set.state_images[STYLE_IMAGE_ACTIVE_DISABLED], nullptr);
}

TEST_F(StyleSetImages, CacheOnlyFlagReadsNoFile)
{
    images.write_solid("btn", 2, 2, 0xFF0000FF);
    // Flag 8 stops the file on disk from being read, yet the set still counts as loaded.
    style_image_load_flags = 8;
    set.set_image_filename("btn");
    set.load_images();
    EXPECT_EQ(set.images_loaded(), 1);
    EXPECT_EQ(set.state_images[STYLE_IMAGE_BASE], nullptr);
}

TEST_F(StyleSetImages, CopiesShareCachedImagesUntilBothAreGone)
{
    images.write_solid("btn", 2, 2, 0xFF0000FF);
    images.write_solid("btn_down", 2, 2, 0xFF00FF00);
    IMAGE* base = nullptr;
    int start = 0;
    {
        WM_STYLE_SET first;
        strcpy(first.image_path, images.path_text);
        first.set_image_filename("btn");
        first.load_images();
        ASSERT_NE(first.state_images[STYLE_IMAGE_BASE], nullptr);
        base = first.state_images[STYLE_IMAGE_BASE]->images[IMAGE_SET_MIDDLE];
        // The set's own reference.
        start = cache_references(base) - 1;
        {
            WM_STYLE_SET second;
            // The copy builds its own IMAGE_SET objects that point at the same cached IMAGE,
            // adding one reference; slots empty in the source, such as up, stay empty.
            second.copy(&first);
            EXPECT_EQ(second.images_loaded(), 1);
            ASSERT_NE(second.state_images[STYLE_IMAGE_BASE], nullptr);
            EXPECT_NE(second.state_images[STYLE_IMAGE_BASE], first.state_images[STYLE_IMAGE_BASE]);
            EXPECT_EQ(second.state_images[STYLE_IMAGE_BASE]->images[IMAGE_SET_MIDDLE], base);
            EXPECT_NE(second.state_images[STYLE_IMAGE_DOWN], nullptr);
            EXPECT_EQ(second.state_images[STYLE_IMAGE_UP], nullptr);
            EXPECT_EQ(cache_references(base), start + 2);
        }
        // Destroying the copy drops its reference, and destroying the first set returns the count
        // to start.
        EXPECT_EQ(cache_references(base), start + 1);
    }
    EXPECT_EQ(cache_references(base), start);
}
