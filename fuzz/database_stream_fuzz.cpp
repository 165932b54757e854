// Reads fuzzed bytes as an installation database file ("installer.idx" form:
// the byte-order byte, then the stream). What was read is written back, read
// again and written once more: both writes must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/support/memory_device.h"
#include "core/data_file.h"
#include "database.h"
#include "fuzz_support.h"
#include "graphics/image_cache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every read clears the database, which refreshes the system information
    // and so asks "getconf": with no PATH that fails at once.
    setenv("PATH", fuzz_scratch_folder("database_stream_fuzz").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
    static DATABASE db;
    const std::string& folder_path = fuzz_scratch_folder("database_stream_fuzz");
    if (!fuzz_write_file(folder_path + "/installer.idx", data, size))
        abort();
    snprintf(db.data_folder.path, sizeof db.data_folder.path, "%s", folder_path.c_str());
    if (!db.load_index()) {
        db.clear();
        return 0;
    }
    // Large images make the round trip slow without finding more.
    for (LLIST_NODE* node = global_image_cache()->entries.head; node != nullptr; node = node->next)
        if ((INT_S32) static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node))->image.width *
                static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node))->image.height > 65536)
            return 0;

    MEMORY_DEVICE first;
    if (!db.put_to_data_device(&first))
        abort();
    first.seek(0, false);
    if (!db.get_from_data_device(&first))
        abort();
    MEMORY_DEVICE second;
    if (!db.put_to_data_device(&second) || second.bytes != first.bytes)
        abort();
    // The decisions that read the records.
    (void)db.next_page();
    (void)db.previous_page();
    for (INT_S32 i = 0; i < db.install_sz; i++)
        for (INT_S32 f = 0; f < db.installations[i].file_sz; f++)
            (void)db.check_platform(db.installations[i].files[f].platform);
    (void)db.text(INSTALLER_TITLE);
    db.clear();
    return 0;
}
