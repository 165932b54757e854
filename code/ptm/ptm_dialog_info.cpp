#include "ptm/ptm_dialog_info.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ptm/ptm_object_info.h"
#include "ptm/ptm_stream.h"

namespace {

// Smallest stored object record of any version: a kind or type, two names,
// three values, the rectangle, the style flag and a few more fields.
constexpr INT_U32 MIN_OBJECT_BYTES = 16;

void replace_text(char** field, const char* text)
{
    if (*field && text && strcmp(*field, text) == 0)
        return;
    delete[] *field;
    *field = nullptr;
    if (text) {
        const size_t length = strlen(text);
        *field = new char[length + 1];
        memcpy(*field, text, length + 1);
    }
}

} // namespace

WM_PTM_DIALOG_INFO::WM_PTM_DIALOG_INFO()
    : name(nullptr), title(nullptr), x(0xFFFF), y(0xFFFF), width(200), height(200), objects(nullptr), object_count(0)
{
}

WM_PTM_DIALOG_INFO::~WM_PTM_DIALOG_INFO() { clear(); }

void WM_PTM_DIALOG_INFO::clear()
{
    delete[] objects;
    objects = nullptr;
    object_count = 0;
    delete[] name;
    name = nullptr;
    delete[] title;
    title = nullptr;
    x = y = 0xFFFF;
    width = height = 200;
}

void WM_PTM_DIALOG_INFO::set_name(const char* text) { replace_text(&name, text); }
void WM_PTM_DIALOG_INFO::set_title(const char* text) { replace_text(&title, text); }

void WM_PTM_DIALOG_INFO::set_object_count(INT_S32 n)
{
    delete[] objects;
    objects = nullptr;
    object_count = 0;
    if (n <= 0)
        return;
    objects = new (std::nothrow) WM_PTM_OBJECT_INFO[static_cast<size_t>(n)];
    if (objects)
        object_count = n;
}

bool WM_PTM_DIALOG_INFO::add_object(INT_U64 type_mask)
{
    WM_PTM_OBJECT_INFO* grown = new (std::nothrow) WM_PTM_OBJECT_INFO[static_cast<size_t>(object_count) + 1];
    if (grown == nullptr)
        return false;
    for (INT_S32 i = 0; i < object_count; ++i)
        grown[i].take_from(&objects[i]);
    delete[] objects;
    objects = grown;
    ++object_count;
    WM_PTM_OBJECT_INFO& added = objects[object_count - 1];
    added.type_flags = type_mask;
    char text[24];
    snprintf(text, sizeof text, "Object %d", object_count);
    added.name.set(text);
    return true;
}

bool WM_PTM_DIALOG_INFO::remove_object(INT_S32 index)
{
    if (index < 0 || index >= object_count)
        return false;
    WM_PTM_OBJECT_INFO* shrunk = nullptr;
    if (object_count > 1) {
        shrunk = new (std::nothrow) WM_PTM_OBJECT_INFO[static_cast<size_t>(object_count) - 1];
        if (shrunk == nullptr)
            return false;
        for (INT_S32 i = 0, j = 0; i < object_count; ++i)
            if (i != index)
                shrunk[j++].take_from(&objects[i]);
    }
    delete[] objects;
    objects = shrunk;
    --object_count;
    return true;
}

bool WM_PTM_DIALOG_INFO::get_from_data_device(DATA_DEVICE* device)
{
    clear();
    INT_U32 count = 0;
    if (!ptm_read_text(device, &name) || !ptm_read_text(device, &title) || !ptm_read_u16(device, &x) ||
        !ptm_read_u16(device, &y) || !ptm_read_u16(device, &width) || !ptm_read_u16(device, &height) ||
        !ptm_read_u32(device, &count))
        return false;
    if (!ptm_count_fits(device, count, MIN_OBJECT_BYTES))
        return false;
    set_object_count(static_cast<INT_S32>(count));
    if (object_count != static_cast<INT_S32>(count)) {
        device->failure = 1;
        return false;
    }
    for (INT_S32 i = 0; i < object_count; ++i)
        if (!objects[i].get_from_data_device(device)) {
            device->failure = 1;
            return false;
        }
    return true;
}

bool WM_PTM_DIALOG_INFO::put_to_data_device(DATA_DEVICE* device)
{
    if (!ptm_write_text(device, name) || !ptm_write_text(device, title) || !ptm_write_u16(device, x) ||
        !ptm_write_u16(device, y) || !ptm_write_u16(device, width) || !ptm_write_u16(device, height) ||
        !ptm_write_u32(device, static_cast<INT_U32>(object_count)))
        return false;
    for (INT_S32 i = 0; i < object_count; ++i)
        if (!objects[i].put_to_data_device(device)) {
            device->failure = 1;
            return false;
        }
    return true;
}
