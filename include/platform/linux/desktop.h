#pragma once
// Small desktop services: console output, message boxes, the millisecond
// clock, sleeping, the fatal exit, starting other programs and opening web
// addresses. Programs are always started directly with their arguments, never
// through a shell.
#include "core/types.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

class FOLDER;

// Writes the text to standard output and flushes all output streams.
void console_print(const char* text);

// Shows the message and waits until the user closes it (gmessage or xmessage,
// else the console). Nothing happens when either pointer is null. The message
// program gets the library texts as UTF-8, in the environment
// message_program_environment makes of this process's; xmessage draws them
// in its international mode through a font set, and Return, Enter and Escape
// press its OK button, as a click does. The message programs do not wrap:
// their text is broken into lines that fit the screen (message_box_lines with
// message_box_columns), and a text with more lines than xmessage's box shows
// (0.7 of the screen's height) gets its scroll bar. The console box, without
// a message program, prints the texts as UTF-8 as well.
void message_box(const char* title, const char* text);

// The environment ("NAME=value" entries) a message program starts in, so
// that its setlocale (LC_ALL, "") succeeds with a UTF-8 character type: a
// program left in the "C" locale shows UTF-8 as nothing. codeset (name) gives
// the character set of the installed locale of that name, empty when there
// is none (installed_locale_codeset). Of LC_ALL, each LC_* and LANG, the
// variable in force is kept where it names an installed locale (a UTF-8 one
// for the character type); else C.UTF-8 takes its place. An LC_ALL that is
// not UTF-8 gives way to LANG set to what it names (C.UTF-8 when missing)
// and a UTF-8 character type. Entries not changed keep their order; the ones
// set follow them.
std::vector<std::string> message_program_environment(const std::vector<std::string>& environment,
                                                     const std::function<std::string(const char*)>& codeset);
// The character set ("UTF-8", "ANSI_X3.4-1968", ...) of the locale of that
// name as setlocale would load it; empty when no such locale is installed or
// the name is empty. The process's own locale is not changed.
std::string installed_locale_codeset(const char* name);

// The UTF-8 text with every line longer than columns broken at its last blank
// that fits, else after its last '/' that fits, else between characters;
// blanks at a break are dropped, line feeds kept. A character takes one
// column, whatever its bytes; the wide characters of East Asian scripts and
// emoji take seven thirds of one (xmessage's font draws them 14 pixels wide
// against 6), a line holding at least one character.
std::string message_box_lines(const std::string& text, size_t columns);
// How many characters a message line may hold: from the width of the screen
// (the open display's, else the one DISPLAY names), 20 to 80; 80 without one.
size_t message_box_columns();

// Milliseconds of the process-times clock; wraps, so compare differences.
INT_U32 get_ms_time();

void sleep_seconds(INT_U32 seconds);
void sleep_ms(INT_U32 milliseconds);

// Closes the window, the display and the joysticks, prints the message (when
// given) and ends the process with exit status -1.
[[noreturn]] void fatal_exit(const char* message);

// Replaces the process by folder/name (execute permission is added first),
// with the argv and envp that marn_main kept. Returns only on failure.
void exec_program(FOLDER* folder, const char* name);

// The shell command that opens the target with the desktop's opener, as menu
// entries store it; empty for a missing target or one that begins with '-'
// (open_url refuses it too). The text lives in a buffer valid until the next
// call.
const char* build_open_url_command(const char* target, bool background);

// Starts the desktop's opener for the target in the background. False when no
// target is given, it begins with '-' (it would become an option of the
// opener) or no opener could be started.
bool open_url(const char* target);

// Opens folder/name (or name alone without a folder) with the desktop opener,
// not consulting BROWSER. Same refusals as open_url.
bool open_url_with_desktop_opener(FOLDER* folder, const char* name);

// Test seam: replaces fork() where a background start detaches the program
// from its intermediate child (null: fork). Lets tests make that fork fail.
extern pid_t (*background_start_fork)();
