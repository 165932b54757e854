#pragma once
// A package member opened as a data file: the member is copied to a temporary
// file in "$TEMP", used through the DATA_FILE interface, and stored back into the
// package when it is closed (unless opened for reading); the copy is deleted.
#include "core/types.h"
#include "core/data_file.h"
#include "core/folder.h"
#include "core/package.h"

class TEXT_FILE;

class PACKAGE_DATA_FILE : public DATA_FILE
{
public:
    PACKAGE_DATA_FILE();
    // Stores the member back unless that was done already (finish_close) or the
    // file is read-only, then deletes the temporary copy.
    ~PACKAGE_DATA_FILE() override;

    // Stores the temporary copy back into the package; false (last error set)
    // when that fails.
    bool finish_close() override;

    PACKAGE* package;       // borrowed; must outlive the file
    FOLDER temp_folder;     // "$TEMP"
    char temp_name[256];    // "%08X.tmp"
    char entry_name[256];
    INT_U8 read_only;       // opened in mode 0
    INT_U8 stored;          // the store-back has run
    INT_U8 temp_created;    // temp_name was reserved in temp_folder
};

// Opens a member as a data file (mode and byte order as for DATA_FILE::open);
// null when the member is missing in mode 0, the name is too long, or the copy
// cannot be made (no temporary file is left then).
[[nodiscard]] PACKAGE_DATA_FILE* package_open_entry(PACKAGE* package, const char* entry_name, INT_S32 mode,
                                                    INT_U8 byte_order);
// Closes it with close_data_file; false when the store-back or a write failed.
bool package_close_data_entry(PACKAGE_DATA_FILE** file);

// The text-file counterpart; the temporary copy is opened with
// open_text_file_object (mode, flag).
[[nodiscard]] TEXT_FILE* package_open_text_entry(PACKAGE* package, const char* entry_name, INT_S32 mode,
                                                 INT_U8 flag);
void package_close_text_entry(TEXT_FILE** file);
