#pragma once
// INSTALL_DIALOG: the dialog of one installer page. Its constructor builds the
// page that DATABASE::page names; a page change never edits a dialog, the
// page is rebuilt instead, so the dialog keeps no state of its own. One
// handler, handle_button, serves every control of every page.
#include "core/types.h"
#include "graphics/image.h"
#include "wm/button.h"
#include "wm/dialog.h"
#include "wm/screen_object.h"

class WM_CHECK_BOX;
class WM_GRID;
class WM_PROGRESS_BAR;
class WM_SCRIPT;
class WM_TEXT_WIN;

// Handler ids of the page controls (the user pointer of each control).
enum : INT_S32
{
    INSTALL_ID_QUIT = 1,
    INSTALL_ID_INSTALLATION = 2,
    INSTALL_ID_LANGUAGE = 3,
    INSTALL_ID_SYSTEM_PATHS = 4,
    INSTALL_ID_LOCATION = 5,
    INSTALL_ID_DESKTOP_SHORTCUT = 6,
    INSTALL_ID_MENU_SHORTCUT = 7,
    INSTALL_ID_ABOUT = 8,
    INSTALL_ID_DESKTOP_CHECK = 9,
    INSTALL_ID_GO_TO_PAGE = 100,
    INSTALL_ID_COPY_ERROR = 101,
};

class INSTALL_DIALOG : public WM_DIALOG
{
public:
    // Builds the page DATABASE::page at (x, y) (screen coordinates; -1 centres).
    INSTALL_DIALOG(INT_S16 x, INT_S16 y);
    ~INSTALL_DIALOG() override;

    // The handler of every page control: (object, id, value) -> action code.
    // Ids 4 and 5 carry the page's dialog as their (pointer-wide) value.
    static ACTION_CODE handle_button(WM_SCREEN_OBJECT* object, void* id, PTR_INT_CAST value);

    // The install step's progress display: percentage and the file's path
    // (or any other text). Nothing without a progress bar.
    void show_progress(INT_S32 percentage, const char* text);
    // The end of the installing (or packing) page: the footer lets the user on.
    void finish_install_page();
    // Gives the focus to the page's way forward, when it has one enabled.
    void focus_way_forward();
    // The document pages' keys, wherever the focus is: Up, Down, Prior (PgUp)
    // and Next (PgDn) scroll the text by a row or a screen, Home and End go
    // to its start and end. True when the keysym is one of them.
    bool scroll_document(INT_U32 keysym);

    WM_BUTTON* quit_button;            // children of the client area
    WM_BUTTON* previous_button;
    WM_BUTTON* next_button;
    WM_PROGRESS_BAR* progress_bar;     // pages 0 and 8, else null
    WM_SCRIPT* file_caption;           // pages 0 and 8, else null
    WM_TEXT_WIN* document_window;      // pages 1, 4, 5 and 9, else null

private:
    void build_progress_page(INT_S16 client_width, INT_S16 content_height);
    void build_document_page(INT_S16 client_width, INT_S16 content_height);
    void build_list_page(INT_S16 client_width, INT_S16 content_height);
    // Page 7 (options_page.cpp).
    void build_options_page(INT_S16 client_width, INT_S16 content_height);
    void relabel(WM_BUTTON* button, INT_S32 text_id, INT_S32 hint_id, const char* icon_name);
};

// Page-scoped references for the handler: set when their page is built and
// used only while it is shown (the dialog's destructor forgets its own).
extern WM_GRID* list_grid;             // pages 3, 6 and 7
extern WM_BUTTON* location_button;     // page 7
extern WM_BUTTON* folder_button;       // page 7

// The button's width becomes its text's width plus the left and right border
// gaps of the dialogs' button style set; its height stays.
void fit_button_to_text(WM_BUTTON* button);
// Enables or disables a button; a change redraws a shown button and a disabled
// one loses its pressed state.
void set_button_enabled(WM_BUTTON* button, bool on);
// Lets the button take the keyboard focus (Tab reaches it, Return presses it)
// and, with a keysym other than 0, be pressed by that key without the focus.
void set_button_keys(WM_BUTTON* button, INT_U32 hot_key = 0);
// A box's answers take the keys: each is a Tab stop that shows its focus,
// Return presses the focused one, Escape presses escape_answer (may be null),
// and the focus starts on first (its safe or forward answer).
void give_answers_keys(WM_BUTTON* const* answers, INT_S32 count, WM_BUTTON* first, WM_BUTTON* escape_answer);
// Escape: the key of the quit button and of the buttons that leave a dialog
// without a change.
enum : INT_U32 { INSTALL_KEY_ESCAPE = 65307 };
// Copies a skin icon into the button's icon; an empty icon changes nothing.
void set_button_icon(WM_BUTTON* button, const IMAGE& icon);
// The database icon of a skin icon name ("forw_icon" ...); an empty image for
// an unknown name.
const IMAGE& skin_icon(const char* name);
// Sets the grid's row height for rows made from now on: visible-row count off;
// 0 stands for the row height of the grid's style; the stored height is the
// height less the style's y spacing, at least 1.
void set_grid_row_height(WM_GRID* grid, INT_S32 height);

// The focus shows as a control's mouse-over look. A button whose own set
// has none takes the page buttons' one; a check box shows its focus on its
// label, in its set's mouse-over look or the page buttons' one. So every
// control Tab reaches shows that it has the focus.
void lend_focus_look(WM_BUTTON* button);
void show_focus_on_label(WM_CHECK_BOX* check_box, const WM_STYLE_SET& style);

// Shows a destination on the options page's location button: a path longer
// than the button keeps its end (the final folders) behind "…", and the
// whole path is the button's hint.
void show_location_text(WM_BUTTON* button, const char* text);
