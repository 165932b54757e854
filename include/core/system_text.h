#pragma once
// The bridge between the library's texts and the system's byte texts.
//
// The library's texts are Latin-1 bytes with wide-character runs for the
// characters above U+00FF; file names, desktop files and window titles on
// Linux are UTF-8. A text crosses from one side to the other only through
// these two conversions: a FOLDER's path, a listing's raw entries and paths
// handed to system calls are system texts; everything the library shows,
// stores or writes into its own text files is a library text.
//
// Library text to system text:
// - bytes 0x02-0xFF outside runs are Latin-1 characters and become UTF-8;
// - run characters become UTF-8; a high surrogate followed by a low one
//   becomes the one character above U+FFFF the pair stands for;
// - the escapes U+DC01 and U+DC80..U+DCFF become the single byte 0x01 and
//   0x80..0xFF (see below);
// - any other surrogate, and a run code below U+0100 (no run writer makes
//   one, and it must not spell a '/' or a ".." a name does not show), is '?';
// - so is each broken group and each run that holds nothing (0x01 0x01, or a
//   0x01 at the end): bytes of a text never vanish, so a name that is not
//   ".." or empty as a library text never becomes one on the disk.
// System text to library text:
// - valid UTF-8 (shortest forms, no surrogates) gives its characters: U+0002
//   to U+00FF as one byte, U+0100 to U+FFFF as run codes, characters above
//   U+FFFF as a surrogate pair in a run;
// - every byte that is not part of valid UTF-8, and the byte 0x01 (the run
//   byte), becomes the run code U+DC00 + the byte.
// So system -> library -> system gives back every byte of any name the file
// system holds, valid UTF-8 or not; a name that is not UTF-8 is shown with
// one unknown character per stray byte.
#include <string>

#include "core/types.h"

// The next character of a library text at *cursor, read as the text-file
// writer reads runs (commas before groups optional, a comma after the
// closing byte a character, hexadecimal digits of either case, a run left
// open ends with the text, a broken group is dropped with the byte that
// broke it); -1 at the end. *in_run starts false for a text.
INT_S32 next_text_character(const unsigned char** cursor, bool* in_run);

// Appends one character (at most U+10FFFF) to a library text: U+0001..U+00FF
// as its byte, closing an open run first; a character above as a run group,
// opening the run when *in_run is false; one above U+FFFF as the surrogate
// pair of groups that names and settings keep it as. The caller closes a run
// still open at the end (*in_run true) with WIDE_CHAR_RUN. Every conversion
// from UTF-8 into library text builds its text with this.
void append_library_character(std::string& out, bool* in_run, INT_U32 c);

// The next character of a system text at *cursor, as text_from_system_text
// takes it: one of valid UTF-8, or a byte that is none (and the byte 0x01)
// as its escape U+DC00 + the byte; 0 at the end, where *cursor stays. A
// character above U+FFFF comes as one code.
INT_U32 next_system_character(const char** cursor);

std::string system_text_from_text(const char* text);
std::string text_from_system_text(const char* system_text);
// The library text in ISO 8859-1, for the classic X properties: a character
// beyond it (a surrogate pair being one character) and the escape of a stray
// byte become '?'. *exact, when given, tells whether nothing was replaced.
std::string latin1_from_text(const char* text, bool* exact = nullptr);

// The one conversion for names: every join onto a folder and every check of
// a name or a destination goes through it, so a name is judged in the form
// the system will see. A name names an entry of a folder, or entries below
// it when the text shows '/' between them ("a/b"). False, with system_name
// empty, for a missing text, or when the system form or one of its
// components is empty, "." or "..", or holds a '/' the text does not show.
// exact also refuses a text that is not the one library form of its bytes
// (the text text_from_system_text gives back): escapes that spell UTF-8
// ("f\x01,DCC3,DCBC\x01r" is "f\xFCr" on the disk), broken groups, empty
// or open runs, lower-case or comma-less groups. So two names that differ
// and pass never name one file.
bool system_name_from_text(const char* name, std::string* system_name, bool exact = false);

// The same into a buffer of size bytes (terminator included); false, with
// output empty, when the result would not fit or an argument is missing.
bool system_text_from_text(const char* text, char* output, size_t size);
bool text_from_system_text(const char* system_text, char* output, size_t size);
