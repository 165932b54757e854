#pragma once
// The named resources of the page tool manager's application record: fonts,
// images, colours and constants. Each is stored inside the page tool manager
// file with the gates of ptm_file_version and owned through a pointer in its
// array of WM_PTM_APP_INFO.
//
// Stored forms (strings: u32 length and bytes, 0 = none; every reader returns
// at once with the defaults for versions below 8):
//   font:     name, file_name (V8+); folder as 2048 bytes of path text (V16+),
//             or a FOLDER record (V10-15); font_slot u8 (V14+). A font is
//             loaded after it is read.
//   image:    name, file_name (V8+); folder as for fonts. The image is fetched
//             from the global image cache after it is read.
//   colour:   name, colour as u32 AARRGGBB.
//   constant: name; value as a PARAMETER record (V17+), a u32 integer before.
#include "core/data_device.h"
#include "core/folder.h"
#include "core/parameter.h"
#include "core/types.h"
#include "graphics/colour.h"

class IMAGE;

class WM_PTM_FONT_INFO : public DATA_DEVICE_CLIENT
{
public:
    WM_PTM_FONT_INFO();
    // clear: the font slot is unloaded.
    ~WM_PTM_FONT_INFO() override;
    WM_PTM_FONT_INFO(const WM_PTM_FONT_INFO&) = delete;
    WM_PTM_FONT_INFO& operator=(const WM_PTM_FONT_INFO&) = delete;

    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;
    // Texts freed, a loaded slot unloaded (255), folder "$DATA/fonts".
    void clear();
    void set_name(const char* text);
    void set_file_name(const char* text);
    // Loads file_name from folder into font_slot (255: the next free slot;
    // a refused slot is retried as the next free one). 255 on failure.
    void load_font();

    char* name;                        // owned (new[]), or null
    char folder[FOLDER_PATH_SIZE];     // path text with a path variable, terminated
    INT_U8 font_slot;                  // 255: none
    char* file_name;                   // owned (new[]), or null
};

class WM_PTM_IMAGE_INFO : public DATA_DEVICE_CLIENT
{
public:
    WM_PTM_IMAGE_INFO();
    // clear: the image's reference is released.
    ~WM_PTM_IMAGE_INFO() override;
    WM_PTM_IMAGE_INFO(const WM_PTM_IMAGE_INFO&) = delete;
    WM_PTM_IMAGE_INFO& operator=(const WM_PTM_IMAGE_INFO&) = delete;

    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;
    // Texts freed, image released, folder "$DATA/images".
    void clear();
    void set_name(const char* text);
    void set_file_name(const char* text);
    // The image of (folder, file_name) from the global image cache at its own
    // size, one reference held by the record (an earlier one released); null
    // without a file name or when it does not load.
    IMAGE* load_image();

    char* name;                        // owned (new[]), or null
    char folder[FOLDER_PATH_SIZE];     // path text with a path variable, terminated
    IMAGE* image;                      // one reference of the global image cache, or null
    char* file_name;                   // owned (new[]), or null
};

class WM_PTM_COLOUR_INFO : public DATA_DEVICE_CLIENT
{
public:
    WM_PTM_COLOUR_INFO();
    ~WM_PTM_COLOUR_INFO() override;
    WM_PTM_COLOUR_INFO(const WM_PTM_COLOUR_INFO&) = delete;
    WM_PTM_COLOUR_INFO& operator=(const WM_PTM_COLOUR_INFO&) = delete;

    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;
    void clear();
    void set_name(const char* text);

    char* name;                        // owned (new[]), or null
    ARGB_COLOUR colour;                // opaque black by default
};

class WM_PTM_CONSTANT_INFO : public DATA_DEVICE_CLIENT
{
public:
    WM_PTM_CONSTANT_INFO();
    ~WM_PTM_CONSTANT_INFO() override;
    WM_PTM_CONSTANT_INFO(const WM_PTM_CONSTANT_INFO&) = delete;
    WM_PTM_CONSTANT_INFO& operator=(const WM_PTM_CONSTANT_INFO&) = delete;

    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;
    void clear();
    void set_name(const char* text);

    char* name;                        // owned (new[]), or null
    PARAMETER value;                   // a text parameter, empty by default
};
