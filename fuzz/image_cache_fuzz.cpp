// Reads fuzzed bytes as an image cache record. Whatever was read is written
// back and read again, which must give the same entries; lookups, scaled
// variants and private copies then run on the entries that came from the data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/support/memory_device.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"

namespace
{
IMAGE_CACHE_ENTRY* entry_at(const IMAGE_CACHE& cache, LLIST_NODE* node)
{
    (void)cache;
    return static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node));
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte is the device's byte-swap flag.
    MEMORY_DEVICE device({data + 1, data + size}, data[0] & 1);
    IMAGE_CACHE cache;
    cache.get_from_data_device(&device);
    // Large images make the round trip slow without finding more.
    for (LLIST_NODE* node = cache.entries.head; node != nullptr; node = node->next)
        if ((INT_S32)entry_at(cache, node)->image.width * entry_at(cache, node)->image.height > 65536)
            return 0;

    MEMORY_DEVICE out({}, device.swap);
    if (!cache.put_to_data_device(&out))
        abort();
    out.seek(0, false);
    IMAGE_CACHE back;
    if (!back.get_from_data_device(&out) || back.entries.count != cache.entries.count)
        abort();
    for (LLIST_NODE *a = cache.entries.head, *b = back.entries.head; a != nullptr; a = a->next, b = b->next)
    {
        const IMAGE_CACHE_ENTRY* x = entry_at(cache, a);
        const IMAGE_CACHE_ENTRY* y = entry_at(back, b);
        if (strcmp(x->folder_text, y->folder_text) != 0 || x->requested_width != y->requested_width ||
            x->loaded_height != y->loaded_height || x->image.width != y->image.width ||
            x->image.height != y->image.height)
            abort();
    }

    // Work on what was read without touching any file.
    if (cache.entries.head != nullptr)
    {
        IMAGE_CACHE_ENTRY* first = entry_at(cache, cache.entries.head);
        IMAGE* image = cache.get_image(first->folder_text, first->name, 0xFFFF, 0xFFFF, IMAGE_CACHE_FIND_ONLY);
        if (image != nullptr)
        {
            cache.get_scaled(&image, 3, 2, 0);
            cache.to_greyscale(&image);
            cache.release(cache.entry_of(image));
        }
        cache.purge();
    }
    return 0;
}
