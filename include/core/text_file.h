#pragma once
// Line-oriented text files and the wide-character runs that carry characters
// above U+00FF through the library's 8-bit texts.
//
// A wide-character run is the byte 0x01, then ",XXXX" (four upper-case hex
// digits) per character, then 0x01: 'a', U+4E2D, U+6587 is "a\x01,4E2D,6587\x01".
// A character above U+FFFF is a surrogate pair of groups, which readers and
// writers never part. In a file with escape_control_bytes set, a lone U+DC00
// or U+DC01 (not the low half of a pair) is written as the NUL or 0x01 byte
// it stands for; every other file keeps it as the character it is.
// Readers accept missing commas before groups, either case of hex digits and
// a run left open at the end of the text. What follows the closing 0x01 is
// plain text: "\x01,0430\x01, b" is U+0430, a comma, a blank and 'b'.
#include "core/types.h"
#include "core/folder.h"
#include "core/marn_string.h"
#include <cstdio>

// The byte that opens and closes a run; never a character of its own.
constexpr char WIDE_CHAR_RUN = 0x01;

// TEXT_FILE::mode values.
enum : INT_U32
{
    TEXT_FILE_READ = 0,
    TEXT_FILE_WRITE = 1,    // create or truncate
    TEXT_FILE_APPEND = 2,
};

class TEXT_FILE
{
public:
    TEXT_FILE();
    // Releases the buffer; the stream is closed by close_text_file.
    ~TEXT_FILE();

    TEXT_FILE(const TEXT_FILE&) = delete;
    TEXT_FILE& operator=(const TEXT_FILE&) = delete;

    // One line into out (size bytes including the terminator). With
    // stop_at_line_end the line end is not stored; a line longer than the
    // buffer comes back in pieces. False at the end of the file with nothing
    // read, or without an open stream in read mode.
    [[nodiscard]] bool read_line(char* out, bool stop_at_line_end, INT_S16 size);
    // A line of up to print_size - 1 bytes through the file's own buffer.
    [[nodiscard]] bool read_line_buffered(MARN_STRING* out);
    // Reads blanks and tabs; the character after them stays to be read next
    // and is returned (a line end as '\n'), or -1 at the end of the file.
    // skipped (when given) receives how many were read.
    INT_S32 skip_blanks(INT_S32* skipped = nullptr);
    // One character (low 8 bits) with every line end folded to '\n'.
    [[nodiscard]] bool read_raw_char(INT_U8* out);
    // The first queued character, or the next character read; -1 at the end.
    INT_S32 take_pending_char();
    // One decoded character of an 8-bit/UTF-8 file; -1 at the end. Invalid
    // UTF-8 switches the file to 8-bit reading without losing a byte.
    INT_S32 read_char();

    bool write_char(INT_S32 character);
    bool write_byte(INT_U8 byte);
    // Writes text, turning wide-character runs back into characters.
    bool write_string(const char* text);
    // Formats at most print_size - 2 characters and writes them.
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    INT_S16 line_size;
    INT_S16 print_size;
    char* buffer;             // owned; print_size bytes, allocated on first use
    INT_U32 mode;
    FILE* file;               // owned while open; closed by close_text_file
    INT_S32 last_line_end;    // last CR (13) or LF (10) read
    INT_S32 pending[3];       // characters returned before reading again; 0 = empty
    INT_U8 utf16;
    INT_U8 swap;
    INT_U8 utf8;
    // Set: read_line gives a NUL or 0x01 byte as its escape U+DC00 or U+DC01
    // rather than ending the text there or opening a run with it, and
    // write_string writes a lone escape as its byte again. Files whose reader
    // does not escape keep the escapes as characters, so that a name holding
    // a 0x01 byte reads back as that name, not as a run opener.
    INT_U8 escape_control_bytes = 0;
    FOLDER folder;
    MARN_STRING file_name;
    // For open_text_file_replacing, the file written beside file_name; empty otherwise.
    MARN_STRING aside_name;

private:
    friend bool open_text_file_object(FOLDER*, const char*, INT_U32, bool, TEXT_FILE*);
    friend TEXT_FILE* open_text_file_replacing(FOLDER*, const char*, bool);

    INT_S32 next_char();      // the next character of a line, from any encoding
    INT_S32 read_utf16_unit(); // the next unit of a UTF-16 file in the machine's order; -1 at the end
    void queue_pending(INT_S32 character);
    bool ensure_buffer();
    bool writable() const;
    bool write_unit(INT_U16 unit);
    bool write_character(INT_S32 character);   // one character in the file's encoding

    // The queue's length, so that a queued NUL byte is not taken for an empty place.
    INT_S32 pending_count = 0;
    // A character read_line read but had no room for; returned first next time.
    INT_S32 held = 0;
    INT_U8 has_held = 0;
};

// Opens a text file; the result belongs to the caller (close_text_file).
// mode: TEXT_FILE_READ, TEXT_FILE_WRITE or TEXT_FILE_APPEND. utf16 asks for a
// UTF-16 file when writing, or when appending to an empty file.
[[nodiscard]] TEXT_FILE* open_text_file(FOLDER* folder, const char* name, INT_U32 mode, bool utf16);
[[nodiscard]] bool open_text_file_object(FOLDER* folder, const char* name, INT_U32 mode, bool utf16,
                                         TEXT_FILE* text_file);
// Write mode on a file the caller has created and opened for writing: the
// object takes the descriptor over (it is closed here when no object can be
// made). name is the name failures give. Null on failure.
[[nodiscard]] TEXT_FILE* open_text_file_on(int descriptor, const char* name);
// Write mode on a new file beside name (see core/file_aside.h), which
// close_text_file puts on the disk and renames over name once every write, the
// flush and the close succeeded; discard_text_file drops it. A link at name is
// replaced, never written through. Null when the file cannot be made.
[[nodiscard]] TEXT_FILE* open_text_file_replacing(FOLDER* folder, const char* name, bool utf16);
// Closes the stream, destroys the object and nulls *file; null is accepted
// (true). False, with the last error 0x1008, when a write, the flush or the
// close of a written file failed: stdio may hold a whole small document until
// the close, so a full disk often shows only here. A replacing file is also
// flushed to the disk and renamed over its target only on success; on failure
// the target is left as it was.
bool close_text_file(TEXT_FILE** file);
// Closes the stream and destroys the object without keeping what was written:
// a replacing file is removed and its target left as it was.
void discard_text_file(TEXT_FILE** file);
