// Artwork drawn by code rather than shipped as data: a blue-to-amber gradient
// tile for the icon and a framed gradient banner for each splash.
#include "artwork.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int ICON_SIZE = 64;
// The palette size; the 90 code characters give 8100 two-character codes, enough for all 837
// colours.
constexpr int ICON_COLOURS = 837;

// XPM pixel codes: two characters from a set without '"' and '\\'.
const char code_chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.#+@$%&*=-;:>,<'[]{}!~^/()_|";

// Index 0 gives (20, 60, 200) and index 836 gives (240, 100, 22); index % 3 adds 0 to 2 to blue,
// so neighbouring entries differ.
void colour_of(int index, int* red, int* green, int* blue)
{
    // Colour i of the icon's palette: a walk from deep blue through cyan to amber.
    const int t = index * 1000 / (ICON_COLOURS - 1);
    *red = 20 + t * 220 / 1000;
    *green = 60 + (t < 500 ? t * 280 / 1000 : (1000 - t) * 280 / 1000 + 40);
    *blue = 200 - t * 180 / 1000 + (index % 3);
}

struct ICON_XPM
{
    std::vector<std::vector<char>> lines;
    std::vector<const char*> pointers;

    ICON_XPM()
    {
        const int base = (int)strlen(code_chars);
        // Low digit first: index 95 gives code_chars[5] then code_chars[1], "fb".
        auto code = [&](int index, char* out) {
            out[0] = code_chars[index % base];
            out[1] = code_chars[index / base];
        };
        auto add = [&](const char* text) {
            lines.emplace_back(text, text + strlen(text) + 1);
        };
        char text[160];
        // The XPM header: width, height, colour count and two characters per pixel.
        snprintf(text, sizeof text, "%d %d %d 2", ICON_SIZE, ICON_SIZE, ICON_COLOURS);
        add(text);
        for (int i = 0; i < ICON_COLOURS; i++) {
            int r, g, b;
            colour_of(i, &r, &g, &b);
            char pixel[2];
            code(i, pixel);
            snprintf(text, sizeof text, "%c%c c #%02X%02X%02X", pixel[0], pixel[1], r & 0xFF, g & 0xFF, b & 0xFF);
            add(text);
        }
        for (int y = 0; y < ICON_SIZE; y++) {
            char row[ICON_SIZE * 2 + 1];
            for (int x = 0; x < ICON_SIZE; x++) {
                // Every palette entry is used: the diagonal walks the whole range.
                const int index = (y * ICON_SIZE + x) * ICON_COLOURS / (ICON_SIZE * ICON_SIZE);
                code(index, row + x * 2);
            }
            row[ICON_SIZE * 2] = '\0';
            add(row);
        }
        // One pointer per line, in order: the header, the 837 colours and the 64 rows, then a null
        // after the last row.
        for (const std::vector<char>& line : lines)
            pointers.push_back(line.data());
        pointers.push_back(nullptr);
    }
};

std::vector<INT_U8> make_splash(int red_top, int green_top, int blue_top, int red_bottom, int green_bottom,
                                int blue_bottom)
{
    const int w = INSTALLER_SPLASH_WIDTH, h = INSTALLER_SPLASH_HEIGHT;
    // Five header bytes (1, then width and height, each high byte first), then 4 bytes per pixel:
    // 5 + 353 * 143 * 4 = 201921 bytes.
    std::vector<INT_U8> array(5 + (size_t)w * h * 4);
    array[0] = 1;
    array[1] = (INT_U8)(w >> 8);
    array[2] = (INT_U8)w;
    array[3] = (INT_U8)(h >> 8);
    array[4] = (INT_U8)h;
    INT_U8* pixel = array.data() + 5;
    // Pixels are written row by row as blue, green, red, then alpha 255.
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // A 3-pixel border of grey 250 runs along every side; inside it each channel goes from
            // its top value at y 0 to its bottom value at y 142.
            const bool frame = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
            // For the start splash red goes from 30 to 10, so row 71 gets 30 + (-20) * 71 / 142 =
            // 20.
            const int r = frame ? 250 : red_top + (red_bottom - red_top) * y / (h - 1);
            const int g = frame ? 250 : green_top + (green_bottom - green_top) * y / (h - 1);
            const int b = frame ? 250 : blue_top + (blue_bottom - blue_top) * y / (h - 1);
            *pixel++ = (INT_U8)b;
            *pixel++ = (INT_U8)g;
            *pixel++ = (INT_U8)r;
            *pixel++ = 255;
        }
    }
    return array;
}

} // namespace

const char* const* installer_icon_xpm()
{
    // Built once, on the first call, and kept for the rest of the run, so the returned table stays
    // valid.
    static const ICON_XPM icon;
    return icon.pointers.data();
}

const EMBEDDED_IMAGE* installer_start_splash()
{
    static const std::vector<INT_U8> image = make_splash(30, 70, 160, 10, 20, 60);
    return image.data();
}

const EMBEDDED_IMAGE* installer_closing_splash()
{
    static const std::vector<INT_U8> image = make_splash(160, 90, 20, 60, 20, 10);
    return image.data();
}
