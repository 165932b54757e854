#pragma once
// The destination rule shared by the packing tool and the install step: a
// destination path text names a folder inside the application's own folders.
//
// The text begins with one of the application-scoped path variables: "$HERE"
// and "$APP" (both the install folder during the install), "$USERAPP",
// "$USERDATA", "$USERPREFS", "$USERSAVES" (the per-user folders named for the
// application) and, for the system_ fields only, "$SYSAPP", "$SYSDATA",
// "$SYSPREFS". The variable ends the text or is followed by "/", and the ".."
// components after it never climb above the folder it names. An absolute path,
// a drive root ("$ROOTn"), "$TEMP" or any other variable is refused.

enum DESTINATION_VERDICT
{
    DESTINATION_OK = 0,
    DESTINATION_NO_VARIABLE,       // no variable at the start (an absolute or bare path)
    DESTINATION_UNKNOWN_VARIABLE,  // a variable outside the allowed set for the field
    DESTINATION_OUTSIDE_ROOT,      // ".." climbs above the variable's folder
};

// system_field: the text is one of the system_ destination fields, which may
// also use the system variables.
DESTINATION_VERDICT check_destination_path(const char* text, bool system_field);

// A name that is one plain path component: not empty, no "/", not "." or "..",
// no control byte but the run byte 0x01 (system_text.h: a run never spells a
// '/' or a "..").
bool is_plain_name(const char* name);
