// The page tool manager file and the application record's stored form, with
// every version gate of the reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_file.h"
#include "core/error.h"
#include "core/file_aside.h"
#include "graphics/image_cache.h"
#include "platform/linux/file_system.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_area_info.h"
#include "ptm/ptm_dialog_info.h"
#include "ptm/ptm_records.h"
#include "ptm/ptm_resources.h"
#include "ptm/ptm_stream.h"

namespace {

// Lower bound for colour records, and for constants before version 17; fonts and images before
// version 10 use the same 8 through min_file_record.
const char* const SOURCE_PATH = "code/ptm/ptm_app_info_stream";

// Smallest stored forms, used to bound stored counts by the bytes left.
// A style set holds a version, two texts and a 2048-byte path; fonts and
// images hold two texts and, from version 10, a folder of 2048 bytes.
constexpr INT_U32 MIN_STYLE_SET_BYTES = 12 + 2048;
constexpr INT_U32 MIN_RESOURCE_BYTES = 8;
// A constant holds its name and, from version 17, a typed value: a type code
// above the last type has no cells, so the record can be as short as 5 bytes.
constexpr INT_U32 MIN_TYPED_CONSTANT_BYTES = 4 + 1;
constexpr INT_U32 MIN_DIALOG_BYTES = 20;
constexpr INT_U32 MIN_AREA_BYTES = 20;

// Marks the device failed and returns false, so a caller can both stop and leave the flag that
// load_from_device and save_to_device test after the record code returns.
bool fail_device(DATA_DEVICE* device)
{
    device->failure = 1;
    return false;
}

// A counted array with the progress hook before each record.
template <class SET_COUNT, class READ_ONE>
bool read_counted(DATA_DEVICE* device, INT_U32 min_bytes, SET_COUNT set_count, READ_ONE read_one)
{
    // ptm_read_counted receives min_bytes and set_count unchanged; only each record read is
    // wrapped, so the progress hook runs once before every record: three fonts give three extra
    // reports.
    return ptm_read_counted(device, min_bytes, set_count, [&](INT_S32 i) {
        ptm_report_progress();
        return read_one(i);
    });
}

// Always writes the version 25 layout: 16-bit flags, two 32-bit delays and the one-byte alpha,
// which read_effects takes back only for files of version 25 or later.
bool write_effects(DATA_DEVICE* device, const DIALOG_EFFECTS& effects)
{
    return ptm_write_u16(device, effects.flags) && ptm_write_u32(device, effects.open_delay) &&
           ptm_write_u32(device, effects.display_delay) && ptm_write_u8(device, effects.dragging_alpha);
}

} // namespace

// Reads the global ptm_file_version, so it must run after load_from_device has set it. Files
// before version 25 keep only four one-byte switches, and the delays and the alpha are then left
// as they were.
bool WM_PTM_APP_INFO::read_effects(DATA_DEVICE* device, DIALOG_EFFECTS* effects)
{
    if (ptm_file_version >= 25)
        return ptm_read_u16(device, &effects->flags) && ptm_read_u32(device, &effects->open_delay) &&
               ptm_read_u32(device, &effects->display_delay) && ptm_read_u8(device, &effects->dragging_alpha);
    INT_U8 s[4];
    if (!ptm_read_bytes(device, s, 4))
        return false;
    // Slide on open, slide on close, fade in, fade out.
    effects->flags = static_cast<INT_U16>((s[0] * 0x10) | (s[1] * 0x20) | (s[2] * 0x01) | (s[3] * 0x02));
    return true;
}

// A null had_image_cache is pointed at a local, so callers that do not care may pass nothing. The
// file is closed whatever load_from_device returns, and a file that cannot be opened is logged
// with code 0x1002.
bool WM_PTM_APP_INFO::load(const FOLDER& folder, const char* file_name, INT_U8* had_image_cache)
{
    INT_U8 local_flag = 0;
    if (had_image_cache == nullptr)
        had_image_cache = &local_flag;
    *had_image_cache = 0;
    DATA_FILE* file = open_data_file(folder, file_name, 0, 255, false);
    if (file == nullptr)
        return set_last_error_and_log(0x1002, file_name, SOURCE_PATH, __LINE__);
    const bool ok = load_from_device(file, had_image_cache);
    close_data_file(&file);
    return ok;
}

bool WM_PTM_APP_INFO::load_from_device(DATA_DEVICE* device, INT_U8* had_image_cache)
{
    INT_U8 local_flag = 0;
    if (had_image_cache == nullptr)
        had_image_cache = &local_flag;
    *had_image_cache = 0;
    INT_U16 version = 0;
    // Versions 28 and above are refused, as is a file too short for the version word; the record
    // is not cleared in that case, since clear runs only inside get_from_data_device.
    if (!ptm_read_u16(device, &version) || version >= 28)
        return set_last_error_and_log(0x1007, "page tool manager file", SOURCE_PATH, __LINE__);
    // Kept globally because get_from_data_device, read_effects and the area reader choose their
    // layout by it, so it has to be set before any of them run.
    ptm_file_version = version;
    ptm_report_progress();
    // Files up to version 14 carry no image cache flag, so had_image_cache stays 0 for them.
    if (version > 14) {
        if (!ptm_read_u8(device, had_image_cache))
            return set_last_error_and_log(0x1007, "page tool manager file", SOURCE_PATH, __LINE__);
        if (*had_image_cache) {
            IMAGE_CACHE* cache = global_image_cache();
            if (cache == nullptr || !cache->get_from_data_device(device))
                return set_last_error_and_log(0x1007, "page tool manager file", SOURCE_PATH, __LINE__);
        }
    }
    ptm_report_progress();
    // With file loading switched off (the test hook) style sets look in the cache only.
    style_image_load_flags = *had_image_cache || !ptm_load_files ? 8 : 1;
    // A record read can return true while a nested reader has only set the failure flag, so both
    // are checked.
    const bool ok = get_from_data_device(device) && !device->failure;
    ptm_report_progress();
    loaded = ok ? 1 : 0;
    ptm_report_progress();
    // The lists are sorted even after a failed read, over whatever part of them was filled.
    sort_style_sets();
    sort_fonts();
    sort_colours();
    sort_images();
    sort_constants();
    ptm_report_progress();
    if (!ok)
        set_last_error_and_log(0x1007, "page tool manager file", SOURCE_PATH, __LINE__);
    return ok;
}

bool WM_PTM_APP_INFO::save(const FOLDER& folder, const char* file_name, INT_U8 with_image_cache)
{
    // Written beside the target, put on the disk and renamed over it only when
    // complete, so a failed save or a power cut leaves the old file as it was.
    if (file_name == nullptr || file_name[0] == '\0')
        return set_last_error_and_log(0x1008, file_name, SOURCE_PATH, __LINE__);
    char aside_name[ASIDE_NAME_SIZE];
    DATA_FILE* file = create_data_file_aside(&folder, file_name, 255, aside_name);
    if (file == nullptr)
        return set_last_error_and_log(0x1008, file_name, SOURCE_PATH, __LINE__);
    // Any failure in writing, syncing or closing leaves ok false, and finish_file_aside receives
    // it to decide whether the aside file replaces the target.
    bool ok = save_to_device(file, with_image_cache) && sync_data_file(file);
    if (!close_data_file(&file))
        ok = false;
    if (!finish_file_aside(&folder, aside_name, file_name, ok))
        return set_last_error_and_log(0x1008, file_name, SOURCE_PATH, __LINE__);
    return true;
}

// Always writes PTM_FILE_VERSION and the newest layout, whatever version the record was loaded
// from. The cache byte follows the version word, as the reader expects from version 15 on.
bool WM_PTM_APP_INFO::save_to_device(DATA_DEVICE* device, INT_U8 with_image_cache)
{
    if (!ptm_write_u16(device, PTM_FILE_VERSION) || !ptm_write_u8(device, with_image_cache))
        return false;
    if (with_image_cache) {
        IMAGE_CACHE* cache = global_image_cache();
        if (cache == nullptr || !cache->put_to_data_device(device))
            return fail_device(device);
    }
    return put_to_data_device(device) && !device->failure;
}

// clear runs first, so a read that fails part way leaves the fields read so far, with defaults
// after them.
bool WM_PTM_APP_INFO::get_from_data_device(DATA_DEVICE* device)
{
    clear();
    ptm_report_progress();
    const INT_U16 v = ptm_file_version;
    INT_U16 number = 0;

    if (!ptm_read_text(device, &name))
        return false;
    if (!ptm_read_u16(device, &number))
        return false;
    width = static_cast<INT_S16>(number);
    if (!ptm_read_u16(device, &number))
        return false;
    height = static_cast<INT_S16>(number);
    if (!ptm_read_u8(device, &fullscreen) || !ptm_read_u8(device, &fade_pages) ||
        !ptm_read_u32(device, &transition_time))
        return false;
    // Files before version 17 have no such word, so default_app_value keeps the value clear gave
    // it.
    if (v >= 17 && !ptm_read_u32(device, &default_app_value))
        return false;
    if (!ptm_read_colour(device, &background_colour) || !ptm_read_colour(device, &frame_colour_1) ||
        !ptm_read_colour(device, &frame_colour_2))
        return false;
    ptm_report_progress();

    // Areas sit at different places by version: before the other lists up to version 8, and last
    // from version 9. The read is kept in one lambda so both places use it.
    auto read_areas = [&]() {
        ptm_report_progress();
        const bool ok = read_counted(
            device, MIN_AREA_BYTES, [&](INT_S32 n) { return set_area_count(n); },
            [&](INT_S32 i) { return areas[i].get_from_data_device(device); });
        ptm_report_progress();
        return ok;
    };

    if (v >= 8) {
        if (!ptm_read_u8(device, &show_logo_flag))
            return false;
        if (v >= 23 && (!ptm_read_u8(device, &option_1) || !ptm_read_u8(device, &option_2)))
            return false;
        if (!ptm_read_u16(device, &setting_word) || !ptm_read_u32(device, &frame_style) ||
            !ptm_read_colour(device, &frame_colour_3) || !ptm_read_colour(device, &frame_colour_4))
            return false;
        // Versions 8 to 17 store two bytes here that are skipped; the writer never emits them.
        if (v <= 17) {
            INT_U8 ignored[2];
            if (!ptm_read_bytes(device, ignored, 2))
                return false;
        }
        if (!ptm_read_u32(device, &menu_popup_mode) || !read_effects(device, &menu_effects) ||
            !read_effects(device, &list_effects))
            return false;
        // A failing style reader is turned into a device failure, so load_from_device's failure
        // check also catches it.
        if (!button_style.get_from_data_device(device))
            return fail_device(device);
        if (v >= 25 && !read_effects(device, &dialog_effects))
            return false;
        if (!dialog_style_1.get_from_data_device(device) || !dialog_style_2.get_from_data_device(device) ||
            !dialog_style_3.get_from_data_device(device))
            return fail_device(device);
        if (!ptm_read_u8(device, &live_dialog_drag))
            return false;
        if (v >= 25 && !ptm_read_u8(device, &dialogs_draggable))
            return false;
        if (!ptm_read_u8(device, &grey_behind_dialogs))
            return false;
        if (v >= 18 && !ptm_read_u8(device, &darken_behind_dialogs))
            return false;
    } else {
        // Before version 8 only the colours of the three dialog styles are stored, in this fixed
        // order, followed by one byte for grey_behind_dialogs.
        ARGB_COLOUR* eight[8] = {&dialog_style_1.bg_colour,        &dialog_style_1.fg_colour,
                                 &dialog_style_2.bg_colour,        &dialog_style_2.fg_colour,
                                 &dialog_style_3.bg_colour,        &dialog_style_3.fg_colour,
                                 &dialog_style_3.highlight_colour, &dialog_style_3.highlight_text_colour};
        for (ARGB_COLOUR* colour : eight)
            if (!ptm_read_colour(device, colour))
                return false;
        if (!ptm_read_u8(device, &grey_behind_dialogs))
            return false;
        dialog_style_3.ssf = 1;
    }
    ptm_report_progress();

    // Up to version 8 the areas come next. Versions 1 to 7 then end with a frame style word;
    // version 0 has none and gets 6. Such files hold no style sets, fonts, colours, images,
    // constants or dialogs.
    if (v <= 8) {
        if (!read_areas())
            return false;
        if (v < 8) {
            if (v >= 1 && !ptm_read_u32(device, &frame_style))
                return false;
            if (v == 0)
                frame_style = 6;
            return true;
        }
    }

    // A version 8 file brings its areas first: the image records its pages
    // added stay, and the stored image records are appended after them.
    WM_PTM_IMAGE_INFO** page_images = nullptr;
    INT_S32 page_image_count = 0;
    // The images array is detached so the stored image list is read into an empty array. The
    // records already there are joined back in front afterwards.
    if (v == 8) {
        page_images = images;
        page_image_count = image_count;
        images = nullptr;
        image_count = 0;
    }

    bool ok = read_counted(
        device, MIN_STYLE_SET_BYTES, [&](INT_S32 n) { return set_style_set_count(n); },
        [&](INT_S32 i) { return style_sets[i]->get_from_data_device(device); });
    // From version 10 a font or image also holds a 2048-byte folder, so the bound rises from 8 to
    // 8 + 2048 = 2056 bytes.
    const INT_U32 min_file_record = v >= 10 ? 8 + 2048 : 8;
    ok = ok && read_counted(
                   device, min_file_record, [&](INT_S32 n) { return set_font_count(n); },
                   [&](INT_S32 i) { return fonts[i]->get_from_data_device(device); });
    ok = ok && read_counted(
                   device, MIN_RESOURCE_BYTES, [&](INT_S32 n) { return set_colour_count(n); },
                   [&](INT_S32 i) { return colours[i]->get_from_data_device(device); });
    ok = ok && read_counted(
                   device, min_file_record, [&](INT_S32 n) { return set_image_count(n); },
                   [&](INT_S32 i) { return images[i]->get_from_data_device(device); });

    if (page_images) {
        // Page records point at the first page_image_count records: they come first.
        WM_PTM_IMAGE_INFO** joined = static_cast<WM_PTM_IMAGE_INFO**>(
            realloc(page_images, sizeof(WM_PTM_IMAGE_INFO*) * static_cast<size_t>(page_image_count + image_count)));
        // On a failed realloc page_images is still valid, so it becomes the image list again.
        if (joined == nullptr) {
            // Keep the referenced records; the stored ones are dropped.
            free_images();
            images = page_images;
            image_count = page_image_count;
            return fail_device(device);
        }
        for (INT_S32 i = 0; i < image_count; ++i)
            joined[page_image_count + i] = images[i];
        free(images);
        images = joined;
        image_count += page_image_count;
    }
    // The join runs before this check, so even after a failed list read the page images stay in
    // the record.
    if (!ok)
        return false;

    // From version 17 a constant can be as short as MIN_TYPED_CONSTANT_BYTES; before that it is
    // bounded like a colour.
    if (!read_counted(
            device, v >= 17 ? MIN_TYPED_CONSTANT_BYTES : MIN_RESOURCE_BYTES,
            [&](INT_S32 n) { return set_constant_count(n); },
            [&](INT_S32 i) { return constants[i]->get_from_data_device(device); }))
        return false;
    // Dialog records exist only from version 24; older files leave the dialog list empty after
    // clear.
    if (v >= 24 && !read_counted(
                       device, MIN_DIALOG_BYTES, [&](INT_S32 n) { return set_dialog_count(n); },
                       [&](INT_S32 i) { return dialogs[i]->get_from_data_device(device); }))
        return false;
    if (v >= 9 && !read_areas())
        return false;
    return true;
}

// Writes every field in the newest order the reader accepts. This includes the option bytes (23),
// default_app_value (17), the dialog effects and dialogs_draggable (25), the darken byte (18), the
// dialogs (24) and the areas last (9), with none of the skipped two-byte fields.
bool WM_PTM_APP_INFO::put_to_data_device(DATA_DEVICE* device)
{
    bool ok = ptm_write_text(device, name) && ptm_write_u16(device, static_cast<INT_U16>(width)) &&
              ptm_write_u16(device, static_cast<INT_U16>(height)) && ptm_write_u8(device, fullscreen) &&
              ptm_write_u8(device, fade_pages) && ptm_write_u32(device, transition_time) &&
              ptm_write_u32(device, default_app_value) && ptm_write_colour(device, background_colour) &&
              ptm_write_colour(device, frame_colour_1) && ptm_write_colour(device, frame_colour_2) &&
              ptm_write_u8(device, show_logo_flag) && ptm_write_u8(device, option_1) &&
              ptm_write_u8(device, option_2) && ptm_write_u16(device, setting_word) &&
              ptm_write_u32(device, frame_style) && ptm_write_colour(device, frame_colour_3) &&
              ptm_write_colour(device, frame_colour_4) && ptm_write_u32(device, menu_popup_mode) &&
              write_effects(device, menu_effects) && write_effects(device, list_effects);
    ok = ok && button_style.put_to_data_device(device) && write_effects(device, dialog_effects) &&
         dialog_style_1.put_to_data_device(device) && dialog_style_2.put_to_data_device(device) &&
         dialog_style_3.put_to_data_device(device);
    ok = ok && ptm_write_u8(device, live_dialog_drag) && ptm_write_u8(device, dialogs_draggable) &&
         ptm_write_u8(device, grey_behind_dialogs) && ptm_write_u8(device, darken_behind_dialogs);
    ok = ok && ptm_write_records(device, style_sets, style_set_count) && ptm_write_records(device, fonts, font_count) &&
         ptm_write_records(device, colours, colour_count) && ptm_write_records(device, images, image_count) &&
         ptm_write_records(device, constants, constant_count) && ptm_write_records(device, dialogs, dialog_count);
    if (!ok)
        return fail_device(device);
    return ptm_write_records(device, areas, area_count);
}
