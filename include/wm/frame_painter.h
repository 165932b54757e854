#pragma once
// The frame painter: the borders of widgets in the library's frame styles and
// the arrows of arrow and scroll-bar buttons. Both draw into drawing_target
// (wm/redraw.h) with one-pixel blended lines and quarter-circle arcs, and
// nothing else: they neither invalidate nor keep state. The frame settings
// they read (default_frame_style, frame_*_colour, the arrow images) are the
// toolkit's globals of wm/screen_object.h.
#include "core/types.h"
#include "graphics/colour.h"

class WM_SCREEN_OBJECT;

// Side mask bits.
enum : INT_U16
{
    FRAME_SIDE_TOP = 0x0001,
    FRAME_SIDE_BOTTOM = 0x0002,
    FRAME_SIDE_LEFT = 0x0004,
    FRAME_SIDE_RIGHT = 0x0008,
    FRAME_CORNER_TOP_LEFT = 0x0010,
    FRAME_CORNER_TOP_RIGHT = 0x0020,
    FRAME_CORNER_BOTTOM_LEFT = 0x0040,
    FRAME_CORNER_BOTTOM_RIGHT = 0x0080,
    FRAME_CORNERS = 0x00F0,
    FRAME_PRESSED = 0x8000,
    FRAME_ALL_SIDES = 0x000F,
};

// Arrow directions of draw_arrow.
enum : INT_U32
{
    ARROW_UP = 0,
    ARROW_DOWN = 1,
    ARROW_LEFT = 2,
    ARROW_RIGHT = 3,
};

// Draws the frame of the inclusive rectangle in a style: 0 nothing, 1 the
// object's frame_style (default_frame_style when that is 1 too), 2-9 drawn,
// anything else nothing. The shades come from the object's colour, else the
// frame colours, the caller's colour (read on every call) and
// frame_base_colour (frame_shade_colour). sides is the side mask; radius -1
// is frame_corner_size of the rectangle, other negative radii count as 0. A
// ring line or arc whose colour is invisible (an unset outline or middle
// colour) is left out. object is never null.
void draw_frame(WM_SCREEN_OBJECT* object, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_U16 sides,
                const ARGB_COLOUR* colour, INT_U32 style, INT_S16 radius);

// Draws an arrow pointing in the direction inside the inclusive rectangle: the
// direction's arrow image centred when it has pixels, else a triangle fanned
// from lines in the colour (nothing when the colour is invisible). Insets of
// -1 are a third of the width or height. object is not used.
void draw_arrow(WM_SCREEN_OBJECT* object, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* colour,
                INT_U32 direction, INT_S16 inset_x, INT_S16 inset_y);
