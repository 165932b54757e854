#pragma once
// Drawing and measuring lines of 8-bit text with a font slot, and laying text
// out in a box. Texts carry inline codes:
//   0x01            toggles a wide-character run: four hexadecimal digits per
//                   character, each group optionally led by ","; a ","
//                   after the closing 0x01 is a character
//   0x02 a,r,g,b 0x02   sets the text colour (0x02 0x02 restores the starting one)
//   0x03 a,r,g,b 0x03   sets the background colour, alpha 0 turns it off
//                   (0x03 0x03 restores the starting one and whether it was on)
// Colour codes and run markers take no room. Main thread only.
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/font.h"

class IMAGE;

// Text-drawing flags. Style bits: shadow wins over inset, inset over chiseled.
// The alignment bits are read only by draw_text_in_box.
enum : INT_U16
{
    TEXT_SHADOW = 0x01,
    TEXT_INSET = 0x02,
    TEXT_CHISELED = 0x04,
    TEXT_TOP_ALIGN = 0x08,
    TEXT_BOTTOM_ALIGN = 0x10,
    TEXT_LEFT_JUSTIFY = 0x20,
    TEXT_RIGHT_JUSTIFY = 0x40,
    TEXT_REFLECT = 0x80,
};

// Size of draw_text_printf's buffer, terminator included; longer output is cut.
enum { TEXT_PRINTF_SIZE = 5120 };

// Apart from draw_text, the drawing functions do not resolve the image's default
// font or size: the caller passes the image's font, char_width and char_height.
// A character occupies the cell from y down to y + char_height, as wide as its
// advance. count is the largest number of characters to draw (-1: all; inline
// codes do not count); hex is the run mode at the start of the text. Colours are
// read through the pointers and never changed.

// draw_text_effects when the image's clip is usable. Font slot -1 (255) means
// the image's font and a size of 0xFFFF the image's char_width or char_height,
// as the toolkit and installer pass them.
void draw_text(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text, const ARGB_COLOUR* background,
               const ARGB_COLOUR* underline, INT_S8 font, INT_U16 char_width, INT_U16 char_height, const char* s,
               INT_U16 flags, INT_S32 count, INT_U8 hex);
// The style passes (shadow, inset, chiseled or plain), each drawing the text
// anew from fresh copies of the colours; TEXT_REFLECT adds a fading reflection.
void draw_text_effects(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text, const ARGB_COLOUR* background,
                       const ARGB_COLOUR* underline, INT_S8 font, INT_U16 char_width, INT_U16 char_height,
                       const char* s, INT_U16 flags, INT_S32 count, INT_U8 hex);
// One pass. Colour codes write the new colours into *text and *background, so
// callers pass copies. lightness 0 paints the text colour; any other value
// shifts the lightness of the pixels under the glyphs instead. A reflection gap
// of -1 draws no reflection.
void draw_text_run(IMAGE* img, INT_S16 x, INT_S16 y, ARGB_COLOUR* text, ARGB_COLOUR* background,
                   const ARGB_COLOUR* underline, FLOAT_64 lightness, INT_S8 font, INT_S16 char_width,
                   INT_S16 char_height, const char* s, INT_S32 count, INT_U8 hex, INT_S16 reflection_gap);
// One character (a code 4..255), with the styles of draw_text.
void draw_char(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text, const ARGB_COLOUR* background,
               const ARGB_COLOUR* underline, INT_S8 font, INT_U16 char_width, INT_U16 char_height, INT_U8 c,
               INT_U16 flags);
// Formats into a TEXT_PRINTF_SIZE buffer and draws it with flags 0 when the
// clip is usable.
void draw_text_printf(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text, const ARGB_COLOUR* background,
                      const ARGB_COLOUR* underline, INT_S8 font, INT_U16 char_width, INT_U16 char_height,
                      const char* format, ...) __attribute__((format(printf, 10, 11)));
// The same without an underline.
void draw_text_printf_no_underline(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text,
                                   const ARGB_COLOUR* background, INT_S8 font, INT_U16 char_width,
                                   INT_U16 char_height, const char* format, ...)
    __attribute__((format(printf, 9, 10)));
// The toolkit's name for draw_text_printf_no_underline.
void draw_text_printf_shadow(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text,
                             const ARGB_COLOUR* background, INT_S8 font, INT_U16 char_width, INT_U16 char_height,
                             const char* format, ...) __attribute__((format(printf, 9, 10)));
// The same in the image's own font and size, without an underline.
void draw_text_printf_default_font(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text,
                                   const ARGB_COLOUR* background, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// Width in pixels of at most count characters (-1: the whole text). Font 255
// means the image's font and a size of 0xFFFF the image's size; the image is
// read only for such defaults and may be null otherwise. An unusable slot or a
// size below 1 or above FONT_MAX_GLYPH_SIZE + 1 gives the text's length in
// bytes; the drawing functions draw nothing for such a size.
INT_S32 text_width(IMAGE* img, INT_U8 font, INT_U16 char_width, INT_U16 char_height, const char* s, INT_U32 count,
                   INT_U8 hex);

// The font and size text_width measures with, the image's defaults resolved
// as there, for callers that walk a text character by character and need
// each character's advance as text_width counts it.
struct TEXT_METRICS
{
    TEXT_METRICS(IMAGE* img, INT_U8 font_in, INT_U16 char_width_in, INT_U16 char_height_in);
    // The advance of one character code; only when counts_bytes is false.
    [[nodiscard]] INT_S32 advance(INT_U32 code) const;

    bool counts_bytes;   // no usable face or size: text_width counts a pixel per byte
    INT_S8 font;
    INT_S16 char_width;
    INT_S16 char_height;
    FONT_CELL cell;      // the fit for font and size, looked up once
};

// Rows above a line's character cell that its glyphs can reach: the face is
// fitted into the cell with its marks over capitals (font_cell), so this is 0
// but for a cell too low to hold the face at any size. A box that is to hold
// a line whole gives it these rows on top of the character height. Font 255
// and a height of 0xFFFF take the image's defaults as in text_width; 0
// without a usable face.
INT_S32 text_overshoot(IMAGE* img, INT_U8 font, INT_U16 char_height);

// The top of a block of lines placed at y, block_height rows high, whose
// rows may run from top (the first row drawn: the clip's or the box's top)
// to bottom (inclusive): where the first line's cell, or glyphs reaching
// above it, would stick out above top, the block goes down as far as there
// is room below it. Font and height as in text_overshoot.
INT_S32 text_top_holding_glyphs(IMAGE* img, INT_U8 font, INT_U16 char_height, INT_S32 y, INT_S32 block_height,
                                INT_S32 top, INT_S32 bottom);

// The parser that drawing, measuring and the box layout share. Each call of
// next yields one character code; colour groups met on the way are applied to
// *text and *background when those are set (measuring leaves them null).
struct TEXT_CURSOR
{
    TEXT_CURSOR(const char* text_in, INT_U8 hex_in, ARGB_COLOUR* text_colour = nullptr,
                ARGB_COLOUR* background_colour = nullptr);
    // The next character: true with its code; false at the end of the text.
    bool next(INT_U32* code);

    const char* s;
    INT_U32 i;               // index of the next byte to read
    INT_U32 char_start;      // index of the first byte of the last character yielded
    INT_U8 hex;              // 1 inside a wide-character run
    ARGB_COLOUR* text;       // borrowed; may be null
    ARGB_COLOUR* background; // borrowed; may be null
    ARGB_COLOUR start_text;  // the colours the restore codes bring back
    ARGB_COLOUR start_background;

private:
    // Applies the colour group (marker twice: the start colour) opening at
    // s[i], if any, to *target when set. False when the group is never closed;
    // i is then at the end of the text.
    bool take_colour_group(char marker, ARGB_COLOUR* target, ARGB_COLOUR start);
};

// Text in a box ----------------------------------------------------------------

// One laid-out line of draw_text_in_box.
struct TEXT_LINE
{
    INT_U32 start;   // index in the text of the line's first byte
    INT_U32 count;   // characters in the line; all bits set: the whole rest of the text
    INT_U32 width;   // sum of the advances of the line's characters
    INT_U8 flags;    // TEXT_LINE_HEX, TEXT_LINE_HYPHEN, TEXT_LINE_ELLIPSIS
};
enum : INT_U8 { TEXT_LINE_HEX = 0x01, TEXT_LINE_HYPHEN = 0x02, TEXT_LINE_ELLIPSIS = 0x04 };
enum { TEXT_BOX_MAX_LINES = 256 };

// Lays the text out in the box x1..x2 by y1..y2 (inclusive) and draws it: line
// feeds break lines, long lines wrap at a blank or after a hyphen, else a word is
// broken with a hyphen; the last line that fits is shortened with "...". The
// alignment flags place the lines (default: centred both ways); the style bits
// are passed to every line.
void draw_text_in_box(IMAGE* img, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* text,
                      const ARGB_COLOUR* background, const ARGB_COLOUR* underline, INT_S8 font,
                      INT_U16 char_width, INT_S16 char_height, const char* s, INT_U16 flags);

// The layout alone: fills lines (TEXT_BOX_MAX_LINES records) and returns how
// many there are; 0 when nothing would be drawn.
INT_S32 layout_text_in_box(INT_S16 box_width, INT_S16 box_height, INT_S8 font, INT_U16 char_width,
                           INT_S16 char_height, const char* s, TEXT_LINE* lines);
