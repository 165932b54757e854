/*
 * Builds and shows error and warning reports, keeps the last error code with its argument, and
 * writes debug lines to the console or to a file. A report looks its code up in a table ended by
 * ERROR_TABLE_END and is formatted into one static buffer, so each returned text lasts only until
 * the next report. The last-error state is a code plus a copied argument, turned into text when
 * asked through a switch of formats and a second static buffer. set_last_error_and_log joins the
 * two sides: it stores the error and, when the platform debug stream is on, logs its text.
 */
#include "core/error.h"
#include "core/debug_stream.h"
#include "platform/linux/desktop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Appended to reports whose row has more_information set, and by error_box when asked.
const char MORE_INFORMATION_QUESTION[] = "\n\nDo you require more information?";

// Room for a 1023-character message plus the question.
char report_text[1024 + sizeof MORE_INFORMATION_QUESTION];

// The last error's code and a copy of its argument, cut to 1023 characters; both start empty and
// change only through set_last_error.
INT_U16 stored_code = 0;
char stored_argument[1024] = "";
// Holds the text format_last_error builds; each call overwrites it, so a returned pointer is good
// only until the next call.
char message_buffer[1024];

// Set while report_error runs, so that a fatal error raised by the message box
// or the shutdown itself cannot loop. Restored if a test's fatal_exit seam unwinds.
bool reporting_error = false;

// Remembers whether a report was already running and puts that value back on scope exit, so nested
// use sees outer as true and an unwinding test still restores the flag.
struct REPORT_GUARD
{
    REPORT_GUARD() : outer(reporting_error) { reporting_error = true; }
    ~REPORT_GUARD() { reporting_error = outer; }
    bool outer;
    REPORT_GUARD(const REPORT_GUARD&) = delete;
    REPORT_GUARD& operator=(const REPORT_GUARD&) = delete;
};

// The first-write state of the default "debug.txt".
bool default_debug_file_first_write = true;

// Appends text to buffer (holding used characters) without passing limit - 1
// characters; returns the new length.
size_t append_limited(char* buffer, size_t used, size_t limit, const char* text)
{
    // Room stays zero once used reaches limit - 1. Example: limit 1024 and used 1020 give room 3,
    // so "abcdef" adds "abc" and the new length is 1023.
    size_t room = used + 1 < limit ? limit - 1 - used : 0;
    size_t length = strnlen(text, room);
    memcpy(buffer + used, text, length);
    buffer[used + length] = '\0';
    return used + length;
}

const char* report_text_for(const ERROR_TABLE_ROW* table, const char* format, const char* undefined,
                            INT_U32 code, const char* argument)
{
    const ERROR_TABLE_ROW* row = find_error_row(table, code);
    if (row == nullptr) {
        snprintf(report_text, sizeof report_text, "%s", undefined);
        return report_text;
    }
    // The header is capped at 1024 bytes so that neither it nor the argument, capped there too,
    // can take the room kept for the question. snprintf answers the length it wanted, so 1500 is
    // clamped to the 1023 really written and a negative answer to 0.
    int written = snprintf(report_text, 1024, format, static_cast<unsigned>(code), row->message);
    size_t used = written < 0 ? 0 : (written > 1023 ? 1023 : static_cast<size_t>(written));
    // Each row chooses whether the argument is shown; a null argument adds nothing.
    if (argument != nullptr && row->append_argument)
        used = append_limited(report_text, used, 1024, argument);
    // Limited only by the whole buffer, which has sizeof MORE_INFORMATION_QUESTION bytes past
    // 1024, so the question always fits in full.
    if (row->more_information != nullptr)
        append_limited(report_text, used, sizeof report_text, MORE_INFORMATION_QUESTION);
    return report_text;
}

// Maps a last-error code to its text, which holds at most one %s for the argument; any code not
// listed gets a fixed text without one.
const char* last_error_format(INT_U16 code)
{
    switch (code) {
    case 0x0000: return "No Error";
    case 0x000C: return "Error: Unknown path variable %s.";
    case 0x0100: return "Warning: The requested entry was not found in the config file (%s).";
    case 0x0101: return "Warning: Found end of config file before it was expected, this may indicate a corrupt file.";
    case 0x1000: return "Error: Colour darkening percentage was over 100% or less than -100% which makes no sense.";
    case 0x1001: return "Error: A blank or invalid ID arg was requested from the config file.";
    case 0x1002: return "Error: Error trying to open the config file %s.";
    case 0x1003: return "Error: Trying to read entire config file without supplying a callback function.";
    case 0x1004: return "Error: Unable to allocate dynamic memory for config file reader. Make sure that you have enough free memory by closing other running applications.";
    case 0x1005: return "Error: Unable to open the package file %s in append mode.";
    case 0x1006: return "Error: Unable to open the package file %s in write mode";
    case 0x1007: return "Error: Unable to read from file %s.";
    case 0x1008: return "Error: Unable to write to file %s.";
    case 0x1009: return "Error: %s does not appear to be a package file.";
    case 0x100A: return "Error: %s has unsupported package version.";
    case 0x100B: return "Error: Unable to allocate dynamic memory for package system. Make sure that you have enough free memory by closing other running applications.";
    case 0x100C: return "Error: Can not open file %s as it was not found.";
    case 0x100D: return "Error: Package file did not open correctly.";
    case 0x100E: return "Error: Unable to open file %s for packing.";
    case 0x100F: return "Error: Unable to create file %s.";
    case 0x1010: return "Error: File %s not found in package.";
    default: return "Unknown Error Code";
    }
}

// The argument goes in by copying, never as a format: file names may hold '%'.
const char* format_last_error(INT_U16 code, const char* argument)
{
    const char* text = last_error_format(code);
    // Only the first %s is replaced and the text after it is copied as is. Example: code 0x1007
    // with "a%d.txt" gives "Error: Unable to read from file a%d.txt."
    const char* mark = strstr(text, "%s");
    if (mark == nullptr)
        return text;
    size_t used = static_cast<size_t>(mark - text);
    memcpy(message_buffer, text, used);
    message_buffer[used] = '\0';
    used = append_limited(message_buffer, used, sizeof message_buffer, argument ? argument : "");
    append_limited(message_buffer, used, sizeof message_buffer, mark + 2);
    return message_buffer;
}

} // namespace

// Linear search; the first row with the code wins, and nullptr means the code has no row before
// the ERROR_TABLE_END row.
const ERROR_TABLE_ROW* find_error_row(const ERROR_TABLE_ROW* table, INT_U32 code)
{
    for (const ERROR_TABLE_ROW* row = table; row->code != ERROR_TABLE_END; ++row)
        if (row->code == code)
            return row;
    return nullptr;
}

const char* error_report_text(INT_U32 code, const char* argument)
{
    return report_text_for(error_table, "ERROR: %04X:\n%s ", "ERROR: Undefined error encountered", code, argument);
}

const char* warning_report_text(INT_U32 code, const char* argument)
{
    return report_text_for(warning_table, "WARNING: %04X:\n%s ", "WARNING: Undefined warning encountered", code,
                           argument);
}

void report_error(INT_U32 code, const char* argument)
{
    REPORT_GUARD guard;
    // A report started inside another one skips the message box but still goes on to fatal_exit.
    if (!guard.outer)
        message_box("Error", error_report_text(code, argument));
    fatal_exit("Application was unable to continue");
}

void report_warning(INT_U32 code, const char* argument)
{
    message_box("Warning", warning_report_text(code, argument));
}

void error_box(const char* title, const char* text, bool more_information)
{
    if (!more_information || text == nullptr) {
        message_box(title, text);
        return;
    }
    size_t length = strlen(text);
    // length + sizeof MORE_INFORMATION_QUESTION covers the text, the question and the question's
    // terminator, which the second memcpy copies too.
    char* joined = new (std::nothrow) char[length + sizeof MORE_INFORMATION_QUESTION];
    if (joined == nullptr) {
        // Without memory for the question the message still gets through.
        message_box(title, text);
        return;
    }
    memcpy(joined, text, length);
    memcpy(joined + length, MORE_INFORMATION_QUESTION, sizeof MORE_INFORMATION_QUESTION);
    message_box(title, joined);
    delete[] joined;
}

void set_last_error(INT_U16 code, const char* argument)
{
    stored_code = code;
    // A null argument is stored as empty; a longer one is cut to 1023 characters.
    append_limited(stored_argument, 0, sizeof stored_argument, argument ? argument : "");
}

INT_U16 last_error_code() { return stored_code; }

const char* last_error_argument() { return stored_argument; }

// The result lives in the shared message buffer and is overwritten by the next formatting call.
const char* last_error_text() { return format_last_error(stored_code, stored_argument); }

const char* error_code_text(INT_U16 code, const char* argument) { return format_last_error(code, argument); }

// Always answers false, so a failing function can return its result directly. The line goes out
// only when the platform stream exists and has flags set.
bool set_last_error_and_log(INT_U16 code, const char* argument, const char* source_path, INT_S32 line)
{
    // Writing the line (a debug file, its folder) must not replace the failing
    // call's errno: callers still tell the user why ("No space left").
    const int reason = errno;
    set_last_error(code, argument);
    DEBUG_STREAM* stream = marn_platform_stream();
    if (stream != nullptr && stream->flags != 0)
        debug_printf_at(stream, source_path, line, last_error_text(), 1);
    errno = reason;
    return false;
}

void debug_console_line(const char* source_file, INT_S32 line, const char* text)
{
    // The location prefix is printed only when a source file is given; a null text prints an empty
    // line.
    if (source_file != nullptr) {
        char location[1024];
        snprintf(location, sizeof location, "Debug - File: %s Line %d: = ", source_file, static_cast<int>(line));
        console_print(location);
    }
    console_print(text ? text : "");
    console_print("\n");
}

void debug_file_line(const char* source_file, INT_S32 line, const char* text, const char* path)
{
    // Only the default file is truncated, and only on its first write in the run; an explicit path
    // is always appended to. The "e" in the mode opens it close-on-exec.
    bool emptying = path == nullptr && default_debug_file_first_write;
    const char* name = path ? path : "debug.txt";
    FILE* file = fopen(name, emptying ? "we" : "ae");
    if (file == nullptr) {
        report_warning(emptying ? 0x0001 : 0x0002, name);
        return;
    }
    // Cleared only after a successful open, so a failed first attempt still truncates the next
    // time.
    if (emptying)
        default_debug_file_first_write = false;
    if (source_file != nullptr)
        fprintf(file, "Debug - File: %s Line %d: = %s\n", source_file, static_cast<int>(line), text ? text : "");
    else
        fprintf(file, "%s\n", text ? text : "");
    fclose(file);
}
