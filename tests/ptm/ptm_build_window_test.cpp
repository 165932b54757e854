// A page built from records in a real window on a private X server: a real
// click (XTEST) on a built button reaches the event callback with the
// button's action identifier.
#include "../wm/window_page_fixture.h"

#include <memory>
#include <vector>

#include "ptm/ptm_app_info.h"
#include "ptm/ptm_area_info.h"
#include "ptm/ptm_object_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_resources.h"
#include "ptm/ptm_stream.h"
#include "ptm_fixtures.h"
#include "ptm_window_pixel.h"
#include "test_support.h"
#include "wm/button.h"

namespace
{

WM_PTM_APP_INFO* built_from = nullptr;
std::vector<PTR_INT_CAST> pointers;
std::vector<PTR_INT_CAST> values;

ACTION_CODE clicked(WM_SCREEN_OBJECT*, void* pointer, PTR_INT_CAST value)
{
    pointers.push_back(reinterpret_cast<PTR_INT_CAST>(pointer));
    values.push_back(value);
    return 0;
}

void build_recorded_page(WM_PAGE_MANAGER*)
{
    EXPECT_TRUE(built_from->build_page(0x51, clicked, -1));
}

class PtmBuildWindow : public WINDOW_PAGE_TEST, protected PTM_RECORDS_STATE
{
protected:
    void SetUp() override
    {
        if (!open_page_window("Records", 200, 120))
            return;
        open_records();
        built_from = app.get();
        pointers.clear();
        values.clear();
    }

    void TearDown() override
    {
        // The fixture owns the page manager; the record only borrows it here.
        if (app != nullptr)
            app->page_manager = nullptr;
        manager.reset();
        close_records();
        built_from = nullptr;
        WINDOW_PAGE_TEST::TearDown();
    }
};

TEST_F(PtmBuildWindow, BuiltPageShowsItsBackgroundAndAClickReachesTheActionId)
{
    ASSERT_TRUE(app->add_area());
    WM_PTM_AREA_INFO& area = app->areas[0];
    ASSERT_TRUE(area.add_page());
    WM_PTM_PAGE_INFO& page = area.pages[0];
    page.id = 0x51;
    ASSERT_TRUE(page.add_object(0x2, 0));
    WM_PTM_OBJECT_INFO& button = page.objects[0];
    button.x = 20;
    button.y = 30;
    button.width = 60;
    button.height = 24;
    button.set_text("Press");
    button.action_id = 1234;
    button.user_value = 9;

    // A 2 x 2 green picture as the page's background, stretched over the area.
    IMAGE picture;
    picture.create(2, 2);
    const ARGB_COLOUR green = 0xFF00FF00;
    picture.clear(&green, 1);
    ASSERT_TRUE(app->add_image());
    app->images[0]->image = &picture;
    page.image = app->images[0];

    manager.reset(new WM_PAGE_MANAGER(1, -1));
    app->page_manager = manager.get();
    PAGE_AREA& shown = manager->areas[0];
    shown.x = 100;
    shown.y = 0;
    shown.width = 100;
    shown.height = 120;
    manager->request_page(0, build_recorded_page, nullptr, nullptr, nullptr, 1, 0x51, nullptr);
    frames(3);
    app->images[0]->image = nullptr;   // not the cache's
    ASSERT_EQ(shown.history[shown.current].id, 0x51u);
    EXPECT_EQ(ptm_window_pixel(105, 110), 0x00FF00u);
    EXPECT_EQ(ptm_window_pixel(195, 5), 0x00FF00u);
    EXPECT_NE(ptm_window_pixel(95, 110), 0x00FF00u);

    press_at(150, 42);
    release();
    ASSERT_TRUE(frames_until([] { return !pointers.empty(); }));
    EXPECT_EQ(pointers, std::vector<PTR_INT_CAST>{1234});
    EXPECT_EQ(values, std::vector<PTR_INT_CAST>{9});
}

}   // namespace
