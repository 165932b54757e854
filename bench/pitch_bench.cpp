// Football pitch: one whole paint of an 800 x 600 pitch with 22 markers (half
// of them at alpha 128) carrying numbers and facing lines, and the ball,
// against one plain copy of the pitch image in the same run; the target is a
// whole paint within 2 ms.
#include <cstdio>

#include "bench_support.h"
#include "platform/linux/back_buffer.h"
#include "wm/pitch.h"
#include "wm/redraw.h"

int main()
{
    const INT_S16 slot = load_dejavu_face("DejaVuSans.ttf", "Sans");
    back_buffer.create(800, 600);
    drawing_target = &back_buffer;

    PITCH_SETTINGS settings = pitch_default_settings();
    settings.flags = PITCH_FACING_LINES | PITCH_SIDE0_BOX | PITCH_SIDE1_BOX;
    settings.marker_size = 18;
    settings.ball_size = 10;
    if (slot >= 0)
    {
        settings.number_font = (INT_S8)slot;
        settings.number_width = 8;
        settings.number_height = 11;
    }
    WM_FOOTBALL_PITCH* pitch = new WM_FOOTBALL_PITCH();
    pitch->init(0, 0, 799, 599, &settings, 1, 11);
    for (INT_S32 side = 0; side < 2; side++)
        for (INT_S32 i = 0; i < 11; i++)
        {
            const INT_S32 px = side == 0 ? 80 + i * 40 : 1020 - i * 40;
            const INT_S32 py = 60 + (i * 53) % 580;
            pitch->set_player(side, i, px, py, i * 33, 0, 0);
            if (i % 2 == 1)
                pitch->set_player_alpha(side, i, 128);
        }
    // 22 markers, 11 of them translucent: one more side 1 marker goes translucent.
    pitch->set_player_alpha(1, 0, 128);
    pitch->set_ball(550, 350, 20, 0);

    const int rounds = 400;
    pitch->paint();   // warm-up
    auto start = clock_type::now();
    for (int i = 0; i < rounds; i++)
        pitch->paint();
    const double paint_ms = ms_since(start) / rounds;

    start = clock_type::now();
    for (int i = 0; i < rounds; i++)
        pitch->pitch_image.draw(0, 0, &back_buffer, 1);
    const double copy_ms = ms_since(start) / rounds;

    std::printf("pitch paint 800x600, 22 markers (11 at alpha 128), numbers %s, facing lines, ball: %.3f ms\n",
                slot >= 0 ? "in DejaVu Sans" : "(no font)", paint_ms);
    std::printf("plain copy of the pitch image: %.3f ms\n", copy_ms);
    std::printf("paint / copy: %.2f; target: paint within 2 ms (%s)\n", copy_ms > 0 ? paint_ms / copy_ms : 0.0,
                paint_ms <= 2.0 ? "met" : "missed");
    delete pitch;
    return 0;
}
