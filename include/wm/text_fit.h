#pragma once
// Texts shortened to the room they are shown in: a name or a path too long
// for its box shows whole characters and "…" (U+2026) where it was cut,
// never half a glyph at the box's edge.
#include <string>

#include "core/types.h"

class WM_BUTTON;

// Which end of a shortened text stays: the start (names: "Photograph…") or
// the end (paths: "…/Pictures/2024").
enum TEXT_FIT_KEEP : INT_U8
{
    TEXT_FIT_KEEP_START,
    TEXT_FIT_KEEP_END,
};

// The library text as it fits into width pixels in the font (font 255 and
// sizes 0xFFFF are the drawing target's): the text itself when it fits, else
// as many whole characters of the kept end as fit beside the mark, the mark
// alone when none does. Colour codes of a shortened text are dropped. Null
// gives "".
[[nodiscard]] std::string text_fitting_width(const char* text, INT_U8 font, INT_U16 char_width,
                                             INT_U16 char_height, INT_S32 width, TEXT_FIT_KEEP keep);

// The library text in lines (joined by line feeds) of at most width pixels
// each in the font, broken after a "/" or a blank where one is near enough,
// else between characters; *lines and *widest (may be null) receive the
// line count and the widest line's width. A line feed in the text itself
// is kept as a break.
[[nodiscard]] std::string text_in_lines(const char* text, INT_U8 font, INT_U16 char_width, INT_U16 char_height,
                                        INT_S32 width, INT_S32* lines, INT_S32* widest);

// The room a button gives its label: its width less the label's side gaps.
[[nodiscard]] INT_S32 button_label_room(const WM_BUTTON* button);

// Sets the button's label to text shortened to the button's label room.
// True when the text had to be shortened.
bool fit_button_label(WM_BUTTON* button, const char* text, TEXT_FIT_KEEP keep);
