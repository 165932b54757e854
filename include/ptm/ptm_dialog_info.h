#pragma once
// One dialog window as the page tool manager stores it, with its widgets.
//
// Stored form (files from version 24): name string, title string; x, y,
// width, height u16 each; object count u32; the object records.
#include "core/data_device.h"
#include "core/types.h"

class WM_PTM_OBJECT_INFO;

class WM_PTM_DIALOG_INFO : public DATA_DEVICE_CLIENT
{
public:
    WM_PTM_DIALOG_INFO();
    // clear.
    ~WM_PTM_DIALOG_INFO() override;
    WM_PTM_DIALOG_INFO(const WM_PTM_DIALOG_INFO&) = delete;
    WM_PTM_DIALOG_INFO& operator=(const WM_PTM_DIALOG_INFO&) = delete;

    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;
    // Objects destroyed, texts freed, every field to its default.
    void clear();
    void set_name(const char* text);
    void set_title(const char* text);
    // Appends an object record of that type mask named "Object %d".
    bool add_object(INT_U64 type_mask);
    // False for an index outside 0 .. object_count - 1.
    bool remove_object(INT_S32 index);
    // Destroys the objects and makes n default ones (none for n <= 0).
    void set_object_count(INT_S32 n);

    char* name;                     // owned (new[]), or null
    char* title;                    // owned (new[]), or null; translated when built
    INT_U16 x, y;                   // 0xFFFF: centred
    INT_U16 width, height;          // 200, 200
    WM_PTM_OBJECT_INFO* objects;    // owned array (new[]), or null
    INT_S32 object_count;
};
