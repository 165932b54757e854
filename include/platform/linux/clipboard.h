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
