#pragma once
// The built-in fonts an installation package carries. A package is outside
// input, and the text functions end the program when FreeType cannot size or
// render a face: so every font the package carries is checked before any is
// loaded, and a package with a damaged or bitmap-only font is refused.
#include "core/types.h"

class FOLDER;
class PACKAGE;

// Whether FreeType opens the file as a scalable face with a character map that
// leads every code to one of its glyphs, whose every glyph loads, and which
// sizes and renders each 8-bit code at a small and at the default text size.
[[nodiscard]] bool font_file_renders(const FOLDER& folder, const char* file_name);

// Extracts the built-in fonts the package carries into folder (a private one
// of the run's, see enter_scratch_folder), checks each with font_file_renders,
// then loads them into their slots; the extracted files are deleted again. A
// font the package lacks leaves its slot empty. False, with no slot loaded,
// when a font member does not extract or a font is refused.
[[nodiscard]] bool load_package_fonts(PACKAGE* package, const FOLDER& folder);
