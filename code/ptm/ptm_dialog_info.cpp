/*
 * Keeps one dialog record, with its name, title, position, size and owned object records, and
 * reads it back in the order put_to_data_device writes it. clear frees the texts and objects and
 * restores the constructor's values: x and y at 0xFFFF and a 200 by 200 size. get_from_data_device
 * begins with clear, so a failed read leaves those defaults after the fields already read.
 */
#include "ptm/ptm_dialog_info.h"


#include "ptm/ptm_object_info.h"
#include "ptm/ptm_records.h"
#include "ptm/ptm_stream.h"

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

void WM_PTM_DIALOG_INFO::set_name(const char* text) { ptm_replace_text(&name, text); }
void WM_PTM_DIALOG_INFO::set_title(const char* text) { ptm_replace_text(&title, text); }

void WM_PTM_DIALOG_INFO::set_object_count(INT_S32 n) { (void)ptm_set_record_count(objects, object_count, n); }

bool WM_PTM_DIALOG_INFO::add_object(INT_U64 type_mask) { return ptm_add_object_record(objects, object_count, type_mask); }

bool WM_PTM_DIALOG_INFO::remove_object(INT_S32 index) { return ptm_remove_record(objects, object_count, index); }

bool WM_PTM_DIALOG_INFO::get_from_data_device(DATA_DEVICE* device)
{
    clear();
    if (!ptm_read_text(device, &name) || !ptm_read_text(device, &title) || !ptm_read_u16(device, &x) ||
        !ptm_read_u16(device, &y) || !ptm_read_u16(device, &width) || !ptm_read_u16(device, &height))
        return false;
    // Objects come last in both directions: read here by ptm_read_object_records and written by
    // ptm_write_records.
    return ptm_read_object_records(device, objects, object_count);
}

bool WM_PTM_DIALOG_INFO::put_to_data_device(DATA_DEVICE* device)
{
    if (!ptm_write_text(device, name) || !ptm_write_text(device, title) || !ptm_write_u16(device, x) ||
        !ptm_write_u16(device, y) || !ptm_write_u16(device, width) || !ptm_write_u16(device, height))
        return false;
    return ptm_write_records(device, objects, object_count);
}
