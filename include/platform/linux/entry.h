#pragma once
// The library's process entry point: start-up, the frame loop with the
// application's hooks (app_hooks.h), signal handling and the ordered shutdown.
//
// Order of a run (marn_main):
//   start-up  X error handler, argv/envp kept, signal handler, font system,
//             process_library_args, app_init
//   loop      app_run once, then pump_events + app_run while app_run answers
//             true and the quit flag is clear
//   shutdown  library_exit_hook, app_exit, window, font system, cursors,
//             display, exit message, clipboard, joysticks, X error handler,
//             data-file pool, argument storage, temporary folder,
//             app_exit_hook_2/3 (only when the ms clock reads exactly 0)
#include "core/types.h"

class FOLDER;
typedef struct _XDisplay Display;

// Filled by the application before marn_main runs (from a static initialiser);
// the library only reads it. Only the version text, the exit message and the
// icon have an effect on Linux; the rest is listed by "--marn-info".
struct APPLICATION_SETTINGS_RECORD
{
    const char* app_version_text;       // name and version of the application
    INT_U8 exit_message;                // non-zero: build text in a message box at the end
    const char* const* linux_icon;      // XPM data (borrowed; a classic char* array fits); null or empty
                                        // first line: built-in icon
    INT_U32 psp_splash_time;
    const void* psp_splash_images;      // borrowed
    INT_U8 psp_flash_leds;
    INT_U8 gp2x_joystick;
    INT_S16 gp2x_mouse_rate;
    INT_U8 gp2x_display_type;
    INT_S16 windows_icon_id;
    INT_U8 nds_console;
    INT_U8 nds_memory_check;
    INT_U8 nds_rotated;
    INT_U8 macos_show_about;
    INT_U8 macos_show_preferences;
    INT_U8 touch_mode;                  // 0 mouse only, 1 four cursor keys + wheel, 2 two cursor keys + wheel
    INT_U32 touch_decision_delay;
    INT_U32 touch_drag_delay;
    INT_U32 touch_mouse_wheel_step;
    const void* touch_gesture_area_set; // borrowed; listed as set when not null
    INT_S8 application_bits;            // word size the application was built for
};
extern APPLICATION_SETTINGS_RECORD APPLICATION_SETTINGS;

// The application's name-and-version text that the version option shows: an
// alias of APPLICATION_SETTINGS.app_version_text, so setting either sets both.
extern const char*& application_text;

// Everything `main` does; returns 0 at its end. The process may end earlier
// with status -1 through fatal_exit, report_error or a library option.
int marn_main(int argc, char** argv, char** envp);

// Non-zero ends the main loop.
extern volatile INT_U8 quit_flag;

// The argv and envp that the operating system passed to marn_main (not
// copies); exec_program hands them to the program that replaces this one.
extern char** main_argv;
extern char** main_envp;

// Close-request hook: called with 0 it is asked whether the program may end
// now, and the quit flag becomes its answer; called with -1 it is told that the
// program is ending whatever it answers. Without a hook the window's close
// button and SIGTERM do nothing: an application that may be closed sets one
// (accept_close_request, or its own that asks the user).
typedef bool (*CLOSE_REQUEST_HOOK)(INT_S32 request);
void set_close_request_hook(CLOSE_REQUEST_HOOK hook);   // null removes it
CLOSE_REQUEST_HOOK get_close_request_hook();
// A ready-made hook that answers true to every request.
bool accept_close_request(INT_S32 request);
// A close request from the user (window close button, SIGTERM): the quit flag
// becomes the hook's answer to 0, or 0 when no hook is set.
void ask_close_request();

// Set by the page manager when it is constructed; marn_main calls it once
// after the loop, before app_exit, when it is not null.
extern void (*library_exit_hook)();

// Installed for SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGPIPE, SIGTERM and
// SIGWINCH. Being asynchronous it only records the signal; the main loop
// carries out the effects (messages, quit flag, close-request hook) through
// process_pending_signals before it next tests the quit flag.
void signal_handler(int signal);
// Carries out the recorded signals in the order of their numbers:
//   SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGPIPE: quit flag := 1, hook(-1)
//   SIGTERM: quit flag := hook(0), or 0 without a hook
//   SIGWINCH: message only
void process_pending_signals();

// Set by x_error_handler when a GLX make-current request failed with BadMatch.
extern INT_U8 gl_context_mismatch;

// Sets the folder to the running executable's folder and copies the
// executable's file name into name (at least 2048 bytes). When /proc/self/exe
// cannot be read: the home folder and "MARN Application".
void get_executable_folder(FOLDER* folder, char* name);

// Declared only where Xlib itself is included (XErrorEvent has no forward form).
#if defined(_X11_XLIB_H_)
// Takes BadMatch on the GLX make-current request (sets gl_context_mismatch);
// passes every other error to the handler installed before it.
int x_error_handler(Display* display, XErrorEvent* event);
#endif
