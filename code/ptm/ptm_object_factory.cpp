/*
 * Builds live toolkit widgets from stored object records, and makes upper-case identifiers from
 * display text. create_object_from_record picks a style (the record's own, its shared one, or a
 * local default), computes far edges, and translates caption and hint. It then dispatches on the
 * record's type flags to a per-kind builder. Application kinds go first to
 * object_creation_callback with object_creation_data, and fall back to a plain caption widget.
 * Each widget built is linked back to its record and carries the record's action id and user
 * value; allocation failures and unknown kinds give null instead of throwing.
 */
#include "ptm/ptm_object_factory.h"

#include <cstring>
#include <new>

#include "core/marn_string.h"
#include "core/translation.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/image_scale.h"
#include "ptm/ptm_object_info.h"
#include "ptm/ptm_resources.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/check_box.h"
#include "wm/grid.h"
#include "wm/image_widget.h"
#include "wm/scroll_bar.h"
#include "wm/style_set.h"
#include "wm/typing_caption.h"

// Set by the application to build its own record kinds; while null, every application record
// becomes a plain caption widget.
PTM_OBJECT_CREATION_CALLBACK object_creation_callback = nullptr;
// Handed unchanged to object_creation_callback on each call.
PTR_INT_CAST object_creation_data = 0;

namespace
{

// Record kinds beyond the toolkit's widget type flags.
enum : INT_U64
{
    KIND_APPLICATION = 0,
    KIND_TYPING_CAPTION = 0x20000000,
};

// The right or bottom edge handed to a widget: a negative size passes
// through unchanged so the widget sizes itself.
INT_S16 far_edge(INT_S16 origin, INT_S16 size)
{
    // E.g. origin 10 and size 20 give 29, the last pixel covered; size -1 gives -1.
    return size < 0 ? size : (INT_S16)(origin + size - 1);
}

void set_user_fields(WM_SCREEN_OBJECT* widget, const WM_PTM_OBJECT_INFO* record)
{
    // The action id travels as the pointer's value and is never dereferenced here.
    widget->user_pointer = reinterpret_cast<void*>((PTR_INT_CAST)record->action_id);
    widget->user_value = record->user_value;
}

WM_SCREEN_OBJECT* make_button(WM_PTM_OBJECT_INFO* record, const WM_STYLE_SET* style, INT_S16 x2, INT_S16 y2,
                              const char* caption, const char* hint, WM_EVENT_CALLBACK callback)
{
    auto* button = new (std::nothrow)
        WM_BUTTON((INT_U16)record->x, (INT_U16)record->y, x2, y2, style, caption, hint, callback,
                  reinterpret_cast<void*>((PTR_INT_CAST)record->action_id), record->user_value,
                  record->button_click_flags);
    if (button == nullptr)
        return nullptr;
    // Work is needed only when the record differs from the button's constructed state; disabling
    // also clears selected, so a disabled button is not left shown as pressed.
    if (record->enabled != button->enabled)
    {
        if (button->visible)
            button->redraw_label();
        if (record->enabled == 0)
            button->selected = 0;
        button->enabled = record->enabled;
    }
    button->set_user_word(record->button_user_word);
    return button;
}

WM_SCREEN_OBJECT* make_image(WM_PTM_OBJECT_INFO* record, WM_EVENT_CALLBACK callback)
{
    // The widget allocates its picture at the record's size at once: a stored
    // size past what any image may be is refused like a failed allocation,
    // instead of ending the program.
    if (record->width > 0 && record->height > 0 &&
        (INT_U64)record->width * (INT_U64)record->height > IMAGE_FILE_MAX_PIXELS)
        return nullptr;
    auto* widget = new (std::nothrow)
        WM_IMAGE((INT_U16)record->x, (INT_U16)record->y, (INT_U16)record->width, (INT_U16)record->height,
                 record->image_visible, callback, reinterpret_cast<void*>((PTR_INT_CAST)record->action_id),
                 record->user_value, record->image_click_flags);
    if (widget == nullptr)
        return nullptr;
    // The link may be null, or the linked record may hold no decoded picture; either way the
    // widget keeps the picture it allocated itself.
    const IMAGE* source = record->image != nullptr ? record->image->image : nullptr;
    if (source != nullptr && source->width > 0 && source->height > 0)
    {
        // Copied, not blended: blending into the fresh, all-zero picture would
        // drop every half-transparent pixel.
        widget->image.create(source->width, source->height);
        widget->image.copy_from(source, 0, 0, 0, 0, source->width, source->height, 1);
        // Scaling works on the widget's own copy, so the shared image record keeps its stored size
        // for every other widget that uses it.
        widget->image.scale((INT_U16)record->width, (INT_U16)record->height, fast_image_scaling == 0);
    }
    return widget;
}

WM_SCREEN_OBJECT* make_grid(WM_PTM_OBJECT_INFO* record, const WM_STYLE_SET* style, const WM_STYLE_SET* fallback,
                            INT_S16 x2, INT_S16 y2, WM_EVENT_CALLBACK callback)
{
    // The width list lives in a table shared by every parse: copy it out
    // before anything else parses.
    INT_S16 widths[100];
    const INT_S16* width_table = nullptr;
    INT_S16* parsed = nullptr;
    INT_S16 parsed_count = 0;
    // The widths are used only when the list parses, has exactly one entry per column, and has at
    // most 100 entries. Otherwise width_table stays null and init gets no widths. E.g. three
    // parsed widths with columns 2 are dropped.
    if (record->column_widths != nullptr && parse_short_list(record->column_widths, &parsed, &parsed_count) &&
        parsed_count == (INT_S16)record->columns && parsed_count <= 100)
    {
        memcpy(widths, parsed, sizeof(INT_S16) * (size_t)parsed_count);
        width_table = widths;
    }
    auto* grid = new (std::nothrow) WM_GRID();
    if (grid == nullptr)
        return nullptr;
    // Visibility and the dirty mark both follow the style, so a visible grid is marked for drawing
    // as soon as it is built.
    grid->visible = style->visible;
    grid->dirty = style->visible;
    grid->event_callback = callback;
    set_user_fields(grid, record);
    grid->init((INT_U16)record->x, (INT_U16)record->y, (INT_U16)x2, (INT_U16)y2, (INT_S16)record->columns,
               width_table, style, record->grid_style != nullptr ? record->grid_style : fallback);
    grid->rows_per_page = 0;
    // The row height is the record's, or the style's when that is zero, less the style's vertical
    // spacing (0xFFFF counts as none). The result is clamped to 1..32767. E.g. wanted 20 and
    // spacing 4 give 16; spacing 25 gives 1.
    const INT_S32 wanted = record->row_height != 0 ? record->row_height : style_row_height(style, nullptr);
    const INT_S32 spacing = style->y_spacing == 0xFFFF ? 0 : style->y_spacing;
    const INT_S32 height = wanted - spacing < 1 ? 1 : wanted - spacing;
    grid->row_height = (INT_S16)(height > 32767 ? 32767 : height);
    // The wheel moves half a row; a row height of 1 halves to 0, and then the scroll bar keeps its
    // own step.
    if (grid->scroll_bar != nullptr && grid->row_height / 2 != 0)
        grid->scroll_bar->wheel_step = (INT_S16)(grid->row_height / 2);
    return grid;
}

}   // namespace

WM_SCREEN_OBJECT* create_object_from_record(WM_PTM_OBJECT_INFO* record, WM_EVENT_CALLBACK event_callback)
{
    // Used when the record names no style; it lives only for this call.
    WM_STYLE_SET default_style;
    // Excluded records never produce a widget.
    if (record == nullptr || record->excluded != 0)
        return nullptr;
    const WM_STYLE_SET* style =
        record->style != nullptr ? record->style : record->shared_style != nullptr ? record->shared_style : &default_style;
    const INT_S16 x2 = far_edge(record->x, record->width);
    const INT_S16 y2 = far_edge(record->y, record->height);
    // translate may answer a shared buffer: keep copies.
    MARN_STRING caption(translate(record->text != nullptr ? record->text : ""));
    MARN_STRING hint(translate(record->hint != nullptr ? record->hint : ""));
    const char* caption_text = caption.text != nullptr ? caption.text : "";
    const char* hint_text = hint.text != nullptr ? hint.text : "";

    WM_SCREEN_OBJECT* widget = nullptr;
    // The match is on all 64 type bits at once, so a record with any extra flag set falls to
    // default and gets no widget.
    switch (record->type_flags)
    {
    case WM_TYPE_SCRIPT:
        widget = new (std::nothrow) WM_SCRIPT(record->x, record->y, x2, y2, style, caption_text);
        if (widget != nullptr)
            set_user_fields(widget, record);
        break;
    case WM_TYPE_BUTTON:
        widget = make_button(record, style, x2, y2, caption_text, hint_text, event_callback);
        break;
    case WM_TYPE_IMAGE:
        widget = make_image(record, event_callback);
        break;
    case WM_TYPE_GRID:
        widget = make_grid(record, style, &default_style, x2, y2, event_callback);
        break;
    case WM_TYPE_CHECK_BOX:
        // Check boxes take only the origin; the record's width and height are not passed.
        widget = new (std::nothrow)
            WM_CHECK_BOX(record->x, record->y, style, caption_text, event_callback,
                         reinterpret_cast<void*>((PTR_INT_CAST)record->action_id), record->user_value);
        break;
    case KIND_TYPING_CAPTION:
        widget = new (std::nothrow) WM_TYPING_SCRIPT(record->x, record->y, x2, y2, style, caption_text);
        if (widget != nullptr)
            set_user_fields(widget, record);
        break;
    case KIND_APPLICATION:
        // The callback's widget wins. With no callback, or when it returns null, a plain caption
        // widget takes the record's place.
        if (object_creation_callback != nullptr)
            widget = object_creation_callback(record, event_callback, object_creation_data);
        if (widget != nullptr)
        {
            // A filled list box keeps the user pointer its maker gave it.
            if ((widget->type_flags & WM_TYPE_LIST_BOX) == 0)
                widget->user_pointer = reinterpret_cast<void*>((PTR_INT_CAST)record->action_id);
            widget->user_value = record->user_value;
        }
        else
        {
            widget = new (std::nothrow) WM_SCRIPT(record->x, record->y, x2, y2, style, caption_text);
            if (widget != nullptr)
                set_user_fields(widget, record);
        }
        break;
    default:
        return nullptr;
    }
    // Links each widget back to the record it was built from.
    if (widget != nullptr)
        widget->record = record;
    return widget;
}

// Writes into out a new upper-case identifier that the caller owns. The prefix is added unless
// text already starts with it, ignoring case, and every character other than a letter or digit
// becomes '_'. E.g. "ok button" with "AID_" gives "AID_OK_BUTTON", and "aid_x" gives "AID_X". On
// allocation failure out is null.
void make_identifier(char** out, const char* text, const char* prefix)
{
    if (text == nullptr)
        text = "";
    if (prefix == nullptr)
        prefix = "";
    const size_t prefix_length = strlen(prefix);
    const size_t text_length = strlen(text);
    const bool has_prefix = compare_no_case_n(text, prefix, (INT_S16)prefix_length) == 0 && text_length >= prefix_length;
    // Each text character maps to one output character, so the size is the text, its terminator,
    // and the prefix only when it is added.
    const size_t size = text_length + 1 + (has_prefix ? 0 : prefix_length);
    char* made = new (std::nothrow) char[size];
    *out = made;
    if (made == nullptr)
        return;
    size_t at = 0;
    if (!has_prefix)
    {
        memcpy(made, prefix, prefix_length);
        at = prefix_length;
    }
    for (size_t i = 0; i < text_length; i++)
    {
        const unsigned char c = (unsigned char)text[i];
        if (c >= 'a' && c <= 'z')
            made[at++] = (char)(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            made[at++] = (char)c;
        else
            made[at++] = '_';
    }
    made[at] = '\0';
}
