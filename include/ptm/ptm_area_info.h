#pragma once
// One area of the page manager as the page tool manager stores it: a rectangle
// of the layout and the pages that can be shown in it.
//
// Stored form (device byte order; strings u32 length and bytes, 0 = none):
//   name string; x, y, width, height u16 each; flags u32; page count u32; the
//   page records; in file versions 8 to 17 two bytes more, read and ignored.
#include "core/data_device.h"
#include "core/types.h"

class WM_PTM_PAGE_INFO;

class WM_PTM_AREA_INFO : public DATA_DEVICE_CLIENT
{
public:
    WM_PTM_AREA_INFO();
    // clear.
    ~WM_PTM_AREA_INFO() override;
    WM_PTM_AREA_INFO(const WM_PTM_AREA_INFO&) = delete;
    WM_PTM_AREA_INFO& operator=(const WM_PTM_AREA_INFO&) = delete;

    // Fails on the first failed read, the record partly filled.
    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;
    // Pages destroyed, name freed, every field to its default.
    void clear();
    void set_name(const char* text);
    // Appends a page named "Page %d" (the new count) with a unique time stamp as id.
    bool add_page();
    // False for an index outside 0 .. page_count - 1.
    bool remove_page(INT_S32 index);
    // Destroys the pages and makes n default ones (none for n <= 0). The count
    // stays 0 when the array cannot be had.
    void set_page_count(INT_S32 n);
    // Moves every field of source into this record (the source is left at its
    // defaults); the area array grows and shrinks by moving.
    void take_from(WM_PTM_AREA_INFO* source);

    char* name;                 // owned (new[]), or null
    INT_S16 x, y;               // 0, 0
    INT_S16 width, height;      // 800, 600
    INT_U32 flags;              // 0xFFFFFFFF, stored only
    WM_PTM_PAGE_INFO* pages;    // owned array (new[]), or null
    INT_S32 page_count;
};
