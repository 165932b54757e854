#pragma once
// WM_MANAGER: the plain container. It paints nothing and clips its children to
// its rectangle. The page areas and every dialog's client area are containers.
// A size of 0 stands for the whole of screen 0 (taken on first use).
#include "wm/screen_object.h"

class WM_MANAGER : public WM_SCREEN_OBJECT
{
public:
    // Visible, no callback, user value 0, type flag WM_TYPE_MANAGER.
    WM_MANAGER();
    ~WM_MANAGER() override;

    // Stores a new size and show (false) when visible; ignores fixed_size and
    // the children, and does not invalidate the old rectangle.
    void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children) override;
    bool can_focus() override;
    // A zero width or height becomes screen 0's (stored).
    INT_S16 get_width() override;
    INT_S16 get_height() override;
    // The base draw with the clip narrowed to the container.
    void draw() override;
    void paint() override;

protected:
    void adopt_screen_size();
};
