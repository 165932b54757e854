/*
 * Exercises the shared dirty-rectangle list and the repaint that uses it up. add_dirty_rect joins
 * a new rectangle to a record it lies inside or close to; when all 128 records are taken, it grows
 * the first record instead. invalidate clips an object's rectangle to the W by H screen first.
 * manager->redraw paints, clipped to the records, only the objects that meet them, then empties
 * the list and puts drawing_index back to -1; while drawing_index is not -1, nothing is added.
 * Pop-ups are painted over the areas, and find_visible_popup and its companions search the pop-up
 * list.
 */
#include "wm_fixture.h"

using namespace wm_test;

namespace
{

// The natural corner order, used to describe the rectangles a case adds.
struct R
{
    INT_S16 x1, y1, x2, y2;
};

DIRTY_RECT rect(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2)
{
    // DIRTY_RECT's members run y1, x1, x2, y2, so this helper takes the usual order and reorders
    // it. Expected records should always be built through it.
    return DIRTY_RECT{y1, x1, x2, y2};
}

class RedrawTest : public WM_TEST
{
};

}   // namespace

TEST_F(RedrawTest, DirtyListMergesContainsAndAppends)
{
    struct CASE
    {
        const char* name;
        std::vector<R> added;
        std::vector<DIRTY_RECT> expected;
    };
    // A gap of 32 columns (9 to 42) stays apart, while the 19- and 20-column gaps join. In the
    // bridge case, the 30..80 rectangle joins A across 20 columns, and the grown record then joins
    // B across 19. A..B is left as one record after C.
    const CASE cases[] = {
        {"a gap of 19 pixels merges", {{10, 10, 20, 20}, {40, 10, 50, 20}}, {rect(10, 10, 50, 20)}},
        {"a gap of 39 pixels stays apart",
         {{10, 10, 20, 20}, {60, 10, 70, 20}},
         {rect(10, 10, 20, 20), rect(60, 10, 70, 20)}},
        {"contained adds nothing", {{10, 10, 50, 50}, {20, 20, 30, 30}}, {rect(10, 10, 50, 50)}},
        {"exactly the margin apart stays apart",
         {{0, 0, 9, 9}, {42, 0, 50, 9}},
         {rect(0, 0, 9, 9), rect(42, 0, 50, 9)}},
        {"a bridge joins A and C",
         {{0, 0, 9, 9}, {100, 0, 109, 9}, {300, 0, 309, 9}, {30, 0, 80, 9}},
         {rect(300, 0, 309, 9), rect(0, 0, 109, 9)}},
        {"vertical neighbours merge", {{0, 0, 9, 9}, {0, 30, 9, 40}}, {rect(0, 0, 9, 40)}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        dirty_list.count = 0;
        for (const R& r : c.added)
            add_dirty_rect(r.x1, r.y1, r.x2, r.y2);
        // records() compares the whole list in order, so where a merged record ends up matters.
        EXPECT_EQ(records(), c.expected);
    }
}

TEST_F(RedrawTest, FullListGrowsTheFirstRecord)
{
    // Rectangles 100 apart on a 16-column grid never merge, which fills all 128 records.
    for (INT_S16 i = 0; i < 128; i++)
        add_dirty_rect((INT_S16)((i % 16) * 100), (INT_S16)((i / 16) * 100), (INT_S16)((i % 16) * 100 + 9),
                       (INT_S16)((i / 16) * 100 + 9));
    ASSERT_EQ(dirty_list.count, 128);
    // The next rectangle has no free record, so the first one grows to span itself and the new
    // one, (0, 0)-(5010, 5010), and the count stays at 128.
    add_dirty_rect(5000, 5000, 5010, 5010);
    EXPECT_EQ(dirty_list.count, 128);
    EXPECT_EQ(dirty_list.rects[0], rect(0, 0, 5010, 5010));
}

TEST_F(RedrawTest, NothingIsAddedWhileARepaintRuns)
{
    // A drawing_index of 0 means a repaint is running; it is put back to -1 so later code can add
    // again.
    dirty_list.drawing_index = 0;
    add_dirty_rect(0, 0, 10, 10);
    EXPECT_EQ(dirty_list.count, 0);
    dirty_list.drawing_index = -1;
}

TEST_F(RedrawTest, InvalidateClipsToTheScreen)
{
    struct CASE
    {
        const char* name;
        INT_S16 x, y, w, h;
        std::vector<DIRTY_RECT> expected;
    };
    const CASE cases[] = {
        {"partly above and left", -5, -5, 20, 20, {rect(0, 0, 14, 14)}},
        {"wholly left of the screen", -30, 0, 20, 20, {}},
        {"past the bottom right", 50, 40, 30, 30, {rect(50, 40, W - 1, H - 1)}},
        {"zero width", 10, 10, 0, 5, {}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        dirty_list.count = 0;
        // Building the widget may itself add a record, so the list is cleared again before
        // invalidate().
        FILL_WIDGET widget(c.x, c.y, c.w, c.h, RED);
        dirty_list.count = 0;
        widget.invalidate();
        EXPECT_EQ(records(), c.expected);
        widget.visible = 0;   // its destructor adds nothing
    }
    FILL_WIDGET widget(0, 0, 10, 10, RED);
    dirty_list.count = 0;
    // invalidate_rect takes corners; an inverted pair adds nothing.
    widget.invalidate_rect(20, 5, 10, 30);   // x2 < x1, even though clipping would not help
    EXPECT_EQ(dirty_list.count, 0);
    widget.invalidate_rect(-4, -4, 500, 500);
    EXPECT_EQ(records(), std::vector<DIRTY_RECT>{rect(0, 0, W - 1, H - 1)});
    dirty_list.count = 0;
    widget.invalidate_area(-4, -4, 500, 500);   // unclipped
    EXPECT_EQ(records(), std::vector<DIRTY_RECT>{rect(-4, -4, 500, 500)});
    dirty_list.count = 0;
}

TEST_F(RedrawTest, RepaintDrawsOnlyTheDirtyRectangle)
{
    // The first redraw paints everything. After that the buffer is blackened and the counters
    // reset, so only the second redraw's effects are seen.
    make_manager();
    FILL_WIDGET* left = new FILL_WIDGET(0, 0, 20, 20, RED);
    FILL_WIDGET* right = new FILL_WIDGET(40, 0, 20, 20, GREEN);
    manager->areas[0].add_child(left, false);
    manager->areas[0].add_child(right, false);
    manager->redraw();   // the first draw marks them drawn
    blacken();
    dirty_list.count = 0;
    left->paints = right->paints = 0;

    // The corners are inclusive: 5..9 is painted and 4 and 10 stay black.
    add_dirty_rect(5, 5, 9, 9);
    manager->redraw();
    EXPECT_EQ(pixel(5, 5), RED);
    EXPECT_EQ(pixel(9, 9), RED);
    EXPECT_EQ(pixel(4, 4), 0xFF000000u) << "outside the dirty rectangle nothing changes";
    EXPECT_EQ(pixel(10, 10), 0xFF000000u);
    EXPECT_EQ(left->paints, 1);
    EXPECT_EQ(right->paints, 0) << "an object outside the rectangle is not painted";
    // After a redraw the list is empty and no repaint is marked as running.
    EXPECT_EQ(dirty_list.count, 0);
    EXPECT_EQ(dirty_list.drawing_index, -1);

    // Background shows where no widget lies.
    add_dirty_rect(25, 25, 30, 30);
    manager->redraw();
    EXPECT_EQ(pixel(27, 27), BACKGROUND);
    // The clip is the whole target again afterwards.
    EXPECT_EQ(back_buffer.clip_left, 0);
    EXPECT_EQ(back_buffer.clip_right, W - 1);
    EXPECT_EQ(back_buffer.clip_bottom, H - 1);
}

TEST_F(RedrawTest, PaintThatShowsItselfAddsNoRecord)
{
    // A widget whose paint also calls show(false).
    struct SELF_SHOWING : FILL_WIDGET
    {
        using FILL_WIDGET::FILL_WIDGET;
        void paint() override
        {
            FILL_WIDGET::paint();
            show(false);
        }
    };
    make_manager();
    manager->areas[0].add_child(new SELF_SHOWING(0, 0, 10, 10, RED), false);
    add_dirty_rect(0, 0, 9, 9);
    manager->redraw();
    // A show() made inside paint must leave no record once redraw returns.
    EXPECT_EQ(dirty_list.count, 0);
}

TEST_F(RedrawTest, DirtyObjectOutsideTheRectangleCountsAsDrawn)
{
    make_manager();
    FILL_WIDGET* far = new FILL_WIDGET(40, 30, 10, 10, RED);
    manager->areas[0].add_child(far, false);
    dirty_list.count = 0;
    // A newly added object starts dirty.
    ASSERT_TRUE(far->dirty);
    add_dirty_rect(0, 0, 5, 5);
    // The only record misses the object, so it is not painted, but it still ends up drawn and no
    // longer dirty.
    manager->redraw();
    EXPECT_EQ(far->paints, 0);
    EXPECT_TRUE(far->drawn);
    EXPECT_FALSE(far->dirty);
}

TEST_F(RedrawTest, PopupsAreDrawnOverTheAreasAndAChildPopupOnce)
{
    make_manager();
    PAGE_AREA& area = manager->areas[0];
    FILL_WIDGET* page = new FILL_WIDGET(0, 0, 40, 40, RED);
    area.add_child(page, false);
    FILL_WIDGET* dialog = new FILL_WIDGET(10, 10, 20, 20, GREEN);
    // Pop-ups added to an area get depth -2.
    add_popup(&area, dialog, false);
    // A child of the page that is also a pop-up is drawn with the pop-ups only.
    FILL_WIDGET* both = new FILL_WIDGET(30, 30, 8, 8, BLUE);
    // not_owned lets the same object sit in both lists without either one deleting it.
    both->not_owned = 1;
    page->add_child(both, false);
    add_popup(&area, both, false);
    EXPECT_EQ(dialog->depth, -2);

    add_dirty_rect(0, 0, W - 1, H - 1);
    manager->redraw();
    EXPECT_EQ(pixel(5, 5), RED);
    EXPECT_EQ(pixel(15, 15), GREEN) << "the pop-up lies over the page";
    EXPECT_EQ(pixel(32, 32), BLUE);
    // An object that is both a child and a pop-up is painted once, by the pop-up pass, on top of
    // the page.
    EXPECT_EQ(both->paints, 1);

    // It is taken out of both lists before the test deletes it itself.
    remove_popup(&area, both, false, false);
    page->remove_child(both, false, false);
    delete both;
}

TEST_F(RedrawTest, ContainerCutsAChildAtItsEdge)
{
    make_manager();
    WM_MANAGER* box = new WM_MANAGER();
    // The container covers 10..19 on both axes; its child's absolute 15..44 is cut at 19, and
    // nothing shows before 15.
    box->move_to(10, 10);
    box->set_size(10, 10, false);
    box->add_child(new FILL_WIDGET(15, 15, 30, 30, GREEN), false);
    manager->areas[0].add_child(box, false);
    add_dirty_rect(0, 0, W - 1, H - 1);
    manager->redraw();
    EXPECT_EQ(pixel(19, 19), GREEN);
    EXPECT_EQ(pixel(20, 19), BACKGROUND) << "cut at the container's right edge";
    EXPECT_EQ(pixel(19, 20), BACKGROUND);
    EXPECT_EQ(pixel(14, 14), BACKGROUND);
}

TEST_F(RedrawTest, ZeroSizedContainerTakesTheScreen)
{
    WM_MANAGER box;
    EXPECT_EQ(box.width, 0);
    // A zero width is read as the whole screen, and get_width stores the correction.
    EXPECT_EQ(box.get_width(), W);
    EXPECT_EQ(box.get_height(), H);
    EXPECT_EQ(box.width, W) << "the correction is kept";
    dirty_list.count = 0;
    box.invalidate();
    EXPECT_EQ(records(), std::vector<DIRTY_RECT>{rect(0, 0, W - 1, H - 1)});
    // Shrinking invalidates only the new 10 by 10 rectangle, which falls inside the full-screen
    // record and adds nothing.
    box.set_size(10, 10, true);
    EXPECT_EQ(records(), std::vector<DIRTY_RECT>{rect(0, 0, W - 1, H - 1)})
        << "a shrinking container invalidates only its new rectangle, contained here";
    EXPECT_FALSE(box.can_focus());
    dirty_list.count = 0;
}

TEST_F(RedrawTest, RedrawNowPaintsAtOnceWithoutTouchingTheList)
{
    make_manager();
    FILL_WIDGET* bar = new FILL_WIDGET(10, 10, 5, 5, GREEN);
    manager->areas[0].add_child(bar, false);
    add_dirty_rect(40, 40, 45, 45);
    DIRTY_RECT kept = dirty_list.rects[0];
    // redraw_now paints the object at once and leaves both the queued record and drawing_index as
    // they were.
    WM_SCREEN_OBJECT::redraw_now(bar);
    EXPECT_EQ(pixel(12, 12), GREEN);
    EXPECT_EQ(pixel(20, 20), 0xFF000000u);
    EXPECT_EQ(dirty_list.count, 1);
    EXPECT_EQ(dirty_list.rects[0], kept);
    EXPECT_EQ(dirty_list.drawing_index, -1);

    // An object in no area paints itself.
    FILL_WIDGET loose(30, 5, 4, 4, RED);
    WM_SCREEN_OBJECT::redraw_now(&loose);
    EXPECT_EQ(pixel(31, 6), RED);
    // A null object is ignored.
    WM_SCREEN_OBJECT::redraw_now(nullptr);
    // Hidden so that its destructor adds no record.
    loose.visible = 0;
}

TEST_F(RedrawTest, FindVisiblePopupByMask)
{
    make_manager();
    PAGE_AREA& area = manager->areas[0];
    FILL_WIDGET* confirm = new FILL_WIDGET(0, 0, 5, 5, RED);
    confirm->type_flags = WM_TYPE_DIALOG | WM_TYPE_CONFIRM;
    FILL_WIDGET* dialog = new FILL_WIDGET(0, 0, 5, 5, RED);
    dialog->type_flags = WM_TYPE_DIALOG;
    // The trailing 0 makes this pop-up hidden; it stays in the list but is skipped by the search
    // and by the count.
    FILL_WIDGET* hidden = new FILL_WIDGET(0, 0, 5, 5, RED, 0);
    hidden->type_flags = WM_TYPE_DIALOG;
    add_popup(&area, confirm, false);
    add_popup(&area, dialog, false);
    add_popup(&area, hidden, false);
    EXPECT_EQ(find_visible_popup(0x20), dialog);
    EXPECT_EQ(find_visible_popup(0x4020), confirm);
    EXPECT_EQ(find_visible_popup(0), dialog);
    EXPECT_EQ(find_visible_popup(WM_TYPE_GRID), nullptr);
    EXPECT_EQ(count_visible_popups(), 2);
    EXPECT_EQ(first_visible_popup_depth(), -2);
    EXPECT_TRUE(popup_list_contains(hidden));
    // Removing it takes it off the list; a second removal finds nothing and does nothing.
    remove_popup(&area, hidden, true, false);
    EXPECT_FALSE(popup_list_contains(hidden));
    remove_popup(&area, hidden, true, false);   // no longer there: nothing
}
