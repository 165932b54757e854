#pragma once
// Shared by the unpacking, package-loading and packing tests: where the built
// programs are, a small package made by the packing tool, and an installer
// with a package appended.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/data_file.h"
#include "elf_end.h"
#include "pack_description.h"
#include "pack_writer.h"
#include "test_support.h"

// The build folder: $MARN_BUILD_DIR under ctest, else the test program's folder.
inline std::string build_folder()
{
    if (const char* dir = getenv("MARN_BUILD_DIR"))
        return dir;
    return test_program_folder();
}

inline std::string installer_program() { return build_folder() + "/installer"; }
inline std::string pack_program() { return build_folder() + "/installer-pack"; }

// Runs a shell command line; its status and what it printed on both streams.
inline std::pair<int, std::string> run_command(const std::string& command)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string output;
    if (pipe == nullptr)
        return {-1, output};
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status), output};
}

inline long long file_size(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Bytes that do not compress.
inline std::string random_bytes(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// A description with one installation of two files (one text of about 1.5 MiB,
// one of 100 KiB that does not compress) and one language with a licence,
// written into tree/desc; answers the description's path.
inline std::string write_small_description(const TEMP_TREE& tree, const std::string& extra_installer = "",
                                           const std::string& extra_installation = "")
{
    std::string text;
    for (int line = 0; text.size() < 1536 * 1024; ++line)
        text += "line " + std::to_string(line) + " of the readme text, repeated to fill blocks\n";
    tree.write_file("desc/files/readme.txt", text);
    tree.write_file("desc/files/noise.bin", random_bytes(100 * 1024, 7));
    tree.write_file("desc/licence.txt", "Licence\nsecond line\n");
    tree.write_file("desc/setup.xml",
                    "<INSTALLER file_cache_sz=\"65536\" default_language_name=\"English\">\n"
                    "\t<APPLICATION version=\"1.0\" build_number=\"3\" app_string=\"demo\"/>\n"
                    "\t<WINDOW width=\"640\" height=\"480\" fullscreen=\"no\" show_bg_title=\"no\"/>\n" +
                        extra_installer +
                        "\t<INSTALLATION name=\"full\" allow_system_paths=\"no\" default_path=\"$ROOT0/opt\">\n"
                        "\t\t<FILE src_name=\"readme.txt\" src_path_from_xml=\"files\" dest_path_from_inst_loc=\"$HERE\"/>\n"
                        "\t\t<FILE src_name=\"noise.bin\" src_path_from_xml=\"files\" dest_path_from_inst_loc=\"$HERE/data\"/>\n" +
                        extra_installation +
                        "\t</INSTALLATION>\n"
                        "\t<LANGUAGE name=\"English\">\n"
                        "\t\t<INSTALLER_TITLE string=\"Demo Setup\"/>\n"
                        "\t\t<INSTALLATION name=\"full\" string=\"Full\"/>\n"
                        "\t\t<LICENCE path=\"\" filename=\"licence.txt\"/>\n"
                        "\t</LANGUAGE>\n"
                        "</INSTALLER>\n");
    return tree.sub("desc/setup.xml");
}

// The package alone, written by the tool into tree/name.
inline std::string make_package(const TEMP_TREE& tree, const std::string& description, const std::string& name,
                                const PACK_OPTIONS& base = PACK_OPTIONS())
{
    PACK_OPTIONS options = base;
    options.package_only = true;
    std::string error;
    EXPECT_TRUE(pack_installer(description.c_str(), tree.sub(name).c_str(), options, &error)) << error;
    return tree.sub(name);
}

// A copy of the built installer's ELF image at path.
inline void copy_installer_image(const std::string& path)
{
    INT_U64 end = 0;
    ASSERT_TRUE(elf_image_end(installer_program().c_str(), &end));
    const std::string bytes = read_whole_file(installer_program());
    ASSERT_GE(bytes.size(), end);
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(end, fwrite(bytes.data(), 1, end, file));
    fclose(file);
    chmod(path.c_str(), 0755);
}
