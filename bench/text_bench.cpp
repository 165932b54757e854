// Figures for text drawing: a 60-character line drawn from cached glyphs, the
// same line alternating between two sizes of one face (every glyph rendered
// again on each draw), a line of wide characters through the wide cache, and
// the one-time fitting of the face into a cell of a size not met before, and
// the first fitting after the face is loaded.
#include "bench_support.h"
#include "core/folder.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/text.h"
#include "platform/linux/app_hooks.h"

#include <chrono>
#include <cstdio>
#include <string>

// The library links against the application hooks; this program has none.
void app_init(INT_S16, char**) {}
bool app_run() { return false; }
void app_exit() {}
void app_exit_hook_2() {}
void app_exit_hook_3() {}

namespace
{
template <class WORK>
double seconds(WORK work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main()
{
    const INT_S16 slot = load_dejavu_face("DejaVuSans.ttf", nullptr);
    if (slot < 0) {
        fprintf(stderr, "DejaVuSans.ttf not found (fonts-dejavu-core)\n");
        return 1;
    }
    const INT_S8 font = (INT_S8)slot;

    const char* line = "The quick brown fox jumps over the lazy dog; 0123456789 ABCD";   // 60 characters
    std::string wide = "\x01";
    for (int i = 0; i < 60; i++) {
        char group[8];
        snprintf(group, sizeof group, ",%04X", 0x0410 + i % 32);
        wide += group;
    }
    wide += "\x01";

    IMAGE img;
    img.create(800, 48);
    const ARGB_COLOUR white = make_colour(255, 255, 255, 255), none = COLOUR_INVISIBLE;
    auto draw = [&](const char* s, INT_U16 size) {
        draw_text(&img, 0, 4, &white, &none, &none, font, size, size, s, 0, -1, 0);
    };

    const int cached_draws = 10000;
    draw(line, 17);
    const INT_U32 renders_before = glyph_render_count();
    const double cached = seconds([&] {
        for (int i = 0; i < cached_draws; i++)
            draw(line, 17);
    });
    const INT_U32 cached_renders = glyph_render_count() - renders_before;

    const int alternating_draws = 1000;
    const double alternating = seconds([&] {
        for (int i = 0; i < alternating_draws; i++)
            draw(line, (INT_U16)(i % 2 == 0 ? 17 : 18));
    });

    draw(wide.c_str(), 17);
    const INT_U32 wide_before = glyph_render_count();
    const double wide_time = seconds([&] {
        for (int i = 0; i < cached_draws; i++)
            draw(wide.c_str(), 17);
    });
    const INT_U32 wide_renders = glyph_render_count() - wide_before;

    // Each size is fitted once, when text of that size is first measured.
    const int fitted_sizes = 24;
    const double fitting = seconds([&] {
        for (int i = 0; i < fitted_sizes; i++)
            text_width(nullptr, (INT_U8)font, (INT_U16)(40 + i), (INT_U16)(40 + i), "A", 0xFFFFFFFF, 0);
    });
    // The first size of a face also reads its letters' outlines once.
    const int first_fits = 10;
    double first_fitting = 0;
    FOLDER faces;
    snprintf(faces.path, sizeof faces.path, "%s", "/usr/share/fonts/truetype/dejavu");
    for (int i = 0; i < first_fits; i++) {
        unload_font(font);
        if (load_font_from_folder("DejaVuSans.ttf", nullptr, font, &faces) != font)
            return 1;
        first_fitting += seconds([&] { text_width(nullptr, (INT_U8)font, 17, 17, "A", 0xFFFFFFFF, 0); });
    }
    FONT_CELL cell;
    font_cell(font, 17, 17, &cell);

    printf("text_bench: 60-character line, DejaVu Sans in 17-row cells (%d px to the em)\n", cell.pixel_height);
    printf("  cached glyphs:       %d draws in %.3f s = %.0f characters/s (%u glyph renders)\n", cached_draws, cached,
           60.0 * cached_draws / cached, cached_renders);
    printf("  alternating 17/18 rows: %d draws in %.3f s = %.0f characters/s (every glyph rendered each draw)\n",
           alternating_draws, alternating, 60.0 * alternating_draws / alternating);
    printf("  wide characters:     %d draws in %.3f s = %.0f characters/s (%u glyph renders)\n", cached_draws,
           wide_time, 60.0 * cached_draws / wide_time, wide_renders);
    printf("  fitting a new size:  %d sizes in %.3f s = %.2f ms each (then cached)\n", fitted_sizes, fitting,
           1000.0 * fitting / fitted_sizes);
    printf("  a face's first size: %d loads in %.3f s = %.2f ms each (its letters read, then kept)\n", first_fits,
           first_fitting, 1000.0 * first_fitting / first_fits);
    font_system_shutdown();
    return 0;
}
