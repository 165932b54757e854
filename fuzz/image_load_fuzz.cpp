// Loads fuzzed bytes as an image file the way skins, style sets and image sets
// do: load_image with the sizes they ask for (the result is scaled to them),
// or the image cache's lookup by path. Input: one byte picking the file's
// suffix and the path, one byte each for the requested width and height (an
// index into sizes skins give, up to 32767), one byte of scaling settings for
// a second scale, then the file. PNG chunks get good CRCs (see png_fuzz).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"
#include "graphics/image_file.h"
#include "platform/linux/file_system.h"
#include "fuzz_support.h"

namespace
{
const INT_S16 SIZES[16] = {-1, 0, 1, 2, 3, 7, 16, 33, 100, 255, 640, 1001, 4097, 32766, 32767, -2};
const char* const NAMES[8] = {"in.png", "in.jpg", "in.pcx", "in.raw", "in", "in.PNG", "in.bmp", "in.jpeg"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
    if (size < 4)
        return 0;
    const char* name = NAMES[data[0] & 7];
    const bool through_cache = data[0] & 8;
    const INT_S16 width = SIZES[data[1] & 15];
    const INT_S16 height = SIZES[data[2] & 15];
    const uint8_t settings = data[3];
    std::vector<uint8_t> file(data + 4, data + size);
    if (file.size() >= 8 && file[1] == 'P' && file[2] == 'N' && file[3] == 'G')
        file = fuzz_png_with_good_crcs(file.data(), file.size());

    const std::string& scratch = fuzz_scratch_folder("image-load-fuzz");
    if (!fuzz_write_file(scratch + "/" + name, file.data(), file.size()))
        abort();
    FOLDER folder;
    if (!folder_set_if_directory(&folder, scratch.c_str()))
        abort();

    if (through_cache)
    {
        IMAGE_CACHE* cache = global_image_cache();
        IMAGE* image = cache->get_image_from_path(folder, name, (INT_U16)width, (INT_U16)height,
                                                  (INT_U8)(settings & 7));
        if (image != nullptr)
        {
            if (image->width * image->height <= 65536)
                cache->get_scaled(&image, (INT_U16)(settings % 40 + 1), (INT_U16)(settings / 5 + 1), settings & 8);
            cache->release(cache->entry_of(image));
        }
        cache->purge();
        return 0;
    }

    IMAGE image;
    if (!load_image(&image, folder, name, width, height))
        return 0;
    if (image.pixels != nullptr && (image.width < 1 || image.height < 1 || image.stride < image.width))
        abort();
    // A second scale with the settings widgets use: kept aspect and maxima.
    image.keep_aspect = settings & 1;
    image.max_width = (INT_U16)((settings >> 1 & 3) * 50);
    image.max_height = (INT_U16)((settings >> 3 & 3) * 40);
    if ((INT_S32)image.width * image.height <= 1 << 20)
        image.scale((INT_U16)SIZES[settings >> 4], (INT_U16)SIZES[(settings + 5) & 15], settings & 32);
    return 0;
}
