// The back buffer and its presentation in the window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <GL/gl.h>
#include <GL/glx.h>
#if defined(__SSE2__)
#include <tmmintrin.h>
#endif

#include "platform/linux/back_buffer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "core/debug_stream.h"
#include "platform/linux/entry.h"
#include "platform/linux/gl_driver_scope.h"
#include "platform/linux/window.h"

BACK_BUFFER back_buffer;
INT_U8 activity_flag = 0;

namespace {
GLXContext gl_context = nullptr;
INT_U8 force_present = 0;

bool dirty_rectangle_clean(const IMAGE& image)
{
    return image.dirty_left == -1 || image.dirty_right == -1 || image.dirty_top == -1 || image.dirty_bottom == -1;
}

void mark_clean(IMAGE& image)
{
    image.dirty_left = image.dirty_right = image.dirty_top = image.dirty_bottom = -1;
}

void present_through_gl()
{
    if (!force_present && dirty_rectangle_clean(back_buffer))
        return;
    force_present = 0;
    mark_clean(back_buffer);
    GL_DRIVER_SCOPE driver;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glRasterPos2f(-1.0f, 1.0f);
    glPixelZoom(1.0f, -1.0f);
    // Rows are the stride apart, which differs from the width when it is odd.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, back_buffer.stride);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (back_buffer.pixels != nullptr)
        glDrawPixels(back_buffer.width, back_buffer.height, GL_RGBA, GL_UNSIGNED_BYTE, back_buffer.pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glXSwapBuffers(x_display, x_window);
    activity_flag = 1;
}
} // namespace

BACK_BUFFER::BACK_BUFFER() : IMAGE() {}

BACK_BUFFER::~BACK_BUFFER() = default;

IMAGE* get_back_buffer(INT_U16 window_index)
{
    return window_index == 0 ? &back_buffer : nullptr;
}

namespace {

// One presentation pixel; the vector loops below do the same four (or eight)
// at a time and leave the row's remainder to these.
inline INT_U32 to_32(INT_U32 p, unsigned red, unsigned green, unsigned blue)
{
    return 0xFF000000u | (p & 0xFF) << red | (p >> 8 & 0xFF) << green | (p >> 16 & 0xFF) << blue;
}

inline INT_U16 to_16(INT_U32 p, const PIXEL_FORMAT& f)
{
    return static_cast<INT_U16>((p >> 16 & 0xFF) >> f.blue_reduction << f.blue_position |
                                (p >> 8 & 0xFF) >> f.green_reduction << f.green_position |
                                (p & 0xFF) >> f.red_reduction << f.red_position);
}

#if defined(__SSE2__)
// The compiler vectorises the plain loops only at its highest optimisation
// level; the presentation runs every frame, so it is written out once here.
struct CHANNEL_SHIFTS
{
    __m128i red_down, green_down, blue_down;   // reductions (16-bit only)
    __m128i red_up, green_up, blue_up;         // positions
};

inline __m128i convert_four(__m128i p, const CHANNEL_SHIFTS& s, __m128i byte)
{
    __m128i red = _mm_sll_epi32(_mm_srl_epi32(_mm_and_si128(p, byte), s.red_down), s.red_up);
    __m128i green = _mm_sll_epi32(_mm_srl_epi32(_mm_and_si128(_mm_srli_epi32(p, 8), byte), s.green_down), s.green_up);
    __m128i blue = _mm_sll_epi32(_mm_srl_epi32(_mm_and_si128(_mm_srli_epi32(p, 16), byte), s.blue_down), s.blue_up);
    return _mm_or_si128(_mm_or_si128(red, green), blue);
}

CHANNEL_SHIFTS shifts_of(const PIXEL_FORMAT& f)
{
    return CHANNEL_SHIFTS{_mm_cvtsi32_si128(f.red_reduction), _mm_cvtsi32_si128(f.green_reduction),
                          _mm_cvtsi32_si128(f.blue_reduction), _mm_cvtsi32_si128(f.red_position),
                          _mm_cvtsi32_si128(f.green_position), _mm_cvtsi32_si128(f.blue_position)};
}
#endif

#if defined(__SSE2__)
// Byte-aligned channels (every common 24- and 32-bit visual) are one byte
// shuffle per four pixels where the processor has it.
bool byte_aligned(const PIXEL_FORMAT& f)
{
    return f.red_position % 8 == 0 && f.green_position % 8 == 0 && f.blue_position % 8 == 0 &&
           f.red_position <= 24 && f.green_position <= 24 && f.blue_position <= 24;
}

__attribute__((target("ssse3"))) INT_S32 shuffle_row_32(const ARGB_COLOUR* in, INT_U32* out, INT_S32 width,
                                                         const PIXEL_FORMAT& f)
{
    alignas(16) INT_U8 order[16];
    memset(order, 0x80, sizeof order);   // 0x80: a zero byte
    for (int pixel = 0; pixel < 4; ++pixel) {
        order[pixel * 4 + f.red_position / 8] = static_cast<INT_U8>(pixel * 4 + 0);
        order[pixel * 4 + f.green_position / 8] = static_cast<INT_U8>(pixel * 4 + 1);
        order[pixel * 4 + f.blue_position / 8] = static_cast<INT_U8>(pixel * 4 + 2);
    }
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    INT_S32 x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_shuffle_epi8(a, shuffle), opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_or_si128(_mm_shuffle_epi8(b, shuffle), opaque));
    }
    return x;
}

const bool has_ssse3 = __builtin_cpu_supports("ssse3");
#endif

void convert_row_32(const ARGB_COLOUR* in, INT_U32* out, INT_S32 width, const PIXEL_FORMAT& f)
{
    INT_S32 x = 0;
#if defined(__SSE2__)
    if (has_ssse3 && byte_aligned(f)) {
        x = shuffle_row_32(in, out, width, f);
    } else {
        const CHANNEL_SHIFTS s = shifts_of(f);
        const __m128i byte = _mm_set1_epi32(0xFF);
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        for (; x + 4 <= width; x += 4) {
            __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(convert_four(p, s, byte), opaque));
        }
    }
#endif
    for (; x < width; ++x)
        out[x] = to_32(in[x], f.red_position, f.green_position, f.blue_position);
}

void convert_row_16(const ARGB_COLOUR* in, INT_U16* out, INT_S32 width, const PIXEL_FORMAT& f)
{
    INT_S32 x = 0;
#if defined(__SSE2__)
    const CHANNEL_SHIFTS s = shifts_of(f);
    const __m128i byte = _mm_set1_epi32(0xFF);
    // Packing is signed: move 0..65535 into the signed range and back.
    const __m128i bias32 = _mm_set1_epi32(0x8000);
    const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    for (; x + 8 <= width; x += 8) {
        __m128i low = convert_four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), s, byte);
        __m128i high = convert_four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 4)), s, byte);
        __m128i packed = _mm_packs_epi32(_mm_sub_epi32(low, bias32), _mm_sub_epi32(high, bias32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_add_epi16(packed, bias16));
    }
#endif
    for (; x < width; ++x)
        out[x] = to_16(in[x], f);
}

// The shared segment behind the presentation image, when it has one.
struct SHARED_PRESENTATION
{
    XShmSegmentInfo segment;
    XImage* image = nullptr;    // borrowed: the presentation image the segment backs
    int completion_type = -1;   // the connection's ShmCompletion event type
    bool pending = false;       // a put whose completion has not arrived yet
};

SHARED_PRESENTATION shared;
bool shared_memory_allowed = true;
bool attach_failed = false;

int note_attach_error(Display*, XErrorEvent*)
{
    attach_failed = true;
    return 0;
}

bool native_byte_order_is_lsb()
{
    const INT_U16 probe = 1;
    return *reinterpret_cast<const INT_U8*>(&probe) == 1;
}

// Null when the server has no MIT-SHM for this connection, keeps image bytes in
// the other byte order (the server reads the segment as it is) or refuses the
// segment, as a server on another machine does.
XImage* create_shared_image(Visual* visual, int depth, int width, int height)
{
    if (!shared_memory_allowed || shared.image != nullptr || !XShmQueryExtension(x_display) ||
        (ImageByteOrder(x_display) == LSBFirst) != native_byte_order_is_lsb())
        return nullptr;
    // The image keeps a pointer to the segment record: it lives in `shared`.
    XShmSegmentInfo& segment = shared.segment;
    memset(&segment, 0, sizeof segment);
    XImage* image = XShmCreateImage(x_display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr)
        return nullptr;
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
    segment.shmid = shmget(IPC_PRIVATE, bytes > 0 ? bytes : 1, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        shared = SHARED_PRESENTATION();
        return nullptr;
    }
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        shared = SHARED_PRESENTATION();
        return nullptr;
    }
    segment.readOnly = True;
    image->data = segment.shmaddr;
    // A refused attach is an X error; it must not reach the process-wide handler.
    XSync(x_display, False);
    attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_attach_error);
    const bool attached = XShmAttach(x_display, &segment) != 0;
    XSync(x_display, False);
    XSetErrorHandler(previous);
    // Both sides hold it now (or never will): it goes when the last detaches.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached || attach_failed) {
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(segment.shmaddr);
        shared = SHARED_PRESENTATION();
        debug_printf(marn_platform_stream(), "MIT-SHM segment refused; presenting through XPutImage\n");
        return nullptr;
    }
    shared.image = image;
    shared.completion_type = XShmGetEventBase(x_display) + ShmCompletion;
    shared.pending = false;
    return image;
}

Bool is_pending_completion(Display*, XEvent* event, XPointer)
{
    return event->type == shared.completion_type &&
           reinterpret_cast<const XShmCompletionEvent*>(event)->shmseg == shared.segment.shmseg;
}

INT_S64 monotonic_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<INT_S64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The server may still be reading the segment until its completion event
// arrives. Bounded, so a lost event costs one torn frame, never a hang.
void wait_for_completion()
{
    if (!shared.pending)
        return;
    shared.pending = false;
    const INT_S64 deadline = monotonic_ms() + 2000;
    XEvent event;
    while (!XCheckIfEvent(x_display, &event, is_pending_completion, nullptr)) {
        const INT_S64 left = deadline - monotonic_ms();
        if (left <= 0) {
            debug_printf(marn_platform_stream(), "No MIT-SHM completion within 2 s\n");
            return;
        }
        pollfd input = {ConnectionNumber(x_display), POLLIN, 0};
        if (poll(&input, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return;
    }
}

} // namespace

_XImage* create_presentation_image(void* visual_pointer, int depth, int width, int height)
{
    Visual* visual = static_cast<Visual*>(visual_pointer);
    if (XImage* image = create_shared_image(visual, depth, width, height))
        return image;
    XImage* image = XCreateImage(x_display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr)
        return nullptr;
    size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
    image->data = static_cast<char*>(calloc(bytes > 0 ? bytes : 1, 1));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    // Pixels are written as native words; Xlib reorders them for the server.
    image->byte_order = native_byte_order_is_lsb() ? LSBFirst : MSBFirst;
    return image;
}

void destroy_presentation_image(_XImage* image)
{
    if (image == nullptr)
        return;
    if (image == shared.image) {
        // Requests run in order: the server finishes a pending put before it
        // detaches. Its completion event, if any, is dropped by the pump.
        if (x_display != nullptr)
            XShmDetach(x_display, &shared.segment);
        shmdt(shared.segment.shmaddr);
        image->data = nullptr;
        shared = SHARED_PRESENTATION();
    }
    XDestroyImage(image);   // frees ordinary pixel memory too
}

bool presents_through_shared_memory() { return shared.image != nullptr && shared.image == presentation_image; }

void allow_shared_memory_presentation(bool allowed) { shared_memory_allowed = allowed; }

bool take_presentation_completion(const _XEvent* event)
{
    if (shared.completion_type < 0 || event->type != shared.completion_type)
        return false;
    if (reinterpret_cast<const XShmCompletionEvent*>(event)->shmseg == shared.segment.shmseg)
        shared.pending = false;
    return true;
}

void convert_back_buffer(const ARGB_COLOUR* source, INT_S32 stride, void* destination, INT_S32 bytes_per_line,
                         INT_S32 width, INT_S32 height, const PIXEL_FORMAT* format)
{
    INT_U8* row_out = static_cast<INT_U8*>(destination);
    for (INT_S32 y = 0; y < height; ++y, source += stride, row_out += bytes_per_line) {
        if (format->bits_per_pixel == 32)
            convert_row_32(source, reinterpret_cast<INT_U32*>(row_out), width, *format);
        else if (format->bits_per_pixel == 16)
            convert_row_16(source, reinterpret_cast<INT_U16*>(row_out), width, *format);
    }
}

void swap_screens(INT_S16 screen)
{
    if ((screen != 0 && screen != -1) || !any_window_open())
        return;
    if (gl_context != nullptr) {
        present_through_gl();
        return;
    }
    XImage* image = presentation_image;
    if (dirty_rectangle_clean(back_buffer) || image == nullptr || back_buffer.pixels == nullptr)
        return;
    const bool through_shared_memory = image == shared.image;
    if (through_shared_memory)
        wait_for_completion();
    convert_back_buffer(back_buffer.pixels, back_buffer.stride, image->data, image->bytes_per_line, image->width,
                        image->height, &pixel_format);
    if (through_shared_memory) {
        XShmPutImage(x_display, x_window, window_gc, image, 0, 0, 0, 0, static_cast<unsigned>(back_buffer.width),
                     static_cast<unsigned>(back_buffer.height), True);
        shared.pending = true;
    } else {
        XPutImage(x_display, x_window, window_gc, image, 0, 0, 0, 0, static_cast<unsigned>(back_buffer.width),
                  static_cast<unsigned>(back_buffer.height));
    }
    // The frame reaches the server now, not at the next pump.
    XFlush(x_display);
    activity_flag = 1;
    mark_clean(back_buffer);
}

bool create_gl_context()
{
    if (gl_context_mismatch)
        return false;
    if (gl_context != nullptr)
        return true;
    XVisualInfo* visual = static_cast<XVisualInfo*>(get_glx_visual());
    GL_DRIVER_SCOPE driver;
    int error_base = 0, event_base = 0;
    if (x_display == nullptr || x_window == 0 || visual == nullptr ||
        !glXQueryExtension(x_display, &error_base, &event_base))
        return false;
    GLXContext context = glXCreateContext(x_display, visual, nullptr, True);
    if (context == nullptr)
        context = glXCreateContext(x_display, visual, nullptr, False);
    if (context == nullptr)
        return false;
    if (!glXMakeCurrent(x_display, x_window, context)) {
        glXDestroyContext(x_display, context);
        return false;
    }
    // A mismatch arrives as an X error; let the handler see it before deciding.
    XSync(x_display, False);
    if (gl_context_mismatch) {
        glXMakeCurrent(x_display, None, nullptr);
        glXDestroyContext(x_display, context);
        return false;
    }
    gl_context = context;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    force_present = 1;
    return true;
}

void destroy_gl_context()
{
    if (gl_context == nullptr)
        return;
    if (x_display != nullptr) {
        GL_DRIVER_SCOPE driver;
        glXMakeCurrent(x_display, None, nullptr);
        glXDestroyContext(x_display, gl_context);
    }
    gl_context = nullptr;
}

bool has_gl_context() { return gl_context != nullptr; }

void set_force_present(INT_U8 flag) { force_present = flag; }
