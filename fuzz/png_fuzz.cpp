// Decodes fuzzed bytes as a PNG file through a data file, then writes the
// result back out when something was decoded. The chunks' CRCs are made good
// first: libpng refuses a chunk whose checksum does not match, and almost every
// mutation breaks one, so without this the decoder behind it is hardly reached.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "graphics/image.h"
#include "platform/linux/file_system.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
    const std::string& scratch = fuzz_scratch_folder("png-fuzz");
    const std::vector<uint8_t> file = fuzz_png_with_good_crcs(data, size);
    if (!fuzz_write_file(scratch + "/input.png", file.data(), file.size()))
        abort();
    FOLDER folder;
    if (!folder_set_if_directory(&folder, scratch.c_str()))
        abort();
    IMAGE image;
    if (image.load_png(folder, "input.png") && image.pixels != nullptr && image.width * image.height <= 65536)
    {
        DATA_FILE* out = open_data_file(folder, "output.png", 1, 0, false);
        if (out)
        {
            image.save_png(out);
            close_data_file(&out);
        }
    }
    return 0;
}
