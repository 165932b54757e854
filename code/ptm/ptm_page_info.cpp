/*
 * Holds one page record: an id, an owned name, an image pointer taken from the shared image list,
 * an application value, a text and an owned array of object records. get_from_data_device reads
 * the layout chosen by ptm_record_version, while put_to_data_device always writes the newest
 * layout. take_from moves the owned fields out of another page, and copy_objects duplicates
 * another page's objects.
 */
#include "ptm/ptm_page_info.h"

#include <cstdio>

#include "ptm/ptm_stream.h"
#include "ptm/ptm_links.h"
#include "ptm/ptm_records.h"

WM_PTM_PAGE_INFO::WM_PTM_PAGE_INFO()
    : id(0), name(nullptr), image(nullptr), app_value(0), objects(nullptr), object_count(0)
{
    clear();
}

WM_PTM_PAGE_INFO::~WM_PTM_PAGE_INFO()
{
    clear();
}

void WM_PTM_PAGE_INFO::clear()
{
    delete[] objects;
    objects = nullptr;
    object_count = 0;
    delete[] name;
    name = nullptr;
    // The image comes from the shared image list, so clear only forgets it and never deletes it.
    image = nullptr;
    app_value = 0;
}

void WM_PTM_PAGE_INFO::set_name(const char* new_name)
{
    ptm_replace_text(&name, new_name);
}

void WM_PTM_PAGE_INFO::set_image_file(const char* file_name)
{
    if (file_name == nullptr || file_name[0] == '\0')
        return;
    char image_name[50];
    // The image is registered under the page id in hex, so id 26 gives "Page 1a". A failed add
    // keeps the current image.
    snprintf(image_name, sizeof image_name, "Page %x", id);
    WM_PTM_IMAGE_INFO* added = ptm_add_named_image(image_name, file_name);
    if (added != nullptr)
        image = added;
}

bool WM_PTM_PAGE_INFO::set_object_count(INT_S32 n)
{
    return ptm_set_record_count(objects, object_count, n);
}

bool WM_PTM_PAGE_INFO::add_object(INT_U32 type_low, INT_U32 type_high)
{
    // The two halves form one 64-bit type: high 1 and low 2 give 0x100000002.
    return ptm_add_object_record(objects, object_count, (INT_U64)type_high << 32 | type_low);
}

bool WM_PTM_PAGE_INFO::remove_object(INT_S32 index)
{
    return ptm_remove_record(objects, object_count, index);
}

void WM_PTM_PAGE_INFO::copy_objects(const WM_PTM_PAGE_INFO* source)
{
    if (source == this)
        return;
    // A null source or a failed resize leaves the page with no objects rather than a partial copy.
    if (source == nullptr || !set_object_count(source->object_count))
    {
        (void)set_object_count(0);
        return;
    }
    for (INT_S32 i = 0; i < object_count; i++)
        objects[i].copy_from(&source->objects[i]);
}

void WM_PTM_PAGE_INFO::take_from(WM_PTM_PAGE_INFO* source)
{
    if (source == this || source == nullptr)
        return;
    clear();
    id = source->id;
    name = source->name;
    source->name = nullptr;
    image = source->image;
    app_value = source->app_value;
    text.set(source->text.text);
    objects = source->objects;
    object_count = source->object_count;
    // The source's pointers are nulled before its clear, so that clear does not delete what this
    // page now owns.
    source->objects = nullptr;
    source->object_count = 0;
    source->clear();
    source->id = 0;
    source->text.clear();
}

bool WM_PTM_PAGE_INFO::get_from_data_device(DATA_DEVICE* device)
{
    clear();
    if (device == nullptr)
        return false;
    const INT_U32 version = ptm_record_version();
    if (!ptm_read_u32(device, &id) || !ptm_read_text(device, &name))
        return false;
    // Before version 17 a page stored an image file name. Later versions store an image index and
    // the app value, and from version 26 a text as well.
    if (version < 17)
    {
        char* file_name = nullptr;
        if (!ptm_read_text(device, &file_name))
            return false;
        set_image_file(file_name);
        delete[] file_name;
    }
    else
    {
        INT_U32 index = 0;
        if (!ptm_read_u32(device, &index) || !ptm_read_u32(device, &app_value))
            return false;
        image = ptm_image_at(index);
        if (version >= 26 && !text.get_from_data_device(device))
            return false;
    }
    return ptm_read_object_records(device, objects, object_count);
}

bool WM_PTM_PAGE_INFO::put_to_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    // Writing always uses the version 26 layout, whatever version was read.
    if (!ptm_write_u32(device, id) || !ptm_write_text(device, name) ||
        !ptm_write_u32(device, (INT_U32)ptm_image_index(image)) || !ptm_write_u32(device, app_value) ||
        !text.put_to_data_device(device))
    {
        device->failure = 1;
        return false;
    }
    return ptm_write_records(device, objects, object_count);
}
