// Feeds arbitrary bytes to the string's stored-form reader and to its
// unescaping and decoding, and checks the escaping round trips.
#include "core/marn_string.h"
#include "platform/linux/app_hooks.h"

#include <cstdlib>
#include <cstring>
#include <string>

// The library links against the application hooks; this program has none.
void app_init(INT_S16, char**) {}
bool app_run() { return false; }
void app_exit() {}
void app_exit_hook_2() {}
void app_exit_hook_3() {}

namespace
{
class BYTES_DEVICE : public DATA_DEVICE
{
public:
    BYTES_DEVICE(const INT_U8* data, size_t size) : bytes(data), length(size) {}
    INT_U32 tell() override { return (INT_U32)position; }
    void seek(INT_U32 to, bool from_end) override { position = from_end ? length + to : to; }
    INT_S32 read(void* buffer, INT_S32 count) override
    {
        if (count <= 0 || position >= length)
            return 0;
        size_t n = length - position < (size_t)count ? length - position : (size_t)count;
        memcpy(buffer, bytes + position, n);
        position += n;
        return (INT_S32)n;
    }
    INT_S32 write(const void*, INT_S32) override { return 0; }

private:
    const INT_U8* bytes;
    size_t length;
    size_t position = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const INT_U8* data, size_t size)
{
    BYTES_DEVICE device(data, size);
    MARN_STRING stored;
    if (stored.get_from_data_device(&device) && stored.text && strlen(stored.text) > (size_t)stored.capacity)
        abort();

    std::string text((const char*)data, size);
    text = text.c_str(); // up to the first zero byte

    MARN_STRING xml(text.c_str());
    xml.xml_escape(size % 2 == 0).xml_unescape();
    if (text != (xml.text ? xml.text : ""))
        abort();

    MARN_STRING url(text.c_str());
    url.url_escape(size % 3 == 0).url_unescape();
    if (text != (url.text ? url.text : ""))
        abort();

    MARN_STRING raw(text.c_str());
    raw.xml_unescape();
    raw.set(text.c_str());
    raw.url_unescape();

    MARN_STRING encoded(text.c_str());
    INT_U8 out[64];
    encoded.decode_base64(out, (INT_S32)(size % sizeof out));
    encoded.decode_scrambled();
    return 0;
}
