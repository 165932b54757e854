// The font system. Minimal for now: it keeps the started flag; the slot table
// and FreeType come with the text drawing.
#include "graphics/font.h"

namespace {
INT_U8 started = 0;
}

void font_system_start() { started = 1; }

void font_system_shutdown() { started = 0; }

INT_U8 fonts_started() { return started; }
