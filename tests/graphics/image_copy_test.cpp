/*
 * Tests copy_from and its wrappers draw, draw_part and grab. The checks cover where the copied
 * rectangle lands and how it is clipped, the per-pixel rule of each mode, copies from an image
 * into itself, null or empty images, and the back buffer. copy_from takes a source image, source x
 * and y, destination x and y, width, height and a mode. Mode 0 and unknown modes blend, 1 copies
 * words as they are, 2 sets alpha as a mask, and 3 multiplies alphas. Targets are 5x4 black images
 * unless a test says otherwise; each test checks the picture and the dirty rectangle.
 */
#include <gtest/gtest.h>

#include "drawing_fixture.h"
#include "graphics/image.h"
#include "platform/linux/back_buffer.h"

using namespace drawing;

namespace
{

// Clip corners are inclusive; enabled is written straight to the target's clip_enabled.
struct CLIP
{
    INT_S16 x1, y1, x2, y2;
    INT_U8 enabled;
};

// Covers the whole 5x4 target with clipping switched on.
const CLIP WHOLE = {0, 0, 4, 3, 1};

// A 3x2 source of distinct colours.
void make_source(IMAGE& source) { make(source, {"RGB", "WRG"}); }

// A rectangle loses whatever falls outside the clip or the source and keeps its other offsets. At
// dx -1, source column 0 is dropped, so G and B land in columns 0 and 1 and the dirty rectangle is
// (0, 0)-(1, 1). At sx -1, the missing source column drops destination column 0 too, so R lands in
// column 1. A switched-off clip copies nothing, as does a zero or negative size.
TEST(IMAGE_COPY, places_and_clips_the_rectangle)
{
    struct CASE
    {
        const char* what;
        INT_S16 sx, sy, dx, dy, w, h;
        CLIP clip;
        std::vector<std::string> expected;
        RECT dirty;
    } cases[] = {
        {"inside", 0, 0, 1, 1, 3, 2, WHOLE, {".....", ".RGB.", ".WRG.", "....."}, {1, 1, 3, 2}},
        {"over the left edge", 0, 0, -1, 0, 3, 2, WHOLE, {"GB...", "RG...", ".....", "....."}, {0, 0, 1, 1}},
        {"over the right edge", 0, 0, 3, 2, 3, 2, WHOLE, {".....", ".....", "...RG", "...WR"}, {3, 2, 4, 3}},
        {"over the top edge", 0, 0, 0, -1, 3, 2, WHOLE, {"WRG..", ".....", ".....", "....."}, {0, 0, 2, 0}},
        {"over the bottom edge", 0, 0, 2, 3, 3, 2, WHOLE, {".....", ".....", ".....", "..RGB"}, {2, 3, 4, 3}},
        {"beyond the right edge", 0, 0, 5, 0, 3, 2, WHOLE, {".....", ".....", ".....", "....."}, CLEAN},
        {"beyond the bottom edge", 0, 0, 0, 4, 3, 2, WHOLE, {".....", ".....", ".....", "....."}, CLEAN},
        {"wholly left", 0, 0, -3, 0, 3, 2, WHOLE, {".....", ".....", ".....", "....."}, CLEAN},
        {"far negative", 0, 0, -32768, -32768, 32767, 32767, WHOLE, {".....", ".....", ".....", "....."}, CLEAN},
        {"far positive", 0, 0, 32767, 32767, 32767, 32767, WHOLE, {".....", ".....", ".....", "....."}, CLEAN},
        {"clip smaller, cut on the left and top", 0, 0, 0, 0, 3, 2, {1, 1, 2, 2, 1},
         {".....", ".RG..", ".....", "....."}, {1, 1, 2, 1}},
        {"clip smaller, cut on the right and bottom", 0, 0, 2, 2, 3, 2, {1, 1, 2, 2, 1},
         {".....", ".....", "..R..", "....."}, {2, 2, 2, 2}},
        {"clip switched off", 0, 0, 1, 1, 3, 2, {0, 0, 4, 3, 0}, {".....", ".....", ".....", "....."}, CLEAN},
        {"negative source x", -1, 0, 0, 0, 3, 1, WHOLE, {".RG..", ".....", ".....", "....."}, {1, 0, 2, 0}},
        {"negative source y", 0, -1, 0, 0, 3, 2, WHOLE, {".....", "RGB..", ".....", "....."}, {0, 1, 2, 1}},
        {"source rectangle past its right edge", 2, 0, 0, 0, 5, 5, WHOLE, {"B....", "G....", ".....", "....."},
         {0, 0, 0, 1}},
        {"source x beyond the source", 3, 0, 0, 0, 1, 1, WHOLE, {".....", ".....", ".....", "....."}, CLEAN},
        {"zero width", 0, 0, 0, 0, 0, 2, WHOLE, {".....", ".....", ".....", "....."}, CLEAN},
        {"negative height", 0, 0, 0, 0, 3, -1, WHOLE, {".....", ".....", ".....", "....."}, CLEAN},
    };
    // The source is only read, so one copy serves every case while each case gets a fresh target.
    IMAGE source;
    make_source(source);
    for (const CASE& c : cases)
    {
        IMAGE target;
        make(target, 5, 4, BLACK);
        target.set_clip(c.clip.x1, c.clip.y1, c.clip.x2, c.clip.y2);
        target.clip_enabled = c.clip.enabled;
        target.copy_from(&source, c.sx, c.sy, c.dx, c.dy, c.w, c.h, 1);
        EXPECT_EQ(picture(target), rows(c.expected)) << c.what;
        EXPECT_EQ(dirty(target), c.dirty) << c.what;
    }
}

// clip_left -1 disables the clip, so the first copy changes nothing. The next two copy from an
// empty image and from nullptr, and the last copies into an empty image; none of them may paint,
// mark dirty or give the empty image pixels.
TEST(IMAGE_COPY, a_clip_of_none_or_an_empty_image_copies_nothing)
{
    IMAGE source, target, empty;
    make_source(source);
    make(target, 5, 4, BLACK);
    target.clip_left = -1;
    target.copy_from(&source, 0, 0, 0, 0, 3, 2, 1);
    target.set_clip(0, 0, 4, 3);
    target.copy_from(&empty, 0, 0, 0, 0, 3, 2, 1);
    target.copy_from(nullptr, 0, 0, 0, 0, 3, 2, 1);
    empty.copy_from(&source, 0, 0, 0, 0, 3, 2, 1);
    EXPECT_EQ(picture(target), rows({".....", ".....", ".....", "....."}));
    EXPECT_EQ(dirty(target), CLEAN);
    EXPECT_EQ(empty.pixels, nullptr);
}

// Blend leaves the pixel at source alpha 0, and replaces the whole word, alpha included, at source
// alpha 250 or more. Between those it mixes the colour and keeps the destination alpha, so 0x80
// white over black gives 0x7F. Mask keeps the destination colour and sets alpha to 255 if the
// source alpha is non-zero, else 0. Product sets alpha to source alpha times destination alpha
// over 255: 0x80 times 0x64 is 128 times 100, which gives 50, that is 0x32.
TEST(IMAGE_COPY, each_mode_combines_source_and_destination_as_its_rule_says)
{
    struct CASE
    {
        const char* what;
        INT_S32 mode;
        ARGB_COLOUR source, destination, expected;
    } cases[] = {
        {"blend, alpha 0 leaves the pixel", 0, 0x00FFFFFF, 0x80102030, 0x80102030},
        {"blend, middle alpha keeps the destination alpha", 0, 0x80FFFFFF, 0xFF000000, 0xFF7F7F7F},
        {"blend, alpha 249 still blends", 0, 0xF9FFFFFF, 0x10000000, 0x10F8F8F8},
        {"blend, alpha 250 replaces the word", 0, 0xFA112233, 0xFF000000, 0xFA112233},
        {"blend, opaque replaces", 0, 0xFF112233, 0x00445566, 0xFF112233},
        {"an unknown mode blends", 7, 0x80FFFFFF, 0xFF000000, 0xFF7F7F7F},
        {"copy takes even a transparent word", 1, 0x00123456, 0xFFFFFFFF, 0x00123456},
        {"mask, any alpha makes it opaque", 2, 0x01FFFFFF, 0x00102030, 0xFF102030},
        {"mask, alpha 0 makes it transparent", 2, 0x00FFFFFF, 0xFF102030, 0x00102030},
        {"alpha product 128 x 255", 3, 0x80FFFFFF, 0xFF102030, 0x80102030},
        {"alpha product 128 x 100", 3, 0x80000000, 0x64102030, 0x32102030},
        {"alpha product with 0", 3, 0x00000000, 0xFF102030, 0x00102030},
    };
    for (const CASE& c : cases)
    {
        IMAGE source, target;
        make(source, 1, 1, c.source);
        make(target, 1, 1, c.destination);
        target.copy_from(&source, 0, 0, 0, 0, 1, 1, c.mode);
        EXPECT_EQ(at(target, 0, 0), c.expected) << c.what;
        EXPECT_EQ(dirty(target), (RECT{0, 0, 0, 0})) << c.what;
    }
}

TEST(IMAGE_COPY, a_blended_row_matches_the_blend_rule_pixel_by_pixel)
{
    // Rows are blended in groups of pixels with shortcuts for groups that are
    // all opaque or all clear; every mixture, and the tail after the last whole
    // group, must give what the blend rule gives one pixel at a time.
    const ARGB_COLOUR sources[] = {0x00FFFFFF, 0x01FFFFFF, 0x80FFFFFF, 0xF9123456, 0xFA123456, 0xFE654321,
                                   0xFF112233, 0x40ABCDEF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                   0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x7F808080, 0xC0FF00FF,
                                   0x00FFFFFF};
    // 19 pixels, so the row ends with a partial group after the whole ones.
    const int count = sizeof(sources) / sizeof(sources[0]);
    IMAGE source, target;
    make(source, count, 1, BLACK);
    make(target, count, 1, BLACK);
    std::vector<ARGB_COLOUR> expected;
    for (int x = 0; x < count; x++)
    {
        at(source, x, 0) = sources[x];
        // Each destination pixel differs, so a pixel blended against the wrong neighbour would
        // show.
        at(target, x, 0) = make_colour((INT_U8)(x * 13), (INT_U8)(x * 29), (INT_U8)(255 - x * 7), (INT_U8)(x * 3));
        ARGB_COLOUR d = at(target, x, 0);
        // blend_pixel gives the expected result one pixel at a time, to compare with the row copy.
        blend_pixel(&d, sources[x]);
        expected.push_back(d);
    }
    target.copy_from(&source, 0, 0, 0, 0, count, 1, 0);
    for (int x = 0; x < count; x++)
        EXPECT_EQ(at(target, x, 0), expected[x]) << "pixel " << x;
}

// draw(x, y, target, mode) copies the whole source to (x, y) in target. draw_part takes the
// destination first, then the source corner and size. grab(x, y, source, mode) fills the calling
// image from source starting at (x, y), sized to the calling image: 2x2 from (1, 0) gives GB over
// RG.
TEST(IMAGE_COPY, the_wrappers_pass_their_arguments_in_the_right_places)
{
    IMAGE source;
    make_source(source);
    {
        IMAGE target;
        make(target, 5, 4, BLACK);
        source.draw(2, 1, &target, 1);
        EXPECT_EQ(picture(target), rows({".....", "..RGB", "..WRG", "....."}));
    }
    {
        IMAGE target;
        make(target, 5, 4, BLACK);
        // Destination (3, 2), source (1, 0), 2 x 2.
        source.draw_part(3, 2, 1, 0, 2, 2, &target, 1);
        EXPECT_EQ(picture(target), rows({".....", ".....", "...GB", "...RG"}));
    }
    {
        IMAGE grabbed;
        make(grabbed, 2, 2, BLACK);
        grabbed.grab(1, 0, &source, 1);
        EXPECT_EQ(picture(grabbed), rows({"GB", "RG"}));
        EXPECT_EQ(dirty(grabbed), (RECT{0, 0, 1, 1}));
    }
}

// Each call names the image as both source and target; all three must leave its pixels and dirty
// state untouched.
TEST(IMAGE_COPY, an_image_drawn_into_or_grabbed_from_itself_is_left_unchanged)
{
    IMAGE image;
    make(image, {"RGB", "WRG"});
    image.draw(1, 0, &image, 1);
    image.draw_part(1, 0, 0, 0, 2, 2, &image, 0);
    image.grab(1, 0, &image, 1);
    EXPECT_EQ(picture(image), rows({"RGB", "WRG"}));
    EXPECT_EQ(dirty(image), CLEAN);
}

// A null image argument stands for get_back_buffer(0). Without a window, that buffer has no
// pixels, so the calls change nothing until the test gives it a size.
TEST(IMAGE_COPY, a_null_image_means_the_back_buffer)
{
    IMAGE* back = get_back_buffer(0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->pixels, nullptr) << "no window is open in the tests";
    // A closed window leaves the empty back buffer locked; the test sizes it.
    back->locked = 0;
    IMAGE source;
    make_source(source);
    // Without a window the back buffer is empty: nothing happens.
    source.draw(0, 0, nullptr, 1);
    source.draw_part(0, 0, 0, 0, 1, 1, nullptr, 1);
    source.grab(0, 0, nullptr, 1);
    EXPECT_EQ(picture(source), rows({"RGB", "WRG"}));

    // Once sized to 4x3, the back buffer receives draw and serves as grab's source: grabbing 2x1
    // at (2, 2) reads R and G.
    make(*back, 4, 3, BLACK);
    source.draw(1, 1, nullptr, 1);
    EXPECT_EQ(picture(*back), rows({"....", ".RGB", ".WRG"}));
    IMAGE grabbed;
    make(grabbed, 2, 1, WHITE);
    grabbed.grab(2, 2, nullptr, 1);
    EXPECT_EQ(picture(grabbed), rows({"RG"}));
    // Empties the back buffer again and zeroes its alignment and extra_rows, so later tests find
    // it as this one did.
    back->create(0, 0);
    back->alignment = 0;
    back->extra_rows = 0;
}

// For each of the four modes, an 8x8 white source is copied at (1, 1) into a 3x3 target whose clip
// fields reach past it, and the target's guards must stay intact.
TEST(IMAGE_COPY, clip_fields_past_the_image_never_reach_outside_it)
{
    IMAGE source, target;
    make(source, 8, 8, WHITE);
    for (INT_S32 mode = 0; mode < 4; mode++)
    {
        make_with_wild_clip(target, 3, 3);
        target.copy_from(&source, 0, 0, 1, 1, 8, 8, mode);
        EXPECT_TRUE(guards_intact(target)) << mode;
    }
}

} // namespace
