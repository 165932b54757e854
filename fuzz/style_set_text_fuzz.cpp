// Reads the fuzzed bytes as a ".ss" style set file in a scratch folder, with
// that folder given (so "$HERE" paths resolve against it). A set that reads
// whole is written to a second file and read back. Images are looked up in
// the (empty) cache only, so no image file is read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/data_file.h"
#include "core/config_file.h"
#include "fuzz_support.h"
#include "wm/style_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
    if (size > 65536)
        return 0;
    style_image_load_flags = 8;
    const std::string& scratch = fuzz_scratch_folder("style_set_text_fuzz");
    FOLDER folder;
    snprintf(folder.path, sizeof folder.path, "%s", scratch.c_str());
    if (!fuzz_write_file(scratch + "/in.ss", data, size))
        abort();

    WM_STYLE_SET set;
    CONFIG_FILE in("in.ss", 1);
    in.folder = folder;
    if (!set.read_text(&in, nullptr, nullptr, &folder))
        return 0;

    remove((scratch + "/out.ss").c_str());
    CONFIG_FILE out("out.ss", 1);
    out.folder = folder;
    // A name or file name may hold a character the file cannot keep in a
    // value: then the write stops, which is a result, not a fault.
    if (!set.write_text(&out, nullptr, nullptr, &folder))
        return 0;
    WM_STYLE_SET back;
    CONFIG_FILE again("out.ss", 1);
    again.folder = folder;
    if (!back.read_text(&again, nullptr, nullptr, &folder))
        abort();
    // Bits without a key (ssf 23-31, ssef 28-31, from "drawing_flags") are not written.
    if (back.ssf != (set.ssf & 0x7FFFFF) || back.ssef != (set.ssef & 0xFFFFFFF) || back.sssf != set.sssf ||
        back.shading_type != set.shading_type || back.fg_colour != set.fg_colour ||
        back.grid_two_tone_value != set.grid_two_tone_value || back.font_id != set.font_id)
        abort();
    return 0;
}
