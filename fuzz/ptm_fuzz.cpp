// Reads fuzzed bytes as a page tool manager file body (after its byte-order
// byte): version, optional image cache and the whole application record with
// every nested record. What loads is written back, read again and written once
// more: both writes must give the same bytes. Font and image records open no
// files.
#include <cstdint>
#include <cstdlib>

#include "../tests/support/memory_device.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ptm_load_files = 0;
    static WM_PTM_APP_INFO* app = new WM_PTM_APP_INFO();
    // The first byte is the file's byte-order byte.
    MEMORY_DEVICE device({data + 1, data + size}, data[0] & 1);
    if (!app->load_from_device(&device)) {
        app->clear();
        return 0;
    }

    MEMORY_DEVICE first({}, device.swap);
    if (!app->save_to_device(&first, 0))
        abort();
    first.seek(0, false);
    if (!app->load_from_device(&first))
        abort();
    MEMORY_DEVICE second({}, device.swap);
    if (!app->save_to_device(&second, 0) || second.bytes != first.bytes)
        abort();

    // Lookups and the layout over what was read.
    app->scale_layout(1024, 768, 1);
    (void)app->get_page_name(0, 0);
    (void)app->find_image("Image 1");
    app->clear();
    return 0;
}
