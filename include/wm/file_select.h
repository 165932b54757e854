#pragma once
// WM_FILE_SELECT: the library's file and folder chooser over the local file
// system, in three modes: 1 an existing file, 2 a new or existing file, 3 a
// folder. Top to bottom: a hint, "Location:" and a location menu listing the
// shown folder and its ancestors; a list with one row per drive, folder or
// file; a name box; "New Folder", "Cancel" and "OK". The pseudo-location
// "My Computer" lists the drives. The dialog never closes itself: OK and
// Cancel store 1 or 0 in its user value and call the owner's callback, which
// reads get_result and closes it.
//
// Folder names, links, unreadable folders, icon files and the mount table are
// outside input: a folder that cannot be listed shows only the parent row, a
// missing icon stays empty, a path that would grow past its limit is refused.
#include <cstddef>
#include <string>
#include <vector>

#include "core/folder.h"
#include "core/marn_string.h"
#include "core/types.h"
#include "graphics/image.h"
#include "wm/button.h"
#include "wm/dialog.h"
#include "wm/style_set.h"

class WM_GRID;
class WM_MENU;
class WM_SCRIPT;
class WM_TEXT_EDIT;
struct FOLDER_LIST_ITEM;

// Ids of the parts, passed as the user pointer of each to on_button.
enum : INT_U8
{
    FILE_SELECT_OK = 1,
    FILE_SELECT_CANCEL = 2,
    FILE_SELECT_NEW_FOLDER = 3,
    FILE_SELECT_LOCATION = 4,
    FILE_SELECT_DRIVE = 5,
    FILE_SELECT_FOLDER_ROW = 6,
    FILE_SELECT_FILE_ROW = 7,
    FILE_SELECT_NAME_BOX = 8,
    // The new-folder question's name field (it notifies on every change).
    FILE_SELECT_NEW_FOLDER_NAME = 9,
};

// The shared icons, indexes into file_select_icons: the ten drive kinds, then
// "folder", "file" and "parent_folder". Empty until a file selector is built
// and an icon file of that name is found in "$ICONDATA".
enum : INT_U8
{
    FILE_SELECT_ICON_FOLDER = 10,
    FILE_SELECT_ICON_FILE = 11,
    FILE_SELECT_ICON_PARENT = 12,
    FILE_SELECT_ICON_COUNT = 13,
};
extern IMAGE file_select_icons[FILE_SELECT_ICON_COUNT];
extern const char* const file_select_icon_names[FILE_SELECT_ICON_COUNT];
// Loads every icon whose width is still 0 (a missing file leaves it empty).
void load_file_select_icons();

// Size text of a listing entry: one decimal and "b", "k", "M" or "G" (all
// thresholds strict: 1024 bytes are "1024.0 b"), in 64 bits.
const char* file_size_text(INT_U64 size);

// The longest name, in bytes, of a file system that does not tell its own.
constexpr size_t FILE_NAME_BYTES_MOST = 255;

class WM_FILE_SELECT : public WM_DIALOG
{
public:
    // width and height 0xFFFF mean 500 and 350. A: the location menu's
    // button style, B its pop-up style, menu styles 3 and 4 its item styles
    // (may be null); C the name box's style; D the list's grid style (and its
    // visibility); E the list's scroll-bar style.
    WM_FILE_SELECT(INT_S16 x, INT_S16 y, INT_S16 w, INT_S16 h, const WM_STYLE_SET* a, const WM_STYLE_SET* b,
                   const WM_STYLE_SET* c, const WM_STYLE_SET* d, const WM_STYLE_SET* e, INT_U8 shown,
                   WM_EVENT_CALLBACK callback, void* pointer, const char* ok_text, const char* cancel_text,
                   const char* new_folder_text, const WM_STYLE_SET* menu_style_3, const WM_STYLE_SET* menu_style_4);
    // 500 x 350 with the five style sets derived from the contents style set.
    static WM_FILE_SELECT* construct_default_texts(INT_S16 x, INT_S16 y, INT_U8 shown, WM_EVENT_CALLBACK callback,
                                                   void* pointer, const char* ok_text, const char* cancel_text,
                                                   const char* new_folder_text);
    ~WM_FILE_SELECT() override;

    void build(WM_EVENT_CALLBACK callback, void* pointer, const WM_STYLE_SET* a, const WM_STYLE_SET* b,
               const WM_STYLE_SET* c, const WM_STYLE_SET* d, const WM_STYLE_SET* e, const char* ok_text,
               const char* cancel_text, const char* new_folder_text, const WM_STYLE_SET* menu_style_3,
               const WM_STYLE_SET* menu_style_4);
    // Prepares a view; modes other than 1 to 3 change only mode and extension.
    void open(INT_U8 new_mode, const FOLDER* start_folder, const char* default_name, const char* extension_text);
    // Rebuilds the lists first when asked, then the dialog's process.
    ACTION_CODE process() override;
    static ACTION_CODE on_button(WM_SCREEN_OBJECT* object, void* id, PTR_INT_CAST dialog);
    void add_file_row(const FOLDER_LIST_ITEM* entry);
    void add_entry(const FOLDER_LIST_ITEM* entry) { add_file_row(entry); }
    // The choice: out_folder takes the shown folder, out_name the name (null
    // allowed). False, nothing written, for a mode outside 1 to 3.
    bool get_result(FOLDER* out_folder, MARN_STRING* out_name);
    // The name into a buffer of size bytes, cut to fit and terminated.
    bool get_result(FOLDER* out_folder, char* out_name, size_t size);
    // Whether the new-folder question makes a folder of name in in_folder
    // (its OK is there, Return and OK answer, only then): not empty or
    // blanks alone, not "." or "..", which name folders that exist already,
    // and not longer in UTF-8, the form mkdir sees, than the folder's file
    // system takes a name (its NAME_MAX; FILE_NAME_BYTES_MOST where it does
    // not tell, or for a null folder).
    [[nodiscard]] static bool makes_new_folder(const char* name, const FOLDER* in_folder);

    // Fields, in order.
    INT_U8 mode;
    FOLDER folder;
    MARN_STRING extension;
    INT_U8 show_hidden;
    INT_U8 at_my_computer;
    MARN_STRING my_computer_text;
    MARN_STRING new_folder_title;
    MARN_STRING new_folder_prompt;
    INT_U8 rebuild;
    // 32-bit like the grid's rows: a folder may hold more than 32767 entries.
    INT_S32 selected_row;
    INT_S32 row_count;
    INT_U8 new_folder_same_rect;
    WM_BUTTON* ok_button;            // children of the client area
    WM_BUTTON* cancel_button;
    WM_BUTTON* new_folder_button;
    WM_SCRIPT* hint_caption;         // cells of the top row
    WM_SCRIPT* location_caption;
    WM_MENU* location_menu;
    WM_TEXT_EDIT* name_box;          // a child of the client area
    WM_GRID* file_grid;              // a child of the client area
    WM_STYLE_SET new_folder_style;
    // The new-folder flag: while 0, "New Folder" stays hidden and disabled.
    INT_U8 new_folder_allowed;
    WM_GRID* top_row;                // a child of the client area

private:
    // Column 1's text of every row as listed (a shown name may be shortened).
    std::vector<std::string> row_names;
    // The captions' texts as their owner set them, and as last shown: a
    // caption shortened to its cell keeps its whole text for a wider cell.
    std::string hint_full, hint_shown, where_full, where_shown;
    // 1 while the list's dates show the time as well.
    INT_U8 date_with_time = 1;

    // For construct_default_texts.
    WM_FILE_SELECT(INT_S16 x, INT_S16 y, INT_U8 shown, WM_EVENT_CALLBACK callback, void* pointer,
                   const char* ok_text, const char* cancel_text, const char* new_folder_text);
    void set_defaults();
    void rebuild_lists();
    // Shares the top row out by what it shows: no caption runs into its
    // neighbour (the hint, and the location caption, end with "…" where the
    // row is too narrow for them).
    void fit_top_row();
    // The list's columns for these entries: the name column takes at least
    // half of the list; the date form is chosen to fit.
    void fit_list_columns(const FOLDER_LIST_ITEM* entries, size_t count);
    // Every cell text of the list that does not fit its cell ends with "…".
    void fit_row_texts();
    // The list's text colour: its style's foreground, drawn on its background.
    [[nodiscard]] const ARGB_COLOUR* list_text_colour() const;
    void update_ok();
    static void set_button_enabled(WM_BUTTON* button, bool on);
    void update_new_folder(bool on);
    void empty_location_menu();
    void add_location_item(const char* text, PTR_INT_CAST level);
    void scroll_list_to_top();
    void set_row_highlight(INT_S32 row, bool on);
    const char* row_name(INT_S32 row);
    void open_new_folder_dialog();
    void name_result(MARN_STRING* out_name);
};
