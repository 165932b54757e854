#pragma once
// The existing-installation check's reading of "install_log.txt".
#include "core/types.h"

#include <cstddef>

// The destination of a settings line holds at most this many characters.
enum : INT_S32
{
    SETTINGS_DESTINATION_SIZE = 1024
};

// Parses what follows "Settings: " as "%d %hd %1024c": the settings value, the
// system-paths flag (16 bits) and the rest of the line as the destination
// (a line feed or carriage return at its end is not part of it). False when
// a number is missing or malformed or no destination follows.
// destination holds SETTINGS_DESTINATION_SIZE + 1 bytes.
bool parse_settings_line(const char* text, INT_S16* system_paths, char* destination);
