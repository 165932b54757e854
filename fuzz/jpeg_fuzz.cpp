// Decodes fuzzed bytes as a JPEG in memory. The first byte picks the target
// size: the file's own, or a small width and height taken from the next two
// bytes, which exercises the fitting of rows and columns.
#include <cstdint>
#include <cstdio>

#include "graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    INT_S16 width = -1;
    INT_S16 height = -1;
    if (data[0] & 1)
    {
        width = (INT_S16)(data[1] % 96 + 1);
        height = (INT_S16)(data[2] % 96 + 1);
    }
    IMAGE image;
    image.load_jpeg_memory(data + 3, (INT_S32)(size - 3), width, height);
    return 0;
}
