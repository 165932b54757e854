#pragma once
// The one X11 window (index 0): the display connection, window creation with
// fullscreen video modes, the presentation image the back buffer is converted
// into, mouse cursors, and the screen-number arithmetic of the library's
// 16-bit coordinates.
#include "core/types.h"

typedef struct _XDisplay Display;
struct _XImage;
struct _XGC;

// Xlib's XID (Window, Atom, Cursor, ...), named without including Xlib.
typedef unsigned long X_RESOURCE_ID;

// What open_window is asked for. Sizes of 0xFFFF mean the desktop's size,
// limits of 0xFFFF mean no limit (compared as signed 16-bit numbers), x and y
// of -1 centre the window.
struct WINDOW_REQUEST
{
    const char* title;      // null means ""
    INT_U16 width;
    INT_U16 height;
    INT_U8 fullscreen;
    INT_U16 min_width;
    INT_U16 max_width;
    INT_U16 min_height;
    INT_U16 max_height;
    INT_U8 borderless;
    INT_S16 x;
    INT_S16 y;
};

// How a back-buffer pixel becomes a presentation pixel: per channel the bit
// position in the presentation pixel (trailing zero bits of the visual's mask)
// and, for 16-bit pixels, the reduction (8 minus the mask's one bits).
struct PIXEL_FORMAT
{
    INT_U16 red_position;
    INT_U16 green_position;
    INT_U16 blue_position;
    INT_U16 red_reduction;
    INT_U16 green_reduction;
    INT_U16 blue_reduction;
    INT_U16 bits_per_pixel;   // 16 or 32; 0 while no presentation image exists
};

// Fills the format from a pixel size and the visual's channel masks. False for
// pixel sizes other than 16 and 32 bits, or a mask that is empty or wider than
// 8 bits in a 16-bit pixel.
bool pixel_format_from_masks(INT_U32 bits_per_pixel, unsigned long red_mask, unsigned long green_mask,
                             unsigned long blue_mask, PIXEL_FORMAT* format);

// The X display connection shared by every X user of the library; null while
// closed.
extern Display* x_display;
// The window; 0 while none is open.
extern X_RESOURCE_ID x_window;
// Atoms interned when the connection is set up (created when missing, so a
// fresh server's clipboard requests name real atoms); 0 before that.
extern X_RESOURCE_ID clipboard_atom;
extern X_RESOURCE_ID text_atom;
extern X_RESOURCE_ID compound_text_atom;
extern X_RESOURCE_ID utf8_string_atom;
extern X_RESOURCE_ID targets_atom;
// The type of an answer sent in pieces.
extern X_RESOURCE_ID incr_atom;
// GLX's major request code on the connection, 0 when the server has no GLX or
// no connection was set up yet (read by x_error_handler).
extern INT_U8 glx_major_opcode;
// The GLX visual chosen for the window (an XVisualInfo*), null without GLX or
// without a window; the OpenGL presentation path makes its context for it.
void* get_glx_visual();

// The presentation state that swap_screens reads; it lives as long as the
// window. Made and freed by create_presentation_image and
// destroy_presentation_image (back_buffer.h), with its pixel memory.
extern _XImage* presentation_image;
extern _XGC* window_gc;
extern PIXEL_FORMAT pixel_format;

// The cursor number the toolkit last applied (6 while busy); -1 (255) means
// none. marn_main and close_window reset it.
extern INT_S8 current_cursor;

// Screen front end ----------------------------------------------------------

// A window request with these values, no limits, borderless 0, centred.
bool OpenGraphics(const char* title, INT_S16 width, INT_S16 height, INT_U8 fullscreen, INT_S16 window_index);
// The screen code carried in bits 12-14 of x (code bits 3-5) and of y (code
// bits 0-2); 0 when y < 0 or x > 32767.
INT_S16 get_alignment(INT_U16 x, INT_S16 y);
// The x and y origin of the code's screen.
INT_S32 align_x(INT_S16 code);
INT_S32 align_y(INT_S16 code);
// 1 for index 0 without doing anything; other indices: close_window_if_open, 0.
INT_S16 close_graphics(INT_S16 window_index);
// close_window_if_open, then 1 when no window index 0..63 is open, else 0.
INT_S16 close_graphics_window(INT_S16 window_index);

// Window -------------------------------------------------------------------

// Opens (or resizes) window 0; any other index is refused. False without a
// display, for a fullscreen request the server lists no modes for, and for a
// size the request's limits exclude once it is fitted to the desktop.
bool open_window(WINDOW_REQUEST* request, INT_U16 window_index);
// Closes the window, releases the grabs, restores the video mode and empties
// the back buffer. The display connection stays open.
void close_window();
// Closes the window when the index is 0 or -1 and the window is open.
void close_window_if_open(INT_S16 window_index);
// Closes the display connection if it is open and forgets it (and everything
// interned on it).
void close_display_connection();

bool is_window_open(INT_U16 window_index);
bool any_window_open();
bool is_fullscreen();

// The back buffer's size for index 0, 0 for other indices.
INT_U16 get_screen_width(INT_U16 window_index);
INT_U16 get_screen_height(INT_U16 window_index);
// The root window's size, read once (opening the display when needed); 0 when
// it cannot be read.
INT_U16 get_desktop_width();
INT_U16 get_desktop_height();

// Sets the window and icon names of the open window 0 (the one-argument form
// names the only window).
void set_window_title(const char* title, INT_U16 window_index);
void set_window_title(const char* title);

// After a mode switch: one pump pass, then the keyboard grab (21 tries, 10 ms
// apart, each failure written to "MARN Platform"; after the last the process
// ends through fatal_exit) and the pointer grab confined to the window.
void grab_fullscreen_input();

// Where a window of the request goes on a desktop of the given size (the
// placement every open_window does): sizes of 0xFFFF become the desktop's,
// limits apply, decoration allowances (border 5, title 25) unless borderless or
// fullscreen is requested, and without a fullscreen mode switch the window is
// fitted into the desktop and centred for x or y of -1. False when the fitted
// size lies outside the request's limits.
bool fit_window_to_desktop(const WINDOW_REQUEST* request, INT_U16 desktop_width, INT_U16 desktop_height,
                           bool mode_switched, INT_S32* x, INT_S32* y, INT_S32* width, INT_S32* height);

// Cursors --------------------------------------------------------------------

// Shapes: -1 frees every cursor, 0 default, 1 to 6 the library's cursors
// (hand2, hand1, sizing, plus, xterm, watch). With defer set the cursor is only
// made ready. Changing the shown cursor runs one pump_events pass.
bool set_mouse_cursor(INT_S8 shape, bool defer);
// set_mouse_cursor when the shape is 255 or a window is open; else false.
bool select_mouse_cursor(INT_U8 shape, INT_U8 defer);
// Shows or hides the pointer over the window; sets the activity flag.
bool set_pointer_visible(bool visible);
