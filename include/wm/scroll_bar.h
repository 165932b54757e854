#pragma once
// WM_SCROLLBAR: a horizontal or vertical track with a draggable slider and,
// optionally, a less and a more button. It holds no value of its own: it is
// bound to an integer PARAMETER of its owner, reads value and limits every
// frame and writes through PARAMETER::set_int, so the limits always hold. It
// reports every change, its own or another party's, through the event
// callback. Painting (skin or frame painter) is in scroll_bar_painting.cpp.
#include "core/folder.h"
#include "core/parameter.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image_set.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_SCROLLBAR;

// Orientations.
enum : INT_U32
{
    SCROLLBAR_HORIZONTAL = 0,
    SCROLLBAR_HORIZONTAL_BUTTONS = 1,
    SCROLLBAR_VERTICAL = 2,
    SCROLLBAR_VERTICAL_BUTTONS = 3,
};

// Scroll parts: the held part, get_step and the step callback. Towards the
// maximum is up on a vertical bar, right on a horizontal one.
enum : INT_S32
{
    SCROLL_PART_NONE = 0,
    SCROLL_PART_SMALL_UP = 1,     // the more button
    SCROLL_PART_SMALL_DOWN = 2,   // the less button
    SCROLL_PART_LARGE_UP = 3,     // the track beyond the slider on the maximum side
    SCROLL_PART_LARGE_DOWN = 4,   // the track on the minimum side
};

// look_flags
enum : INT_U8
{
    SCROLLBAR_LOOK_ROUNDED = 0x01,
    SCROLLBAR_LOOK_VFADING = 0x02,
    SCROLLBAR_LOOK_HFADING = 0x04,
    SCROLLBAR_LOOK_DONT_RESIZE = 0x10,
    SCROLLBAR_LOOK_AUTO = 0x80,   // init only: rounded plus the fading across the bar
};

// The fifteen image sets, in field order.
enum : INT_U8
{
    SCROLLBAR_IMAGE_BAR = 0,
    SCROLLBAR_IMAGE_BAR_DISABLED = 1,
    SCROLLBAR_IMAGE_BAR_OVER = 2,
    SCROLLBAR_IMAGE_SLIDER_UP = 3,
    SCROLLBAR_IMAGE_SLIDER_DOWN = 4,
    SCROLLBAR_IMAGE_SLIDER_DISABLED = 5,
    SCROLLBAR_IMAGE_SLIDER_OVER = 6,
    SCROLLBAR_IMAGE_LESS_UP = 7,
    SCROLLBAR_IMAGE_LESS_DOWN = 8,
    SCROLLBAR_IMAGE_LESS_DISABLED = 9,
    SCROLLBAR_IMAGE_LESS_OVER = 10,
    SCROLLBAR_IMAGE_MORE_UP = 11,
    SCROLLBAR_IMAGE_MORE_DOWN = 12,
    SCROLLBAR_IMAGE_MORE_DISABLED = 13,
    SCROLLBAR_IMAGE_MORE_OVER = 14,
    SCROLLBAR_IMAGES = 15,
};

// Name formats of the image sets ("%s_bar" ... "%s_more_over").
extern const char* const scrollbar_image_formats[SCROLLBAR_IMAGES];

// Supplies the step of a part instead of small_step / large_step.
typedef INT_S32 (*SCROLLBAR_STEP_CALLBACK)(WM_SCROLLBAR* bar, INT_S32 part);

class WM_SCROLLBAR : public WM_SCREEN_OBJECT
{
public:
    // From a style set (read once, not kept; null reads as a reset set).
    // Corners inclusive, in any order. The value source is borrowed.
    WM_SCROLLBAR(INT_U16 x1, INT_U16 y1, INT_S16 x2, INT_S16 y2, PARAMETER* value_source, const WM_STYLE_SET* style,
                 WM_EVENT_CALLBACK callback, void* user_pointer, PTR_INT_CAST user_value);
    // In code: lengths, orientation, look flags and the track, slider, button
    // and arrow colours (pointers, null = no colour).
    WM_SCROLLBAR(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 slider_length_in, INT_S16 button_length_in,
                 PARAMETER* value_source, INT_U32 orientation_in, INT_U8 look, const ARGB_COLOUR* track,
                 const ARGB_COLOUR* slider, const ARGB_COLOUR* button, const ARGB_COLOUR* arrow, INT_U8 visible_in,
                 WM_EVENT_CALLBACK callback, void* user_pointer, PTR_INT_CAST user_value);
    // The explicit form as a maker: a new bar built by the constructor above.
    static WM_SCROLLBAR* construct_variant(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 slider_length_in,
                                          INT_S16 button_length_in, PARAMETER* value_source, INT_U32 orientation_in,
                                          INT_U8 look, const ARGB_COLOUR* track, const ARGB_COLOUR* slider,
                                          const ARGB_COLOUR* button, const ARGB_COLOUR* arrow, INT_U8 visible_in,
                                          WM_EVENT_CALLBACK callback, void* user_pointer, PTR_INT_CAST user_value);
    // Clears the image sets (last first) and gives up the wheel.
    ~WM_SCROLLBAR() override;

    // The shared body of both constructors. Fatal 0x72 for a null source, 0x73
    // for a pointer-typed one, 0x70 for minimum > maximum; warnings 0x21 (slider
    // below 4, raised) and 0x20 (a side below 4 pixels, raised). The new bar
    // owns the wheel.
    void init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 slider_length_in, INT_S16 button_length_in,
              PARAMETER* value_source_in, INT_U32 orientation_in, INT_U8 look, const ARGB_COLOUR* track,
              const ARGB_COLOUR* slider, const ARGB_COLOUR* button, const ARGB_COLOUR* arrow);

    // slider_travel and travel_start from the rectangle, orientation and
    // lengths. Fatal 0x70 when a bar with buttons is shorter than slider plus
    // both buttons, 0x74 for an unknown orientation.
    void update_slider();
    // The space along the bar without the buttons; 0 for an unknown orientation.
    [[nodiscard]] INT_S32 track_length() const;

    // The skin: from the style set's state images when it has them loaded,
    // else the fifteen files named after base_name (a formatted name over 255
    // characters loads nothing). Sets 7-14 only for bars with buttons. Answer:
    // images_complete.
    bool load_images(const char* path_text, const char* base_name, const WM_STYLE_SET* style);
    bool load_images_from_folder(const FOLDER& folder, const char* base_name, const WM_STYLE_SET* style);
    void clear_images();
    // Track, slider up and down loaded, and for bars with buttons the up and
    // down sets of both buttons.
    [[nodiscard]] bool images_complete() const;
    // step_callback's answer when set, else small_step (1, 2), large_step (3,
    // 4), 0 for other parts. The callback may delete the bar: `gone` (false
    // on entry) is raised when it did.
    INT_S32 get_step(INT_S32 part, bool* gone = nullptr);

    // Slider position of a value by the position formulas, in 64 bits (any
    // integer range): horizontal the slider covers pos - S .. pos - 1,
    // vertical pos .. pos + S - 1. An empty range puts it at the minimum end.
    [[nodiscard]] INT_S32 slider_position(INT_S32 v) const;
    // The same cut to 16 bits as the hover test and the painter use it.
    [[nodiscard]] INT_S16 slider_position_16(INT_S32 v) const;
    // The value for a slider position already pinned to the track; the
    // current value when the travel is not positive.
    [[nodiscard]] INT_S32 value_at_position(INT_S32 p) const;
    [[nodiscard]] bool is_vertical() const { return orientation == SCROLLBAR_VERTICAL || orientation == SCROLLBAR_VERTICAL_BUTTONS; }
    [[nodiscard]] bool has_buttons() const
    {
        return orientation == SCROLLBAR_HORIZONTAL_BUTTONS || orientation == SCROLLBAR_VERTICAL_BUTTONS;
    }

    // Overrides, in slot order.
    ACTION_CODE process() override;
    void move_to(INT_S16 new_x, INT_S16 new_y) override;
    void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children) override;
    bool can_focus() override;
    void paint() override;

    // Fields, in order.
    INT_U32 orientation;
    PARAMETER* value_source;        // borrowed; never null after construction
    INT_S32 last_value;
    INT_S32 slider_travel;
    INT_S32 drag_offset;
    INT_S32 travel_start;
    INT_S16 slider_length;          // at least 4; owners call update_slider after changing it
    INT_S16 button_length;
    ARGB_COLOUR track_colour;
    ARGB_COLOUR slider_colour;
    ARGB_COLOUR button_colour;
    ARGB_COLOUR arrow_colour;
    ARGB_COLOUR hover_colour;       // alpha 0: highlighted parts keep their colour
    ARGB_COLOUR hover_arrow_colour;
    INT_U8 dragging;
    INT_U8 button_was_down;
    INT_U8 look_flags;
    INT_S32 large_step;
    INT_S32 small_step;
    INT_U8 enabled;
    INT_U32 repeat_time;
    INT_S32 repeat_part;
    INT_U8 repeat_started;
    SCROLLBAR_STEP_CALLBACK step_callback;
    INT_U8 value_changed;           // during process only: another party changed the value
    INT_S16 wheel_step;
    INT_U8 over_bar;
    INT_U8 over_slider;
    INT_U8 over_less;
    INT_U8 over_more;
    INT_U8 keys_enabled;
    INT_U8 wheel_enabled;
    INT_U8 inverted;                // process and paint work on lo + hi - value
    IMAGE_SET images[SCROLLBAR_IMAGES];

private:
    [[nodiscard]] INT_S32 current_value() const;
    // Clamps to the source's limits in 64 bits, then set_int.
    void write_value(INT_S64 v);
    // Both answer true when the step callback deleted the bar.
    [[nodiscard]] bool apply_part(INT_S32 part);
    void flip_value();
    void update_hover(INT_S16 mx, INT_S16 my);
    INT_S32 track_click_part(INT_S32 a, INT_S32 pos) const;
    [[nodiscard]] bool handle_key();
    void set_fields_to_defaults();
};

// The widget that turns wheel notches into steps (a scroll bar or a grid);
// borrowed, cleared when it is destroyed.
extern WM_SCREEN_OBJECT* wheel_owner;
extern INT_U32 scroll_repeat_delay;      // 500 ms before the first repeat
extern INT_U32 scroll_repeat_interval;   // 60 ms between later repeats
