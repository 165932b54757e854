#pragma once
// WM_BUTTON: the push button. Each frame process polls the mouse, the
// activation key (while focused) and an optional hot key, runs a small
// press/release state machine and calls the event callback on the events the
// activation flags select; the callback's result is the button's action code.
// A button may carry a hint caption, flash, take its selected look from a
// query callback and be dragged onto other objects. Painting is in
// button_painting.cpp.
//
// A button takes the keyboard focus (and Return with it) only when its
// focusable is 1 (0 after construction). The focus shows as the mouse-over
// look (mouse_over_colour, mouse_over_text_colour): from a style without
// those colours a focused button looks like its plain self.
#include "core/parameter.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "graphics/image_set.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class FOLDER;
class WM_BUTTON;
class WM_SCRIPT;

// Activation flags: which events call the event callback.
enum : INT_U8
{
    BUTTON_ON_PRESS = 0x1,
    BUTTON_ON_RELEASE = 0x2,
    BUTTON_ON_REPEAT = 0x4,
    BUTTON_ON_RELEASE_OUTSIDE = 0x8,
};

// kind
enum : INT_S32
{
    BUTTON_PLAIN = 0,
    BUTTON_AUTO_DEPRESS = 1,
    BUTTON_AUTO_ACTIVATE = 2,
};

// draw_flags
enum : INT_U32
{
    BDF_LEFT_TEXT = 0x1,
    BDF_RIGHT_TEXT = 0x2,
    BDF_TOP_TEXT = 0x4,
    BDF_BOTTOM_TEXT = 0x8,
    BDF_LEFT_ARROW = 0x10,
    BDF_RIGHT_ARROW = 0x20,
    BDF_UP_ARROW = 0x40,
    BDF_DOWN_ARROW = 0x80,
    BDF_DARKENED_BACKGROUND = 0x100,
    BDF_FIXED_FRAME = 0x200,
    BDF_HFADING = 0x400,
    BDF_VFADING = 0x800,
    BDF_INVERT_VFADING_ON_PRESS = 0x1000,
    BDF_TEXT_COLOUR_OUTLINE = 0x2000,
    BDF_SHADOW_TEXT = 0x4000,
    BDF_INSET_TEXT = 0x8000,
    BDF_CHISELED_TEXT = 0x10000,
    BDF_ICON_LEFT = 0x20000,
    BDF_ICON_RIGHT = 0x40000,
    BDF_ICON_TOP = 0x80000,
    BDF_ICON_BOTTOM = 0x100000,
    BDF_ICON_ATTACH = 0x200000,
    BDF_WRAP_TEXT = 0x400000,
    BDF_DONT_RESIZE_IMAGE = 0x800000,
    BDF_DONT_MASK_CLICK = 0x1000000,
    BDF_REFLECT_TEXT = 0x2000000,
};

// Drag events handed to drag_handler (and selected by drag_events).
enum : INT_S32
{
    BUTTON_DRAG_STARTED = 0x1,
    BUTTON_DRAG_BACK_AT_START = 0x2,
    BUTTON_DRAG_DROPPED = 0x4,
    BUTTON_DRAG_ON_ITSELF = 0x8,
};

typedef bool (*BUTTON_SELECTED_QUERY)(WM_BUTTON* button, void* argument);
typedef void (*BUTTON_HOVER_CALLBACK)(WM_BUTTON* button, INT_U8 over, void* a, void* b);
// (button, object under the pointer or null, pointer x, y, event, a, b)
typedef ACTION_CODE (*BUTTON_DRAG_HANDLER)(WM_BUTTON* button, WM_SCREEN_OBJECT* target, INT_S16 px, INT_S16 py,
                                           INT_S32 event, void* a, void* b);

class WM_BUTTON : public WM_SCREEN_OBJECT
{
public:
    // Corners inclusive; a width or height below 1 sizes the button to its text.
    // The style set is read, not kept; null reads as a reset set (visible,
    // white text on black with a raised border), as captions, progress bars
    // and dialogs take it. text and hint may be null.
    WM_BUTTON(INT_U16 x1, INT_U16 y1, INT_S16 x2, INT_S16 y2, const WM_STYLE_SET* style, const char* text,
              const char* hint, WM_EVENT_CALLBACK callback, void* user_pointer, PTR_INT_CAST user_value,
              INT_U8 activation);
    // For widgets that build a button in place (check box, grid cells, menus):
    // the screen object and members only; the builder calls init.
    WM_BUTTON(INT_U8 visible, WM_EVENT_CALLBACK callback, void* user_pointer, PTR_INT_CAST user_value);
    ~WM_BUTTON() override;

    // The shared constructor body. Colours are read through the pointers (null
    // counts as 0); 0xFF font and 0xFFFF sizes, gaps and spacings are "not
    // set". Fatal error 0x61 when the text cannot be copied.
    void init(INT_U16 x1, INT_U16 y1, INT_S16 x2, INT_S16 y2, const char* text, const ARGB_COLOUR* bg,
              const ARGB_COLOUR* active, const ARGB_COLOUR* highlight, INT_S32 kind, INT_U8 font_id,
              INT_U16 font_x_size, INT_U16 font_y_size, INT_U16 left_gap, INT_U16 right_gap, INT_U16 top_gap,
              INT_U16 bottom_gap, INT_U16 x_spacing, INT_U16 y_spacing, INT_U8 activation);

    // Null changes nothing and answers false; fit widens (never narrows) the
    // button to the text.
    bool set_text(const char* new_text, bool fit);
    // Replaces the hint caption; null or "" removes it. The caption is made
    // from default_button_style, whose visible this sets to 0: a button later
    // built from that set stays hidden (style_set.h).
    void set_hint(const char* hint_text);
    bool load_state_images(const char* path_text, const char* base_name, const WM_STYLE_SET* style);
    bool load_state_images_from_folder(const FOLDER& folder, const char* base_name, const WM_STYLE_SET* style);
    void clear_state_images();
    [[nodiscard]] bool has_image_face() const;
    void set_colours(const ARGB_COLOUR* first, const ARGB_COLOUR* second, const ARGB_COLOUR* third,
                     bool colourise);

    // Overrides.
    void hide(bool hide_popups, bool recursive) override;
    ACTION_CODE process() override;
    ACTION_CODE update(bool popups) override;
    bool is_over(INT_S16 px, INT_S16 py) override;
    bool can_focus() override;
    void paint() override;

    // Added virtual operations, in slot order.
    virtual void redraw_label();
    virtual void set_hot_key(INT_U32 keysym);
    // Stores the owner's data word (the first one of WM_SCREEN_OBJECT).
    virtual void set_user_word(PTR_INT_CAST word);

    // Painter decisions (button_painting.cpp), answered for the current state.
    [[nodiscard]] bool is_hot() const;
    [[nodiscard]] ARGB_COLOUR face_colour() const;
    [[nodiscard]] ARGB_COLOUR shown_text_colour() const;
    [[nodiscard]] INT_S16 corner_radius() const;

    // Fields, in order (values after init).
    INT_U8 indent_when_active;       // 0: a selected button is drawn sunken when set
    INT_U16 frame_sides;             // 15: side mask for draw_frame; 0 no frame; 0x8000 sunken
    char mark[2];                    // "": one-character mark shown while selected
    char* text;                      // owned (new[]); "" for none
    ARGB_COLOUR bg_colour;
    ARGB_COLOUR active_colour;
    ARGB_COLOUR active_text_colour;
    ARGB_COLOUR highlight_colour;
    ARGB_COLOUR text_colour;         // opaque black
    ARGB_COLOUR highlight_text_colour;
    ARGB_COLOUR fading_colour;       // opaque black
    ARGB_COLOUR mouse_over_colour;
    ARGB_COLOUR mouse_over_text_colour;
    ARGB_COLOUR flashing_colour;
    ARGB_COLOUR flashing_text_colour;
    ARGB_COLOUR disabled_colour;
    ARGB_COLOUR disabled_text_colour;
    ARGB_COLOUR underline_colour;
    INT_U8 down;                     // shown pressed
    INT_U8 was_left_down;
    INT_U8 was_right_down;
    INT_U8 armed;                    // a press began on the button
    INT_U8 menu_item;
    INT_U8 enabled;                  // 1
    INT_U8 mouse_over;
    BUTTON_SELECTED_QUERY selected_query;
    void* selected_query_arg;        // borrowed
    BUTTON_HOVER_CALLBACK hover_callback;
    void* hover_arg_a;               // borrowed
    void* hover_arg_b;               // borrowed
    INT_U8 hover_on_delete;
    INT_S32 kind;
    INT_U32 draw_flags;
    INT_U8 font_id;
    INT_S16 font_x_size;
    INT_S16 font_y_size;
    WM_SCRIPT* hint;                 // owned; not in any child list
    INT_U32 hint_time;               // wall-clock second the rest began
    INT_S16 hint_x;                  // -1: no rest in progress
    INT_S16 hint_y;
    INT_U8 hint_mode;                // 0 follows the pointer, 1 above the button while down
    WM_SCREEN_OBJECT* saved_focus;   // borrowed
    INT_U16 left_gap;
    INT_U16 right_gap;
    INT_U16 top_gap;
    INT_U16 bottom_gap;
    INT_U16 x_spacing;
    INT_U16 y_spacing;
    INT_U8 activation;
    INT_U8 released;                 // 1 while the callback runs for a release
    INT_U8 was_return_down;
    INT_U32 hot_key;
    INT_U8 was_hot_key_down;
    INT_U8 keep_enabled_look;
    INT_U8 always_focused;
    PARAMETER flash_text;            // text type; non-empty makes the button flash
    INT_U8 flash_on;
    INT_U8 flash_mask;               // 32
    INT_U32 repeat_time;
    INT_U8 repeating;
    INT_U8 right_drag;               // 1
    INT_U8 dragging;
    INT_S16 drag_x;                  // -1: no drag
    INT_S16 drag_y;
    INT_S16 drag_offset_x;
    INT_S16 drag_offset_y;
    BUTTON_DRAG_HANDLER drag_handler;
    void* drag_arg_a;                // borrowed
    void* drag_arg_b;                // borrowed
    INT_U8 drag_events;
    IMAGE icon;
    IMAGE over_icon;
    IMAGE drag_icon;
    IMAGE_SET up_image;
    IMAGE_SET down_image;
    IMAGE_SET disabled_image;
    IMAGE_SET over_image;
    IMAGE_SET active_up_image;
    IMAGE_SET active_down_image;
    IMAGE_SET active_disabled_image;
    IMAGE_SET active_over_image;
    IMAGE_SET highlighted_image;
    IMAGE_SET flashing_image;
    IMAGE_SET dragging_image;
    INT_U8 idle_click_odds;          // 10
    // The key working the button has had its hover ended (its callback ran
    // a modal dialog): the key enters it no more until it comes up.
    INT_U8 key_hover_ended = 0;

    // A modal run started inside the callback of a button worked by a key
    // with the pointer elsewhere: that button shows the focus look no
    // longer, and its hover callback hears once that it is left.
    static void end_key_hover_for_modal();

private:
    void set_fields_to_defaults();
    void hide_hint_caption();
    // Where a hint of that height stands: just above the button.
    [[nodiscard]] INT_S32 hint_top(INT_S32 hint_height) const;
    // `gone` (false on entry) is raised when restoring the focus deleted the button.
    void show_hint(INT_S16 px, INT_S16 py, bool over, bool left, bool* gone);
    ACTION_CODE drag_step(INT_S16 px, INT_S16 py, bool over, bool left, bool right);
    ACTION_CODE call_back(INT_S32 event, bool* gone);
    // Sets mouse_over and tells the hover call-back; false when that deleted
    // the button.
    bool set_mouse_over(bool over);
    // set_mouse_over(false) with the label redrawn; false when the hover
    // call-back deleted the button.
    bool end_hover();
    void invalidate_ghost();
    bool idle_click_step(ACTION_CODE* result);
    IMAGE_SET* state_set(int index);
    void paint_ghost();

};

// Fills default_button_style once (unless default_button_style_filled).
void fill_default_button_style();

// Auto-repeat: first repeat after 300 ms, then every 30 ms.
extern INT_U32 button_repeat_delay;
extern INT_U32 button_repeat_interval;

// Idle clicks: after idle_click_interval ms without input a random enabled
// button is clicked through the page manager's simulated pointer. 0 = off.
extern INT_U32 idle_click_interval;
extern INT_U32 idle_click_hold;            // 500
extern WM_BUTTON* idle_click_target;       // borrowed
extern INT_U32 idle_click_time;

// 0 while a ghost paint runs, so the nested paint draws no ghost.
extern INT_U8 ghost_paint_allowed;
