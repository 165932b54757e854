/*
 * Builds two built-in images, the logo and the application badge, on first request into static
 * byte arrays instead of storing their pixels. Each array holds a 5-byte header (a 1, then the
 * width and the height as high and low bytes), followed by 4 bytes per pixel in row order.
 * draw_badge fills every pixel: a rounded box whose fourth byte is its antialiased coverage, with
 * a rim that blends into a vertical gradient. draw_text then stamps centred, scaled 5 x 7 letters
 * over the badge, each with a darkened one-pixel shadow.
 */
#include "core/builtin_images.h"

// The pixels are drawn once from a few shapes rather than stored as some
// 86 kilobytes of literal bytes.
namespace
{

// The pixels start at this offset, after the leading 1 and the two-byte width and height.
constexpr int header_size = 5;

// 5 x 7 letter shapes, one row per byte, bit 4 the leftmost column.
struct GLYPH
{
    char letter;
    // One byte per row, for example 'A' row 3 is 0x1F, all five columns lit, which makes the
    // crossbar.
    INT_U8 rows[7];
};

const GLYPH glyphs[] = {
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
};

// A letter that is not in the table returns nullptr, and draw_text leaves its cell empty.
const GLYPH* find_glyph(char letter)
{
    for (const GLYPH& glyph : glyphs)
        if (glyph.letter == letter)
            return &glyph;
    return nullptr;
}

struct CANVAS
{
    INT_U8* array;
    int width;
    int height;

    // Four bytes per pixel after the header: in a 100-pixel-wide canvas, (2, 1) is at 5 + (100 +
    // 2) * 4 = 413.
    INT_U8* pixel(int x, int y) { return array + header_size + (y * width + x) * 4; }
};

void write_header(CANVAS& canvas)
{
    canvas.array[0] = 1;
    // High byte then low byte: a width of 300 is stored as 1 and 44.
    canvas.array[1] = INT_U8(canvas.width >> 8);
    canvas.array[2] = INT_U8(canvas.width);
    canvas.array[3] = INT_U8(canvas.height >> 8);
    canvas.array[4] = INT_U8(canvas.height);
}

// Share of the pixel (x, y) inside a rounded box inset by `inset`, from a 4 x 4
// sample grid, so that the corners are smooth.
int rounded_box_coverage(const CANVAS& canvas, int x, int y, int inset, int radius)
{
    const double left = inset, top = inset;
    // The box runs from inset to size minus inset, and the right and bottom edges are exclusive in
    // the test below.
    const double right = canvas.width - inset, bottom = canvas.height - inset;
    int inside = 0;
    for (int sy = 0; sy < 4; sy++)
    {
        for (int sx = 0; sx < 4; sx++)
        {
            // The samples sit at quarter-pixel centres, 0.125, 0.375, 0.625 and 0.875 past the
            // pixel's corner.
            const double px = x + (sx + 0.5) / 4.0;
            const double py = y + (sy + 0.5) / 4.0;
            if (px < left || px >= right || py < top || py >= bottom)
                continue;
            // Each sample is clamped onto the box shrunk by the radius; along a straight edge the
            // clamp leaves the sample unchanged, so only the corners test distance against the
            // radius.
            const double cx = px < left + radius ? left + radius : (px > right - radius ? right - radius : px);
            const double cy = py < top + radius ? top + radius : (py > bottom - radius ? bottom - radius : py);
            const double dx = px - cx, dy = py - cy;
            if (dx * dx + dy * dy <= double(radius) * radius)
                inside++;
        }
    }
    // 16 samples scale to 0..255: 8 inside gives 8 * 255 / 16 = 127.
    return inside * 255 / 16;
}

// A rounded box with a light rim and a blue vertical gradient inside.
void draw_badge(CANVAS& canvas, int radius)
{
    for (int y = 0; y < canvas.height; y++)
    {
        // The shade goes from 0 on the top row to 255 on the bottom row, because of the divisor
        // height - 1.
        const int shade = y * 255 / (canvas.height - 1);
        for (int x = 0; x < canvas.width; x++)
        {
            INT_U8* p = canvas.pixel(x, y);
            const int outer = rounded_box_coverage(canvas, x, y, 1, radius);
            // The inner box sits 3 pixels further in, with a radius 3 smaller, so a rim about 3
            // pixels wide stays between the two outlines.
            const int inner = rounded_box_coverage(canvas, x, y, 4, radius - 3);
            // Rim colour blended toward the gradient by the inner coverage.
            const int rim[3] = {240, 200, 160};
            // The fill fades from (190, 110, 40) at the top to (110, 50, 20) at the bottom.
            const int fill[3] = {190 - shade * 80 / 255, 110 - shade * 60 / 255, 40 - shade * 20 / 255};
            for (int c = 0; c < 3; c++)
                p[c] = INT_U8((rim[c] * (255 - inner) + fill[c] * inner) / 255);
            p[3] = INT_U8(outer);
        }
    }
}

void draw_text(CANVAS& canvas, const char* text, int scale, int gap)
{
    int letters = 0;
    while (text[letters] != 0)
        letters++;
    // For "MARN" at scale 5 with gap 8, this is 4 * 25 + 3 * 8 = 124 pixels, and x0 centres that
    // width.
    const int text_width = letters * 5 * scale + (letters - 1) * gap;
    const int x0 = (canvas.width - text_width) / 2;
    const int y0 = (canvas.height - 7 * scale) / 2;
    for (int i = 0; i < letters; i++)
    {
        const GLYPH* glyph = find_glyph(text[i]);
        if (glyph == nullptr)
            continue;
        const int left = x0 + i * (5 * scale + gap);
        for (int row = 0; row < 7 * scale; row++)
        {
            for (int column = 0; column < 5 * scale; column++)
            {
                // Dividing by the scale maps each output pixel back to its glyph cell; bit 0x10 >>
                // column picks that cell's column.
                if (!(glyph->rows[row / scale] & (0x10 >> (column / scale))))
                    continue;
                // A one-pixel shadow below and right keeps the letters legible
                // on the light end of the gradient.
                INT_U8* shadow = canvas.pixel(left + column + 1, y0 + row + 1);
                shadow[0] = INT_U8(shadow[0] / 2);
                shadow[1] = INT_U8(shadow[1] / 2);
                shadow[2] = INT_U8(shadow[2] / 2);
            }
        }
        // The white pass comes after the shadow pass, so the shadow stays visible only where the
        // letter does not cover it.
        for (int row = 0; row < 7 * scale; row++)
        {
            for (int column = 0; column < 5 * scale; column++)
            {
                if (!(glyph->rows[row / scale] & (0x10 >> (column / scale))))
                    continue;
                INT_U8* p = canvas.pixel(left + column, y0 + row);
                p[0] = p[1] = p[2] = 255;
            }
        }
    }
}

template <int WIDTH, int HEIGHT>
struct IMAGE_ARRAY
{
    // Header plus four bytes for each of WIDTH * HEIGHT pixels.
    INT_U8 bytes[header_size + WIDTH * HEIGHT * 4];
};

} // namespace

const INT_U8* builtin_logo_array()
{
    // Static, so the first call draws the image and every later call returns the same finished
    // bytes.
    static IMAGE_ARRAY<BUILTIN_LOGO_WIDTH, BUILTIN_LOGO_HEIGHT> logo;
    static bool drawn = false;
    if (!drawn)
    {
        CANVAS canvas = {logo.bytes, BUILTIN_LOGO_WIDTH, BUILTIN_LOGO_HEIGHT};
        write_header(canvas);
        draw_badge(canvas, 14);
        // One "M" at scale 7 is 35 by 49 pixels, centred on the badge.
        draw_text(canvas, "M", 7, 0);
        drawn = true;
    }
    return logo.bytes;
}

const INT_U8* builtin_application_array()
{
    static IMAGE_ARRAY<BUILTIN_APPLICATION_WIDTH, BUILTIN_APPLICATION_HEIGHT> application;
    static bool drawn = false;
    if (!drawn)
    {
        CANVAS canvas = {application.bytes, BUILTIN_APPLICATION_WIDTH, BUILTIN_APPLICATION_HEIGHT};
        write_header(canvas);
        draw_badge(canvas, 16);
        // "MARN" at scale 5 with an 8-pixel gap is 124 by 35 pixels.
        draw_text(canvas, "MARN", 5, 8);
        drawn = true;
    }
    return application.bytes;
}
