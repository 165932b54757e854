#pragma once
// Setting and reading the pixels of small test images, row by row.
#include <vector>

#include "graphics/image.h"

// The pixels in use, row by row; the padding past each row is left out.
inline std::vector<ARGB_COLOUR> pixels_of(const IMAGE& image)
{
    std::vector<ARGB_COLOUR> out;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            out.push_back(image.pixels[y * image.stride + x]);
    return out;
}

inline std::vector<ARGB_COLOUR> pixels_of(const IMAGE* image) { return pixels_of(*image); }

// Makes a w x h image holding `values` row by row.
inline void fill_pixels(IMAGE& image, int w, int h, const std::vector<ARGB_COLOUR>& values)
{
    image.create((INT_S16)w, (INT_S16)h);
    for (int i = 0; i < w * h; i++)
        image.pixels[(i / w) * image.stride + i % w] = values[(size_t)i];
}
