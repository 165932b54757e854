#pragma once
// Reading back what reached the test window on the private X server.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/linux/window.h"

// The window's pixel at (px, py) as 0xRRGGBB, after every request was handled;
// 0 when it cannot be read.
inline unsigned long ptm_window_pixel(int px, int py)
{
    XSync(x_display, False);
    XImage* image = XGetImage(x_display, x_window, px, py, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel & 0xFFFFFF;
}
