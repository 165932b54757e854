/*
 * Keeps one area's name, rectangle, flags and an owned array of page records, and moves it to and
 * from a data device. clear both frees and restores the constructor's defaults of 800 by 600 with
 * every flag bit set. get_from_data_device starts with clear, so a failed read leaves defaults
 * behind the fields already read. The reader takes the fields in the writer's order, plus two
 * skipped bytes that only files of versions 8 to 17 hold.
 */
#include "ptm/ptm_area_info.h"

#include <cstdio>

#include "core/utilities.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_records.h"
#include "ptm/ptm_stream.h"

namespace {

// Smallest stored page: id, name length and object count.
constexpr INT_U32 MIN_PAGE_BYTES = 12;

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

void WM_PTM_AREA_INFO::set_name(const char* text) { ptm_replace_text(&name, text); }

void WM_PTM_AREA_INFO::set_page_count(INT_S32 n) { (void)ptm_set_record_count(pages, page_count, n); }

// A new page gets a name only if the appended record has none, built from the new count, so the
// third page becomes Page 3. Its id comes from unique_time_stamp.
bool WM_PTM_AREA_INFO::add_page()
{
    WM_PTM_PAGE_INFO* added = ptm_append_record(pages, page_count);
    if (added == nullptr)
        return false;
    if (added->name == nullptr) {
        char text[20];
        snprintf(text, sizeof text, "Page %d", page_count);
        added->set_name(text);
    }
    added->id = unique_time_stamp();
    return true;
}

bool WM_PTM_AREA_INFO::remove_page(INT_S32 index) { return ptm_remove_record(pages, page_count, index); }

// The source's name and pages pointers are nulled before its clear, so they move here instead of
// being freed; the source ends at defaults with no pages.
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
    if (!ptm_read_text(device, &name))
        return false;
    for (INT_U16& number : numbers)
        if (!ptm_read_u16(device, &number))
            return false;
    x = static_cast<INT_S16>(numbers[0]);
    y = static_cast<INT_S16>(numbers[1]);
    width = static_cast<INT_S16>(numbers[2]);
    height = static_cast<INT_S16>(numbers[3]);
    if (!ptm_read_u32(device, &flags))
        return false;
    if (!ptm_read_records(device, pages, page_count, MIN_PAGE_BYTES,
                          [device](WM_PTM_PAGE_INFO& page) { return page.get_from_data_device(device); }))
        return false;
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
        !ptm_write_u16(device, static_cast<INT_U16>(height)) || !ptm_write_u32(device, flags))
        return false;
    return ptm_write_records(device, pages, page_count);
}
