/*
 * Exercises the splash screen against a window manager whose area 0 receives the splash page.
 * show_splash loads a picture, copying it out of the image cache, and queues a page; the first
 * run_frame applies it, the next arms splash_end_time from the wall clock, and later frames tick
 * until that time has passed or a held button is released, when the end callback runs and its code
 * is returned. A label set beforehand is drawn centred or at given coordinates, and
 * show_splash_layout places several images by flags and margins. The tests drive wall_now,
 * clock_step and mouse_buttons by hand and reset the splash globals in SetUp.
 */
#include "wm_fixture.h"

#include <unistd.h>

#include <cstring>

#include "../graphics/font_fixture.h"
#include "graphics/font.h"
#include "graphics/image_cache.h"
#include "graphics/text.h"
#include "style_images.h"
#include "wm/splash.h"

using namespace wm_test;

namespace
{

// Font slot the label test loads its sans face into.
constexpr INT_S8 SANS = 10;
// Counters and the end code the callbacks below use; SetUp zeroes them for each test.
int end_calls = 0;
ACTION_CODE end_code = 0;
int frame_calls = 0;

// Its return value is what processing the splash page gives back when the splash ends, as 42 in
// the first test.
ACTION_CODE on_end()
{
    end_calls++;
    return end_code;
}

void on_frame()
{
    frame_calls++;
}

// A wider screen than the toolkit tests' default, so a label and a layout fit,
// the fonts of the graphics tests, and tiny PNGs in a temporary folder.
class Splash : public WM_TEST
{
protected:
    // Size of the back buffer made in SetUp.
    static constexpr INT_S16 SW = 200;
    static constexpr INT_S16 SH = 60;

    TEMP_TREE font_tree;
    SEAM_SCOPE seams{font_tree};
    STYLE_IMAGE_FOLDER images;

    // Besides the base setup: a 200 x 60 black back buffer, cleared splash globals, and a manager
    // with an empty first screen image and no transition time.
    void SetUp() override
    {
        WM_TEST::SetUp();
        back_buffer.create(SW, SH);
        ARGB_COLOUR black = 0xFF000000;
        back_buffer.clear(&black, 1);
        end_calls = 0;
        end_code = 0;
        frame_calls = 0;
        splash_label[0] = 0;
        splash_frame_callback = nullptr;
        splash_end_time = 0;
        splash_started = 0;
        make_manager();
        manager->screen_images[0].create(0, 0);
        manager->transition_duration = 0;
    }

    // Drops the copied splash picture and label, then after the base teardown shuts the fonts and
    // clears the base path that start_fonts may have set.
    void TearDown() override
    {
        splash_image.create(0, 0);
        splash_label[0] = 0;
        splash_frame_callback = nullptr;
        WM_TEST::TearDown();
        font_system_shutdown();
        clear_base_path();
    }

    // Links the test sans font into a temporary app/data/fonts under the built-in file name for
    // slot SANS, points the base path at app and starts the font system.
    void start_fonts()
    {
        font_tree.make_folder("app/data/fonts");
        ASSERT_EQ(0, symlink(DEJAVU_SANS, font_tree.sub("app/data/fonts/" +
                                                        std::string(builtin_font_file_name((INT_U8)SANS))).c_str()));
        FOLDER base;
        snprintf(base.path, sizeof base.path, "%s", font_tree.sub("app").c_str());
        set_base_path(&base, "");
        font_system_start();
        ASSERT_EQ(1, font_loaded(SANS));
    }

    // Reads a pixel of the manager's first screen image, row by row through its stride.
    ARGB_COLOUR bg(int px, int py) const
    {
        const IMAGE& image = manager->screen_images[0];
        return image.pixels[py * image.stride + px];
    }
    static ARGB_COLOUR screen(int px, int py) { return back_buffer.pixels[py * back_buffer.stride + px]; }

    // The first frame applies the splash page, the next ones tick.
    ACTION_CODE frame() { return manager->run_frame(0); }
};

TEST_F(Splash, ShowsThePictureCentredAndEndsAfterItsSeconds)
{
    images.write_solid("pic", 4, 2, RED);
    end_code = 42;
    set_splash_callback(on_frame);
    // After the end callback: 3 seconds, entry duration 0, then 250, the transition duration
    // restored when the splash ends, and 0 for no fit.
    show_splash(manager, images.path_text, "pic", on_end, 3, 0, 250, 0);
    ASSERT_NE(nullptr, manager->areas[0].pending.build);
    EXPECT_EQ(ACTION_APPLY_PAGES, frame());
    // Centred on a black background, in the back buffer after the repaint.
    EXPECT_EQ(RED, screen(SW / 2 - 2, SH / 2 - 1));
    EXPECT_EQ(RED, screen(SW / 2 + 1, SH / 2));
    EXPECT_EQ(0xFF000000u, screen(SW / 2 - 3, SH / 2));
    EXPECT_EQ(0xFF000000u, screen(SW / 2 + 2, SH / 2));

    const time_t armed = wall_now;
    EXPECT_EQ(0, frame());   // arms
    // Three seconds after the arming frame's wall time.
    EXPECT_EQ((INT_U32)armed + 3, splash_end_time);
    // Frames up to and including the end second keep going; the frame callback ran four times
    // across the apply, arming and these four frames.
    for (int s = 0; s <= 3; s++)
    {
        wall_now = armed + s;
        EXPECT_EQ(0, frame()) << s;
    }
    EXPECT_EQ(0, end_calls);
    EXPECT_EQ(4, frame_calls);
    wall_now = armed + 4;
    EXPECT_EQ(0u, manager->transition_duration);
    // One second past the end, processing the page runs on_end, returns its 42, restores the 250
    // transition duration and frees the picture.
    EXPECT_EQ(42, manager->areas[0].history[0].process());
    EXPECT_EQ(1, end_calls);
    EXPECT_EQ(250u, manager->transition_duration);
    EXPECT_EQ(0, splash_image.width);
}

TEST_F(Splash, HeldButtonEndsItAtTheNextTick)
{
    images.write_solid("pic", 2, 2, GREEN);
    show_splash(manager, images.path_text, "pic", on_end, 30, 0, 0, 0);
    frame();
    frame();   // arms
    // A held button does not end the splash; letting go does, on the next frame, long before 30
    // seconds.
    mouse_buttons = 1;
    frame();
    EXPECT_EQ(0, end_calls);
    mouse_buttons = 0;
    frame();
    EXPECT_EQ(1, end_calls);
}

TEST_F(Splash, UnreadableImageEndsAtOnceWithoutAPage)
{
    // A truncated file, an empty file and a name with no file each fail to load.
    images.tree.write_file("broken.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0", 18));
    images.tree.write_file("empty.png", "");
    for (const char* name : {"missing", "broken", "empty.png"})
    {
        end_calls = 0;
        // Each failure calls on_end at once, queues no page and keeps no picture.
        show_splash(manager, images.path_text, name, on_end, 3, 100, 0, 1);
        EXPECT_EQ(1, end_calls) << name;
        EXPECT_EQ(nullptr, manager->areas[0].pending.build) << name;
        EXPECT_EQ(0, splash_image.width) << name;
    }
}

TEST_F(Splash, CachedImageIsCopiedAndItsReferenceGivenBack)
{
    images.write_solid("cached", 3, 3, BLUE);
    IMAGE* held = global_image_cache()->get_image_from_path(images.path_text, "cached", 0xFFFF, 0xFFFF, 0);
    ASSERT_NE(nullptr, held);
    // The test holds its own cache reference; show_splash copies the pixels into splash_image and
    // gives its reference back, leaving the count unchanged.
    int references = cache_references(held);
    show_splash(manager, images.path_text, "cached", on_end, 1, 0, 0, 0);
    EXPECT_EQ(references, cache_references(held));
    EXPECT_EQ(3, splash_image.width);
    EXPECT_NE(held->pixels, splash_image.pixels);
    EXPECT_EQ(BLUE, splash_image.pixels[0]);
    global_image_cache()->release(global_image_cache()->entry_of(held));
}

TEST_F(Splash, FitScalesToTheScreenAtTheOrigin)
{
    images.write_solid("pic", 4, 2, GREEN);
    // Fit stretches the 4 x 2 picture to the full 200 x 60 screen, placed at the origin.
    show_splash(manager, images.path_text, "pic", on_end, 3, 0, 0, 1);
    EXPECT_EQ(SW, splash_image.width);
    EXPECT_EQ(SH, splash_image.height);
    frame();
    for (auto [px, py] : {std::pair{0, 0}, {SW - 1, 0}, {0, SH - 1}, {SW - 1, SH - 1}})
        EXPECT_EQ(GREEN, screen(px, py)) << px << "," << py;
}

TEST_F(Splash, EntryDurationFadesTheFirstPageIn)
{
    images.write_solid("pic", 2, 2, GREEN);
    clock_step = 5;   // the fade runs until its duration has passed on the ms clock
    // Entry duration 1 asks for the first page to fade in, so the first frame reports a fade
    // instead of applying pages.
    show_splash(manager, images.path_text, "pic", on_end, 3, 1, 0, 0);
    EXPECT_EQ(1, manager->fade_in_first_page);
    EXPECT_EQ(1u, manager->transition_duration);
    EXPECT_EQ(ACTION_FADE_IN, frame());
}

TEST_F(Splash, LabelKeepsTwentyFourCharactersAndCentres)
{
    start_fonts();
    images.write_solid("pic", 2, 2, RED);
    const char* thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    ARGB_COLOUR white = WHITE;
    // Coordinates -1, -1 ask for centring; the text is cut to 24 characters.
    set_splash_label(-1, -1, thirty, &white, SANS, 6, 12);
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVWX", splash_label);
    INT_S32 w = text_width(drawing_target, (INT_U8)SANS, 6, 12, splash_label, 0xFFFFFFFF, 0);
    ASSERT_GT(w, 24);
    // x centres the measured width, y centres the given height 12: (60 - 12) / 2 = 24.
    EXPECT_EQ((SW - w) / 2, splash_label_x);
    EXPECT_EQ((SH - 12) / 2, splash_label_y);

    show_splash(manager, images.path_text, "pic", on_end, 3, 0, 0, 0);
    frame();
    // The label's ink, faint edges of its small letters included, lies within
    // its measured box and reaches both halves.
    int left = SW, right = -1;
    // Only the white text has green in it, so any green pixel is label ink on the red picture and
    // black ground.
    for (int py = 0; py < SH; py++)
        for (int px = 0; px < SW; px++)
            if (colour_green(screen(px, py)) > 0)
            {
                left = std::min(left, px);
                right = std::max(right, px);
            }
    ASSERT_GE(right, 0);
    EXPECT_GE(left, splash_label_x);
    EXPECT_LE(right, splash_label_x + w);
    EXPECT_LE(std::abs((left - 0) - (SW - 1 - right)), 4);

    // Given coordinates are kept; a null text leaves no label.
    set_splash_label(5, 7, "x", &white, SANS, 6, 12);
    EXPECT_EQ(5, splash_label_x);
    EXPECT_EQ(7, splash_label_y);
    set_splash_label(5, 7, nullptr, &white, SANS, 6, 12);
    EXPECT_STREQ("", splash_label);
}

TEST_F(Splash, LayoutPlacesItemsByFlagsAndMargins)
{
    ARGB_COLOUR base = 0xFF202020;
    manager->screen_images[0].create(SW, SH);
    manager->screen_images[0].clear(&base, 1);
    // Four 4 x 4 items: red at left-top margin 2, green at right-bottom margin 3, blue centred
    // with a white background, and a fourth emptied below.
    SPLASH_ITEM items[4];
    struct
    {
        ARGB_COLOUR colour;
        INT_U8 flags;
        INT_S16 margin;
        INT_U32 background;
    } table[] = {
        {RED, SPLASH_LEFT | SPLASH_TOP, 2, 0},
        {GREEN, SPLASH_RIGHT | SPLASH_BOTTOM, 3, 0},
        {BLUE, 0, 0, 0xFFFFFFFF},
        {RED, SPLASH_LEFT, 0, 0},
    };
    for (int i = 0; i < 4; i++)
    {
        items[i].image.create(4, 4);
        items[i].image.clear(&table[i].colour, 1);
        items[i].flags = table[i].flags;
        items[i].margin = table[i].margin;
        items[i].background = table[i].background;
    }
    items[3].image.create(0, 0);   // skipped
    show_splash_layout(manager, items, 4, nullptr, on_end, 3, 0, 0);
    frame();
    EXPECT_EQ(RED, screen(2, 2));
    EXPECT_EQ(RED, screen(5, 5));
    EXPECT_EQ(base, screen(1, 1));
    EXPECT_EQ(base, screen(6, 6));
    // Green covers x 192..195 and y 52..55; the pixel just past that shows the base.
    int gx = SW - 1 - 4 - 3, gy = SH - 1 - 4 - 3;
    EXPECT_EQ(GREEN, screen(gx, gy));
    EXPECT_EQ(GREEN, screen(gx + 3, gy + 3));
    EXPECT_EQ(base, screen(gx + 4, gy + 4));
    // Blue covers x 98..101 and y 28..31.
    int cx = (SW - 4) / 2, cy = (SH - 4) / 2;
    EXPECT_EQ(BLUE, screen(cx, cy));
    EXPECT_EQ(BLUE, screen(cx + 3, cy + 3));
    EXPECT_EQ(WHITE, screen(cx + 4, cy + 4));   // the background rectangle's far corner
    EXPECT_EQ(base, screen(cx - 1, cy));
    EXPECT_EQ(base, screen(0, SH / 2));          // the empty item drew nothing
}

TEST_F(Splash, SecondSplashLastsItsFullTime)
{
    images.write_solid("pic", 2, 2, RED);
    show_splash(manager, images.path_text, "pic", on_end, 2, 0, 0, 0);
    frame();
    frame();
    frame();
    wall_now += 3;
    frame();
    ASSERT_EQ(1, end_calls);

    show_splash(manager, images.path_text, "pic", on_end, 2, 0, 0, 0);
    // The page is applied directly, so the next frame arms the new splash.
    manager->apply_page(0);
    const time_t armed = wall_now;
    frame();
    // The end time is armed afresh from this frame, not kept from the first splash, so the second
    // lasts its full two seconds.
    EXPECT_EQ((INT_U32)armed + 2, splash_end_time);
    frame();
    wall_now = armed + 2;
    frame();
    EXPECT_EQ(1, end_calls);
    wall_now = armed + 3;
    frame();
    EXPECT_EQ(2, end_calls);
}

}   // namespace
