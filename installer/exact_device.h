#pragma once
// Whole transfers on top of a data device. The data device counts a short
// transfer as success, which would let a cut stream read as whole; these go
// on after short transfers and answer 0 unless every byte moved.
#include "core/data_device.h"

// One stored byte; each sets the device's failure flag.
bool get_u8(DATA_DEVICE* d, INT_U8* value);
bool put_u8(DATA_DEVICE* d, INT_U8 value);

// Moves count bytes (count > 0) through device: count, or 0 as soon as one
// transfer moves nothing.
INT_S32 read_whole(DATA_DEVICE* device, void* buffer, INT_S32 count);
INT_S32 write_whole(DATA_DEVICE* device, const void* buffer, INT_S32 count);

// Passes every transfer to the device it wraps, whole or not at all; the swap
// flag is copied from it. Empty and negative counts go through unchanged.
class EXACT_DEVICE : public DATA_DEVICE
{
public:
    explicit EXACT_DEVICE(DATA_DEVICE* device) : inner(device) { swap = device->swap; }

    INT_U32 tell() override { return inner->tell(); }
    void seek(INT_U32 position, bool from_end) override { inner->seek(position, from_end); }
    INT_S32 read(void* buffer, INT_S32 count) override
    {
        return count <= 0 ? inner->read(buffer, count) : read_whole(inner, buffer, count);
    }
    INT_S32 write(const void* buffer, INT_S32 count) override
    {
        return count <= 0 ? inner->write(buffer, count) : write_whole(inner, buffer, count);
    }

private:
    DATA_DEVICE* inner;   // borrowed
};
