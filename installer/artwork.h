#pragma once
// The installer's own artwork, built on first use and valid for the run: the
// window icon (XPM, "64 64 837 2") and the two 353 x 143 splash images in the
// source-array form IMAGE::from_c_array reads.
#include "core/types.h"
#include "graphics/image.h"

constexpr INT_U16 INSTALLER_SPLASH_WIDTH = 353;
constexpr INT_U16 INSTALLER_SPLASH_HEIGHT = 143;

const char* const* installer_icon_xpm();
const EMBEDDED_IMAGE* installer_start_splash();
const EMBEDDED_IMAGE* installer_closing_splash();
