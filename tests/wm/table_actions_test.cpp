// WM_TABLE user actions through frames: header clicks step the sort at the
// next process, the Filters menu and its label, Reset and column sets, the
// column dialog and the search dialog, and the dialogs outliving their table.
#include "table_support.h"

using namespace table_test;

namespace
{

// Builds on TABLE_TEST from table_support.h. The helpers below only add menu clicks and settling.
class TableActionTest : public TABLE_TEST
{
protected:
    // Opens a menu by its face and clicks the item of a row.
    void choose(WM_MENU* menu, INT_S32 row)
    {
        click_on(menu);
        // Two frames let the pop-up open after the click on the menu face, before its row is
        // looked up.
        idle_frames(2);
        WM_BUTTON* item = menu->popup->get_item(row);
        // A failed ASSERT here returns only from this helper. The calling test goes on, with the
        // failure recorded.
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(menu->popup->visible);
        click_on(item);
    }

    // Lets closing pop-ups finish and pending requests apply.
    void settle()
    {
        idle_frames(6);
    }

    static WM_BUTTON* columns_item(WM_TABLE* table, INT_S32 row)
    {
        // Rows of the columns menu are Change at 0, Reset at 1 and a separator at 2, then one row
        // per column set from 3.
        return table->columns_menu->popup->get_item(row);
    }
};

}   // namespace

TEST_F(TableActionTest, HeaderClicksStepTheSortAtTheNextProcess)
{
    TABLE_ARGS args;
    WM_TABLE* table = make_table(args);
    idle_frames();
    const struct
    {
        INT_S16 position;
        INT_S16 sort;
    } steps[] = {{2, 3}, {2, -3}, {2, 0}, {2, 3}, {0, 1}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.position);
        const INT_S16 before = table->sort_column;
        const int calls = populate_log.calls;
        click_on(header(table, step.position));
        // The click only records pending_sort. process, run by the next idle frame, applies it and
        // calls populate once.
        EXPECT_EQ(table->sort_column, before) << "nothing changes in the frame of the click";
        EXPECT_EQ(populate_log.calls, calls);
        idle_frames();
        EXPECT_EQ(table->sort_column, step.sort);
        EXPECT_EQ(table->pending_sort, TABLE_NO_REQUEST);
        EXPECT_EQ(populate_log.sort, step.sort);
        EXPECT_EQ(populate_log.calls, calls + 1);
    }
}

TEST_F(TableActionTest, SortedHeaderIsPaintedInTheSignsStyle)
{
    TABLE_ARGS args;
    WM_TABLE* table = make_table(args);
    const struct
    {
        INT_S16 sort;
        ARGB_COLOUR column_1_colour;
    } cases[] = {{0, 0xFF0000A0}, {2, 0xFFA00000}, {-2, 0xFF00A000}, {1, 0xFF0000A0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sort);
        // Unlike a header click, set_sort_column applies at once, so the redraw below already
        // shows the new sort.
        table->set_sort_column(c.sort);
        blacken();
        redraw_screen(0);
        const WM_BUTTON* h = header(table, 1);
        EXPECT_EQ(pixel((INT_S16)(h->x + h->width / 2), (INT_S16)(h->y + h->height / 2)), c.column_1_colour);
        const WM_BUTTON* h3 = header(table, 3);
        EXPECT_EQ(pixel((INT_S16)(h3->x + h3->width / 2), (INT_S16)(h3->y + h3->height / 2)), 0xFF0000A0u);
        // The table paints nothing of its own: the toolbar between its widgets
        // shows the page background.
        EXPECT_EQ(pixel(100, 22), BACKGROUND);
    }
}

TEST_F(TableActionTest, SortRequestsOutsideTheShownColumnsAreDropped)
{
    TABLE_ARGS args;
    // hidden holds bit numbers, so {3} hides column 4.
    args.hidden = {3};
    // Tables made with false are deleted by the test itself.
    WM_TABLE* table = make_table(args, false);
    const int calls = populate_log.calls;
    for (INT_S16 n : {5, -5, 4, -4, 0})
        table->set_sort_column(n);
    EXPECT_EQ(table->sort_column, 0);
    EXPECT_EQ(populate_log.calls, calls) << "hidden, out of range or unchanged: no rebuild";

    table->set_sort_column(-3);
    EXPECT_EQ(table->sort_column, -3);
    // A request for a column hidden in the meantime is dropped by process.
    table->pending_sort = 2;
    table->set_visible_columns(0x1, 0);
    EXPECT_EQ(table->sort_column, 0) << "hiding the sorted column ends the sort";
    (void)table->process();
    EXPECT_EQ(table->sort_column, 0);
    EXPECT_EQ(table->pending_sort, TABLE_NO_REQUEST);
    delete table;
}

TEST_F(TableActionTest, ColumnRequestAndRebuildRequestMeanTwoRebuildsInOneProcess)
{
    TABLE_ARGS args;
    WM_TABLE* table = make_table(args, false);
    const int calls = populate_log.calls;
    // process serves the column request and the rebuild request each with its own populate call,
    // in the same call.
    table->pending_columns = 1;
    table->pending_mask_low = 0x3;
    table->pending_rebuild = 1;
    (void)table->process();
    EXPECT_EQ(populate_log.calls, calls + 2);
    EXPECT_EQ(populate_log.shown, 0x3u);
    EXPECT_EQ(table->pending_columns, 0);
    EXPECT_EQ(table->pending_rebuild, 0);
    delete table;
}

TEST_F(TableActionTest, NoShownColumnLeavesOneNarrowColumnAndStillPopulates)
{
    TABLE_ARGS args;
    WM_TABLE* table = make_table(args, false);
    const int calls = populate_log.calls;
    // An empty mask still leaves one grid column of width 1 without a header cell. populate is
    // called and reports the shown mask 0.
    table->set_visible_columns(0, 0);
    EXPECT_EQ(table->visible_count, 1);
    EXPECT_EQ(table->visible_widths[0], 1);
    EXPECT_EQ(table->grid->column_count, 1);
    EXPECT_EQ(table->grid->column_widths[0], 1);
    EXPECT_EQ(table->grid->get_cell(0, 0), nullptr) << "no header cell";
    EXPECT_EQ(populate_log.calls, calls + 1);
    EXPECT_EQ(populate_log.shown, 0u);
    delete table;
}

TEST_F(TableActionTest, FiltersMenuChoosesAndClearsTheFilterAndTheLabelFollows)
{
    TABLE_ARGS args;
    args.filters = {"alpha", "beta"};
    WM_TABLE* table = make_table(args);
    idle_frames();
    EXPECT_EQ(text_of(table->filter_label), "Current Filter: None");
    EXPECT_EQ(populate_log.filter, -1);

    choose(table->filters_menu, 1);
    // The menu choice is only recorded. The filter, the label and populate change at the next
    // process.
    EXPECT_EQ(table->filter, -1) << "applied at the next process";
    settle();
    EXPECT_EQ(table->filter, 1);
    EXPECT_EQ(populate_log.filter, 1);
    EXPECT_EQ(text_of(table->filter_label), "Current Filter: beta");
    EXPECT_TRUE(table->filters_menu->popup->get_item(1)->selected);
    EXPECT_FALSE(table->filters_menu->popup->get_item(0)->selected);

    choose(table->filters_menu, 1);
    settle();
    EXPECT_EQ(table->filter, -1) << "the current filter again clears it";
    EXPECT_EQ(text_of(table->filter_label), "Current Filter: None");
    EXPECT_FALSE(table->filters_menu->popup->get_item(1)->selected);

    const int calls = populate_log.calls;
    // Only 0 and 1 name a filter here. -2, 2 and 100 leave the filter at -1 and make no populate
    // call.
    for (INT_S16 f : {-2, 2, 100})
        table->select_filter(f);
    EXPECT_EQ(table->filter, -1);
    EXPECT_EQ(populate_log.calls, calls) << "out of range: nothing";
}

TEST_F(TableActionTest, TickImageMarksTheCurrentFilterInsteadOfTheSelection)
{
    TABLE_ARGS args;
    args.filters = {"alpha", "beta"};
    WM_TABLE* table = make_table(args, false);
    // With a tick image, the current filter's item carries a 3x3 copy of it as its icon instead of
    // being selected. Pixel 4 is the centre of that copy.
    table->tick_image.create(3, 3);
    ARGB_COLOUR tick = 0xFF00FFFF;
    table->tick_image.clear(&tick, 1);
    table->select_filter(0);
    WM_BUTTON* first = table->filters_menu->popup->get_item(0);
    WM_BUTTON* second = table->filters_menu->popup->get_item(1);
    EXPECT_EQ(first->icon.width, 3);
    EXPECT_EQ(first->icon.pixels[4], tick);
    EXPECT_EQ(second->icon.width, 0);
    EXPECT_FALSE(first->selected);
    // Choosing the other filter moves the icon: the first item's icon is emptied and the second
    // gets the copy.
    table->select_filter(1);
    EXPECT_EQ(first->icon.width, 0);
    EXPECT_EQ(second->icon.width, 3);
    delete table;
}

TEST_F(TableActionTest, ResetIsEnabledOnlyWhileTheColumnsDifferFromTheDefaults)
{
    TABLE_ARGS args;
    // Hiding bit 2 makes the defaults 0xB, which Reset returns to.
    args.hidden = {2};
    WM_TABLE* table = make_table(args);
    idle_frames();
    ASSERT_NE(columns_item(table, 1), nullptr);
    EXPECT_STREQ(columns_item(table, 0)->text, "Change");
    EXPECT_STREQ(columns_item(table, 1)->text, "Reset");
    // Reset stays disabled while the shown columns equal the defaults.
    EXPECT_FALSE(columns_item(table, 1)->enabled);

    table->set_visible_columns(0xF, 0);
    EXPECT_TRUE(columns_item(table, 1)->enabled);

    choose(table->columns_menu, 1);
    // The Reset choice waits for process, like the other menu choices.
    EXPECT_EQ(table->get_visible_columns(), 0xFu);
    settle();
    EXPECT_EQ(table->get_visible_columns(), 0xBu) << "back to the defaults";
    EXPECT_EQ(populate_log.shown, 0xBu);
    EXPECT_FALSE(columns_item(table, 1)->enabled);
}

TEST_F(TableActionTest, ColumnSetsAreListedMarkedAndChosen)
{
    TABLE_ARGS args;
    WM_TABLE* table = make_table(args);
    TABLE_COLUMN_SET sets[2];
    sets[0].name.set("Narrow");
    sets[0].mask_low = 0x3;
    sets[0].mask_high = 0;
    sets[1].mask_low = 0xF;   // no name
    sets[1].mask_high = 0;
    table->set_column_sets(sets, 2);
    sets[0].name.set("changed");   // the table keeps copies
    idle_frames();
    WM_FLOATING_MENU* popup = table->columns_menu->popup;
    ASSERT_EQ(popup->row_count, 5) << "Change, Reset, a separator, two sets";
    // The listed name is still "Narrow" although the caller's array changed. A set with no name is
    // listed as "Unknown", and each set's item has the set's index as data_word.
    EXPECT_STREQ(popup->get_item(3)->text, "Narrow");
    EXPECT_STREQ(popup->get_item(4)->text, "Unknown");
    EXPECT_EQ(popup->get_item(4)->data_word, 1u);
    EXPECT_FALSE(popup->get_item(3)->selected);
    EXPECT_TRUE(popup->get_item(4)->selected) << "its masks equal the shown columns";

    choose(table->columns_menu, 3);
    settle();
    EXPECT_EQ(table->get_visible_columns(), 0x3u);
    EXPECT_EQ(populate_log.shown, 0x3u);
    EXPECT_TRUE(popup->get_item(3)->selected);
    EXPECT_FALSE(popup->get_item(4)->selected) << "the mark moves at the rebuild";

    // With a tick image the mark is a copy of it instead of the selection.
    table->tick_image.create(2, 2);
    // rebuild marks the items again, this time by copying the tick image as the icon of the
    // current set's item and leaving it unselected.
    table->rebuild();
    EXPECT_EQ(popup->get_item(3)->icon.width, 2);
    EXPECT_FALSE(popup->get_item(3)->selected);
    EXPECT_EQ(popup->get_item(4)->icon.width, 0);
}

TEST_F(TableActionTest, AColumnSetItemWithoutItsSetRequestsNothing)
{
    TABLE_ARGS args;
    WM_TABLE* table = make_table(args, false);
    TABLE_COLUMN_SET set;
    set.mask_low = 0x1;
    set.mask_high = 0;
    table->set_column_sets(&set, 1);
    WM_BUTTON* item = table->columns_menu->popup->get_item(3);
    ASSERT_NE(item, nullptr);
    // The sets go while the item stays, as after a failed set_column_sets.
    delete[] table->column_sets;
    table->column_sets = nullptr;
    table->column_set_count = 0;
    // With no sets left, the column-set action requests nothing and returns 0.
    EXPECT_EQ(WM_TABLE::on_action(item, (void*)(PTR_INT_CAST)TABLE_ACTION_COLUMN_SET, (PTR_INT_CAST)table), 0);
    EXPECT_EQ(table->pending_columns, 0);
    // Other action numbers do nothing.
    for (PTR_INT_CAST action : {(PTR_INT_CAST)0, (PTR_INT_CAST)8, (PTR_INT_CAST)100})
        EXPECT_EQ(WM_TABLE::on_action(item, (void*)action, (PTR_INT_CAST)table), 0);
    EXPECT_EQ(table->pending_columns, 0);
    EXPECT_EQ(table->pending_sort, TABLE_NO_REQUEST);
    delete table;
}

TEST_F(TableActionTest, ColumnDialogOffersTheHintsAndItsOkRequestsTheColumns)
{
    TABLE_ARGS args;
    args.hidden = {1};
    WM_TABLE* table = make_table(args);
    table->ok_icon.create(2, 2);
    idle_frames();
    choose(table->columns_menu, 0);
    idle_frames();
    WM_FLAGS_SELECT* dialog = top_popup<WM_FLAGS_SELECT>(WM_TYPE_FLAGS_SELECT);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->get_title_text(), "Select Viewable Columns");
    EXPECT_EQ(dialog->data_word, (PTR_INT_CAST)table);
    EXPECT_EQ(dialog->name_count, 4);
    EXPECT_STREQ(dialog->names[1], "Hint 1");
    INT_U32 low = 0, high = 0;
    dialog->get_flags(&low, &high);
    // hidden {1} clears bit 1 of the four columns, so the dialog starts with 0xD.
    EXPECT_EQ(low, 0xDu);
    EXPECT_STREQ(dialog->ok_button->text, "OK");
    EXPECT_STREQ(dialog->cancel_button->text, "Cancel");
    EXPECT_EQ(dialog->ok_button->icon.width, 2) << "the owner's icon is copied";
    EXPECT_EQ(dialog->cancel_button->icon.width, 0);

    // OK without a change still requests the columns: one rebuild.
    const int calls = populate_log.calls;
    // Calling the OK handler directly sets pending_columns on the table in the dialog's data_word.
    // The rebuild follows at the next process.
    EXPECT_EQ(WM_FLAGS_SELECT::on_button(dialog->ok_button, (void*)(PTR_INT_CAST)FLAGS_SELECT_OK,
                                         (PTR_INT_CAST)dialog),
              0);
    EXPECT_EQ(table->pending_columns, 1);
    settle();
    EXPECT_EQ(populate_log.calls, calls + 1);
    EXPECT_EQ(find_visible_popup(WM_TYPE_FLAGS_SELECT), nullptr) << "closed";
}

TEST_F(TableActionTest, ColumnDialogCancelKeepsTheColumns)
{
    TABLE_ARGS args;
    WM_TABLE* table = make_table(args);
    idle_frames();
    ASSERT_EQ(WM_TABLE::on_action(columns_item(table, 0), (void*)(PTR_INT_CAST)TABLE_ACTION_COLUMNS,
                                  (PTR_INT_CAST)table),
              0);
    WM_FLAGS_SELECT* dialog = top_popup<WM_FLAGS_SELECT>(WM_TYPE_FLAGS_SELECT);
    ASSERT_NE(dialog, nullptr);
    idle_frames();
    // flags_low is changed directly so that Cancel has a change to discard.
    dialog->flags_low = 0x1;   // as after toggles
    const int calls = populate_log.calls;
    (void)WM_FLAGS_SELECT::on_button(dialog->cancel_button, (void*)(PTR_INT_CAST)FLAGS_SELECT_CANCEL,
                                     (PTR_INT_CAST)dialog);
    // Cancel makes no request, so all four columns stay shown and populate is not called.
    EXPECT_EQ(table->pending_columns, 0);
    settle();
    EXPECT_EQ(table->get_visible_columns(), 0xFu);
    EXPECT_EQ(populate_log.calls, calls);
    EXPECT_EQ(find_visible_popup(WM_TYPE_FLAGS_SELECT), nullptr);
}

TEST_F(TableActionTest, SearchDialogTakesTheTextOnOkAndKeepsItOnCancel)
{
    TABLE_ARGS args;
    args.flags = tf_search;
    WM_TABLE* table = make_table(args);
    table->search_text.set("old");
    table->cancel_icon.create(3, 2);
    idle_frames();
    struct CASE
    {
        const char* typed;
        bool ok;
        const char* search_text;
        const char* face;
    } cases[] = {
        {"needle", true, "needle", "Search: needle"},
        {"ignored", false, "needle", "Search: needle"},
        {"", true, "", "Search: "},
    };
    // Cases run in order on the same table, so the Cancel case starts from "needle" left by the
    // first one.
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.typed);
        click_on(table->search_button);
        WM_TEXT_EDIT_DIALOG* dialog = top_popup<WM_TEXT_EDIT_DIALOG>(WM_TYPE_TEXT_EDIT_DIALOG);
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(dialog->get_title_text(), "Enter Search String");
        EXPECT_EQ(text_of(dialog->prompt), "Enter string to search for:");
        // The dialog opens holding the current search text.
        EXPECT_STREQ(dialog->text_edit->text.text, table->search_text.text);
        EXPECT_EQ(dialog->ok_button->icon.width, 0);
        EXPECT_EQ(dialog->cancel_button->icon.width, 3) << "the owner's icon is copied";
        EXPECT_TRUE(dialog->ok_button->focusable);
        EXPECT_TRUE(dialog->cancel_button->focusable);
        dialog->text_edit->set_text(c.typed);
        idle_frames(4);
        click_on(c.ok ? dialog->ok_button : dialog->cancel_button);
        settle();
        EXPECT_EQ(find_visible_popup(WM_TYPE_TEXT_EDIT_DIALOG), nullptr);
        // The table keeps no pointer to it: the pop-up list deletes it.
        EXPECT_FALSE(popup_list_contains(dialog));
        // The ternary treats a null text as empty so the empty case can be compared.
        EXPECT_STREQ(table->search_text.text != nullptr ? table->search_text.text : "", c.search_text);
        // The button face is "Search: " followed by the text, also when that text is empty.
        EXPECT_STREQ(table->search_button->text, c.face);
    }
}

// Fault: the report used to be recognised by "a visible dialog" and that
// dialog's data word written through as a table.
TEST_F(TableActionTest, SearchReportWithAnotherDialogVisibleChangesOnlyItsTable)
{
    TABLE_ARGS args;
    args.flags = tf_search;
    WM_TABLE* table = make_table(args);
    args.y1 = 100;
    WM_TABLE* other = make_table(args);
    (void)WM_TABLE::on_action(table->search_button, (void*)(PTR_INT_CAST)TABLE_ACTION_SEARCH, (PTR_INT_CAST)table);
    WM_TEXT_EDIT_DIALOG* search = top_popup<WM_TEXT_EDIT_DIALOG>(WM_TYPE_TEXT_EDIT_DIALOG);
    ASSERT_NE(search, nullptr);
    // On top: the table's column dialog and an application's dialog whose
    // data word is its own business.
    (void)WM_TABLE::on_action(table->columns_menu, (void*)(PTR_INT_CAST)TABLE_ACTION_COLUMNS, (PTR_INT_CAST)table);
    WM_FLAGS_SELECT* columns_dialog = top_popup<WM_FLAGS_SELECT>(WM_TYPE_FLAGS_SELECT);
    ASSERT_NE(columns_dialog, nullptr);
    WM_TEXT_EDIT_DIALOG* application = new WM_TEXT_EDIT_DIALOG(-1, -1, 1, nullptr, nullptr, "OK", "Cancel", "App", 20);
    static char application_data[8] = "mine";
    application->data_word = (PTR_INT_CAST)application_data;
    application->text_edit->set_text("app text");
    add_popup(&manager->areas[0], application, false);

    search->text_edit->set_text("found");
    // The report passes the dialog itself as the widget and 1 as data, not the table. Only the
    // table that opened this dialog takes "found" and a rebuild request. The other table and both
    // other dialogs keep their data.
    EXPECT_EQ(WM_TABLE::on_action(search, (void*)(PTR_INT_CAST)TABLE_ACTION_SEARCH, 1), 2);
    EXPECT_STREQ(table->search_text.text, "found");
    EXPECT_EQ(table->pending_rebuild, 1);
    EXPECT_EQ(other->search_text.text, nullptr);
    EXPECT_STREQ(application_data, "mine");
    EXPECT_EQ(application->data_word, (PTR_INT_CAST)application_data);
    EXPECT_EQ(columns_dialog->data_word, (PTR_INT_CAST)table);
    // A report from a dialog no table opened only closes it.
    EXPECT_EQ(WM_TABLE::on_action(application, (void*)(PTR_INT_CAST)TABLE_ACTION_SEARCH, 1), 2);
    EXPECT_STREQ(application_data, "mine");
}

// Fault: a table deleted while its dialogs are open (action 5 keeps pop-ups)
// left them holding a freed table; under ASan any touch shows.
TEST_F(TableActionTest, DialogsOutlivingTheirTableCloseWithoutTouchingIt)
{
    TABLE_ARGS args;
    args.flags = tf_search;
    WM_TABLE* table = make_table(args);
    idle_frames();
    (void)WM_TABLE::on_action(table->search_button, (void*)(PTR_INT_CAST)TABLE_ACTION_SEARCH, (PTR_INT_CAST)table);
    (void)WM_TABLE::on_action(columns_item(table, 0), (void*)(PTR_INT_CAST)TABLE_ACTION_COLUMNS,
                              (PTR_INT_CAST)table);
    WM_TEXT_EDIT_DIALOG* search = top_popup<WM_TEXT_EDIT_DIALOG>(WM_TYPE_TEXT_EDIT_DIALOG);
    WM_FLAGS_SELECT* columns_dialog = top_popup<WM_FLAGS_SELECT>(WM_TYPE_FLAGS_SELECT);
    ASSERT_NE(search, nullptr);
    ASSERT_NE(columns_dialog, nullptr);
    idle_frames();

    // The table goes while its two dialogs stay open. Each dialog's data_word is cleared to 0, so
    // no later handler reaches the table.
    manager->current_area->remove_child(table, true, false);
    EXPECT_EQ(search->data_word, 0u) << "disarmed";
    EXPECT_EQ(columns_dialog->data_word, 0u);

    // With a data word of 0, the OK handlers return as usual and only close their dialogs.
    EXPECT_EQ(WM_FLAGS_SELECT::on_button(columns_dialog->ok_button, (void*)(PTR_INT_CAST)FLAGS_SELECT_OK,
                                         (PTR_INT_CAST)columns_dialog),
              0);
    search->text_edit->set_text("late");
    EXPECT_EQ(WM_TEXT_EDIT_DIALOG::on_button(search->ok_button, (void*)(PTR_INT_CAST)1, (PTR_INT_CAST)search), 2);
    search->close(1);
    // After settling, both dialogs are gone from the visible pop-ups.
    settle();
    EXPECT_EQ(find_visible_popup(WM_TYPE_FLAGS_SELECT), nullptr);
    EXPECT_EQ(find_visible_popup(WM_TYPE_TEXT_EDIT_DIALOG), nullptr);
}
