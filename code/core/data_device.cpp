#include "core/data_device.h"

#include <cstring>

namespace {

void reverse_bytes(void* value, INT_S32 size)
{
    INT_U8* bytes = static_cast<INT_U8*>(value);
    for (INT_S32 low = 0, high = size - 1; low < high; ++low, --high) {
        INT_U8 keep = bytes[low];
        bytes[low] = bytes[high];
        bytes[high] = keep;
    }
}

INT_U32 exchange_red_blue(INT_U32 colour)
{
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

} // namespace

bool DATA_DEVICE::read_swapped(void* value, INT_S32 size)
{
    failure = read(value, size) == 0;
    // Reversed even after a failed read: callers have always seen it done so.
    if (swap)
        reverse_bytes(value, size);
    return !failure;
}

bool DATA_DEVICE::write_swapped(const void* value, INT_S32 size)
{
    INT_U8 copy[8];
    memcpy(copy, value, static_cast<size_t>(size));
    if (swap)
        reverse_bytes(copy, size);
    failure = write(copy, size) == 0;
    return !failure;
}

bool DATA_DEVICE::read_u16(INT_U16* value) { return read_swapped(value, 2); }
bool DATA_DEVICE::read_u32(INT_U32* value) { return read_swapped(value, 4); }
bool DATA_DEVICE::write_u16(INT_U16 value) { return write_swapped(&value, 2); }
bool DATA_DEVICE::write_u32(INT_U32 value) { return write_swapped(&value, 4); }
bool DATA_DEVICE::read_s16(INT_S16* value) { return read_swapped(value, 2); }
bool DATA_DEVICE::read_s32(INT_S32* value) { return read_swapped(value, 4); }
bool DATA_DEVICE::write_s16(INT_S16 value) { return write_swapped(&value, 2); }
bool DATA_DEVICE::write_s32(INT_S32 value) { return write_swapped(&value, 4); }
bool DATA_DEVICE::read_u64(INT_U64* value) { return read_swapped(value, 8); }
bool DATA_DEVICE::write_u64(INT_U64 value) { return write_swapped(&value, 8); }
bool DATA_DEVICE::read_float(FLOAT_32* value) { return read_swapped(value, 4); }
bool DATA_DEVICE::write_float(FLOAT_32 value) { return write_swapped(&value, 4); }
bool DATA_DEVICE::read_double(FLOAT_64* value) { return read_swapped(value, 8); }
bool DATA_DEVICE::write_double(FLOAT_64 value) { return write_swapped(&value, 8); }

bool DATA_DEVICE::read_colour(INT_U32* colour)
{
    INT_U32 stored = *colour;
    bool ok = read_u32(&stored);
    *colour = exchange_red_blue(stored);
    return ok;
}

bool DATA_DEVICE::write_colour(const INT_U32* colour) { return write_u32(exchange_red_blue(*colour)); }

bool DATA_DEVICE::read_string(char* buffer, INT_S32 capacity)
{
    // The stored length is unsigned: a length of 2^31 or more is a long text to
    // skip, never a negative count.
    INT_U32 length = 0;
    if (!read_u32(&length))
        return false;
    if (capacity > 0)
        buffer[0] = '\0';
    if (length == 0)
        return true;

    INT_U32 consumed = 0;
    if (capacity > 1) {
        INT_U32 keep = static_cast<INT_U32>(capacity - 1) < length ? static_cast<INT_U32>(capacity - 1) : length;
        INT_S32 got = read(buffer, static_cast<INT_S32>(keep));
        failure = got <= 0;
        consumed = got > 0 ? static_cast<INT_U32>(got) : 0;
        // Terminate after the bytes that really arrived; a short read leaves no
        // stale bytes in the text.
        buffer[consumed] = '\0';
        if (failure)
            return false;
    }

    // Skip the rest of the stored text while the device still delivers bytes; at
    // the end of the data the skip stops with the failed read as the outcome.
    INT_U8 discard[256];
    while (consumed < length) {
        INT_U32 left = length - consumed;
        INT_S32 ask = left < sizeof discard ? static_cast<INT_S32>(left) : static_cast<INT_S32>(sizeof discard);
        INT_S32 got = read(discard, ask);
        failure = got <= 0;
        if (failure)
            break;
        consumed += static_cast<INT_U32>(got);
    }
    return !failure;
}

bool DATA_DEVICE::write_string(const char* text)
{
    size_t length = text ? strlen(text) : 0;
    // A text the length field or a single write cannot carry is refused whole.
    if (length > 0x7FFFFFFF) {
        failure = 1;
        return false;
    }
    if (!write_u32(static_cast<INT_U32>(length)))
        return false;
    if (length != 0)
        failure = write(text, static_cast<INT_S32>(length)) == 0;
    return !failure;
}
