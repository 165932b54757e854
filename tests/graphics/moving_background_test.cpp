#include <gtest/gtest.h>

#include <string>

#include "core/data_file.h"
#include "core/folder.h"
#include "core/seams.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"
#include "graphics/moving_background.h"
#include "platform/linux/file_system.h"
#include "test_support.h"

namespace
{

INT_U32 fake_now = 0;
INT_U32 fake_clock() { return fake_now; }

class MovingBackground : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_clock = marn_seams.ms_clock;
        marn_seams.ms_clock = fake_clock;
        fake_now = 0;
    }
    void TearDown() override { marn_seams.ms_clock = saved_clock; }

    // A background without image whose view can move DX x DY.
    void set_up(MOVING_BACKGROUND* background, INT_U32 period, int dx, int dy)
    {
        background->init(0, 0, nullptr, "", "", 320, 240, period, (INT_S16)(320 + dx), (INT_S16)(240 + dy));
    }
    void expect_offsets(const MOVING_BACKGROUND& background, int x, int y)
    {
        EXPECT_EQ(background.offset_x, x);
        EXPECT_EQ(background.offset_y, y);
    }

    INT_U32 (*saved_clock)() = nullptr;
};

TEST_F(MovingBackground, TriangleWavesOverOnePeriod)
{
    struct CASE
    {
        INT_U32 t;
        int x, y;
    } cases[] = {
        {0, 0, 120},   {250, 160, 240}, {500, 320, 120}, {750, 160, 0},
        {1000, 0, 120}, {125, 80, 180}, {875, 80, 60},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.t);
        MOVING_BACKGROUND background;
        set_up(&background, 1000, 320, 240);
        fake_now = 5000;
        background.restart();
        fake_now = 5000 + c.t;
        background.step();
        expect_offsets(background, c.x, c.y);
        EXPECT_EQ(background.start, 5000u);
    }
}

TEST_F(MovingBackground, CyclesRestartWhenAPeriodPassedOrTheClockWentBack)
{
    MOVING_BACKGROUND background;
    set_up(&background, 1000, 320, 240);
    fake_now = 100;
    background.restart();
    fake_now = 350;
    EXPECT_TRUE(background.step());
    expect_offsets(background, 160, 240);
    EXPECT_FALSE(background.step()) << "same millisecond";

    fake_now = 100 + 1001 + 250;   // more than a period later: a new cycle now
    EXPECT_TRUE(background.step());
    EXPECT_EQ(background.start, fake_now);
    expect_offsets(background, 0, 120);

    fake_now -= 10;   // the clock went back
    background.step();
    EXPECT_EQ(background.start, fake_now);
    expect_offsets(background, 0, 120);
}

TEST_F(MovingBackground, DegeneratePeriodsAndSizes)
{
    // Period 0: no motion, nothing changes.
    MOVING_BACKGROUND still;
    set_up(&still, 0, 320, 240);
    fake_now = 777;
    EXPECT_FALSE(still.step());
    expect_offsets(still, 0, 120);
    EXPECT_EQ(still.start, 0u);

    // Period 1 has no half period to divide by: the view stays at its start.
    MOVING_BACKGROUND quick;
    set_up(&quick, 1, 320, 240);
    for (INT_U32 t : {0u, 1u, 2u, 3u, 1000u})
    {
        fake_now = t;
        quick.step();
        expect_offsets(quick, 0, 120);
    }

    // An image smaller than the view gives it no room to move.
    MOVING_BACKGROUND small;
    small.init(0, 0, nullptr, "", "", 320, 240, 1000, 100, 100);
    expect_offsets(small, 0, 0);
    fake_now = 250;
    small.step();
    expect_offsets(small, 0, 0);
}

TEST_F(MovingBackground, LongPeriodsAndAWrappingClockStayExact)
{
    // DX x t would overflow 32 bits half way through this period.
    MOVING_BACKGROUND slow;
    slow.init(0, 0, nullptr, "", "", 100, 100, 4000000000u, 32767, 32767);
    fake_now = 0;
    slow.restart();
    fake_now = 2000000000u;   // the end of the first half
    slow.step();
    expect_offsets(slow, 32667, 2 * 32667 - (32667 / 2 + 32667));
    fake_now = 1000000000u;   // a quarter: half way across, at the bottom edge
    slow.step();
    expect_offsets(slow, 16333, 32667 / 2 + 16333);

    // A cycle that began just before the clock wraps is not cut short because
    // its end lies beyond 32 bits.
    MOVING_BACKGROUND late;
    set_up(&late, 1000, 320, 240);
    fake_now = 0xFFFFFF00u;
    late.restart();
    fake_now = 0xFFFFFF00u + 250;
    late.step();
    EXPECT_EQ(late.start, 0xFFFFFF00u);
    expect_offsets(late, 160, 240);
}

class MovingBackgroundImage : public MovingBackground
{
protected:
    void SetUp() override
    {
        MovingBackground::SetUp();
        ASSERT_TRUE(folder_set_if_directory(&folder, tree.path().c_str()));
        folder.get_path_text(text);
        IMAGE image;
        image.create(8, 6);
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 8; x++)
                image.pixels[y * image.stride + x] = make_colour(255, (INT_U8)x, (INT_U8)y, 0);
        DATA_FILE* file = open_data_file(folder, "sky.png", 1, 0, false);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(image.save_png(file));
        ASSERT_TRUE(close_data_file(&file));
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    FOLDER folder;
    char text[FOLDER_PATH_SIZE] = {};
};

TEST_F(MovingBackgroundImage, CachedImageIsTwiceTheViewAndGoesBackToTheCache)
{
    IMAGE_CACHE cache;
    MOVING_BACKGROUND background;
    IMAGE* image = background.init(3, 4, &cache, text, "sky", 4, 3, 1000, -1, -1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(background.image, image);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 6);
    EXPECT_EQ(background.image_width, 8);
    expect_offsets(background, 0, 1);
    IMAGE_CACHE_ENTRY* entry = cache.entry_of(image);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->references, 1);

    background.draw();   // no window: nothing to draw into, nothing happens
    background.destroy();
    EXPECT_EQ(entry->references, 0);
    background.destroy();   // a second destroy does not release again
    EXPECT_EQ(entry->references, 0);

    MOVING_BACKGROUND missing;
    EXPECT_EQ(missing.init(0, 0, &cache, text, "nothing", 4, 3, 1000, -1, -1), nullptr);
    fake_now = 300;
    missing.step();
    missing.draw();
    missing.destroy();
}

TEST_F(MovingBackgroundImage, OwnedImageIsLoadedAndDeleted)
{
    MOVING_BACKGROUND background;
    ASSERT_TRUE(background.init_owned(0, 0, folder, "sky", 4, 3, 1000, -1));
    ASSERT_NE(background.image, nullptr);
    EXPECT_EQ(background.cache, nullptr);
    EXPECT_EQ(background.image->width, 8);
    EXPECT_EQ(background.image->height, 6);
    expect_offsets(background, 0, 1);
    background.destroy();
    background.destroy();

    MOVING_BACKGROUND missing;
    EXPECT_FALSE(missing.init_owned(0, 0, folder, "nothing", 4, 3, 1000, 20));
    EXPECT_EQ(missing.image_width, 20);
    missing.destroy();
}

// Re-initialising gives back the image of the earlier init, cached or owned
// (an owned one leaked before: the sanitizer run sees that).
TEST_F(MovingBackgroundImage, ReinitialisingGivesBackTheEarlierImage)
{
    IMAGE_CACHE cache;
    MOVING_BACKGROUND background;
    IMAGE* first = background.init(0, 0, &cache, text, "sky", 4, 3, 1000, -1, -1);
    ASSERT_NE(first, nullptr);
    IMAGE_CACHE_ENTRY* first_entry = cache.entry_of(first);
    ASSERT_NE(first_entry, nullptr);

    IMAGE* second = background.init(0, 0, &cache, text, "sky", 8, 6, 1000, -1, -1);
    ASSERT_NE(second, nullptr);
    IMAGE_CACHE_ENTRY* second_entry = cache.entry_of(second);
    ASSERT_NE(second_entry, first_entry);
    EXPECT_EQ(first_entry->references, 0);
    EXPECT_EQ(second_entry->references, 1);

    // Cached, then owned, then owned again, then cached.
    ASSERT_TRUE(background.init_owned(0, 0, folder, "sky", 4, 3, 1000, -1));
    EXPECT_EQ(second_entry->references, 0);
    EXPECT_EQ(background.cache, nullptr);
    ASSERT_TRUE(background.init_owned(0, 0, folder, "sky", 4, 3, 1000, -1));
    IMAGE* third = background.init(0, 0, &cache, text, "sky", 4, 3, 1000, -1, -1);
    EXPECT_EQ(third, first);
    EXPECT_EQ(first_entry->references, 1);
    background.destroy();
    EXPECT_EQ(first_entry->references, 0);
}

}   // namespace
