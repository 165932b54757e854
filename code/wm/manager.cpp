/*
 * The root screen object, which paints nothing itself and never takes focus. Its width and height,
 * while still zero, are taken from screen 0 when first asked for or drawn. Drawing narrows the
 * drawing target's clip to the manager's rectangle around the base class's draw and then puts the
 * previous clip back.
 */
#include "wm/manager.h"

#include "platform/linux/window.h"
#include "wm/redraw.h"

WM_MANAGER::WM_MANAGER() : WM_SCREEN_OBJECT(1, nullptr, nullptr, 0)
{
    type_flags |= WM_TYPE_MANAGER;
}

WM_MANAGER::~WM_MANAGER() = default;

void WM_MANAGER::adopt_screen_size()
{
    if (width == 0)
        width = (INT_S16)get_screen_width(0);
    if (height == 0)
        height = (INT_S16)get_screen_height(0);
}

INT_S16 WM_MANAGER::get_width()
{
    adopt_screen_size();
    return width;
}

INT_S16 WM_MANAGER::get_height()
{
    adopt_screen_size();
    return height;
}

void WM_MANAGER::set_size(INT_S16 new_width, INT_S16 new_height, bool)
{
    if (new_width == width && new_height == height)
        return;
    width = new_width;
    height = new_height;
    if (visible)
        show(false);
}

bool WM_MANAGER::can_focus()
{
    return false;
}

void WM_MANAGER::paint()
{
}

void WM_MANAGER::draw()
{
    adopt_screen_size();
    IMAGE* target = drawing_target;
    if (target == nullptr)
    {
        WM_SCREEN_OBJECT::draw();
        return;
    }
    INT_S16 left = target->clip_left, right = target->clip_right;
    INT_S16 top = target->clip_top, bottom = target->clip_bottom;
    // Corners are inclusive: at x 0 with width 800 the right edge is 799.
    target->intersect_clip(x, y, (INT_S16)(x + width - 1), (INT_S16)(y + height - 1));
    WM_SCREEN_OBJECT::draw();
    target->clip_left = left;
    target->clip_right = right;
    target->clip_top = top;
    target->clip_bottom = bottom;
}
