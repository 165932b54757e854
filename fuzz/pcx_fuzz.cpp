// Decodes fuzzed bytes as a PCX file from memory; a decoded image is written
// back and read again, which must reproduce its size.
#include <cstdint>
#include <cstdlib>

#include "../tests/support/memory_device.h"
#include "graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MEMORY_DEVICE device;
    device.bytes.assign(data, data + size);
    IMAGE image;
    if (!image.load_pcx_data(&device) || image.pixels == nullptr || image.width * image.height > 65536)
        return 0;
    MEMORY_DEVICE out;
    image.save_pcx(&out);
    out.seek(0, false);
    IMAGE back;
    if (!back.load_pcx_data(&out) || back.width != image.width || back.height != image.height)
        abort();
    return 0;
}
