#include "ptm/ptm_page_info.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ptm/ptm_stream.h"
#include "ptm/ptm_links.h"

namespace
{

// Fewest bytes a stored page takes (id, name, image, count); the object
// records bound their own counts.
constexpr INT_U32 PAGE_OBJECT_MIN_SIZE = 33;

}   // namespace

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
    image = nullptr;
    app_value = 0;
}

void WM_PTM_PAGE_INFO::set_name(const char* new_name)
{
    if (name == new_name || (name != nullptr && new_name != nullptr && strcmp(name, new_name) == 0))
        return;
    delete[] name;
    name = nullptr;
    if (new_name == nullptr)
        return;
    const size_t n = strlen(new_name);
    name = new (std::nothrow) char[n + 1];
    if (name != nullptr)
        memcpy(name, new_name, n + 1);
}

void WM_PTM_PAGE_INFO::set_image_file(const char* file_name)
{
    if (file_name == nullptr || file_name[0] == '\0')
        return;
    char image_name[50];
    snprintf(image_name, sizeof image_name, "Page %x", id);
    WM_PTM_IMAGE_INFO* added = ptm_add_named_image(image_name, file_name);
    if (added != nullptr)
        image = added;
}

bool WM_PTM_PAGE_INFO::set_object_count(INT_S32 n)
{
    delete[] objects;
    objects = nullptr;
    object_count = 0;
    if (n <= 0)
        return n == 0;
    objects = new (std::nothrow) WM_PTM_OBJECT_INFO[(size_t)n];
    if (objects == nullptr)
        return false;
    object_count = n;
    return true;
}

bool WM_PTM_PAGE_INFO::add_object(INT_U32 type_low, INT_U32 type_high)
{
    auto* grown = new (std::nothrow) WM_PTM_OBJECT_INFO[(size_t)object_count + 1];
    if (grown == nullptr)
        return false;
    for (INT_S32 i = 0; i < object_count; i++)
        grown[i].take_from(&objects[i]);
    delete[] objects;
    objects = grown;
    object_count++;
    WM_PTM_OBJECT_INFO& added = objects[object_count - 1];
    added.type_flags = (INT_U64)type_high << 32 | type_low;
    added.name.set("Object ").append_int(object_count);
    return true;
}

bool WM_PTM_PAGE_INFO::remove_object(INT_S32 index)
{
    if (index < 0 || index >= object_count)
        return false;
    auto* shrunk = new (std::nothrow) WM_PTM_OBJECT_INFO[(size_t)object_count - 1];
    if (shrunk == nullptr)
        return false;
    INT_S32 to = 0;
    for (INT_S32 i = 0; i < object_count; i++)
        if (i != index)
            shrunk[to++].take_from(&objects[i]);
    delete[] objects;
    objects = shrunk;
    object_count--;
    return true;
}

void WM_PTM_PAGE_INFO::copy_objects(const WM_PTM_PAGE_INFO* source)
{
    if (source == this)
        return;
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
    source->objects = nullptr;
    source->object_count = 0;
    source->clear();
    source->id = 0;
    source->text.clear();
}

bool WM_PTM_PAGE_INFO::get_from_data_device(DATA_DEVICE* device)
{
    delete[] objects;
    objects = nullptr;
    object_count = 0;
    delete[] name;
    name = nullptr;
    image = nullptr;
    app_value = 0;
    if (device == nullptr)
        return false;
    const INT_U32 version = ptm_record_version();
    if (!ptm_read_u32(device, &id) || !ptm_read_text(device, &name))
        return false;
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
    INT_U32 count = 0;
    if (!ptm_read_u32(device, &count) || !ptm_count_fits(device, count, PAGE_OBJECT_MIN_SIZE))
        return false;
    if (!set_object_count((INT_S32)count))
    {
        device->failure = 1;
        return false;
    }
    for (INT_S32 i = 0; i < object_count; i++)
        if (!objects[i].get_from_data_device(device))
            return false;
    return true;
}

bool WM_PTM_PAGE_INFO::put_to_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    if (!ptm_write_u32(device, id) || !ptm_write_text(device, name) ||
        !ptm_write_u32(device, (INT_U32)ptm_image_index(image)) || !ptm_write_u32(device, app_value) ||
        !text.put_to_data_device(device) || !ptm_write_u32(device, (INT_U32)object_count))
    {
        device->failure = 1;
        return false;
    }
    for (INT_S32 i = 0; i < object_count; i++)
        if (!objects[i].put_to_data_device(device))
            return false;
    return true;
}
