// The style set's stream record, versions 1 to 9. Every field must arrive
// whole: a device may deliver a transfer in pieces, and a stream that ends
// inside a field is a damaged record.
#include <cstring>
#include <new>
#include <vector>

#include "wm/style_set.h"

namespace
{

// Writes and reads a style set as a binary record: the version, two length-prefixed texts, a fixed
// path block, the shading type, fifteen colours, the flag words and font id, and then sixteen
// 16-bit words. Numbers are built byte by byte, least significant first, and reversed when the
// device's swap flag is set. read_exact and write_exact loop over partial transfers and set the
// device's failure flag. Older versions are read by gates: colours they lack become 0, sssf takes
// 0xEE before version 7, and paths before version 6 are a stored FOLDER decoded from memory.
constexpr INT_U32 TEXT_CHUNK = 65536;

// Reads exactly count bytes, taking them in as many transfers as the device
// needs; the failure flag tells whether they all arrived.
bool read_exact(DATA_DEVICE* device, void* buffer, INT_U32 count)
{
    INT_U8* at = static_cast<INT_U8*>(buffer);
    INT_U32 got = 0;
    while (got < count)
    {
        const INT_S32 n = device->read(at + got, (INT_S32)(count - got));
        // Zero or a negative count ends the loop, as at the end of data or on an error.
        if (n <= 0)
            break;
        // A device that reports more than was asked is clamped, so got never passes count.
        got += (INT_U32)n > count - got ? count - got : (INT_U32)n;
    }
    // Set on success too, so a complete read clears an earlier failure.
    device->failure = got < count;
    return got == count;
}

bool write_exact(DATA_DEVICE* device, const void* buffer, INT_U32 count)
{
    const INT_U8* at = static_cast<const INT_U8*>(buffer);
    INT_U32 put = 0;
    while (put < count)
    {
        const INT_S32 n = device->write(at + put, (INT_S32)(count - put));
        if (n <= 0)
            break;
        // Same clamping and failure rule as read_exact.
        put += (INT_U32)n > count - put ? count - put : (INT_U32)n;
    }
    device->failure = put < count;
    return put == count;
}

void reverse(INT_U8* bytes, int size)
{
    // Swaps the ends toward the middle; applying it twice restores the bytes.
    for (int low = 0, high = size - 1; low < high; low++, high--)
    {
        const INT_U8 keep = bytes[low];
        bytes[low] = bytes[high];
        bytes[high] = keep;
    }
}

// Numbers in the device's byte order (little-endian in memory here).
template <class T> bool read_number(DATA_DEVICE* device, T* value)
{
    INT_U8 bytes[sizeof(T)];
    if (!read_exact(device, bytes, sizeof(T)))
        return false;
    if (device->swap)
        reverse(bytes, (int)sizeof(T));
    T v = 0;
    // bytes[0] is the least significant byte: {0x01, 0x02} read as an INT_U16 gives 0x0201.
    for (int i = (int)sizeof(T) - 1; i >= 0; i--)
        v = (T)((v << 8) | bytes[i]);
    *value = v;
    return true;
}

template <class T> bool write_number(DATA_DEVICE* device, T value)
{
    INT_U8 bytes[sizeof(T)];
    // Mirrors read_number, so the swap flag reverses the bytes the same way in both directions.
    for (size_t i = 0; i < sizeof(T); i++)
        bytes[i] = (INT_U8)(value >> (8 * i));
    if (device->swap)
        reverse(bytes, (int)sizeof(T));
    return write_exact(device, bytes, sizeof(T));
}

bool read_colour(DATA_DEVICE* device, ARGB_COLOUR* colour)
{
    INT_U32 stored;
    if (!read_number(device, &stored))
        return false;
    *colour = colour_red_blue_swapped(stored);
    return true;
}

bool write_colour(DATA_DEVICE* device, ARGB_COLOUR colour)
{
    return write_number(device, (INT_U32)colour_red_blue_swapped(colour));
}

// A stored text into a new[] copy (null for length 0). The buffer grows only as
// bytes arrive, so a damaged length costs no more memory than the stream holds.
bool read_stored_text(DATA_DEVICE* device, char** text)
{
    *text = nullptr;
    // *text is already null, so any failure below returns with no text and nothing to free.
    INT_U32 length;
    if (!read_number(device, &length))
        return false;
    if (length == 0)
        return true;
    std::vector<char> bytes;
    INT_U64 got = 0;
    while (got < length)
    {
        // For example, a length of 200000 arrives as 65536, 65536, 65536 and 3392 bytes.
        const INT_U32 want = length - got < TEXT_CHUNK ? (INT_U32)(length - got) : TEXT_CHUNK;
        bytes.resize((size_t)(got + want));
        if (!read_exact(device, bytes.data() + got, want))
            return false;
        got += want;
    }
    // One extra byte for the terminator.
    char* copy = new (std::nothrow) char[(size_t)length + 1];
    if (copy == nullptr)
    {
        device->failure = 1;
        return false;
    }
    memcpy(copy, bytes.data(), length);
    copy[length] = '\0';
    *text = copy;
    return true;
}

bool write_stored_text(DATA_DEVICE* device, const char* text)
{
    const size_t length = text != nullptr ? strlen(text) : 0;
    // The length must fit a positive 32-bit count. Null and empty text both store length 0, which
    // reads back as null.
    if (length > 0x7FFFFFFF)
    {
        device->failure = 1;
        return false;
    }
    return write_number(device, (INT_U32)length) && (length == 0 || write_exact(device, text, (INT_U32)length));
}

// A device over a few bytes already read, so the folder's own reader can take
// an old record's folder once all of its bytes are known to be there.
class BYTES_DEVICE : public DATA_DEVICE
{
public:
    BYTES_DEVICE(const INT_U8* data_in, INT_U32 size_in) : data(data_in), size(size_in) {}
    INT_U32 tell() override { return position; }
    // from_end counts from the end of the bytes.
    void seek(INT_U32 to, bool from_end) override { position = from_end ? size + to : to; }
    INT_S32 read(void* buffer, INT_S32 count) override
    {
        // Returns 0 at the end, which stops read_exact.
        if (count < 1 || position >= size)
            return 0;
        const INT_U32 n = (INT_U32)count < size - position ? (INT_U32)count : size - position;
        memcpy(buffer, data + position, n);
        position += n;
        return (INT_S32)n;
    }
    // Every write fails, so the device can only be read.
    INT_S32 write(const void*, INT_S32) override { return 0; }

private:
    const INT_U8* data;
    INT_U32 size;
    INT_U32 position = 0;
};

}   // namespace

bool WM_STYLE_SET::put_to_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    // The write order must match get_from_data_device field for field; the current version is
    // always written, so every gated field is present.
    if (!write_number(device, STYLE_SET_RECORD_VERSION) || !write_stored_text(device, image_filename) ||
        !write_stored_text(device, name))
        return false;
    // The path text and its terminator, then zeros: nothing of older contents leaks.
    char path[FOLDER_PATH_SIZE] = {};
    // At most FOLDER_PATH_SIZE - 1 characters are copied, so the block's last byte stays zero even
    // if image_path lacks a terminator.
    memcpy(path, image_path, strnlen(image_path, sizeof path - 1));
    if (!write_exact(device, path, sizeof path) || !write_number(device, shading_type))
        return false;
    // In colour_field order, which is also the order of the colours table in get_from_data_device.
    for (int i = 0; i < 15; i++)
        if (!write_colour(device, *colour_field(i)))
            return false;
    if (!write_number(device, visible) || !write_number(device, ssf) || !write_number(device, ssef) ||
        !write_number(device, sssf) || !write_number(device, shading_flags) || !write_number(device, font_id))
        return false;
    // Same order as the words array in get_from_data_device.
    const INT_U16 words[16] = {font_x_sz,        font_y_sz,          border_left_gap,       border_right_gap,
                               border_top_gap,   border_bottom_gap,  cell_left_gap,         cell_right_gap,
                               cell_top_gap,     cell_bottom_gap,    x_spacing,             y_spacing,
                               scrollbar_button_width, scrollbar_slider_width, grid_scrollbar_width,
                               grid_two_tone_value};
    for (INT_U16 word : words)
        if (!write_number(device, word))
            return false;
    return true;
}

bool WM_STYLE_SET::get_from_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    INT_U32 stored_version;
    if (!read_number(device, &stored_version))
        return false;
    // Gates compare as signed: 0 and below read as version 1, above 9 as 9.
    const INT_S32 version = (INT_S32)stored_version < 1 ? 1 : (INT_S32)stored_version;

    // The old strings are dropped first; read_stored_text nulls its output, so a failure here
    // leaves both null. A false return anywhere below can leave earlier fields already
    // overwritten.
    delete[] image_filename;
    image_filename = nullptr;
    delete[] name;
    name = nullptr;
    if (!read_stored_text(device, &image_filename) || !read_stored_text(device, &name))
        return false;

    if (version >= 6)
    {
        if (!read_exact(device, image_path, sizeof image_path))
            return false;
        // Forced in case the stored block has no terminator.
        image_path[sizeof image_path - 1] = '\0';
    }
    else
    {
        INT_U8 record[1 + FOLDER_PATH_SIZE];
        // The whole old block is read before decoding, so a short stream fails here rather than
        // inside the folder's reader; the folder reader's result is not checked.
        if (!read_exact(device, record, sizeof record))
            return false;
        BYTES_DEVICE bytes(record, sizeof record);
        FOLDER folder;
        (void)folder.get_from_data_device(&bytes);
        folder.get_path_text(image_path);
    }

    if (!read_number(device, &shading_type))
        return false;
    // Colours in record order with the version each first appeared in.
    struct GATED
    {
        ARGB_COLOUR* field;
        INT_S32 since;
    };
    // A version 3 record, for example, holds flashing_text_colour but not flashing_colour,
    // active_text_colour, underline_colour or the disabled pair; those are zeroed without
    // consuming bytes.
    const GATED colours[15] = {
        {&fg_colour, 1},          {&bg_colour, 1},         {&fading_colour, 1},
        {&highlight_colour, 1},   {&highlight_text_colour, 1}, {&active_colour, 1},
        {&active_text_colour, 5}, {&shading_base_colour, 1}, {&mouse_over_colour, 2},
        {&mouse_over_text_colour, 2}, {&flashing_colour, 4}, {&flashing_text_colour, 3},
        {&disabled_colour, 9},    {&disabled_text_colour, 9}, {&underline_colour, 8},
    };
    for (const GATED& c : colours)
    {
        if (version < c.since)
            *c.field = 0;
        else if (!read_colour(device, c.field))
            return false;
    }
    if (!read_number(device, &visible) || !read_number(device, &ssf) || !read_number(device, &ssef))
        return false;
    // Older records carry no sssf, so it takes the same value reset uses.
    if (version < 7)
        sssf = 0xEE;
    else if (!read_number(device, &sssf))
        return false;
    if (!read_number(device, &shading_flags) || !read_number(device, &font_id))
        return false;
    INT_U16* const words[16] = {&font_x_sz,        &font_y_sz,         &border_left_gap,  &border_right_gap,
                                &border_top_gap,   &border_bottom_gap, &cell_left_gap,    &cell_right_gap,
                                &cell_top_gap,     &cell_bottom_gap,   &x_spacing,        &y_spacing,
                                &scrollbar_button_width, &scrollbar_slider_width, &grid_scrollbar_width,
                                &grid_two_tone_value};
    for (INT_U16* word : words)
        if (!read_number(device, word))
            return false;

    // Images reload only when a filename was stored; otherwise any images already held are kept.
    if (image_filename != nullptr)
        load_images();
    return true;
}
