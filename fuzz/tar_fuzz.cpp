// Extracts arbitrary bytes as a tar archive (gzip-compressed when they start
// with the gzip magic) into a private folder, which is emptied after each run.
#include "core/folder.h"
#include "core/seams.h"
#include "platform/linux/app_hooks.h"
#include "core/tar.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string work_folder;

int remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

void no_message_box(const char*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    marn_seams.message_box = no_message_box;
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/marn-tar-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
        abort();
    work_folder = pattern;
    atexit([] { nftw(work_folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string archive = work_folder + "/input.tar";
    std::string target = work_folder + "/out";
    FILE* file = fopen(archive.c_str(), "wb");
    if (file == nullptr)
        return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    mkdir(target.c_str(), 0700);

    FOLDER source;
    FOLDER output;
    snprintf(source.path, sizeof source.path, "%s", work_folder.c_str());
    snprintf(output.path, sizeof output.path, "%s", target.c_str());
    bool compressed = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
    tar_extract(source, "input.tar", &output, compressed, nullptr, 0, false);

    // Folders made without write permission must be emptied too.
    nftw(target.c_str(), [](const char* path, const struct stat*, int, struct FTW*) {
        chmod(path, 0700);
        return 0;
    }, 16, FTW_PHYS);
    nftw(target.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}

// The library's entry point is linked in through the fatal paths; a fuzz
// target has no application behind it.
void app_init(INT_S16, char**) {}
bool app_run() { return false; }
void app_exit() {}
void app_exit_hook_2() {}
void app_exit_hook_3() {}
