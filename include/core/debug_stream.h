#pragma once
// Named diagnostic channels. Code writes to a stream unconditionally; the
// stream's flags (normally read from "$USERPREFS/debug/<name>_release.cfg")
// decide whether the text reaches the console, a log file or a message box.
//
// The library's static streams live in one registry built in a fixed order on
// first use, so their numbers never depend on static-initialisation or link
// order. Any file may use them from its own static initialisers through the
// accessors below.
#include "core/types.h"

class TEXT_FILE;

// Flag bits of DEBUG_STREAM::flags.
enum : INT_U16
{
    DEBUG_WRITE_TO_CONSOLE = 0x0001,
    DEBUG_WRITE_TO_POPUP_DIALOG = 0x0002,
    DEBUG_WRITE_TO_FILE = 0x0004,
    DEBUG_TRUNCATE_FILE_ON_FIRST_WRITE = 0x0008,
    DEBUG_KEEP_FILE_OPEN = 0x0010,
    DEBUG_WRITE_FILE_HEADER = 0x0020,
    DEBUG_WRITE_STREAM_NAME = 0x0040,
    DEBUG_WRITE_CODE_LOCATION = 0x0080,
    DEBUG_TRIGGER_BREAKPOINT = 0x0100,
    DEBUG_FILE_ROLLING_BACKUP = 0x0200,
    DEBUG_WRITE_SETTINGS_ON_EXIT = 0x0400,
    DEBUG_WRITE_TIME = 0x0800,
};

// Rolling limit used when the settings file gives none.
constexpr INT_S16 DEBUG_DEFAULT_ROLLING_LIMIT = 100;

// Folder of the settings files and logs.
#define DEBUG_STREAM_FOLDER "$USERPREFS/debug"

class DEBUG_STREAM
{
public:
    // Registers the stream at the end of the registry (after the library's
    // static streams, which are built first), then reads its settings file when
    // read_settings_flag is set; the file's flags replace the given ones.
    DEBUG_STREAM(const char* name, INT_U16 flags, bool read_settings_flag);
    // Writes the settings back when DEBUG_WRITE_SETTINGS_ON_EXIT is set, leaves
    // the registry and closes the log file.
    ~DEBUG_STREAM();

    DEBUG_STREAM(const DEBUG_STREAM&) = delete;
    DEBUG_STREAM& operator=(const DEBUG_STREAM&) = delete;

    void read_settings();
    void write_settings();

    // Closes the log file if it is open.
    void close_file();
    // The destructor's work; safe to call more than once. The library's static
    // streams run it at exit instead of being destroyed, so late writers still
    // find a valid object.
    void shut_down();

    char name[256];
    char file_name[256];
    INT_U16 flags;
    INT_U8 first_write;
    TEXT_FILE* file;                // owned; null while the log is closed
    INT_S16 writes_since_roll;
    INT_S16 rolling_limit;
};

// printf-style message to a stream. A null stream or format does nothing; no
// new line is added. Never pass outside text as the format: use "%s".
void debug_printf(DEBUG_STREAM* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A ready text with an optional code location ("(%s,%d) " with bit 0x0080 and
// a non-null source file); new_line adds "\n" on the console and in the log.
void debug_printf_at(DEBUG_STREAM* stream, const char* source_file, INT_S32 line,
                     const char* text, INT_U8 new_line);

// The registered stream with exactly this name (case-sensitive), or null.
DEBUG_STREAM* find_debug_stream(const char* name);

// The registry: a stream's number is its position. Numbers 0-8 are the static
// streams below, in this order.
INT_S16 debug_stream_count();
DEBUG_STREAM* debug_stream_at(INT_S16 number);   // null when out of range

// The static streams (built together, in this order, on the first call of any
// of these or of the registry functions).
DEBUG_STREAM* installer_debug_stream();     // 0 "Installer Debug"
DEBUG_STREAM* marn_platform_stream();       // 1 "MARN Platform"
DEBUG_STREAM* marn_modules_stream();        // 2 "MARN Modules"
DEBUG_STREAM* default_path_trace_stream();  // 3 "Default Path Trace"
DEBUG_STREAM* image_debug_stream();         // 4 "Image Class Debug"
DEBUG_STREAM* http_trace_stream();          // 5 "HTTP Request Trace"
DEBUG_STREAM* translation_debug_stream();   // 6 "Translation Debug"
DEBUG_STREAM* wav_debug_stream();           // 7 "WAV file loading debug"
DEBUG_STREAM* sound_debug_stream();         // 8 "Sound Manager Debug"
