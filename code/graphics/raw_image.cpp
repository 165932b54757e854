// The raw image record (an image's data-device form and the content of ".raw"
// files) and source arrays compiled into the program.
#include <cstring>
#include <vector>

#include "core/data_file.h"
#include "core/text_file.h"
#include "graphics/image.h"
#include "graphics/image_file.h"

namespace
{

// Stored words carry red in bits 16-23 and blue in bits 0-7.
inline INT_U32 exchange_red_blue(INT_U32 word)
{
    // Exchanges bytes 0 and 2 and keeps alpha and green, so 0xAARRGGBB becomes 0xAABBGGRR.
    // Applying it twice gives back the original word.
    return (word & 0xFF00FF00) | (word & 0xFF) << 16 | ((word >> 16) & 0xFF);
}

inline INT_U32 reverse_word(INT_U32 word) { return __builtin_bswap32(word); }

constexpr INT_S32 READ_CHUNK = 65536;

// Reads up to `wanted` bytes into `out`, growing it chunk by chunk so that a
// damaged size field costs no more memory than the bytes really present.
void read_available(DATA_DEVICE* device, INT_U64 wanted, std::vector<INT_U8>* out)
{
    // For 100000 wanted bytes, the first pass asks for 65536 and the second for 34464. A short
    // read trims the vector to the bytes actually received and stops.
    while (out->size() < wanted)
    {
        const INT_U64 left = wanted - out->size();
        const INT_S32 count = left < (INT_U64)READ_CHUNK ? (INT_S32)left : READ_CHUNK;
        const size_t at = out->size();
        out->resize(at + (size_t)count);
        const INT_S32 got = device->read(out->data() + at, count);
        out->resize(at + (size_t)(got > 0 ? got : 0));
        if (got < count)
            return;
    }
}

} // namespace

bool IMAGE::get_from_data_device(DATA_DEVICE* device)
{
    char tag[RAW_IMAGE_TAG_LENGTH];
    const INT_S32 got = device->read(tag, RAW_IMAGE_TAG_LENGTH);
    // Failure is flagged only when nothing at all was read. A partial tag just returns false.
    device->failure = got == 0;
    if (got != RAW_IMAGE_TAG_LENGTH || memcmp(tag, RAW_IMAGE_TAG, RAW_IMAGE_TAG_LENGTH) != 0)
        return false;
    INT_U8 version = 0;
    device->failure = device->read(&version, 1) == 0;
    if (device->failure || version != RAW_IMAGE_VERSION)
        return false;
    INT_U16 record_width = 0;
    INT_U16 record_height = 0;
    if (!device->read_u16(&record_width) || !device->read_u16(&record_height))
        return false;
    // A zero width or height gives an empty image and counts as success.
    if (record_width == 0 || record_height == 0)
    {
        create(0, 0);
        return true;
    }
    if (!image_file_size_fits(record_width, record_height, alignment))
        return false;

    const INT_U64 row_bytes = (INT_U64)record_width * 4;
    std::vector<INT_U8> data;
    // The buffer grows only as far as the device has bytes, so a false size field cannot force a
    // huge read buffer.
    read_available(device, row_bytes * record_height, &data);
    if (!image_file_create(this, record_width, record_height))
        return false;
    // Whole words only; a short record keeps the pixels read so far.
    const INT_U64 words = data.size() / 4;
    for (INT_U64 i = 0; i < words; i++)
    {
        INT_U32 word;
        memcpy(&word, data.data() + i * 4, 4);
        if (device->swap)
            word = reverse_word(word);
        // Word i goes to row i / width and column i % width. With width 3, word 7 lands in row 2,
        // column 1.
        pixels[(i / record_width) * (INT_U64)stride + i % record_width] = exchange_red_blue(word);
    }
    // Pixels decoded from a short record stay in the image, but the load reports failure.
    const bool complete = words == (INT_U64)record_width * record_height;
    device->failure = !complete;
    return complete;
}

bool IMAGE::put_to_data_device(DATA_DEVICE* device)
{
    // The write order is tag, version, width, height, then rows, which is the same order
    // get_from_data_device reads.
    device->failure = device->write(RAW_IMAGE_TAG, RAW_IMAGE_TAG_LENGTH) != RAW_IMAGE_TAG_LENGTH;
    if (device->failure)
        return false;
    const INT_U8 version = RAW_IMAGE_VERSION;
    device->failure = device->write(&version, 1) != 1;
    if (device->failure)
        return false;
    if (!device->write_u16((INT_U16)width) || !device->write_u16((INT_U16)height))
        return false;
    if (pixels == nullptr)
        return true;
    std::vector<INT_U32> row((size_t)width);
    for (INT_S32 y = 0; y < height; y++)
    {
        const ARGB_COLOUR* source = pixels + (size_t)y * stride;
        for (INT_S32 x = 0; x < width; x++)
        {
            const INT_U32 word = exchange_red_blue(source[x]);
            // Writing exchanges and then swaps, the reverse of reading's swap then exchange, so a
            // record written with a device's swap setting reads back unchanged with that setting.
            row[(size_t)x] = device->swap ? reverse_word(word) : word;
        }
        // Only width words per row are written, so any stride padding never reaches the record.
        const INT_S32 bytes = width * 4;
        device->failure = device->write(row.data(), bytes) != bytes;
        if (device->failure)
            return false;
    }
    return true;
}

bool IMAGE::load_raw_file(const FOLDER& folder, const char* name)
{
    return load_data_file(folder, name, 255, [this](DATA_FILE* file) { return get_from_data_device(file); });
}

bool IMAGE::from_c_array(const EMBEDDED_IMAGE* array)
{
    if (array == nullptr)
        return false;
    // Width is read big-endian from bytes 1 and 2 and height from bytes 3 and 4. Byte 0 is not
    // checked here.
    const INT_S32 array_width = array[1] << 8 | array[2];
    const INT_S32 array_height = array[3] << 8 | array[4];
    create((INT_S16)array_width, (INT_S16)array_height);
    if (pixels == nullptr)
        return true;
    // A locked image keeps its own size and cannot take the array.
    if (width != array_width || height != array_height)
        return false;
    const INT_U8* p = array + 5;
    for (INT_S32 y = 0; y < height; y++)
    {
        ARGB_COLOUR* row = pixels + (size_t)y * stride;
        for (INT_S32 x = 0; x < width; x++, p += 4)
            row[x] = make_colour(p[3], p[2], p[1], p[0]);
    }
    return true;
}

void IMAGE::export_c_array(TEXT_FILE* file, const char* array_name)
{
    if (file == nullptr)
        return;
    const INT_U16 w = (INT_U16)width;
    const INT_U16 h = (INT_U16)height;
    // The declared length is four bytes per pixel plus the five header bytes, so a 2 by 3 image
    // gives 29.
    file->printf("static INT_U8 %s[%ld] =\n{\n\t", array_name != nullptr ? array_name : "",
                 (long)w * h * 4 + 5);
    file->printf("0x%02X,", 1);
    file->printf("0x%02X,", w >> 8);
    file->printf("0x%02X,", w & 0xFF);
    file->printf("0x%02X,", h >> 8);
    file->printf("0x%02X", h & 0xFF);
    for (INT_S32 y = 0; y < height && pixels != nullptr; y++)
    {
        // Each row starts with the separator that follows the previous bytes, so the array never
        // ends with a trailing comma.
        file->printf(",\n\t");
        const ARGB_COLOUR* row = pixels + (size_t)y * stride;
        for (INT_S32 x = 0; x < width; x++)
        {
            const ARGB_COLOUR c = row[x];
            if (x > 0)
                file->printf(",");
            file->printf("0x%02X,0x%02X,0x%02X,0x%02X", colour_blue(c), colour_green(c), colour_red(c),
                         colour_alpha(c));
        }
    }
    file->printf("\n};\n");
}
