#pragma once
// WM_IMAGE: one picture scaled to the widget's size, with an optional frame
// and a tint while hovered or focused. As a clickable picture it calls its
// event callback on press or release; click_x and click_y hold the click
// position, relative to the widget, while the callback runs.
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "wm/screen_object.h"

// Activation flags.
enum : INT_U8
{
    IMAGE_ON_PRESS = 0x1,
    IMAGE_ON_RELEASE = 0x2,
};

class WM_IMAGE : public WM_SCREEN_OBJECT
{
public:
    // image is created at width x height with empty pixels.
    WM_IMAGE(INT_U16 px, INT_U16 py, INT_U16 w, INT_U16 h, INT_U8 shown, WM_EVENT_CALLBACK callback,
             void* user_pointer, PTR_INT_CAST user_value, INT_U8 activation);
    ~WM_IMAGE() override;

    ACTION_CODE process() override;
    // Rescales the picture with the widget.
    void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children) override;
    void draw() override;
    void paint() override;

    // Fields, in order.
    IMAGE image;                  // the picture; its owner fills it and calls show (false)
    INT_U8 was_left_down;
    INT_U8 repeat_while_held;     // with activation 0x1: fire every frame while held
    INT_S16 click_x;              // -1 outside the callback
    INT_S16 click_y;
    INT_U16 frame_sides;          // 0: no frame
    INT_U8 activation;
    INT_U8 mouse_over;
    ARGB_COLOUR highlight_colour; // tint while hot; 0 none
    INT_U8 was_return_down;
    INT_U8 cursor_feedback;       // ask for the hand pointer shapes
    INT_U8 clip_to_bounds;        // children clipped to the widget

};
