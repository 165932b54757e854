// The process entry point: start-up, the frame loop and the ordered shutdown,
// signal handling, the X error handler and the executable's folder.
#include <X11/Xlib.h>

#include "platform/linux/entry.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/data_file.h"
#include "core/debug_stream.h"
#include "core/folder.h"
#include "core/library_options.h"
#include "core/utilities.h"
#include "graphics/font.h"
#include "platform/linux/app_hooks.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/desktop.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/file_system.h"
#include "platform/linux/joystick.h"
#include "platform/linux/platform_folders.h"
#include "platform/linux/window.h"

APPLICATION_SETTINGS_RECORD APPLICATION_SETTINGS = {
    "MARN Application", 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr,
    static_cast<INT_S8>(sizeof(void*) * 8)};

const char*& application_text = APPLICATION_SETTINGS.app_version_text;

volatile INT_U8 quit_flag = 0;
char** main_argv = nullptr;
char** main_envp = nullptr;
void (*library_exit_hook)() = nullptr;
INT_U8 gl_context_mismatch = 0;

namespace {

CLOSE_REQUEST_HOOK close_request_hook = nullptr;
XErrorHandler previous_x_error_handler = nullptr;

// Signals recorded by signal_handler and not yet acted on, one bit per number.
// A lock-free atomic is safe to touch from a signal handler.
std::atomic<INT_U64> pending_signals{0};
static_assert(std::atomic<INT_U64>::is_always_lock_free, "signal mask must be lock-free");

// SIGHUP, SIGINT, SIGQUIT, SIGABRT and SIGPIPE: shutdown is enforced.
constexpr INT_U32 enforcing_signal_mask = 0x204E;

const int handled_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGPIPE, SIGTERM, SIGWINCH};

void install_signal_handlers()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = signal_handler;
    sigemptyset(&action.sa_mask);
    for (int signal_number : handled_signals)
        sigaddset(&action.sa_mask, signal_number);
    action.sa_flags = SA_RESTART;
    for (int signal_number : handled_signals)
        sigaction(signal_number, &action, nullptr);
}

void act_on_signal(int signal_number)
{
    DEBUG_STREAM* stream = marn_platform_stream();
    debug_printf(stream, "Signal %d received...\n", signal_number);
    if (signal_number > 28)
        return;
    if ((enforcing_signal_mask >> signal_number) & 1) {
        debug_printf(stream, "\tShutdown request enforced.\n");
        quit_flag = 1;
        if (close_request_hook)
            close_request_hook(-1);
    } else if (signal_number == SIGTERM) {
        debug_printf(stream, "\tShutdown request passed to user.\n");
        ask_close_request();
    } else if (signal_number == SIGWINCH) {
        debug_printf(stream, "\tWindow resizing not supported.\n");
    }
}

} // namespace

void set_close_request_hook(CLOSE_REQUEST_HOOK hook) { close_request_hook = hook; }

CLOSE_REQUEST_HOOK get_close_request_hook() { return close_request_hook; }

bool accept_close_request(INT_S32) { return true; }

void ask_close_request() { quit_flag = close_request_hook ? (close_request_hook(0) ? 1 : 0) : 0; }

void signal_handler(int signal_number)
{
    if (signal_number > 0 && signal_number < 64)
        pending_signals.fetch_or(INT_U64(1) << signal_number);
}

void process_pending_signals()
{
    INT_U64 pending = pending_signals.exchange(0);
    if (pending == 0)
        return;
    // Requests passed to the user first, enforced ones last: a SIGTERM recorded
    // together with SIGINT must not clear the quit flag SIGINT forces.
    for (int pass = 0; pass < 2; ++pass)
        for (int signal_number = 1; signal_number < 64; ++signal_number) {
            if (!((pending >> signal_number) & 1))
                continue;
            bool enforcing = signal_number <= 28 && ((enforcing_signal_mask >> signal_number) & 1);
            if (enforcing == (pass == 1))
                act_on_signal(signal_number);
        }
}

int x_error_handler(Display* display, XErrorEvent* event)
{
    // GLX's request code is the server's choice; 143 is only the usual one,
    // assumed while no connection has told us.
    const int glx_request = glx_major_opcode != 0 ? glx_major_opcode : 143;
    if (event->error_code == BadMatch && event->request_code == glx_request && event->minor_code == 5) {
        gl_context_mismatch = 1;
        console_print("OpenGL Context does not match!\n");
        return 0;
    }
    return previous_x_error_handler ? previous_x_error_handler(display, event) : 0;
}

void get_executable_folder(FOLDER* folder, char* name)
{
    char path[2048];
    // One byte is kept for the terminator, so an over-long link cannot overrun.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 1) {
        const char* home = get_home_folder();
        strncpy(folder->path, home ? home : "", sizeof folder->path - 1);
        folder->path[sizeof folder->path - 1] = '\0';
        strcpy(name, "MARN Application");
        return;
    }
    path[length] = '\0';
    char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        folder->path[0] = '\0';
        name[0] = '\0';
        return;
    }
    *slash = '\0';
    strcpy(folder->path, path);
    strcpy(name, slash + 1);
}

namespace {

// An application whose default font did not load draws no text at all, and
// nothing else would say why: one line on the error console.
void warn_without_default_font()
{
    constexpr INT_S8 default_font_slot = 10;   // every image's font
    if (!fonts_started() || font_loaded(default_font_slot))
        return;
    fprintf(stderr,
            "No default font: \"%s\" was not found in $FONTDATA (the folder \"fonts\" in $USERDATA or $SYSDATA, "
            "or \"data/fonts\" beside the program or above it), so no text is drawn.\n",
            builtin_font_file_name(default_font_slot));
}

} // namespace

int marn_main(int argc, char** argv, char** envp)
{
    previous_x_error_handler = XSetErrorHandler(x_error_handler);
    main_argv = argv;
    main_envp = envp;
    install_signal_handlers();
    font_system_start();

    INT_S32 count = argc;
    char** vector = argv;
    process_library_args(argc, argv, &count, &vector);
    app_init(static_cast<INT_S16>(count), vector);
    warn_without_default_font();

    // Recorded signals are acted on before every test of the quit flag.
    bool running = app_run();
    process_pending_signals();
    while (running && !quit_flag) {
        pump_events();
        running = app_run();
        process_pending_signals();
    }

    if (library_exit_hook)
        library_exit_hook();
    app_exit();
    close_window_if_open(-1);
    font_system_shutdown();
    if (current_cursor != -1) {
        current_cursor = -1;
        set_mouse_cursor(-1, false);
    }
    close_display_connection();
    if (APPLICATION_SETTINGS.exit_message)
        message_box("Z.E.D.O. Zavuvuruzor Ozaveravu", build_info_text(0));
    clipboard_free_text();
    close_joysticks();
    XSetErrorHandler(previous_x_error_handler);
    set_data_file_pool(0);
    process_library_args(0, nullptr, &count, &vector);
    remove_recorded_temp_folder();
    if (get_ms_time() == 0) {
        app_exit_hook_2();
        app_exit_hook_3();
    }
    return 0;
}
