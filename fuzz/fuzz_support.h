#pragma once
// Helpers shared by the fuzz targets: a private scratch folder, writing the
// input to a file in it, and PNG chunks with their checksums made good.
#include <ftw.h>
#include <sys/stat.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/folder.h"
#include "graphics/font.h"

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

// The input with the CRC of every whole PNG chunk after the signature made
// good, so mutated chunks reach the decoder instead of failing libpng's check.
// A chunk that runs past the end is left as it is.
inline std::vector<uint8_t> fuzz_png_with_good_crcs(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 8;
    while (at + 12 <= bytes.size())
    {
        const uint32_t length = (uint32_t)bytes[at] << 24 | (uint32_t)bytes[at + 1] << 16 |
                                (uint32_t)bytes[at + 2] << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12)
            break;
        const uLong crc = crc32(0, bytes.data() + at + 4, (uInt)length + 4);
        uint8_t* field = bytes.data() + at + 8 + length;
        field[0] = (uint8_t)(crc >> 24);
        field[1] = (uint8_t)(crc >> 16);
        field[2] = (uint8_t)(crc >> 8);
        field[3] = (uint8_t)crc;
        at += 12 + length;
    }
    return bytes;
}

// The font system started with DejaVu Sans (fonts-dejavu-core) as the one
// loaded face, its slot; the built-in table is switched off.
inline INT_S8 fuzz_sans_slot()
{
    static INT_S16 slot = -2;
    if (slot == -2)
    {
        fonts_builtin_off();
        font_system_start();
        FOLDER fonts;
        snprintf(fonts.path, sizeof fonts.path, "%s", "/usr/share/fonts/truetype/dejavu");
        slot = load_font_from_folder("DejaVuSans.ttf", nullptr, -1, &fonts);
        if (slot < 0)
            abort();
    }
    return (INT_S8)slot;
}
