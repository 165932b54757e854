// The per-frame drawing hot paths against pixman on the same sizes in the same
// run: an alpha blit of a 512x512 image onto the back buffer, a solid fill and
// a darkening of an 800x600 area. Prints milliseconds per call and the ratio
// (ours / pixman; below 1 is faster).
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "graphics/image.h"
#include "platform/linux/back_buffer.h"

namespace
{

void report(const char* what, double ours, double theirs)
{
    std::printf("%-46s marn %8.3f ms   pixman %8.3f ms   ratio %5.2f\n", what, ours, theirs, ours / theirs);
}

// A sprite-like source: opaque middle, a soft edge of partial alphas and
// transparent corners, so every case of the blend rule occurs.
void fill_sprite(IMAGE& sprite)
{
    const int size = sprite.width;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
        {
            const int dx = x - size / 2, dy = y - size / 2;
            const int d = dx * dx + dy * dy;
            const int inner = (size / 2 - 40) * (size / 2 - 40), outer = (size / 2) * (size / 2);
            const INT_U8 alpha = d <= inner ? 255 : (d >= outer ? 0 : (INT_U8)(255 * (outer - d) / (outer - inner)));
            sprite.pixels[y * sprite.stride + x] = make_colour(alpha, (INT_U8)x, (INT_U8)y, (INT_U8)(x ^ y));
        }
}

// The same pixels, premultiplied, as pixman wants them.
std::vector<INT_U32> premultiplied(const IMAGE& image)
{
    std::vector<INT_U32> out((size_t)image.stride * image.height);
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
        {
            const ARGB_COLOUR p = image.pixels[y * image.stride + x];
            const INT_U32 a = colour_alpha(p);
            out[(size_t)y * image.stride + x] =
                make_colour((INT_U8)a, (INT_U8)(colour_red(p) * a / 255), (INT_U8)(colour_green(p) * a / 255),
                            (INT_U8)(colour_blue(p) * a / 255));
        }
    return out;
}

} // namespace

int main()
{
    const int width = 800, height = 600, sprite_size = 512;
    IMAGE* back = get_back_buffer(0);
    back->create(width, height);
    const ARGB_COLOUR background = 0xFF405060;
    back->clear(&background, 1);

    IMAGE sprite;
    sprite.create(sprite_size, sprite_size);
    fill_sprite(sprite);

    std::vector<INT_U32> pixman_back((size_t)back->stride * height, background);
    std::vector<INT_U32> pixman_sprite = premultiplied(sprite);
    pixman_image_t* destination = pixman_image_create_bits(PIXMAN_a8b8g8r8, width, height, pixman_back.data(),
                                                           back->stride * 4);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8b8g8r8, sprite_size, sprite_size,
                                                      pixman_sprite.data(), sprite.stride * 4);
    const pixman_color_t opaque = {0x2000, 0x4000, 0x6000, 0xFFFF};
    const pixman_color_t half_black = {0, 0, 0, 0x8000};
    const pixman_color_t half_white = {0x8000, 0x8000, 0x8000, 0x8000};
    pixman_image_t* solid = pixman_image_create_solid_fill(&opaque);
    pixman_image_t* darkening = pixman_image_create_solid_fill(&half_black);
    pixman_image_t* translucent = pixman_image_create_solid_fill(&half_white);

    const int rounds = 7, repeats = 50;
    std::printf("drawing, %dx%d back buffer\n", width, height);

    double ours = best_ms(rounds, repeats, [&] { sprite.draw(144, 44, nullptr, 0); });
    double theirs = best_ms(rounds, repeats, [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, destination, 0, 0, 0, 0, 144, 44, sprite_size,
                                 sprite_size);
    });
    report("alpha blit 512x512 (blend rule / OVER)", ours, theirs);

    const ARGB_COLOUR fill_colour = 0xFF604020;
    ours = best_ms(rounds, repeats, [&] { back->fill_rect(0, 0, width - 1, height - 1, &fill_colour, 0); });
    theirs = best_ms(rounds, repeats, [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, solid, nullptr, destination, 0, 0, 0, 0, 0, 0, width, height);
    });
    report("solid fill 800x600 (copy / SRC)", ours, theirs);

    const ARGB_COLOUR blend_colour = 0x80FFFFFF;
    ours = best_ms(rounds, repeats, [&] { back->fill_rect(0, 0, width - 1, height - 1, &blend_colour, 1); });
    theirs = best_ms(rounds, repeats, [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, translucent, nullptr, destination, 0, 0, 0, 0, 0, 0, width, height);
    });
    report("half-alpha fill 800x600 (blend rule / OVER)", ours, theirs);

    // Darkening costs the same whatever the pixels hold, so repeating it on an
    // already darkened buffer measures the same work.
    ours = best_ms(rounds, repeats, [&] { back->scale_brightness(0, 0, width - 1, height - 1, 50); });
    theirs = best_ms(rounds, repeats, [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, darkening, nullptr, destination, 0, 0, 0, 0, 0, 0, width, height);
    });
    report("darkening 800x600 by 50% (scale / OVER black)", ours, theirs);

    pixman_image_unref(translucent);
    pixman_image_unref(darkening);
    pixman_image_unref(solid);
    pixman_image_unref(source);
    pixman_image_unref(destination);
    back->create(0, 0);
    return 0;
}
