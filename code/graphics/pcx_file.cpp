// 8-bit PCX in one plane with the 256-colour palette at the end of the file.
// Header numbers are little-endian whatever the device's byte order.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/data_file.h"
#include "graphics/image.h"
#include "graphics/image_file.h"

namespace
{

constexpr INT_S32 PCX_HEADER_SIZE = 128;
constexpr INT_U8 PCX_MANUFACTURER = 10;
constexpr INT_U8 PCX_PALETTE_MARKER = 12;
constexpr INT_S32 PCX_PALETTE_BYTES = 768;
// The marker and the palette: the marker sits this many bytes before the end.
constexpr INT_S32 PCX_TAIL_SIZE = 1 + PCX_PALETTE_BYTES;
constexpr INT_U8 PCX_RUN_FLAGS = 0xC0;
constexpr INT_S32 PCX_MAX_COLOURS = 255;
// The most values one pair of bytes decodes to: a run of 63 and its value.
constexpr INT_U64 PCX_MAX_RUN = 63;

inline INT_U16 header_u16(const INT_U8* header, INT_S32 at) { return (INT_U16)(header[at] | header[at + 1] << 8); }

inline void put_u16(INT_U8* header, INT_S32 at, INT_U32 value)
{
    header[at] = (INT_U8)value;
    header[at + 1] = (INT_U8)(value >> 8);
}

// The run-length decoder: a value from the pending run, else a byte that is a
// literal or starts a run. A run continues across row ends. Once the device
// runs dry, every further byte reads as 0 without asking it again.
class PCX_DECODER
{
public:
    explicit PCX_DECODER(DATA_DEVICE* from) : device(from) {}

    INT_U8 next()
    {
        while (true)
        {
            if (run_left > 0)
            {
                run_left--;
                return run_value;
            }
            const INT_U8 b = byte();
            if ((b & PCX_RUN_FLAGS) != PCX_RUN_FLAGS)
                return b;
            // A run of 0 consumes its data byte and gives nothing.
            const INT_S32 count = b & 0x3F;
            run_value = byte();
            if (count > 0)
            {
                run_left = count - 1;
                return run_value;
            }
        }
    }

    // Every further value is 0: the device is dry and no run is pending.
    bool exhausted() const { return dry && run_left == 0; }

private:
    INT_U8 byte()
    {
        INT_U8 b = 0;
        if (!dry && device->read(&b, 1) != 1)
        {
            dry = true;
            b = 0;
        }
        return b;
    }

    DATA_DEVICE* device;
    INT_S32 run_left = 0;
    INT_U8 run_value = 0;
    bool dry = false;
};

} // namespace

bool IMAGE::load_pcx_data(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    device->seek(0, true);
    const INT_U32 length = device->tell();
    if (length < (INT_U32)(PCX_HEADER_SIZE + PCX_TAIL_SIZE))
        return false;
    device->seek(length - (INT_U32)PCX_TAIL_SIZE, false);
    INT_U8 marker = 0;
    if (device->read(&marker, 1) != 1 || marker != PCX_PALETTE_MARKER)
        return false;
    INT_U8 palette[PCX_PALETTE_BYTES];
    if (device->read(palette, PCX_PALETTE_BYTES) != PCX_PALETTE_BYTES)
        return false;

    device->seek(0, false);
    INT_U8 header[PCX_HEADER_SIZE];
    if (device->read(header, PCX_HEADER_SIZE) != PCX_HEADER_SIZE || header[0] != PCX_MANUFACTURER)
        return false;
    const INT_S32 x_min = header_u16(header, 4);
    const INT_S32 y_min = header_u16(header, 6);
    const INT_S32 x_max = header_u16(header, 8);
    const INT_S32 y_max = header_u16(header, 10);
    const INT_S32 bytes_per_line = header_u16(header, 66);
    const INT_S32 pcx_width = x_max + 1 - x_min;
    const INT_S32 pcx_height = y_max + 1 - y_min;
    // An end of 0xFFFF over an origin of 0 is how an empty image is written.
    if (pcx_width < 1 || pcx_height < 1 || pcx_width > 0xFFFF || pcx_height > 0xFFFF)
    {
        create(0, 0);
        return true;
    }
    if (!image_file_size_fits((INT_U32)pcx_width, (INT_U32)pcx_height, alignment))
        return false;
    // Every byte after the header may decode (a short file's palette does), but
    // no more values than full runs of them give: a tiny file claiming a huge
    // window is refused before the image is made. Missing data within that
    // bound still reads as index 0.
    const INT_U64 carried = ((INT_U64)(length - PCX_HEADER_SIZE) + 1) / 2 * PCX_MAX_RUN;
    if ((INT_U64)pcx_width * (INT_U64)pcx_height > carried)
        return false;
    if (!image_file_create(this, (INT_U32)pcx_width, (INT_U32)pcx_height))
        return false;

    ARGB_COLOUR colours[256];
    for (INT_S32 i = 0; i < 256; i++)
    {
        const INT_U8* p = palette + i * 3;
        const bool key = p[0] == PCX_KEY_RED && p[1] == PCX_KEY_GREEN && p[2] == PCX_KEY_BLUE;
        colours[i] = make_colour(key ? 0 : 255, p[0], p[1], p[2]);
    }
    PCX_DECODER decoder(device);
    const INT_S32 used = bytes_per_line < pcx_width ? bytes_per_line : pcx_width;
    for (INT_S32 y = 0; y < pcx_height; y++)
    {
        ARGB_COLOUR* row = pixels + (size_t)y * stride;
        for (INT_S32 x = 0; x < bytes_per_line; x++)
        {
            if (decoder.exhausted())
            {
                // The rest decodes as index 0; fill it at once rather than walk
                // a damaged header's bytes per line value by value.
                for (INT_S32 rest = x; rest < used; rest++)
                    row[rest] = colours[0];
                for (INT_S32 below = y + 1; below < pcx_height; below++)
                    for (INT_S32 i = 0; i < used; i++)
                        pixels[(size_t)below * stride + i] = colours[0];
                return true;
            }
            const INT_U8 value = decoder.next();
            if (x < pcx_width)
                row[x] = colours[value];
        }
    }
    return true;
}

bool IMAGE::load_pcx(const FOLDER& folder, const char* name)
{
    return load_data_file(folder, name, 0, [this](DATA_FILE* file) { return load_pcx_data(file); });
}

bool IMAGE::save_pcx(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    const INT_U32 w = (INT_U32)(width > 0 ? width : 0);
    const INT_U32 h = (INT_U32)(height > 0 ? height : 0);
    INT_U8 header[PCX_HEADER_SIZE] = {};
    header[0] = PCX_MANUFACTURER;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    put_u16(header, 8, w - 1);
    put_u16(header, 10, h - 1);
    put_u16(header, 12, w);
    put_u16(header, 14, h);
    header[65] = 1;
    put_u16(header, 66, w);
    put_u16(header, 68, 1);
    device->failure = device->write(header, PCX_HEADER_SIZE) != PCX_HEADER_SIZE;

    // Palette in order of first appearance, red, green and blue only.
    INT_U8 palette[PCX_PALETTE_BYTES] = {};
    std::unordered_map<INT_U32, INT_U8> indices;
    std::vector<INT_U8> out;
    out.reserve((size_t)w * 2);
    for (INT_U32 y = 0; y < h; y++)
    {
        out.clear();
        const ARGB_COLOUR* row = pixels + (size_t)y * stride;
        for (INT_U32 x = 0; x < w; x++)
        {
            const INT_U32 rgb = row[x] & 0x00FFFFFF;
            INT_U8 index = 0;
            const auto found = indices.find(rgb);
            if (found != indices.end())
                index = found->second;
            else if ((INT_S32)indices.size() < PCX_MAX_COLOURS)
            {
                index = (INT_U8)indices.size();
                indices.emplace(rgb, index);
                palette[index * 3] = colour_red(row[x]);
                palette[index * 3 + 1] = colour_green(row[x]);
                palette[index * 3 + 2] = colour_blue(row[x]);
            }
            if (index & PCX_RUN_FLAGS)
                out.push_back(0xC1);
            out.push_back(index);
        }
        if (device->write(out.data(), (INT_S32)out.size()) != (INT_S32)out.size())
            device->failure = 1;
    }
    const INT_U8 marker = PCX_PALETTE_MARKER;
    if (device->write(&marker, 1) != 1 || device->write(palette, PCX_PALETTE_BYTES) != PCX_PALETTE_BYTES)
        device->failure = 1;
    return true;
}
