#include <gtest/gtest.h>

#include <vector>

#include "graphics/image.h"
#include "graphics/image_scale.h"
#include "image_pixels.h"
#include "peak_memory.h"

namespace
{

// A grey level in all four channels, so one number describes the pixel.
ARGB_COLOUR level(INT_U8 v) { return make_colour(v, v, v, v); }

std::vector<ARGB_COLOUR> levels(const std::vector<INT_U8>& values)
{
    std::vector<ARGB_COLOUR> out;
    for (INT_U8 v : values)
        out.push_back(level(v));
    return out;
}

void fill_levels(IMAGE& image, int w, int h, const std::vector<INT_U8>& values)
{
    fill_pixels(image, w, h, levels(values));
}

void reset_dirty(IMAGE& image) { image.dirty_left = image.dirty_right = image.dirty_top = image.dirty_bottom = -1; }

// ---- Resampling -------------------------------------------------------------

TEST(ImageScaleResample, HandComputedPixels)
{
    struct CASE
    {
        const char* what;
        int w, h;
        std::vector<INT_U8> source;
        int to_w, to_h;
        bool smooth;
        std::vector<INT_U8> expected;
    } cases[] = {
        // 16.16 steps: 3 -> 2 is 1.5 a step, pixels 0 and 1.
        {"nearest 3 to 2", 3, 1, {10, 20, 30}, 2, 1, false, {10, 20}},
        {"nearest 2 to 5", 2, 1, {10, 20}, 5, 1, false, {10, 10, 10, 20, 20}},
        // Rows: step 2/3 gives source rows 0, 0, 1.
        {"nearest rows 2 to 3", 1, 2, {10, 20}, 1, 3, false, {10, 10, 20}},
        {"nearest 2x2 to 1x1", 2, 2, {10, 20, 30, 40}, 1, 1, false, {10}},
        // Centres 0, 0.5, 1, 1.5: the half-way pixel truncates at each step
        // (50 then 50 + 100.5 -> 150, not 151); the last keeps source 1 alone.
        {"bilinear 2 to 4", 2, 1, {101, 201}, 4, 1, true, {101, 150, 201, 201}},
        {"bilinear rows 2 to 4", 1, 2, {101, 201}, 1, 4, true, {101, 150, 201, 201}},
        // Target 0: weights 2/3, 1/3 (20.67 -> 20, then 40.67 -> 40); target 1:
        // 0.25, 0.5, 0.25 over sources 1-3 (15, 60, 90).
        {"bilinear 4 to 2", 4, 1, {31, 62, 91, 121}, 2, 1, true, {40, 90}},
        {"bilinear rows 4 to 2", 1, 4, {31, 62, 91, 121}, 1, 2, true, {40, 90}},
        // Both passes: the horizontal one first, then the columns of its result.
        {"bilinear 2x2 to 4x4", 2, 2, {0, 100, 200, 100}, 4, 4, true,
         {0, 50, 100, 100, 100, 100, 100, 100, 200, 150, 100, 100, 200, 150, 100, 100}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        IMAGE image;
        fill_levels(image, c.w, c.h, c.source);
        image.scale((INT_U16)c.to_w, (INT_U16)c.to_h, c.smooth);
        ASSERT_EQ(image.width, c.to_w);
        ASSERT_EQ(image.height, c.to_h);
        EXPECT_EQ(pixels_of(image), levels(c.expected));
    }
}

TEST(ImageScaleResample, ChannelsAreFilteredApart)
{
    IMAGE image;
    image.create(2, 1);
    image.pixels[0] = make_colour(0, 200, 0, 100);
    image.pixels[1] = make_colour(255, 0, 200, 101);
    image.scale(4, 1, true);
    EXPECT_EQ(image.pixels[1], make_colour(127, 100, 100, 100));
}

TEST(ImageScaleResample, LineWeightsFollowTheFilterWindow)
{
    C2PassScale<CBilinearFilter> scaler;
    SCALE_LINE_WEIGHTS weights;
    // Shrinking 4 -> 2: window 2 * ceil(2) + 2, target 0 over sources 0-2.
    ASSERT_TRUE(scaler.compute_line_weights(&weights, 2, 4, 0.5));
    EXPECT_EQ(weights.window_size, 6);
    EXPECT_EQ(weights.contributions[0].left, 0);
    EXPECT_EQ(weights.contributions[0].right, 2);
    EXPECT_DOUBLE_EQ(weights.contributions[0].weights[0], 0.5 / 0.75);
    EXPECT_DOUBLE_EQ(weights.contributions[0].weights[1], 0.25 / 0.75);
    EXPECT_DOUBLE_EQ(weights.contributions[0].weights[2], 0.0);
    C2PassScale<CBilinearFilter>::free_line_weights(&weights);
    // Enlarging 2 -> 4: window 4, the last target capped at source 1.
    ASSERT_TRUE(scaler.compute_line_weights(&weights, 4, 2, 2.0));
    EXPECT_EQ(weights.window_size, 4);
    EXPECT_EQ(weights.contributions[3].left, 0);
    EXPECT_EQ(weights.contributions[3].right, 1);
    EXPECT_DOUBLE_EQ(weights.contributions[3].weights[1], 1.0);
    C2PassScale<CBilinearFilter>::free_line_weights(&weights);
}

bool cancel_at_half(INT_U8 percent) { return percent < 50; }
std::vector<int> reported;
bool record_progress(INT_U8 percent)
{
    reported.push_back(percent);
    return true;
}

// With a callback the columns are filtered one at a time, without one a row at
// a time; both orders must give the same pixels.
TEST(ImageScaleResample, ColumnAndRowOrderAgree)
{
    std::vector<ARGB_COLOUR> source(7 * 5);
    for (size_t i = 0; i < source.size(); i++)
        source[i] = (ARGB_COLOUR)(i * 2654435761u);
    for (auto size : {std::pair<INT_U32, INT_U32>{3, 9}, {11, 2}, {7, 5}})
    {
        SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
        std::vector<ARGB_COLOUR> by_rows(size.first * size.second, 1), by_columns(size.first * size.second, 2);
        C2PassScale<CBilinearFilter> plain;
        ASSERT_NE(plain.scale(source.data(), 7, 7, 5, by_rows.data(), size.first, size.first, size.second), nullptr);
        reported.clear();
        C2PassScale<CBilinearFilter> reporting(record_progress);
        ASSERT_NE(reporting.scale(source.data(), 7, 7, 5, by_columns.data(), size.first, size.first, size.second),
                  nullptr);
        EXPECT_EQ(by_rows, by_columns);
        // One report per source row (0 up to 50) and one per target column (50 up to 100).
        ASSERT_EQ(reported.size(), 5 + size.first);
        EXPECT_EQ(reported.front(), 0);
        EXPECT_EQ(reported[5], 50);
        EXPECT_LT(reported.back(), 100);
    }
}

TEST(ImageScaleResample, CallbackCancelsTheScaler)
{
    std::vector<ARGB_COLOUR> source(4 * 4, level(9));
    std::vector<ARGB_COLOUR> target(8 * 8, 0);
    C2PassScale<CBilinearFilter> scaler(cancel_at_half);
    EXPECT_EQ(scaler.scale(source.data(), 4, 4, 4, target.data(), 8, 8, 8), nullptr);
    EXPECT_TRUE(scaler.cancelled);
    C2PassScale<CBilinearFilter> plain;
    EXPECT_EQ(plain.scale(source.data(), 4, 4, 4, target.data(), 8, 8, 8), target.data());
    EXPECT_FALSE(plain.cancelled);
    EXPECT_EQ(target[63], level(9));
}

// ---- Sizes ------------------------------------------------------------------

TEST(ImageScaleSize, RequestedSizes)
{
    struct CASE
    {
        const char* what;
        bool keep_aspect;
        INT_U16 max_width, max_height;
        INT_U16 to_w, to_h;
        int width, height;
    } cases[] = {
        {"plain", false, 0, 0, 50, 30, 50, 30},
        {"0xFFFF keeps the width", false, 0, 0, 0xFFFF, 30, 200, 30},
        {"0xFFFF keeps the height", false, 0, 0, 70, 0xFFFF, 70, 100},
        {"maxima cap a plain request", false, 60, 20, 100, 100, 60, 20},
        {"negative width leaves it", false, 0, 0, 0x8000, 10, 200, 100},
        {"aspect: height follows", true, 0, 0, 100, 100, 100, 50},
        {"aspect: width follows", true, 0, 0, 300, 50, 100, 50},
        {"aspect: width 0xFFFF", true, 0, 0, 0xFFFF, 50, 100, 50},
        {"aspect: height 0xFFFF", true, 0, 0, 50, 0xFFFF, 50, 25},
        {"aspect: both 0xFFFF", true, 0, 0, 0xFFFF, 0xFFFF, 200, 100},
        // 100 x 50 breaks the maximum height; the retry ends at 80 x 40.
        {"aspect: max height", true, 0, 40, 100, 0xFFFF, 80, 40},
        // 80 x 40 breaks the maximum width with an exact ratio, which would
        // retry with the same sizes for ever; the width leads instead.
        {"aspect: max width, exact ratio", true, 50, 0, 0xFFFF, 40, 50, 25},
        {"aspect: both maxima", true, 30, 40, 0xFFFF, 90, 30, 15},
        // 200 * 20000 / 100 does not fit a size: left alone, not wrapped.
        {"aspect: following side too large", true, 0, 0, 0xFFFF, 20000, 200, 100},
        {"aspect: max width, a ratio of ninths", true, 70, 0, 0xFFFF, 45, 70, 35},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        IMAGE image;
        image.create(200, 100);
        image.keep_aspect = c.keep_aspect;
        image.max_width = c.max_width;
        image.max_height = c.max_height;
        image.scale(c.to_w, c.to_h, false);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // The limits survive the re-creation.
        EXPECT_EQ(image.max_width, c.max_width);
        EXPECT_EQ(image.max_height, c.max_height);
    }
}

TEST(ImageScaleSize, SameSizeKeepsPixelsAndMarksAllDirty)
{
    IMAGE image;
    fill_levels(image, 3, 2, {1, 2, 3, 4, 5, 6});
    const ARGB_COLOUR* block = image.pixels;
    for (auto size : {std::pair<INT_U16, INT_U16>{3, 2}, {0xFFFF, 0xFFFF}})
    {
        reset_dirty(image);
        image.scale(size.first, size.second, true);
        EXPECT_EQ(image.pixels, block);
        EXPECT_EQ(pixels_of(image), levels({1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(image.dirty_left, 0);
        EXPECT_EQ(image.dirty_top, 0);
        EXPECT_EQ(image.dirty_right, 2);
        EXPECT_EQ(image.dirty_bottom, 1);
    }
}

TEST(ImageScaleSize, ZeroLockedAndEmptyImages)
{
    IMAGE image;
    fill_levels(image, 2, 2, {1, 2, 3, 4});
    image.scale(0, 5, true);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    IMAGE aspect;
    fill_levels(aspect, 2, 2, {1, 2, 3, 4});
    aspect.keep_aspect = 1;
    aspect.scale(0, 5, false);
    EXPECT_EQ(aspect.pixels, nullptr);

    IMAGE locked;
    fill_levels(locked, 2, 2, {1, 2, 3, 4});
    locked.locked = 1;
    locked.scale(4, 4, false);
    EXPECT_EQ(locked.width, 2);
    EXPECT_EQ(pixels_of(locked), levels({1, 2, 3, 4}));

    // An empty image has no ratio to keep and nothing to resample.
    IMAGE empty;
    empty.keep_aspect = 1;
    empty.scale(10, 10, true);
    EXPECT_EQ(empty.pixels, nullptr);
    IMAGE plain_empty;
    plain_empty.scale(3, 2, false);
    EXPECT_EQ(plain_empty.width, 3);
    EXPECT_EQ(pixels_of(plain_empty), std::vector<ARGB_COLOUR>(6, 0));
}

// Each side fits the image fields, the area or the stride create rounds the
// width up to does not: such a request (from a skin or style set) leaves the
// image alone instead of allocating gigabytes or ending the program with error
// 0x20. Run in a child, where either would show.
TEST(ImageScaleSize, SizesTheDecodersRefuseLeaveTheImageAlone)
{
    struct CASE
    {
        const char* what;
        int w, h;
        INT_U8 keep_aspect;
        INT_U16 to_w, to_h;
    } cases[] = {
        {"30000 x 30000", 2, 2, 0, 30000, 30000},
        {"one pixel row over the limit", 2, 2, 0, 8192, 8193},
        {"a following side", 100, 100, 1, 30000, 0xFFFF},
        {"smooth, given sides", 3, 1, 0, 20000, 20000},
        // An odd width is rounded up to an even stride: 32768 fits no size field.
        {"width 32767", 2, 2, 0, 32767, 1},
        {"width 32767, a tall image", 2, 2, 0, 32767, 100},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PEAK_RUN run = run_measuring_peak([&] {
            IMAGE image;
            fill_levels(image, c.w, c.h, std::vector<INT_U8>((size_t)(c.w * c.h), 77));
            image.keep_aspect = c.keep_aspect;
            image.scale(c.to_w, c.to_h, c.w == 3);
            return image.width == c.w && image.height == c.h &&
                   pixels_of(image) == std::vector<ARGB_COLOUR>((size_t)(c.w * c.h), level(77));
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.result);
        EXPECT_LT(run.growth_bytes, SMALL_GROWTH_BYTES);
    }
}

} // namespace
