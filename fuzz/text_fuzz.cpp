// Feeds fuzzed texts (inline codes, wide-character runs, line feeds) through
// measuring, every drawing style and the box layout on a small image. Input:
// one byte of flags, one of box width, one of position, then the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/folder.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 4096)
        return 0;
    const INT_S8 font = fuzz_sans_slot();
    const INT_U16 flags = data[0];
    const int box_width = data[1];
    const int position = (int)data[2] - 64;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    IMAGE img;
    img.create(48, 40);
    const ARGB_COLOUR white = make_colour(255, 255, 255, 255), grey = make_colour(128, 90, 90, 90);
    const INT_S32 width = text_width(nullptr, (INT_U8)font, 11, 11, text.c_str(), 0xFFFFFFFF, 0);
    const INT_S32 part = text_width(nullptr, (INT_U8)font, 11, 11, text.c_str(), 3, 1);
    if (width < 0 || part < 0)
        abort();
    draw_text(&img, (INT_S16)position, (INT_S16)(position / 2), &white, &grey, &grey, font, 11, 11, text.c_str(),
              flags, -1, 0);
    draw_text_in_box(&img, (INT_S16)position, 2, (INT_S16)(position + box_width), 37, &white, &grey, &grey, font,
                     9, 9, text.c_str(), flags);
    TEXT_LINE lines[TEXT_BOX_MAX_LINES];
    const INT_S32 n = layout_text_in_box((INT_S16)box_width, 40, font, 9, 9, text.c_str(), lines);
    for (INT_S32 k = 0; k < n; k++)
        if (lines[k].start > text.size())
            abort();
    return 0;
}
