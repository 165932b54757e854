#include "core/builtin_images.h"
#include <gtest/gtest.h>

namespace
{
const INT_U8* pixel(const INT_U8* array, int x, int y)
{
    const int width = (array[1] << 8) | array[2];
    return array + 5 + (y * width + x) * 4;
}
} // namespace

TEST(BuiltinImages, SourceArraysHaveTheirSizesAndShape)
{
    const struct
    {
        const INT_U8* (*array)();
        int width, height;
    } cases[] = {
        {builtin_logo_array, 80, 75},
        {builtin_application_array, 195, 80},
    };
    for (const auto& c : cases)
    {
        const INT_U8* array = c.array();
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(c.array(), array) << "built once";
        EXPECT_EQ(array[0], 1);
        EXPECT_EQ((array[1] << 8) | array[2], c.width);
        EXPECT_EQ((array[3] << 8) | array[4], c.height);
        // Rounded corners are transparent, the middle of the edges and the
        // centre opaque; the last pixel is inside the array.
        EXPECT_EQ(pixel(array, 0, 0)[3], 0);
        EXPECT_EQ(pixel(array, c.width - 1, c.height - 1)[3], 0);
        EXPECT_EQ(pixel(array, c.width / 2, 2)[3], 255);
        EXPECT_EQ(pixel(array, c.width / 2, c.height / 2)[3], 255);
    }
}
