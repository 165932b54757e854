#pragma once
// Which characters above U+00FF make words: the letters, combining marks and
// decimal digits of every script, for filters that take the words of a name
// in any language (the 8-bit letters are the filters' own business).
#include "core/types.h"

// True for a letter, a combining mark or a decimal digit from U+0100 to
// U+FFFF. False below U+0100 and above U+FFFF, for a surrogate half, and for
// punctuation, symbols, spaces, private-use and unassigned codes.
bool is_wide_word_char(INT_U32 code);
