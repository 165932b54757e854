// Presentation cost: the conversion of a whole back buffer into presentation
// pixels against a plain memcpy of the same bytes in the same run, and a whole
// present (conversion, send, round trip) to a private Xvfb through shared
// memory (XShmPutImage) and through XPutImage side by side.
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_support.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/window.h"

namespace {

volatile INT_U32 sink;

void bench_conversion(int width, int height)
{
    const int stride = (width + 1) & ~1;
    std::vector<ARGB_COLOUR> source(static_cast<size_t>(stride) * height);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<ARGB_COLOUR>(i * 2654435761u);
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    std::vector<INT_U8> copy(bytes), out32(bytes), out16(bytes / 2);

    PIXEL_FORMAT rgb888 = {}, rgb565 = {};
    pixel_format_from_masks(32, 0xFF0000, 0xFF00, 0xFF, &rgb888);
    pixel_format_from_masks(16, 0xF800, 0x07E0, 0x001F, &rgb565);

    const int repeats = width * height > 1000000 ? 20 : 60;
    double copy_ms = best_ms(5, repeats, [&] {
        memcpy(copy.data(), source.data(), bytes);
        sink = copy[bytes / 3];
    });
    double ms32 = best_ms(5, repeats, [&] {
        convert_back_buffer(source.data(), stride, out32.data(), width * 4, width, height, &rgb888);
        sink = out32[bytes / 3];
    });
    double ms16 = best_ms(5, repeats, [&] {
        convert_back_buffer(source.data(), stride, out16.data(), width * 2, width, height, &rgb565);
        sink = out16[bytes / 5];
    });
    printf("%4dx%-4d memcpy %7.3f ms | 32-bit %7.3f ms (%.2fx memcpy) | 16-bit %7.3f ms (%.2fx memcpy)\n", width,
           height, copy_ms, ms32, ms32 / copy_ms, ms16, ms16 / copy_ms);
}

// One path's whole present in ms; negative when the window or the path is
// not to be had.
double present_ms(int width, int height, bool shared_memory)
{
    allow_shared_memory_presentation(shared_memory);
    WINDOW_REQUEST request = {"present_bench", static_cast<INT_U16>(width), static_cast<INT_U16>(height), 0,
                              0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 1, 0, 0};
    // Reopening the open window makes its presentation image anew.
    const bool opened = open_window(&request, 0) && back_buffer.width == width && back_buffer.height == height;
    allow_shared_memory_presentation(true);
    if (!opened || presents_through_shared_memory() != shared_memory)
        return -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            back_buffer.pixels[y * back_buffer.stride + x] = static_cast<ARGB_COLOUR>(x * 7 + y * 13) | 0xFF000000;
    return best_ms(5, 20, [&] {
        back_buffer.mark_dirty(0, 0, 0, 0);
        swap_screens(0);
        XSync(x_display, False);
    });
}

void print_ms(const char* path, double ms)
{
    if (ms < 0)
        printf(" | %s    n/a   ", path);
    else
        printf(" | %s %7.3f ms", path, ms);
}

void bench_present(int width, int height)
{
    const double shared_ms = present_ms(width, height, true);
    const double plain_ms = present_ms(width, height, false);
    printf("%4dx%-4d whole present to Xvfb (convert + send + round trip)", width, height);
    print_ms("XShmPutImage", shared_ms);
    print_ms("XPutImage", plain_ms);
    if (shared_ms > 0 && plain_ms > 0)
        printf(" | %.1fx faster", plain_ms / shared_ms);
    printf(" (%d bits per pixel)\n", pixel_format.bits_per_pixel);
}

} // namespace

int main()
{
    bench_conversion(800, 600);
    bench_conversion(1920, 1080);
    // Large enough for 1920x1080 windows.
    pid_t server = start_xvfb_display("2000x1200x24");
    if (server == 0 && getenv("DISPLAY") == nullptr) {
        printf("present: no Xvfb and no DISPLAY\n");
        return 0;
    }
    bench_present(800, 600);
    bench_present(1920, 1080);
    close_display_connection();
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return 0;
}
