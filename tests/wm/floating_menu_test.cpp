// WM_FLOATING_MENU: keyboard navigation, type-ahead, Escape, clicks on items
// and outside, scrolling with the arrow rows, style alternation, placement
// inside the page area and ownership of items and arrows.
#include <string>
#include <vector>

#include "menu_support.h"
#include "wm/caption.h"

using namespace menu_test;

namespace
{

// Values of the chosen items in the order they were chosen; SetUp clears it.
std::vector<PTR_INT_CAST> choices;

// Returns 42 so that tests can see the item's code come back from key or frame.
ACTION_CODE record_choice(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST value)
{
    choices.push_back(value);
    return 42;
}

class FloatingMenuTest : public MENU_TEST
{
protected:
    void SetUp() override
    {
        MENU_TEST::SetUp();
        choices.clear();
        set_key_queue_size(10);
    }

    // A menu at (10, 10) with the named items, opened and settled.
    WM_MENU* open_menu(const std::vector<const char*>& names)
    {
        WM_MENU* menu = add_menu(10, 10);
        PTR_INT_CAST value = 0;
        for (const char* name : names)
            menu->popup->add_item(name, record_choice, nullptr, value++, false);
        // A click on the menu's title opens the pop-up, and a frame with the pointer far from the
        // menu lets it settle.
        click(20, 15);
        frame(200, 170, false);
        return menu;
    }

    // Returns -1 when no cell has the focus.
    static INT_S32 focused_row(WM_FLOATING_MENU* popup)
    {
        INT_S16 column;
        INT_S32 row = -1;
        if (!popup->grid->find_focused_cell(&column, &row, true))
            return -1;
        return row;
    }

    void type(char c, INT_U32 at)
    {
        // Goes through INT_U8 so that a char above 127 does not sign-extend into the key code.
        key_queue_push((INT_U32)(INT_U8)c);
        // Sets the clock before the frame so that the type-ahead sees exactly the given
        // millisecond.
        clock_now = at;
        manager->run_frame(0);
    }
};

}   // namespace

TEST_F(FloatingMenuTest, FirstDownOnlySwitchesKeyboardNavigationOn)
{
    WM_MENU* menu = open_menu({"Apple", "Banana", "Cherry"});
    WM_FLOATING_MENU* popup = menu->popup;
    EXPECT_FALSE(popup->grid->keyboard_navigation);
    // The first Down is spent on switching keyboard navigation on (pending_keysym is 0) and moves
    // no focus.
    set_last_keysym(65364);
    frame(200, 170, false);
    EXPECT_TRUE(popup->grid->keyboard_navigation);
    EXPECT_EQ(pending_keysym, 0u) << "the key was taken";
    EXPECT_LE(focused_row(popup), 0) << "and moved nothing";
    // With the focus on row 0, the next Down moves it to row 1.
    popup->grid->focus_cell(0, 0);
    set_last_keysym(65364);
    frame(200, 170, false);
    EXPECT_EQ(focused_row(popup), 1) << "the next Down moves";
    set_last_keysym(65367);   // End
    frame(200, 170, false);
    EXPECT_EQ(focused_row(popup), 2);
    set_last_keysym(65360);   // Home
    frame(200, 170, false);
    EXPECT_EQ(focused_row(popup), 0);

    // Return on the focused item chooses it and closes the menu.
    EXPECT_EQ(key(WM_KEY_RETURN), 42) << "the item's code";
    frame(200, 170, false);
    EXPECT_EQ(choices, std::vector<PTR_INT_CAST>({0}));
    EXPECT_FALSE(popup->visible);
    EXPECT_FALSE(popup->grid->keyboard_navigation) << "off again once hidden";
}

// Keys pressed and let go between two frames are never held in a frame's
// key snapshot: their pending presses act, once.
TEST_F(FloatingMenuTest, ReturnAndEscapeTappedBetweenTwoFramesActOnce)
{
    WM_MENU* menu = open_menu({"Apple", "Banana", "Cherry"});
    WM_FLOATING_MENU* popup = menu->popup;
    set_last_keysym(65364);
    frame(200, 170, false);
    popup->grid->focus_cell(0, 1);
    frame(200, 170, false);
    set_last_keysym(WM_KEY_RETURN);
    // The frame holding Return returns 42 itself; the ten extra frames show it is not acted on
    // twice.
    EXPECT_EQ(frame(200, 170, false), 42) << "the item's code";
    for (int i = 0; i < 10; i++)
        frame(200, 170, false);
    EXPECT_EQ(choices, std::vector<PTR_INT_CAST>({1}));
    EXPECT_FALSE(popup->visible);

    choices.clear();
    click(20, 15);
    frame(200, 170, false);
    ASSERT_TRUE(popup->visible);
    // Escape is spent in one frame, and ten frames let the pop-up finish hiding with no choice
    // made.
    set_last_keysym(65307);
    frame(200, 170, false);
    EXPECT_EQ(pending_keysym, 0u) << "Escape was spent";
    for (int i = 0; i < 10; i++)
        frame(200, 170, false);
    EXPECT_FALSE(popup->visible);
    EXPECT_TRUE(choices.empty());
}

TEST_F(FloatingMenuTest, TypeAheadFollowsTheMillisecondClock)
{
    WM_MENU* menu = open_menu({"alpha", "Beta", "bravo", "Brown", "charlie", "BROWNIES"});
    WM_FLOATING_MENU* popup = menu->popup;
    struct STEP
    {
        char c;
        INT_U32 at;
        const char* typed;
        INT_S32 focused;
    };
    // Row order: alpha 0, Beta 1, bravo 2, Brown 3, charlie 4, BROWNIES 5; matching ignores case.
    const INT_U32 t = 10000;
    const STEP steps[] = {
        {'b', t, "b", 1},                   // first b-item, either case
        {'r', t + 100, "br", 2},            // two letters quickly: "br" from the row after
        {'o', t + 400, "bro", 3},           // 300 ms later still the same search
        {'w', t + 500, "brow", 5},          // searched from the row after the focus
        {'n', t + 600, "brown", 3},         // wrapping round
        {'i', t + 700, "brown", 5},         // a sixth letter is not appended: next "brown"
        {'c', t + 1200, "c", 4},            // after more than 400 ms a new search
        {'a', t + 1700, "a", 0},            // wraps around
    };
    for (const STEP& s : steps)
    {
        SCOPED_TRACE(std::string(1, s.c));
        type(s.c, s.at);
        EXPECT_STREQ(popup->typed, s.typed);
        EXPECT_EQ(focused_row(popup), s.focused);
        EXPECT_TRUE(popup->grid->keyboard_navigation);
    }
}

TEST_F(FloatingMenuTest, EscapeClosesTheMenuAndItsParents)
{
    WM_MENU* menu = open_menu({"One"});
    // The submenu is added to the already open pop-up, and one item is put in it.
    WM_MENU* submenu = menu->popup->add_submenu("Sub", true, false, nullptr, nullptr);
    ASSERT_NE(submenu, nullptr);
    submenu->popup->add_item("Deep", record_choice, nullptr, 7, false);
    // Two frames with the pointer over the submenu's row open its pop-up, as the assert then
    // checks.
    frame((INT_S16)(submenu->x + 2), (INT_S16)(submenu->y + 2), false);
    frame((INT_S16)(submenu->x + 2), (INT_S16)(submenu->y + 2), false);
    ASSERT_TRUE(submenu->popup->visible);
    // One Escape closes both the submenu's pop-up and its parent without choosing anything.
    key(65307);
    // The submenu's pop-up slides out (the menu's default effects).
    for (int i = 0; i < 10; i++)
        frame((INT_S16)(submenu->x + 2), (INT_S16)(submenu->y + 2), false);
    EXPECT_FALSE(submenu->popup->visible);
    EXPECT_FALSE(menu->popup->visible);
    EXPECT_TRUE(choices.empty());
}

TEST_F(FloatingMenuTest, ReleaseOnAnItemChoosesAndOutsideCloses)
{
    WM_MENU* menu = open_menu({"One", "Two", "Three"});
    WM_BUTTON* two = menu->popup->get_item(1);
    ASSERT_NE(two, nullptr);
    // A press frame and then a release frame over "Two" choose value 1; the release frame returns
    // 42 and hides the pop-up.
    frame((INT_S16)(two->x + 2), (INT_S16)(two->y + 2), true);
    EXPECT_EQ(frame((INT_S16)(two->x + 2), (INT_S16)(two->y + 2), false), 42) << "the item's code";
    EXPECT_EQ(choices, std::vector<PTR_INT_CAST>({1}));
    EXPECT_FALSE(menu->popup->visible);
    frame(200, 170, false);
    // One more frame and the menu itself is no longer open.
    EXPECT_FALSE(menu->open);

    // Opened again: a click outside closes without a choice.
    click(20, 15);
    frame(200, 170, false);
    ASSERT_TRUE(menu->popup->visible);
    // A click at (200, 170), outside the pop-up, closes it, and choices stays at the one earlier
    // choice.
    click(200, 170);
    frame(200, 170, false);
    EXPECT_FALSE(menu->popup->visible);
    EXPECT_EQ(choices.size(), 1u);
}

TEST_F(FloatingMenuTest, LongMenuScrollsWithArrowRowsBothWays)
{
    WM_MENU* menu = add_menu(10, 10);
    WM_FLOATING_MENU* popup = menu->popup;
    std::vector<WM_BUTTON*> items;
    // 30 items with a separator before item 12 give 31 rows, too many to fit between y 10 and SH.
    for (int i = 0; i < 30; i++)
    {
        if (i == 12)
            popup->add_separator();
        items.push_back(popup->add_item(("Item " + std::to_string(i)).c_str(), record_choice, nullptr, i, false));
    }
    click(20, 15);
    frame(230, 5, false);
    ASSERT_TRUE(popup->visible);
    EXPECT_LE(popup->get_y() + popup->get_height() - 1, SH - 1);
    EXPECT_EQ(popup->first_visible, 0);
    EXPECT_EQ(popup->up_arrow, nullptr) << "no \"^\" at the top";
    ASSERT_NE(popup->down_arrow, nullptr);
    EXPECT_STREQ(popup->down_arrow->text, "v");
    // The down arrow stands in the last visible row and displaces the item there, which get_item
    // still returns.
    EXPECT_EQ(popup->down_arrow_row, popup->last_visible);
    // Row 12 is the separator: rows after it hold item row - 1.
    const INT_S32 last = popup->last_visible;
    EXPECT_EQ(popup->get_item(last), items[(size_t)(last > 12 ? last - 1 : last)]) << "the displaced item";

    // Down by one row per click until the bottom.
    const INT_S32 rows = popup->row_count;
    // The guard bounds the loop; each click on the down arrow scrolls forward at least one row,
    // never leaves the separator first, and keeps the pop-up open.
    for (int guard = 0; guard < 40 && popup->displaced_down != nullptr; guard++)
    {
        const INT_S32 before = popup->first_visible;
        WM_BUTTON* down = popup->down_arrow;
        click((INT_S16)(down->x + 2), (INT_S16)(down->y + 2));
        frame(230, 5, false);
        EXPECT_GT(popup->first_visible, before);
        EXPECT_FALSE(popup->row_object(popup->first_visible)->type_flags & WM_TYPE_SCRIPT)
            << "a separator never stays the first visible row";
        EXPECT_TRUE(popup->visible) << "arrows do not close the menu";
    }
    // At the bottom no item is displaced downward, the last row shows, and the up arrow takes the
    // first visible row.
    EXPECT_EQ(popup->displaced_down, nullptr) << "no \"v\" at the bottom";
    EXPECT_EQ(popup->last_visible, rows - 1);
    ASSERT_NE(popup->up_arrow, nullptr);
    EXPECT_EQ(popup->up_arrow_row, popup->first_visible);

    // The same run upward ends at row 0 with no item displaced upward and no choice made.
    for (int guard = 0; guard < 40 && popup->displaced_up != nullptr; guard++)
    {
        const INT_S32 before = popup->first_visible;
        WM_BUTTON* up = popup->up_arrow;
        click((INT_S16)(up->x + 2), (INT_S16)(up->y + 2));
        frame(230, 5, false);
        EXPECT_LT(popup->first_visible, before);
    }
    EXPECT_EQ(popup->first_visible, 0);
    EXPECT_EQ(popup->displaced_up, nullptr);
    EXPECT_TRUE(choices.empty());
    // Deleting the menu deletes every item and both arrows once (ASan).
}

// Page Up and Page Down on a scrolled menu land on an item that is shown,
// never on one an arrow row has taken over, and Return then chooses it.
TEST_F(FloatingMenuTest, PagingAScrolledMenuFocusesShownItems)
{
    WM_MENU* menu = add_menu(10, 10);
    WM_FLOATING_MENU* popup = menu->popup;
    std::vector<WM_BUTTON*> items;
    // No separators, so each item's value equals its row.
    for (int i = 0; i < 40; i++)
        items.push_back(popup->add_item(("Item " + std::to_string(i)).c_str(), record_choice, nullptr, i, false));
    click(20, 15);
    frame(230, 5, false);
    ASSERT_TRUE(popup->visible);
    ASSERT_NE(popup->displaced_down, nullptr) << "the menu scrolls";
    set_last_keysym(65364);   // switches the keyboard on
    frame(230, 5, false);
    popup->grid->focus_cell(0, 0);

    // The focused item is in a shown row that no arrow stands in.
    auto shown_focus = [&](const char* what, int step) {
        const INT_S32 row = focused_row(popup);
        ASSERT_GE(row, popup->first_visible) << what << " " << step;
        ASSERT_LE(row, popup->last_visible) << what << " " << step;
        ASSERT_TRUE(popup->row_object(row) == focus_object) << what << " " << step << ": row " << row;
        ASSERT_NE(focus_object, popup->up_arrow) << what << " " << step;
        ASSERT_NE(focus_object, popup->down_arrow) << what << " " << step;
        ASSERT_TRUE(focus_object->visible) << what << " " << step;
    };
    INT_S32 previous = 0;
    // The step count is bounded; each Page Down must move the focus forward until it reaches row
    // 39.
    for (int step = 0; step < 40 && previous < 39; step++)
    {
        set_last_keysym(65366);   // Page Down
        frame(230, 5, false);
        shown_focus("Page Down", step);
        EXPECT_GT(focused_row(popup), previous) << step;
        previous = focused_row(popup);
    }
    EXPECT_EQ(previous, 39) << "paging reaches the last item";
    for (int step = 0; step < 40 && previous > 0; step++)
    {
        set_last_keysym(65365);   // Page Up
        frame(230, 5, false);
        shown_focus("Page Up", step);
        EXPECT_LT(focused_row(popup), previous) << step;
        previous = focused_row(popup);
    }
    EXPECT_EQ(previous, 0) << "and back to the first";

    // Down into the middle, a page down, and Return chooses what is focused.
    set_last_keysym(65366);
    frame(230, 5, false);
    const INT_S32 row = focused_row(popup);
    EXPECT_EQ(key(WM_KEY_RETURN), 42);
    frame(230, 5, false);
    EXPECT_EQ(choices, std::vector<PTR_INT_CAST>({(PTR_INT_CAST)row}));
}

TEST_F(FloatingMenuTest, ItemsAlternateStylesAndSeparatorsDoNotCount)
{
    WM_MENU* menu = add_menu(10, 10);
    WM_FLOATING_MENU* popup = menu->popup;
    WM_BUTTON* a = popup->add_item("a", record_choice, nullptr, 0, false);
    // Passing true puts a separator row before b and gives b the alternate style, so there are
    // four rows but three items.
    WM_BUTTON* b = popup->add_item("b", record_choice, nullptr, 0, true);
    WM_BUTTON* c = popup->add_item("c", record_choice, nullptr, 0, false);
    EXPECT_EQ(popup->row_count, 4);
    EXPECT_EQ(popup->item_count, 3);
    EXPECT_EQ(a->bg_colour, item_style.bg_colour);
    EXPECT_EQ(b->bg_colour, alternate_style.bg_colour);
    EXPECT_EQ(c->bg_colour, item_style.bg_colour);
    EXPECT_TRUE(popup->row_object(1)->type_flags & WM_TYPE_SCRIPT);
    // get_item takes a row: the separator row and a row past the end both give null, as does an
    // item with a null name.
    EXPECT_EQ(popup->get_item(1), nullptr);
    EXPECT_EQ(popup->get_item(4), nullptr);
    EXPECT_EQ(popup->add_item(nullptr, record_choice, nullptr, 0, false), nullptr);
}

TEST_F(FloatingMenuTest, RefusedItemIsDeletedAndNotCounted)
{
    WM_MENU* menu = add_menu(10, 10);
    WM_FLOATING_MENU* popup = menu->popup;
    // With a row limit of 1, a second item or submenu gets null back and is not counted.
    popup->grid->row_limit = 1;
    EXPECT_NE(popup->add_item("kept", record_choice, nullptr, 0, false), nullptr);
    EXPECT_EQ(popup->add_item("refused", record_choice, nullptr, 0, false), nullptr);
    EXPECT_EQ(popup->add_submenu("refused", false, false, nullptr, nullptr), nullptr);
    EXPECT_EQ(popup->row_count, 1);
    EXPECT_EQ(popup->item_count, 1);
}

TEST_F(FloatingMenuTest, PopupPastThePageEdgeIsMovedInside)
{
    WM_MENU* menu = add_menu(220, 10);
    menu->popup->add_item("A rather long item text", record_choice, nullptr, 0, false);
    // An item too long for x 220 moves the pop-up left until its right edge sits on SW - 1.
    menu->position_popup();
    EXPECT_EQ(menu->popup->get_x() + menu->popup->get_width() - 1, SW - 1);
    // A pop-up with no menu, owned by the test, is kept inside the page once an item is added.
    WM_FLOATING_MENU* free_popup = new WM_FLOATING_MENU(230, 170, nullptr, &popup_style, &popup_style, &item_style,
                                                        nullptr, 0, 0, nullptr, nullptr, nullptr, &NO_EFFECTS,
                                                        nullptr);
    free_popup->add_item("xyz", record_choice, nullptr, 0, false);
    EXPECT_LE(free_popup->get_x() + free_popup->get_width(), SW);
    EXPECT_LE(free_popup->get_y() + free_popup->get_height(), SH);
    EXPECT_GE(free_popup->get_x(), 0);
    delete free_popup;
}
