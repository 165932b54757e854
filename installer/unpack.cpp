#include "unpack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "artwork.h"
#include "core/data_file.h"
#include "core/folder.h"
#include "core/package.h"
#include "core/system_text.h"
#include "core/utilities.h"
#include "database.h"
#include "elf_end.h"
#include "graphics/please_wait.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/desktop.h"
#include "platform/linux/entry.h"
#include "platform/linux/file_system.h"
#include "platform/linux/platform_folders.h"
#include "platform/linux/window.h"
#include "unpack_stream.h"
#include "wm/page_manager.h"
#include "wm/progress_bar.h"
#include "wm/screen_object.h"

namespace
{
const char* const package_name = "installer.pkg";
constexpr ARGB_COLOUR opaque_blue = 0xFF0000FF;
constexpr ARGB_COLOUR opaque_black = 0xFF000000;

// Every live run holds an exclusive lock on this file in its private folder,
// for as long as the process lives; a later run that can take the lock knows
// the folder's run is gone. The file appears under this name only once locked.
const char* const lock_name = "run.lock";
const char* const private_prefix = "installer-";

struct MADE_FOLDER
{
    std::string path;
    int lock;   // the run's lock on the folder, -1 where the file system offers none
};

// Private folders this process made, removed at exit whatever the way out.
// Never destroyed, so the exit handler can still read it.
std::vector<MADE_FOLDER>& made_folders()
{
    static auto* folders = new std::vector<MADE_FOLDER>();
    return *folders;
}

// Whether the per-name "$TEMP" folder is an installer's: this run made it,
// or found the private folder of another run in it (a live run's, or one a
// killed run left).
bool installers_temp = false;

// The per-name "$TEMP" may hold the private folder of another installer of
// the same name, and may have been there before any installer: it goes only
// when it is an installer's and empty, so whichever run leaves last removes
// it (rmdir never removes a folder that holds anything). The library's own
// removal of the whole folder at the end of main is called off.
void leave_shared_temp()
{
    if (installers_temp && recorded_temp_folder[0] != '\0')
        rmdir(recorded_temp_folder);
    installers_temp = false;
    recorded_temp_folder[0] = '\0';
}

// Locks a fresh private folder for this run: the lock file is made and locked
// under another name and then renamed, so a later run never finds it unlocked.
// -1 when the file system offers no lock; the folder is used all the same.
int lock_private_folder(const std::string& path)
{
    const std::string fresh = path + "/" + lock_name + ".new";
    const int descriptor = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return -1;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 || rename(fresh.c_str(), (path + "/" + lock_name).c_str()) != 0)
    {
        unlink(fresh.c_str());
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// Empties and removes a private folder that is this process's, or whose lock
// it holds: every entry but a folder is unlinked (a link as a link), then the
// folder goes.
void empty_and_remove_folder(const std::string& path)
{
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    DIR* entries = fdopendir(folder);
    if (entries == nullptr)
    {
        close(folder);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(entries))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    for (const std::string& name : names)
        unlinkat(folder, name.c_str(), 0);
    closedir(entries);
    rmdir(path.c_str());
}

// Removes a private folder this process made, with everything in it, and
// gives up its lock.
void remove_folder(const MADE_FOLDER& folder)
{
    empty_and_remove_folder(folder.path);
    if (folder.lock >= 0)
        close(folder.lock);
}

std::vector<MADE_FOLDER>::iterator find_made_folder(const std::string& path)
{
    auto& folders = made_folders();
    return std::find_if(folders.begin(), folders.end(), [&](const MADE_FOLDER& made) { return made.path == path; });
}

bool is_made_folder(const std::string& path)
{
    return find_made_folder(path) != made_folders().end();
}

// Removes path and takes it off the list of made folders when this process
// made it; false when it did not.
bool forget_made_folder(const std::string& path)
{
    const auto made = find_made_folder(path);
    if (made == made_folders().end())
        return false;
    remove_folder(*made);
    made_folders().erase(made);
    return true;
}

// Removes the private folders that earlier runs of this program left in its
// "$TEMP" when they were killed: those whose lock nobody holds. A folder
// without its lock file (being made this moment, or not an installer's) and
// one a live run holds are left alone. True when it found the private folder
// of any run, live or ended.
bool remove_folders_of_ended_runs(const std::string& temp)
{
    DIR* entries = opendir(temp.c_str());
    if (entries == nullptr)
        return false;
    std::vector<std::string> candidates;
    const size_t prefix_length = std::strlen(private_prefix);
    while (const dirent* entry = readdir(entries))
        if (std::strncmp(entry->d_name, private_prefix, prefix_length) == 0 &&
            std::strlen(entry->d_name) == prefix_length + 6)
            candidates.push_back(temp + "/" + entry->d_name);
    closedir(entries);
    bool found = false;
    for (const std::string& path : candidates)
    {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
            continue;
        const int lock = open((path + "/" + lock_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0)
            continue;
        found = true;
        if (flock(lock, LOCK_EX | LOCK_NB) == 0)
            empty_and_remove_folder(path);
        close(lock);
    }
    return found;
}

void remove_made_folders()
{
    for (const MADE_FOLDER& folder : made_folders())
        remove_folder(folder);
    made_folders().clear();
    leave_shared_temp();
}

// The folder of path that exists, going up from path itself: where a folder
// to be made below it was refused.
std::string nearest_existing_folder(std::string path)
{
    while (!path.empty() && !is_directory(path.c_str()))
    {
        const size_t slash = path.rfind('/');
        path = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return path;
}

// refused, when given, receives on failure the system path of the
// temporary folder that took no new folder.
bool make_private_folder(FOLDER* folder, std::string* refused = nullptr)
{
    // Asked before "$TEMP" is made: only a folder this run makes goes at exit.
    FOLDER existing;
    existing.path[0] = '\0';
    const bool temp_existed = resolve_platform_folder(&existing, PLATFORM_FOLDER_TEMP, nullptr, 0);
    FOLDER temp;
    if (!temp.set("$TEMP", 1))
    {
        // Named even where it could not be made.
        if (refused != nullptr)
            *refused = nearest_existing_folder(existing.path[0] == '/' ? existing.path : temp.path);
        return false;
    }
    clean_temp_at_exit();
    const bool runs_found = remove_folders_of_ended_runs(temp.path);
    installers_temp = installers_temp || !temp_existed || runs_found;
    std::string pattern = std::string(temp.path) + "/" + private_prefix + "XXXXXX";
    if (pattern.size() >= FOLDER_PATH_SIZE || mkdtemp(&pattern[0]) == nullptr)
    {
        if (refused != nullptr)
            *refused = temp.path;
        return false;
    }
    made_folders().push_back(MADE_FOLDER{pattern, lock_private_folder(pattern)});
    std::snprintf(folder->path, sizeof folder->path, "%s", pattern.c_str());
    return true;
}

struct FILE_GUARD
{
    DATA_FILE* file = nullptr;
    ~FILE_GUARD() { close_data_file(&file); }
};

// The progress bar and its display, shared with the block callback.
struct PROGRESS_VIEW
{
    std::unique_ptr<WM_PROGRESS_BAR> bar;

    void show()
    {
        if (!bar)
            return;
        WM_SCREEN_OBJECT::redraw_now(bar.get());
        swap_screens(0);
        bar->step();
    }
    static void on_block(INT_U64 sum, INT_U64 total, void* user)
    {
        auto* view = static_cast<PROGRESS_VIEW*>(user);
        const INT_S32 progress = appended_progress(sum, total);
        if (view->bar && progress >= 0 && progress <= view->bar->range)
            view->bar->value = progress;
        view->show();
    }
};

// Whether a bar of that place lies on screen 0, as the bar's constructor insists.
bool bar_fits(INT_S32 x, INT_S32 y, INT_S32 width, INT_S32 height)
{
    return x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= get_screen_width(0) &&
           y + height <= get_screen_height(0);
}

bool open_progress_window(APPENDED_DATA_HEADER* header)
{
    WINDOW_REQUEST request{};
    request.title = header->title.text;
    request.width = static_cast<INT_U16>(header->background.width);
    request.height = static_cast<INT_U16>(header->background.height);
    request.fullscreen = 0;
    request.min_width = request.max_width = request.min_height = request.max_height = 0xFFFF;
    request.borderless = 0;
    request.x = request.y = -1;
    if (header->background.width <= 0 || header->background.height <= 0 || !open_window(&request, 0))
        return false;
    set_close_request_hook(accept_close_request);
    if (page_manager != nullptr)
    {
        if (PAGE_AREA* area = page_manager->area_at(0))
            area->invalidate_screen();
        IMAGE& screen = page_manager->screen_images[0];
        const bool had_width = screen.width > 0;
        screen.create(static_cast<INT_S16>(get_screen_width(0)), static_cast<INT_S16>(get_screen_height(0)));
        if (!had_width)
            screen.clear(&opaque_black, 1);
        header->background.draw(0, 0, &screen, 1);
    }
    if (IMAGE* back = get_back_buffer(0))
    {
        back->set_clip(0, 0, static_cast<INT_S16>(get_screen_width(0) - 1), static_cast<INT_S16>(get_screen_height(0) - 1));
        header->background.draw(0, 0, back, 1);
    }
    swap_screens(-1);
    return true;
}

[[noreturn]] void damaged(const FOLDER* folder)
{
    if (folder != nullptr)
        forget_made_folder(folder->path);
    no_installation_data();
}

// The temporary folder (its system path) where this run's package could not
// be created, or empty.
std::string& unwritable_temp_folder()
{
    static auto* folder = new std::string();
    return *folder;
}

// The data is whole but the temporary folder takes none of it: the user must
// make room there, or make it writable, not fetch the installer again.
[[noreturn]] void temp_not_written(const std::string& temp, const char* advice)
{
    close_window_if_open(0);
    // The box takes library text: the path's bytes are read as UTF-8 once, here.
    const std::string text = "The installation data could not be written to the temporary folder \"" +
                             text_from_system_text(temp.c_str()) + "\". " + advice;
    message_box("Unable to write the installation data!", text.c_str());
    fatal_exit("Unable to write the installation data!");
}

// The temporary folder took no more (a full disk, a quota).
[[noreturn]] void not_written(const FOLDER& folder)
{
    forget_made_folder(folder.path);
    std::string temp = folder.path;
    temp = temp.substr(0, temp.rfind('/'));
    temp_not_written(temp, "Make sure there is enough free space there.");
}
} // namespace

void clean_temp_at_exit()
{
    static bool registered = false;
    if (!registered)
        registered = std::atexit(remove_made_folders) == 0;
}

void leave_temp_folders()
{
    remove_made_folders();
}

void no_installation_data()
{
    if (!unwritable_temp_folder().empty())
        temp_not_written(unwritable_temp_folder(), "Make sure you are allowed to write there.");
    close_window_if_open(0);
    message_box("No installation data found!", "Make sure you have got all required files.");
    fatal_exit("No installation data found!");
}

bool unpack_appended_data(DATABASE* database, bool* progress_window_open)
{
    FOLDER folder;
    char name[FOLDER_PATH_SIZE] = "";
    get_executable_folder(&folder, name);
    return unpack_appended_data_from(database, folder, name, progress_window_open);
}

bool unpack_appended_data_from(DATABASE* database, const FOLDER& folder, const char* name,
                               bool* progress_window_open)
{
    *progress_window_open = false;
    unwritable_temp_folder().clear();
    const std::string path = std::string(folder.path) + "/" + name;
    INT_U64 image_end = 0;
    FILE_GUARD executable;
    if (elf_image_end(path.c_str(), &image_end) && image_end > 0)
        executable.file = open_data_file(folder, name, 0, 255, false);
    const INT_S32 length = executable.file != nullptr ? executable.file->length() : -1;
    // Data-file positions exclude the executable's first byte.
    if (executable.file == nullptr || length < 0 || image_end - 1 >= static_cast<INT_U64>(length))
        return false;
    const INT_U32 start = static_cast<INT_U32>(image_end - 1);

    executable.file->seek(start, false);
    APPENDED_DATA_HEADER header;
    INT_U32 first_block = 0;
    {
        BOUNDED_READER reader(executable.file, static_cast<INT_U32>(length));
        if (!read_appended_header(&reader, &header))
            damaged(nullptr);
        first_block = reader.tell();
    }

    PROGRESS_VIEW view;
    if (header.skin_flag == 0)
    {
        IMAGE splash;
        if (splash.from_c_array(installer_start_splash()))
            please_wait_splash(&splash);
    }
    else if (header.title.text == nullptr || header.title.text[0] == '\0')
        please_wait_splash(&header.background);
    else
        *progress_window_open = open_progress_window(&header);

    database->file_cache_sz = header.block_size;
    file_cache_size = static_cast<INT_S32>(header.block_size);

    // The bar needs a screen to lie on; without a window there is nothing to show.
    if (header.skin_flag != 0)
    {
        if (bar_fits(header.bar_x, header.bar_y, header.bar_width, header.bar_height))
            view.bar.reset(new WM_PROGRESS_BAR(static_cast<INT_U16>(header.bar_x), static_cast<INT_U16>(header.bar_y),
                                               static_cast<INT_U16>(header.bar_width),
                                               static_cast<INT_U16>(header.bar_height), nullptr, 100, &header.bar_style));
    }
    else if (bar_fits(110, 122, 220, 10))
    {
        const ARGB_COLOUR neutral = default_colour;
        view.bar.reset(new WM_PROGRESS_BAR());
        view.bar->init(110, 122, 220, 10, nullptr, 100, &neutral, &neutral, &opaque_blue, 0x11, 0xFF, -1, -1, -1, -1,
                       -1, -1);
    }
    if (view.bar)
    {
        view.bar->bar_frame_style = 4;
        view.bar->bar_colour = opaque_blue;
        if (view.bar->range >= 0)
            view.bar->value = 0;
        view.show();
    }

    FOLDER private_folder;
    FILE_GUARD package;
    std::string refused;
    if (make_private_folder(&private_folder, &refused))
    {
        package.file = new DATA_FILE(-1);
        if (!package.file->create_exclusive(private_folder, package_name, 255))
        {
            delete package.file;
            package.file = nullptr;
            forget_made_folder(private_folder.path);
            refused = private_folder.path;
            refused = refused.substr(0, refused.rfind('/'));
        }
    }
    // A package that cannot be created leaves data_folder where it was; when
    // none is found there either, the box names the temporary folder.
    if (package.file == nullptr)
    {
        unwritable_temp_folder() = refused;
        return true;
    }

    // Reopened so that its buffer takes the new file cache size.
    close_data_file(&executable.file);
    executable.file = open_data_file(folder, name, 0, 255, false);
    if (executable.file == nullptr)
        damaged(&private_folder);
    executable.file->seek(first_block, false);
    BOUNDED_READER reader(executable.file, static_cast<INT_U32>(length));
    const bool copied = copy_appended_blocks(&reader, header, package.file, PROGRESS_VIEW::on_block, &view);
    const bool write_failed = package.file->write_error != 0;
    const bool closed = close_data_file(&package.file);
    if (write_failed || !closed)
        not_written(private_folder);
    if (!copied)
        damaged(&private_folder);

    database->data_folder = private_folder;
    database->temporary_package = 1;
    return true;
}

void remove_unpacked_package(DATABASE* database)
{
    const std::string path = database->data_folder.path;
    if (!is_made_folder(path))
        return;
    delete database->package;
    database->package = nullptr;
    forget_made_folder(path);
    database->temporary_package = 0;
}

bool enter_scratch_folder(const DATABASE& database, FOLDER* folder)
{
    if (database.temporary_package && is_made_folder(database.data_folder.path))
    {
        *folder = database.data_folder;
        return true;
    }
    return make_private_folder(folder);
}

void leave_scratch_folder(const DATABASE& database, const FOLDER& folder)
{
    // The unpacked package's folder stays for the rest of the run.
    if (database.temporary_package && std::strcmp(database.data_folder.path, folder.path) == 0)
        return;
    forget_made_folder(folder.path);
}
