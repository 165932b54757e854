// Loading an image by name, strips of frames, and handing pixels to callers.
#include "graphics/image_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/image.h"
#include "graphics/image_scale.h"

namespace
{

// Trial names are built in buffers of this size.
constexpr INT_S32 NAME_BUFFER_SIZE = 256;
// Passed as last, makes load_image_strip stop at the first frame that fails to load. With any
// other last, failed frames are skipped and loading goes on up to last.
constexpr INT_U16 STRIP_UNTIL_FAILURE = 0xFFFF;

enum READER
{
    READ_PNG,
    READ_JPEG,
    READ_PCX,
    READ_RAW,
};

// Only the JPEG reader is given the requested width and height. A reader value outside the enum
// reports failure.
bool run_reader(IMAGE* image, READER reader, const FOLDER& folder, const char* name, INT_S16 width,
                INT_S16 height)
{
    switch (reader)
    {
    case READ_PNG:
        return image->load_png(folder, name);
    case READ_JPEG:
        return image->load_jpeg(folder, name, width, height);
    case READ_PCX:
        return image->load_pcx(folder, name);
    case READ_RAW:
        return image->load_raw_file(folder, name);
    }
    return false;
}

// The reader a name's own extension asks for, when it names one.
bool reader_of_extension(const char* name, READER* reader)
{
    const size_t length = strlen(name);
    // The name must be longer than four characters, with a dot fourth from the end. So "a.PNG"
    // gives "png" once lowered, and a bare ".png" is not read as an extension.
    if (length <= 4 || name[length - 4] != '.')
        return false;
    char extension[4];
    for (INT_S32 i = 0; i < 3; i++)
        extension[i] = (char)tolower((unsigned char)name[length - 3 + i]);
    extension[3] = 0;
    static const struct
    {
        const char* text;
        READER reader;
    } known[] = {{"png", READ_PNG}, {"pcx", READ_PCX}, {"jpg", READ_JPEG}, {"raw", READ_RAW}};
    for (const auto& k : known)
        if (strcmp(extension, k.text) == 0)
        {
            *reader = k.reader;
            return true;
        }
    return false;
}

// First tries the name with each extension appended, in the order png, jpg, pcx, raw, each with
// its matching reader. Then it tries every reader on the name as given. The first reader that
// succeeds ends the search.
bool try_all(IMAGE* image, const FOLDER& folder, const char* name, INT_S16 width, INT_S16 height)
{
    static const struct
    {
        const char* extension;
        READER reader;
    } appended[] = {{".png", READ_PNG}, {".jpg", READ_JPEG}, {".pcx", READ_PCX}, {".raw", READ_RAW}};
    char trial[NAME_BUFFER_SIZE];
    for (const auto& a : appended)
    {
        // A name too long for the buffer skips the appended tries; it is never cut.
        const INT_S32 written = snprintf(trial, sizeof trial, "%s%s", name, a.extension);
        if (written < 0 || written >= NAME_BUFFER_SIZE)
            continue;
        if (run_reader(image, a.reader, folder, trial, width, height))
            return true;
    }
    for (READER reader : {READ_PNG, READ_JPEG, READ_PCX, READ_RAW})
        if (run_reader(image, reader, folder, name, width, height))
            return true;
    return false;
}

inline INT_U32 exported_word(ARGB_COLOUR c, INT_U8 layout)
{
    switch (layout)
    {
    case EXPORT_PIXELS_NATIVE:
        return c;
    case EXPORT_PIXELS_REVERSED:
        return __builtin_bswap32(c);
    case EXPORT_PIXELS_RGB565:
        // Keeps the top 5, 6 and 5 bits of red, green and blue in the low 16 bits. For example,
        // red 0xFF, green 0x80 and blue 0x00 give 0xF800 | 0x0400 = 0xFC00.
        return (INT_U32)(colour_red(c) >> 3) << 11 | (INT_U32)(colour_green(c) >> 2) << 5 |
               (INT_U32)(colour_blue(c) >> 3);
    // Any layout not listed above swaps red and blue.
    default:
        return colour_red_blue_swapped(c);
    }
}

} // namespace

bool image_file_size_fits(INT_U32 width, INT_U32 height, INT_S16 alignment)
{
    if (width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF)
        return false;
    INT_U32 stride = width;
    // Width 5 gives a stride of 8 with alignment 4, and 6 with alignment 0 or below. With
    // alignment 1 the stride stays at the width.
    if (alignment >= 2)
        stride = (width + (INT_U32)alignment - 1) / (INT_U32)alignment * (INT_U32)alignment;
    else if (alignment <= 0)
        stride = (width + 1) & ~1u;
    if (stride > 0x7FFF)
        return false;
    // Both sides are already at most 0x7FFF, and the product is taken in 64 bits.
    return (INT_U64)stride * height <= IMAGE_FILE_MAX_PIXELS;
}

bool image_file_create(IMAGE* image, INT_U32 width, INT_U32 height)
{
    image->create((INT_S16)width, (INT_S16)height);
    // The result counts as success only when create produced pixels of exactly the requested size.
    return image->pixels != nullptr && (INT_U32)image->width == width && (INT_U32)image->height == height;
}

bool load_image(IMAGE* image, const FOLDER& folder, const char* name, INT_S16 width, INT_S16 height)
{
    if (image == nullptr || name == nullptr || name[0] == 0)
        return false;
    READER reader;
    // The reader named by the extension gets the first try. If it fails, or the name has no known
    // extension, try_all is used.
    bool loaded = reader_of_extension(name, &reader) && run_reader(image, reader, folder, name, width, height);
    if (!loaded)
        loaded = try_all(image, folder, name, width, height);
    if (!loaded)
        return false;
    // Every loaded image goes through scale. It uses the non-fast path unless fast_image_scaling
    // is set.
    image->scale((INT_U16)width, (INT_U16)height, !fast_image_scaling);
    return true;
}

void load_image_strip(IMAGE* image, const FOLDER& folder, const char* name_format, INT_U16 first, INT_U16 last)
{
    if (image == nullptr)
        return;
    // A reversed range gives the same create(-1, -1) as a strip that loads no frames.
    if (last != STRIP_UNTIL_FAILURE && first > last)
    {
        image->create(-1, -1);
        return;
    }
    std::vector<IMAGE*> frames;   // owned; in frame order
    INT_U32 total_width = 0;
    INT_S32 tallest = 0;
    // n is 32-bit, so the loop ends after 0xFFFF even with the sentinel. An empty formatted name
    // counts as a failed load.
    for (INT_U32 n = first; n <= 0xFFFF; n++)
    {
        char name[NAME_BUFFER_SIZE];
        name[0] = 0;
        if (name_format != nullptr)
            snprintf(name, sizeof name, name_format, (int)n);
        IMAGE* frame = new IMAGE();
        if (name[0] == 0 || !load_image(frame, folder, name, -1, -1))
        {
            delete frame;
            if (last == STRIP_UNTIL_FAILURE)
                break;
        }
        else
        {
            frames.push_back(frame);
            total_width += (INT_U32)frame->width;
            if (frame->height > tallest)
                tallest = frame->height;
        }
        if (n == last)
            break;
    }
    // The strip is as wide as all frames together and as tall as the tallest. Shorter frames leave
    // the cleared pixels beneath them.
    if (frames.empty() || !image_file_size_fits(total_width, (INT_U32)tallest, image->alignment))
        image->create(-1, -1);
    else if (image_file_create(image, total_width, (INT_U32)tallest))
    {
        const ARGB_COLOUR clear = 0;
        image->clear(&clear, 1);
        // From the last frame leftwards, each against the left edge of the one after it.
        INT_S32 right = image->width;
        // The loop counts down on an unsigned index by testing before decrementing. Each frame is
        // placed with a plain copy (mode 1).
        for (size_t i = frames.size(); i-- > 0;)
        {
            IMAGE* frame = frames[i];
            right -= frame->width;
            image->copy_from(frame, 0, 0, (INT_S16)(image->origin_x + right), image->origin_y, frame->width,
                             frame->height, 1);
        }
    }
    for (IMAGE* frame : frames)
        delete frame;
}

void IMAGE::export_pixels(void* destination, INT_U16 pitch, INT_S8 direction, INT_U8 layout, INT_U8 rotate)
{
    if (destination == nullptr || pixels == nullptr)
        return;
    INT_U32* out = static_cast<INT_U32*>(destination);
    const INT_S32 rows = rotate ? width : height;
    const INT_S32 columns = rotate ? height : width;
    // The pitch is counted in 32-bit words, and the default means rows are packed with no gap.
    const INT_S32 row_pitch = pitch == EXPORT_PIXELS_DEFAULT_PITCH ? columns : pitch;
    // A negative direction writes the rows bottom-up in the destination. For example, with 3 rows
    // and pitch 10, rows start at words 20, 10 and 0.
    INT_S64 at = direction < 0 ? (INT_S64)(rows - 1) * row_pitch : 0;
    const INT_S64 step = direction < 0 ? -row_pitch : row_pitch;
    for (INT_S32 k = 0; k < rows; k++, at += step)
    {
        INT_U32* line = out + at;
        if (!rotate)
        {
            // Rows are read from the start of the array, at multiples of stride.
            const ARGB_COLOUR* source = pixels + (size_t)k * stride;
            for (INT_S32 x = 0; x < columns; x++)
                line[x] = exported_word(source[x], layout);
        }
        else
        {
            // Row k is image column k read from the bottom row up: a quarter turn clockwise.
            for (INT_S32 j = 0; j < columns; j++)
                line[j] = exported_word(pixels[(size_t)(height - 1 - j) * stride + k], layout);
        }
    }
}
