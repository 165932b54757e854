// WM_LIST_BOX: construction and selection rules, user changes reported once,
// the wheel, the shortened face and the grid's list-box cell.
#include <string>
#include <vector>

#include "menu_support.h"
#include "wm/grid.h"
#include "wm/list_box.h"

using namespace menu_test;

namespace
{

struct REPORTS
{
    int count = 0;
    std::vector<PTR_INT_CAST> values;
};
REPORTS reports;

// Returns its first value argument as the action code; add_box passes 77, which the frame after a
// user's choice returns.
ACTION_CODE record_change(WM_LIST_BOX* box, PTR_INT_CAST a, PTR_INT_CAST)
{
    reports.count++;
    reports.values.push_back(box->selected_value);
    return (ACTION_CODE)a;
}

const char* const CHOICES[] = {"Red", "Green", "Blue"};

class ListBoxTest : public MENU_TEST
{
protected:
    void SetUp() override
    {
        MENU_TEST::SetUp();
        // Reports are global; clearing them keeps one test's changes out of the next.
        reports = REPORTS();
    }

    // Three choices in a 60 x 12 box at (10, 10), so (20, 15) lies over its face.
    WM_LIST_BOX* add_box(INT_S16 selected_row, INT_S16 w = 60)
    {
        WM_LIST_BOX* box = new WM_LIST_BOX(10, 10, w, 12, 0, 3, CHOICES, selected_row, &button_style, &popup_style,
                                           nullptr, &item_style, &alternate_style, nullptr, nullptr, record_change,
                                           77, 0, &NO_EFFECTS);
        manager->current_area->add_child(box, false);
        return box;
    }
};

}   // namespace

TEST_F(ListBoxTest, SelectionRules)
{
    struct CASE
    {
        const char* name;
        INT_S16 initial;
        int operation;   // 0 none, 1 select, 2 select_value
        INT_S32 argument;
        INT_S16 expected;
        const char* face;
    };
    // With 3 choices rows run 0 to 2: an initial 5 or a select of 9 ends at row 2, "Blue"; -3 ends
    // at row 0. Value 99 matches no row, so row 1 stays.
    const CASE cases[] = {
        {"selection past the end clamps to the last", 5, 0, 0, 2, "Blue"},
        {"negative selection clamps to the first", -3, 0, 0, 0, "Red"},
        {"select clamps", 0, 1, 9, 2, "Blue"},
        {"select_value finds by value", 0, 2, 1, 1, "Green"},
        {"select_value of no item does nothing", 1, 2, 99, 1, "Green"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        WM_LIST_BOX* box = add_box(c.initial);
        EXPECT_TRUE(box->type_flags & WM_TYPE_LIST_BOX);
        if (c.operation == 1)
            box->select((INT_S16)c.argument, true);
        else if (c.operation == 2)
            box->select_value(c.argument, true);
        EXPECT_EQ(box->selected, c.expected);
        // No values are given, so each row's value is its row number.
        EXPECT_EQ(box->selected_value, (PTR_INT_CAST)c.expected);
        EXPECT_STREQ(box->text, c.face);
        frame(0, 170, false);
        EXPECT_EQ(reports.count, 0) << "program changes are not reported";
        // Each case removes its box so the next one starts from an empty area.
        manager->current_area->remove_child(box, true, false);
    }
    // An empty list box selects nothing.
    WM_LIST_BOX* empty = new WM_LIST_BOX(10, 10, 60, 12, 0, 0, nullptr, 0, &button_style, &popup_style, nullptr,
                                         &item_style, nullptr, nullptr, nullptr, record_change, 0, 0, &NO_EFFECTS);
    // With no choices there is no row to clamp to, so select leaves LIST_BOX_NONE.
    empty->select(1, false);
    EXPECT_EQ(empty->selected, LIST_BOX_NONE);
    delete empty;
}

TEST_F(ListBoxTest, ClickedChoiceIsReportedOnceWithTheCallbacksCode)
{
    WM_LIST_BOX* box = add_box(0);
    // Press and release on the face open the pop-up; the later frame lets it show.
    click(20, 15);
    frame(0, 170, false);
    ASSERT_TRUE(box->popup->visible);
    WM_BUTTON* blue = box->popup->get_item(2);
    ASSERT_NE(blue, nullptr);
    // Press and release over item 2 choose it and close the pop-up.
    frame((INT_S16)(blue->x + 2), (INT_S16)(blue->y + 2), true);
    frame((INT_S16)(blue->x + 2), (INT_S16)(blue->y + 2), false);
    EXPECT_FALSE(box->popup->visible);
    EXPECT_EQ(box->selected, 2);
    EXPECT_EQ(frame(0, 170, false), 77) << "the change callback's code";
    EXPECT_STREQ(box->text, "Blue");
    // One more frame adds no report: a change is reported once.
    frame(0, 170, false);
    EXPECT_EQ(reports.count, 1);
    EXPECT_EQ(reports.values, std::vector<PTR_INT_CAST>({2}));
}

TEST_F(ListBoxTest, WheelStepsWhileTheMouseStaysOver)
{
    WM_LIST_BOX* box = add_box(1);
    // A wheel count left over when the pointer enters is cleared, not applied.
    wheel_count = 3;
    frame(20, 15, false);
    EXPECT_EQ(wheel_count, 0) << "entering resets the wheel";
    EXPECT_EQ(box->selected, 1);
    // 1 is a step up: from row 1 to row 0, reported once.
    wheel_count = 1;
    frame(20, 15, false);
    EXPECT_EQ(box->selected, 0) << "a step up selects the previous choice";
    EXPECT_EQ(reports.count, 1);
    wheel_count = 1;
    frame(20, 15, false);
    EXPECT_EQ(box->selected, 0) << "row 0 stays";
    wheel_count = -1;
    frame(100, 100, false);
    EXPECT_EQ(wheel_count, -1) << "not consumed away from the box";
    EXPECT_EQ(box->selected, 0);
    // wheel_count is shared, so it is set back to 0 for later frames.
    wheel_count = 0;
}

TEST_F(ListBoxTest, FaceTextIsCutToFitAndRefittedAfterResize)
{
    const char* const texts[] = {"A very long choice text"};
    WM_LIST_BOX* box = new WM_LIST_BOX(10, 10, 12, 12, 0, 1, texts, 0, &button_style, &popup_style, nullptr,
                                       &item_style, nullptr, nullptr, nullptr, nullptr, 0, 0, &NO_EFFECTS);
    manager->current_area->add_child(box, false);
    // Headless text measures a pixel a byte; the gaps take the frame's 1 each.
    const size_t room = (size_t)(box->width - box->left_gap - box->right_gap);
    EXPECT_EQ(std::string(box->text), std::string(texts[0]).substr(0, room));
    // Once the box is 200 wide the next frame refits the whole text.
    box->set_size(200, 12, false);
    frame(0, 170, false);
    EXPECT_STREQ(box->text, texts[0]);
}

TEST_F(ListBoxTest, SeparatorsCountAsRowsAndValuesMayBeKept)
{
    WM_LIST_BOX* box = add_box(0);
    WM_BUTTON* extra = box->add_item("Extra", 500, false, true, true);
    ASSERT_NE(extra, nullptr);
    // The call adds two rows, 3 growing to 5, so "Extra" sits at row 4 after a separator row.
    EXPECT_EQ(box->count, 5);
    EXPECT_EQ(extra->user_value, 500);
    box->select_value(500, true);
    EXPECT_EQ(box->selected, 4);
    EXPECT_STREQ(box->text, "Extra");
    // With the last flag false the given 0 is not kept: the item takes its row, 5.
    WM_BUTTON* numbered = box->add_item("Numbered", 0, false, false, false);
    EXPECT_EQ(numbered->user_value, 5) << "the value is the row";
    // A null text adds nothing and returns nullptr.
    EXPECT_EQ(box->add_item(nullptr, 0, false, false, false), nullptr);
}

TEST_F(ListBoxTest, GridListBoxCellHoldsAWorkingListBox)
{
    WM_GRID* grid = new WM_GRID();
    WM_STYLE_SET grid_style;
    grid->init(10, 40, 150, 120, 2, nullptr, &grid_style, &grid_style);
    grid->row_height = 14;
    manager->current_area->add_child(grid, false);
    // Column 1 of 2, row 0, choice 1 selected; the box sits in the right half, at x >= 10 + 75 - 2
    // = 83.
    WM_SCREEN_OBJECT* cell = grid->add_list_box_cell(1, 0, 0, 3, CHOICES, 1, &button_style, nullptr, &popup_style,
                                                     nullptr, &item_style, record_change, 77, 0, nullptr, &NO_EFFECTS);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->type_flags & WM_TYPE_LIST_BOX);
    WM_LIST_BOX* box = static_cast<WM_LIST_BOX*>(cell);
    EXPECT_EQ(grid->get_cell(1, 0), cell);
    EXPECT_STREQ(box->text, "Green");
    EXPECT_GE(box->x, grid->x + grid->width / 2 - 2);

    frame(0, 170, false);
    click((INT_S16)(box->x + 2), (INT_S16)(box->y + 2));
    frame(0, 170, false);
    ASSERT_TRUE(box->popup->visible);
    WM_BUTTON* red = box->popup->get_item(0);
    click((INT_S16)(red->x + 2), (INT_S16)(red->y + 2));
    EXPECT_EQ(frame(0, 170, false), 77);
    EXPECT_EQ(box->selected, 0);

    // Refused cells free the list box (ASan).
    grid->row_limit = 1;
    EXPECT_EQ(grid->add_list_box_cell(0, 3, 0, 3, CHOICES, 0, &button_style, nullptr, &popup_style, nullptr,
                                      &item_style, nullptr, 0, 0, nullptr, &NO_EFFECTS),
              nullptr);
}
