// Reads fuzzed bytes as the installation data appended to the installer: the
// header (with its progress skin) and the blocks, inflated into a device that
// only counts. No window is opened. The reader must end cleanly on any input,
// never inflate more than the block size from one block, and never copy more
// raw bytes than the input holds. Blocks of every allowed size (up to 50 MiB)
// are read: the reader's buffers are bounded by the block size, and the run's
// memory by libFuzzer's -rss_limit_mb.
#include <cstdint>
#include <cstdlib>

#include "../tests/support/memory_device.h"
#include "core/data_file.h"
#include "unpack_stream.h"
#include "wm/style_set.h"

namespace
{
// Takes every byte and keeps only the count.
class COUNTING_DEVICE : public DATA_DEVICE
{
public:
    INT_U32 tell() override { return 0; }
    void seek(INT_U32, bool) override {}
    INT_S32 read(void*, INT_S32) override { return 0; }
    INT_S32 write(const void*, INT_S32 count) override
    {
        written += static_cast<INT_U64>(count);
        return count;
    }
    INT_U64 written = 0;
};

struct LIMIT
{
    INT_U64 blocks = 0;
    INT_U64 last_sum = 0;
};

void on_block(INT_U64 sum, INT_U64 total, void* user)
{
    auto* limit = static_cast<LIMIT*>(user);
    if (sum > total || sum < limit->last_sum || appended_progress(sum, total) > 100)
        abort();
    limit->last_sum = sum;
    limit->blocks++;
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The progress skin's style set finds its images in the cache record the
    // stream carries, never in files named by the fuzzed paths; small file
    // buffers keep each run cheap.
    style_image_load_flags = 8;
    file_cache_size = 4096;
    MEMORY_DEVICE in({data, data + size}, 1);
    BOUNDED_READER reader(&in, static_cast<INT_U32>(size));
    APPENDED_DATA_HEADER header;
    if (!read_appended_header(&reader, &header))
        return 0;
    if (header.block_size < 1 || header.block_size > APPENDED_MAX_BLOCK_SIZE)
        abort();
    COUNTING_DEVICE out;
    LIMIT limit;
    const bool copied = copy_appended_blocks(&reader, header, &out, on_block, &limit);
    // Inflated blocks give at most the block size each; raw blocks are copied
    // as stored (any length the input holds), so never more than the input.
    if (header.compressed ? out.written > (limit.blocks + 1) * header.block_size : out.written > size)
        abort();
    if (copied && reader.bytes_left() != 0)
        abort();
    return 0;
}
