#pragma once
// Numbered fatal errors and warnings shown to the user, and the process-wide
// last error that recoverable failures of the core leave for their callers.
#include "core/types.h"

// One row of the error table and of the warning table.
struct ERROR_TABLE_ROW
{
    INT_U32 code;                 // the number shown to the user
    INT_U8 append_argument;       // the caller's argument text is appended to the message
    const char* message;
    const char* more_information; // never displayed; its presence adds a question, may be null
};

// Code of the row that ends each table (its other fields are 0).
constexpr INT_U32 ERROR_TABLE_END = 0xFFFFFFFF;

// Both tables end with an ERROR_TABLE_END row.
extern const ERROR_TABLE_ROW error_table[];
extern const ERROR_TABLE_ROW warning_table[];

// Row for the code, or null when the table has none. Searches from the first row.
const ERROR_TABLE_ROW* find_error_row(const ERROR_TABLE_ROW* table, INT_U32 code);

// Shows the numbered fatal error in a message box titled "Error" and ends the
// process through fatal_exit. A call made while one is already being reported
// skips the box and ends at once.
[[noreturn]] void report_error(INT_U32 code, const char* argument = nullptr);

// Shows the numbered warning in a message box titled "Warning" and returns.
void report_warning(INT_U32 code, const char* argument = nullptr);

// The texts report_error and report_warning show, written into a process-wide
// buffer that stays valid until the next call of either function.
const char* error_report_text(INT_U32 code, const char* argument);
const char* warning_report_text(INT_U32 code, const char* argument);

// Shows the text under the title; with more_information set, the question
// "\n\nDo you require more information?" is appended first.
void error_box(const char* title, const char* text, bool more_information);

// Stores the code and up to 1023 characters of the argument (null: empty text).
void set_last_error(INT_U16 code, const char* argument);
// The stored code (0: no error) and argument.
INT_U16 last_error_code();
const char* last_error_argument();
// The message of the stored code with the stored argument in place of "%s".
// The text stays valid until the next call of last_error_text or error_code_text.
const char* last_error_text();
// The same message for a code and argument given by the caller.
const char* error_code_text(INT_U16 code, const char* argument);

// The library's one-line failure idiom: sets the last error, writes its text with
// the source path (such as "code/config_file") and line to the "MARN Platform"
// stream when that stream has any output switched on, and returns false.
// errno is left as the failing call set it.
bool set_last_error_and_log(INT_U16 code, const char* argument, const char* source_path, INT_S32 line);

// Prints "Debug - File: %s Line %d: = " (only with a source file), the text and "\n".
void debug_console_line(const char* source_file, INT_S32 line, const char* text);
// Appends a line to the file at path, or to "debug.txt" in the working folder when
// path is null (emptied by the first write of the run).
void debug_file_line(const char* source_file, INT_S32 line, const char* text, const char* path);
