/*
 * Implements a single-line text field over 8-bit text in which wide characters are stored as runs:
 * a WIDE_CHAR_RUN byte, one comma and four hex digits per character, and a closing WIDE_CHAR_RUN.
 * char_stops walks that text with the painter's TEXT_CURSOR and yields one stop per character
 * boundary, and nearly every edit, cursor move, hit test and paint maps byte offsets to stops
 * through stop_index. Edits are built by spliced, which cuts at two stops, closes or reopens runs
 * at the seams and joins runs that meet, and are committed by replace_between only when the result
 * fits. process runs each frame: focus and drag selection from the mouse, the pending keysym
 * through handle_key, then queued characters through handle_char, stopping as soon as a callback
 * deletes the field. In keyboard_mode 1 an on-screen keyboard dialog, shared by all fields through
 * keyboard_dialog, edits the text and hands it back through keyboard_done.
 */
#include "wm/text_edit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/text_file.h"
#include "core/wide_word_char.h"
#include "graphics/text.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/click_sound.h"
#include "wm/deletion_guard.h"
#include "wm/dialog.h"
#include "wm/frame_painter.h"
#include "wm/keyboard.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"

// Shared by every field: drawn chiseled in an empty, editable field whose own hint is empty.
MARN_STRING default_hint("");
// 255 means not decided yet; the first field built sets it to 0 or 1. In mode 1, Return and a
// click open the keyboard dialog, and Delete and typed characters are dropped while no dialog is
// open.
INT_U8 keyboard_mode = 255;
// At most one keyboard dialog exists at a time, for the field that opened it; null when none is
// open.
WM_KEYBOARD_DIALOG* keyboard_dialog = nullptr;
// Nonzero lets process request mouse cursor 5 while the pointer is over a field.
INT_U8 mouse_cursor_feedback = 1;
// Passed straight to the keyboard dialog; option 1 also chooses between two values of the argument
// just before it.
INT_U8 keyboard_option_1 = 0;
INT_U8 keyboard_option_2 = 0;

namespace
{

// The platform reports a hardware keyboard on Linux. Asking gather_system_info
// would start programs and name look-ups (seconds) for this one flag.
bool hardware_keyboard_present()
{
    // Always true here, so the first field sets keyboard_mode to 0 unless it was set beforehand.
    return true;
}

// Typed and pasted characters: controls and DEL never enter the text.
bool is_text_char(INT_U8 c)
{
    // Codes 0 to 31 and 127 fail; every byte from 128 up passes.
    return c >= 32 && c != 127;
}

// Letters of the 8-bit text: ASCII's and Latin-1's (ª, µ, º and À to ÿ but
// × and ÷), whatever the process's locale says.
bool is_letter(INT_U16 c)
{
    // Codes above 255 are never letters here; 128 to 255 are checked against Latin-1 positions.
    if (c < 128)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool is_digit(INT_U16 c)
{
    return c >= '0' && c <= '9';
}

// The most bytes a field's text may come to: its indexes are INT_S16.
constexpr INT_S32 MOST_BYTES = 32767;

// Appends piece to out, where both end and begin outside runs: a run that
// out closes and one that piece opens become one run, as the text's one
// form has it. Answers where piece begins in out (on the joining comma
// when two runs were joined).
size_t append_joined(std::string* out, const std::string& piece)
{
    // Example: out ends R ",00E9" R and piece is R ",0101" R "c": out's closing byte is dropped,
    // piece is appended from its comma, and the result holds one run ",00E9,0101". The size check
    // keeps piece[1] in range, so a lone run byte is appended as is.
    if (!out->empty() && out->back() == WIDE_CHAR_RUN && piece.size() > 1 && piece[0] == WIDE_CHAR_RUN)
    {
        out->pop_back();
        const size_t at = out->size();
        // A piece whose run starts without a comma gets one, so the groups stay comma-separated.
        if (piece[1] != ',')
            *out += ',';
        out->append(piece, 1, std::string::npos);
        return at;
    }
    // No join: piece starts exactly at the old end of out.
    const size_t at = out->size();
    *out += piece;
    return at;
}

// Characters as a library text with its runs closed.
struct LIBRARY_TEXT_WRITER
{
    // A run's character stays in a run, whatever its code.
    void add(INT_U32 code, bool wide)
    {
        // A byte character closes any open run first; the cast keeps only the low 8 bits of code.
        if (!wide)
        {
            close();
            out += (char)code;
            return;
        }
        // The opening byte is written once per run; later wide characters only add groups.
        if (!in_run)
            out += WIDE_CHAR_RUN;
        in_run = true;
        char group[8];
        // Each wide character becomes a comma and four uppercase hex digits of its low 16 bits:
        // 0x0101 gives ",0101". paste splits codes above 0xFFFF into two halves before adding
        // them.
        snprintf(group, sizeof group, ",%04X", (unsigned)(code & 0xFFFF));
        out += group;
    }
    // Does nothing when no run is open; out must be closed with it before use, or a trailing run
    // stays open.
    void close()
    {
        if (in_run)
            out += WIDE_CHAR_RUN;
        in_run = false;
    }
    // The encoded text built so far.
    std::string out;
    // True between an opening run byte and the close that ends it.
    bool in_run = false;
};

}   // namespace

// ---- Construction ----------------------------------------------------------------

WM_TEXT_EDIT::WM_TEXT_EDIT(INT_S16 px, INT_S16 py, INT_U16 w, INT_U16 max_length_in, const char* initial,
                           const WM_STYLE_SET* style_in, WM_EVENT_CALLBACK callback, void* pointer,
                           PTR_INT_CAST value)
    : WM_SCREEN_OBJECT(style_in->visible, callback, pointer, value), max_length(0), cursor(0), return_pressed(0),
      filter(nullptr), read_only(0), enabled(1), text_colour(0), background_colour(0), cursor_colour(0),
      selection_colour(0), button_down(0), notify_on_change(0), font(-1), font_width(0), font_height(0),
      gap_left(0), gap_right(0), gap_top(0), gap_bottom(0), selection_anchor(-1), selection_end(-1), drag_x(-1),
      drag_y(-1), constructed(0), box_flags(0), frame_images(global_image_cache()), paste_whole(0)
{
    KEYBOARD_INFO queue_use;
    const WM_STYLE_SET& s = *style_in;

    // Indent and raise count only with a border; if both are set, paint draws the indented frame.
    if (s.ssf & SSF_DRAW_BORDER)
    {
        if (s.ssf & SSF_INDENT_BORDER)
            box_flags |= TEXT_EDIT_INDENTED;
        if (s.ssf & SSF_OUTSTANDING_BORDER)
            box_flags |= TEXT_EDIT_RAISED;
    }
    if (s.ssef & SSEF_TE_PASSWORD)
        box_flags |= TEXT_EDIT_PASSWORD;
    if (s.ssf & SSF_ICON_LEFT)
        box_flags |= TEXT_EDIT_ICON_LEFT;
    if (s.ssf & SSF_ICON_RIGHT)
        box_flags |= TEXT_EDIT_ICON_RIGHT;
    if (s.ssf & SSF_ICON_TOP)
        box_flags |= TEXT_EDIT_ICON_TOP;
    if (s.ssf & SSF_ICON_BOTTOM)
        box_flags |= TEXT_EDIT_ICON_BOTTOM;
    if (s.ssf & SSF_DONT_RESIZE_IMAGE)
        box_flags |= TEXT_EDIT_DONT_RESIZE;
    if (s.ssf & SSF_DARKENED_BACKGROUND)
        box_flags |= TEXT_EDIT_DARKENED;

    // Decided once for the whole program, by whichever field is built first.
    if (keyboard_mode == 255)
        keyboard_mode = hardware_keyboard_present() ? 0 : 1;

    const IMAGE* target = drawing_target;
    // A style value of 0xFF or 0xFFFF means unset: the font and its sizes then come from the
    // drawing target, or stay unset without one.
    font = (INT_S8)(s.font_id != 0xFF ? s.font_id : (target != nullptr ? target->font : 0xFF));
    font_width = (INT_S16)(s.font_x_sz != 0xFFFF ? s.font_x_sz : (target != nullptr ? target->char_width : 0));
    font_height = (INT_S16)(s.font_y_sz != 0xFFFF ? s.font_y_sz : (target != nullptr ? target->char_height : 0));
    // The frame's own border width fills in for any gap the style leaves unset.
    const INT_U16 b = frame_border_width(this, 1);
    gap_left = (INT_S16)(s.border_left_gap != 0xFFFF ? s.border_left_gap : b);
    gap_right = (INT_S16)(s.border_right_gap != 0xFFFF ? s.border_right_gap : b);
    gap_top = (INT_S16)(s.border_top_gap != 0xFFFF ? s.border_top_gap : b);
    gap_bottom = (INT_S16)(s.border_bottom_gap != 0xFFFF ? s.border_bottom_gap : b);

    x = px;
    y = py;
    // width is an INT_S16, so larger requests are clamped.
    width = (INT_S16)(w > 32767 ? 32767 : w);
    // Room for accents over capitals, which reach above the character cell.
    height = (INT_S16)(gap_top + gap_bottom + font_height +
                       text_overshoot(drawing_target, (INT_U8)font, (INT_U16)font_height));

    // The length is an INT_S16 field: larger requests mean "as long as it holds".
    max_length = (INT_S16)(max_length_in > 32767 ? 32767 : max_length_in);
    // max_length must be set before this: set_text cuts the initial text to it and puts the cursor
    // at the end.
    set_text(initial);
    hint.set("");

    text_colour = s.fg_colour;
    background_colour = s.bg_colour;
    cursor_colour = s.fg_colour;
    // The selection colour starts as a contrast to the text colour and is then moved away from a
    // visible background.
    contrast_text_colour(&selection_colour, &s.fg_colour);
    if (visible_colour(s.bg_colour))
        separate_colours(&selection_colour, &background_colour, 0);

    type_flags |= WM_TYPE_TEXT_EDIT;
    button_down = 0;
    drag_x = drag_y = -1;
    notify_on_change = 0;
    // A text field takes focus; can_focus also requires enabled.
    focusable = 1;

    // Keys that opened the page must not act on the new field.
    for (;;)
    {
        const INT_U32 k = pending_keysym;
        if (k != WM_KEY_RETURN && k != WM_KEY_HOME && k != WM_KEY_LEFT && k != WM_KEY_RIGHT && k != WM_KEY_END &&
            k != WM_KEY_DELETE)
            break;
        get_last_keysym();
    }

    // Images the style already holds are copied; otherwise the named file is loaded.
    if (s.image_filename != nullptr)
    {
        if (s.images_loaded())
        {
            if (s.state_images[STYLE_IMAGE_BASE] != nullptr)
                frame_images.copy(s.state_images[STYLE_IMAGE_BASE]);
        }
        else
            frame_images.load(s.image_path, s.image_filename, 0);
    }

    // These style colours override the defaults above only when visible, so they come after them.
    if (visible_colour(s.shading_base_colour))
        colour = s.shading_base_colour;
    if (visible_colour(s.active_text_colour))
        cursor_colour = s.active_text_colour;
    if (visible_colour(s.highlight_colour))
        selection_colour = s.highlight_colour;

    style.copy(style_in);
    // Tells open_keyboard that style now holds this field's own copy.
    constructed = 1;
}

WM_TEXT_EDIT::~WM_TEXT_EDIT()
{
    // An open keyboard dialog must not call back into a field that is gone.
    if (keyboard_dialog != nullptr && keyboard_dialog->text_edit != nullptr &&
        keyboard_dialog->text_edit->user_pointer == this)
    {
        // The dialog's field loses its pointer to this one first; keyboard_done returns at once
        // for a null field pointer.
        keyboard_dialog->text_edit->user_pointer = nullptr;
        keyboard_dialog->close(1);
        keyboard_dialog = nullptr;
    }
    text.clear();
    frame_images.clear();
}

// ---- Small operations ------------------------------------------------------------

INT_S32 WM_TEXT_EDIT::text_length() const
{
    // A null text counts as empty.
    return text.text != nullptr ? (INT_S32)strlen(text.text) : 0;
}

// Returns one stop per character start plus a final stop at the end; each stop has at (the byte
// offset where an edit at that boundary splices), in_run, x (pixels from the text start, or the
// byte offset when the font counts bytes) and code (0 on the end stop). Example: "a" R
// ",00E9,0101" R "b" has stops at 0 (a), 1 (the opening run byte, for the first wide character), 7
// (the comma before 0101, in_run), 13 (b) and 14 (end). The result is never empty.
std::vector<WM_TEXT_EDIT::CHAR_STOP> WM_TEXT_EDIT::char_stops(bool measure_stops) const
{
    const char* s = text.text != nullptr ? text.text : "";
    const INT_S32 length = (INT_S32)strlen(s);
    // Size 0 looks no face up when nothing is measured. Without a face
    // text_width counts a pixel per byte; so do the stops.
    const TEXT_METRICS metrics(drawing_target, (INT_U8)font, (INT_U16)(measure_stops ? font_width : 0),
                               (INT_U16)(measure_stops ? font_height : 0));
    const bool bytes = metrics.counts_bytes;
    std::vector<CHAR_STOP> stops;
    // The painter's walker, so that the stops are where it draws characters.
    TEXT_CURSOR walker(s, 0);
    INT_S32 previous_end = 0;
    bool previous_in_run = false;
    INT_U32 previous_code = 0;
    INT_S32 x = 0;
    INT_U32 code;
    while (walker.next(&code))
    {
        const INT_S32 start = (INT_S32)walker.char_start;
        const bool in_run = walker.hex != 0;
        CHAR_STOP stop{0, false, 0, code};
        // A run byte between the previous character's end and this start means one run closed and
        // another opened between them.
        const char* marker =
            stops.empty() ? nullptr : (const char*)memchr(s + previous_end, WIDE_CHAR_RUN, (size_t)(start - previous_end));
        // A surrogate pair stands for one character above U+FFFF: no stop
        // between its halves.
        const bool second_half = in_run && previous_in_run && marker == nullptr && previous_code >= 0xD800 &&
                                 previous_code <= 0xDBFF && code >= 0xDC00 && code <= 0xDFFF;
        // The second half adds its width to x, and previous_code is reset so that a following unit
        // cannot pair with it.
        if (second_half)
        {
            if (!bytes)
                x += metrics.advance(code);
            previous_end = (INT_S32)walker.i;
            previous_code = 0;
            continue;
        }
        if (!stops.empty())
        {
            if (!in_run)
                stop.at = start;   // a run's closing byte goes with its last character
            else if (!previous_in_run)
                stop.at = previous_end;   // on the run's opening byte
            else if (marker == nullptr)
            {
                // Between two characters of one run, on the comma that leads
                // the second: text put there closes the run and reopens it.
                stop.at = s[start - 1] == ',' ? start - 1 : start;
                stop.in_run = true;
            }
            else
                stop.at = (INT_S32)(marker - s) + 1;   // between one run's closing byte and the next's opening
        }
        // The stop's x is where the character starts, before its own advance is added.
        stop.x = bytes ? stop.at : x;
        stops.push_back(stop);
        if (!bytes)
            x += metrics.advance(code);
        previous_end = (INT_S32)walker.i;
        previous_in_run = in_run;
        previous_code = code;
    }
    // A non-empty text the walker yields nothing for still gets a start stop, so a non-empty text
    // has at least two stops; an empty one has only the end stop at 0.
    if (stops.empty() && length > 0)
        stops.push_back(CHAR_STOP{0, false, 0, 0});
    // A run left open runs to the end.
    stops.push_back(CHAR_STOP{length, length > 0 && walker.hex != 0, bytes ? length : x, 0});
    return stops;
}

size_t WM_TEXT_EDIT::stop_index(const std::vector<CHAR_STOP>& stops, INT_S32 at)
{
    // Binary search for the last stop whose at is at or before the offset, so an offset inside a
    // character maps to the stop that starts it. With stops at 0, 1, 7, 13, 14 and at 9: mid 2 (7
    // ≤ 9) sets lo 2, mid 3 (13 > 9) sets hi 3, giving 2. Offsets below stop 0 give 0.
    size_t lo = 0, hi = stops.size();
    while (hi - lo > 1)
    {
        const size_t mid = lo + (hi - lo) / 2;
        if (stops[mid].at <= at)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

std::string WM_TEXT_EDIT::spliced(INT_S32 from, INT_S32 to, const std::string& insertion, INT_S32* caret) const
{
    // Both ends are snapped down to stops and may come in either order.
    const std::vector<CHAR_STOP> stops = char_stops();
    const CHAR_STOP& a = stops[stop_index(stops, from < to ? from : to)];
    const CHAR_STOP& b = stops[stop_index(stops, from < to ? to : from)];
    const char* s = text.text != nullptr ? text.text : "";
    std::string out(s, (size_t)a.at);
    // A cut inside a run closes the kept head with a run byte before the insertion.
    if (a.in_run)
        out += WIDE_CHAR_RUN;
    (void)append_joined(&out, insertion);
    // Example: deleting 1 to 7 from "a" R ",00E9,0101" R "b": the head is "a", the tail ",0101" R
    // "b" gets a reopening run byte, and the result is "a" R ",0101" R "b" with caret 1.
    std::string rest(s + b.at);
    // An empty tail gets no reopening byte, since no group follows it.
    if (b.in_run && !rest.empty())
        rest.insert(0, 1, WIDE_CHAR_RUN);
    *caret = (INT_S32)append_joined(&out, rest);
    return out;
}

bool WM_TEXT_EDIT::replace_between(INT_S32 from, INT_S32 to, const std::string& insertion, INT_S32 limit,
                                   INT_S32* caret)
{
    INT_S32 at = 0;
    const std::string out = spliced(from, to, insertion, &at);
    // Both limits are checked; on failure the text and caret are left untouched and false is
    // returned.
    if ((INT_S64)out.size() > (INT_S64)limit || (INT_S64)out.size() > MOST_BYTES)
        return false;
    text.set(out.c_str());
    *caret = at;
    return true;
}

void WM_TEXT_EDIT::cut_to_max_length()
{
    if (text_length() <= max_length)
        return;
    const std::vector<CHAR_STOP> stops = char_stops();
    size_t k = stop_index(stops, max_length);
    // Steps back until the cut, plus a closing byte when it falls inside a run, fits. With max 8
    // and stops 0, 1, 7, 13, 14: stop 7 is in a run and 7 + 1 ≤ 8, so "a" R ",00E9" R is kept, 8
    // bytes. Stop 0 always fits.
    while (k > 0 && stops[k].at + (stops[k].in_run ? 1 : 0) > max_length)
        k--;
    std::string kept(text.text, (size_t)stops[k].at);
    if (stops[k].in_run)
        kept += WIDE_CHAR_RUN;
    text.set(kept.c_str());
}

INT_S32 WM_TEXT_EDIT::measure(const char* s, INT_S32 count) const
{
    // Width in pixels of the first count bytes of s; a null s or a zero count gives 0.
    if (s == nullptr || count == 0)
        return 0;
    // A negative count, or one reaching the terminator, measures the whole string.
    if (count < 0 || s[count] == '\0')
        return text_width(drawing_target, (INT_U8)font, (INT_U16)font_width, (INT_U16)font_height, s, 0xFFFFFFFF, 0);
    // A byte prefix of the field's own text: measured terminated in place
    // (the count of text_width is in characters, and not every font path
    // honours it).
    char* own = const_cast<char*>(s);
    const char kept = own[count];
    own[count] = '\0';
    const INT_S32 w = text_width(drawing_target, (INT_U8)font, (INT_U16)font_width, (INT_U16)font_height, own,
                                 0xFFFFFFFF, 0);
    own[count] = kept;
    return w;
}

void WM_TEXT_EDIT::set_text(const char* new_text)
{
    // A null text empties the field; otherwise the text is cut to max_length and the cursor goes
    // to the end. The selection ends are left as they are.
    if (new_text == nullptr)
    {
        text.clear();
        cursor = 0;
    }
    else
    {
        text.set(new_text);
        cut_to_max_length();
        cursor = (INT_S16)text_length();
    }
    show(false);
}

void WM_TEXT_EDIT::set_max_length(INT_S32 n)
{
    // Zero and negative lengths are ignored; lengths over 32767 are clamped.
    if (n <= 0)
        return;
    max_length = (INT_S16)(n > 32767 ? 32767 : n);
    // The cursor moves to the end only when the text had to be cut.
    if (text_length() > max_length)
    {
        cut_to_max_length();
        cursor = (INT_S16)text_length();
    }
    show(false);
}

void WM_TEXT_EDIT::select_all()
{
    const INT_S32 length = text_length();
    // Nothing to do for an empty text or a selection that already covers all of it; the cursor is
    // left where it is.
    if (length == 0 || (selection_anchor == 0 && selection_end == length))
        return;
    selection_anchor = 0;
    selection_end = (INT_S16)length;
    show(false);
}

void WM_TEXT_EDIT::clear_selection()
{
    if (!has_selection())
        return;
    show(false);
    // -1 in both ends is what every method here writes for no selection.
    selection_anchor = selection_end = -1;
}

void WM_TEXT_EDIT::selection_range(INT_S32* lo, INT_S32* hi) const
{
    const INT_S32 length = text_length();
    // Orders the ends, then clamps each into 0..length, so an end left past a shortened text still
    // gives a usable range; with no selection both come out 0.
    INT_S32 a = selection_anchor < selection_end ? selection_anchor : selection_end;
    INT_S32 b = selection_anchor < selection_end ? selection_end : selection_anchor;
    *lo = a < 0 ? 0 : (a > length ? length : a);
    *hi = b < 0 ? 0 : (b > length ? length : b);
}

void WM_TEXT_EDIT::delete_selection()
{
    // Taken before the edit, so the change in length can move a cursor that stood after the
    // selection.
    const INT_S32 length = text_length();
    INT_S32 lo = 0, hi = 0;
    selection_range(&lo, &hi);
    INT_S32 caret = lo;
    if (hi > lo && replace_between(lo, hi, "", MOST_BYTES, &caret))
    {
        // Inside the selection the cursor goes to where it was; after it, it
        // moves with the text (runs joined or closed at the seam included).
        if (cursor > hi)
            cursor = (INT_S16)(cursor + text_length() - length);
        else if (cursor >= lo)
            cursor = (INT_S16)caret;
    }
    // The selection is dropped even when nothing could be deleted.
    clear_selection();
}

bool WM_TEXT_EDIT::set_frame_images(const char* path_text, const char* name, const WM_STYLE_SET* style_set)
{
    // Images the style already loaded win over name; a null name without them clears the frame and
    // returns false.
    if (style_set != nullptr && style_set->images_loaded())
    {
        if (style_set->state_images[STYLE_IMAGE_BASE] != nullptr)
            frame_images.copy(style_set->state_images[STYLE_IMAGE_BASE]);
    }
    else if (name == nullptr)
    {
        frame_images.clear();
        return false;
    }
    else
        frame_images.load(path_text, name, 0);
    // True only when an image set is loaded after this.
    return frame_images.is_loaded();
}

bool WM_TEXT_EDIT::set_frame_images_from_folder(const FOLDER& folder, const char* name,
                                               const WM_STYLE_SET* style_set)
{
    char path[FOLDER_PATH_SIZE];
    folder.get_path_text(path);
    return set_frame_images(path, name, style_set);
}

void WM_TEXT_EDIT::clear_frame_images()
{
    frame_images.clear();
}

bool WM_TEXT_EDIT::has_frame_images() const
{
    return frame_images.is_loaded();
}

ACTION_CODE WM_TEXT_EDIT::notify()
{
    // The click sound plays only when there is a callback to run; with none the code is 0.
    if (event_callback == nullptr)
        return 0;
    play_click_sound();
    return event_callback(this, user_pointer, user_value);
}

// ---- Focus -------------------------------------------------------------------------

bool WM_TEXT_EDIT::can_focus()
{
    return enabled != 0 && focusable != 0;
}

void WM_TEXT_EDIT::set_focus(bool* gone)
{
    // gone tells the caller that the base set_focus deleted this field; nothing here touches a
    // member after that.
    KEYBOARD_INFO queue_use;
    const bool was_focus = focus_object == this;
    bool own = false;
    if (gone == nullptr)
        gone = &own;
    WM_SCREEN_OBJECT::set_focus(gone);
    // Only focus newly gained selects all and records the undo text, so refocusing keeps what
    // Ctrl+Z restores.
    if (*gone || was_focus)
        return;
    // In keyboard_mode 1 with no dialog open, the text is not selected.
    if (!(keyboard_mode == 1 && keyboard_dialog == nullptr))
        select_all();
    // Ctrl+Z in handle_char restores this snapshot.
    undo_text.set(text.text);
}

INT_S16 WM_TEXT_EDIT::get_x()
{
    return WM_SCREEN_OBJECT::get_x();
}

INT_S16 WM_TEXT_EDIT::get_y()
{
    return WM_SCREEN_OBJECT::get_y();
}

// ---- Layout ------------------------------------------------------------------------

size_t WM_TEXT_EDIT::first_visible(const std::vector<CHAR_STOP>& stops)
{
    // Chooses the stop drawing starts from so the cursor stays in view. n is how many "W" widths
    // fit in the inner width; while the cursor's stop is within n of the start, drawing starts at
    // 0. Example: inner 101 and W 10 give n = (101 - 1) / 10 = 10, so a cursor at stop 15 searches
    // stops 0 to 5.
    const INT_S32 inner = (INT_S32)width - gap_left - gap_right;
    INT_S32 w = measure("W", -1);
    // A zero width from a missing font would divide by zero.
    if (w < 1)
        w = 1;
    const INT_S64 n = (inner - 1) / w;
    const INT_S64 k = (INT_S64)stop_index(stops, cursor);
    if (k <= n)
        return 0;
    const INT_S64 last = (INT_S64)stops.size() - 1;
    // Capped at the end stop, so the search never reads past it.
    const size_t limit = (size_t)(k - n < last ? k - n : last);
    // The smallest start whose rest is narrower than the inner width; the rest
    // only shrinks as the start moves right, so a bisection finds it.
    const INT_S32 total = stops.back().x;
    size_t lo = 0, hi = limit;
    while (lo < hi)
    {
        const size_t mid = lo + (hi - lo) / 2;
        if (total - stops[mid].x < inner)
            hi = mid;
        else
            lo = mid + 1;
    }
    // When no start up to limit leaves a narrow enough rest, the answer is limit itself.
    return lo;
}

INT_S32 WM_TEXT_EDIT::first_visible_index()
{
    const std::vector<CHAR_STOP> stops = char_stops(true);
    // Byte offset of the first character drawn.
    return stops[first_visible(stops)].at;
}

INT_S32 WM_TEXT_EDIT::index_x(INT_S32 first, INT_S32 index)
{
    const std::vector<CHAR_STOP> stops = char_stops(true);
    // Screen x of index when drawing starts at first; both offsets snap to their stops.
    return (INT_S32)x + gap_left + stops[stop_index(stops, index)].x - stops[stop_index(stops, first)].x;
}

INT_S16 WM_TEXT_EDIT::char_index_at(INT_S16 px, INT_S16 /*py*/)
{
    const INT_S32 length = text_length();
    const INT_S32 left = (INT_S32)x + gap_left;
    // py is ignored: left of the text area gives 0 and right of it gives the length.
    if (px < left)
        return 0;
    if (px >= (INT_S32)x + width - gap_right)
        return (INT_S16)length;
    if (length == 0)
        return 0;
    const std::vector<CHAR_STOP> stops = char_stops(true);
    const size_t first = first_visible(stops);
    // Picks the drawn boundary nearest to the click, the later one on a tie. With boundaries at 0,
    // 8 and 16 pixels and d = 11: at 16, 16 - 11 = 5 exceeds 11 - 8 = 3, so the boundary at 8 is
    // returned.
    const INT_S32 d = px - left;
    INT_S32 previous = 0;
    for (size_t k = first; k < stops.size(); k++)
    {
        const INT_S32 wk = stops[k].x - stops[first].x;
        if (wk >= d)
        {
            if (k > first && wk - d > d - previous)
                return (INT_S16)stops[k - 1].at;
            return (INT_S16)stops[k].at;
        }
        previous = wk;
    }
    return (INT_S16)length;
}

// ---- Input -------------------------------------------------------------------------

void WM_TEXT_EDIT::move_cursor(INT_S32 to, bool shift)
{
    if (shift)
    {
        // The first shifted move anchors the selection at the old cursor; the cursor is then the
        // selection's moving end.
        if (!has_selection())
            selection_anchor = cursor;
        cursor = (INT_S16)to;
        selection_end = cursor;
        // Coming back onto the anchor leaves an empty selection, which is cleared.
        if (cursor == selection_anchor)
            selection_anchor = selection_end = -1;
        show(false);
        return;
    }
    // Without shift the selection goes; a redraw is asked here only when the cursor actually
    // moves.
    clear_selection();
    if (cursor != to)
    {
        cursor = (INT_S16)to;
        show(false);
    }
}

void WM_TEXT_EDIT::copy_selection_to_clipboard()
{
    // Focus selects the whole text: a password would otherwise leave with Ctrl+C.
    if (!has_selection() || password())
        return;
    INT_S32 lo = 0, hi = 0;
    selection_range(&lo, &hi);
    // A part of a run goes out as a run of its own.
    const std::vector<CHAR_STOP> stops = char_stops();
    const CHAR_STOP& a = stops[stop_index(stops, lo)];
    // Example: a selection from 1 to 7 in "a" R ",00E9,0101" R "b" copies R ",00E9" and adds a
    // closing byte, because stop 7 lies inside the run.
    const CHAR_STOP& b = stops[stop_index(stops, hi)];
    std::string part;
    if (a.in_run)
        part += WIDE_CHAR_RUN;
    part.append(text.text != nullptr ? text.text + a.at : "", (size_t)(b.at - a.at));
    if (b.in_run)
        part += WIDE_CHAR_RUN;
    MARN_STRING copy(part.c_str());
    copy.copy_to_clipboard();
}

bool WM_TEXT_EDIT::filter_accepts(INT_U16 c, bool* gone)
{
    // A null filter accepts everything.
    if (filter == nullptr)
        return true;
    // The guard sets gone when the filter's own work deletes this field; callers must check it
    // before touching members.
    WM_DELETION_GUARD guard(deleted_flag, gone);
    return filter(c);
}

bool WM_TEXT_EDIT::paste(bool* changed)
{
    // The room: a character takes a byte at least, so no more than
    // max_length less the characters that stay can go in. Only that many
    // kept characters, and one more to tell a text too long, are converted
    // from the clipboard, however long its text.
    INT_S32 from = cursor, to = cursor;
    if (has_selection())
        selection_range(&from, &to);
    const std::vector<CHAR_STOP> stops = char_stops();
    const size_t first = stop_index(stops, from), last = stop_index(stops, to);
    INT_S64 staying = 0;
    // Only stops with a nonzero code are characters; the end stop, and the start stop of a text
    // that yields no characters, have code 0.
    for (size_t i = 0; i < stops.size(); i++)
        if (stops[i].code != 0 && (i < first || i >= last))
            staying++;
    const size_t room = (INT_S64)max_length > staying ? (size_t)((INT_S64)max_length - staying) : 0;
    // The pasted characters kept, a pair's two halves each, in runs as above
    // U+00FF; where each character ends; whether the filter refused one.
    std::vector<std::pair<INT_U32, bool>> kept;
    std::vector<size_t> ends;
    bool refused = false;
    CLIPBOARD_TEXT pasted;
    const bool fetched = pasted.fetch();
    INT_U32 code = 0;
    // Reading stops once one character more than the room has been kept, which is enough to tell a
    // text too long, or after the first refusal when the paste must be whole.
    while (fetched && ends.size() <= room && !(refused && paste_whole) && pasted.next(&code))
    {
        const bool wide = code > 0xFF;
        // Controls and DEL are skipped silently and take no room.
        if (!wide && !is_text_char((INT_U8)code))
            continue;
        INT_U32 units[2] = {code, 0};
        size_t n = 1;
        if (code > 0xFFFF)
        {
            // Example: U+1F600 gives 0xF600 after the subtraction, so the halves are 0xD83D and
            // 0xDE00.
            units[0] = 0xD800 + ((code - 0x10000) >> 10);
            units[1] = 0xDC00 + ((code - 0x10000) & 0x3FF);
            n = 2;
        }
        bool accepted = true;
        for (size_t k = 0; k < n; k++)
        {
            bool gone = false;
            // Both halves go through the filter even after one is refused; a deleted field makes
            // paste return true at once.
            accepted = filter_accepts((INT_U16)units[k], &gone) && accepted;
            if (gone)
                return true;
        }
        if (!accepted)
        {
            refused = true;
            continue;
        }
        for (size_t k = 0; k < n; k++)
            kept.emplace_back(units[k], wide);
        // ends marks whole characters in kept, so encoded never splits a pair.
        ends.push_back(kept.size());
    }
    // Encodes the first count whole characters as a library text with its runs closed.
    auto encoded = [&kept, &ends](size_t count) {
        LIBRARY_TEXT_WRITER writer;
        for (size_t i = 0; i < (count > 0 ? ends[count - 1] : 0); i++)
            writer.add(kept[i].first, kept[i].second);
        writer.close();
        return writer.out;
    };
    *changed = true;
    INT_S32 caret = 0;
    if (paste_whole)
    {
        // All of it in place of the selection, or nothing at all: a name
        // that lost a character names something else.
        INT_S32 lo = cursor, hi = cursor;
        if (has_selection())
            selection_range(&lo, &hi);
        // A text over the room was cut where it was read: refused whole,
        // never taken short.
        if (refused || ends.size() > room || !replace_between(lo, hi, encoded(ends.size()), max_length, &caret))
        {
            *changed = false;
            return false;
        }
        // Every pasted character is now in place; the cursor goes to its end.
        cursor = (INT_S16)caret;
        if (has_selection())
            clear_selection();
        show(false);
        // False here means only that the field still exists, not that nothing changed.
        return false;
    }
    // Whatever part fits replaces the selection, so the selection is deleted first.
    if (has_selection())
        delete_selection();
    // As many characters as fit whole; the length grows with each one.
    size_t lo = 0, hi = ends.size();
    while (lo < hi)
    {
        // Finds the largest count whose spliced text fits max_length, since the length only grows
        // with the count; the midpoint rounds up so that lo = mid always makes progress.
        const size_t mid = lo + (hi - lo + 1) / 2;
        INT_S32 at = 0;
        if ((INT_S64)spliced(cursor, cursor, encoded(mid), &at).size() <= (INT_S64)max_length)
            lo = mid;
        else
            hi = mid - 1;
    }
    // replace_between checks the same limit again before committing.
    if (lo > 0 && replace_between(cursor, cursor, encoded(lo), max_length, &caret))
        cursor = (INT_S16)caret;
    show(false);
    return false;
}

ACTION_CODE WM_TEXT_EDIT::handle_key(bool* notified)
{
    // Acts on the pending keysym; notified becomes true when the returned code comes from the
    // field's callback.
    const INT_U32 key = pending_keysym;
    // The modifiers of the key's own press: they go with the keysym.
    const INT_U32 modifiers = pending_key_modifiers;
    switch (key)
    {
    case WM_KEY_RETURN:
    {
        // Return acts on release: while held it stays pending.
        if (key_held(WM_KEY_RETURN))
            return 0;
        // Consumes the key.
        get_last_keysym();
        // In keyboard_mode 1 the first Return opens the dialog; the next one closes it and then
        // notifies.
        if (keyboard_mode == 1)
        {
            if (keyboard_dialog == nullptr)
            {
                open_keyboard();
                return 0;
            }
            close_keyboard();
        }
        // return_pressed is 1 only while the callback runs.
        return_pressed = 1;
        WM_DELETION_GUARD guard(deleted_flag);
        const ACTION_CODE result = notify();
        // If the callback deleted the field, no member may be touched.
        if (guard.gone())
        {
            *notified = true;
            return result;
        }
        return_pressed = 0;
        show(false);
        *notified = true;
        return result;
    }
    case WM_KEY_HOME:
    case WM_KEY_LEFT:
    case WM_KEY_RIGHT:
    case WM_KEY_END:
    {
        get_last_keysym();
        // A password field consumes the arrow keys without moving the cursor.
        if (password())
            return 0;
        const std::vector<CHAR_STOP> stops = char_stops();
        const size_t last = stops.size() - 1;
        size_t k = stop_index(stops, cursor);
        if (key == WM_KEY_HOME)
            k = 0;
        else if (key == WM_KEY_END)
            k = last;
        else if (key == WM_KEY_LEFT)
        {
            if (k > 0)
                k--;
            // Ctrl+Left goes back to the start of a word. In "ab cd" from the end, stop 4 is
            // reached, then 3 because stop 3 is not a space; stop 2 is a space, so the cursor
            // lands at 3.
            if (control_with(modifiers))
                while (k > 0 && stops[k - 1].code != ' ')
                    k--;
        }
        else
        {
            if (k < last)
                k++;
            // Ctrl+Right stops on the next space: from 0 in "ab cd", the cursor lands at 2.
            if (control_with(modifiers))
                while (k < last && stops[k].code != ' ')
                    k++;
        }
        move_cursor(stops[k].at, shift_with(modifiers));
        return 0;
    }
    case WM_KEY_DELETE:
    {
        get_last_keysym();
        // Delete is swallowed in keyboard_mode 1 while no dialog is open.
        if (keyboard_mode == 1 && keyboard_dialog == nullptr)
            return 0;
        if (has_selection())
            delete_selection();
        else
        {
            const std::vector<CHAR_STOP> stops = char_stops();
            const size_t k = stop_index(stops, cursor);
            INT_S32 caret = 0;
            // At the end stop there is nothing after the cursor. One stop step spans a whole
            // character, both halves of a surrogate pair included.
            if (k + 1 >= stops.size() || !replace_between(stops[k].at, stops[k + 1].at, "", MOST_BYTES, &caret))
                return 0;
            cursor = (INT_S16)caret;
        }
        show(false);
        if (notify_on_change)
        {
            *notified = true;
            return notify();
        }
        return 0;
    }
    default:
        return 0;
    }
}

ACTION_CODE WM_TEXT_EDIT::handle_char(INT_U8 c, bool* notified)
{
    const bool editable = read_only == 0;
    // Control as it was when the character was typed, not as it is now.
    const bool ctrl = control_with(popped_key_modifiers());
    const INT_S32 length = text_length();
    bool changed = false;
    if (c == 8)
    {
        if (!editable)
            return 0;
        if (has_selection())
            delete_selection();
        else
        {
            // The character before the cursor (the one it stands in, off a stop).
            const std::vector<CHAR_STOP> stops = char_stops();
            size_t k = stop_index(stops, cursor);
            // A cursor on stop 0 has nothing before it.
            if (stops[k].at == cursor && k == 0)
                return 0;
            // A cursor on a stop deletes the character before it; one inside a character deletes
            // that character. With stops 0, 1, 7, 13, 14 and cursor 13, bytes 7..13 go, giving "a"
            // R ",00E9" R "b".
            const size_t from = stops[k].at == cursor ? k - 1 : k;
            const size_t to = from + 1 < stops.size() ? from + 1 : from;
            INT_S32 caret = 0;
            if (!replace_between(stops[from].at, stops[to].at, "", MOST_BYTES, &caret))
                return 0;
            cursor = (INT_S16)caret;
        }
        changed = true;
    }
    else if (c == 'c' && ctrl)
    {
        copy_selection_to_clipboard();
        return 0;
    }
    else if (c == 'v' && ctrl && editable)
    {
        // True means the field is gone, so it must not be touched.
        if (paste(&changed))
            return 0;
    }
    else if (c == 'x' && ctrl && editable)
    {
        if (!has_selection())
            return 0;
        copy_selection_to_clipboard();
        delete_selection();
        changed = true;
    }
    else if (c == 'a' && ctrl)
    {
        select_all();
        show(false);
        return 0;
    }
    else if (c == 'z' && ctrl && editable)
    {
        // Restores the text from when focus was gained, cut to max_length, and selects all of it.
        set_text(undo_text.text);
        select_all();
        changed = true;
    }
    else if (is_text_char(c))
    {
        if (!editable)
            return 0;
        bool gone = false;
        // A deleted field must not be touched even when the filter accepted.
        if (!filter_accepts(c, &gone) || gone)
            return 0;
        // A full field stays full: a selection typed over is only deleted.
        // Typed inside a run, the character closes it and reopens it after.
        if (has_selection())
            delete_selection();
        INT_S32 caret = 0;
        // The limit takes away the bytes the selection freed: with max 10, length 10 and 3 bytes
        // selected, the limit is 7 and the 8-byte result is refused. With no selection the limit
        // is max_length.
        if (replace_between(cursor, cursor, std::string(1, (char)c), (INT_S32)max_length - length + text_length(),
                            &caret))
            cursor = (INT_S16)caret;
        changed = true;
    }
    else
        return 0;

    show(false);
    if (changed && notify_on_change)
    {
        *notified = true;
        return notify();
    }
    return 0;
}

ACTION_CODE WM_TEXT_EDIT::process()
{
    KEYBOARD_INFO queue_use;
    // A dialog that has been hidden is closed here and forgotten.
    if (keyboard_dialog != nullptr && !keyboard_dialog->visible)
    {
        keyboard_dialog->close(1);
        keyboard_dialog = nullptr;
    }
    // A password field never keeps a selection, nor does a field without focus.
    if (has_selection() && (password() || focus_object != this))
    {
        clear_selection();
        show(false);
    }
    // A disabled or hidden field handles no input and forgets any drag.
    if (!enabled || !visible)
    {
        drag_x = drag_y = -1;
        return 0;
    }
    bool base_gone = false;
    // The base class goes first; a nonzero code or a deleted field ends the frame.
    const ACTION_CODE base = base_process(&base_gone);
    if (base_gone || base != 0)
        return base;

    MOUSE_INFO mouse;
    const INT_S16 mx = mouse_x, my = mouse_y;
    const INT_U8 b1 = (mouse_buttons & 1) != 0 ? 1 : 0;
    // Only a change of the left button acts, so a held button clicks once.
    if (b1 != button_down)
    {
        button_down = b1;
        if (b1 && is_over(mx, my))
        {
            // Read before set_focus: a click on a field that already had focus places the cursor,
            // while the first click only focuses it, and set_focus selects all.
            const bool was_focus = focus_object == this && !read_only;
            bool gone = false;
            set_focus(&gone);
            if (gone)
                return 0;
            if (was_focus)
            {
                clear_selection();
                // Asterisks do not stand where the characters would: a click
                // in a password leaves the cursor at the end.
                cursor = password() ? (INT_S16)text_length() : char_index_at(mx, my);
                show(false);
            }
            set_key_queue_size(key_queue_size);
            if (keyboard_mode == 1 && keyboard_dialog == nullptr)
                open_keyboard();
        }
        else if (!b1)
            drag_x = drag_y = -1;
    }

    ACTION_CODE result = 0;
    if (focus_object == this)
    {
        if (!read_only && !password() && b1 && is_over(mx, my))
        {
            // The first frame of a press inside the field records where the drag started; each
            // later frame with a moved pointer selects from there to the pointer.
            if (drag_x == -1)
            {
                drag_x = mx;
                drag_y = my;
            }
            else if (mx != drag_x || my != drag_y)
            {
                // The anchor comes from the drag start only once; later frames move just the end.
                if (!has_selection())
                    selection_anchor = char_index_at(drag_x, drag_y);
                selection_end = cursor = char_index_at(mx, my);
                if (selection_end == selection_anchor)
                    selection_anchor = selection_end = -1;
                show(false);
            }
        }
        // Every call below may run a callback that deletes the field; the guard tells when.
        WM_DELETION_GUARD guard(deleted_flag);
        bool notified = false;
        // Keys act only in editable fields; handle_char checks read_only itself for each
        // character.
        if (!read_only)
        {
            const ACTION_CODE r = handle_key(&notified);
            if (guard.gone())
                return r;
            if (notified)
                result = r;
        }
        // Every character queued for the field, in order: letters typed in
        // a row arrive in one frame. A report that asks for more than a
        // redraw ends the run; what is left was typed for the field and goes.
        while (focus_object == this)
        {
            const INT_U8 c = key_queue_pop();
            if (c == 0)
                break;
            // Characters are dropped in keyboard_mode 1 while no dialog is open.
            if (keyboard_mode == 1 && keyboard_dialog == nullptr)
                continue;
            bool char_notified = false;
            const ACTION_CODE r = handle_char(c, &char_notified);
            if (guard.gone())
                return r;
            if (!char_notified)
                continue;
            result = r;
            if (r != 0 && r != 1)
                break;
        }
    }

    // Cursor 5 is requested only when select_mouse_cursor succeeds and a page manager exists.
    if (mouse_cursor_feedback != 0 && is_over(mx, my) && select_mouse_cursor(5, 1) && page_manager != nullptr)
        page_manager->cursor_request = 5;
    return result;
}

// ---- Painting ----------------------------------------------------------------------

CLIP_FIELDS WM_TEXT_EDIT::paint_frame_and_icon(IMAGE* target, bool darken)
{
    // Draws the frame, then the icon, and returns the clip fields from before the icon, so paint
    // can put them back after clipping to the text area.
    const INT_S16 x1 = x, y1 = y, x2 = (INT_S16)(x + width - 1), y2 = (INT_S16)(y + height - 1);

    if (frame_images.is_loaded())
        frame_images.draw(x1, y1, x2, y2, (box_flags & TEXT_EDIT_DONT_RESIZE) ? 0 : 1, target, 0, 0);
    else
    {
        // Without images, a darkened style scales the pixels already there instead of filling.
        if (darken && (box_flags & TEXT_EDIT_DARKENED))
            target->scale_brightness(x1, y1, x2, y2, 50);
        else if (visible_colour(background_colour))
            target->fill_rect(x1, y1, x2, y2, &background_colour, 1);
        if (box_flags & TEXT_EDIT_INDENTED)
            draw_frame(this, x1, y1, x2, y2, 0x800F, &background_colour, 1, -1);
        else if (box_flags & TEXT_EDIT_RAISED)
            draw_frame(this, x1, y1, x2, y2, 15, &background_colour, 1, -1);
    }

    const CLIP_FIELDS saved = get_clip_fields(target);
    if (icon.width != 0 && icon.pixels != nullptr)
    {
        INT_S32 bx1 = x1, bx2 = x2, by1 = y1, by2 = y2;
        // The icon's box is the gap strip on the flagged side; with no side flag it spans the
        // whole field.
        if (box_flags & TEXT_EDIT_ICON_LEFT)
            bx2 = (INT_S32)x1 + gap_left;
        else if (box_flags & TEXT_EDIT_ICON_RIGHT)
            bx1 = (INT_S32)x1 + width - gap_right - 1;
        if (box_flags & TEXT_EDIT_ICON_TOP)
            by2 = (INT_S32)y1 + gap_top;
        else if (box_flags & TEXT_EDIT_ICON_BOTTOM)
            by1 = (INT_S32)y1 + height - gap_bottom - 1;
        target->intersect_clip((INT_S16)bx1, (INT_S16)by1, (INT_S16)bx2, (INT_S16)by2);
        // Centred in its box: a 20-pixel box with a 12-pixel icon starts 4 pixels in.
        const INT_S32 ix = bx1 + (bx2 - bx1 + 1 - icon.width) / 2;
        const INT_S32 iy = by1 + (by2 - by1 + 1 - icon.height) / 2;
        icon.draw((INT_S16)ix, (INT_S16)iy, target, 0);
        put_clip_fields(target, saved);
    }
    return saved;
}

void WM_TEXT_EDIT::paint()
{
    IMAGE* target = drawing_target;
    if (target == nullptr || width < 1 || height < 1)
        return;
    const INT_S16 x1 = x, y1 = y, x2 = (INT_S16)(x + width - 1), y2 = (INT_S16)(y + height - 1);
    // The clip fields saved before any clipping are put back at the end.
    const CLIP_FIELDS saved = paint_frame_and_icon(target, true);

    target->intersect_clip((INT_S16)(x1 + gap_left), (INT_S16)(y1 + gap_top), (INT_S16)(x2 - gap_right),
                           (INT_S16)(y2 - gap_bottom));
    // Centres the line vertically: height 30, font 16 and gaps of 3 give (30 - 22) / 2 + 3 = 7.
    INT_S32 t = ((INT_S32)height - (font_height + gap_bottom + gap_top)) / 2 + gap_top;
    if (t < 0)
        t = 0;
    // Accents over capitals reach above the cell: lower the line into the
    // field's room rather than cut them at its top.
    t = text_top_holding_glyphs(target, (INT_U8)font, (INT_U16)font_height, t, font_height, gap_top,
                                (INT_S32)height - 1 - gap_bottom);
    const INT_S16 top = (INT_S16)(y1 + t);
    const INT_S16 left = (INT_S16)(x1 + gap_left);
    // A disabled field draws its text chiseled.
    const INT_U16 style_flags = enabled ? 0 : TEXT_CHISELED;
    const ARGB_COLOUR other = colour_red_blue_swapped(default_colour);
    const INT_S32 length = text_length();
    const INT_S32 inner = (INT_S32)width - gap_left - gap_right;
    const std::vector<CHAR_STOP> stops = char_stops(true);
    const INT_S32 cursor_stop = (INT_S32)stop_index(stops, cursor);
    INT_S32 cursor_x;

    if (password())
    {
        // One asterisk per character, a run's one by one.
        const INT_S32 star = measure("*", -1);
        // One star per character stop, reduced until the stars fit: inner 50, star 8 and 10
        // characters give 6 stars, 48 pixels.
        INT_S32 c = inner > 0 ? (INT_S32)stops.size() - 1 : 0;
        while (c > 0 && c * star >= inner)
            c--;
        const std::string stars((size_t)c, '*');
        if (c > 0)
            draw_text(target, left, top, &text_colour, &background_colour, &other, font, (INT_U16)font_width,
                      (INT_U16)font_height, stars.c_str(), style_flags, -1, 0);
        const INT_S32 before = cursor_stop < c ? cursor_stop : c;
        // The cursor stands after as many stars as characters before it, no further than the last
        // star drawn.
        cursor_x = left + before * star + 1;
    }
    else if (length == 0)
    {
        // Read-only fields show no hint.
        if (!read_only)
        {
            const MARN_STRING& shown = (hint.text != nullptr && hint.text[0] != '\0') ? hint : default_hint;
            if (shown.text != nullptr && shown.text[0] != '\0')
                draw_text(target, left, top, &text_colour, &other, &other, font, (INT_U16)font_width,
                          (INT_U16)font_height, shown.text, TEXT_CHISELED, -1, 0);
        }
        cursor_x = left;
    }
    else
    {
        const CHAR_STOP& first = stops[first_visible(stops)];
        auto x_of = [&](INT_S32 index) { return (INT_S32)left + stops[stop_index(stops, index)].x - first.x; };
        if (has_selection())
        {
            const INT_S32 lo = selection_anchor < selection_end ? selection_anchor : selection_end;
            const INT_S32 hi = selection_anchor < selection_end ? selection_end : selection_anchor;
            target->fill_rect((INT_S16)(x_of(lo) - 1), top, (INT_S16)(x_of(hi) - 1), (INT_S16)(top + font_height - 1),
                              &selection_colour, 1);
        }
        // Shown from inside a run, the text starts in run mode.
        draw_text(target, left, top, &text_colour, &other, &other, font, (INT_U16)font_width, (INT_U16)font_height,
                  text.text + first.at, style_flags, -1, first.in_run ? 1 : 0);
        cursor_x = x_of(cursor);
    }

    // An invisible cursor colour draws nothing (draw_line would call it fatal).
    if (!read_only && focus_object == this && (keyboard_mode == 0 || keyboard_dialog != nullptr) &&
        visible_colour(cursor_colour) && font_height > 0)
        target->draw_line((INT_S16)cursor_x, top, (INT_S16)cursor_x, (INT_S16)(top + font_height - 1), &cursor_colour,
                          1, 1);
    put_clip_fields(target, saved);
}

// ---- On-screen keyboard ----------------------------------------------------------------

void WM_TEXT_EDIT::open_keyboard()
{
    // Only in keyboard_mode 1, and only when no dialog is open.
    if (keyboard_dialog != nullptr || keyboard_mode == 0)
        return;
    WM_DIALOG::init_default_styles();
    WM_STYLE_SET key_style;
    key_style.copy(&default_dialog_contents_style);
    const WM_STYLE_SET& frame = default_dialog_frame_style;
    const WM_STYLE_SET& title_style = default_dialog_title_style;
    IMAGE* target = drawing_target;

    const INT_S32 key_font_h = style_font_height(key_style);
    const INT_S32 title_font_h = style_font_height(title_style);
    const INT_S32 w_width = text_width(target, key_style.font_id, key_style.font_x_sz, key_style.font_y_sz, "W", 1, 0);

    // The width allows 22 times a key's side gaps plus a "W" inside the frame's gaps; the height
    // allows 8 times a key's font height and gaps below the title.
    INT_S64 w = (INT_S64)frame.border_left_gap + frame.border_right_gap + frame.cell_left_gap + frame.cell_right_gap +
                22 * ((INT_S64)style_gap(key_style, key_style.border_left_gap) +
                      style_gap(key_style, key_style.border_right_gap) + w_width);
    INT_S64 h = (INT_S64)title_font_h + style_gap(title_style, title_style.border_top_gap) +
                style_gap(title_style, title_style.border_bottom_gap) + frame.border_bottom_gap +
                frame.cell_bottom_gap +
                8 * ((INT_S64)key_font_h + style_gap(key_style, key_style.border_top_gap) +
                     style_gap(key_style, key_style.border_bottom_gap));
    // At least the field's size, at most the screen's or the first area's.
    if (w < width)
        w = width;
    if (h < height)
        h = height;
    INT_S64 max_w = get_screen_width(0), max_h = get_screen_height(0);
    if (page_manager != nullptr && page_manager->area_count > 0)
    {
        max_w = page_manager->areas[0].get_width();
        max_h = page_manager->areas[0].get_height();
    }
    if (w > max_w)
        w = max_w;
    if (h > max_h)
        h = max_h;

    // The dialog starts from the field's text and max_length and calls keyboard_done with this
    // field as its pointer; it uses this field's style once construction has stored it.
    keyboard_dialog = new WM_KEYBOARD_DIALOG(-1, -1, (INT_S16)w, (INT_S16)h, "Keyboard", text.text, (INT_U16)max_length,
                                             keyboard_done, this, 0, &key_style, constructed ? &style : &key_style,
                                             nullptr, nullptr, nullptr, keyboard_layout,
                                             (INT_U8)(keyboard_option_1 == 0 ? 5 : 2), 1, keyboard_option_1,
                                             keyboard_option_2);
    WM_SCREEN_OBJECT* owner = this;
    // The first area owns the popup when there is one, otherwise the field itself does.
    if (page_manager != nullptr && page_manager->area_count > 0)
        owner = &page_manager->areas[0];
    add_popup(owner, keyboard_dialog, false);
}

void WM_TEXT_EDIT::close_keyboard()
{
    if (keyboard_dialog != nullptr)
        keyboard_dialog->close(1);
    // Forgotten even when none was open.
    keyboard_dialog = nullptr;
}

ACTION_CODE WM_TEXT_EDIT::keyboard_done(WM_SCREEN_OBJECT* source, void* field_pointer, PTR_INT_CAST /*value*/)
{
    WM_TEXT_EDIT* field = static_cast<WM_TEXT_EDIT*>(field_pointer);
    // The source must be a text field, checked through type_flags, before its text is read.
    if (field == nullptr || source == nullptr || !(source->type_flags & WM_TYPE_TEXT_EDIT))
        return 0;
    // The dialog's text replaces the field's, cut to max_length, then the field notifies if
    // notify_on_change is set.
    field->set_text(static_cast<WM_TEXT_EDIT*>(source)->text.text);
    return field->notify_on_change ? field->notify() : 0;
}

// ---- Filters -------------------------------------------------------------------------

bool WM_TEXT_EDIT::accept_char(INT_U16 c)
{
    // Folder names in every language: the words of any script.
    if (c > 255)
        return is_wide_word_char(c);
    // Below 256: letters, digits and a fixed set of other codes; all other codes are refused.
    if (is_letter(c) || is_digit(c))
        return true;
    switch (c)
    {
    case 32: case 33: case 35: case 36: case 37: case 40: case 41: case 43: case 45: case 46:
    case 58: case 59: case 61: case 64: case 91: case 93: case 95: case 123: case 125: case 126:
        return true;
    default:
        return false;
    }
}

bool WM_TEXT_EDIT::accept_number_char(INT_U16 c)
{
    // Digits and three other codes.
    return is_digit(c) || c == 43 || c == 45 || c == 46;
}

bool WM_TEXT_EDIT::accept_name_char(INT_U16 c)
{
    // Letters and four other codes, no digits.
    return is_letter(c) || c == 32 || c == 39 || c == 45 || c == 127;
}

bool WM_TEXT_EDIT::accept_word_char(INT_U16 c)
{
    // accept_name_char without code 32.
    return is_letter(c) || c == 39 || c == 45 || c == 127;
}

bool WM_TEXT_EDIT::accept_alnum_char(INT_U16 c)
{
    // accept_name_char plus digits.
    return is_letter(c) || is_digit(c) || c == 32 || c == 39 || c == 45 || c == 127;
}
