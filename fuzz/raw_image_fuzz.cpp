// Decodes fuzzed bytes as a raw image record; a decoded image is written
// back and read again, which must reproduce it exactly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/data_device.h"
#include "graphics/image.h"
#include "platform/linux/app_hooks.h"

namespace
{
class MEMORY_DEVICE : public DATA_DEVICE
{
public:
    INT_U32 tell() override { return position; }
    void seek(INT_U32 to, bool from_end) override { position = from_end ? (INT_U32)bytes.size() + to : to; }
    INT_S32 read(void* buffer, INT_S32 count) override
    {
        if (count < 1 || position >= bytes.size())
            return 0;
        size_t n = bytes.size() - position;
        if (n > (size_t)count)
            n = (size_t)count;
        memcpy(buffer, bytes.data() + position, n);
        position += (INT_U32)n;
        return (INT_S32)n;
    }
    INT_S32 write(const void* buffer, INT_S32 count) override
    {
        if (count < 1)
            return 0;
        if (bytes.size() < position + (size_t)count)
            bytes.resize(position + (size_t)count);
        memcpy(bytes.data() + position, buffer, (size_t)count);
        position += (INT_U32)count;
        return count;
    }
    std::vector<INT_U8> bytes;
    INT_U32 position = 0;
};
} // namespace

void app_init(INT_S16, char**) {}
bool app_run() { return false; }
void app_exit() {}
void app_exit_hook_2() {}
void app_exit_hook_3() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte is the device's byte-swap flag.
    MEMORY_DEVICE device;
    device.swap = data[0] & 1;
    device.bytes.assign(data + 1, data + size);
    IMAGE image;
    if (!image.get_from_data_device(&device) || image.pixels == nullptr || image.width * image.height > 65536)
        return 0;
    MEMORY_DEVICE out;
    out.swap = device.swap;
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
