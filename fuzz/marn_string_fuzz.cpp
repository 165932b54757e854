// Feeds arbitrary bytes to the string's stored-form reader and to its
// unescaping and decoding, and checks the escaping round trips.
#include "../tests/support/memory_device.h"
#include "core/marn_string.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const INT_U8* data, size_t size)
{
    // A read-only device, so the reader can never write to the input.
    MEMORY_DEVICE device({data, data + size});
    device.writable = false;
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
