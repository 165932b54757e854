#pragma once
// Where an executable's ELF image ends: the installation data is appended after
// it. The end is the largest of the section-header table's end, every program
// segment's file end and every section's file end (sections that occupy no file
// bytes excepted), taken from the file's own headers, so it holds for stripped
// executables as well.
#include "core/types.h"

// The image end of the open file descriptor fd of file_length bytes. False when
// the file is no ELF file or its headers are damaged (a table or segment that
// lies past the end of the file, an entry size too small for its class).
[[nodiscard]] bool elf_image_end_fd(int fd, INT_U64 file_length, INT_U64* end);

// The same for a file named by an absolute path.
[[nodiscard]] bool elf_image_end(const char* path, INT_U64* end);

// The section that marks the installer's own image (installer_main.cpp puts a
// word into it); the packing tool refuses to append data to any other program.
#define INSTALLER_MARK_SECTION ".marn_installer"

// Whether the ELF file open as fd of file_length bytes has a section of that name.
[[nodiscard]] bool elf_has_section(int fd, INT_U64 file_length, const char* name);

// The bytes of the debug sections (names beginning ".debug_" or ".zdebug") of
// the ELF file open as fd: what strip --strip-debug would take away. False
// when the section headers cannot be read.
[[nodiscard]] bool elf_debug_section_bytes(int fd, INT_U64 file_length, INT_U64* bytes);
