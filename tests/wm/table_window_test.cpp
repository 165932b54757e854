// A table in a real window on a private X server, driven by real X input
// (XTEST) through the event pump: a click on a header and a Filters item
// reach the populate callback after the next frames.
#include "window_page_fixture.h"

#include <memory>
#include <string>

#include "wm/button.h"
#include "wm/floating_menu.h"
#include "wm/grid.h"
#include "wm/menu.h"
#include "wm/table.h"

namespace
{

// Globals, so both the populate callback and the capture-less predicates passed to frames_until
// can reach them; SetUp resets the three records before each page is built.
WM_TABLE* table = nullptr;
INT_S16 seen_sort = 0;
INT_S16 seen_filter = -1;
int populate_calls = 0;

// Records the sort and filter of every populate call and counts the calls; the test waits on these
// records rather than on the table's own fields.
void note_populate(WM_TABLE*, PARAMETER*, INT_U8*, INT_S16 sort, INT_S16 filter, PTR_INT_CAST)
{
    populate_calls++;
    seen_sort = sort;
    seen_filter = filter;
}

// Item 2 of this list is the one the test picks from the Filters pop-up, and it expects filter 2
// back.
const char* const filter_names[] = {"Open", "Closed", "All"};

void build_page(WM_PAGE_MANAGER* manager)
{
    // The menus' pop-ups keep referring to their item style.
    static WM_STYLE_SET plain;
    plain.shading_type = 4;
    plain.bg_colour = 0xFF808080;
    plain.fg_colour = 0xFF000000;
    plain.border_left_gap = plain.border_right_gap = plain.border_top_gap = plain.border_bottom_gap = 2;
    WM_STYLE_SET popup;
    popup.shading_type = 4;
    popup.bg_colour = 0xFFC0C0C0;
    WM_STYLE_SET cells;
    cells.bg_colour = 0xFF404040;
    cells.x_spacing = cells.y_spacing = 0;
    // The unique_ptr frees the column array when build_page returns.
    std::unique_ptr<TABLE_COLUMN[]> columns(new TABLE_COLUMN[3]);
    for (int k = 0; k < 3; k++)
    {
        columns[k].width = 1;
        columns[k].visible_by_default = 1;
        columns[k].title.set(("Column " + std::to_string(k)).c_str());
    }
    table = new WM_TABLE(10, 10, 309, 229, 3, 8, 3, columns.get(), filter_names, 3, note_populate,
                         tf_no_filter_label, &plain, &popup, &plain, &plain, &plain, &plain, &plain, &plain, &cells,
                         &plain, &plain, &plain, nullptr, &plain, &plain, nullptr, nullptr, nullptr, nullptr, nullptr,
                         4, 120, nullptr, 0, 1);
    manager->current_area->add_child(table, false);
}

class TableWindowTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        // Returns without building the page when no window opens, so table keeps the value
        // TearDown last gave it, nullptr.
        if (!open_page_window("Table", 320, 240))
            return;
        // Reset before start_page, because the table may already call populate while it is built;
        // the test therefore takes the count as a baseline instead of expecting zero.
        populate_calls = 0;
        seen_sort = 0;
        seen_filter = -1;
        move(300, 235);
        start_page(build_page);
        ASSERT_NE(table, nullptr);
    }

    void TearDown() override
    {
        // The manager goes first, then the pointer is cleared, so the next SetUp's ASSERT_NE sees
        // only a freshly built table.
        manager.reset();
        table = nullptr;
        WINDOW_PAGE_TEST::TearDown();
    }

    void click_at(const WM_SCREEN_OBJECT* w)
    {
        // Presses at the centre of the object: one at x 10 with width 100 is pressed at x 60.
        press_at(w->x + w->width / 2, w->y + w->height / 2);
        release();
    }
};

}   // namespace

TEST_F(TableWindowTest, HeaderAndFilterClicksReachThePopulateCallback)
{
    // Header cell (1, 0): its first click is expected to give sort 2, and a second click gives -2,
    // the sign turning the order round.
    WM_BUTTON* header = static_cast<WM_BUTTON*>(table->grid->get_cell(1, 0));
    ASSERT_NE(header, nullptr);
    // Baseline, since building the page may already have called populate.
    const int calls = populate_calls;
    click_at(header);
    ASSERT_TRUE(frames_until([] { return seen_sort == 2; })) << seen_sort;
    EXPECT_EQ(table->sort_column, 2);
    EXPECT_EQ(populate_calls, calls + 1);

    // The header was rebuilt: click the new one to turn the order round.
    click_at(table->grid->get_cell(1, 0));
    ASSERT_TRUE(frames_until([] { return seen_sort == -2; })) << seen_sort;

    click_at(table->filters_menu);
    ASSERT_TRUE(frames_until([] { return table->filters_menu->popup->visible != 0; }));
    // A few more frames pass after the pop-up shows, before its item is fetched and clicked.
    frames(3);
    WM_BUTTON* item = table->filters_menu->popup->get_item(2);
    ASSERT_NE(item, nullptr);
    click_at(item);
    ASSERT_TRUE(frames_until([] { return seen_filter == 2; })) << seen_filter;
    EXPECT_EQ(seen_sort, -2) << "the sort stays";
    EXPECT_EQ(table->filter, 2);
    // Choosing an item closes the pop-up again within the next frames.
    EXPECT_TRUE(frames_until([] { return table->filters_menu->popup->visible == 0; }));
}
