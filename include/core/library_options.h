#pragma once
// The library's own start-up options (every word beginning with "--marn"), the
// argument file "marn_args.txt" next to the executable, and get_option, the
// short-option scanner applications run over what remains.
#include "core/types.h"

// Merges the lines of "marn_args.txt" behind argv, acts on and removes every
// "--marn..." word, and hands back the rest (the vector stays valid until the
// next call). At most 32767 words are handed back (the count the application
// and get_option take); the words after them are neither handed back nor acted
// on, and a warning on the console says so. Called with argc 0 and a null argv
// it only frees the storage.
// Some options print and end the process through fatal_exit.
void process_library_args(INT_S32 argc, char** argv, INT_S32* out_count, char*** out_vector);

// Returns the next option character of argv that option_letters lists, -1 when
// there are no more options (a word "--" ends them), or '?' for a null
// option_letters or argv. A letter followed by ':' takes an argument.
// Malformed, unknown and argument-less options are fatal errors 0x0040, 0x0042
// and 0x0041.
INT_S32 get_option(INT_S16 argc, char** argv, char* option_letters);

// The word of the last option found, or the argument that followed it.
extern char* option_argument;

// Starts the scanner again at argv[1]. The library itself never rewinds (one
// vector per process); tests scanning several vectors in one process do.
void reset_option_scanner();
