// The font system: one process-wide table of font slots over FreeType, the
// built-in table loaded at start, and the glyph caches the text renderer uses.
#include "graphics/font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "builtin_fonts.h"
#include "core/data_file.h"
#include "core/debug_stream.h"
#include "core/error.h"
#include "core/folder.h"
#include "core/utilities.h"
#include "platform/linux/file_system.h"

namespace {

FONT_SLOT* font_table = nullptr;   // owned; grown with realloc while started
INT_U16 slot_count = 0;
FT_Library freetype = nullptr;
INT_U8 started = 0;
INT_U8 load_builtin_fonts = 1;
INT_U32 render_count = 0;

// Codes above 255 have no place in a slot's cache. They are kept here, keyed by
// slot, code and the size the record was rendered at, and replaced in turn.
struct WIDE_GLYPH
{
    bool used;
    INT_S8 slot;
    INT_U32 code;
    GLYPH glyph;
};
constexpr int WIDE_CACHE_SIZE = 64;
WIDE_GLYPH wide_cache[WIDE_CACHE_SIZE];
int wide_next = 0;

// How each slot's face fits a character cell, by character size; measured
// once (a few milliseconds) and kept until the slot is unloaded or, past the
// cache's size, replaced in turn. The cache holds far more sizes than a
// program draws with, so a fit is not measured again while text is drawn.
struct CELL_FIT
{
    bool used;
    INT_S8 slot;
    INT_S16 char_width;
    INT_S16 char_height;
    FONT_CELL cell;
};
constexpr int CELL_CACHE_SIZE = 256;
CELL_FIT cell_cache[CELL_CACHE_SIZE];
int cell_next = 0;
int cell_last = 0;   // the entry found last: text asks for one size many times in a row

void release_glyph_record(GLYPH* glyph)
{
    free(glyph->coverage);
    glyph->coverage = nullptr;
}

void forget_wide_glyphs(INT_S32 slot)
{
    for (WIDE_GLYPH& entry : wide_cache) {
        if (entry.used && (slot < 0 || entry.slot == slot)) {
            release_glyph_record(&entry.glyph);
            entry = WIDE_GLYPH{};
        }
    }
}

// The letters whose marks and descenders the cell must hold: ASCII, Latin-1,
// Latin Extended-A and -B, Greek, Cyrillic and Latin Extended Additional (the
// capitals with carons, rings and ogoneks of central European names, the
// stacked marks of Vietnamese, Greek capitals with tonos).
struct CODE_RANGE
{
    INT_U32 first, last;
};
constexpr CODE_RANGE cell_letters[] = {{0x21, 0x7E},   {0xA1, 0xFF},   {0x100, 0x17F},  {0x180, 0x24F},
                                       {0x370, 0x3FF}, {0x400, 0x45F}, {0x1E00, 0x1EFF}};

// A face's letters with their unhinted extent in font units, read once per
// slot: a new size then renders only those whose extent lies near the face's
// extremes, since hinting moves an outline by about a pixel at most.
struct LETTER
{
    FT_UInt index;
    FT_Pos top, bottom;
};
struct FACE_LETTERS
{
    bool read = false;
    bool found = false;
    FT_Pos top = 0, bottom = 0;   // the extremes over all the letters
    std::vector<LETTER> letters;
};
FACE_LETTERS face_letters[FONT_SLOT_LIMIT];

// Slots whose face failed to render a glyph, told on the console once per face.
bool render_failure_told[FONT_SLOT_LIMIT];

void forget_cell_fits(INT_S32 slot)
{
    for (CELL_FIT& entry : cell_cache) {
        if (entry.used && (slot < 0 || entry.slot == slot))
            entry = CELL_FIT{};
    }
    for (INT_S32 i = 0; i < FONT_SLOT_LIMIT; i++) {
        if (slot < 0 || i == slot)
            face_letters[i] = FACE_LETTERS{};
    }
}

const FACE_LETTERS& letters_of(INT_S8 slot, FT_Face face)
{
    FACE_LETTERS& known = face_letters[slot];
    if (known.read)
        return known;
    known.read = true;
    // Codes that share a glyph (Latin A and Greek Alpha) are read once.
    std::vector<FT_UInt> indexes;
    for (const CODE_RANGE& range : cell_letters) {
        for (INT_U32 code = range.first; code <= range.last; code++) {
            const FT_UInt index = FT_Get_Char_Index(face, code);
            if (index != 0)
                indexes.push_back(index);
        }
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (const FT_UInt index : indexes) {
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0)
            continue;
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        if (metrics.height <= 0)
            continue;
        const LETTER letter = {index, metrics.horiBearingY, metrics.horiBearingY - metrics.height};
        if (!known.found) {
            known.top = letter.top;
            known.bottom = letter.bottom;
            known.found = true;
        }
        known.top = std::max(known.top, letter.top);
        known.bottom = std::min(known.bottom, letter.bottom);
        known.letters.push_back(letter);
    }
    return known;
}

// Rows above and below the baseline that the hinted letters take at a pixel
// size, as FreeType will render them. False when the face takes no such size.
bool measure_letters(FT_Face face, const FACE_LETTERS& known, INT_S32 pixel_width, INT_S32 pixel_height,
                     INT_S32* above, INT_S32* below)
{
    if (FT_Set_Pixel_Sizes(face, (FT_UInt)pixel_width, (FT_UInt)pixel_height) != 0)
        return false;
    // Letters more than two pixels inside the extremes cannot reach past them.
    const FT_Pos near = face->units_per_EM != 0 ? 2 * (FT_Pos)face->units_per_EM / std::max<INT_S32>(pixel_height, 1)
                                                : 0;
    INT_S64 top = 0, bottom = 0;
    bool found = false;
    for (const LETTER& letter : known.letters) {
        if (face->units_per_EM != 0 && letter.top < known.top - near && letter.bottom > known.bottom + near)
            continue;
        // Measured as it will be drawn: unhinted where hinting fails.
        if (FT_Load_Glyph(face, letter.index, FT_LOAD_DEFAULT) != 0 &&
            FT_Load_Glyph(face, letter.index, FT_LOAD_NO_HINTING) != 0)
            continue;
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        if (metrics.height <= 0)
            continue;
        // Rendering covers every pixel the outline touches: whole rows
        // outwards from its extent.
        top = std::max<INT_S64>(top, (metrics.horiBearingY + 63) >> 6);
        bottom = std::max<INT_S64>(bottom, (metrics.height - metrics.horiBearingY + 63) >> 6);
        found = true;
    }
    if (!found) {
        // A face without any of the letters: its own line metrics.
        top = (face->size->metrics.ascender + 63) >> 6;
        bottom = (-face->size->metrics.descender + 63) >> 6;
    }
    *above = (INT_S32)std::min<INT_S64>(std::max<INT_S64>(top, 0), 0x7FFF);
    *below = (INT_S32)std::min<INT_S64>(std::max<INT_S64>(bottom, 0), 0x7FFF);
    return true;
}

// Fits the face into the cell: the largest em, from a guess made with the
// unhinted extent, whose hinted letters take no more rows than the cell has.
FONT_CELL fit_cell(INT_S8 slot, FT_Face face, INT_S32 char_width, INT_S32 char_height)
{
    FONT_CELL cell = {(INT_S16)(char_width - 1), (INT_S16)(char_height - 1), 0, 0};
    const INT_S32 largest = char_height - 1;
    auto width_for = [&](INT_S32 em) {
        return std::max<INT_S32>(1, (INT_S32)(((INT_S64)(char_width - 1) * em + largest / 2) / largest));
    };

    INT_S32 em = largest;
    const FACE_LETTERS& known = letters_of(slot, face);
    if (FT_IS_SCALABLE(face) && face->units_per_EM != 0) {
        // The first guess, from the unhinted extent (the face's own when it has
        // none of the letters).
        const INT_S64 top = known.found ? known.top : face->ascender;
        const INT_S64 bottom = known.found ? known.bottom : face->descender;
        if (top - bottom > 0)
            em = (INT_S32)std::min<INT_S64>(largest, (INT_S64)char_height * face->units_per_EM / (top - bottom));
    }
    em = std::max<INT_S32>(em, 1);

    INT_S32 above = 0, below = 0;
    if (!measure_letters(face, known, width_for(em), em, &above, &below))
        return cell;   // a face of fixed sizes: left as it is asked for
    if (above + below <= char_height) {
        // The guess is usually right; hinting may leave room for a larger size.
        while (em < largest) {
            INT_S32 next_above = 0, next_below = 0;
            if (!measure_letters(face, known, width_for(em + 1), em + 1, &next_above, &next_below) ||
                next_above + next_below > char_height)
                break;
            em++;
            above = next_above;
            below = next_below;
        }
    } else {
        while (em > 1 && above + below > char_height) {
            em--;
            if (!measure_letters(face, known, width_for(em), em, &above, &below))
                return cell;
        }
    }
    cell.pixel_width = (INT_S16)width_for(em);
    cell.pixel_height = (INT_S16)em;
    cell.below = (INT_S16)std::min(below, char_height);
    cell.overshoot = (INT_S16)std::max(0, above + below - char_height);
    return cell;
}

void* allocate_or_die(size_t bytes)
{
    void* memory = calloc(1, bytes);
    if (memory == nullptr)
        report_error(0x23);
    return memory;
}

// Copies FreeType's rendering into the record's own coverage array, top row
// first, as 8-bit coverage. Anything that does not describe a consistent bitmap
// becomes an empty glyph, so a damaged face can never make the renderer read or
// write past an array.
void copy_bitmap(GLYPH* glyph, const INT_U8* buffer, long rows, long width, long signed_pitch, int pixel_mode)
{
    const long source_pitch = signed_pitch < 0 ? -signed_pitch : signed_pitch;
    const bool grey = pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = pixel_mode == FT_PIXEL_MODE_MONO;
    const long row_bytes = grey ? width : (width + 7) / 8;
    const bool usable = buffer != nullptr && (grey || mono) && rows > 0 && width > 0 && rows <= 32767 &&
                        width <= 32767 && source_pitch <= 32767 && row_bytes <= source_pitch;

    release_glyph_record(glyph);
    glyph->bitmap_width = 0;
    glyph->rows = 0;
    glyph->pitch = 0;
    if (!usable) {
        glyph->coverage = (INT_U8*)allocate_or_die(1);
        return;
    }

    const long pitch = grey ? source_pitch : width;
    glyph->coverage = (INT_U8*)allocate_or_die((size_t)(rows * pitch));
    glyph->bitmap_width = (INT_S16)width;
    glyph->rows = (INT_S16)rows;
    glyph->pitch = (INT_S16)pitch;
    for (long r = 0; r < rows; r++) {
        // A negative pitch means the rows are stored bottom-up from the buffer.
        const long source_row = signed_pitch < 0 ? rows - 1 - r : r;
        const INT_U8* from = buffer + source_row * source_pitch;
        INT_U8* to = glyph->coverage + r * pitch;
        if (grey) {
            memcpy(to, from, (size_t)source_pitch);
        } else {
            for (long c = 0; c < width; c++)
                to[c] = (from[c >> 3] & (0x80 >> (c & 7))) != 0 ? 255 : 0;
        }
    }
}

} // namespace

void font_system_start()
{
    if (started)
        return;
    if (FT_Init_FreeType(&freetype) != 0) {
        freetype = nullptr;
        report_error(0x21);
    }
    if (load_builtin_fonts) {
        // "$FONTDATA" is resolved once for the whole table; it names the same
        // folder for every row.
        FOLDER fonts;
        fonts.set_path("$FONTDATA");
        for (INT_U8 row = 0; row < BUILTIN_FONT_COUNT; row++)
            load_font_from_folder(builtin_fonts[row].file_name, builtin_fonts[row].display_name, (INT_S8)row, &fonts);
    }
    started = 1;
}

void font_system_shutdown()
{
    if (!started)
        return;
    unload_font(-1);
    forget_wide_glyphs(-1);
    forget_cell_fits(-1);
    free(font_table);
    font_table = nullptr;
    slot_count = 0;
    FT_Done_FreeType(freetype);
    freetype = nullptr;
    started = 0;
}

INT_U8 fonts_started() { return started; }

void fonts_builtin_off() { load_builtin_fonts = 0; }

INT_S16 load_font(const char* file_name, const char* display_name, INT_S8 slot)
{
    return load_font_from_folder(file_name, display_name, slot, nullptr);
}

INT_S16 load_font_from_folder(const char* file_name, const char* display_name, INT_S8 slot, FOLDER* folder)
{
    // Without FreeType there is nothing to load into.
    if (file_name == nullptr || freetype == nullptr)
        return -1;

    INT_S32 candidate;
    if (slot == -1) {
        candidate = slot_count < BUILTIN_FONT_COUNT ? BUILTIN_FONT_COUNT : slot_count;
    } else if (slot >= 0 && slot < BUILTIN_FONT_COUNT) {
        if (strcmp(file_name, builtin_fonts[slot].file_name) != 0)
            return -1;
        candidate = slot;
    } else if (slot >= BUILTIN_FONT_COUNT) {
        candidate = slot;
    } else {
        return -1;
    }

    FOLDER where;
    if (folder != nullptr)
        where = *folder;
    else
        where.set_path("$FONTDATA");
    DATA_FILE* file = open_data_file(where, file_name, 0, 0, false);
    if (file == nullptr)
        return -1;
    close_data_file(&file);

    if (candidate < slot_count && font_table[candidate].face != nullptr)
        return -1;

    bool reused = false;
    if (slot == -1 && slot_count > BUILTIN_FONT_COUNT) {
        for (INT_S32 i = BUILTIN_FONT_COUNT; i < slot_count; i++) {
            if (font_table[i].face == nullptr) {
                candidate = i;
                reused = true;
                break;
            }
        }
    }
    if (!reused && candidate >= slot_count) {
        // Slot numbers are signed bytes wherever text is drawn: a slot past 127
        // could be loaded but never used, so it is refused.
        if (candidate >= FONT_SLOT_LIMIT)
            return -1;
        void* grown = realloc(font_table, sizeof(FONT_SLOT) * (size_t)(candidate + 1));
        if (grown == nullptr)
            report_error(0x23);
        font_table = (FONT_SLOT*)grown;
        memset(font_table + slot_count, 0, sizeof(FONT_SLOT) * (size_t)(candidate + 1 - slot_count));
        slot_count = (INT_U16)(candidate + 1);
    }

    FONT_SLOT* target = &font_table[candidate];
    char font_path[FILE_PATH_SIZE];
    if (!join_folder_path(&where, file_name, font_path) || FT_New_Face(freetype, font_path, 0, &target->face) != 0) {
        target->face = nullptr;
        report_error(0x22, file_name);
    }
    target->coverage_max = 255;
    const char* name = display_name != nullptr ? display_name : file_name;
    strncpy(target->name, name, sizeof target->name - 1);
    target->name[sizeof target->name - 1] = '\0';
    return (INT_S16)candidate;
}

void unload_font(INT_S8 slot)
{
    if (slot == -1) {
        for (INT_S32 i = 0; i < slot_count; i++)
            unload_font((INT_S8)i);
        return;
    }
    if (font_table == nullptr || slot < 0 || slot >= slot_count)
        return;
    FONT_SLOT* target = &font_table[slot];
    if (target->face != nullptr)
        FT_Done_Face(target->face);
    target->face = nullptr;
    for (GLYPH*& glyph : target->glyphs) {
        if (glyph != nullptr) {
            release_glyph_record(glyph);
            free(glyph);
            glyph = nullptr;
        }
    }
    forget_wide_glyphs(slot);
    forget_cell_fits(slot);
    render_failure_told[slot] = false;
}

FONT_SLOT* font_slot(INT_S8 slot)
{
    if (font_table == nullptr || slot < 0 || slot >= slot_count || font_table[slot].face == nullptr)
        return nullptr;
    return &font_table[slot];
}

INT_U8 font_loaded(INT_S8 slot) { return font_slot(slot) != nullptr ? 1 : 0; }

const char* builtin_font_file_name(INT_U8 row)
{
    return row < BUILTIN_FONT_COUNT ? builtin_fonts[row].file_name : nullptr;
}

const char* builtin_font_display_name(INT_U8 row)
{
    return row < BUILTIN_FONT_COUNT ? builtin_fonts[row].display_name : nullptr;
}

void render_glyph(GLYPH* glyph, INT_U32 code, INT_S8 slot, INT_S16 pixel_width, INT_S16 pixel_height)
{
    if (glyph->width == pixel_width && glyph->height == pixel_height && glyph->coverage != nullptr)
        return;
    release_glyph_record(glyph);

    FONT_SLOT* font = font_slot(slot);
    if (font == nullptr || pixel_width < 0 || pixel_height < 0 || pixel_width > FONT_MAX_GLYPH_SIZE ||
        pixel_height > FONT_MAX_GLYPH_SIZE) {
        // Nothing to render with, or a size no glyph is rendered at: an empty
        // glyph that takes no room.
        *glyph = GLYPH{};
        glyph->width = pixel_width;
        glyph->height = pixel_height;
        glyph->coverage = (INT_U8*)allocate_or_die(1);
        return;
    }

    FT_Face face = font->face;
    render_count++;
    // A face that opened and passed its checks may still fail at one size or
    // on one glyph (a hinting program, a damaged outline); a failure is
    // logged, never fatal, as text is drawn long after a font was accepted.
    // A failed hinting program leaves the outline to draw unhinted; a glyph
    // that does not render at all draws nothing, and its record keeps the
    // size so the failure is met once.
    FT_Error error = FT_Set_Pixel_Sizes(face, (FT_UInt)pixel_width, (FT_UInt)pixel_height);
    bool unhinted = false;
    if (error == 0) {
        error = FT_Load_Char(face, code, FT_LOAD_RENDER);
        if (error != 0 && FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0)
            unhinted = true;
    }
    if (error != 0) {
        debug_printf(image_debug_stream(), "  render for '%c' failed with code 0x%2X\n", (char)code, error);
        if (!render_failure_told[slot]) {
            render_failure_told[slot] = true;
            char line[300];
            snprintf(line, sizeof line, "Font \"%s\" fails to render character %u at %d x %d pixels (error 0x%02X)%s",
                     font->name, (unsigned)code, (int)pixel_width, (int)pixel_height, (unsigned)error,
                     unhinted ? "; drawn unhinted" : "; drawn as nothing");
            debug_console_line(nullptr, 0, line);
        }
    }
    if (error != 0 && !unhinted) {
        *glyph = GLYPH{};
        glyph->width = pixel_width;
        glyph->height = pixel_height;
        glyph->coverage = (INT_U8*)allocate_or_die(1);
        return;
    }

    const FT_GlyphSlot rendered = face->glyph;
    glyph->width = pixel_width;
    glyph->height = pixel_height;
    glyph->advance = saturate_s16(rendered->advance.x >> 6);
    glyph->left = saturate_s16(rendered->bitmap_left);
    glyph->top = saturate_s16(rendered->bitmap_top);
    const FT_Bitmap& bitmap = rendered->bitmap;
    copy_bitmap(glyph, bitmap.buffer, (long)bitmap.rows, (long)bitmap.width, (long)bitmap.pitch, bitmap.pixel_mode);
    glyph->face_height = face->height;
    glyph->face_descender = face->descender;
}

bool font_cell(INT_S8 slot, INT_S16 char_width, INT_S16 char_height, FONT_CELL* cell)
{
    *cell = FONT_CELL{(INT_S16)(char_width - 1), (INT_S16)(char_height - 1), 0, 0};
    FONT_SLOT* font = font_slot(slot);
    if (font == nullptr || char_width < 2 || char_height < 2 || char_width > FONT_MAX_GLYPH_SIZE + 1 ||
        char_height > FONT_MAX_GLYPH_SIZE + 1)
        return false;
    const CELL_FIT& last = cell_cache[cell_last];
    if (last.used && last.slot == slot && last.char_width == char_width && last.char_height == char_height) {
        *cell = last.cell;
        return true;
    }
    for (int i = 0; i < CELL_CACHE_SIZE; i++) {
        const CELL_FIT& entry = cell_cache[i];
        if (entry.used && entry.slot == slot && entry.char_width == char_width && entry.char_height == char_height) {
            cell_last = i;
            *cell = entry.cell;
            return true;
        }
    }
    CELL_FIT& entry = cell_cache[cell_next];
    cell_last = cell_next;
    cell_next = (cell_next + 1) % CELL_CACHE_SIZE;
    entry.used = true;
    entry.slot = slot;
    entry.char_width = char_width;
    entry.char_height = char_height;
    entry.cell = fit_cell(slot, font->face, char_width, char_height);
    *cell = entry.cell;
    return true;
}

const GLYPH* font_glyph(INT_S8 slot, INT_U32 code, INT_S16 char_width, INT_S16 char_height)
{
    FONT_CELL cell;
    font_cell(slot, char_width, char_height, &cell);
    return font_glyph_in_cell(slot, code, cell);
}

const GLYPH* font_glyph_in_cell(INT_S8 slot, INT_U32 code, const FONT_CELL& cell)
{
    const INT_S16 pixel_width = cell.pixel_width;
    const INT_S16 pixel_height = cell.pixel_height;
    if (code < 256) {
        FONT_SLOT* font = font_slot(slot);
        if (font != nullptr) {
            GLYPH*& record = font->glyphs[code];
            if (record == nullptr)
                record = (GLYPH*)allocate_or_die(sizeof(GLYPH));
            render_glyph(record, code, slot, pixel_width, pixel_height);
            return record;
        }
    }
    for (WIDE_GLYPH& entry : wide_cache) {
        if (entry.used && entry.slot == slot && entry.code == code && entry.glyph.width == pixel_width &&
            entry.glyph.height == pixel_height && entry.glyph.coverage != nullptr)
            return &entry.glyph;
    }
    WIDE_GLYPH& entry = wide_cache[wide_next];
    wide_next = (wide_next + 1) % WIDE_CACHE_SIZE;
    release_glyph_record(&entry.glyph);
    entry = WIDE_GLYPH{};
    entry.used = true;
    entry.slot = slot;
    entry.code = code;
    render_glyph(&entry.glyph, code, slot, pixel_width, pixel_height);
    return &entry.glyph;
}

INT_S32 font_cell_overshoot(INT_S8 slot, INT_U16 char_height)
{
    if (char_height > FONT_MAX_GLYPH_SIZE + 1)
        return 0;
    FONT_CELL cell;
    if (!font_cell(slot, (INT_S16)char_height, (INT_S16)char_height, &cell))
        return 0;
    return cell.overshoot;
}

void store_glyph_bitmap(GLYPH* glyph, const INT_U8* buffer, INT_U32 rows, INT_U32 width, INT_S32 pitch,
                        INT_U8 pixel_mode)
{
    copy_bitmap(glyph, buffer, (long)rows, (long)width, (long)pitch, pixel_mode);
}

INT_U32 glyph_render_count() { return render_count; }
