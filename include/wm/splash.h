#pragma once
// The splash screen: a picture (or a composition of pictures) shown for a
// number of seconds as a page of the current area, with an optional one-line
// label, then an end callback whose result becomes the frame's action code.
// The page has no widgets: splash_draw paints into the page manager's
// background image of screen 0 and splash_tick counts the wall-clock seconds.
// One splash at a time. Splash image files are outside input: one that cannot
// be read ends the splash before it starts.
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "wm/page_manager.h"
#include "wm/screen_object.h"

typedef ACTION_CODE (*SPLASH_END_CALLBACK)();
typedef void (*SPLASH_FRAME_CALLBACK)();

constexpr INT_U32 SPLASH_LABEL_SIZE = 25;   // 24 characters and the terminator

// One element of show_splash_layout's composition.
struct SPLASH_ITEM
{
    IMAGE image;        // width 0: the item is skipped
    INT_U8 flags;       // 0x1 left, 0x2 right, 0x4 top, 0x8 bottom; none: centred that way
    INT_S16 margin;     // from the edges named by the flags
    INT_U32 background; // filled under the image when its alpha is not 0
};

enum : INT_U8
{
    SPLASH_LEFT = 0x1,
    SPLASH_RIGHT = 0x2,
    SPLASH_TOP = 0x4,
    SPLASH_BOTTOM = 0x8,
};

extern IMAGE& splash_image;
extern SPLASH_END_CALLBACK splash_end_callback;
extern INT_U32 splash_seconds;
extern INT_U32 splash_exit_duration;         // not 0: transition_duration for the following page
extern SPLASH_FRAME_CALLBACK splash_frame_callback;
extern char splash_label[SPLASH_LABEL_SIZE];
extern INT_S16 splash_label_x;
extern INT_S16 splash_label_y;
extern INT_U32 splash_label_colour;
extern INT_S8 splash_label_font;
extern INT_S16 splash_label_char_width;
extern INT_S16 splash_label_char_height;
extern INT_U32 splash_end_time;              // wall-clock second after which it ends; 0 not armed
extern INT_U8 splash_started;                // the first waiting frame has passed

// Shows the file (from the image cache when it holds it, else loaded) for
// seconds, scaled to screen 0 with fit. When it cannot be had the end
// callback runs at once and no page is requested. entry_duration not 0 fades
// the splash in over that many ms; exit_duration not 0 is the duration of the
// transition that the end callback's code starts.
void show_splash(WM_PAGE_MANAGER* manager, const char* folder_path, const char* file_name,
                 SPLASH_END_CALLBACK end_callback, INT_U32 seconds, INT_U32 entry_duration, INT_U32 exit_duration,
                 INT_U8 fit);
// Composes the items over the current background of screen 0 and shows the
// result as show_splash does. The colour is not used.
void show_splash_layout(WM_PAGE_MANAGER* manager, SPLASH_ITEM* items, INT_S32 count, const ARGB_COLOUR* colour,
                        SPLASH_END_CALLBACK end_callback, INT_U32 seconds, INT_U32 entry_duration,
                        INT_U32 exit_duration);
void set_splash_callback(SPLASH_FRAME_CALLBACK callback);
// The first 24 characters of text (null: none). x or y of -1 centres the
// label on screen 0 in that direction.
void set_splash_label(INT_S16 x, INT_S16 y, const char* text, const ARGB_COLOUR* colour, INT_S8 font,
                      INT_S16 char_width, INT_S16 char_height);
// The splash page's build and per-frame functions.
void splash_draw(WM_PAGE_MANAGER* manager);
ACTION_CODE splash_tick();
