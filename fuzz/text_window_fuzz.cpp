// Fuzzed bytes as the text of a text window (the licence, readme and notes
// pages show packaged documents this way): added as one text or read as a
// file, wrapped with a real face into a window of varied size and capacity,
// painted into a headless back buffer, resized, selected and copied. Input:
// one byte of settings, one of width, one of height, then the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/data_file.h"
#include "core/folder.h"
#include "graphics/font.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/file_system.h"
#include "wm/redraw.h"
#include "wm/style_set.h"
#include "wm/text_window.h"
#include "fuzz_support.h"

namespace
{

const INT_S16 CAPACITIES[8] = {1, 2, 3, 10, 64, 500, 2000, 0};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
    if (size < 3)
        return 0;
    const INT_S8 font = fuzz_sans_slot();
    back_buffer.locked = 0;
    back_buffer.create(320, 240);
    drawing_target = &back_buffer;

    const uint8_t settings = data[0];
    const INT_S16 width = (INT_S16)(data[1] % 300 + 1);
    const INT_S16 height = (INT_S16)(data[2] % 220 + 1);
    WM_STYLE_SET style;
    style.font_id = (INT_U8)font;
    style.font_x_sz = (INT_U16)(settings & 8 ? 9 : 14);
    style.font_y_sz = (INT_U16)(settings & 8 ? 9 : 14);
    WM_STYLE_SET bar_style;
    WM_TEXT_WIN* window = new WM_TEXT_WIN(4, 4, (INT_S16)(4 + width - 1), (INT_S16)(4 + height - 1), &style,
                                          &bar_style, CAPACITIES[settings & 7], settings & 16, nullptr, nullptr, 0);
    window->keep_top = settings & 32 ? 1 : 0;
    const ARGB_COLOUR ink = 0xFF0000FF;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    if (settings & 64)
    {
        const std::string& scratch = fuzz_scratch_folder("text-window-fuzz");
        if (!fuzz_write_file(scratch + "/document.txt", data + 3, size - 3))
            abort();
        FOLDER folder;
        if (!folder_set_if_directory(&folder, scratch.c_str()))
            abort();
        window->load_file(&folder, "document.txt", &ink);
    }
    else
        window->add_text(text.c_str(), settings & 128 ? "link" : nullptr, &ink, 1, 1);
    window->paint();
    (void)window->column_at(0, (INT_S16)(width / 2));
    (void)window->column_at(1, 2);
    window->set_size((INT_S16)(height + 7), (INT_S16)(width / 2 + 1), true);
    window->paint();
    char copied[256];
    window->copy_selection(copied, sizeof copied);
    window->add_text("a last line\nand one more", nullptr, &ink, 1, 1);
    window->rewrap();
    window->paint();
    delete window;
    return 0;
}
