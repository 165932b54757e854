#pragma once
// The two images built into the library, as source arrays: a version byte (1),
// the width and the height as big-endian u16, then blue, green, red and alpha
// for each pixel, row by row. IMAGE::from_c_array reads this form.
#include "core/types.h"

constexpr INT_U16 BUILTIN_LOGO_WIDTH = 80;
constexpr INT_U16 BUILTIN_LOGO_HEIGHT = 75;
constexpr INT_U16 BUILTIN_APPLICATION_WIDTH = 195;
constexpr INT_U16 BUILTIN_APPLICATION_HEIGHT = 80;

// The About box logo (80 x 75). Built on first use; valid for the run.
const INT_U8* builtin_logo_array();
// The default application image (195 x 80). Built on first use; valid for the run.
const INT_U8* builtin_application_array();
