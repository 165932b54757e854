// installer-pack: writes an installation description onto a copy of the
// installer's ELF image as its appended installation data. No display needed.
#include <getopt.h>
#include <csignal>
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "pack_writer.h"

namespace
{
// The same text goes to stdout for -h and to stderr after a usage error.
void usage(FILE* stream, const char* program)
{
    std::fprintf(stream,
                 "Usage: %s [-h] [-i installer] [-f fonts] [-b stream_block] [-k package_block] [-r] [-z level] [-p]"
                 " description.xml output\n"
                 "\t-h\tprint this help (also --help)\n"
                 "\t-i\tinstaller executable whose ELF image is copied (default: \"installer\" beside this tool)\n"
                 "\t-f\tfolder holding the 23 built-in font files to pack (default: the faces of fonts-dejavu-core\n"
                 "\t\tin $DEJAVU_FOLDER or /usr/share/fonts/truetype/dejavu standing in for them)\n"
                 "\t-b\tuncompressed bytes per appended block (default 1048576)\n"
                 "\t-k\tpackage block size (default: the power of two from 64 to 1048576 that wastes least)\n"
                 "\t-r\tstore the blocks raw, not compressed\n"
                 "\t-z\tzlib compression level 0-9 (default 6)\n"
                 "\t-p\twrite the package alone (for -a and -d)\n"
                 "The description's elements and attributes: docs/description.md.\n",
                 program);
}

// Accepts only a whole decimal number from 1 to 4294967295 and leaves value untouched otherwise:
// "65536" passes, "64k" fails on the trailing k, "0" fails.
bool size_value(const char* text, INT_U32* value)
{
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    // The leading minus is rejected by hand because strtoull would turn "-1" into a huge positive
    // value instead of failing.
    if (text[0] == '\0' || text[0] == '-' || *end != '\0' || parsed == 0 || parsed > 0xFFFFFFFFull)
        return false;
    *value = static_cast<INT_U32>(parsed);
    return true;
}

// Finds this tool's own path and swaps its last component for "installer", so the default
// installer is the one beside the tool; a failed readlink falls back to the bare name.
std::string default_installer()
{
    char self[PATH_MAX];
    // readlink does not end the text with a zero byte, so the returned length builds the string;
    // one byte of the buffer is kept back.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "installer";
    std::string path(self, static_cast<size_t>(length));
    // The path from /proc/self/exe is absolute, so rfind finds a slash and the folder keeps its
    // trailing '/'.
    return path.substr(0, path.rfind('/') + 1) + "installer";
}
} // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit writes fail (and the work folder is removed)
    // instead of the signal ending the tool half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    PACK_OPTIONS options;
    // The only long option is --help, mapped to the same 'h' as -h.
    const option long_options[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
    int option;
    while ((option = getopt_long(argc, argv, "hi:f:b:k:rz:p", long_options, nullptr)) != -1)
    {
        switch (option)
        {
        case 'h':
            usage(stdout, argv[0]);
            return 0;
        case 'i':
            options.installer = optarg;
            break;
        case 'f':
            options.fonts = optarg;
            break;
        case 'b':
        // -b and -k share one parser; the option letter picks which size field receives the value.
        case 'k':
            if (!size_value(optarg, option == 'b' ? &options.stream_block_size : &options.package_block_size))
            {
                std::fprintf(stderr, "%s: -%c: \"%s\" is not a block size\n", argv[0], option, optarg);
                return 2;
            }
            break;
        case 'r':
            options.compressed = false;
            break;
        case 'z':
            // Exactly one digit: "10", "" and "a" all fail.
            if (optarg[0] < '0' || optarg[0] > '9' || optarg[1] != '\0')
            {
                std::fprintf(stderr, "%s: -z: \"%s\" is not a level from 0 to 9\n", argv[0], optarg);
                return 2;
            }
            options.level = optarg[0] - '0';
            break;
        case 'p':
            options.package_only = true;
            break;
        default:
            usage(stderr, argv[0]);
            return 2;
        }
    }
    // After the options exactly two operands must remain: the description and the output.
    if (argc - optind != 2)
    {
        usage(stderr, argv[0]);
        return 2;
    }
    // An empty installer path means -i was not given.
    if (options.installer.empty())
        options.installer = default_installer();
    options.stand_in_fonts = options.fonts.empty();
    std::string error;
    PACK_REPORT report;
    const bool packed = pack_installer(argv[optind], argv[optind + 1], options, &error, &report);
    // Warnings print even when packing failed, before its error; usage errors exit with 2, packing
    // errors with 1.
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "%s: warning: %s\n", argv[0], warning.c_str());
    if (!packed)
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    // The chosen block size is reported only when the packer picked it, that is when -k was not
    // given.
    if (report.block_size_chosen)
        std::printf("%s: package block size %u bytes (the size that wastes least for these files; -k sets another)\n",
                    argv[0], static_cast<unsigned>(report.package_block_size));
    return 0;
}
