#include "core/debug_stream.h"

#include "core/config_file.h"
#include "core/folder.h"
#include "core/seams.h"
#include "core/text_file.h"
#include "core/utilities.h"
#include "platform/linux/desktop.h"
#include "platform/linux/file_system.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

constexpr int STATIC_STREAM_COUNT = 9;
constexpr int TEXT_SIZE = 2048;

// The static streams in their fixed numbering.
const char* const static_stream_names[STATIC_STREAM_COUNT] = {
    "Installer Debug",
    "MARN Platform",
    "MARN Modules",
    "Default Path Trace",
    "Image Class Debug",
    "HTTP Request Trace",
    "Translation Debug",
    "WAV file loading debug",
    "Sound Manager Debug",
};

// Everything below is constant-initialised, so it is ready before any dynamic
// initialiser of any file runs.
DEBUG_STREAM** registry = nullptr;
INT_S16 registry_count = 0;
INT_S16 registry_capacity = 0;
bool registry_building = false;
bool registry_built = false;

// The static streams live in raw storage and are never destroyed: at exit they
// only shut down, so writers whose destructors run later still find them.
alignas(DEBUG_STREAM) unsigned char static_storage[STATIC_STREAM_COUNT][sizeof(DEBUG_STREAM)];
DEBUG_STREAM* static_streams[STATIC_STREAM_COUNT] = {};

struct SETTING_KEY
{
    const char* key;
    INT_U16 bit;
    bool read_back;
};

// The flag keys, in writing order. "trigger_breakpoint" is written but never
// read back.
const SETTING_KEY flag_keys[] = {
    {"write_to_console", DEBUG_WRITE_TO_CONSOLE, true},
    {"write_to_popup_dialog", DEBUG_WRITE_TO_POPUP_DIALOG, true},
    {"write_to_file", DEBUG_WRITE_TO_FILE, true},
    {"truncate_file_on_first_write", DEBUG_TRUNCATE_FILE_ON_FIRST_WRITE, true},
    {"keep_file_open", DEBUG_KEEP_FILE_OPEN, true},
    {"write_file_header", DEBUG_WRITE_FILE_HEADER, true},
    {"write_stream_name", DEBUG_WRITE_STREAM_NAME, true},
    {"write_code_location", DEBUG_WRITE_CODE_LOCATION, true},
    {"trigger_breakpoint", DEBUG_TRIGGER_BREAKPOINT, false},
    {"file_rolling_backup", DEBUG_FILE_ROLLING_BACKUP, true},
};

void shut_down_static_streams()
{
    for (int i = STATIC_STREAM_COUNT - 1; i >= 0; i--)
        if (static_streams[i])
            static_streams[i]->shut_down();
}

// Builds the static streams once, in their fixed order, before any other
// stream can take a number. They are all registered before any settings file
// is read, so a stream used while settings are being read (the folder trace,
// the configuration file's error reports) already exists.
void build_registry()
{
    if (registry_built || registry_building)
        return;
    registry_building = true;
    for (int i = 0; i < STATIC_STREAM_COUNT; i++)
        static_streams[i] = new (static_storage[i]) DEBUG_STREAM(static_stream_names[i], 0, false);
    registry_built = true;
    for (int i = 0; i < STATIC_STREAM_COUNT; i++)
        static_streams[i]->read_settings();
    atexit(shut_down_static_streams);
    registry_building = false;
}

DEBUG_STREAM* static_stream(int number)
{
    build_registry();
    return static_streams[number];
}

void registry_add(DEBUG_STREAM* stream)
{
    if (registry_count == registry_capacity) {
        if (registry_capacity > 32767 - 16)
            return;
        INT_S16 capacity = static_cast<INT_S16>(registry_capacity + 16);
        void* grown = realloc(registry, sizeof(DEBUG_STREAM*) * static_cast<size_t>(capacity));
        if (!grown)
            return;   // the stream still works, unregistered
        registry = static_cast<DEBUG_STREAM**>(grown);
        registry_capacity = capacity;
    }
    registry[registry_count++] = stream;
}

void registry_remove(DEBUG_STREAM* stream)
{
    for (INT_S16 i = 0; i < registry_count; i++) {
        if (registry[i] != stream)
            continue;
        memmove(&registry[i], &registry[i + 1], sizeof(DEBUG_STREAM*) * static_cast<size_t>(registry_count - i - 1));
        registry_count--;
        if (registry_count == 0) {
            free(registry);
            registry = nullptr;
            registry_capacity = 0;
        }
        return;
    }
}

// out = first + second, cut to fit size.
void join_cut(char* out, size_t size, const char* first, const char* second)
{
    size_t a = strnlen(first, size - 1);
    memcpy(out, first, a);
    size_t b = strnlen(second, size - 1 - a);
    memcpy(out + a, second, b);
    out[a + b] = 0;
}

time_t now()
{
    return marn_seams.wall_clock ? marn_seams.wall_clock() : time(nullptr);
}

// Appends to a 2048-byte text, cutting at 2047 characters.
void append_text(char* out, const char* text)
{
    size_t used = strlen(out);
    if (used >= TEXT_SIZE - 1)
        return;
    snprintf(out + used, TEXT_SIZE - used, "%s", text);
}

// Settings collected from the configuration file in one pass, so missing keys
// raise no "not found" errors of their own.
struct SETTINGS_READ
{
    bool has_file_name = false;
    char file_name[256] = {};
    bool has_disabled = false;
    INT_S32 disabled = 0;
    INT_U16 flags = 0;
    bool has_rolling_limit = false;
    INT_S32 rolling_limit = 0;
};

INT_S32 decimal_value(const char* value)
{
    int number = 0;
    if (sscanf(value, "%d", &number) != 1)
        return 0;
    return number;
}

void collect_setting(const char* key, const char* value, PTR_INT_CAST user)
{
    SETTINGS_READ* read = reinterpret_cast<SETTINGS_READ*>(user);
    if (strcmp(key, "filename") == 0) {
        read->has_file_name = true;
        snprintf(read->file_name, sizeof(read->file_name), "%s", value);
    } else if (strcmp(key, "disabled") == 0) {
        read->has_disabled = true;
        read->disabled = decimal_value(value);
    } else if (strcmp(key, "file_rolling_limit") == 0) {
        int number = 0;
        if (sscanf(value, "%d", &number) == 1) {
            read->has_rolling_limit = true;
            read->rolling_limit = number;
        }
    } else {
        for (const SETTING_KEY& flag : flag_keys)
            if (flag.read_back && strcmp(key, flag.key) == 0 && decimal_value(value) != 0)
                read->flags |= flag.bit;
    }
}

void write_to_log(DEBUG_STREAM* stream, const char* prefix, const char* text, bool new_line)
{
    FOLDER folder;
    if (!folder.set_path(DEBUG_STREAM_FOLDER, 1, nullptr, 1, 0, 0))
        return;

    if ((stream->flags & DEBUG_FILE_ROLLING_BACKUP) && stream->writes_since_roll >= stream->rolling_limit) {
        stream->close_file();
        char backup[300];
        snprintf(backup, sizeof(backup), "%s.bak", stream->file_name);
        // Either may fail when there is no backup or no log yet.
        (void)delete_file(&folder, backup);
        (void)move_file(&folder, stream->file_name, &folder, backup);
        stream->writes_since_roll = 0;
    }

    if (!stream->file) {
        bool truncate = stream->first_write && (stream->flags & DEBUG_TRUNCATE_FILE_ON_FIRST_WRITE);
        stream->file = open_text_file(&folder, stream->file_name, truncate ? TEXT_FILE_WRITE : TEXT_FILE_APPEND, false);
        if (!stream->file)
            return;
    }

    if (stream->first_write && (stream->flags & DEBUG_WRITE_FILE_HEADER)) {
        stream->file->write_string("======================================\n");
        stream->file->write_string("> Debug stream: ");
        stream->file->write_string(stream->name);
        stream->file->write_string("\n> Written: ");
        stream->file->write_string(http_date_text(now()));
        stream->file->write_string("\n\n");
    }
    stream->file->write_string(prefix);
    stream->file->write_string(text);
    if (new_line)
        stream->file->write_string("\n");

    if (stream->writes_since_roll < 32767)
        stream->writes_since_roll++;
    if (!(stream->flags & DEBUG_KEEP_FILE_OPEN))
        stream->close_file();
    stream->first_write = 0;
}

void send(DEBUG_STREAM* stream, const char* text, const char* source_file, INT_S32 line, bool new_line, bool with_location)
{
    INT_U16 flags = stream->flags;
    if (flags == 0)
        return;

    char prefix[TEXT_SIZE];
    prefix[0] = 0;
    if (flags & DEBUG_WRITE_STREAM_NAME)
        snprintf(prefix, sizeof(prefix), "<%s>: ", stream->name);
    size_t hidden = strlen(prefix);
    if (flags & DEBUG_WRITE_TIME) {
        append_text(prefix, http_date_text(now()));
        append_text(prefix, " ");
    }
    if (with_location && (flags & DEBUG_WRITE_CODE_LOCATION) && source_file) {
        char location[TEXT_SIZE];
        snprintf(location, sizeof(location), "(%s,%d) ", source_file, static_cast<int>(line));
        append_text(prefix, location);
    }

    if (flags & DEBUG_WRITE_TO_CONSOLE) {
        console_print(prefix);
        console_print(text);
        if (new_line)
            console_print("\n");
    }
    if (flags & DEBUG_WRITE_TO_FILE)
        write_to_log(stream, prefix, text, new_line);
    if (flags & DEBUG_WRITE_TO_POPUP_DIALOG) {
        append_text(prefix, text);
        message_box(stream->name, prefix + hidden);
    }
}

} // namespace

DEBUG_STREAM::DEBUG_STREAM(const char* stream_name, INT_U16 stream_flags, bool read_settings_flag)
    : flags(stream_flags), first_write(1), file(nullptr), writes_since_roll(0),
      rolling_limit(DEBUG_DEFAULT_ROLLING_LIMIT)
{
    // The static streams take numbers 0-8 before any other stream.
    build_registry();
    registry_add(this);
    if (stream_name && *stream_name)
        snprintf(name, sizeof(name), "%s", stream_name);
    else
        snprintf(name, sizeof(name), "Debug Stream %p", static_cast<void*>(this));
    join_cut(file_name, sizeof(file_name), name, ".txt");
    if (read_settings_flag)
        read_settings();
    first_write = 1;
    file = nullptr;
    writes_since_roll = 0;
}

DEBUG_STREAM::~DEBUG_STREAM() { shut_down(); }

void DEBUG_STREAM::shut_down()
{
    if (flags & DEBUG_WRITE_SETTINGS_ON_EXIT)
        write_settings();
    registry_remove(this);
    close_file();
}

void DEBUG_STREAM::close_file()
{
    if (file)
        close_text_file(&file);
}

void DEBUG_STREAM::read_settings()
{
    flags = 0;
    join_cut(file_name, sizeof(file_name), name, ".txt");

    FOLDER folder;
    if (!folder.set_path(DEBUG_STREAM_FOLDER))
        return;
    char settings_name[300];
    snprintf(settings_name, sizeof(settings_name), "%s_release.cfg", name);
    CONFIG_FILE config(settings_name, 1);
    if (!config.exists(&folder))
        return;

    SETTINGS_READ read;
    config.enumerate(&folder, collect_setting, reinterpret_cast<PTR_INT_CAST>(&read));
    // The log stays inside the debug folder: a name with a path in it is ignored.
    if (read.has_file_name && !strchr(read.file_name, '/') && strcmp(read.file_name, "..") != 0)
        snprintf(file_name, sizeof(file_name), "%s", read.file_name);
    if (read.has_disabled && read.disabled != 0)
        return;
    flags = read.flags;
    if (read.has_rolling_limit)
        rolling_limit = static_cast<INT_S16>(read.rolling_limit);
    else
        rolling_limit = DEBUG_DEFAULT_ROLLING_LIMIT;
}

void DEBUG_STREAM::write_settings()
{
    FOLDER folder;
    if (!folder.set_path(DEBUG_STREAM_FOLDER, 1, nullptr, 1, 0, 0))
        return;
    char settings_name[300];
    snprintf(settings_name, sizeof(settings_name), "%s_release.cfg", name);
    CONFIG_FILE config(settings_name, 1);
    config.set_string(&folder, "filename", file_name);
    config.set_int(&folder, "disabled", flags == 0 ? 1 : 0, 0);
    for (const SETTING_KEY& flag : flag_keys)
        config.set_int(&folder, flag.key, (flags & flag.bit) ? 1 : 0, 0);
    config.set_int(&folder, "file_rolling_limit", static_cast<INT_U32>(static_cast<INT_S32>(rolling_limit)), 0);
}

void debug_printf(DEBUG_STREAM* stream, const char* format, ...)
{
    // A stream that is off costs nothing, not even the formatting.
    if (!stream || !format || stream->flags == 0)
        return;
    char text[TEXT_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    send(stream, text, nullptr, 0, false, false);
}

void debug_printf_at(DEBUG_STREAM* stream, const char* source_file, INT_S32 line, const char* text, INT_U8 new_line)
{
    if (!stream || !text)
        return;
    send(stream, text, source_file, line, new_line != 0, true);
}

DEBUG_STREAM* find_debug_stream(const char* stream_name)
{
    build_registry();
    if (!stream_name)
        return nullptr;
    for (INT_S16 i = 0; i < registry_count; i++)
        if (strcmp(registry[i]->name, stream_name) == 0)
            return registry[i];
    return nullptr;
}

INT_S16 debug_stream_count()
{
    build_registry();
    return registry_count;
}

DEBUG_STREAM* debug_stream_at(INT_S16 number)
{
    build_registry();
    if (number < 0 || number >= registry_count)
        return nullptr;
    return registry[number];
}

DEBUG_STREAM* installer_debug_stream() { return static_stream(0); }
DEBUG_STREAM* marn_platform_stream() { return static_stream(1); }
DEBUG_STREAM* marn_modules_stream() { return static_stream(2); }
DEBUG_STREAM* default_path_trace_stream() { return static_stream(3); }
DEBUG_STREAM* image_debug_stream() { return static_stream(4); }
DEBUG_STREAM* http_trace_stream() { return static_stream(5); }
DEBUG_STREAM* translation_debug_stream() { return static_stream(6); }
DEBUG_STREAM* wav_debug_stream() { return static_stream(7); }
DEBUG_STREAM* sound_debug_stream() { return static_stream(8); }
