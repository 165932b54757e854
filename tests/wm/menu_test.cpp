// WM_MENU: opening and closing by clicks, the side the pop-up opens on, rings
// of menus, the hot key, submenus on hover and resizing.
#include "menu_support.h"

using namespace menu_test;

namespace
{

// Sums the values of chosen items; values 1, 2 and 10 tell which item fired.
int chosen = 0;

ACTION_CODE count_choice(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST value)
{
    chosen += (int)value;
    return 0;
}

class MenuTest : public MENU_TEST
{
protected:
    void SetUp() override
    {
        MENU_TEST::SetUp();
        chosen = 0;
    }
};

}   // namespace

TEST_F(MenuTest, ClickOpensBelowAtTheGapAndASecondClickCloses)
{
    WM_MENU* menu = add_menu(10, 10);
    menu->popup->add_item("One", count_choice, nullptr, 1, false);
    menu->popup->add_item("Two", count_choice, nullptr, 2, false);
    // A frame away from the button leaves the menu closed.
    frame(0, 0, false);
    EXPECT_FALSE(menu->open);
    EXPECT_FALSE(menu->popup->visible);

    // The press alone opens the menu, with the pop-up at the button's left edge and 10 + 12 + 2 =
    // 24 down.
    frame(20, 15, true);
    EXPECT_TRUE(menu->open);
    EXPECT_TRUE(menu->popup->visible);
    EXPECT_TRUE(popup_list_contains(menu->popup));
    EXPECT_EQ(menu->popup->get_x(), 10);
    EXPECT_EQ(menu->popup->get_y(), 10 + 12 + 2) << "below the button by the style's y spacing";
    // The release and a following frame must not count as a second click.
    frame(20, 15, false);
    frame(20, 15, false);
    EXPECT_TRUE(menu->popup->visible) << "the opening click does not close it";

    // A full second click closes; the frames away let the close finish and take the pop-up off
    // popup_list, with no item chosen.
    click(20, 15);
    frame(0, 0, false);
    frame(0, 0, false);
    EXPECT_FALSE(menu->popup->visible);
    EXPECT_FALSE(menu->open);
    EXPECT_FALSE(popup_list_contains(menu->popup));
    EXPECT_EQ(chosen, 0);
}

TEST_F(MenuTest, PopupOpensOnTheSideWhereItFits)
{
    struct CASE
    {
        const char* name;
        INT_S16 y;
        INT_S32 placement;
        int items;
        INT_S32 expected;
    };
    // Four items make a pop-up of about 4 * 14 + frame pixels.
    const CASE cases[] = {
        {"room below stays below", 10, 0, 4, 0},
        {"near the bottom opens above", 150, 0, 4, 1},
        {"fits neither: stays below", 80, 0, 11, 0},
        {"above near the top opens below", 5, 1, 4, 0},
        {"above with room stays above", 150, 1, 4, 1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        WM_MENU* menu = add_menu(10, c.y, c.placement);
        for (int i = 0; i < c.items; i++)
            menu->popup->add_item("Item", count_choice, nullptr, 0, false);
        // Called directly, so placement is checked without running a frame.
        menu->position_popup();
        EXPECT_EQ(menu->placement, c.expected);
        const INT_S16 py = menu->popup->get_y();
        if (c.items > 10)
            EXPECT_LE(py + menu->popup->get_height(), SH) << "kept inside the page area";
        else if (c.expected == 0)
            EXPECT_GE(py, c.y + 12);
        else
            EXPECT_LE(py + menu->popup->get_height(), c.y);
        // Each case removes its menu so the next one starts from an empty area.
        manager->current_area->remove_child(menu, true, false);
    }
}

TEST_F(MenuTest, RingSwitchesToAnEnabledNeighbourAtOnce)
{
    WM_MENU* first = add_menu(10, 10);
    WM_MENU* second = add_menu(60, 10);
    WM_MENU* third = add_menu(110, 10);
    first->popup->add_item("A", count_choice, nullptr, 1, false);
    second->popup->add_item("B", count_choice, nullptr, 1, false);
    third->popup->add_item("C", count_choice, nullptr, 1, false);
    // Joining onto first builds the ring first, second, third and back to first.
    second->link_ring(first);
    third->link_ring(first);
    EXPECT_EQ(first->ring_next, second);
    EXPECT_EQ(second->ring_next, third);
    EXPECT_EQ(third->ring_next, first);
    third->enabled = 0;

    // The click opens first; moving the pointer over second's button then switches menus without a
    // click, over two frames.
    click(20, 15);
    frame(0, 100, false);
    ASSERT_TRUE(first->popup->visible);
    frame(70, 15, false);
    frame(70, 15, false);
    EXPECT_TRUE(second->open);
    EXPECT_TRUE(second->popup->visible);
    EXPECT_FALSE(first->popup->visible);

    // A disabled ring member changes nothing.
    frame(120, 15, false);
    frame(120, 15, false);
    EXPECT_TRUE(second->popup->visible);
    EXPECT_FALSE(third->open);

    // The neighbours close the gap; once third leaves too, first has no ring, and ring_member_at
    // returns nullptr.
    second->unlink_ring();
    EXPECT_EQ(second->ring_next, nullptr);
    EXPECT_EQ(first->ring_next, third);
    EXPECT_EQ(third->ring_prev, first);
    third->unlink_ring();
    EXPECT_EQ(first->ring_next, nullptr);
    EXPECT_EQ(first->ring_member_at(20, 15), nullptr);
}

TEST_F(MenuTest, HotKeyClosesOnlyAfterItWasReleasedOnce)
{
    const INT_U32 F2 = 65471;
    WM_MENU* menu = add_menu(10, 10);
    menu->popup->add_item("A", count_choice, nullptr, 1, false);
    // The hot key is also made the pop-up's extra cancel key, so the same key closes it.
    menu->set_hot_key(F2);
    EXPECT_EQ(menu->popup->extra_cancel_key, F2);
    // The key both offered as last keysym and held opens the menu in one frame.
    KEYBOARD_INFO::set_last_keysym(F2);
    held.insert(F2);
    frame(0, 100, false);
    EXPECT_TRUE(menu->popup->visible) << "the hot key opened it";
    frame(0, 100, false);
    frame(0, 100, false);
    // The release of the opening key must not close it; only a fresh press after a release does.
    held.erase(F2);
    frame(0, 100, false);
    EXPECT_TRUE(menu->popup->visible) << "the opening key's release does not close it";
    key(F2);
    frame(0, 100, false);
    EXPECT_FALSE(menu->popup->visible);
}

// The hot key pressed and let go between two frames is never held in a key
// snapshot: a tap opens the menu and the next tap closes it, each once.
TEST_F(MenuTest, HotKeyTappedBetweenTwoFramesOpensAndClosesOnce)
{
    const INT_U32 F2 = 65471;
    WM_MENU* menu = add_menu(10, 10);
    menu->popup->add_item("A", count_choice, nullptr, 1, false);
    menu->set_hot_key(F2);
    // Only offered, never held, as a tap between frames is.
    KEYBOARD_INFO::set_last_keysym_with_modifiers(F2, KEY_MODIFIERS_KNOWN);
    for (int i = 0; i < 3; i++)
        frame(0, 100, false);
    ASSERT_TRUE(menu->popup->visible) << "the tap opened it";
    // The second tap is spent in one frame, leaving pending_keysym at 0.
    KEYBOARD_INFO::set_last_keysym_with_modifiers(F2, KEY_MODIFIERS_KNOWN);
    frame(0, 100, false);
    EXPECT_EQ(pending_keysym, 0u) << "the tap was spent";
    for (int i = 0; i < 3; i++)
        frame(0, 100, false);
    EXPECT_FALSE(menu->popup->visible);
}

TEST_F(MenuTest, SubmenuOpensOnHoverAndClosesWhenTheMouseLeaves)
{
    WM_MENU* menu = add_menu(10, 10);
    menu->popup->add_item("Plain", count_choice, nullptr, 1, false);
    // A submenu opens on hover (BUTTON_AUTO_ACTIVATE) and draws a right arrow; its parent is the
    // menu.
    WM_MENU* submenu = menu->popup->add_submenu("More", false, true, nullptr, nullptr);
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->parent, menu);
    EXPECT_EQ(submenu->kind, BUTTON_AUTO_ACTIVATE);
    EXPECT_TRUE(submenu->draw_flags & BDF_RIGHT_ARROW);
    submenu->popup->add_item("Deep", count_choice, nullptr, 10, false);
    click(20, 15);
    // Moving the pointer off the button after the click leaves the menu open.
    frame(20, 100, false);
    ASSERT_TRUE(menu->popup->visible);

    const INT_S16 sx = (INT_S16)(submenu->x + 2), sy = (INT_S16)(submenu->y + 2);
    // Two frames over the submenu button open its pop-up to the right of it.
    frame(sx, sy, false);
    frame(sx, sy, false);
    EXPECT_TRUE(submenu->popup->visible) << "hovering opens it";
    EXPECT_GE(submenu->popup->get_x(), submenu->x + submenu->width) << "to the right";

    // Over the sub-pop-up it stays open; a click there chooses and closes all.
    WM_BUTTON* deep = submenu->popup->get_item(0);
    ASSERT_NE(deep, nullptr);
    const INT_S16 dx = (INT_S16)(deep->x + 2), dy = (INT_S16)(deep->y + 2);
    // The pointer over the sub-pop-up keeps it open; a click on Deep adds 10 and closes both
    // pop-ups.
    frame(dx, dy, false);
    frame(dx, dy, false);
    EXPECT_TRUE(submenu->popup->visible);
    click(dx, dy);
    frame(0, 170, false);
    frame(0, 170, false);
    EXPECT_EQ(chosen, 10);
    EXPECT_FALSE(submenu->popup->visible);
    EXPECT_FALSE(menu->popup->visible);

    // Leaving the submenu button and its pop-up closes the sub-pop-up only.
    click(20, 15);
    frame(20, 100, false);
    frame(sx, sy, false);
    frame(sx, sy, false);
    ASSERT_TRUE(submenu->popup->visible);
    WM_BUTTON* plain = menu->popup->get_item(0);
    // The submenu's pop-up slides out (the menu's default effects).
    for (int i = 0; i < 10; i++)
        frame((INT_S16)(plain->x + 2), (INT_S16)(plain->y + 2), false);
    EXPECT_FALSE(submenu->popup->visible);
    EXPECT_TRUE(menu->popup->visible);
}

// The pop-up's minimum width is the button width less the frame and cell gaps, so the open pop-up
// is at least as wide as the button.
TEST_F(MenuTest, ResizingTheButtonWidensThePopupsMinimum)
{
    WM_MENU* menu = add_menu(10, 10);
    menu->popup->add_item("A", count_choice, nullptr, 1, false);
    const WM_STYLE_SET& f = menu->popup->frame_style_set;
    const INT_S16 gaps = (INT_S16)(f.border_left_gap + f.border_right_gap + f.cell_left_gap + f.cell_right_gap);
    EXPECT_EQ(menu->popup->min_width, 40 - gaps);
    // Resizing to 120 updates that minimum at once.
    menu->set_size(120, 12, false);
    EXPECT_EQ(menu->popup->min_width, 120 - gaps);
    EXPECT_GE(menu->popup->get_width(), 120);
}

TEST_F(MenuTest, ColourMenuBuildsItsOwnPopupStyle)
{
    const ARGB_COLOUR bg = 0xFF202020, fg = 0xFFFFFFFF, hi = 0xFF0000FF, hit = 0xFF00FF00;
    // The colour form builds its own pop-up style: background bg, drawn outstanding border, text
    // colour fg, no gaps, with the menu as the pop-up's owner.
    WM_MENU* menu = new WM_MENU(5, 5, 30, 10, &bg, &fg, &hi, &hit, "C", 1, 0, &NO_EFFECTS);
    manager->current_area->add_child(menu, false);
    ASSERT_NE(menu->popup, nullptr);
    EXPECT_EQ(menu->popup->frame_style_set.bg_colour, bg);
    EXPECT_EQ(menu->popup->frame_style_set.ssf, (INT_U32)(SSF_DRAW_BORDER | SSF_OUTSTANDING_BORDER));
    EXPECT_EQ(menu->text_colour, fg);
    EXPECT_EQ(menu->gap_x, 0);
    EXPECT_EQ(menu->gap_y, 0);
    EXPECT_TRUE(menu->type_flags & WM_TYPE_MENU);
    EXPECT_EQ(menu->popup->owner, menu);
}
