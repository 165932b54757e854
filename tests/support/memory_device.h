#pragma once
// A device over a growable byte vector, for records that need no file. Header
// only, so the fuzz targets can use it without the rest of the test support.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/data_device.h"

// Reads and writes move bytes at `position`; a write past the end grows the
// vector. Counts below 1 move nothing. Knobs for the awkward devices a reader
// must survive, all off by default:
//  - `piece`: at most this many bytes per transfer once the position has
//    reached `piece_from` (short transfers, as from a pipe or a socket);
//  - `fail_after`: every transfer stops once this many bytes have moved in
//    either direction (a device that fails midway);
//  - `writable` false: every write fails.
class MEMORY_DEVICE : public DATA_DEVICE
{
public:
    explicit MEMORY_DEVICE(std::vector<INT_U8> initial = {}, INT_U8 swap_flag = 0) : bytes(std::move(initial))
    {
        swap = swap_flag;
    }

    INT_U32 tell() override { return position; }
    void seek(INT_U32 to, bool from_end) override
    {
        position = from_end ? static_cast<INT_U32>(bytes.size()) + to : to;
    }
    INT_S32 read(void* buffer, INT_S32 count) override
    {
        if (position >= bytes.size())
            return 0;
        const size_t n = allowed(count, bytes.size() - position);
        if (n > 0)
            memcpy(buffer, bytes.data() + position, n);
        return moved_by(n);
    }
    INT_S32 write(const void* buffer, INT_S32 count) override
    {
        if (!writable)
            return 0;
        const size_t n = allowed(count, SIZE_MAX);
        if (n == 0)
            return 0;
        if (bytes.size() < position + n)
            bytes.resize(position + n);
        memcpy(bytes.data() + position, buffer, n);
        return moved_by(n);
    }

    std::string bytes_text() const { return std::string(bytes.begin(), bytes.end()); }

    std::vector<INT_U8> bytes;
    INT_U32 position = 0;
    size_t piece = SIZE_MAX;
    INT_U32 piece_from = 0;
    size_t fail_after = SIZE_MAX;
    size_t moved = 0; // bytes moved so far, both directions
    bool writable = true;

private:
    // How many of `count` bytes one transfer may move, `left` being the room.
    size_t allowed(INT_S32 count, size_t left) const
    {
        if (count < 1)
            return 0;
        size_t n = std::min(static_cast<size_t>(count), left);
        if (position >= piece_from)
            n = std::min(n, piece);
        return std::min(n, fail_after - std::min(fail_after, moved));
    }
    INT_S32 moved_by(size_t n)
    {
        position += static_cast<INT_U32>(n);
        moved += n;
        return static_cast<INT_S32>(n);
    }
};
