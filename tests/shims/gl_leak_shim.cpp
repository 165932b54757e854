// Preloaded into a program by the GL leak test: it stands in for a GL driver
// that keeps blocks for the life of the process. Each GLX entry point below
// loses a block of 128 bytes grown by realloc, as Mesa's does, then calls the
// real one. MARN_SHIM_LEAK=x loses the block in XMapWindow instead: a leak
// outside any GL call, which the leak check must still report.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Held here only until the next loss, then overwritten: no root keeps it.
void* volatile lost_block = nullptr;

void lose_block(const char* where, bool in_gl)
{
    const char* mode = getenv("MARN_SHIM_LEAK");
    const bool gl_mode = mode == nullptr || strcmp(mode, "x") != 0;
    if (gl_mode != in_gl)
        return;
    void* block = malloc(64);
    lost_block = realloc(block, 128);
    lost_block = nullptr;
    fprintf(stderr, "gl_leak_shim: 128 bytes lost in %s\n", where);
}

template <typename FUNCTION>
FUNCTION real(const char* name)
{
    return reinterpret_cast<FUNCTION>(dlsym(RTLD_NEXT, name));
}

}   // namespace

extern "C" Bool glXQueryExtension(Display* display, int* error_base, int* event_base)
{
    lose_block("glXQueryExtension", true);
    return real<Bool (*)(Display*, int*, int*)>("glXQueryExtension")(display, error_base, event_base);
}

extern "C" GLXContext glXCreateContext(Display* display, XVisualInfo* visual, GLXContext share, Bool direct)
{
    lose_block("glXCreateContext", true);
    return real<GLXContext (*)(Display*, XVisualInfo*, GLXContext, Bool)>("glXCreateContext")(display, visual, share,
                                                                                             direct);
}

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    lose_block("glXSwapBuffers", true);
    real<void (*)(Display*, GLXDrawable)>("glXSwapBuffers")(display, drawable);
}

extern "C" int XMapWindow(Display* display, Window window)
{
    lose_block("XMapWindow", false);
    return real<int (*)(Display*, Window)>("XMapWindow")(display, window);
}
