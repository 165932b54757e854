// The football pitch over image records of a page tool manager built in the
// test: tiles, ball series and marker templates, and the drawn fallbacks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ptm/ptm_app_info.h"
#include "ptm/ptm_resources.h"
#include "wm/pitch_managed.h"
#include "wm_fixture.h"

using namespace wm_test;

namespace
{

// Unlike the drawn grass, whose blue is 68, so a magenta pixel shows that the tile image was used.
constexpr ARGB_COLOUR MAGENTA = 0xFFFF00FF;

class PitchManagedTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        // The 400 x 300 pitch from make() fits in this buffer.
        back_buffer.create(440, 320);
        drawing_target = &back_buffer;
        settings = pitch_default_settings();
        settings.mowing = 0;
        settings.line_colour = 0;   // the image shows only what the tests look at
        settings.goal_depth = 0;
        app = new WM_PTM_APP_INFO();
    }

    void TearDown() override
    {
        delete_app();
        WM_TEST::TearDown();
    }

    void delete_app()
    {
        // Running it twice is harmless: the first call nulls app.
        if (app == nullptr)
            return;
        // The records hold test images, not references of the image cache.
        for (INT_S32 i = 0; i < app->image_count; i++)
            app->images[i]->image = nullptr;
        delete app;
        app = nullptr;
    }

    // An image record of the name over a w x h image of one colour.
    IMAGE* add_image(const char* name, INT_S16 w, INT_S16 h, ARGB_COLOUR c)
    {
        images.emplace_back(new IMAGE());
        IMAGE* image = images.back().get();
        image->create(w, h);
        // A 0 x 0 image has no pixels to clear.
        if (image->pixels != nullptr)
            image->clear(&c, 1);
        EXPECT_TRUE(app->add_image());
        WM_PTM_IMAGE_INFO* record = app->images[app->image_count - 1];
        record->set_name(name);
        record->image = image;
        app->sort_images();
        return image;
    }

    WM_PM_FOOTBALL_PITCH& make(INT_S16 players = 2)
    {
        // init builds the pitch, ball and marker images from the names given to set_names before
        // it.
        pitch.init(0, 0, 399, 299, &settings, 0, players);
        return pitch;
    }

    static ARGB_COLOUR at(const IMAGE& image, INT_S32 px, INT_S32 py)
    {
        return image.pixels[py * image.stride + px];
    }

    PITCH_SETTINGS settings{};
    WM_PTM_APP_INFO* app = nullptr;
    std::vector<std::unique_ptr<IMAGE>> images;
    WM_PM_FOOTBALL_PITCH pitch;
};

}   // namespace

TEST_F(PitchManagedTest, CompleteBallSeriesIsUsed)
{
    add_image("ball1", 20, 10, RED);
    add_image("ball2", 28, 14, GREEN);
    add_image("ball3", 24, 12, BLUE);
    pitch.set_names(nullptr, "ball", 2, 3, nullptr, 0);
    make();
    // All of ball1 to ball3 exist, so the series is used, and ball_size becomes the tallest of
    // heights 10, 14 and 12.
    ASSERT_EQ(pitch.ball_image_count, 3);
    EXPECT_EQ(pitch.ball_frames, 2);
    EXPECT_EQ(pitch.settings.ball_size, 14) << "the tallest of the series";
    EXPECT_EQ(pitch.ball_images[1].height, 14);
    EXPECT_EQ(at(pitch.ball_images[2], 3, 3), BLUE);

    // High up, the last image; its first frame follows the travel.
    pitch.set_ball(550, 350, 0, 0);
    pitch.ball_z = 100;
    pitch.paint();
    EXPECT_EQ(pixel(pitch.ball_x, pitch.ball_y), BLUE);
}

// ball2 is missing, so the whole series gives way to one drawn ball of settings.ball_size, whose
// centre has ball_colour.
TEST_F(PitchManagedTest, OneMissingBallMeansTheDrawnBall)
{
    add_image("ball1", 10, 10, RED);
    add_image("ball3", 12, 12, BLUE);
    pitch.set_names(nullptr, "ball", 1, 3, nullptr, 0);
    make();
    EXPECT_EQ(pitch.ball_image_count, 1);
    EXPECT_EQ(pitch.ball_frames, 1);
    EXPECT_EQ(pitch.ball_images[0].width, pitch.settings.ball_size);
    EXPECT_EQ(at(pitch.ball_images[0], pitch.settings.ball_size / 2, pitch.settings.ball_size / 2),
              settings.ball_colour);

    // No count at all: the drawn ball as well.
    pitch.set_names(nullptr, "ball", 0, -4, nullptr, 0);
    // A negative count stores 0.
    EXPECT_EQ(pitch.tile_ball_count, 0);
    make();
    EXPECT_EQ(pitch.ball_image_count, 1);
    pitch.set_ball(550, 350, 0, 0);
    pitch.paint();
}

// With the app deleted no record can be found, so the grass, ball and marker are all drawn at
// their default sizes.
TEST_F(PitchManagedTest, WithoutPageToolManagerEverythingIsDrawn)
{
    add_image("grass", 8, 8, MAGENTA);
    add_image("ball1", 10, 10, RED);
    add_image("shirt", 16, 16, RED);
    delete_app();
    pitch.set_names("grass", "ball", 1, 1, "shirt", 1);
    make();
    EXPECT_EQ(colour_blue(at(pitch.pitch_image, 2, 2)), 68) << "plain grass";
    EXPECT_EQ(pitch.ball_images[0].width, settings.ball_size);
    EXPECT_EQ(pitch.marker_images[0].width, settings.marker_size);
    EXPECT_EQ(pitch.marker_frames, 1);
}

TEST_F(PitchManagedTest, TileRepeatsOverThePitch)
{
    add_image("grass", 7, 5, MAGENTA);
    add_image("empty", 0, 0, MAGENTA);
    pitch.set_names("grass", nullptr, 0, 0, nullptr, 0);
    make();
    // A 7 x 5 tile: points on a diagonal, including 7, just past a tile edge, and 300, all hit
    // tile pixels.
    for (INT_S32 p : {0, 6, 7, 300})
        EXPECT_EQ(at(pitch.pitch_image, p, p % 299), MAGENTA) << p;
    EXPECT_EQ(at(pitch.pitch_image, 399, 299), MAGENTA) << "the last tile is cut at the edge";

    pitch.set_names("empty", nullptr, 0, 0, nullptr, 0);
    make();
    // A tile without pixels, like a missing name below, falls back to the drawn grass.
    EXPECT_EQ(colour_blue(at(pitch.pitch_image, 2, 2)), 68) << "an empty tile: grass";
    pitch.set_names("missing", nullptr, 0, 0, nullptr, 0);
    make();
    EXPECT_EQ(colour_blue(at(pitch.pitch_image, 2, 2)), 68);
}

TEST_F(PitchManagedTest, MarkerTemplateGivesSizeAndAngleSteps)
{
    // Eight frames of 16 x 16; only the third (90 to 134 degrees) is opaque.
    IMAGE* shirt = add_image("shirt", 128, 16, 0);
    const ARGB_COLOUR red = make_colour(255, 255, 0, 0);
    shirt->fill_rect(32, 0, 47, 15, &red, 0);
    settings.flags = PITCH_VERTICAL;   // the stored angle is the angle itself
    settings.colour_sets[0][PITCH_FILL] = MAGENTA;
    pitch.set_names(nullptr, nullptr, 0, 0, "shirt", 8);
    make(1);
    // marker_size is the frame height 16, with 8 frames across the 128-wide template.
    EXPECT_EQ(pitch.settings.marker_size, 16);
    EXPECT_EQ(pitch.marker_frames, 8);
    EXPECT_EQ(pitch.marker_images[0].width, 128);
    // (40, 8) lies in the third frame, columns 32 to 47.
    const ARGB_COLOUR recoloured = at(pitch.marker_images[0], 40, 8);
    EXPECT_EQ(colour_alpha(recoloured), 255);
    EXPECT_NEAR(colour_red(recoloured), 255, 2) << "red carries the fill colour";
    EXPECT_NEAR(colour_green(recoloured), 0, 2);
    EXPECT_NEAR(colour_blue(recoloured), 255, 2);

    pitch.players[0][0].number = -1;
    const struct
    {
        INT_S32 angle;
        bool shown;
    } table[] = {{0, false}, {44, false}, {45, false}, {90, true}, {134, true}, {135, false}, {359, false}};
    for (const auto& t : table)
    {
        blacken();
        pitch.set_player(0, 0, 500, 300, t.angle, 0, 0);
        pitch.paint();
        const PITCH_PLAYER& p = pitch.players[0][0];
        EXPECT_EQ(pixel(p.x, p.y) == recoloured, t.shown) << t.angle;
    }
}

// Frame counts of 0 and -3 stay 0 after make, yet painting and both icons still work, with icon
// widths 10 and 16 taken from the images.
TEST_F(PitchManagedTest, ZeroFramesCountAsOne)
{
    add_image("ball1", 10, 10, RED);
    add_image("shirt", 16, 16, RED);
    pitch.set_names("grass", "ball", 0, 1, "shirt", -3);
    EXPECT_EQ(pitch.tile_marker_frames, 0);
    make();
    EXPECT_EQ(pitch.ball_frames, 0);
    EXPECT_EQ(pitch.marker_frames, 0);
    pitch.set_player(0, 0, 500, 300, 200, 0, 0);
    pitch.set_ball(550, 350, 0, 0);
    pitch.paint();
    IMAGE icon;
    pitch.make_ball_icon(&icon);
    EXPECT_EQ(icon.width, 10);
    pitch.make_marker_icon(1, &icon, 0);
    EXPECT_EQ(icon.width, 16);
    // Names are replaced, a null one by an empty text.
    pitch.set_names(nullptr, "b", 1, 1, "m", 1);
    EXPECT_STREQ(pitch.tile_name, "");
    EXPECT_STREQ(pitch.ball_name, "b");
}
