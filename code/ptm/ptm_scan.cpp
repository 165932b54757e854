// Folder scans that fill the named arrays of the page tool manager: font
// files, style-set files and configuration files whose keys become colours,
// images or constants.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "platform/linux/file_system.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_resources.h"

namespace {

// The font scan's outermost-scan switch.
INT_U8 outermost_font_scan = 1;

// Real paths of the folders being listed, outermost first: a folder already on
// the path is not entered again, so a symbolic-link loop ends.
std::vector<std::string>& scan_path()
{
    static std::vector<std::string> path;
    return path;
}

std::string real_path_of(const FOLDER& folder)
{
    char resolved[PATH_MAX];
    const char* path = folder.path[0] ? folder.path : "/";
    if (realpath(path, resolved) == nullptr)
        return std::string(path);
    return std::string(resolved);
}

// Holds the folder on the scan path and in ptm_scan_folder while it is listed.
class SCAN_LEVEL
{
public:
    explicit SCAN_LEVEL(FOLDER* folder) : saved(ptm_scan_folder), entered(false)
    {
        const std::string real = real_path_of(*folder);
        for (const std::string& on_path : scan_path())
            if (on_path == real)
                return;
        scan_path().push_back(real);
        ptm_scan_folder = folder;
        entered = true;
    }
    ~SCAN_LEVEL()
    {
        if (entered)
            scan_path().pop_back();
        ptm_scan_folder = saved;
    }
    SCAN_LEVEL(const SCAN_LEVEL&) = delete;
    SCAN_LEVEL& operator=(const SCAN_LEVEL&) = delete;
    FOLDER* saved;
    bool entered;
};

// Lists the folder with the suffix: subfolders go to on_folder (when given),
// matching files to on_file, in the listing's order.
template <class ON_FOLDER, class ON_FILE>
void list_folder(const FOLDER& folder, const char* suffix, ON_FOLDER on_folder, ON_FILE on_file)
{
    FOLDER_LIST* list = folder_list_open(&folder, suffix, 1, MATCH_ENDS_WITH, 0);
    if (list == nullptr)
        return;
    FOLDER_LIST_ITEM item;
    while (folder_list_next(list, &item)) {
        if (item.is_folder) {
            FOLDER sub = folder;
            if (folder_enter_subfolder(&sub, item.name, 0))
                on_folder(sub);
        } else {
            on_file(item.name);
        }
    }
    folder_list_close(list);
}

WM_PTM_APP_INFO* scan_target(WM_PTM_APP_INFO* fallback) { return ptm_singleton ? ptm_singleton : fallback; }

void add_font_file(WM_PTM_APP_INFO* app, const char* file_name)
{
    ptm_report_progress();
    if (!app->add_font())
        return;
    WM_PTM_FONT_INFO* font = app->fonts[app->font_count - 1];
    font->set_file_name(file_name);
    const size_t length = strlen(file_name);
    std::string base(file_name, length > 4 ? length - 4 : 0);
    font->set_name(base.c_str());
    if (ptm_scan_folder)
        ptm_scan_folder->get_path_text(font->folder);
}

// Appends a record to one of the application record's named arrays for a
// configuration entry, named after its key; null when none can be added.
template <class T>
T* add_keyed_record(PTR_INT_CAST user, bool (WM_PTM_APP_INFO::*add)(), T** WM_PTM_APP_INFO::*array,
                    INT_S32 WM_PTM_APP_INFO::*count, const char* key)
{
    WM_PTM_APP_INFO* app = reinterpret_cast<WM_PTM_APP_INFO*>(user);
    if (!(app->*add)())
        return nullptr;
    T* record = (app->*array)[app->*count - 1];
    record->set_name(key);
    return record;
}

void add_colour_entry(const char* key, const char* value, PTR_INT_CAST user)
{
    WM_PTM_COLOUR_INFO* colour = add_keyed_record(user, &WM_PTM_APP_INFO::add_colour, &WM_PTM_APP_INFO::colours,
                                                  &WM_PTM_APP_INFO::colour_count, key);
    if (colour)
        parse_colour(&colour->colour, value);
}

void add_image_entry(const char* key, const char* value, PTR_INT_CAST user)
{
    WM_PTM_IMAGE_INFO* image = add_keyed_record(user, &WM_PTM_APP_INFO::add_image, &WM_PTM_APP_INFO::images,
                                                &WM_PTM_APP_INFO::image_count, key);
    if (image == nullptr)
        return;
    if (ptm_scan_folder)
        ptm_scan_folder->get_path_text(image->folder);
    image->set_file_name(value);
    image->load_image();
}

void add_constant_entry(const char* key, const char* value, PTR_INT_CAST user)
{
    WM_PTM_CONSTANT_INFO* constant = add_keyed_record(user, &WM_PTM_APP_INFO::add_constant,
                                                      &WM_PTM_APP_INFO::constants, &WM_PTM_APP_INFO::constant_count, key);
    if (constant)
        constant->value.set_from_text(&constant->value.value, value);
}

// Lists the folder, and each subfolder not yet on the scan path, for files of
// the suffix; each goes to on_file(file_name, folder) after a progress report.
template <class ON_FILE>
void scan_tree(FOLDER* folder, const char* suffix, const ON_FILE& on_file)
{
    SCAN_LEVEL level(folder);
    if (!level.entered)
        return;
    list_folder(
        *folder, suffix, [&](FOLDER& sub) { scan_tree(&sub, suffix, on_file); },
        [&](const char* file_name) {
            ptm_report_progress();
            on_file(file_name, folder);
        });
}

void scan_config_files(WM_PTM_APP_INFO* app, FOLDER* folder, CONFIG_FILE_CALLBACK callback)
{
    scan_tree(folder, ".cfg", [&](const char* file_name, FOLDER* in) {
        CONFIG_FILE config(file_name, 1);
        config.enumerate(in, callback, reinterpret_cast<PTR_INT_CAST>(app));
    });
}

void scan_font_folder(WM_PTM_APP_INFO* app, FOLDER* folder)
{
    const INT_U8 was_outermost = outermost_font_scan;
    outermost_font_scan = 0;
    {
        SCAN_LEVEL level(folder);
        if (level.entered) {
            list_folder(
                *folder, ".ttf", [&](FOLDER& sub) { scan_font_folder(app, &sub); },
                [&](const char* file_name) { add_font_file(app, file_name); });
            // Subfolders were entered by the first listing.
            list_folder(
                *folder, ".otf", [](FOLDER&) {}, [&](const char* file_name) { add_font_file(app, file_name); });
        }
    }
    outermost_font_scan = was_outermost;
    if (was_outermost) {
        app->sort_fonts();
        for (INT_S32 i = 0; i < app->font_count; ++i)
            app->fonts[i]->load_font();
    }
}

void scan_style_folder(WM_PTM_APP_INFO* app, FOLDER* folder)
{
    scan_tree(folder, ".ss", [&](const char* file_name, FOLDER* in) {
        if (!app->add_style_set())
            return;
        WM_STYLE_SET* style = app->style_sets[app->style_set_count - 1];
        CONFIG_FILE config(file_name, 1);
        // A file lacking required keys leaves a partly read style set.
        (void)style->read_text(&config, WM_PTM_APP_INFO::font_slot_of_name, app, in);
        // The configuration file still holds every entry read, so keys the
        // style set does not know are written back too; each store renames
        // a complete file over the old one, so a failed write keeps it.
        if (ptm_rewrite_style_sets)
            (void)style->write_text(&config, WM_PTM_APP_INFO::font_file_of_slot, app, in);
    });
}

} // namespace

void WM_PTM_APP_INFO::scan_fonts(const FOLDER& folder)
{
    FOLDER copy = folder;
    scan_font_folder(scan_target(this), &copy);
}

void WM_PTM_APP_INFO::scan_style_sets(const FOLDER& folder, INT_U8 rewrite)
{
    ptm_rewrite_style_sets = rewrite;
    FOLDER copy = folder;
    scan_style_folder(scan_target(this), &copy);
}

void WM_PTM_APP_INFO::scan_colours(const FOLDER& folder)
{
    FOLDER copy = folder;
    scan_config_files(scan_target(this), &copy, add_colour_entry);
}

void WM_PTM_APP_INFO::scan_images(const FOLDER& folder)
{
    FOLDER copy = folder;
    scan_config_files(scan_target(this), &copy, add_image_entry);
}

void WM_PTM_APP_INFO::scan_constants(const FOLDER& folder)
{
    FOLDER copy = folder;
    scan_config_files(scan_target(this), &copy, add_constant_entry);
}
