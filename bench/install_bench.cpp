// Packing and unpacking a large installation against tar in the same run:
// about 200 MiB in about 5,000 files (mostly small, a few of several MiB, text
// and binary mixed) are packed by the packing tool and unpacked by the
// installer's stream reader, and the same tree is archived with `tar -czf` and
// extracted with `tar -xzf`. Prints the times, their ratios (ours / tar), the
// packed size against the tar.gz and the size of the stripped installer stub.
// Then the same tree is installed by the real installer (packed with the
// sample's pages and fonts, run under a private Xvfb as a user without a
// password entry whose home is in the bench tree, walked through its pages by
// XTEST), and extracted from a makeself archive. A second case does the same
// for many small files (20,000 of 1-4 KiB): the package block size the tool
// picks, the temporary package's size against the one of 4096-byte blocks,
// and the installer's time against tar -xzf and makeself. MARN_BENCH_SCALE
// (default 1) scales the amount of data.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/installer/installer_session.h"
#include "bench_support.h"
#include "core/data_file.h"
#include "core/folder.h"
#include "database.h"
#include "elf_end.h"
#include "pack_writer.h"
#include "unpack_stream.h"

namespace
{
// The file's size in bytes, or -1 when stat fails.
long long size_of(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// snprintf cuts a path that is longer than the FOLDER buffer to fit it.
FOLDER folder_at(const std::string& path)
{
    FOLDER folder;
    std::snprintf(folder.path, sizeof folder.path, "%s", path.c_str());
    return folder;
}

// True only when every byte was written and the close succeeded. fclose runs even after a short
// write.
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
    // Twenty tokens, so random() % 20 picks one evenly. The few repeated words make the text
    // compress well.
    static const char* const words[] = {"install", "file",   "window", "package", "the", "of",  "data",
                                        "return",  "if",     "value",  "int",     "for", "{",   "}",
                                        "=",       "folder", "name",   "size",    ";",   "\n"};
    std::string bytes;
    bytes.reserve(size + 16);
    if (text)
        while (bytes.size() < size)
        {
            // Each word is followed by a space, so the loop can overshoot size by up to eight
            // bytes. The resize below trims it, and the reserve of size + 16 covers the overshoot.
            bytes += words[random() % (sizeof words / sizeof words[0])];
            bytes += ' ';
        }
    else
        while (bytes.size() < size)
        {
            // Appends four bytes of generator output at a time. For example, size 1030 grows to
            // 1032 and is trimmed back to 1030.
            const INT_U32 word = random();
            bytes.append(reinterpret_cast<const char*>(&word), 4);
        }
    bytes.resize(size);
    return bytes;
}

// Returns system's status; non-zero means the shell could not run the command or the command
// failed.
int run_command(const std::string& command) { return std::system(command.c_str()); }

// Reads the whole file. A missing file reads as an empty string, which lets the log poll run
// before the log exists.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls condition every 5 ms; false after the timeout.
bool wait_for(const std::function<bool()>& condition, double seconds)
{
    // Passes a 5 ms polling interval to the shared helper.
    return installer_session::wait_until(condition, seconds, 5);
}

// A private Xvfb on a display number it picks itself.
struct XVFB
{
    // pid stays 0 or below when Xvfb did not come up, and name is then empty. The destructor
    // signals only a positive pid.
    pid_t pid = -1;
    std::string name;

    // One 1024x768 screen at 24 bits.
    XVFB() { pid = start_xvfb("1024x768x24", &name); }
    ~XVFB()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The installer as a person runs it: its window found, its pages clicked.
struct INSTALLER_RUN
{
    // Each early return in time_installer relies on this destructor: it kills and reaps the
    // installer, if it is still recorded, and closes the display.
    Display* display = nullptr;
    Window window = 0;
    pid_t child = -1;

    ~INSTALLER_RUN()
    {
        if (child > 0)
        {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (display != nullptr)
            XCloseDisplay(display);
    }

    bool find_window() { return installer_session::find_installer_window(display, &window); }

    std::vector<uint32_t> title() { return installer_session::dialog_title(display, window); }

    // Until the title differs from before and holds still for 60 ms.
    bool wait_for_new_title(const std::vector<uint32_t>& before)
    {
        installer_session::NEW_TITLE_WATCH watch(before);
        // Only a settled title leads to the 15 ms sleep and then true. The comma expression keeps
        // the wait inside the condition. The timeout is 30 s.
        return wait_for([&] { return watch.settled(title()) && (sleep_ms(15), true); }, 30);
    }

    void click(int x, int y) { installer_session::click_dialog(display, window, x, y, 200, 150); }

    // Up to three clicks. The title is taken once before them, so a click that takes effect late
    // still counts as moving on.
    bool click_to_next_page(int x, int y)
    {
        const std::vector<uint32_t> before = title();
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            click(x, y);
            if (wait_for_new_title(before))
                return true;
        }
        return false;
    }
};

// Installs the tree with the real installer; false with a message on failure.
bool time_installer(const std::string& root, const std::string& installer, const std::vector<std::string>& files,
                    double* to_window, double* to_first_page, double* install_time)
{
    const std::string sample = std::string(MARN_SOURCE_ROOT) + "/data/sample";
    std::string description = read_file(sample + "/sample.xml");
    // Everything from the sample's "\t<INSTALLATION " up to, but not including, "</INSTALLATION>"
    // is replaced by the new opening tag, this bench's FILE lines and a tab. The sample's closing
    // tag and its other sections stay.
    const size_t begin = description.find("\t<INSTALLATION ");
    const size_t end = description.find("</INSTALLATION>", begin);
    if (begin == std::string::npos || end == std::string::npos)
        return std::fprintf(stderr, "install_bench: the sample description has no installation\n"), false;
    std::string installation = "\t<INSTALLATION name=\"standard\" allow_system_paths=\"no\" default_path=\"$USERAPP\">\n";
    for (const std::string& file : files)
        installation += file;
    description.replace(begin, end - begin, installation + "\t");
    // The sample's docs folder is linked beside real.xml, so the description's paths to docs
    // resolve from root.
    if (!write_file(root + "/real.xml", description) || symlink((sample + "/docs").c_str(), (root + "/docs").c_str()) != 0)
        return std::fprintf(stderr, "install_bench: cannot write the description\n"), false;
    PACK_OPTIONS options;
    options.installer = installer;
    options.stand_in_fonts = true;   // fonts-dejavu-core
    std::string error;
    if (!pack_installer((root + "/real.xml").c_str(), (root + "/real-setup").c_str(), options, &error))
        return std::fprintf(stderr, "install_bench: %s\n", error.c_str()), false;

    // A 0 result counts as failure below, so the installer never runs as root.
    const uid_t user = installer_session::user_without_entry(54321);
    const std::string home = root + "/home";
    // Home and its subfolders are created with mode 0700 before ownership passes to the user, so
    // only that user can enter them.
    for (const char* folder : {"", "/tmp", "/Desktop", "/.config", "/.local", "/.local/share", "/.cache", "/run"})
        mkdir((home + folder).c_str(), 0700);
    // root and real-setup get mode 0755 so the other user can reach and run the installer.
    chmod(root.c_str(), 0755);
    chmod((root + "/real-setup").c_str(), 0755);
    if (user == 0 || run_command("chown -R " + std::to_string(user) + ":" + std::to_string(user) + " '" + home + "'") != 0)
        return std::fprintf(stderr, "install_bench: cannot hand the home folder over\n"), false;

    // server is declared before run, so on every return run's destructor kills the installer and
    // closes the display before Xvfb is stopped.
    XVFB server;
    if (server.name.empty())
        return std::fprintf(stderr, "install_bench: Xvfb did not start\n"), false;
    INSTALLER_RUN run;
    const std::vector<std::string> environment = installer_session::installer_environment(server.name, home);
    // Flushes every stdio stream before the installer starts, so no pending output is shared with
    // the new process.
    std::fflush(nullptr);
    // The clock starts before the launch, so to_window includes the installer's own unpacking.
    const auto start = clock_type::now();
    run.child = installer_session::start_as_user(root + "/real-setup", user, home, environment, root + "/installer.out");
    run.display = XOpenDisplay(server.name.c_str());
    // A window listed by XQueryTree may be gone by the next request.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (run.child < 0 || run.display == nullptr)
        return std::fprintf(stderr, "install_bench: cannot start the installer or reach Xvfb\n"), false;
    // Waits up to 60 s for the window and then up to 30 s for a title bar. The installer's output
    // is printed when no window shows.
    if (!wait_for([&] { return run.find_window(); }, 60))
        return std::fprintf(stderr, "install_bench: no installer window\n%s", read_file(root + "/installer.out").c_str()),
               false;
    *to_window = seconds_since(start);
    if (!wait_for([&] { return installer_session::has_title_bar(run.title()); }, 30))
        return std::fprintf(stderr, "install_bench: no first page\n"), false;
    *to_first_page = seconds_since(start);
    // An empty "before" waits for the first title to settle. The two clicks then pass the language
    // and licence pages.
    if (!run.wait_for_new_title({}) || !run.click_to_next_page(293, 191) || !run.click_to_next_page(572, 423))
        return std::fprintf(stderr, "install_bench: the language or licence page did not move on\n"), false;

    // Install: timed from the button's release to the log's completion line.
    const std::string log_path = home + "/.marn-sample/bin/install_log.txt";
    run.click(572, 423);
    // The timer starts once the click call has returned.
    const auto install_start = clock_type::now();
    // The log is reread in full every 5 ms for up to 600 s until the completion line appears.
    if (!wait_for([&] { return read_file(log_path).find("Installation completed") != std::string::npos; }, 600))
        return std::fprintf(stderr, "install_bench: no completion line\n%s", read_file(root + "/installer.out").c_str()),
               false;
    *install_time = seconds_since(install_start);
    const std::string log = read_file(log_path);
    // Errors in the log are reported but do not fail the run; the times are still returned.
    if (log.find("without any errors") == std::string::npos)
        std::fprintf(stderr, "install_bench: the installation had errors\n");
    sleep_ms(500);
    run.click_to_next_page(572, 423);   // the readme
    run.click(572, 423);                // Finish
    // When the child has exited, it is reaped here and child is set to -1, so the destructor does
    // not kill it. If it has not exited within 30 s, the destructor kills it.
    wait_for([&] { return waitpid(run.child, nullptr, WNOHANG) == run.child && ((run.child = -1), true); }, 30);
    return true;
}
// The head of a description the packing tool accepts: sizes and one
// language with all its texts.
std::string description_head()
{
    // The head sets one language in which each of the LANGUAGE_TEXT_COUNT texts from
    // language_text_names is the word "text".
    std::string text = "<INSTALLER>\n\t<WINDOW width=\"800\" height=\"600\"/>\n\t<DIALOG width=\"600\" height=\"440\"/>\n"
                       "\t<LANGUAGE name=\"English\">\n";
    for (INT_S32 i = 0; i < LANGUAGE_TEXT_COUNT; ++i)
        text += std::string("\t\t<") + language_text_names[i] + " string=\"text\"/>\n";
    return text + "\t</LANGUAGE>\n";
}

// Many small files: 20,000 of 1-4 KiB in 100 folders below root/small.
bool small_files_case(const std::string& top, const std::string& installer, double scale)
{
    const std::string root = top + "/small";
    const std::string tree = root + "/tree";
    mkdir(root.c_str(), 0755);
    mkdir(tree.c_str(), 0755);
    std::mt19937 random(54321);
    // The count scales with MARN_BENCH_SCALE; 0.5 gives 10,000 files.
    const int count = static_cast<int>(20000 * scale);
    std::string description = description_head() + "\t<INSTALLATION name=\"all\" default_path=\"$USERAPP\">\n";
    std::vector<std::string> file_lines;
    long long total = 0;
    for (int i = 0; i < count; ++i)
    {
        // i % 100 spreads the files over d0 to d99. Repeated mkdir calls fail once a folder
        // exists, which does no harm.
        const std::string folder = "d" + std::to_string(i % 100);
        mkdir((tree + "/" + folder).c_str(), 0755);
        // random() % 3073 is 0 to 3072, so sizes run from 1024 to 4096 bytes inclusive.
        const size_t size = 1024 + random() % 3073;
        const std::string name = "s" + std::to_string(i) + ".txt";
        if (!write_file(tree + "/" + folder + "/" + name, make_content(random, size, true)))
            return false;
        total += static_cast<long long>(size);
        // Each FILE line is kept both for this description and for time_installer, which puts the
        // same lines into the sample's description.
        file_lines.push_back("\t\t<FILE src_name=\"" + name + "\" src_path_from_xml=\"tree/" + folder +
                             "\" dest_path_from_inst_loc=\"$HERE/" + folder + "\"/>\n");
        description += file_lines.back();
    }
    description += "\t</INSTALLATION>\n</INSTALLER>\n";
    if (!write_file(root + "/setup.xml", description))
        return false;
    std::printf("\nmany small files: %d files of 1-4 KiB, %.1f MiB\n", count, total / 1048576.0);

    // The package the installer unpacks into its temporary folder, as the tool
    // writes it (the unpacked file equals it byte for byte).
    PACK_OPTIONS options;
    // Only the package is written, and report receives the block size the tool chose.
    options.package_only = true;
    options.stand_in_fonts = true;
    PACK_REPORT report;
    std::string error;
    if (!pack_installer((root + "/setup.xml").c_str(), (root + "/chosen.pkg").c_str(), options, &error, &report))
        return std::fprintf(stderr, "install_bench: %s\n", error.c_str()), false;
    // The second pack uses the same options apart from a fixed 4096-byte block size, so the two
    // package sizes differ only by that choice.
    options.package_block_size = 4096;
    if (!pack_installer((root + "/setup.xml").c_str(), (root + "/fixed.pkg").c_str(), options, &error))
        return std::fprintf(stderr, "install_bench: %s\n", error.c_str()), false;
    std::printf("temporary package: %.1f MiB with the chosen block size %u   %.1f MiB with 4096-byte blocks\n",
                size_of(root + "/chosen.pkg") / 1048576.0, static_cast<unsigned>(report.package_block_size),
                size_of(root + "/fixed.pkg") / 1048576.0);

    // In this case the tar archive is made untimed; only extraction is compared.
    if (run_command("tar -czf '" + root + "/tree.tar.gz' -C '" + root + "' tree") != 0)
        return false;
    mkdir((root + "/untar").c_str(), 0700);
    auto start = clock_type::now();
    if (run_command("tar -xzf '" + root + "/tree.tar.gz' -C '" + root + "/untar'") != 0)
        return false;
    const double untar_time = seconds_since(start);
    std::printf("tar -xzf: %.2f s", untar_time);
    double makeself_time = 0;
    // makeself is used only when the shell finds it; otherwise makeself_time stays 0 and its ratio
    // is not printed.
    if (run_command("command -v makeself >/dev/null") == 0)
    {
        if (run_command("makeself --gzip --nox11 --quiet '" + tree + "' '" + root + "/tree.run' bench true >/dev/null") != 0)
            return false;
        start = clock_type::now();
        if (run_command("'" + root + "/tree.run' --noexec --quiet --nox11 --target '" + root + "/unmakeself' >/dev/null") != 0)
            return false;
        makeself_time = seconds_since(start);
        std::printf("   makeself extraction: %.2f s", makeself_time);
    }
    std::printf("\n");
    // Running the installer as another user with chown needs root; without root the case still
    // succeeds, minus the installer figures.
    if (geteuid() != 0)
    {
        std::printf("installer run: not measured (needs root)\n");
        return true;
    }
    double to_window = 0, to_first_page = 0, install_time = 0;
    if (!time_installer(root, installer, file_lines, &to_window, &to_first_page, &install_time))
        return false;
    std::printf("installer: start to window %.2f s (unpacking included), Install click to completion line %.2f s   "
                "tar -xzf ratio %.2f",
                to_window, install_time, install_time / untar_time);
    if (makeself_time > 0)
        std::printf("   makeself ratio %.2f", install_time / makeself_time);
    std::printf("\n");
    return true;
}
}   // namespace

int main(int argc, char** argv)
{
    const char* scale_text = std::getenv("MARN_BENCH_SCALE");
    // atof gives 0 for text that is not a number, which means zero files. A scale of 2 doubles
    // every count.
    const double scale = scale_text != nullptr ? std::atof(scale_text) : 1.0;
    std::string installer = argc > 1 ? argv[1] : "";
    if (installer.empty())
    {
        char self[4096];
        // readlink does not add a terminator, so only its length is used. When it fails, the path
        // is empty, rfind gives npos, npos + 1 wraps to 0, and the installer becomes the bare name
        // "installer".
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
        installer = path.substr(0, path.rfind('/') + 1) + "installer";
    }
    char pattern[] = "/tmp/install_bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string root = pattern;
    const std::string tree = root + "/tree";
    mkdir(tree.c_str(), 0755);
    double makeself_seconds = 0;

    // The tree: 100 folders; 20 large files of 2-8 MiB, the rest small.
    std::mt19937 random(12345);
    // At scale 1 this is 4980 small files plus 20 large ones, 5000 in all.
    const int small_count = static_cast<int>(4980 * scale), large_count = static_cast<int>(20 * scale);
    std::string description = description_head() + "\t<INSTALLATION name=\"all\" default_path=\"$USERAPP\">\n";
    std::vector<std::string> file_lines;
    long long total = 0;
    for (int i = 0; i < small_count + large_count; ++i)
    {
        const std::string folder = "d" + std::to_string(i % 100);
        mkdir((tree + "/" + folder).c_str(), 0755);
        const bool large = i >= small_count;
        // Large files are 2 to 8 MiB; for example, random() % 7 = 3 gives 5 << 20 = 5,242,880
        // bytes. Small files are 1024 to 41,983 bytes.
        const size_t size = large ? (2 + random() % 7) << 20 : 1024 + random() % 40960;
        // Odd indices get .txt and text content, and even ones get .bin and incompressible bytes,
        // so the mix is half and half.
        const std::string name = "f" + std::to_string(i) + (i % 2 ? ".txt" : ".bin");
        if (!write_file(tree + "/" + folder + "/" + name, make_content(random, size, i % 2 == 1)))
            return 1;
        total += static_cast<long long>(size);
        file_lines.push_back("\t\t<FILE src_name=\"" + name + "\" src_path_from_xml=\"tree/" + folder +
                             "\" dest_path_from_inst_loc=\"$HERE/" + folder + "\"/>\n");
        description += file_lines.back();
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
    // The timed pack includes writing the whole setup file onto the installer.
    if (!pack_installer((root + "/setup.xml").c_str(), (root + "/setup").c_str(), options, &error))
    {
        std::fprintf(stderr, "install_bench: %s\n", error.c_str());
        return 1;
    }
    const double pack_time = seconds_since(start);

    start = clock_type::now();
    INT_U64 end = 0;
    // The stream reader is positioned from the end of the ELF image as elf_image_end reports it.
    // The appended header and blocks are then copied into installer.pkg.
    bool unpacked = elf_image_end((root + "/setup").c_str(), &end);
    DATA_FILE* in = open_data_file(folder_at(root), "setup", 0, 255, false);
    // out uses the stream block size from the packing options.
    DATA_FILE* out = new DATA_FILE(static_cast<INT_S32>(options.stream_block_size));
    unpacked = unpacked && in != nullptr && out->create_exclusive(folder_at(root), "installer.pkg", 255);
    if (unpacked)
    {
        in->seek(static_cast<INT_U32>(end - 1), false);
        // The reader is bounded by the whole file's length.
        BOUNDED_READER reader(in, static_cast<INT_U32>(in->length()));
        APPENDED_DATA_HEADER header;
        unpacked = read_appended_header(&reader, &header) && copy_appended_blocks(&reader, header, out, nullptr, nullptr);
    }
    // close_data_file(&out) is on the left of &&, so it runs even when unpacking failed, and a
    // failed close also marks the run as failed.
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

    // A failed strip only warns; size_of then finds no stub and prints -1.
    if (run_command("strip -o '" + root + "/stub' '" + installer + "' 2>/dev/null") != 0)
        std::fprintf(stderr, "install_bench: strip failed\n");
    const long long stub = size_of(root + "/stub");
    INT_U64 image_end = 0;
    if (!elf_image_end((root + "/setup").c_str(), &image_end))
        return 1;
    // Subtracting the image end leaves only the appended data, so it is compared with the tar.gz
    // without the installer's own code.
    const long long packed = size_of(root + "/setup") - static_cast<long long>(image_end);
    const long long tar_size = size_of(root + "/tree.tar.gz");

    std::printf("pack:    %8.2f s   tar -czf: %8.2f s   ratio %.2f\n", pack_time, tar_time, pack_time / tar_time);
    std::printf("unpack:  %8.2f s   tar -xzf: %8.2f s   ratio %.2f\n", unpack_time, untar_time,
                unpack_time / untar_time);
    // Packed over tar.gz; for example, 210 MiB against 200 MiB prints 1.050.
    std::printf("packed data: %.1f MiB   tar.gz: %.1f MiB   ratio %.3f (target within 5%%)\n", packed / 1048576.0,
                tar_size / 1048576.0, static_cast<double>(packed) / static_cast<double>(tar_size));
    std::printf("stripped installer stub: %.2f MiB (%lld bytes)\n", stub / 1048576.0, stub);

    // makeself on the same tree: its archive extracted into a fresh folder.
    if (run_command("command -v makeself >/dev/null") == 0)
    {
        if (run_command("makeself --gzip --nox11 --quiet '" + tree + "' '" + root + "/tree.run' bench true >/dev/null") != 0)
            return 1;
        start = clock_type::now();
        if (run_command("'" + root + "/tree.run' --noexec --quiet --nox11 --target '" + root + "/unmakeself' >/dev/null") != 0)
            return 1;
        const double makeself_time = seconds_since(start);
        std::printf("makeself extraction: %.2f s\n", makeself_time);
        makeself_seconds = makeself_time;
    }
    else
        std::printf("makeself extraction: not measured (makeself is not installed)\n");

    // The real installer, one entry a frame, as a person clicks through it.
    if (geteuid() != 0)
        std::printf("installer run: not measured (needs root to run the installer as a user whose home is the "
                    "bench tree)\n");
    else
    {
        double to_window = 0, to_first_page = 0, install_time = 0;
        if (!time_installer(root, installer, file_lines, &to_window, &to_first_page, &install_time))
            return 1;
        std::printf("installer: start to window %.2f s, to first page %.2f s\n", to_window, to_first_page);
        std::printf("installer: Install click to completion line %.2f s   tar -xzf ratio %.2f (target within 2)", install_time,
                    install_time / untar_time);
        if (makeself_seconds > 0)
            std::printf("   makeself ratio %.2f (target below 1)", install_time / makeself_seconds);
        std::printf("\n");
    }
    // The small-files case reuses the same root, which is removed after it. The exit status then
    // depends only on that case, since earlier failures return 1 directly.
    const bool small_ok = small_files_case(root, installer, scale);
    run_command("rm -rf '" + root + "'");
    return small_ok ? 0 : 1;
}
