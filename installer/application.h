#pragma once
// The installer's start-up, per-frame step and exit, behind the application
// hooks of the main source file (which only forwards to these, so tests can
// drive them in-process), and its command line.
#include "core/types.h"

// Set by any code that wants the About box opened at the next frame.
extern INT_U8 about_request;

// The path text of a -x or -s argument: the argument unchanged when it begins
// with "$" (a path variable), else "$HERE/" and the argument. False (output
// empty) when the text would not fit output_size bytes: it is never cut.
[[nodiscard]] bool build_option_path(const char* argument, char* output, INT_S32 output_size);

// The nine usage lines with the program's name, on the console.
void print_usage(const char* program_name);

// Fills APPLICATION_SETTINGS as the installer gives it.
void fill_application_settings();

class DATABASE;
// The installer's window of the database's WINDOW size, titled INSTALLER_TITLE.
// A progress window left open by the unpacking is kept when it already has
// that size (its skin's title stays), else replaced.
void open_installer_window(DATABASE& db, bool progress_window_open);

// app_init: options, unpacking, loading the package, the window and the
// install page. Command-line modes end the process through fatal_exit.
void installer_init(INT_S16 argument_count, char** argument_vector);
// app_run: one frame; false when the frame asked to quit.
bool installer_run();
// app_exit: clears the database, deletes the package and an unpacked
// "installer.pkg".
void installer_exit();
