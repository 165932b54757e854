#pragma once
// WM_SCRIPT: the toolkit's caption. A rectangle with a background (plain,
// gradient, darkened or an image set), an optional frame and icon, and a text
// placed by alignment flags or wrapped into the box; it may flash between its
// text and a second one. It takes no keyboard input and never the focus; its
// only input is an optional mouse-over notification.
#include "core/folder.h"
#include "core/parameter.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "graphics/image_set.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

// Box flags (box_flags). The style-set constructor takes them from ssf.
enum : INT_U32
{
    sbf_indent_border = 0x1,                 // sunken frame
    sbf_outstanding_border = 0x2,            // raised frame (when 0x1 is clear)
    sbf_left_justify_text = 0x4,
    sbf_right_justify_text = 0x8,            // when 0x4 is clear
    sbf_top_align_text = 0x10,
    sbf_bottom_align_text = 0x20,            // when 0x10 is clear
    sbf_darkened_background = 0x40,          // darken what lies behind instead of filling
    sbf_hfading = 0x80,                      // left-to-right gradient background
    sbf_vfading = 0x100,                     // top-to-bottom (when 0x80 is clear)
    sbf_use_text_colour_for_outline = 0x200,
    sbf_shadow_text = 0x400,
    sbf_inset_text = 0x800,
    sbf_chiseled_text = 0x1000,
    sbf_icon_left = 0x2000,
    sbf_icon_right = 0x4000,                 // when 0x2000 is clear
    sbf_icon_top = 0x8000,
    sbf_icon_bottom = 0x10000,               // when 0x8000 is clear
    sbf_icon_attach_to_text = 0x20000,       // icon against the text, the text moved to make room
    sbf_wrap_text = 0x40000,
    sbf_dont_resize_image = 0x80000,         // image sets drawn at their own size
    sbf_reflect_text = 0x100000,
    sbf_icon_at_edge = 0x400000,             // an attached icon sits at the inner edge, narrowing the wrap box
    sbf_dont_mask_click = 0x1000000,         // is_over by rectangle only
};

// Longest base name load_images takes: its formatted names ("%s_flashing")
// must fit 256 bytes.
constexpr INT_U32 SCRIPT_IMAGE_NAME_MAX = 246;

class WM_SCRIPT;

// Told when the mouse moves onto (over 1) or off (0) the caption.
typedef void (*WM_HOVER_CALLBACK)(WM_SCRIPT* caption, INT_U8 over, void* user_pointer, PTR_INT_CAST user_value);

class WM_SCRIPT : public WM_SCREEN_OBJECT
{
public:
    // From a style set (read, not kept; null reads as a reset set). A width or
    // height (x2 - x1 + 1, y2 - y1 + 1) that is not positive takes the text's
    // size.
    WM_SCRIPT(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style, const char* text);
    // In code: font slot 255 (or -1) and sizes or gaps 0xFFFF ask for the
    // defaults of init. Colour pointers may be null (no colour).
    WM_SCRIPT(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const char* text, INT_S8 font, INT_U16 char_width_in,
              INT_U16 char_height_in, const ARGB_COLOUR* text_colour_in, const ARGB_COLOUR* background_colour_in,
              INT_U32 box_flags_in, INT_U16 left, INT_U16 right, INT_U16 top, INT_U16 bottom, INT_U16 icon_x,
              INT_U16 icon_y);
    // Clears both image sets; the icon's pixels and the texts go with the fields.
    ~WM_SCRIPT() override;

    // The shared second half of both constructors.
    void init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const char* text_in, INT_S8 font, INT_U16 char_width_in,
              INT_U16 char_height_in, const ARGB_COLOUR* text_colour_in, const ARGB_COLOUR* background_colour_in,
              INT_U16 left, INT_U16 right, INT_U16 top, INT_U16 bottom, INT_U16 icon_x, INT_U16 icon_y);

    ACTION_CODE process() override;
    // Switches the flash phase by blink_mask, asking for a redraw when it changes.
    ACTION_CODE update(bool popups) override;
    // Also false over a transparent pixel of up_images, unless sbf_dont_mask_click.
    bool is_over(INT_S16 px, INT_S16 py) override;
    bool can_focus() override;
    void paint() override;

    // Replaces the text; with grow, widens the caption to the text measured in
    // the drawing target's default font (never narrower) and returns the width.
    virtual INT_S16 set_text(const char* text_in, bool grow);
    // Background and text colour; recolours a loaded up_images. Null pointers
    // leave a colour as it is.
    void set_colours(const ARGB_COLOUR* background, const ARGB_COLOUR* text_colour_in, const ARGB_COLOUR* third,
                     bool colourise);
    // The images from the style's state images when it has them loaded, else
    // from the files "name", "name_up" and "name_flashing". A name longer than
    // SCRIPT_IMAGE_NAME_MAX loads nothing. Whether up_images is loaded.
    bool load_images(const char* path_text, const char* name, const WM_STYLE_SET* style);
    bool load_images_from_folder(const FOLDER& folder, const char* name, const WM_STYLE_SET* style);
    void free_images();
    [[nodiscard]] bool has_images() const;

    // The text-drawing style word of the box flags and the enabled state.
    [[nodiscard]] INT_U16 text_style() const;

    // Fields, in order.
    PARAMETER text;                 // text type; another type shows no text
    PARAMETER flash_text;           // non-empty: the caption flashes
    INT_U8 flash_phase;             // 1 while the flash text, colours and images show
    ARGB_COLOUR text_colour;
    ARGB_COLOUR underline_colour;   // third colour of the text painter
    ARGB_COLOUR background_colour;
    ARGB_COLOUR fading_colour;      // second colour of gradients
    ARGB_COLOUR flashing_colour;
    ARGB_COLOUR flashing_text_colour;
    INT_U8 draw_background;         // 0: transparent label
    INT_S8 font_slot;
    INT_U16 char_width;
    INT_U16 char_height;
    INT_U16 left_gap;
    INT_U16 right_gap;
    INT_U16 top_gap;
    INT_U16 bottom_gap;
    INT_U16 icon_gap_x;
    INT_U16 icon_gap_y;
    INT_U32 box_flags;
    INT_U16 side_mask;              // handed to draw_frame
    INT_U8 enabled;                 // 0: chiselled text without shadow or inset
    INT_U8 blink_mask;              // bits of blink_phase_mask that drive the flash phase
    WM_SCREEN_OBJECT* owner;        // borrowed: its process runs first (a button for its hint)
    WM_HOVER_CALLBACK hover_callback;
    void* hover_user_pointer;       // borrowed
    PTR_INT_CAST hover_user_value;
    INT_U8 hover_state;
    IMAGE icon;                     // owned pixels; drawn when its width is not 0
    IMAGE_SET up_images;            // over the whole caption instead of background and frame
    IMAGE_SET flashing_images;      // instead of up_images while the flash phase is on

private:
    ACTION_CODE call_out(bool* gone);

};
