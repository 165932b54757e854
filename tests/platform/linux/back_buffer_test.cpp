// The back buffer's conversion into presentation pixels and its presentation
// in the window, read back from the server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <GL/glx.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/debug_stream.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "x_test_server.h"

namespace {

// Passed for the same four fields of every window request in this file.
constexpr INT_U16 none = 0xFFFF;

// Builds a format from channel masks. A failed build is recorded but still returns the zeroed
// format, so the test goes on and reports its cases.
PIXEL_FORMAT format_of(INT_U32 bits, unsigned long red, unsigned long green, unsigned long blue)
{
    PIXEL_FORMAT format = {};
    EXPECT_TRUE(pixel_format_from_masks(bits, red, green, blue, &format));
    return format;
}

// ARGB_COLOUR keeps red in the low byte and alpha in the top byte, so 0xFF0000FF is opaque red. In
// 5-6-5, 0xFF0C8A47 keeps red 0x47>>3=8, green 0x8A>>2=0x22 and blue 0x0C>>3=1, giving 0x4441.
TEST(ConvertBackBufferTest, PixelsInEveryLayout)
{
    const PIXEL_FORMAT rgb565 = format_of(16, 0xF800, 0x07E0, 0x001F);
    const PIXEL_FORMAT rgb555 = format_of(16, 0x7C00, 0x03E0, 0x001F);
    const PIXEL_FORMAT rgb888 = format_of(32, 0xFF0000, 0xFF00, 0xFF);
    const PIXEL_FORMAT bgr888 = format_of(32, 0xFF, 0xFF00, 0xFF0000);
    struct CASE
    {
        const char* name;
        const PIXEL_FORMAT* format;
        ARGB_COLOUR pixel;
        INT_U32 expected;
    };
    const CASE cases[] = {
        {"565 opaque green", &rgb565, 0xFF00FF00, 0x07E0},
        {"565 red", &rgb565, 0xFF0000FF, 0xF800},
        {"565 blue", &rgb565, 0xFFFF0000, 0x001F},
        {"565 keeps the top bits", &rgb565, 0xFF0C8A47, (0x47 >> 3) << 11 | (0x8A >> 2) << 5 | (0x0C >> 3)},
        {"555 white", &rgb555, 0xFFFFFFFF, 0x7FFF},
        {"888 channels", &rgb888, 0xFF563412, 0xFF123456},
        {"888 half-transparent is opaque", &rgb888, 0x80563412, 0xFF123456},
        {"888 transparent black is opaque", &rgb888, 0x00000000, 0xFF000000},
        {"bgr channels", &bgr888, 0x00563412, 0xFF563412},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        INT_U32 out = 0;
        // The arguments are source, source stride in pixels, destination, destination bytes per
        // line, width, height and format. Here a single pixel goes into a four-byte word.
        convert_back_buffer(&c.pixel, 1, &out, 4, 1, 1, c.format);
        INT_U16 low = 0;
        // A 16-bit pixel fills only the first two bytes of out. Copying those bytes reads it in
        // native order, while the other two bytes stay zero.
        memcpy(&low, &out, sizeof low);
        // Every 32-bit case expects alpha 0xFF, whatever the source alpha was (0x80 or 0x00).
        INT_U32 value = c.format->bits_per_pixel == 16 ? low : out;
        EXPECT_EQ(value, c.expected);
    }
}

// The source stride of 4 skips the fourth pixel of each row, so 0x11111111 and 0x22222222 never
// appear. Each output row of 20 bytes holds five words, and its last two keep 0xDEADBEEF because
// padding is never written.
TEST(ConvertBackBufferTest, RowsFollowStrideAndBytesPerLine)
{
    // Three pixels wide, four apart in the source; rows padded in the output.
    const ARGB_COLOUR source[8] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x11111111,
                                   0xFFFFFFFF, 0xFF000000, 0xFF0000FF, 0x22222222};
    const PIXEL_FORMAT rgb888 = format_of(32, 0xFF0000, 0xFF00, 0xFF);
    std::vector<INT_U32> wide(2 * 5, 0xDEADBEEF);
    convert_back_buffer(source, 4, wide.data(), 20, 3, 2, &rgb888);
    const INT_U32 expected_wide[10] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xDEADBEEF, 0xDEADBEEF,
                                       0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xDEADBEEF, 0xDEADBEEF};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(wide[i], expected_wide[i]) << i;

    const PIXEL_FORMAT rgb565 = format_of(16, 0xF800, 0x07E0, 0x001F);
    std::vector<INT_U16> narrow(2 * 4, 0xBEEF);
    convert_back_buffer(source, 4, narrow.data(), 8, 3, 2, &rgb565);
    // Eight bytes per line is four 16-bit slots. White gives 0xFFFF, black gives 0, and slot 3 of
    // each row stays 0xBEEF.
    const INT_U16 expected_narrow[8] = {0xF800, 0x07E0, 0x001F, 0xBEEF, 0xFFFF, 0x0000, 0xF800, 0xBEEF};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(narrow[i], expected_narrow[i]) << i;
}

// With no window open, presenting changes nothing, the back buffer is still reachable and no GL
// context can be made.
TEST(SwapScreensTest, NothingWithoutAWindow)
{
    activity_flag = 0;
    swap_screens(0);
    EXPECT_EQ(activity_flag, 0);
    EXPECT_EQ(get_back_buffer(0), &back_buffer);
    EXPECT_FALSE(create_gl_context());
}

// The window's pixels as another program sees them.
struct WINDOW_PIXELS
{
    // The sync runs on our own connection, so pending drawing reaches the server before the
    // observer's separate connection reads the window. The image is null if the read fails.
    explicit WINDOW_PIXELS(Display* display)
    {
        XSync(x_display, False);
        image = XGetImage(display, x_window, 0, 0, static_cast<unsigned>(back_buffer.width),
                          static_cast<unsigned>(back_buffer.height), AllPlanes, ZPixmap);
    }
    ~WINDOW_PIXELS()
    {
        if (image != nullptr)
            XDestroyImage(image);
    }
    WINDOW_PIXELS(const WINDOW_PIXELS&) = delete;
    WINDOW_PIXELS& operator=(const WINDOW_PIXELS&) = delete;

    // Keeps only the low 24 bits, 0xRRGGBB, so the results compare the same whatever the window
    // depth.
    unsigned long at(int x, int y) const { return XGetPixel(image, x, y) & 0xFFFFFF; }

    XImage* image;
};

// A second client connection, used to read the window the way another program would. The display
// is null when no server can be reached.
struct OBSERVER
{
    OBSERVER() : display(XOpenDisplay(nullptr)) {}
    ~OBSERVER()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    OBSERVER(const OBSERVER&) = delete;
    OBSERVER& operator=(const OBSERVER&) = delete;
    Display* display;
};

// The casts keep the low 8 bits. At the sizes used here (x up to 36, y up to 22) no channel wraps,
// for example 36*7=252. pattern(0,0) is opaque black.
ARGB_COLOUR pattern(int x, int y) { return make_colour(255, static_cast<INT_U8>(x * 7), static_cast<INT_U8>(y * 11), static_cast<INT_U8>((x + y) * 3)); }

void draw_pattern()
{
    for (int y = 0; y < back_buffer.height; ++y)
        for (int x = 0; x < back_buffer.width; ++x)
            back_buffer.pixels[y * back_buffer.stride + x] = pattern(x, y);
    // Marking the origin is enough, because a marked buffer is presented whole.
    back_buffer.mark_dirty(0, 0, 0, 0);
}

TEST(SwapScreensTest, PresentsTheFrameOnlyWhenItChanged)
{
    START_X_TEST_SERVER(server);
    OBSERVER observer;
    ASSERT_NE(observer.display, nullptr);
    // An odd width: the back buffer's rows are longer than the window's.
    WINDOW_REQUEST request = {"Frame", 37, 23, 0, none, none, none, none, 0, -1, -1};
    ASSERT_TRUE(open_window(&request, 0));
    // The window is 37 pixels wide but the buffer's rows are longer, so this checks that
    // presentation honours the stride.
    ASSERT_NE(back_buffer.stride, back_buffer.width);
    ASSERT_NE(presentation_image, nullptr);

    draw_pattern();
    activity_flag = 0;
    // Screen -1 presents like screen 0, and presenting clears the dirty mark, which then reads -1.
    swap_screens(-1);
    EXPECT_EQ(activity_flag, 1);
    EXPECT_EQ(back_buffer.dirty_left, -1);
    {
        WINDOW_PIXELS pixels(observer.display);
        ASSERT_NE(pixels.image, nullptr);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                ARGB_COLOUR p = pattern(x, y);
                ASSERT_EQ(pixels.at(x, y),
                          static_cast<unsigned long>(colour_red(p)) << 16 | colour_green(p) << 8 | colour_blue(p))
                    << x << "," << y;
            }
    }

    // Changes that nobody marked are not shown, and presenting twice shows
    // nothing new; another screen never presents.
    back_buffer.pixels[0] = 0xFFFFFFFF;
    activity_flag = 0;
    swap_screens(0);
    EXPECT_EQ(activity_flag, 0);
    back_buffer.mark_dirty(0, 0, 0, 0);
    swap_screens(1);
    EXPECT_EQ(activity_flag, 0);
    // Screen 1 neither presents nor clears the mark, so dirty_left keeps the 0 that mark_dirty
    // set.
    EXPECT_EQ(back_buffer.dirty_left, 0);
    {
        WINDOW_PIXELS pixels(observer.display);
        EXPECT_EQ(pixels.at(0, 0), 0x000000u);
    }
    // Marked: the whole buffer goes, not only the marked pixel.
    back_buffer.pixels[22 * back_buffer.stride + 36] = 0xFF0000FF;
    swap_screens(0);
    // activity_flag has stayed 0 since the reset above, because swap_screens(1) did not set it.
    // The 1 here therefore comes from this present.
    EXPECT_EQ(activity_flag, 1);
    WINDOW_PIXELS pixels(observer.display);
    // The earlier unmarked white at the origin now shows, which proves the whole buffer was
    // copied.
    EXPECT_EQ(pixels.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(pixels.at(36, 22), 0xFF0000u);
}

// Every pixel of the window as the server holds it, 0xRRGGBB.
std::vector<unsigned long> read_window(Display* observer)
{
    WINDOW_PIXELS pixels(observer);
    std::vector<unsigned long> out;
    if (pixels.image == nullptr)
        return out;
    for (int y = 0; y < back_buffer.height; ++y)
        for (int x = 0; x < back_buffer.width; ++x)
            out.push_back(pixels.at(x, y));
    return out;
}

std::vector<unsigned long> expected_window(ARGB_COLOUR (*colour)(int, int))
{
    std::vector<unsigned long> out;
    for (int y = 0; y < back_buffer.height; ++y)
        for (int x = 0; x < back_buffer.width; ++x) {
            ARGB_COLOUR p = colour(x, y);
            out.push_back(static_cast<unsigned long>(colour_red(p)) << 16 | colour_green(p) << 8 | colour_blue(p));
        }
    return out;
}

// Swaps the axes and flips the 24 colour bits while alpha stays 0xFF. A frame left over from
// pattern then shows as a mismatch.
ARGB_COLOUR second_pattern(int x, int y) { return pattern(y, x) ^ 0x00FFFFFF; }

void draw(ARGB_COLOUR (*colour)(int, int))
{
    for (int y = 0; y < back_buffer.height; ++y)
        for (int x = 0; x < back_buffer.width; ++x)
            back_buffer.pixels[y * back_buffer.stride + x] = colour(x, y);
    back_buffer.mark_dirty(0, 0, 0, 0);
}

// Leaves shared memory allowed for the tests after this one.
struct SHARED_MEMORY_SETTING
{
    explicit SHARED_MEMORY_SETTING(bool allowed) { allow_shared_memory_presentation(allowed); }
    ~SHARED_MEMORY_SETTING() { allow_shared_memory_presentation(true); }
    SHARED_MEMORY_SETTING(const SHARED_MEMORY_SETTING&) = delete;
    SHARED_MEMORY_SETTING& operator=(const SHARED_MEMORY_SETTING&) = delete;
};

TEST(SwapScreensTest, SharedMemoryAndXPutImageShowTheSamePixels)
{
    START_X_TEST_SERVER(server);
    OBSERVER observer;
    ASSERT_NE(observer.display, nullptr);
    struct CASE
    {
        const char* name;
        bool allowed;
    };
    const CASE cases[] = {{"shared memory", true}, {"XPutImage", false}, {"shared memory again", true}};
    std::vector<unsigned long> shown[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        SHARED_MEMORY_SETTING setting(cases[i].allowed);
        // Reopening the open window makes a new presentation image for it.
        WINDOW_REQUEST request = {"Paths", 37, 23, 0, none, none, none, none, 0, -1, -1};
        ASSERT_TRUE(open_window(&request, 0));
        // Each reopen picks its presentation path from the setting in force when the window is
        // opened.
        EXPECT_EQ(presents_through_shared_memory(), cases[i].allowed);

        // Two frames back to back: the second waits for the first's completion.
        draw(pattern);
        swap_screens(0);
        draw(second_pattern);
        swap_screens(0);
        EXPECT_EQ(read_window(observer.display), expected_window(second_pattern));
        draw(pattern);
        swap_screens(0);
        shown[i] = read_window(observer.display);
        EXPECT_EQ(shown[i], expected_window(pattern));
    }
    // Passes 0 and 1 draw the same frame by shared memory and by XPutImage, so equal reads prove
    // both paths produce the same pixels.
    EXPECT_EQ(shown[0], shown[1]);
    close_window();
    // Once the window is closed there is no presentation image, so the shared-memory path is no
    // longer reported.
    EXPECT_FALSE(presents_through_shared_memory());
}

TEST(SwapScreensTest, ThePumpDropsCompletionEventsWithoutStallingTheNextPresent)
{
    START_X_TEST_SERVER(server);
    OBSERVER observer;
    ASSERT_NE(observer.display, nullptr);
    WINDOW_REQUEST request = {"Completion", 16, 8, 0, none, none, none, none, 0, -1, -1};
    ASSERT_TRUE(open_window(&request, 0));
    ASSERT_TRUE(presents_through_shared_memory());
    // The completion event's type is the extension's event base plus ShmCompletion.
    const int completion = XShmGetEventBase(x_display) + ShmCompletion;

    draw(pattern);
    swap_screens(0);
    // The sync makes the server's completion event reach our queue before the pump runs.
    XSync(x_display, False);
    ASSERT_GT(XEventsQueued(x_display, QueuedAlready), 0);
    pump_events();
    XEvent event;
    EXPECT_FALSE(XCheckTypedEvent(x_display, completion, &event));

    // The pump took the event the present would have waited for: the next
    // present must not wait it out.
    DEBUG_STREAM* stream = marn_platform_stream();
    const INT_U16 flags = stream->flags;
    stream->flags = DEBUG_WRITE_TO_CONSOLE;
    testing::internal::CaptureStdout();
    draw(second_pattern);
    swap_screens(0);
    const std::string written = testing::internal::GetCapturedStdout();
    stream->flags = flags;
    EXPECT_EQ(written, "");
    EXPECT_EQ(read_window(observer.display), expected_window(second_pattern));
}

TEST(SwapScreensTest, PresentsOnAServerWithoutSharedMemory)
{
    // The server runs with MIT-SHM turned off, and the observer confirms it is missing before the
    // XPutImage path is checked.
    START_X_TEST_SERVER(server, "640x480x24", {"-extension", "MIT-SHM"});
    OBSERVER observer;
    ASSERT_NE(observer.display, nullptr);
    ASSERT_FALSE(XShmQueryExtension(observer.display));
    WINDOW_REQUEST request = {"No MIT-SHM", 37, 23, 0, none, none, none, none, 0, -1, -1};
    ASSERT_TRUE(open_window(&request, 0));
    EXPECT_FALSE(presents_through_shared_memory());
    draw(pattern);
    swap_screens(0);
    EXPECT_EQ(read_window(observer.display), expected_window(pattern));
    draw(second_pattern);
    swap_screens(0);
    EXPECT_EQ(read_window(observer.display), expected_window(second_pattern));
}

// What a back-buffer pixel must look like in an image of the given layout.
unsigned long expected_pixel(const XImage* image, ARGB_COLOUR p)
{
    auto channel = [](unsigned long mask, unsigned value) {
        int shift = 0, bits = 0;
        while (mask != 0 && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        for (; mask & 1; mask >>= 1)
            ++bits;
        return static_cast<unsigned long>(value >> (8 - bits)) << shift;
    };
    return channel(image->red_mask, colour_red(p)) | channel(image->green_mask, colour_green(p)) |
           channel(image->blue_mask, colour_blue(p));
}

TEST(SwapScreensTest, EveryScreenDepthShowsTheFrame)
{
    struct CASE
    {
        const char* name;
        const char* screen;
        std::vector<std::string> extra;
        int bits_per_pixel;
        int window_depth;
    };
    const CASE cases[] = {
        {"24-bit screen, GLX visual", "320x240x24", {}, 32, 24},
        {"24-bit screen, 32-bit visual", "320x240x24", {"-extension", "GLX"}, 32, 32},
        {"16-bit screen", "320x240x16", {"-extension", "GLX", "-extension", "Composite"}, 16, 16},
        {"15-bit screen", "320x240x15", {"-extension", "GLX", "-extension", "Composite"}, 16, 15},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        START_X_TEST_SERVER(server, c.screen, c.extra);
        OBSERVER observer;
        ASSERT_NE(observer.display, nullptr);
        WINDOW_REQUEST request = {"Depth", 21, 9, 0, none, none, none, none, 0, -1, -1};
        ASSERT_TRUE(open_window(&request, 0));
        ASSERT_NE(presentation_image, nullptr);
        // The presentation image's bits per pixel can differ from the window depth, as in the
        // 16-bit image over a 15-deep window.
        EXPECT_EQ(presentation_image->bits_per_pixel, c.bits_per_pixel);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(observer.display, x_window, &attributes));
        EXPECT_EQ(attributes.depth, c.window_depth);
        // The cases that pass extra server options all turn GLX off, so no GL context can be made
        // on them.
        if (!c.extra.empty()) {
            EXPECT_FALSE(create_gl_context());   // no GLX on this server
        }

        // Pixel (x,y) takes colours[(x+y)%5], so (0,0) is opaque green. Half-transparent white is
        // still expected as white, because expected_pixel ignores alpha.
        const ARGB_COLOUR colours[5] = {0xFF00FF00, 0xFF0000FF, 0xFFFF0000, 0x80FFFFFF, 0xFF0C8A47};
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 21; ++x)
                back_buffer.pixels[y * back_buffer.stride + x] = colours[(x + y) % 5];
        back_buffer.mark_dirty(0, 0, 20, 8);
        swap_screens(0);
        WINDOW_PIXELS pixels(observer.display);
        ASSERT_NE(pixels.image, nullptr);
        if (c.bits_per_pixel == 16 && c.window_depth == 16) {
            // Opaque green in 5-6-5.
            EXPECT_EQ(XGetPixel(pixels.image, 0, 0), 0x07E0u);
        }
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 21; ++x)
                ASSERT_EQ(XGetPixel(pixels.image, x, y) & 0xFFFFFF, expected_pixel(pixels.image, colours[(x + y) % 5]))
                    << x << "," << y;
    }
}

// The OpenGL presentation, run in a child process: Mesa's software driver
// leaves a little memory behind when it is unloaded at exit, which the leak
// checker cannot even name. The child ends without the exit-time checks and
// reports what it found; 77 means no OpenGL rendering was available.
int run_gl_presentation(std::string* problems)
{
    auto check = [problems](bool ok, const std::string& what) {
        if (!ok)
            *problems += what + "\n";
    };
    OBSERVER observer;
    WINDOW_REQUEST request = {"GL", 33, 17, 0, none, none, none, none, 0, -1, -1};
    if (observer.display == nullptr || !open_window(&request, 0))
        return 1;
    if (!create_gl_context())
        return 77;
    check(has_gl_context(), "no context after creation");
    // A second create while the context exists reports success.
    check(create_gl_context(), "the existing context is not reported");

    draw_pattern();
    // The first present is forced even from a clean buffer.
    back_buffer.dirty_left = back_buffer.dirty_right = back_buffer.dirty_top = back_buffer.dirty_bottom = -1;
    activity_flag = 0;
    swap_screens(0);
    check(activity_flag == 1, "forced present did not present");
    // Waits for GL rendering to finish before the observer reads the window.
    glXWaitGL();
    {
        WINDOW_PIXELS pixels(observer.display);
        check(pixels.image != nullptr, "no image read back");
        for (int y = 0; pixels.image != nullptr && y < 17; ++y)
            for (int x = 0; x < 33; ++x) {
                ARGB_COLOUR p = pattern(x, y);
                unsigned long expected =
                    static_cast<unsigned long>(colour_red(p)) << 16 | colour_green(p) << 8 | colour_blue(p);
                if (pixels.at(x, y) != expected) {
                    check(false, "pixel " + std::to_string(x) + "," + std::to_string(y));
                    // Setting y to 17 also ends the outer loop, so only the first mismatched pixel
                    // is reported.
                    y = 17;
                    break;
                }
            }
    }
    activity_flag = 0;
    swap_screens(0);
    // With the dirty mark cleared by the last present, nothing new is presented until it is
    // forced.
    check(activity_flag == 0, "a clean buffer was presented");
    set_force_present(1);
    swap_screens(0);
    check(activity_flag == 1, "forcing did not present");
    destroy_gl_context();
    check(!has_gl_context(), "context not destroyed");
    close_display_connection();
    return problems->empty() ? 0 : 1;
}

TEST(SwapScreensTest, OpenGlPresentation)
{
    START_X_TEST_SERVER(server);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        std::string problems;
        int code = run_gl_presentation(&problems);
        if (!problems.empty() && write(fds[1], problems.data(), problems.size()) < 0)
            code = 1;
        // _exit skips the exit-time handlers. The pipe write above is the child's only report
        // besides its exit code.
        _exit(code);
    }
    // The parent closes its own write end so that read sees end of file once the child exits.
    // Otherwise the loop below would block for ever.
    close(fds[1]);
    std::string problems;
    char chunk[256];
    ssize_t got;
    while ((got = read(fds[0], chunk, sizeof chunk)) > 0)
        problems.append(chunk, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 77 is the child's signal that no context could be made, so the test is skipped rather than
    // failed.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no OpenGL rendering on this server";
    EXPECT_EQ(WEXITSTATUS(status), 0) << problems;
}

} // namespace
