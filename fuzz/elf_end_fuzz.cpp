// Fuzzed bytes as the installer's own executable: where its ELF image ends
// (the appended data starts there) and whether it carries the installer's mark
// section. An end is never past the file, and the path form agrees with the
// descriptor form.
#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "elf_end.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_scratch_folder("elf-end-fuzz") + "/program";
    if (!fuzz_write_file(path, data, size))
        abort();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        abort();
    INT_U64 end = 0;
    const bool found = elf_image_end_fd(fd, size, &end);
    if (found && end > size)
        abort();
    (void)elf_has_section(fd, size, INSTALLER_MARK_SECTION);
    (void)elf_has_section(fd, size, ".text");
    close(fd);
    INT_U64 again = 0;
    if (elf_image_end(path.c_str(), &again) != found || (found && again != end))
        abort();
    return 0;
}
