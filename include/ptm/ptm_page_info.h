#pragma once
// WM_PTM_PAGE_INFO: the stored description of one page of an area: id, name,
// an optional background image record and the object records of its widgets.
// Area records own arrays of them. The stored form follows ptm_file_version:
// id u32; name text; before V17 an image file name (handed to set_image_file),
// from V17 the image's u32 position in the image list (-1 none) and app_value
// u32; text (V26+); object count u32 and the object records.
#include "core/data_device.h"
#include "core/marn_string.h"
#include "core/types.h"
#include "ptm/ptm_object_info.h"

class WM_PTM_IMAGE_INFO;

class WM_PTM_PAGE_INFO : public DATA_DEVICE_CLIENT
{
public:
    // name, image and objects none, text empty, id 0, then clear.
    WM_PTM_PAGE_INFO();
    ~WM_PTM_PAGE_INFO() override;
    WM_PTM_PAGE_INFO(const WM_PTM_PAGE_INFO&) = delete;
    WM_PTM_PAGE_INFO& operator=(const WM_PTM_PAGE_INFO&) = delete;

    // Destroys the objects and frees name; image none, app_value 0. id and
    // text stay.
    void clear();
    // A copy (null: none); an equal text changes nothing.
    void set_name(const char* new_name);
    // A non-empty file name adds an image record "Page <id in hex>" holding it
    // to the application record and makes it the page's image; otherwise, or
    // when no record can be added, image stays none.
    void set_image_file(const char* file_name);
    // All objects destroyed, then n default records (0: none). False, with
    // count 0, when the array cannot be made.
    bool set_object_count(INT_S32 n);
    // As WM_PTM_OBJECT_INFO::add_child and remove_child.
    bool add_object(INT_U32 type_low, INT_U32 type_high);
    bool remove_object(INT_S32 index);
    // This page's objects replaced by deep copies of the source's.
    void copy_objects(const WM_PTM_PAGE_INFO* source);
    // Moves id, name, image, app_value, text and the objects of the source
    // here; the source is left with none of them (id, app_value 0, text empty).
    void take_from(WM_PTM_PAGE_INFO* source);

    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;

    // Fields, in order.
    INT_U32 id;                       // set by the area: a unique time stamp
    char* name;                       // owned (new[]) or null
    WM_PTM_IMAGE_INFO* image;         // borrowed from the application record, or null
    INT_U32 app_value;                // 0: the application record's default
    MARN_STRING text;                 // kept for the application
    WM_PTM_OBJECT_INFO* objects;      // owned (new[]) or null
    INT_S32 object_count;
};
