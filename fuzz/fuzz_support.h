#pragma once
// Helpers shared by the fuzz targets: a private scratch folder and writing the
// input to a file in it.
#include <ftw.h>
#include <sys/stat.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Removes a tree with everything in it, links removed and never followed.
// Folders made without write or read permission are opened up first; only
// folders are changed, so a link in the tree never passes a change outside it.
inline void fuzz_remove_tree(const std::string& path)
{
    static bool closed_folder_seen;
    for (int pass = 0; pass < 64; pass++)
    {
        closed_folder_seen = false;
        nftw(path.c_str(), [](const char* entry, const struct stat*, int type, struct FTW*) {
            if (type == FTW_DNR)
                closed_folder_seen = true;
            if (type == FTW_D || type == FTW_DNR)
                chmod(entry, 0700);
            return 0;
        }, 16, FTW_PHYS);
        if (!closed_folder_seen)
            break;
    }
    nftw(path.c_str(), [](const char* entry, const struct stat*, int, struct FTW*) {
        remove(entry);
        return 0;
    }, 16, FTW_DEPTH | FTW_PHYS);
}

// A private folder below $TMPDIR (or /tmp) named after `label`, made on first
// use and removed when the program ends.
inline const std::string& fuzz_scratch_folder(const char* label)
{
    static std::string root;
    if (root.empty())
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + label + "-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            abort();
        root = pattern;
        atexit([] { fuzz_remove_tree(root); });
    }
    return root;
}

// Writes the bytes to a file, replacing it; false when that fails.
inline bool fuzz_write_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = size == 0 || fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && written;
}
