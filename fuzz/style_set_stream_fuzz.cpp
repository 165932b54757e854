// Reads fuzzed bytes as a stored style set record. What was read is written
// back, read again and written once more: both writes must give the same
// bytes. Images are looked up in the (empty) cache only, so no file is read.
#include <cstdint>
#include <cstdlib>

#include "../tests/support/memory_device.h"
#include "wm/style_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    style_image_load_flags = 8;
    // The first byte is the device's byte-swap flag.
    MEMORY_DEVICE device({data + 1, data + size}, data[0] & 1);
    WM_STYLE_SET set;
    if (!set.get_from_data_device(&device))
        return 0;

    MEMORY_DEVICE first({}, device.swap);
    if (!set.put_to_data_device(&first))
        abort();
    first.seek(0, false);
    WM_STYLE_SET back;
    if (!back.get_from_data_device(&first))
        abort();
    MEMORY_DEVICE second({}, device.swap);
    if (!back.put_to_data_device(&second) || second.bytes != first.bytes)
        abort();

    // The record's values through the operations that read them.
    WM_STYLE_SET copy;
    copy.copy(&back);
    copy.rescale((INT_S16)copy.font_x_sz, (INT_S16)copy.font_y_sz, (INT_S16)copy.border_left_gap,
                 (INT_S16)copy.cell_top_gap);
    (void)copy.text_draw_flags();
    return 0;
}
