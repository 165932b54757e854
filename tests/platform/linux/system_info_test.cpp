/*
 * Checks the Linux system-information layer in two tiers. Text readers for cpuinfo, meminfo, host
 * names and free-space arithmetic get fixture files or literal strings and are compared with
 * expected fields. The gather tests call gather_system_info on the live machine and compare its
 * fields with uname, gethostname and /proc/cpuinfo, which are read independently here. Some gather
 * tests steer the code by putting a temporary folder first on PATH or by pointing
 * drive_mounts_file at a temporary mounts list, and they restore the saved value right after the
 * call. One gathering runs during static construction and is checked later, and one test spawns a
 * built probe program and matches its printed report against a fresh gathering.
 */
#include "platform/linux/system_info.h"

#include "platform/linux/file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Joins MARN_TEST_DATA, "/system_info/" and the file name, then returns the whole file; callers
// that need real content assert it is not empty, so a missing fixture fails loudly instead of
// reading as empty input.
std::string fixture(const char* name) { return read_whole_file(std::string(MARN_TEST_DATA "/system_info/") + name); }

// Gathered from static construction, before main and before the library's
// own globals are known to be built.
SYSTEM_INFO gathered_before_main = {};
// Its constructor runs while gather_early is dynamically initialised, before main, and fills
// gathered_before_main; works_from_static_construction checks the result afterwards.
struct GATHER_EARLY
{
    GATHER_EARLY() { gather_system_info(&gathered_before_main); }
} gather_early;

// Counts lines that begin with the lowercase word "processor", so "Processor" does not count; this
// is the expected CPU count for the live-machine test.
INT_S32 processor_lines()
{
    std::string text = read_whole_file("/proc/cpuinfo");
    INT_S32 count = 0;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, 9, "processor") == 0)
            ++count;
        size_t end = text.find('\n', at);
        // A last line without a newline makes find return npos; jumping to the end stops the loop
        // instead of restarting at offset 0.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

// The buffer is zeroed and gethostname gets one byte less than its size, so the text stays
// terminated even when truncated; everything from the first '.' on is cut off, and a name with no
// '.' is kept whole.
std::string host_computer_name()
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::string(host).substr(0, std::string(host).find('.'));
}

// readlink does not terminate its output, so the returned length builds the string; cutting at the
// last '/' gives the folder of this test binary, and "." on failure.
std::string build_folder()
{
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return ".";
    std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/'));
}

// Runs program with arguments and returns its standard output.
std::string run_and_capture(const std::vector<std::string>& words, const std::vector<std::string>& extra_environment)
{
    // The child's standard output is the pipe's write end and its standard input is /dev/null;
    // argv only borrows pointers from words, which outlive the spawn.
    int output[2];
    if (pipe(output) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // The extra entries come first, then every inherited entry except DISPLAY, so the child runs
    // without a display setting.
    std::vector<std::string> environment_text(extra_environment);
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (strncmp(*entry, "DISPLAY=", 8) != 0)
            environment_text.push_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment_text)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t child = -1;
    // posix_spawn takes argv[0] as the path itself, without searching PATH, so callers pass a full
    // path.
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its copy of the write end, or read would never see end of file and the
    // loop would block.
    close(output[1]);
    std::string text;
    if (spawned == 0) {
        char chunk[4096];
        ssize_t got;
        while ((got = read(output[0], chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(got));
        int status = 0;
        // Reaps the child once its output has ended, so no zombie is left; the exit status is not
        // checked.
        waitpid(child, &status, 0);
    }
    close(output[0]);
    return text;
}

} // namespace

// Each case fixes the expected count, type and one speed per processor; cpu_speeds holds exactly
// cpu_count entries, which the vector comparison reads.
TEST(SYSTEM_INFO_READERS, cpuinfo_gives_count_type_and_speeds)
{
    struct CASE
    {
        const char* file;
        INT_S32 count;
        INT_U32 type;
        std::vector<INT_S32> speeds;
    } cases[] = {
        {"cpuinfo_four_intel.txt", 4, 2, {2394, 1600, 3400, 800}},
        // Lines before the first processor are skipped; a processor without a
        // speed keeps 0.
        {"cpuinfo_amd_missing_speed.txt", 2, 1, {3600, 0}},
        // "Processor" is not "processor": none counted, so one CPU of speed 0.
        {"cpuinfo_arm.txt", 1, 0, {0}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file);
        SYSTEM_INFO info = {};
        std::string text = fixture(c.file);
        ASSERT_FALSE(text.empty());
        read_cpuinfo_text(text.c_str(), &info);
        ASSERT_EQ(info.cpu_count, c.count);
        EXPECT_EQ(info.cpu_type, c.type);
        ASSERT_NE(info.cpu_speeds, nullptr);
        EXPECT_EQ(std::vector<INT_S32>(info.cpu_speeds, info.cpu_speeds + info.cpu_count), c.speeds);
    }
}

TEST(SYSTEM_INFO_READERS, cpuinfo_without_text_gives_one_processor)
{
    // Both empty and null text take the fallback of one processor of type 0, with cpu_speeds still
    // allocated, so cpu_speeds[0] can be read.
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        SYSTEM_INFO info = {};
        read_cpuinfo_text(text, &info);
        ASSERT_EQ(info.cpu_count, 1);
        EXPECT_EQ(info.cpu_type, 0u);
        EXPECT_EQ(info.cpu_speeds[0], 0);
    }
}

// virtual_memory is physical plus swap and free_virtual_memory is free physical plus free swap,
// each already in megabytes; in the 2 GB case 2047 + 1024 gives 3071. Values past 32 bits saturate
// at UINT32_MAX, and words or negative numbers read as 0.
TEST(SYSTEM_INFO_READERS, meminfo_gives_megabytes_divided_before_summing)
{
    struct CASE
    {
        const char* name;
        std::string text;
        INT_U32 physical, virtual_memory, free_physical, free_virtual;
    } cases[] = {
        {"2 GB", fixture("meminfo_2g.txt"), 2047, 2047 + 1024, 511, 511 + 1023},
        // Each value is divided first: 1023 kB is 0 MB, not a part of a sum.
        {"no swap", fixture("meminfo_no_swap.txt"), 0, 0, 3, 3},
        {"missing file", "", 0, 0, 0, 0},
        {"garbage values", "MemTotal: lots\nMemFree:\nSwapTotal:\t-5 kB\n", 0, 0, 0, 0},
        {"beyond 32 bits", "MemTotal: 99999999999999999 kB\nSwapTotal: 99999999999999999 kB\n", UINT32_MAX,
         UINT32_MAX, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SYSTEM_INFO info = {};
        read_meminfo_text(c.text.c_str(), &info);
        EXPECT_EQ(info.physical_memory, c.physical);
        EXPECT_EQ(info.virtual_memory, c.virtual_memory);
        EXPECT_EQ(info.free_physical_memory, c.free_physical);
        EXPECT_EQ(info.free_virtual_memory, c.free_virtual);
    }
}

TEST(SYSTEM_INFO_READERS, computer_name_is_the_host_name_up_to_its_first_point)
{
    struct CASE
    {
        std::string host;
        std::string name;
    } cases[] = {
        {"alpha.beta", "alpha"},
        {"alpha", "alpha"},
        {"alpha.beta.gamma", "alpha"},
        {".hidden", ""},
        {std::string(300, 'x'), std::string(255, 'x')},
    };
    // Each result must end at the first '.', so ".hidden" gives an empty name; a 300-character
    // host keeps 255 characters plus the terminator in the 256-byte buffer.
    for (const CASE& c : cases) {
        char name[256];
        // Prefilling with '?' makes a missing terminator show up as extra characters in the
        // comparison.
        memset(name, '?', sizeof name);
        computer_name_from_host(c.host.c_str(), name);
        EXPECT_EQ(std::string(name), c.name) << c.host;
    }
}

// free_megabytes is blocks times block size in whole megabytes, rounded down and saturated at
// UINT32_MAX. For example, 255 × 4096 = 1044480 bytes is below 1048576, so 0, while 256 × 4096 is
// exactly 1. The case (2^32 − 1) × 2^20 lands exactly on UINT32_MAX.
TEST(SYSTEM_INFO_READERS, free_megabytes_does_not_overflow)
{
    struct CASE
    {
        INT_U64 blocks, block_size;
        INT_U32 megabytes;
    } cases[] = {
        {0, 4096, 0},
        {255, 4096, 0},
        {256, 4096, 1},
        {3, 1048576, 3},
        // 2^50 blocks of 2^20 bytes: the product passes 64 bits.
        {1ull << 50, 1ull << 20, UINT32_MAX},
        // 2^44 blocks of 2^12 bytes is 2^36 MB: more than 32 bits can hold.
        {1ull << 44, 1ull << 12, UINT32_MAX},
        {(1ull << 32) - 1, 1ull << 20, UINT32_MAX},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(free_megabytes(c.blocks, c.block_size), c.megabytes) << c.blocks << " x " << c.block_size;
}

TEST(SYSTEM_INFO_GATHER, word_size_comes_from_getconf)
{
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    // The expected word size holds only on x86_64, so other machines skip.
    if (strcmp(names.machine, "x86_64") != 0)
        GTEST_SKIP() << "not a 64-bit x86 machine";
    EXPECT_EQ(system_word_size(), 64);
    SYSTEM_INFO info = {};
    gather_system_info(&info);
    // The report test prints "64 Bit Linux" for this os_version value.
    EXPECT_EQ(info.os_version, 0x0101u);
}

// Stand-in getconf scripts found first on the search path: each records its
// process id, then does what its case says. A getconf that has not ended when
// the time is up is killed and reaped, and the answer is the fallback 0.
TEST(SYSTEM_INFO_GATHER, word_size_query_ends_in_time_whatever_getconf_does)
{
    struct CASE
    {
        const char* name;
        std::string script;
        INT_S32 size;
    } cases[] = {
        {"answers and ends", "echo 32\n", 32},
        {"prints a long line and stays", "echo \"64" + std::string(200, ' ') + "x\"\nexec sleep 12\n", 0},
        {"closes its output and stays", "echo 64\nexec >&-\nexec sleep 12\n", 0},
        {"prints and stays with its output open", "echo 64\nexec sleep 12\n", 0},
        {"prints nothing and fails", "exit 1\n", 0},
    };
    // PATH is saved once and restored after each call; an unset PATH is restored as an empty
    // string.
    const char* saved = getenv("PATH");
    std::string saved_path = saved != nullptr ? saved : "";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TEMP_TREE tree;
        // The script writes its own pid before the case body runs. Because the cases use exec, the
        // later sleep keeps that same pid, so the pid file names the process that must be gone.
        tree.write_file("bin/getconf", "#!/bin/sh\necho $$ > " + tree.sub("pid") + "\n" + c.script);
        chmod(tree.sub("bin/getconf").c_str(), 0755);
        setenv("PATH", (tree.sub("bin") + ":" + saved_path).c_str(), 1);
        auto started = std::chrono::steady_clock::now();
        // The scripts sleep 12 seconds, so a query that waited for getconf to end would break the
        // 3-second bound checked below.
        INT_S32 size = word_size_within(500);
        auto took = std::chrono::steady_clock::now() - started;
        setenv("PATH", saved_path.c_str(), 1);
        EXPECT_EQ(size, c.size);
        EXPECT_LT(took, std::chrono::seconds(3));
        // Ended and reaped: no process of that id is left.
        pid_t getconf = static_cast<pid_t>(atoi(tree.read_file("pid").c_str()));
        ASSERT_GT(getconf, 0);
        // Signal 0 only tests whether the process exists; a zombie would still pass that test, so
        // failure here also shows that the child was reaped.
        EXPECT_NE(kill(getconf, 0), 0);
    }
}

// Checks every field against what this machine reports directly, then checks that
// release_system_info clears the three owned arrays.
TEST(SYSTEM_INFO_GATHER, gathering_twice_replaces_the_arrays_and_describes_this_machine)
{
    SYSTEM_INFO info = {};
    gather_system_info(&info);
    gather_system_info(&info);   // frees the first arrays (checked under ASan)

    EXPECT_EQ(info.os_code, 1u);
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    ASSERT_NE(info.os_text, nullptr);
    // os_text is the kernel name and release joined by one space, as uname gives them.
    EXPECT_EQ(std::string(info.os_text), std::string(names.sysname) + " " + names.release);
    EXPECT_EQ(std::string(info.computer_name), host_computer_name());
    // The count follows the reader's fallback: if no line starts with "processor", one CPU is
    // expected.
    EXPECT_EQ(info.cpu_count, processor_lines() > 0 ? processor_lines() : 1);
    ASSERT_NE(info.cpu_speeds, nullptr);
    EXPECT_GT(info.physical_memory, 0u);
    EXPECT_GE(info.virtual_memory, info.physical_memory);
    EXPECT_EQ(info.disk_count, drive_count());
    ASSERT_NE(info.disk_free_space, nullptr);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // host_name keeps at most 99 characters of the full host name, while computer_name is cut at
    // the first '.'.
    EXPECT_EQ(std::string(info.host_name), std::string(host).substr(0, 99));
    EXPECT_EQ(info.byte_order, 0u);
    EXPECT_EQ(info.multiple_windows, 0);
    EXPECT_EQ(info.disable_logout, 0);

    // After release, the array pointers read null, which the checks below rely on.
    release_system_info(&info);
    EXPECT_EQ(info.os_text, nullptr);
    EXPECT_EQ(info.cpu_speeds, nullptr);
    EXPECT_EQ(info.disk_free_space, nullptr);
}

TEST(SYSTEM_INFO_GATHER, works_from_static_construction)
{
    // Depends on gather_early having run before main; no gathering happens in this test itself.
    EXPECT_EQ(gathered_before_main.os_code, 1u);
    EXPECT_NE(gathered_before_main.os_text, nullptr);
    EXPECT_GE(gathered_before_main.cpu_count, 1);
    EXPECT_NE(gathered_before_main.cpu_speeds, nullptr);
    EXPECT_EQ(std::string(gathered_before_main.computer_name), host_computer_name());
}

TEST(SYSTEM_INFO_GATHER, free_space_of_each_mounted_drive)
{
    TEMP_TREE tree;
    SEAM_SCOPE scope(tree);
    // The tree as an accepted mount, then a mount point that does not exist.
    tree.write_file("mounts", "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + tree.path() +
                                  " ext2 rw 0 0\n/dev/sdc1 /no/such/mount/point xfs rw 0 0\n");
    std::string mounts = tree.sub("mounts");
    const char* saved = drive_mounts_file;
    // The pointer borrows from mounts, which lives to the end of the test; it is restored straight
    // after the gathering, so a failed assertion cannot leave it changed.
    drive_mounts_file = mounts.c_str();

    SYSTEM_INFO info = {};
    gather_system_info(&info);
    drive_mounts_file = saved;

    // Four entries are expected: the tree's mount is read at index 2 and the missing mount point
    // at index 3.
    ASSERT_EQ(info.disk_count, 4);
    struct statvfs statistics;
    ASSERT_EQ(statvfs(tree.path().c_str(), &statistics), 0);
    INT_U32 expected = free_megabytes(statistics.f_bavail, statistics.f_frsize);
    // Other processes may write in between: allow a little drift.
    EXPECT_NEAR(static_cast<double>(info.disk_free_space[2]), static_cast<double>(expected), 64.0);
    EXPECT_EQ(info.disk_free_space[3], 0u);
    // A path that cannot be examined reports 0 megabytes instead of failing.
    EXPECT_EQ(free_megabytes_within("/no/such/mount/point", 1000), 0u);
}

TEST(SYSTEM_INFO_GATHER, marn_info_lists_this_machine)
{
    TEMP_TREE tree;
    // The probe gets MARN_TEST_HOME and MARN_TEST_ROOT pointing into this tree, with home and
    // root/tmp made beforehand.
    tree.make_folder("home");
    tree.make_folder("root/tmp");
    std::string program = build_folder() + "/options_probe";
    // The probe is looked for beside this test binary; without it the test skips.
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "options_probe not built";
    std::string text = run_and_capture({program, "--marn-info"},
                                       {"MARN_TEST_HOME=" + tree.sub("home"), "MARN_TEST_ROOT=" + tree.sub("root")});

    SYSTEM_INFO info = {};
    gather_system_info(&info);
    // Labels and their space padding are matched byte for byte, including "Hostame:" with its
    // shorter padding, so they must stay exactly as the probe prints them.
    EXPECT_NE(text.find("Computer Name:           " + std::string(info.computer_name) + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("CPUs:                    " + std::to_string(info.cpu_count) + "\n"), std::string::npos);
    EXPECT_NE(text.find("OS Build:                " + std::string(info.os_text) + "\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("OS Version:              ") +
                        (info.os_version == 0x0101 ? "64 Bit Linux" : "32 Bit Linux") + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("Hostame:                " + std::string(info.host_name) + "\n"), std::string::npos);
    EXPECT_NE(text.find("Disks:                   " + std::to_string(info.disk_count) + "\n"), std::string::npos);
    // The capability flags of this platform.
    EXPECT_NE(text.find("Desktop Icons:           Supported\n"), std::string::npos);
    EXPECT_NE(text.find("Multiple Windows:       Unsupported\n"), std::string::npos);
}

// speaking_text is 1 only when an executable regular file named festival lies in a folder on PATH;
// "elsewhere" is never put on PATH.
TEST(SYSTEM_INFO_GATHER, speaking_text_needs_an_executable_festival_on_the_search_path)
{
    struct CASE
    {
        const char* name;
        const char* folder;   // where "festival" is made
        mode_t mode;          // 0: a folder named festival
        INT_U8 speaking;
    } cases[] = {
        {"executable", "bin", 0755, 1},
        {"not executable", "bin", 0644, 0},
        {"a folder of that name", "bin", 0, 0},
        {"outside the search path", "elsewhere", 0755, 0},
    };
    const char* saved = getenv("PATH");
    std::string saved_path = saved != nullptr ? saved : "";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TEMP_TREE tree;
        tree.make_folder("bin");
        std::string festival = tree.sub(std::string(c.folder) + "/festival");
        // A mode of 0 makes a folder instead of a file, so a directory that merely has the name
        // and search permission is rejected.
        if (c.mode == 0) {
            tree.make_folder(std::string(c.folder) + "/festival");
        } else {
            tree.write_file(std::string(c.folder) + "/festival", "#!/bin/sh\n");
            chmod(festival.c_str(), c.mode);
        }
        // PATH becomes the tree's bin folder followed by /usr/bin and /bin, and the saved value is
        // restored right after the gathering.
        setenv("PATH", (tree.sub("bin") + ":/usr/bin:/bin").c_str(), 1);
        SYSTEM_INFO info = {};
        gather_system_info(&info);
        setenv("PATH", saved_path.c_str(), 1);
        EXPECT_EQ(info.speaking_text, c.speaking);
    }
}

// The installation database holds a record by value: a new one, made by its
// default constructor wherever its storage was, owns nothing and reads 0.
TEST(SystemInfoRecord, NewRecordHoldsNothingWhateverItsStorageHeld)
{
    struct DATABASE
    {
        INT_U32 version = 1;
        SYSTEM_INFO system;
    };
    // Confirms that a record holding SYSTEM_INFO by value can still be default-constructed.
    static_assert(std::is_default_constructible<DATABASE>::value, "a record embeds SYSTEM_INFO");
    alignas(DATABASE) unsigned char storage[sizeof(DATABASE)];
    // The nonzero fill means any field the default constructor left unset would read nonzero in
    // the checks below.
    memset(storage, 0xA5, sizeof storage);
    DATABASE* database = new (storage) DATABASE;
    const SYSTEM_INFO& info = database->system;
    EXPECT_EQ(info.os_text, nullptr);
    EXPECT_EQ(info.cpu_speeds, nullptr);
    EXPECT_EQ(info.disk_free_space, nullptr);
    EXPECT_EQ(info.os_version, 0u);
    EXPECT_EQ(info.disk_count, 0);
    EXPECT_EQ(info.computer_name[0], '\0');
    // Refilling and destroying it frees only what the gathering made.
    gather_system_info(&database->system);
    EXPECT_NE(info.os_text, nullptr);
    // The destructor is called by hand because the object lives in a local byte array placed with
    // new; it must free the arrays made by the gathering.
    database->~DATABASE();
}
