#include "package_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/debug_stream.h"
#include "core/folder.h"
#include "core/package.h"
#include "graphics/font.h"
#include "platform/linux/file_system.h"

namespace
{
// Text is drawn at the character size less one (22 x 22 by default); the small
// size catches hinting that fails only when glyphs shrink.
const FT_UInt CHECKED_SIZES[] = {8, 21};

bool face_renders(FT_Face face)
{
    // Without a character map FreeType takes a code for a glyph index, and the
    // wide codes a text may carry (up to 0xFFFF) would name glyphs the face
    // lacks; with one, every code reaches a glyph of the face.
    if (!FT_IS_SCALABLE(face) || face->charmap == nullptr)
        return false;
    FT_UInt glyph = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph))
        if (static_cast<FT_Long>(glyph) >= face->num_glyphs)
            return false;
    // Every glyph's outline, whichever code reaches it.
    for (FT_Long index = 0; index < face->num_glyphs; ++index)
        if (FT_Load_Glyph(face, static_cast<FT_UInt>(index), FT_LOAD_NO_SCALE) != 0)
            return false;
    for (FT_UInt size : CHECKED_SIZES)
    {
        if (FT_Set_Pixel_Sizes(face, size, size) != 0)
            return false;
        for (FT_ULong code = 0; code < 256; ++code)
            if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
                return false;
    }
    return true;
}
} // namespace

bool font_file_renders(const FOLDER& folder, const char* file_name)
{
    char path[FILE_PATH_SIZE];
    FOLDER where = folder;
    if (file_name == nullptr || !join_folder_path(&where, file_name, path))
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool usable = false;
    if (FT_New_Face(library, path, 0, &face) == 0)
    {
        usable = face_renders(face);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (!usable)
        debug_printf(installer_debug_stream(), "The package's font \"%s\" cannot be sized and rendered\n", file_name);
    return usable;
}

bool load_package_fonts(PACKAGE* package, const FOLDER& folder)
{
    bool carried[BUILTIN_FONT_COUNT] = {};
    bool usable = true;
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT && usable; ++i)
    {
        const char* name = builtin_font_file_name(i);
        PACKAGE_ENTRY entry = {};
        const bool present = package_entry_exists(package, name, &entry);
        package_clear_entry(&entry);
        if (!present)
            continue;
        carried[i] = true;
        usable = package_extract_with_progress(package, folder, name, name, nullptr, 0) &&
                 font_file_renders(folder, name);
    }
    FOLDER where = folder;
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
    {
        if (!carried[i])
            continue;
        const char* name = builtin_font_file_name(i);
        if (usable)
            load_font_from_folder(name, builtin_font_display_name(i), static_cast<INT_S8>(i), &where);
        delete_file(&where, name);
    }
    return usable;
}
