// The application record: defaults, the named-array family, lookups, applying
// the settings to the toolkit and rescaling the layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "child_run.h"
#include "core/seams.h"
#include "ptm/ptm_area_info.h"
#include "ptm/ptm_dialog_info.h"
#include "ptm/ptm_object_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_resources.h"
#include "ptm_fixtures.h"
#include "wm/list_box.h"
#include "wm/menu.h"
#include "wm/page_manager.h"
#include "wm/screen_object.h"

namespace {

class PtmRecordsTest : public PtmTest
{
};

ARGB_COLOUR rgb(INT_U32 value)
{
    return make_colour(255, static_cast<INT_U8>(value >> 16), static_cast<INT_U8>(value >> 8),
                       static_cast<INT_U8>(value));
}

// One row per named array: how to add, remove, count and name its records.
struct ARRAY_KIND
{
    const char* kind;
    std::function<bool(WM_PTM_APP_INFO&)> add;
    std::function<bool(WM_PTM_APP_INFO&, INT_S32)> remove;
    std::function<INT_S32(WM_PTM_APP_INFO&)> count;
    std::function<const char*(WM_PTM_APP_INFO&, INT_S32)> name;
};

std::vector<ARRAY_KIND> array_kinds()
{
    return {
        {"Area", [](WM_PTM_APP_INFO& a) { return a.add_area(); },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return a.remove_area(i); },
         [](WM_PTM_APP_INFO& a) { return a.area_count; },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return (const char*)a.areas[i].name; }},
        {"Style Set", [](WM_PTM_APP_INFO& a) { return a.add_style_set(); },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return a.remove_style_set(i); },
         [](WM_PTM_APP_INFO& a) { return a.style_set_count; },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return (const char*)a.style_sets[i]->name; }},
        {"Font", [](WM_PTM_APP_INFO& a) { return a.add_font(); },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return a.remove_font(i); },
         [](WM_PTM_APP_INFO& a) { return a.font_count; },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return (const char*)a.fonts[i]->name; }},
        {"Colour", [](WM_PTM_APP_INFO& a) { return a.add_colour(); },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return a.remove_colour(i); },
         [](WM_PTM_APP_INFO& a) { return a.colour_count; },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return (const char*)a.colours[i]->name; }},
        {"Image", [](WM_PTM_APP_INFO& a) { return a.add_image(); },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return a.remove_image(i); },
         [](WM_PTM_APP_INFO& a) { return a.image_count; },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return (const char*)a.images[i]->name; }},
        {"Constant", [](WM_PTM_APP_INFO& a) { return a.add_constant(); },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return a.remove_constant(i); },
         [](WM_PTM_APP_INFO& a) { return a.constant_count; },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return (const char*)a.constants[i]->name; }},
        {"Dialog", [](WM_PTM_APP_INFO& a) { return a.add_dialog(); },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return a.remove_dialog(i); },
         [](WM_PTM_APP_INFO& a) { return a.dialog_count; },
         [](WM_PTM_APP_INFO& a, INT_S32 i) { return (const char*)a.dialogs[i]->name; }},
    };
}

} // namespace

// Constructing the fixture's record registers it as both ptm_singleton and ptm_record_app and
// fills in the defaults read here. A fresh record has no name, an 800 by 600 size and loaded at 0.
TEST_F(PtmRecordsTest, ConstructionSetsTheDefaults)
{
    EXPECT_EQ(app.get(), ptm_singleton);
    EXPECT_EQ(app.get(), ptm_record_app);
    EXPECT_EQ(app->name, nullptr);
    EXPECT_EQ(app->width, 800);
    EXPECT_EQ(app->height, 600);
    EXPECT_EQ(app->background_colour, rgb(0xC0C0C0));
    EXPECT_EQ(app->frame_colour_1, rgb(0x808080));
    EXPECT_EQ(app->frame_colour_4, rgb(0xFFFF00));
    EXPECT_EQ(app->transition_time, 700u);
    EXPECT_EQ(app->default_app_value, 10u);
    EXPECT_EQ(app->setting_word, 200);
    EXPECT_EQ(app->menu_effects.flags, default_menu_effects.flags);
    EXPECT_EQ(app->list_effects.display_delay, default_list_effects.display_delay);
    EXPECT_EQ(app->dialog_effects.dragging_alpha, default_dialog_effects.dragging_alpha);
    EXPECT_EQ(app->button_style.bg_colour, rgb(0xFFD000));
    EXPECT_EQ(app->button_style.ssf, 267u);
    EXPECT_EQ(app->button_style.shading_flags, 15);
    EXPECT_EQ(app->dialog_style_1.fg_colour, rgb(0x0000FF));
    EXPECT_EQ(app->dialog_style_2.bg_colour, rgb(0xFF0000));
    EXPECT_EQ(app->dialog_style_3.highlight_colour, rgb(0xFF0000));
    EXPECT_EQ(app->dialog_style_3.ssf, 1u);
    EXPECT_EQ(app->grey_behind_dialogs, 1);
    EXPECT_EQ(app->darken_behind_dialogs, 0);
    EXPECT_EQ(app->loaded, 0);

    // Setting the same text again must keep the stored pointer rather than allocate a new copy,
    // and a null name clears the stored one back to nullptr.
    app->set_name("Name");
    const char* kept = app->name;
    app->set_name("Name");
    EXPECT_EQ(app->name, kept);
    app->set_name(nullptr);
    EXPECT_EQ(app->name, nullptr);
}

// Each named array numbers a new record from the count at the time it is added. Removing index 1
// from "X 1", "X 2", "X 3" shifts "X 3" down to index 1 without renaming it. Indexes 5 and -1 are
// refused.
TEST_F(PtmRecordsTest, NamedArraysAddNameAndRemove)
{
    for (const ARRAY_KIND& kind : array_kinds()) {
        SCOPED_TRACE(kind.kind);
        ASSERT_TRUE(kind.add(*app));
        EXPECT_STREQ(kind.name(*app, 0), (std::string(kind.kind) + " 1").c_str());
        EXPECT_TRUE(kind.remove(*app, 0));
        EXPECT_EQ(kind.count(*app), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(kind.add(*app));
        EXPECT_STREQ(kind.name(*app, 2), (std::string(kind.kind) + " 3").c_str());
        EXPECT_FALSE(kind.remove(*app, 5));
        EXPECT_FALSE(kind.remove(*app, -1));
        EXPECT_TRUE(kind.remove(*app, 1));
        ASSERT_EQ(kind.count(*app), 2);
        EXPECT_STREQ(kind.name(*app, 1), (std::string(kind.kind) + " 3").c_str());
    }
    // Areas keep their pages when the array is rebuilt around them.
    ASSERT_TRUE(app->areas[1].add_page());
    // The page id is taken before area 0 is removed, so the check below can prove that the
    // surviving area kept its page array.
    const INT_U32 id = app->areas[1].pages[0].id;
    ASSERT_TRUE(app->remove_area(0));
    ASSERT_EQ(app->areas[0].page_count, 1);
    EXPECT_EQ(app->areas[0].pages[0].id, id);
    // The sum is over four of the arrays; clear is expected to empty each of them.
    app->clear();
    EXPECT_EQ(app->area_count + app->style_set_count + app->image_count + app->dialog_count, 0);
}

// Each new page is named "Page N" after its position and gets an id of its own. set_page_count(1)
// cuts the array down, so index 1 is then out of range. Removing the last page frees the array to
// nullptr.
TEST_F(PtmRecordsTest, AreaPagesAndDialogObjects)
{
    WM_PTM_AREA_INFO area;
    ASSERT_TRUE(area.add_page());
    ASSERT_TRUE(area.add_page());
    ASSERT_TRUE(area.add_page());
    EXPECT_STREQ(area.pages[2].name, "Page 3");
    EXPECT_NE(area.pages[2].id, area.pages[1].id);
    EXPECT_NE(area.pages[1].id, area.pages[0].id);
    EXPECT_FALSE(area.remove_page(3));
    area.set_page_count(1);
    EXPECT_FALSE(area.remove_page(1));
    EXPECT_TRUE(area.remove_page(0));
    EXPECT_EQ(area.page_count, 0);
    EXPECT_EQ(area.pages, nullptr);

    WM_PTM_DIALOG_INFO dialog;
    ASSERT_TRUE(dialog.add_object(2));
    dialog.objects[0].set_text("kept");
    // The 64-bit type flags are stored whole. Growing the object array keeps the first object's
    // text, and the new object is named after the new count, "Object 2".
    ASSERT_TRUE(dialog.add_object(0x100000008ull));
    EXPECT_STREQ(dialog.objects[0].text, "kept");
    EXPECT_STREQ(dialog.objects[1].name.text, "Object 2");
    EXPECT_EQ(dialog.objects[1].type_flags, 0x100000008ull);
    EXPECT_TRUE(dialog.remove_object(0));
    // Removing index 0 moves the second object down, so a dialog with one object left refuses
    // index 1.
    EXPECT_EQ(dialog.objects[0].type_flags, 0x100000008ull);
    EXPECT_FALSE(dialog.remove_object(1));

    // Without a title the dialog reads back with none; x 0xFFFF stays.
    MEMORY_DEVICE device;
    ASSERT_TRUE(dialog.put_to_data_device(&device));
    // The writer leaves the position at the end of what it wrote, so the device is rewound before
    // the same bytes are read back into a fresh record.
    device.position = 0;
    WM_PTM_DIALOG_INFO back;
    ASSERT_TRUE(back.get_from_data_device(&device));
    EXPECT_EQ(back.title, nullptr);
    EXPECT_EQ(back.x, 0xFFFF);
    EXPECT_EQ(back.object_count, 1);
}

// Removing, replacing or freeing an image or style set leaves no page or
// object pointing at it.
TEST_F(PtmRecordsTest, RemovedImagesAndStyleSetsAreUnreferenced)
{
    // Each STEP is one way of dropping images and style sets, run against the same set of
    // references.
    struct STEP
    {
        const char* what;
        std::function<void(WM_PTM_APP_INFO&)> drop;
    };
    // The "set count" step grows each array from one record to two. Even so, the test expects the
    // references to the old records to be cleared.
    const STEP steps[] = {
        {"remove", [](WM_PTM_APP_INFO& a) { a.remove_image(0), a.remove_style_set(0); }},
        {"set count", [](WM_PTM_APP_INFO& a) { a.set_image_count(2), a.set_style_set_count(2); }},
        {"free", [](WM_PTM_APP_INFO& a) { a.free_images(), a.free_style_sets(); }},
    };
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step starts from an empty record so that its references point only at records made
        // in this pass.
        app->clear();
        ASSERT_TRUE(app->add_image());
        ASSERT_TRUE(app->add_style_set());
        ASSERT_TRUE(app->add_area());
        ASSERT_TRUE(app->areas[0].add_page());
        // The page reference stays usable across the drop, since each step changes only the image
        // and style set arrays and never the area or page arrays.
        WM_PTM_PAGE_INFO& page = app->areas[0].pages[0];
        page.image = app->images[0];
        ASSERT_TRUE(page.add_object(8, 0));
        // References are set on a child record, a page and a dialog object, so the drop must reach
        // nested objects and dialogs as well as the top level.
        ASSERT_TRUE(page.objects[0].add_child(8, 0));
        WM_PTM_OBJECT_INFO& child = page.objects[0].children[0];
        child.image = app->images[0];
        child.shared_style = app->style_sets[0];
        child.grid_style = app->style_sets[0];
        ASSERT_TRUE(app->add_dialog());
        ASSERT_TRUE(app->dialogs[0]->add_object(8));
        app->dialogs[0]->objects[0].image = app->images[0];

        step.drop(*app);
        EXPECT_EQ(page.image, nullptr);
        EXPECT_EQ(child.image, nullptr);
        EXPECT_EQ(child.shared_style, nullptr);
        EXPECT_EQ(child.grid_style, nullptr);
        EXPECT_EQ(app->dialogs[0]->objects[0].image, nullptr);
    }
}

TEST_F(PtmRecordsTest, FindsNeedSortedArrays)
{
    // Four colours are added, with "blue" twice. After sorting, the order is blue, blue, green,
    // red.
    for (const char* name : {"red", "blue", "green", "blue"}) {
        ASSERT_TRUE(app->add_colour());
        app->colours[app->colour_count - 1]->set_name(name);
    }
    // The index starts at 7 so the test can see that each lookup overwrites it.
    INT_S32 index = 7;
    app->sort_colours();
    WM_PTM_COLOUR_INFO* found = app->find_colour("green", &index);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "green");
    // "green" sits at index 2 in the sorted order.
    EXPECT_EQ(index, 2);
    found = app->find_colour("blue", &index);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "blue");
    // A miss returns nullptr and sets the index to -1.
    EXPECT_EQ(app->find_colour("violet", &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(app->find_colour(nullptr), nullptr);

    ASSERT_TRUE(app->add_style_set());
    app->style_sets[0]->set_name("Panel");
    // A one-record array is already sorted, so it is searched without a sort. The empty image,
    // font and constant arrays give nullptr for any name.
    EXPECT_EQ(app->find_style_set("Panel"), app->style_sets[0]);
    EXPECT_EQ(app->find_image("x"), nullptr);
    EXPECT_EQ(app->find_font("x"), nullptr);
    EXPECT_EQ(app->find_constant("x"), nullptr);
}

TEST_F(PtmRecordsTest, FontCallbacksMeetByRecordName)
{
    for (const char* name : {"Serif", "Mono"}) {
        ASSERT_TRUE(app->add_font());
        app->fonts[app->font_count - 1]->set_name(name);
        app->fonts[app->font_count - 1]->set_file_name((std::string(name) + ".ttf").c_str());
    }
    app->fonts[0]->font_slot = 30;   // Serif
    // The Serif record was given slot 30 and resolves to it. Mono still has the slot it was made
    // with, 255. An unknown name gives -1.
    EXPECT_EQ(WM_PTM_APP_INFO::font_slot_of_name("Serif", app.get()), 30);
    EXPECT_EQ(WM_PTM_APP_INFO::font_slot_of_name("Mono", app.get()), 255);
    EXPECT_EQ(WM_PTM_APP_INFO::font_slot_of_name("Sans", app.get()), -1);
    // The writer's text is what the reader looks up.
    const char* written = WM_PTM_APP_INFO::font_file_of_slot(30, app.get());
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(WM_PTM_APP_INFO::font_slot_of_name(written, app.get()), 30);
    // No record holds slot 31, so no file text is returned.
    EXPECT_EQ(WM_PTM_APP_INFO::font_file_of_slot(31, app.get()), nullptr);
    app->fonts[0]->font_slot = 255;   // not really loaded
}

// Page names and app values are looked up by page id within the given area index.
TEST_F(PtmRecordsTest, PageNamesAndAppValues)
{
    ASSERT_TRUE(app->add_area());
    ASSERT_TRUE(app->areas[0].add_page());
    ASSERT_TRUE(app->areas[0].add_page());
    WM_PTM_PAGE_INFO& second = app->areas[0].pages[1];
    second.app_value = 0;
    app->areas[0].pages[0].app_value = 6;
    const INT_U32 first_id = app->areas[0].pages[0].id;
    EXPECT_STREQ(app->get_page_name(second.id, 0), "Page 2");
    // An unknown id gives no name, and so does an area index the record does not have.
    EXPECT_EQ(app->get_page_name(second.id + 1000, 0), nullptr);
    EXPECT_EQ(app->get_page_name(second.id, 1), nullptr);
    EXPECT_EQ(app->get_page_name(second.id, -1), nullptr);   // no page manager
    EXPECT_EQ(app->get_page_app_value(first_id, 0), 6u);
    // A page app value of 0 falls back to default_app_value, which is 10. So does an id that no
    // page has.
    EXPECT_EQ(app->get_page_app_value(second.id, 0), 10u);
    EXPECT_EQ(app->get_page_app_value(12345, 0), 10u);
}

// apply on a record whose loaded flag is 0 returns nullptr. It makes no page manager and leaves
// the toolkit globals alone.
TEST_F(PtmRecordsTest, ApplyNeedsALoadedRecordThenPushesTheSettings)
{
    const INT_U32 frame_style_before = default_frame_style;
    ASSERT_TRUE(app->add_area());
    EXPECT_EQ(app->apply(nullptr), nullptr);
    EXPECT_EQ(page_manager, nullptr);
    EXPECT_EQ(default_frame_style, frame_style_before);

    // Saved toolkit state, put back at the end.
    const DIALOG_EFFECTS menu = default_menu_effects, list = default_list_effects, dialog = default_dialog_effects;
    const ARGB_COLOUR dark = frame_dark_colour, outline = frame_outline_colour;
    const INT_U8 grey = dialog_shade_greyscale, darken = dialog_shade_darken, live = dialog_live_drag,
                 drag = dialogs_draggable;

    app->loaded = 1;
    app->frame_style = 8;
    app->frame_colour_1 = rgb(0x010203);
    app->frame_colour_4 = rgb(0x040506);
    app->setting_word = 4321;
    app->menu_popup_mode = 3;
    // The four-field effect structs are copied in field order: menu {1,2,3,4} gives flags 1, list
    // {5,6,7,8} gives open_delay 6 (second), and dialog {9,10,11,12} gives dragging_alpha 12
    // (fourth).
    app->menu_effects = {1, 2, 3, 4};
    app->list_effects = {5, 6, 7, 8};
    app->dialog_effects = {9, 10, 11, 12};
    app->fade_pages = 1;
    app->transition_time = 250;
    app->button_style.bg_colour = rgb(0x123456);
    app->dialog_style_2.fg_colour = rgb(0x654321);
    app->darken_behind_dialogs = 1;
    app->dialogs_draggable = 0;
    // With no manager passed in, apply makes one, sized to the record's one area, and stores it as
    // page_manager.
    WM_PAGE_MANAGER* made = app->apply(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, page_manager);
    EXPECT_EQ(made->area_count, 1);
    // fade_pages maps to fade_in_first_page and transition_time to transition_duration.
    EXPECT_EQ(made->fade_in_first_page, 1);
    EXPECT_EQ(made->transition_duration, 250u);
    EXPECT_EQ(default_frame_style, 8u);
    // frame_colour_1 becomes frame_dark_colour and frame_colour_4 becomes frame_outline_colour.
    EXPECT_EQ(frame_dark_colour, rgb(0x010203));
    EXPECT_EQ(frame_outline_colour, rgb(0x040506));
    EXPECT_EQ(ptm_setting_word, 4321);
    EXPECT_EQ(ptm_menu_popup_mode, 3u);
    EXPECT_EQ(default_menu_effects.flags, 1);
    EXPECT_EQ(default_list_effects.open_delay, 6u);
    EXPECT_EQ(default_dialog_effects.dragging_alpha, 12);
    EXPECT_EQ(default_button_style.bg_colour, rgb(0x123456));
    // button_style becomes the default button style and sets the filled flag. dialog_style_2 feeds
    // the dialog title style, and the default dialog_style_3 ssf of 1 reaches the contents style.
    EXPECT_EQ(default_button_style_filled, 1);
    EXPECT_EQ(default_dialog_title_style.fg_colour, rgb(0x654321));
    EXPECT_EQ(default_dialog_contents_style.ssf, 1u);
    EXPECT_EQ(dialog_shade_darken, 1);
    EXPECT_EQ(dialogs_draggable, 0);
    // A second apply keeps the page manager it owns.
    EXPECT_EQ(app->apply(nullptr), made);

    // Without a window the areas are placed at their own positions.
    app->areas[0].x = 30;
    app->areas[0].y = 40;
    app->areas[0].width = 200;
    app->areas[0].height = 100;
    int called = 0;
    // The lambda passed to show_logo captures nothing, so it reaches the local count through this
    // static pointer, which is set just before the call.
    static int* counter;
    counter = &called;
    app->show_logo([]() { ++*counter; });
    EXPECT_EQ(called, 1);   // show_logo_flag is 0: no logo, placed at once
    EXPECT_EQ(made->areas[0].get_x(), 30);
    EXPECT_EQ(made->areas[0].get_y(), 40);
    EXPECT_EQ(made->areas[0].get_width(), 200);

    // Resetting the record also ends the page manager it made. The saved globals are then put back
    // for the next test.
    app.reset();   // deletes the page manager
    EXPECT_EQ(page_manager, nullptr);
    default_menu_effects = menu;
    default_list_effects = list;
    default_dialog_effects = dialog;
    default_frame_style = frame_style_before;
    frame_dark_colour = dark;
    frame_outline_colour = outline;
    dialog_shade_greyscale = grey;
    dialog_shade_darken = darken;
    dialog_live_drag = live;
    dialogs_draggable = drag;
}

// Both scale factors here are 1.28 (1024/800 and 768/600). So x 100 becomes 128, y 50 becomes 64,
// width 200 becomes 256, object x 400 becomes 512 and child y 300 becomes 384.
TEST_F(PtmRecordsTest, ScaleLayoutScalesAreasObjectsAndSize)
{
    // A record whose loaded flag is 0 is left untouched, size included.
    app->scale_layout(1024, 768, 1);   // not loaded: nothing
    EXPECT_EQ(app->width, 800);
    app->loaded = 1;
    ASSERT_TRUE(app->add_area());
    WM_PTM_AREA_INFO& area = app->areas[0];
    area.x = 100;
    area.y = 50;
    area.width = 200;
    area.height = 100;
    ASSERT_TRUE(area.add_page());
    ASSERT_TRUE(area.pages[0].add_object(2, 0));
    WM_PTM_OBJECT_INFO& top = area.pages[0].objects[0];
    top.x = 400;
    top.height = -1;
    ASSERT_TRUE(top.add_child(2, 0));
    top.children[0].y = 300;

    app->scale_layout(1024, 768, 1);
    EXPECT_EQ(area.x, 128);
    EXPECT_EQ(area.y, 64);
    EXPECT_EQ(area.width, 256);
    EXPECT_EQ(area.height, 128);
    EXPECT_EQ(top.x, 512);
    EXPECT_EQ(top.height, -1);   // -1 * 768 / 600 truncates toward zero
    EXPECT_EQ(top.children[0].y, 384);
    EXPECT_EQ(app->width, 1024);
    EXPECT_EQ(app->height, 768);

    // Only the size without the records; a stored size of 0 scales nothing.
    app->scale_layout(512, 384, 0);
    EXPECT_EQ(area.x, 128);
    EXPECT_EQ(app->width, 512);
    // A stored width of 0 gives no ratio to scale by, so only the new size 800 by 600 is taken.
    app->width = 0;
    app->scale_layout(800, 600, 1);
    EXPECT_EQ(area.x, 128);
    EXPECT_EQ(app->width, 800);
    EXPECT_EQ(app->height, 600);
}

namespace {

// The output is flushed at once so that the parent reads the box text before the child process
// ends.
void print_box(const char* title, const char* text)
{
    printf("%s|%s\n", title, text);
    fflush(stdout);
}

} // namespace

// The page tool manager is one per program: a second record is a fatal error,
// shown in its box before the program ends (in a child, so the run goes on).
TEST(PtmSingleton, SecondRecordEndsTheProgram)
{
    // TEMP_TREE and SEAM_SCOPE keep anything the child makes inside the test's tree. The
    // message-box hook sends the fatal text to stdout, where run.output collects it.
    TEMP_TREE tree;
    CHILD_RUN run = run_in_child([&]() {
        SEAM_SCOPE scope(tree);
        marn_seams.message_box = print_box;
        WM_PTM_APP_INFO first;
        WM_PTM_APP_INFO second;
        return 0;
    });
    // Declaring the second record ends the child with status 255 before it reaches return 0.
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.output.find("Two page tool managers declared"), std::string::npos) << run.output;
}

// An adopted page manager may have fewer areas than the record: the placement
// moves only the areas it has.
TEST_F(PtmRecordsTest, AdoptedPageManagerWithFewerAreas)
{
    // The record has two areas, but the adopted manager has only one.
    ASSERT_TRUE(app->add_area());
    ASSERT_TRUE(app->add_area());
    app->areas[0].x = 7;
    app->areas[1].x = 9;
    app->loaded = 1;
    WM_PAGE_MANAGER* adopted = new WM_PAGE_MANAGER(1, -1);
    // apply returns the adopted manager and stores it as the record's page manager instead of
    // making a new one.
    EXPECT_EQ(app->apply(adopted), adopted);
    EXPECT_EQ(app->page_manager, adopted);
    EXPECT_EQ(ptm_place_areas(), 11);
    // Area 0 takes its record's x of 7; area 1's x of 9 has no area to go to.
    EXPECT_EQ(adopted->areas[0].get_x(), 7);
    // Resetting the record also deletes the adopted manager, leaving page_manager null.
    app.reset();
    EXPECT_EQ(page_manager, nullptr);
}
