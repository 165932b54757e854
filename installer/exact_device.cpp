// Whole transfers on top of a data device.
#include "exact_device.h"

// A failed or empty transfer discards the bytes already moved: the caller gets 0, not a partial
// count. So a stream cut after 3 of 8 bytes reads as a failure.
INT_S32 read_whole(DATA_DEVICE* device, void* buffer, INT_S32 count)
{
    INT_S32 done = 0;
    while (done < count) {
        const INT_S32 got = device->read(static_cast<char*>(buffer) + done, count - done);
        if (got <= 0)
            return 0;
        done += got;
    }
    return done;
}

INT_S32 write_whole(DATA_DEVICE* device, const void* buffer, INT_S32 count)
{
    INT_S32 done = 0;
    while (done < count) {
        const INT_S32 put = device->write(static_cast<const char*>(buffer) + done, count - done);
        if (put <= 0)
            return 0;
        done += put;
    }
    return done;
}

bool get_u8(DATA_DEVICE* d, INT_U8* value)
{
    // Any result but 1 sets failure, whether a short read or an error. The flag is rewritten on
    // success as well, so it reflects only the latest byte.
    d->failure = d->read(value, 1) != 1;
    return !d->failure;
}

bool put_u8(DATA_DEVICE* d, INT_U8 value)
{
    d->failure = d->write(&value, 1) != 1;
    return !d->failure;
}
