#pragma once
// Services around FOLDER: user-defined folder names consulted before the path
// variables, folder listings for the file chooser, recursive deletion of a
// folder's contents, temporary file names and display texts for listings.
#include "core/folder.h"
#include "core/marn_string.h"
#include "core/ptrarray.h"
#include "core/types.h"

struct FOLDER_ALIAS
{
    MARN_STRING name; // exact, case-sensitive; no text: never found by FOLDER::set
    FOLDER folder;
};

// The process-wide alias table; it owns its records (deleter delete_folder_alias).
PTRARRAY* folder_alias_table();
// Finds the record named exactly name (null: the first without a name).
FOLDER_ALIAS* find_folder_alias(const char* name);

void add_folder_alias(const char* name, const FOLDER* folder);
void remove_folder_alias(const char* name);
void delete_folder_alias(void* record, PTR_INT_CAST user);
// Releases a PTRARRAY and all its items through its deleter.
void free_pointer_array(PTRARRAY* table);

struct FOLDER_LISTING_ENTRY
{
    FOLDER folder;     // the listed folder (the same for every entry of a listing)
    char name[256];
    INT_U8 is_folder;
    INT_U8 hidden;     // name begins with '.'
    INT_U8 read_only;  // owner write bit (0200) missing
    INT_U64 size;      // bytes
    INT_U32 modified;  // seconds since 1970-01-01 UTC
};

// Lists the folder's subfolders (want_folders set) or its other entries into a
// C-allocated array owned by the caller, sorted by name in byte order. Without
// append a new array is started (the old one is not freed).
void get_folder_listing(const FOLDER* folder, INT_U8 want_folders, INT_U8 show_hidden, INT_U8 append,
                        FOLDER_LISTING_ENTRY** entries, INT_S32* count, const char* filter, INT_U32 match_mode,
                        INT_S32 initial_size, INT_S32 grow_step);
void free_folder_listing(FOLDER_LISTING_ENTRY** entries);

// Deletes everything inside the folder (or inside its named subfolder), leaving
// the folder. Symbolic links inside are removed as links, never followed.
// Every entry that can be deleted is; false when the subfolder is missing, or
// when anything is left (an entry that cannot be deleted, a folder that cannot
// be read), so an answer of true means the folder is empty.
bool delete_folder_contents(const FOLDER* folder, const char* subfolder);

// Writes a free name "%08X%s" into output and creates that file empty and
// exclusively, so the name cannot be taken in between.
bool make_temp_name(const FOLDER* folder, char* output, INT_S16 size, const char* extension);

// Display texts in process-wide buffers valid until the next call.
const char* size_text(const FOLDER_LISTING_ENTRY* entry);
// The same text for a size in bytes: "%.1lf b", "k", "M" or "G" above each step.
const char* byte_size_text(INT_U64 size);
const char* date_text(const FOLDER_LISTING_ENTRY* entry);
