#pragma once
// The GL driver's own allocations. Mesa keeps state for the life of the
// process in blocks it allocates during GLX calls, and it unloads itself when
// the display closes, so a leak report can neither name the driver nor be
// matched by a suppression (the stack ends in an unknown module). The library
// makes its GL and GLX calls, and the display's close that runs the driver's
// teardown, inside this scope: in a build with LeakSanitizer what is
// allocated there is left out of the leak check, while everything the
// program allocates elsewhere stays checked. In other builds it does nothing.
#if defined(__SANITIZE_ADDRESS__)
#define MARN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARN_LEAK_CHECKED 1
#endif
#endif

#if defined(MARN_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

class GL_DRIVER_SCOPE
{
public:
#if defined(MARN_LEAK_CHECKED)
    GL_DRIVER_SCOPE() { __lsan_disable(); }
    ~GL_DRIVER_SCOPE() { __lsan_enable(); }
#else
    // User-provided: a scope is a statement of its own, never an unused variable.
    GL_DRIVER_SCOPE() {}
    ~GL_DRIVER_SCOPE() {}
#endif
    GL_DRIVER_SCOPE(const GL_DRIVER_SCOPE&) = delete;
    GL_DRIVER_SCOPE& operator=(const GL_DRIVER_SCOPE&) = delete;
};
