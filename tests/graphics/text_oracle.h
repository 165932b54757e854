#pragma once
// An independent FreeType view of a face, so tests can state where glyphs must
// land without reading the library's caches. The size a character cell fits
// the face at is the library's (font_cell, tested on its own); the glyphs and
// their places are FreeType's.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

#include "core/types.h"
#include "graphics/font.h"

struct ORACLE_GLYPH
{
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> coverage;   // width per row
    int at(int column, int row) const
    {
        if (column < 0 || row < 0 || column >= width || row >= rows)
            return 0;
        return coverage[(size_t)(row * width + column)];
    }
};

class FACE_ORACLE
{
public:
    // slot: where the library holds the same face.
    FACE_ORACLE(const char* path, INT_S8 slot_in) : slot(slot_in)
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, path, 0, &face);
    }
    ~FACE_ORACLE()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FACE_ORACLE(const FACE_ORACLE&) = delete;
    FACE_ORACLE& operator=(const FACE_ORACLE&) = delete;

    bool ok() const { return face != nullptr; }

    // The glyph as the library renders it for a character size.
    ORACLE_GLYPH glyph(unsigned long code, int char_width, int char_height) const
    {
        ORACLE_GLYPH g;
        FONT_CELL cell;
        font_cell(slot, (INT_S16)char_width, (INT_S16)char_height, &cell);
        FT_Set_Pixel_Sizes(face, (FT_UInt)cell.pixel_width, (FT_UInt)cell.pixel_height);
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
            return g;
        const FT_GlyphSlot slot = face->glyph;
        g.advance = (int)(slot->advance.x >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = (int)slot->bitmap.width;
        g.rows = (int)slot->bitmap.rows;
        for (int r = 0; r < g.rows; r++)
            for (int c = 0; c < g.width; c++)
                g.coverage.push_back(slot->bitmap.buffer[r * slot->bitmap.pitch + c]);
        return g;
    }
    int advance(unsigned long code, int size) const { return glyph(code, size, size).advance; }
    // The descent the renderer places the baseline with: the baseline row is
    // y + char_height - 1 + descent (the cell's rows below the baseline, less one).
    int descent(int char_height) const
    {
        FONT_CELL cell;
        font_cell(slot, (INT_S16)char_height, (INT_S16)char_height, &cell);
        return 1 - cell.below;
    }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    INT_S8 slot;
};
