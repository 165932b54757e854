// The application record applied to a real window on a private X server: the
// window, the background, the area placement and the logo splash.
#include <gtest/gtest.h>

#include <memory>

#include "../platform/linux/x_test_server.h"
#include "ptm/ptm_area_info.h"
#include "ptm_fixtures.h"
#include "ptm_window_pixel.h"
#include "wm/page_manager.h"
#include "wm/splash.h"

namespace {

class PtmWindowTest : public PtmTest
{
protected:
    void SetUp() override
    {
        PtmTest::SetUp();
        server = std::make_unique<X_TEST_SERVER>("1280x1024x24");
        if (!server->ok())
            GTEST_SKIP() << server->why;
        FOLDER base = folder();
        set_base_path(&base, "ptm_window");
        app->set_name("Page tool window");
        app->background_colour = make_colour(255, 0x20, 0x40, 0x60);
        ASSERT_TRUE(app->add_area());
        app->areas[0].x = 10;
        app->areas[0].y = 20;
        app->areas[0].width = 300;
        app->areas[0].height = 200;
    }
    void TearDown() override
    {
        app.reset();   // the page manager goes with it
        close_window();
        server.reset();
        close_display_connection();
        clear_base_path();
        PtmTest::TearDown();
    }
    // Makes the record a 1024 x 768 window laid out for 800 x 600.
    void open_big_window()
    {
        app->loaded = 1;
        app->width = 1024;
        app->height = 768;
        ASSERT_NE(app->apply(nullptr), nullptr);
        ASSERT_EQ(app->open_window(), 1);
        EXPECT_EQ(get_screen_width(0), 1024);
        app->scale_layout(800, 600, 0);
    }

    std::unique_ptr<X_TEST_SERVER> server;
};

int logo_ends = 0;
void count_logo_end() { ++logo_ends; }

} // namespace

TEST_F(PtmWindowTest, NothingOpensBeforeALoad)
{
    EXPECT_EQ(app->open_window(), 0);
    EXPECT_FALSE(is_window_open(0));
    EXPECT_FALSE(app->toggle_fullscreen());
    app->loaded = 1;
    // Without a window the switch only changes the stored mode.
    EXPECT_TRUE(app->toggle_fullscreen());
    EXPECT_EQ(app->fullscreen, 1);
    EXPECT_TRUE(app->toggle_fullscreen());
    EXPECT_EQ(app->fullscreen, 0);
}

TEST_F(PtmWindowTest, AreasAreCentredAndTheBackgroundFillsTheWindow)
{
    open_big_window();
    app->show_logo(nullptr);   // no logo wanted: the areas are placed at once
    WM_PAGE_MANAGER* manager = app->page_manager;
    EXPECT_EQ(manager->areas[0].get_x(), 10 + 112);
    EXPECT_EQ(manager->areas[0].get_y(), 20 + 84);
    EXPECT_EQ(manager->areas[0].get_width(), 300);
    EXPECT_EQ(manager->areas[0].get_height(), 200);
    EXPECT_EQ(manager->screen_images[0].width, 1024);

    manager->run_frame(1);
    EXPECT_EQ(ptm_window_pixel(1000, 700), 0x204060ul);
    EXPECT_EQ(ptm_window_pixel(5, 5), 0x204060ul);
}

// With a window the switch re-opens it in the other mode and records the mode.
TEST_F(PtmWindowTest, FullscreenSwitchReopensTheWindow)
{
    open_big_window();
    ASSERT_TRUE(app->toggle_fullscreen());
    EXPECT_EQ(app->fullscreen, 1);
    EXPECT_TRUE(is_window_open(0));
    ASSERT_TRUE(app->toggle_fullscreen());
    EXPECT_EQ(app->fullscreen, 0);
    EXPECT_TRUE(is_window_open(0));
}

TEST_F(PtmWindowTest, DesktopSizeScaling)
{
    app->loaded = 1;
    app->areas[0].x = 400;
    app->scale_layout(0xFFFF, 0xFFFF, 1);
    EXPECT_EQ(app->width, 1280);
    EXPECT_EQ(app->height, 1024);
    EXPECT_EQ(app->areas[0].x, 400 * 1280 / 800);
}

// The logo comes from "$appdata" when "$DATA/images" has none, once per run;
// the next request places the areas at once.
TEST_F(PtmWindowTest, LogoShowsOnceFromTheFallbackFolder)
{
    tree.write_file("data/logo", read_whole_file(MARN_TEST_DATA "/drawing/rounded_gradient_box.png"));
    app->show_logo_flag = 1;
    open_big_window();
    logo_ends = 0;
    app->show_logo(count_logo_end);
    // The splash page is waiting; the callback comes at its end.
    EXPECT_NE(app->page_manager->areas[0].pending.build, nullptr);
    EXPECT_EQ(logo_ends, 0);
    EXPECT_EQ(ptm_logo_finished(), 11);
    EXPECT_EQ(logo_ends, 1);
    EXPECT_EQ(app->page_manager->areas[0].get_x(), 122);

    app->show_logo(count_logo_end);
    EXPECT_EQ(logo_ends, 2);
}
