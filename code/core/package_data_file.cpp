#include "core/package_data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/folder_alias.h"
#include "core/text_file.h"
#include "platform/linux/file_system.h"

namespace
{
// Picks a free temporary name in folder and creates the file exclusively (never
// through a link), so no other file can take the name between the choice and
// the copy.
bool reserve_temp_file(const FOLDER& folder, char* temp_name)
{
    for (int attempt = 0; attempt < 64; attempt++)
    {
        char path[FILE_PATH_SIZE];
        if (!make_temp_name(&folder, temp_name, 256, ".tmp") || !join_folder_path(&folder, temp_name, path))
            return false;
        int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            close(fd);
            return true;
        }
        // The name generator may itself have created the file it picked: an
        // empty regular file of ours (never a link) is that reservation.
        struct stat status;
        if (errno == EEXIST && lstat(path, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0 &&
            status.st_uid == geteuid())
            return true;
    }
    return false;
}

// Fills the temporary copy with the member when it exists. False when the
// member exists but could not be copied; *exists tells whether it exists.
bool copy_member(PACKAGE* package, const char* entry_name, const FOLDER& temp_folder, const char* temp_name,
                 bool* exists)
{
    *exists = false;
    if (!package->file || package->root.first_entry == 0)
        return true;
    PACKAGE_ENTRY scratch = {};
    *exists = package_entry_exists(package, entry_name, &scratch);
    package_clear_entry(&scratch);
    if (!*exists)
        return true;
    return package_extract(package, temp_folder, temp_name, entry_name);
}

bool store_member(PACKAGE* package, const FOLDER& temp_folder, const char* temp_name, const char* entry_name)
{
    if (package_add_file(package, temp_folder, temp_name, entry_name))
        return true;
    if (last_error_code() == 0)
        set_last_error_and_log(0x1008, entry_name, PACKAGE_SOURCE_PATH, __LINE__);
    return false;
}

// What a text entry keeps besides its TEXT_FILE, found again at close.
struct PACKAGE_TEXT_ENTRY
{
    TEXT_FILE* file;
    PACKAGE* package;
    FOLDER temp_folder;
    char temp_name[256];
    char entry_name[256];
    INT_U8 read_only;
};
std::vector<PACKAGE_TEXT_ENTRY*> text_entries;
} // namespace

PACKAGE_DATA_FILE::PACKAGE_DATA_FILE()
    : DATA_FILE(-1), package(nullptr), temp_folder(), temp_name(), entry_name(), read_only(0), stored(0),
      temp_created(0)
{
}

PACKAGE_DATA_FILE::~PACKAGE_DATA_FILE()
{
    if (stream)
        close_streams();
    if (!stored)
        finish_close();
}

bool PACKAGE_DATA_FILE::finish_close()
{
    if (stored)
        return true;
    stored = 1;
    bool ok = true;
    if (package && !read_only && temp_created)
        ok = store_member(package, temp_folder, temp_name, entry_name);
    if (temp_created)
        delete_file(&temp_folder, temp_name);
    temp_created = 0;
    return ok;
}

PACKAGE_DATA_FILE* package_open_entry(PACKAGE* package, const char* entry_name, INT_S32 mode, INT_U8 byte_order)
{
    if (!package || !entry_name || !entry_name[0] || strlen(entry_name) >= 256 || mode < 0 || mode > 2)
        return nullptr;
    PACKAGE_DATA_FILE* file = new PACKAGE_DATA_FILE();
    file->temp_folder.set_path("$TEMP");
    file->package = package;
    strcpy(file->entry_name, entry_name);
    file->read_only = mode == 0;
    if (!reserve_temp_file(file->temp_folder, file->temp_name))
    {
        file->stored = 1;
        delete file;
        return nullptr;
    }
    file->temp_created = 1;
    bool exists = false;
    bool ok = copy_member(package, entry_name, file->temp_folder, file->temp_name, &exists);
    // A member to read must exist: the reserved copy is empty, not missing.
    if (ok && mode == 0 && !exists)
        ok = false;
    if (ok)
        ok = file->open(file->temp_folder, file->temp_name, mode, byte_order, false);
    if (!ok)
    {
        // Nothing is stored back from a copy that never opened.
        file->package = nullptr;
        delete file;
        return nullptr;
    }
    return file;
}

bool package_close_data_entry(PACKAGE_DATA_FILE** file)
{
    if (!file)
        return true;
    DATA_FILE* closing = *file;
    *file = nullptr;
    return close_data_file(&closing);
}

TEXT_FILE* package_open_text_entry(PACKAGE* package, const char* entry_name, INT_S32 mode, INT_U8 flag)
{
    if (!package || !entry_name || !entry_name[0] || strlen(entry_name) >= 256 || mode < 0)
        return nullptr;
    PACKAGE_TEXT_ENTRY* record = new PACKAGE_TEXT_ENTRY();
    record->temp_folder.set_path("$TEMP");
    record->package = package;
    strcpy(record->entry_name, entry_name);
    record->read_only = mode == 0;
    if (!reserve_temp_file(record->temp_folder, record->temp_name))
    {
        delete record;
        return nullptr;
    }
    bool exists = false;
    bool ok = copy_member(package, entry_name, record->temp_folder, record->temp_name, &exists);
    if (ok && mode == 0 && !exists)
        ok = false;
    TEXT_FILE* text = new TEXT_FILE();
    if (ok)
        ok = open_text_file_object(&record->temp_folder, record->temp_name, static_cast<INT_U32>(mode), flag != 0,
                                   text);
    if (ok)
    {
        record->file = text;
        text_entries.push_back(record);
        return text;
    }
    delete text;
    delete_file(&record->temp_folder, record->temp_name);
    delete record;
    return nullptr;
}

void package_close_text_entry(TEXT_FILE** file)
{
    if (!file || !*file)
        return;
    PACKAGE_TEXT_ENTRY* record = nullptr;
    for (size_t i = 0; i < text_entries.size(); i++)
    {
        if (text_entries[i]->file == *file)
        {
            record = text_entries[i];
            text_entries.erase(text_entries.begin() + static_cast<long>(i));
            break;
        }
    }
    close_text_file(file);
    if (!record)
        return;
    // Like a data entry: a writable text entry goes back into the package, and
    // the copy never outlives the entry.
    if (!record->read_only)
        store_member(record->package, record->temp_folder, record->temp_name, record->entry_name);
    delete_file(&record->temp_folder, record->temp_name);
    delete record;
}
