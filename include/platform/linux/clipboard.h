#pragma once
// The X CLIPBOARD selection. Copying keeps a copy of the text and makes the
// window the owner; pasting answers the held text or asks the owner
// (UTF8_STRING, then TEXT, COMPOUND_TEXT and STRING) and reads the answer by
// its type. The event pump serves other programs' requests from the held
// text and frees it when another program takes the selection. A held text
// too long for one X request is served as no text; X errors of an answer (a
// requestor gone meanwhile) are trapped.
//
// Text that crosses never carries the library's codes: a copy keeps the
// text's characters as drawn, without colour codes, and an owner's answer
// loses its control bytes. Either way the C0 control characters but tab,
// line feed and carriage return are dropped (0x01-0x03 would be run and
// colour codes, NUL would end the text).
//
// An answer is read whole or not at all: one larger than
// CLIPBOARD_ANSWER_LIMIT, or sent in pieces (INCR) of which one does not
// come within 150 ms of the one before or that do not all come within 5 s,
// is no text, and the owner is not asked for another target.
//
// Each call below that reads the clipboard asks the owner anew: a paste
// fetches once (CLIPBOARD_TEXT, clipboard_fetch_text) and takes the length
// from that text rather than asking for it first.
#include <string>

#include "core/types.h"

union _XEvent;

// The largest answer read from another program, in bytes: xclip sends a
// megabyte in pieces, which fits with room to spare. A larger answer is a
// failed paste, never a cut one.
constexpr INT_U32 CLIPBOARD_ANSWER_LIMIT = 4 * 1024 * 1024;

// Replaces the held text with a copy of the text's characters as drawn (no
// colour codes, no control characters but tab, line feed and carriage
// return) and takes CLIPBOARD (null only frees the held text; the selection
// is kept).
void clipboard_set_text(const char* text);
// Length of the clipboard text, 0 when there is none.
INT_S32 clipboard_text_length();
bool clipboard_has_text();
// Copies the clipboard text into the buffer, always terminated within size;
// false (buffer unchanged) when there is no text or size is 0.
bool clipboard_get_text(char* buffer, INT_U32 size);
// The clipboard text as library text, the owner asked once at most: its
// length in bytes, -1 (text empty) when there is none. An answer of control
// characters alone is an empty text.
INT_S32 clipboard_fetch_text(std::string* text);

// The clipboard text for one paste: a copy of the held text, or the owner's
// answer from one asking. Its characters become library characters only as
// they are read, so a paste that keeps the first few of a large answer
// converts only those; the answer itself is read whole within
// CLIPBOARD_ANSWER_LIMIT, or not at all.
class CLIPBOARD_TEXT
{
public:
    CLIPBOARD_TEXT() = default;
    CLIPBOARD_TEXT(const CLIPBOARD_TEXT&) = delete;
    CLIPBOARD_TEXT& operator=(const CLIPBOARD_TEXT&) = delete;

    // Takes the clipboard text, reading from its start; false, with nothing
    // to read, when there is none.
    [[nodiscard]] bool fetch();
    // The next character, false at the end. A library text keeps one up to
    // U+00FF as its byte and one above in a run; one above U+FFFF is one code
    // here and a surrogate pair there. A byte of the answer that is no UTF-8
    // comes as its escape U+DC00 + the byte, as in every system text.
    [[nodiscard]] bool next(INT_U32* code);

private:
    std::string bytes;     // the held text (library text) or the answer (UTF-8, no controls)
    size_t at = 0;         // where the next character starts
    bool answer = false;   // bytes are the owner's answer
    bool in_run = false;   // in the held text, at a run's character
};

// The held text the program offers while it owns CLIPBOARD; null when none.
// Owned by the clipboard: valid until the next clipboard_set_text or
// clipboard_free_text.
const char* clipboard_held_text();
// Frees the held text (at shutdown, and when another program takes the
// selection).
void clipboard_free_text();

// Serves another program's request for CLIPBOARD: puts the held text into the
// requestor's property, UTF8_STRING as its UTF-8, STRING in ISO 8859-1
// ('?' for each character beyond it), COMPOUND_TEXT through Xlib, TEXT as
// STRING when that holds the text, else as COMPOUND_TEXT, each with its own
// type; TARGETS lists them. The event is a SelectionRequest. The property
// the answer names, None (0) when the request is not served.
unsigned long clipboard_answer_request(const union _XEvent& event);
