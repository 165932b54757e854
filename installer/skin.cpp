// Skin folders and the skin stream.
#include "skin.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/config_file.h"
#include "core/data_file.h"
#include "core/debug_stream.h"
#include "database.h"
#include "exact_device.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"
#include "graphics/image_file.h"
#include "platform/linux/desktop.h"
#include "platform/linux/file_system.h"
#include "wm/dialog.h"
#include "wm/file_select.h"
#include "wm/style_set.h"

namespace {

// One style-set file of a skin subfolder and where it goes.
enum SKIN_TARGET_KIND
{
    TO_DATABASE,         // a database style set, read in place
    TO_SHARED_ALWAYS,    // a toolkit default, copied whatever the read gave
    TO_SHARED_IF_READ,   // a toolkit default, copied only after a good read
};

struct SKIN_FILE
{
    // Matched by strcmp against the subfolder that read_skin_subfolder is given.
    const char* subfolder;
    const char* file;
    // This chooses both where the file is read into and whether the shared copy depends on the
    // read.
    SKIN_TARGET_KIND kind;
    INT_S32 target;      // style_set_at index, or stream_shared_style index
};

// In reading order: subfolders button, menu, check_box, progress_bar, dialog,
// options, text_win, title (icons follow).
const SKIN_FILE skin_files[] = {
    {"button", "button.ss", TO_SHARED_ALWAYS, 2},
    {"button", "button_hints.ss", TO_SHARED_IF_READ, 3},
    {"button", "menu_button.ss", TO_DATABASE, 11},
    {"menu", "menu_dropdown.ss", TO_DATABASE, 10},
    {"menu", "menu_item.ss", TO_DATABASE, 12},
    {"menu", "menu_alt_item.ss", TO_DATABASE, 13},
    {"check_box", "check_box.ss", TO_DATABASE, 7},
    {"progress_bar", "progress_bar.ss", TO_DATABASE, 8},
    {"progress_bar", "progress_bar_script.ss", TO_DATABASE, 9},
    {"dialog", "background.ss", TO_SHARED_ALWAYS, 0},
    {"dialog", "text.ss", TO_DATABASE, 1},
    {"dialog", "title.ss", TO_SHARED_ALWAYS, 1},
    {"options", "options.ss", TO_DATABASE, 2},
    {"text_win", "scrollbar.ss", TO_DATABASE, 6},
    {"text_win", "text_title.ss", TO_DATABASE, 4},
    {"text_win", "text.ss", TO_DATABASE, 5},
    {"title", "title.ss", TO_DATABASE, 0},
};

// The style set is read from a config file of that name inside folder. The result is nonzero after
// a good read, and only TO_SHARED_IF_READ acts on it.
INT_U8 read_style_file(WM_STYLE_SET* set, FOLDER* folder, const char* name)
{
    CONFIG_FILE file(name, 1);
    file.folder = *folder;
    return set->read_text(&file, nullptr, nullptr, folder);
}

// Only entries whose subfolder matches are handled, in table order. One scratch set, passed in by
// load_skin_folder, serves every shared entry of every subfolder.
void read_skin_subfolder(DATABASE* db, const FOLDER& skin, const char* subfolder, WM_STYLE_SET* scratch)
{
    FOLDER folder = skin;
    // If the subfolder cannot be entered, all of its files are skipped and the current styles
    // stay.
    if (!folder_enter_subfolder(&folder, subfolder, 0))
        return;
    for (const SKIN_FILE& entry : skin_files) {
        if (strcmp(entry.subfolder, subfolder) != 0)
            continue;
        if (entry.kind == TO_DATABASE) {
            (void)read_style_file(db->style_set_at(entry.target), &folder, entry.file);
            continue;
        }
        const INT_U8 read = read_style_file(scratch, &folder, entry.file);
        // The toolkit's one-time fill must not overwrite the skin later.
        WM_DIALOG::init_default_styles();
        // TO_SHARED_ALWAYS copies scratch whatever the read gave. TO_SHARED_IF_READ copies only on
        // success, and only that case sets default_button_style_filled. If button_hints.ss is
        // missing, shared style 3 and the flag stay unchanged.
        if (entry.kind == TO_SHARED_ALWAYS || read) {
            stream_shared_style(entry.target)->copy(scratch);
            if (entry.kind == TO_SHARED_IF_READ)
                default_button_style_filled = 1;
        }
    }
}

void read_skin_icons(DATABASE* db, const FOLDER& skin)
{
    FOLDER folder = skin;
    if (!folder_enter_subfolder(&folder, "icons", 0))
        return;
    // Each icon is loaded by its name from database_icon_names into a fresh IMAGE. Only a
    // successful load is copied over the database icon.
    for (INT_S32 i = 0; i < DB_ICON_COUNT; i++) {
        IMAGE loaded;
        // A missing or broken icon leaves the one in place.
        if (load_image(&loaded, folder, database_icon_names[i], -1, -1))
            set_skin_image_from(&db->icons[i], &loaded);
    }
}

// Starts from the current global effects, lets each key found in "dialog_effects.cfg" override one
// field, and stores the result back at the end. Values are narrowed by cast: a flags of 70000 is
// stored as 4464, and a dragging_alpha of 300 as 44.
void read_dialog_effects(DATABASE* db, FOLDER* skin)
{
    CONFIG_FILE config;
    config.init("dialog_effects.cfg", 1);
    DIALOG_EFFECTS effects = default_dialog_effects;
    // A value that does not read as a number leaves the one in place.
    INT_S32 value = effects.flags;
    if (config.get_int(skin, "flags", &value, 0))
        effects.flags = (INT_U16)value;
    value = (INT_S32)effects.open_delay;
    if (config.get_int(skin, "open_delay", &value, 0))
        effects.open_delay = (INT_U32)value;
    value = (INT_S32)effects.display_delay;
    if (config.get_int(skin, "display_delay", &value, 0))
        effects.display_delay = (INT_U32)value;
    value = effects.dragging_alpha;
    if (config.get_int(skin, "dragging_alpha", &value, 0))
        effects.dragging_alpha = (INT_U8)value;
    const struct
    {
        const char* key;
        INT_U16* rate;
    } rates[] = {
        {"progress_bar_animation_x_rate", &db->progress_bar_animation_x_rate},
        {"progress_bar_animation_y_rate", &db->progress_bar_animation_y_rate},
        {"progress_bar_animation_update_rate", &db->progress_bar_animation_update_rate},
    };
    for (const auto& rate : rates) {
        *rate.rate = 0;
        value = 0;
        if (config.get_int(skin, rate.key, &value, 0))
            *rate.rate = (INT_U16)value;
    }
    default_dialog_effects = effects;
}

// The stream order is: the image cache, the styles and icons, four shared sets, the four effect
// fields, then the three rates. read_records reads the same order, and any failed step returns
// false at once.
bool write_records(DATABASE* db, DATA_DEVICE* d)
{
    if (global_image_cache() == nullptr || !global_image_cache()->put_to_data_device(d))
        return false;
    if (!put_stream_styles_and_icons(db, d))
        return false;
    // Run before the shared sets are copied out, so the one-time default fill happens before they
    // are used, as it does when reading.
    WM_DIALOG::init_default_styles();
    // The shared sets 0 to 3: the targets the TO_SHARED entries of skin_files write to.
    for (INT_S32 i = 0; i < 4; i++) {
        WM_STYLE_SET scratch;
        scratch.copy(stream_shared_style(i));
        if (!scratch.put_to_data_device(d))
            return false;
    }
    const DIALOG_EFFECTS& effects = default_dialog_effects;
    // The field widths are u16, u32, u32, u8 and three u16. The chain stops at the first failed
    // write.
    return d->write_u16(effects.flags) && d->write_u32(effects.open_delay) && d->write_u32(effects.display_delay) &&
           put_u8(d, effects.dragging_alpha) && d->write_u16(db->progress_bar_animation_x_rate) &&
           d->write_u16(db->progress_bar_animation_y_rate) && d->write_u16(db->progress_bar_animation_update_rate);
}

bool read_records(DATABASE* db, DATA_DEVICE* d)
{
    if (global_image_cache() == nullptr || !global_image_cache()->get_from_data_device(d))
        return false;
    if (!get_stream_styles_and_icons(db, d))
        return false;
    WM_STYLE_SET scratch;
    // A single scratch set is read into for each of the four, and the defaults are filled before
    // each copy into the shared set.
    for (INT_S32 i = 0; i < 4; i++) {
        if (!scratch.get_from_data_device(d))
            return false;
        WM_DIALOG::init_default_styles();
        stream_shared_style(i)->copy(&scratch);
    }
    // The stream always carries all four shared sets, so the button default counts as filled.
    default_button_style_filled = 1;
    // Database icons 11 to 20 go to file_select_icons 0 to 9, and icons 21 to 23 go to the parent,
    // file and folder icons.
    for (INT_S32 i = 0; i < 10; i++)
        set_skin_image(&db->icons[11 + i], i);
    set_skin_image_from(&file_select_icons[FILE_SELECT_ICON_PARENT], &db->icons[21]);
    set_skin_image_from(&file_select_icons[FILE_SELECT_ICON_FILE], &db->icons[22]);
    set_skin_image_from(&file_select_icons[FILE_SELECT_ICON_FOLDER], &db->icons[23]);

    DIALOG_EFFECTS effects = default_dialog_effects;
    // The effects are read into a copy, so the global changes only when all four fields were read.
    // The rates after them are read straight into the database.
    if (!d->read_u16(&effects.flags) || !d->read_u32(&effects.open_delay) || !d->read_u32(&effects.display_delay) ||
        !get_u8(d, &effects.dragging_alpha))
        return false;
    default_dialog_effects = effects;
    return d->read_u16(&db->progress_bar_animation_x_rate) && d->read_u16(&db->progress_bar_animation_y_rate) &&
           d->read_u16(&db->progress_bar_animation_update_rate);
}

} // namespace

// The path is recorded (truncated to SKIN.path's size) and resolved against the data folder. Then
// the subfolders are read in a fixed order, then the icons, then "dialog_effects.cfg".
void load_skin_folder(DATABASE* database, const char* path_text)
{
    if (database == nullptr || path_text == nullptr)
        return;
    debug_printf(installer_debug_stream(), "Loading skin from: %s\n", path_text);
    snprintf(database->SKIN.path, sizeof database->SKIN.path, "%s", path_text);

    FOLDER skin;
    (void)skin.set_path(path_text, 0, &database->data_folder, 0, 0, 0);
    debug_printf(installer_debug_stream(), "Path set to: %s\n", skin.path);

    WM_STYLE_SET scratch;
    for (const char* subfolder : {"button", "menu", "check_box", "progress_bar", "dialog", "options", "text_win",
                                  "title"})
        read_skin_subfolder(database, skin, subfolder, &scratch);
    read_skin_icons(database, skin);
    read_dialog_effects(database, &skin);
}

bool write_skin(DATABASE* database, DATA_DEVICE* device)
{
    if (database == nullptr || device == nullptr)
        return false;
    // Records go through EXACT_DEVICE, and its failure state is copied back to the caller's
    // device.
    EXACT_DEVICE whole(device);
    const bool ok = write_records(database, &whole);
    device->failure = whole.failure;
    return ok;
}

bool read_skin(DATABASE* database, DATA_DEVICE* device)
{
    if (database == nullptr || device == nullptr)
        return false;
    EXACT_DEVICE whole(device);
    const bool ok = read_records(database, &whole);
    // Unlike write_skin, failure here is set from the result alone.
    device->failure = ok ? 0 : 1;
    return ok;
}

bool load_skin_from_executable(DATABASE* database)
{
    (void)database;
    // This always returns false, whatever the database holds.
    return false;
}

bool write_skin_file(DATABASE* database, const FOLDER& folder, const char* name)
{
    char temporary[256];
    char target_path[FOLDER_PATH_SIZE];
    char temporary_path[FOLDER_PATH_SIZE];
    // The temporary name is "<name>.<pid>.tmp" in the same folder: "skin.dat" with pid 4242 gives
    // "skin.dat.4242.tmp". A null name formats as "" only so the call is made, and is then
    // rejected below.
    const int length = snprintf(temporary, sizeof temporary, "%s.%d.tmp", name != nullptr ? name : "", (int)getpid());
    if (name == nullptr || name[0] == '\0' || length < 0 || length >= (int)sizeof temporary ||
        !join_folder_path(&folder, name, target_path) || !join_folder_path(&folder, temporary, temporary_path)) {
        console_print("Unable to write the skin: bad file name\n");
        return false;
    }
    unlink(temporary_path);   // a leftover of an earlier run; never followed
    DATA_FILE* file = new DATA_FILE(-1);
    if (!file->create_exclusive(folder, temporary, 255)) {
        delete file;
        console_print("Unable to create the skin file\n");
        return false;
    }
    const bool written = write_skin(database, file);
    // The close result counts as well, so a failed close keeps the rename from happening.
    const bool closed = close_data_file(&file);
    // Any failure removes the temporary file and leaves an existing target file as it was.
    if (!written || !closed || rename(temporary_path, target_path) != 0) {
        unlink(temporary_path);
        console_print("Unable to write the skin file\n");
        return false;
    }
    return true;
}

// Returns target in every case. A null or identical pair changes nothing, and an empty source
// empties the target to 0 by 0.
IMAGE* set_skin_image_from(IMAGE* target, const IMAGE* source)
{
    if (target == nullptr || source == nullptr || target == source)
        return target;
    if (source->pixels == nullptr || source->width < 1 || source->height < 1) {
        target->create(0, 0);
        return target;
    }
    target->create(source->width, source->height);
    if (target->pixels == nullptr || target->width != source->width || target->height != source->height)
        return target;   // a locked target keeps its own size
    // Copied row by row because the two strides may differ. Each row copies width ARGB_COLOUR
    // values.
    for (INT_S32 y = 0; y < source->height; y++)
        memcpy(target->pixels + (size_t)y * (size_t)target->stride, source->pixels + (size_t)y * (size_t)source->stride,
               (size_t)source->width * sizeof(ARGB_COLOUR));
    // The dirty rectangle is inclusive, from 0,0 to width-1,height-1, which covers the whole
    // image.
    target->mark_dirty(0, 0, (INT_S16)(target->width - 1), (INT_S16)(target->height - 1));
    return target;
}

void set_skin_image(const IMAGE* source, INT_S32 index)
{
    // Only indexes 0 to 9 reach file_select_icons; any other index is ignored.
    if (index < 0 || index > 9)
        return;
    set_skin_image_from(&file_select_icons[index], source);
}
