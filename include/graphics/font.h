#pragma once
// The process-wide table of font slots over FreeType. A slot holds one face,
// its name and a cache of rendered glyphs, one per 8-bit character code, each
// valid for the character size it was last rendered at. Slots 0 to 22 are
// reserved for the built-in table; applications load further fonts into slot
// 23 and up. Main thread only.
#include "core/types.h"

class FOLDER;
struct FT_FaceRec_;

// Slots reserved for the built-in table and the number of slots the signed
// 8-bit slot numbers of the drawing interfaces can address.
constexpr INT_S32 BUILTIN_FONT_COUNT = 23;
constexpr INT_S32 FONT_SLOT_LIMIT = 128;

// One rendered character. Created zero-filled; render_glyph brings it up to
// date for a size.
struct GLYPH
{
    INT_S16 width;           // pixel width it was rendered at (0 before the first rendering)
    INT_S16 height;          // pixel height it was rendered at
    INT_S16 advance;         // horizontal advance in whole pixels (26.6 advance >> 6, sign kept)
    INT_S16 left;            // bitmap left bearing in pixels
    INT_S16 top;             // rows from the bitmap's first row up to the baseline
    INT_S16 bitmap_width;    // coverage pixels per row; never more than pitch
    INT_S16 rows;            // coverage rows
    INT_S16 pitch;           // bytes per coverage row
    INT_U8* coverage;        // owned: rows * pitch bytes of 8-bit coverage, top row first (at least 1 byte)
    INT_S16 face_height;     // the face's line height in font units
    INT_S16 face_descender;  // the face's descender in font units (negative below the baseline)
};

struct FONT_SLOT
{
    char name[128];          // the display name given at loading, else the file name
    FT_FaceRec_* face;       // owned FreeType face; null means the slot is empty
    INT_U8 coverage_max;     // 255 once a face is loaded: coverage of a fully covered pixel
    GLYPH* glyphs[256];      // owned records by 8-bit code; null until first drawn or measured
};

// Starts the font system once (loading the built-in table unless switched off);
// a second start does nothing. Fatal on failure.
void font_system_start();
// When started: unloads every slot, frees the table and ends FreeType.
void font_system_shutdown();
// The started flag.
INT_U8 fonts_started();
// Keeps font_system_start from loading the built-in table; matters only before
// the start.
void fonts_builtin_off();

// Loads a font file from "$FONTDATA" into a slot: -1 asks for the next free slot
// from 23 on, 0..22 only the built-in file of that row (exact name), 23..127 that
// slot when it is empty. Returns the slot used or -1 (nothing changed) when the
// slot is refused, occupied or the file does not open. A file that opens but is
// no font is fatal error 0x22.
INT_S16 load_font(const char* file_name, const char* display_name, INT_S8 slot);
// The same from a folder; null means "$FONTDATA".
INT_S16 load_font_from_folder(const char* file_name, const char* display_name, INT_S8 slot, FOLDER* folder);
// Releases one slot (face and cached glyphs; the name stays); -1 releases every
// slot. Anything else outside the table does nothing.
void unload_font(INT_S8 slot);
// 1 when the slot exists and holds a face.
INT_U8 font_loaded(INT_S8 slot);
// The slot when it exists and holds a face, else null.
FONT_SLOT* font_slot(INT_S8 slot);

// The built-in table's texts for rows 0 to 22; null for any other row.
const char* builtin_font_file_name(INT_U8 row);
const char* builtin_font_display_name(INT_U8 row);

// Largest glyph size rendered, in pixels each way. Sizes come from style sets
// and skins, up to 32767: one glyph at that size takes over a gigabyte, so a
// larger size renders the empty glyph instead.
constexpr INT_S16 FONT_MAX_GLYPH_SIZE = 1024;

// Brings a glyph record up to date for a code and pixel size; a record already
// rendered at that size is left alone. A size below 0 or above
// FONT_MAX_GLYPH_SIZE gives an empty glyph that takes no room, and so does a
// size or code the face fails to render (logged on the image debug stream and,
// once per face, on the console). The slot must hold a face. FreeType's
// metrics are bounded before they are stored, so the coverage array always
// holds rows * pitch bytes and bitmap_width never exceeds pitch.
void render_glyph(GLYPH* glyph, INT_U32 code, INT_S8 slot, INT_S16 pixel_width, INT_S16 pixel_height);

// Stores a rendered bitmap (FreeType's buffer, rows, width, signed pitch and
// pixel mode: 1 one bit per pixel, 2 8-bit grey) into the record as 8-bit
// coverage, top row first, replacing any coverage it held. A bitmap that does
// not describe itself consistently (other modes, rows narrower than their
// pixels, sizes past 16 bits) is stored as an empty glyph.
void store_glyph_bitmap(GLYPH* glyph, const INT_U8* buffer, INT_U32 rows, INT_U32 width, INT_S32 pitch,
                        INT_U8 pixel_mode);

// How a face is fitted into a character cell. The whole face, marks over
// capitals included, stands inside the cell: glyphs are rendered at the largest
// size, at most char_height - 1 pixels to the em (and char_width - 1 across,
// scaled by the same ratio), at which the hinted letters the face has of
// ASCII, Latin-1, Latin Extended-A and -B, Greek, Cyrillic and Latin Extended
// Additional together take no more than char_height rows;
// the baseline lies `below` rows above the cell's bottom, so the deepest of
// them ends on its last row. A face reaching higher or lower than those
// letters for other characters is not shrunk further.
struct FONT_CELL
{
    INT_S16 pixel_width;    // the size glyphs are rendered at
    INT_S16 pixel_height;
    INT_S16 below;          // rows of the cell below the baseline
    INT_S16 overshoot;      // rows the letters still reach above the cell (a cell too low for any size)
};

// The fit for a slot and character size, measured once per slot and size.
// False, with the unfitted sizes (char_width - 1, char_height - 1) and 0 rows,
// when the slot holds no face or either size is not one the text functions
// draw (below 2 or above FONT_MAX_GLYPH_SIZE + 1).
bool font_cell(INT_S8 slot, INT_S16 char_width, INT_S16 char_height, FONT_CELL* cell);

// The text renderer's glyph lookup: the current rendering of a code for a
// character size (rendered at the size font_cell gives). Codes up to 255 live
// in the slot's own cache; larger codes (wide-character runs) in a small
// shared cache keyed by slot, code and size, so a run drawn every frame is not
// rendered every frame. The record stays valid until the next lookup or
// rendering, or until the slot is unloaded. The slot must hold a face and both
// sizes must be at least 1.
const GLYPH* font_glyph(INT_S8 slot, INT_U32 code, INT_S16 char_width, INT_S16 char_height);
// The same for a cell font_cell gave, for callers that draw or measure many
// characters at one size and look the fit up once.
const GLYPH* font_glyph_in_cell(INT_S8 slot, INT_U32 code, const FONT_CELL& cell);

// Rows by which glyphs of a slot's face can reach above their character cell
// of char_height rows: font_cell's overshoot, 0 but for cells too low to hold
// the face at any size, for an empty slot or a height the text functions do
// not draw.
INT_S32 font_cell_overshoot(INT_S8 slot, INT_U16 char_height);

// How many times FreeType has been asked to render a glyph since the start;
// lets tests and benchmarks see the caches work.
INT_U32 glyph_render_count();
