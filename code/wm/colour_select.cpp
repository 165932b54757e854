// The colour chooser dialog.
#include "wm/colour_select.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/text.h"
#include "platform/linux/window.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/click_sound.h"
#include "wm/image_widget.h"
#include "wm/redraw.h"
#include "wm/scroll_bar.h"
#include "wm/text_edit.h"

// Each entry is an AARRGGBB value. build gives swatch i this colour and also passes the raw value
// as the button's user pointer, which handle turns back into a colour with from_aarrggbb.
const INT_U32 colour_swatches[16] = {
    0xFF000000, 0xFF808080, 0xFF800000, 0xFF808000, 0xFF008000, 0xFF008080, 0xFF000080, 0xFF800080,
    0xFFC0C0C0, 0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF, 0xFFFFFFFF,
};

namespace
{

// This is the starting size only: build later resizes the height so the client area ends at the OK
// button's bottom, while the width is kept.
constexpr INT_S16 DIALOG_WIDTH = 439;
constexpr INT_S16 DIALOG_HEIGHT = 479;
// Sets the side of the hue/saturation square and the height of the level strip. The preview and
// the alpha slider span SQUARE_SIZE + 10 + STRIP_WIDTH, so they line up under both.
constexpr INT_S16 SQUARE_SIZE = 170;
constexpr INT_S16 STRIP_WIDTH = 35;
constexpr INT_U16 FRAME_FLAGS = 0x800F;

// AARRGGBB and the memory layout differ by the red and blue bytes.
ARGB_COLOUR from_aarrggbb(INT_U32 c)
{
    return colour_red_blue_swapped(c);
}

// The swap is its own inverse, so the reverse conversion makes the same call.
INT_U32 to_aarrggbb(ARGB_COLOUR c)
{
    return colour_red_blue_swapped(c);
}

// The field's number read as "%hd"; false when its text begins with none.
bool field_number(const WM_TEXT_EDIT* field, short* out)
{
    const char* text = field != nullptr ? field->text.text : nullptr;
    return text != nullptr && std::sscanf(text, "%hd", out) == 1;
}

// Null fields are skipped, which lets draw_previews run even when a field was never created; the
// 20-byte buffer holds any short printed with "%hd".
void set_field(WM_TEXT_EDIT* field, const char* format, int value)
{
    if (field == nullptr)
        return;
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, format, value);
    field->set_text(buffer);
}

WM_SCRIPT* make_label(WM_DIALOG* dialog, INT_S16 lx, INT_S16 ly, const WM_STYLE_SET* style, const char* text)
{
    // Corners that give no width size the caption to its text.
    WM_SCRIPT* label = new WM_SCRIPT(lx, ly, (INT_S16)(lx - 1), (INT_S16)(ly - 1), style, text);
    dialog->add_child(label, true);
    return label;
}

}   // namespace

// Builds only the bare dialog and the alpha range 0 to 255. Every control pointer stays null until
// build runs, so the other constructor and construct_variant call build afterwards.
WM_COLOUR_SELECT::WM_COLOUR_SELECT(INT_S16 px, INT_S16 py, NO_BUILD)
    : WM_DIALOG(px, py, DIALOG_WIDTH, DIALOG_HEIGHT, "Select a Colour", nullptr, nullptr, nullptr, nullptr),
      hue(0),
      saturation(0),
      level(0),
      ok_button(nullptr),
      cancel_button(nullptr),
      square(nullptr),
      level_strip(nullptr),
      preview(nullptr),
      red_field(nullptr),
      green_field(nullptr),
      blue_field(nullptr),
      hue_field(nullptr),
      saturation_field(nullptr),
      level_field(nullptr),
      alpha_field(nullptr),
      hex_field(nullptr)
{
    alpha.set_type(INT_S16_TYPE);
    alpha.set_int(&alpha.minimum, 0);
    alpha.set_int(&alpha.maximum, 255);
    alpha.set_int(&alpha.value, 0);
}

// Delegates to the bare constructor, then builds with the caller's styles.
WM_COLOUR_SELECT::WM_COLOUR_SELECT(INT_S16 px, INT_S16 py, const WM_STYLE_SET* label_style,
                                   const WM_STYLE_SET* field_style, const WM_STYLE_SET* slider_style,
                                   WM_EVENT_CALLBACK callback, void* user_pointer_in)
    : WM_COLOUR_SELECT(px, py, NO_BUILD())
{
    build(label_style, field_style, slider_style, callback, user_pointer_in);
}

// Derives the styles from the dialog's own title and frame colours: labels are left-justified on a
// zero background, fields get an indented border, and the alpha slider is horizontal with buttons.
WM_COLOUR_SELECT* WM_COLOUR_SELECT::construct_variant(INT_S16 px, INT_S16 py, PTR_INT_CAST, WM_EVENT_CALLBACK callback,
                                                      void* user_pointer_in)
{
    WM_COLOUR_SELECT* dialog = new WM_COLOUR_SELECT(px, py, NO_BUILD());
    WM_STYLE_SET label, field, slider;
    label.fg_colour = dialog->title_style_set.fg_colour;
    label.bg_colour = 0;
    label.ssf = SSF_LEFT_JUSTIFY_TEXT;
    field.fg_colour = dialog->frame_style_set.fg_colour;
    field.bg_colour = 0;
    field.ssf = SSF_DRAW_BORDER | SSF_INDENT_BORDER | SSF_LEFT_JUSTIFY_TEXT;
    slider.ssef = SSEF_SB_HORIZONTAL | SSEF_SB_WITH_BUTTONS;
    dialog->build(&label, &field, &slider, callback, user_pointer_in);
    return dialog;
}

WM_COLOUR_SELECT::~WM_COLOUR_SELECT()
{
    // The slider keeps a pointer to alpha but never reads it when deleted.
}

// Wires each control to on_field_changed, with its id as user pointer and this dialog as value. It
// then fits the height, centres vertically, shows and draws. The colour is set first so the first
// draw_previews has state to show.
void WM_COLOUR_SELECT::build(const WM_STYLE_SET* label_style, const WM_STYLE_SET* field_style,
                             const WM_STYLE_SET* slider_style, WM_EVENT_CALLBACK callback, void* user_pointer_in)
{
    set_from_colour(0xFF000000, true);
    event_callback = callback;
    user_pointer = user_pointer_in;
    const PTR_INT_CAST self = (PTR_INT_CAST)this;

    // Swatches: four to a row from (10, 10), 46 apart, rows 45 apart.
    for (INT_S32 i = 0; i < 16; i++)
    {
        // Example: swatch 5 sits in column 1, row 1, at (56, 55) with its far corner at (91, 90).
        const INT_U16 sx = (INT_U16)(10 + (i % 4) * 46), sy = (INT_U16)(10 + (i / 4) * 45);
        // The empty text is what marks this button as a swatch to handle, which then reads the
        // colour from the user pointer instead of an id.
        WM_BUTTON* swatch = new WM_BUTTON(sx, sy, (INT_S16)(sx + 35), (INT_S16)(sy + 35), &contents_style_set, "",
                                          nullptr, on_field_changed, (void*)(PTR_INT_CAST)colour_swatches[i], self,
                                          BUTTON_ON_RELEASE);
        const ARGB_COLOUR c = from_aarrggbb(colour_swatches[i]);
        swatch->set_colours(&c, &c, &c, false);
        swatch->frame_sides = FRAME_FLAGS;
        swatch->draw_flags |= BDF_FIXED_FRAME;
        swatch->colour = c;
        add_child(swatch, true);
    }
    const INT_S16 y0 = 190;

    // The square and the strip report both press and release, so either event inside them updates
    // the state.
    square = new WM_IMAGE(190, 10, SQUARE_SIZE, SQUARE_SIZE, 1, on_field_changed, (void*)(PTR_INT_CAST)COLOUR_ID_SQUARE,
                          self, IMAGE_ON_PRESS | IMAGE_ON_RELEASE);
    square->frame_sides = FRAME_FLAGS;
    add_child(square, true);
    level_strip = new WM_IMAGE(370, 10, STRIP_WIDTH, SQUARE_SIZE, 1, on_field_changed,
                               (void*)(PTR_INT_CAST)COLOUR_ID_LEVEL_STRIP, self, IMAGE_ON_PRESS | IMAGE_ON_RELEASE);
    level_strip->frame_sides = FRAME_FLAGS;
    add_child(level_strip, true);

    make_label(this, 10, y0, label_style, "Hex:");
    hex_field = new WM_TEXT_EDIT(70, y0, 110, 10, "", field_style, on_field_changed,
                                 (void*)(PTR_INT_CAST)COLOUR_ID_HEX, self);
    add_child(hex_field, true);
    // Gives 215 pixels, from the square's left edge at 190 to the strip's right edge at 405.
    const INT_U16 preview_width = SQUARE_SIZE + 10 + STRIP_WIDTH;
    preview = new WM_IMAGE(190, (INT_U16)y0, preview_width, (INT_U16)hex_field->height, 1, nullptr, nullptr, 0,
                           IMAGE_ON_PRESS | IMAGE_ON_RELEASE);
    preview->frame_sides = FRAME_FLAGS;
    add_child(preview, true);

    // Rows of two labelled fields, each 10 pixels under the previous field.
    struct ROW
    {
        const char *left_label, *right_label;
        INT_U32 left_id, right_id;
        WM_TEXT_EDIT **left, **right;
    } const rows[] = {
        {"Red:", "Hue:", COLOUR_ID_RED, COLOUR_ID_HUE, &red_field, &hue_field},
        {"Green:", "Saturation:", COLOUR_ID_GREEN, COLOUR_ID_SATURATION, &green_field, &saturation_field},
        {"Blue:", "Level:", COLOUR_ID_BLUE, COLOUR_ID_LEVEL, &blue_field, &level_field},
        {"Alpha:", nullptr, COLOUR_ID_ALPHA, 0, &alpha_field, nullptr},
    };
    // Rows start under the hex field, and each row's y grows by its left field's height plus 10.
    INT_S16 row_y = (INT_S16)(y0 + hex_field->height + 10);
    INT_S16 alpha_y = row_y;
    for (const ROW& row : rows)
    {
        make_label(this, 10, row_y, label_style, row.left_label);
        *row.left = new WM_TEXT_EDIT(70, row_y, 50, 4, "", field_style, on_field_changed,
                                     (void*)(PTR_INT_CAST)row.left_id, self);
        add_child(*row.left, true);
        if (row.right_label != nullptr)
        {
            make_label(this, 190, row_y, label_style, row.right_label);
            *row.right = new WM_TEXT_EDIT(280, row_y, 50, 4, "", field_style, on_field_changed,
                                          (void*)(PTR_INT_CAST)row.right_id, self);
            add_child(*row.right, true);
        }
        // After the loop this holds the Alpha row's y, because that row is last; the slider and
        // buttons are placed from it.
        alpha_y = row_y;
        row_y = (INT_S16)(row_y + (*row.left)->height + 10);
    }

    // The slider is given alpha itself, the same value the Alpha field and get_colour use, and it
    // spans the preview's width beside the Alpha field.
    WM_SCROLLBAR* slider =
        new WM_SCROLLBAR(190, (INT_U16)alpha_y, (INT_S16)(190 + preview_width), (INT_S16)(alpha_y + alpha_field->height),
                         &alpha, slider_style, on_field_changed, (void*)(PTR_INT_CAST)COLOUR_ID_ALPHA_SLIDER, self);
    add_child(slider, true);

    // "OK" and "Cancel", each as wide as "Cancel" plus a character and 20.
    IMAGE* t = drawing_target;
    // With no drawing target, only the 20-pixel padding is left.
    const INT_S32 b = (t != nullptr ? text_width(t, 255, 0xFFFF, 0xFFFF, "Cancel", (INT_U32)-1, 0) + t->char_width : 0) + 20;
    // e is the width left over after both buttons. OK starts at e/3 and Cancel at 2e/3 + b,
    // leaving three equal gaps. Example: a width of 439 and b of 80 give e = 279, so OK spans 93
    // to 173 and Cancel 266 to 346.
    const INT_S32 e = width - 2 * b;
    const INT_U16 by = (INT_U16)(alpha_y + alpha_field->height + 20);
    ok_button = new WM_BUTTON((INT_U16)(e / 3), by, (INT_S16)(e / 3 + b), -1, &contents_style_set, "OK",
                              "Accept the selected colour.", on_field_changed, (void*)(PTR_INT_CAST)COLOUR_ID_OK, self,
                              BUTTON_ON_RELEASE);
    ok_button->focusable = 1;
    add_child(ok_button, true);
    cancel_button = new WM_BUTTON((INT_U16)(2 * e / 3 + b), by, (INT_S16)(2 * e / 3 + 2 * b), -1, &contents_style_set,
                                  "Cancel", "Abort the current colour selection.", on_field_changed,
                                  (void*)(PTR_INT_CAST)COLOUR_ID_CANCEL, self, BUTTON_ON_RELEASE);
    cancel_button->focusable = 1;
    add_child(cancel_button, true);

    // The client area ends at the bottom of "OK"; centred vertically on screen 0.
    const INT_S32 button_bottom = ok_button->y + ok_button->height - client->y;
    set_size(width, (INT_S16)(height + button_bottom - client->height), false);
    // The dialog's resize may count its gaps a pixel differently from its
    // first layout: one more step lands the client bottom on the button's.
    if (client->height != button_bottom)
        set_size(width, (INT_S16)(height + button_bottom - client->height), false);
    // Keeps x and centres only vertically.
    move_to(x, (INT_S16)((get_screen_height(0) - height) / 2));
    show(false);
    draw_previews();
    type_flags |= WM_TYPE_COLOUR_SELECT;
    if (object_created_hook != nullptr)
        object_created_hook(this, object_created_argument);
}

// Alpha is stored as 0 to 255 and scaled to 0 to 1, so 255 gives 1.0; hue, saturation and level
// are already fractions.
void WM_COLOUR_SELECT::get_colour(ARGB_COLOUR* out) const
{
    ahsl_to_colour(out, alpha.get_int(&alpha.value) / 255.0, hue, saturation, level);
}

// The alpha found by the conversion is discarded. alpha changes only when take_alpha is set, so
// edits to the RGB fields keep the current alpha.
void WM_COLOUR_SELECT::set_from_colour(ARGB_COLOUR c, bool take_alpha)
{
    double a;
    colour_to_ahsl(&c, &a, &hue, &saturation, &level);
    if (take_alpha)
        alpha.set_int(&alpha.value, colour_alpha(c));
}

// Public setter: it takes alpha from c too, and redraws the square, strip, preview and every
// field.
void WM_COLOUR_SELECT::set_colour(ARGB_COLOUR c)
{
    set_from_colour(c, true);
    draw_previews();
}

// Shared callback for every control. The creation value carries the dialog, and the user pointer
// carries the control id or a swatch's colour.
ACTION_CODE WM_COLOUR_SELECT::on_field_changed(WM_SCREEN_OBJECT* control, void* user_pointer_in, PTR_INT_CAST dialog)
{
    WM_COLOUR_SELECT* self = reinterpret_cast<WM_COLOUR_SELECT*>(dialog);
    if (self == nullptr || control == nullptr)
        return 0;
    return self->handle(control, (PTR_INT_CAST)user_pointer_in);
}

ACTION_CODE WM_COLOUR_SELECT::handle(WM_SCREEN_OBJECT* control, PTR_INT_CAST id)
{
    // Buttons built with empty text are the swatches. Their id is the swatch's AARRGGBB value, and
    // its alpha is taken as well.
    if ((control->type_flags & WM_TYPE_BUTTON) != 0 && static_cast<WM_BUTTON*>(control)->text[0] == 0)
    {
        set_from_colour(from_aarrggbb((INT_U32)id), true);
        draw_previews();
        return 0;
    }
    // This is the border width of the square and strip images. Clicks on the border are ignored,
    // and the inner area maps onto 0 to 1.
    const INT_S32 m = frame_border_width(this, 1);
    ARGB_COLOUR current;
    get_colour(&current);
    short number = 0;
    switch (id)
    {
    case COLOUR_ID_OK:
    case COLOUR_ID_CANCEL:
    {
        // user_value records the choice before the callback runs. Without a callback nothing else
        // happens and no sound plays.
        const INT_U8 result = id == COLOUR_ID_OK ? 1 : 0;
        user_value = result;
        if (event_callback == nullptr)
            return 0;
        play_click_sound();
        return event_callback(this, user_pointer, result);
    }
    case COLOUR_ID_SQUARE:
    case COLOUR_ID_LEVEL_STRIP:
    {
        const WM_IMAGE* image = static_cast<WM_IMAGE*>(control);
        const INT_S32 cx = image->click_x, cy = image->click_y;
        // Click coordinates of -1 and clicks on the border return without a redraw.
        if (cx == -1 || cy == -1 || cx < m || cy < m || cx > image->width - m || cy > image->height - m)
            return 0;
        const INT_S32 inner_h = image->height - 2 * m;
        if (inner_h <= 0)
            return 0;
        if (id == COLOUR_ID_SQUARE)
        {
            const INT_S32 inner_w = image->width - 2 * m;
            if (inner_w <= 0)
                return 0;
            // Example: with m = 2 and a width of 170 the inner width is 166, so a click at x = 85
            // gives hue 83 / 166 = 0.5, and a click at width - m gives 1.0.
            hue = (double)(cx - m) / inner_w;
            saturation = (double)(cy - m) / inner_h;
        }
        else
        {
            // Level runs from 0 at the top to 1 at the bottom, matching the rows drawn by
            // draw_previews.
            level = (double)(cy - m) / inner_h;
        }
        break;
    }
    case COLOUR_ID_RED:
    case COLOUR_ID_GREEN:
    case COLOUR_ID_BLUE:
    {
        if (!field_number(static_cast<WM_TEXT_EDIT*>(control), &number))
            return 0;
        // The code puts red at bit 0, green at bit 8 and blue at bit 16 of ARGB_COLOUR.
        const int shift = id == COLOUR_ID_RED ? 0 : id == COLOUR_ID_GREEN ? 8 : 16;
        // Only the low byte of the typed number is kept, so 300 becomes 44.
        ARGB_COLOUR c = (current & ~(0xFFu << shift)) | ((ARGB_COLOUR)(number & 0xFF) << shift);
        // The colour is made opaque for the conversion, and take_alpha is false, so the stored
        // alpha stays unchanged.
        c |= 0xFF000000u;
        set_from_colour(c, false);
        break;
    }
    case COLOUR_ID_HUE:
    case COLOUR_ID_SATURATION:
    case COLOUR_ID_LEVEL:
    {
        // The fields hold 0 to 255 and the value is divided by 255, so 128 becomes about 0.502.
        if (!field_number(static_cast<WM_TEXT_EDIT*>(control), &number))
            return 0;
        (id == COLOUR_ID_HUE ? hue : id == COLOUR_ID_SATURATION ? saturation : level) = number / 255.0;
        break;
    }
    case COLOUR_ID_ALPHA:
        if (!field_number(static_cast<WM_TEXT_EDIT*>(control), &number))
            return 0;
        alpha.set_int(&alpha.value, number);
        break;
    // The slider was built on alpha itself, so only a redraw is needed.
    case COLOUR_ID_ALPHA_SLIDER:
        break;
    case COLOUR_ID_HEX:
    {
        const char* text = static_cast<WM_TEXT_EDIT*>(control)->text.text;
        // Only a colour text changes the state; anything else is no colour.
        if (text == nullptr || text[0] == 0 || std::strchr("#%&@", text[0]) == nullptr)
            return 0;
        // parse_colour starts from the current colour. take_alpha is set, so the result's alpha
        // replaces the stored one.
        ARGB_COLOUR c = current;
        parse_colour(&c, text);
        set_from_colour(c, true);
        break;
    }
    // Unknown ids return without redrawing.
    default:
        return 0;
    }
    // Every accepted change redraws all previews and rewrites every field from the stored state.
    draw_previews();
    return 0;
}

void WM_COLOUR_SELECT::draw_previews()
{
    // Redraws from the stored hue, saturation, level and alpha; each part is skipped while its
    // control or its pixels are absent.
    const INT_S32 m = frame_border_width(this, 1);
    const ARGB_COLOUR white = 0xFFFFFFFF;
    if (square != nullptr && square->image.pixels != nullptr)
    {
        IMAGE& img = square->image;
        // Only the area inside the border m is painted.
        const INT_S32 cols = img.width - 2 * m, rows = img.height - 2 * m;
        const IMAGE_AREA clip = img.clip_area();
        for (INT_S32 r = 0; r < rows; r++)
            for (INT_S32 c = 0; c < cols; c++)
            {
                const INT_S32 px = m + c, py = m + r;
                // Pixels outside the image's clip area are left as they are.
                if (clip.empty() || px < clip.left || px > clip.right || py < clip.top || py > clip.bottom)
                    continue;
                // Addresses are made relative to the image origin. Columns vary hue and rows vary
                // saturation, at a fixed level of 0.5 and fully opaque.
                ahsl_to_colour(&img.pixels[(py - img.origin_y) * img.stride + (px - img.origin_x)], 1.0,
                               (double)c / cols, (double)r / rows, 0.5);
            }
        // The marker is a white cross with an 11-pixel bar each way around (mx, my). For example,
        // hue 0.5 with 166 columns and m = 2 puts mx at 85.
        const INT_S32 mx = (INT_S32)std::trunc(cols * hue + m), my = (INT_S32)std::trunc(rows * saturation + m);
        img.draw_box((INT_S16)(mx - 5), (INT_S16)my, (INT_S16)(mx + 6), (INT_S16)(my + 1), &white);
        img.draw_box((INT_S16)mx, (INT_S16)(my - 5), (INT_S16)(mx + 1), (INT_S16)(my + 6), &white);
        // The square marks its whole image dirty before it is shown.
        img.mark_dirty(0, 0, (INT_S16)(img.width - 1), (INT_S16)(img.height - 1));
        square->show(false);
    }
    if (level_strip != nullptr && level_strip->image.pixels != nullptr)
    {
        IMAGE& img = level_strip->image;
        const INT_S32 cols = img.width - 2 * m, rows = img.height - 2 * m;
        for (INT_S32 r = 0; r < rows; r++)
        {
            ARGB_COLOUR c;
            // Each row shows the current hue and saturation at level r / rows.
            ahsl_to_colour(&c, 1.0, hue, saturation, (double)r / rows);
            img.draw_line((INT_S16)m, (INT_S16)(m + r), (INT_S16)(m + cols - 1), (INT_S16)(m + r), &c, 1, 0);
        }
        // The level marker sits on the strip's centre column.
        const INT_S32 mx = cols / 2 + m, my = (INT_S32)std::trunc(m + rows * level);
        img.draw_box((INT_S16)(mx - 5), (INT_S16)my, (INT_S16)(mx + 6), (INT_S16)(my + 1), &white);
        img.draw_box((INT_S16)mx, (INT_S16)(my - 5), (INT_S16)(mx + 1), (INT_S16)(my + 6), &white);
        level_strip->show(false);
    }
    ARGB_COLOUR selected;
    get_colour(&selected);
    if (preview != nullptr && preview->image.pixels != nullptr)
    {
        // The whole image: a clip-only clear would leave a stale edge.
        preview->image.clear(&selected, 1);
        preview->show(false);
    }
    // Fields are rewritten from the converted colour, so typed text is replaced by what the state
    // holds. Hue, saturation and level are scaled by 255 and truncated, so 0.5 shows as 127.
    set_field(red_field, "%hd", (short)colour_red(selected));
    set_field(green_field, "%hd", (short)colour_green(selected));
    set_field(blue_field, "%hd", (short)colour_blue(selected));
    set_field(hue_field, "%hd", (short)std::trunc(hue * 255));
    set_field(saturation_field, "%hd", (short)std::trunc(saturation * 255));
    set_field(level_field, "%hd", (short)std::trunc(level * 255));
    set_field(alpha_field, "%hd", (short)alpha.get_int(&alpha.value));
    if (hex_field != nullptr)
    {
        char buffer[20];
        // Hex shows the AARRGGBB value with a leading #, a form handle accepts back.
        std::snprintf(buffer, sizeof buffer, "#%08X", (unsigned)to_aarrggbb(selected));
        hex_field->set_text(buffer);
    }
}
