// Reads fuzzed bytes through a data file: the first byte picks gzip mode, the
// byte-order byte and a read-write open; the rest of the input is the file, and
// also drives a sequence of reads and seeks of varied sizes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "platform/linux/file_system.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    const bool compressed = options & 1;
    const INT_U8 byte_order = (options & 2) ? 255 : 0;
    const INT_S32 mode = (options & 4) && !compressed ? 2 : 0;
    const std::string& scratch = fuzz_scratch_folder("data-file-fuzz");
    if (!fuzz_write_file(scratch + "/input", data + 1, size - 1))
        abort();

    FOLDER folder;
    if (!folder_set_if_directory(&folder, scratch.c_str()))
        abort();
    DATA_FILE* file = new DATA_FILE(1024);
    if (!file->open(folder, "input", mode, byte_order, compressed))
    {
        delete file;
        return 0;
    }
    std::vector<uint8_t> sink(4096);
    INT_S32 length = file->length();
    for (size_t i = 1; i < size; i++)
    {
        INT_S32 count = static_cast<INT_S32>(data[i] * 17 % 4096);
        switch (data[i] % 5)
        {
        case 0:
            file->seek(static_cast<INT_U32>(data[i]) * 31 % static_cast<INT_U32>(length + 1), false);
            break;
        case 1:
            file->seek(static_cast<INT_U32>(-static_cast<INT_S32>(data[i])), true);
            break;
        case 2:
            if (mode == 2)
                file->write(data + 1, static_cast<INT_S32>((size - 1) % 64));
            break;
        default:
            file->read(sink.data(), count);
            break;
        }
        file->tell();
        if (file->eof())
            break;
    }
    INT_U32 value;
    file->read_u32(&value);
    close_data_file(&file);
    return 0;
}
