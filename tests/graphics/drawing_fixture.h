#pragma once
// Small images for the drawing tests: built from and compared with pictures of
// one character per pixel, with a guard word in every padding position so that a
// write past a row or below the last row shows up; dirty rectangles; fatal errors
// turned into exceptions; golden PNG comparison.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/seams.h"
#include "graphics/image.h"

namespace drawing
{

const ARGB_COLOUR BLACK = 0xFF000000;
const ARGB_COLOUR WHITE = 0xFFFFFFFF;
const ARGB_COLOUR RED = 0xFF0000FF;
const ARGB_COLOUR GREEN = 0xFF00FF00;
const ARGB_COLOUR BLUE = 0xFFFF0000;
const ARGB_COLOUR CLEAR = 0x00000000;
const ARGB_COLOUR GREY = 0xFF7F7F7F;        // half white blended over black
const ARGB_COLOUR HALF_WHITE = 0x80FFFFFF;
// Written into every word that belongs to no pixel.
const ARGB_COLOUR GUARD = 0x5A5A5A5A;

// The characters of pictures.
inline const std::map<char, ARGB_COLOUR>& legend()
{
    static const std::map<char, ARGB_COLOUR> map = {
        {'.', BLACK}, {'W', WHITE}, {'R', RED}, {'G', GREEN}, {'B', BLUE}, {' ', CLEAR}, {'g', GREY}, {'h', HALF_WHITE},
    };
    return map;
}

struct RECT
{
    INT_S16 left, top, right, bottom;
    bool operator==(const RECT& o) const
    {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
};

inline std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

const RECT CLEAN = {-1, -1, -1, -1};

inline RECT dirty(const IMAGE& image)
{
    return {image.dirty_left, image.dirty_top, image.dirty_right, image.dirty_bottom};
}

inline void reset_dirty(IMAGE& image)
{
    image.dirty_left = image.dirty_right = image.dirty_top = image.dirty_bottom = -1;
}

// A w x h image of one colour with guarded padding (stride above the width and
// one extra row), clip the whole image, clean.
inline void make(IMAGE& image, int w, int h, ARGB_COLOUR colour)
{
    image.alignment = 8;
    image.extra_rows = 1;
    image.create((INT_S16)w, (INT_S16)h);
    for (int i = 0; i < image.stride * (h + 1); i++)
        image.pixels[i] = (i / image.stride < h && i % image.stride < w) ? colour : GUARD;
    reset_dirty(image);
}

// A black w x h image whose clip fields were written directly, reaching far past
// the image: drawing must still stay inside the pixel array.
inline void make_with_wild_clip(IMAGE& image, int w, int h)
{
    make(image, w, h, BLACK);
    image.clip_left = 0;
    image.clip_top = 0;
    image.clip_right = 300;
    image.clip_bottom = 300;
}

// An image from rows of picture characters.
inline void make(IMAGE& image, const std::vector<std::string>& rows)
{
    make(image, (int)rows[0].size(), (int)rows.size(), BLACK);
    for (size_t y = 0; y < rows.size(); y++)
        for (size_t x = 0; x < rows[y].size(); x++)
            image.pixels[y * image.stride + x] = legend().at(rows[y][x]);
}

inline ARGB_COLOUR& at(IMAGE& image, int x, int y) { return image.pixels[y * image.stride + x]; }

// The image as picture rows, one per line; '?' for colours not in the legend.
// Any disturbed guard word is reported as a row of its own, unless the image was
// rebuilt (its padding then is no longer guarded).
inline std::string picture(const IMAGE& image, bool guarded = true)
{
    std::string out;
    for (int y = 0; y < image.height; y++)
    {
        for (int x = 0; x < image.width; x++)
        {
            char ch = '?';
            for (const auto& entry : legend())
                if (entry.second == image.pixels[y * image.stride + x])
                    ch = entry.first;
            out += ch;
        }
        out += '\n';
    }
    for (int i = 0; guarded && i < image.stride * (image.height + 1); i++)
        if ((i / image.stride >= image.height || i % image.stride >= image.width) && image.pixels[i] != GUARD)
            out += "guard word " + std::to_string(i) + " written\n";
    return out;
}

inline bool guards_intact(const IMAGE& image) { return picture(image).find("guard") == std::string::npos; }

inline std::string rows(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + '\n';
    return out;
}

// Fatal errors become an exception carrying the code's message box.
struct FATAL
{
    int status;
};

class FATAL_SCOPE
{
public:
    FATAL_SCOPE() : saved_exit(marn_seams.fatal_exit), saved_box(marn_seams.message_box)
    {
        marn_seams.fatal_exit = [](int status) { throw FATAL{status}; };
        marn_seams.message_box = [](const char* title, const char* text) { shown() = std::string(title) + "|" + text; };
        shown().clear();
    }
    ~FATAL_SCOPE()
    {
        marn_seams.fatal_exit = saved_exit;
        marn_seams.message_box = saved_box;
    }
    FATAL_SCOPE(const FATAL_SCOPE&) = delete;
    FATAL_SCOPE& operator=(const FATAL_SCOPE&) = delete;
    static std::string& shown()
    {
        static std::string text;
        return text;
    }

private:
    void (*saved_exit)(int);
    void (*saved_box)(const char*, const char*);
};

// Runs the call and returns the message box text of the fatal error it raised,
// or "" when it returned normally.
template <class F> std::string fatal_text(F call)
{
    FATAL_SCOPE scope;
    try
    {
        call();
    }
    catch (const FATAL&)
    {
        return FATAL_SCOPE::shown();
    }
    return "";
}

// Golden images: tests/data/drawing/<name>.png holds the expected pixels as
// 8-bit RGBA. A mismatch writes <name>_actual.png beside it; MARN_UPDATE_GOLDEN=1
// in the environment rewrites the expected file instead.
inline std::string golden_path(const std::string& name, const char* suffix)
{
    return std::string(MARN_TEST_DATA) + "/drawing/" + name + suffix;
}

inline bool write_png(const std::string& path, const IMAGE& image)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row((size_t)image.width * 4);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)image.width, (png_uint_32)image.height, 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; y++)
    {
        for (int x = 0; x < image.width; x++)
        {
            const ARGB_COLOUR p = image.pixels[y * image.stride + x];
            row[(size_t)x * 4 + 0] = colour_red(p);
            row[(size_t)x * 4 + 1] = colour_green(p);
            row[(size_t)x * 4 + 2] = colour_blue(p);
            row[(size_t)x * 4 + 3] = colour_alpha(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// The pixels of an 8-bit RGBA PNG, row by row; false when it cannot be read.
inline bool read_png(const std::string& path, int* width, int* height, std::vector<ARGB_COLOUR>* out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGBA)
        png_error(png, "not 8-bit RGBA");
    *width = (int)png_get_image_width(png, info);
    *height = (int)png_get_image_height(png, info);
    std::vector<png_byte> row((size_t)*width * 4);
    out->clear();
    for (int y = 0; y < *height; y++)
    {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < *width; x++)
            out->push_back(make_colour(row[(size_t)x * 4 + 3], row[(size_t)x * 4], row[(size_t)x * 4 + 1],
                                       row[(size_t)x * 4 + 2]));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

inline void expect_golden(const IMAGE& image, const std::string& name)
{
    const std::string expected_path = golden_path(name, ".png");
    const char* update = std::getenv("MARN_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1")
    {
        ASSERT_TRUE(write_png(expected_path, image)) << expected_path;
        return;
    }
    int w = 0, h = 0;
    std::vector<ARGB_COLOUR> expected;
    ASSERT_TRUE(read_png(expected_path, &w, &h, &expected)) << "missing golden " << expected_path;
    bool same = w == image.width && h == image.height;
    int first_x = -1, first_y = -1;
    for (int y = 0; same && y < h; y++)
        for (int x = 0; x < w; x++)
            if (expected[(size_t)(y * w + x)] != image.pixels[y * image.stride + x])
            {
                same = false;
                first_x = x;
                first_y = y;
                break;
            }
    if (!same)
    {
        const std::string actual_path = golden_path(name, "_actual.png");
        write_png(actual_path, image);
        ADD_FAILURE() << name << " differs from its golden image (first at " << first_x << "," << first_y
                      << "); actual written to " << actual_path;
    }
}

} // namespace drawing
