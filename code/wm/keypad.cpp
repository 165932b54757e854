// The numeric keypad dialog: its layout, the value line's editing and the
// checked store of the typed number.
#include "wm/keypad.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/text.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/click_sound.h"
#include "wm/deletion_guard.h"
#include "wm/frame_painter.h"
#include "wm/redraw.h"

namespace
{

// The action code answer returns when no event callback is set; process closes the keypad when
// Enter or Space produces it.
constexpr ACTION_CODE CLOSE_REQUEST = 2;
constexpr INT_U32 KEYSYM_SPACE = 0x20;
constexpr INT_U32 KEYSYM_DELETE = 0xFFFF;

// One key of the pad: the text on its face and the key code that check_value receives for it.
struct KEY
{
    const char* text;
    INT_U8 value;
};

// Row by row, four columns each.
const KEY KEYS[4][4] = {
    {{"7", 0x37}, {"8", 0x38}, {"9", 0x39}, {"Back", NUMPAD_BACK}},
    {{"4", 0x34}, {"5", 0x35}, {"6", 0x36}, {"Clear", NUMPAD_CLEAR}},
    {{"1", 0x31}, {"2", 0x32}, {"3", 0x33}, {"Cancel", NUMPAD_CANCEL}},
    {{"+/-", NUMPAD_SIGN}, {"0", 0x30}, {".", NUMPAD_POINT}, {"OK", NUMPAD_OK}},
};

// Only signed 8, 16 and 32-bit integers and 32 and 64-bit floats can be bound; any other kind, or
// null, leaves the keypad unbound, so only Cancel acts.
bool supported_kind(const PARAMETER* p)
{
    if (p == nullptr)
        return false;
    switch (p->type)
    {
    case INT_S8_TYPE:
    case INT_S16_TYPE:
    case INT_S32_TYPE:
    case FLOAT_32_TYPE:
    case FLOAT_64_TYPE:
        return true;
    default:
        return false;
    }
}

// The 14-column right-aligned form of a text, cut to 14 characters.
void right_align(const char* text, char out[NUMPAD_LINE_BYTES])
{
    if (text == nullptr)
        text = "";
    // Example with NUMPAD_COLUMNS of 14: "12" gives n = 2, so 12 blanks, then "12", then the
    // terminator at index 14; the out buffer must hold NUMPAD_COLUMNS + 1 bytes.
    size_t n = std::strlen(text);
    if (n > (size_t)NUMPAD_COLUMNS)
        n = NUMPAD_COLUMNS;
    std::memset(out, ' ', NUMPAD_COLUMNS - n);
    std::memcpy(out + (NUMPAD_COLUMNS - n), text, n);
    out[NUMPAD_COLUMNS] = 0;
}

// The line with leading blanks dropped, as the right-aligning keeps it.
const char* trimmed(const char* line)
{
    // Only blanks are skipped; a '-' placed by the sign key stays at the front.
    while (*line == ' ')
        line++;
    return line;
}

// A whole number the way "%d" would read it, refused when there is none or it
// does not fit 32 bits.
bool read_int(const char* line, INT_S32* out)
{
    // errno is cleared first because strtol only sets it on failure. The INT_MIN/INT_MAX test
    // matters where long is wider than 32 bits: there "99999999999" parses without ERANGE but is
    // still refused.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(line, &end, 10);
    if (end == line || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return false;
    *out = (INT_S32)n;
    return true;
}

// A number the way "%lf" would read it, refused when there is none or it is
// not finite.
bool read_double(const char* line, FLOAT_64* out)
{
    errno = 0;
    char* end = nullptr;
    // strtod accepts "inf" and "nan" without setting ERANGE, so isfinite is what refuses them;
    // leading blanks of the right-aligned line are skipped by strtod itself.
    const double n = std::strtod(line, &end);
    if (end == line || errno == ERANGE || !std::isfinite(n))
        return false;
    *out = n;
    return true;
}

}   // namespace

// ---- Construction ----------------------------------------------------------------

INT_S32 WM_NUMPAD::key_width()
{
    // The width of "Cancel" plus one character; it sets every key's width and, through 4 *
    // key_width, the dialog width and the right edge of the value captions. It is 0 while there is
    // no drawing target.
    IMAGE* target = drawing_target;
    if (target == nullptr)
        return 0;
    const INT_S32 tw = text_width(target, 255, 0xFFFF, 0xFFFF, "Cancel", 0xFFFFFFFF, 0);
    return (INT_S32)target->char_width + tw;
}

INT_S32 WM_NUMPAD::char_height()
{
    return drawing_target != nullptr ? drawing_target->char_height : 0;
}

WM_NUMPAD::WM_NUMPAD(INT_S16 px, INT_S16 py, PARAMETER* parameter_in, const char* caption,
                     WM_EVENT_CALLBACK callback, void* pointer, const ARGB_COLOUR* colour_a,
                     const ARGB_COLOUR* colour_b, const ARGB_COLOUR* colour_c, const ARGB_COLOUR* colour_d,
                     const ARGB_COLOUR* colour_e, INT_U8 shown)
    : WM_DIALOG(shown), ready(0), fresh(0), parameter(nullptr), upper_value(nullptr), lower_value(nullptr),
      current_value(nullptr), last_int_shown(0), last_double_shown(0)
{
    // Example with kw = 60 and ch = 16: the dialog is 4 * 60 + 20 = 260 wide and 10 * 16 + 110 =
    // 270 tall.
    const INT_S32 kw = key_width(), ch = char_height();

    // The overrides of construct_with_colours: frame bg and fg, title bg and
    // fg, contents bg, fg, highlight and highlight text.
    frame_style_set.copy(&default_dialog_frame_style);
    title_style_set.copy(&default_dialog_title_style);
    contents_style_set.copy(&default_dialog_contents_style);
    // colour_a overrides both the frame and the contents background, colour_d the frame text,
    // colour_b and colour_c the title, colour_e the highlight; a null or invisible colour keeps
    // the default.
    const ARGB_COLOUR* overrides[8] = {colour_a, colour_d, colour_b, colour_c, colour_a, nullptr, colour_e, nullptr};
    ARGB_COLOUR* fields[8] = {&frame_style_set.bg_colour,          &frame_style_set.fg_colour,
                              &title_style_set.bg_colour,          &title_style_set.fg_colour,
                              &contents_style_set.bg_colour,       &contents_style_set.fg_colour,
                              &contents_style_set.highlight_colour, &contents_style_set.highlight_text_colour};
    for (int i = 0; i < 8; i++)
        if (overrides[i] != nullptr && visible_colour(*overrides[i]))
            *fields[i] = *overrides[i];
    init(px, py, (INT_S16)(4 * kw + 20), (INT_S16)(10 * ch + 110), "Numeric Keypad", nullptr);

    // Captions: transparent, in the default font, the frame set's text colour.
    const ARGB_COLOUR none = 0;
    const ARGB_COLOUR* ink = &frame_style_set.fg_colour;
    // Each caption is added as a child through add_child; the pointer is returned so the three
    // value captions can be kept and rewritten later.
    auto label = [&](INT_S32 lx, INT_S32 ly, const char* text) {
        WM_SCRIPT* c = new WM_SCRIPT((INT_S16)lx, (INT_S16)ly, 0, -1, text, -1, 0xFFFF, 0xFFFF, ink, &none,
                                     sbf_right_justify_text, 0, 0, 0, 0, 0, 0);
        c->draw_background = 0;
        add_child(c, true);
        return c;
    };
    label(10, 10, caption != nullptr ? caption : "");
    label(20, ch + 10, "Upper Limit");
    label(20, 2 * ch + 10, "Lower Limit");
    label(20, 3 * ch + 10, "Current Value");
    // The value captions start at 4 * kw only for now; place later moves each one so that its
    // right edge lies at 4 * kw in the client area.
    upper_value = label(4 * kw, ch + 10, "");
    lower_value = label(4 * kw, 2 * ch + 10, "");
    current_value = label(4 * kw, 3 * ch + 10, "");

    const ARGB_COLOUR* key_colours[4] = {&contents_style_set.bg_colour, &contents_style_set.active_colour,
                                         &contents_style_set.highlight_colour, &contents_style_set.fg_colour};
    for (INT_S32 r = 0; r < 4; r++)
        for (INT_S32 c = 0; c < 4; c++)
        {
            // Keys are kw apart across and ch + 15 apart down, each kw wide and ch + 15 tall, so
            // neighbours touch. Example ch = 16: row 0 starts at y = 105, row 1 at 136.
            const INT_S32 kx = 10 + c * kw, ky = 5 * ch + 25 + r * (ch + 15);
            add_key((INT_S16)kx, (INT_S16)ky, (INT_S16)(kx + kw - 1), (INT_S16)(ky + ch + 14), key_colours,
                    KEYS[r][c].text, KEYS[r][c].value, this);
        }

    // The parameter is bound last, so an unsupported kind leaves parameter null as set in the
    // initialiser list.
    if (supported_kind(parameter_in))
        parameter = parameter_in;
    type_flags |= WM_TYPE_NUMPAD;
    event_callback = callback;
    user_pointer = pointer;
    // The created hook runs only after the keys, captions and callback are all in place.
    if (object_created_hook != nullptr)
        object_created_hook(this, object_created_argument);
}

WM_NUMPAD::~WM_NUMPAD()
{
}

// The key code travels in the button's data pointer and the keypad in its integer argument;
// check_value casts both back. A null colour becomes transparent zero, and the text colour is only
// taken from the fourth colour when it is visible.
WM_BUTTON* WM_NUMPAD::add_key(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* const colours[4],
                              const char* text, INT_U8 key_value, WM_NUMPAD* keypad)
{
    // On release: a key pressed and held would otherwise act while the
    // keypad ignores the held left button.
    WM_BUTTON* key = new WM_BUTTON(1, check_value, (void*)(PTR_INT_CAST)key_value, (PTR_INT_CAST)keypad);
    const ARGB_COLOUR none = 0;
    const ARGB_COLOUR* c[4];
    for (int i = 0; i < 4; i++)
        c[i] = colours != nullptr && colours[i] != nullptr ? colours[i] : &none;
    key->init((INT_U16)x1, (INT_U16)y1, x2, y2, text, c[0], c[1], c[2], BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF,
              0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, BUTTON_ON_RELEASE);
    if (visible_colour(*c[3]))
        key->text_colour = *c[3];
    key->frame_sides = FRAME_ALL_SIDES;
    if (keypad != nullptr)
        keypad->add_child(key, true);
    return key;
}

// While the keypad is shown the binding is left alone, so the limits and value on screen keep
// matching the parameter that OK will store into.
void WM_NUMPAD::bind_parameter(PARAMETER* p)
{
    if (visible)
        return;
    parameter = supported_kind(p) ? p : nullptr;
}

bool WM_NUMPAD::floating() const
{
    return parameter != nullptr && (parameter->type == FLOAT_32_TYPE || parameter->type == FLOAT_64_TYPE);
}

// ---- The value line ----------------------------------------------------------------

void WM_NUMPAD::value_line(char line[NUMPAD_LINE_BYTES]) const
{
    // The caption text is copied as shown, leading blanks included, up to NUMPAD_COLUMNS
    // characters; a missing or non-string caption gives an empty line.
    const char* text = current_value != nullptr && current_value->text.type == STRING_TYPE
                           ? current_value->text.value.text
                           : nullptr;
    const size_t n = text != nullptr ? strnlen(text, NUMPAD_COLUMNS) : 0;
    if (n > 0)
        std::memcpy(line, text, n);
    line[n] = 0;
}

void WM_NUMPAD::set_line(const char* text)
{
    char line[NUMPAD_LINE_BYTES];
    right_align(text, line);
    current_value->set_text(line, false);
}

void WM_NUMPAD::place(WM_SCRIPT* caption, INT_S32 row)
{
    const char* text = caption->text.type == STRING_TYPE && caption->text.value.text != nullptr
                           ? caption->text.value.text
                           : "";
    // Example: with kw = 60 and a measured width w = 40 the caption starts 200 pixels right of the
    // client origin, so its right edge meets 4 * kw. Size and position are only set when they
    // differ, and a zero width becomes 1.
    const INT_S32 w = text_width(drawing_target, (INT_U8)caption->font_slot, caption->char_width,
                                 caption->char_height, text, 0xFFFFFFFF, 0) +
                      caption->left_gap + caption->right_gap;
    // The captions belong to the client area; their rows are those of their
    // labels.
    const INT_S32 ox = client != nullptr ? client->x : x, oy = client != nullptr ? client->y : y;
    const INT_S32 nx = ox + 4 * key_width() - w, ny = oy + row * char_height() + 10;
    if (w != caption->width)
        caption->set_size((INT_S16)(w > 0 ? w : 1), caption->height, false);
    if (nx != caption->x || ny != caption->y)
        caption->move_to((INT_S16)nx, (INT_S16)ny);
}

void WM_NUMPAD::refresh_current(bool changed)
{
    // The caption is placed again on every call because its width follows its text; the repaint is
    // skipped when nothing changed or the dialog is being dragged.
    place(current_value, 3);
    if (!changed || dragging)
        return;
    // The old text may have reached further left: the row from the label's
    // end to the values' right edge is drawn again.
    const INT_S32 ox = client != nullptr ? client->x : x, oy = client != nullptr ? client->y : y;
    const INT_S32 ch = char_height();
    const INT_S32 label_end = ox + 20 +
                              text_width(drawing_target, 255, 0xFFFF, 0xFFFF, "Current Value", 0xFFFFFFFF, 0);
    invalidate_rect((INT_S16)label_end, (INT_S16)(oy + 3 * ch + 10), (INT_S16)(ox + 4 * key_width()),
                    (INT_S16)(oy + 4 * ch + 10));
    current_value->show(false);
}

// ---- Keys ----------------------------------------------------------------------------

ACTION_CODE WM_NUMPAD::answer(INT_U8 result, bool* gone)
{
    // user_value keeps 1 for OK and 0 for Cancel. Without a callback there is no click sound, only
    // CLOSE_REQUEST. The guard reports through gone when the callback deletes the keypad, after
    // which no member may be touched.
    user_value = result;
    if (event_callback == nullptr)
        return CLOSE_REQUEST;
    play_click_sound();
    WM_DELETION_GUARD guard(deleted_flag, gone);
    return event_callback(this, user_pointer, result);
}

// Needs a bound parameter, which apply_key checks first. Both limits are inclusive; a line that
// does not parse and one outside the limits both return false, so OK shows the same message for
// both.
bool WM_NUMPAD::store_line()
{
    char line[NUMPAD_LINE_BYTES];
    value_line(line);
    if (floating())
    {
        FLOAT_64 n = 0;
        if (!read_double(line, &n))
            return false;
        if (n < parameter->get_double(&parameter->minimum) || n > parameter->get_double(&parameter->maximum))
            return false;
        parameter->set_double(&parameter->value, n);
        return true;
    }
    INT_S32 n = 0;
    if (!read_int(line, &n))
        return false;
    if (n < parameter->get_int(&parameter->minimum) || n > parameter->get_int(&parameter->maximum))
        return false;
    parameter->set_int(&parameter->value, n);
    return true;
}

bool WM_NUMPAD::apply_key(INT_U8 key, ACTION_CODE* result, bool* gone)
{
    char line[NUMPAD_LINE_BYTES];
    value_line(line);
    // Cancel is handled before the binding test, so an unbound keypad can still be dismissed.
    if (key == NUMPAD_CANCEL)
    {
        *result = answer(0, gone);
        return false;
    }
    if (parameter == nullptr)
        return false;
    switch (key)
    {
    case NUMPAD_CLEAR:
        set_line("");
        return true;
    case NUMPAD_BACK:
    {
        // A fresh line shows the parameter's value or a message rather than typed digits, so Back
        // clears it whole.
        if (fresh)
        {
            set_line("");
            return true;
        }
        // Only the last character goes; the rest keeps its place.
        const size_t n = std::strlen(line);
        if (n > 0)
            line[n - 1] = 0;
        // Example: "   12" loses its '2', trimmed yields "1", and set_line aligns it right again.
        set_line(trimmed(line));
        return true;
    }
    case NUMPAD_OK:
        if (store_line())
        {
            *result = answer(1, gone);
            return false;
        }
        // fresh = 1 lets the next digit replace the message and Back clear it.
        set_line("Out Of Range");
        fresh = 1;
        return true;
    // Scanning from the right finds the sign slot: in a right-aligned line the nearest blank is
    // just left of the number. Example "  42" becomes " -42", and a second press turns it back. A
    // full line with neither blank nor '-' is left as it is; the width never changes, so set_text
    // is called without realigning.
    case NUMPAD_MINUS:
    {
        if (fresh)
            return false;
        for (INT_S32 i = (INT_S32)std::strlen(line) - 1; i >= 0; i--)
            if (line[i] == '-' || line[i] == ' ')
            {
                line[i] = line[i] == '-' ? ' ' : '-';
                current_value->set_text(line, false);
                return true;
            }
        return false;
    }
    case NUMPAD_POINT:
        // Integer parameters take no decimal point. On a fresh line the point starts a new number;
        // fresh is cleared so the append below adds the point rather than replacing the line.
        if (!floating())
            return false;
        if (fresh)
        {
            set_line("");
            value_line(line);
            fresh = 0;
        }
        break;
    default:
        break;
    }
    // Append.
    if (fresh)
    {
        const char alone[2] = {(char)key, 0};
        set_line(alone);
        fresh = 0;
        return true;
    }
    char joined[NUMPAD_LINE_BYTES + 1];
    // Dropping the first character, normally a leading blank, keeps a full-width line the same
    // width once the key is added. Example "  12" plus '3' gives " 123".
    const char* rest = line[0] != 0 ? line + 1 : line;
    const size_t kept = std::strlen(rest);
    std::memcpy(joined, rest, kept);
    joined[kept] = (char)key;
    joined[kept + 1] = 0;
    // Full: the leftmost character is lost.
    const size_t n = std::strlen(joined);
    set_line(n > (size_t)NUMPAD_COLUMNS ? joined + (n - NUMPAD_COLUMNS) : joined);
    return true;
}

// ready is only set by paint, so keys do nothing before the first paint after showing; while the
// left button is held they are ignored too, keyboard keys included. When the keypad was deleted
// its result is returned without touching it.
ACTION_CODE WM_NUMPAD::check_value(WM_SCREEN_OBJECT* /*key*/, void* key_value, PTR_INT_CAST keypad_value)
{
    WM_NUMPAD* keypad = reinterpret_cast<WM_NUMPAD*>(keypad_value);
    if (keypad == nullptr)
        return 0;
    MOUSE_INFO mouse;
    ACTION_CODE result = 0;
    bool changed = false;
    if (keypad->ready && (mouse_buttons & 1) == 0)
    {
        bool gone = false;
        changed = keypad->apply_key((INT_U8)(PTR_INT_CAST)key_value, &result, &gone);
        if (gone)
            return result;
    }
    keypad->refresh_current(changed);
    return result;
}

// ---- Frames ----------------------------------------------------------------------------

void WM_NUMPAD::refresh_from_parameter()
{
    // The line is reloaded only when the parameter's value differs from the one last shown, so
    // digits being typed are not overwritten every frame; after a reload the next key starts a new
    // number.
    if (parameter == nullptr)
        return;
    char text[NUMPAD_LINE_BYTES];
    if (floating())
    {
        const FLOAT_64 v = parameter->get_double(&parameter->value);
        if (v == last_double_shown)
            return;
        last_double_shown = v;
    }
    else
    {
        const INT_S32 v = parameter->get_int(&parameter->value);
        if (v == last_int_shown)
            return;
        last_int_shown = v;
    }
    parameter->to_text(&parameter->value, text, sizeof text);
    set_line(text);
    fresh = 1;
    refresh_current(true);
}

ACTION_CODE WM_NUMPAD::process()
{
    // While hidden, ready is cleared so the next paint reloads the value and the limits.
    if (visible)
    {
        // Every character queued for the keypad, in order: digits typed in
        // a row arrive in one frame.
        bool keyed = false;
        // The first pass runs even when the queue is empty (c == 0), so Space and Delete are
        // checked once per frame; later passes stop at the first empty pop.
        for (bool first = true;; first = false)
        {
            const INT_U8 c = key_queue_pop();
            if (c == 0 && !first)
                break;
            INT_S32 key = -1;
            bool closing_path = false;
            // A typed '-' is appended as a character, unlike the sign key, which toggles the sign
            // slot.
            if ((c >= '0' && c <= '9') || c == '.' || c == '-')
                key = c;
            else if (c == '\n')
            {
                key = NUMPAD_OK;
                closing_path = true;
            }
            // A key pressed and let go since the last frame never shows as
            // held: its press, still pending, acts once all the same.
            else if (first && (key_held(KEYSYM_SPACE) || key_tapped(KEYSYM_SPACE)))
            {
                key = NUMPAD_CANCEL;
                closing_path = true;
            }
            else if (first && (key_held(KEYSYM_DELETE) || key_tapped(KEYSYM_DELETE)))
                key = NUMPAD_CLEAR;
            else if (c == 8)
                key = NUMPAD_BACK;
            if (key >= 0)
            {
                WM_DELETION_GUARD guard(deleted_flag);
                const ACTION_CODE r = check_value(nullptr, (void*)(PTR_INT_CAST)key, (PTR_INT_CAST)this);
                if (guard.gone())
                    return r;
                // A close request from the keyboard closes the keypad as one
                // from its keys does: hidden, for its owner to delete (or
                // show again).
                if (closing_path && r == CLOSE_REQUEST)
                    close(child_close_result);
                // A nonzero result or a keypad closed by the key ends the frame; the rest of the
                // queue stays for later.
                if (r != 0 || !visible)
                    return r;
                keyed = true;
            }
            if (c == 0)
                break;
        }
        // In a frame where keys were handled the parameter is not reloaded and the dialog's own
        // processing is skipped.
        if (keyed)
            return 0;
        refresh_from_parameter();
    }
    else
        ready = 0;
    return WM_DIALOG::process();
}

void WM_NUMPAD::paint()
{
    // The first paint after showing loads the value and both limits; later paints only place the
    // current value again.
    if (parameter != nullptr)
    {
        if (!ready)
        {
            char text[NUMPAD_LINE_BYTES];
            parameter->to_text(&parameter->value, text, sizeof text);
            set_line(text);
            parameter->to_text(&parameter->minimum, text, sizeof text);
            lower_value->set_text(text, false);
            parameter->to_text(&parameter->maximum, text, sizeof text);
            upper_value->set_text(text, false);
            place(upper_value, 1);
            place(lower_value, 2);
            fresh = 1;
            // What is shown counts as shown: the next frame must not reload it
            // over a key typed in between.
            if (floating())
                last_double_shown = parameter->get_double(&parameter->value);
            else
                last_int_shown = parameter->get_int(&parameter->value);
        }
        place(current_value, 3);
    }
    // An unbound keypad still shows itself, so that "Cancel" can be used.
    ready = 1;
    WM_DIALOG::paint();
    const INT_S32 kw = key_width(), ch = char_height();
    // A frame around the caption rows, from 1.5 to 5.5 character rows down. Example ch = 16: from
    // y + 34 to y + 98, and across to 4 * kw + 10.
    draw_frame(this, (INT_S16)(x + 10), (INT_S16)(y + (INT_S32)(1.5 * ch + 10)), (INT_S16)(x + 4 * kw + 10),
               (INT_S16)(y + (INT_S32)(5.5 * ch + 10)), 0x800F, &frame_style_set.bg_colour, 1, -1);
}
