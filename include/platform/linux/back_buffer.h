#pragma once
// The one image that is presented in the window, and the state around its
// presentation.
#include "core/types.h"
#include "graphics/image.h"

// Empty until a window is opened; window creation gives it the window's size and
// keeps it locked against size changes by other code.
class BACK_BUFFER : public IMAGE
{
public:
    BACK_BUFFER();
    ~BACK_BUFFER() override;
};

// The single instance, built by static initialisation and destroyed at exit.
extern BACK_BUFFER back_buffer;

// The back buffer for window index 0, null for any other index.
IMAGE* get_back_buffer(INT_U16 window_index);

// Set when a frame was presented, the pointer was shown, hidden or warped, or
// socket traffic happened; the event pump clears it and does not wait idle
// while it is set.
extern INT_U8 activity_flag;

// Presents the back buffer when its dirty rectangle is set; screens 0 and -1 only.
void swap_screens(INT_S16 screen);

// The optional OpenGL presentation path.
bool create_gl_context();
void destroy_gl_context();
bool has_gl_context();
void set_force_present(INT_U8 flag);
