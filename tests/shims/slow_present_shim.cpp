// Preloaded into the installer by the slow-frame key tests: every present of
// a frame (XShmPutImage, XPutImage, glXSwapBuffers) first waits
// MARN_SLOW_PRESENT_MS milliseconds, as on a machine that draws slowly. Keys
// typed meanwhile queue up for the next frame's pump.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace
{

void wait_a_frame()
{
    const char* text = getenv("MARN_SLOW_PRESENT_MS");
    const long ms = text != nullptr ? strtol(text, nullptr, 10) : 0;
    if (ms <= 0 || ms > 5000)
        return;
    static bool said = false;
    if (!said)
    {
        said = true;
        fprintf(stderr, "slow_present_shim: each present waits %ld ms\n", ms);
    }
    timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0)
    {
    }
}

template <typename FUNCTION>
FUNCTION real(const char* name)
{
    return reinterpret_cast<FUNCTION>(dlsym(RTLD_NEXT, name));
}

}   // namespace

extern "C" Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int src_x, int src_y,
                             int dst_x, int dst_y, unsigned int width, unsigned int height, Bool send_event)
{
    wait_a_frame();
    using FUNCTION = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int, Bool);
    return real<FUNCTION>("XShmPutImage")(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height,
                                          send_event);
}

extern "C" int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int src_x, int src_y, int dst_x,
                         int dst_y, unsigned int width, unsigned int height)
{
    wait_a_frame();
    using FUNCTION = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int);
    return real<FUNCTION>("XPutImage")(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height);
}

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    wait_a_frame();
    real<void (*)(Display*, GLXDrawable)>("glXSwapBuffers")(display, drawable);
}
