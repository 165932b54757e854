/*
 * These tests turn application records into widgets. They check build_page placing a page's
 * objects in a page manager area, page images on the screen image, grid cells, excluded records,
 * dialogs made from records, and the reverse path that captures widgets back into records and
 * saves them. PtmBuild gives each test a headless back buffer and an app record that holds its own
 * page manager. note_call appends every creation callback to the global calls list, which SetUp
 * empties, so each test sees only its own calls. The last test runs clicks whose callbacks delete
 * their own button or dialog.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../wm/wm_fixture.h"
#include "core/debug_stream.h"
#include "core/folder.h"
#include "memory_device.h"
#include "ptm_fixtures.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_area_info.h"
#include "ptm/ptm_dialog_info.h"
#include "ptm/ptm_object_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_resources.h"
#include "ptm/ptm_stream.h"
#include "test_support.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/dialog.h"
#include "wm/grid.h"

namespace
{

// One creation callback. The pointer is kept as an integer so that it can be compared with the
// creation id passed through it.
struct CALL
{
    WM_SCREEN_OBJECT* widget;
    PTR_INT_CAST pointer;
    PTR_INT_CAST value;
};
// Shared by note_call and the tests, and emptied in SetUp before each test.
std::vector<CALL> calls;

// Returns 0 as its action code after recording the call.
ACTION_CODE note_call(WM_SCREEN_OBJECT* widget, void* pointer, PTR_INT_CAST value)
{
    calls.push_back(CALL{widget, reinterpret_cast<PTR_INT_CAST>(pointer), value});
    return 0;
}

// Follows the children list from head along next, turning each node back into its widget, so the
// order is the list's order.
std::vector<WM_SCREEN_OBJECT*> children_of(WM_SCREEN_OBJECT* parent)
{
    std::vector<WM_SCREEN_OBJECT*> list;
    for (LLIST_NODE* node = parent->children.head; node != nullptr; node = node->next)
        list.push_back(static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node)));
    return list;
}

// A headless back buffer, an application record holding a page manager of
// its own, and the resource files kept closed.
class PtmBuild : public wm_test::WM_TEST, protected PTM_RECORDS_STATE
{
protected:
    // The records are opened after the window-manager setup, and TearDown undoes both in reverse
    // order.
    void SetUp() override
    {
        WM_TEST::SetUp();
        calls.clear();
        open_records();
    }
    void TearDown() override
    {
        close_records();
        WM_TEST::TearDown();
    }

    // Page manager with the given number of areas, each the whole buffer.
    WM_PAGE_MANAGER* give_manager(INT_S16 areas)
    {
        // The page manager is stored in the app record, so build_page and create_dialog find it
        // there.
        app->page_manager = new WM_PAGE_MANAGER(areas, -1);
        for (INT_S16 i = 0; i < areas; i++)
        {
            PAGE_AREA& area = app->page_manager->areas[i];
            area.x = 0;
            area.y = 0;
            area.width = W;
            area.height = H;
        }
        return app->page_manager;
    }

    // An area record with pages of the given ids; returns the area index.
    INT_S32 add_area_with_pages(std::initializer_list<INT_U32> ids)
    {
        // The new area record is the last one, so its index is the count minus one.
        EXPECT_TRUE(app->add_area());
        WM_PTM_AREA_INFO& area = app->areas[app->area_count - 1];
        for (INT_U32 id : ids)
        {
            EXPECT_TRUE(area.add_page());
            // Each page's generated id is overwritten so that the tests choose the ids they build.
            area.pages[area.page_count - 1].id = id;
        }
        return app->area_count - 1;
    }

    // The 64-bit type is split into its low and high 32 bits for add_object: 0x100000008 gives 8
    // and 1. Every object gets the same 20 by 10 box at (2, 3).
    static WM_PTM_OBJECT_INFO* add_object(WM_PTM_PAGE_INFO* page, INT_U64 type, const char* text)
    {
        EXPECT_TRUE(page->add_object((INT_U32)type, (INT_U32)(type >> 32)));
        WM_PTM_OBJECT_INFO* r = &page->objects[page->object_count - 1];
        r->x = 2;
        r->y = 3;
        r->width = 20;
        r->height = 10;
        r->set_text(text);
        return r;
    }
};

TEST_F(PtmBuild, BuildsTheRequestedPageAndNamesItsHistoryEntry)
{
    WM_PAGE_MANAGER* manager = give_manager(1);
    const INT_S32 a = add_area_with_pages({3, 7});
    WM_PTM_AREA_INFO& area = app->areas[a];
    area.pages[1].set_name("Seventh");
    add_object(&area.pages[0], 0x10, "three");
    add_object(&area.pages[1], 0x10, "seven");
    WM_PTM_OBJECT_INFO* button = add_object(&area.pages[1], 0x2, "go");
    button->action_id = 12;
    button->creation_id = 99;
    button->user_value = 5;

    // Area -1 with a one-area manager builds page 7 into area 0. Only page 7's two objects are
    // built, and page 3's "three" is not.
    ASSERT_TRUE(app->build_page(7, note_call, -1));
    const std::vector<WM_SCREEN_OBJECT*> built = children_of(&manager->areas[0]);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(std::string(static_cast<WM_SCRIPT*>(built[0])->text.value.text), "seven");
    EXPECT_EQ(built[1]->record, button);
    // The area's current history entry carries the built page's id.
    EXPECT_EQ(manager->areas[0].history[manager->areas[0].current].id, 7u);
    // The creation call: once, with the creation id and the user value.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].widget, built[1]);
    EXPECT_EQ(calls[0].pointer, 99u);
    EXPECT_EQ(calls[0].value, 5u);

    DEBUG_STREAM* stream = marn_modules_stream();
    // The debug stream is pointed at the console only while stdout is captured, and its flags are
    // then put back. The history printout resolves id 7 to the page name "Seventh".
    const INT_U16 saved = stream->flags;
    stream->flags = DEBUG_WRITE_TO_CONSOLE;
    testing::internal::CaptureStdout();
    manager->print_history(0, app.get());
    const std::string text = testing::internal::GetCapturedStdout();
    stream->flags = saved;
    EXPECT_NE(text.find("Seventh"), std::string::npos) << text;
}

TEST_F(PtmBuild, RefusesWhatItCannotBuild)
{
    // No page manager yet.
    const INT_S32 a = add_area_with_pages({3});
    add_object(&app->areas[a].pages[0], 0x10, "x");
    // Without a page manager, build_page fails even for a page that exists.
    EXPECT_FALSE(app->build_page(3, nullptr, 0));

    WM_PAGE_MANAGER* manager = give_manager(1);
    add_area_with_pages({});   // a second area record without pages
    add_area_with_pages({4});  // a third the adopted manager has no area for
    struct CASE
    {
        INT_U32 id;
        INT_S32 area;
    };
    // The cases are: an id area 0 lacks, an area record with no pages, an area index past the
    // records, a negative area, and an area record the one-area manager has no area for. Each is
    // refused.
    const CASE cases[] = {{9, 0}, {3, 1}, {3, 5}, {3, -2}, {4, 2}};
    for (const CASE& c : cases)
        EXPECT_FALSE(app->build_page(c.id, nullptr, c.area)) << c.id << " " << c.area;
    EXPECT_TRUE(children_of(&manager->areas[0]).empty());
}

TEST_F(PtmBuild, PageImageBecomesTheScaledBackground)
{
    // The area is 16 by 12 at (8, 4). The 3 by 3 red image is scaled to fill it, so pixels 8 to 23
    // across and 4 to 15 down are red.
    WM_PAGE_MANAGER* manager = give_manager(1);
    manager->areas[0].x = 8;
    manager->areas[0].y = 4;
    manager->areas[0].width = 16;
    manager->areas[0].height = 12;
    const INT_S32 a = add_area_with_pages({1});
    ASSERT_TRUE(app->add_image());
    IMAGE source;
    source.create(3, 3);
    const ARGB_COLOUR red = wm_test::RED;
    source.clear(&red, 1);
    app->images[0]->image = &source;
    app->areas[a].pages[0].image = app->images[0];

    ASSERT_TRUE(app->build_page(1, nullptr, 0));
    const IMAGE& screen = manager->screen_images[0];
    // The screen image takes the whole buffer, not the area's size.
    ASSERT_EQ(screen.width, W);
    ASSERT_EQ(screen.height, H);
    auto at = [&](int px, int py) { return screen.pixels[py * screen.stride + px]; };
    EXPECT_EQ(at(8, 4), red);
    EXPECT_EQ(at(23, 15), red);
    // Each pixel just outside the area, to the left, right or below, stays black.
    EXPECT_EQ(at(7, 4), 0xFF000000u);    // cleared to black around it
    EXPECT_EQ(at(24, 15), 0xFF000000u);
    EXPECT_EQ(at(8, 16), 0xFF000000u);
    app->images[0]->image = nullptr;   // not the cache's
}

// A half-transparent page image is blended onto the screen image, as it is,
// not lost on the way through its copy.
TEST_F(PtmBuild, HalfTransparentPageImageShowsOnTheBackground)
{
    WM_PAGE_MANAGER* manager = give_manager(1);
    const INT_S32 a = add_area_with_pages({1});
    ASSERT_TRUE(app->add_image());
    IMAGE source;
    source.create(W, H);
    const ARGB_COLOUR half_green = 0x8000FF00;
    source.clear(&half_green, 1);
    app->images[0]->image = &source;
    app->areas[a].pages[0].image = app->images[0];

    ASSERT_TRUE(app->build_page(1, nullptr, 0));
    const IMAGE& screen = manager->screen_images[0];
    ASSERT_EQ(screen.width, W);
    // On the black screen image, 0x8000FF00 blends to an opaque pixel with no red or blue and
    // about 0x80 green, within 2 for rounding.
    const ARGB_COLOUR p = screen.pixels[5 * screen.stride + 7];
    EXPECT_EQ(colour_alpha(p), 255);   // black screen image, half green over it
    EXPECT_EQ(p & 0x00FF00FFu, 0u);
    EXPECT_NEAR((int)((p >> 8) & 0xFF), 0x80, 2);
    app->images[0]->image = nullptr;   // not the cache's
}

TEST_F(PtmBuild, GridCellsAndOrdinaryChildren)
{
    WM_PAGE_MANAGER* manager = give_manager(1);
    const INT_S32 a = add_area_with_pages({1});
    WM_PTM_OBJECT_INFO* grid = add_object(&app->areas[a].pages[0], 0x1000, nullptr);
    grid->width = 60;
    grid->height = 40;
    // The grid has two columns.
    grid->columns = 2;
    struct CASE
    {
        INT_S16 row, column;
        bool in_cell;
    };
    // The expectations are: (0,1) and (2,0) land in cells; negative rows or columns, and column 2
    // of a two-column grid, do not.
    const CASE cases[] = {{0, 1, true}, {-1, 0, false}, {0, -1, false}, {-2, 0, false}, {1, 2, false}, {2, 0, true}};
    for (const CASE& c : cases)
    {
        ASSERT_TRUE(grid->add_child(0x10, 0));
        WM_PTM_OBJECT_INFO& child = grid->children[grid->child_count - 1];
        child.cell_row = c.row;
        child.cell_column = c.column;
        child.width = 10;
        child.height = 10;
    }
    ASSERT_TRUE(app->build_page(1, nullptr, 0));
    const std::vector<WM_SCREEN_OBJECT*> top = children_of(&manager->areas[0]);
    ASSERT_EQ(top.size(), 1u);
    auto* made = static_cast<WM_GRID*>(top[0]);
    ASSERT_NE(made->type_flags & WM_TYPE_GRID, 0u);
    const std::vector<WM_SCREEN_OBJECT*> plain = children_of(made);
    size_t expected_plain = 0;
    for (INT_S32 i = 0; i < grid->child_count; i++)
    {
        const CASE& c = cases[i];
        if (c.in_cell)
        {
            // get_cell takes the column first, then the row.
            WM_SCREEN_OBJECT* cell = made->get_cell(c.column, c.row);
            ASSERT_NE(cell, nullptr) << i;
            EXPECT_EQ(cell->record, &grid->children[i]);
        }
        else
            expected_plain++;
    }
    // Every child that lands in no cell becomes an ordinary child of the grid.
    EXPECT_EQ(plain.size(), expected_plain);
}

TEST_F(PtmBuild, ExcludedRecordsTakeTheirChildrenWith)
{
    WM_PAGE_MANAGER* manager = give_manager(1);
    const INT_S32 a = add_area_with_pages({1});
    WM_PTM_OBJECT_INFO* left_out = add_object(&app->areas[a].pages[0], 0x10, "gone");
    // The excluded record's child is never built, so its creation id 4 never reaches note_call.
    left_out->excluded = 1;
    ASSERT_TRUE(left_out->add_child(0x10, 0));
    left_out->children[0].creation_id = 4;
    WM_PTM_OBJECT_INFO* kept = add_object(&app->areas[a].pages[0], 0x4, "no such kind");
    (void)kept;
    add_object(&app->areas[a].pages[0], 0x10, "kept");
    ASSERT_TRUE(app->build_page(1, note_call, 0));
    // Of the three records, only "kept" becomes a widget; the test expects the 0x4 record to give
    // none.
    EXPECT_EQ(children_of(&manager->areas[0]).size(), 1u);
    EXPECT_TRUE(calls.empty());
}

TEST_F(PtmBuild, DialogsComeFromTheFirstRecordOfTheirName)
{
    ASSERT_TRUE(app->add_dialog());
    ASSERT_TRUE(app->add_dialog());
    ASSERT_TRUE(app->add_dialog());
    // The first dialog record has no name, and two records share "Ask".
    app->dialogs[0]->set_name(nullptr);
    app->dialogs[1]->set_name("Ask");
    app->dialogs[1]->set_title("Question");
    app->dialogs[1]->x = 4;
    app->dialogs[1]->y = 5;
    app->dialogs[1]->width = 50;
    app->dialogs[1]->height = 40;
    ASSERT_TRUE(app->dialogs[1]->add_object(0x2));
    app->dialogs[1]->objects[0].creation_id = 8;
    app->dialogs[2]->set_name("Ask");

    // An unknown name and a null name both give nullptr.
    EXPECT_EQ(app->create_dialog("Nobody", nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(app->create_dialog(nullptr, nullptr, nullptr, 0, nullptr), nullptr);
    // The second record, the first one named "Ask", supplies the position, size and title. The
    // user pointer and value are stored on the dialog.
    WM_DIALOG* dialog = app->create_dialog("Ask", note_call, reinterpret_cast<void*>(0x44), 6, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->x, 4);
    EXPECT_EQ(dialog->width, 50);
    EXPECT_EQ(std::string(dialog->get_title_text()), "Question");
    EXPECT_EQ(dialog->user_pointer, reinterpret_cast<void*>(0x44));
    EXPECT_EQ(dialog->user_value, 6u);
    ASSERT_EQ(calls.size(), 1u);
    // The object with creation id 8 is built inside the dialog's client and reported once.
    EXPECT_TRUE(dialog->client->in_children(calls[0].widget));
    // The dialog belongs to the caller, who deletes it.
    delete dialog;
}

// A dialog record without a title opens with a title bar holding the empty
// text, like one with an empty title.
TEST_F(PtmBuild, DialogsWithoutTitleGetAnEmptyTitleBar)
{
    for (const char* title : {(const char*)nullptr, ""})
    {
        ASSERT_TRUE(app->add_dialog());
        WM_PTM_DIALOG_INFO* record = app->dialogs[app->dialog_count - 1];
        record->set_name("Plain");
        record->set_title(title);
        WM_DIALOG* dialog = app->create_dialog("Plain", nullptr, nullptr, 0, nullptr);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->title, nullptr) << (title == nullptr ? "none" : "empty");
        EXPECT_STREQ(dialog->get_title_text(), "");
        EXPECT_GT(dialog->title->height, 0);
        delete dialog;
        // The record is removed again so that the next pass's "Plain" lookup finds only the new
        // record.
        ASSERT_TRUE(app->remove_dialog(app->dialog_count - 1));
    }
}

TEST_F(PtmBuild, CaptureAddsAnAreaAndAPageAndSaves)
{
    WM_PAGE_MANAGER* manager = give_manager(1);
    manager->areas[0].add_child(new wm_test::FILL_WIDGET(1, 1, 4, 4, wm_test::RED), false);
    manager->areas[0].add_child(new wm_test::FILL_WIDGET(6, 1, 4, 4, wm_test::GREEN), false);
    FOLDER folder;
    // The folder path points into the test's temporary tree.
    snprintf(folder.path, sizeof folder.path, "%s", tree.path().c_str());
    // The two filled widgets become two type 0x10 object records on a new area and page, and the
    // file is written into the tree.
    ASSERT_TRUE(app->capture_page_and_save(&folder, "captured.ptm", 3, 0));
    ASSERT_EQ(app->area_count, 1);
    EXPECT_EQ(std::string(app->areas[0].name), "Area 1");
    ASSERT_EQ(app->areas[0].page_count, 1);
    const WM_PTM_PAGE_INFO& page = app->areas[0].pages[0];
    ASSERT_EQ(page.object_count, 2);
    EXPECT_EQ(page.objects[0].type_flags, 0x10u);
    EXPECT_EQ(page.objects[1].type_flags, 0x10u);
    EXPECT_TRUE(tree.exists("captured.ptm"));
}

TEST_F(PtmBuild, AddObjectRecordsGoesToThePageOrUnderTheRecord)
{
    PTRLLIST widgets;
    wm_test::FILL_WIDGET one(0, 0, 1, 1, wm_test::RED), two(0, 0, 1, 1, wm_test::RED);
    widgets.add(&one);
    widgets.add(&two);
    WM_PTM_PAGE_INFO page;
    WM_PTM_OBJECT_INFO parent;
    // With neither a page nor a parent, the widgets go nowhere that this test can see.
    app->add_object_records(&widgets, nullptr, nullptr);
    app->add_object_records(&widgets, &page, nullptr);
    EXPECT_EQ(page.object_count, 2);
    EXPECT_EQ(parent.child_count, 0);
    // With a parent record, the widgets become its children.
    app->add_object_records(&widgets, nullptr, &parent);
    EXPECT_EQ(parent.child_count, 2);
    EXPECT_EQ(parent.children[1].type_flags, 0x10u);
    // The list only borrows the widgets.
    while (widgets.head != nullptr)
        widgets.remove(PTRLLIST::held_pointer(widgets.head));
}

}   // namespace

namespace
{

// What a click on a built button deletes, and the answer.
struct DELETING_CLICK
{
    // dialog is set to null once the whole dialog is removed, so the test knows not to remove it a
    // second time.
    WM_DIALOG* dialog = nullptr;
    bool whole_dialog = false;
    ACTION_CODE answer = 0;
    // Counts callback runs, and the test expects exactly one per click.
    int calls = 0;
};
DELETING_CLICK deleting_click;

ACTION_CODE delete_on_click(WM_SCREEN_OBJECT* widget, void*, PTR_INT_CAST)
{
    deleting_click.calls++;
    if (deleting_click.whole_dialog)
    {
        // The dialog is taken out of the pop-up list and deleted.
        remove_popup(&page_manager->areas[0], deleting_click.dialog, true, false);
        deleting_click.dialog = nullptr;
    }
    else
        deleting_click.dialog->remove_child(widget, true, false);
    return deleting_click.answer;
}

}   // namespace

// Widgets built from records call the application's callback like any other:
// a click whose callback deletes the button or its dialog, answering 0, 1 or
// the close request 2, leaves the frames running (checked under ASan). A
// dialog closed by the request is the caller's: hidden, left in the pop-up
// list, and deleted by the caller, who kept its pointer.
TEST_F(PtmBuild, BuiltButtonsSurviveTheirCallbackDeletingThemOrTheirDialog)
{
    WM_PAGE_MANAGER* manager = give_manager(1);
    ASSERT_TRUE(app->add_dialog());
    app->dialogs[0]->set_name("Ask");
    app->dialogs[0]->x = 2;
    app->dialogs[0]->y = 2;
    app->dialogs[0]->width = 60;
    app->dialogs[0]->height = 44;
    ASSERT_TRUE(app->dialogs[0]->add_object(0x2));
    WM_PTM_OBJECT_INFO& record = app->dialogs[0]->objects[0];
    record.x = 4;
    record.y = 4;
    record.width = 30;
    record.height = 14;
    // The test covers six runs: the button or the whole dialog deleted, each with answer 0, 1 or
    // 2.
    for (bool whole_dialog : {false, true})
        for (ACTION_CODE answer : {0, 1, 2})
        {
            SCOPED_TRACE(std::string(whole_dialog ? "dialog" : "button") + " answer " + std::to_string(answer));
            deleting_click = DELETING_CLICK();
            deleting_click.whole_dialog = whole_dialog;
            deleting_click.answer = answer;
            DIALOG_EFFECTS still = {0, 100, 100, 0xE0};
            WM_DIALOG* dialog = app->create_dialog("Ask", delete_on_click, nullptr, 0, &still);
            ASSERT_NE(dialog, nullptr);
            deleting_click.dialog = dialog;
            add_popup(&manager->areas[0], dialog, false);
            WM_SCREEN_OBJECT* button = dialog->client->get_child(0);
            ASSERT_NE(button, nullptr);
            // The mouse is placed at the button's centre, its x plus half its width and its y plus
            // half its height.
            const INT_S16 px = (INT_S16)(button->x + button->width / 2), py = (INT_S16)(button->y + button->height / 2);
            // Over six frames the button is up, pressed for one frame and up again. The clock
            // moves on 40 between frames.
            for (INT_U8 buttons : {0, 0, 1, 0, 0, 0})
            {
                mouse_x = px;
                mouse_y = py;
                mouse_buttons = buttons;
                wm_test::clock_now += 40;
                manager->run_frame(0);
            }
            EXPECT_EQ(deleting_click.calls, 1);
            // When the dialog survived the click and the answer was 2, it must be hidden but still
            // in the pop-up list.
            if (deleting_click.dialog != nullptr && answer == 2)
            {
                // The caller looks at its dialog before deleting it (under
                // ASan, a dialog the pop-up list freed is a read of freed memory).
                EXPECT_FALSE(deleting_click.dialog->visible);
                ASSERT_TRUE(popup_list_contains(deleting_click.dialog)) << "the caller's dialog was deleted";
            }
            // Whatever dialog is left is removed here, so the pop-up list is empty before the next
            // run.
            if (deleting_click.dialog != nullptr)
                remove_popup(&manager->areas[0], deleting_click.dialog, true, false);
            EXPECT_EQ(popup_list.count, 0);
            mouse_buttons = 0;
        }
}
