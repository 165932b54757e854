/*
 * Tests the IMAGE pixel buffer with gtest: sizing and stride, the clip and dirty rectangles, fills
 * and blending, origin offsets, and the fatal path when pixels cannot be allocated. The clip and
 * dirty helpers copy an image's four edges into a RECT, so a whole rectangle can be compared in
 * one EXPECT_EQ, with NONE standing for no rectangle. FATAL_SCOPE swaps the fatal-exit and
 * message-box seams, so a fatal error becomes a C++ exception and its text can be checked; its
 * destructor puts the previous pointers back. Each test builds its own IMAGE, and many start from
 * the opaque black, clean 3x3 made by make_black_3x3.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/seams.h"
#include "graphics/image.h"
#include "platform/linux/back_buffer.h"
#include "image_pixels.h"

namespace
{

const ARGB_COLOUR BLACK = 0xFF000000;
const ARGB_COLOUR WHITE = 0xFFFFFFFF;
const ARGB_COLOUR RED = 0xFF0000FF;        // red in the low byte
const ARGB_COLOUR HALF_WHITE = 0x80FFFFFF;
const ARGB_COLOUR GREY = 0xFF7F7F7F;       // half white over black

// Fields run left, right, top, bottom, so brace initialisers in the tests use that order, unlike
// set_clip and mark_dirty, which take x1, y1, x2, y2.
struct RECT
{
    INT_S16 left, right, top, bottom;
    bool operator==(const RECT& o) const
    {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
};

// Lets gtest print a RECT as (left,top)-(right,bottom) when a comparison fails.
std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

// All four edges at -1 is the state of an unsized image's clip and of a clean dirty rectangle.
const RECT NONE = {-1, -1, -1, -1};

RECT dirty(const IMAGE& image)
{
    return {image.dirty_left, image.dirty_right, image.dirty_top, image.dirty_bottom};
}

RECT clip(const IMAGE& image) { return {image.clip_left, image.clip_right, image.clip_top, image.clip_bottom}; }

// Writing -1 straight into the fields makes the rectangle clean, so a later check sees only what
// the call under test marked.
void reset_dirty(IMAGE& image) { image.dirty_left = image.dirty_right = image.dirty_top = image.dirty_bottom = -1; }

// A 3x3 image, every pixel opaque black, clean.
void make_black_3x3(IMAGE& image)
{
    image.create(3, 3);
    // Covers stride * 3 words, so padding columns past the width turn black too.
    for (int i = 0; i < image.stride * 3; i++)
        image.pixels[i] = BLACK;
    reset_dirty(image);
}

// Carries the status passed to fatal_exit, so throwing it unwinds out of create instead of ending
// the process.
struct FATAL_EXIT
{
    int status;
};

void throwing_fatal_exit(int status) { throw FATAL_EXIT{status}; }
// Prints in a fixed BOX[title|text] form that the death test's regular expression matches on
// stderr.
void box_to_stderr(const char* title, const char* text) { fprintf(stderr, "BOX[%s|%s]\n", title, text); }

// Runs the statement with fatal errors turned into an exception; the text is what
// the message box showed.
class FATAL_SCOPE
{
public:
    // Both seams are saved before being replaced, and the shared text is cleared, so a message
    // from an earlier scope cannot satisfy a later check.
    FATAL_SCOPE()
    {
        saved_exit = marn_seams.fatal_exit;
        saved_box = marn_seams.message_box;
        marn_seams.fatal_exit = throwing_fatal_exit;
        marn_seams.message_box = record;
        shown().clear();
    }
    // Each loop iteration owns a scope, so the seams are restored at the end of every iteration,
    // including when the expectation fails.
    ~FATAL_SCOPE()
    {
        marn_seams.fatal_exit = saved_exit;
        marn_seams.message_box = saved_box;
    }
    // A function-local static, because record is a plain function pointer with no capture and
    // needs somewhere to write.
    static std::string& shown()
    {
        static std::string text;
        return text;
    }

private:
    // Title and text are joined with '|', so a check can search for the message part alone.
    static void record(const char* title, const char* text) { shown() = std::string(title) + "|" + text; }
    void (*saved_exit)(int);
    void (*saved_box)(const char*, const char*);
};

// An unsized image has no pixels and NONE for both rectangles, yet clipping starts enabled.
TEST(IMAGE_CREATE, a_new_image_is_empty_with_the_defaults)
{
    IMAGE image;
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.stride, 0);
    EXPECT_EQ(clip(image), NONE);
    EXPECT_EQ(image.clip_enabled, 1);
    EXPECT_EQ(dirty(image), NONE);
    EXPECT_EQ(image.font, 10);
    EXPECT_EQ(image.char_width, 22);
    EXPECT_EQ(image.char_height, 22);
    EXPECT_EQ(image.locked, 0);
    EXPECT_EQ(image.keep_aspect, 0);
    EXPECT_EQ(image.max_width, 0);
    EXPECT_EQ(image.max_height, 0);
    EXPECT_EQ(image.cache_entry, nullptr);
}

TEST(IMAGE_CREATE, stride_follows_the_alignment_and_the_array_holds_extra_rows)
{
    // Alignment 0 or below rounds the width up to even (3 gives 4). Alignment 1 keeps the width.
    // Alignment 8 rounds up to a multiple of 8 (17 gives 24). Extra rows are allocated after the
    // height, so width 1, height 1 with 3 extra rows is (1 + 3) * 2 = 8 words.
    struct CASE
    {
        INT_S16 width, height, alignment, extra_rows;
        INT_S16 stride;
    } cases[] = {
        {3, 2, 0, 0, 4}, {3, 2, -5, 0, 4}, {4, 2, 0, 0, 4}, {3, 2, 1, 0, 3}, {3, 2, 8, 0, 8},
        {16, 1, 8, 0, 16}, {17, 1, 8, 0, 24}, {3, 2, 0, 2, 4}, {1, 1, 0, 3, 2},
        {3, 3, 0, -5, 4},   // a negative count of extra rows allocates none
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        image.alignment = c.alignment;
        image.extra_rows = c.extra_rows;
        image.create(c.width, c.height);
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.stride, c.stride) << c.width << " align " << c.alignment;
        // Every allocated word starts at 0 and can be reached (AddressSanitizer
        // catches a short array).
        const int words = (c.height + (c.extra_rows > 0 ? c.extra_rows : 0)) * c.stride;
        for (int i = 0; i < words; i++)
            ASSERT_EQ(image.pixels[i], 0u);
        // The last word lies in the extra rows when there are any: 3x2 with 2 extra rows gives (2
        // + 2) * 4 - 1 = 15.
        image.pixels[words - 1] = WHITE;
        // After a first create, the clip covers the whole image, from 0 to width - 1 and height -
        // 1.
        EXPECT_EQ(clip(image), (RECT{0, (INT_S16)(c.width - 1), 0, (INT_S16)(c.height - 1)}));
        EXPECT_EQ(image.clip_enabled, 1);
        EXPECT_EQ(dirty(image), NONE) << "a first size has no old extent";
    }
}

TEST(IMAGE_CREATE, sizes_below_one_empty_the_image)
{
    const INT_S16 sizes[][2] = {{0, 5}, {5, 0}, {-1, 3}, {3, -32768}};
    for (const auto& size : sizes)
    {
        IMAGE image;
        make_black_3x3(image);
        // The clip is disabled and a rectangle marked first, so the checks below show that create
        // resets both.
        image.clip_enabled = 0;
        image.mark_dirty(0, 0, 1, 1);
        image.create(size[0], size[1]);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.stride, 0);
        EXPECT_EQ(clip(image), NONE);
        EXPECT_EQ(image.clip_enabled, 1);
        EXPECT_EQ(dirty(image), NONE);
        // Nothing draws into it, and nothing fails.
        image.fill(&WHITE);
        image.fill_rect(0, 0, 2, 2, &WHITE, 0);
        image.clear(&WHITE, 0);
        image.clear(&WHITE, 1);
        EXPECT_EQ(dirty(image), NONE);
    }
}

TEST(IMAGE_CREATE, the_same_size_keeps_the_pixels_and_marks_everything)
{
    IMAGE image;
    make_black_3x3(image);
    image.pixels[4] = RED;
    // The clip, the enabled flag and the maximum sizes get non-default values, so the checks show
    // which of them create resets on a same-size call.
    image.set_clip(1, 1, 1, 1);
    image.clip_enabled = 0;
    image.max_width = 7;
    image.max_height = 9;
    ARGB_COLOUR* before = image.pixels;

    image.create(3, 3);
    EXPECT_EQ(image.pixels, before);
    EXPECT_EQ(image.pixels[4], RED);
    EXPECT_EQ(image.pixels[0], BLACK);
    EXPECT_EQ(clip(image), (RECT{0, 2, 0, 2}));
    EXPECT_EQ(image.clip_enabled, 0) << "the enabled flag is left as it was";
    EXPECT_EQ(dirty(image), (RECT{0, 2, 0, 2}));
    EXPECT_EQ(image.max_width, 0);
    EXPECT_EQ(image.max_height, 0);
}

TEST(IMAGE_CREATE, a_new_size_starts_transparent_and_marks_the_old_extent)
{
    IMAGE image;
    image.create(20, 10);
    reset_dirty(image);
    image.clip_enabled = 0;
    // Going from 20x10 to 3x3 gives new zeroed pixels, while the dirty rectangle still covers the
    // old 20x10 extent, {0,19,0,9}.
    image.create(3, 3);
    EXPECT_EQ(pixels_of(image), std::vector<ARGB_COLOUR>(9, 0u));
    // The old extent stays in the rectangle; its consumer clamps it.
    EXPECT_EQ(dirty(image), (RECT{0, 19, 0, 9}));
    EXPECT_EQ(clip(image), (RECT{0, 2, 0, 2}));
    EXPECT_EQ(image.clip_enabled, 1);
}

TEST(IMAGE_CREATE, a_locked_image_keeps_everything)
{
    IMAGE image;
    make_black_3x3(image);
    image.max_width = 5;
    image.set_clip(1, 1, 2, 2);
    ARGB_COLOUR* before = image.pixels;
    image.locked = 1;
    // The sizes include the same size, a larger one and zero, and none of them changes pixels,
    // sizes, clip or dirty state while locked is set.
    const INT_S16 sizes[][2] = {{3, 3}, {5, 5}, {0, 0}};
    for (const auto& size : sizes)
    {
        image.create(size[0], size[1]);
        EXPECT_EQ(image.pixels, before);
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.max_width, 5);
        EXPECT_EQ(clip(image), (RECT{1, 2, 1, 2}));
        EXPECT_EQ(dirty(image), NONE);
    }
}

TEST(IMAGE_CREATE, init_resets_every_field_and_frees_the_old_pixels)
{
    IMAGE image;
    make_black_3x3(image);
    image.font = 3;
    image.char_width = 9;
    image.char_height = 9;
    image.keep_aspect = 1;
    image.alignment = 8;
    image.extra_rows = 4;
    image.locked = 1;
    image.mark_dirty(0, 0, 2, 2);
    // init is expected to reset the font, character size, aspect, lock, alignment and extra rows
    // before sizing.
    image.init(5, 2);   // LeakSanitizer reports the 3x3 array if it is dropped
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 2);
    // Alignment is back at 0, so width 5 rounds up to the even stride 6.
    EXPECT_EQ(image.stride, 6);
    EXPECT_EQ(image.font, 10);
    EXPECT_EQ(image.char_width, 22);
    EXPECT_EQ(image.char_height, 22);
    EXPECT_EQ(image.keep_aspect, 0);
    EXPECT_EQ(image.locked, 0);
    EXPECT_EQ(image.alignment, 0);
    EXPECT_EQ(image.extra_rows, 0);
    EXPECT_EQ(dirty(image), NONE);
}

TEST(IMAGE_CREATE, sizes_that_cannot_be_held_end_with_fatal_error_0x20)
{
    struct CASE
    {
        INT_S16 width, height, alignment, extra_rows;
    } cases[] = {
        {32767, 1, 0, 0},        // the even stride 32768 does not fit
        {20001, 1, 20000, 0},    // the aligned stride 40000 does not fit
        {32767, 32767, 1, 0},    // 4 GiB of pixels
        {16385, 32767, 1, 0},    // just over 2 GiB
        {16384, 16384, 1, 16384},
    };
    for (const CASE& c : cases)
    {
        // A fresh scope per case, so the recorded text belongs to this case only.
        FATAL_SCOPE fatal;
        IMAGE image;
        // Starting from a sized image shows that a failed create leaves the fields empty rather
        // than keeping the old 3x3 size.
        make_black_3x3(image);
        image.alignment = c.alignment;
        image.extra_rows = c.extra_rows;
        EXPECT_THROW(image.create(c.width, c.height), FATAL_EXIT) << c.width << "x" << c.height;
        EXPECT_NE(FATAL_SCOPE::shown().find("Unable to allocate dynamic memory for image"), std::string::npos)
            << FATAL_SCOPE::shown();
        // Left empty and consistent, so destroying it is safe.
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(clip(image), NONE);
    }
}

TEST(IMAGE_FATAL, fill_rect_unchecked_on_an_image_without_pixels_ends_the_process)
{
    // The threadsafe style re-runs the test binary for the child, as gtest defines it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With fatal_exit set to null, the test expects the process to exit with code 255 and the box
    // text, routed to stderr, to name OpenGraphics() as not called.
    EXPECT_EXIT(
        {
            marn_seams.message_box = box_to_stderr;
            marn_seams.fatal_exit = nullptr;
            IMAGE image;
            image.fill_rect_unchecked(0, 0, 1, 1, &WHITE, 0);
        },
        ::testing::ExitedWithCode(255), "BOX\\[Error\\|.*OpenGraphics\\(\\) not called");
}

TEST(IMAGE_DIRTY, mark_dirty_clamps_orders_and_unions)
{
    // Each step marks one rectangle on a 20x20 image and checks the union so far. For example,
    // (-3,0,2,30) after {5,10,5,10} clamps to x 0..2, y 0..19 and unions to {0,10,0,19}. A
    // rectangle wholly past the edge, such as 30..40, clamps to the single pixel 19.
    struct STEP
    {
        INT_S16 x1, y1, x2, y2;
        RECT expected;
    };
    struct CASE
    {
        const char* name;
        std::vector<STEP> steps;
    } cases[] = {
        {"reversed corners, then a rectangle past the edges",
         {{10, 10, 5, 5, {5, 10, 5, 10}}, {-3, 0, 2, 30, {0, 10, 0, 19}}}},
        {"wholly outside presses onto the nearest edge", {{30, 30, 40, 40, {19, 19, 19, 19}}}},
        {"a smaller rectangle inside changes nothing", {{2, 2, 12, 12, {2, 12, 2, 12}}, {5, 5, 6, 6, {2, 12, 2, 12}}}},
        {"each side grows on its own", {{5, 5, 6, 6, {5, 6, 5, 6}}, {8, 0, 9, 1, {5, 9, 0, 6}}}},
        {"a single pixel", {{0, 0, 0, 0, {0, 0, 0, 0}}}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        image.create(20, 20);
        for (const STEP& s : c.steps)
        {
            image.mark_dirty(s.x1, s.y1, s.x2, s.y2);
            EXPECT_EQ(dirty(image), s.expected) << c.name;
        }
    }
}

TEST(IMAGE_CLIP, set_clip_orders_and_clamps_into_the_image)
{
    // set_clip orders the corners and clamps each edge into 0..9 without touching clip_enabled.
    // For example, (-8,4,-2,6) sends both x edges to 0 and gives {0,0,4,6}.
    struct CASE
    {
        INT_S16 x1, y1, x2, y2;
        RECT expected;
    } cases[] = {
        {2, 3, 7, 8, {2, 7, 3, 8}},       {7, 8, 2, 3, {2, 7, 3, 8}},
        {-5, -5, 50, 50, {0, 9, 0, 9}},   {20, 20, 30, 30, {9, 9, 9, 9}},
        {-8, 4, -2, 6, {0, 0, 4, 6}},     {4, 4, 4, 4, {4, 4, 4, 4}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        image.create(10, 10);
        image.clip_enabled = 0;
        image.set_clip(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(clip(image), c.expected);
        EXPECT_EQ(image.clip_enabled, 0);
    }
}

TEST(IMAGE_CLIP, intersect_clip_narrows_or_removes_the_clip)
{
    struct CASE
    {
        const char* name;
        RECT start;   // set through set_clip, or NONE
        INT_S16 x1, y1, x2, y2;
        RECT expected;
    } cases[] = {
        {"overlap", {2, 7, 2, 7}, 5, 5, 9, 9, {5, 7, 5, 7}},
        {"corners in any order", {2, 7, 2, 7}, 9, 9, 5, 5, {5, 7, 5, 7}},
        {"inside", {2, 7, 2, 7}, 3, 4, 5, 6, {3, 5, 4, 6}},
        {"touching the right edge keeps that column", {2, 7, 2, 7}, 7, 0, 9, 9, {7, 7, 2, 7}},
        {"touching the bottom edge keeps that row", {2, 7, 2, 7}, 0, 7, 9, 9, {2, 7, 7, 7}},
        {"left of the clip", {2, 7, 2, 7}, 0, 0, 1, 9, NONE},
        {"below the clip", {2, 7, 2, 7}, 0, 8, 9, 9, NONE},
        {"outside the image is pressed onto its edge first", {0, 9, 0, 9}, 20, 20, 30, 30, {9, 9, 9, 9}},
        {"a clip of none stays none", NONE, 0, 0, 9, 9, NONE},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        image.create(10, 10);
        // A clip of NONE is written directly, because set_clip would clamp -1 onto 0 and give a
        // one-pixel clip instead.
        if (c.start == NONE)
            image.clip_left = image.clip_right = image.clip_top = image.clip_bottom = -1;
        else
            image.set_clip(c.start.left, c.start.top, c.start.right, c.start.bottom);
        image.intersect_clip(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(clip(image), c.expected) << c.name;
    }
}

TEST(IMAGE_CLIP, save_narrow_restore_pattern)
{
    IMAGE image;
    image.create(10, 10);
    image.set_clip(1, 1, 8, 8);
    const RECT saved = clip(image);
    // The request clamps to the single pixel 9,9, which lies outside the clip 1..8, so the clip
    // becomes NONE and clip_usable reports false.
    image.intersect_clip(20, 20, 30, 30);
    EXPECT_FALSE(image.clip_usable());
    image.set_clip(saved.left, saved.top, saved.right, saved.bottom);
    EXPECT_EQ(clip(image), saved);
    EXPECT_TRUE(image.clip_usable());
    // clip_usable also needs the enabled flag, so a valid clip with clipping off reports false.
    image.clip_enabled = 0;
    EXPECT_FALSE(image.clip_usable());
}

TEST(IMAGE_FILL, clear_fill_and_fill_rect_on_a_3x3_image)
{
    const ARGB_COLOUR K = BLACK, W = WHITE, G = GREY, T = 0;
    // fill and clear with 0 honour both the clip and the enabled flag. clear with 1 paints the
    // whole image whatever the clip. fill_rect's last argument chooses copy (0) or blend (1), and
    // HALF_WHITE blended over black gives GREY. The dirty rectangle covers the area a call draws
    // into, and blending COLOUR_INVISIBLE still marks it though no pixel changes.
    struct CASE
    {
        const char* name;
        RECT clip;           // applied with set_clip
        INT_U8 enabled;
        void (*draw)(IMAGE&);
        std::vector<ARGB_COLOUR> expected;
        RECT dirty;
    } cases[] = {
        {"fill inside the clip", {1, 2, 0, 1}, 1, [](IMAGE& i) { i.fill(&WHITE); },
         {K, W, W, K, W, W, K, K, K}, {1, 2, 0, 1}},
        {"fill with the clip disabled", {0, 2, 0, 2}, 0, [](IMAGE& i) { i.fill(&WHITE); },
         {K, K, K, K, K, K, K, K, K}, NONE},
        {"clear the clip only", {1, 1, 1, 1}, 1, [](IMAGE& i) { i.clear(&WHITE, 0); },
         {K, K, K, K, W, K, K, K, K}, {1, 1, 1, 1}},
        {"clear with the clip disabled", {1, 1, 1, 1}, 0, [](IMAGE& i) { i.clear(&WHITE, 0); },
         {K, K, K, K, K, K, K, K, K}, NONE},
        {"clear the whole image whatever the clip", {1, 1, 1, 1}, 0, [](IMAGE& i) { i.clear(&WHITE, 1); },
         {W, W, W, W, W, W, W, W, W}, {0, 2, 0, 2}},
        {"clear with colour 0 makes transparent black", {0, 2, 0, 2}, 1,
         [](IMAGE& i) { i.clear(&COLOUR_INVISIBLE, 1); }, {T, T, T, T, T, T, T, T, T}, {0, 2, 0, 2}},
        {"fill_rect copies, corners in any order", {0, 2, 0, 2}, 1,
         [](IMAGE& i) { i.fill_rect(2, 1, 1, 0, &HALF_WHITE, 0); },
         {K, HALF_WHITE, HALF_WHITE, K, HALF_WHITE, HALF_WHITE, K, K, K}, {1, 2, 0, 1}},
        {"fill_rect blends", {0, 2, 0, 2}, 1, [](IMAGE& i) { i.fill_rect(0, 2, 2, 2, &HALF_WHITE, 1); },
         {K, K, K, K, K, K, G, G, G}, {0, 2, 2, 2}},
        {"fill_rect is cut to the clip", {1, 1, 1, 2}, 1, [](IMAGE& i) { i.fill_rect(-5, -5, 9, 9, &WHITE, 0); },
         {K, K, K, K, W, K, K, W, K}, {1, 1, 1, 2}},
        {"fill_rect outside the clip", {0, 0, 0, 0}, 1, [](IMAGE& i) { i.fill_rect(1, 1, 2, 2, &WHITE, 0); },
         {K, K, K, K, K, K, K, K, K}, NONE},
        {"fill_rect with the clip disabled", {0, 2, 0, 2}, 0, [](IMAGE& i) { i.fill_rect(0, 0, 2, 2, &WHITE, 0); },
         {K, K, K, K, K, K, K, K, K}, NONE},
        {"fill_rect_unchecked ignores the enabled flag but not the clip", {0, 0, 0, 2}, 0,
         [](IMAGE& i) { i.fill_rect_unchecked(0, 0, 2, 2, &WHITE, 0); }, {W, K, K, W, K, K, W, K, K}, {0, 0, 0, 2}},
        {"blending an invisible colour changes no pixel", {0, 2, 0, 2}, 1,
         [](IMAGE& i) { i.fill_rect(0, 0, 2, 2, &COLOUR_INVISIBLE, 1); }, {K, K, K, K, K, K, K, K, K}, {0, 2, 0, 2}},
    };
    for (const CASE& c : cases)
    {
        IMAGE image;
        make_black_3x3(image);
        // set_clip comes before the enabled flag, so each case's flag is the one in force when
        // drawing starts.
        image.set_clip(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
        image.clip_enabled = c.enabled;
        c.draw(image);
        EXPECT_EQ(pixels_of(image), c.expected) << c.name;
        EXPECT_EQ(dirty(image), c.dirty) << c.name;
        // No drawing call may narrow or move the clip it draws through.
        EXPECT_EQ(clip(image), c.clip) << c.name << ": the clip is left as it was";
        EXPECT_EQ(image.clip_enabled, c.enabled) << c.name;
    }
}

TEST(IMAGE_FILL, drawing_never_touches_the_padding_or_extra_rows)
{
    IMAGE image;
    // Alignment 4 with width 3 gives stride 4, and the extra row makes 4 rows, so all 16 words
    // start as the marker and only the 3x3 area may lose it.
    image.alignment = 4;
    image.extra_rows = 1;
    image.create(3, 3);
    const ARGB_COLOUR marker = 0x12345678;
    for (int i = 0; i < 4 * 4; i++)
        image.pixels[i] = marker;
    image.clear(&WHITE, 1);
    image.fill_rect(-9, -9, 9, 9, &HALF_WHITE, 1);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
        {
            const bool inside = x < 3 && y < 3;
            EXPECT_EQ(image.pixels[y * 4 + x] == marker, !inside) << x << "," << y;
        }
}

TEST(IMAGE_FILL, blending_fill_matches_blend_pixel_for_every_alpha)
{
    IMAGE image;
    image.create(3, 3);
    const ARGB_COLOUR background[9] = {0xFF000000, 0xFFFFFFFF, 0x80402010, 0x00000000, 0x7F7F7F7F,
                                       0xFF0000FF, 0x01FEFDFC, 0xFF102030, 0x40C0E0F0};
    // Each alpha from 0 to 255 is paired with the fixed colour bits 0xC08040, and fill_rect's
    // blend must match blend_pixel for every background.
    for (int a = 0; a < 256; a++)
    {
        const ARGB_COLOUR colour = (ARGB_COLOUR)a << 24 | 0x00C08040;
        for (int i = 0; i < 9; i++)
            image.pixels[(i / 3) * image.stride + i % 3] = background[i];
        image.fill_rect(0, 0, 2, 2, &colour, 1);
        for (int i = 0; i < 9; i++)
        {
            ARGB_COLOUR expected = background[i];
            blend_pixel(&expected, colour);
            ASSERT_EQ(image.pixels[(i / 3) * image.stride + i % 3], expected) << "alpha " << a << " pixel " << i;
        }
    }
}

TEST(IMAGE_FILL, the_colour_word_is_read_again_for_every_pixel)
{
    // The colour is the image's own first pixel, which the fill changes first.
    IMAGE image;
    image.create(3, 1);
    image.pixels[0] = 0x80FFFFFF;
    image.pixels[1] = WHITE;
    image.pixels[2] = WHITE;
    // The colour pointer is the image's own first pixel. Pixel 0 becomes 0x80FEFEFE first, so
    // pixels 1 and 2 are blended with that new value rather than 0x80FFFFFF.
    image.fill_rect(0, 0, 2, 0, &image.pixels[0], 1);
    EXPECT_EQ(image.pixels[0], 0x80FEFEFEu);
    EXPECT_EQ(image.pixels[1], 0xFFFDFDFDu);
    EXPECT_EQ(image.pixels[2], 0xFFFDFDFDu);
}

TEST(IMAGE_FILL, fill_rect_unchecked_with_a_clip_of_none_draws_nothing)
{
    IMAGE image;
    make_black_3x3(image);
    // The two single-pixel rectangles do not overlap, so the second intersection leaves the clip
    // at NONE.
    image.intersect_clip(0, 0, 0, 0);
    image.intersect_clip(2, 2, 2, 2);
    ASSERT_EQ(clip(image), NONE);
    image.fill_rect_unchecked(-5, -5, 5, 5, &WHITE, 0);
    EXPECT_EQ(pixels_of(image), std::vector<ARGB_COLOUR>(9, BLACK));
    EXPECT_EQ(dirty(image), NONE);
}

TEST(IMAGE_ORIGIN, drawing_coordinates_are_offset_by_the_origin)
{
    IMAGE image;
    // The origin is set before create, so the clip built by create starts at 10,20 rather than
    // 0,0.
    image.origin_x = 10;
    image.origin_y = 20;
    image.create(3, 3);
    EXPECT_EQ(clip(image), (RECT{10, 12, 20, 22}));
    for (int i = 0; i < image.stride * 3; i++)
        image.pixels[i] = BLACK;
    reset_dirty(image);
    // In image coordinates 11..30 by 21..30, the request is cut by the clip to 11..12 by 21..22,
    // which is buffer pixels (1,1) to (2,2).
    image.fill_rect(11, 21, 30, 30, &WHITE, 0);
    EXPECT_EQ(pixels_of(image),
              (std::vector<ARGB_COLOUR>{BLACK, BLACK, BLACK, BLACK, WHITE, WHITE, BLACK, WHITE, WHITE}));
    EXPECT_EQ(dirty(image), (RECT{11, 12, 21, 22}));
    // The point (0,0) clamps to the origin corner (10,20), and the union with the rectangle marked
    // earlier gives {10,12,20,22}.
    image.mark_dirty(0, 0, 0, 0);
    EXPECT_EQ(dirty(image), (RECT{10, 12, 20, 22}));
}

TEST(BACK_BUFFER_IMAGE, window_zero_has_the_back_buffer)
{
    // Window 0 returns the back_buffer object itself, and windows 1 and 0xFFFF return nullptr.
    IMAGE* image = get_back_buffer(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, static_cast<IMAGE*>(&back_buffer));
    EXPECT_EQ(get_back_buffer(1), nullptr);
    EXPECT_EQ(get_back_buffer(0xFFFF), nullptr);
}

} // namespace
