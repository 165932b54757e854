#pragma once
// The library's built-in 70 x 70 window icon in XPM form.

// XPM data: a header line, the colours, then one line per row.
extern const char* linux_icon_xpm[];
