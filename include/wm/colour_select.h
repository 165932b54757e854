#pragma once
// WM_COLOUR_SELECT: the dialog "Select a Colour". Sixteen swatches, a
// hue-saturation square, a level strip, a preview bar, text fields for the
// colour in hexadecimal, red, green, blue, hue, saturation, level and alpha,
// an alpha slider, and "OK" and "Cancel". Every control edits one state (hue,
// saturation and level plus a separate alpha) and every change redraws all
// views from it, so they never disagree. "OK" and "Cancel" hand the decision
// to the owner's event callback, whose action code decides whether the dialog
// closes; the owner reads the colour with get_colour.
#include "core/parameter.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "wm/dialog.h"
#include "wm/style_set.h"

class WM_BUTTON;
class WM_IMAGE;
class WM_TEXT_EDIT;

// Control ids: the user pointer each control hands to on_field_changed.
enum : INT_U32
{
    COLOUR_ID_OK = 1,
    COLOUR_ID_CANCEL = 2,
    COLOUR_ID_SQUARE = 3,
    COLOUR_ID_LEVEL_STRIP = 4,
    COLOUR_ID_RED = 5,
    COLOUR_ID_HUE = 6,
    COLOUR_ID_GREEN = 7,
    COLOUR_ID_SATURATION = 8,
    COLOUR_ID_BLUE = 9,
    COLOUR_ID_LEVEL = 10,
    COLOUR_ID_ALPHA = 11,
    COLOUR_ID_ALPHA_SLIDER = 12,
    COLOUR_ID_HEX = 13,
};

// The swatch colours in AARRGGBB order (alpha in bits 24-31, red in 16-23).
extern const INT_U32 colour_swatches[16];

class WM_COLOUR_SELECT : public WM_DIALOG
{
public:
    // At (x, y), 439 wide, with the default dialog sets; the styles are read,
    // not kept. callback and user_pointer belong to the owner: "OK" calls
    // callback (dialog, user_pointer, 1), "Cancel" (..., 0).
    WM_COLOUR_SELECT(INT_S16 x, INT_S16 y, const WM_STYLE_SET* label_style, const WM_STYLE_SET* field_style,
                     const WM_STYLE_SET* slider_style, WM_EVENT_CALLBACK callback, void* user_pointer_in);
    ~WM_COLOUR_SELECT() override;

    // The same dialog with label, field and slider styles made from the
    // dialog's own sets. The caller owns the result.
    static WM_COLOUR_SELECT* construct_variant(INT_S16 x, INT_S16 y, PTR_INT_CAST ignored, WM_EVENT_CALLBACK callback,
                                               void* user_pointer_in);

    // The selected colour (memory layout, red in bits 0-7).
    void get_colour(ARGB_COLOUR* out) const;
    void set_colour(ARGB_COLOUR c);
    // The event callback of every control: control, its user pointer (id or
    // swatch colour), the dialog as user value. A field whose text holds no
    // number leaves the state as it is.
    static ACTION_CODE on_field_changed(WM_SCREEN_OBJECT* control, void* user_pointer_in, PTR_INT_CAST dialog);
    // Square, strip, preview and every text field from the state.
    void draw_previews();

    // Fields, in order.
    FLOAT_64 hue;                  // 0..1
    FLOAT_64 saturation;           // 0..1
    FLOAT_64 level;                // 0..1
    PARAMETER alpha;               // INT_S16, 0..255
    // The controls below are children of the client area (owned through it).
    WM_BUTTON* ok_button;
    WM_BUTTON* cancel_button;
    WM_IMAGE* square;              // 170 x 170
    WM_IMAGE* level_strip;         // 35 x 170
    WM_IMAGE* preview;
    WM_TEXT_EDIT* red_field;
    WM_TEXT_EDIT* green_field;
    WM_TEXT_EDIT* blue_field;
    WM_TEXT_EDIT* hue_field;
    WM_TEXT_EDIT* saturation_field;
    WM_TEXT_EDIT* level_field;
    WM_TEXT_EDIT* alpha_field;
    WM_TEXT_EDIT* hex_field;

private:
    struct NO_BUILD
    {
    };
    WM_COLOUR_SELECT(INT_S16 x, INT_S16 y, NO_BUILD);
    void build(const WM_STYLE_SET* label_style, const WM_STYLE_SET* field_style, const WM_STYLE_SET* slider_style,
               WM_EVENT_CALLBACK callback, void* user_pointer_in);
    ACTION_CODE handle(WM_SCREEN_OBJECT* control, PTR_INT_CAST id);
    void set_from_colour(ARGB_COLOUR c, bool take_alpha);
};
