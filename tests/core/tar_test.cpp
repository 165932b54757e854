/*
 * Tests tar_extract and tar_type_description on archives built either by the system tar command in
 * ustar format or byte by byte with header, data_blocks and entry, always extracting into the
 * tree's out folder. The TarReader fixture sends the debug stream to the console and captures
 * stdout around each extraction, so tests compare the exact messages printed. record_progress
 * stores every callback's name and percent in a PROGRESS passed through the user value. Cases
 * cover plain and gzip archives, names split into the prefix field, skipped entry types, damaged
 * archives and names leaving the target, symbolic links inside the target, and lenient header
 * forms.
 */
#include "core/tar.h"

#include "core/debug_stream.h"
#include "core/folder.h"
#include "folder_helpers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the command found through PATH, with the first argument used as both program and argv[0],
// and waits for it. Returns true only when the child exited normally with status 0, so a failed
// exec (status 127) counts as failure.
bool run_program(const std::vector<std::string>& arguments)
{
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execvp needs the argument list ended by a null pointer.
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit keeps the child from running the test process's exit handlers or flushing stdio
        // buffers copied by fork.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives the permission and special bits (st_mode & 07777) of the path itself, not of a link
// target, or -1 if lstat fails; a file set with chmod 0640 gives 0640.
int mode_of(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// One 512-byte ustar header with a correct checksum unless told otherwise.
std::string header(const std::string& name, char type, unsigned long size, const std::string& prefix = "",
                   const char* size_field = nullptr, const char* checksum_field = nullptr)
{
    // Offsets follow the ustar layout: name 0 (100 bytes), mode 100, uid 108, gid 116, size 124
    // (12), mtime 136, checksum 148 (8), type flag 156, magic 257, version 263, prefix 345 (155);
    // untouched bytes stay NUL.
    std::string block(512, '\0');
    memcpy(&block[0], name.data(), std::min<size_t>(name.size(), 100));
    snprintf(&block[100], 8, "%07o", 0644u);
    snprintf(&block[108], 8, "%07o", 0u);
    snprintf(&block[116], 8, "%07o", 0u);
    // A given size_field is copied raw without its NUL, so tests can store non-octal or oversized
    // sizes; the checksum below still covers it.
    if (size_field != nullptr)
        memcpy(&block[124], size_field, strlen(size_field));
    else
        snprintf(&block[124], 12, "%011lo", size);
    snprintf(&block[136], 12, "%011o", 0u);
    block[156] = type;
    // Six bytes copy the NUL as well, giving the magic "ustar\0" followed by version "00".
    memcpy(&block[257], "ustar", 6);
    memcpy(&block[263], "00", 2);
    memcpy(&block[345], prefix.data(), std::min<size_t>(prefix.size(), 155));
    // A given checksum is copied over the NUL field, so a short or empty string leaves the rest
    // NUL and the stored sum need not match the block.
    if (checksum_field != nullptr) {
        memcpy(&block[148], checksum_field, strlen(checksum_field));
    } else {
        // The ustar sum adds all 512 bytes with the checksum field counted as eight spaces, then
        // stores six octal digits, a NUL and a space.
        memset(&block[148], ' ', 8);
        unsigned sum = 0;
        for (unsigned char byte : block)
            sum += byte;
        snprintf(&block[148], 8, "%06o", sum);
        // snprintf left its NUL at byte 154; byte 155 becomes the closing space.
        block[155] = ' ';
    }
    return block;
}

std::string data_blocks(const std::string& data)
{
    std::string padded = data;
    // Rounds up to whole 512-byte blocks: 3 bytes become 512, 512 stay 512, 513 become 1024, and
    // empty data adds nothing.
    padded.resize((data.size() + 511) / 512 * 512, '\0');
    return padded;
}

std::string entry(const std::string& name, const std::string& data, char type = '0')
{
    return header(name, type, data.size()) + data_blocks(data);
}

// Two all-zero blocks end a tar archive.
const std::string END = std::string(1024, '\0');

// Filled in callback order by record_progress; both vectors grow together, one element per call.
struct PROGRESS
{
    std::vector<std::string> names;
    std::vector<int> percents;
};

// The user value carries the PROGRESS pointer through tar_extract. A null name is stored as
// "<null>", which is how tests recognise the start and final calls.
void record_progress(const char* name, INT_S16 percent, PTR_INT_CAST user_value)
{
    PROGRESS* progress = reinterpret_cast<PROGRESS*>(user_value);
    progress->names.push_back(name != nullptr ? name : "<null>");
    progress->percents.push_back(percent);
}

// Extracts with the "MARN Platform" stream printing on the console, and gives
// back what it printed.
class TarReader : public ::testing::Test
{
protected:
    // src holds what make_tar archives and out is the extraction target. The stream flags are
    // saved and set to console only so messages reach stdout, where extract captures them;
    // TearDown puts the flags back.
    void SetUp() override
    {
        tree.make_folder("src");
        tree.make_folder("out");
        saved_flags = marn_platform_stream()->flags;
        marn_platform_stream()->flags = DEBUG_WRITE_TO_CONSOLE;
    }
    void TearDown() override { marn_platform_stream()->flags = saved_flags; }

    // The archive path is relative to the tree root. progress is reset first, so after the call it
    // and printed hold only this extraction's callbacks and output.
    bool extract(const std::string& archive, bool compressed = false, bool verbose = false)
    {
        FOLDER source = folder_at(tree.path());
        FOLDER target = folder_at(tree.sub("out"));
        progress = PROGRESS();
        ::testing::internal::CaptureStdout();
        bool result = tar_extract(source, archive.c_str(), &target, compressed, record_progress,
                                  reinterpret_cast<PTR_INT_CAST>(&progress), verbose);
        printed = ::testing::internal::GetCapturedStdout();
        return result;
    }

    // Builds "tar --format=ustar <options> -f <tree>/<archive> -C <tree>/src <members>", so stored
    // names are relative to src, such as a and a/b.txt.
    bool make_tar(const std::vector<std::string>& options, const std::string& archive,
                  const std::vector<std::string>& members)
    {
        std::vector<std::string> command = {"tar", "--format=ustar"};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back("-f");
        command.push_back(tree.sub(archive));
        command.push_back("-C");
        command.push_back(tree.sub("src"));
        command.insert(command.end(), members.begin(), members.end());
        return run_program(command);
    }

    TEMP_TREE tree;
    INT_U16 saved_flags = 0;
    PROGRESS progress;
    std::string printed;
};

TEST_F(TarReader, ExtractsFoldersAndFilesPlainAndCompressed)
{
    tree.write_file("src/a/b.txt", "abc");
    ASSERT_EQ(chmod(tree.sub("src/a/b.txt").c_str(), 0640), 0);
    ASSERT_EQ(chmod(tree.sub("src/a").c_str(), 0751), 0);
    ASSERT_TRUE(make_tar({"-c"}, "plain.tar", {"a"}));
    ASSERT_TRUE(make_tar({"-cz"}, "packed.tgz", {"a"}));

    // Both archives extract into the same out folder, so the gzip pass writes over the files of
    // the plain pass.
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "gzip" : "plain");
        ASSERT_TRUE(extract(compressed ? "packed.tgz" : "plain.tar", compressed)) << printed;
        EXPECT_EQ(tree.read_file("out/a/b.txt"), "abc");
        EXPECT_EQ(mode_of(tree.sub("out/a/b.txt")), 0640);
        EXPECT_EQ(mode_of(tree.sub("out/a")), 0751);
        // Expected calls: a start call with no name at 0, one per entry in archive order, then a
        // final call with no name at 100. Entry percents rise and stay below 100.
        EXPECT_EQ(progress.names, (std::vector<std::string>{"<null>", "a", "a/b.txt", "<null>"}));
        ASSERT_EQ(progress.percents.size(), 4u);
        EXPECT_EQ(progress.percents[0], 0);
        EXPECT_LT(progress.percents[1], progress.percents[2]);
        EXPECT_LT(progress.percents[2], 100);
        EXPECT_EQ(progress.percents[3], 100);
        // Without verbose, a successful extraction prints nothing.
        EXPECT_EQ(printed, "");
    }

    // Extracting again over the same files replaces them.
    tree.write_file("src/a/b.txt", "newer");
    // Rebuilt with the newer content; extracting it over the existing out/a/b.txt must replace it.
    ASSERT_TRUE(make_tar({"-c"}, "plain.tar", {"a"}));
    ASSERT_TRUE(extract("plain.tar"));
    EXPECT_EQ(tree.read_file("out/a/b.txt"), "newer");
}

TEST_F(TarReader, LongNamesUseThePrefix)
{
    // The path is 70 x's, a slash, 60 y's and /z.txt, 138 bytes, too long for the 100-byte name
    // field. tar therefore stores the folder part in the prefix field, and extraction must join
    // prefix and name again.
    std::string deep = std::string(70, 'x') + "/" + std::string(60, 'y');
    tree.write_file("src/" + deep + "/z.txt", "zz");
    ASSERT_TRUE(make_tar({"-c"}, "long.tar", {std::string(70, 'x')}));
    ASSERT_TRUE(extract("long.tar")) << printed;
    EXPECT_EQ(tree.read_file("out/" + deep + "/z.txt"), "zz");
}

// The symbolic link and the FIFO are stored as entry types 2 and 6 and must each be skipped with
// one warning. Verbose mode also prints one line per entry with its type description and size.
TEST_F(TarReader, OtherEntryTypesAreSkippedWithAWarning)
{
    tree.write_file("src/a/b.txt", "abc");
    ASSERT_EQ(symlink("b.txt", tree.sub("src/a/link").c_str()), 0);
    ASSERT_EQ(mkfifo(tree.sub("src/a/pipe").c_str(), 0600), 0);
    ASSERT_TRUE(make_tar({"-c"}, "mixed.tar", {"a"}));
    ASSERT_TRUE(extract("mixed.tar", false, true)) << printed;
    EXPECT_EQ(tree.read_file("out/a/b.txt"), "abc");
    EXPECT_FALSE(tree.exists("out/a/link"));
    EXPECT_FALSE(tree.exists("out/a/pipe"));
    size_t warnings = 0;
    for (size_t at = printed.find("tar: WARNING unsupported file type skipped\n"); at != std::string::npos;
         at = printed.find("tar: WARNING unsupported file type skipped\n", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << printed;
    EXPECT_NE(printed.find("tar: a/link (2 - Symbolic link - 0 bytes)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("tar: a/b.txt (0 - Normal file - 3 bytes)\n"), std::string::npos) << printed;
}

TEST_F(TarReader, TypeDescriptions)
{
    // Known flags get their standard text. 'K' gets the reserved text joined to the
    // vendor-extension text, while 'z' gets only the reserved text.
    EXPECT_STREQ(tar_type_description('5'), "5 - Directory");
    EXPECT_STREQ(tar_type_description('x'),
                 "x - extended header with meta data for the next file in the archive (POSIX.1-2001)");
    EXPECT_STREQ(tar_type_description('K'),
                 "K - All other values \treserved for future standardizationVendor specific extensions (POSIX.1-1988)");
    EXPECT_STREQ(tar_type_description('z'), "z - All other values \treserved for future standardization");
}

// Archives that fail, each with its message; nothing is made outside the target.
TEST_F(TarReader, DamagedAndHostileArchivesFailWithTheirMessages)
{
    const std::string unsafe = "Error: Entry name is absolute or leaves the target folder\n";
    const std::string corrupt = "Error: Read error, tar file is corrupt!\n";
    // An absolute path inside the tree, used as an entry name that must be refused.
    std::string absolute = tree.sub("victim.txt");
    struct CASE
    {
        std::string archive;
        std::string message;
    };
    // In order: folder m is not in the archive, so m/f.txt cannot be opened; names with .. or an
    // absolute path are refused; checksum 0000001 does not match; the size holds a non-octal x;
    // the checksum "12x4" is not octal; size 77777777777 octal runs past the end; 5000 bytes
    // promised with one block given; a header only 300 bytes long.
    const CASE cases[] = {
        {entry("m/f.txt", "x") + END, "Error: Unable to open to set path\n"},
        {entry("../x.txt", "x") + END, unsafe},
        {entry("a/../../x.txt", "x") + END, unsafe},
        {entry("../d/", "", '5') + END, unsafe},
        {entry(absolute, "x") + END, unsafe},
        {header("a.txt", '0', 3, "", nullptr, "0000001") + data_blocks("abc") + END, "Error: Checksum failed\n"},
        {header("a.txt", '0', 3, "", "00000000x03") + data_blocks("abc") + END, corrupt},
        {header("a.txt", '0', 0, "", nullptr, "12x4") + END, corrupt},
        {header("a.txt", '0', 0, "", "77777777777") + END, corrupt},   // far beyond the archive
        {header("a.txt", '0', 5000) + data_blocks("abc"), corrupt},     // data cut short
        {entry("a.txt", "abc").substr(0, 300), corrupt},                // header cut short
    };
    // bad.tar is rewritten on each pass. After every failure nothing may exist at the tree root
    // under the names used, at the absolute path, or in out.
    for (const CASE& c : cases) {
        tree.write_file("bad.tar", c.archive);
        EXPECT_FALSE(extract("bad.tar")) << c.message;
        EXPECT_EQ(printed, c.message);
        EXPECT_FALSE(tree.exists("x.txt"));
        EXPECT_FALSE(tree.exists("d"));
        EXPECT_FALSE(tree.exists("victim.txt"));
        EXPECT_FALSE(tree.exists("out/a.txt"));
        EXPECT_NE(progress.percents.back(), 100); // no final progress call after a failure
    }
    // A missing archive fails before any entry is read.
    EXPECT_FALSE(extract("no-such.tar"));
    EXPECT_EQ(printed, "Error: Unable to open tar file\n");
}

TEST_F(TarReader, NothingIsWrittenThroughSymbolicLinks)
{
    tree.make_folder("outside");
    tree.write_file("outside/victim.txt", "keep");
    // out/dirlink points to the outside folder and out/filelink to outside/victim.txt, both inside
    // the extraction target.
    ASSERT_EQ(symlink(tree.sub("outside").c_str(), tree.sub("out/dirlink").c_str()), 0);
    ASSERT_EQ(symlink(tree.sub("outside/victim.txt").c_str(), tree.sub("out/filelink").c_str()), 0);

    // The entry reaches outside only through the linked folder, so it must be refused with the
    // same message as a name leaving the target.
    tree.write_file("through-folder.tar", entry("dirlink/victim.txt", "evil") + END);
    EXPECT_FALSE(extract("through-folder.tar"));
    EXPECT_EQ(printed, "Error: Entry name is absolute or leaves the target folder\n");
    tree.write_file("folder-under-link.tar", entry("dirlink/sub/", "", '5') + END);
    EXPECT_FALSE(extract("folder-under-link.tar"));
    EXPECT_FALSE(tree.exists("outside/sub"));

    // A link at the file's own name is replaced by the file, not followed.
    tree.write_file("at-name.tar", entry("filelink", "new") + END);
    EXPECT_TRUE(extract("at-name.tar")) << printed;
    EXPECT_EQ(tree.read_file("outside/victim.txt"), "keep");
    EXPECT_EQ(tree.read_file("out/filelink"), "new");
    struct stat status;
    // lstat inspects the path itself, so a link still in place would fail S_ISREG.
    ASSERT_EQ(lstat(tree.sub("out/filelink").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
}

TEST_F(TarReader, LenientFormsStillExtract)
{
    struct CASE
    {
        std::string archive;
        std::string file;
        std::string data;
    };
    // In order: no end blocks at all; an all-NUL checksum field, which is accepted; a NUL type
    // flag treated as a regular file; a leading ./ dropped so d/e.txt lands in out/d; and a prefix
    // p/q whose folders are not in the archive, which must fail to open.
    const CASE cases[] = {
        {entry("a.txt", "abc"), "a.txt", "abc"},                                          // no end blocks
        {header("b.txt", '0', 2, "", nullptr, "") + data_blocks("hi") + END, "b.txt", "hi"}, // no checksum
        {header("c.txt", '\0', 1) + data_blocks("c") + END, "c.txt", "c"},               // zero type flag
        {entry("./d/", "", '5') + entry("./d/e.txt", "e") + END, "d/e.txt", "e"},
        {header("f.txt", '0', 1, "p/q") + data_blocks("f"), "f.txt", ""},                // prefix without folders
    };
    for (const CASE& c : cases) {
        tree.write_file("ok.tar", c.archive);
        bool result = extract("ok.tar");
        // An empty expected content marks the case that must fail with the open error rather than
        // extract.
        if (c.data.empty()) {
            EXPECT_FALSE(result);
            EXPECT_EQ(printed, "Error: Unable to open to set path\n");
            continue;
        }
        EXPECT_TRUE(result) << printed;
        EXPECT_EQ(tree.read_file("out/" + c.file), c.data);
    }
}

} // namespace
