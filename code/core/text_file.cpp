/*
 * Reads and writes text files as UTF-8, plain bytes, or UTF-16 with a byte order mark, turning
 * file characters into library texts whose wide characters travel in runs, and back again. Every
 * read goes through next_char, which takes a held character first, then up to three queued ones,
 * then the file. read_line, skip_blanks and read_raw_char share last_line_end, so a CR LF pair
 * folds into one line end even across calls. Writing walks a library text with next_text_character
 * and encodes each character in the file's form, and any write drops the read-ahead. A file opened
 * replacing is written aside and takes its name only in close_text_file, while discard_text_file
 * throws it away.
 */
#include "core/text_file.h"
#include "core/error.h"
#include "core/file_aside.h"
#include "core/system_text.h"

#include "platform/linux/file_system.h"

#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <new>

namespace {

// Source name given to the error log when a close fails.
const char* const SOURCE_PATH = "code/core/text_file";

constexpr INT_S32 END_OF_FILE = -1;
constexpr INT_S32 CR = 13;
constexpr INT_S32 LF = 10;
// Written and compared as a native 16-bit unit: reading it back unchanged means the file uses the
// host's byte order, and the swapped value means the other order.
constexpr INT_U16 BYTE_ORDER_MARK = 0xFEFF;
constexpr INT_U16 SWAPPED_BYTE_ORDER_MARK = 0xFFFE;
// A byte that is no character of a text (NUL, the run byte) travels as
// U+DC00 + the byte.
constexpr INT_S32 ESCAPE_BASE = 0xDC00;
constexpr INT_S32 MAX_CHARACTER = 0x10FFFF;
// Characters decoded above U+10FFFF are stored as this character instead.
constexpr INT_S32 REPLACEMENT_CHARACTER = 0xFFFD;

bool is_high_surrogate(INT_S32 c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(INT_S32 c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool is_continuation(int byte) { return byte != EOF && (byte & 0xC0) == 0x80; }

// Reads two bytes as a native 16-bit unit; false when fewer than two remain.
bool read_unit(FILE* file, INT_U16* unit)
{
    // The bytes are copied in host order; read_utf16_unit swaps them when the file's mark called
    // for it.
    unsigned char bytes[2];
    if (fread(bytes, 1, 2, file) != 2)
        return false;
    memcpy(unit, bytes, 2);
    return true;
}

// Removes a file the object was writing aside, leaving its target as it was.
void remove_aside(TEXT_FILE* text_file)
{
    // Clearing the name afterwards makes a second call do nothing.
    if (text_file->aside_name.text && text_file->aside_name.text[0])
        (void)delete_file(&text_file->folder, text_file->aside_name.text);
    text_file->aside_name.clear();
}

} // namespace

// utf8 starts set, so input decodes as UTF-8 until a byte sequence fails, and the print buffer is
// allocated only on first use.
TEXT_FILE::TEXT_FILE()
    : line_size(256), print_size(1024), buffer(nullptr), mode(TEXT_FILE_READ), file(nullptr), last_line_end(0),
      pending{0, 0, 0}, utf16(0), swap(0), utf8(1)
{
}

// Frees only the print buffer; the stream and any aside file are handled by close_text_file or
// discard_text_file before the object is deleted.
TEXT_FILE::~TEXT_FILE() { delete[] buffer; }

bool TEXT_FILE::ensure_buffer()
{
    // The nothrow allocation turns an out-of-memory condition into false, and a print_size of 2 or
    // less never allocates.
    if (!buffer && print_size > 2)
        buffer = new (std::nothrow) char[static_cast<size_t>(print_size)];
    return buffer != nullptr;
}

void TEXT_FILE::queue_pending(INT_S32 character)
{
    // At most three characters wait: read_char queues up to three bytes and next_char one unit,
    // each only while the queue is empty; a fourth would be dropped.
    if (pending_count < 3)
        pending[pending_count++] = character;
}

INT_S32 TEXT_FILE::read_char()
{
    if (!file)
        return END_OF_FILE;
    int lead = fgetc(file);
    if (lead == EOF)
        return END_OF_FILE;
    if (!utf8)
        return lead;

    // A lead 0xEF at offset 0 may start a UTF-8 byte order mark, which is skipped, so EF BB BF 41
    // yields 'A'. Otherwise the stream goes back to offset 1, and the two peeked bytes are read
    // again as this lead's continuation.
    if (lead == 0xEF && ftell(file) == 1) {
        int b1 = fgetc(file);
        int b2 = (b1 == EOF) ? EOF : fgetc(file);
        if (b1 == 0xBB && b2 == 0xBF)
            return read_char();
        fseek(file, 1, SEEK_SET);
    }

    int trailing;
    INT_S32 value;
    if ((lead & 0xE0) == 0xC0) {
        trailing = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        trailing = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        trailing = 3;
        value = lead & 0x07;
    } else {
        // A lead that can start no sequence, such as a stray continuation byte or 0xF8 and above,
        // switches the rest of the file to 8-bit reading and is returned as a Latin-1 character.
        if (lead >= 0x80)
            utf8 = 0;
        return lead;
    }

    // Every byte read after a lead that is not continued goes back into the
    // queue, so switching to 8-bit reading loses nothing.
    int read[3];
    for (int i = 0; i < trailing; i++) {
        read[i] = fgetc(file);
        // Example: C3 41 returns 0xC3, queues 0x41 for the next call and leaves UTF-8 decoding
        // off; an end of file is never queued.
        if (!is_continuation(read[i])) {
            for (int k = 0; k <= i; k++)
                if (read[k] != EOF)
                    queue_pending(read[k]);
            utf8 = 0;
            return lead;
        }
        value = (value << 6) | (read[i] & 0x3F);
    }
    return value;
}

INT_S32 TEXT_FILE::next_char()
{
    // The held character comes before the queue because it was taken from the stream ahead of
    // anything still queued.
    if (has_held) {
        has_held = 0;
        return held;
    }
    if (pending_count > 0) {
        // The queue is first in, first out, with the oldest character in pending[0].
        INT_S32 character = pending[0];
        pending[0] = pending[1];
        pending[1] = pending[2];
        pending[2] = 0;
        pending_count--;
        return character;
    }
    if (!file)
        return END_OF_FILE;
    if (utf16) {
        const INT_S32 unit = read_utf16_unit();
        // Low halves, other units and end of file pass straight through; for example D83D followed
        // by DE00 gives U+1F600.
        if (!is_high_surrogate(unit))
            return unit;
        // A pair is one character, as in UTF-8, so that a line is never cut
        // between its halves; a unit that does not complete it comes next.
        const INT_S32 low = read_utf16_unit();
        if (is_low_surrogate(low))
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        if (low != END_OF_FILE)
            queue_pending(low);
        return unit;
    }
    return read_char();
}

INT_S32 TEXT_FILE::read_utf16_unit()
{
    INT_U16 unit;
    if (!read_unit(file, &unit))
        return END_OF_FILE;
    // Swapping turns a unit read in the other byte order, such as 0x4100 for 'A', back into
    // 0x0041.
    if (swap)
        unit = static_cast<INT_U16>((unit >> 8) | (unit << 8));
    return unit;
}

INT_S32 TEXT_FILE::take_pending_char() { return next_char(); }

// The line becomes a library text within size bytes, terminator included, with wide characters in
// runs; the result is false only when the file ends with nothing stored. Without stop_at_line_end,
// line ends become '\n' and reading continues until the buffer fills or the file ends.
bool TEXT_FILE::read_line(char* out, bool stop_at_line_end, INT_S16 size)
{
    if (!out || !file || mode != TEXT_FILE_READ || size < 1)
        return false;
    // With room only for the terminator, the call stores an empty text without reading.
    if (size == 1) {
        out[0] = 0;
        return true;
    }

    int used = 0;
    bool run_open = false;
    // The closing run byte always fits, because each wide character reserved room for it before it
    // was stored.
    auto finish = [&]() {
        if (run_open)
            out[used++] = WIDE_CHAR_RUN;
        out[used] = 0;
        return true;
    };
    // Keeps a character for the next call when the line is cut before it; with
    // nothing stored it is dropped, so a tiny buffer can never stall a reader.
    auto hold = [&](INT_S32 character) {
        if (used > 0) {
            held = character;
            has_held = 1;
        }
    };

    for (;;) {
        INT_S32 c = next_char();
        if (c == END_OF_FILE) {
            bool stored = used > 0;
            finish();
            return stored;
        }
        // last_line_end survives across calls, so a CR that ended the previous line still swallows
        // an LF that starts this read.
        if (c == LF && last_line_end == CR) {
            last_line_end = LF;
            continue;
        }
        if (c == CR || c == LF) {
            last_line_end = c;
            if (stop_at_line_end)
                return finish();
            c = '\n';
        } else {
            // Only a line end directly before an LF folds with it.
            last_line_end = 0;
        }

        // A NUL or run byte of the file becomes its escape, so that neither
        // ends the text nor opens a run; the writer gives the byte back.
        if (escape_control_bytes && (c == 0 || c == WIDE_CHAR_RUN))
            c += ESCAPE_BASE;
        if (c > MAX_CHARACTER)
            c = REPLACEMENT_CHARACTER;
        if (c > 0xFF) {
            // A character above U+FFFF is a surrogate pair, never cut apart.
            const int groups = c > 0xFFFF ? 2 : 1;
            // Room for the opening byte, the groups, the closing byte and the terminator.
            int needed = (run_open ? 0 : 1) + 5 * groups + 2;
            // Example: with no run open, U+20AC needs 1 + 5 + 2 = 8 bytes (run byte, ",20AC",
            // closing byte, terminator), so it fits in size 8 from used 0.
            if (used + needed > size) {
                hold(c);
                return finish();
            }
            if (!run_open) {
                out[used++] = WIDE_CHAR_RUN;
                run_open = true;
            }
            if (groups == 2) {
                const INT_S32 above = c - 0x10000;
                // The bound of 11 covers ten characters and snprintf's terminator, which the next
                // byte or finish overwrites.
                snprintf(out + used, 11, ",%04X,%04X", static_cast<unsigned>(0xD800 + ((above >> 10) & 0x3FF)),
                         static_cast<unsigned>(0xDC00 + (above & 0x3FF)));
            } else {
                snprintf(out + used, 6, ",%04X", static_cast<unsigned>(c & 0xFFFF));
            }
            used += 5 * groups;
            continue;
        }

        if (run_open) {
            out[used++] = WIDE_CHAR_RUN;
            run_open = false;
            // Closing the run took a byte; when only the terminator's room is left, the character
            // waits for the next call.
            if (used >= size - 1) {
                hold(c);
                return finish();
            }
        }
        out[used++] = static_cast<char>(c);
        // A full buffer ends the call without a line end, and the rest of the line comes from the
        // next call.
        if (used >= size - 1)
            return finish();
    }
}

bool TEXT_FILE::read_line_buffered(MARN_STRING* out)
{
    if (!out || !ensure_buffer())
        return false;
    // Lines longer than print_size - 1 bytes arrive in pieces over several calls.
    if (!read_line(buffer, true, print_size))
        return false;
    out->set(buffer);
    return true;
}

// Counts blanks and tabs and answers the next other character without consuming it: a CR is shown
// as '\n', and END_OF_FILE means nothing else is left. The held CR stays raw, so the next read
// still folds it with an LF.
INT_S32 TEXT_FILE::skip_blanks(INT_S32* skipped)
{
    INT_S32 count = 0;
    INT_S32 next = END_OF_FILE;
    if (file && mode == TEXT_FILE_READ) {
        for (;;) {
            const INT_S32 c = next_char();
            if (c == END_OF_FILE)
                break;
            if (c == LF && last_line_end == CR) {
                last_line_end = LF;
                continue;
            }
            if (c == ' ' || c == '\t') {
                last_line_end = 0;
                count++;
                continue;
            }
            // Left for the next read, line ends included.
            held = c;
            has_held = 1;
            next = c == CR ? '\n' : c;
            break;
        }
    }
    if (skipped)
        *skipped = count;
    return next;
}

// Gives one character per call, with line ends as '\n' and CR LF folded; only the low byte of a
// wider character is kept, so U+20AC gives 0xAC.
bool TEXT_FILE::read_raw_char(INT_U8* out)
{
    if (!out || !file || mode != TEXT_FILE_READ)
        return false;
    for (;;) {
        INT_S32 c = next_char();
        if (c == END_OF_FILE)
            return false;
        if (c == LF && last_line_end == CR) {
            last_line_end = LF;
            continue;
        }
        if (c == CR || c == LF) {
            last_line_end = c;
            *out = '\n';
        } else {
            last_line_end = 0;
            *out = static_cast<INT_U8>(c & 0xFF);
        }
        return true;
    }
}

bool TEXT_FILE::writable() const { return file && (mode == TEXT_FILE_WRITE || mode == TEXT_FILE_APPEND); }

// Written in host order, as the byte order mark is, so a reader can tell the order from the mark.
bool TEXT_FILE::write_unit(INT_U16 unit)
{
    unsigned char bytes[2];
    memcpy(bytes, &unit, 2);
    return fwrite(bytes, 1, 2, file) == 2;
}

bool TEXT_FILE::write_char(INT_S32 character)
{
    // Any write drops the characters read ahead, so a later read continues from the stream itself.
    pending[0] = pending[1] = pending[2] = 0;
    pending_count = 0;
    has_held = 0;
    if (!writable())
        return false;

    INT_U32 c = static_cast<INT_U32>(character);
    unsigned char bytes[4];
    size_t count;
    // With UTF-8 decoding switched off by a bad input sequence, each character is written as its
    // low byte.
    if (!utf8) {
        bytes[0] = static_cast<unsigned char>(c & 0xFF);
        count = 1;
    } else if (c < 0x80) {
        bytes[0] = static_cast<unsigned char>(c);
        count = 1;
    } else if (c < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        count = 2;
    } else if (c < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        count = 3;
    } else if (c <= 0x10FFFF) {
        bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
        bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        count = 4;
    } else {
        // A value above U+10FFFF, which includes a negative one once it is taken as unsigned, is
        // written as its low seven bits.
        bytes[0] = static_cast<unsigned char>(c & 0x7F);
        count = 1;
    }
    return fwrite(bytes, 1, count, file) == count;
}

bool TEXT_FILE::write_byte(INT_U8 byte)
{
    if (!writable())
        return false;
    // In UTF-16 a byte becomes one unit; otherwise it goes through write_char, where a byte above
    // 0x7F takes two UTF-8 bytes.
    if (utf16)
        return write_unit(byte);
    return write_char(byte);
}

bool TEXT_FILE::write_character(INT_S32 character)
{
    if (!utf16)
        return write_char(character);
    // Example: U+1F600 is written as the units D83D and DE00; any other value is cut to its low 16
    // bits.
    if (character > 0xFFFF && character <= MAX_CHARACTER) {
        const INT_S32 above = character - 0x10000;
        return write_unit(static_cast<INT_U16>(0xD800 + (above >> 10))) &&
               write_unit(static_cast<INT_U16>(0xDC00 + (above & 0x3FF)));
    }
    return write_unit(static_cast<INT_U16>(character & 0xFFFF));
}

bool TEXT_FILE::write_string(const char* text)
{
    if (!writable() || !text)
        return false;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
    bool in_run = false;
    // next_text_character steps over broken groups, so they write nothing; the loop ends at the
    // text's end or at the first failed write.
    for (INT_S32 c = next_text_character(&cursor, &in_run); c >= 0; c = next_text_character(&cursor, &in_run)) {
        if (is_high_surrogate(c)) {
            // A surrogate pair is one character, whatever its low half.
            const unsigned char* after = cursor;
            bool run_after = in_run;
            const INT_S32 low = next_text_character(&after, &run_after);
            if (is_low_surrogate(low)) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                cursor = after;
                in_run = run_after;
            }
        } else if (escape_control_bytes && (c == ESCAPE_BASE || c == ESCAPE_BASE + WIDE_CHAR_RUN)) {
            // The escape of a NUL or run byte read from a file: the byte
            // again, for a reader that escapes it once more.
            c -= ESCAPE_BASE;
        }
        if (!write_character(c))
            return false;
    }
    return true;
}

void TEXT_FILE::printf(const char* format, ...)
{
    if (!format || !writable() || !ensure_buffer())
        return;
    va_list arguments;
    va_start(arguments, format);
    // Output longer than print_size - 2 bytes is cut; the result goes through write_string, so any
    // runs it holds are written as wide characters.
    vsnprintf(buffer, static_cast<size_t>(print_size - 1), format, arguments);
    va_end(arguments);
    write_string(buffer);
}

bool open_text_file_object(FOLDER* folder, const char* name, INT_U32 mode, bool utf16, TEXT_FILE* text_file)
{
    if (!text_file || !name || !*name)
        return false;
    const char* open_mode;
    // Append opens for reading and writing so that the mark at the start can be checked before the
    // stream moves to the end.
    switch (mode) {
    case TEXT_FILE_READ: open_mode = "rb"; break;
    case TEXT_FILE_WRITE: open_mode = utf16 ? "wb" : "w"; break;
    case TEXT_FILE_APPEND: open_mode = "r+b"; break;
    default: return false;
    }
    // Reopening an object starts afresh rather than leaking the old stream
    // (or a file written aside).
    if (text_file->file) {
        close_file(text_file->file);
        text_file->file = nullptr;
    }
    remove_aside(text_file);
    text_file->utf8 = 1;
    text_file->last_line_end = 0;
    text_file->pending[0] = text_file->pending[1] = text_file->pending[2] = 0;
    text_file->pending_count = 0;
    text_file->has_held = 0;

    // With no folder given, the object's own folder is used and kept.
    FOLDER* where = folder ? folder : &text_file->folder;
    FILE* stream = open_file_in_folder(where, name, open_mode);
    if (!stream)
        return false;

    text_file->file = stream;
    text_file->mode = mode;
    if (where != &text_file->folder)
        text_file->folder = *where;
    text_file->file_name.set(name);
    text_file->swap = 0;

    if (mode == TEXT_FILE_WRITE) {
        text_file->utf16 = utf16 ? 1 : 0;
        if (utf16 && !text_file->write_unit(BYTE_ORDER_MARK)) {
            close_file(stream);
            text_file->file = nullptr;
            return false;
        }
        return true;
    }

    INT_U16 mark = 0;
    // Two bytes are read to look for a mark, which both reading and appending need.
    bool has_mark = read_unit(stream, &mark);
    if (mode == TEXT_FILE_READ) {
        // After a mark, the stream sits just past it, ready for UTF-16 units.
        if (has_mark && (mark == BYTE_ORDER_MARK || mark == SWAPPED_BYTE_ORDER_MARK)) {
            text_file->utf16 = 1;
            text_file->swap = mark == SWAPPED_BYTE_ORDER_MARK ? 1 : 0;
            return true;
        }
        // Without a mark the file is reopened from its start, so the two bytes just read are not
        // lost.
        close_file(stream);
        text_file->utf16 = 0;
        text_file->file = open_file_in_folder(where, name, "r");
        return text_file->file != nullptr;
    }

    // Append: never in the other byte order.
    if (has_mark && mark == SWAPPED_BYTE_ORDER_MARK) {
        close_file(stream);
        text_file->file = nullptr;
        return false;
    }
    if (fseek(stream, 0, SEEK_END) != 0) {
        close_file(stream);
        text_file->file = nullptr;
        return false;
    }
    if (has_mark && mark == BYTE_ORDER_MARK) {
        text_file->utf16 = 1;
        return true;
    }
    // An empty file asked for UTF-16 starts with a mark; a nonempty file without a mark stays
    // 8-bit.
    if (utf16 && ftell(stream) == 0) {
        text_file->utf16 = 1;
        if (!text_file->write_unit(BYTE_ORDER_MARK)) {
            close_file(stream);
            text_file->file = nullptr;
            return false;
        }
        return true;
    }
    text_file->utf16 = 0;
    close_file(stream);
    // a+ makes every write land at the end of the file.
    text_file->file = open_file_in_folder(where, name, "a+");
    return text_file->file != nullptr;
}

TEXT_FILE* open_text_file(FOLDER* folder, const char* name, INT_U32 mode, bool utf16)
{
    TEXT_FILE* text_file = new (std::nothrow) TEXT_FILE;
    if (!text_file)
        return nullptr;
    // A failed open frees the new object, so the caller gets either an open file or null.
    if (!open_text_file_object(folder, name, mode, utf16, text_file)) {
        delete text_file;
        return nullptr;
    }
    return text_file;
}

TEXT_FILE* open_text_file_on(int descriptor, const char* name)
{
    TEXT_FILE* text_file = new (std::nothrow) TEXT_FILE;
    // The object takes over the descriptor, and every failure closes it.
    FILE* stream = text_file ? fdopen(descriptor, "wb") : nullptr;
    if (!stream) {
        close(descriptor);
        delete text_file;
        return nullptr;
    }
    text_file->file = stream;
    text_file->mode = TEXT_FILE_WRITE;
    text_file->file_name.set(name);
    return text_file;
}

TEXT_FILE* open_text_file_replacing(FOLDER* folder, const char* name, bool utf16)
{
    if (!name || !*name)
        return nullptr;
    FOLDER where;
    // Without a folder, a default-constructed FOLDER is used.
    if (folder)
        where = *folder;
    char aside_name[ASIDE_NAME_SIZE];
    const int descriptor = create_file_aside(&where, name, aside_name);
    if (descriptor < 0)
        return nullptr;
    TEXT_FILE* text_file = open_text_file_on(descriptor, name);
    if (!text_file) {
        (void)delete_file(&where, aside_name);
        return nullptr;
    }
    text_file->folder = where;
    text_file->aside_name.set(aside_name);
    text_file->utf16 = utf16 ? 1 : 0;
    if (utf16 && !text_file->write_unit(BYTE_ORDER_MARK)) {
        discard_text_file(&text_file);
        return nullptr;
    }
    return text_file;
}

bool close_text_file(TEXT_FILE** file)
{
    // A null pointer or a null object counts as a successful close.
    if (!file || !*file)
        return true;
    TEXT_FILE* text_file = *file;
    const bool aside = text_file->aside_name.text && text_file->aside_name.text[0];
    // A close that can fail starts with no failure recorded, so a success
    // leaves none behind.
    if (aside || (text_file->file && (text_file->mode == TEXT_FILE_WRITE || text_file->mode == TEXT_FILE_APPEND)))
        set_last_error(0, nullptr);
    bool ok = true;
    if (text_file->file) {
        FILE* stream = text_file->file;
        if (text_file->mode == TEXT_FILE_WRITE || text_file->mode == TEXT_FILE_APPEND) {
            // A write that failed while stdio emptied its buffer leaves only the
            // error flag behind; the flush and the close catch the rest.
            ok = fflush(stream) == 0 && !ferror(stream);
            // A replaced document is on the disk before its name moves.
            if (ok && aside)
                ok = fsync(fileno(stream)) == 0;
        }
        if (close_file(stream) != 0)
            ok = false;
        text_file->file = nullptr;
    }
    // For an aside file, finish_file_aside receives the outcome of the writes, and its answer
    // becomes the result.
    if (aside)
        ok = finish_file_aside(&text_file->folder, text_file->aside_name.text, text_file->file_name.text, ok);
    else if (!ok)
        set_last_error_and_log(0x1008, text_file->file_name.text, SOURCE_PATH, __LINE__);
    delete text_file;
    *file = nullptr;
    return ok;
}

void discard_text_file(TEXT_FILE** file)
{
    // Closes the stream without checking the writes, removes any aside file, frees the object and
    // nulls the caller's pointer.
    if (!file || !*file)
        return;
    if ((*file)->file)
        close_file((*file)->file);
    (*file)->file = nullptr;
    remove_aside(*file);
    delete *file;
    *file = nullptr;
}
