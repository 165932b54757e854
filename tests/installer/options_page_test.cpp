// The options page: its rows for each combination of offers, its row
// heights, the desktop-size check and its controls under real clicks.
#include "install_pages_fixture.h"

#include <algorithm>

#include "core/folder.h"
#include "wm/about.h"
#include "options_page.h"
#include "install_step.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/check_box.h"
#include "wm/file_select.h"

using namespace install_pages_test;

namespace
{

class OptionsPageTest : public INSTALL_PAGES_TEST
{
protected:
    void SetUp() override
    {
        // Every test starts from a pages database filled by fill_pages_database(1, 1); the
        // empty-database test refills it with (0, 0).
        fill_pages_database(1, 1);
        start();
    }

    // Page 7 is the options page. Building it sets the fixture's list_grid, location_button and
    // folder_button, which the tests read afterwards.
    INSTALL_DIALOG* build_page_7() { return build(7); }

    // What a row holds: the text of its text cell in column 0, "box:" and the
    // label of a check box in column 1, "location" for the location row.
    static std::string row_kind(INT_S32 row)
    {
        // The checks run in order: a check box in column 1 first, then the location button in
        // column 1, then script text in column 0, where a null text gives "". Anything else
        // returns "?", so an unexpected cell fails the comparison.
        WM_SCREEN_OBJECT* first = list_grid->get_cell(0, row);
        WM_SCREEN_OBJECT* second = list_grid->get_cell(1, row);
        if (second != nullptr && (second->type_flags & WM_TYPE_CHECK_BOX))
            return std::string("box:") + static_cast<WM_CHECK_BOX*>(second)->label->text;
        if (second != nullptr && second == location_button)
            return "location";
        if (first != nullptr && (first->type_flags & WM_TYPE_SCRIPT)) {
            const char* text = static_cast<WM_SCRIPT*>(first)->text.value.text;
            return text != nullptr ? text : "";
        }
        return "?";
    }
};

// One combination of offers, with the row kinds the page is expected to show in order and whether
// the location controls are enabled.
struct OPTIONS_CASE
{
    INT_U8 system_folders;
    INT_U8 allow_system_paths;
    INT_U8 use_system_paths;
    INT_U8 do_check;
    INT_U8 desktop;   // offered: desktop_icons and has_desktop_shortcut
    INT_U8 menu;      // offered: desktop_menu and has_menu_shortcut
    std::vector<std::string> rows;
    bool location_enabled;
};

}   // namespace

TEST_F(OptionsPageTest, RowsFollowTheOffers)
{
    // The expected texts are read from language 0 of the database, so the cases do not depend on
    // any particular wording.
    const std::string question = text_of(0, SELECT_OPTIONS_LOCATION_QUESTION);
    const std::string system = "box:" + text_of(0, SELECT_OPTIONS_USE_SYSTEM_PATHS);
    const std::string patch = text_of(0, PATCH_MSG);
    const std::string shortcuts = text_of(0, SELECT_OPTIONS_SHORTCUT_QUESTION);
    const std::string desktop = "box:" + text_of(0, SELECT_OPTIONS_DESKTOP_SHORTCUT);
    const std::string menu = "box:" + text_of(0, SELECT_OPTIONS_MENU_SHORTCUT);
    // Reading the cases: the system-paths box appears only when both system_folders and
    // allow_system_paths are 1 (cases 3 to 5). The patch row follows when do_check is set. The
    // shortcut question, a spacer and one box per offered shortcut follow when desktop or menu is
    // offered. The location controls are disabled only when all three system settings are 1 (case
    // 4).
    const OPTIONS_CASE cases[] = {
        {0, 1, 1, 0, 0, 0, {question, "", "location", ""}, true},
        {1, 0, 1, 0, 0, 0, {question, "", "location", ""}, true},
        {1, 1, 0, 0, 0, 0, {question, "", system, "location", ""}, true},
        {1, 1, 1, 0, 0, 0, {question, "", system, "location", ""}, false},
        {1, 1, 0, 1, 1, 1, {question, "", system, "location", "", patch, "", shortcuts, "", desktop, menu}, true},
        {0, 0, 0, 0, 0, 1, {question, "", "location", "", shortcuts, "", menu}, true},
        {0, 0, 0, 0, 1, 0, {question, "", "location", "", shortcuts, "", desktop}, true},
    };
    DATABASE& db = installer_database;
    // A destination is set so that the location button's text can be compared with its expansion.
    snprintf(db.destination_path, DB_PATH_SIZE, "%s", "$APPDATA/place");
    std::string expanded = expand_path_text("$APPDATA/place", nullptr);
    for (const OPTIONS_CASE& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rows));
        db.system_info.system_folders = c.system_folders;
        db.installations[0].allow_system_paths = c.allow_system_paths;
        db.use_system_paths = c.use_system_paths;
        db.PATCH.do_check = c.do_check;
        db.system_info.desktop_icons = c.desktop;
        // Each offer is set both as a system capability and as a flag of installation 0, since the
        // comment on the field ties the offer to both.
        db.installations[0].has_desktop_shortcut = c.desktop;
        db.system_info.desktop_menu = c.menu;
        db.installations[0].has_menu_shortcut = c.menu;
        INSTALL_DIALOG* dialog = build_page_7();
        ASSERT_NE(list_grid, nullptr);
        // The row count is asserted first, so indexing c.rows in the loop stays in range.
        ASSERT_EQ((INT_S32)c.rows.size(), list_grid->row_count);
        for (INT_S32 row = 0; row < list_grid->row_count; row++)
            EXPECT_EQ(c.rows[row], row_kind(row)) << "row " << row;
        ASSERT_NE(location_button, nullptr);
        ASSERT_NE(folder_button, nullptr);
        EXPECT_STREQ("...", folder_button->text);
        EXPECT_EQ(c.location_enabled, location_button->enabled != 0);
        EXPECT_EQ(c.location_enabled, folder_button->enabled != 0);
        // The location button shows the "system paths selected" text only when all three system
        // settings are 1; otherwise it shows the expanded destination.
        const bool system_shown = c.system_folders && c.allow_system_paths && c.use_system_paths;
        EXPECT_EQ(system_shown ? text_of(0, SELECT_OPTIONS_SYSPATHS_SELECTED) : expanded, location_button->text);
        EXPECT_EQ(text_of(0, INSTALL), dialog->next_button->text);
        // A patch goes only over a matching earlier installation: none here.
        EXPECT_EQ(!c.do_check, dialog->next_button->enabled != 0);
        // The dialog is removed before the next case, so every case builds the page from scratch.
        manager->current_area->remove_child(dialog, true, false);
    }
}

TEST_F(OptionsPageTest, RowHeightsFollowTheGridRowHeight)
{
    // Each row of the table is a grid row height h with the expected spacer height s and location
    // height r. For example, 30 gives 10 and 42, 9 gives 3 and 12, and 0 or 1 give a spacer of 0.
    const INT_S32 table[][3] = {{30, 10, 42}, {2, 0, 3}, {1, 0, 1}, {0, 0, 0}, {9, 3, 12}};
    for (const auto& row : table) {
        INT_S32 s = -1, r = -1;
        options_row_heights(row[0], &s, &r);
        EXPECT_EQ(row[1], s) << "h " << row[0];
        EXPECT_EQ(row[2], r) << "h " << row[0];
    }
    // On the page: the grid divides its height into 8 rows of h; the spacer
    // row takes s (0: the style's own row height), the location row r.
    build_page_7();
    ASSERT_NE(list_grid, nullptr);
    const WM_STYLE_SET& style = list_grid->grid_style;
    // A y_spacing of 0xFFFF counts as no spacing between rows.
    const INT_S32 ys = style.y_spacing == 0xFFFF ? 0 : style.y_spacing;
    // No stored row is smaller than the cell's top and bottom gaps plus 2.
    const INT_S32 least = style.cell_top_gap + style.cell_bottom_gap + 2;
    // A requested height is stored minus the row spacing, but never below 1 nor below the least
    // height.
    auto stored = [&](INT_S32 height) { return std::max<INT_S32>(std::max<INT_S32>(height - ys, 1), least); };
    // The inner height is split into 8 rows with 7 gaps, so one spacing is added before dividing.
    // For example, a height of 400 with no borders and ys 2 gives 402 / 8 - 2 = 48.
    const INT_S32 h = std::max<INT_S32>((list_grid->height - style.border_top_gap - style.border_bottom_gap + ys) / 8 - ys, 1);
    INT_S32 s, r;
    options_row_heights(h, &s, &r);
    // Row 0 is h raised to the least height. Row 1 falls back to the style's own row height when s
    // is 0. Row 2 stores r.
    const INT_S32 expected[3] = {std::max(h, least), stored(s == 0 ? style_row_height(&style, nullptr) : s), stored(r)};
    for (INT_S32 row = 0; row < 3; row++) {
        INT_S32 y1, y2;
        // The span is inclusive, so a row's height is y2 - y1 + 1.
        ASSERT_TRUE(list_grid->get_row_span(row, &y1, &y2));
        EXPECT_EQ(expected[row], y2 - y1 + 1) << "row " << row;
    }
}

TEST_F(OptionsPageTest, DesktopSmallerThanRequiredIsReportedOncePerRun)
{
    DATABASE& db = installer_database;
    struct
    {
        INT_S16 width, height;
        bool fails;
    } cases[] = {{1280, 1024, true}, {1024, 768, false}, {-1, 2000, false}, {2000, -1, false}, {1025, 768, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The checked flag and the message are cleared so that each case is a fresh run.
        db.desktop_size_checked = 0;
        db.desktop_check_message[0] = '\0';
        db.CHECK_DESKTOP_SIZE.width = c.width;
        db.CHECK_DESKTOP_SIZE.height = c.height;
        INSTALL_DIALOG* dialog = build_page_7();
        // Building the page marks the check as done whether the check fails or not.
        EXPECT_EQ(1, db.desktop_size_checked);
        const auto confirms = popups_of_type(WM_TYPE_CONFIRM);
        EXPECT_EQ(c.fails ? 1u : 0u, confirms.size());
        if (c.width == 1280) {
            EXPECT_STREQ("ERROR: screen 1024x768 does not meet minimum requirement of 1280x1024\n",
                          db.desktop_check_message);
            ASSERT_EQ(1u, confirms.size());
            WM_CONFIRM* confirm = static_cast<WM_CONFIRM*>(confirms[0]);
            EXPECT_EQ(text_of(0, CHECK_DESKTOP_FAILED_TITLE), confirm->get_title_text());
            EXPECT_EQ(text_of(0, QUIT_YES), confirm->buttons[0]->text);
            EXPECT_EQ(text_of(0, QUIT_NO), confirm->buttons[1]->text);
            EXPECT_EQ(0, confirm->text_win->box_flags);
        }
        if (!c.fails) {
            EXPECT_STREQ("", db.desktop_check_message);
        }
        // Built again in the same run: no second confirmation.
        manager->current_area->remove_child(dialog, true, false);
        dialog = build_page_7();
        EXPECT_EQ(c.fails ? 1u : 0u, popups_of_type(WM_TYPE_CONFIRM).size());
        manager->current_area->remove_child(dialog, true, false);
        // Confirmations left from this case are removed, so the next case counts popups from zero.
        for (WM_SCREEN_OBJECT* popup : popups_of_type(WM_TYPE_CONFIRM))
            remove_popup(manager->area_at(0), popup, true, false);
    }
}

TEST_F(OptionsPageTest, DesktopConfirmationSecondButtonClosesEveryPopupFirstEndsTheRun)
{
    DATABASE& db = installer_database;
    db.CHECK_DESKTOP_SIZE.width = 1280;
    db.CHECK_DESKTOP_SIZE.height = 1024;
    db.page = 7;
    show_install_page();
    auto confirms = popups_of_type(WM_TYPE_CONFIRM);
    ASSERT_EQ(1u, confirms.size());
    WM_CONFIRM* desktop = static_cast<WM_CONFIRM*>(confirms[0]);
    // An About box beside it, the confirmation kept on top: the answer closes both.
    INSTALL_DIALOG::handle_button(current_dialog, reinterpret_cast<void*>((PTR_INT_CAST)INSTALL_ID_ABOUT), 0);
    ASSERT_EQ(1u, popups_of_type(WM_TYPE_ABOUT).size());
    // Removing the confirmation and adding it again puts it back above the About box.
    remove_popup(manager->area_at(0), desktop, false, false);
    add_popup(manager->area_at(0), desktop, false);
    run_frames(2);
    click(desktop->buttons[1]);
    // After the second button, no dialog popup remains, no quit action was recorded and the page
    // is still 7.
    ASSERT_TRUE(frames_until([] { return popups_of_type(WM_TYPE_DIALOG).empty(); }));
    EXPECT_EQ(codes.end(), std::find(codes.begin(), codes.end(), ACTION_QUIT));
    EXPECT_EQ(7u, db.page);

    // Asked again (a new run): the first button ends it.
    db.desktop_size_checked = 0;
    ASSERT_TRUE(check_desktop_size(db));
    confirms = popups_of_type(WM_TYPE_CONFIRM);
    ASSERT_EQ(1u, confirms.size());
    run_frames(2);
    // The recorded actions are cleared so that only the first button's actions are seen.
    codes.clear();
    click(static_cast<WM_CONFIRM*>(confirms[0])->buttons[0]);
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), ACTION_QUIT));
}

TEST_F(OptionsPageTest, SystemPathsBoxSwitchesTheLocationButtons)
{
    DATABASE& db = installer_database;
    db.system_info.system_folders = 1;
    db.installations[0].allow_system_paths = 1;
    db.use_system_paths = 0;
    snprintf(db.destination_path, DB_PATH_SIZE, "%s", "$APPDATA/place");
    const std::string expanded = expand_path_text("$APPDATA/place", nullptr);
    db.page = 7;
    show_install_page();
    // With system folders offered and allowed, row 2 of the grid holds the system-paths box, as
    // the rows test shows.
    WM_CHECK_BOX* box = static_cast<WM_CHECK_BOX*>(list_grid->get_cell(1, 2));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->type_flags & WM_TYPE_CHECK_BOX);
    // The box's user_value holds the dialog, which its handler uses.
    EXPECT_EQ(reinterpret_cast<PTR_INT_CAST>(current_dialog), box->user_value);
    EXPECT_EQ(expanded, location_button->text);

    // A click on the box itself and then a click on its label each flip use_system_paths, and the
    // location controls follow each time.
    click(box->box);
    EXPECT_EQ(1, db.use_system_paths);
    EXPECT_EQ(text_of(0, SELECT_OPTIONS_SYSPATHS_SELECTED), location_button->text);
    EXPECT_FALSE(location_button->enabled);
    EXPECT_FALSE(folder_button->enabled);

    click(box->label);
    EXPECT_EQ(0, db.use_system_paths);
    EXPECT_EQ(expanded, location_button->text);
    EXPECT_TRUE(location_button->enabled);
    EXPECT_TRUE(folder_button->enabled);
}

TEST_F(OptionsPageTest, FolderChooserOkSetsTheDestinationCancelLeavesIt)
{
    DATABASE& db = installer_database;
    tree.make_folder("home/start/inner");
    FOLDER start;
    // The start folder is stored in its text form as the destination, so it can be compared
    // exactly after Cancel.
    snprintf(start.path, sizeof start.path, "%s", tree.sub("home/start").c_str());
    char start_text[FOLDER_PATH_SIZE];
    start.get_path_text(start_text, nullptr);
    snprintf(db.destination_path, DB_PATH_SIZE, "%s", start_text);
    db.page = 7;
    show_install_page();

    // Cancel: nothing changes.
    click(location_button);
    auto choosers = popups_of_type(WM_TYPE_FILE_SELECT);
    ASSERT_EQ(1u, choosers.size());
    WM_FILE_SELECT* chooser = static_cast<WM_FILE_SELECT*>(choosers[0]);
    EXPECT_EQ(reinterpret_cast<PTR_INT_CAST>(current_dialog), chooser->data_word);
    EXPECT_EQ(text_of(0, SELECT_FOLDER_TITLE), chooser->get_title_text());
    EXPECT_EQ(text_of(0, OK_BUTTON), chooser->ok_button->text);
    EXPECT_EQ(3, chooser->mode);
    const std::string before = location_button->text;
    click(chooser->cancel_button);
    ASSERT_TRUE(frames_until([] { return popups_of_type(WM_TYPE_FILE_SELECT).empty(); }));
    EXPECT_STREQ(start_text, db.destination_path);
    EXPECT_EQ(before, location_button->text);

    // OK through the "..." button: the chooser's folder becomes the destination.
    click(folder_button);
    choosers = popups_of_type(WM_TYPE_FILE_SELECT);
    ASSERT_EQ(1u, choosers.size());
    chooser = static_cast<WM_FILE_SELECT*>(choosers[0]);
    FOLDER inner;
    snprintf(inner.path, sizeof inner.path, "%s", tree.sub("home/start/inner").c_str());
    // The chooser is opened directly on the inner folder, so OK picks that folder without
    // navigating to it.
    chooser->open(3, &inner, nullptr, nullptr);
    run_frames(2);
    click(chooser->ok_button);
    ASSERT_TRUE(frames_until([] { return popups_of_type(WM_TYPE_FILE_SELECT).empty(); }));
    char inner_text[FOLDER_PATH_SIZE];
    inner.get_path_text(inner_text, nullptr);
    EXPECT_STREQ(inner_text, db.destination_path);
    // The button shows the expansion of the stored text, not the stored text itself.
    EXPECT_EQ(std::string(expand_path_text(inner_text, nullptr)), location_button->text);
}

TEST_F(OptionsPageTest, EmptyDatabaseShowsEmptyTextsAndOffersNothing)
{
    DATABASE& db = installer_database;
    // An empty database, together with installation and language indexes that point past it: the
    // pages must still build, with empty texts.
    fill_pages_database(0, 0);
    db.system_info.system_folders = 1;
    db.system_info.desktop_icons = 1;
    db.system_info.desktop_menu = 1;
    db.current_installation = 3;
    db.current_language = 2;
    for (INT_U32 page : {3u, 6u, 7u}) {
        SCOPED_TRACE(page);
        INSTALL_DIALOG* dialog = build(page);
        EXPECT_STREQ("", dialog->get_title_text());
        ASSERT_NE(list_grid, nullptr);
        // On page 7, the four rows are the empty question text, a spacer, the location row and a
        // spacer; no system box or shortcut rows appear although every system offer is set.
        EXPECT_EQ(page == 7 ? 4 : 0, list_grid->row_count);
        if (page == 7) {
            EXPECT_EQ("", row_kind(0));
            EXPECT_EQ("location", row_kind(2));
        }
        manager->current_area->remove_child(dialog, true, false);
        // Removing the dialog resets list_grid to null.
        EXPECT_EQ(nullptr, list_grid) << "forgotten with its dialog";
    }
}

// A platform folder the installation has not made yet is shown where the
// install step will make it (named for app_string), never as the library's
// fallback (the installer's own folder); nothing is created for the showing.
TEST_F(OptionsPageTest, LocationShowsWhereAMissingPlatformFolderWillBeMade)
{
    DATABASE& db = installer_database;
    // The app_string names the folders that the shown locations expect.
    snprintf(db.APPLICATION.app_string, sizeof db.APPLICATION.app_string, "%s", "shown-app");
    const struct
    {
        const char* destination;
        std::string shown;
    } cases[] = {
        {"$USERAPP", seams.home + "/.shown-app/bin"},
        {"$USERAPP/sub/deeper", seams.home + "/.shown-app/bin/sub/deeper"},
        {"$USERDATA", seams.home + "/.shown-app/data"},
        {"$SYSAPP", seams.root + "/opt/shown-app/bin"},
        {"$APPDATA/place", expand_path_text("$APPDATA/place", nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        snprintf(db.destination_path, DB_PATH_SIZE, "%s", c.destination);
        EXPECT_EQ(c.shown, install_folder_text(db));
    }
    snprintf(db.destination_path, DB_PATH_SIZE, "%s", "$USERAPP");
    db.page = 7;
    show_install_page();
    ASSERT_NE(location_button, nullptr);
    EXPECT_EQ(cases[0].shown, location_button->text);
    // Showing the location must create neither the home folder nor the system folder.
    EXPECT_FALSE(tree.exists("home/.shown-app"));
    EXPECT_FALSE(tree.exists("root/opt/shown-app"));
}

// A destination longer than the location button (200 characters) shows its
// end, the final folders, behind "…" and whole where the pointer rests on
// the button (its hint); one that fits is shown whole, without a hint. The
// same after the system-folders switch and the chooser change it.
TEST_F(OptionsPageTest, ALongDestinationShowsItsLastFoldersAndTheWholePathAsTheHint)
{
    DATABASE& db = installer_database;
    const std::string last = "Final folder";
    std::string destination = "$APPDATA";
    // Levels are added until adding "/Final folder" would reach 200 characters, so the final
    // destination is at least 200 characters long.
    for (int i = 0; destination.size() + 1 + last.size() < 200; i++)
        destination += "/level " + std::to_string(i);
    destination += "/" + last;
    const struct
    {
        const char* what;
        std::string destination;
        bool shortened;
    } cases[] = {
        {"200 characters", destination.substr(0, destination.size()), true},
        {"short", "$APPDATA/a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        snprintf(db.destination_path, DB_PATH_SIZE, "%s", c.destination.c_str());
        INSTALL_DIALOG* dialog = build_page_7();
        ASSERT_NE(location_button, nullptr);
        const std::string whole = install_folder_text(db);
        const std::string shown = location_button->text;
        // The room is the button's width minus its left and right gaps, and the shown text's byte
        // count must fit in it.
        const INT_S32 room = location_button->width - location_button->left_gap - location_button->right_gap;
        EXPECT_LE((INT_S32)shown.size(), room) << "the label runs past the button";   // the byte font
        if (c.shortened) {
            ASSERT_GE(whole.size(), 200u);
            // The shortened text must start with this fixed prefix, which is seven bytes long; the
            // path check below skips exactly those 7 bytes.
            EXPECT_EQ(0u, shown.rfind("\x01,2026\x01", 0)) << shown;
            EXPECT_EQ("/" + last, shown.substr(shown.size() - last.size() - 1)) << shown;
            // After the prefix, the shown text must equal the same number of bytes taken from the
            // end of the whole path.
            EXPECT_EQ(whole.substr(whole.size() - (shown.size() - 7)), shown.substr(7)) << "the path's end";
            ASSERT_NE(location_button->hint, nullptr);
            std::string hint = location_button->hint->text.value.text;
            // The hint text may be broken into lines; with its newlines removed it must equal the
            // whole path.
            hint.erase(std::remove(hint.begin(), hint.end(), '\n'), hint.end());
            EXPECT_EQ(whole, hint);
        } else {
            EXPECT_EQ(whole, shown);
            EXPECT_EQ(nullptr, location_button->hint);
        }
        manager->current_area->remove_child(dialog, true, false);
    }
}
