// Decodes fuzzed bytes as a raw image record; a decoded image is written
// back and read again, which must reproduce it exactly.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../tests/support/memory_device.h"
#include "graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte is the device's byte-swap flag.
    MEMORY_DEVICE device({data + 1, data + size}, data[0] & 1);
    IMAGE image;
    if (!image.get_from_data_device(&device) || image.pixels == nullptr || image.width * image.height > 65536)
        return 0;
    MEMORY_DEVICE out({}, device.swap);
    image.put_to_data_device(&out);
    out.seek(0, false);
    IMAGE back;
    if (!back.get_from_data_device(&out) || back.width != image.width || back.height != image.height)
        abort();
    for (INT_S32 y = 0; y < image.height; y++)
        if (memcmp(image.pixels + y * image.stride, back.pixels + y * back.stride, (size_t)image.width * 4) != 0)
            abort();
    return 0;
}
