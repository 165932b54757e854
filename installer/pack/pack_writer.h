#pragma once
// The packing tool's output: the installation package (each described file
// under its packed name, the documents, the built-in fonts and, last,
// "database.bin", so any cut loses part of the database) and, unless only the
// package is asked for, a copy of the installer's ELF image with the package
// appended as the installation stream. Everything is built in a private
// folder beside the output and renamed into place only when complete.
#include <string>
#include <vector>
#include "core/types.h"

struct PACK_OPTIONS
{
    std::string installer;                 // the installer executable (its ELF image is copied)
    std::string fonts;                     // folder of the 23 built-in font files
    bool stand_in_fonts = false;           // without fonts: fonts-dejavu-core's faces (stand_in_fonts.h), else none
    INT_U32 stream_block_size = 1048576;   // uncompressed bytes per appended block
    INT_U32 package_block_size = 0;        // 0: the size that wastes least for the members
    bool compressed = true;
    int level = 6;                         // zlib level of compressed blocks
    bool package_only = false;             // write the package alone (for -a and -d)
};

// What a run found worth telling the publisher besides a refusal.
struct PACK_REPORT
{
    std::vector<std::string> warnings;     // "<file>:<line>: <item>: <what>" (or "<installer>: <what>") of what
                                           // packs but may disappoint
    INT_U32 package_block_size = 0;        // the package's block size
    bool block_size_chosen = false;        // chosen by the tool (no size given)
};

// Reads the description and writes output. False with a one-line message in
// error; nothing is left at output or beside it then. report, when given,
// receives the warnings and the block size.
[[nodiscard]] bool pack_installer(const char* description, const char* output, const PACK_OPTIONS& options,
                                  std::string* error, PACK_REPORT* report = nullptr);

// The block size, a power of two from 64 to 1048576, with which a package of
// members of these lengths wastes least (block headers and unused block ends).
INT_U32 least_waste_block_size(const std::vector<INT_U64>& lengths);

// Whether the file is the installer's ELF image (it carries the installer's
// marker section); false for any other program.
bool is_installer_image(const char* path);

// The warning for an installer image that carries debug sections (every
// setup would carry them too), naming their size; empty for one without.
std::string debug_information_warning(const std::string& path);

// Appends the installation stream of the package file package_path (its
// byte-order byte skipped) to the file at output_path, with the progress skin
// given by its picture (a PNG, empty: no skin), the bar and the title.
struct PACK_PROGRESS_SKIN;
[[nodiscard]] bool append_installation_stream(const std::string& output_path, const std::string& package_path,
                                              const PACK_PROGRESS_SKIN& skin, const PACK_OPTIONS& options,
                                              std::string* error);
