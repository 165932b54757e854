// Extracts arbitrary bytes as a tar archive (gzip-compressed when they start
// with the gzip magic) into a private folder, which is emptied after each run.
#include "core/data_file.h"
#include "core/folder.h"
#include "core/seams.h"
#include "core/tar.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

std::string work_folder;

void no_message_box(const char*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    marn_seams.message_box = no_message_box;
    work_folder = fuzz_scratch_folder("marn-tar-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
    std::string archive = work_folder + "/input.tar";
    std::string target = work_folder + "/out";
    if (!fuzz_write_file(archive, data, size))
        return 0;
    mkdir(target.c_str(), 0700);

    FOLDER source;
    FOLDER output;
    snprintf(source.path, sizeof source.path, "%s", work_folder.c_str());
    snprintf(output.path, sizeof output.path, "%s", target.c_str());
    bool compressed = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
    tar_extract(source, "input.tar", &output, compressed, nullptr, 0, false);

    fuzz_remove_tree(target);
    return 0;
}
