// Fuzzed bytes as a font file an installation package carries: the
// installer's check (font_file_renders) decides, as it does before the first
// page; a font it accepts is loaded into its built-in slot and text is measured
// and drawn with it at varied sizes, which must never end the program (the
// text functions' FreeType failures are fatal). Input: two bytes of character
// sizes, then the font file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/data_file.h"
#include "core/folder.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/text.h"
#include "platform/linux/file_system.h"
#include "fuzz_support.h"
#include "package_fonts.h"

namespace
{
const INT_S8 SLOT = 10;

// Every 8-bit code after the first byte, and a wide character run.
std::string all_codes()
{
    std::string text;
    for (int code = 1; code < 256; ++code)
        text += static_cast<char>(code);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fonts_builtin_off();
    font_system_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
    if (size < 2)
        return 0;
    const std::string& scratch = fuzz_scratch_folder("package-font-fuzz");
    const char* name = builtin_font_file_name(SLOT);
    if (!fuzz_write_file(scratch + "/" + name, data + 2, size - 2))
        abort();
    FOLDER folder;
    if (!folder_set_if_directory(&folder, scratch.c_str()))
        abort();
    if (!font_file_renders(folder, name))
        return 0;
    if (load_font_from_folder(name, builtin_font_display_name(SLOT), SLOT, &folder) != SLOT)
        abort();

    static const std::string text = all_codes();
    IMAGE image;
    image.create(64, 48);
    const ARGB_COLOUR white = make_colour(255, 255, 255, 255), grey = make_colour(128, 90, 90, 90);
    const INT_U16 sizes[][2] = {{(INT_U16)(data[0] % 96 + 2), (INT_U16)(data[1] % 96 + 2)},
                                {22, 22},
                                {(INT_U16)(data[1] % 7 + 2), (INT_U16)(data[0] % 200 + 2)}};
    for (const auto& s : sizes)
    {
        if (text_width(nullptr, (INT_U8)SLOT, s[0], s[1], text.c_str(), 0xFFFFFFFF, 0) < 0)
            abort();
        draw_text(&image, 1, 1, &white, &grey, &grey, SLOT, (INT_S16)s[0], (INT_S16)s[1], text.c_str(), 0, -1, 0);
        draw_text_in_box(&image, 0, 0, 63, 47, &white, &grey, &grey, SLOT, (INT_S16)s[0], (INT_S16)s[1],
                         "Box \x01" "263A,00E9\x01 text\nsecond line", 0);
    }
    unload_font(SLOT);
    return 0;
}
