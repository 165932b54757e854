// Window creation, the window geometry, the screen arithmetic and the
// connection set-up, against private Xvfb servers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

#include "core/seams.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/entry.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "x_test_server.h"

namespace {

// Marks an unset width, height or size limit in a WINDOW_REQUEST; a width and height of none ask
// for the desktop's size.
constexpr INT_U16 none = 0xFFFF;

// Field order, as the cases below use it: title, width, height, fullscreen, minimum width, maximum
// width, minimum height, maximum height, borderless, x and y, where -1 centres the window.
WINDOW_REQUEST request_of(INT_U16 width, INT_U16 height, INT_U8 fullscreen = 0, INT_U8 borderless = 0)
{
    return WINDOW_REQUEST{"Test Window", width, height, fullscreen, none, none, none, none, borderless, -1, -1};
}

TEST(ScreenArithmeticTest, AlignmentCodesAndOrigins)
{
    struct CASE
    {
        INT_U16 x;
        INT_S16 y;
        INT_S16 code;
    };
    // Worked codes: 0x1005 >> 12 is 1 and 0x2003 >> 12 is 2, giving 1 × 8 + 2 = 10; 7 and 7 give
    // 63. A negative y or an x above 32767 gives 0. align_x takes the code's high part times 4096
    // and align_y its low three bits times 4096.
    const CASE cases[] = {
        {0x1005, 0x2003, 10},
        {0x7000, 0x7000, 63},
        {0x8000, 0, 0},       // x above 32767
        {0x1000, -1, 0},      // negative y
        {0x0FFF, 0x0FFF, 0},  // still screen 0
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(get_alignment(c.x, c.y), c.code);
    }
    EXPECT_EQ(align_x(10), 4096);
    EXPECT_EQ(align_y(10), 2 * 4096);
    EXPECT_EQ(align_x(63), 7 * 4096);
    EXPECT_EQ(align_y(63), 7 * 4096);
}

TEST(WindowGeometryTest, FitsRequestsIntoTheDesktop)
{
    struct CASE
    {
        const char* name;
        WINDOW_REQUEST request;
        bool mode_switched;
        bool fits;
        INT_S32 x, y, width, height;
    };
    // A decorated window fits into 640 − 10 by 480 − 30 = 630 × 450 and is centred in it: x = (630
    // − 200) / 2 = 215, y = (450 − 100) / 2 = 175. The limit cases centre the clamped size the
    // same way, such as 50 × 60 at (290, 195). Fullscreen without a mode switch centres in the
    // whole 640 × 480, giving (160, 120); after a switch it sits at the origin.
    const CASE cases[] = {
        {"centred with decorations", request_of(200, 100), false, true, 215, 175, 200, 100},
        {"larger than the desktop shrinks", request_of(2000, 2000), false, true, 0, 0, 630, 450},
        {"desktop size asked", request_of(none, none), false, true, 0, 0, 630, 450},
        {"borderless has no allowances", request_of(640, 480, 0, 1), false, true, 0, 0, 640, 480},
        {"fullscreen without a mode switch", request_of(320, 240, 1), false, true, 160, 120, 320, 240},
        {"fullscreen after a mode switch", request_of(320, 240, 1), true, true, 0, 0, 320, 240},
        {"placed where asked", {"t", 100, 50, 0, none, none, none, none, 0, 7, -1}, false, true, 7, 200, 100, 50},
        {"limits raise the size", {"t", 10, 10, 0, 50, none, 60, none, 0, -1, -1}, false, true, 290, 195, 50, 60},
        {"limits lower the size", {"t", 500, 400, 0, none, 300, none, 200, 0, -1, -1}, false, true, 165, 125, 300, 200},
        // The minimum is wider than the desktop allows once the border is taken.
        {"minimum beyond the desktop", {"t", 10, 10, 0, 635, none, none, none, 0, -1, -1}, false, false, 0, 0, 630, 10},
        {"empty window", request_of(0, 10), false, false, 0, 0, 0, 10},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The -99 sentinels show what the call writes: width and height are checked even when it
        // fails, x and y only when it fits.
        INT_S32 x = -99, y = -99, width = -99, height = -99;
        EXPECT_EQ(fit_window_to_desktop(&c.request, 640, 480, c.mode_switched, &x, &y, &width, &height), c.fits);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        if (c.fits) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
}

TEST(PixelFormatTest, PositionsAndReductionsFromMasks)
{
    struct CASE
    {
        INT_U32 bits;
        unsigned long red, green, blue;
        bool ok;
        PIXEL_FORMAT format;
    };
    // Each position is the mask's lowest set bit, and each reduction is 8 minus the mask's width:
    // 0xF800 is 5 bits at 11, so the reduction is 3; 0x07E0 is 6 bits at 5, so 2. A depth of 24 or
    // 8 and a zero mask are refused.
    const CASE cases[] = {
        {16, 0xF800, 0x07E0, 0x001F, true, {11, 5, 0, 3, 2, 3, 16}},
        {16, 0x7C00, 0x03E0, 0x001F, true, {10, 5, 0, 3, 3, 3, 16}},
        {32, 0xFF0000, 0xFF00, 0xFF, true, {16, 8, 0, 0, 0, 0, 32}},
        {32, 0xFF, 0xFF00, 0xFF0000, true, {0, 8, 16, 0, 0, 0, 32}},
        {24, 0xFF0000, 0xFF00, 0xFF, false, {}},
        {8, 0xE0, 0x1C, 0x03, false, {}},
        {16, 0, 0x07E0, 0x001F, false, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.red);
        PIXEL_FORMAT format = {};
        ASSERT_EQ(pixel_format_from_masks(c.bits, c.red, c.green, c.blue, &format), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(format.red_position, c.format.red_position);
        EXPECT_EQ(format.green_position, c.format.green_position);
        EXPECT_EQ(format.blue_position, c.format.blue_position);
        EXPECT_EQ(format.red_reduction, c.format.red_reduction);
        EXPECT_EQ(format.green_reduction, c.format.green_reduction);
        EXPECT_EQ(format.blue_reduction, c.format.blue_reduction);
        EXPECT_EQ(format.bits_per_pixel, c.format.bits_per_pixel);
    }
}

TEST(WindowIndexTest, OtherIndicesAreRefused)
{
    WINDOW_REQUEST request = request_of(100, 100);
    // Only index 0 is a window: 1 is refused, and closing index 0 answers 1 while index 3 answers
    // 0.
    EXPECT_FALSE(open_window(&request, 1));
    EXPECT_EQ(close_graphics(0), 1);
    EXPECT_EQ(close_graphics(3), 0);
    EXPECT_EQ(close_graphics_window(0), 1);
    EXPECT_FALSE(is_window_open(0));
    EXPECT_EQ(get_back_buffer(1), nullptr);
    EXPECT_EQ(get_screen_width(1), 0);
}

// A second connection that looks at the library's window as another program
// (or a window manager) would. Declared after the server, so it closes first.
struct OBSERVER
{
    // XOpenDisplay with no name connects to the server named by DISPLAY; display is null when that
    // fails, which every user checks before going on.
    OBSERVER() : display(XOpenDisplay(nullptr)) {}
    ~OBSERVER()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    // Copying is deleted so one connection is never closed twice.
    OBSERVER(const OBSERVER&) = delete;
    OBSERVER& operator=(const OBSERVER&) = delete;

    // Reads WM_NAME as the observer sees it; a window without one gives an empty string, and the
    // X-allocated copy is freed.
    std::string window_name()
    {
        char* name = nullptr;
        std::string result;
        if (XFetchName(display, x_window, &name) && name != nullptr) {
            result = name;
            XFree(name);
        }
        return result;
    }

    Display* display;
};

class WindowTest : public ::testing::Test
{
protected:
    // Closes any window a test left open, even after a failed assertion, so the next test starts
    // without one.
    void TearDown() override { close_window_if_open(-1); }
};

TEST_F(WindowTest, OpensAtTheRequestedSizeAndTitle)
{
    START_X_TEST_SERVER(server);
    // The test server's screen is 640 × 480, so the window lands where the geometry table puts a
    // 200 × 100 request.
    EXPECT_EQ(get_desktop_width(), 640);
    EXPECT_EQ(get_desktop_height(), 480);
    WINDOW_REQUEST request = request_of(200, 100);
    ASSERT_TRUE(open_window(&request, 0));
    OBSERVER observer_connection;
    Display* observer = observer_connection.display;
    ASSERT_NE(observer, nullptr);
    // Flushing the library's connection makes its requests visible to the observer's queries.
    XSync(x_display, False);

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(observer, x_window, &attributes));
    EXPECT_EQ(attributes.width, 200);
    EXPECT_EQ(attributes.height, 100);
    EXPECT_EQ(attributes.x, 215);
    EXPECT_EQ(attributes.y, 175);
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(observer_connection.window_name(), "Test Window");
    EXPECT_TRUE(is_window_open(0));
    EXPECT_FALSE(is_fullscreen());
    EXPECT_EQ(get_screen_width(0), 200);
    EXPECT_EQ(get_screen_height(0), 100);

    // The back buffer starts opaque black and stays locked to the window.
    ASSERT_NE(back_buffer.pixels, nullptr);
    EXPECT_EQ(back_buffer.pixels[0], 0xFF000000u);
    // The last pixel of the 200 × 100 buffer, row 99 and column 199.
    EXPECT_EQ(back_buffer.pixels[99 * back_buffer.stride + 199], 0xFF000000u);
    // A create of another size while the window is open leaves the buffer at the window's size.
    back_buffer.create(10, 10);
    EXPECT_EQ(back_buffer.width, 200);

    // A request without limits leaves the size free.
    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(observer, x_window, &hints, &supplied));
    // None of the minimum, maximum or base size flags may be set when the request has no limits.
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize | PBaseSize), 0);

    // The built-in icon and the close protocol are there for a window manager.
    XWMHints* wm_hints = XGetWMHints(observer, x_window);
    ASSERT_NE(wm_hints, nullptr);
    EXPECT_TRUE(wm_hints->flags & IconPixmapHint);
    EXPECT_TRUE(wm_hints->flags & IconMaskHint);
    XFree(wm_hints);
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(observer, x_window, &protocols, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(protocols[0], XInternAtom(observer, "WM_DELETE_WINDOW", False));
    XFree(protocols);

    set_window_title("Renamed", 0);
    XSync(x_display, False);
    EXPECT_EQ(observer_connection.window_name(), "Renamed");
    // The one-argument form names the only window, and its icon.
    set_window_title("Named once");
    XSync(x_display, False);
    EXPECT_EQ(observer_connection.window_name(), "Named once");
    char* icon_name = nullptr;
    ASSERT_TRUE(XGetIconName(observer, x_window, &icon_name));
    EXPECT_STREQ(icon_name, "Named once");
    XFree(icon_name);

    // Closing the window also frees the back buffer and zeroes its width.
    close_window();
    EXPECT_FALSE(is_window_open(0));
    EXPECT_EQ(back_buffer.pixels, nullptr);
    EXPECT_EQ(back_buffer.width, 0);
}

// What a window manager reads: the request's limits as size hints, the title
// in UTF-8 beside the classic Latin-1 one, and a class to group by.
TEST_F(WindowTest, SizeHintsNamesAndClassAreThereForTheWindowManager)
{
    START_X_TEST_SERVER(server);
    OBSERVER observer_connection;
    Display* observer = observer_connection.display;
    ASSERT_NE(observer, nullptr);
    struct CASE
    {
        const char* name;
        WINDOW_REQUEST request;
        long flags;
        int min_width, min_height, max_width, max_height;
    } cases[] = {
        // As the installer asks: at least the dialog's size, no maximum.
        {"minimum only", {"t", 400, 300, 0, 200, none, 150, none, 0, -1, -1}, PMinSize, 200, 150, 0, 0},
        {"both limits", {"t", 400, 300, 0, 200, 500, 150, 350, 0, -1, -1}, PMinSize | PMaxSize, 200, 150, 500, 350},
        {"maximum width only", {"t", 400, 300, 0, none, 450, none, none, 0, -1, -1}, PMaxSize, 0, 0, 450, 32767},
        {"no limits", {"t", 400, 300, 0, none, none, none, none, 0, -1, -1}, 0, 0, 0, 0, 0},
    };
    for (CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening with each request in turn reuses the open window; the hints must follow every
        // request.
        ASSERT_TRUE(open_window(&c.request, 0));
        XSync(x_display, False);
        XSizeHints hints;
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(observer, x_window, &hints, &supplied));
        EXPECT_EQ(hints.flags & (PMinSize | PMaxSize | PBaseSize), c.flags);
        if (c.flags & PMinSize) {
            EXPECT_EQ(hints.min_width, c.min_width);
            EXPECT_EQ(hints.min_height, c.min_height);
        }
        if (c.flags & PMaxSize) {
            EXPECT_EQ(hints.max_width, c.max_width);
            EXPECT_EQ(hints.max_height, c.max_height);
        }
    }

    // Returns the property only when it is UTF8_STRING in 8-bit items; an absent property or one
    // of any other type gives "(missing)". Up to 1024 four-byte units are read.
    auto utf8_property = [&](const char* name) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string result = "(missing)";
        if (XGetWindowProperty(observer, x_window, XInternAtom(observer, name, False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (type == XInternAtom(observer, "UTF8_STRING", False) && format == 8)
                result.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return result;
    };
    // Titles are given in Latin-1, so é (0xE9) becomes C3 A9 in UTF-8. Between two 0x01 bytes, a
    // comma and hex numbers name code points: 2013 becomes E2 80 93, and 4E2D, 6587 become two
    // three-byte characters. In the Latin-1 WM_NAME each of those becomes '?', so "a", one '?', "b
    // ", two '?'.
    const struct
    {
        const char* title;
        const char* utf8;
        const char* latin1;
    } titles[] = {
        {"Cartes c\xE9lestes", "Cartes c\xC3\xA9lestes", "Cartes c\xE9lestes"},
        {"a\x01,2013\x01" "b \x01,4E2D,6587\x01", "a\xE2\x80\x93" "b \xE4\xB8\xAD\xE6\x96\x87", "a?b ??"},
        {"plain", "plain", "plain"},
    };
    for (const auto& t : titles) {
        SCOPED_TRACE(t.utf8);
        set_window_title(t.title, 0);
        XSync(x_display, False);
        EXPECT_EQ(utf8_property("_NET_WM_NAME"), t.utf8);
        EXPECT_EQ(utf8_property("_NET_WM_ICON_NAME"), t.utf8);
        EXPECT_EQ(observer_connection.window_name(), t.latin1);
    }

    // The class is res_name with its first letter capitalised.
    XClassHint class_hint;
    ASSERT_TRUE(XGetClassHint(observer, x_window, &class_hint));
    EXPECT_STREQ(class_hint.res_name, "platform_tests");
    EXPECT_STREQ(class_hint.res_class, "Platform_tests");
    XFree(class_hint.res_name);
    XFree(class_hint.res_class);
}

// The application's icon is a classic char* XPM array.
TEST_F(WindowTest, ApplicationIconFromAClassicXpmArray)
{
    START_X_TEST_SERVER(server);
    // XPM header: 2 columns, 3 rows, 1 colour, 1 character per pixel; the rows must match, so "xx"
    // appears three times. The arrays are writable and static because linux_icon takes a char*
    // array that must stay valid while the window opens.
    static char header[] = "2 3 1 1";
    static char colour[] = "x c #00FF00";
    static char row[] = "xx";
    static char* icon[] = {header, colour, row, row, row};
    APPLICATION_SETTINGS.linux_icon = icon;
    WINDOW_REQUEST request = request_of(64, 48);
    bool opened = open_window(&request, 0);
    // The icon is cleared at once, before the assertion, so no later window picks it up.
    APPLICATION_SETTINGS.linux_icon = nullptr;
    ASSERT_TRUE(opened);
    OBSERVER observer_connection;
    XSync(x_display, False);
    XWMHints* hints = XGetWMHints(observer_connection.display, x_window);
    ASSERT_NE(hints, nullptr);
    ASSERT_TRUE(hints->flags & IconPixmapHint);
    Window root;
    int x, y;
    unsigned int width = 0, height = 0, border, depth;
    ASSERT_TRUE(XGetGeometry(observer_connection.display, hints->icon_pixmap, &root, &x, &y, &width, &height, &border,
                             &depth));
    XFree(hints);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 3u);
}

TEST_F(WindowTest, ReopeningKeepsOrRenewsTheBackBuffer)
{
    START_X_TEST_SERVER(server);
    WINDOW_REQUEST request = request_of(120, 80);
    ASSERT_TRUE(open_window(&request, 0));
    // Kept to tell a reused window from a new one.
    X_RESOURCE_ID first_window = x_window;
    back_buffer.pixels[5] = 0xFF123456;

    // Same size, same window: the pixels stay.
    ASSERT_TRUE(open_window(&request, 0));
    EXPECT_EQ(x_window, first_window);
    EXPECT_EQ(back_buffer.pixels[5], 0xFF123456u);

    // Another size resizes the same window and clears the buffer to black.
    request.width = 130;
    ASSERT_TRUE(open_window(&request, 0));
    EXPECT_EQ(x_window, first_window);
    EXPECT_EQ(back_buffer.width, 130);
    EXPECT_EQ(back_buffer.pixels[5], 0xFF000000u);

    // Windowed to fullscreen always makes a new window. This server cannot
    // switch modes: the window keeps its size and asks the window manager (here
    // the observer, watching the root) for the fullscreen state.
    OBSERVER observer_connection;
    Display* observer = observer_connection.display;
    ASSERT_NE(observer, nullptr);
    // The fullscreen request is a client message to the root window, so the observer must watch
    // the root's substructure to receive it.
    XSelectInput(observer, DefaultRootWindow(observer), SubstructureNotifyMask);
    // The selection must reach the server before the library sends the request, or the message
    // would be missed.
    XSync(observer, False);
    const Atom state = XInternAtom(observer, "_NET_WM_STATE", False);
    const Atom state_fullscreen = XInternAtom(observer, "_NET_WM_STATE_FULLSCREEN", False);
    back_buffer.pixels[5] = 0xFF123456;
    request.fullscreen = 1;
    ASSERT_TRUE(open_window(&request, 0));
    X_RESOURCE_ID fullscreen_window = x_window;
    EXPECT_NE(fullscreen_window, first_window);
    EXPECT_FALSE(is_fullscreen());
    EXPECT_EQ(back_buffer.pixels[5], 0xFF000000u);
    XSync(x_display, False);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(observer, x_window, &attributes));
    // The new window is not override-redirect, so a window manager can act on the fullscreen
    // state.
    EXPECT_FALSE(attributes.override_redirect);
    EXPECT_EQ(attributes.width, 130);

    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The state property must hold exactly one atom, the fullscreen state.
    ASSERT_EQ(XGetWindowProperty(observer, x_window, state, 0, 4, False, XA_ATOM, &type, &format, &items, &after,
                                 &data),
              Success);
    ASSERT_EQ(items, 1u);
    EXPECT_EQ(reinterpret_cast<long*>(data)[0], static_cast<long>(state_fullscreen));
    XFree(data);
    bool asked = false;
    XEvent event;
    // Other client messages may be queued; only a state message about the library's window counts.
    while (XCheckTypedEvent(observer, ClientMessage, &event)) {
        if (event.xclient.message_type != state || event.xclient.window != x_window)
            continue;
        asked = true;
        EXPECT_EQ(event.xclient.format, 32);
        EXPECT_EQ(event.xclient.data.l[0], 1);   // add
        EXPECT_EQ(event.xclient.data.l[1], static_cast<long>(state_fullscreen));
    }
    EXPECT_TRUE(asked);

    // Fullscreen again: the same window, the same pixels.
    back_buffer.pixels[5] = 0xFF654321;
    ASSERT_TRUE(open_window(&request, 0));
    EXPECT_EQ(x_window, fullscreen_window);
    EXPECT_EQ(back_buffer.pixels[5], 0xFF654321u);

    // And back to a window of its own.
    request.fullscreen = 0;
    ASSERT_TRUE(open_window(&request, 0));
    EXPECT_NE(x_window, fullscreen_window);
}

TEST_F(WindowTest, RefusedRequestsLeaveNoWindow)
{
    START_X_TEST_SERVER(server);
    WINDOW_REQUEST request = request_of(100, 100);
    ASSERT_TRUE(open_window(&request, 0));
    // Going fullscreen closes the window first; a size outside the limits
    // then makes no new one.
    WINDOW_REQUEST too_wide = {"t", 10, 10, 1, 700, none, none, none, 0, -1, -1};
    EXPECT_FALSE(open_window(&too_wide, 0));
    EXPECT_FALSE(is_window_open(0));
    // 635 is more than the 630 left to a decorated window.
    WINDOW_REQUEST windowed_too_wide = {"t", 10, 10, 0, 635, none, none, none, 0, -1, -1};
    EXPECT_FALSE(open_window(&windowed_too_wide, 0));
    EXPECT_FALSE(is_window_open(0));
}

TEST_F(WindowTest, NoDisplayRefusesTheWindow)
{
    const char* previous = getenv("DISPLAY");
    // The old value is copied because setenv below may change the storage getenv pointed to.
    std::string saved = previous ? previous : "";
    // Nothing listens at :9999, so the connection fails, and the desktop size reads 0.
    setenv("DISPLAY", ":9999", 1);
    WINDOW_REQUEST request = request_of(100, 100);
    EXPECT_FALSE(open_window(&request, 0));
    EXPECT_EQ(get_desktop_width(), 0);
    if (previous)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST_F(WindowTest, ConnectionCreatesClipboardAtomsAndFindsGlx)
{
    START_X_TEST_SERVER(server);
    OBSERVER observer_connection;
    Display* observer = observer_connection.display;
    ASSERT_NE(observer, nullptr);
    // A fresh server has never heard of CLIPBOARD.
    EXPECT_EQ(XInternAtom(observer, "CLIPBOARD", True), static_cast<Atom>(None));
    WINDOW_REQUEST request = request_of(50, 50);
    ASSERT_TRUE(open_window(&request, 0));
    const char* names[] = {"CLIPBOARD", "TEXT", "COMPOUND_TEXT", "UTF8_STRING", "TARGETS"};
    const X_RESOURCE_ID atoms[] = {clipboard_atom, text_atom, compound_text_atom, utf8_string_atom, targets_atom};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NE(atoms[i], 0u);
        // Each atom the library holds must be the server's atom for that name, which now exists.
        EXPECT_EQ(XInternAtom(observer, names[i], True), atoms[i]);
    }

    int major = 0, event_base = 0, error_base = 0;
    ASSERT_TRUE(XQueryExtension(observer, "GLX", &major, &event_base, &error_base));
    EXPECT_EQ(glx_major_opcode, major);
    // The error handler takes the make-current mismatch by the server's own
    // request code.
    XErrorEvent event;
    // A BadMatch from the GLX request code with minor code 5 is the make-current mismatch; the
    // handler answers 0 and raises gl_context_mismatch, and whatever it prints is captured and
    // thrown away.
    memset(&event, 0, sizeof event);
    event.error_code = BadMatch;
    event.request_code = static_cast<unsigned char>(major);
    event.minor_code = 5;
    gl_context_mismatch = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(x_error_handler(x_display, &event), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gl_context_mismatch, 1);
    // Reset so the flag does not leak into later tests.
    gl_context_mismatch = 0;
}

TEST_F(WindowTest, UndecoratedWindowsSayLongHintsToTheWindowManager)
{
    START_X_TEST_SERVER(server);
    OBSERVER observer_connection;
    Display* observer = observer_connection.display;
    ASSERT_NE(observer, nullptr);
    // The hints are set only where a window manager made the atoms known.
    Atom motif = XInternAtom(observer, "_MOTIF_WM_HINTS", False);
    Atom win_hints = XInternAtom(observer, "_WIN_HINTS", False);
    XSync(observer, False);
    WINDOW_REQUEST request = request_of(60, 40, 0, 1);
    ASSERT_TRUE(open_window(&request, 0));
    XSync(x_display, False);

    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(observer, x_window, motif, 0, 16, False, AnyPropertyType, &type, &format, &items,
                                 &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(type, motif);
    EXPECT_EQ(format, 32);
    ASSERT_EQ(items, 5u);
    const long* values = reinterpret_cast<const long*>(data);
    // The flags word is 2 and the decorations field 0, so the window is asked to have no
    // decorations.
    const long expected[5] = {2, 0, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], expected[i]) << i;
    XFree(data);
    // Never created: not set.
    EXPECT_EQ(XInternAtom(observer, "KWM_WIN_DECORATION", True), static_cast<Atom>(None));
    data = nullptr;
    ASSERT_EQ(XGetWindowProperty(observer, x_window, win_hints, 0, 4, False, AnyPropertyType, &type, &format, &items,
                                 &after, &data),
              Success);
    EXPECT_EQ(items, 1u);
    if (data)
        XFree(data);

    // Decorated again: the hints go.
    request.borderless = 0;
    ASSERT_TRUE(open_window(&request, 0));
    XSync(x_display, False);
    data = nullptr;
    ASSERT_EQ(XGetWindowProperty(observer, x_window, motif, 0, 16, False, AnyPropertyType, &type, &format, &items,
                                 &after, &data),
              Success);
    // A property that is no longer there reads back with type None.
    EXPECT_EQ(type, static_cast<Atom>(None));
    if (data)
        XFree(data);
}

// Carries the status that the fatal exit was called with out of the library, as an exception.
struct FATAL_EXIT_SEEN
{
    int status;
};
// Put into marn_seams in place of the real exit so the process survives and the test can read the
// status.
void throwing_fatal_exit(int status) { throw FATAL_EXIT_SEEN{status}; }

TEST_F(WindowTest, KeyboardGrabEndsTheProcessAfterTwentyOneRefusals)
{
    START_X_TEST_SERVER(server);
    OBSERVER observer_connection;
    Display* observer = observer_connection.display;
    ASSERT_NE(observer, nullptr);
    WINDOW_REQUEST request = request_of(50, 50);
    ASSERT_TRUE(open_window(&request, 0));
    XSync(x_display, False);

    // Granted: nobody else can take the keyboard now.
    grab_fullscreen_input();
    XSync(x_display, False);
    Window other = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(observer, other);
    XSync(observer, False);
    EXPECT_EQ(XGrabKeyboard(observer, other, False, GrabModeAsync, GrabModeAsync, CurrentTime), AlreadyGrabbed);
    // Released on the library's connection so the observer can take the keyboard next.
    XUngrabKeyboard(x_display, CurrentTime);
    XUngrabPointer(x_display, CurrentTime);
    XSync(x_display, False);

    // Held by another program: the fatal path, through the seam.
    ASSERT_EQ(XGrabKeyboard(observer, other, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(observer, False);
    // The seams are saved and restored around the call so later tests keep the real exit.
    MARN_SEAMS saved = marn_seams;
    marn_seams.fatal_exit = throwing_fatal_exit;
    int status = 0;
    testing::internal::CaptureStdout();
    try {
        grab_fullscreen_input();
    } catch (const FATAL_EXIT_SEEN& seen) {
        status = seen.status;
    }
    testing::internal::GetCapturedStdout();
    marn_seams = saved;
    // The fatal exit is called with -1.
    EXPECT_EQ(status, -1);
    // The fatal exit closed the window and the connection first.
    EXPECT_FALSE(is_window_open(0));
    EXPECT_EQ(x_display, nullptr);
}

TEST_F(WindowTest, CursorsAndPointerVisibility)
{
    START_X_TEST_SERVER(server);
    // Without a window, no cursor can be chosen.
    EXPECT_FALSE(select_mouse_cursor(1, 0));   // no window yet
    WINDOW_REQUEST request = request_of(50, 50);
    ASSERT_TRUE(open_window(&request, 0));
    // Shapes 0 to 6 are accepted with either second argument; 7 and -2 are refused.
    for (INT_S8 shape = 0; shape <= 6; ++shape) {
        SCOPED_TRACE(shape);
        EXPECT_TRUE(set_mouse_cursor(shape, false));
        EXPECT_TRUE(set_mouse_cursor(shape, true));
    }
    EXPECT_FALSE(set_mouse_cursor(7, false));
    EXPECT_FALSE(set_mouse_cursor(-2, false));
    EXPECT_TRUE(select_mouse_cursor(6, 0));

    activity_flag = 0;
    EXPECT_TRUE(set_pointer_visible(false));
    // Hiding the pointer sets activity_flag to 1.
    EXPECT_EQ(activity_flag, 1);
    // Hidden twice: nothing changes, the activity flag is still set.
    activity_flag = 0;
    EXPECT_TRUE(set_pointer_visible(false));
    EXPECT_EQ(activity_flag, 1);
    // While hidden a shape is only remembered.
    EXPECT_TRUE(set_mouse_cursor(2, false));
    EXPECT_TRUE(set_pointer_visible(true));
    hide_mouse_pointer();
    EXPECT_EQ(pointer_visible, 0);
    show_mouse_pointer();
    EXPECT_EQ(pointer_visible, 1);

    // Closing the window puts the current cursor back to -1, whatever it was; afterwards the
    // pointer cannot be shown, while -1 is still accepted as a shape.
    current_cursor = 6;
    close_window();
    EXPECT_EQ(current_cursor, -1);
    EXPECT_FALSE(set_pointer_visible(true));
    EXPECT_TRUE(set_mouse_cursor(-1, false));
}

} // namespace
