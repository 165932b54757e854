// The window and the display connection: window creation with fullscreen
// video modes, the presentation image and its pixel format, mouse cursors and
// the screen-number arithmetic.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/xpm.h>
#include <X11/extensions/xf86vmode.h>
#include <GL/glx.h>

#include "platform/linux/window.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/debug_stream.h"
#include "core/error.h"
#include "core/system_text.h"
#include "linux_icon.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/desktop.h"
#include "platform/linux/entry.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/gl_driver_scope.h"

// The shared display connection, opened on demand by open_display and closed by
// close_display_connection.
Display* x_display = nullptr;
// The single window; 0 means no window is open, which is_window_open and any_window_open test.
X_RESOURCE_ID x_window = 0;
// Atoms interned by set_up_connection and cleared when the connection closes.
X_RESOURCE_ID clipboard_atom = 0;
X_RESOURCE_ID text_atom = 0;
X_RESOURCE_ID compound_text_atom = 0;
X_RESOURCE_ID utf8_string_atom = 0;
X_RESOURCE_ID targets_atom = 0;
X_RESOURCE_ID incr_atom = 0;
// GLX's major request code, or 0 when the server lacks GLX; open_window then chooses no GL visual.
INT_U8 glx_major_opcode = 0;
// The image and graphics context for presenting the back buffer, made by create_presentation and
// freed by free_presentation.
_XImage* presentation_image = nullptr;
_XGC* window_gc = nullptr;
// The presentation image's channel positions, reductions and pixel size, all zero while no image
// exists.
PIXEL_FORMAT pixel_format = {0, 0, 0, 0, 0, 0, 0};
// −1 when close_window has no cursor to reset; any other value makes it reset the cursor and free
// the font cursors.
INT_S8 current_cursor = -1;

namespace {

// Marks a size or limit as not given. as_limit reads it as −1.
constexpr INT_U16 unknown_size = 0xFFFF;
// The input events, with the pointer's crossings of the window's edge (a pointer
// outside the window is under no widget).
// Key releases end the presses they belong to; the key map comes with a
// focus change, for the releases made while another window had the keys.
constexpr long window_event_mask = 0x3A807D | KeyReleaseMask | KeymapStateMask;
// Cursor shapes 1 to 6 map to entries 0 to 5 of cursor_shapes and font_cursors.
constexpr int cursor_count = 6;
// hand2, hand1, sizing, plus, xterm, watch.
const unsigned int cursor_shapes[cursor_count] = {XC_hand2, XC_hand1, XC_sizing, XC_plus, XC_xterm, XC_watch};

// The connection has its atoms and saved mode line.
bool connection_ready = false;
// Set when the video-mode extension is present; only then are modes switched for fullscreen.
bool has_vidmode = false;
// The mode line saved at connect time is what restore_saved_mode switches back to.
bool mode_line_saved = false;
int saved_dot_clock = 0;
XF86VidModeModeLine saved_mode_line;

// 1 only while switch_to_mode's mode switch is in force; leave_fullscreen_mode and close_window
// clear it.
INT_U8 fullscreen_state = 0;
// The fullscreen request the window was made for: with or without a mode
// switch, going between windowed and fullscreen makes a new window.
INT_U8 window_fullscreen = 0;
// Set once the decoration properties are written, so that going back to a decorated window, or
// closing it, deletes them again.
INT_U8 decorations_removed = 0;
// Chosen by GLX and kept until the window closes (XFree'd); null without GLX.
XVisualInfo* glx_visual = nullptr;
// The visual and depth the window was made with (the default ones when null).
Visual* window_visual = nullptr;
// window_depth pairs with window_visual and is only meaningful while window_visual is not null.
int window_depth = 0;
Colormap window_colormap = 0;   // created for a chosen visual, 0 otherwise
// Icon pixmaps made by set_icon; close_window frees them after destroying the window.
Pixmap icon_pixmap = 0;
Pixmap icon_mask = 0;
// An all-zero 8×8 bitmap and the cursor made from it, which show nothing; set_pointer_visible uses
// that cursor to hide the pointer.
Pixmap invisible_bitmap = 0;
Cursor invisible_cursor = 0;
// Font cursors created lazily by set_mouse_cursor and kept until shape −1 or the connection
// closes.
Cursor font_cursors[cursor_count] = {0, 0, 0, 0, 0, 0};
// The last shape asked for, which set_pointer_visible reapplies when the pointer is shown again.
INT_U8 current_shape = 0;
INT_U8 pointer_hidden = 0;
// The root window's size, cached and refreshed by open_window; unknown_size until it has been
// read.
INT_U16 desktop_width = unknown_size;
INT_U16 desktop_height = unknown_size;

DEBUG_STREAM* stream() { return marn_platform_stream(); }

// Reinterprets a 16-bit limit as signed, so 0xFFFF becomes −1 (no limit) and 640 stays 640.
INT_S32 as_limit(INT_U16 value) { return static_cast<INT_S16>(value); }

// Buffer size for the executable's path read from /proc.
constexpr size_t FILE_NAME_LIMIT = 4096;

// Looks an atom up without creating it: None when the server has never interned that name.
Atom existing_atom(const char* name) { return XInternAtom(x_display, name, True); }

// The shift of a colour mask, e.g. 0xF800 gives 11; a zero mask gives 0.
int trailing_zero_bits(unsigned long mask)
{
    int count = 0;
    while (mask != 0 && !(mask & 1)) {
        mask >>= 1;
        ++count;
    }
    return count;
}

// The width of a colour mask, e.g. 0xF800 gives 5 and 0x00FF0000 gives 8.
int one_bits(unsigned long mask)
{
    int count = 0;
    for (; mask != 0; mask >>= 1)
        count += static_cast<int>(mask & 1);
    return count;
}

// Keeps an existing connection; otherwise XOpenDisplay(nullptr) connects to the display named by
// the DISPLAY environment variable.
bool open_display()
{
    if (x_display == nullptr)
        x_display = XOpenDisplay(nullptr);
    return x_display != nullptr;
}

// Interns the clipboard atoms (creating them, CLIPBOARD included: a fresh
// server has none yet and a request naming atom 0 would end the process),
// finds GLX's request code and saves the current video mode when the server
// can switch modes.
bool set_up_connection()
{
    // After one full success, later calls do nothing until close_display_connection clears
    // connection_ready.
    if (connection_ready)
        return true;
    clipboard_atom = XInternAtom(x_display, "CLIPBOARD", False);
    text_atom = XInternAtom(x_display, "TEXT", False);
    compound_text_atom = XInternAtom(x_display, "COMPOUND_TEXT", False);
    utf8_string_atom = XInternAtom(x_display, "UTF8_STRING", False);
    targets_atom = XInternAtom(x_display, "TARGETS", False);
    incr_atom = XInternAtom(x_display, "INCR", False);
    int major = 0, first_event = 0, first_error = 0;
    glx_major_opcode = XQueryExtension(x_display, "GLX", &major, &first_event, &first_error) ? static_cast<INT_U8>(major) : 0;
    int event_base = 0, error_base = 0;
    has_vidmode = XF86VidModeQueryExtension(x_display, &event_base, &error_base) != 0;
    if (has_vidmode) {
        memset(&saved_mode_line, 0, sizeof saved_mode_line);
        // On failure connection_ready stays false, so the next open_window runs the whole setup
        // again.
        if (!XF86VidModeGetModeLine(x_display, DefaultScreen(x_display), &saved_dot_clock, &saved_mode_line))
            return false;
        // Only the standard timing fields are kept, so the private data is freed at once.
        if (saved_mode_line.privsize > 0 && saved_mode_line.c_private != nullptr) {
            XFree(saved_mode_line.c_private);
            saved_mode_line.c_private = nullptr;
            saved_mode_line.privsize = 0;
        }
        mode_line_saved = true;
    }
    connection_ready = true;
    return true;
}

// Rebuilds a mode description from the saved line and dot clock and switches back to it; does
// nothing when no line was saved.
void restore_saved_mode()
{
    if (!mode_line_saved)
        return;
    XF86VidModeModeInfo mode;
    memset(&mode, 0, sizeof mode);
    mode.dotclock = static_cast<unsigned int>(saved_dot_clock);
    mode.hdisplay = saved_mode_line.hdisplay;
    mode.hsyncstart = saved_mode_line.hsyncstart;
    mode.hsyncend = saved_mode_line.hsyncend;
    mode.htotal = saved_mode_line.htotal;
    mode.hskew = saved_mode_line.hskew;
    mode.vdisplay = saved_mode_line.vdisplay;
    mode.vsyncstart = saved_mode_line.vsyncstart;
    mode.vsyncend = saved_mode_line.vsyncend;
    mode.vtotal = saved_mode_line.vtotal;
    mode.flags = saved_mode_line.flags;
    XF86VidModeSwitchToMode(x_display, DefaultScreen(x_display), &mode);
}

// Unlocks mode switching, restores the saved mode and resets the viewport to the origin. It
// flushes so the change takes effect before the process goes on.
void leave_fullscreen_mode()
{
    int screen = DefaultScreen(x_display);
    XF86VidModeLockModeSwitch(x_display, screen, False);
    restore_saved_mode();
    XF86VidModeSetViewPort(x_display, screen, 0, 0);
    XFlush(x_display);
    fullscreen_state = 0;
}

// Switches to the mode of the window's size: -1 when the server lists no
// modes, 1 when a mode of exactly this size was switched to, 0 when none has it.
int switch_to_mode(int width, int height)
{
    int screen = DefaultScreen(x_display);
    // Centres the pointer in the area the new mode will show, e.g. (320, 240) for 640×480.
    XWarpPointer(x_display, None, RootWindow(x_display, screen), 0, 0, 0, 0, width / 2, height / 2);
    int count = 0;
    XF86VidModeModeInfo** modes = nullptr;
    // A failed query or an empty list both give −1, and open_window then refuses the fullscreen
    // request.
    if (!XF86VidModeGetAllModeLines(x_display, screen, &count, &modes) || count < 1) {
        if (modes != nullptr)
            XFree(modes);
        return -1;
    }
    int result = 0;
    for (int i = 0; i < count; ++i) {
        // Only an exact match switches; the first mode listed with this size is used.
        if (modes[i]->hdisplay == width && modes[i]->vdisplay == height) {
            XF86VidModeSwitchToMode(x_display, screen, modes[i]);
            XF86VidModeSetViewPort(x_display, screen, 0, 0);
            // Mode switching stays locked until leave_fullscreen_mode unlocks it.
            XF86VidModeLockModeSwitch(x_display, screen, True);
            XFlush(x_display);
            fullscreen_state = 1;
            result = 1;
            break;
        }
    }
    XFree(modes);
    return result;
}

// Format-32 properties are arrays of long, whatever the width of the 32-bit
// values they carry.
void replace_long_property(const char* name, const long* values, int count)
{
    // Properties whose atom the server does not know are left alone instead of being created.
    Atom atom = existing_atom(name);
    if (atom == None)
        return;
    // The property's type is its own atom; count is the number of longs.
    XChangeProperty(x_display, x_window, atom, atom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

// Removes whichever of the three decoration properties the server knows, giving decoration control
// back to the window manager.
void delete_decoration_properties()
{
    const char* names[] = {"_MOTIF_WM_HINTS", "KWM_WIN_DECORATION", "_WIN_HINTS"};
    for (const char* name : names) {
        Atom atom = existing_atom(name);
        if (atom != None)
            XDeleteProperty(x_display, x_window, atom);
    }
}

// Writes all three decoration properties, so window managers that read any one of them drop the
// frame.
void remove_decorations()
{
    const long motif_hints[5] = {2, 0, 0, 0, 0};
    const long none[1] = {0};
    replace_long_property("_MOTIF_WM_HINTS", motif_hints, 5);
    replace_long_property("KWM_WIN_DECORATION", none, 1);
    replace_long_property("_WIN_HINTS", none, 1);
    decorations_removed = 1;
}

// The request's limits are the window manager's: a minimum or maximum the
// request leaves open (0xFFFF) is no hint at all, so such a window can be
// resized and maximised. No base size: without a minimum it would act as one.
void set_size_hints(const WINDOW_REQUEST* request)
{
    // Allocation failure leaves the window without size hints, which is no error.
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    hints->flags = 0;
    const INT_S32 min_w = as_limit(request->min_width), max_w = as_limit(request->max_width);
    const INT_S32 min_h = as_limit(request->min_height), max_h = as_limit(request->max_height);
    // A limit given on one axis only still sets both: the open side becomes 1 for a minimum and
    // 32767 for a maximum.
    if (min_w != -1 || min_h != -1) {
        hints->flags |= PMinSize;
        hints->min_width = min_w > 0 ? min_w : 1;
        hints->min_height = min_h > 0 ? min_h : 1;
    }
    if (max_w != -1 || max_h != -1) {
        hints->flags |= PMaxSize;
        hints->max_width = max_w > 0 ? max_w : 32767;
        hints->max_height = max_h > 0 ? max_h : 32767;
    }
    // Set on every open_window, so a reused window gets the new request's limits.
    XSetWMNormalHints(x_display, x_window, hints);
    XFree(hints);
}

// The title is a library text: Latin-1 for the classic STRING properties
// (characters beyond it show as '?'), UTF-8 for the _NET_WM ones that window
// managers prefer.
void set_names(const char* title)
{
    // The name and icon name are set in both encodings.
    const std::string latin1 = latin1_from_text(title);
    XStoreName(x_display, x_window, latin1.c_str());
    XSetIconName(x_display, x_window, latin1.c_str());
    const std::string utf8 = system_text_from_text(title);
    const Atom utf8_string = XInternAtom(x_display, "UTF8_STRING", False);
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        XChangeProperty(x_display, x_window, XInternAtom(x_display, property, False), utf8_string, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.c_str()),
                        static_cast<int>(utf8.size()));
}

// WM_CLASS groups the program's windows: the executable's name as the
// instance, the same with a capital first letter as the class.
void set_class()
{
    // readlink does not terminate its result, hence the room kept for the '\0' written below.
    char executable[FILE_NAME_LIMIT];
    // With no readable path, or one ending in '/', the name stays "marn".
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    std::string name = "marn";
    if (length > 0) {
        executable[length] = '\0';
        const char* slash = strrchr(executable, '/');
        if (slash != nullptr && slash[1] != '\0')
            name = slash + 1;
    }
    std::string class_name = name;
    // Only an ASCII lower-case first letter is capitalised, e.g. "game" gives class "Game".
    if (class_name[0] >= 'a' && class_name[0] <= 'z')
        class_name[0] = static_cast<char>(class_name[0] - 'a' + 'A');
    XClassHint* hint = XAllocClassHint();
    if (hint == nullptr)
        return;
    // The hint points into the two strings, which outlive the XSetClassHint call; XFree frees only
    // the hint structure.
    hint->res_name = &name[0];
    hint->res_class = &class_name[0];
    XSetClassHint(x_display, x_window, hint);
    XFree(hint);
}

// Uses the application's icon when one is given, otherwise the built-in XPM.
void set_icon()
{
    const char* const* data = APPLICATION_SETTINGS.linux_icon;
    if (data == nullptr || data[0] == nullptr || data[0][0] == '\0')
        data = linux_icon_xpm;
    // A failed conversion leaves both pixmaps 0, so close_window frees nothing and the window gets
    // no icon hint.
    if (XpmCreatePixmapFromData(x_display, x_window, const_cast<char**>(data), &icon_pixmap, &icon_mask,
                                nullptr) != XpmSuccess) {
        icon_pixmap = icon_mask = 0;
        return;
    }
    XWMHints* hints = XAllocWMHints();
    if (hints == nullptr)
        return;
    // The mask hint is set only when the XPM had transparency and produced a mask.
    hints->flags = IconPixmapHint | (icon_mask != 0 ? IconMaskHint : 0);
    hints->icon_pixmap = icon_pixmap;
    hints->icon_mask = icon_mask;
    XSetWMHints(x_display, x_window, hints);
    XFree(hints);
}

// The _NET_WM_STATE request of a mapped window; a window manager that knows
// it makes the window fullscreen without any mode switch.
void send_fullscreen_state(bool fullscreen)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.window = x_window;
    event.xclient.message_type = XInternAtom(x_display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    // 1 adds the fullscreen state and 0 removes it.
    event.xclient.data.l[0] = fullscreen ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(x_display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1;   // a normal application
    // Sent to the root window with the redirect masks, so the window manager receives it rather
    // than the window.
    XSendEvent(x_display, DefaultRootWindow(x_display), False, SubstructureNotifyMask | SubstructureRedirectMask,
               &event);
}

void grab_pointer()
{
    // The pointer is confined to the window and only button and motion events are reported while
    // grabbed.
    XGrabPointer(x_display, x_window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, x_window, None, CurrentTime);
}

} // namespace

// Used after a mode switch: the keyboard and then the pointer are grabbed, so input stays with the
// fullscreen window.
void grab_fullscreen_input()
{
    if (x_display == nullptr || x_window == 0)
        return;
    // Pending events are handled first, since the grab can fail while the window is not yet
    // viewable.
    pump_events();
    // Up to 21 attempts about 10 ms apart. If every attempt fails, the process ends through
    // fatal_exit.
    for (int attempt = 0; attempt < 21; ++attempt) {
        if (XGrabKeyboard(x_display, x_window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
            grab_pointer();
            return;
        }
        debug_printf(stream(), "Grab Keyboard failed!\n");
        sleep_ms(10);
    }
    debug_printf(stream(), "Grab has failed too many times!\n");
    fatal_exit(nullptr);
}

namespace {

// Creates and maps the window and sets its properties, then makes the invisible cursor; the caller
// records the fullscreen request in window_fullscreen.
void create_window(Window root, int x, int y, int width, int height, bool fullscreen, bool override_redirect,
                   const char* title)
{
    Visual* visual = nullptr;
    int depth = 0;
    XVisualInfo true_colour;
    // The visual comes from the GLX choice, else a 32-bit TrueColor visual, else the screen's
    // default through a simple window.
    if (glx_visual != nullptr) {
        visual = glx_visual->visual;
        depth = glx_visual->depth;
    } else if (XMatchVisualInfo(x_display, DefaultScreen(x_display), 32, TrueColor, &true_colour)) {
        visual = true_colour.visual;
        depth = true_colour.depth;
    }
    if (visual != nullptr) {
        // A visual other than the default needs its own colormap, or window creation fails;
        // close_window frees it.
        window_colormap = XCreateColormap(x_display, root, visual, AllocNone);
        XSetWindowAttributes attributes;
        memset(&attributes, 0, sizeof attributes);
        attributes.border_pixel = 0;
        attributes.colormap = window_colormap;
        x_window = XCreateWindow(x_display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                 depth, InputOutput, visual, CWBorderPixel | CWColormap, &attributes);
        window_visual = visual;
        window_depth = depth;
    } else {
        XWindowAttributes root_attributes;
        XGetWindowAttributes(x_display, root, &root_attributes);
        // The simple window takes the root's border width, and the default visual and depth are
        // recorded for create_presentation.
        x_window = XCreateSimpleWindow(x_display, root, x, y, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height),
                                       static_cast<unsigned>(root_attributes.border_width), 0xFFFFFFFF, 0);
        window_visual = DefaultVisual(x_display, DefaultScreen(x_display));
        window_depth = DefaultDepth(x_display, DefaultScreen(x_display));
    }
    // report_error is reached only when no window was made.
    if (x_window == 0)
        report_error(0x0000);

    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    // Override-redirect is set after creation; open_window asks for it only during a mode switch.
    attributes.override_redirect = override_redirect ? True : False;
    XChangeWindowAttributes(x_display, x_window, CWOverrideRedirect, &attributes);
    set_names(title);
    set_class();
    set_icon();
    // Closing through the window manager then arrives as a protocol message instead of the
    // connection being killed.
    Atom delete_window = XInternAtom(x_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x_display, x_window, &delete_window, 1);
    XSelectInput(x_display, x_window, window_event_mask);
    if (fullscreen) {
        // Asked for before mapping as well, for managers that read it only then.
        long state[1] = {static_cast<long>(XInternAtom(x_display, "_NET_WM_STATE_FULLSCREEN", False))};
        XChangeProperty(x_display, x_window, XInternAtom(x_display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(state), 1);
    }
    // The move and resize come after mapping as well, so the window ends at the fitted position
    // and size whatever the manager did while mapping.
    XMapWindow(x_display, x_window);
    XMoveResizeWindow(x_display, x_window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    static const char zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    invisible_bitmap = XCreateBitmapFromData(x_display, x_window, zeros, 8, 8);
    XColor black, white;
    memset(&black, 0, sizeof black);
    memset(&white, 0, sizeof white);
    white.red = white.green = white.blue = 0xFFFF;
    white.flags = black.flags = DoRed | DoGreen | DoBlue;
    // The empty bitmap is both source and mask, so the cursor draws no pixels.
    invisible_cursor = XCreatePixmapCursor(x_display, invisible_bitmap, invisible_bitmap, &black, &white, 0, 0);
}

void free_presentation()
{
    if (presentation_image != nullptr) {
        destroy_presentation_image(presentation_image);
        presentation_image = nullptr;
    }
    if (window_gc != nullptr) {
        XFreeGC(x_display, window_gc);
        window_gc = nullptr;
    }
    // Zeroed as well, so no stale layout outlives its image.
    pixel_format = PIXEL_FORMAT{0, 0, 0, 0, 0, 0, 0};
}

// The presentation image takes its pixel size and row length
// from the visual the window really has, as Xlib reports them for the image it
// made, and its layout from that visual's masks.
void create_presentation()
{
    // Any earlier image and context are freed first, so calling this again on a resize leaks
    // nothing.
    free_presentation();
    window_gc = XCreateGC(x_display, x_window, 0, nullptr);
    // Falls back to the default visual and depth when no window visual was recorded.
    Visual* visual = window_visual != nullptr ? window_visual : DefaultVisual(x_display, DefaultScreen(x_display));
    int depth = window_visual != nullptr ? window_depth : DefaultDepth(x_display, DefaultScreen(x_display));
    XImage* image = create_presentation_image(visual, depth, back_buffer.width, back_buffer.height);
    // The image is sized from the back buffer, so back_buffer.create must run before this.
    if (image == nullptr)
        report_error(0x0010);
    presentation_image = image;
    // Formats the masks cannot describe stop the program through report_error.
    if (!pixel_format_from_masks(static_cast<INT_U32>(image->bits_per_pixel), image->red_mask, image->green_mask,
                                 image->blue_mask, &pixel_format))
        report_error(0x0012);
}

// Frees every cached font cursor; entries are still cleared without a display, so no stale handle
// is kept.
void free_font_cursors()
{
    for (Cursor& cursor : font_cursors) {
        if (cursor != 0 && x_display != nullptr)
            XFreeCursor(x_display, cursor);
        cursor = 0;
    }
}

} // namespace

// Turns channel masks into bit positions and, for 16-bit pixels, right shifts from 8 bits. For
// example, 565 masks 0xF800, 0x07E0 and 0x001F give positions 11, 5, 0 and reductions 3, 2, 3;
// 32-bit masks 0xFF0000, 0xFF00 and 0xFF give 16, 8, 0 with no reduction.
bool pixel_format_from_masks(INT_U32 bits_per_pixel, unsigned long red_mask, unsigned long green_mask,
                             unsigned long blue_mask, PIXEL_FORMAT* format)
{
    // Only 16- and 32-bit pixels are accepted; 24-bit packed images are refused.
    if (bits_per_pixel != 16 && bits_per_pixel != 32)
        return false;
    const unsigned long masks[3] = {red_mask, green_mask, blue_mask};
    INT_U16 positions[3], reductions[3];
    for (int i = 0; i < 3; ++i) {
        int bits = one_bits(masks[i]);
        int position = trailing_zero_bits(masks[i]);
        // A missing channel, or one reaching past the pixel's width, is refused.
        if (bits == 0 || position + bits > static_cast<int>(bits_per_pixel))
            return false;
        // More than 8 bits in a 16-bit channel would need a negative reduction, so it is refused.
        if (bits_per_pixel == 16 && bits > 8)
            return false;
        positions[i] = static_cast<INT_U16>(position);
        reductions[i] = static_cast<INT_U16>(bits_per_pixel == 16 ? 8 - bits : 0);
    }
    *format = PIXEL_FORMAT{positions[0], positions[1], positions[2], reductions[0], reductions[1], reductions[2],
                           static_cast<INT_U16>(bits_per_pixel)};
    return true;
}

// Null while no GLX visual is chosen; otherwise owned here and freed by close_window.
void* get_glx_visual() { return glx_visual; }

// Opens with no size limits, so only the desktop bounds the window.
bool OpenGraphics(const char* title, INT_S16 width, INT_S16 height, INT_U8 fullscreen, INT_S16 window_index)
{
    WINDOW_REQUEST request = {title, static_cast<INT_U16>(width), static_cast<INT_U16>(height), fullscreen,
                              unknown_size, unknown_size, unknown_size, unknown_size, 0, -1, -1};
    return open_window(&request, static_cast<INT_U16>(window_index));
}

// Packs bits 12 to 14 of x into bits 3 to 5 and bits 12 to 14 of y into bits 0 to 2. For example,
// x 0x3000 and y 0x5000 give 0x1D, which align_x and align_y turn back into 12288 and 20480.
INT_S16 get_alignment(INT_U16 x, INT_S16 y)
{
    // A negative y, or an x above 32767, gives code 0.
    if (y < 0 || x > 32767)
        return 0;
    return static_cast<INT_S16>(((x & 0x7000) >> 9) | ((y & 0x7000) >> 12));
}

// Recovers x in steps of 4096: bits 3 to 5 of the code times 512.
INT_S32 align_x(INT_S16 code) { return (code & 0x38) * 512; }

// Recovers y in steps of 4096 from the code's low three bits.
INT_S32 align_y(INT_S16 code) { return (code & 7) * 4096; }

// Index 0 returns 1 and closes nothing. Other indexes return 0 after close_window_if_open, which
// closes only for −1.
INT_S16 close_graphics(INT_S16 window_index)
{
    if (window_index == 0)
        return 1;
    close_window_if_open(window_index);
    return 0;
}

// Returns 1 when, after closing, none of the indexes 0 to 63 has an open window.
INT_S16 close_graphics_window(INT_S16 window_index)
{
    close_window_if_open(window_index);
    // Only index 0 can be open, so this is 1 exactly when no window remains.
    for (INT_U16 index = 0; index < 64; ++index)
        if (is_window_open(index))
            return 0;
    return 1;
}

// Clamps the size to the request's limits and then to the desktop, and centres any coordinate the
// request leaves at −1. For example, 800×600 with a frame on a 1920×1080 desktop gives x = (1920 −
// 10 − 800)/2 = 555 and y = (1080 − 5 − 600 − 25)/2 = 225.
bool fit_window_to_desktop(const WINDOW_REQUEST* request, INT_U16 desktop_w, INT_U16 desktop_h, bool mode_switched,
                           INT_S32* x, INT_S32* y, INT_S32* width, INT_S32* height)
{
    INT_S32 w = request->width == unknown_size ? desktop_w : request->width;
    INT_S32 h = request->height == unknown_size ? desktop_h : request->height;
    const INT_S32 min_w = as_limit(request->min_width), max_w = as_limit(request->max_width);
    const INT_S32 min_h = as_limit(request->min_height), max_h = as_limit(request->max_height);
    if (min_w != -1 && w < min_w)
        w = min_w;
    if (max_w != -1 && w > max_w)
        w = max_w;
    if (min_h != -1 && h < min_h)
        h = min_h;
    if (max_h != -1 && h > max_h)
        h = max_h;
    // Only a decorated window is allowed room for a 5-pixel border and a 25-pixel title bar.
    const bool plain = !request->borderless && !request->fullscreen;
    const INT_S32 border = plain ? 5 : 0;
    const INT_S32 title = plain ? 25 : 0;
    // A switched mode shows only the window, so it goes at the origin with no desktop clamp.
    if (!mode_switched) {
        if (w > desktop_w - 2 * border)
            w = desktop_w - 2 * border;
        if (h > desktop_h - border - title)
            h = desktop_h - border - title;
        *x = request->x != -1 ? request->x : (desktop_w - 2 * border - w) / 2;
        *y = request->y != -1 ? request->y : (desktop_h - border - h - title) / 2;
    } else {
        *x = 0;
        *y = 0;
    }
    *width = w;
    *height = h;
    // Limits are checked again after the desktop clamp: a minimum width of 2000 on a 1920-wide
    // desktop shrinks to 1910 and fails.
    if ((min_w != -1 && w < min_w) || (max_w != -1 && w > max_w) || (min_h != -1 && h < min_h) ||
        (max_h != -1 && h > max_h))
        return false;
    // X has no empty windows, and the back buffer's sizes are 16-bit.
    return w >= 1 && h >= 1 && w <= 32767 && h <= 32767;
}

// Opens or reconfigures window 0; other indexes are refused. A window whose fullscreen request
// differs is rebuilt, and one that matches is resized and renamed in place.
bool open_window(WINDOW_REQUEST* request, INT_U16 window_index)
{
    if (window_index != 0)
        return false;
    // The GL context goes first in every case, so no context outlives a resize or a rebuilt
    // window.
    destroy_gl_context();
    const char* title = request->title != nullptr ? request->title : "";
    const bool fullscreen_requested = request->fullscreen != 0;
    // Windowed and fullscreen windows are made with different attributes, so the existing window
    // is closed and a new one made.
    if (fullscreen_requested != (window_fullscreen != 0) && x_window != 0)
        close_window();

    if (!open_display())
        return false;
    if (!set_up_connection())
        return false;

    int screen = DefaultScreen(x_display);
    // A GL visual is chosen once per window, only when the server has GLX, and with the GL
    // driver's scope held.
    if (glx_visual == nullptr && glx_major_opcode != 0) {
        GL_DRIVER_SCOPE driver;
        int error_base = 0, event_base = 0;
        if (glXQueryExtension(x_display, &error_base, &event_base)) {
            int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 1, None};
            glx_visual = glXChooseVisual(x_display, screen, attributes);
        }
    }

    Window root = RootWindow(x_display, screen);
    XWindowAttributes root_attributes;
    if (root == 0 || !XGetWindowAttributes(x_display, root, &root_attributes))
        report_error(0x0000);
    // Re-read on every open, so a changed desktop size is picked up.
    desktop_width = static_cast<INT_U16>(root_attributes.width);
    desktop_height = static_cast<INT_U16>(root_attributes.height);
    INT_S32 requested_width = request->width == unknown_size ? desktop_width : request->width;
    INT_S32 requested_height = request->height == unknown_size ? desktop_height : request->height;

    const bool undecorated = request->borderless || fullscreen_requested;
    // Going from borderless back to a decorated window removes the decoration properties and
    // remaps the window, so the manager frames it again.
    if (!undecorated && decorations_removed && x_window != 0) {
        delete_decoration_properties();
        XDeleteProperty(x_display, x_window, XA_WM_TRANSIENT_FOR);
        XUnmapWindow(x_display, x_window);
        XMapWindow(x_display, x_window);
        decorations_removed = 0;
    }

    // grab_needed is set only when this call switched the mode itself, not when a switch is
    // already in force.
    bool grab_needed = false;
    // Without the mode extension a fullscreen request is served by the window
    // manager's fullscreen state alone.
    if (fullscreen_requested && !fullscreen_state && has_vidmode) {
        // An exact-size mode is not required: with none matching, the window is still made, but
        // without a switch or grab.
        int switched = switch_to_mode(requested_width, requested_height);
        if (switched < 0)
            return false;
        grab_needed = switched == 1;
    }

    INT_S32 x = 0, y = 0, width = 0, height = 0;
    // fullscreen_state is passed after any switch, so a switched mode places the window at the
    // origin.
    if (!fit_window_to_desktop(request, desktop_width, desktop_height, fullscreen_state != 0, &x, &y, &width,
                               &height)) {
        // No window comes of it: the desktop gets its mode back.
        if (grab_needed)
            leave_fullscreen_mode();
        return false;
    }

    if (x_window != 0) {
        set_size_hints(request);
        XMoveResizeWindow(x_display, x_window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        set_names(title);
        XFlush(x_display);
    } else {
        // Only a switched mode bypasses the window manager; otherwise the
        // manager's fullscreen state does the work and must see the window.
        create_window(root, x, y, width, height, fullscreen_requested, fullscreen_state != 0, title);
        // Records the request the window was made for, which the check at the top compares
        // against.
        window_fullscreen = fullscreen_requested ? 1 : 0;
        set_size_hints(request);
    }
    // Sent every time, so a reused window leaves or enters the manager's fullscreen state to match
    // the request.
    send_fullscreen_state(fullscreen_requested);
    if (grab_needed)
        grab_fullscreen_input();
    // Decorations are removed after mapping, and only once while the flag stays set.
    if (undecorated && !decorations_removed)
        remove_decorations();

    // The back buffer is recreated only on a size change; locked is cleared around create, and the
    // new buffer is filled with opaque black.
    if (back_buffer.width != width || back_buffer.height != height) {
        back_buffer.locked = 0;
        back_buffer.create(static_cast<INT_S16>(width), static_cast<INT_S16>(height));
        back_buffer.locked = 1;
        const ARGB_COLOUR black = 0xFF000000;
        back_buffer.clear(&black, 1);
    }
    // The presentation image always follows, since the window's visual may have changed.
    create_presentation();
    return true;
}

// Tears down input, GL and the presentation, then destroys the window and frees its resources. It
// also leaves any switched mode and frees the GLX visual, so the next open_window starts fresh.
void close_window()
{
    close_input_method();
    reset_input_state();
    destroy_gl_context();
    if (x_display != nullptr && x_window != 0) {
        if (window_gc != nullptr) {
            XFreeGC(x_display, window_gc);
            window_gc = nullptr;
        }
        // Setting current_cursor first and passing −1 frees the font cursors; this happens only
        // when a cursor was set.
        if (current_cursor != -1) {
            current_cursor = -1;
            set_mouse_cursor(-1, false);
        }
        if (invisible_cursor != 0)
            XFreeCursor(x_display, invisible_cursor);
        if (invisible_bitmap != 0)
            XFreePixmap(x_display, invisible_bitmap);
        invisible_cursor = 0;
        invisible_bitmap = 0;
        free_presentation();
        // Grabs are released before the window goes, so input is not left held by a destroyed
        // window.
        XUngrabPointer(x_display, CurrentTime);
        XUngrabKeyboard(x_display, CurrentTime);
        XUnmapWindow(x_display, x_window);
        if (decorations_removed) {
            delete_decoration_properties();
            decorations_removed = 0;
        }
        // Icon pixmaps and the colormap are freed only after the window that used them is
        // destroyed.
        XDestroyWindow(x_display, x_window);
        if (icon_pixmap != 0)
            XFreePixmap(x_display, icon_pixmap);
        if (icon_mask != 0)
            XFreePixmap(x_display, icon_mask);
        if (window_colormap != 0)
            XFreeColormap(x_display, window_colormap);
        // The desktop gets its saved mode back only when this window switched it.
        if (fullscreen_state)
            leave_fullscreen_mode();
    }
    // This state is reset even without a display or window, so a failed open leaves nothing
    // behind.
    fullscreen_state = 0;
    window_fullscreen = 0;
    icon_pixmap = icon_mask = 0;
    window_colormap = 0;
    window_visual = nullptr;
    window_depth = 0;
    x_window = 0;
    pointer_hidden = 0;
    if (glx_visual != nullptr) {
        XFree(glx_visual);
        glx_visual = nullptr;
    }
    back_buffer.locked = 0;
    back_buffer.create(-1, -1);
    back_buffer.locked = 1;
    // Flushes so the destruction reaches the server now rather than at the next request.
    if (x_display != nullptr)
        XFlush(x_display);
}

// Both 0 and −1 name the single window.
void close_window_if_open(INT_S16 window_index)
{
    if ((window_index == 0 || window_index == -1) && any_window_open())
        close_window();
}

// Closes any window, frees connection-wide resources and closes the display. Every connection flag
// is reset, so open_display and set_up_connection start afresh.
void close_display_connection()
{
    if (x_display == nullptr)
        return;
    if (x_window != 0)
        close_window();
    close_input_method();
    reset_input_state();
    // Font cursors belong to the connection, not the window, so they are freed only here and by
    // set_mouse_cursor(−1).
    free_font_cursors();
    if (glx_visual != nullptr) {
        XFree(glx_visual);
        glx_visual = nullptr;
    }
    {
        GL_DRIVER_SCOPE driver;   // the GL driver's teardown runs here
        XCloseDisplay(x_display);
    }
    x_display = nullptr;
    connection_ready = false;
    has_vidmode = false;
    mode_line_saved = false;
    clipboard_atom = text_atom = compound_text_atom = utf8_string_atom = targets_atom = incr_atom = 0;
    glx_major_opcode = 0;
    // Another connection may reach another server.
    desktop_width = desktop_height = unknown_size;
}

// Only index 0 can be open.
bool is_window_open(INT_U16 window_index) { return window_index == 0 && x_window != 0; }

bool any_window_open() { return x_window != 0; }

bool is_fullscreen() { return fullscreen_state != 0; }

// Reports the back buffer's size, which matches the window only as last fitted; 0 for any other
// index.
INT_U16 get_screen_width(INT_U16 window_index)
{
    return window_index == 0 ? static_cast<INT_U16>(back_buffer.width) : 0;
}

INT_U16 get_screen_height(INT_U16 window_index)
{
    return window_index == 0 ? static_cast<INT_U16>(back_buffer.height) : 0;
}

namespace {
// Uses the cached size when known, otherwise opens the display if needed and reads the root
// window's size.
bool read_desktop_size()
{
    if (desktop_width != unknown_size && desktop_height != unknown_size)
        return true;
    if (!open_display())
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x_display, DefaultRootWindow(x_display), &attributes))
        return false;
    desktop_width = static_cast<INT_U16>(attributes.width);
    desktop_height = static_cast<INT_U16>(attributes.height);
    return true;
}
} // namespace

// 0 when the display cannot be opened or read.
INT_U16 get_desktop_width() { return read_desktop_size() ? desktop_width : 0; }

INT_U16 get_desktop_height() { return read_desktop_size() ? desktop_height : 0; }

// Ignored for indexes other than 0 and when no window is open; a null title sets an empty name.
void set_window_title(const char* title, INT_U16 window_index)
{
    if (window_index != 0 || x_window == 0)
        return;
    set_names(title != nullptr ? title : "");
}

void set_window_title(const char* title) { set_window_title(title, 0); }

// Shape −1 restores the default and frees the font cursors, 0 restores the default only, and 1 to
// 6 select a cached font cursor. With defer, or while the pointer is hidden, the shape is only
// recorded and applied later.
bool set_mouse_cursor(INT_S8 shape, bool defer)
{
    // The default cursor is applied only when the pointer is visible, since hiding relies on the
    // invisible cursor staying defined.
    if (shape == -1) {
        current_shape = 0;
        if (x_window != 0 && !pointer_hidden) {
            XUndefineCursor(x_display, x_window);
            pump_events();
        }
        free_font_cursors();
        return true;
    }
    if (shape == 0) {
        current_shape = 0;
        if (pointer_hidden)
            return true;
        if (x_window != 0) {
            XUndefineCursor(x_display, x_window);
            pump_events();
        }
        return true;
    }
    // Any other shape fails with current_shape unchanged.
    if (shape < 1 || shape > cursor_count)
        return false;
    current_shape = static_cast<INT_U8>(shape);
    Cursor& cursor = font_cursors[shape - 1];
    // A font cursor is created once and reused; creation fails without a display.
    if (cursor == 0) {
        if (x_display == nullptr)
            return false;
        cursor = XCreateFontCursor(x_display, cursor_shapes[shape - 1]);
        if (cursor == 0)
            return false;
    }
    if (defer || pointer_hidden)
        return true;
    if (x_window != 0) {
        XDefineCursor(x_display, x_window, cursor);
        pump_events();
    }
    return true;
}

// 255 becomes −1, the reset, which is allowed without a window; every other shape needs one.
bool select_mouse_cursor(INT_U8 shape, INT_U8 defer)
{
    if (shape != 255 && x_window == 0)
        return false;
    return set_mouse_cursor(static_cast<INT_S8>(shape), defer != 0);
}

// Returns false without a window. Showing the pointer again reapplies the remembered shape, and
// hiding it defines the invisible cursor.
bool set_pointer_visible(bool visible)
{
    // activity_flag is set on every call, even without a window.
    activity_flag = 1;
    if (x_window == 0)
        return false;
    // Nothing changes when the pointer is already in the asked-for state.
    if (visible == !pointer_hidden)
        return true;
    if (visible) {
        pointer_hidden = 0;
        return set_mouse_cursor(static_cast<INT_S8>(current_shape), false);
    }
    pointer_hidden = 1;
    XDefineCursor(x_display, x_window, invisible_cursor);
    return true;
}
