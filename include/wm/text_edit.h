#pragma once
// WM_TEXT_EDIT: the single-line text entry field. One line of 8-bit text with
// an insertion cursor, a selection (mouse or Shift with the cursor keys), the
// clipboard (Ctrl+C, Ctrl+X, Ctrl+V), one step of undo (Ctrl+Z back to the
// text it had when it gained the focus), a character filter, a maximum
// length, a password mode and horizontal scrolling. Return, and on request
// every change, goes to the event callback, whose result is the action code.
// Typed characters and pasted text are outside input: controls and whatever
// the filter refuses are dropped, lengths are bounded.
//
// The text is a library text: characters above U+00FF stand in
// wide-character runs (0x01, ",XXXX" per character, 0x01). The cursor, the
// selection and every edit step over such a character as one character, so
// an index held by the field is always a character stop (see CHAR_STOP) and
// an edit leaves every run whole and closed. Lengths count bytes.
#include <string>
#include <vector>

#include "core/folder.h"
#include "core/marn_string.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "graphics/image_set.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_KEYBOARD_DIALOG;
struct KEYBOARD_LAYOUT;
struct CLIP_FIELDS;

// Accepts or refuses one typed or pasted character.
typedef bool (*TEXT_EDIT_FILTER)(INT_U16 character);

// box_flags
enum : INT_U16
{
    TEXT_EDIT_INDENTED = 0x1,
    TEXT_EDIT_RAISED = 0x2,
    TEXT_EDIT_PASSWORD = 0x4,
    TEXT_EDIT_ICON_LEFT = 0x8,
    TEXT_EDIT_ICON_RIGHT = 0x10,
    TEXT_EDIT_ICON_TOP = 0x20,
    TEXT_EDIT_ICON_BOTTOM = 0x40,
    TEXT_EDIT_DONT_RESIZE = 0x80,
    TEXT_EDIT_DARKENED = 0x100,
};

// Keysyms the field acts on besides Return.
enum : INT_U32
{
    WM_KEY_HOME = 65360,
    WM_KEY_LEFT = 65361,
    WM_KEY_RIGHT = 65363,
    WM_KEY_END = 65367,
    WM_KEY_DELETE = 65535,
};

class WM_TEXT_EDIT : public WM_SCREEN_OBJECT
{
public:
    // max_length is the most characters the text may hold (above 32767 counts
    // as 32767); the height follows the font and gaps. The style set is
    // required and copied; a null text is empty.
    WM_TEXT_EDIT(INT_S16 x, INT_S16 y, INT_U16 width, INT_U16 max_length, const char* text, const WM_STYLE_SET* style,
                 WM_EVENT_CALLBACK callback, void* user_pointer, PTR_INT_CAST user_value);
    ~WM_TEXT_EDIT() override;

    // Overrides, in slot order.
    ACTION_CODE process() override;
    bool can_focus() override;
    void set_focus(bool* gone = nullptr) override;
    INT_S16 get_x() override;
    INT_S16 get_y() override;
    void paint() override;

    // Added virtual operations, in slot order.
    // Null empties; a longer text is cut to max_length; the cursor goes to the
    // end. The selection is kept as it is.
    virtual void set_text(const char* new_text);
    // The character index a click at x addresses (y unused).
    virtual INT_S16 char_index_at(INT_S16 px, INT_S16 py);

    // n < 1 ignored; a longer text is cut and the cursor put at its end.
    void set_max_length(INT_S32 n);
    void select_all();
    void clear_selection();
    bool set_frame_images(const char* path_text, const char* name, const WM_STYLE_SET* style_set);
    bool set_frame_images_from_folder(const FOLDER& folder, const char* name, const WM_STYLE_SET* style_set);
    void clear_frame_images();
    [[nodiscard]] bool has_frame_images() const;

    // The on-screen keyboard hand-over (used only while keyboard_mode is 1).
    void open_keyboard();
    void close_keyboard();
    // Event callback of the keyboard dialog's own field; user pointer: this field.
    static ACTION_CODE keyboard_done(WM_SCREEN_OBJECT* source, void* field, PTR_INT_CAST user_value);

    // Character filters for the filter field. accept_char, the filter of
    // file and folder names, takes the letters, marks and digits of every
    // script above 255 too; the others refuse codes above 255.
    static bool accept_char(INT_U16 character);
    static bool accept_number_char(INT_U16 character);
    static bool accept_name_char(INT_U16 character);
    static bool accept_word_char(INT_U16 character);
    static bool accept_alnum_char(INT_U16 character);

    // Layout helpers shared by paint and char_index_at (the field's font on
    // the drawing target): the first index shown and the x of an index.
    [[nodiscard]] INT_S32 first_visible_index();
    [[nodiscard]] INT_S32 index_x(INT_S32 first, INT_S32 index);
    [[nodiscard]] INT_S32 text_length() const;

    // Fields, in order.
    MARN_STRING text;
    MARN_STRING hint;
    MARN_STRING undo_text;
    INT_S16 max_length;
    INT_S16 cursor;
    INT_U8 return_pressed;          // 1 while the callback runs for Return
    TEXT_EDIT_FILTER filter;        // null accepts everything
    INT_U8 read_only;
    INT_U8 enabled;
    ARGB_COLOUR text_colour;
    ARGB_COLOUR background_colour;
    ARGB_COLOUR cursor_colour;
    ARGB_COLOUR selection_colour;
    INT_U8 button_down;             // button 1 as seen in the previous frame
    INT_U8 notify_on_change;
    INT_S8 font;
    INT_S16 font_width;
    INT_S16 font_height;
    INT_S16 gap_left;
    INT_S16 gap_right;
    INT_S16 gap_top;
    INT_S16 gap_bottom;
    INT_S16 selection_anchor;       // -1 with selection_end -1: no selection
    INT_S16 selection_end;
    INT_S16 drag_x;                 // -1: no drag
    INT_S16 drag_y;
    WM_STYLE_SET style;
    INT_U8 constructed;
    INT_U16 box_flags;
    IMAGE icon;
    IMAGE_SET frame_images;
    // 1: a paste arrives whole or not at all; one the filter or max_length
    // would cut leaves the field as it was, its selection too. 0 after
    // construction; owners set it directly.
    INT_U8 paste_whole;

protected:
    // A place the cursor may stand: before a character, or at the end of the
    // text. Before a run's first character it stands outside the run (on its
    // opening byte), between two of its characters inside it (on the comma
    // that leads the second), after its last character outside it.
    struct CHAR_STOP
    {
        INT_S32 at;       // byte index in the text
        bool in_run;      // a run is open at `at`
        INT_S32 x;        // width of the text before `at` in the field's font
        INT_U32 code;     // the character that starts here; 0 at the end
    };
    // The stops of the text in order: the first at 0, the last at its length.
    // Widths only when measure is set (else 0).
    [[nodiscard]] std::vector<CHAR_STOP> char_stops(bool measure = false) const;
    // The index in stops of the last stop at or before a byte index.
    [[nodiscard]] static size_t stop_index(const std::vector<CHAR_STOP>& stops, INT_S32 at);
    // Replaces the characters between the stops at or before from and to with
    // insertion (a library text whose runs are closed), keeping every run
    // whole: a run cut open is closed or reopened, and runs that come to meet
    // are joined. False, with nothing changed, when the result would be longer
    // than limit bytes; else *caret is the stop right after the insertion.
    bool replace_between(INT_S32 from, INT_S32 to, const std::string& insertion, INT_S32 limit, INT_S32* caret);
    // The text replace_between would make, without changing anything.
    [[nodiscard]] std::string spliced(INT_S32 from, INT_S32 to, const std::string& insertion, INT_S32* caret) const;

    // What surrounds the text: the frame images, or the background (darkened
    // instead with darken and TEXT_EDIT_DARKENED) and the frame, then the icon
    // centred in its gap. Answers the target's clip as it was before the icon.
    CLIP_FIELDS paint_frame_and_icon(IMAGE* target, bool darken);

private:
    [[nodiscard]] bool has_selection() const { return selection_anchor != -1 || selection_end != -1; }
    [[nodiscard]] bool password() const { return (box_flags & TEXT_EDIT_PASSWORD) != 0; }
    void delete_selection();
    ACTION_CODE notify();
    ACTION_CODE handle_key(bool* notified);
    ACTION_CODE handle_char(INT_U8 c, bool* notified);
    void move_cursor(INT_S32 to, bool shift);
    void copy_selection_to_clipboard();
    // Answers true when the filter deleted the entry; *changed tells whether
    // the paste touched the text (a refused whole paste did not).
    [[nodiscard]] bool paste(bool* changed);
    // The selection's ends in order, within the text.
    void selection_range(INT_S32* lo, INT_S32* hi) const;
    // The filter's verdict on c; the filter may delete the entry, which
    // raises `gone` (false on entry).
    bool filter_accepts(INT_U16 c, bool* gone);
    // A text longer than max_length loses characters at its end, never a part
    // of one (a run left open is closed).
    void cut_to_max_length();
    // The index in stops (of the text, measured) of the first character shown.
    [[nodiscard]] size_t first_visible(const std::vector<CHAR_STOP>& stops);
    // Width of the first count bytes of s in the field's font (-1: all of it); a
    // shorter prefix must lie in the field's own text, which is cut in place.
    [[nodiscard]] INT_S32 measure(const char* s, INT_S32 count) const;

};

// Toolkit-wide values of the text fields.
extern MARN_STRING default_hint;                 // shown in an empty field without a hint
// 255 undecided; 0 hardware keyboard; 1 typing through the keyboard dialog.
extern INT_U8 keyboard_mode;
extern WM_KEYBOARD_DIALOG* keyboard_dialog;      // borrowed: the pop-up list owns it
extern INT_U8 mouse_cursor_feedback;             // 1: the text cursor over a field
extern INT_U8 keyboard_option_1;                 // passed to the keyboard dialog
extern INT_U8 keyboard_option_2;
