// The database stream: DATABASE's stored form ("database.bin" inside the
// package, "installer.idx" alone). The writer stores version 18; the reader
// takes every version, reading only what the stream's version carries.
#include "database.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/data_file.h"
#include "core/file_aside.h"
#include "exact_device.h"
#include "graphics/image_cache.h"
#include "wm/dialog.h"

namespace {

// ---- Reading primitives (each sets the device's failure flag) ----

bool get_u16(DATA_DEVICE* d, INT_U16* value) { return d->read_u16(value); }
bool get_u32(DATA_DEVICE* d, INT_U32* value) { return d->read_u32(value); }

// Signed values are stored as their unsigned 16-bit pattern and reinterpreted here, so a stored
// 65535 reads back as -1, the value the geometry groups use to centre or to mean none.
bool get_s16(DATA_DEVICE* d, INT_S16* value)
{
    INT_U16 stored = 0;
    if (!d->read_u16(&stored))
        return false;
    *value = (INT_S16)stored;
    return true;
}

// Passes the field's full size, so the device is bounded by N and the field holds at most N - 1
// characters plus the terminator; for a DB_TEXT_SIZE field that is 1023 characters.
template <size_t N>
bool get_text(DATA_DEVICE* d, char (&field)[N])
{
    return d->read_string(field, (INT_S32)N);
}

// Writes the two's-complement pattern that get_s16 turns back, so -1 goes out as 65535.
bool put_s16(DATA_DEVICE* d, INT_S16 value) { return d->write_u16((INT_U16)value); }

// A platform: from 16 a string, before a code turned into its name.
bool get_platform(DATA_DEVICE* d, INT_U8 version, MARN_STRING* platform)
{
    // Versions 16 and later store the platform as a string. Older streams store one code byte,
    // which is mapped through platform_name: code 33 becomes "windows", and an unknown code
    // becomes the empty string, which the platform filter treats as applying everywhere.
    if (version >= 16)
        return platform->get_from_data_device(d);
    INT_U8 code = 0;
    if (!get_u8(d, &code))
        return false;
    platform->set(DATABASE::platform_name(code));
    return true;
}

// ---- Growing record blocks ----
// Blocks grow as records arrive, so a damaged count in a short stream costs
// memory only for records really present. Records past the used ones stay
// zero-filled; clear walks only the used ones and delete[] frees them all.

template <class T>
void transfer(T& to, T& from)
{
    // Plain assignment serves scalars, client pointers and the installation and language records.
    // Those records copy their block pointers, and because they declare no destructor, the
    // delete[] of the old block does not free the blocks the copies now hold.
    to = from;
}

// Used for the rows of a language's installation_titles, which are char arrays and cannot be
// assigned.
template <size_t N>
void transfer(char (&to)[N], char (&from)[N])
{
    memcpy(to, from, N);
}

// Swaps the three members instead of copying them: the new record takes the buffer and the old one
// gets the new record's zero-filled state. The buffer therefore has a single owner when the old
// block is deleted.
void take_string(MARN_STRING& to, MARN_STRING& from)
{
    std::swap(to.text, from.text);
    std::swap(to.capacity, from.capacity);
    std::swap(to.minimum_allocation, from.minimum_allocation);
}

// Copies all N bytes, the terminator and whatever follows it, so the moved field is identical byte
// for byte.
template <size_t N>
void copy_text(char (&to)[N], const char (&from)[N])
{
    memcpy(to, from, N);
}

// Done field by field rather than by assignment, because platform must move through take_string;
// every other member is a char array or a byte and is copied.
void transfer(INSTALL_FILE_RECORD& to, INSTALL_FILE_RECORD& from)
{
    copy_text(to.src_name, from.src_name);
    copy_text(to.src_path_from_xml, from.src_path_from_xml);
    copy_text(to.dest_path_from_inst_loc, from.dest_path_from_inst_loc);
    take_string(to.platform, from.platform);
    copy_text(to.dest_name, from.dest_name);
    copy_text(to.system_dest_path_from_inst_loc, from.system_dest_path_from_inst_loc);
    to.stamp = from.stamp;
    to.switch_user = from.switch_user;
    to.overwrite = from.overwrite;
    copy_text(to.packed_name, from.packed_name);
}

// Follows the same pattern as the file record: platform is moved and everything else is copied.
void transfer(SHORTCUT_RECORD& to, SHORTCUT_RECORD& from)
{
    to.type = from.type;
    copy_text(to.filename, from.filename);
    copy_text(to.title, from.title);
    copy_text(to.menu_section, from.menu_section);
    take_string(to.platform, from.platform);
    copy_text(to.arguments, from.arguments);
    copy_text(to.icon_path_from_inst_loc, from.icon_path_from_inst_loc);
    copy_text(to.system_icon_path_from_inst_loc, from.system_icon_path_from_inst_loc);
    copy_text(to.icon_filename, from.icon_filename);
    copy_text(to.path_from_inst_loc, from.path_from_inst_loc);
    copy_text(to.system_path_from_inst_loc, from.system_path_from_inst_loc);
}

// Makes room for record number `used` of `total`; false when memory runs out.
template <class T>
bool make_room(T** block, INT_U32 used, INT_U32* capacity, INT_U32 total)
{
    // Grows only when record number used does not fit, doubling from 4 and capping at total. For
    // total 10 the capacity goes 0, 4, 8, 10; for total 3 the first block already holds 3. A block
    // is never larger than the count.
    if (used < *capacity)
        return true;
    INT_U32 next = *capacity == 0 ? 4 : *capacity * 2;
    if (next > total)
        next = total;
    // Value-initialised, so records not yet read are zero-filled and their texts read as empty. If
    // allocation fails, the old block is left as it was and still belongs to the caller.
    T* bigger = new (std::nothrow) T[next]();
    if (bigger == nullptr)
        return false;
    // Only the used records are moved; the rest of the new block keeps its zeros.
    for (INT_U32 i = 0; i < used; i++)
        transfer(bigger[i], (*block)[i]);
    delete[] *block;
    *block = bigger;
    *capacity = next;
    return true;
}

// Whether text number index (0-based) is present in a stream of the version.
bool language_text_present(INT_S32 index, INT_U8 version)
{
    // Texts that older streams lack are skipped and stay empty in the zero-filled record. For a
    // version 14 stream, the loop over indexes 1 to 60 reads 56 texts, missing the three
    // path-error texts and RELEASE_NOTES_TITLE.
    if (index >= PATH_ERROR_TITLE && index <= PATH_ERROR_BUTTON)
        return version >= 17;
    if (index == RELEASE_NOTES_TITLE)
        return version >= 15;
    if (index == INSTALLING_STRING || index == INITIALIZING_STRING)
        return version >= 3;
    if (index == CHECK_DESKTOP_FAILED_TITLE || index == CHECK_DESKTOP_FAILED)
        return version >= 9;
    if (index == PATCH_MSG)
        return version >= 14;
    return true;
}

bool get_box(DATA_DEVICE* d, DB_BOX_GROUP& box)
{
    // The order x, y, width, height, can_drag must match put_box, since records are read back by
    // position.
    return get_s16(d, &box.x) && get_s16(d, &box.y) && get_s16(d, &box.width) && get_s16(d, &box.height) &&
           get_u8(d, &box.can_drag);
}

bool put_box(DATA_DEVICE* d, const DB_BOX_GROUP& box)
{
    return put_s16(d, box.x) && put_s16(d, box.y) && put_s16(d, box.width) && put_s16(d, box.height) &&
           put_u8(d, box.can_drag);
}

bool get_file(DATA_DEVICE* d, INT_U8 version, INSTALL_FILE_RECORD& file)
{
    // Fields common to every version come first. switch_user follows only from version 18 and
    // overwrite only from version 8, so older streams leave both at 0, which for overwrite means
    // always.
    if (!get_text(d, file.src_name) || !get_text(d, file.src_path_from_xml) ||
        !get_text(d, file.dest_path_from_inst_loc) || !get_platform(d, version, &file.platform) ||
        !get_text(d, file.dest_name) || !get_text(d, file.system_dest_path_from_inst_loc) ||
        !get_u8(d, &file.stamp))
        return false;
    if (version >= 18 && !get_u8(d, &file.switch_user))
        return false;
    if (version >= 8 && !get_u8(d, &file.overwrite))
        return false;
    return get_text(d, file.packed_name);
}

bool put_file(DATA_DEVICE* d, const INSTALL_FILE_RECORD& file)
{
    // Always writes the version 18 layout, with the platform as a string and both switch_user and
    // overwrite, matching the version byte the writer stores.
    return d->write_string(file.src_name) && d->write_string(file.src_path_from_xml) &&
           d->write_string(file.dest_path_from_inst_loc) && d->write_string(file.platform.text) &&
           d->write_string(file.dest_name) && d->write_string(file.system_dest_path_from_inst_loc) &&
           put_u8(d, file.stamp) && put_u8(d, file.switch_user) && put_u8(d, file.overwrite) &&
           d->write_string(file.packed_name);
}

bool get_shortcut(DATA_DEVICE* d, INT_U8 version, SHORTCUT_RECORD& shortcut)
{
    // Apart from the platform's form, shortcuts have no fields that depend on the version.
    return get_u8(d, &shortcut.type) && get_text(d, shortcut.filename) && get_text(d, shortcut.title) &&
           get_text(d, shortcut.menu_section) && get_platform(d, version, &shortcut.platform) &&
           get_text(d, shortcut.arguments) && get_text(d, shortcut.icon_path_from_inst_loc) &&
           get_text(d, shortcut.system_icon_path_from_inst_loc) && get_text(d, shortcut.icon_filename) &&
           get_text(d, shortcut.path_from_inst_loc) && get_text(d, shortcut.system_path_from_inst_loc);
}

bool put_shortcut(DATA_DEVICE* d, const SHORTCUT_RECORD& shortcut)
{
    return put_u8(d, shortcut.type) && d->write_string(shortcut.filename) && d->write_string(shortcut.title) &&
           d->write_string(shortcut.menu_section) && d->write_string(shortcut.platform.text) &&
           d->write_string(shortcut.arguments) && d->write_string(shortcut.icon_path_from_inst_loc) &&
           d->write_string(shortcut.system_icon_path_from_inst_loc) && d->write_string(shortcut.icon_filename) &&
           d->write_string(shortcut.path_from_inst_loc) && d->write_string(shortcut.system_path_from_inst_loc);
}

bool get_installation(DATA_DEVICE* d, INT_U8 version, INSTALLATION_RECORD& installation)
{
    // default_path arrives from version 7 and the four uninstaller texts from version 9; in older
    // streams they stay empty.
    if (!get_text(d, installation.name) || !get_u8(d, &installation.allow_system_paths))
        return false;
    if (version >= 7 && !get_text(d, installation.default_path))
        return false;

    // count and capacity are local to each block, while file_sz itself tracks how many records are
    // held.
    INT_U16 count = 0;
    INT_U32 capacity = 0;
    if (!get_u16(d, &count))
        return false;
    // file_sz is raised before get_file runs, so a record that fails halfway is still counted and
    // is released by clear with the others.
    while (installation.file_sz < count) {
        if (!make_room(&installation.files, installation.file_sz, &capacity, count))
            return false;
        if (!get_file(d, version, installation.files[installation.file_sz++]))
            return false;
    }

    // Reset because it now tracks the shortcut block, which starts empty.
    capacity = 0;
    if (!get_u16(d, &count))
        return false;
    while (installation.shortcut_sz < count) {
        if (!make_room(&installation.shortcuts, installation.shortcut_sz, &capacity, count))
            return false;
        if (!get_shortcut(d, version, installation.shortcuts[installation.shortcut_sz++]))
            return false;
    }

    if (version >= 9)
        return get_text(d, installation.uninstaller_name) && get_text(d, installation.uninstaller_filename) &&
               get_text(d, installation.uninstaller_path) && get_text(d, installation.uninstaller_syspath);
    return true;
}

bool put_installation(DATA_DEVICE* d, const INSTALLATION_RECORD& installation)
{
    // Writes default_path and the uninstaller texts unconditionally, since the writer's version
    // always carries them.
    if (!d->write_string(installation.name) || !put_u8(d, installation.allow_system_paths) ||
        !d->write_string(installation.default_path) || !d->write_u16(installation.file_sz))
        return false;
    for (INT_S32 i = 0; i < installation.file_sz; i++)
        if (!put_file(d, installation.files[i]))
            return false;
    if (!d->write_u16(installation.shortcut_sz))
        return false;
    for (INT_S32 i = 0; i < installation.shortcut_sz; i++)
        if (!put_shortcut(d, installation.shortcuts[i]))
            return false;
    return d->write_string(installation.uninstaller_name) && d->write_string(installation.uninstaller_filename) &&
           d->write_string(installation.uninstaller_path) && d->write_string(installation.uninstaller_syspath);
}

bool get_document(DATA_DEVICE* d, DOCUMENT_RECORD& document, bool with_lines)
{
    // The licence is stored without lines; README and release notes carry a 16-bit line count
    // after their two texts.
    return get_text(d, document.path) && get_text(d, document.filename) &&
           (!with_lines || get_u16(d, &document.lines));
}

bool get_language(DATA_DEVICE* d, INT_U8 version, INT_U16 install_sz, LANGUAGE_RECORD& language)
{
    // LANGUAGE_TITLE comes first in every version. Before version 6 there is no separate name, so
    // the title is copied into it; both fields are DB_TEXT_SIZE bytes.
    if (!get_text(d, language.texts[LANGUAGE_TITLE]))
        return false;
    if (version >= 6) {
        if (!get_text(d, language.name))
            return false;
    } else {
        memcpy(language.name, language.texts[LANGUAGE_TITLE], sizeof language.name);
    }
    for (INT_S32 i = 1; i < LANGUAGE_TEXT_COUNT; i++)
        if (language_text_present(i, version) && !get_text(d, language.texts[i]))
            return false;

    // Titles are allocated as they arrive, so the block exists only once the
    // first title is really there.
    INT_U32 capacity = 0;
    // Reads one title per installation using the install_sz already read, so installations must
    // precede languages in the stream. With no installations the block stays null.
    for (INT_U32 i = 0; i < install_sz; i++) {
        if (!make_room(&language.installation_titles, i, &capacity, install_sz))
            return false;
        if (!get_text(d, language.installation_titles[i]))
            return false;
    }

    if (!get_document(d, language.LICENCE, false) || !get_document(d, language.README, true))
        return false;
    // Release notes exist from version 15; older streams leave that record empty.
    return version < 15 || get_document(d, language.RELEASE_NOTES, true);
}

bool put_document(DATA_DEVICE* d, const DOCUMENT_RECORD& document, bool with_lines)
{
    return d->write_string(document.path) && d->write_string(document.filename) &&
           (!with_lines || d->write_u16(document.lines));
}

bool put_language(DATA_DEVICE* d, INT_U16 install_sz, const LANGUAGE_RECORD& language)
{
    // The name is written right after the title, as the reader expects from version 6.
    if (!d->write_string(language.texts[LANGUAGE_TITLE]) || !d->write_string(language.name))
        return false;
    for (INT_S32 i = 1; i < LANGUAGE_TEXT_COUNT; i++)
        if (!d->write_string(language.texts[i]))
            return false;
    // A language whose titles block is null still writes install_sz empty titles, so the reader's
    // per-installation count stays aligned.
    for (INT_S32 i = 0; i < install_sz; i++)
        if (!d->write_string(language.installation_titles != nullptr ? language.installation_titles[i] : ""))
            return false;
    return put_document(d, language.LICENCE, false) && put_document(d, language.README, true) &&
           put_document(d, language.RELEASE_NOTES, true);
}

bool get_client(DATA_DEVICE* d, INT_U8 version, INSTALLER_CLIENT_RECORD& client)
{
    // Clients exist only from version 12, so streams of versions 12 to 15 give the platform as a
    // code byte and later ones as a string.
    return get_platform(d, version, &client.platform) && client.path.get_from_data_device(d) &&
           client.filename.get_from_data_device(d) && client.destname.get_from_data_device(d) &&
           get_u8(d, &client.compress_data);
}

bool put_client(DATA_DEVICE* d, const INSTALLER_CLIENT_RECORD& client)
{
    return d->write_string(client.platform.text) && const_cast<FOLDER&>(client.path).put_to_data_device(d) &&
           d->write_string(client.filename.text) && d->write_string(client.destname.text) &&
           put_u8(d, client.compress_data);
}

// Stream order of the 14 style sets (indexes of DATABASE::style_set_at).
const INT_S32 stream_style_order[14] = {7, 8, 9, 10, 11, 12, 13, 1, 6, 4, 5, 0, 2, 3};

} // namespace

// Styles go out in stream_style_order, so the stream begins with style_set_at(7), not 0. All 24
// icons follow in the order of icons.
bool put_stream_styles_and_icons(DATABASE* db, DATA_DEVICE* d)
{
    for (INT_S32 index : stream_style_order)
        if (!db->style_set_at(index)->put_to_data_device(d))
            return false;
    for (IMAGE& icon : db->icons)
        if (!icon.put_to_data_device(d))
            return false;
    return true;
}

bool get_stream_styles_and_icons(DATABASE* db, DATA_DEVICE* d)
{
    // Must walk the same order as put_stream_styles_and_icons, since the records are read back by
    // position.
    for (INT_S32 index : stream_style_order)
        if (!db->style_set_at(index)->get_from_data_device(d))
            return false;
    for (IMAGE& icon : db->icons)
        if (!icon.get_from_data_device(d))
            return false;
    return true;
}

WM_STYLE_SET* stream_shared_style(INT_S32 index)
{
    // Indexes 0 to 2 select the dialog frame, title and contents defaults; any other index, not
    // only 3, yields the button default.
    switch (index) {
    case 0:
        return &default_dialog_frame_style;
    case 1:
        return &default_dialog_title_style;
    case 2:
        return &default_dialog_contents_style;
    default:
        return &default_button_style;
    }
}

bool DATABASE::put_to_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    // Every write goes through the EXACT_DEVICE wrapper. The lambda lets each early return still
    // reach the line that copies the wrapper's failure flag back to the caller's device.
    EXACT_DEVICE exact(device);
    DATA_DEVICE* d = &exact;
    bool ok = [&]() {
        // The global image cache is stored first, before the background image, and a missing cache
        // fails the write.
        if (!put_u8(d, DATABASE_STREAM_VERSION) || global_image_cache() == nullptr ||
            !global_image_cache()->put_to_data_device(d) || !background_image.put_to_data_device(d))
            return false;
        if (!d->write_u32(settings_value) || !put_u8(d, show_frame_rate) || !put_u8(d, show_filenames) ||
            !put_u8(d, show_filepaths) || !d->write_u32(file_cache_sz) || !d->write_string(default_language_name))
            return false;
        if (!put_s16(d, WINDOW.width) || !put_s16(d, WINDOW.height) || !put_u8(d, WINDOW.fullscreen) ||
            !put_u8(d, WINDOW.show_bg_title))
            return false;
        if (!put_s16(d, DIALOG.x) || !put_s16(d, DIALOG.y) || !put_s16(d, DIALOG.width) ||
            !put_s16(d, DIALOG.height) || !put_s16(d, DIALOG.button_gap) || !put_u8(d, DIALOG.can_drag))
            return false;
        if (!put_box(d, EXIT) || !put_box(d, ERROR))
            return false;
        if (!put_s16(d, FILE_SELECT.x) || !put_s16(d, FILE_SELECT.y) || !put_s16(d, FILE_SELECT.width) ||
            !put_s16(d, FILE_SELECT.height) || !put_u8(d, FILE_SELECT.new_folder_too) ||
            !put_u8(d, FILE_SELECT.can_drag) || !put_box(d, ABOUT))
            return false;
        if (!d->write_string(BACKGROUND.path) || !d->write_string(BACKGROUND.filename) ||
            !d->write_u32(BACKGROUND.speed) || !put_s16(d, BACKGROUND.width) || !put_s16(d, BACKGROUND.height) ||
            !put_s16(d, BACKGROUND.start_offset_ms))
            return false;
        if (!d->write_string(LOG.dest_path_from_inst_loc) || !d->write_string(LOG.system_dest_path_from_inst_loc) ||
            !d->write_string(PATCH.dest_path_from_inst_loc) ||
            !d->write_string(PATCH.system_dest_path_from_inst_loc) || !put_u8(d, PATCH.do_check))
            return false;
        if (!put_stream_styles_and_icons(this, d))
            return false;
        // A never-used dialog default is written with its initial values.
        WM_DIALOG::init_default_styles();
        // The four shared toolkit styles follow the 14 database style sets and the icons, in
        // stream_shared_style order.
        for (INT_S32 i = 0; i < 4; i++)
            if (!stream_shared_style(i)->put_to_data_device(d))
                return false;
        // Dialog effects are toolkit globals, not DATABASE fields; they are stored so that a read
        // can restore them.
        if (!d->write_u16(default_dialog_effects.flags) || !d->write_u32(default_dialog_effects.open_delay) ||
            !d->write_u32(default_dialog_effects.display_delay) || !put_u8(d, default_dialog_effects.dragging_alpha))
            return false;
        if (!d->write_u16(progress_bar_animation_x_rate) || !d->write_u16(progress_bar_animation_y_rate) ||
            !d->write_u16(progress_bar_animation_update_rate))
            return false;
        if (!d->write_string(APPLICATION.version) || !d->write_u32(APPLICATION.build_number) ||
            !d->write_string(APPLICATION.app_string) || !d->write_u32(file_time_threshold) ||
            !put_s16(d, CHECK_DESKTOP_SIZE.width) || !put_s16(d, CHECK_DESKTOP_SIZE.height))
            return false;
        // install_sz is written before the languages because each language stores one title per
        // installation.
        if (!d->write_u16(install_sz))
            return false;
        for (INT_S32 i = 0; i < install_sz; i++)
            if (!put_installation(d, installations[i]))
                return false;
        if (!d->write_u16(language_sz))
            return false;
        for (INT_S32 i = 0; i < language_sz; i++)
            if (!put_language(d, install_sz, languages[i]))
                return false;
        // SKIN.path precedes the client count, matching the reader's version 11 and 12 sections.
        if (!d->write_string(SKIN.path) || !d->write_u16(client_sz))
            return false;
        for (INT_S32 i = 0; i < client_sz; i++)
            if (!put_client(d, *clients[i]))
                return false;
        return true;
    }();
    device->failure = exact.failure;
    return ok;
}

bool DATABASE::get_from_data_device(DATA_DEVICE* device)
{
    // Clearing first means fields an older stream lacks keep clear's values. A failed read leaves
    // only what arrived, which the next clear releases.
    clear();
    if (device == nullptr)
        return false;
    EXACT_DEVICE exact(device);
    DATA_DEVICE* d = &exact;
    // version is read first and gates every optional field below; for example, a version 3 stream
    // has show_filenames and show_filepaths but no settings_value.
    INT_U8 version = 0;
    bool ok = [&]() {
        if (!get_u8(d, &version))
            return false;
        if (global_image_cache() == nullptr || !global_image_cache()->get_from_data_device(d) ||
            !background_image.get_from_data_device(d))
            return false;
        if (version >= 10 && !get_u32(d, &settings_value))
            return false;
        if (!get_u8(d, &show_frame_rate))
            return false;
        if (version >= 2 && !get_u8(d, &show_filenames))
            return false;
        if (version >= 3 && !get_u8(d, &show_filepaths))
            return false;
        if (!get_u32(d, &file_cache_sz) || !get_text(d, default_language_name))
            return false;
        if (!get_s16(d, &WINDOW.width) || !get_s16(d, &WINDOW.height) || !get_u8(d, &WINDOW.fullscreen) ||
            !get_u8(d, &WINDOW.show_bg_title))
            return false;
        if (!get_s16(d, &DIALOG.x) || !get_s16(d, &DIALOG.y) || !get_s16(d, &DIALOG.width) ||
            !get_s16(d, &DIALOG.height) || !get_s16(d, &DIALOG.button_gap))
            return false;
        // From version 4 the full dialog, exit, error, file-select and about geometry is present.
        // Older streams carry only the exit and error width and height, leaving the rest at
        // clear's values.
        if (version >= 4) {
            if (!get_u8(d, &DIALOG.can_drag) || !get_box(d, EXIT) || !get_box(d, ERROR))
                return false;
            if (!get_s16(d, &FILE_SELECT.x) || !get_s16(d, &FILE_SELECT.y) || !get_s16(d, &FILE_SELECT.width) ||
                !get_s16(d, &FILE_SELECT.height) || !get_u8(d, &FILE_SELECT.new_folder_too) ||
                !get_u8(d, &FILE_SELECT.can_drag) || !get_box(d, ABOUT))
                return false;
        } else if (!get_s16(d, &EXIT.width) || !get_s16(d, &EXIT.height) || !get_s16(d, &ERROR.width) ||
                   !get_s16(d, &ERROR.height)) {
            return false;
        }
        if (!get_text(d, BACKGROUND.path) || !get_text(d, BACKGROUND.filename) || !get_u32(d, &BACKGROUND.speed) ||
            !get_s16(d, &BACKGROUND.width) || !get_s16(d, &BACKGROUND.height) ||
            !get_s16(d, &BACKGROUND.start_offset_ms))
            return false;
        if (!get_text(d, LOG.dest_path_from_inst_loc) || !get_text(d, LOG.system_dest_path_from_inst_loc))
            return false;
        if (version >= 13 && (!get_text(d, PATCH.dest_path_from_inst_loc) ||
                              !get_text(d, PATCH.system_dest_path_from_inst_loc) || !get_u8(d, &PATCH.do_check)))
            return false;
        if (!get_stream_styles_and_icons(this, d))
            return false;
        // The toolkit's one-time fill must not overwrite what the stream gives.
        WM_STYLE_SET scratch;
        // Each style is read into scratch first. For the three dialog styles, init_default_styles
        // runs before the copy, so the copy is the last write.
        for (INT_S32 i = 0; i < 4; i++) {
            if (!scratch.get_from_data_device(d))
                return false;
            if (i < 3)
                WM_DIALOG::init_default_styles();
            stream_shared_style(i)->copy(&scratch);
        }
        default_button_style_filled = 1;
        if (version >= 4) {
            // Read into a local and assigned only after all four values arrive, so a short read
            // leaves default_dialog_effects unchanged.
            DIALOG_EFFECTS effects{};
            if (!get_u16(d, &effects.flags) || !get_u32(d, &effects.open_delay) ||
                !get_u32(d, &effects.display_delay) || !get_u8(d, &effects.dragging_alpha))
                return false;
            default_dialog_effects = effects;
        }
        // Animation rates arrive from version 5, file_time_threshold from 8 and the desktop-size
        // check from 9; absent ones keep clear's values.
        if (version >= 5 && (!get_u16(d, &progress_bar_animation_x_rate) ||
                             !get_u16(d, &progress_bar_animation_y_rate) ||
                             !get_u16(d, &progress_bar_animation_update_rate)))
            return false;
        if (!get_text(d, APPLICATION.version) || !get_u32(d, &APPLICATION.build_number) ||
            !get_text(d, APPLICATION.app_string))
            return false;
        if (version >= 8 && !get_u32(d, &file_time_threshold))
            return false;
        if (version >= 9 && (!get_s16(d, &CHECK_DESKTOP_SIZE.width) || !get_s16(d, &CHECK_DESKTOP_SIZE.height)))
            return false;

        INT_U16 count = 0;
        INT_U32 capacity = 0;
        if (!get_u16(d, &count))
            return false;
        // install_sz rises before get_installation, so a half-read installation and any files it
        // holds are still released by clear.
        while (install_sz < count) {
            if (!make_room(&installations, install_sz, &capacity, count))
                return false;
            if (!get_installation(d, version, installations[install_sz++]))
                return false;
        }

        capacity = 0;
        if (!get_u16(d, &count))
            return false;
        while (language_sz < count) {
            if (!make_room(&languages, language_sz, &capacity, count))
                return false;
            LANGUAGE_RECORD& language = languages[language_sz++];
            if (!get_language(d, version, install_sz, language))
                return false;
            // The last language whose name equals default_language_name becomes current; with no
            // match, current_language keeps clear's value. For example, names English then Deutsch
            // with default Deutsch give 1.
            if (strcmp(language.name, default_language_name) == 0)
                current_language = (INT_U16)(language_sz - 1);
        }

        if (version >= 11 && !get_text(d, SKIN.path))
            return false;
        if (version >= 12) {
            capacity = 0;
            if (!get_u16(d, &count))
                return false;
            while (client_sz < count) {
                if (!make_room(&clients, client_sz, &capacity, count))
                    return false;
                // Each client is a separate heap record. Its pointer is stored in the block before
                // the client is read, so a failed read still leaves it owned and released by
                // clear.
                INSTALLER_CLIENT_RECORD* client = new (std::nothrow) INSTALLER_CLIENT_RECORD();
                if (client == nullptr)
                    return false;
                clients[client_sz++] = client;
                if (!get_client(d, version, *client))
                    return false;
            }
        }
        return true;
    }();
    device->failure = exact.failure;
    if (!ok) {
        // Forces the failure flag even when no device read failed, as when memory runs out or the
        // image cache is missing.
        device->failure = 1;
        return false;
    }
    // The starting page is computed only after a complete read, since next_page depends on
    // language_sz, install_sz, pack_mode and the package's documents.
    page = next_page();
    style_image_load_flags = 8;
    return true;
}

bool DATABASE::save_index()
{
    char aside_name[ASIDE_NAME_SIZE];
    DATA_FILE* file = create_data_file_aside(&data_folder, "installer.idx", 255, aside_name);
    if (file == nullptr)
        return false;
    // Both the write and the close happen before deciding, so the file is closed even when the
    // write fails. The aside file replaces installer.idx only if both succeeded.
    const bool written = put_to_data_device(file);
    const bool closed = close_data_file(&file);
    return finish_file_aside(&data_folder, aside_name, "installer.idx", written && closed);
}

bool DATABASE::load_index()
{
    DATA_FILE* file = open_data_file(data_folder, "installer.idx", 0, 255, false);
    if (file == nullptr)
        return false;
    // The close result is ignored and only the read decides. A failed read leaves partial data
    // until the next clear.
    const bool read = get_from_data_device(file);
    close_data_file(&file);
    return read;
}

bool DATABASE::load_index_stub() { return false; }
