#pragma once
// The process-wide table of font slots over FreeType.
#include "core/types.h"

// Starts the font system once; a second start does nothing. Fatal on failure.
void font_system_start();
// When started: unloads every slot, frees the table and ends FreeType.
void font_system_shutdown();
// The started flag.
INT_U8 fonts_started();
