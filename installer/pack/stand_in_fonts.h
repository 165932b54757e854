#pragma once
// The faces of Debian's fonts-dejavu-core that stand in for the 23 built-in
// font files when the publisher gives no font folder (the same table as
// data/sample/link_fonts.sh).
#include <string>
#include "core/types.h"

// The stand-in face file of built-in font row (0-22).
const char* stand_in_face(INT_U8 row);

// The folder the faces are taken from: $DEJAVU_FOLDER when set (as for
// link_fonts.sh), else where fonts-dejavu-core installs them.
std::string stand_in_folder();

// The refusal when neither a font folder nor the stand-ins are there (the
// path of a face found missing): names the 23 files and where they come from.
std::string missing_fonts_message(const std::string& missing_face);
