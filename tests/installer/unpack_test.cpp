#include "unpack.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application.h"
#include "core/data_file.h"
#include "core/seams.h"
#include "core/folder.h"
#include "database.h"
#include "elf_end.h"
#include "child_run.h"
#include "environment_scope.h"
#include "folder_helpers.h"
#include "installer_test_helpers.h"
#include "memory_device.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/platform_folders.h"
#include "platform/linux/window.h"
#include "test_support.h"
#include "unpack_stream.h"
#include "wm/progress_bar.h"
#include "../platform/linux/x_test_server.h"

namespace
{
// ---- Where the ELF image ends ----

TEST(ELF_END, ImageEndIsFoundForBuiltStrippedAndSystemPrograms)
{
    TEMP_TREE tree;
    const std::string stripped = tree.sub("stripped");
    ASSERT_EQ(0, system(("strip -o '" + stripped + "' '" + installer_program() + "' 2>/dev/null").c_str()))
        << "strip is needed for this test";
    const std::string appended = tree.sub("appended");
    copy_installer_image(appended);
    const long long image_size = file_size(appended);
    {
        FILE* file = fopen(appended.c_str(), "ab");
        ASSERT_NE(nullptr, file);
        fputs("appended data after the image", file);
        fclose(file);
    }

    struct CASE
    {
        std::string path;
        long long end;   // -1: no image end
    };
    const std::vector<CASE> cases = {
        {installer_program(), file_size(installer_program())},
        {stripped, file_size(stripped)},
        {"/bin/true", file_size("/bin/true")},
        {appended, image_size},
    };
    ASSERT_LT(file_size(stripped), file_size(installer_program()));
    for (const CASE& c : cases)
    {
        INT_U64 end = 0;
        ASSERT_TRUE(elf_image_end(c.path.c_str(), &end)) << c.path;
        EXPECT_EQ(static_cast<INT_U64>(c.end), end) << c.path;
    }
}

TEST(ELF_END, DamagedOrForeignFilesHaveNoImageEnd)
{
    TEMP_TREE tree;
    const std::string image = read_whole_file(installer_program());
    ASSERT_GT(image.size(), 4096u);
    std::string wrong_class = image.substr(0, 4096);
    wrong_class[4] = 9;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"text", "#!/bin/sh\necho hello\n"},
        {"header only", image.substr(0, 40)},
        {"cut in half", image.substr(0, image.size() / 2)},
        {"unknown class", wrong_class},
    };
    for (const auto& c : cases)
    {
        tree.write_file(c.first, c.second);
        INT_U64 end = 12345;
        EXPECT_FALSE(elf_image_end(tree.sub(c.first).c_str(), &end)) << c.first;
    }
    INT_U64 end = 0;
    EXPECT_FALSE(elf_image_end(tree.sub("missing").c_str(), &end));
    EXPECT_FALSE(elf_image_end(tree.path().c_str(), &end));
}

// ---- The stream, without a window ----

std::vector<INT_U8> to_bytes(const std::string& text) { return std::vector<INT_U8>(text.begin(), text.end()); }

// Header and blocks of data as the tool writes them (big-endian).
std::vector<INT_U8> make_stream(const std::string& data, INT_U32 block_size, bool compressed)
{
    MEMORY_DEVICE out({}, 1);
    APPENDED_DATA_HEADER header;
    header.block_size = block_size;
    header.compressed = compressed ? 1 : 0;
    EXPECT_TRUE(write_appended_header(&out, &header));
    MEMORY_DEVICE source(to_bytes(data));
    EXPECT_TRUE(write_appended_blocks(&out, &source, data.size(), block_size, compressed, 6));
    return out.bytes;
}

struct COPY_RESULT
{
    bool header_ok = false;
    bool copied = false;
    std::string output;
    std::vector<INT_S32> progress;
    INT_U32 block_size = 0;
    INT_U8 compressed = 0;
};

COPY_RESULT unpack_stream(const std::vector<INT_U8>& stream)
{
    COPY_RESULT result;
    MEMORY_DEVICE in(stream, 1);
    BOUNDED_READER reader(&in, static_cast<INT_U32>(stream.size()));
    APPENDED_DATA_HEADER header;
    result.header_ok = read_appended_header(&reader, &header);
    result.block_size = header.block_size;
    result.compressed = header.compressed;
    if (!result.header_ok)
        return result;
    MEMORY_DEVICE out;
    auto record = [](INT_U64 sum, INT_U64 total, void* user) {
        static_cast<std::vector<INT_S32>*>(user)->push_back(appended_progress(sum, total));
    };
    result.copied = copy_appended_blocks(&reader, header, &out, record, &result.progress);
    result.output.assign(out.bytes.begin(), out.bytes.end());
    return result;
}

TEST(APPENDED_STREAM, BlocksRoundTripForEveryBlockSizeRawAndCompressed)
{
    const std::string data = random_bytes(70000, 3) + std::string(2500000, 'a') + random_bytes(1000, 4);
    for (bool compressed : {true, false})
        for (INT_U32 block_size : {1024u, 65536u, 1048576u})
        {
            const COPY_RESULT result = unpack_stream(make_stream(data, block_size, compressed));
            ASSERT_TRUE(result.header_ok);
            EXPECT_TRUE(result.copied) << block_size << " " << compressed;
            EXPECT_EQ(block_size, result.block_size);
            EXPECT_EQ(compressed ? 1 : 0, result.compressed);
            EXPECT_TRUE(result.output == data) << block_size << " " << compressed;
            EXPECT_EQ((data.size() + block_size - 1) / block_size, result.progress.size());
            for (size_t i = 1; i < result.progress.size(); ++i)
                EXPECT_LE(result.progress[i - 1], result.progress[i]);
            ASSERT_FALSE(result.progress.empty());
            EXPECT_LE(result.progress.back(), 100);
        }
}

TEST(APPENDED_STREAM, EdgeCasesOfTheFormat)
{
    // One raw block of 100 bytes: 100 / 104 shows as 96.
    std::vector<INT_U8> one = {0, 0, 0, 0, 100, 0, 0, 0, 0, 100};
    one.resize(one.size() + 100, 0x5A);
    COPY_RESULT result = unpack_stream(one);
    ASSERT_TRUE(result.copied) << result.header_ok << " " << result.block_size << " " << int(result.compressed) << " " << result.output.size() << " " << result.progress.size();
    EXPECT_EQ(std::string(100, 0x5A), result.output);
    EXPECT_EQ(std::vector<INT_S32>{96}, result.progress);

    // Lengths of 0 and below copy nothing and still report progress.
    std::vector<INT_U8> empty_blocks = {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2, 'h', 'i'};
    result = unpack_stream(empty_blocks);
    ASSERT_TRUE(result.copied);
    EXPECT_EQ("hi", result.output);
    EXPECT_EQ(3u, result.progress.size());

    // Big-endian: 00 A0 00 00 is 10 MiB.
    result = unpack_stream({0, 0x00, 0xA0, 0x00, 0x00, 1});
    ASSERT_TRUE(result.header_ok);
    EXPECT_EQ(10485760u, result.block_size);
    EXPECT_TRUE(result.copied);
    EXPECT_TRUE(result.output.empty());

    // An incompressible block is stored longer than the block size and
    // inflates to exactly the block size.
    const std::string noise = random_bytes(4096, 11);
    const std::vector<INT_U8> stream = make_stream(noise, 4096, true);
    const INT_U32 stored = (INT_U32(stream[6]) << 24) | (INT_U32(stream[7]) << 16) | (INT_U32(stream[8]) << 8) | stream[9];
    EXPECT_GT(stored, 4096u);
    result = unpack_stream(stream);
    ASSERT_TRUE(result.copied);
    EXPECT_TRUE(result.output == noise);
}

// Every kind of damage fails: header, lengths, data, zlib and the limits.
TEST(APPENDED_STREAM, DamagedStreamsFail)
{
    const std::string data = std::string(3000, 'x') + random_bytes(3000, 5);
    const std::vector<INT_U8> good = make_stream(data, 1024, true);
    const INT_U32 first_length = 6;   // skin flag, block size, compressed flag
    const INT_U32 first_stored = (INT_U32(good[7]) << 16) | (INT_U32(good[8]) << 8) | good[9];

    struct CASE
    {
        const char* name;
        std::vector<INT_U8> stream;
        bool header_ok;
    };
    auto cut = [&](size_t size) { return std::vector<INT_U8>(good.begin(), good.begin() + static_cast<long>(size)); };
    auto flipped = [&](size_t at) {
        std::vector<INT_U8> bytes = good;
        bytes[at] ^= 0x55;
        return bytes;
    };
    auto with_length = [&](INT_U32 length) {
        std::vector<INT_U8> bytes = good;
        bytes[6] = static_cast<INT_U8>(length >> 24);
        bytes[7] = static_cast<INT_U8>(length >> 16);
        bytes[8] = static_cast<INT_U8>(length >> 8);
        bytes[9] = static_cast<INT_U8>(length);
        return bytes;
    };
    std::vector<INT_U8> size_zero = good, size_huge = good, size_over = good;
    size_zero[1] = size_zero[2] = size_zero[3] = size_zero[4] = 0;
    size_huge[1] = size_huge[2] = size_huge[3] = size_huge[4] = 0xFF;
    size_over[1] = 0x03;   // 50 MiB + ...
    size_over[2] = 0x20;
    const std::vector<CASE> cases = {
        {"cut in the header", cut(3), false},
        {"cut before the compressed flag", cut(5), false},
        {"cut in a length", cut(first_length + 2), true},
        {"cut in block data", cut(first_length + 4 + first_stored / 2), true},
        {"flipped byte in a compressed block", flipped(first_length + 4 + first_stored / 2), true},
        {"length 2^31-1", with_length(0x7FFFFFFF), true},
        {"length past the end", with_length(first_stored + 100), true},
        {"block size 0", size_zero, false},
        {"block size 2^32-1", size_huge, false},
        {"block size over 50 MiB", size_over, false},
        {"trailing bytes", [&] { auto b = good; b.push_back(0); b.push_back(0); return b; }(), true},
    };
    for (const CASE& c : cases)
    {
        const COPY_RESULT result = unpack_stream(c.stream);
        EXPECT_EQ(c.header_ok, result.header_ok) << c.name;
        EXPECT_FALSE(result.copied) << c.name;
    }
}

TEST(APPENDED_STREAM, WritesThatFailAreReported)
{
    const std::vector<INT_U8> stream = make_stream(std::string(5000, 'q'), 1024, false);
    MEMORY_DEVICE in(stream, 1);
    BOUNDED_READER reader(&in, static_cast<INT_U32>(stream.size()));
    APPENDED_DATA_HEADER header;
    ASSERT_TRUE(read_appended_header(&reader, &header));
    MEMORY_DEVICE out;
    out.writable = false;
    EXPECT_FALSE(copy_appended_blocks(&reader, header, &out, nullptr, nullptr));
}

// ---- Unpacking the real thing in-process, under Xvfb ----

class UNPACK_TEST : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};

    std::string temp;   // what "$TEMP" names here

    void SetUp() override
    {
        FOLDER folder;
        ASSERT_TRUE(folder.set("$TEMP", 1));
        temp = folder.path;
    }

    // A skin picture of width x height in tree/name.
    std::string write_picture(const std::string& name, INT_S16 width, INT_S16 height)
    {
        IMAGE picture;
        picture.create(width, height);
        const ARGB_COLOUR colour = 0xFF3080C0;
        picture.clear(&colour, 1);
        FOLDER folder = folder_at(tree.path());
        DATA_FILE* file = open_data_file(folder, name.c_str(), 1, 0, false);
        EXPECT_NE(nullptr, file);
        EXPECT_TRUE(picture.save_png(file));
        close_data_file(&file);
        return tree.sub(name);
    }

    // The installer image with package appended as a stream, in tree/name.
    std::string make_installer(const std::string& name, const std::string& package, const PACK_PROGRESS_SKIN& skin,
                               INT_U32 block_size, bool compressed)
    {
        const std::string path = tree.sub(name);
        copy_installer_image(path);
        PACK_OPTIONS options;
        options.stream_block_size = block_size;
        options.compressed = compressed;
        std::string error;
        EXPECT_TRUE(append_installation_stream(path, package, skin, options, &error)) << error;
        return path;
    }

    // The start of the installer tree/name in a child: after prepare (its
    // result, when not 0, is the run's status), the unpacking and the package
    // load, and the box when there is no package. The fatal exit prints the
    // boxes shown ("box: title|text").
    CHILD_RUN run_start(const std::string& name, const std::function<int()>& prepare = nullptr)
    {
        return run_in_child([&] {
            marn_seams.fatal_exit = [](int status) {
                for (const std::string& box : SEAM_SCOPE::message_boxes)
                    printf("box: %s\n", box.c_str());
                fflush(stdout);
                exit(status & 0xFF);
            };
            if (prepare)
                if (const int failed = prepare())
                    return failed;
            DATABASE database;
            bool window = false;
            if (unpack_appended_data_from(&database, folder_at(tree.path()), name.c_str(), &window) &&
                !database.load_package("installer.pkg"))
                no_installation_data();
            return 0;
        });
    }

    // The box of whole data that the temporary folder did not take.
    std::string not_written_box(const std::string& advice) const
    {
        return "box: Unable to write the installation data!|The installation data could not be written to the "
               "temporary folder \"" + temp + "\". " + advice + "\n";
    }

    // A packed installer of package, damaged in each way: named copies of it,
    // with the bare image too where asked.
    void damaged_installers(const std::string& package, bool bare_too,
                            std::vector<std::pair<std::string, std::string>>* cases)
    {
        const std::string good_path = make_installer("good", package, PACK_PROGRESS_SKIN(), 65536, true);
        INT_U64 image_end = 0;
        ASSERT_TRUE(elf_image_end(good_path.c_str(), &image_end));
        const std::string good = read_whole_file(good_path);
        const size_t header_end = image_end + 6;
        const INT_U32 first = (INT_U32(INT_U8(good[header_end])) << 24) |
                              (INT_U32(INT_U8(good[header_end + 1])) << 16) |
                              (INT_U32(INT_U8(good[header_end + 2])) << 8) | INT_U32(INT_U8(good[header_end + 3]));
        const size_t second_block = header_end + 4 + first;
        ASSERT_LT(second_block, good.size());
        auto put_u32 = [](std::string bytes, size_t at, INT_U32 value) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
            return bytes;
        };
        std::string flipped = good;
        flipped[header_end + 4 + first / 2] ^= 0x21;
        *cases = {
            {"cut in the header", good.substr(0, image_end + 3)},
            {"cut in a length", good.substr(0, second_block + 2)},
            {"cut in block data", good.substr(0, header_end + 4 + first / 2)},
            {"cut at a block boundary", good.substr(0, second_block)},
            {"flipped byte in a compressed block", flipped},
            {"length 2^31-1", put_u32(good, header_end, 0x7FFFFFFF)},
            {"block size 0", put_u32(good, image_end + 1, 0)},
            {"block size 2^32-1", put_u32(good, image_end + 1, 0xFFFFFFFF)},
        };
        if (bare_too)
            cases->push_back({"nothing appended", good.substr(0, image_end)});
    }
};

TEST_F(UNPACK_TEST, UnpackedPackageEqualsTheToolsPackage)
{
    START_X_TEST_SERVER(server);
    const std::string package = make_package(tree, write_small_description(tree), "tool.pkg");
    const std::string package_bytes = read_whole_file(package);
    ASSERT_FALSE(package_bytes.empty());
    ASSERT_EQ(0, package_bytes[0]);

    PACK_PROGRESS_SKIN skins[3];
    skins[1].present = skins[2].present = true;
    skins[1].image = skins[2].image = write_picture("skin.png", 200, 60);
    skins[1].title = "Unpacking";
    for (PACK_PROGRESS_SKIN& skin : skins)
    {
        skin.bar_x = 10;
        skin.bar_y = 40;
        skin.bar_width = 180;
        skin.bar_height = 12;
    }
    int run = 0;
    for (bool compressed : {true, false})
        for (INT_U32 block_size : {1024u, 65536u, 1048576u})
            for (int s = 0; s < 3; ++s)
            {
                const std::string label = std::to_string(block_size) + (compressed ? " compressed" : " raw") +
                                          " skin " + std::to_string(s);
                const std::string name = "installer" + std::to_string(run++);
                make_installer(name, package, skins[s], block_size, compressed);
                DATABASE database;
                bool window = true;
                ASSERT_TRUE(unpack_appended_data_from(&database, folder_at(tree.path()), name.c_str(), &window))
                    << label;
                EXPECT_EQ(s == 1, window) << label;
                EXPECT_EQ(1, database.temporary_package) << label;
                EXPECT_EQ(block_size, database.file_cache_sz) << label;
                EXPECT_EQ(static_cast<INT_S32>(block_size < 1024 ? 1024 : block_size), file_cache_size) << label;
                if (s == 1)
                {
                    EXPECT_EQ(200, get_screen_width(0)) << label;
                    EXPECT_EQ(60, get_screen_height(0)) << label;
                }
                else
                    EXPECT_EQ(s == 0 ? 353 : 200, get_screen_width(0)) << label;

                // A private folder of its own inside $TEMP, mode 0700.
                const std::string folder = database.data_folder.path;
                EXPECT_EQ(temp, folder.substr(0, folder.rfind('/'))) << label;
                struct stat info;
                ASSERT_EQ(0, stat(folder.c_str(), &info));
                EXPECT_EQ(0700u, info.st_mode & 0777u) << label;
                EXPECT_TRUE(read_whole_file(folder + "/installer.pkg") == package_bytes) << label;

                remove_unpacked_package(&database);
                EXPECT_EQ(0, database.temporary_package);
                EXPECT_TRUE(folder_names(temp).empty()) << label;
                close_window_if_open(0);
            }
}

TEST_F(UNPACK_TEST, NothingAppendedTakesTheNoDataPath)
{
    copy_installer_image(tree.sub("bare"));
    DATABASE database;
    bool window = true;
    EXPECT_FALSE(unpack_appended_data_from(&database, folder_at(tree.path()), "bare", &window));
    EXPECT_FALSE(window);
    EXPECT_EQ(0, database.temporary_package);
    EXPECT_STREQ(FOLDER().path, FOLDER().path);
    EXPECT_FALSE(unpack_appended_data_from(&database, folder_at(tree.path()), "missing", &window));
    EXPECT_TRUE(folder_names(temp).empty());
}

// Each kind of damage, applied to an installer with a package appended: the
// run ends with the box and status 255 and leaves no package or folder.
TEST_F(UNPACK_TEST, DamagedDataEndsWithTheBoxAndLeavesNothing)
{
    const std::string package = make_package(tree, write_small_description(tree), "tool.pkg");
    std::vector<std::pair<std::string, std::string>> cases;
    ASSERT_NO_FATAL_FAILURE(damaged_installers(package, false, &cases));
    for (const auto& c : cases)
    {
        tree.write_file("damaged", c.second);
        const CHILD_RUN run = run_start("damaged");
        EXPECT_EQ(255, run.status) << c.first << ": " << run.output;
        EXPECT_NE(std::string::npos,
                  run.output.find("box: No installation data found!|Make sure you have got all required files."))
            << c.first << ": " << run.output;
        EXPECT_TRUE(folder_names(temp).empty()) << c.first;
    }
}

// A full temporary folder is no damage: the box says the data could not be
// written there, the run still ends with 255 and leaves nothing.
TEST_F(UNPACK_TEST, FullTemporaryFolderSaysSoAndLeavesNothing)
{
    const std::string package = make_package(tree, write_small_description(tree), "tool.pkg");
    make_installer("good", package, PACK_PROGRESS_SKIN(), 65536, true);
    const CHILD_RUN run = run_start("good", [] {
        // The file size limit stands in for a full disk.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {256 * 1024, 256 * 1024};
        return setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(255, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(not_written_box("Make sure there is enough free space there.")))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("No installation data found!")) << run.output;
    EXPECT_TRUE(folder_names(temp).empty());
}

// The box takes library text: a temporary folder whose name has letters beyond
// ASCII is named in them, not in its UTF-8 bytes read as Latin-1.
TEST_F(UNPACK_TEST, AFullTemporaryFolderIsNamedInItsLetters)
{
    const std::string package = make_package(tree, write_small_description(tree), "tool.pkg");
    make_installer("good", package, PACK_PROGRESS_SKIN(), 65536, true);
    static std::string root;
    root = tree.sub("r\xC3\xB6\xC3\xB6t");
    ASSERT_EQ(0, mkdir(root.c_str(), 0755));
    ASSERT_EQ(0, mkdir((root + "/tmp").c_str(), 01777));
    ASSERT_EQ(0, chmod((root + "/tmp").c_str(), 01777));
    const CHILD_RUN run = run_start("good", [] {
        marn_seams.system_root = root.c_str();
        recorded_temp_folder[0] = '\0';   // "$TEMP" is found anew, below that root
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {256 * 1024, 256 * 1024};
        return setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(255, run.status) << run.output;
    const std::string shown = tree.sub("r\xF6\xF6t/tmp/installer_tests");
    EXPECT_NE(std::string::npos,
              run.output.find("box: Unable to write the installation data!|The installation data could not be "
                              "written to the temporary folder \"" + shown +
                              "\". Make sure there is enough free space there.\n"))
        << run.output;
}

// A temporary folder that takes no new file is no damage either: the box says
// the data could not be written there and names the folder, instead of
// sending the user for the installer again.
TEST_F(UNPACK_TEST, UnwritableTemporaryFolderSaysSoAndNamesIt)
{
    const std::string package = make_package(tree, write_small_description(tree), "tool.pkg");
    make_installer("good", package, PACK_PROGRESS_SKIN(), 65536, true);
    // Root writes into any folder: the run goes as nobody, who may read the
    // installer and reach "$TEMP" but not write into it.
    for (const std::string& folder : {tree.path(), tree.sub("root"), tree.sub("root/tmp")})
        ASSERT_EQ(0, chmod(folder.c_str(), 0755)) << folder;
    ASSERT_EQ(0, chmod(temp.c_str(), 0500));
    const CHILD_RUN run = run_start("good", [] {
        return geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0) ? 3 : 0;
    });
    chmod(temp.c_str(), 0700);
    EXPECT_EQ(255, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(not_written_box("Make sure you are allowed to write there.")))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("No installation data found!")) << run.output;
    EXPECT_TRUE(folder_names(temp).empty());
}

// The unpacking's skinned progress window becomes the installer's window when
// it has the WINDOW size, keeping its own title; another size is replaced by a
// window titled INSTALLER_TITLE.
TEST_F(UNPACK_TEST, SkinnedProgressWindowOfTheWindowSizeIsKept)
{
    START_X_TEST_SERVER(server);
    const std::string package = make_package(tree, write_small_description(tree), "tool.pkg");
    PACK_PROGRESS_SKIN skin;
    skin.present = true;
    skin.image = write_picture("skin.png", 200, 60);
    skin.title = "Unpacking";
    skin.bar_x = 10;
    skin.bar_y = 40;
    skin.bar_width = 180;
    skin.bar_height = 12;
    make_installer("setup", package, skin, 65536, true);
    struct CASE
    {
        INT_S32 width, height;
        const char* title;
    } cases[] = {{200, 60, "Unpacking"}, {320, 200, "Setup title"}};
    for (const CASE& c : cases)
    {
        const CHILD_RUN run = run_in_child([&] {
            DATABASE& db = installer_database;
            bool window = false;
            if (!unpack_appended_data_from(&db, folder_at(tree.path()), "setup", &window) || !window)
                return 1;
            if (!db.load_package("installer.pkg") || db.language_sz < 1)
                return 2;
            db.WINDOW.width = c.width;
            db.WINDOW.height = c.height;
            std::snprintf(db.languages[db.current_language].texts[INSTALLER_TITLE], DB_TEXT_SIZE, "Setup title");
            open_installer_window(db, window);
            char* name = nullptr;
            const bool titled = XFetchName(x_display, x_window, &name) != 0 && name != nullptr &&
                                std::string(name) == c.title;
            if (name != nullptr)
                XFree(name);
            if (!titled)
                return 3;
            if (get_screen_width(0) != c.width || get_screen_height(0) != c.height)
                return 4;
            installer_exit();
            return 0;
        });
        EXPECT_EQ(0, run.status) << c.width << "x" << c.height;
    }
}

// The real packed installer, damaged in each way, run under a private Xvfb with
// a stub xmessage first on PATH: the box is recorded, the run ends with status
// 255 and no package, folder or installed file is left.
TEST_F(UNPACK_TEST, DamagedInstallersEndWithTheBoxAndStatus255)
{
    START_X_TEST_SERVER(server);
    const std::string package = make_package(tree, write_small_description(tree), "tool.pkg");
    std::vector<std::pair<std::string, std::string>> cases;
    ASSERT_NO_FATAL_FAILURE(damaged_installers(package, true, &cases));
    tree.write_file("bin/xmessage", "#!/bin/sh\nfor word in \"$@\"; do last=\"$word\"; done\n"
                                    "printf '%s\\n' \"$last\" >> \"$XMESSAGE_LOG\"\nexit 2\n");
    chmod(tree.sub("bin/xmessage").c_str(), 0755);
    tree.make_folder("run/home/tmp");
    for (const auto& c : cases)
    {
        tree.write_file("run/setup", c.second);
        chmod(tree.sub("run/setup").c_str(), 0755);
        unlink(tree.sub("boxes").c_str());
        const std::string command = "cd '" + tree.sub("run") + "' && HOME='" + tree.sub("run/home") +
                                    "' XMESSAGE_LOG='" + tree.sub("boxes") + "' PATH='" + tree.sub("bin") +
                                    "':\"$PATH\" timeout 60 ./setup >/dev/null 2>&1; echo $?";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(nullptr, pipe);
        char line[64] = "";
        if (fgets(line, sizeof line, pipe) == nullptr)
            line[0] = '\0';
        pclose(pipe);
        EXPECT_EQ(255, atoi(line)) << c.first;
        EXPECT_EQ("No installation data found!:\n\nMake sure you have got all required files.\n",
                  tree.read_file("boxes"))
            << c.first;
        // Only the run's own "$TEMP" folder may stay, and it holds nothing.
        for (const std::string& name : folder_names(tree.sub("run/home/tmp")))
            EXPECT_TRUE(folder_names(tree.sub("run/home/tmp/" + name)).empty()) << c.first << ": " << name;
        EXPECT_EQ((std::set<std::string>{"home", "setup"}), folder_names(tree.sub("run"))) << c.first;
    }
}

// After exit an unpacked package and its folder are gone; a package loaded
// from a folder of its own (-x, or no appended data) stays.
TEST_F(UNPACK_TEST, ExitRemovesOnlyAnUnpackedPackage)
{
    const std::string package = make_package(tree, write_small_description(tree), "installer.pkg");
    make_installer("setup", package, PACK_PROGRESS_SKIN(), 65536, true);
    const CHILD_RUN unpacked = run_in_child([&] {
        DATABASE& db = installer_database;
        bool window = false;
        if (!unpack_appended_data_from(&db, folder_at(tree.path()), "setup", &window) ||
            !db.load_package("installer.pkg"))
            return 1;
        const std::string path = std::string(db.data_folder.path) + "/installer.pkg";
        if (access(path.c_str(), F_OK) != 0)
            return 2;
        const std::string run_folder = db.data_folder.path;
        installer_exit();
        // The exit hook itself removes the package and the run's folder.
        if (access(path.c_str(), F_OK) == 0)
            return 3;
        return access(run_folder.c_str(), F_OK) == 0 ? 4 : 0;
    });
    EXPECT_EQ(0, unpacked.status);
    EXPECT_TRUE(folder_names(temp).empty());

    const CHILD_RUN kept = run_in_child([&] {
        DATABASE& db = installer_database;
        db.data_folder = folder_at(tree.path());
        if (!db.load_package("installer.pkg"))
            return 1;
        installer_exit();
        return 0;
    });
    EXPECT_EQ(0, kept.status);
    EXPECT_TRUE(tree.exists("installer.pkg"));
}

// The per-name "$TEMP" goes with the last installer to leave it, whichever
// made it (two runs at once, or a first run killed), and only empty: a folder
// that holds anything, or that no installer made, stays.
TEST_F(UNPACK_TEST, PerNameTemporaryFolderGoesWithTheLastRunToLeave)
{
    enum BEFORE
    {
        ABSENT,       // this run makes it
        EMPTY,        // there before any installer
        KILLED_RUN,   // holds the folder of a killed run (no lock held)
        LIVE_RUN,     // holds the folder of a live run (its lock held)
    };
    const struct
    {
        const char* what;
        BEFORE before;
        bool other_leaves_first;   // the live run leaves while this one runs
        bool user_file;            // a user's file lies in the folder
        std::set<std::string> left;   // what the folder holds at the end; "-" gone
    } cases[] = {
        {"made by this run", ABSENT, false, false, {"-"}},
        {"a killed run made it", KILLED_RUN, false, false, {"-"}},
        {"the run that made it left first", LIVE_RUN, true, false, {"-"}},
        {"another run still uses it", LIVE_RUN, false, false, {"installer-LIVE01"}},
        {"there before any installer", EMPTY, false, false, {}},
        {"a user's file beside a killed run's folder", KILLED_RUN, false, true, {"notes.txt"}},
        {"a user's file beside a run that left first", LIVE_RUN, true, true, {"notes.txt"}},
    };
    // Each run below starts as a fresh process does: nothing left of the
    // folders earlier tests of this process made.
    leave_temp_folders();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, system(("rm -rf '" + temp + "'").c_str()));
        int lock = -1;
        if (c.before != ABSENT)
        {
            ASSERT_EQ(0, mkdir(temp.c_str(), 0700));
            if (c.before == KILLED_RUN)
                tree.write_file(temp.substr(tree.path().size() + 1) + "/installer-KILLED/run.lock", "");
            if (c.before == LIVE_RUN)
            {
                tree.write_file(temp.substr(tree.path().size() + 1) + "/installer-LIVE01/run.lock", "");
                lock = open((temp + "/installer-LIVE01/run.lock").c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_EQ(0, flock(lock, LOCK_EX | LOCK_NB));
            }
            if (c.user_file)
                tree.write_file(temp.substr(tree.path().size() + 1) + "/notes.txt", "mine");
        }
        const CHILD_RUN run = run_in_child([&] {
            recorded_temp_folder[0] = '\0';   // a run starts without one
            DATABASE database;
            FOLDER scratch;
            if (!enter_scratch_folder(database, &scratch))
                return 2;
            if (std::string(scratch.path).find(temp + "/installer-") != 0)
                return 3;
            if (c.other_leaves_first)
            {
                // What the other run's exit does: its folder goes, and the
                // per-name folder stays while this run's is inside.
                unlink((temp + "/installer-LIVE01/run.lock").c_str());
                rmdir((temp + "/installer-LIVE01").c_str());
            }
            leave_scratch_folder(database, scratch);
            leave_temp_folders();
            return 0;
        });
        EXPECT_EQ(0, run.status);
        if (lock >= 0)
            close(lock);
        if (c.left == std::set<std::string>{"-"})
            EXPECT_NE(0, access(temp.c_str(), F_OK)) << ::testing::PrintToString(folder_names(temp));
        else
        {
            EXPECT_EQ(0, access(temp.c_str(), F_OK));
            EXPECT_EQ(c.left, folder_names(temp));
        }
    }
}
} // namespace
