// The installer dialog: the footer every page shares and the pages' own
// widgets (page 7 is in options_page.cpp, the handler in page_buttons.cpp).
#include "install_dialog.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/folder.h"
#include "core/package.h"
#include "database.h"
#include "graphics/text.h"
#include "install_page.h"
#include "options_page.h"
#include "platform/linux/file_system.h"
#include "platform/linux/window.h"
#include "unpack.h"
#include "wm/caption.h"
#include "wm/check_box.h"
#include "wm/grid.h"
#include "wm/progress_bar.h"
#include "wm/style_set.h"
#include "wm/text_fit.h"
#include "wm/text_window.h"

// build_list_page sets list_grid. The destructor of the dialog whose client holds that grid clears
// it, together with location_button and folder_button.
WM_GRID* list_grid = nullptr;
WM_BUTTON* location_button = nullptr;
WM_BUTTON* folder_button = nullptr;

namespace {

// Opens and closes without fades or slides.
const DIALOG_EFFECTS page_dialog_effects = {0, 0, 0, 255};

// 0xFFFF in a style's spacing field counts as no spacing; any other value is used as it stands.
INT_S32 spacing(INT_U16 value)
{
    return value == 0xFFFF ? 0 : value;
}

// Carries a button id in the pointer-sized user field, so ids are compared as pointers, as the
// constructor does for Quit.
void* id_pointer(INT_S32 id)
{
    return reinterpret_cast<void*>((PTR_INT_CAST)id);
}

// The rows a document can wrap into, as the packing tool counts them for the
// readme: a row for every 32 bytes of a line (no dialog is narrower), at most
// the text window's limit. The licence carries no count of its own, and a
// window too small for it would keep only its end.
INT_S32 document_rows(const FOLDER& folder, const char* name)
{
    char path[FILE_PATH_SIZE];
    // A path that cannot be built or opened gives 0, and the caller then keeps its own capacity.
    if (!join_folder_path(&folder, name, path))
        return 0;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return 0;
    INT_S64 rows = 0;
    INT_S64 line_bytes = 0;
    bool open_line = false;
    // A 70-byte line followed by a line feed adds 1 + 70 / 32 = 3 rows, and an empty line adds 1.
    // Reading stops once 32767 rows are counted.
    for (int c = fgetc(file); c != EOF && rows < 32767; c = fgetc(file)) {
        if (c == '\n') {
            rows += 1 + line_bytes / 32;
            line_bytes = 0;
            open_line = false;
        } else {
            line_bytes++;
            open_line = true;
        }
    }
    // A last line with no line feed still counts.
    if (open_line)
        rows += 1 + line_bytes / 32;
    fclose(file);
    // A single long line can push rows past 32767 before the loop checks, so the result is clamped
    // to the 16-bit range.
    return (INT_S32)(rows > 32767 ? 32767 : rows);
}

} // namespace

const IMAGE& skin_icon(const char* name)
{
    // An unknown name yields this default-constructed static image, so callers always get a
    // reference.
    static const IMAGE none;
    for (INT_S32 i = 0; i < DB_ICON_COUNT; i++)
        if (strcmp(database_icon_names[i], name) == 0)
            return installer_database.icons[i];
    return none;
}

void fit_button_to_text(WM_BUTTON* button)
{
    if (button == nullptr)
        return;
    // The width is the text's width in the dialog contents style plus its left and right border
    // gaps. A font id of 255, or a size of 0xFFFF, falls back to the drawing target's font. A
    // missing or empty text leaves just the two gaps.
    const WM_STYLE_SET* style = &default_dialog_contents_style;
    INT_S32 text_size = 0;
    if (button->text != nullptr && button->text[0] != '\0') {
        IMAGE* target = drawing_target;
        const INT_U8 font = style->font_id == 255 && target != nullptr ? target->font : style->font_id;
        const INT_U16 char_width =
            style->font_x_sz == 0xFFFF && target != nullptr ? target->char_width : style->font_x_sz;
        const INT_U16 char_height =
            style->font_y_sz == 0xFFFF && target != nullptr ? target->char_height : style->font_y_sz;
        text_size = text_width(target, font, char_width, char_height, button->text, (INT_U32)-1, 0);
    }
    const INT_S32 w = text_size + style_gap(*style, style->border_left_gap) +
                      style_gap(*style, style->border_right_gap);
    // Only the width changes; the height is kept, and the width is clamped to the 16-bit size
    // field.
    button->set_size((INT_S16)(w > 32767 ? 32767 : w), button->height, true);
}

void set_button_enabled(WM_BUTTON* button, bool on)
{
    // Nothing happens when the button is already in the asked state, so there is no redraw.
    // Disabling also clears down and armed before a visible button is redrawn.
    if (button == nullptr || (button->enabled != 0) == on)
        return;
    button->enabled = on ? 1 : 0;
    if (!on) {
        button->down = 0;
        button->armed = 0;
    }
    if (button->visible)
        button->show(false);
}

void set_button_keys(WM_BUTTON* button, INT_U32 hot_key)
{
    if (button == nullptr)
        return;
    // Making the button focusable puts it on the Tab path; the hot key is set as given.
    button->focusable = 1;
    button->set_hot_key(hot_key);
}

void give_answers_keys(WM_BUTTON* const* answers, INT_S32 count, WM_BUTTON* first, WM_BUTTON* escape_answer)
{
    // Null entries are skipped. Only escape_answer gets Escape, and every other answer gets 0.
    // Each answer then borrows the focus look.
    for (INT_S32 i = 0; i < count; i++) {
        if (answers[i] == nullptr)
            continue;
        set_button_keys(answers[i], answers[i] == escape_answer ? (INT_U32)INSTALL_KEY_ESCAPE : 0u);
        lend_focus_look(answers[i]);
    }
    // Focus moves to first only when it can take it; otherwise the toolkit keeps its focus.
    if (first != nullptr && first->can_focus())
        first->set_focus();
}

void set_button_icon(WM_BUTTON* button, const IMAGE& icon)
{
    // An icon with no width or height is ignored, and the button's current icon stays.
    if (button == nullptr || icon.width <= 0 || icon.height <= 0)
        return;
    // The button gets its own image of the icon's size and copies the pixels into it, rather than
    // pointing at the database icon.
    button->icon.create(icon.width, icon.height);
    button->icon.copy_from(&icon, 0, 0, 0, 0, icon.width, icon.height, 1);
    if (button->visible)
        button->show(false);
}

void set_grid_row_height(WM_GRID* grid, INT_S32 height)
{
    // rows_per_page is set to 0 here, whatever it held before.
    grid->rows_per_page = 0;
    if (height == 0)
        height = style_row_height(&grid->grid_style, nullptr);
    // A height of 0 takes the style's row height. The style's y spacing is subtracted and the
    // result kept within 1..32767: height 20 with y_spacing 4 stores 16. build_list_page passes
    // the widget's height plus that spacing, so the widget's own height is what gets stored.
    INT_S32 stored = height - spacing(grid->grid_style.y_spacing);
    if (stored < 1)
        stored = 1;
    grid->row_height = (INT_S16)(stored > 32767 ? 32767 : stored);
}

namespace {

bool shown_colour(ARGB_COLOUR colour)
{
    // A colour counts as shown only when its top byte, the alpha, is non-zero.
    return (colour >> 24) != 0;
}

// The label of a check box is selected while the check box (or its box)
// has the focus.
bool check_box_has_focus(WM_BUTTON*, void* check_box)
{
    const WM_CHECK_BOX* owner = static_cast<const WM_CHECK_BOX*>(check_box);
    // Both the check box and its inner box are compared by address with focus_object.
    return focus_object != nullptr && (focus_object == owner || focus_object == owner->box);
}

} // namespace

void lend_focus_look(WM_BUTTON* button)
{
    // A button keeps its look when it has either hover colour with a visible alpha, or an image
    // face. Only the rest borrow both hover colours from the dialog contents style.
    if (button == nullptr || shown_colour(button->mouse_over_colour) ||
        shown_colour(button->mouse_over_text_colour) || button->has_image_face())
        return;
    button->mouse_over_colour = default_dialog_contents_style.mouse_over_colour;
    button->mouse_over_text_colour = default_dialog_contents_style.mouse_over_text_colour;
}

void show_focus_on_label(WM_CHECK_BOX* check_box, const WM_STYLE_SET& style)
{
    if (check_box == nullptr || check_box->box == nullptr || check_box->label == nullptr)
        return;
    // The given style supplies the colours if either of its hover colours is visible; otherwise
    // the dialog contents style does.
    const bool own = shown_colour(style.mouse_over_colour) || shown_colour(style.mouse_over_text_colour);
    const WM_STYLE_SET& look = own ? style : default_dialog_contents_style;
    WM_BUTTON* label = check_box->label;
    label->active_colour = look.mouse_over_colour;
    label->active_text_colour = look.mouse_over_text_colour;
    // The label asks check_box_has_focus, with the check box as argument, whether to draw itself
    // in its active colours.
    label->selected_query = check_box_has_focus;
    label->selected_query_arg = check_box;
}

void show_location_text(WM_BUTTON* button, const char* text)
{
    if (button == nullptr || text == nullptr)
        return;
    // The label keeps the end of the path. The hint holds the whole text only when the label was
    // shortened, and is cleared otherwise.
    const bool shortened = fit_button_label(button, text, TEXT_FIT_KEEP_END);
    button->set_hint(shortened ? text : nullptr);
    WM_SCRIPT* hint = button->hint;
    if (hint != nullptr) {
        // A path wider than the window goes into lines, broken after its
        // folders' slashes, so that the whole of it shows.
        const INT_S32 room = (INT_S32)get_screen_width(0) - 16 - hint->left_gap - hint->right_gap;
        INT_S32 lines = 1, widest = 0;
        const std::string broken = text_in_lines(text, (INT_U8)hint->font_slot, hint->char_width, hint->char_height,
                                                 room, &lines, &widest);
        if (lines > 1) {
            hint->set_text(broken.c_str(), false);
            hint->box_flags |= sbf_wrap_text | sbf_left_justify_text;
            const INT_S32 w = widest + 2 + hint->left_gap + hint->right_gap;
            // Three lines with char_height 10 in a hint 14 high give 30 + 14 - 10 = 34. The
            // one-line hint's extra height is kept, and the width is the widest line plus 2 and
            // the gaps.
            const INT_S32 h = lines * (INT_S32)hint->char_height + hint->height - hint->char_height;
            hint->set_size((INT_S16)(w > 32767 ? 32767 : w), (INT_S16)(h > 32767 ? 32767 : h), false);
        }
    }
    if (button->visible)
        button->show(false);
}

INSTALL_DIALOG::INSTALL_DIALOG(INT_S16 px, INT_S16 py)
    : WM_DIALOG(px, py, installer_database.DIALOG.width, installer_database.DIALOG.height, "",
                &default_dialog_frame_style, &default_dialog_title_style, &default_dialog_contents_style,
                &page_dialog_effects),
      quit_button(nullptr), previous_button(nullptr), next_button(nullptr), progress_bar(nullptr),
      file_caption(nullptr), document_window(nullptr)
{
    DATABASE& db = installer_database;
    const WM_STYLE_SET& f = frame_style_set;
    // The client area is the dialog size less the frame's border and cell gaps; the top is taken
    // from top_inset() rather than from the style.
    const INT_S16 client_width =
        (INT_S16)(width - f.border_left_gap - f.border_right_gap - f.cell_left_gap - f.cell_right_gap);
    const INT_S16 client_height = (INT_S16)(height - top_inset() - f.border_bottom_gap - f.cell_bottom_gap);

    invalidate();
    visible = 1;
    dirty = 1;
    draggable = db.DIALOG.can_drag;

    const WM_STYLE_SET* buttons = &contents_style_set;
    // The footer buttons carry INSTALL_ID_QUIT or INSTALL_ID_GO_TO_PAGE in user_pointer. They
    // report both press and release to handle_button.
    quit_button = new WM_BUTTON(0, 0, -1, -1, buttons, db.text(QUIT), db.text(QUIT_HINT), handle_button,
                                id_pointer(INSTALL_ID_QUIT), 0, BUTTON_ON_PRESS | BUTTON_ON_RELEASE);
    quit_button->move_to(0, (INT_S16)(client_height - quit_button->height));
    set_button_icon(quit_button, skin_icon("quit_icon"));
    add_child(quit_button, true);

    next_button = new WM_BUTTON(0, 0, -1, -1, buttons, db.text(FORWARD), db.text(FORWARD_HINT), handle_button,
                                id_pointer(INSTALL_ID_GO_TO_PAGE), 0, BUTTON_ON_PRESS | BUTTON_ON_RELEASE);
    set_button_icon(next_button, skin_icon("forw_icon"));
    add_child(next_button, true);

    previous_button = new WM_BUTTON(0, 0, -1, -1, buttons, db.text(PREVIOUS), db.text(PREVIOUS_HINT),
                                    handle_button, id_pointer(INSTALL_ID_GO_TO_PAGE), 0,
                                    BUTTON_ON_PRESS | BUTTON_ON_RELEASE);
    set_button_icon(previous_button, skin_icon("prev_icon"));
    add_child(previous_button, true);

    // Page widgets get the client height above the footer row and the configured button gap.
    const INT_S16 content_height = (INT_S16)(client_height - next_button->height - db.DIALOG.button_gap);

    const char* title_text = nullptr;
    // Each page picks its title and which footer buttons are enabled. It stores the page that Back
    // and Next lead to in user_value, then builds its own widgets.
    switch (db.page) {
    case 0:
        title_text = db.text(PACK_DATA_TITLE);
        set_button_enabled(previous_button, false);
        set_button_enabled(next_button, false);
        next_button->user_value = (PTR_INT_CAST)db.next_page();
        build_progress_page(client_width, content_height);
        break;
    case 1:
        title_text = db.text(PACK_LOG_TITLE);
        set_button_enabled(previous_button, false);
        relabel(next_button, FINISH, FINISH_HINT, "finish_icon");
        next_button->user_value = (PTR_INT_CAST)db.next_page();
        relabel(quit_button, ABOUT, ABOUT_HINT, "about_icon");
        // On the log and readme pages Quit becomes About. Changing user_pointer also keeps Escape
        // off it further down.
        quit_button->user_pointer = id_pointer(INSTALL_ID_ABOUT);
        build_document_page(client_width, content_height);
        break;
    case 3:
        title_text = db.text(SELECT_LANGUAGE);
        set_button_enabled(previous_button, false);
        set_button_enabled(next_button, false);
        build_list_page(client_width, content_height);
        break;
    case 4:
        title_text = db.text(LICENCE_TITLE);
        // Disagree leads to page 10, for which this constructor builds only the footer.
        previous_button->user_value = 10;
        relabel(previous_button, DISAGREE, DISAGREE_HINT, "disagree_icon");
        next_button->user_value = (PTR_INT_CAST)db.next_page();
        relabel(next_button, AGREE, AGREE_HINT, "agree_icon");
        build_document_page(client_width, content_height);
        break;
    case 5:
        title_text = db.text(RELEASE_NOTES_TITLE);
        set_button_enabled(previous_button, false);
        next_button->user_value = (PTR_INT_CAST)db.next_page();
        build_document_page(client_width, content_height);
        break;
    case 6: {
        title_text = db.text(INSTALL_TYPE_TITLE);
        const INT_U32 previous = db.previous_page();
        previous_button->user_value = (PTR_INT_CAST)previous;
        // Back is enabled only when the page before is the release notes page, 5.
        set_button_enabled(previous_button, previous == 5);
        next_button->user_value = (PTR_INT_CAST)db.next_page();
        build_list_page(client_width, content_height);
        break;
    }
    case 7:
        title_text = db.text(SELECT_OPTIONS_TITLE);
        build_options_page(client_width, content_height);
        break;
    case 8: {
        title_text = db.text(INSTALLING_TITLE);
        set_button_enabled(previous_button, false);
        set_button_enabled(next_button, false);
        const INT_U32 next = db.next_page();
        // Next reads Finish only when the page after installing is 10.
        if (next == 10)
            relabel(next_button, FINISH, FINISH_HINT, "finish_icon");
        next_button->user_value = (PTR_INT_CAST)next;
        build_progress_page(client_width, content_height);
        break;
    }
    case 9:
        title_text = db.text(README_TITLE);
        set_button_enabled(previous_button, false);
        next_button->user_value = (PTR_INT_CAST)db.next_page();
        relabel(next_button, FINISH, FINISH_HINT, "finish_icon");
        relabel(quit_button, ABOUT, ABOUT_HINT, "about_icon");
        quit_button->user_pointer = id_pointer(INSTALL_ID_ABOUT);
        build_document_page(client_width, content_height);
        break;
    default:   // 2, 10 and every other number: the footer alone
        break;
    }
    // The title is set only when the dialog has a title widget.
    if (title_text != nullptr && title != nullptr)
        set_title(title_text);
    // The footer answers the keyboard: Tab goes from Quit to Next, Back and
    // the page's own controls; Escape asks to quit wherever the focus is.
    set_button_keys(quit_button, quit_button->user_pointer == id_pointer(INSTALL_ID_QUIT) ? (INT_U32)INSTALL_KEY_ESCAPE : 0u);
    set_button_keys(next_button);
    set_button_keys(previous_button);

    // Next sits at the client's right edge, and Back sits to its left with button_gap between
    // them. This placing must follow the relabel calls, which refit the buttons to new widths.
    const INT_S16 footer_y = (INT_S16)(client->y + client_height - quit_button->height);
    next_button->move_to((INT_S16)(client->x + client_width - next_button->width), footer_y);
    previous_button->move_to(
        (INT_S16)(client->x + client_width - db.DIALOG.button_gap - previous_button->width - next_button->width),
        footer_y);
    // Focus is placed after every page widget exists, since the language page focuses one of its
    // rows.
    focus_way_forward();
    // The desktop question comes after the focus is placed: it gives the
    // focus back to the way forward when it is answered.
    if (db.page == 7)
        check_desktop_size(db);
}

void INSTALL_DIALOG::focus_way_forward()
{
    // Return acts on the focused control: a page starts on its way forward
    // (Next, Agree, Install, Finish; on the language page the current
    // language), never on Quit, whose question Return would open. A page
    // without an enabled way forward leaves the focus to the toolkit.
    DATABASE& db = installer_database;
    WM_BUTTON* start = nullptr;
    if (db.page == 3 && list_grid != nullptr) {
        // The row is column 0 at the current language's index. A missing cell, or one that is not
        // a button, leaves no start.
        WM_SCREEN_OBJECT* row = list_grid->get_cell(0, db.current_language);
        if (row != nullptr && (row->type_flags & WM_TYPE_BUTTON))
            start = static_cast<WM_BUTTON*>(row);
    } else if (next_button != nullptr && next_button->enabled) {
        start = next_button;
    }
    if (start != nullptr && start->can_focus())
        start->set_focus();
}

bool INSTALL_DIALOG::scroll_document(INT_U32 keysym)
{
    // The X11 keysyms for Home, Up, Down, Prior (Page Up), Next (Page Down) and End.
    enum : INT_U32 { HOME = 65360, UP = 65362, DOWN = 65364, PRIOR = 65365, NEXT = 65366, END = 65367 };
    if (keysym != HOME && keysym != UP && keysym != DOWN && keysym != PRIOR && keysym != NEXT && keysym != END)
        return false;
    WM_TEXT_WIN* window = document_window;
    if (window == nullptr || window->scroll_bar == nullptr)
        return true;   // the whole text shows
    // The position counts rows up from the end: its maximum shows the start.
    PARAMETER& position = window->scroll_position;
    const INT_S64 lo = position.get_minimum(), hi = position.get_maximum();
    const INT_S64 now = position.get_int(&position.value);
    // A screen less one row, so that a row of the last screen stays in view.
    const INT_S64 page = window->last_visible_row > 0 ? window->last_visible_row : 1;
    INT_S64 target = now;
    switch (keysym) {
    // Because the position counts from the end, Up adds a row and Home takes the maximum. With lo
    // 0, hi 40, now 40 and a page of 12, Page Down gives 28 and End gives 0.
    case HOME: target = hi; break;
    case END: target = lo; break;
    case UP: target = now + 1; break;
    case DOWN: target = now - 1; break;
    case PRIOR: target = now + page; break;
    default: target = now - page; break;
    }
    target = target > hi ? hi : (target < lo ? lo : target);
    // The position is set only when it changes, after clamping to the parameter's range.
    if (target != now)
        position.set_int(&position.value, (INT_S32)target);
    return true;
}

INSTALL_DIALOG::~INSTALL_DIALOG()
{
    // The page-scoped references die with their page: a late call through
    // them must find nothing rather than a deleted widget.
    if (current_dialog == this)
        current_dialog = nullptr;
    // The globals are cleared only when list_grid is among this dialog's client's children, so a
    // dialog without a list leaves them as they are.
    if (list_grid != nullptr && client != nullptr && client->in_children(list_grid)) {
        list_grid = nullptr;
        location_button = nullptr;
        folder_button = nullptr;
    }
}

void INSTALL_DIALOG::relabel(WM_BUTTON* button, INT_S32 text_id, INT_S32 hint_id, const char* icon_name)
{
    // The width is refitted to the new text; the height stays. The hint and icon are replaced
    // after that.
    button->set_text(installer_database.text((LANGUAGE_TEXT_ID)text_id), false);
    fit_button_to_text(button);
    button->set_hint(installer_database.text((LANGUAGE_TEXT_ID)hint_id));
    set_button_icon(button, skin_icon(icon_name));
}

void INSTALL_DIALOG::build_progress_page(INT_S16 client_width, INT_S16 content_height)
{
    DATABASE& db = installer_database;
    const WM_STYLE_SET* style = &db.progress_bar_style;
    const IMAGE* target = drawing_target;
    // The font height comes from the style, or from the drawing target when the style's height is
    // 0xFFFF; with no target it is 0.
    const INT_S32 font_height =
        style->font_y_sz == 0xFFFF ? (target != nullptr ? target->char_height : 0) : style->font_y_sz;
    // The bar is as tall as its border gaps, its y spacing and one line of text.
    const INT_S32 bar_height = style_gap(*style, style->border_top_gap) +
                               style_gap(*style, style->border_bottom_gap) + spacing(style->y_spacing) +
                               font_height;
    const INT_S16 middle = (INT_S16)(content_height / 2);
    // The bar spans the client width and starts at the vertical middle of the content area.
    progress_bar = new WM_PROGRESS_BAR(0, (INT_U16)middle, (INT_U16)client_width, (INT_U16)bar_height, "", 100,
                                       style);
    progress_bar->x_scroll_speed = (INT_S16)db.progress_bar_animation_x_rate;
    progress_bar->y_scroll_speed = (INT_S16)db.progress_bar_animation_y_rate;
    progress_bar->scroll_interval = (INT_S16)db.progress_bar_animation_update_rate;
    add_child(progress_bar, true);

    file_caption = new WM_SCRIPT(0, 0, (INT_S16)(client_width - 1), -1, &db.progress_bar_script_style, "");
    // The caption's height is known only once it is created with -1, so it is moved afterwards to
    // sit directly above the bar.
    file_caption->move_to(0, (INT_S16)(middle - file_caption->height));
    add_child(file_caption, true);
}

void INSTALL_DIALOG::build_document_page(INT_S16 client_width, INT_S16 content_height)
{
    DATABASE& db = installer_database;
    const LANGUAGE_RECORD& language = db.current_language_record();
    char name[256];
    INT_S32 capacity = 250;
    FOLDER folder;
    bool extracted = false;
    switch (db.page) {
    case 1: {
        // The log gets two rows per file, with files capped at 16383 so the count fits 16 bits,
        // and at least 250 rows. For example, 500 files give 1000.
        const INT_U32 files = db.total_files < 16383 ? db.total_files : 16383;
        capacity = (INT_S32)(2 * files);
        if (capacity < 250)
            capacity = 250;
        // The log is read from the data folder as "installer.pkg.errlog"; it is never extracted.
        snprintf(name, sizeof name, "%s.errlog", "installer.pkg");
        folder = db.data_folder;
        break;
    }
    case 4:
        snprintf(name, sizeof name, "licence-%d", (int)db.current_language);
        break;
    case 5:
        // The release notes and readme take their row counts from the current language's record.
        // The licence starts at 250 and grows to its counted rows.
        capacity = language.RELEASE_NOTES.lines;
        snprintf(name, sizeof name, "release_notes-%d", (int)db.current_language);
        break;
    default:
        capacity = language.README.lines;
        snprintf(name, sizeof name, "readme-%d", (int)db.current_language);
        break;
    }
    // A document goes into a private folder of this run for the moment it is
    // read: under a fixed name in the shared "$TEMP" another installer of the
    // same name could replace or delete it, and a kill must not leave it there.
    FOLDER scratch;
    // Only page 1 skips the scratch folder. Without a package or a scratch folder nothing is
    // extracted, and the window stays empty.
    const bool scratch_entered = db.page != 1 && db.package != nullptr && enter_scratch_folder(db, &scratch);
    if (scratch_entered) {
        folder = scratch;
        extracted = package_extract_with_progress(db.package, folder, name, nullptr, nullptr, 0);
        if (extracted && db.page == 4) {
            const INT_S32 rows = document_rows(folder, name);
            if (rows > capacity)
                capacity = rows;
        }
    }

    // The capacity is clamped to 32767 for the window's 16-bit row count.
    WM_TEXT_WIN* window = new WM_TEXT_WIN(0, 0, (INT_S16)(client_width - 1), content_height, &db.text_win_style,
                                          &db.scrollbar_style, (INT_S16)(capacity > 32767 ? 32767 : capacity), 0,
                                          nullptr, nullptr, 0);
    add_child(window, true);
    document_window = window;
    window->keep_top = 1;
    if (db.page == 1 || extracted) {
        const ARGB_COLOUR colour = db.text_win_style.fg_colour;
        // Only the log, or a document that was extracted, is loaded.
        window->load_file(&folder, name, &colour);
    }
    // The extracted copy is deleted after loading and before the scratch folder is left.
    if (extracted)
        delete_file(&folder, name);
    if (scratch_entered)
        leave_scratch_folder(db, scratch);
}

void INSTALL_DIALOG::build_list_page(INT_S16 client_width, INT_S16 content_height)
{
    DATABASE& db = installer_database;
    const bool languages = db.page == 3;
    // The language page lists every language, and page 6 lists every installation type.
    const INT_S32 count = languages ? db.language_sz : db.install_sz;
    const WM_STYLE_SET* cell_style = &db.options_style;

    WM_GRID* grid = new WM_GRID();
    grid->init(0, 0, (INT_U16)(client_width - 1), (INT_U16)content_height, 1, nullptr, cell_style,
               &db.options_grid_style);
    // rows_per_page gets the full count here, and set_grid_row_height sets it to 0 in each pass of
    // the loop below.
    grid->rows_per_page = (INT_S16)count;
    const INT_S16 grid_width = grid->width;
    grid->width = (INT_S16)(grid_width - 1);
    grid->set_size(grid_width, grid->height, false);
    grid->keyboard_navigation = 1;   // the arrows go from row to row
    list_grid = grid;

    const INT_S32 y_spacing = spacing(cell_style->y_spacing);
    const LANGUAGE_RECORD& language = db.current_language_record();
    // A row as wide as the content area at most: a longer title ends with
    // "…" (its whole text the hint) rather than running past the list.
    const INT_S32 room = client_width - style_border_gaps_x(cell_style) - style_cell_gaps_x(cell_style);
    // widest and total gather the rows' widths and heights so the grid can be sized to its
    // contents after the loop.
    INT_S32 widest = 0;
    INT_S32 total = 0;
    for (INT_S32 i = 0; i < count; i++) {
        WM_SCREEN_OBJECT* widget;
        if (languages) {
            // The target for the language current while the page is built.
            WM_BUTTON* button = new WM_BUTTON(0, 0, -1, -1, &contents_style_set,
                                              db.languages != nullptr ? db.languages[i].texts[LANGUAGE_TITLE] : "", nullptr, handle_button,
                                              reinterpret_cast<void*>((PTR_INT_CAST)INSTALL_ID_LANGUAGE),
                                              (PTR_INT_CAST)db.next_page(), BUTTON_ON_RELEASE);
            // Each language button holds INSTALL_ID_LANGUAGE in its user pointer, the next page as
            // its user value and the language's index as its user word.
            button->set_user_word((PTR_INT_CAST)i);
            set_button_keys(button);
            widget = button;
        } else {
            const char* label = language.installation_titles != nullptr ? language.installation_titles[i] : "";
            WM_CHECK_BOX* box = new WM_CHECK_BOX(0, 0, &db.check_box_style, label, handle_button,
                                                 reinterpret_cast<void*>((PTR_INT_CAST)INSTALL_ID_INSTALLATION),
                                                 (PTR_INT_CAST)i);
            // Only the current installation starts checked; each box carries its index as its
            // value.
            box->set_checked(i == db.current_installation ? 1 : 0);
            show_focus_on_label(box, db.check_box_style);
            widget = box;
        }
        // A row needs its widget's width, and a check box's label the gaps
        // round its text as well (the check box counts its text alone).
        INT_S32 needed = widget->width;
        if (!languages && static_cast<WM_CHECK_BOX*>(widget)->label != nullptr)
            needed += static_cast<WM_CHECK_BOX*>(widget)->label->left_gap +
                      static_cast<WM_CHECK_BOX*>(widget)->label->right_gap;
        // A row never asks for more than the content width less the cell style's gaps.
        if (needed > room)
            needed = room;
        set_grid_row_height(grid, widget->height + y_spacing);
        if (needed > widest)
            widest = needed;
        total += widget->height + y_spacing;
        // A widget the grid refuses is deleted here, since nothing else holds it.
        if (grid->set_cell(0, i, widget) == nullptr)
            delete widget;   // past the grid's row limit
    }
    // The grid is as wide as its widest row plus the style's gaps, and as tall as all rows with
    // their spacing plus the vertical border gaps.
    const INT_S32 w = style_border_gaps_x(cell_style) + widest + style_cell_gaps_x(cell_style);
    const INT_S32 h = total + style_border_gaps_y(cell_style);
    grid->set_size((INT_S16)(w > 32767 ? 32767 : w), (INT_S16)(h > 32767 ? 32767 : h), false);
    // The grid is centred; the + 1 rounds the top edge down, so content 201 high with a grid of
    // 100 gives 51.
    grid->move_to((INT_S16)((client_width - grid->width) / 2), (INT_S16)((content_height + 1 - grid->height) / 2));
    add_child(grid, true);
    // Once the rows have their places, each label ends at its cell's edge
    // (inside the list's frame): a title too long for it ends with "…",
    // the whole of it the row's hint.
    for (INT_S32 i = 0; !languages && i < count && i < grid->row_count; i++) {
        WM_SCREEN_OBJECT* cell = grid->get_cell(0, i);
        const char* label = language.installation_titles != nullptr ? language.installation_titles[i] : "";
        if (cell == nullptr || !(cell->type_flags & WM_TYPE_CHECK_BOX) ||
            static_cast<WM_CHECK_BOX*>(cell)->label == nullptr)
            continue;
        WM_BUTTON* text = static_cast<WM_CHECK_BOX*>(cell)->label;
        INT_S16 x1, y1, x2, y2;
        grid->rows[i]->get_cell_rect(0, grid->scroll_bar != nullptr, &x1, &y1, &x2, &y2);
        // The label reaches from its own x to the cell's right edge, which get_cell_rect gives
        // relative to the grid and which moves when a scroll bar is present.
        const INT_S32 label_width = grid->x + x2 + 1 - text->x;
        if (label_width > 0)
            text->set_size((INT_S16)(label_width > 32767 ? 32767 : label_width), text->height, false);
        // A label that is cut keeps its start and gets the full title as its hint.
        if (fit_button_label(text, label, TEXT_FIT_KEEP_START))
            text->set_hint(label);
    }
}
