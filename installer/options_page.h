#pragma once
// The options page (page 7 of INSTALL_DIALOG) and the desktop-size check.
#include "core/types.h"

class DATABASE;

// The two row heights of the options page from the grid's row height h: the
// spacer height s = h / 3 and the control row height r = h + ((h - s) * 3) / 5.
void options_row_heights(INT_S32 h, INT_S32* spacer, INT_S32* row);

// Once per run (desktop_size_checked): compares the desktop with
// CHECK_DESKTOP_SIZE; a desktop too small stores desktop_check_message and
// opens the confirmation (answered by INSTALL_DIALOG::handle_button, id 9).
// True when the confirmation was opened.
bool check_desktop_size(DATABASE& database);
