#include "ptm/ptm_area_info.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/utilities.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_stream.h"

namespace {

// Smallest stored page: id, name length and object count.
constexpr INT_U32 MIN_PAGE_BYTES = 12;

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

WM_PTM_AREA_INFO::WM_PTM_AREA_INFO()
    : name(nullptr), x(0), y(0), width(800), height(600), flags(0xFFFFFFFFu), pages(nullptr), page_count(0)
{
}

WM_PTM_AREA_INFO::~WM_PTM_AREA_INFO() { clear(); }

void WM_PTM_AREA_INFO::clear()
{
    delete[] pages;
    pages = nullptr;
    page_count = 0;
    delete[] name;
    name = nullptr;
    x = y = 0;
    width = 800;
    height = 600;
    flags = 0xFFFFFFFFu;
}

void WM_PTM_AREA_INFO::set_name(const char* text) { replace_text(&name, text); }

void WM_PTM_AREA_INFO::set_page_count(INT_S32 n)
{
    delete[] pages;
    pages = nullptr;
    page_count = 0;
    if (n <= 0)
        return;
    pages = new (std::nothrow) WM_PTM_PAGE_INFO[static_cast<size_t>(n)];
    if (pages)
        page_count = n;
}

bool WM_PTM_AREA_INFO::add_page()
{
    WM_PTM_PAGE_INFO* grown = new (std::nothrow) WM_PTM_PAGE_INFO[static_cast<size_t>(page_count) + 1];
    if (grown == nullptr)
        return false;
    for (INT_S32 i = 0; i < page_count; ++i)
        grown[i].take_from(&pages[i]);
    delete[] pages;
    pages = grown;
    ++page_count;
    WM_PTM_PAGE_INFO& added = pages[page_count - 1];
    if (added.name == nullptr) {
        char text[20];
        snprintf(text, sizeof text, "Page %d", page_count);
        added.set_name(text);
    }
    added.id = unique_time_stamp();
    return true;
}

bool WM_PTM_AREA_INFO::remove_page(INT_S32 index)
{
    if (index < 0 || index >= page_count)
        return false;
    WM_PTM_PAGE_INFO* shrunk = nullptr;
    if (page_count > 1) {
        shrunk = new (std::nothrow) WM_PTM_PAGE_INFO[static_cast<size_t>(page_count) - 1];
        if (shrunk == nullptr)
            return false;
        for (INT_S32 i = 0, j = 0; i < page_count; ++i)
            if (i != index)
                shrunk[j++].take_from(&pages[i]);
    }
    delete[] pages;
    pages = shrunk;
    --page_count;
    return true;
}

void WM_PTM_AREA_INFO::take_from(WM_PTM_AREA_INFO* source)
{
    clear();
    name = source->name;
    x = source->x;
    y = source->y;
    width = source->width;
    height = source->height;
    flags = source->flags;
    pages = source->pages;
    page_count = source->page_count;
    source->name = nullptr;
    source->pages = nullptr;
    source->page_count = 0;
    source->clear();
}

bool WM_PTM_AREA_INFO::get_from_data_device(DATA_DEVICE* device)
{
    clear();
    INT_U16 numbers[4];
    INT_U32 count = 0;
    if (!ptm_read_text(device, &name))
        return false;
    for (INT_U16& number : numbers)
        if (!ptm_read_u16(device, &number))
            return false;
    x = static_cast<INT_S16>(numbers[0]);
    y = static_cast<INT_S16>(numbers[1]);
    width = static_cast<INT_S16>(numbers[2]);
    height = static_cast<INT_S16>(numbers[3]);
    if (!ptm_read_u32(device, &flags) || !ptm_read_u32(device, &count))
        return false;
    if (!ptm_count_fits(device, count, MIN_PAGE_BYTES))
        return false;
    set_page_count(static_cast<INT_S32>(count));
    if (page_count != static_cast<INT_S32>(count)) {
        device->failure = 1;
        return false;
    }
    for (INT_S32 i = 0; i < page_count; ++i) {
        if (!pages[i].get_from_data_device(device)) {
            device->failure = 1;
            return false;
        }
    }
    if (ptm_file_version >= 8 && ptm_file_version <= 17) {
        INT_U8 ignored[2];
        if (!ptm_read_bytes(device, ignored, 2))
            return false;
    }
    return true;
}

bool WM_PTM_AREA_INFO::put_to_data_device(DATA_DEVICE* device)
{
    if (!ptm_write_text(device, name) || !ptm_write_u16(device, static_cast<INT_U16>(x)) ||
        !ptm_write_u16(device, static_cast<INT_U16>(y)) || !ptm_write_u16(device, static_cast<INT_U16>(width)) ||
        !ptm_write_u16(device, static_cast<INT_U16>(height)) || !ptm_write_u32(device, flags) ||
        !ptm_write_u32(device, static_cast<INT_U32>(page_count)))
        return false;
    for (INT_S32 i = 0; i < page_count; ++i)
        if (!pages[i].put_to_data_device(device)) {
            device->failure = 1;
            return false;
        }
    return true;
}
