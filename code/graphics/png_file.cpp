// PNG through libpng: any colour type arrives as 8-bit red, green, blue, alpha,
// which is the byte order of the image's pixel words.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "core/data_file.h"
#include "graphics/image.h"
#include "graphics/image_file.h"

namespace
{

constexpr double SCREEN_GAMMA = 2.2;
constexpr double DEFAULT_FILE_GAMMA = 0.45455;
constexpr const char* PNG_AUTHOR_TEXT = "Created by M.A.R.N. Ltd Platform Library";
constexpr const char* PNG_WEBSITE_TEXT = "http://www.marn-ltd.example/";

// After libpng or libjpeg wrote through the stream, the data file's idea of
// where its (empty) buffer starts must follow, or its length and close go wrong.
void follow_stream(DATA_FILE* file)
{
    const long at = ftell(file->stream);
    if (at < 0)
        return;
    file->offset = (INT_U32)at;
    if (file->offset > file->known_length)
        file->known_length = file->offset;
}

// Deflate packs at most 1032 bytes into one, so the filtered rows a PNG
// declares must fit in 1032 times its length: a small file claiming a huge
// image is refused before the image is made. Small images pass whatever the
// length, so a cut file still gets libpng's own verdict.
constexpr INT_U64 DEFLATE_MAX_RATIO = 1032;
constexpr INT_U64 PNG_FREE_ROW_BYTES = (INT_U64)1 << 20;
// libpng reads an ancillary chunk it knows (texts, profiles, palettes) whole,
// allocating the length the chunk claims before reading it: a damaged length
// in a small file asked for up to 2 GiB, whatever its chunk memory limit. The
// reader uses only tRNS, gAMA and sRGB, so every other known ancillary chunk
// is skipped unread.
constexpr png_byte PNG_SKIPPED_CHUNKS[] = "iTXt\0tEXt\0zTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0bKGD\0"
                                          "cHRM\0oFFs\0pHYs\0sBIT\0tIME\0";

bool rows_fit_file(png_uint_32 width, png_uint_32 height, int bit_depth, int colour_type, INT_U64 file_length)
{
    INT_U64 channels = 1;
    if (colour_type == PNG_COLOR_TYPE_RGB)
        channels = 3;
    else if (colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        channels = 2;
    else if (colour_type == PNG_COLOR_TYPE_RGB_ALPHA)
        channels = 4;
    const INT_U64 row_bytes = ((INT_U64)width * channels * (INT_U64)bit_depth + 7) / 8 + 1;
    const INT_U64 rows = row_bytes * height;
    return rows <= PNG_FREE_ROW_BYTES || rows <= file_length * DEFLATE_MAX_RATIO;
}

// The body of the read, apart so that no local with a destructor or a value
// changed after setjmp lives in the frame that longjmp returns to.
bool read_png(IMAGE* image, DATA_FILE* file, png_structp png, png_infop info, png_bytep** rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    file->flush();
    png_init_io(png, file->stream);
    png_set_sig_bytes(png, 4);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, PNG_SKIPPED_CHUNKS,
                                (int)(sizeof PNG_SKIPPED_CHUNKS / 5));
    png_read_info(png, info);
    png_uint_32 png_width = 0;
    png_uint_32 png_height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &png_width, &png_height, &bit_depth, &colour_type, &interlace, nullptr, nullptr);
    if (!image_file_size_fits(png_width, png_height, image->alignment) ||
        !rows_fit_file(png_width, png_height, bit_depth, colour_type, (INT_U64)file->length()))
        return false;

    png_set_strip_16(png);
    png_set_packing(png);
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double file_gamma = DEFAULT_FILE_GAMMA;
    int intent = 0;
    if (!png_get_sRGB(png, info, &intent))
    {
        double chunk_gamma = 0.0;
        if (png_get_gAMA(png, info, &chunk_gamma))
            file_gamma = chunk_gamma;
    }
    png_set_gamma(png, SCREEN_GAMMA, file_gamma);
    png_set_swap(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Asked for before the update so png_read_image runs the passes quietly.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    if (!image_file_create(image, png_width, png_height))
        return false;
    png_bytep* row_pointers = static_cast<png_bytep*>(calloc(png_height, sizeof(png_bytep)));
    if (row_pointers == nullptr)
        return false;
    *rows = row_pointers;
    for (png_uint_32 y = 0; y < png_height; y++)
        row_pointers[y] = reinterpret_cast<png_bytep>(image->pixels + (size_t)y * image->stride);
    png_read_image(png, row_pointers);
    png_read_end(png, nullptr);
    return true;
}

bool write_png(IMAGE* image, DATA_FILE* file, png_structp png, png_infop info, png_bytep* row_pointers)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    file->flush();
    png_init_io(png, file->stream);
    png_set_IHDR(png, info, (png_uint_32)image->width, (png_uint_32)image->height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_8 significant = {};
    significant.red = significant.green = significant.blue = significant.alpha = 8;
    png_set_sBIT(png, info, &significant);
    png_text texts[2] = {};
    texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = const_cast<png_charp>("Author");
    texts[0].text = const_cast<png_charp>(PNG_AUTHOR_TEXT);
    texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[1].key = const_cast<png_charp>("Website");
    texts[1].text = const_cast<png_charp>(PNG_WEBSITE_TEXT);
    png_set_text(png, info, texts, 2);
    png_write_info(png, info);
    for (INT_S32 y = 0; y < image->height; y++)
        row_pointers[y] = reinterpret_cast<png_bytep>(image->pixels + (size_t)y * image->stride);
    png_write_image(png, row_pointers);
    png_write_end(png, nullptr);
    fflush(file->stream);
    return true;
}

} // namespace

bool IMAGE::load_png_data(DATA_FILE* file)
{
    if (file == nullptr)
        return false;
    png_byte signature[4];
    for (INT_S32 i = 0; i < 4; i++)
        if (file->read(&signature[i], 1) != 1)
            return false;
    if (png_sig_cmp(signature, 0, 4) != 0 || file->stream == nullptr)
        return false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_bytep* rows = nullptr;
    const bool loaded = read_png(this, file, png, info, &rows);
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return loaded;
}

bool IMAGE::load_png(const FOLDER& folder, const char* name)
{
    return load_data_file(folder, name, 0, [this](DATA_FILE* file) { return load_png_data(file); });
}

bool IMAGE::save_png(DATA_FILE* file)
{
    if (file == nullptr || file->stream == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    png_bytep* row_pointers =
        static_cast<png_bytep*>(calloc(height > 0 ? (size_t)height : 1, sizeof(png_bytep)));
    if (info == nullptr || row_pointers == nullptr)
    {
        free(row_pointers);
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    const bool written = write_png(this, file, png, info, row_pointers);
    follow_stream(file);
    free(row_pointers);
    png_destroy_write_struct(&png, &info);
    return written;
}
