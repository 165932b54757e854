#pragma once
// The abstract byte stream every stored record reads and writes itself through,
// and the stream encoding of numbers, colours and strings on top of it.
#include "core/types.h"

class DATA_DEVICE;

// A record that can store itself on a device and read itself back.
class DATA_DEVICE_CLIENT
{
public:
    virtual ~DATA_DEVICE_CLIENT() = default;
    // Both return true on success.
    virtual bool get_from_data_device(DATA_DEVICE* device) = 0;
    virtual bool put_to_data_device(DATA_DEVICE* device) = 0;
};

class DATA_DEVICE
{
public:
    DATA_DEVICE() = default;
    virtual ~DATA_DEVICE() = default;
    DATA_DEVICE(const DATA_DEVICE&) = delete;
    DATA_DEVICE& operator=(const DATA_DEVICE&) = delete;

    virtual INT_U32 tell() = 0;
    // Position counted from the start, or added to the length with from_end.
    virtual void seek(INT_U32 position, bool from_end) = 0;
    // Bytes actually moved; 0 at the end of the data or on failure.
    virtual INT_S32 read(void* buffer, INT_S32 count) = 0;
    virtual INT_S32 write(const void* buffer, INT_S32 count) = 0;

    // The stream encoding. Each operation assigns `failure` the negation of its
    // result. A transfer fails only when it moves no bytes: a short one succeeds.
    bool read_u16(INT_U16* value);
    bool read_u32(INT_U32* value);
    bool write_u16(INT_U16 value);
    bool write_u32(INT_U32 value);
    // Colour words are stored with bits 0-7 and 16-23 exchanged.
    bool read_colour(INT_U32* colour);
    bool write_colour(const INT_U32* colour);
    // Reads a stored string into a buffer of `capacity` bytes: at most capacity - 1
    // bytes are kept, always terminated; the rest of the stored text is skipped
    // while the device still delivers bytes.
    bool read_string(char* buffer, INT_S32 capacity);
    // Writes a u32 length and the bytes, no terminator; null is written as length 0.
    bool write_string(const char* text);

    // Two's-complement and floating-point forms of the same encoding.
    bool read_s16(INT_S16* value);
    bool read_s32(INT_S32* value);
    bool write_s16(INT_S16 value);
    bool write_s32(INT_S32 value);
    bool read_u64(INT_U64* value);
    bool write_u64(INT_U64 value);
    bool read_float(FLOAT_32* value);
    bool write_float(FLOAT_32 value);
    bool read_double(FLOAT_64* value);
    bool write_double(FLOAT_64 value);

    // Whether the last encoding operation's transfer moved no bytes.
    INT_U8 failure = 0;
    // Non-zero: multi-byte numbers are byte-reversed on their way to and from the
    // device. Set by the concrete device when it is opened.
    INT_U8 swap = 0;

private:
    bool read_swapped(void* value, INT_S32 size);
    bool write_swapped(const void* value, INT_S32 size);
};
