#pragma once
// WM_TEXT_WIN: the read-only, scrolling, multi-line text display. Added lines
// go into a ring (the oldest drop out when it is full), each with its colour
// and an optional link; they are wrapped at spaces (a word wider than a row
// after a '/' in it, so a path breaks between folders) into a second ring of
// rows that point into the lines. When the rows no longer fit, the window makes its
// own vertical scroll bar. The view follows the newest rows (a log) or, with
// keep_top, stays on the first ones (a document). A click on a linked row
// calls the event callback; a selectable window lets button 1 select text.
// Painting and the mouse are in text_window_painting.cpp.
// Texts and files are outside input: any bytes are kept, any length is
// wrapped (at least one character per row), and nothing recurses per line.
#include "core/folder.h"
#include "core/parameter.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image_set.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_SCROLLBAR;

// One added line. Empty: both texts null, colour 0.
struct TEXT_WIN_LINE
{
    char* text;          // owned (new[]), terminated
    char* link;          // owned (new[]); "" when the line has none
    ARGB_COLOUR colour;
};

// One wrapped row; points into a line, which outlives it.
struct TEXT_WIN_ROW
{
    char* text;          // borrowed: where the row starts in its line's text
    const char* link;    // borrowed: the line's link
    ARGB_COLOUR colour;
    INT_U16 length;      // bytes of the row (a character beyond Latin-1 takes several)
    INT_U8 hex;          // 1 when the row starts inside a wide-character run
};

// box_flags of a text window.
enum : INT_U16
{
    TEXT_WIN_INDENTED = 0x0001,
    TEXT_WIN_RAISED = 0x0002,
    TEXT_WIN_LEFT = 0x0004,
    TEXT_WIN_RIGHT = 0x0008,
    TEXT_WIN_TOP = 0x0010,
    TEXT_WIN_BOTTOM = 0x0020,
    TEXT_WIN_DARKENED = 0x0040,
    TEXT_WIN_HFADING = 0x0080,
    TEXT_WIN_VFADING = 0x0100,
    TEXT_WIN_SHADOW = 0x0200,
    TEXT_WIN_INSET = 0x0400,
    TEXT_WIN_CHISELED = 0x0800,
    TEXT_WIN_REFLECT = 0x1000,
};

// The buffer load_file reads with; the pieces of a longer file line are
// joined again, up to TEXT_WIN_JOINED_LINE bytes (a file without line ends
// still arrives in lines of a bounded size).
constexpr INT_S16 TEXT_WIN_FILE_LINE = 1024;
constexpr size_t TEXT_WIN_JOINED_LINE = 32768;

class WM_TEXT_WIN : public WM_SCREEN_OBJECT
{
public:
    // Inclusive corners; the look from the first style set, the second copied
    // for the scroll bar. A capacity below 1 makes a window that holds nothing.
    WM_TEXT_WIN(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style,
                const WM_STYLE_SET* scroll_style_set, INT_S16 capacity, INT_U8 selectable,
                WM_EVENT_CALLBACK callback, void* user_pointer, PTR_INT_CAST user_value);
    // The confirmation dialog's form: the scroll bar from colours and a width.
    static WM_TEXT_WIN* construct_for_confirm(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 inner_gap,
                                              INT_S16 capacity, INT_S16 scroll_width, const ARGB_COLOUR* slider,
                                              const ARGB_COLOUR* track, const ARGB_COLOUR* arrow, INT_U8 selectable,
                                              INT_U8 visible, WM_EVENT_CALLBACK callback, void* user_pointer,
                                              PTR_INT_CAST user_value);
    // Frees the lines, both rings and the scroll bar.
    ~WM_TEXT_WIN() override;

    // The shared body of the constructors. Font -1 and sizes -1 (or 0xFFFF)
    // take the drawing target's defaults, gaps of -1 the frame border + 5.
    // Fatal 0x90 / 0x91 when a ring cannot be allocated.
    void init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 capacity, INT_U8 selectable,
              const ARGB_COLOUR* background, const ARGB_COLOUR* gradient, INT_S8 font, INT_S16 font_width,
              INT_S16 font_height, INT_U16 box_flags, INT_U16 frame_mask, const WM_STYLE_SET* scroll_style_set,
              INT_S16 gap_left, INT_S16 gap_right, INT_S16 gap_top, INT_S16 gap_bottom);

    // Adds one line per line break (CR, LF, CR LF gives an empty line between).
    // False for a null text or no ring, when a line could not be stored, or
    // when the rows need a scroll bar and create is 0.
    bool add_text(const char* text, const char* link, const ARGB_COLOUR* colour, INT_U8 redraw, INT_U8 create);
    // Every line of a text file, each added whole (see TEXT_WIN_JOINED_LINE);
    // true when at least one line was read.
    bool load_file(FOLDER* folder, const char* name, const ARGB_COLOUR* colour);
    void clear();
    void set_colour(const ARGB_COLOUR* colour);
    void clear_selection();
    // The selected text, each row followed by a space while room is left;
    // at most size - 1 bytes, terminated, and only whole characters (a wide
    // character goes out in a closed run). Nothing for null or size < 1.
    void copy_selection(char* buffer, INT_S16 size);
    bool load_background(const char* path_text, const char* base_name, const WM_STYLE_SET* style);
    bool load_background_from_folder(const FOLDER& folder, const char* base_name, const WM_STYLE_SET* style);
    void clear_background();
    [[nodiscard]] bool has_background() const;

    // Inner operations.
    // Stores the row at screen_head and the rows its wrapping needs; 1 when a
    // scroll bar is needed (create 0) or was created. Rows break at blanks
    // between characters, a run's characters counting as the characters they
    // stand for; a word wider than the row is cut where it stops fitting.
    INT_S32 add_line(char* text, const char* link, const ARGB_COLOUR* colour, INT_U8 create);
    void rewrap();
    // The column of the character under x in a row (measured to the end of
    // its line): the byte where that character's bytes begin, a wide
    // character's run counting as the characters it holds.
    INT_S16 column_at(INT_S16 row, INT_S16 px);
    static ACTION_CODE scrollbar_changed(WM_SCREEN_OBJECT* bar, void* window, PTR_INT_CAST user_value);

    // Derived values of the painter and the mouse.
    [[nodiscard]] INT_S32 row_pitch() const;          // font_height, the target's default for 0 / 0xFFFF
    [[nodiscard]] INT_S32 first_visible_row() const;
    [[nodiscard]] INT_S32 shown_rows() const;         // row slots painted from the first visible row
    [[nodiscard]] INT_S32 rows_offset() const;        // vertical offset of the rows (top, centred, bottom)
    [[nodiscard]] INT_S32 row_at(INT_S16 py) const;   // the ring index drawn at py; -1 where no row is shown
    [[nodiscard]] INT_S32 reserved_width() const;     // R: the scroll bar's width while it exists
    [[nodiscard]] bool in_text_area(INT_S16 px, INT_S16 py) const;
    [[nodiscard]] INT_U16 text_style() const;
    [[nodiscard]] bool has_selection() const { return selection_start_row != -1 && selection_end_row != -1; }

    // Overrides, in slot order.
    ACTION_CODE process() override;
    void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children) override;
    bool can_focus() override;
    void paint() override;

    // Fields, in order.
    PARAMETER scroll_position;       // 0 newest rows .. (screen_count - 1) - last_visible_row first rows
    TEXT_WIN_LINE* data_buffer;      // owned ring of capacity lines
    TEXT_WIN_ROW* screen_buffer;     // owned ring of capacity rows
    WM_SCROLLBAR* scroll_bar;        // owned child, null while the rows fit
    INT_S16 screen_head;
    INT_S16 screen_count;
    INT_S16 data_head;
    INT_S16 data_count;
    FLOAT_64 slider_scale;
    INT_S16 last_visible_row;        // visible rows - 1 (-1: too low for a row)
    INT_S16 capacity;
    char* clicked_link;              // borrowed, set while the callback runs for a click
    INT_U8 keep_top;
    INT_U8 selectable;
    INT_U8 left_pressed;
    INT_U8 right_pressed;
    INT_U8 left_click;
    INT_U8 right_click;
    INT_S16 press_x;
    INT_S16 press_y;
    INT_S16 press_row;               // -1 once a selection started; -2 pressed on no row
    INT_S16 selection_start_row;
    INT_S16 selection_start_column;
    INT_S16 selection_end_row;
    INT_S16 selection_end_column;
    INT_S16 anchor_row;
    INT_S16 anchor_column;
    ARGB_COLOUR background_colour;
    ARGB_COLOUR gradient_colour;
    INT_S8 font;
    INT_S16 font_width;
    INT_S16 font_height;
    INT_S16 gap_left;
    INT_S16 gap_right;
    INT_S16 gap_top;
    INT_S16 gap_bottom;
    INT_U16 box_flags;
    INT_U16 frame_mask;
    IMAGE_SET background_images;
    WM_STYLE_SET scroll_style;

private:
    // The base only: construct_for_confirm and the style constructor fill it.
    WM_TEXT_WIN(INT_U8 visible, WM_EVENT_CALLBACK callback, void* user_pointer, PTR_INT_CAST user_value);
    void set_fields_to_defaults();
    bool add_single_line(const char* text, size_t length, const char* link, const ARGB_COLOUR* colour,
                         INT_U8 redraw, INT_U8 create);
    // Width of the first count bytes of s (s is the window's own line text),
    // starting in run mode hex.
    [[nodiscard]] INT_S32 prefix_width(char* s, INT_S32 count, INT_U8 hex) const;
    // Where the row starting at text in run mode hex ends: its length in
    // bytes, or -1 when the whole text fits usable; *next and *next_hex: where
    // the following row starts, after the blanks at the cut (at the text's
    // end when nothing is left).
    [[nodiscard]] INT_S32 row_cut(const char* text, INT_U8 hex, INT_S32 usable, INT_S32* next,
                                  INT_U8* next_hex) const;
    [[nodiscard]] INT_S32 row_age(INT_S32 row) const;
    // Rows beyond the page: the scroll range, never below 0.
    [[nodiscard]] INT_S32 scroll_rows_beyond() const;
    void redraw_if_visible();
    void free_rings();

};
