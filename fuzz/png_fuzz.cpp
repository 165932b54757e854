// Decodes fuzzed bytes as a PNG file through a data file, then writes the
// result back out when something was decoded.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "graphics/image.h"
#include "platform/linux/app_hooks.h"
#include "platform/linux/file_system.h"

namespace
{
const std::string& scratch()
{
    static std::string root;
    if (root.empty())
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/png-fuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (!mkdtemp(buffer.data()))
            abort();
        root = buffer.data();
    }
    return root;
}
} // namespace

void app_init(INT_S16, char**) {}
bool app_run() { return false; }
void app_exit() {}
void app_exit_hook_2() {}
void app_exit_hook_3() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = scratch() + "/input.png";
    FILE* stream = fopen(path.c_str(), "wb");
    if (!stream)
        abort();
    fwrite(data, 1, size, stream);
    fclose(stream);
    FOLDER folder;
    if (!folder_set_if_directory(&folder, scratch().c_str()))
        abort();
    IMAGE image;
    if (image.load_png(folder, "input.png") && image.pixels != nullptr && image.width * image.height <= 4096)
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
