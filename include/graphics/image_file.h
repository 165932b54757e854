#pragma once
// Image files. IMAGE reads and writes itself (members declared with IMAGE):
// the raw image record "marnrawimg" (its data-device form and ".raw" files),
// source arrays compiled into the program and their export as source text,
// PNG, JPEG (file or memory) and 8-bit PCX. This header adds the loaders that
// pick a reader by name, the pixel export layouts and the libjpeg glue.
//
// Every reader sizes the image with IMAGE::create and fills its rows; a bad,
// truncated or oversized file is a false result, never a fatal error. Sizes are
// checked before anything is allocated (image_file_size_fits).
#include "core/folder.h"
#include "core/types.h"

class IMAGE;
struct jpeg_common_struct;
struct jpeg_decompress_struct;

// Version byte of the raw image record and of source arrays.
constexpr INT_U8 RAW_IMAGE_VERSION = 1;
// The tag that starts a raw image record (10 bytes, no terminator).
constexpr char RAW_IMAGE_TAG[] = "marnrawimg";
constexpr INT_S32 RAW_IMAGE_TAG_LENGTH = 10;

// The PCX reader's transparent key colour (palette entry red, green, blue).
constexpr INT_U8 PCX_KEY_RED = 139;
constexpr INT_U8 PCX_KEY_GREEN = 154;
constexpr INT_U8 PCX_KEY_BLUE = 37;

// Largest decoded image in pixels (16384 x 16384 would be four times this): a
// small damaged file must not make the library allocate gigabytes.
constexpr INT_U32 IMAGE_FILE_MAX_PIXELS = 0x4000000;

// IMAGE::export_pixels layouts.
enum : INT_U8
{
    EXPORT_PIXELS_SWAPPED = 0,   // alpha << 24 | red << 16 | green << 8 | blue (also any unknown value)
    EXPORT_PIXELS_NATIVE = 1,    // the pixel words as stored
    EXPORT_PIXELS_RGB565 = 2,    // one word per pixel: red << 11 | green << 5 | blue (5, 6, 5 top bits)
    EXPORT_PIXELS_REVERSED = 3,  // each word with its four bytes in reverse order
};
// IMAGE::export_pixels pitch meaning "the destination row length".
constexpr INT_U16 EXPORT_PIXELS_DEFAULT_PITCH = 0xFFFF;

// Whether an image of this size fits the IMAGE fields (i16 sizes and stride
// with the given alignment) and the decoders' pixel limit; both sizes at least 1.
[[nodiscard]] bool image_file_size_fits(INT_U32 width, INT_U32 height, INT_S16 alignment);

// IMAGE::create with a size that fits; false when the image did not take it
// (a locked image keeps its own size and pixels, which must not be written).
[[nodiscard]] bool image_file_create(IMAGE* image, INT_U32 width, INT_U32 height);

// Loads name from folder: a name ending in ".png", ".jpg", ".pcx" or ".raw"
// (any case) tries that reader first; then name + ".png", ".jpg", ".pcx",
// ".raw", then the name itself as PNG, JPEG, PCX and ".raw" file. JPEG files
// are fitted to width x height (below 1: their own). The result is then scaled
// with IMAGE::scale (0xFFFF keeps a dimension; smooth = !fast_image_scaling).
// False for a null or empty name, an over-long name, or when every try failed.
[[nodiscard]] bool load_image(IMAGE* image, const FOLDER& folder, const char* name, INT_S16 width,
                              INT_S16 height);

// Loads the frames printf(name_format, n) for n = first .. last (last 0xFFFF:
// until the first frame that fails) and places them side by side, the first
// frame on the left, in one image of the frames' total width and the tallest
// frame's height. No frame, or first > last: the image is emptied.
void load_image_strip(IMAGE* image, const FOLDER& folder, const char* name_format, INT_U16 first,
                      INT_U16 last);

// Makes libjpeg read the decompressor's data from memory (length bytes at
// data); past the end it warns "Premature end of JPEG file" and feeds an
// end-of-image marker. client is stored in the decompressor's client_data.
void jpeg_memory_src(jpeg_decompress_struct* decompressor, const INT_U8* data, INT_S32 length, void* client);

// libjpeg's error_exit for every JPEG load and save: jumps to the one global
// JPEG jump buffer of the running operation; never returns.
[[noreturn]] void jpeg_error_exit(jpeg_common_struct* common);
