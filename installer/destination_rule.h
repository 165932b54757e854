#pragma once
// The destination rule shared by the packing tool and the install step: a
// destination path text names a folder inside the application's own folders.
//
// The text begins with one of the application-scoped path variables: "$HERE"
// and "$APP" (both the install folder during the install), "$USERAPP",
// "$USERDATA", "$USERPREFS", "$USERSAVES" (the per-user folders named for the
// application) and, for the system_ fields only, "$SYSAPP", "$SYSDATA",
// "$SYSPREFS". The variable ends the text or is followed by "/", and the ".."
// components after it never climb above the folder it names. Every other
// component is an exact name in the system's form (system_name_from_text):
// none becomes "..", "." or nothing on the disk. An absolute path,
// a drive root ("$ROOTn"), "$TEMP" or any other variable is refused.

enum DESTINATION_VERDICT
{
    DESTINATION_OK = 0,
    DESTINATION_NO_VARIABLE,       // no variable at the start (an absolute or bare path)
    DESTINATION_UNKNOWN_VARIABLE,  // a variable outside the allowed set for the field
    DESTINATION_OUTSIDE_ROOT,      // ".." climbs above the variable's folder
    DESTINATION_BAD_NAME,          // a component that is no exact name (system_text.h)
};

// system_field: the text is one of the system_ destination fields, which may
// also use the system variables.
DESTINATION_VERDICT check_destination_path(const char* text, bool system_field);

// A name that is one plain path component in the system's form: not empty,
// no "/", not "." or "..", no control byte, and the exact library form of
// those bytes (system_name_from_text), so that no two names name one file.
bool is_plain_name(const char* name);
