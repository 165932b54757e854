// Bilinear scaling against pixman's bilinear filter on the same images, and the
// PNG reader against a plain libpng read of the same file, in one run.
#include <pixman.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "graphics/image.h"
#include "graphics/image_scale.h"
#include "platform/linux/file_system.h"

namespace
{

// Every timing in this file is the fastest of seven runs.
constexpr int ROUNDS = 7;

// Unlike the two-level helper, this one makes one call per round, so each time includes any set-up
// the lambda does, such as IMAGE::create.
template <class F>
double best_ms(F&& work)
{
    double best = 1e30;
    for (int i = 0; i < ROUNDS; i++)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// A photo-like pattern: gradients with some texture, opaque.
void fill_pattern(ARGB_COLOUR* pixels, int w, int h, int stride)
{
    unsigned seed = 12345;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            // Multiply-and-add step from the fixed seed 12345, so every run and every case get the
            // same texture. The noise takes bits 16 to 19, a value from 0 to 15.
            seed = seed * 1103515245 + 12345;
            const int noise = (int)((seed >> 16) & 15);
            pixels[y * stride + x] = make_colour(255, (INT_U8)(x * 255 / w + noise), (INT_U8)(y * 255 / h),
                                                 (INT_U8)((x + y) * 127 / (w + h) + noise));
        }
}

void bench_scaling(int from_w, int from_h, int to_w, int to_h)
{
    // The source buffer's stride equals its width. The same buffer is wrapped for pixman with a
    // byte stride of from_w * 4.
    std::vector<ARGB_COLOUR> source((size_t)from_w * from_h);
    fill_pattern(source.data(), from_w, from_h, from_w);
    std::vector<ARGB_COLOUR> ours((size_t)to_w * to_h);
    std::vector<ARGB_COLOUR> theirs((size_t)to_w * to_h);

    C2PassScale<CBilinearFilter> scaler;
    // The scaler is built once outside the timed lambda, so only the scale call is measured.
    const double ours_ms = best_ms([&] {
        scaler.scale(source.data(), (INT_U32)from_w, (INT_U32)from_w, (INT_U32)from_h, ours.data(), (INT_U32)to_w,
                     (INT_U32)to_w, (INT_U32)to_h);
    });

    // The same in-place resize through IMAGE::scale, allocation included.
    IMAGE image;
    const double image_ms = best_ms([&] {
        // The image is rebuilt in every round because scale resizes it in place. The copy goes row
        // by row because IMAGE's stride may exceed the width.
        image.create((INT_S16)from_w, (INT_S16)from_h);
        for (int y = 0; y < from_h; y++)
            std::copy(source.begin() + (size_t)y * from_w, source.begin() + (size_t)(y + 1) * from_w,
                      image.pixels + (size_t)y * image.stride);
        image.scale((INT_U16)to_w, (INT_U16)to_h, true);
    });

    // Both pixman images wrap the vectors' own memory; the strides are given in bytes.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, from_w, from_h,
                                                   reinterpret_cast<uint32_t*>(source.data()), from_w * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, to_w, to_h,
                                                   reinterpret_cast<uint32_t*>(theirs.data()), to_w * 4);
    pixman_transform_t transform;
    // pixman's transform maps destination coordinates to source coordinates, so the factor is
    // source over destination: 1024 to 640 gives 1.6, and 1024 to 1600 gives 0.64.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed((double)from_w / to_w),
                                pixman_double_to_fixed((double)from_h / to_h));
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // PAD repeats the edge pixels for samples that fall past the border, so the outer rows are not
    // blended with transparent pixels.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    const double pixman_ms = best_ms([&] {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, to_w, to_h);
    });
    pixman_image_unref(src);
    pixman_image_unref(dst);

    // The ratio compares only C2PassScale with pixman; below 1 means ours is faster. IMAGE::scale
    // is printed for reference only.
    printf("bilinear %dx%d -> %dx%d: C2PassScale %.2f ms, IMAGE::scale %.2f ms, pixman %.2f ms, ratio %.2f\n",
           from_w, from_h, to_w, to_h, ours_ms, image_ms, pixman_ms, ours_ms / pixman_ms);
}

// A plain libpng read of an 8-bit RGBA file into one buffer.
bool plain_png_read(const char* path, std::vector<png_byte>* out)
{
    FILE* stream = fopen(path, "rb");
    if (!stream)
        return false;
    // No error callbacks are given, so libpng errors jump back to the setjmp below, which destroys
    // the structs and closes the file.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(stream);
        return false;
    }
    png_init_io(png, stream);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // No transforms are requested, so the row size is the file's own. The test file is written by
    // IMAGE::save_png and read as it stands.
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    // One contiguous buffer is resized on every call, and rows holds a pointer to the start of
    // each row inside it.
    out->resize(row_bytes * h);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; y++)
        rows[y] = out->data() + y * row_bytes;
    (void)w;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(stream);
    return true;
}

void bench_png_decode()
{
    // The temporary folder holds one file. Both are removed at the end, the file first and then
    // the folder.
    char pattern[] = "/tmp/image-bench-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root)
        return;
    FOLDER folder;
    if (!folder_set_if_directory(&folder, root))
        return;
    IMAGE image;
    // A 1920x1080 pattern is saved once through IMAGE::save_png, so both readers decode the same
    // bytes.
    image.create(1920, 1080);
    fill_pattern(image.pixels, 1920, 1080, image.stride);
    DATA_FILE* file = open_data_file(folder, "frame.png", 1, 0, false);
    if (!file || !image.save_png(file))
    {
        printf("png: could not write the test file\n");
        close_data_file(&file);
        return;
    }
    close_data_file(&file);
    const std::string path = std::string(root) + "/frame.png";

    IMAGE loaded;
    const double ours_ms = best_ms([&] {
        // The same IMAGE is reloaded in every round; a failed load only prints a message, and its
        // time still counts.
        if (!loaded.load_png(folder, "frame.png"))
            printf("png: load failed\n");
    });
    std::vector<png_byte> plain;
    const double plain_ms = best_ms([&] {
        if (!plain_png_read(path.c_str(), &plain))
            printf("png: plain read failed\n");
    });
    printf("png decode 1920x1080: IMAGE::load_png %.2f ms, plain libpng %.2f ms, ratio %.2f\n", ours_ms, plain_ms,
           ours_ms / plain_ms);
    remove(path.c_str());
    remove(root);
}

} // namespace

int main()
{
    // One downscale and one upscale from the same 1024x768 source, then the PNG comparison.
    bench_scaling(1024, 768, 640, 480);
    bench_scaling(1024, 768, 1600, 1200);
    bench_png_decode();
    return 0;
}
