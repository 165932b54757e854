// Fuzzed bytes as the packing tool's installation description, read beside a
// few files it may name (files/readme.txt, files/data.bin, licence.txt,
// readme.txt, back.png). A description that loads gives a database that writes
// and reads back whole, and members named with absolute sources.
#include <sys/stat.h>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/data_file.h"
#include "../tests/support/memory_device.h"
#include "database.h"
#include "fuzz_support.h"
#include "pack_description.h"

namespace
{
std::string folder;

void write_text(const std::string& name, const std::string& text)
{
    if (!fuzz_write_file(folder + "/" + name, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A database refreshes the system information, which asks "getconf":
    // with no PATH that fails at once.
    folder = fuzz_scratch_folder("pack-description-fuzz");
    setenv("PATH", folder.c_str(), 1);
    mkdir((folder + "/files").c_str(), 0700);
    write_text("files/readme.txt", "a readme\nof two lines\n");
    write_text("files/data.bin", std::string("\x01\x02\x03\x00\xff", 5));
    write_text("licence.txt", "Licence\n");
    write_text("readme.txt", "Read me\n");
    // A 1 x 1 PNG.
    write_text("back.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                                       "\0\0\0\rIDATx\x9c" "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d"
                                       "\0\0\0\0IEND\xae" "B`\x82", 70));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
    static DATABASE* database = new DATABASE();
    const std::string path = folder + "/setup.xml";
    if (!fuzz_write_file(path, data, size))
        abort();
    PACK_DESCRIPTION description;
    if (!description.load(path.c_str(), database))
        return 0;
    for (const PACK_MEMBER& member : description.members)
        if (member.name.empty() || member.source.empty() || member.source[0] != '/')
            abort();
    MEMORY_DEVICE first;
    if (!database->put_to_data_device(&first))
        abort();
    first.seek(0, false);
    if (!database->get_from_data_device(&first))
        abort();
    MEMORY_DEVICE second;
    if (!database->put_to_data_device(&second) || second.bytes != first.bytes)
        abort();
    database->clear();
    return 0;
}
