/*
 * Reads, writes and loads the named font, image, colour and constant records. Font and image
 * records share a name, a file name and a folder; the folder's stored form depends on
 * ptm_file_version. Each reader clears its record first and returns success with defaults for
 * files older than version 8. Font and image readers then load their file at once. Writers always
 * produce the newest layout. Loading is skipped when ptm_load_files is off, and a missing file is
 * never a read failure.
 */
#include "ptm/ptm_resources.h"

#include <cstdio>
#include <cstring>

#include "core/data_file.h"
#include "graphics/font.h"
#include "graphics/image_cache.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_records.h"
#include "ptm/ptm_stream.h"

namespace {

void set_folder_text(char* field, const char* text)
{
    // Text longer than the field is cut to FOLDER_PATH_SIZE - 1 bytes, and the last byte is always
    // forced to a terminator.
    strncpy(field, text, FOLDER_PATH_SIZE - 1);
    field[FOLDER_PATH_SIZE - 1] = '\0';
}

// The folder of a font or image record: the 2048-byte path text from version
// 16, a FOLDER record turned into path text in versions 10 to 15, nothing
// stored before.
bool read_record_folder(DATA_DEVICE* device, char* field)
{
    if (ptm_file_version >= 16)
        return ptm_read_fixed_text(device, field, FOLDER_PATH_SIZE);
    if (ptm_file_version >= 10) {
        FOLDER folder;
        // The folder record is a marker byte and a 2048-byte path: both must be
        // there before the folder reads itself.
        if (ptm_bytes_left(device) < 1 + FOLDER_PATH_SIZE) {
            device->failure = 1;
            return false;
        }
        if (!folder.get_from_data_device(device)) {
            device->failure = 1;
            return false;
        }
        folder.get_path_text(field);
    }
    return true;
}

// The name, file name and folder that font and image records share.
bool read_file_fields(DATA_DEVICE* device, char** name, char** file_name, char* folder)
{
    return ptm_read_text(device, name) && ptm_read_text(device, file_name) && read_record_folder(device, folder);
}

bool write_file_fields(DATA_DEVICE* device, const char* name, const char* file_name, const char* folder)
{
    // The folder is always written as the fixed-size field, which is the version 16 layout, so
    // older files come back in the new layout.
    return ptm_write_text(device, name) && ptm_write_text(device, file_name) &&
           ptm_write_fixed_text(device, folder, FOLDER_PATH_SIZE);
}

// Whether the file starts like a TrueType or OpenType font, so that a stray
// file of that suffix is skipped instead of reaching the font loader.
bool looks_like_font(const FOLDER& folder, const char* file_name)
{
    DATA_FILE* file = open_data_file(folder, file_name, 0, 0, false);
    if (file == nullptr)
        return false;
    INT_U8 magic[4] = {0, 0, 0, 0};
    const bool got = file->read(magic, 4) == 4;
    close_data_file(&file);
    if (!got)
        return false;
    return (magic[0] == 0 && magic[1] == 1 && magic[2] == 0 && magic[3] == 0) || memcmp(magic, "OTTO", 4) == 0 ||
           memcmp(magic, "true", 4) == 0 || memcmp(magic, "ttcf", 4) == 0;
}

} // namespace

// ---- fonts ----

WM_PTM_FONT_INFO::WM_PTM_FONT_INFO() : name(nullptr), font_slot(255), file_name(nullptr)
{
    // A font_slot of 255 means the record holds no loaded font.
    set_folder_text(folder, "$DATA/fonts");
}

WM_PTM_FONT_INFO::~WM_PTM_FONT_INFO() { clear(); }

void WM_PTM_FONT_INFO::clear()
{
    delete[] name;
    name = nullptr;
    delete[] file_name;
    file_name = nullptr;
    // Only a slot below 255 refers to a loaded font, so only that slot is unloaded.
    if (font_slot < 255)
        unload_font(static_cast<INT_S8>(font_slot));
    font_slot = 255;
    set_folder_text(folder, "$DATA/fonts");
}

void WM_PTM_FONT_INFO::set_name(const char* text) { ptm_replace_text(&name, text); }
void WM_PTM_FONT_INFO::set_file_name(const char* text) { ptm_replace_text(&file_name, text); }

void WM_PTM_FONT_INFO::load_font()
{
    if (!ptm_load_files || file_name == nullptr || !fonts_started()) {
        font_slot = 255;
        return;
    }
    FOLDER where;
    where.set_path(folder);
    if (!looks_like_font(where, file_name)) {
        font_slot = 255;
        return;
    }
    // Only slots 0 to 127 fit the signed request, so a stored slot of 200 asks for any slot (-1).
    // If the wanted slot fails, one more load asks for any slot.
    const INT_S8 wanted = font_slot == 255 || font_slot > 127 ? -1 : static_cast<INT_S8>(font_slot);
    INT_S16 slot = load_font_from_folder(file_name, name, wanted, &where);
    if (slot < 0 && wanted != -1)
        slot = load_font_from_folder(file_name, name, -1, &where);
    // A load result below 0 or above 254 is kept as 255, meaning no font.
    font_slot = slot < 0 || slot > 254 ? 255 : static_cast<INT_U8>(slot);
}

bool WM_PTM_FONT_INFO::get_from_data_device(DATA_DEVICE* device)
{
    clear();
    if (ptm_file_version < 8)
        return true;
    if (!read_file_fields(device, &name, &file_name, folder))
        return false;
    // Files before version 14 store no slot, so the slot stays 255 from clear.
    if (ptm_file_version >= 14 && !ptm_read_u8(device, &font_slot))
        return false;
    // The stored slot is where the font was asked for; the load decides where it is.
    load_font();
    return true;
}

bool WM_PTM_FONT_INFO::put_to_data_device(DATA_DEVICE* device)
{
    return write_file_fields(device, name, file_name, folder) && ptm_write_u8(device, font_slot);
}

// ---- images ----

WM_PTM_IMAGE_INFO::WM_PTM_IMAGE_INFO() : name(nullptr), image(nullptr), file_name(nullptr)
{
    set_folder_text(folder, "$DATA/images");
}

WM_PTM_IMAGE_INFO::~WM_PTM_IMAGE_INFO() { clear(); }

void WM_PTM_IMAGE_INFO::clear()
{
    delete[] name;
    name = nullptr;
    delete[] file_name;
    file_name = nullptr;
    // The cache reference is released before the pointer is dropped, so clearing a record does not
    // keep its image held in the cache.
    if (image) {
        if (IMAGE_CACHE* cache = global_image_cache())
            cache->release(cache->entry_of(image));
        image = nullptr;
    }
    set_folder_text(folder, "$DATA/images");
}

void WM_PTM_IMAGE_INFO::set_name(const char* text) { ptm_replace_text(&name, text); }
void WM_PTM_IMAGE_INFO::set_file_name(const char* text) { ptm_replace_text(&file_name, text); }

IMAGE* WM_PTM_IMAGE_INFO::load_image()
{
    IMAGE_CACHE* cache = global_image_cache();
    // Any image already held is released before the new request, so a reload gives up the earlier
    // cache entry.
    if (image && cache)
        cache->release(cache->entry_of(image));
    image = nullptr;
    // With no file name, no cache, or loading turned off, the record ends with no image and
    // returns null.
    if (file_name == nullptr || cache == nullptr || !ptm_load_files)
        return nullptr;
    image = cache->get_image_from_path(folder, file_name, IMAGE_CACHE_AS_LOADED_SIZE, IMAGE_CACHE_AS_LOADED_SIZE, 0);
    return image;
}

bool WM_PTM_IMAGE_INFO::get_from_data_device(DATA_DEVICE* device)
{
    clear();
    if (ptm_file_version < 8)
        return true;
    if (!read_file_fields(device, &name, &file_name, folder))
        return false;
    // A missing image is no read failure.
    load_image();
    return true;
}

bool WM_PTM_IMAGE_INFO::put_to_data_device(DATA_DEVICE* device)
{
    return write_file_fields(device, name, file_name, folder);
}

// ---- colours ----

WM_PTM_COLOUR_INFO::WM_PTM_COLOUR_INFO() : name(nullptr), colour(0xFF000000u) {}

WM_PTM_COLOUR_INFO::~WM_PTM_COLOUR_INFO() { clear(); }

void WM_PTM_COLOUR_INFO::clear()
{
    delete[] name;
    name = nullptr;
    // Both clear and the constructor reset the colour to this same default.
    colour = 0xFF000000u;
}

void WM_PTM_COLOUR_INFO::set_name(const char* text) { ptm_replace_text(&name, text); }

bool WM_PTM_COLOUR_INFO::get_from_data_device(DATA_DEVICE* device)
{
    clear();
    if (ptm_file_version < 8)
        return true;
    return ptm_read_text(device, &name) && ptm_read_colour(device, &colour);
}

bool WM_PTM_COLOUR_INFO::put_to_data_device(DATA_DEVICE* device)
{
    return ptm_write_text(device, name) && ptm_write_colour(device, colour);
}

// ---- constants ----

WM_PTM_CONSTANT_INFO::WM_PTM_CONSTANT_INFO() : name(nullptr), value("") {}

WM_PTM_CONSTANT_INFO::~WM_PTM_CONSTANT_INFO() { clear(); }

void WM_PTM_CONSTANT_INFO::clear()
{
    delete[] name;
    name = nullptr;
    // A cleared constant is an empty string value.
    value.set_type(STRING_TYPE);
    value.set_from_text(&value.value, "");
}

void WM_PTM_CONSTANT_INFO::set_name(const char* text) { ptm_replace_text(&name, text); }

bool WM_PTM_CONSTANT_INFO::get_from_data_device(DATA_DEVICE* device)
{
    clear();
    if (ptm_file_version < 8)
        return true;
    if (!ptm_read_text(device, &name))
        return false;
    // From version 17 the full typed value is stored. Versions 8 to 16 stored only a 32-bit
    // integer, which is read into an integer value.
    if (ptm_file_version >= 17) {
        if (!value.get_from_data_device(device)) {
            device->failure = 1;
            return false;
        }
        return true;
    }
    INT_S32 number = 0;
    if (!ptm_read_s32(device, &number))
        return false;
    value.set_int(&value.value, number);
    return true;
}

bool WM_PTM_CONSTANT_INFO::put_to_data_device(DATA_DEVICE* device)
{
    return ptm_write_text(device, name) && value.put_to_data_device(device);
}
