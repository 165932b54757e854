// Packing and unpacking a large installation against tar in the same run:
// about 200 MiB in about 5,000 files (mostly small, a few of several MiB, text
// and binary mixed) are packed by the packing tool and unpacked by the
// installer's stream reader, and the same tree is archived with `tar -czf` and
// extracted with `tar -xzf`. Prints the times, their ratios (ours / tar), the
// packed size against the tar.gz and the size of the stripped installer stub.
// MARN_BENCH_SCALE (default 1) scales the amount of data.
// The install step's own timing is added by its issue.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/data_file.h"
#include "core/folder.h"
#include "elf_end.h"
#include "pack_writer.h"
#include "unpack_stream.h"

namespace
{
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

long long size_of(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

FOLDER folder_at(const std::string& path)
{
    FOLDER folder;
    std::snprintf(folder.path, sizeof folder.path, "%s", path.c_str());
    return folder;
}

bool write_file(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// Text from a small vocabulary (compresses as source code and documents do),
// or bytes that do not compress.
std::string make_content(std::mt19937& random, size_t size, bool text)
{
    static const char* const words[] = {"install", "file",   "window", "package", "the", "of",  "data",
                                        "return",  "if",     "value",  "int",     "for", "{",   "}",
                                        "=",       "folder", "name",   "size",    ";",   "\n"};
    std::string bytes;
    bytes.reserve(size + 16);
    if (text)
        while (bytes.size() < size)
        {
            bytes += words[random() % (sizeof words / sizeof words[0])];
            bytes += ' ';
        }
    else
        while (bytes.size() < size)
        {
            const INT_U32 word = random();
            bytes.append(reinterpret_cast<const char*>(&word), 4);
        }
    bytes.resize(size);
    return bytes;
}

int run_command(const std::string& command) { return std::system(command.c_str()); }
}   // namespace

int main(int argc, char** argv)
{
    const char* scale_text = std::getenv("MARN_BENCH_SCALE");
    const double scale = scale_text != nullptr ? std::atof(scale_text) : 1.0;
    std::string installer = argc > 1 ? argv[1] : "";
    if (installer.empty())
    {
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
        installer = path.substr(0, path.rfind('/') + 1) + "installer";
    }
    char pattern[] = "/tmp/install_bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string root = pattern;
    const std::string tree = root + "/tree";
    mkdir(tree.c_str(), 0700);

    // The tree: 100 folders; 20 large files of 2-8 MiB, the rest small.
    std::mt19937 random(12345);
    const int small_count = static_cast<int>(4980 * scale), large_count = static_cast<int>(20 * scale);
    std::string description = "<INSTALLER>\n\t<INSTALLATION name=\"all\">\n";
    long long total = 0;
    for (int i = 0; i < small_count + large_count; ++i)
    {
        const std::string folder = "d" + std::to_string(i % 100);
        mkdir((tree + "/" + folder).c_str(), 0700);
        const bool large = i >= small_count;
        const size_t size = large ? (2 + random() % 7) << 20 : 1024 + random() % 40960;
        const std::string name = "f" + std::to_string(i) + (i % 2 ? ".txt" : ".bin");
        if (!write_file(tree + "/" + folder + "/" + name, make_content(random, size, i % 2 == 1)))
            return 1;
        total += static_cast<long long>(size);
        description += "\t\t<FILE src_name=\"" + name + "\" src_path_from_xml=\"tree/" + folder +
                       "\" dest_path_from_inst_loc=\"$HERE/" + folder + "\"/>\n";
    }
    description += "\t</INSTALLATION>\n</INSTALLER>\n";
    if (!write_file(root + "/setup.xml", description))
        return 1;
    std::printf("install_bench: %d files, %.1f MiB\n", small_count + large_count, total / 1048576.0);

    // Ours: pack onto the installer, then unpack the appended stream.
    PACK_OPTIONS options;
    options.installer = installer;
    std::string error;
    auto start = clock_type::now();
    if (!pack_installer((root + "/setup.xml").c_str(), (root + "/setup").c_str(), options, &error))
    {
        std::fprintf(stderr, "install_bench: %s\n", error.c_str());
        return 1;
    }
    const double pack_time = seconds_since(start);

    start = clock_type::now();
    INT_U64 end = 0;
    bool unpacked = elf_image_end((root + "/setup").c_str(), &end);
    DATA_FILE* in = open_data_file(folder_at(root), "setup", 0, 255, false);
    DATA_FILE* out = new DATA_FILE(static_cast<INT_S32>(options.stream_block_size));
    unpacked = unpacked && in != nullptr && out->create_exclusive(folder_at(root), "installer.pkg", 255);
    if (unpacked)
    {
        in->seek(static_cast<INT_U32>(end - 1), false);
        BOUNDED_READER reader(in, static_cast<INT_U32>(in->length()));
        APPENDED_DATA_HEADER header;
        unpacked = read_appended_header(&reader, &header) && copy_appended_blocks(&reader, header, out, nullptr, nullptr);
    }
    unpacked = close_data_file(&out) && unpacked;
    close_data_file(&in);
    const double unpack_time = seconds_since(start);
    if (!unpacked)
    {
        std::fprintf(stderr, "install_bench: unpacking failed\n");
        return 1;
    }

    // tar on the same tree.
    start = clock_type::now();
    if (run_command("tar -czf '" + root + "/tree.tar.gz' -C '" + root + "' tree") != 0)
        return 1;
    const double tar_time = seconds_since(start);
    mkdir((root + "/untar").c_str(), 0700);
    start = clock_type::now();
    if (run_command("tar -xzf '" + root + "/tree.tar.gz' -C '" + root + "/untar'") != 0)
        return 1;
    const double untar_time = seconds_since(start);

    if (run_command("strip -o '" + root + "/stub' '" + installer + "' 2>/dev/null") != 0)
        std::fprintf(stderr, "install_bench: strip failed\n");
    const long long stub = size_of(root + "/stub");
    INT_U64 image_end = 0;
    if (!elf_image_end((root + "/setup").c_str(), &image_end))
        return 1;
    const long long packed = size_of(root + "/setup") - static_cast<long long>(image_end);
    const long long tar_size = size_of(root + "/tree.tar.gz");

    std::printf("pack:    %8.2f s   tar -czf: %8.2f s   ratio %.2f\n", pack_time, tar_time, pack_time / tar_time);
    std::printf("unpack:  %8.2f s   tar -xzf: %8.2f s   ratio %.2f\n", unpack_time, untar_time,
                unpack_time / untar_time);
    std::printf("packed data: %.1f MiB   tar.gz: %.1f MiB   ratio %.3f (target within 5%%)\n", packed / 1048576.0,
                tar_size / 1048576.0, static_cast<double>(packed) / static_cast<double>(tar_size));
    std::printf("stripped installer stub: %.2f MiB (%lld bytes)\n", stub / 1048576.0, stub);
    run_command("rm -rf '" + root + "'");
    return 0;
}
