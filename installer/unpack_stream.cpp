/*
 * Reads and writes the data appended to the installer: a header, then a run of blocks, each a
 * signed 32-bit length followed by that many bytes, raw or zlib-compressed. read_appended_header
 * and write_appended_header keep the same field order, and the skin fields appear only when the
 * first byte is nonzero. The header must come first because its block size and compressed flag
 * size the buffers of both block routines. Reading goes through BOUNDED_READER, which refuses any
 * read past a fixed end position. copy_appended_blocks unpacks the blocks into a device and
 * reports progress after each one; write_appended_blocks produces them.
 */
#include "unpack_stream.h"

#include <zlib.h>
#include <cmath>
#include <memory>
#include <new>
#include "exact_device.h"
#include "graphics/image_cache.h"

BOUNDED_READER::BOUNDED_READER(DATA_DEVICE* device_in, INT_U32 limit_in) : device(device_in), limit(limit_in)
{
    swap = device_in->swap;
}

INT_U32 BOUNDED_READER::tell() { return device->tell(); }

void BOUNDED_READER::seek(INT_U32 position, bool from_end)
{
    // limit is an absolute position on the device, so a seek from the end counts back from it. For
    // example, limit 5000 and position 8 give 4992.
    device->seek(from_end ? limit - position : position, false);
}

INT_U32 BOUNDED_READER::bytes_left()
{
    const INT_U32 position = device->tell();
    // Past the limit this answers 0 rather than wrapping around to a huge unsigned count.
    return position < limit ? limit - position : 0;
}

INT_S32 BOUNDED_READER::read(void* buffer, INT_S32 count)
{
    // An empty, negative or over-long request reads nothing and answers 0, so callers comparing
    // the result with count see a failed read.
    if (count <= 0 || static_cast<INT_U32>(count) > bytes_left())
        return 0;
    return read_whole(device, buffer, count);
}

// The reader only reads; every write answers 0.
INT_S32 BOUNDED_READER::write(const void*, INT_S32) { return 0; }

bool read_appended_header(BOUNDED_READER* device, APPENDED_DATA_HEADER* header)
{
    if (!device->read(&header->skin_flag, 1))
        return false;
    if (header->skin_flag != 0)
    {
        INT_U16 bar[4];
        if (!global_image_cache()->get_from_data_device(device) || !header->background.get_from_data_device(device))
            return false;
        for (INT_U16& value : bar)
            if (!device->read_u16(&value))
                return false;
        // The four values travel as unsigned 16-bit numbers and are taken back as signed, matching
        // the casts in write_appended_header.
        header->bar_x = static_cast<INT_S16>(bar[0]);
        header->bar_y = static_cast<INT_S16>(bar[1]);
        header->bar_width = static_cast<INT_S16>(bar[2]);
        header->bar_height = static_cast<INT_S16>(bar[3]);
        if (!header->title.get_from_data_device(device) || !header->bar_style.get_from_data_device(device))
            return false;
    }
    if (!device->read_u32(&header->block_size) || !device->read(&header->compressed, 1))
        return false;
    // A block size outside 1 to APPENDED_MAX_BLOCK_SIZE is refused here, before any buffer is
    // sized from it.
    return header->block_size >= 1 && header->block_size <= APPENDED_MAX_BLOCK_SIZE && !device->failure;
}

bool write_appended_header(DATA_DEVICE* device, APPENDED_DATA_HEADER* header)
{
    if (device->write(&header->skin_flag, 1) != 1)
        return false;
    if (header->skin_flag != 0)
    {
        if (!global_image_cache()->put_to_data_device(device) || !header->background.put_to_data_device(device))
            return false;
        const INT_S16 bar[4] = {header->bar_x, header->bar_y, header->bar_width, header->bar_height};
        for (INT_S16 value : bar)
            if (!device->write_u16(static_cast<INT_U16>(value)))
                return false;
        if (!header->title.put_to_data_device(device) || !header->bar_style.put_to_data_device(device))
            return false;
    }
    return device->write_u32(header->block_size) && device->write(&header->compressed, 1) == 1;
}

INT_S32 appended_progress(INT_U64 sum, INT_U64 total)
{
    if (total == 0)
        return -1;
    // The result is a rounded percentage. For example, 1 of 3 gives 33 and 2 of 3 gives 67. A
    // total of 0 gives -1, which the progress bar's range check ignores.
    const long double ratio = static_cast<long double>(sum) / static_cast<long double>(total) * 100.0L;
    return static_cast<INT_S32>(std::lround(static_cast<double>(ratio)));
}

namespace
{
bool write_all(DATA_DEVICE* out, const INT_U8* data, INT_U32 count)
{
    while (count > 0)
    {
        // Each piece is at most 2^30 bytes, so its count fits the INT_S32 that write takes.
        const INT_S32 piece = count > 0x40000000u ? 0x40000000 : static_cast<INT_S32>(count);
        if (out->write(data, piece) != piece)
            return false;
        data += piece;
        count -= static_cast<INT_U32>(piece);
    }
    return true;
}
} // namespace

bool copy_appended_blocks(BOUNDED_READER* in, const APPENDED_DATA_HEADER& header, DATA_DEVICE* out,
                          APPENDED_PROGRESS_CALLBACK progress, void* user)
{
    const INT_U32 block_size = header.block_size;
    if (block_size < 1 || block_size > APPENDED_MAX_BLOCK_SIZE)
        return false;
    // A raw block passes through in block-size pieces, so a long one costs no
    // more memory; a compressed one is bounded by zlib's worst case.
    const INT_U32 bound = header.compressed ? static_cast<INT_U32>(compressBound(block_size)) : block_size;
    // The inflate buffer is a fifth larger than a block. For example, block size 1000 gives 1200,
    // and output above 1000 bytes is refused after uncompress.
    const INT_U32 output_size = block_size + block_size / 5;
    std::unique_ptr<INT_U8[]> input(new (std::nothrow) INT_U8[bound]);
    std::unique_ptr<INT_U8[]> output(header.compressed ? new (std::nothrow) INT_U8[output_size] : nullptr);
    if (!input || (header.compressed && !output))
        return false;

    // total counts the four-byte length fields as well, while sum adds only the stored block
    // bytes.
    const INT_U64 total = in->bytes_left();
    INT_U64 sum = 0;
    while (in->bytes_left() > 0)
    {
        INT_S32 stored = 0;
        if (!in->read_s32(&stored))
            return false;
        // A length of zero or less reads no bytes, but the progress callback still runs for it.
        if (stored > 0)
        {
            const INT_U32 length = static_cast<INT_U32>(stored);
            // A length must fit in the bytes still left, and a compressed one must also fit zlib's
            // worst case for a block, since the whole block is read into input at once.
            if (length > in->bytes_left() || (header.compressed && length > bound))
                return false;
            sum += length;
            if (header.compressed)
            {
                if (in->read(input.get(), stored) != stored)
                    return false;
                uLongf produced = output_size;
                if (uncompress(output.get(), &produced, input.get(), length) != Z_OK || produced > block_size)
                    return false;
                if (!write_all(out, output.get(), static_cast<INT_U32>(produced)))
                    return false;
            }
            else
            {
                for (INT_U32 left = length; left > 0;)
                {
                    // A raw block of any length is copied in pieces of at most the block size. For
                    // example, 2500 bytes with block size 1000 go as 1000, 1000 and 500.
                    const INT_U32 piece = left < bound ? left : bound;
                    if (in->read(input.get(), static_cast<INT_S32>(piece)) != static_cast<INT_S32>(piece) ||
                        !write_all(out, input.get(), piece))
                        return false;
                    left -= piece;
                }
            }
        }
        if (progress)
            progress(sum, total, user);
    }
    return true;
}

bool write_appended_blocks(DATA_DEVICE* out, DATA_DEVICE* source, INT_U64 count, INT_U32 block_size,
                           bool compressed, int level)
{
    if (block_size < 1 || block_size > APPENDED_MAX_BLOCK_SIZE)
        return false;
    const uLong bound = compressBound(block_size);
    std::unique_ptr<INT_U8[]> input(new (std::nothrow) INT_U8[block_size]);
    std::unique_ptr<INT_U8[]> packed(compressed ? new (std::nothrow) INT_U8[bound] : nullptr);
    if (!input || (compressed && !packed))
        return false;
    while (count > 0)
    {
        // The last block takes whatever remains. For example, count 2500 with block size 1000
        // writes blocks of 1000, 1000 and 500.
        const INT_U32 want = count < block_size ? static_cast<INT_U32>(count) : block_size;
        INT_U32 have = 0;
        // A source may return fewer bytes than asked, so this loop reads until the block is full;
        // a read of zero or less fails the whole write.
        while (have < want)
        {
            const INT_S32 got = source->read(input.get() + have, static_cast<INT_S32>(want - have));
            if (got <= 0)
                return false;
            have += static_cast<INT_U32>(got);
        }
        count -= want;
        if (compressed)
        {
            uLongf size = bound;
            if (compress2(packed.get(), &size, input.get(), want, level) != Z_OK)
                return false;
            // The stored length is the compressed size, which is the count copy_appended_blocks
            // reads back before inflating.
            if (!out->write_s32(static_cast<INT_S32>(size)) || !write_all(out, packed.get(), static_cast<INT_U32>(size)))
                return false;
        }
        else if (!out->write_s32(static_cast<INT_S32>(want)) || !write_all(out, input.get(), want))
            return false;
    }
    return true;
}
