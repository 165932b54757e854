#pragma once
// PARAMETER: one typed value with a minimum and a maximum of the same type,
// readable and writable as int, unsigned, double, pointer or text, and kept
// inside its range after every change. It stores itself, type first, on any
// DATA_DEVICE.
#include "core/types.h"
#include "core/data_device.h"

// Type codes. Codes above POINTER_TYPE are not types: every operation ignores
// them and the getters give 0.
enum : INT_U32
{
    INT_S8_TYPE = 0,
    INT_U8_TYPE = 1,
    INT_S16_TYPE = 2,
    INT_U16_TYPE = 3,
    INT_S32_TYPE = 4,
    INT_U32_TYPE = 5,
    FLOAT_32_TYPE = 6,
    FLOAT_64_TYPE = 7,
    STRING_TYPE = 8,
    POINTER_TYPE = 9,
    INT_TYPE = INT_S32_TYPE
};

// One 8-byte cell. A number sits at the start of the cell in its type's own
// representation; a text cell holds an owned array-allocated text or null; a
// pointer cell holds the whole pointer.
union PARAMETER_CELL
{
    INT_S8 s8;
    INT_U8 u8;
    INT_S16 s16;
    INT_U16 u16;
    INT_S32 s32;
    INT_U32 u32;
    FLOAT_32 f32;
    FLOAT_64 f64;
    char* text;
    void* pointer;
    INT_U64 bits;
};
static_assert(sizeof(PARAMETER_CELL) == 8, "a parameter cell is 8 bytes");

class PARAMETER : public DATA_DEVICE_CLIENT
{
public:
    // An INT_S32 parameter with value, minimum and maximum 0 (what the widgets
    // build in place before they set the range).
    PARAMETER();
    // A text parameter whose value is a copy of the text (empty for null);
    // minimum and maximum hold no text.
    explicit PARAMETER(const char* text);
    ~PARAMETER() override;
    PARAMETER(const PARAMETER&) = delete;
    PARAMETER& operator=(const PARAMETER&) = delete;

    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;

    // Every operation names one cell by its address: &value, &minimum or &maximum.
    INT_S32 get_int(const PARAMETER_CELL* cell) const;
    INT_U32 get_unsigned(const PARAMETER_CELL* cell) const;
    FLOAT_64 get_double(const PARAMETER_CELL* cell) const;
    void* get_pointer(const PARAMETER_CELL* cell) const;
    INT_S32 get_minimum() const { return get_int(&minimum); }
    INT_S32 get_maximum() const { return get_int(&maximum); }

    // Writes the cell's text form into buffer (at most size bytes, always
    // terminated when size > 0).
    void to_text(const PARAMETER_CELL* cell, char* buffer, INT_U32 size) const;

    // Setters store in the cell's type and end with clamp().
    void set_int(PARAMETER_CELL* cell, INT_S32 number);
    void set_unsigned(PARAMETER_CELL* cell, INT_U32 number);
    void set_double(PARAMETER_CELL* cell, FLOAT_64 number);
    void set_pointer(PARAMETER_CELL* cell, void* pointer);
    // A text without a number leaves a numeric cell unchanged. Text type: a
    // copy (null = empty). Pointer type: the address of the given text itself.
    void set_from_text(PARAMETER_CELL* cell, const char* text);

    void zero_slot(PARAMETER_CELL* cell);
    void clear_slot(PARAMETER_CELL* cell);
    void set_type(INT_U32 code);
    INT_U32 text_length() const;
    // Raises the value to the minimum, then lowers it to the maximum (codes 0-7).
    void clamp();

    INT_U32 type;
    PARAMETER_CELL value;
    PARAMETER_CELL minimum;
    PARAMETER_CELL maximum;

private:
    void release_texts();
    bool put_cell(DATA_DEVICE* device, const PARAMETER_CELL* cell);
    bool get_cell(DATA_DEVICE* device, PARAMETER_CELL* cell);
};
