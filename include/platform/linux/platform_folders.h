#pragma once
// The Linux places behind the path variables: nine platform folder kinds, found
// or created, and the temporary folder recorded for removal at exit.
#include "core/types.h"

class FOLDER;

// Kinds of resolve_platform_folder and the variables resolved through them.
enum
{
    PLATFORM_FOLDER_APP = 0,       // "$APP", "$BASE": the executable's folder
    PLATFORM_FOLDER_USER_APP = 1,  // "$USERAPP"
    PLATFORM_FOLDER_USER_DATA = 2, // "$USERDATA"
    PLATFORM_FOLDER_USER_PREFS = 3,// "$USERPREFS"
    PLATFORM_FOLDER_USER_SAVES = 4,// "$USERSAVES"
    PLATFORM_FOLDER_SYS_APP = 5,   // "$SYSAPP"
    PLATFORM_FOLDER_SYS_DATA = 6,  // "$SYSDATA"
    PLATFORM_FOLDER_SYS_PREFS = 7, // "$SYSPREFS"
    PLATFORM_FOLDER_TEMP = 8       // "$TEMP"
};

// The temporary folder chosen in this run (empty until then). Once set, later
// resolutions of kind 8 answer it while it exists, so "$TEMP" never moves.
extern char recorded_temp_folder[2048];

// On success the folder names an existing directory. On failure its path may
// hold a text that was tried; the caller sets it anew. An application name
// with a ".." component is refused for kinds 1 to 8, and one with '/' for a
// temporary folder in the shared "/tmp" (a name "a/b" is fine elsewhere).
// Kind 8 without create makes nothing: the path names where the folder would
// be, and the answer is whether a usable one is there.
bool resolve_platform_folder(FOLDER* folder, INT_U32 kind, const char* application_name, INT_U8 create);

// Removes the recorded temporary folder with its contents (links inside are
// removed, never followed) and forgets it. Called once at the end of a run.
void remove_recorded_temp_folder();
