// DATABASE::load_package: opens the installation package, reads its database,
// installs the built-in fonts from it (refusing a package whose fonts do not
// render) and prepares the run's counts, the destination and the file
// chooser's icons.
#include "database.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "core/data_file.h"
#include "core/debug_stream.h"
#include "core/package.h"
#include "graphics/font.h"
#include "platform/linux/file_system.h"
#include "package_fonts.h"
#include "unpack.h"
#include "wm/file_select.h"

namespace
{
// The thirteen file chooser icons and the database icons they come from.
struct ICON_MAP
{
    INT_U8 chooser;
    INT_U8 database;
};
const ICON_MAP chooser_icons[] = {
    {0, 11},  {1, 12},  {2, 13},  {3, 14},  {4, 15},  {5, 16},  {6, 17},
    {7, 18},  {8, 19},  {9, 20},  {FILE_SELECT_ICON_PARENT, 21}, {FILE_SELECT_ICON_FILE, 22},
    {FILE_SELECT_ICON_FOLDER, 23},
};

// Reads the database from the package's "database.bin", copied into folder
// and deleted again; false when the member is missing or does not read whole.
bool read_database_member(DATABASE* database, PACKAGE* package, const FOLDER& folder)
{
    const char* const name = "database.bin";
    PACKAGE_ENTRY entry = {};
    const bool present = package_entry_exists(package, name, &entry);
    package_clear_entry(&entry);
    if (!present || !package_extract_with_progress(package, folder, name, name, nullptr, 0))
        return false;
    bool read = false;
    if (DATA_FILE* member = open_data_file(folder, name, 0, 255, false))
    {
        read = database->get_from_data_device(member);
        close_data_file(&member);
    }
    delete_file(&folder, name);
    return read;
}
} // namespace

bool DATABASE::load_package(const char* name)
{
    debug_printf(installer_debug_stream(), "Loading DB...");
    DATA_FILE* probe = open_data_file(data_folder, name, 0, 255, false);
    if (probe == nullptr)
        return false;
    close_data_file(&probe);

    delete package;
    package = new PACKAGE(data_folder, name, true, 1024, true, true);
    bool database_read = false;
    // The database and the fonts are read from copies in a private folder of
    // this run: a kill while they are there leaves them to the next run's
    // start-up clean-up, never in the shared "$TEMP" for good.
    FOLDER scratch;
    if (package->file != nullptr && enter_scratch_folder(*this, &scratch))
    {
        database_read = read_database_member(this, package, scratch);
        // A font that cannot be sized and rendered would end the program at
        // the first text: the package is refused instead.
        if (database_read && !load_package_fonts(package, scratch))
            database_read = false;
        leave_scratch_folder(*this, scratch);
    }

    delete package;
    package = nullptr;
    INT_U32 cache = file_cache_sz;
    if (cache < static_cast<INT_U32>(DATA_FILE_MIN_BUFFER))
        cache = DATA_FILE_MIN_BUFFER;
    if (cache > static_cast<INT_U32>(DATA_FILE_MAX_BUFFER))
        cache = DATA_FILE_MAX_BUFFER;
    file_cache_size = static_cast<INT_S32>(cache);
    package = new PACKAGE(data_folder, name, true, 1024, true, true);

    if (!database_read)
    {
        // An unpacked package that does not load is of no further use.
        if (temporary_package)
            remove_unpacked_package(this);
        return false;
    }

    total_files = 0;
    for (INT_U16 i = 0; i < install_sz; ++i)
    {
        INSTALLATION_RECORD& installation = installations[i];
        total_files += installation.file_sz;
        installation.has_desktop_shortcut = 0;
        installation.has_menu_shortcut = 0;
        for (INT_U16 s = 0; s < installation.shortcut_sz; ++s)
        {
            const SHORTCUT_RECORD& shortcut = installation.shortcuts[s];
            if (!check_platform(shortcut.platform))
                continue;
            if (shortcut.menu_section[0] != '\0')
                installation.has_menu_shortcut = 1;
            else
                installation.has_desktop_shortcut = 1;
        }
    }
    if (install_sz > 0)
        std::snprintf(destination_path, sizeof destination_path, "%s", installations[0].default_path);

    for (const ICON_MAP& map : chooser_icons)
    {
        IMAGE& source = icons[map.database];
        IMAGE& target = file_select_icons[map.chooser];
        target.create(source.width, source.height);
        target.copy_from(&source, 0, 0, 0, 0, source.width, source.height, 1);
    }
    return true;
}
