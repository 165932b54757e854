// Drawing and measuring a line of text: the inline-code parser, one drawing pass
// with its reflection, and the shadow, inset and chiseled styles built from two
// passes each.
#include "graphics/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/marn_string.h"
#include "core/utilities.h"
#include "graphics/font.h"
#include "graphics/image.h"

namespace {

// One number of a colour group as "%hd" reads it: blanks, an optional sign,
// digits. Only the low 8 bits are kept, so the value is taken modulo 256.
bool read_number(const char** at, INT_U8* out)
{
    const char* p = *at;
    // Blanks are the space and the bytes from tab to carriage return, the set "%hd" skips.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // A sign with no digit after it fails, and *at is left where it was, so the caller sees
    // nothing consumed.
    if (*p < '0' || *p > '9')
        return false;
    unsigned value = 0;
    while (*p >= '0' && *p <= '9')
        value = (value * 10 + (unsigned)(*p++ - '0')) & 0xFFFF;
    if (negative)
        value = 0u - value;
    *out = (INT_U8)(value & 0xFF);
    *at = p;
    return true;
}

// Reads "alpha,red,green,blue" into the colour. A group that does not begin
// with four such numbers leaves the colour as it was.
void read_colour_group(const char* p, ARGB_COLOUR* colour)
{
    // The four numbers are gathered before anything is written, so a group that fails at its third
    // number leaves the colour untouched. Anything after the fourth number, up to the closing
    // marker, is ignored.
    INT_U8 parts[4];
    for (int n = 0; n < 4; n++) {
        if (n > 0) {
            // No blank may come before a comma, because read_number skips blanks only ahead of a
            // number.
            if (*p != ',')
                return;
            p++;
        }
        if (!read_number(&p, &parts[n]))
            return;
    }
    *colour = make_colour(parts[0], parts[1], parts[2], parts[3]);
}

// The blend of one coverage value k (already scaled) in the text colour.
inline void paint_pixel(ARGB_COLOUR* pixel, ARGB_COLOUR colour, INT_S32 k)
{
    // Zero or negative coverage leaves the pixel as it was.
    if (k <= 0)
        return;
    // At or above the threshold the colour replaces the pixel with its own alpha, and no blend is
    // done.
    if (k >= opaque_alpha_threshold) {
        *pixel = colour;
        return;
    }
    // Otherwise the colour's alpha byte is replaced by k and the result is blended over the pixel.
    blend_pixel(pixel, (colour & 0x00FFFFFF) | (ARGB_COLOUR)k << 24);
}

// Moves the pixel's lightness by shift in AHSL space and clamps it to 0..1 before converting back,
// so a large shift saturates to black or white instead of leaving the range.
inline void shift_lightness(ARGB_COLOUR* pixel, double shift)
{
    double a, h, s, l;
    colour_to_ahsl(pixel, &a, &h, &s, &l);
    l += shift;
    if (l < 0)
        l = 0;
    if (l > 1)
        l = 1;
    ahsl_to_colour(pixel, a, h, s, l);
}

// A character size as the drawing passes take it: glyphs are rendered at one
// pixel less, and never above FONT_MAX_GLYPH_SIZE.
bool usable_size(INT_U16 size) { return size >= 1 && size <= FONT_MAX_GLYPH_SIZE + 1; }

} // namespace

// A null text reads as empty. The hex flag is normalised to 0 or 1 so that next's toggle keeps it
// one of the two. The colours in force at construction are remembered so a doubled marker can
// restore them. With null colour pointers they stay invisible and groups are parsed but change
// nothing.
TEXT_CURSOR::TEXT_CURSOR(const char* text_in, INT_U8 hex_in, ARGB_COLOUR* text_colour,
                         ARGB_COLOUR* background_colour)
    : s(text_in != nullptr ? text_in : ""),
      i(0),
      char_start(0),
      hex(hex_in != 0 ? 1 : 0),
      text(text_colour),
      background(background_colour),
      start_text(text_colour != nullptr ? *text_colour : COLOUR_INVISIBLE),
      start_background(background_colour != nullptr ? *background_colour : COLOUR_INVISIBLE)
{
}

// Returns true when no group starts here or a whole group was consumed. It returns false only when
// the opening marker has no partner, and then i is moved onto the terminating zero so the cursor
// ends.
bool TEXT_CURSOR::take_colour_group(char marker, ARGB_COLOUR* target, ARGB_COLOUR start)
{
    if (s[i] != marker)
        return true;
    // A doubled marker sets the target back to the colour the cursor started with, and consumes
    // both bytes.
    if (s[i + 1] == marker) {
        if (target != nullptr)
            *target = start;
        i += 2;
        return true;
    }
    // The group runs to the next byte equal to the marker. A marker followed by "255,255,0,0" and
    // a second marker reads those four numbers and resumes after the second marker.
    const char* close = strchr(s + i + 1, marker);
    if (close == nullptr) {
        i += (INT_U32)strlen(s + i);
        return false;
    }
    if (target != nullptr)
        read_colour_group(s + i + 1, target);
    i = (INT_U32)(close - s) + 1;
    return true;
}

bool TEXT_CURSOR::next(INT_U32* code)
{
    // Each round either returns one code (true) or reaches the end (false). Mode toggles and
    // dropped bytes loop back, so groups that come after them are taken as well.
    for (;;) {
        // A colour group only at the start of a step: text colour first, then
        // background. Bytes that follow a group are looked at as characters.
        if (!take_colour_group(0x02, text, start_text) || !take_colour_group(0x03, background, start_background))
            return false;

        // char_start marks where this character's bytes begin, after any groups. text_box restarts
        // measuring and breaks lines from it.
        char_start = i;
        const char byte = s[i];
        if (byte == 0)
            return false;
        if (byte == 0x01) {
            // A comma after the opening byte leads the first group; after the
            // closing byte it is a character like any other.
            hex ^= 1;
            i++;
            if (hex && s[i] == ',')
                i++;
            continue;
        }
        // In a run, a code is exactly four hex digits, and one comma after it is eaten as a
        // separator. So "0041,0042" yields two codes and no comma.
        if (hex) {
            int k = 0;
            while (k < 4 && is_hex_digit(s[i + k]))
                k++;
            if (k == 4) {
                *code = hex4_value(s + i);
                i += 4;
                if (s[i] == ',')
                    i++;
                return true;
            }
            // Bytes up to and including the first that is no digit are dropped;
            // the end of the text is never skipped.
            if (s[i + k] == 0) {
                // Only the k digits are skipped, so the cursor stops on the zero and this and
                // every later call return false.
                i += (INT_U32)k;
                return false;
            }
            // Example: "12x" inside a run has k = 2, so "12x" is dropped and reading goes on after
            // the x.
            i += (INT_U32)k + 1;
            continue;
        }
        *code = (INT_U8)byte;
        i++;
        return true;
    }
}

// The values 255 and 0xFFFF mean "the image's own". They are replaced only when an image is given;
// with no image they are passed on as they are.
TEXT_METRICS::TEXT_METRICS(IMAGE* img, INT_U8 font_in, INT_U16 char_width_in, INT_U16 char_height_in)
{
    if (img != nullptr) {
        if (font_in == 255)
            font_in = img->font;
        if (char_width_in == 0xFFFF)
            char_width_in = img->char_width;
        if (char_height_in == 0xFFFF)
            char_height_in = img->char_height;
    }
    // counts_bytes is set when the font or either size cannot be drawn. Widths are then plain byte
    // counts, and the cell is never filled.
    counts_bytes =
        font_slot((INT_S8)font_in) == nullptr || !usable_size(char_width_in) || !usable_size(char_height_in);
    font = (INT_S8)font_in;
    char_width = (INT_S16)char_width_in;
    char_height = (INT_S16)char_height_in;
    // The cell is zeroed so it holds a defined value even in byte-count mode.
    cell = FONT_CELL{};
    if (!counts_bytes)
        font_cell(font, char_width, char_height, &cell);
}

// Reads the advance from the cell fetched once in the constructor, so measuring many characters
// does not refit the size.
INT_S32 TEXT_METRICS::advance(INT_U32 code) const
{
    return font_glyph_in_cell(font, code, cell)->advance;
}

// count limits how many characters are summed, with 0xFFFFFFFF meaning all of them. Colour groups
// and run markers cost neither width nor count.
INT_S32 text_width(IMAGE* img, INT_U8 font, INT_U16 char_width, INT_U16 char_height, const char* s, INT_U32 count,
                   INT_U8 hex)
{
    if (s == nullptr)
        return 0;
    const TEXT_METRICS metrics(img, font, char_width, char_height);
    // In byte-count mode the answer is strlen(s), whatever count is and whatever markers s holds.
    if (metrics.counts_bytes)
        return (INT_S32)strlen(s);
    if (s[0] == '\0' || count == 0)
        return 0;

    // No colour pointers are passed, so groups are stepped over without effect.
    TEXT_CURSOR cursor(s, hex);
    INT_S32 width = 0;
    INT_U32 code;
    while (cursor.next(&code)) {
        width += metrics.advance(code);
        // Example: count 3 on "abcdef" sums the advances of a, b and c, then stops.
        if (count != 0xFFFFFFFFu && --count == 0)
            break;
    }
    return width;
}

// Uses the same "image's own" values as TEXT_METRICS, for the font and height only.
INT_S32 text_overshoot(IMAGE* img, INT_U8 font, INT_U16 char_height)
{
    if (img != nullptr) {
        if (font == 255)
            font = img->font;
        if (char_height == 0xFFFF)
            char_height = img->char_height;
    }
    return font_cell_overshoot((INT_S8)font, char_height);
}

// Example: overshoot 3, top 0, y 1, block_height 20, bottom 100 gives min(3, 81) = 3, so y becomes
// 3. With bottom 20, min(3, 1) = 1, so y stays 1. The result is never above y, and a negative
// overshoot counts as 0.
INT_S32 text_top_holding_glyphs(IMAGE* img, INT_U8 font, INT_U16 char_height, INT_S32 y, INT_S32 block_height,
                                INT_S32 top, INT_S32 bottom)
{
    const INT_S32 overshoot = std::max(0, text_overshoot(img, font, char_height));
    if (y >= top + overshoot)
        return y;
    return std::max(y, std::min(top + overshoot, bottom + 1 - block_height));
}

void draw_text_run(IMAGE* img, INT_S16 x, INT_S16 y, ARGB_COLOUR* text, ARGB_COLOUR* background,
                   const ARGB_COLOUR* underline, FLOAT_64 lightness, INT_S8 font, INT_S16 char_width,
                   INT_S16 char_height, const char* s, INT_S32 count, INT_U8 hex, INT_S16 reflection_gap)
{
    if (img == nullptr || !img->clip_usable() || img->pixels == nullptr)
        return;
    FONT_SLOT* slot = font_slot(font);
    if (slot == nullptr || char_width < 1 || char_height < 1 || s == nullptr || s[0] == '\0' || count == 0)
        return;
    if (text == nullptr || background == nullptr)
        return;

    // This is the slot's highest coverage value, with 255 used when it is zero. Coverage is
    // divided by it so that full coverage maps to the text colour's alpha.
    const INT_S32 full = slot->coverage_max != 0 ? slot->coverage_max : 255;
    const INT_S32 text_alpha = colour_alpha(*text);
    // The underline is drawn only when one is given and its alpha is not zero.
    const bool underline_on = underline != nullptr && colour_alpha(*underline) != 0;
    // Pixels below the image's right and bottom edges are never addressed: the
    // glyph box ends one column and one row inside them.
    const INT_S32 image_right = img->origin_x + img->width;
    const INT_S32 image_bottom = img->origin_y + img->height;

    // The face fits the cell (font_cell): its deepest letters end on the
    // cell's last row, its tallest marks start on or below the first. The
    // baseline row is y + char_height - 1 + descent.
    FONT_CELL cell;
    font_cell(font, char_width, char_height, &cell);
    // Example: cell.below 3 gives descent -2, which raises the baseline two rows above the cell's
    // last row.
    const INT_S32 descent = 1 - cell.below;

    // The colour pointers go to the cursor, so groups in s rewrite *text and *background as
    // drawing goes on. Later characters use the new colours, and the caller's variables keep them
    // afterwards.
    TEXT_CURSOR cursor(s, hex, text, background);
    INT_S32 pen = x;
    INT_U32 code;
    while (cursor.next(&code)) {
        // A count of -1 means no limit. Otherwise the count is lowered per character, and the loop
        // ends after the character that brings it to 0.
        if (count != -1)
            count--;
        const GLYPH* glyph = font_glyph_in_cell(font, code, cell);
        const INT_S32 advance = glyph->advance;

        // The background covers the character's whole advance and cell height, and it is painted
        // before the glyph so the glyph lands on top of it.
        if (colour_alpha(*background) != 0 && img->clip_usable())
            img->fill_rect_unchecked(saturate_s16(pen), y, saturate_s16(pen + advance), saturate_s16(y + char_height),
                                     background, 1);
        if (underline_on && img->clip_usable()) {
            // The underline row is one below the baseline row, y + char_height - 1 + descent.
            const INT_S16 line_y = saturate_s16(y + char_height + descent);
            img->draw_line_unchecked(saturate_s16(pen), line_y, saturate_s16(pen + advance - 1), line_y,
                                     underline, 1, 1);
        }

        // The glyph box sits at the pen plus the left bearing. Its top is glyph->top rows above
        // the baseline.
        const INT_S32 gx = pen + glyph->left;
        const INT_S32 gy = y + char_height - 1 - glyph->top + descent;
        const INT_S32 w = image_right - gx - 1 < glyph->bitmap_width ? image_right - gx - 1 : glyph->bitmap_width;
        const INT_S32 h = image_bottom - gy - 1 < glyph->rows ? image_bottom - gy - 1 : glyph->rows;
        // A glyph whose box misses the clip entirely draws nothing, not even its dirty mark.
        // Background and underline were already handled above.
        if (gy <= img->clip_bottom && gx <= img->clip_right && gx + w > img->clip_left && gy + h > img->clip_top) {
            img->mark_dirty(saturate_s16(pen), y, saturate_s16(pen + advance), saturate_s16(y + char_height));
            // Example: clip_left 10 and gx 7 give c0 = 3. With clip_right 20 and w 15, c1 =
            // min(14, 15) = 14, so columns 3..13 of the glyph are painted.
            const INT_S32 c0 = img->clip_left - gx > 0 ? img->clip_left - gx : 0;
            const INT_S32 c1 = img->clip_right - gx + 1 < w ? img->clip_right - gx + 1 : w;
            const INT_U8* coverage = glyph->coverage;
            const INT_S32 pitch = glyph->pitch;

            // Row r of the glyph box, drawn at image row at_y with strength
            // numerator/denominator (the reflection fades; the glyph is whole).
            auto draw_row = [&](INT_S32 r, INT_S32 at_y, INT_S32 numerator, INT_S32 denominator) {
                if (at_y < img->clip_top || at_y > img->clip_bottom)
                    return;
                const INT_U8* from = coverage + r * pitch;
                ARGB_COLOUR* row = img->pixels + (at_y - img->origin_y) * img->stride;
                const INT_S32 shift = gx - img->origin_x;
                // With lightness 0 the coverage is painted in the text colour. With any other
                // lightness the text colour is ignored and the pixels already there are lightened
                // or darkened in proportion to coverage.
                if (lightness == 0) {
                    const ARGB_COLOUR colour = *text;
                    for (INT_S32 c = c0; c < c1; c++) {
                        INT_S32 k = from[c];
                        // Example: full 255, text alpha 128 and coverage 200 give k = 100.
                        if (full != text_alpha)
                            k = k * text_alpha / full;
                        // Reflected rows fade from a third of full strength down. With h = 10 the
                        // first reflected row has 10/10/3 and the last has 1/10/3.
                        if (denominator != 0)
                            k = k * numerator / denominator / 3;
                        paint_pixel(&row[shift + c], colour, k);
                    }
                } else {
                    double base = lightness;
                    if (denominator != 0)
                        base = numerator * lightness / denominator / 3;
                    for (INT_S32 c = c0; c < c1; c++) {
                        const INT_S32 k = from[c];
                        shift_lightness(&row[shift + c], k == full ? base : k * base / full);
                    }
                }
            };

            // The glyph itself is drawn at full strength; a denominator of 0 means no fade.
            for (INT_S32 r = 0; r < h; r++)
                draw_row(r, gy + r, 0, 0);

            // A reflection_gap of -1 means no reflection.
            if (reflection_gap != -1) {
                INT_S32 gap = reflection_gap;
                // When the cell's descent reaches further below the baseline than this glyph does,
                // the gap grows by twice that depth. Example: descent -2 with a glyph that has
                // nothing below the baseline gives 2 > 0, so gap += 4.
                if (-descent > glyph->rows - glyph->top)
                    gap += 2 * -descent;
                img->mark_dirty(saturate_s16(pen), saturate_s16(y + char_height), saturate_s16(pen + advance),
                                saturate_s16(y + 2 * char_height));
                // Row i draws glyph row 2h-1-i, so the glyph's bottom row comes first and the
                // image is upside down. It begins gap rows below the glyph's last drawn row.
                for (INT_S32 i = h; i < 2 * h; i++)
                    draw_row(2 * h - 1 - i, gy + i + gap, 2 * h - i, h);
            }
        }

        // Drawing stops once the pen reaches the image's right edge or the count runs out.
        pen += advance;
        if (pen >= image_right || count == 0)
            break;
    }
}

void draw_text_effects(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text, const ARGB_COLOUR* background,
                       const ARGB_COLOUR* underline, INT_S8 font, INT_U16 char_width, INT_U16 char_height,
                       const char* s, INT_U16 flags, INT_S32 count, INT_U8 hex)
{
    if (font_slot(font) == nullptr || !usable_size(char_width) || !usable_size(char_height))
        return;
    const INT_S16 w = (INT_S16)char_width;
    const INT_S16 h = (INT_S16)char_height;
    // A gap of 1 asks each pass for a reflection; -1 asks for none.
    const INT_S16 gap = (flags & TEXT_REFLECT) != 0 ? 1 : -1;
    // The caller's colours are copied. Colour groups in s then rewrite only t and b, and each pass
    // starts again from the caller's values. Null pointers count as invisible.
    const ARGB_COLOUR caller_text = text != nullptr ? *text : COLOUR_INVISIBLE;
    const ARGB_COLOUR caller_background = background != nullptr ? *background : COLOUR_INVISIBLE;
    const ARGB_COLOUR caller_underline = underline != nullptr ? *underline : COLOUR_INVISIBLE;
    const ARGB_COLOUR none = COLOUR_INVISIBLE;

    ARGB_COLOUR t, b;
    // Only one style is drawn, tested in the order shadow, inset, chiseled, plain.
    if ((flags & TEXT_SHADOW) != 0) {
        t = make_colour(50, 0, 0, 0);
        b = caller_background;
        // The shadow pass, two pixels right and down in a faint black, carries the background and
        // the underline. The text pass after it paints neither, so it does not cover the shadow.
        draw_text_run(img, saturate_s16(x + 2), saturate_s16(y + 2), &t, &b, &caller_underline, 0, font, w, h, s, count,
                      hex, gap);
        t = caller_text;
        b = none;
        draw_text_run(img, x, y, &t, &b, &none, 0, font, w, h, s, count, hex, gap);
    } else if ((flags & TEXT_INSET) != 0) {
        double a, hue, sat, light;
        colour_to_ahsl(&caller_text, &a, &hue, &sat, &light);
        b = none;
        // Light text gets a dark copy up and to the left. Dark text gets a white copy down and to
        // the right, and is then drawn on top.
        if (light > 0.5) {
            t = make_colour(100, 0, 0, 0);
            draw_text_run(img, saturate_s16(x - 1), saturate_s16(y - 1), &t, &b, &none, 0, font, w, h, s, count, hex,
                          gap);
        } else {
            t = make_colour(100, 255, 255, 255);
            draw_text_run(img, saturate_s16(x + 1), saturate_s16(y + 1), &t, &b, &none, 0, font, w, h, s, count, hex,
                          gap);
        }
        t = caller_text;
        b = none;
        draw_text_run(img, x, y, &t, &b, &caller_underline, 0, font, w, h, s, count, hex, gap);
    } else if ((flags & TEXT_CHISELED) != 0) {
        t = caller_text;
        b = none;
        // Both chiseled passes only shift lightness and never paint the text colour. Pixels are
        // lightened one pixel down and right, then darkened at x,y.
        draw_text_run(img, saturate_s16(x + 1), saturate_s16(y + 1), &t, &b, &none, 0.15, font, w, h, s, count, hex,
                      gap);
        t = caller_text;
        b = none;
        draw_text_run(img, x, y, &t, &b, &caller_underline, -0.1, font, w, h, s, count, hex, gap);
    } else {
        t = caller_text;
        b = caller_background;
        draw_text_run(img, x, y, &t, &b, &caller_underline, 0, font, w, h, s, count, hex, gap);
    }
}

void draw_text(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text, const ARGB_COLOUR* background,
               const ARGB_COLOUR* underline, INT_S8 font, INT_U16 char_width, INT_U16 char_height, const char* s,
               INT_U16 flags, INT_S32 count, INT_U8 hex)
{
    if (img == nullptr || !img->clip_usable())
        return;
    // Here the "image's own" font is given as -1. The sizes use 0xFFFF as TEXT_METRICS does.
    if (font == -1)
        font = (INT_S8)img->font;
    if (char_width == 0xFFFF)
        char_width = img->char_width;
    if (char_height == 0xFFFF)
        char_height = img->char_height;
    draw_text_effects(img, x, y, text, background, underline, font, char_width, char_height, s, flags, count, hex);
}

void draw_char(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text, const ARGB_COLOUR* background,
               const ARGB_COLOUR* underline, INT_S8 font, INT_U16 char_width, INT_U16 char_height, INT_U8 c,
               INT_U16 flags)
{
    // The one-character string lives in a static buffer that every call rewrites. A zero byte
    // gives an empty string, which draw_text_run leaves undrawn.
    static char buffer[2];
    buffer[0] = (char)c;
    buffer[1] = '\0';
    if (img != nullptr && img->clip_usable())
        draw_text_effects(img, x, y, text, background, underline, font, char_width, char_height, buffer, flags, -1,
                          0);
}

namespace {

void draw_formatted(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text, const ARGB_COLOUR* background,
                    const ARGB_COLOUR* underline, INT_S8 font, INT_U16 char_width, INT_U16 char_height,
                    const char* format, va_list arguments)
{
    char buffer[TEXT_PRINTF_SIZE];
    if (format == nullptr)
        return;
    // vsnprintf stops at TEXT_PRINTF_SIZE - 1 characters and always ends the buffer with a zero.
    vsnprintf(buffer, sizeof buffer, format, arguments);
    if (img != nullptr && img->clip_usable())
        draw_text_effects(img, x, y, text, background, underline, font, char_width, char_height, buffer, 0, -1, 0);
}

} // namespace

void draw_text_printf(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text, const ARGB_COLOUR* background,
                      const ARGB_COLOUR* underline, INT_S8 font, INT_U16 char_width, INT_U16 char_height,
                      const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    draw_formatted(img, x, y, text, background, underline, font, char_width, char_height, format, arguments);
    va_end(arguments);
}

// Passing an invisible underline means no underline is drawn, whatever the image's defaults.
void draw_text_printf_no_underline(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text,
                                   const ARGB_COLOUR* background, INT_S8 font, INT_U16 char_width,
                                   INT_U16 char_height, const char* format, ...)
{
    const ARGB_COLOUR none = COLOUR_INVISIBLE;
    va_list arguments;
    va_start(arguments, format);
    draw_formatted(img, x, y, text, background, &none, font, char_width, char_height, format, arguments);
    va_end(arguments);
}

void draw_text_printf_shadow(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text,
                             const ARGB_COLOUR* background, INT_S8 font, INT_U16 char_width, INT_U16 char_height,
                             const char* format, ...)
{
    const ARGB_COLOUR none = COLOUR_INVISIBLE;
    va_list arguments;
    va_start(arguments, format);
    draw_formatted(img, x, y, text, background, &none, font, char_width, char_height, format, arguments);
    va_end(arguments);
}

void draw_text_printf_default_font(IMAGE* img, INT_S16 x, INT_S16 y, const ARGB_COLOUR* text,
                                   const ARGB_COLOUR* background, const char* format, ...)
{
    // A null image returns before va_start, so the argument list is never opened.
    if (img == nullptr)
        return;
    const ARGB_COLOUR none = COLOUR_INVISIBLE;
    va_list arguments;
    va_start(arguments, format);
    draw_formatted(img, x, y, text, background, &none, (INT_S8)img->font, img->char_width, img->char_height, format,
                   arguments);
    va_end(arguments);
}
