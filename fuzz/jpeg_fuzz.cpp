// Decodes fuzzed bytes as a JPEG, from memory or through the data-file source
// manager that the image cache and skins use (IMAGE::load_jpeg). The first byte
// picks the path (bit 1) and the target size (bit 0): the file's own, or a
// small width and height taken from the next two bytes, which exercises the
// fitting of rows and columns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/data_file.h"
#include "core/folder.h"
#include "graphics/image.h"
#include "platform/linux/file_system.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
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
    if (data[0] & 2)
    {
        const std::string& scratch = fuzz_scratch_folder("jpeg-fuzz");
        if (!fuzz_write_file(scratch + "/input.jpg", data + 3, size - 3))
            abort();
        FOLDER folder;
        if (!folder_set_if_directory(&folder, scratch.c_str()))
            abort();
        image.load_jpeg(folder, "input.jpg", width, height);
    }
    else
        image.load_jpeg_memory(data + 3, (INT_S32)(size - 3), width, height);
    return 0;
}
