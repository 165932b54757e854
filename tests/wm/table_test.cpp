// WM_TABLE construction: the toolbar the flags choose and its sizes, the
// grid's rectangle, column copies, resizing, destruction and the height helper.
#include "table_support.h"

using namespace table_test;

namespace
{

// Turns null into an empty string, so STREQ can compare titles and hints where either side may be
// null.
const char* text_or_empty(const char* text)
{
    return text != nullptr ? text : "";
}

class TableTest : public TABLE_TEST
{
};

}   // namespace

// Table at (10, 20)-(229, 169), gap 4. Page cells want 4 + 4 + 10 = 18, menus
// 2 + 2 + 10 = 14, the label style has 3 + 3 beside its text.
TEST_F(TableTest, FlagsChooseTheToolbarAndItsSizes)
{
    // The strip is the tallest widget plus the gap of 4. Page cells need 18, so the strip is 22;
    // menus alone need 14, so it is 18; no widget gives 0. The search button is the strip minus 4
    // high. Flags 0x0F turn off all four of the other toolbar parts.
    struct CASE
    {
        const char* name;
        INT_U8 flags;
        bool filters;
        INT_U16 search_width;
        bool selector, columns, filter_menu, label, search;
        INT_U16 bar_height;
        INT_S16 search_button_width;   // -1: no button
    } cases[] = {
        {"everything but search", 0, true, 0, true, true, true, true, false, 22, -1},
        {"no toolbar", 0x0F, true, 0, false, false, false, false, false, 0, -1},
        {"no filters given", 0, false, 0, true, true, false, false, false, 22, -1},
        {"filters menu refused", tf_no_filters_menu, true, 0, true, true, false, false, false, 22, -1},
        {"menus only", tf_no_paging | tf_no_filter_label, true, 0, false, true, true, false, false, 18, -1},
        // 2 x (3 + 3 + "Search: ") = 28, and the inclusive corner adds one.
        {"search alone", 0x0F | tf_search, false, 0, false, false, false, false, true, 18, 29},
        // The label's width (3 + 3 + "Current Filter: " + "bbbb" = 26) though
        // no label was made.
        {"search sized by the label", tf_no_paging | tf_no_filter_label | tf_search, true, 0, false, true, true,
         false, true, 18, 27},
        {"search width given", 0x0F | tf_search, true, 50, false, false, false, false, true, 18, 51},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        TABLE_ARGS args;
        args.flags = c.flags;
        if (c.filters)
            args.filters = {"a", "bbbb"};
        args.search_width = c.search_width;
        WM_TABLE* table = make_table(args, false);
        EXPECT_EQ(table->page_selector != nullptr, c.selector);
        EXPECT_EQ(table->columns_menu != nullptr, c.columns);
        EXPECT_EQ(table->filters_menu != nullptr, c.filter_menu);
        EXPECT_EQ(table->filter_label != nullptr, c.label);
        EXPECT_EQ(table->search_button != nullptr, c.search);
        EXPECT_EQ(table->bar_height, c.bar_height);
        // The corners are inclusive: 229 - 10 + 1 = 220 wide and 169 - 20 + 1 = 150 high, whatever
        // the toolbar.
        EXPECT_EQ(table->x, 10);
        EXPECT_EQ(table->y, 20);
        EXPECT_EQ(table->width, 220);
        EXPECT_EQ(table->height, 150);
        ASSERT_NE(table->grid, nullptr);
        EXPECT_EQ(table->grid->x, 10);
        // The grid starts right under the strip, so its top moves down by the strip's height.
        EXPECT_EQ(table->grid->y, 20 + c.bar_height);
        EXPECT_EQ(table->grid->width, 220);
        EXPECT_EQ(table->grid->height, 150 - c.bar_height) << "the grid takes the rest of the rectangle";
        if (c.search)
        {
            EXPECT_EQ(table->search_button->width, c.search_button_width);
            EXPECT_EQ(table->search_button->y, 20);
            // The button keeps the gap out of the strip, for example 22 - 4 = 18.
            EXPECT_EQ(table->search_button->height, c.bar_height - 4);
            // The search prefix text is set only when a search button is made; otherwise it stays
            // null.
            EXPECT_STREQ(table->search_prefix.text, "Search: ");
        }
        else
            EXPECT_EQ(table->search_prefix.text, nullptr);
        delete table;
    }
}

TEST_F(TableTest, ToolbarWidgetsSitSideBySideAtTheStripHeight)
{
    TABLE_ARGS args;
    args.filters = {"a", "bbbb"};
    args.flags = tf_search;
    WM_TABLE* table = make_table(args);
    // Selector: (229 - 90, 20) to 229, resized to the strip (22 - 4).
    EXPECT_EQ(table->page_selector->x, 139);
    EXPECT_EQ(table->page_selector->y, 20);
    // Inclusive again: 229 - 139 + 1 = 91.
    EXPECT_EQ(table->page_selector->width, 91);
    EXPECT_EQ(table->page_selector->height, 18);
    // "Columns" + 4 = 11 wide at the left edge, raised to the strip.
    EXPECT_EQ(table->columns_menu->x, 10);
    EXPECT_EQ(table->columns_menu->width, 11);
    EXPECT_EQ(table->columns_menu->height, 18);
    // Filters after it and the gap; the label after that; then the search button.
    EXPECT_EQ(table->filters_menu->x, 10 + 15);
    EXPECT_EQ(table->filters_menu->width, 11);
    EXPECT_EQ(table->filters_menu->height, 18);
    EXPECT_EQ(table->filter_label->x, 10 + 15 + 4 + 11);
    // 3 + 3 around the 20 bytes of "Current Filter: None" gives 26, and the inclusive corner adds
    // one to make 27.
    EXPECT_EQ(table->filter_label->width, 27);
    EXPECT_EQ(table->filter_label->height, 18);
    // 25 + 11 + 4 = 40 is where the label starts, and 40 + 27 + 4 = 71.
    EXPECT_EQ(table->search_button->x, 10 + 15 + 4 + 11 + 4 + 27);
    EXPECT_EQ(table->search_button->width, 27);
    // Every toolbar widget and the grid is the table's child.
    for (WM_SCREEN_OBJECT* w : {(WM_SCREEN_OBJECT*)table->page_selector, (WM_SCREEN_OBJECT*)table->columns_menu,
                                (WM_SCREEN_OBJECT*)table->filters_menu, (WM_SCREEN_OBJECT*)table->filter_label,
                                (WM_SCREEN_OBJECT*)table->search_button, (WM_SCREEN_OBJECT*)table->grid})
        EXPECT_TRUE(table->in_children(w));
    EXPECT_EQ(text_of(table->filter_label), "Current Filter: None");
    EXPECT_STREQ(table->search_button->text, "Search: ");
    // Hints of the toolbar.
    ASSERT_NE(table->columns_menu->hint, nullptr);
    EXPECT_EQ(text_of(table->columns_menu->hint), "Select the table columns you want to see.");
    EXPECT_EQ(text_of(table->filters_menu->hint), "Select a filter to reduce the amount of data shown.");
    EXPECT_EQ(text_of(table->search_button->hint), "Select to enter a search string.");
}

TEST_F(TableTest, MovingTheTableMovesItsToolbarAndGrid)
{
    TABLE_ARGS args;
    args.filters = {"a"};
    WM_TABLE* table = make_table(args);
    const INT_S16 menu_x = table->columns_menu->x, grid_y = table->grid->y, selector_x = table->page_selector->x;
    // From (10, 20) to (30, 25): every child moves by 20 across and 5 down.
    table->move_to(30, 25);
    EXPECT_EQ(table->columns_menu->x, menu_x + 20);
    EXPECT_EQ(table->grid->y, grid_y + 5);
    EXPECT_EQ(table->page_selector->x, selector_x + 20);
}

TEST_F(TableTest, FilterItemsCarryTheirIndexAndTheDashMark)
{
    TABLE_ARGS args;
    args.filters = {"first", nullptr, "third"};
    WM_TABLE* table = make_table(args);
    EXPECT_EQ(table->filter_count, 3);
    // The filter count and the name slots keep the missing name.
    EXPECT_EQ(table->filter_names[1], nullptr);
    WM_FLOATING_MENU* popup = table->filters_menu->popup;
    ASSERT_EQ(popup->row_count, 2) << "a missing name gets no item";
    const struct
    {
        INT_S32 row;
        const char* text;
        PTR_INT_CAST index;
    } items[] = {{0, "first", 0}, {1, "third", 2}};
    for (const auto& item : items)
    {
        WM_BUTTON* button = popup->get_item(item.row);
        ASSERT_NE(button, nullptr);
        EXPECT_STREQ(button->text, item.text);
        EXPECT_EQ(button->data_word, item.index);
        EXPECT_EQ(button->user_pointer, (void*)(PTR_INT_CAST)TABLE_ACTION_FILTER);
        // The action tag and the table's address ride on every item.
        EXPECT_EQ(button->user_value, (PTR_INT_CAST)table);
        EXPECT_EQ(button->activation, BUTTON_ON_RELEASE);
        EXPECT_STREQ(button->mark, "-") << "without a tick image the selected item shows a dash";
    }
}

TEST_F(TableTest, FilterOnMenuSizesTheFaceForTheWidestNameThenShowsFilters)
{
    TABLE_ARGS args;
    args.filters = {"ab", "a longer one"};
    args.flags = tf_filter_on_menu;
    // No rebuild at construction, so the face made for sizing is still shown.
    args.rebuild = 0;
    WM_TABLE* table = make_table(args);
    EXPECT_STREQ(table->filters_menu->text, "a longer one");
    // "a longer one" is 12 bytes, plus the menu's 2 + 2 gaps.
    EXPECT_EQ(table->filters_menu->width, 12 + 4);
    table->rebuild();
    EXPECT_STREQ(table->filters_menu->text, "Filters");
    EXPECT_EQ(table->filters_menu->width, 16) << "the face changes, the size stays";
    // Choosing a filter puts its name on the face.
    table->select_filter(0);
    EXPECT_STREQ(table->filters_menu->text, "ab");
}

TEST_F(TableTest, SeventyColumnsKeepSixtyFour)
{
    // Exactly 64 records: reading a 65th would be out of bounds (ASan).
    std::unique_ptr<TABLE_COLUMN[]> records(new TABLE_COLUMN[64]);
    for (int k = 0; k < 64; k++)
    {
        records[k].width = 1;
        records[k].visible_by_default = k % 2 == 0;
        records[k].title.set(("T" + std::to_string(k)).c_str());
    }
    // A column count of 70 with only 64 records. Flags 0x0F leave no toolbar.
    WM_TABLE* table = new WM_TABLE(0, 0, 239, 179, 1, 0, 70, records.get(), nullptr, 0, record_populate, 0x0F,
                                   &menu_style, &popup_style, &label_style, &page_style, &page_style, &page_style,
                                   &page_style, &page_style, &cell_style, &header_style, &minus_style, &plus_style,
                                   nullptr, &item_style, &alternate_style, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 4, 90, nullptr, 0, 1);
    manager->current_area->add_child(table, false);
    EXPECT_EQ(table->column_count, 64);
    // Even columns are visible, so every even bit of the 64 is set, which makes 32 visible.
    EXPECT_EQ(table->get_default_columns(), 0x5555555555555555ULL);
    EXPECT_EQ(table->get_visible_columns(), 0x5555555555555555ULL);
    EXPECT_EQ(table->visible_count, 32);
    EXPECT_EQ(table->grid->column_count, 32);
    ASSERT_NE(header(table, 31), nullptr);
    // The 32nd visible column is the last even one, 62.
    EXPECT_STREQ(header(table, 31)->text, "T62");
    EXPECT_EQ(header(table, 31)->data_word, 62u);
    // The low word comes first and is 0; the high word has only bit 31, so column 63 alone is
    // visible, and it becomes header 0.
    table->set_visible_columns(0, 0x80000000u);
    EXPECT_EQ(table->get_visible_columns(), 0x8000000000000000ULL) << "column 63 is bit 31 of the high word";
    EXPECT_STREQ(header(table, 0)->text, "T63");
}

TEST_F(TableTest, ColumnsAreCopiedAndTheHeaderCarriesTitleHintAndIndex)
{
    TABLE_ARGS args;
    args.hidden = {1};
    WM_TABLE* table = make_table(args);
    // Dropping the caller's records shows the table kept its own copies.
    columns.reset();   // the caller's records may go
    EXPECT_STREQ(table->columns[2].title.text, "C2");
    EXPECT_STREQ(table->column_hints[3], "Hint 3");
    // Column 1 is hidden, so the grid has 3 columns and headers map to columns 0, 2 and 3.
    EXPECT_EQ(table->grid->column_count, 3);
    const struct
    {
        INT_S16 position;
        const char* title;
        PTR_INT_CAST column;
    } cells[] = {{0, "C0", 0}, {1, "C2", 2}, {2, "C3", 3}};
    for (const auto& c : cells)
    {
        WM_BUTTON* b = header(table, c.position);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->text, c.title);
        EXPECT_EQ(b->data_word, c.column);
        EXPECT_EQ(b->user_pointer, (void*)(PTR_INT_CAST)TABLE_ACTION_HEADER);
        ASSERT_NE(b->hint, nullptr);
        EXPECT_EQ(text_of(b->hint), "Hint " + std::to_string(c.column));
    }
    // There is no fourth header.
    EXPECT_EQ(header(table, 3), nullptr);
    EXPECT_NE(table->grid->grid_style.ssef & SSEF_GRID_FIX_TOP_ROW, 0u) << "the header row stays put";

    // Widths reach the grid as it takes them: a negative INT_S16 is fixed pixels.
    table->columns[2].width = (INT_U16)(INT_S16)-30;
    table->columns[3].width = 4;
    table->rebuild();
    const INT_S16 expected[] = {1, -30, 4};
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(table->grid->column_widths[i], expected[i]) << i;
}

TEST_F(TableTest, RowGapDividesTheGridIntoThatManyRows)
{
    TABLE_ARGS args;
    args.flags = 0x0F;
    args.row_gap = 5;   // grid 150 high, borders 1 + 1, no spacing: rows of 148 / 5
    WM_TABLE* table = make_table(args);
    // 150 - 1 - 1 = 148 pixels are shared by 5 rows, so each row is 29 high.
    EXPECT_EQ(table->grid->rows_per_page, 5);
    EXPECT_EQ(table->grid->row_height, 148 / 5);
    ASSERT_GE(table->grid->row_count, 1);
    EXPECT_EQ(table->grid->rows[0]->height, 148 / 5);
}

TEST_F(TableTest, SetSizeResizesTheGridAndMovesThePageSelector)
{
    TABLE_ARGS args;
    WM_TABLE* table = make_table(args);
    const int calls = populate_log.calls;
    // Resizing to the current size does not rebuild.
    table->set_size(table->width, table->height, true);
    EXPECT_EQ(populate_log.calls, calls) << "the current size changes nothing";

    table->set_size(200, 120, true);
    EXPECT_EQ(table->width, 200);
    EXPECT_EQ(table->height, 120);
    EXPECT_EQ(table->grid->width, 200);
    EXPECT_EQ(table->grid->height, 120 - table->bar_height);
    // The row count follows the row gap, not the height.
    EXPECT_EQ(table->grid->rows_per_page, 5);
    // The selector keeps its width and stays against the right edge: 10 + 200 - its width.
    EXPECT_EQ(table->page_selector->x, 10 + 200 - table->page_selector->width) << "at the table's right end";
    EXPECT_EQ(populate_log.calls, calls + 1);

    // Without resizing the children, only the table's own size changes, and it does not rebuild.
    table->set_size(180, 100, false);
    EXPECT_EQ(table->width, 180);
    EXPECT_EQ(table->grid->width, 200) << "children keep their size";
    EXPECT_EQ(populate_log.calls, calls + 1);
}

TEST_F(TableTest, ResizedBelowItsToolbarTheGridHasNoHeight)
{
    TABLE_ARGS args;
    WM_TABLE* table = make_table(args);
    // The strip is taller than the new height of 6.
    ASSERT_GT(table->bar_height, 6);
    table->set_size(200, 6, true);
    EXPECT_EQ(table->height, 6);
    EXPECT_EQ(table->grid->height, 0) << "never negative";
    // Frames are run while the grid has no height, then it is resized back.
    idle_frames(2);
    table->set_size(200, 120, true);
    EXPECT_EQ(table->grid->height, 120 - table->bar_height) << "and it grows back";
}

// A column count without column records: every column starts as the reset
// record, never from what the allocation happened to hold.
TEST_F(TableTest, ColumnsWithoutRecordsAreResetRecords)
{
    // Leave freed blocks full of bytes that are no reset value, where the
    // table's arrays are likely to be placed.
    for (int i = 0; i < 8; i++)
    {
        // The same size class as the table's three-column arrays, plus a little.
        const size_t size = 3 * sizeof(TABLE_COLUMN) + 16;
        std::unique_ptr<char[]> junk(new char[size]);
        volatile char* bytes = junk.get();
        for (size_t b = 0; b < size; b++)
            bytes[b] = (char)0xA5;
    }
    // A default-built column record, as the standard to compare against.
    const TABLE_COLUMN reset_record{};
    // A null record pointer with a column count of 3.
    WM_TABLE* table = new WM_TABLE(10, 20, 229, 169, 1, 5, 3, nullptr, nullptr, 0, record_populate, 0, &menu_style,
                                   &popup_style, &label_style, &page_style, &page_style, &page_style, &page_style,
                                   &page_style, &cell_style, &header_style, &minus_style, &plus_style, nullptr,
                                   &item_style, &alternate_style, nullptr, nullptr, nullptr, nullptr, nullptr, 4, 90,
                                   nullptr, 0, 1);
    manager->current_area->add_child(table, false);
    ASSERT_EQ(table->column_count, 3);
    for (int k = 0; k < 3; k++)
    {
        EXPECT_EQ(table->columns[k].width, reset_record.width) << k;
        EXPECT_EQ(table->columns[k].visible_by_default, reset_record.visible_by_default) << k;
        EXPECT_STREQ(text_or_empty(table->columns[k].title.text), text_or_empty(reset_record.title.text)) << k;
        EXPECT_STREQ(text_or_empty(table->columns[k].hint.text), text_or_empty(reset_record.hint.text)) << k;
        EXPECT_EQ(table->column_visible[k], reset_record.visible_by_default) << k;
        ASSERT_NE(table->column_hints[k], nullptr) << k;
        // Every hint slot holds an empty string, not null.
        EXPECT_STREQ(table->column_hints[k], "") << k;
    }
    // No column is visible with reset records.
    EXPECT_EQ(table->get_visible_columns(), 0u);
    // One frame runs with these columns.
    idle_frames(1);
}

TEST_F(TableTest, DestructionCallsTheClearCallback)
{
    TABLE_ARGS args;
    WM_TABLE* table = make_table(args, false);
    // Set after construction, so the constructor's own rebuild is not counted.
    table->clear_callback = count_clear;
    table->rebuild();
    EXPECT_EQ(clear_calls, 1) << "each rebuild clears first";
    delete table;
    // Deleting the table calls the clear callback once more.
    EXPECT_EQ(clear_calls, 2);
}

TEST_F(TableTest, RemainingHeightTakesTheTallerStyle)
{
    WM_STYLE_SET tall, short_one, unset;
    set_gaps(&tall, 0, 0, 5, 5);
    tall.font_y_sz = 20;   // 30
    set_gaps(&short_one, 0, 0, 1, 2);
    short_one.font_y_sz = 7;   // 10
    unset.shading_type = 2;    // gaps 0xFFFF: border 3 each; font: the target's 10
    // 100 minus the taller style's height (its top and bottom gaps plus its font height) and minus
    // the extra. tall against short_one gives 100 - 30 = 70, and with an extra of 4 gives 66. Null
    // against short_one gives 90. Both null give 100 even with an extra of 5, and short_one with
    // an extra of -20 also gives 100, not 110. unset gives 100 - 16 = 84.
    const struct
    {
        const WM_STYLE_SET* a;
        const WM_STYLE_SET* b;
        INT_S16 extra;
        INT_U16 expected;
    } cases[] = {
        {&tall, &short_one, 0, 70}, {&short_one, &tall, 4, 66}, {nullptr, &short_one, 0, 90},
        {nullptr, nullptr, 5, 100}, {&short_one, nullptr, -20, 100}, {&unset, nullptr, 0, 84},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WM_TABLE::remaining_height(100, c.a, c.b, c.extra), c.expected);
}
