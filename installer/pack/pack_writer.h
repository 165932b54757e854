#pragma once
// The packing tool's output: the installation package (each described file
// under its packed name, the documents, the built-in fonts and, last,
// "database.bin", so any cut loses part of the database) and, unless only the
// package is asked for, a copy of the installer's ELF image with the package
// appended as the installation stream. Everything is built in a private
// folder beside the output and renamed into place only when complete.
#include <string>
#include "core/types.h"

struct PACK_OPTIONS
{
    std::string installer;                 // the installer executable (its ELF image is copied)
    std::string fonts;                     // folder of the 23 built-in font files; empty: none
    INT_U32 stream_block_size = 1048576;   // uncompressed bytes per appended block
    INT_U32 package_block_size = 4096;
    bool compressed = true;
    int level = 6;                         // zlib level of compressed blocks
    bool package_only = false;             // write the package alone (for -a and -d)
};

// Reads the description and writes output. False with a one-line message in
// error; nothing is left at output or beside it then.
[[nodiscard]] bool pack_installer(const char* description, const char* output, const PACK_OPTIONS& options,
                                  std::string* error);

// Appends the installation stream of the package file package_path (its
// byte-order byte skipped) to the file at output_path, with the progress skin
// given by its picture (a PNG, empty: no skin), the bar and the title.
struct PACK_PROGRESS_SKIN;
[[nodiscard]] bool append_installation_stream(const std::string& output_path, const std::string& package_path,
                                              const PACK_PROGRESS_SKIN& skin, const PACK_OPTIONS& options,
                                              std::string* error);
