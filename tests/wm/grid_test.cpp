// The grid: layout, rows and cells, scrolling, painting in its modes, input
// and the focus order through its cells.
#include <string>

#include "wm/caption.h"
#include "wm/grid.h"
#include "wm/scroll_bar.h"
#include "wm_fixture.h"

using namespace wm_test;

namespace
{

// Values put into pending_keysym to act as the up and down keys that process() reads; the other
// keys in the tests below are written as literals.
constexpr INT_U32 KEY_UP = 0xFF52, KEY_DOWN = 0xFF54;

// No borders, no cell gaps, x spacing 1, y spacing 0, flat backgrounds.
void plain_style(WM_STYLE_SET& s)
{
    // With every gap at zero, cell and row spans start at the grid's own edges, so the pixel
    // arithmetic in the tests only has to count the 1-pixel x spacing between columns.
    s.border_left_gap = s.border_right_gap = s.border_top_gap = s.border_bottom_gap = 0;
    s.cell_left_gap = s.cell_right_gap = s.cell_top_gap = s.cell_bottom_gap = 0;
    s.x_spacing = 1;
    s.y_spacing = 0;
    s.ssf = 0;
    s.shading_flags = 0;
}

// Fixture that holds at most one grid at a time in grid; each test edits style first and then
// builds with make_grid, and TearDown deletes whatever is still held.
class GridTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        // wheel_owner is reached without qualification here and in the scroll tests, and a grid's
        // scroll bar can take it, so it is cleared to keep one test's bar from showing up in the
        // next.
        wheel_owner = nullptr;
        // Each test starts from the plain style and changes only the fields it checks.
        plain_style(style);
    }
    void TearDown() override
    {
        // Tests that delete the grid themselves set grid to nullptr, and the tab test clears it
        // after handing the grid to an area, so nothing is deleted twice.
        delete grid;
        grid = nullptr;
        wheel_owner = nullptr;
        WM_TEST::TearDown();
    }
    // The corners are inclusive: (0, 0, 63, 47) is 64 by 48. make_grid overwrites grid without
    // deleting it, so a caller building a second grid deletes the first.
    WM_GRID* make_grid(INT_U16 x1, INT_U16 y1, INT_U16 x2, INT_U16 y2, INT_S16 columns = 1,
                       const INT_S16* widths = nullptr)
    {
        grid = new WM_GRID();
        grid->init(x1, y1, x2, y2, columns, widths, &style, nullptr);
        return grid;
    }
    // Rows of focusable fill widgets.
    FILL_WIDGET* add_fill(INT_S16 column, INT_S32 row, ARGB_COLOUR c = WHITE)
    {
        FILL_WIDGET* w = new FILL_WIDGET(0, 0, 1, 1, c);
        w->focusable = 1;
        // set_cell returns the widget it stored; a refused cell returns nullptr and fails this
        // check.
        EXPECT_EQ(grid->set_cell(column, row, w), w);
        return w;
    }
    void paint_all()
    {
        // The whole W by H buffer is the target and the clip, so every pixel the grid paints can
        // be read back with pixel().
        drawing_target = &back_buffer;
        back_buffer.set_clip(0, 0, W - 1, H - 1);
        grid->paint();
    }

    // Read by the next make_grid, which passes its address to init.
    WM_STYLE_SET style;
    WM_GRID* grid = nullptr;
};

}   // namespace

TEST_F(GridTest, TinyGridsBecomeSixBySix)
{
    // Both the single-pixel rectangle and the 100-wide, 1-high one come out 6 by 6, so a rectangle
    // that is too thin keeps neither of its requested dimensions.
    make_grid(5, 5, 5, 5);
    EXPECT_EQ(grid->width, 6);
    EXPECT_EQ(grid->height, 6);
    EXPECT_TRUE(grid->type_flags & WM_TYPE_GRID);
    // make_grid replaces grid without freeing it.
    delete grid;
    make_grid(0, 0, 99, 0);
    EXPECT_EQ(grid->width, 6);
    EXPECT_EQ(grid->height, 6);
}

TEST_F(GridTest, FixedAndProportionalColumnsShareTheWidth)
{
    // The negative entry is a fixed 40 pixels (0..39); after the 1-pixel gaps the shares 1 and 2
    // split 41..239 as 65 and 133 pixels, with the last column reaching the right edge.
    const INT_S16 widths[] = {-40, 1, 2};
    make_grid(0, 0, 239, 47, 3, widths);
    grid->row_height = 10;
    // Row 0, and with it the cell spans, exists only once a cell is set in it.
    add_fill(0, 0);
    const GRID_ROW* row = grid->rows[0];
    const INT_S16 expected[3][2] = {{0, 39}, {41, 105}, {107, 239}};
    for (int c = 0; c < 3; c++)
    {
        EXPECT_EQ(row->cell_x1[c], expected[c][0]) << c;
        EXPECT_EQ(row->cell_x2[c], expected[c][1]) << c;
    }
}

TEST_F(GridTest, CellsCreateRowsUpToTheLimit)
{
    make_grid(0, 0, 63, 47);
    grid->row_height = 10;
    // A cell in row 5 creates rows 0 to 5, with the earlier ones empty; at 10 pixels a row, row 5
    // ends at y 60.
    add_fill(0, 5);
    EXPECT_EQ(grid->row_count, 6);
    EXPECT_EQ(grid->get_cell(0, 4), nullptr);
    EXPECT_EQ(grid->get_cell(1, 5), nullptr);
    EXPECT_EQ(grid->rows[5]->end_y, 60);
    EXPECT_EQ(grid->add_text_cell(0, 1024, "refused", nullptr), nullptr);   // deleted, not leaked
    // The grid has one column, so column 3 is refused.
    EXPECT_EQ(grid->add_text_cell(3, 2, "no such column", nullptr), nullptr);
    FILL_WIDGET* mine = new FILL_WIDGET(0, 0, 1, 1, RED);
    EXPECT_EQ(grid->set_cell(0, -1, mine), nullptr);   // set_cell leaves it the caller's
    delete mine;
    // None of the refused calls added a row.
    EXPECT_EQ(grid->row_count, 6);
}

TEST_F(GridTest, ReplacedAndRemovedCellsAreDeleted)
{
    make_grid(0, 0, 63, 47);
    grid->row_height = 10;
    int destroyed = 0;
    // FILL_WIDGET counts its destruction through this pointer, so the second add_fill at (0, 0)
    // must delete the first cell.
    FILL_WIDGET* first = add_fill(0, 0);
    first->destroyed = &destroyed;
    FILL_WIDGET* second = add_fill(0, 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(grid->get_cell(0, 0), second);
    second->destroyed = &destroyed;
    // With the second argument true, the removed cell is deleted and its slot left empty.
    grid->remove_child(second, true, false);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(grid->get_cell(0, 0), nullptr);
}

TEST_F(GridTest, TheViewStaysAtTheTopAsRowsAreAdded)
{
    make_grid(0, 0, 63, 47);
    grid->row_height = 10;
    for (int r = 0; r < 12; r++)
    {
        add_fill(0, r);
        // The value counts down from the maximum, and the maximum is the top of the content, so
        // each new row raises the maximum and carries the value with it.
        EXPECT_EQ(grid->scroll_position.get_int(&grid->scroll_position.value),
                  grid->scroll_position.get_maximum());
    }
    // 12 rows of 10 give 120 pixels of content in a 48-pixel view, so the range is 72.
    EXPECT_EQ(grid->scroll_position.get_maximum(), 120 - 48);
    grid->check_scroll();
    EXPECT_EQ(grid->first_visible_row, 0);
}

TEST_F(GridTest, OddPixelsAreSpreadOverTheRowsShown)
{
    struct CASE
    {
        bool dont_pad;
        INT_S16 row1_top;
        INT_S16 row0_bottom;
    };
    // 48 inner pixels, three rows of 10 and one empty slot: 8 odd pixels over 4.
    for (const CASE& c : {CASE{false, 12, 10}, CASE{true, 10, 9}})
    {
        // With padding, each slot gains 2 pixels: row 1 starts at 12 instead of 10, and row 0's
        // bottom moves from 9 to 10. With SSEF_GRID_DONT_PAD_ODD_SPACE the rows keep exactly 10
        // pixels.
        style.ssef = c.dont_pad ? (INT_U32)SSEF_GRID_DONT_PAD_ODD_SPACE : 0u;
        make_grid(0, 0, 63, 47);
        grid->row_height = 10;
        for (int r = 0; r < 3; r++)
            add_fill(0, r);
        INT_S16 x1, y1, x2, y2;
        EXPECT_TRUE(grid->get_cell_screen_rect(0, 1, &x1, &y1, &x2, &y2));
        EXPECT_EQ(y1, c.row1_top);
        EXPECT_TRUE(grid->get_cell_screen_rect(0, 0, &x1, &y1, &x2, &y2));
        EXPECT_EQ(y2, c.row0_bottom);
        // Cleared so the next iteration's make_grid and TearDown don't touch a freed grid.
        delete grid;
        grid = nullptr;
    }
}

TEST_F(GridTest, TheFocusFollowsTheScroll)
{
    make_grid(0, 0, 63, 47);
    grid->row_height = 10;
    for (int r = 0; r < 10; r++)
        add_fill(0, r);
    // A cell must hold the focus before the scroll for the test to see the focus move.
    grid->get_cell(0, 0)->set_focus();
    ASSERT_EQ(focus_object, grid->get_cell(0, 0));
    // Scroll down by 30 pixels: rows 3 to 6 are wholly visible.
    grid->scroll_position.set_int(&grid->scroll_position.value, grid->scroll_position.get_maximum() - 30);
    grid->check_scroll();
    EXPECT_EQ(grid->first_visible_row, 3);
    // Row 0 has left the view, so the focus goes to the first wholly visible row, 3, in the same
    // column.
    EXPECT_EQ(focus_object, grid->get_cell(0, 3));
    grid->scroll_to_row(9);
    EXPECT_TRUE(grid->is_row_visible(9));
    grid->scroll_to_row(50);   // a missing row: nothing
    INT_S32 q = -1, rem = -1;
    // For row 0 both outputs become 0, overwriting the -1 they started with.
    grid->page_row_slot(0, &q, &rem);
    EXPECT_EQ(q, 0);
    EXPECT_EQ(rem, 0);
}

TEST_F(GridTest, WidthListsParseOrAreRefused)
{
    make_grid(0, 0, 99, 47);
    std::string many;
    // 101 comma-separated entries, refused like the 150-character run of digits and the run of
    // spaces after a comma.
    for (int i = 0; i < 101; i++)
        many += i ? ",1" : "1";
    const struct
    {
        std::string text;
        bool ok;
    } cases[] = {{"10,0,5", false}, {"3,1", true}, {"", false}, {"4,x", false}, {many, false},
                 {std::string(150, '1'), false}, {"1," + std::string(99, ' ') + "2", false}};
    for (const auto& c : cases)
        EXPECT_EQ(grid->set_column_widths_text(c.text.c_str()), c.ok) << c.text.substr(0, 20);
    // Only "3,1" was accepted, and the refused texts after it left its two columns in place.
    ASSERT_EQ(grid->column_count, 2);
    grid->row_height = 10;
    add_fill(0, 0);
    // 100 pixels, x spacing 1: three quarters and one quarter.
    EXPECT_EQ(grid->rows[0]->cell_x1[1], 75);
    // The first share's 75 pixels include its gap, so column 0 ends at 73 and column 1 starts at
    // 75.
    EXPECT_EQ(grid->rows[0]->cell_x2[0], 73);
}

TEST_F(GridTest, AThousandRowsOfFortyPixelsScrollToTheEnd)
{
    make_grid(0, 0, 63, 47);
    grid->row_height = 40;
    // 1024 rows is the most the grid takes; the next set_cell is refused even with a null widget.
    for (int r = 0; r < 1024; r++)
        add_fill(0, r);
    EXPECT_EQ(grid->set_cell(0, 1024, nullptr), nullptr);
    // 1024 x 40 = 40960, which is above 32767, so row ends and the scroll range hold values beyond
    // a signed 16-bit number.
    EXPECT_EQ(grid->rows[1023]->end_y, 40960);
    EXPECT_EQ(grid->scroll_position.get_maximum(), 40960 - 48);
    // Value 0 is the bottom of the content.
    grid->scroll_position.set_int(&grid->scroll_position.value, 0);
    grid->check_scroll();
    EXPECT_EQ(grid->last_visible_row, 1023);
    EXPECT_TRUE(grid->is_row_visible(1023));
    INT_S32 y1, y2;
    ASSERT_TRUE(grid->get_row_span(1023, &y1, &y2));
    // Scrolled fully down, the last row's span ends on the view's bottom pixel, 47.
    EXPECT_EQ(y2, 47);
}

TEST_F(GridTest, ModesPaintRowsHoverHighlightTwoToneAndUnderline)
{
    struct CASE
    {
        const char* name;
        INT_U32 ssef;
        ARGB_COLOUR row0, row1, slot, odd_slot;   // at x 30 in rows 0, 1 and the empty slots 2, 3
    };
    // Red as the drawing layer scales it by the two-tone value (20).
    IMAGE probe;
    probe.create(1, 1);
    const ARGB_COLOUR red = RED;
    probe.clear(&red, 1);
    probe.scale_brightness(0, 0, 0, 0, 20);
    // The expected colour comes from the same scale_brightness call rather than being computed
    // here, so the test does not depend on its rounding.
    const ARGB_COLOUR DARK_RED = probe.pixels[0];
    ASSERT_NE(DARK_RED, RED);
    // The hovered row 0 shows the mouse-over colour in the lines and cells modes, the highlighted
    // row 1 is green, and empty slots show the background. Two tone darkens only slot 3, and "only
    // used" leaves the empty slots as the black fill.
    const CASE cases[] = {
        {"lines", SSEF_GRID_TYPE_LINES, BLUE, GREEN, RED, RED},
        {"cells", SSEF_GRID_TYPE_CELLS, BLUE, GREEN, RED, RED},
        {"plain", 0, RED, GREEN, RED, RED},   // hover shows only on highlighted rows
        {"two tone", SSEF_GRID_TYPE_LINES | SSEF_GRID_TWO_TONE, BLUE, GREEN, RED, DARK_RED},
        {"only used", SSEF_GRID_TYPE_LINES | SSEF_GRID_ONLY_DRAW_USED_LINES, BLUE, GREEN, 0xFF000000, 0xFF000000},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        style.ssef = c.ssef;
        style.bg_colour = RED;
        style.highlight_colour = GREEN;
        style.mouse_over_colour = BLUE;
        const INT_S16 widths[] = {1, 1, 1};
        make_grid(0, 0, 59, 39, 3, widths);
        grid->row_height = 10;
        // Only rows 0 and 1 exist, so slots 2 and 3 of the 40-pixel view are empty.
        grid->add_text_cell(0, 0, nullptr, nullptr);
        grid->add_text_cell(2, 1, nullptr, nullptr);
        grid->rows[1]->highlighted = 1;
        // Marks row 0 as hovered without any mouse input.
        grid->over_row = 0;
        // Pixels the grid leaves unpainted keep the black fill, which is how the "only used" case
        // is seen.
        blacken();
        paint_all();
        EXPECT_EQ(pixel(30, 5), c.row0);
        EXPECT_EQ(pixel(30, 15), c.row1);
        EXPECT_EQ(pixel(30, 25), c.slot);
        EXPECT_EQ(pixel(30, 35), c.odd_slot);
        delete grid;
        grid = nullptr;
    }

    // The y spacing underlined below each row.
    style.ssef = SSEF_GRID_TYPE_LINES | SSEF_GRID_UNDERLINE_Y_SPACING | SSEF_GRID_DONT_PAD_ODD_SPACE;
    // Without padding, row 0 covers y 0..9 and the spacing line at y 10 is painted in
    // underline_colour.
    style.y_spacing = 1;
    style.underline_colour = WHITE;
    style.mouse_over_colour = 0;
    make_grid(0, 0, 59, 39);
    grid->row_height = 10;
    grid->add_text_cell(0, 0, nullptr, nullptr);
    blacken();
    paint_all();
    EXPECT_EQ(pixel(30, 5), RED);
    EXPECT_EQ(pixel(30, 10), WHITE);
}

TEST_F(GridTest, AFixedTopRowStaysWhileTheOthersScrollBelowIt)
{
    // SSEF_GRID_FIX_TOP_ROW keeps row 0 drawn at the top whatever the scroll position.
    style.ssef = SSEF_GRID_TYPE_LINES | SSEF_GRID_FIX_TOP_ROW | SSEF_GRID_DONT_SHORTEN_SCROLLBAR;
    style.bg_colour = RED;
    style.highlight_colour = GREEN;
    make_grid(0, 0, 59, 39);
    grid->row_height = 10;
    for (int r = 0; r < 8; r++)
        grid->add_text_cell(0, r, nullptr, nullptr);
    grid->rows[0]->highlighted = 1;
    grid->scroll_position.set_int(&grid->scroll_position.value, grid->scroll_position.get_maximum() - 20);
    grid->check_scroll();
    EXPECT_EQ(grid->first_visible_row, 2);
    blacken();
    paint_all();
    EXPECT_EQ(pixel(20, 5), GREEN);   // row 0 at the top
    EXPECT_EQ(pixel(20, 15), RED);
    EXPECT_NE(grid->scroll_bar, nullptr);
    // Scrolled 20 pixels down, row 2 sits at screen rows 0..9, under the fixed row, so the first
    // row counted as visible is 3.
    EXPECT_FALSE(grid->is_row_visible(2));   // hidden under the fixed row
    EXPECT_TRUE(grid->is_row_visible(3));
}

TEST_F(GridTest, ArrowKeysMoveTheFocusBetweenCells)
{
    make_grid(0, 0, 63, 47, 2);
    grid->keyboard_navigation = 1;
    grid->row_height = 10;
    for (int r = 0; r < 3; r++)
        for (INT_S16 c = 0; c < 2; c++)
            add_fill(c, r);
    grid->get_cell(0, 0)->set_focus();
    const struct
    {
        INT_U32 key;
        INT_S16 column;
        INT_S32 row;
    } steps[] = {{0xFF53, 1, 0}, {KEY_DOWN, 1, 1}, {KEY_DOWN, 1, 2}, {KEY_DOWN, 1, 2}, {0xFF51, 0, 2}, {KEY_UP, 0, 1}};
    for (const auto& s : steps)
    {
        // process() takes the key from pending_keysym and clears it once used.
        pending_keysym = s.key;
        grid->process();
        EXPECT_EQ(focus_object, grid->get_cell(s.column, s.row)) << s.key;
        EXPECT_EQ(pending_keysym, 0u);   // taken, also on the last row
    }
}

TEST_F(GridTest, UpAndDownScrollWithoutAFocusedCell)
{
    make_grid(0, 0, 63, 47);
    grid->keyboard_navigation = 1;
    grid->row_height = 10;
    for (int r = 0; r < 10; r++)
        add_fill(0, r);
    paint_all();   // makes the scroll bar, which takes the wheel
    ASSERT_NE(grid->scroll_bar, nullptr);
    EXPECT_EQ(wheel_owner, grid->scroll_bar);
    const INT_S32 max = grid->scroll_position.get_maximum();
    // With no focused cell, down scrolls by one row height: the value drops by 10 and row 1
    // becomes the first visible row.
    pending_keysym = KEY_DOWN;
    grid->process();
    EXPECT_EQ(grid->scroll_position.get_int(&grid->scroll_position.value), max - 10);
    EXPECT_EQ(grid->first_visible_row, 1);
    // With control held, down scrolls by more than two rows; the exact step is not checked.
    held.insert(WM_KEY_CONTROL_L);
    pending_keysym = KEY_DOWN;
    grid->process();
    EXPECT_GT(max - grid->scroll_position.get_int(&grid->scroll_position.value), 20);
    held.clear();
    pending_keysym = KEY_UP;
    const INT_S32 before = grid->scroll_position.get_int(&grid->scroll_position.value);
    grid->process();
    EXPECT_EQ(grid->scroll_position.get_int(&grid->scroll_position.value), before + 10);
    pending_keysym = 0xFF41;   // a key the grid does not use stays pending
    grid->process();
    EXPECT_EQ(pending_keysym, 0xFF41u);
}

TEST_F(GridTest, ACellWhoseMiddleIsOnTheBottomEdgeIsNotProcessed)
{
    make_grid(0, 0, 63, 47);
    grid->row_height = 16;
    FILL_WIDGET* top = add_fill(0, 0);
    // Rows start at 0, 16, 32 and 48, and the view ends at 47.
    FILL_WIDGET* bottom = add_fill(0, 3);   // rows at 0, 16, 32, 48: row 3 is not visible
    (void)bottom;
    FILL_WIDGET* low = add_fill(0, 2);
    paint_all();
    low->move_to(0, 40);   // middle at 40 + 8 = 48 > 47
    low->set_size(64, 16, false);
    top->move_to(0, 0);
    // Only the top cell, whose middle is at 8, is processed; the moved cell's middle at 48 lies
    // below the grid's bottom edge.
    grid->process();
    EXPECT_EQ(top->processes, 1);
    EXPECT_EQ(low->processes, 0);
}

TEST_F(GridTest, TabVisitsVisibleCellsRowByRow)
{
    // focus_next needs a page manager to walk the focus order.
    make_manager();
    make_grid(0, 0, 63, 47, 2);
    grid->row_height = 20;
    FILL_WIDGET* cells[3][2];
    for (int r = 0; r < 3; r++)
        for (INT_S16 c = 0; c < 2; c++)
            cells[r][c] = add_fill(c, r);
    // The area takes ownership of the grid from here.
    manager->areas[0].add_child(grid, false);
    WM_GRID* owned = grid;
    grid = nullptr;   // the area deletes it
    // Row 2 (40..59) is not wholly visible.
    const FILL_WIDGET* order[] = {cells[0][0], cells[0][1], cells[1][0], cells[1][1], cells[0][0]};
    for (const FILL_WIDGET* expected : order)
    {
        EXPECT_TRUE(focus_next(manager));
        EXPECT_EQ(focus_object, expected);
    }
    EXPECT_TRUE(owned->is_row_visible(1));
    EXPECT_FALSE(owned->is_row_visible(2));
}
