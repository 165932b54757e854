// A grid and a scroll bar in a real window on a private X server, driven by
// real X input (XTEST) through the event pump: the wheel scrolls the grid,
// a dragged slider moves its value, arrow keys move the focus between cells.
#include "window_page_fixture.h"

#include <X11/keysym.h>

#include "platform/linux/back_buffer.h"
#include "wm/frame_dispatch.h"
#include "wm/grid.h"
#include "wm/page_manager.h"
#include "wm/scroll_bar.h"
#include "wm/style_set.h"

namespace
{

// A focusable cell painted in one colour.
class CELL : public WM_SCREEN_OBJECT
{
public:
    CELL() : WM_SCREEN_OBJECT(1, nullptr, nullptr, 0)
    {
        width = height = 1;
        focusable = 1;
    }
    void paint() override
    {
        const ARGB_COLOUR c = focus_object == this ? 0xFFFF0000 : 0xFFFFFFFF;
        drawing_target->fill_rect(x, y, (INT_S16)(x + width - 1), (INT_S16)(y + height - 1), &c, 0);
    }
};

// The grid: 200 x 100 at (10, 10), no borders or gaps, two columns, ten rows
// of 20 pixels (five visible). The slider bar: 200 x 20 at (10, 150), 0..100.
constexpr INT_S16 GRID_X = 10, GRID_Y = 10, GRID_W = 200, GRID_H = 100, ROW_H = 20, ROWS = 10;
constexpr INT_S16 BAR_X = 10, BAR_Y = 150, BAR_W = 200, BAR_H = 20, SLIDER = 20;

WM_GRID* grid = nullptr;
WM_SCROLLBAR* bar = nullptr;
PARAMETER* bar_value = nullptr;

void build_page(WM_PAGE_MANAGER* manager)
{
    WM_STYLE_SET style;
    style.border_left_gap = style.border_right_gap = style.border_top_gap = style.border_bottom_gap = 0;
    style.cell_left_gap = style.cell_right_gap = style.cell_top_gap = style.cell_bottom_gap = 0;
    style.x_spacing = 1;
    style.y_spacing = 0;
    style.ssf = 0;
    style.shading_flags = 0;
    style.bg_colour = 0xFF808080;
    grid = new WM_GRID();
    grid->init(GRID_X, GRID_Y, GRID_X + GRID_W - 1, GRID_Y + GRID_H - 1, 2, nullptr, &style, nullptr);
    grid->row_height = ROW_H;
    grid->keyboard_navigation = 1;
    for (INT_S32 r = 0; r < ROWS; r++)
        for (INT_S16 c = 0; c < 2; c++)
            grid->set_cell(c, r, new CELL());
    manager->current_area->add_child(grid, false);

    const ARGB_COLOUR track = 0xFF404040, slider = 0xFFC0C0C0;
    bar = new WM_SCROLLBAR(BAR_X, BAR_Y, BAR_X + BAR_W - 1, BAR_Y + BAR_H - 1, SLIDER, 0, bar_value,
                           SCROLLBAR_HORIZONTAL, 0, &track, &slider, nullptr, nullptr, 1, nullptr, nullptr, 0);
    manager->current_area->add_child(bar, false);
}

INT_S32 scroll_value()
{
    return grid->scroll_position.get_int(&grid->scroll_position.value);
}

class GridWindowTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        if (!open_page_window("Grid", 240, 200))
            return;
        value.set_int(&value.maximum, 100);
        value.set_int(&value.minimum, 0);
        value.set_int(&value.value, 0);
        bar_value = &value;
        // The pointer starts away from both widgets.
        move(230, 190);
        start_page(build_page);
        ASSERT_NE(grid->scroll_bar, nullptr) << "ten rows of 20 in 100 pixels need a scroll bar";
    }

    void TearDown() override
    {
        manager.reset();
        grid = nullptr;
        bar = nullptr;
        WINDOW_PAGE_TEST::TearDown();
    }

    // A few more frames, for checking that nothing else happens.
    void settle() { frames(5); }

    PARAMETER value;
};

}   // namespace

TEST_F(GridWindowTest, WheelButtonsOverTheGridScrollIt)
{
    const INT_S32 top = grid->scroll_position.get_maximum();
    ASSERT_EQ(top, ROWS * ROW_H - GRID_H);
    ASSERT_EQ(scroll_value(), top);
    const INT_S32 notch = grid->scroll_bar->wheel_step;
    ASSERT_EQ(notch, ROW_H / 2);

    move(GRID_X + 50, GRID_Y + 50);
    ASSERT_TRUE(frames_until([] { return wheel_owner == grid->scroll_bar; })) << "the grid's bar takes the wheel";
    click(5);
    click(5);
    click(5);
    click(5);
    EXPECT_TRUE(frames_until([&] { return scroll_value() == top - 4 * notch; })) << scroll_value();
    EXPECT_EQ(grid->first_visible_row, 2);
    click(4);
    EXPECT_TRUE(frames_until([&] { return scroll_value() == top - 3 * notch; })) << scroll_value();
    EXPECT_EQ(wheel_count, 0) << "the owner consumes the notches";

    // Far down: pinned at the end of the content, the last row wholly shown.
    for (int i = 0; i < 30; i++)
        click(5);
    EXPECT_TRUE(frames_until([] { return scroll_value() == 0; })) << scroll_value();
    settle();
    EXPECT_EQ(scroll_value(), 0);
    EXPECT_TRUE(grid->is_row_visible(ROWS - 1));
    EXPECT_EQ(value.get_int(&value.value), 0) << "the slider bar below never owned the wheel";

    // Over the slider bar the wheel moves to it: its value steps, the grid stays.
    move(BAR_X + 100, BAR_Y + BAR_H / 2);
    ASSERT_TRUE(frames_until([] { return wheel_owner == bar; }));
    click(4);
    click(4);
    EXPECT_TRUE(frames_until([&] { return value.get_int(&value.value) == 2; })) << value.get_int(&value.value);
    // The owner keeps the wheel after the pointer has left it.
    move(230, 190);
    click(4);
    EXPECT_TRUE(frames_until([&] { return value.get_int(&value.value) == 3; })) << value.get_int(&value.value);
    EXPECT_EQ(scroll_value(), 0);
}

TEST_F(GridWindowTest, DraggingTheSliderMovesItsValue)
{
    const INT_S32 start = bar->slider_position(0);   // the slider covers start - S .. start - 1
    const INT_S32 grip = start - SLIDER / 2;
    const INT_S32 mid_y = BAR_Y + BAR_H / 2;
    move(grip, mid_y);
    ASSERT_TRUE(frames_until([&] { return mouse_x == grip && mouse_y == mid_y; }));
    button(true);
    ASSERT_TRUE(frames_until([] { return bar->dragging != 0; }));
    // Grabbed inside the slider: it keeps its offset to the pointer (pos + 1).
    const INT_S32 offset = bar->drag_offset;
    EXPECT_EQ(offset, start - grip + 1);

    move(grip + 90, mid_y);
    const INT_S32 expected = bar->value_at_position(grip + 90 + offset);
    EXPECT_GT(expected, 40);
    EXPECT_LT(expected, 60);
    EXPECT_TRUE(frames_until([&] { return value.get_int(&value.value) == expected; })) << value.get_int(&value.value);

    // Past the right end, and off the bar: pinned at the maximum.
    move(BAR_X + BAR_W + 20, BAR_Y + BAR_H + 20);
    EXPECT_TRUE(frames_until([&] { return value.get_int(&value.value) == 100; })) << value.get_int(&value.value);

    button(false);
    EXPECT_TRUE(frames_until([] { return bar->dragging == 0; }));
    move(grip, mid_y);
    settle();
    EXPECT_EQ(value.get_int(&value.value), 100) << "moving after the release leaves the value";
    // Painted at the maximum end: slider colour there, track where it started.
    const INT_S32 end = bar->slider_position(100);   // the slider ends at end - 1
    EXPECT_EQ(end, BAR_X + BAR_W);
    const ARGB_COLOUR* line = back_buffer.pixels + (size_t)mid_y * back_buffer.stride;
    EXPECT_EQ(line[end - SLIDER / 2], 0xFFC0C0C0u);
    EXPECT_EQ(line[grip], 0xFF404040u);
    EXPECT_EQ(scroll_value(), grid->scroll_position.get_maximum()) << "the grid did not move";
}

TEST_F(GridWindowTest, ArrowKeysMoveTheFocusBetweenCells)
{
    grid->get_cell(0, 0)->set_focus();
    ASSERT_EQ(focus_object, grid->get_cell(0, 0));
    const struct
    {
        KeySym key;
        INT_S16 column;
        INT_S32 row;
    } steps[] = {{XK_Right, 1, 0}, {XK_Down, 1, 1}, {XK_Left, 0, 1}, {XK_Up, 0, 0}};
    for (const auto& s : steps)
    {
        tap(s.key);
        WM_SCREEN_OBJECT* target = grid->get_cell(s.column, s.row);
        EXPECT_TRUE(frames_until([&] { return focus_object == target; })) << XKeysymToString(s.key);
    }
    EXPECT_EQ(scroll_value(), grid->scroll_position.get_maximum()) << "moves within the view do not scroll";

    // Down to row 5, the first row below the view: the grid scrolls it in.
    for (INT_S32 r = 1; r <= 5; r++)
    {
        tap(XK_Down);
        WM_SCREEN_OBJECT* target = grid->get_cell(0, r);
        EXPECT_TRUE(frames_until([&] { return focus_object == target; })) << "row " << r;
    }
    EXPECT_TRUE(grid->is_row_visible(5));
    EXPECT_EQ(scroll_value(), grid->scroll_position.get_maximum() - ROW_H);
    EXPECT_EQ(value.get_int(&value.value), 0) << "the keys went to the grid, not the slider bar";
}
