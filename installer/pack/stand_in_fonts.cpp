/*
 * Supplies, for each built-in font row, a face file name from the fonts-dejavu-core package, the
 * folder to look for it in, and the refusal text when a face is missing. build_package uses all
 * three when no -f folder is given.
 */
#include "stand_in_fonts.h"

#include <cstdlib>
#include "graphics/font.h"

namespace
{
// Row by row as the built-in font table.
const char* const stand_in_faces[BUILTIN_FONT_COUNT] = {
    "DejaVuSans-Bold.ttf",          "DejaVuSans-Oblique.ttf",         "DejaVuSans-BoldOblique.ttf",
    "DejaVuSans.ttf",               "DejaVuSansMono-Bold.ttf",        "DejaVuSans-Bold.ttf",
    "DejaVuSerif-Italic.ttf",       "DejaVuSans-BoldOblique.ttf",     "DejaVuSans-Bold.ttf",
    "DejaVuSans-Oblique.ttf",       "DejaVuSans.ttf",                 "DejaVuSerif-Bold.ttf",
    "DejaVuSerif-Italic.ttf",       "DejaVuSansMono-Oblique.ttf",     "DejaVuSerif-Bold.ttf",
    "DejaVuSerif.ttf",              "DejaVuSansMono-BoldOblique.ttf", "DejaVuSansMono.ttf",
    "DejaVuSansMono.ttf",           "DejaVuSerif-Bold.ttf",           "DejaVuSerif-BoldItalic.ttf",
    "DejaVuSerif-Italic.ttf",       "DejaVuSerif.ttf",
};
} // namespace

// A row past the table gives an empty name instead of reading outside it.
const char* stand_in_face(INT_U8 row) { return row < BUILTIN_FONT_COUNT ? stand_in_faces[row] : ""; }

std::string stand_in_folder()
{
    // An empty DEJAVU_FOLDER counts as unset, and the standard install folder is used.
    const char* folder = std::getenv("DEJAVU_FOLDER");
    return folder != nullptr && folder[0] != '\0' ? folder : "/usr/share/fonts/truetype/dejavu";
}

std::string missing_fonts_message(const std::string& missing_face)
{
    std::string names;
    // Quotes every built-in name, with ", " between names and nothing before the first.
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
        names += std::string(i == 0 ? "" : ", ") + "\"" + builtin_font_file_name(i) + "\"";
    return "fonts: no -f folder was given and the stand-in face \"" + missing_face +
           "\" (fonts-dejavu-core) is missing. The installer's pages need " +
           "the 23 built-in font files " + names +
           ": give -f with a folder holding them (data/sample/link_fonts.sh fills one with links to " +
           "fonts-dejavu-core), install fonts-dejavu-core, or set DEJAVU_FOLDER to where its faces are";
}
