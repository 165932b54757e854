// WM_TABLE paging (the page value, its selector, set_page and
// set_page_count) and the global table texts.
#include "table_support.h"

using namespace table_test;

namespace
{

class TablePagingTest : public TABLE_TEST
{
protected:
    // Reads the page PARAMETER's integer through its own get_int on its own value, the same way
    // record_populate reads the page it is handed.
    static INT_S32 page_of(const WM_TABLE* table)
    {
        return table->page.get_int(&table->page.value);
    }
};

}   // namespace

TEST_F(TablePagingTest, PageValueIsAShortBetweenOneAndThePageCount)
{
    // With 12 or 1 pages the page starts at 1. With 0 pages the minimum 1 and the maximum 0 cross:
    // the value is raised to 1 and then capped at 0, so the page reads 0.
    const struct
    {
        INT_U16 pages;
        INT_S32 page;
    } cases[] = {{12, 1}, {1, 1}, {0, 0}};
    for (const auto& c : cases)
    {
        TABLE_ARGS args;
        args.pages = c.pages;
        WM_TABLE* table = make_table(args, false);
        EXPECT_EQ(table->page.type, (INT_U32)INT_S16_TYPE);
        EXPECT_EQ(table->page.get_minimum(), 1);
        EXPECT_EQ(table->page.get_maximum(), c.pages);
        EXPECT_EQ(page_of(table), c.page) << "raised to the minimum, then capped at the maximum";
        // The constructor's default rebuild calls populate once, and it hands populate that same
        // page, 0 included.
        EXPECT_EQ(populate_log.page, c.page);
        delete table;
    }
}

TEST_F(TablePagingTest, SetPageAndSetPageCountRebuildOnlyWhenThePageMoves)
{
    TABLE_ARGS args;
    args.pages = 3;
    WM_TABLE* table = make_table(args, false);
    // Steps run in order on one table, each from the state the last one left. Asking for 5 of 3
    // caps at 3, and 0 raises to 1; asking again for the current page does not rebuild. A count of
    // 2 while on page 3 lowers the maximum and pulls the page to 2, which rebuilds. A count of 10
    // only raises the maximum, so the page stays put. Counts of 0 and -4 change neither the
    // maximum nor the page.
    struct STEP
    {
        const char* what;
        bool count;
        INT_S16 n;
        INT_S32 page;
        INT_S32 maximum;
        bool rebuilt;
    } steps[] = {
        {"set_page 5 of 3", false, 5, 3, 3, true},
        {"set_page 3 again", false, 3, 3, 3, false},
        {"set_page 0", false, 0, 1, 3, true},
        {"set_page 3", false, 3, 3, 3, true},
        {"count 2 on page 3", true, 2, 2, 2, true},
        {"count 10 on page 2", true, 10, 2, 10, false},
        {"count 10 again", true, 10, 2, 10, false},
        {"count 0", true, 0, 2, 10, false},
        {"count -4", true, -4, 2, 10, false},
    };
    for (const STEP& s : steps)
    {
        SCOPED_TRACE(s.what);
        // Taken before each step, so each step's rebuild is counted on its own.
        const int calls = populate_log.calls;
        if (s.count)
            table->set_page_count(s.n);
        else
            table->set_page(s.n);
        EXPECT_EQ(page_of(table), s.page);
        EXPECT_EQ(table->page.get_maximum(), s.maximum);
        EXPECT_EQ(populate_log.calls, calls + (s.rebuilt ? 1 : 0));
        // Only a rebuilt step refreshes the log; otherwise it still holds an earlier step's page.
        if (s.rebuilt)
        {
            EXPECT_EQ(populate_log.page, s.page);
        }
    }
    delete table;
}

TEST_F(TablePagingTest, SelectorShowsThePageTemplateAndHints)
{
    TABLE_ARGS args;
    args.pages = 12;
    WM_TABLE* table = make_table(args);
    ASSERT_NE(table->page_selector, nullptr);
    EXPECT_EQ(table->page_selector->bound_value, &table->page);
    // The page template fills in the current page, then the page count.
    EXPECT_STREQ(table->page_selector->label_text(), "Page 1 of 12");
    const struct
    {
        INT_S16 cell;
        const char* hint;
    } hints[] = {{RANGE_CELL_FIRST, "Show first page."},
                 {RANGE_CELL_PREVIOUS, "Show previous page."},
                 {RANGE_CELL_NEXT, "Show next page."},
                 {RANGE_CELL_LAST, "Show last page."}};
    for (const auto& h : hints)
    {
        WM_BUTTON* button = table->page_selector->button_cell(h.cell);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->hint, nullptr);
        EXPECT_EQ(text_of(button->hint), h.hint);
    }
    // set_page_count shows at the selector's next process, without a rebuild.
    table->set_page_count(20);
    const int calls = populate_log.calls;
    idle_frames();
    EXPECT_STREQ(table->page_selector->label_text(), "Page 1 of 20");
    // Updating the label during the frame does not go through populate.
    EXPECT_EQ(populate_log.calls, calls);
}

TEST_F(TablePagingTest, SelectorPressRebuildsAtOnceWithTheNewPage)
{
    TABLE_ARGS args;
    args.pages = 12;
    WM_TABLE* table = make_table(args);
    // One idle frame first, so the snapshot holds only what came before the press.
    idle_frames();
    const int calls = populate_log.calls;
    WM_BUTTON* next = table->page_selector->button_cell(RANGE_CELL_NEXT);
    ASSERT_NE(next, nullptr);
    click_on(next);
    EXPECT_EQ(page_of(table), 2);
    // The rebuild happens inside the click, not at a later frame.
    EXPECT_EQ(populate_log.page, 2) << "in the frame of the press";
    EXPECT_EQ(populate_log.calls, calls + 1);
    WM_BUTTON* last = table->page_selector->button_cell(RANGE_CELL_LAST);
    idle_frames();
    click_on(last);
    // Last jumps straight to the page count, 12.
    EXPECT_EQ(populate_log.page, 12);
    EXPECT_STREQ(table->page_selector->label_text(), "Page 12 of 12");
}

TEST_F(TablePagingTest, CellWidthsNeedExactlyFiveNumbers)
{
    // The text must hold exactly five comma-separated numbers. Null, four numbers, six numbers or
    // an empty string all fall back to the widths 1, 1, 5, 1, 1.
    const struct
    {
        const char* text;
        INT_S16 widths[5];
    } cases[] = {
        {nullptr, {1, 1, 5, 1, 1}},
        {"2,3,4,5,6", {2, 3, 4, 5, 6}},
        {"2,3,4,5", {1, 1, 5, 1, 1}},
        {"2,3,4,5,6,7", {1, 1, 5, 1, 1}},
        {"", {1, 1, 5, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "null");
        TABLE_ARGS args;
        args.cell_widths = c.text;
        WM_TABLE* table = make_table(args, false);
        ASSERT_NE(table->page_selector->grid, nullptr);
        // The selector's grid has five cells whatever the text says.
        ASSERT_EQ(table->page_selector->grid->column_count, 5);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(table->page_selector->grid->column_widths[i], c.widths[i]) << i;
        delete table;
    }
}

TEST_F(TablePagingTest, TheTwentyOneTextsInOrder)
{
    // Listed in the order of the table text indices.
    const char* const expected[] = {
        "Current Filter: ",
        "Search: ",
        "Page %c of %u",
        "Show first page.",
        "Show previous page.",
        "Show next page.",
        "Show last page.",
        "Columns",
        "Select the table columns you want to see.",
        "Filters",
        "Select a filter to reduce the amount of data shown.",
        "Select to enter a search string.",
        "None",
        "Change",
        "Reset",
        "Unknown",
        "Select Viewable Columns",
        "Enter Search String",
        "Enter string to search for:",
        "OK",
        "Cancel",
    };
    // A text added without updating this list fails here, before any index is compared.
    ASSERT_EQ(sizeof expected / sizeof expected[0], (size_t)TABLE_TEXT_COUNT);
    for (int i = 0; i < TABLE_TEXT_COUNT; i++)
        EXPECT_STREQ(table_texts[i].text, expected[i]) << i;
}

TEST_F(TablePagingTest, ChangedTextsShowInNewTablesAndAfterARebuild)
{
    TABLE_ARGS args;
    args.filters = {"f"};
    args.pages = 4;
    WM_TABLE* before = make_table(args);
    // These texts change after `before` was built.
    table_texts[TABLE_TEXT_NONE].set("Nothing");
    table_texts[TABLE_TEXT_COLUMNS].set("Cols");
    table_texts[TABLE_TEXT_PAGE_TEMPLATE].set("%c/%u");
    table_texts[TABLE_TEXT_CHANGE].set("Pick");
    // The label keeps its old text until the table rebuilds.
    EXPECT_EQ(text_of(before->filter_label), "Current Filter: None");
    before->rebuild();
    EXPECT_EQ(text_of(before->filter_label), "Current Filter: Nothing");
    // The rebuild takes the new Change text for the columns menu's first item.
    EXPECT_STREQ(before->columns_menu->popup->get_item(0)->text, "Pick");
    EXPECT_STREQ(before->columns_menu->text, "Columns") << "a face made at construction stays";

    args.y1 = 100;
    WM_TABLE* after = make_table(args);
    EXPECT_STREQ(after->columns_menu->text, "Cols");
    // The "%c/%u" template gives 1/4 for page 1 of 4.
    EXPECT_STREQ(after->page_selector->label_text(), "1/4");

    // An empty template keeps the selector's own.
    table_texts[TABLE_TEXT_PAGE_TEMPLATE].set("");
    WM_TABLE* plain = make_table(args);
    // Page 1 of 4 in the selector's own format, since the table text is empty.
    EXPECT_STREQ(plain->page_selector->label_text(), "1<1<4");
}
