// Page 7: destination, system folders, shortcuts and the patch notice, in
// one grid that fills the content area; and the once-per-run desktop-size
// check.
#include "options_page.h"

#include <cstdio>
#include <string>

#include "core/folder.h"
#include "database.h"
#include "install_step.h"
#include "install_dialog.h"
#include "install_page.h"
#include "platform/linux/window.h"
#include "wm/check_box.h"
#include "wm/confirm.h"
#include "wm/grid.h"
#include "wm/page_manager.h"
#include "wm/text_window.h"

namespace {

// Carries an integer id in the pointer-sized user-data argument of the dialog callbacks; the cast
// goes through PTR_INT_CAST so the integer is widened to pointer size first.
void* id_pointer(INT_S32 id)
{
    return reinterpret_cast<void*>((PTR_INT_CAST)id);
}

// Creates a check box wired to INSTALL_DIALOG::handle_button with the given id and value, preset
// to state, and places it in column 1 of the row.
WM_CHECK_BOX* add_check_box(WM_GRID* grid, INT_S32 row, LANGUAGE_TEXT_ID text, INT_S32 id, PTR_INT_CAST value,
                            INT_U8 state)
{
    DATABASE& db = installer_database;
    WM_CHECK_BOX* box = new WM_CHECK_BOX(0, 0, &db.check_box_style, db.text(text), INSTALL_DIALOG::handle_button,
                                         id_pointer(id), value);
    box->set_checked(state);
    show_focus_on_label(box, db.check_box_style);
    // When the grid does not take the box, it is deleted here and null is returned, so no box is
    // left without an owner.
    if (grid->set_cell(1, row, box) == nullptr) {
        delete box;
        return nullptr;
    }
    return box;
}

// The spacer height is set before the empty cell is added and row_height right after it, so only
// this row gets the spacer height and the rows added next get the control row height.
void add_spacer(WM_GRID* grid, INT_S32 row, INT_S32 spacer, INT_S32 row_height)
{
    set_grid_row_height(grid, spacer);
    grid->add_text_cell(0, row, "", &installer_database.text_title_style);
    set_grid_row_height(grid, row_height);
}

// Null widths with a count of 1 leave one column, so the next text cell spans the page; callers
// set their own column widths again afterwards.
void one_column(WM_GRID* grid)
{
    grid->set_column_widths(1, nullptr);
}

} // namespace

// Integer arithmetic: h = 30 gives s = 10 and r = 30 + (20 * 3) / 5 = 42; h = 10 gives s = 3 and r
// = 10 + 21 / 5 = 14.
void options_row_heights(INT_S32 h, INT_S32* spacer, INT_S32* row)
{
    const INT_S32 s = h / 3;
    *spacer = s;
    *row = h + ((h - s) * 3) / 5;
}

// The flag is set before any other test, so a -1 size or a large enough desktop also uses up the
// one check of the run.
bool check_desktop_size(DATABASE& db)
{
    if (db.desktop_size_checked)
        return false;
    db.desktop_size_checked = 1;
    const INT_S32 need_width = db.CHECK_DESKTOP_SIZE.width;
    const INT_S32 need_height = db.CHECK_DESKTOP_SIZE.height;
    // A -1 in either dimension turns the check off.
    if (need_width == -1 || need_height == -1)
        return false;
    const INT_S32 desktop_width = get_desktop_width();
    const INT_S32 desktop_height = get_desktop_height();
    // Both dimensions must reach the minimum: a 1280x720 desktop against 1024x768 fails on its
    // height alone.
    if (desktop_width >= need_width && desktop_height >= need_height)
        return false;

    // The message is built into the database's fixed buffer before the confirmation opens;
    // snprintf cuts it to the buffer's size.
    snprintf(db.desktop_check_message, sizeof db.desktop_check_message,
             "ERROR: screen %dx%d does not meet minimum requirement of %dx%d\n", (int)desktop_width,
             (int)desktop_height, (int)need_width, (int)need_height);
    // The answer arrives at INSTALL_DIALOG::handle_button under INSTALL_ID_DESKTOP_CHECK.
    open_yes_no_confirmation(db, CHECK_DESKTOP_FAILED_TITLE, CHECK_DESKTOP_FAILED, INSTALL_DIALOG::handle_button,
                             id_pointer(INSTALL_ID_DESKTOP_CHECK));
    return true;
}

// Sets up the navigation buttons first, then builds one grid filling the content area, adding rows
// top to bottom: the location question, the optional system-paths box, the location row, the
// optional patch notice and the optional shortcut boxes, each section followed by a spacer row.
void INSTALL_DIALOG::build_options_page(INT_S16 client_width, INT_S16 content_height)
{
    DATABASE& db = installer_database;
    const INSTALLATION_RECORD& installation = db.current_installation_record();

    // The back button carries the previous page number and is enabled only when that page is 6 or
    // 5.
    const INT_U32 previous = db.previous_page();
    previous_button->user_value = (PTR_INT_CAST)previous;
    set_button_enabled(previous_button, previous == 6 || previous == 5);
    next_button->user_value = (PTR_INT_CAST)db.next_page();
    relabel(next_button, INSTALL, INSTALL_HINT, "install_icon");
    // With the patch check on, Install is enabled only when check_existing_install returns true.
    if (db.PATCH.do_check)
        set_button_enabled(next_button, db.check_existing_install());

    WM_GRID* grid = new WM_GRID();
    // The grid starts one pixel narrower than the client width and at the full content height.
    grid->init(0, 0, (INT_U16)(client_width - 1), (INT_U16)content_height, 1, nullptr, &db.options_style,
               &db.options_grid_style);
    grid->rows_per_page = 8;
    // The width field is lowered by one before set_size is called with the earlier width, so
    // set_size receives a width that differs from the stored one.
    const INT_S16 grid_width = grid->width;
    grid->width = (INT_S16)(grid_width - 1);
    grid->set_size(grid_width, grid->height, false);
    grid->keyboard_navigation = 1;   // the arrows go from control to control
    // The grid is kept in list_grid for the dialog's other methods.
    list_grid = grid;
    add_child(grid, true);

    // Both spacer and control row heights derive from the grid's own row height (see
    // options_row_heights).
    const INT_S32 h = grid->row_height;
    INT_S32 s, r;
    options_row_heights(h, &s, &r);

    const WM_STYLE_SET* text_style = &db.text_title_style;
    grid->add_text_cell(0, 0, db.text(SELECT_OPTIONS_LOCATION_QUESTION), text_style);
    // These widths hold for the location rows: column 1 takes the location button and column 2 the
    // "..." button.
    const INT_S16 control_widths[4] = {2, 11, 1, 2};
    grid->set_column_widths(4, control_widths);
    add_spacer(grid, 1, s, r);

    // The system-paths box appears only when the system reports system folders and the
    // installation allows them; it takes row 2 and pushes the location down to row 3.
    const bool offer_system = db.system_info.system_folders && installation.allow_system_paths;
    INT_S32 location_row = 2;
    if (offer_system) {
        add_check_box(grid, 2, SELECT_OPTIONS_USE_SYSTEM_PATHS, INSTALL_ID_SYSTEM_PATHS,
                      reinterpret_cast<PTR_INT_CAST>(this), db.use_system_paths);
        location_row = 3;
    }
    // While system paths are chosen, the location button shows a fixed language text instead of
    // the install folder.
    const std::string location_text = offer_system && db.use_system_paths
                                          ? db.text(SELECT_OPTIONS_SYSPATHS_SELECTED)
                                          : install_folder_text(db);
    // The location button and the "..." button share INSTALL_ID_LOCATION, so handle_button
    // receives the same id from either, and both react on press and on release.
    location_button = static_cast<WM_BUTTON*>(grid->add_button_cell(
        1, location_row, location_text.c_str(), &db.text_win_style, handle_button, id_pointer(INSTALL_ID_LOCATION),
        reinterpret_cast<PTR_INT_CAST>(this), BUTTON_ON_PRESS | BUTTON_ON_RELEASE));
    folder_button = static_cast<WM_BUTTON*>(grid->add_button_cell(
        2, location_row, "...", &contents_style_set, handle_button, id_pointer(INSTALL_ID_LOCATION),
        reinterpret_cast<PTR_INT_CAST>(this), BUTTON_ON_PRESS | BUTTON_ON_RELEASE));
    set_button_keys(location_button);
    set_button_keys(folder_button);
    lend_focus_look(location_button);
    // With system paths in use, both location buttons are disabled; the null checks cover
    // add_button_cell returning no button.
    if (offer_system) {
        if (location_button != nullptr)
            set_button_enabled(location_button, db.use_system_paths == 0);
        if (folder_button != nullptr)
            set_button_enabled(folder_button, db.use_system_paths == 0);
    }
    // next_row skips the spacer: without the system box, location 2, spacer 3, next section at 4.
    add_spacer(grid, location_row + 1, s, r);
    INT_S32 next_row = location_row + 2;

    // The patch notice spans the whole width through one_column and gets its own spacer, moving
    // the shortcut section down two rows.
    if (db.PATCH.do_check) {
        one_column(grid);
        grid->add_text_cell(0, next_row, db.text(PATCH_MSG), text_style);
        add_spacer(grid, next_row + 1, s, r);
        next_row += 2;
    }

    const bool offer_desktop = db.system_info.desktop_icons && installation.has_desktop_shortcut;
    const bool offer_menu = db.system_info.desktop_menu && installation.has_menu_shortcut;
    // The shortcut section appears when either kind is offered; both its boxes pass 0 as value,
    // where the system-paths box passes this.
    if (offer_desktop || offer_menu) {
        one_column(grid);
        grid->add_text_cell(0, next_row, db.text(SELECT_OPTIONS_SHORTCUT_QUESTION), text_style);
        const INT_S16 shortcut_widths[3] = {2, 11, 1};
        grid->set_column_widths(3, shortcut_widths);
        add_spacer(grid, next_row + 1, s, r);
        // The desktop box takes the first row and row++ puts the menu box below it; without a
        // desktop box the menu box takes that first row.
        INT_S32 row = next_row + 2;
        if (offer_desktop)
            add_check_box(grid, row++, SELECT_OPTIONS_DESKTOP_SHORTCUT, INSTALL_ID_DESKTOP_SHORTCUT, 0,
                          db.desktop_shortcut);
        if (offer_menu)
            add_check_box(grid, row, SELECT_OPTIONS_MENU_SHORTCUT, INSTALL_ID_MENU_SHORTCUT, 0, db.menu_shortcut);
    }

    // Once every row is in: the cells have their final widths.
    show_location_text(location_button, location_text.c_str());
}
