#pragma once
// The compiled-in table of the 23 built-in fonts: the file each reserved slot
// loads from "$FONTDATA" and the name it is shown under.

struct BUILTIN_FONT
{
    const char* file_name;
    const char* display_name;
};

extern const BUILTIN_FONT builtin_fonts[23];
