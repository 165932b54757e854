/*
 * Finds where an ELF image ends in a file and inspects its section names by reading the raw
 * headers with pread. Every read goes through read_at, which refuses ranges beyond file_length,
 * and image_end folds each table, segment and section range into a running maximum through extend.
 * elf_image_end_fd and walk_any_sections check the magic and pick the 32- or 64-bit template from
 * EI_CLASS. elf_has_section and elf_debug_section_bytes both drive walk_sections with a visitor
 * lambda.
 */
#include "elf_end.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

namespace
{
// Reads exactly size bytes at offset; false on a short read or an offset past the end.
bool read_at(int fd, INT_U64 file_length, INT_U64 offset, void* buffer, size_t size)
{
    // Comparing size with the room left avoids computing offset + size, which could wrap: with
    // file_length 100 and offset 90, a size of 20 is refused because only 10 bytes remain.
    if (offset > file_length || size > file_length - offset)
        return false;
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size)
    {
        // pread leaves the descriptor's file position untouched; a partial read loops, while 0 or
        // -1 ends with false.
        const ssize_t got = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Grows end to offset + size; false when the range wraps or leaves the file.
bool extend(INT_U64* end, INT_U64 offset, INT_U64 size, INT_U64 file_length)
{
    if (offset > file_length || size > file_length - offset)
        return false;
    if (offset + size > *end)
        *end = offset + size;
    return true;
}

// The native 64-bit and 32-bit forms share this walk; the byte order must be the
// host's (little-endian here), as an installer only carries its own image.
template <class EHDR, class PHDR, class SHDR>
bool image_end(int fd, INT_U64 file_length, INT_U64* end)
{
    EHDR header;
    if (!read_at(fd, file_length, 0, &header, sizeof header))
        return false;
    // A file with neither table ends right after the ELF header.
    INT_U64 result = sizeof header;

    if (header.e_phnum != 0)
    {
        // Each entry is read as a whole PHDR at a stride of e_phentsize, so a smaller stride is
        // refused; a larger one just skips trailing bytes.
        if (header.e_phentsize < sizeof(PHDR))
            return false;
        if (!extend(&result, header.e_phoff, INT_U64(header.e_phnum) * header.e_phentsize, file_length))
            return false;
        for (INT_U32 i = 0; i < header.e_phnum; ++i)
        {
            PHDR segment;
            if (!read_at(fd, file_length, header.e_phoff + INT_U64(i) * header.e_phentsize, &segment, sizeof segment))
                return false;
            // A segment with p_filesz 0 still moves the end up to its p_offset when that lies
            // further.
            if (!extend(&result, segment.p_offset, segment.p_filesz, file_length))
                return false;
        }
    }

    if (header.e_shoff != 0)
    {
        if (header.e_shentsize < sizeof(SHDR))
            return false;
        INT_U64 count = header.e_shnum;
        if (count == 0)
        {
            // Extended numbering: section 0 holds the real count.
            SHDR first;
            if (!read_at(fd, file_length, header.e_shoff, &first, sizeof first))
                return false;
            count = first.sh_size;
        }
        // Bounding count by file_length / e_shentsize keeps count * e_shentsize at or below
        // file_length, so the product cannot wrap.
        if (count > file_length / header.e_shentsize)
            return false;
        if (!extend(&result, header.e_shoff, count * header.e_shentsize, file_length))
            return false;
        for (INT_U64 i = 0; i < count; ++i)
        {
            SHDR section;
            if (!read_at(fd, file_length, header.e_shoff + i * header.e_shentsize, &section, sizeof section))
                return false;
            // SHT_NOBITS sections take no file bytes; skipping SHT_NULL also keeps section 0,
            // whose sh_size may hold the extended count, from being taken as a size.
            if (section.sh_type == SHT_NOBITS || section.sh_type == SHT_NULL)
                continue;
            if (!extend(&result, section.sh_offset, section.sh_size, file_length))
                return false;
        }
    }
    *end = result;
    return true;
}
// Calls visit(name, size) for every section whose name the section-name
// table holds whole within `room` bytes (terminator included; longer names
// are passed cut, without it, to a visit that reads only a prefix); stops
// when visit answers true. False when the headers cannot be read.
template <class EHDR, class SHDR, class VISIT>
bool walk_sections(int fd, INT_U64 file_length, size_t room, VISIT visit, bool* stopped)
{
    *stopped = false;
    EHDR header;
    if (!read_at(fd, file_length, 0, &header, sizeof header) || header.e_shoff == 0 ||
        header.e_shentsize < sizeof(SHDR))
        return false;
    SHDR first;
    if (!read_at(fd, file_length, header.e_shoff, &first, sizeof first))
        return false;
    const INT_U64 count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    // SHN_XINDEX means the name table's index, like the count, is stored in section 0.
    const INT_U64 names_index = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    SHDR names;
    if (count > file_length / header.e_shentsize || names_index >= count ||
        !read_at(fd, file_length, header.e_shoff + names_index * header.e_shentsize, &names, sizeof names))
        return false;
    char found[64] = {};
    // A room over 64 bytes is refused, so elf_has_section fails for names of 64 bytes or more.
    if (room > sizeof found)
        return false;
    for (INT_U64 i = 0; i < count; ++i)
    {
        SHDR section;
        if (!read_at(fd, file_length, header.e_shoff + i * header.e_shentsize, &section, sizeof section))
            return false;
        if (section.sh_name >= names.sh_size)
            continue;
        const INT_U64 left = names.sh_size - section.sh_name;
        const size_t length = left < room ? static_cast<size_t>(left) : room;
        // Clearing before each read keeps bytes of a longer earlier name out of a shorter one.
        std::memset(found, 0, sizeof found);
        // A name whose bytes cannot be read is skipped rather than failing the walk.
        if (read_at(fd, file_length, names.sh_offset + section.sh_name, found, length) &&
            visit(found, length, static_cast<INT_U64>(section.sh_size)))
        {
            *stopped = true;
            return true;
        }
    }
    return true;
}

// walk_sections for the file's class.
template <class VISIT>
bool walk_any_sections(int fd, INT_U64 file_length, size_t room, VISIT visit, bool* stopped)
{
    unsigned char ident[EI_NIDENT];
    *stopped = false;
    if (!read_at(fd, file_length, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return false;
    if (ident[EI_CLASS] == ELFCLASS64)
        return walk_sections<Elf64_Ehdr, Elf64_Shdr>(fd, file_length, room, visit, stopped);
    if (ident[EI_CLASS] == ELFCLASS32)
        return walk_sections<Elf32_Ehdr, Elf32_Shdr>(fd, file_length, room, visit, stopped);
    return false;
}

bool starts_with(const char* text, size_t length, const char* prefix)
{
    const size_t prefix_length = std::strlen(prefix);
    return length >= prefix_length && std::memcmp(text, prefix, prefix_length) == 0;
}
} // namespace

bool elf_has_section(int fd, INT_U64 file_length, const char* name)
{
    // The terminator is part of the compared length, so only an exact name matches: a section
    // ".marn_installerX" differs from ".marn_installer" at byte 15, where 'X' meets the
    // terminator.
    const size_t length = std::strlen(name) + 1;
    bool found = false;
    return walk_any_sections(
               fd, file_length, length,
               [&](const char* section, size_t read, INT_U64) {
                   return read == length && std::memcmp(section, name, length) == 0;
               },
               &found) &&
           found;
}

bool elf_debug_section_bytes(int fd, INT_U64 file_length, INT_U64* bytes)
{
    INT_U64 total = 0;
    bool stopped = false;
    const bool read = walk_any_sections(
        fd, file_length, 8,
        [&](const char* section, size_t length, INT_U64 size) {
            // Eight bytes cover the seven-byte prefixes; a name shorter than its prefix fails
            // starts_with's length test.
            if (starts_with(section, length, ".debug_") || starts_with(section, length, ".zdebug"))
                total += size;
            // Returning false keeps the walk going over every section so all debug sizes are
            // summed.
            return false;
        },
        &stopped);
    *bytes = read ? total : 0;
    return read;
}

bool elf_image_end_fd(int fd, INT_U64 file_length, INT_U64* end)
{
    unsigned char ident[EI_NIDENT];
    if (!read_at(fd, file_length, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return false;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The headers are read as raw host structures, so a file of the other byte order is refused.
    if (ident[EI_DATA] != ELFDATA2LSB)
        return false;
#else
    if (ident[EI_DATA] != ELFDATA2MSB)
        return false;
#endif
    if (ident[EI_CLASS] == ELFCLASS64)
        return image_end<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(fd, file_length, end);
    if (ident[EI_CLASS] == ELFCLASS32)
        return image_end<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(fd, file_length, end);
    return false;
}

bool elf_image_end(const char* path, INT_U64* end)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool found = false;
    // Only regular files are examined; a directory or device yields false, and the descriptor is
    // closed on every path after open.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        found = elf_image_end_fd(fd, static_cast<INT_U64>(info.st_size), end);
    close(fd);
    return found;
}
