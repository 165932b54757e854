// Fuzzed bytes as the pieces of an image set (a widget's skin): up to twelve
// image files named after one base name, loaded through a private image cache
// and drawn as nine-slice, three-piece or single frames of varied sizes, with
// overlays, alpha cutting and the colour transforms. Input: four bytes (load
// flags, frame width, frame height, drawing settings), then pieces, each a byte
// naming the piece, a byte for its suffix, a 16-bit little-endian length and
// the file. PNG pieces get good CRCs (see png_fuzz).
#include <sys/stat.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"
#include "graphics/image_set.h"
#include "platform/linux/file_system.h"
#include "fuzz_support.h"

namespace
{
const char* const PIECES[] = {"_mid_left",   "_left",      "_mid_mid",     "_mid",         "",
                              "_mid_right",  "_right",     "_top_mid",     "_top",         "_bottom_mid",
                              "_bottom",     "_top_left",  "_top_right",   "_bottom_left", "_bottom_right",
                              "_colay",      "_solay",     "_tolay"};
const int PIECE_COUNT = sizeof PIECES / sizeof PIECES[0];
const char* const SUFFIXES[] = {".png", ".raw", ".pcx", ".jpg"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
    if (size < 4)
        return 0;
    const std::string& scratch = fuzz_scratch_folder("image-set-fuzz");
    fuzz_remove_tree(scratch + "/set");
    if (mkdir((scratch + "/set").c_str(), 0700) != 0)
        abort();
    const uint8_t flags = data[0];
    const INT_S16 width = (INT_S16)(data[1] * 3 % 400 - 20);
    const INT_S16 height = (INT_S16)(data[2] * 3 % 300 - 20);
    const uint8_t settings = data[3];
    for (size_t at = 4; at + 4 <= size;)
    {
        const size_t length = data[at + 2] | (size_t)data[at + 3] << 8;
        const size_t take = length < size - at - 4 ? length : size - at - 4;
        const std::string name = std::string("set/frame") + PIECES[data[at] % PIECE_COUNT] + SUFFIXES[data[at + 1] & 3];
        std::vector<uint8_t> file(data + at + 4, data + at + 4 + take);
        if ((data[at + 1] & 3) == 0)
            file = fuzz_png_with_good_crcs(file.data(), file.size());
        if (!fuzz_write_file(scratch + "/" + name, file.data(), file.size()))
            abort();
        at += 4 + take;
    }
    FOLDER folder;
    if (!folder_set_if_directory(&folder, (scratch + "/set").c_str()))
        abort();

    IMAGE_CACHE cache;
    IMAGE_SET set(&cache);
    set.load_from_path(folder, "frame", (INT_U8)(flags & 5));
    set.overlay_x = (INT_S16)((flags >> 4) - 8);
    set.overlay_y = (INT_S16)((flags >> 3 & 7) - 4);
    IMAGE target;
    target.create(320, 240);
    const INT_U8 stretch = settings & 3;
    set.draw(5, 7, (INT_S16)(5 + width), (INT_S16)(7 + height), stretch, &target, settings >> 2 & 3, settings & 16);
    set.draw(-10, -10, (INT_S16)(width / 2), (INT_S16)(height * 2), stretch, &target, 1, 0);
    set.draw_into(0, 0, (INT_S16)(width - 1), (INT_S16)(height - 1), stretch, &target);
    (void)set.is_opaque_at((INT_S16)(width / 2), 0, width, height);
    (void)set.is_opaque_at(-1, (INT_S16)(height - 1), width, height);
    if (settings & 32)
    {
        const ARGB_COLOUR a = make_colour(255, 200, 10, 10), b = make_colour(128, 10, 200, 10);
        set.recolour(&a);
        set.colourise(&a, &b, &a);
        set.replace_colour(&a, &b);
        set.to_greyscale();
        set.draw(0, 0, width, height, stretch, &target, 0, 0);
    }
    IMAGE_SET copy(&cache);
    copy.copy(&set);
    copy.draw(3, 3, (INT_S16)(3 + height), (INT_S16)(3 + width), stretch, &target, 2, 1);
    copy.clear();
    set.clear();
    cache.purge();
    return 0;
}
