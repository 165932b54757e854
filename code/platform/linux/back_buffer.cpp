#include "platform/linux/back_buffer.h"

BACK_BUFFER back_buffer;

INT_U8 activity_flag = 0;

BACK_BUFFER::BACK_BUFFER() : IMAGE() {}

BACK_BUFFER::~BACK_BUFFER() = default;

IMAGE* get_back_buffer(INT_U16 window_index)
{
    return window_index == 0 ? &back_buffer : nullptr;
}

// Until the OpenGL path is built no context is ever made, so there is nothing to
// release and nothing to report.
bool create_gl_context()
{
    return false;
}

void destroy_gl_context() {}

bool has_gl_context()
{
    return false;
}

void set_force_present(INT_U8 flag)
{
    (void)flag;
}
