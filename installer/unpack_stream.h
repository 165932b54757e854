#pragma once
// The installation data appended to the installer's executable, as a stream:
// the header (an optional progress skin, the block size and the compressed
// flag) and the length-prefixed blocks whose output, concatenated, is the
// package file without its byte-order byte. Every integer is big-endian: the
// reader's data file takes its byte order from the executable's first byte
// (0x7F), the writer sets the swap flag. No window is touched here.
//
//   u8 skin flag
//   with the skin flag: IMAGE_CACHE record (into the global cache), IMAGE
//     background, u16 bar x, bar y, bar width, bar height, MARN_STRING title,
//     WM_STYLE_SET bar style
//   u32 block size, in [1, APPENDED_MAX_BLOCK_SIZE]
//   u8 compressed flag
//   blocks to the end of the file: s32 stored length (0 or less: nothing
//     follows), then that many bytes, a zlib stream of at most block size
//     bytes of output when compressed, else the raw bytes.
#include "core/types.h"
#include "core/data_device.h"
#include "core/marn_string.h"
#include "graphics/image.h"
#include "wm/style_set.h"

constexpr INT_U32 APPENDED_MAX_BLOCK_SIZE = 52428800;

struct APPENDED_DATA_HEADER
{
    INT_U8 skin_flag = 0;
    IMAGE background;               // the progress window's picture and size
    INT_S16 bar_x = 0;
    INT_S16 bar_y = 0;
    INT_S16 bar_width = 0;
    INT_S16 bar_height = 0;
    MARN_STRING title;              // empty: no progress window of its own
    WM_STYLE_SET bar_style;
    INT_U32 block_size = 0;
    INT_U8 compressed = 0;
};

// A read-only view of a device that ends at a limit and counts a short read
// as a failed one, so a stream cut anywhere never reads as whole.
class BOUNDED_READER : public DATA_DEVICE
{
public:
    // Reads from device between its current position and limit (a position of
    // that device); the swap flag is copied from it.
    BOUNDED_READER(DATA_DEVICE* device, INT_U32 limit);
    INT_U32 tell() override;
    void seek(INT_U32 position, bool from_end) override;
    INT_S32 read(void* buffer, INT_S32 count) override;
    INT_S32 write(const void* buffer, INT_S32 count) override;
    INT_U32 bytes_left();

private:
    DATA_DEVICE* device;            // borrowed
    INT_U32 limit;
};

// Reads the header at the device's position (the skin's image cache replaces
// the global cache's contents). False when it is cut short, a record fails to
// read or the block size lies outside [1, APPENDED_MAX_BLOCK_SIZE].
[[nodiscard]] bool read_appended_header(BOUNDED_READER* device, APPENDED_DATA_HEADER* header);
// Writes the header (the skin's images from the global image cache).
[[nodiscard]] bool write_appended_header(DATA_DEVICE* device, APPENDED_DATA_HEADER* header);

// Called after every block with the stored lengths so far and the stream's
// size from the first block to the end (both counting only data).
typedef void (*APPENDED_PROGRESS_CALLBACK)(INT_U64 sum, INT_U64 total, void* user);

// The bar value for sum of total: sum / total * 100 rounded to the nearest
// integer in extended precision; -1 for a total of 0.
INT_S32 appended_progress(INT_U64 sum, INT_U64 total);

// Copies the blocks from the reader's position to its limit into out. Each
// stored length must fit in the bytes left and, compressed, within zlib's
// bound for one block; every block must inflate whole (Z_OK) to at most the
// block size and every write must succeed. False at the first fault.
[[nodiscard]] bool copy_appended_blocks(BOUNDED_READER* in, const APPENDED_DATA_HEADER& header, DATA_DEVICE* out,
                                        APPENDED_PROGRESS_CALLBACK progress, void* user);

// Writes the blocks of count bytes read from source: block-size pieces, each a
// zlib stream at level when compressed, else raw. False on a short read or a
// failed write.
[[nodiscard]] bool write_appended_blocks(DATA_DEVICE* out, DATA_DEVICE* source, INT_U64 count, INT_U32 block_size,
                                         bool compressed, int level);
