/*
 * Checks WM_RANGE_SELECTOR, a one-row grid of first, previous, label, next and last cells bound to
 * a PARAMETER's minimum, maximum and value. The fixture keeps that parameter and one style set for
 * all five style slots, rebuilds the selector through make(), and drives it with click(), which
 * sends a press and a release through process(). Button targets, enabled states and the label
 * follow the parameter. Changes made to the parameter from outside appear only after the next
 * process(), while presses write the value and call selector_handler once. The grid's size,
 * weights and style words are checked too, and so is destruction after the parameter is gone.
 */
#include <gtest/gtest.h>

#include <string>

#include "text_fixture.h"
#include "wm/button.h"
#include "wm/grid.h"
#include "wm/range_selector.h"

using namespace text_test;

namespace
{

// The handler records into these globals; SetUp clears them because they outlive each test.
int handler_calls = 0;
WM_SCREEN_OBJECT* handler_object = nullptr;
// Checks that the user pointer 7 and user value 11 given at construction come back unchanged, and
// returns 42 so a press's result can be told apart from the selector's own codes.
ACTION_CODE selector_handler(WM_SCREEN_OBJECT* object, void* user_pointer, PTR_INT_CAST user_value)
{
    handler_calls++;
    handler_object = object;
    EXPECT_EQ(user_pointer, reinterpret_cast<void*>(7));
    EXPECT_EQ(user_value, (PTR_INT_CAST)11);
    return 42;
}

class RangeSelector : public TEXT_TEST
{
protected:
    void SetUp() override
    {
        // The base setup runs first, then plain_style fills the one style set that make() passes
        // for every style slot.
        TEXT_TEST::SetUp();
        plain_style(&style);
        handler_calls = 0;
        handler_object = nullptr;
    }
    void TearDown() override
    {
        // The selector is deleted before the base teardown, while the fixture's state still
        // exists.
        delete selector;
        selector = nullptr;
        TEXT_TEST::TearDown();
    }

    // A 200 x 20 selector at (10, 20) bound to value in minimum..maximum.
    WM_RANGE_SELECTOR* make(INT_S32 minimum, INT_S32 maximum, INT_S32 value)
    {
        // A selector left from an earlier make() is deleted first, so a test may call make() many
        // times. The bound values are set before construction because the label is built at once:
        // make(2, 12, 7) already reads "2<7<12". The corners are inclusive, so (10, 20) to (209,
        // 39) gives 200 by 20.
        delete selector;
        bound.set_int(&bound.minimum, minimum);
        bound.set_int(&bound.maximum, maximum);
        bound.set_int(&bound.value, value);
        selector = new WM_RANGE_SELECTOR(10, 20, 209, 39, &bound, &style, &style, &style, &style, &style,
                                         selector_handler, reinterpret_cast<void*>(7), 11, nullptr);
        return selector;
    }

    // A full click (press, release) on a cell, one process call each.
    ACTION_CODE click(INT_S16 column)
    {
        // A cell without a button fails the expectation and gives 0 instead of clicking.
        WM_BUTTON* button = selector->button_cell(column);
        EXPECT_NE(button, nullptr);
        if (button == nullptr)
            return 0;
        // Pressing at the button's centre with button 1 and then releasing takes two process()
        // calls.
        mouse_x = (INT_S16)(button->x + button->width / 2);
        mouse_y = (INT_S16)(button->y + button->height / 2);
        mouse_buttons = 1;
        ACTION_CODE code = selector->process();
        mouse_buttons = 0;
        const ACTION_CODE release = selector->process();
        // Moving the pointer to -1, -1 keeps later process() calls from landing on a cell.
        mouse_x = mouse_y = -1;
        // The press's code wins; the release's code counts only when the press returned 0.
        return code != 0 ? code : release;
    }

    // Reads the parameter itself, not the selector's cached copy.
    INT_S32 value() const { return bound.get_int(&bound.value); }

    WM_STYLE_SET style;
    PARAMETER bound;
    WM_RANGE_SELECTOR* selector = nullptr;
};

}   // namespace

TEST_F(RangeSelector, LabelTemplatesExpand)
{
    const std::string long_plain(300, 'a');
    const std::string near_end = std::string(250, 'b') + "%u%l";
    // In a template, %l is the minimum, %c the value and %u the maximum, and %% gives one percent
    // sign. A percent before any other character is dropped and the character kept ("%x" gives
    // "x"), and a lone trailing percent vanishes. Output stops at 255 characters, so 300 plain
    // 'a's become 255. With 250 'b's the "12" and the "2" still fit at 253 characters.
    const struct
    {
        const char* template_text;
        std::string expected;
    } cases[] = {
        {"%l<%c<%u", "2<7<12"},
        {"Page %c of %u", "Page 7 of 12"},
        {"%%", "%"},
        {"100% sure", "100 sure"},
        {"trailing %", "trailing "},
        {"%x%l", "x2"},
        {"", ""},
        {long_plain.c_str(), std::string(255, 'a')},
        // The maximum's digits are cut where the label reaches 255 characters.
        {near_end.c_str(), std::string(250, 'b') + "12" + "2"},
    };
    make(2, 12, 7);
    // The default template expands like "%l<%c<%u".
    EXPECT_EQ(std::string(selector->label_text()), "2<7<12") << "the default template";
    for (const auto& c : cases)
    {
        // Each template replaces the last one and is expanded at once.
        ASSERT_TRUE(selector->set_label_template(c.template_text));
        EXPECT_EQ(std::string(selector->label_text()), c.expected) << c.template_text;
        EXPECT_LE(strlen(selector->label_text()), 255u);
    }
    // 253 'c's leave room for two characters, so a maximum of 123456 shows as "12".
    // set_label_template reads the new maximum straight away, unlike an outside change, which
    // waits for process().
    const std::string cut = std::string(253, 'c') + "%u";
    bound.set_int(&bound.maximum, 123456);
    ASSERT_TRUE(selector->set_label_template(cut.c_str()));
    EXPECT_EQ(std::string(selector->label_text()), std::string(253, 'c') + "12");
}

TEST_F(RangeSelector, ButtonsFollowTheValue)
{
    const struct
    {
        const char* what;
        INT_S32 minimum, maximum, value;
        bool enabled[4];   // <<, <, >, >>
        INT_S64 target[4];
        const char* label;
    } cases[] = {
        {"1 of 1", 1, 1, 1, {false, false, false, false}, {1, 0, 2, 1}, "Page 1 of 1"},
        {"1 of 12", 1, 12, 1, {false, false, true, true}, {1, 0, 2, 12}, "Page 1 of 12"},
        {"11 of 12", 1, 12, 11, {true, true, true, true}, {1, 10, 12, 12}, "Page 11 of 12"},
        {"12 of 12", 1, 12, 12, {true, true, false, false}, {1, 11, 13, 12}, "Page 12 of 12"},
        {"negative range", -5, -2, -3, {true, true, true, true}, {-5, -4, -2, -2}, "Page -3 of -2"},
    };
    const INT_S16 columns[4] = {RANGE_CELL_FIRST, RANGE_CELL_PREVIOUS, RANGE_CELL_NEXT, RANGE_CELL_LAST};
    for (const auto& c : cases)
    {
        make(c.minimum, c.maximum, c.value);
        ASSERT_TRUE(selector->set_label_template("Page %c of %u"));
        EXPECT_EQ(std::string(selector->label_text()), c.label) << c.what;
        for (int k = 0; k < 4; k++)
        {
            WM_BUTTON* button = selector->button_cell(columns[k]);
            ASSERT_NE(button, nullptr) << c.what;
            EXPECT_EQ(button->enabled != 0, c.enabled[k]) << c.what << " cell " << columns[k];
            // Narrowing to INT_S32 first gives the negative-range targets their sign.
            EXPECT_EQ((INT_S64)(INT_S32)button->user_value, c.target[k]) << c.what << " cell " << columns[k];
        }
    }
    make(1, 1, 1);
    EXPECT_EQ(std::string(selector->label_text()), "1<1<1");
    // The label cell holds no WM_BUTTON, so button_cell returns nullptr for it.
    EXPECT_EQ(selector->button_cell(RANGE_CELL_LABEL), nullptr) << "the label is no button";
    EXPECT_EQ(selector->type_flags & WM_TYPE_RANGE_SELECTOR, (INT_U64)1 << 25);
}

TEST_F(RangeSelector, PressesSetTheValueAndReportOnce)
{
    make(1, 12, 11);
    ASSERT_TRUE(selector->set_label_template("Page %c of %u"));
    // From 11 of 12, next sets the value to 12, and the handler's 42 comes back from the click.
    EXPECT_EQ(click(RANGE_CELL_NEXT), 42) << "the handler's code is the press's";
    EXPECT_EQ(value(), 12);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(handler_object, selector);
    EXPECT_EQ(std::string(selector->label_text()), "Page 12 of 12");
    EXPECT_EQ(selector->button_cell(RANGE_CELL_NEXT)->enabled, 0);
    // Reaching the maximum disables next during that same click, and the button is left not
    // pressed.
    EXPECT_EQ(selector->button_cell(RANGE_CELL_NEXT)->down, 0) << "a disabled button is not shown pressed";
    EXPECT_EQ(selector->button_cell(RANGE_CELL_LAST)->enabled, 0);
    // A click on a disabled button reaches neither the value nor the handler.
    EXPECT_EQ(click(RANGE_CELL_NEXT), 0) << "disabled";
    EXPECT_EQ(handler_calls, 1);

    // First, last and previous each call the handler once more, four calls in all.
    EXPECT_EQ(click(RANGE_CELL_FIRST), 42);
    EXPECT_EQ(value(), 1);
    EXPECT_EQ(click(RANGE_CELL_LAST), 42);
    EXPECT_EQ(value(), 12);
    EXPECT_EQ(click(RANGE_CELL_PREVIOUS), 42);
    EXPECT_EQ(value(), 11);
    EXPECT_EQ(handler_calls, 4);
}

TEST_F(RangeSelector, OutsideChangesShowAtTheNextProcess)
{
    make(1, 12, 12);
    ASSERT_TRUE(selector->set_label_template("Page %c of %u"));
    // Writing the parameter directly leaves the label and buttons as they were until process()
    // compares them with cached_value.
    bound.set_int(&bound.maximum, 20);
    EXPECT_EQ(std::string(selector->label_text()), "Page 12 of 12") << "not before process";
    // process() returns 0 for a change it only follows. It updates the label, re-enables next and
    // moves last's target to 20.
    EXPECT_EQ(selector->process(), 0);
    EXPECT_EQ(std::string(selector->label_text()), "Page 12 of 20");
    EXPECT_EQ(selector->button_cell(RANGE_CELL_NEXT)->enabled, 1);
    EXPECT_EQ((INT_S32)selector->button_cell(RANGE_CELL_LAST)->user_value, 20);
    EXPECT_EQ(selector->cached_value.get_maximum(), 20);

    // A lower maximum clamps the value; the selector follows both.
    bound.set_int(&bound.maximum, 3);
    // With the maximum at 3 and the value at 12, the label reads "Page 3 of 3", and next is
    // disabled.
    selector->process();
    EXPECT_EQ(std::string(selector->label_text()), "Page 3 of 3");
    EXPECT_EQ(selector->button_cell(RANGE_CELL_NEXT)->enabled, 0);
    EXPECT_EQ(handler_calls, 0) << "outside changes report nothing";
}

TEST_F(RangeSelector, GridCoversTheSelectorInBothForms)
{
    make(1, 5, 2);
    ASSERT_NE(selector->grid, nullptr);
    EXPECT_EQ(selector->x, 10);
    EXPECT_EQ(selector->y, 20);
    EXPECT_EQ(selector->width, 200);
    EXPECT_EQ(selector->height, 20);
    EXPECT_EQ(selector->grid->x, 10);
    EXPECT_EQ(selector->grid->y, 20);
    EXPECT_EQ(selector->grid->width, 200);
    EXPECT_EQ(selector->grid->height, 20);
    // The grid sits exactly on the selector's rectangle as one row.
    EXPECT_EQ(selector->grid->row_count, 1);
    // Weights 1, 1, 5, 1, 1: the label is five times as wide as a button.
    const WM_SCREEN_OBJECT* label = selector->grid->get_cell(RANGE_CELL_LABEL, 0);
    ASSERT_NE(label, nullptr);
    // Up to 6 pixels are allowed for rounding when the width is shared by weight.
    EXPECT_NEAR(label->width, 5 * selector->button_cell(RANGE_CELL_FIRST)->width, 6);
    EXPECT_EQ(selector->button_cell(RANGE_CELL_FIRST)->activation, 6);

    const ARGB_COLOUR first = INK, second = PAPER;
    const INT_U16 widths[5] = {2, 2, 2, 2, 2};
    // The colour form of the constructor takes a weight for each cell; with five equal weights the
    // label is about as wide as a button.
    WM_RANGE_SELECTOR coloured(0, 0, 99, 9, &bound, &first, &second, nullptr, nullptr, 0, widths);
    EXPECT_EQ(std::string(coloured.label_text()), "1<2<5");
    ASSERT_NE(coloured.button_cell(RANGE_CELL_LAST), nullptr);
    EXPECT_EQ(coloured.button_cell(RANGE_CELL_LAST)->activation, 5);
    EXPECT_EQ(coloured.button_cell(RANGE_CELL_LAST)->text_colour, INK);
    EXPECT_NEAR(coloured.grid->get_cell(RANGE_CELL_LABEL, 0)->width, coloured.button_cell(RANGE_CELL_FIRST)->width, 2)
        << "equal weights";
    // With no handler given, on_button returns 0.
    EXPECT_EQ(WM_RANGE_SELECTOR::on_button(coloured.button_cell(RANGE_CELL_LAST), &coloured, 5), 0)
        << "no handler: 0";
}

TEST_F(RangeSelector, GridOptionsGiveTheStyleWords)
{
    const struct
    {
        INT_U8 options;
        INT_U32 ssf, ssef;
    } cases[] = {
        {0, 0, 0},       {1, 0x20, 0},    {2, 0x05, 0},    {3, 0x25, 0},
        {4, 0x03, 0},    {5, 0x23, 0},    {6, 0x07, 0},    {7, 0x27, 0},
        {0x08, 0, SSEF_GRID_FIX_TOP_ROW}, {0x10, 0, SSEF_GRID_TWO_TONE},
        {0x20, SSF_DONT_RESIZE_IMAGE, 0}, {0x3F, 0x27 | SSF_DONT_RESIZE_IMAGE, SSEF_GRID_FIX_TOP_ROW | SSEF_GRID_TWO_TONE},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(WM_RANGE_SELECTOR::grid_style_flags(c.options), c.ssf) << (int)c.options;
        EXPECT_EQ(WM_RANGE_SELECTOR::grid_extended_flags(c.options), c.ssef) << (int)c.options;
        WM_GRID grid;
        const ARGB_COLOUR background = PAPER;
        // init_grid copies the options and the listed sizes into grid_style and sets rows_per_page
        // to 1.
        WM_RANGE_SELECTOR::init_grid(&grid, 0, 0, 49, 19, 2, nullptr, 1, &background, c.options, 7, -1, -1, 12, 2,
                                     -1, 3, 4, 0, 0, 0, 0, 1, -1);
        EXPECT_EQ(grid.grid_style.ssf, c.ssf);
        EXPECT_EQ(grid.grid_style.ssef & (SSEF_GRID_FIX_TOP_ROW | SSEF_GRID_TWO_TONE), c.ssef);
        EXPECT_EQ(grid.grid_style.bg_colour, PAPER);
        EXPECT_EQ(grid.grid_style.scrollbar_slider_width, 7);
        EXPECT_EQ(grid.grid_style.font_id, 0xFF);
        EXPECT_EQ(grid.grid_style.font_y_sz, 12);
        EXPECT_EQ(grid.grid_style.border_left_gap, 2);
        EXPECT_EQ(grid.grid_style.border_top_gap, 3);
        EXPECT_EQ(grid.grid_style.x_spacing, 1);
        EXPECT_EQ(grid.rows_per_page, 1);
    }
}

TEST_F(RangeSelector, DestructionNeverReadsTheBoundValue)
{
    // An owner's parameter dies before its children (a table's page before
    // its selector): the selector must not look at it on the way out.
    PARAMETER* owned = new PARAMETER();
    owned->set_int(&owned->maximum, 4);
    owned->set_int(&owned->value, 2);
    WM_RANGE_SELECTOR* doomed =
        new WM_RANGE_SELECTOR(0, 0, 99, 9, owned, &style, &style, &style, &style, &style, nullptr, nullptr, 0, nullptr);
    delete owned;
    delete doomed;
}
