// JPEG through libjpeg, from a data file's stream or from memory. One global
// jump buffer serves every JPEG operation, so only one runs at a time.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <csetjmp>

#include <jpeglib.h>
#include <jerror.h>

#include "core/data_file.h"
#include "graphics/image.h"
#include "graphics/image_file.h"

namespace
{

jmp_buf jpeg_jump_buffer;

// libjpeg's own memory: a progressive image keeps every coefficient (two bytes
// a sample) until its last scan. Half the largest decoded image; beyond it
// libjpeg fails for want of a backing store instead of allocating.
constexpr long JPEG_MAX_MEMORY = (long)IMAGE_FILE_MAX_PIXELS * 2;
// A Huffman-coded scan spends at least one bit on each 8 x 8 block it codes,
// so such a file carries at most 512 pixels a byte. Twice that, and a floor
// for small images, keep short files that libjpeg can finish loading.
constexpr INT_U64 JPEG_PIXELS_PER_BYTE = 1024;
constexpr INT_U64 JPEG_FREE_PIXELS = (INT_U64)1 << 20;

// The end-of-image marker fed to libjpeg when the data runs out.
const JOCTET fake_end_of_image[2] = {0xFF, 0xD9};

void memory_init_source(j_decompress_ptr) {}
void memory_term_source(j_decompress_ptr) {}

void feed_fake_end(j_decompress_ptr decompressor)
{
    WARNMS(decompressor, JWRN_JPEG_EOF);
    decompressor->src->next_input_byte = fake_end_of_image;
    decompressor->src->bytes_in_buffer = 2;
}

boolean memory_fill_input_buffer(j_decompress_ptr decompressor)
{
    feed_fake_end(decompressor);
    return TRUE;
}

void memory_skip_input_data(j_decompress_ptr decompressor, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = decompressor->src;
    if ((size_t)count >= source->bytes_in_buffer)
    {
        feed_fake_end(decompressor);
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= (size_t)count;
}

// Source index x of a line of `from` samples lands on target index
// (to - 1) * x / (from - 1); a line of one sample lands on index 0 and the
// caller repeats it over the rest.
inline INT_S32 fit_index(INT_S32 x, INT_S32 from, INT_S32 to)
{
    if (from < 2)
        return 0;
    return (INT_S32)((INT_S64)(to - 1) * x / (from - 1));
}

inline ARGB_COLOUR sample_colour(const JSAMPLE* sample, INT_S32 components)
{
    if (components == 3)
        return make_colour(255, sample[0], sample[1], sample[2]);
    return make_colour(255, sample[0], sample[0], sample[0]);
}

// Picks and repeats source columns into a target row of target_width pixels.
void fit_row(const JSAMPLE* samples, INT_S32 source_width, INT_S32 components, ARGB_COLOUR* row,
             INT_S32 target_width)
{
    INT_S32 c = 0;
    for (INT_S32 x = 0; x < source_width; x++)
    {
        const INT_S32 u = fit_index(x, source_width, target_width);
        while (c < u)
        {
            row[c] = row[c - 1];
            c++;
        }
        if (u == c)
        {
            row[c] = sample_colour(samples + (size_t)x * components, components);
            c++;
        }
    }
    while (c < target_width)
    {
        row[c] = row[c - 1];
        c++;
    }
}

bool decode(IMAGE* image, j_decompress_ptr decompressor, INT_U64 input_length, INT_S16 requested_width,
            INT_S16 requested_height)
{
    decompressor->mem->max_memory_to_use = JPEG_MAX_MEMORY;
    jpeg_read_header(decompressor, TRUE);
    jpeg_calc_output_dimensions(decompressor);
    const INT_S32 source_width = (INT_S32)decompressor->output_width;
    const INT_S32 source_height = (INT_S32)decompressor->output_height;
    const INT_S32 components = decompressor->output_components;
    if (source_width == 0 || source_height == 0)
        return false;
    const INT_S32 target_width = requested_width >= 1 ? requested_width : source_width;
    const INT_S32 target_height = requested_height >= 1 ? requested_height : source_height;
    // The source size bounds libjpeg's own buffers, the target size the image.
    if (!image_file_size_fits((INT_U32)source_width, (INT_U32)source_height, 1) ||
        !image_file_size_fits((INT_U32)target_width, (INT_U32)target_height, image->alignment))
        return false;
    // Arithmetic coding can spend less than a bit on a block: only the memory
    // cap and the size limits bound it.
    const INT_U64 carried = input_length * JPEG_PIXELS_PER_BYTE;
    if (!decompressor->arith_code && (INT_U64)source_width * (INT_U64)source_height > JPEG_FREE_PIXELS &&
        (INT_U64)source_width * (INT_U64)source_height > carried)
        return false;

    JSAMPARRAY samples = (*decompressor->mem->alloc_sarray)(
        (j_common_ptr)decompressor, JPOOL_IMAGE, (JDIMENSION)(source_width * components), 1);
    // libjpeg sizes its buffers here, under its memory cap, before the image
    // is made.
    jpeg_start_decompress(decompressor);
    if (!image_file_create(image, (INT_U32)target_width, (INT_U32)target_height))
        return false;

    const bool same_size = target_width == source_width && target_height == source_height;
    INT_S32 r = 0;
    while (decompressor->output_scanline < decompressor->output_height)
    {
        const INT_S32 s = (INT_S32)decompressor->output_scanline;
        if (jpeg_read_scanlines(decompressor, samples, 1) != 1)
            break;
        if (same_size)
        {
            ARGB_COLOUR* row = image->pixels + (size_t)s * image->stride;
            for (INT_S32 x = 0; x < source_width; x++)
                row[x] = sample_colour(samples[0] + (size_t)x * components, components);
            continue;
        }
        const INT_S32 t = fit_index(s, source_height, target_height);
        for (; r < t; r++)
            memcpy(image->pixels + (size_t)r * image->stride, image->pixels + (size_t)(r - 1) * image->stride,
                   (size_t)target_width * sizeof(ARGB_COLOUR));
        if (t == r)
        {
            fit_row(samples[0], source_width, components, image->pixels + (size_t)r * image->stride,
                    target_width);
            r++;
        }
    }
    if (!same_size)
        for (; r > 0 && r < target_height; r++)
            memcpy(image->pixels + (size_t)r * image->stride, image->pixels + (size_t)(r - 1) * image->stride,
                   (size_t)target_width * sizeof(ARGB_COLOUR));
    jpeg_finish_decompress(decompressor);
    return true;
}

// Shared by the file and memory readers: exactly one of file and data is given.
bool load(IMAGE* image, DATA_FILE* file, const INT_U8* data, INT_S32 length, INT_S16 requested_width,
          INT_S16 requested_height)
{
    jpeg_decompress_struct decompressor;
    jpeg_error_mgr errors;
    memset(&decompressor, 0, sizeof decompressor);
    decompressor.err = jpeg_std_error(&errors);
    errors.error_exit = jpeg_error_exit;
    if (setjmp(jpeg_jump_buffer))
    {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    jpeg_create_decompress(&decompressor);
    INT_U64 input_length = length > 0 ? (INT_U64)length : 0;
    if (file != nullptr)
    {
        file->flush();
        const INT_S64 left = (INT_S64)file->length() - (INT_S64)file->tell();
        input_length = left > 0 ? (INT_U64)left : 0;
        jpeg_stdio_src(&decompressor, file->stream);
    }
    else
        jpeg_memory_src(&decompressor, data, length, nullptr);
    const bool loaded = decode(image, &decompressor, input_length, requested_width, requested_height);
    jpeg_destroy_decompress(&decompressor);
    return loaded;
}

void encode(const IMAGE* image, j_compress_ptr compressor, INT_U8 quality, bool progressive)
{
    compressor->image_width = (JDIMENSION)(image->width > 0 ? image->width : 0);
    compressor->image_height = (JDIMENSION)(image->height > 0 ? image->height : 0);
    compressor->input_components = 3;
    compressor->in_color_space = JCS_RGB;
    jpeg_set_defaults(compressor);
    jpeg_set_quality(compressor, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(compressor);
    // At least one sample: libjpeg cannot size a pool row of none; an empty
    // image then fails in jpeg_start_compress as it should.
    const JDIMENSION row_samples = compressor->image_width > 0 ? compressor->image_width * 3 : 3;
    JSAMPARRAY row = (*compressor->mem->alloc_sarray)((j_common_ptr)compressor, JPOOL_IMAGE, row_samples, 1);
    jpeg_start_compress(compressor, TRUE);
    while (compressor->next_scanline < compressor->image_height)
    {
        const ARGB_COLOUR* source = image->pixels + (size_t)compressor->next_scanline * image->stride;
        JSAMPLE* out = row[0];
        for (INT_S32 x = 0; x < image->width; x++, out += 3)
        {
            out[0] = colour_red(source[x]);
            out[1] = colour_green(source[x]);
            out[2] = colour_blue(source[x]);
        }
        jpeg_write_scanlines(compressor, row, 1);
    }
    jpeg_finish_compress(compressor);
}

} // namespace

void jpeg_error_exit(jpeg_common_struct* common)
{
    (void)common;
    longjmp(jpeg_jump_buffer, 1);
}

void jpeg_memory_src(jpeg_decompress_struct* decompressor, const INT_U8* data, INT_S32 length, void* client)
{
    if (decompressor->src == nullptr)
        decompressor->src = static_cast<jpeg_source_mgr*>((*decompressor->mem->alloc_small)(
            (j_common_ptr)decompressor, JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    jpeg_source_mgr* source = decompressor->src;
    source->init_source = memory_init_source;
    source->fill_input_buffer = memory_fill_input_buffer;
    source->skip_input_data = memory_skip_input_data;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = memory_term_source;
    source->next_input_byte = data;
    source->bytes_in_buffer = length > 0 ? (size_t)length : 0;
    decompressor->client_data = client;
}

bool IMAGE::load_jpeg_data(DATA_FILE* file, INT_S16 requested_width, INT_S16 requested_height)
{
    if (file == nullptr || file->stream == nullptr)
        return false;
    return load(this, file, nullptr, 0, requested_width, requested_height);
}

bool IMAGE::load_jpeg(const FOLDER& folder, const char* name, INT_S16 requested_width, INT_S16 requested_height)
{
    return load_data_file(folder, name, 0, [&](DATA_FILE* file) {
        return load_jpeg_data(file, requested_width, requested_height);
    });
}

bool IMAGE::load_jpeg_memory(const INT_U8* data, INT_S32 length, INT_S16 requested_width,
                             INT_S16 requested_height)
{
    if (data == nullptr || length < 1)
        return false;
    return load(this, nullptr, data, length, requested_width, requested_height);
}

bool IMAGE::save_jpeg(DATA_FILE* file, INT_U8 quality, INT_U8 progressive)
{
    if (quality > 100 || file == nullptr || file->stream == nullptr)
        return false;
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    memset(&compressor, 0, sizeof compressor);
    compressor.err = jpeg_std_error(&errors);
    errors.error_exit = jpeg_error_exit;
    if (setjmp(jpeg_jump_buffer))
    {
        jpeg_destroy_compress(&compressor);
        return false;
    }
    jpeg_create_compress(&compressor);
    file->flush();
    jpeg_stdio_dest(&compressor, file->stream);
    encode(this, &compressor, quality, progressive != 0);
    jpeg_destroy_compress(&compressor);
    fflush(file->stream);
    const long at = ftell(file->stream);
    if (at >= 0)
    {
        // The data file's empty buffer now starts where libjpeg stopped.
        file->offset = (INT_U32)at;
        if (file->offset > file->known_length)
            file->known_length = file->offset;
    }
    return true;
}
