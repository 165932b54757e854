/*
 * A file chooser dialog that lists a folder's subfolders and files, or the machine's drives at the
 * "My Computer" level, in a grid below a location menu of the folder's ancestors, with a name box
 * and OK, Cancel and New Folder buttons. build makes the children once, open() sets the mode and
 * marks rebuild, and the next process() call refills the menu and the grid through rebuild_lists.
 * Every button, row cell and menu item reports to the static on_button, which finds the selector
 * through its dialog value (or the new-folder question's click_arg1), then changes folder and asks
 * for another rebuild, or updates the selection and OK. row_names keeps each row's unshortened
 * name, because cells may show shortened text; get_result reads folder and name back.
 */
#include "wm/file_select.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <vector>

#include "core/folder_alias.h"
#include "core/system_text.h"
#include "graphics/image_file.h"
#include "graphics/text.h"
#include "platform/linux/file_system.h"
#include "platform/linux/window.h"
#include "wm/caption.h"
#include "wm/click_sound.h"
#include "wm/floating_menu.h"
#include "wm/grid.h"
#include "wm/image_widget.h"
#include "wm/menu.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"
#include "wm/text_edit.h"
#include "wm/text_edit_dialog.h"
#include "wm/text_fit.h"

// One icon per name in file_select_icon_names, at the same index; an entry whose width is 0 is not
// loaded, which the rest of the code treats as "no icon" and load_file_select_icons fills in.
IMAGE file_select_icons[FILE_SELECT_ICON_COUNT];
const char* const file_select_icon_names[FILE_SELECT_ICON_COUNT] = {
    "disk",      "disk-cdrom", "disk-floppy", "disk-network", "disk-linux",   "disk-unix", "disk-mac",
    "disk-os2",  "disk-dos",   "disk-windows", "folder",      "file",         "parent_folder"};

namespace
{

struct MODE_TEXTS
{
    const char* title;
    const char* hint;
};
// Indexed by mode - 1: mode 1 asks for an existing file, 2 for a new or existing file, 3 for a
// folder, as open() and the result code treat them.
const MODE_TEXTS MODE_TABLE[3] = {
    {"Select a File", "Select an existing file."},
    {"Select a New File", "Select a new or existing file."},
    {"Select a Folder", "Select an existing folder."},
};

// Given as the second colour of every text and button cell the top row and the list make.
const ARGB_COLOUR NO_COLOUR = 0;

// An icon that failed to load counts as height 0, so it never raises the list's row height.
INT_S32 icon_height(INT_U8 index)
{
    return file_select_icons[index].width > 0 ? file_select_icons[index].height : 0;
}

// Only image cells carry keep_aspect; a cell that failed to be made (nullptr) or of another type
// is left alone.
void keep_aspect_of(WM_SCREEN_OBJECT* cell)
{
    if (cell != nullptr && (cell->type_flags & WM_TYPE_IMAGE))
        static_cast<WM_IMAGE*>(cell)->image.keep_aspect = 1;
}

// A byte-wise, case-sensitive suffix test; an empty tail always matches. For "a.txt" and ".txt": n
// 5, m 4, bytes 1 to 4 are compared.
bool ends_with(const char* text, const char* tail)
{
    const size_t n = strlen(text), m = strlen(tail);
    return n >= m && memcmp(text + n - m, tail, m) == 0;
}

}   // namespace

bool WM_FILE_SELECT::makes_new_folder(const char* name, const FOLDER* in_folder)
{
    // strspn skips leading spaces, so a name of spaces only lands on its terminating zero and
    // counts as blank, as do null, "." and "..".
    if (name == nullptr || name[strspn(name, " ")] == 0 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return false;
    // The length the system judges: the name's bytes in UTF-8, as mkdir
    // sees them, against the longest name the folder's file system takes.
    std::string system_name;
    if (!system_name_from_text(name, &system_name))
        return false;
    // pathconf answers -1 when it cannot tell, and there is no folder to ask without in_folder;
    // any answer of 0 or less falls back to FILE_NAME_BYTES_MOST. A 300-byte name against a limit
    // of 255 gives false.
    const long most = in_folder != nullptr ? pathconf(in_folder->path, _PC_NAME_MAX) : -1;
    return system_name.size() <= (most > 0 ? (size_t)most : (size_t)FILE_NAME_BYTES_MOST);
}

// If $ICONDATA cannot be set, nothing loads and every icon stays at width 0. Calling again is
// harmless: loaded icons are skipped, only missing ones are tried.
void load_file_select_icons()
{
    FOLDER icons;
    if (!icons.set("$ICONDATA"))
        return;
    for (INT_U8 i = 0; i < FILE_SELECT_ICON_COUNT; i++)
        if (file_select_icons[i].width == 0)
            (void)load_image(&file_select_icons[i], icons, file_select_icon_names[i], -1, -1);
}

// The size column's text; add_file_row copies it into its own buffer before it makes the date
// text.
const char* file_size_text(INT_U64 size)
{
    return byte_size_text(size);
}

// ---- Construction ------------------------------------------------------------------

WM_FILE_SELECT::WM_FILE_SELECT(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const WM_STYLE_SET* a,
                               const WM_STYLE_SET* b, const WM_STYLE_SET* c, const WM_STYLE_SET* d,
                               const WM_STYLE_SET* e, INT_U8 shown, WM_EVENT_CALLBACK callback, void* pointer,
                               const char* ok_text, const char* cancel_text, const char* new_folder_text,
                               const WM_STYLE_SET* menu_style_3, const WM_STYLE_SET* menu_style_4)
    : WM_DIALOG(px, py, w == (INT_S16)0xFFFF ? 500 : w, h == (INT_S16)0xFFFF ? 350 : h, "", nullptr, nullptr, nullptr,
                nullptr)
{
    // A width or height of (INT_S16)0xFFFF, which is -1, took the default 500 or 350 in the
    // initializer. visible and dirty follow shown; build makes every child after this.
    set_defaults();
    invalidate();
    visible = dirty = shown;
    build(callback, pointer, a, b, c, d, e, ok_text, cancel_text, new_folder_text, menu_style_3, menu_style_4);
}

WM_FILE_SELECT::WM_FILE_SELECT(INT_S16 px, INT_S16 py, INT_U8 shown, WM_EVENT_CALLBACK callback, void* pointer,
                               const char* ok_text, const char* cancel_text, const char* new_folder_text)
    : WM_DIALOG(px, py, 500, 350, "", nullptr, nullptr, nullptr, nullptr)
{
    set_defaults();
    invalidate();
    visible = dirty = shown;
    // Five style sets derived from the dialog's contents style, in build's order: a and b for the
    // location menu, c for the name box and the new-folder question, d (c with bits 4 to 7 of
    // shading_flags cleared) for the list grid, e unchanged as the grid's second style.
    const WM_STYLE_SET& s = contents_style_set;
    WM_STYLE_SET a, b, c, d, e;
    a.copy(&s);
    a.ssf |= SSF_LEFT_JUSTIFY_TEXT;
    a.ssef |= SSEF_DOWN_ARROW;
    b.copy(&s);
    b.ssf |= SSF_DRAW_BORDER | SSF_OUTSTANDING_BORDER;
    b.shading_flags &= 0xFF0F;
    c.copy(&s);
    c.ssf |= SSF_DRAW_BORDER | SSF_INDENT_BORDER;
    c.shading_type = 4;
    d.copy(&c);
    d.shading_flags &= 0xFF0F;
    e.copy(&s);
    build(callback, pointer, &a, &b, &c, &d, &e, ok_text, cancel_text, new_folder_text, nullptr, nullptr);
}

// The selector is made with new; the pointer returned is the caller's to keep and delete.
WM_FILE_SELECT* WM_FILE_SELECT::construct_default_texts(INT_S16 px, INT_S16 py, INT_U8 shown,
                                                        WM_EVENT_CALLBACK callback, void* pointer,
                                                        const char* ok_text, const char* cancel_text,
                                                        const char* new_folder_text)
{
    return new WM_FILE_SELECT(px, py, shown, callback, pointer, ok_text, cancel_text, new_folder_text);
}

// A closed, empty selector: mode 0 makes get_result return false until open() is called, and every
// child pointer is null until build makes it; New Folder starts allowed.
void WM_FILE_SELECT::set_defaults()
{
    mode = 0;
    show_hidden = 0;
    at_my_computer = 0;
    rebuild = 0;
    selected_row = -1;
    row_count = 0;
    new_folder_same_rect = 0;
    ok_button = cancel_button = new_folder_button = nullptr;
    hint_caption = location_caption = nullptr;
    location_menu = nullptr;
    name_box = nullptr;
    file_grid = nullptr;
    top_row = nullptr;
    new_folder_allowed = 1;
}

WM_FILE_SELECT::~WM_FILE_SELECT()
{
    // An open new-folder question names this selector in click_arg1: it
    // goes with the selector, so its answer never reaches a freed one.
    // Deleting a dialog unlinks its buttons' hints too: the walk starts over.
    for (LLIST_NODE* node = popup_list.head; node != nullptr;)
    {
        // held_pointer may give null; only text-edit dialogs whose callback is on_button and whose
        // click_arg1 holds this selector match, so a question opened by another selector is kept.
        WM_SCREEN_OBJECT* popup = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        if (popup != nullptr && (popup->type_flags & WM_TYPE_TEXT_EDIT_DIALOG) && popup->event_callback == on_button &&
            popup->click_arg1 == (PTR_INT_CAST)this)
        {
            remove_popup(nullptr, popup, true, false);
            node = popup_list.head;
        }
        else
            node = node->next;
    }
}

void WM_FILE_SELECT::build(WM_EVENT_CALLBACK callback, void* pointer, const WM_STYLE_SET* a, const WM_STYLE_SET* b,
                           const WM_STYLE_SET* c, const WM_STYLE_SET* d, const WM_STYLE_SET* e, const char* ok_text,
                           const char* cancel_text, const char* new_folder_text, const WM_STYLE_SET* menu_style_3,
                           const WM_STYLE_SET* menu_style_4)
{
    // Kept on its screen.
    const INT_S16 screen = get_alignment((INT_U16)x, y);
    // A screen size of 0 or less is taken as unknown and leaves that side alone. A side larger
    // than the screen shrinks to it and moves to 0: 500 wide on a 320-wide screen becomes 320 wide
    // at x 0.
    const INT_S32 sw = get_screen_width((INT_U16)screen), sh = get_screen_height((INT_U16)screen);
    INT_S16 nw = width, nh = height, nx = x, ny = y;
    bool changed = false;
    if (sw > 0 && width > sw)
    {
        nw = (INT_S16)sw;
        nx = 0;
        changed = true;
    }
    if (sh > 0 && height > sh)
    {
        nh = (INT_S16)sh;
        ny = 0;
        changed = true;
    }
    if (changed)
    {
        set_size(nw, nh, false);
        move_to(nx, ny);
    }

    // Reset here as well, whichever constructor ran, so the callback and pointer set next are
    // never overwritten.
    set_defaults();
    event_callback = callback;
    user_pointer = pointer;
    my_computer_text.set("My Computer");
    new_folder_title.set("New Folder");
    new_folder_prompt.set("Enter new folder name");
    if (c != nullptr)
        new_folder_style.copy(c);
    if (ok_text == nullptr)
        ok_text = "OK";
    if (cancel_text == nullptr)
        cancel_text = "Cancel";
    if (new_folder_text == nullptr)
        new_folder_text = "New Folder";
    load_file_select_icons();

    const PTR_INT_CAST self = (PTR_INT_CAST)this;
    // Each button reports to on_button on release, with its FILE_SELECT_* id as the pointer and
    // this selector as the dialog value, which is how on_button finds the selector.
    auto make_button = [&](const char* text, PTR_INT_CAST id) {
        WM_BUTTON* button = new WM_BUTTON(0, 0, -1, -1, &contents_style_set, text, "", on_button,
                                          reinterpret_cast<void*>(id), self, BUTTON_ON_RELEASE);
        button->focusable = 1;
        return button;
    };
    new_folder_button = make_button(new_folder_text, FILE_SELECT_NEW_FOLDER);
    // half, half the New Folder button's height, is the margin used throughout. With cw 480, half
    // 12, OK 60 wide and Cancel 70 wide: the buttons' top is ch - 24, OK sits at x 408 and Cancel
    // at 480 - 24 - 70 - 60 = 326, ending at 396, so 12 pixels from OK.
    const INT_S16 half = (INT_S16)(new_folder_button->height / 2);
    const INT_S16 cw = client->get_width(), ch = client->get_height();
    ok_button = make_button(ok_text, FILE_SELECT_OK);
    cancel_button = make_button(cancel_text, FILE_SELECT_CANCEL);
    const INT_S16 button_y = (INT_S16)(ch - 2 * half);
    new_folder_button->move_to(half, button_y);
    ok_button->move_to((INT_S16)(cw - ok_button->width - half), button_y);
    cancel_button->move_to((INT_S16)(cw - 2 * half - cancel_button->width - ok_button->width), button_y);

    location_menu = new WM_MENU(0, 0, 0, 0, "", 0, a != nullptr ? a : &contents_style_set, b, menu_style_3,
                                menu_style_4, nullptr, nullptr, nullptr, nullptr, nullptr);
    IMAGE* target = drawing_target;
    const INT_S16 font_h = target != nullptr ? (INT_S16)target->char_height : 0;
    // r, the taller of the menu and the font, is the top row's height and sets where the list
    // begins.
    const INT_S16 r = location_menu->height > font_h ? location_menu->height : font_h;

    // Every border gap, cell gap and spacing is zero, so the top row's three cells sit flush
    // against each other.
    WM_STYLE_SET top_style;
    top_style.ssf = 0;
    top_style.shading_flags = 15;
    top_style.font_id = 0xFF;
    top_style.font_x_sz = top_style.font_y_sz = 0xFFFF;
    top_style.border_left_gap = top_style.border_right_gap = top_style.border_top_gap = top_style.border_bottom_gap = 0;
    top_style.cell_left_gap = top_style.cell_right_gap = top_style.cell_top_gap = top_style.cell_bottom_gap = 0;
    top_style.x_spacing = top_style.y_spacing = 0;
    top_style.bg_colour = 0;
    top_style.scrollbar_slider_width = 25;
    // Only starting widths: fit_top_row replaces them once the captions and the menu text are
    // known.
    static const INT_S16 top_widths[3] = {8, 3, 4};
    top_row = new WM_GRID();
    // The row spans half to cw - half across and half to r + half down.
    top_row->init((INT_U16)half, (INT_U16)half, (INT_U16)(cw - half), (INT_U16)(r + half), 3, top_widths, &top_style,
                  &top_style);
    top_row->rows_per_page = 1;
    // The stored width is lowered by one and then set back through set_size, so set_size is handed
    // a width that differs from the stored one; fit_top_row repeats this after changing the
    // columns.
    const INT_S16 top_w = top_row->width;
    top_row->width = (INT_S16)(top_w - 1);
    top_row->set_size(top_w, top_row->height, false);
    add_child(top_row, true);
    hint_caption = static_cast<WM_SCRIPT*>(
        top_row->add_text_cell_ex(0, 0, "", &frame_style_set.fg_colour, &NO_COLOUR, sbf_left_justify_text));
    location_caption = static_cast<WM_SCRIPT*>(
        top_row->add_text_cell_ex(1, 0, "Location:", &frame_style_set.fg_colour, &NO_COLOUR, 0));
    // Both captions lose their gaps; a visible one is shown again so it redraws without them.
    for (WM_SCRIPT* caption : {hint_caption, location_caption})
        if (caption != nullptr)
        {
            caption->left_gap = caption->right_gap = caption->top_gap = caption->bottom_gap = 0;
            if (caption->visible)
                caption->show(false);
        }
    // If the grid refuses the cell, the menu is deleted and location_menu stays null, which every
    // later use checks.
    if (top_row->set_cell(2, 0, location_menu) == nullptr)
    {
        delete location_menu;
        location_menu = nullptr;
    }

    name_box = new WM_TEXT_EDIT(half, 0, (INT_U16)(cw - 2 * half), 256, "",
                                c != nullptr ? c : &contents_style_set, on_button,
                                reinterpret_cast<void*>((PTR_INT_CAST)FILE_SELECT_NAME_BOX), self);
    // The name box ends 2 * half above the buttons' top.
    name_box->move_to(half, (INT_S16)(button_y - 2 * half - name_box->height));
    name_box->notify_on_change = 1;
    add_child(name_box, true);

    // The list rows are as tall as the tallest of the file, parent, folder and 9th-index icons,
    // and never shorter than r.
    INT_S32 icon_h = r;
    for (INT_U8 i : {(INT_U8)FILE_SELECT_ICON_FILE, (INT_U8)FILE_SELECT_ICON_PARENT, (INT_U8)FILE_SELECT_ICON_FOLDER,
                     (INT_U8)9})
        if (icon_height(i) > icon_h)
            icon_h = icon_height(i);

    const WM_STYLE_SET* grid_style = d != nullptr ? d : &contents_style_set;
    static const INT_S16 list_widths[4] = {1, 5, 1, 3};
    file_grid = new WM_GRID();
    file_grid->visible = grid_style->visible;
    // The list ends half above the name box, whose top is button_y - 2 * half - its height. The
    // floor of r + 2 * half + 2 keeps the list at least 2 pixels tall, since it starts at r + 2 *
    // half.
    INT_S32 list_bottom = button_y - 3 * half - name_box->height;
    if (list_bottom < r + 2 * half + 2)
        list_bottom = r + 2 * half + 2;
    file_grid->init((INT_U16)half, (INT_U16)(r + 2 * half), (INT_U16)(cw - half), (INT_U16)list_bottom, 4, list_widths,
                    grid_style, e);
    file_grid->rows_per_page = 0;
    // Every folder entry is listed, however many there are.
    file_grid->row_limit = -1;
    // A y_spacing of 0xFFFF is read as none. Icon height 20 and spacing 2 give rows of 18; the
    // result is clamped to 1..32767 for the INT_S16 field.
    const INT_S32 spacing = grid_style->y_spacing == 0xFFFF ? 0 : grid_style->y_spacing;
    INT_S32 row_h = (icon_h != 0 ? icon_h : style_row_height(grid_style, nullptr)) - spacing;
    file_grid->row_height = (INT_S16)(row_h < 1 ? 1 : (row_h > 32767 ? 32767 : row_h));

    add_child(file_grid, true);
    add_child(ok_button, true);
    add_child(cancel_button, true);
    add_child(new_folder_button, true);
    // Marks the object as a file selector for code that tests type_flags.
    type_flags |= WM_TYPE_FILE_SELECT;
}

// ---- Opening and rebuilding ------------------------------------------------------------

void WM_FILE_SELECT::set_button_enabled(WM_BUTTON* button, bool on)
{
    // Nothing happens on null or an unchanged state. Disabling also clears down, so the button
    // does not stay drawn as pressed.
    if (button == nullptr || (button->enabled != 0) == on)
        return;
    button->redraw_label();
    button->enabled = on ? 1 : 0;
    if (!on)
        button->down = 0;
}

void WM_FILE_SELECT::update_new_folder(bool on)
{
    if (new_folder_button == nullptr)
        return;
    // Without permission the button is disabled and hidden whatever on says; otherwise it is shown
    // again only while the selector itself is visible, then enabled by on.
    if (!new_folder_allowed)
    {
        set_button_enabled(new_folder_button, false);
        if (new_folder_button->visible)
            new_folder_button->hide(false, false);
        return;
    }
    if (!new_folder_button->visible && visible)
        new_folder_button->show(false);
    set_button_enabled(new_folder_button, on);
}

void WM_FILE_SELECT::open(INT_U8 new_mode, const FOLDER* start_folder, const char* default_name,
                          const char* extension_text)
{
    mode = new_mode;
    extension.set(extension_text);
    at_my_computer = 0;
    // A mode outside 1..3 keeps the folder, name, title and hint, and only sets mode, extension
    // and the rebuild. A null start_folder keeps the previous folder. The name box is cleared in
    // mode 3 or when no default is given, and is editable only in mode 2; New Folder is usable in
    // modes 2 and 3.
    if (mode >= 1 && mode <= 3)
    {
        if (start_folder != nullptr)
            memcpy(folder.path, start_folder->path, FOLDER_PATH_SIZE);
        if (name_box != nullptr)
        {
            name_box->set_text(mode == 3 || default_name == nullptr ? "" : default_name);
            name_box->enabled = mode == 2 ? 1 : 0;
            if (name_box->visible)
                name_box->show(false);
        }
        update_new_folder(mode != 1);
        set_title(MODE_TABLE[mode - 1].title);
        if (hint_caption != nullptr)
            hint_caption->set_text(MODE_TABLE[mode - 1].hint, false);
    }
    // Nothing is listed yet: the next process() call rebuilds.
    rebuild = 1;
}

ACTION_CODE WM_FILE_SELECT::process()
{
    // Clicks only set rebuild, so several clicks before the next call cost one rebuild, and the
    // grid is never cleared from inside one of its own cells' callbacks.
    if (rebuild)
    {
        rebuild = 0;
        rebuild_lists();
    }
    return WM_DIALOG::process();
}

void WM_FILE_SELECT::empty_location_menu()
{
    if (location_menu != nullptr && location_menu->popup != nullptr)
        location_menu->popup->remove_all_items();
}

void WM_FILE_SELECT::add_location_item(const char* text, PTR_INT_CAST level)
{
    // click_arg1 holds the item's level: the number of steps up from the current folder, or -1 for
    // My Computer. The popup is placed again after every item.
    if (location_menu == nullptr || location_menu->popup == nullptr)
        return;
    WM_BUTTON* item = location_menu->popup->add_item(
        text, on_button, reinterpret_cast<void*>((PTR_INT_CAST)FILE_SELECT_LOCATION), (PTR_INT_CAST)this, false);
    if (item != nullptr)
        item->click_arg1 = level;
    location_menu->position_popup();
}

void WM_FILE_SELECT::scroll_list_to_top()
{
    // Sets the scroll value to the scroll position's maximum; an empty list is left alone, and
    // check_scroll runs only while the grid is shown.
    if (file_grid == nullptr || file_grid->row_count == 0)
        return;
    file_grid->scroll_position.set_int(&file_grid->scroll_position.value,
                                       file_grid->scroll_position.get_maximum());
    if (file_grid->visible)
        file_grid->check_scroll();
}

void WM_FILE_SELECT::update_ok()
{
    bool on;
    // At My Computer OK is always off; mode 3 needs only a real folder; the other modes also need
    // a non-empty name.
    if (mode == 3)
        on = !at_my_computer;
    else
        on = !at_my_computer && name_box != nullptr && name_box->text.text != nullptr && name_box->text.text[0] != 0;
    set_button_enabled(ok_button, on);
}

namespace
{

INT_S32 default_text_width(const char* text)
{
    // Width in the drawing target's default font; null or empty text is 0 wide.
    if (text == nullptr || text[0] == 0)
        return 0;
    return text_width(drawing_target, 0xFF, 0xFFFF, 0xFFFF, text, (INT_U32)-1, 0);
}

INT_S16 clamp_width(INT_S32 width)
{
    // Grid widths are INT_S16: 0 becomes 1, 40000 becomes 32767.
    return (INT_S16)(width < 1 ? 1 : (width > 32767 ? 32767 : width));
}

// The modification time as the list shows it, in a form short enough for
// its column in any language: "2024-03-09 14:05", or "2024-03-09" alone
// where the list is too narrow for the time.
const char* list_date_text(INT_U64 modified, bool with_time)
{
    // One static buffer for every call: each call overwrites the previous text, so callers measure
    // or copy it before calling again. If localtime_r fails, the text is empty.
    static char result[32];
    result[0] = '\0';
    const time_t when = static_cast<time_t>(modified);
    struct tm local;
    if (localtime_r(&when, &local) != nullptr)
        (void)strftime(result, sizeof result, with_time ? "%Y-%m-%d %H:%M" : "%Y-%m-%d", &local);
    return result;
}

// A caption's whole text: the owner's newest text, or the one it was
// shortened from. shown is what the caption was last given.
const char* caption_whole_text(const WM_SCRIPT* caption, std::string* whole, const std::string& shown)
{
    // Only a text value of this type is read; any other gives null. If the caption still shows
    // what was last given (shown), its text is the shortened one and whole keeps the real text;
    // otherwise the owner set a new text, which becomes the whole. Whole "Select an existing
    // file." shown shortened still gives the whole text back.
    const char* now = caption != nullptr && caption->text.type == 8 ? caption->text.value.text : nullptr;
    if (now == nullptr)
        return nullptr;
    if (shown.empty() || shown != now)
        whole->assign(now);
    return whole->c_str();
}

void show_caption_text(WM_SCRIPT* caption, const std::string& text, std::string* shown)
{
    *shown = text;
    // shown records what was given; the caption is set only when its text differs, so an unchanged
    // text causes no redraw.
    const char* now = caption->text.type == 8 ? caption->text.value.text : nullptr;
    if (now == nullptr || text != now)
        caption->set_text(text.c_str(), false);
}

}   // namespace

const ARGB_COLOUR* WM_FILE_SELECT::list_text_colour() const
{
    // The grid's foreground colour is used only when its top byte, the alpha of an ARGB value, is
    // not zero.
    if (file_grid != nullptr && (file_grid->grid_style.fg_colour >> 24) != 0)
        return &file_grid->grid_style.fg_colour;
    return &frame_style_set.fg_colour;
}

void WM_FILE_SELECT::fit_top_row()
{
    // Only a single-row top row of exactly three columns is refitted.
    if (top_row == nullptr || top_row->row_count == 0 || top_row->rows[0]->column_count != 3 ||
        top_row->rows[0]->column_widths == nullptr)
        return;
    // Without a target the character width is taken as 8, and gap is half of it, at least 1.
    const INT_S32 char_w = drawing_target != nullptr && drawing_target->char_width > 0 ? drawing_target->char_width : 8;
    const INT_S32 gap = char_w / 2 > 0 ? char_w / 2 : 1;
    const char* hint = caption_whole_text(hint_caption, &hint_full, hint_shown);
    const char* where = caption_whole_text(location_caption, &where_full, where_shown);
    const INT_S32 room = top_row->width;
    INT_S32 hint_w = default_text_width(hint) + gap;
    INT_S32 where_w = default_text_width(where) + 2 * gap;
    INT_S32 menu_w = location_menu != nullptr ? default_text_width(location_menu->text) + 2 * char_w : 0;
    // With room 600, gap 4, hint 204, location 78 and menu 166, all fit and the menu takes the
    // remaining 318. With room 300 they do not: the menu gets 100 (a third), the location 75 (a
    // quarter), and the hint 125, its text fitted to 121.
    if (hint_w + where_w + menu_w <= room)
        menu_w = room - hint_w - where_w;
    else
    {
        // Too narrow for all three: the menu keeps up to a third of the row,
        // the location caption up to a quarter, the hint what remains; a
        // caption that does not fit its part ends with "…".
        if (menu_w > room / 3)
            menu_w = room - hint_w - where_w > room / 3 ? room - hint_w - where_w : room / 3;
        if (where_w > room / 4)
            where_w = room - hint_w - menu_w > room / 4 ? room - hint_w - menu_w : room / 4;
        hint_w = room - where_w - menu_w;
        if (hint_w < 0)
            hint_w = 0;
    }
    if (hint_caption != nullptr && hint != nullptr)
        show_caption_text(hint_caption,
                          text_fitting_width(hint, 0xFF, 0xFFFF, 0xFFFF, hint_w - gap, TEXT_FIT_KEEP_START),
                          &hint_shown);
    if (location_caption != nullptr && where != nullptr)
        show_caption_text(location_caption,
                          text_fitting_width(where, 0xFF, 0xFFFF, 0xFFFF, where_w - 2 * gap, TEXT_FIT_KEEP_START),
                          &where_shown);
    // The widths are rewritten in place only when they change, then the same width step as in
    // build is taken and a visible row is shown again.
    INT_S16* widths = top_row->rows[0]->column_widths;
    const INT_S16 wanted[3] = {clamp_width(hint_w), clamp_width(where_w), clamp_width(menu_w)};
    if (widths[0] != wanted[0] || widths[1] != wanted[1] || widths[2] != wanted[2])
    {
        memcpy(widths, wanted, sizeof wanted);
        const INT_S16 w = top_row->width;
        top_row->width = (INT_S16)(w - 1);
        top_row->set_size(w, top_row->height, false);
        if (top_row->visible)
            top_row->show(false);
    }
}

void WM_FILE_SELECT::fit_list_columns(const FOLDER_LIST_ITEM* entries, size_t count)
{
    if (file_grid == nullptr)
        return;
    // Icon, name, size, date: size and date as wide as the widest of their
    // texts, the name the rest, but at least half of the list. The date
    // drops its time where the list is too narrow for it; when even then
    // the name would get less than half, size and date share the rest and
    // their texts end with "…".
    const WM_STYLE_SET& style = file_grid->grid_style;
    const INT_S32 gap = drawing_target != nullptr && drawing_target->char_width > 0 ? drawing_target->char_width : 8;
    INT_S32 icon_w = 0;
    for (INT_U8 i : {(INT_U8)FILE_SELECT_ICON_FILE, (INT_U8)FILE_SELECT_ICON_PARENT, (INT_U8)FILE_SELECT_ICON_FOLDER})
        if (file_select_icons[i].width > icon_w)
            icon_w = file_select_icons[i].width;
    // The icon column is the widest of the file, parent and folder icons plus half a gap; drive
    // icons are not counted.
    icon_w += gap / 2;
    INT_S32 size_text = 0, long_date = 0, short_date = 0;
    // Every entry passed is measured, folders included; the longest size, dated and undated texts
    // set the columns.
    for (size_t i = 0; i < count; i++)
    {
        const INT_S32 size = style_text_width(style, file_size_text(entries[i].size));
        const INT_S32 with_time = style_text_width(style, list_date_text(entries[i].modified, true));
        const INT_S32 date = style_text_width(style, list_date_text(entries[i].modified, false));
        size_text = size > size_text ? size : size_text;
        long_date = with_time > long_date ? with_time : long_date;
        short_date = date > short_date ? date : short_date;
    }
    const INT_S32 whole = file_grid->width;
    INT_S32 size_w = size_text + gap;
    // With whole 600, gap 8, icon 20, size 58 and dated text 120, 600 - 20 - 58 - 128 = 394 is at
    // least 300, so the time is kept and the name gets 394. date_with_time is kept for
    // add_file_row, which makes the date texts later.
    date_with_time = whole - icon_w - size_w - (long_date + gap) >= whole / 2 ? 1 : 0;
    INT_S32 date_w = (date_with_time ? long_date : short_date) + gap;
    INT_S32 name_w = whole - icon_w - size_w - date_w;
    // With whole 300 and an undated text of 80: the name would get 134, under 150, so it gets 150.
    // The rest, 130, is shared 130 * 58 / 146 = 51 for size and 79 for date. The product is taken
    // in 64 bits.
    if (name_w < whole / 2)
    {
        name_w = whole / 2;
        const INT_S32 rest = whole - name_w - icon_w;
        const INT_S32 wanted = size_w + date_w;
        size_w = rest > 0 && wanted > 0 ? (INT_S32)((INT_S64)rest * size_w / wanted) : 1;
        date_w = rest > size_w ? rest - size_w : 1;
    }
    const INT_S16 widths[4] = {clamp_width(icon_w), clamp_width(name_w), clamp_width(size_w), clamp_width(date_w)};
    file_grid->set_column_widths(4, widths);
}

void WM_FILE_SELECT::fit_row_texts()
{
    if (file_grid == nullptr)
        return;
    // Only button cells in columns 1 to 3 are fitted. The name column starts from row_names
    // because its cell may already show a shortened name; size and date start from the cell's own
    // text.
    for (INT_S32 r = 0; r < file_grid->row_count; r++)
        for (INT_S16 c = 1; c <= 3; c++)
        {
            WM_SCREEN_OBJECT* cell = file_grid->get_cell(c, r);
            if (cell == nullptr || !(cell->type_flags & WM_TYPE_BUTTON))
                continue;
            WM_BUTTON* button = static_cast<WM_BUTTON*>(cell);
            const std::string whole =
                c == 1 && r < (INT_S32)row_names.size() ? row_names[(size_t)r] : std::string(button->text);
            (void)fit_button_label(button, whole.c_str(), TEXT_FIT_KEEP_START);
        }
}

void WM_FILE_SELECT::rebuild_lists()
{
    const PTR_INT_CAST self = (PTR_INT_CAST)this;
    // The menu, grid, selection and names are all reset together, so row numbers in click_arg1
    // always index this listing's row_names.
    empty_location_menu();
    if (file_grid != nullptr)
        file_grid->clear(true);
    // Fitted first for the captions, which open() may have changed.
    fit_top_row();
    selected_row = -1;
    row_count = 0;
    row_names.clear();
    if (!at_my_computer)
    {
        update_new_folder(mode != 1);
        FOLDER chain = folder;
        if (location_menu != nullptr)
            location_menu->set_text(folder_display_name(&chain), false);
        // Level 0 is the current folder, and each successful folder_go_up adds one until it fails
        // at the top. A folder two steps below the top gives items 0, 1 and 2, then My Computer at
        // -1.
        for (PTR_INT_CAST level = 0;; level++)
        {
            add_location_item(folder_display_name(&chain), level);
            if (!folder_go_up(&chain))
                break;
        }
        add_location_item(my_computer_text.text != nullptr ? my_computer_text.text : "", -1);

        if (file_grid != nullptr)
        {
            // Folders first, then files: one listing, its entries kept (their
            // names live until the listing closes) so that the columns are
            // fitted to them before any row is made.
            FOLDER_LIST* listing = folder_list_open(&folder, nullptr, show_hidden, 0, 0);
            std::vector<FOLDER_LIST_ITEM> entries, files;
            FOLDER_LIST_ITEM entry;
            // Mode 3 drops files here, so a folder chooser lists folders only; the extension
            // filter comes later, in add_file_row.
            while (folder_list_next(listing, &entry))
            {
                if (entry.is_folder)
                    entries.push_back(entry);
                else if (mode != 3)
                    files.push_back(entry);
            }
            entries.insert(entries.end(), files.begin(), files.end());
            fit_list_columns(entries.data(), entries.size());

            FOLDER parent = folder;
            // The parent row goes through the location case: level 1 goes up one step, and -1 at
            // the top opens My Computer. Its icon and ".." cells share that level.
            const PTR_INT_CAST level = folder_go_up(&parent) ? 1 : -1;
            void* id = reinterpret_cast<void*>((PTR_INT_CAST)FILE_SELECT_LOCATION);
            WM_SCREEN_OBJECT* icon =
                file_grid->add_image_cell(0, 0, &file_select_icons[FILE_SELECT_ICON_PARENT], on_button, id, self);
            keep_aspect_of(icon);
            WM_SCREEN_OBJECT* up = file_grid->add_button_cell_ex(1, 0, "..", list_text_colour(), &NO_COLOUR,
                                                                 BDF_LEFT_TEXT, on_button, id, self, BUTTON_ON_RELEASE);
            for (WM_SCREEN_OBJECT* cell : {icon, up})
                if (cell != nullptr)
                    cell->click_arg1 = level;
            if (up != nullptr && (up->type_flags & WM_TYPE_BUTTON))
                static_cast<WM_BUTTON*>(up)->frame_sides = 0;
            // The parent row is row 0; the entries follow it.
            row_count = 1;
            row_names.assign(1, "..");
            for (const FOLDER_LIST_ITEM& listed : entries)
                add_file_row(&listed);
            folder_list_close(listing);
        }
    }
    else
    {
        // My Computer has no New Folder, and its columns are fitted to no entries, so size and
        // date get only their gaps.
        update_new_folder(false);
        fit_list_columns(nullptr, 0);
        const char* text = my_computer_text.text != nullptr ? my_computer_text.text : "";
        if (location_menu != nullptr)
            location_menu->set_text(text, false);
        add_location_item(text, -1);
        const INT_S16 drives = drive_count(&folder);
        for (INT_S16 n = 0; n < drives && file_grid != nullptr; n++)
        {
            // A kind outside 0..9, or one whose icon did not load, shows icon 0. Row n and
            // click_arg1 n both stand for drive n.
            INT_S32 kind = drive_kind(&folder, n);
            if (kind < 0 || kind > 9 || file_select_icons[kind].width == 0)
                kind = 0;
            void* id = reinterpret_cast<void*>((PTR_INT_CAST)FILE_SELECT_DRIVE);
            WM_SCREEN_OBJECT* icon = file_grid->add_image_cell(0, n, &file_select_icons[kind], on_button, id, self);
            keep_aspect_of(icon);
            WM_SCREEN_OBJECT* name = file_grid->add_button_cell_ex(1, n, drive_name(&folder, n),
                                                                   list_text_colour(), &NO_COLOUR,
                                                                   BDF_LEFT_TEXT, on_button, id, self,
                                                                   BUTTON_ON_RELEASE);
            for (WM_SCREEN_OBJECT* cell : {icon, name})
                if (cell != nullptr)
                    cell->click_arg1 = n;
            row_names.resize((size_t)n + 1);
            row_names[(size_t)n] = drive_name(&folder, n);
        }
    }
    // Again for the top row: the location menu shows the new folder now.
    fit_top_row();
    fit_row_texts();
    scroll_list_to_top();
    update_ok();
}

void WM_FILE_SELECT::add_file_row(const FOLDER_LIST_ITEM* entry)
{
    if (entry == nullptr || entry->name == nullptr || file_grid == nullptr)
        return;
    const char* tail = extension.text != nullptr ? extension.text : "";
    // Folders are always listed; a file is listed only if its name ends with the extension, and
    // every file is listed when there is none.
    if (!entry->is_folder && tail[0] != 0 && !ends_with(entry->name, tail))
        return;
    const INT_S32 row = row_count;
    const PTR_INT_CAST self = (PTR_INT_CAST)this;
    // All four cells share the row's id and, below, the row number, so a click anywhere on the row
    // means the same.
    void* id = reinterpret_cast<void*>((PTR_INT_CAST)(entry->is_folder ? FILE_SELECT_FOLDER_ROW : FILE_SELECT_FILE_ROW));
    const IMAGE* icon = &file_select_icons[entry->is_folder ? FILE_SELECT_ICON_FOLDER : FILE_SELECT_ICON_FILE];

    const INT_U64 size = entry->size;

    WM_SCREEN_OBJECT* cells[4];
    cells[0] = file_grid->add_image_cell(0, row, icon, on_button, id, self);
    keep_aspect_of(cells[0]);
    const char* texts[3] = {entry->name, file_size_text(size), nullptr};
    char size_copy[20];
    // The size text is copied before the date text is made; at most 19 bytes are kept.
    snprintf(size_copy, sizeof size_copy, "%s", texts[1]);
    texts[1] = size_copy;
    texts[2] = list_date_text(entry->modified, date_with_time != 0);
    for (INT_S16 c = 1; c <= 3; c++)
        cells[c] = file_grid->add_button_cell_ex(c, row, texts[c - 1], list_text_colour(), &NO_COLOUR,
                                                 BDF_LEFT_TEXT, on_button, id, self, BUTTON_ON_RELEASE);
    for (WM_SCREEN_OBJECT* cell : cells)
        if (cell != nullptr)
        {
            cell->click_arg1 = row;
            // Text on the list's own background: a frame round every cell
            // would only cut the rows into boxes.
            if (cell->type_flags & WM_TYPE_BUTTON)
                static_cast<WM_BUTTON*>(cell)->frame_sides = 0;
        }
    row_names.resize((size_t)row + 1);
    row_names[(size_t)row] = entry->name;
    // A file named exactly as the name box reads is selected and highlighted as it is listed.
    if (!entry->is_folder && name_box != nullptr && name_box->text.text != nullptr &&
        strcmp(name_box->text.text, entry->name) == 0)
    {
        selected_row = row;
        set_row_highlight(row, true);
    }
    row_count++;
}

void WM_FILE_SELECT::set_row_highlight(INT_S32 row, bool on)
{
    // Nothing happens for a row outside the grid or an unchanged state; the grid redraws only
    // while shown.
    if (file_grid == nullptr || row < 0 || row >= file_grid->row_count)
        return;
    GRID_ROW* r = file_grid->rows[row];
    if ((r->highlighted != 0) == on)
        return;
    r->highlighted = on ? 1 : 0;
    if (file_grid->visible)
        file_grid->show(false);
}

const char* WM_FILE_SELECT::row_name(INT_S32 row)
{
    // The name as listed: the cell may show it shortened.
    if (row < 0 || row >= (INT_S32)row_names.size())
        return nullptr;
    return row_names[(size_t)row].c_str();
}

// ---- Input -------------------------------------------------------------------------------

ACTION_CODE WM_FILE_SELECT::on_button(WM_SCREEN_OBJECT* object, void* id_pointer, PTR_INT_CAST dialog_value)
{
    // Three callers share this: the new-folder question (object is the question), its name field
    // (dialog_value is the question), and the selector's own controls (dialog_value is the
    // selector).
    const PTR_INT_CAST id = reinterpret_cast<PTR_INT_CAST>(id_pointer);
    if (id == FILE_SELECT_NEW_FOLDER && object != nullptr && (object->type_flags & WM_TYPE_TEXT_EDIT_DIALOG))
    {
        // The new-folder question answers with its own user value; it found
        // this dialog in its first argument word.
        WM_TEXT_EDIT_DIALOG* question = static_cast<WM_TEXT_EDIT_DIALOG*>(object);
        WM_FILE_SELECT* self = reinterpret_cast<WM_FILE_SELECT*>(question->click_arg1);
        const char* name = question->text_edit != nullptr ? question->text_edit->text.text : nullptr;
        // A nonzero user_value is the question's OK. An unusable name returns before close, so the
        // question stays open. The folder is entered (third argument 1 here, 0 when following a
        // row) and rebuilt only on success; the question closes either way.
        if (question->user_value != 0)
        {
            // As while its OK is unavailable: the question waits for a name.
            if (!makes_new_folder(name, self != nullptr ? &self->folder : nullptr))
                return 0;
            if (self != nullptr && folder_enter_subfolder(&self->folder, name, 1))
                self->rebuild = 1;
        }
        question->close(1);
        return 0;
    }
    if (id == FILE_SELECT_NEW_FOLDER_NAME && object != nullptr && (object->type_flags & WM_TYPE_TEXT_EDIT))
    {
        // The question's name field: its OK is there only for a name that
        // makes a folder, and Return answers as OK only then.
        const WM_TEXT_EDIT* field = static_cast<WM_TEXT_EDIT*>(object);
        WM_TEXT_EDIT_DIALOG* question = reinterpret_cast<WM_TEXT_EDIT_DIALOG*>(dialog_value);
        const WM_FILE_SELECT* self = question != nullptr ? reinterpret_cast<WM_FILE_SELECT*>(question->click_arg1)
                                                          : nullptr;
        const bool usable = makes_new_folder(field->text.text, self != nullptr ? &self->folder : nullptr);
        // Return with an unusable name does nothing; a usable one is handed on as the question's
        // OK.
        if (field->return_pressed)
            return usable ? WM_TEXT_EDIT_DIALOG::on_button(object, reinterpret_cast<void*>(1), dialog_value) : 0;
        if (question != nullptr)
            set_button_enabled(question->ok_button, usable);
        return 0;
    }
    WM_FILE_SELECT* self = reinterpret_cast<WM_FILE_SELECT*>(dialog_value);
    if (self == nullptr)
        return 0;
    // Levels and rows as signed values: -1 stands for "My Computer".
    const INT_S64 argument = object != nullptr ? static_cast<INT_S64>(object->click_arg1) : 0;
    switch (id)
    {
    case FILE_SELECT_OK:
    case FILE_SELECT_CANCEL:
    {
        // user_value holds 1 for OK and 0 for Cancel; the selector does not close itself, and the
        // owner's callback's answer is passed on.
        const PTR_INT_CAST result = id == FILE_SELECT_OK ? 1 : 0;
        self->user_value = result;
        play_click_sound();
        if (self->event_callback != nullptr)
            return self->event_callback(self, self->user_pointer, result);
        return 0;
    }
    case FILE_SELECT_NEW_FOLDER:
        if (self->new_folder_allowed)
            self->open_new_folder_dialog();
        return 0;
    case FILE_SELECT_LOCATION:
        // In mode 1 the typed name belongs to the old folder, so it is cleared. Level 2 goes up
        // twice and stops early at the top.
        if (self->mode == 1 && self->name_box != nullptr)
            self->name_box->set_text("");
        if (argument == -1)
            self->at_my_computer = 1;
        else
            for (INT_S64 i = 0; i < argument; i++)
                if (!folder_go_up(&self->folder))
                    break;
        self->rebuild = 1;
        return 0;
    case FILE_SELECT_DRIVE:
        if (self->mode == 1 && self->name_box != nullptr)
            self->name_box->set_text("");
        // Moves the folder to drive n and leaves My Computer.
        drive_folder(&self->folder, (INT_S16)argument);
        self->at_my_computer = 0;
        self->rebuild = 1;
        return 0;
    case FILE_SELECT_FOLDER_ROW:
    {
        if (self->mode == 1 && self->name_box != nullptr)
            self->name_box->set_text("");
        // The name comes from row_names, not the cell, whose text may be shortened. If entering
        // fails, the same folder is listed again.
        const char* name = self->row_name((INT_S32)argument);
        if (name != nullptr)
            (void)folder_enter_subfolder(&self->folder, name, 0);
        self->rebuild = 1;
        return 0;
    }
    case FILE_SELECT_FILE_ROW:
    {
        const char* name = self->row_name((INT_S32)argument);
        if (name != nullptr && self->name_box != nullptr)
            self->name_box->set_text(name);
        // The old highlight goes off before the new one goes on, so at most one row is
        // highlighted.
        if (self->selected_row >= 0)
            self->set_row_highlight(self->selected_row, false);
        self->selected_row = (INT_S32)argument;
        self->set_row_highlight(self->selected_row, true);
        self->update_ok();
        return 0;
    }
    case FILE_SELECT_NAME_BOX:
        // In mode 3 the name box does not decide OK, so typing there is ignored.
        if (self->mode == 1 || self->mode == 2)
            self->update_ok();
        return 0;
    default:
        return 0;
    }
}

void WM_FILE_SELECT::open_new_folder_dialog()
{
    WM_TEXT_EDIT_DIALOG* question;
    // Either over the selector's own rectangle or with -1 for every side; the question takes OK
    // and Cancel's texts and a 256 limit.
    if (new_folder_same_rect)
        question = new WM_TEXT_EDIT_DIALOG(get_x(), get_y(), width, height, &new_folder_style, 1, on_button,
                                           reinterpret_cast<void*>((PTR_INT_CAST)FILE_SELECT_NEW_FOLDER),
                                           ok_button->text, cancel_button->text, "", 256);
    else
        question = new WM_TEXT_EDIT_DIALOG(-1, -1, -1, -1, &new_folder_style, 1, on_button,
                                           reinterpret_cast<void*>((PTR_INT_CAST)FILE_SELECT_NEW_FOLDER),
                                           ok_button->text, cancel_button->text, "", 256);
    // The destructor finds open questions by this word, and on_button finds the selector through
    // it.
    question->click_arg1 = (PTR_INT_CAST)this;
    // The first page-manager area owns the question when there is one, else this selector.
    WM_SCREEN_OBJECT* owner = page_manager != nullptr && page_manager->area_count > 0
                                  ? static_cast<WM_SCREEN_OBJECT*>(&page_manager->areas[0])
                                  : static_cast<WM_SCREEN_OBJECT*>(this);
    add_popup(owner, question, false);
    const WM_BUTTON* sources[2] = {ok_button, cancel_button};
    WM_BUTTON* targets[2] = {question->ok_button, question->cancel_button};
    for (int i = 0; i < 2; i++)
    {
        // Only buttons whose source has a loaded icon get a copy of it, then redraw their labels.
        if (targets[i] == nullptr || sources[i] == nullptr || sources[i]->icon.width <= 0 ||
            sources[i]->icon.pixels == nullptr)
            continue;
        targets[i]->icon.create(sources[i]->icon.width, sources[i]->icon.height);
        targets[i]->icon.copy_from(&sources[i]->icon, 0, 0, 0, 0, sources[i]->icon.width, sources[i]->icon.height, 1);
        targets[i]->redraw_label();
    }
    if (question->prompt != nullptr)
        question->prompt->set_text(new_folder_prompt.text != nullptr ? new_folder_prompt.text : "", false);
    question->set_title(new_folder_title.text != nullptr ? new_folder_title.text : "");
    // Its answers take the keys the chooser's have (Escape for Cancel,
    // where the owner gave it), and the focus goes into the box as into
    // every box; the pop-up list gives it back when the box goes.
    question->ok_button->set_hot_key(ok_button->hot_key);
    question->cancel_button->set_hot_key(cancel_button->hot_key);
    if (question->text_edit != nullptr)
    {
        // A pasted name comes whole or not at all, and every change of the
        // name tells OK whether it makes a folder: none while it is empty.
        WM_TEXT_EDIT* field = question->text_edit;
        field->filter = WM_TEXT_EDIT::accept_char;
        field->paste_whole = 1;
        field->notify_on_change = 1;
        // The field reports to on_button as FILE_SELECT_NEW_FOLDER_NAME with the question as its
        // value, the second branch of on_button. OK starts disabled for the empty name.
        field->event_callback = on_button;
        field->user_pointer = reinterpret_cast<void*>((PTR_INT_CAST)FILE_SELECT_NEW_FOLDER_NAME);
        field->user_value = (PTR_INT_CAST)question;
        set_button_enabled(question->ok_button, makes_new_folder(field->text.text, &folder));
        field->set_focus();
    }
}

// ---- Result ---------------------------------------------------------------------------

void WM_FILE_SELECT::name_result(MARN_STRING* out_name)
{
    const char* typed = name_box != nullptr && name_box->text.text != nullptr ? name_box->text.text : "";
    // A folder chooser gives no name. In mode 2 the extension is added unless the name already
    // ends with it: "notes" and ".txt" give "notes.txt", and "notes.txt" stays. Mode 1 gives the
    // name as typed.
    if (mode == 3)
    {
        out_name->set("");
        return;
    }
    out_name->set(typed);
    const char* tail = extension.text != nullptr ? extension.text : "";
    if (mode == 2 && tail[0] != 0 && !ends_with(typed, tail))
        out_name->append(tail);
}

bool WM_FILE_SELECT::get_result(FOLDER* out_folder, MARN_STRING* out_name)
{
    // false until open() has set a mode from 1 to 3.
    if (mode < 1 || mode > 3)
        return false;
    if (out_folder != nullptr)
    {
        // The whole path buffer is copied; in mode 3 a typed name is entered in the copy, leaving
        // the selector's own folder unchanged.
        memcpy(out_folder->path, folder.path, FOLDER_PATH_SIZE);
        const char* typed = name_box != nullptr ? name_box->text.text : nullptr;
        if (mode == 3 && typed != nullptr && typed[0] != 0)
            (void)folder_enter_subfolder(out_folder, typed, 0);
    }
    if (out_name != nullptr)
        name_result(out_name);
    return true;
}

bool WM_FILE_SELECT::get_result(FOLDER* out_folder, char* out_name, size_t size)
{
    MARN_STRING name;
    // The name is made only when there is a buffer of at least one byte; snprintf cuts it to size
    // - 1 bytes and always ends it with a zero.
    if (!get_result(out_folder, out_name != nullptr && size > 0 ? &name : nullptr))
        return false;
    if (out_name != nullptr && size > 0)
        snprintf(out_name, size, "%s", name.text != nullptr ? name.text : "");
    return true;
}
