// Multi-line edit box: a painted box lays its whole text out on every paint,
// as often as every frame while typing. Layout and paint of a 10,000-character
// text in a 400 x 300 box, against one text_width of the same text in the
// same run; the target is a quarter of a 60 Hz frame (4 ms).
#include <cstdio>
#include <random>
#include <string>

#include "bench_support.h"
#include "graphics/text.h"
#include "platform/linux/back_buffer.h"
#include "wm/redraw.h"
#include "wm/style_set.h"
#include "wm/text_edit_box.h"

int main()
{
    const double target = 4.0;
    std::mt19937 random(7);
    const char* words[] = {"the", "installer", "copies", "files", "into", "a", "folder", "and", "writes",
                           "shortcuts", "licence", "agreement", "of", "version", "release", "notes"};
    std::string text;
    while (text.size() < 10000)
    {
        text += words[random() % 16];
        text += random() % 40 == 0 ? "\n" : " ";
    }
    text.resize(10000);

    const INT_S16 slot = load_dejavu_face("DejaVuSansMono.ttf", "Mono");
    back_buffer.create(640, 480);
    drawing_target = &back_buffer;

    WM_STYLE_SET style;
    style.ssf = SSF_DRAW_BORDER | SSF_INDENT_BORDER;
    style.fg_colour = 0xFF000000;
    style.bg_colour = 0xFFFFFFFF;
    if (slot >= 0 && slot != 255)
    {
        style.font_id = (INT_U8)slot;
        style.font_x_sz = 8;
        style.font_y_sz = 14;
    }
    else
        std::printf("DejaVuSansMono.ttf did not load: the box measures one pixel per byte\n");
    WM_TEXT_EDIT_BOX* box =
        new WM_TEXT_EDIT_BOX(10, 10, 400, 300, text.c_str(), 20000, &style, 2, nullptr, nullptr, 0);
    box->set_focus();
    box->cursor = 5000;

    const int rounds = 200;
    // Warm the glyph cache so both sides measure steady-state work.
    box->paint();
    (void)text_width(&back_buffer, style.font_id, style.font_x_sz, style.font_y_sz, text.c_str(), 0xFFFFFFFF, 0);

    auto start = clock_type::now();
    for (int i = 0; i < rounds; i++)
        box->layout_lines();
    const double layout_ms = ms_since(start) / rounds;

    start = clock_type::now();
    for (int i = 0; i < rounds; i++)
        box->paint();
    const double paint_ms = ms_since(start) / rounds;

    volatile INT_S32 sink = 0;
    start = clock_type::now();
    for (int i = 0; i < rounds; i++)
        sink = sink + text_width(&back_buffer, style.font_id, style.font_x_sz, style.font_y_sz, text.c_str(),
                                 0xFFFFFFFF, 0);
    const double width_ms = ms_since(start) / rounds;

    // Outside input: a loaded file of colour codes that take no room makes
    // one line that never reaches the width.
    std::string codes;
    while (codes.size() < 10000)
        codes += "\x02\x02word ";
    codes.resize(10000);
    WM_TEXT_EDIT_BOX* coded =
        new WM_TEXT_EDIT_BOX(10, 10, 400, 300, codes.c_str(), 20000, &style, 2, nullptr, nullptr, 0);
    start = clock_type::now();
    for (int i = 0; i < rounds; i++)
        coded->paint();
    const double coded_ms = ms_since(start) / rounds;
    delete coded;

    std::printf("text_edit_box: %zu characters, %d display lines in a 400 x 300 box\n", text.size(),
                (int)box->line_count());
    std::printf("  layout alone:              %8.3f ms\n", layout_ms);
    std::printf("  layout and paint:          %8.3f ms (target %.1f ms: %s)\n", paint_ms, target,
                paint_ms <= target ? "met" : "missed");
    std::printf("  one text_width, same text: %8.3f ms\n", width_ms);
    std::printf("  paint / text_width ratio:  %8.1f\n", width_ms > 0 ? paint_ms / width_ms : 0.0);
    std::printf("  layout and paint, a text full of colour codes: %8.3f ms\n", coded_ms);
    delete box;
    font_system_shutdown();
    return 0;
}
