#pragma once
// WM_PTM_OBJECT_INFO: the stored description of one widget of a page or
// dialog, with its child records, so that one record is the root of a tree of
// widgets. The object factory turns a record into a widget; pages and dialog
// records own arrays of them. The stored form follows the version of the page
// tool manager file being read (ptm_file_version) and is always written in the
// newest form. Records are outside input: a damaged form reads as false.
//
// Stored form (version 27; texts are a u32 length and the bytes, 0 = none;
// references are u32 positions in the application record's lists, -1 none):
// u8 excluded (V22+); type_flags u64 (V27; u32 in V13-26; a u32 kind 2/4/other
// before, read as 0x2/0x8/0x10); action_id_name, action_id, user_value,
// creation_id_name, creation_id; x, y, width, height u16; a dropped u32
// (V11-17); u8 own-style flag and the style set's record; text; name (V26+,
// before taken from text); shared_style; app_value (V21+); hint; u8 enabled;
// u8 button_click_flags (a u32 0/1/other -> 1/2/3 before V12); u8 flag and
// u32 button_user_word when the flag is 1 (V19+); image_click_flags as
// button_click_flags; u8 image_visible; image (V17+); row_height, columns u16,
// column_widths, grid_style (V21+); cell_row, cell_column u16 (V20+);
// child_count u32 and the children. Versions 1-7 store an older layout with
// the style set's colours and flags inline (read only).
#include "core/data_device.h"
#include "core/marn_string.h"
#include "core/types.h"

class WM_STYLE_SET;
class WM_PTM_IMAGE_INFO;
class WM_PTM_DIALOG_INFO;
class WM_PTM_PAGE_INFO;
class WM_SCREEN_OBJECT;

class WM_PTM_OBJECT_INFO : public DATA_DEVICE_CLIENT
{
public:
    WM_PTM_OBJECT_INFO();
    // Clears the record (children, texts and own style set) and releases name.
    ~WM_PTM_OBJECT_INFO() override;
    WM_PTM_OBJECT_INFO(const WM_PTM_OBJECT_INFO&) = delete;
    WM_PTM_OBJECT_INFO& operator=(const WM_PTM_OBJECT_INFO&) = delete;

    // Frees owned texts, the own style set and the children; every field to
    // its default except name.
    void clear();
    // A default own style set when there is none.
    void create_style();
    void delete_style();
    // Copies of the text (null: none); an equal text changes nothing.
    void set_text(const char* new_text);
    void set_hint(const char* new_hint);
    void set_column_widths(const char* new_widths);
    // All children destroyed, then n default ones (0: no array). When the
    // array cannot be made the count stays 0 and the result is false.
    bool set_child_count(INT_S32 n);
    // Appends a child of type high * 2^32 + low named "Object <count>".
    // False (nothing changed) when the array cannot be made.
    bool add_child(INT_U32 type_low, INT_U32 type_high);
    // False for an index out of range, nothing changed.
    bool remove_child(INT_S32 index);
    // Moves every field of the source here (owned parts change owner); the
    // source is left cleared with an empty name.
    void take_from(WM_PTM_OBJECT_INFO* source);
    // Deep copy: texts and own style set duplicated, references shared.
    void copy_from(const WM_PTM_OBJECT_INFO* source);
    // Called after a record was added for an existing widget; changes nothing.
    void capture_object(WM_SCREEN_OBJECT* widget);

    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;

    // Identifier searches; skip is a record not matched itself (its
    // descendants are still searched). 0 / null: nothing found.
    INT_U32 find_identifier(const char* id_name, const WM_PTM_OBJECT_INFO* skip) const;
    INT_U32 find_identifier_below(const char* id_name, const WM_PTM_OBJECT_INFO* skip) const;
    const char* find_identifier_name(INT_U32 value, const WM_PTM_OBJECT_INFO* skip) const;
    // Names the record's identifiers from free texts ("AID_" and "CID_"
    // prefixes) and gives them values: those of equal names elsewhere in the
    // containers, else the smallest values nobody else uses.
    void assign_identifiers(const char* action_name, const char* creation_name, WM_PTM_DIALOG_INFO* const* dialogs,
                            INT_S32 dialog_count);
    void assign_page_identifiers(const char* action_name, const char* creation_name, WM_PTM_PAGE_INFO* page);

    // Fields, in order.
    INT_U8 excluded;                  // non-zero: no widget for this record and its subtree
    INT_U64 type_flags;               // the kind of widget (screen-object type bits)
    char* action_id_name;             // owned (new[]) or null; "AID_..."
    INT_U32 action_id;                // the widget's user pointer
    INT_U32 user_value;               // the widget's user value
    char* creation_id_name;           // owned (new[]) or null; "CID_..."
    INT_U32 creation_id;              // handed to the event callback once after creation
    INT_S16 x;
    INT_S16 y;
    INT_S16 width;                    // -1: the widget sizes itself
    INT_S16 height;
    WM_STYLE_SET* style;              // owned or null
    char* text;                       // owned (new[]) or null; a translation key
    MARN_STRING name;                 // the editor's name ("Object <n>")
    WM_STYLE_SET* shared_style;       // borrowed from the application record, or null
    INT_U32 app_value;                // the application's; stored and copied only
    char* hint;                       // owned (new[]) or null
    INT_U8 enabled;                   // 1
    INT_U8 button_click_flags;        // 2
    INT_U32 button_user_word;         // handed to the button's set_user_word
    INT_U8 image_click_flags;         // 2
    INT_U8 image_visible;             // 1
    WM_PTM_IMAGE_INFO* image;         // borrowed from the application record, or null
    INT_U16 row_height;               // 20; 0: one text row of the cell style
    INT_U16 columns;                  // 1
    char* column_widths;              // owned (new[]) or null; "w1,w2,..."
    WM_STYLE_SET* grid_style;         // borrowed from the application record, or null
    INT_S16 cell_row;                 // -1: not in a cell of the parent grid
    INT_S16 cell_column;
    WM_PTM_OBJECT_INFO* children;     // owned (new[]) or null
    INT_S32 child_count;

private:
    bool read_record(DATA_DEVICE* device, INT_S32 depth);
    bool read_old_layout(DATA_DEVICE* device, INT_U32 kind, INT_U32 version);
    bool read_children(DATA_DEVICE* device, INT_S32 depth);
    void release_owned();
    void set_defaults();
};

// Appends an object record of the type to an object array (page, dialog or
// child records) named "Object <count>"; false, nothing changed, when the
// array cannot be made.
bool ptm_add_object_record(WM_PTM_OBJECT_INFO*& objects, INT_S32& count, INT_U64 type_flags);

// Reads a stored count and that many top-level object records (of a page or
// a dialog) into the array, the old records destroyed.
bool ptm_read_object_records(DATA_DEVICE* device, WM_PTM_OBJECT_INFO*& objects, INT_S32& count);
