#pragma once
// The one image that is presented in the window, the activity flag, and the
// presentation of the image: converted into the window's presentation image,
// or drawn through an OpenGL context when one was made.
#include "core/types.h"
#include "graphics/image.h"

struct PIXEL_FORMAT;
struct _XImage;
union _XEvent;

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

// Set after every presentation and by pointer changes, warps and socket
// traffic; while it is set the event pump does not wait for input. The pump
// clears it.
extern INT_U8 activity_flag;

// Presents the back buffer in the window when its dirty rectangle is set (or
// the OpenGL path is forced), converting the whole buffer, then marks it
// clean. Screens other than 0 and -1 (all) do nothing. Through a shared
// segment the previous frame's completion is awaited (at most two seconds)
// before the image is written again.
void swap_screens(INT_S16 screen);

// The window's presentation image for a visual (a Visual*) and depth. Its
// pixels are in a shared memory segment when the server offers MIT-SHM to this
// connection and attaches the segment (the segment is marked for removal at
// once, so it never outlives the process); otherwise in ordinary memory, sent
// with XPutImage. Null when no image can be made. The caller owns the result
// and frees it with destroy_presentation_image only.
_XImage* create_presentation_image(void* visual, int depth, int width, int height);
void destroy_presentation_image(_XImage* image);
// Whether the current presentation image is sent through shared memory.
bool presents_through_shared_memory();
// False keeps presentation images made from now on off shared memory (for
// tests and measurements of the plain path); true (the default) allows it.
void allow_shared_memory_presentation(bool allowed);
// True for a shared-memory completion event, which the event pump drops; one
// for the pending present ends its wait.
bool take_presentation_completion(const _XEvent* event);

// Converts rows of back-buffer pixels (stride pixels apart) into presentation
// pixels (bytes_per_line apart) of the format's size: channels moved to the
// format's positions, 16-bit channels cut to their top bits, 32-bit pixels
// always opaque.
void convert_back_buffer(const ARGB_COLOUR* source, INT_S32 stride, void* destination, INT_S32 bytes_per_line,
                         INT_S32 width, INT_S32 height, const PIXEL_FORMAT* format);

// The OpenGL presentation path. create_gl_context makes a context for the
// window's GLX visual (false without GLX, a window or after a context
// mismatch); swap_screens then draws through it.
[[nodiscard]] bool create_gl_context();
void destroy_gl_context();
bool has_gl_context();
// Non-zero makes the next swap_screens present through OpenGL even when
// nothing changed.
void set_force_present(INT_U8 flag);
