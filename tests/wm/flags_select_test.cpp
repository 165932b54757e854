/*
 * Tests the flags dialog by building one per test with owner_handler and action 2, filling its
 * names through set_flags and finding each row's check box in column 0 of its grid. Every call the
 * dialog makes to its owner is appended to reports, which SetUp empties, and TearDown deletes
 * whatever dialog a test left in the fixture. The tests cover the dialog's measures, how each
 * build widens it, scrolling past ten rows, the limit of 64 names, null names, the reports from OK
 * and Cancel, a wide title and the styles passed to build.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_fixture.h"
#include "wm/check_box.h"
#include "wm/flags_select.h"
#include "wm/grid.h"
#include "wm/scroll_bar.h"

using namespace text_test;

namespace
{

// One call of the owner's handler: the dialog, the action pointer as an integer, and the result,
// which the tests below expect to be 0 for Cancel and 1 for OK.
struct REPORT
{
    WM_SCREEN_OBJECT* dialog;
    PTR_INT_CAST action;
    PTR_INT_CAST result;
};
// Shared by every test in the file, so SetUp clears it before each test.
std::vector<REPORT> reports;

// Returns 2, which the OK and Cancel test then expects to come back as the click's own code.
ACTION_CODE owner_handler(WM_SCREEN_OBJECT* dialog, void* action, PTR_INT_CAST result)
{
    reports.push_back({dialog, reinterpret_cast<PTR_INT_CAST>(action), result});
    return 2;
}

// Gives "flag 0", "flag 1" and so on, so each name is non-null and row i holds flag i.
std::vector<std::string> numbered_names(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        names.push_back("flag " + std::to_string(i));
    return names;
}

class FlagsSelect : public TEXT_TEST
{
protected:
    void SetUp() override
    {
        TEXT_TEST::SetUp();
        reports.clear();
    }
    void TearDown() override
    {
        // A test that deletes its own dialog must also set it to nullptr, so that this delete
        // never runs twice on it.
        delete dialog;
        dialog = nullptr;
        TEXT_TEST::TearDown();
    }

    // The table's form: centred, 200 x 100, built with action 2.
    WM_FLAGS_SELECT* make(const char* title = "Select Flags")
    {
        // Position -1, -1 asks for centring; the widening test checks x = (320 - 248) / 2 = 36.
        dialog = new WM_FLAGS_SELECT(-1, -1, 200, 100, title);
        dialog->build(owner_handler, 2, nullptr, nullptr);
        return dialog;
    }

    void set_names(const std::vector<std::string>& names, INT_U32 low = 0, INT_U32 high = 0)
    {
        // The pointers lead into the caller's strings, which live until set_names returns.
        std::vector<const char*> pointers;
        for (const std::string& name : names)
            pointers.push_back(name.c_str());
        // low holds flags 0 to 31 and high flags 32 to 63; for example high 0x80000000 sets flag
        // 63 only.
        dialog->set_flags(low, high, pointers.data(), (INT_U16)pointers.size());
    }

    WM_CHECK_BOX* box_in_row(INT_S32 row) const
    {
        // Null for a row with no cell or with a cell that is not a check box.
        WM_SCREEN_OBJECT* cell = dialog->grid->get_cell(0, row);
        return cell != nullptr && (cell->type_flags & WM_TYPE_CHECK_BOX) ? static_cast<WM_CHECK_BOX*>(cell) : nullptr;
    }

    // A click on the check box of a row, as its buttons report it.
    void toggle_row(INT_S32 row)
    {
        WM_CHECK_BOX* box = box_in_row(row);
        ASSERT_NE(box, nullptr) << row;
        // Calls the box's click handler directly with the box's own button, as a click would; 0
        // means it gives no action code.
        EXPECT_EQ(WM_CHECK_BOX::box_clicked(box->box, box, 0), 0);
    }

    // A press and a release over a button, one process each.
    static ACTION_CODE click(WM_BUTTON* button)
    {
        // Aims at the button's centre, then runs one process with button 1 held and one with it
        // released, and returns the first non-zero code; the pointer goes back to -1, -1 so later
        // processing sees no pointer.
        mouse_x = (INT_S16)(button->x + button->width / 2);
        mouse_y = (INT_S16)(button->y + button->height / 2);
        mouse_buttons = 1;
        const ACTION_CODE press = button->process();
        mouse_buttons = 0;
        const ACTION_CODE release = button->process();
        mouse_x = mouse_y = -1;
        return press != 0 ? press : release;
    }

    // Everything below the rows: frame, buttons, margins.
    INT_S32 height_without_rows() const
    {
        const WM_STYLE_SET& f = dialog->frame_style_set;
        // Each row shown adds its row height to this, so three rows give 3 * rh +
        // height_without_rows().
        return 29 + 2 + dialog->top_inset() + f.border_bottom_gap + f.cell_bottom_gap + dialog->button_height();
    }

    WM_FLAGS_SELECT* dialog = nullptr;
};

}   // namespace

// "Cancel" is 6 pixels wide and each button adds 8, so the width is 14 and the height 18.
TEST_F(FlagsSelect, MeasuresOfTheDefaultDialog)
{
    make();
    // Byte font 8 x 10, buttons with gaps 4: "Cancel" is 6 pixels wide.
    EXPECT_EQ(dialog->button_width(), 6 + 8);
    EXPECT_EQ(dialog->button_height(), 10 + 8);
    EXPECT_EQ(dialog->frame_width(), 2) << "frame style 4: one pixel each side";
    EXPECT_EQ(dialog->type_flags & WM_TYPE_FLAGS_SELECT, (INT_U64)0x800);
    // build keeps the action, 2, in user_pointer.
    EXPECT_EQ(dialog->user_pointer, reinterpret_cast<void*>(2));
    EXPECT_EQ(dialog->grid->grid_style.border_left_gap, 1);
    EXPECT_EQ(dialog->grid->grid_style.grid_scrollbar_width, 15);
}

// The empty build gives 200 + 20 + 2 + 2 = 224, and set_flags adds 24 more for 248.
TEST_F(FlagsSelect, EveryBuildOfTheCheckBoxesWidensTheDialog)
{
    make();
    // build fits an empty grid: 200 + 20 + frame + grid borders.
    EXPECT_EQ(dialog->width, 224);
    EXPECT_EQ(dialog->height, height_without_rows());
    set_names(numbered_names(3), 0x5);
    EXPECT_EQ(dialog->width, 248) << "set_flags widens once more";
    ASSERT_EQ(dialog->shown_count, 3);
    const INT_S32 rh = box_in_row(0)->height;
    ASSERT_GT(rh, 0);
    EXPECT_EQ(dialog->height, 3 * rh + height_without_rows());
    // Centred (where the opening slide ends).
    EXPECT_EQ(dialog->get_x(), (320 - 248) / 2);
    EXPECT_EQ(dialog->get_y(), (240 - dialog->height) / 2);

    // Rows and their states.
    for (INT_S32 row = 0; row < 3; row++)
    {
        WM_CHECK_BOX* box = box_in_row(row);
        ASSERT_NE(box, nullptr);
        // data_word is the flag index and data_word_2 the row; they match because no name is null.
        EXPECT_EQ(box->data_word, (PTR_INT_CAST)row);
        EXPECT_EQ(box->data_word_2, (PTR_INT_CAST)row);
        // low 0x5 sets flags 0 and 2, so rows 0 and 2 are checked and row 1 is not.
        EXPECT_EQ(box->checked, row != 1 ? 1 : 0) << row;
    }
    EXPECT_EQ(dialog->grid->rows_per_page, 0);
    EXPECT_EQ(dialog->grid->row_height, rh - 1) << "less the y spacing";

    // The grid takes the content width and three rows; the buttons sit at the
    // bottom of the client area.
    EXPECT_EQ(dialog->grid->width, 248 - 20 - 2);
    EXPECT_EQ(dialog->grid->height, 2 + 3 * rh);
    const INT_S32 bw = dialog->button_width(), cw = dialog->client_width();
    const INT_S32 client_bottom = dialog->client->y + dialog->height - dialog->top_inset() -
                                  dialog->frame_style_set.border_bottom_gap - dialog->frame_style_set.cell_bottom_gap;
    // The spare width cw - 2 * bw is split in thirds: OK starts one third in, and Cancel starts
    // two thirds in plus OK's width.
    EXPECT_EQ(dialog->ok_button->x, dialog->client->x + (cw - 2 * bw) / 3);
    EXPECT_EQ(dialog->cancel_button->x, dialog->client->x + bw + 2 * (cw - 2 * bw) / 3);
    EXPECT_EQ(dialog->ok_button->y + dialog->ok_button->height, client_bottom);
    EXPECT_EQ(dialog->cancel_button->y + dialog->cancel_button->height, client_bottom);
}

// Ten rows fit without scrolling; at 11 or more the height stays at ten rows and the width grows
// by 15, the grid's scroll bar width.
TEST_F(FlagsSelect, TenRowsShowAndMoreScroll)
{
    const struct
    {
        int names;
        int shown_rows;
        INT_S32 extra_width;
    } cases[] = {
        {10, 10, 0},
        {11, 10, 15},
        {70, 10, 15},
    };
    INT_S32 ten_width = 0;
    for (const auto& c : cases)
    {
        make();
        set_names(numbered_names(c.names), 0, 0x80000000u);
        // Only the first 64 names are kept, since there are only 64 flags.
        const INT_S32 kept = c.names > 64 ? 64 : c.names;
        EXPECT_EQ(dialog->name_count, kept);
        EXPECT_EQ(dialog->shown_count, kept);
        EXPECT_EQ(dialog->grid->row_count, kept);
        const INT_S32 rh = box_in_row(0)->height;
        EXPECT_EQ(dialog->height, c.shown_rows * rh + height_without_rows()) << c.names;
        EXPECT_EQ(dialog->grid->height, 2 + c.shown_rows * rh) << c.names;
        if (c.names == 10)
            ten_width = dialog->width;
        else
            EXPECT_EQ(dialog->width, ten_width + c.extra_width) << c.names << ": room for the scroll bar";
        // Set to nullptr so that TearDown deletes only the dialog made after the loop.
        delete dialog;
        dialog = nullptr;
    }
    make();
    set_names(numbered_names(70), 0, 0x80000000u);
    WM_CHECK_BOX* last = box_in_row(63);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->checked, 1) << "flag 63 is bit 31 of the high word";
    // Unchecking row 63 clears the only set flag, so get_flags overwrites both preset 1s with 0.
    toggle_row(63);
    INT_U32 low = 1, high = 1;
    dialog->get_flags(&low, &high);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(last->checked, 0);
}

TEST_F(FlagsSelect, NullNamesGetNoCheckBox)
{
    make();
    const char* names[6] = {"zero", nullptr, "two", nullptr, nullptr, "five"};
    // Six names with three nulls: only rows for flags 0, 2 and 5 exist, and flag 2 (row 1) starts
    // checked.
    dialog->set_flags(0x4, 0, names, 6);
    EXPECT_EQ(dialog->name_count, 6);
    EXPECT_EQ(dialog->shown_count, 3);
    ASSERT_EQ(dialog->grid->row_count, 3);
    const PTR_INT_CAST flags[3] = {0, 2, 5};
    for (INT_S32 row = 0; row < 3; row++)
    {
        ASSERT_NE(box_in_row(row), nullptr);
        EXPECT_EQ(box_in_row(row)->data_word, flags[row]);
        EXPECT_EQ(box_in_row(row)->data_word_2, (PTR_INT_CAST)row);
    }
    EXPECT_EQ(box_in_row(1)->checked, 1) << "flag 2 was set";
    // Turns flag 5 on, flag 0 on and flag 2 off, which gives 0x21.
    toggle_row(2);
    toggle_row(0);
    toggle_row(1);
    INT_U32 low = 0, high = 0;
    dialog->get_flags(&low, &high);
    EXPECT_EQ(low, 0x21u) << "flags 0 and 5 on, 2 off";
    EXPECT_EQ(box_in_row(2)->checked, 1);
    EXPECT_EQ(box_in_row(1)->checked, 0);

    // No names at all: no check boxes, the flags still taken.
    dialog->set_flags(0x3, 0x9, nullptr, 4);
    EXPECT_EQ(dialog->name_count, 0);
    EXPECT_EQ(dialog->grid->row_count, 0);
    dialog->get_flags(&low, &high);
    EXPECT_EQ(low, 3u);
    EXPECT_EQ(high, 9u);
}

TEST_F(FlagsSelect, OkAndCancelReportToTheOwner)
{
    make();
    // Flag 0 is set and the toggle adds flag 1, so low becomes 0x3.
    set_names(numbered_names(3), 0x1);
    toggle_row(1);
    EXPECT_TRUE(reports.empty()) << "toggles report nothing";
    const struct
    {
        WM_BUTTON* button;
        PTR_INT_CAST result;
    } cases[] = {{dialog->cancel_button, 0}, {dialog->ok_button, 1}};
    for (const auto& c : cases)
    {
        reports.clear();
        // Cancel reports result 0 and OK reports 1, each once with action 2, and each stores its
        // result in user_value.
        EXPECT_EQ(click(c.button), 2) << "the owner's code is the click's";
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].dialog, dialog);
        EXPECT_EQ(reports[0].action, (PTR_INT_CAST)2);
        EXPECT_EQ(reports[0].result, c.result);
        EXPECT_EQ(dialog->user_value, c.result);
    }
    INT_U32 low = 0, high = 0;
    dialog->get_flags(&low, &high);
    EXPECT_EQ(low, 0x3u) << "the toggle stays in the words after Cancel; the owner ignores them";
    EXPECT_FALSE(dialog->close_result) << "the dialog does not close itself";

    // With no event callback, the OK button's own ids reach no owner and give 0.
    dialog->event_callback = nullptr;
    reports.clear();
    EXPECT_EQ(WM_FLAGS_SELECT::on_button(dialog->ok_button, dialog->ok_button->user_pointer,
                                         dialog->ok_button->user_value),
              0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(WM_FLAGS_SELECT::on_button(dialog->ok_button, reinterpret_cast<void*>(9),
                                         reinterpret_cast<PTR_INT_CAST>(dialog)),
              0)
        << "unknown ids do nothing";
}

TEST_F(FlagsSelect, AWideTitleDecidesTheWidth)
{
    const std::string title(280, 'T');
    // At one pixel per character, the 280-character title needs more than the 224 that an empty
    // build gives.
    make(title.c_str());
    const WM_STYLE_SET& t = dialog->title_style_set;
    ASSERT_EQ(t.border_left_gap, 0xFFFF);
    const INT_S32 gaps = 2 * frame_style_border_width(t.shading_type);
    // Gaps, frame and 280 one-pixel characters, not 224.
    EXPECT_EQ(dialog->width, gaps + 2 + 280);
    EXPECT_EQ(dialog->grid->width, dialog->width - 20 - 2) << "the content takes the title's width";
    set_names(numbered_names(2));
    // set_flags adds its 24 to the title-decided width.
    EXPECT_EQ(dialog->width, gaps + 2 + 280 + 24) << "and the next run widens from there";
}

TEST_F(FlagsSelect, CheckBoxStyleAndGridStyleAreUsed)
{
    WM_STYLE_SET boxes, grid_style;
    // A check box style whose font is 16 high makes every row at least 16 high.
    plain_style(&boxes, 8, 16);
    grid_style.scrollbar_slider_width = 33;
    dialog = new WM_FLAGS_SELECT(-1, -1, 200, 100, "Select Flags");
    dialog->build(owner_handler, 2, &boxes, &grid_style);
    EXPECT_EQ(dialog->has_check_box_style, 1);
    // The grid style passed to build reaches the grid's scroll bar style.
    EXPECT_EQ(dialog->grid->scroll_bar_style.scrollbar_slider_width, 33);
    set_names(numbered_names(2));
    ASSERT_NE(box_in_row(0), nullptr);
    EXPECT_GE(box_in_row(0)->height, 16) << "the check box style's font";
    // free_names clears the name array and removes every row.
    dialog->free_names();
    EXPECT_EQ(dialog->names, nullptr);
    EXPECT_EQ(dialog->grid->row_count, 0);
}
