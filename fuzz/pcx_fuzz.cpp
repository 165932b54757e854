// Decodes fuzzed bytes as a PCX file from memory; a decoded image is written
// back and read again, which must reproduce its size.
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
