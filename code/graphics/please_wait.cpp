// The "Please Wait" splash: a window of the image's own size showing it.
#include "graphics/please_wait.h"

#include "graphics/image.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/window.h"

bool please_wait_splash(IMAGE* image)
{
    if (image == nullptr)
        return false;
    WINDOW_REQUEST request{};
    request.title = "Please Wait";
    request.width = (INT_U16)image->width;
    request.height = (INT_U16)image->height;
    request.fullscreen = 0;
    request.min_width = 0xFFFF;
    request.max_width = 0xFFFF;
    request.min_height = 0xFFFF;
    request.max_height = 0xFFFF;
    request.borderless = 1;
    request.x = -1;
    request.y = -1;
    const bool opened = open_window(&request, 0);

    // What lies outside the image is whatever the back buffer held.
    IMAGE* buffer = get_back_buffer(0);
    if (buffer != nullptr)
        buffer->set_clip(0, 0, (INT_S16)(buffer->width - 1), (INT_S16)(buffer->height - 1));
    const INT_S32 x = ((INT_S32)get_screen_width(0) - image->width) / 2;
    const INT_S32 y = ((INT_S32)get_screen_height(0) - image->height) / 2;
    image->draw((INT_S16)x, (INT_S16)y, nullptr, 1);
    swap_screens(-1);
    return opened;
}
