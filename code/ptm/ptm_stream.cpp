/*
 * Turns values into bytes on a DATA_DEVICE and back. Numbers are byte-reversed when the device's
 * swap flag is set. Texts carry a 32-bit length prefix, fixed fields are zero-padded, and colours
 * are stored with red and blue exchanged. Each reader and writer sets the device's failure flag
 * from its own outcome, so a later success clears an earlier failure. ptm_bytes_left and
 * ptm_count_fits let readers refuse lengths and counts the remaining data cannot hold before they
 * allocate.
 */
#include "ptm/ptm_stream.h"

#include <cstring>
#include <new>

#include "core/data_file.h"

// Global switch, on by default, that the font and image records check before loading files.
INT_U8 ptm_load_files = 1;

namespace {

void reverse_bytes(INT_U8* bytes, size_t size)
{
    // A one-byte value leaves the loop at once, since low and high both start at 0.
    for (size_t low = 0, high = size - 1; low < high; ++low, --high) {
        const INT_U8 keep = bytes[low];
        bytes[low] = bytes[high];
        bytes[high] = keep;
    }
}

template <class T> bool read_number(DATA_DEVICE* device, T* value)
{
    INT_U8 bytes[sizeof(T)];
    if (!ptm_read_bytes(device, bytes, sizeof(T)))
        return false;
    if (device->swap)
        reverse_bytes(bytes, sizeof(T));
    memcpy(value, bytes, sizeof(T));
    return true;
}

template <class T> bool write_number(DATA_DEVICE* device, T value)
{
    INT_U8 bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof(T));
    if (device->swap)
        reverse_bytes(bytes, sizeof(T));
    const bool ok = device->write(bytes, static_cast<INT_S32>(sizeof(T))) == static_cast<INT_S32>(sizeof(T));
    device->failure = !ok;
    return ok;
}

INT_U32 exchange_red_blue(INT_U32 colour)
{
    // Only the low and third bytes trade places: 0x11223344 becomes 0x11443322. Applying it twice
    // restores the colour, so reading and writing use the same function.
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

} // namespace

bool ptm_read_bytes(DATA_DEVICE* device, void* buffer, INT_U32 count)
{
    INT_U8* at = static_cast<INT_U8*>(buffer);
    INT_U32 got = 0;
    while (got < count) {
        // Each request is capped at 0x40000000 bytes, so the count always fits the signed size
        // that read takes.
        const INT_U32 want = count - got > 0x40000000u ? 0x40000000u : count - got;
        const INT_S32 n = device->read(at + got, static_cast<INT_S32>(want));
        if (n <= 0)
            break;
        // A read that reports more than was asked counts as the asked amount, so got never passes
        // count.
        got += static_cast<INT_U32>(n) > want ? want : static_cast<INT_U32>(n);
    }
    device->failure = got < count;
    return got == count;
}

bool ptm_read_u8(DATA_DEVICE* device, INT_U8* value) { return ptm_read_bytes(device, value, 1); }
bool ptm_read_u16(DATA_DEVICE* device, INT_U16* value) { return read_number(device, value); }
bool ptm_read_s16(DATA_DEVICE* device, INT_S16* value) { return read_number(device, value); }
bool ptm_read_u32(DATA_DEVICE* device, INT_U32* value) { return read_number(device, value); }
bool ptm_read_s32(DATA_DEVICE* device, INT_S32* value) { return read_number(device, value); }
bool ptm_read_u64(DATA_DEVICE* device, INT_U64* value) { return read_number(device, value); }

bool ptm_read_colour(DATA_DEVICE* device, INT_U32* colour)
{
    INT_U32 stored = 0;
    if (!read_number(device, &stored))
        return false;
    *colour = exchange_red_blue(stored);
    return true;
}

bool ptm_read_text(DATA_DEVICE* device, char** text)
{
    *text = nullptr;
    INT_U32 length = 0;
    if (!read_number(device, &length))
        return false;
    // A zero length yields a null text, matching the way writing stores both null and empty text
    // as length 0.
    if (length == 0)
        return true;
    // A length the data cannot hold is refused before anything is allocated.
    if (length > ptm_bytes_left(device)) {
        device->failure = 1;
        return false;
    }
    // One extra byte holds the terminator; the length check above keeps huge lengths from reaching
    // this allocation.
    char* copy = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (copy == nullptr) {
        device->failure = 1;
        return false;
    }
    if (!ptm_read_bytes(device, copy, length)) {
        delete[] copy;
        return false;
    }
    copy[length] = '\0';
    *text = copy;
    return true;
}

bool ptm_read_fixed_text(DATA_DEVICE* device, char* field, INT_U32 size)
{
    if (!ptm_read_bytes(device, field, size)) {
        field[0] = '\0';
        return false;
    }
    // The last byte is forced to a terminator, so a field filled to its end still ends as a
    // string. A failed read leaves an empty string.
    field[size - 1] = '\0';
    return true;
}

bool ptm_write_u8(DATA_DEVICE* device, INT_U8 value) { return write_number(device, value); }
bool ptm_write_u16(DATA_DEVICE* device, INT_U16 value) { return write_number(device, value); }
bool ptm_write_u32(DATA_DEVICE* device, INT_U32 value) { return write_number(device, value); }
bool ptm_write_colour(DATA_DEVICE* device, INT_U32 colour) { return write_number(device, exchange_red_blue(colour)); }

bool ptm_write_text(DATA_DEVICE* device, const char* text)
{
    const size_t length = text ? strlen(text) : 0;
    // The device write takes a signed 32-bit size, so longer text is refused.
    if (length > 0x7FFFFFFF) {
        device->failure = 1;
        return false;
    }
    if (!write_number(device, static_cast<INT_U32>(length)))
        return false;
    if (length == 0)
        return true;
    const bool ok = device->write(text, static_cast<INT_S32>(length)) == static_cast<INT_S32>(length);
    device->failure = !ok;
    return ok;
}

bool ptm_write_fixed_text(DATA_DEVICE* device, const char* text, INT_U32 size)
{
    char* field = new (std::nothrow) char[size];
    if (field == nullptr) {
        device->failure = 1;
        return false;
    }
    // The buffer is zeroed so unused bytes are written as zeros; at most size - 1 characters are
    // copied, keeping a terminator.
    memset(field, 0, size);
    if (text)
        strncpy(field, text, size - 1);
    const bool ok = device->write(field, static_cast<INT_S32>(size)) == static_cast<INT_S32>(size);
    delete[] field;
    device->failure = !ok;
    return ok;
}

INT_U64 ptm_bytes_left(DATA_DEVICE* device)
{
    // A data file knows its length; seeking it would drop its buffer.
    if (DATA_FILE* file = dynamic_cast<DATA_FILE*>(device)) {
        const INT_S64 left = static_cast<INT_S64>(file->length()) - static_cast<INT_S64>(file->tell());
        return left > 0 ? static_cast<INT_U64>(left) : 0;
    }
    // Other devices are measured by seeking to the end and back to the saved position; a position
    // past the end gives 0.
    const INT_U32 here = device->tell();
    device->seek(0, true);
    const INT_U32 end = device->tell();
    device->seek(here, false);
    return end > here ? end - here : 0;
}

bool ptm_count_fits(DATA_DEVICE* device, INT_U32 count, INT_U32 min_bytes)
{
    // The product is 64-bit, so a count of 1000 with min_bytes 8 needs 8000 bytes without
    // overflow. A min_bytes of 0 counts as 1 byte per item.
    const INT_U64 need = static_cast<INT_U64>(count) * (min_bytes ? min_bytes : 1);
    if (count > 0x7FFFFFFFu || need > ptm_bytes_left(device)) {
        device->failure = 1;
        return false;
    }
    return true;
}
