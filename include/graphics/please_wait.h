#pragma once
// The "Please Wait" splash: an image shown in a small window of its own size,
// before the application's real window exists or after it has gone.
#include "core/types.h"

class IMAGE;

// Opens window 0 at the image's size (borderless, centred, titled "Please
// Wait"), draws the image into the back buffer and presents it. False when no
// window could be opened (then nothing is shown). The caller closes the window
// with close_window_if_open (0).
bool please_wait_splash(IMAGE* image);
