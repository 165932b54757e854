// Adding to a package under faults: a full disk, a kill at any moment, and a
// second writer. Afterwards every member is old or new, a new member complete
// or absent, and the next add works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "child_run.h"
#include "core/data_file.h"
#include "core/error.h"
#include "core/package.h"
#include "folder_helpers.h"
#include "test_support.h"

namespace
{
const INT_S32 BLOCK = 64;

std::string pattern(size_t length, int seed)
{
    std::string bytes(length, 0);
    for (size_t i = 0; i < length; i++)
        bytes[i] = static_cast<char>((i * 31 + seed * 17 + i / 5) & 0xFF);
    return bytes;
}

INT_U32 le32_at(const std::string& bytes, size_t physical)
{
    INT_U32 value = 0;
    for (int i = 3; i >= 0; i--)
        value = value << 8 | static_cast<unsigned char>(bytes[physical + i]);
    return value;
}

struct OPERATION
{
    const char* what;
    const char* member;
    std::string content;
    // The same package object first replaces "spare" with its own content:
    // the operation then works from the layout that add kept.
    bool after_a_replace = false;
};

const OPERATION OPERATIONS[] = {
    {"add new", "fresh", pattern(5000, 7)},
    {"replace larger", "target", pattern(6000, 8)},
    {"replace equal", "target", pattern(3000, 9)},
    {"replace larger after a replace", "target", pattern(6000, 10), true},
};

// The members before any operation; "spare" shrank from 2048 bytes to 10,
// leaving 32 free blocks that an operation takes before the file grows.
const std::map<std::string, std::string> OLD_MEMBERS = {
    {"keep", pattern(700, 1)},
    {"target", pattern(3000, 2)},
    {"spare", pattern(10, 3)},
};

bool sleep_a_little(PACKAGE*, INT_U32, INT_U32, PTR_INT_CAST)
{
    usleep(20);
    return true;
}

class PackageWriteFaults : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    FOLDER folder;
    FOLDER source;
    FOLDER out;
    std::string golden;
    INT_S32 saved_cache_size = file_cache_size;

    void SetUp() override
    {
        // Small file buffers: the package moves through many more writes, and
        // the many short-lived files stay cheap.
        file_cache_size = 4096;
        tree.make_folder("pkg");
        tree.make_folder("src");
        tree.make_folder("out");
        folder = existing_folder_at(tree.sub("pkg"));
        source = existing_folder_at(tree.sub("src"));
        out = existing_folder_at(tree.sub("out"));
        {
            PACKAGE package(folder, "p.pkg", true, BLOCK, false, false);
            ASSERT_NE(package.file, nullptr);
            ASSERT_TRUE(add(&package, "keep", OLD_MEMBERS.at("keep")));
            ASSERT_TRUE(add(&package, "target", OLD_MEMBERS.at("target")));
            ASSERT_TRUE(add(&package, "spare", pattern(2048, 4)));
            ASSERT_TRUE(add(&package, "spare", OLD_MEMBERS.at("spare")));
        }
        golden = tree.read_file("pkg/p.pkg");
        ASSERT_EQ(le32_at(golden, 19) != 0, true) << "the fixture has a free list";
        for (const OPERATION& operation : OPERATIONS)
            tree.write_file(std::string("src/") + operation.what, operation.content);
        tree.write_file("src/spare again", OLD_MEMBERS.at("spare"));
    }

    void TearDown() override { file_cache_size = saved_cache_size; }

    bool add(PACKAGE* package, const char* member, const std::string& content)
    {
        tree.write_file("src/in", content);
        return package_add_file(package, source, "in", member);
    }

    // The operation's first step, where it has one; it takes free blocks
    // only, so it fits under every limit the tests set.
    bool warm_up(PACKAGE* package, const OPERATION& operation)
    {
        return !operation.after_a_replace ||
               (package_add_file(package, source, "spare again", "spare") && package->layout != nullptr);
    }

    // Runs the operation on its own package object, as a writer would.
    bool run(const OPERATION& operation, bool keep_directory, PACKAGE_PROGRESS_CALLBACK callback = nullptr)
    {
        PACKAGE package(folder, "p.pkg", false, 0, keep_directory, false);
        return package.file && warm_up(&package, operation) &&
               package_add_file_with_progress(&package, source, operation.what, operation.member, true, callback, 0);
    }

    void restore() { tree.write_file("pkg/p.pkg", golden); }

    std::string extracted(PACKAGE* package, const std::string& member)
    {
        if (!package_extract(package, out, "x", member.c_str()))
            return last_error_code() == 0x1010 ? "<absent>" : "<failed " + std::string(last_error_text()) + ">";
        return tree.read_file("out/x");
    }

    // Every member old or new, the operation's member old, new or (when it
    // is added) absent; "" when so, else what is wrong.
    std::string members_whole(const OPERATION& operation, bool* changed)
    {
        PACKAGE package(folder, "p.pkg", false, 0, false, true);
        if (!package.file)
            return "package does not open";
        return members_whole(&package, operation, changed);
    }

    std::string members_whole(PACKAGE* package, const OPERATION& operation, bool* changed)
    {
        std::string wrong;
        *changed = false;
        std::map<std::string, std::string> expected = OLD_MEMBERS;
        expected.emplace("fresh", "<absent>");
        for (const auto& member : expected)
        {
            std::string now = extracted(package, member.first);
            if (member.first == operation.member && now == operation.content)
                *changed = true;
            else if (now != member.second)
                wrong += member.first + " is " + now.substr(0, 60) + " (" + std::to_string(now.size()) + " bytes); ";
        }
        return wrong;
    }

    // After a fault: the members are whole, and the operation succeeds with
    // room, taking blocks from the free list (which was not poisoned).
    void expect_whole_and_retry(const OPERATION& operation, bool* changed)
    {
        PACKAGE package(folder, "p.pkg", false, 0, false, false);
        ASSERT_NE(package.file, nullptr) << last_error_text();
        EXPECT_EQ(members_whole(&package, operation, changed), "");
        ASSERT_TRUE(package_add_file(&package, source, operation.what, operation.member)) << last_error_text();
        EXPECT_EQ(extracted(&package, operation.member), operation.content);
        EXPECT_EQ(extracted(&package, "keep"), OLD_MEMBERS.at("keep"));
    }

    // The growth of the file when the operation succeeds.
    size_t growth_of(const OPERATION& operation)
    {
        restore();
        EXPECT_TRUE(run(operation, false));
        size_t grown = tree.read_file("pkg/p.pkg").size() - golden.size();
        restore();
        return grown;
    }

    // The bytes that a failed operation may change: the data and used count
    // of the free blocks (the free list of base, the file before it), which
    // it fills before it gives up.
    std::string without_free_data(std::string bytes, const std::string& base)
    {
        for (INT_U32 position = le32_at(base, 19); position != 0; position = le32_at(base, position + 1))
        {
            if (bytes.size() >= position + 5 + BLOCK + 4)
                bytes.replace(position + 5, BLOCK + 4, BLOCK + 4, '-');
        }
        return bytes;
    }
};

// Margins of room left, from none to one byte short of success.
std::vector<size_t> margins_below(size_t growth)
{
    return {0, 30, growth / 2, growth - 1};
}

void limit_file_size(rlim_t bytes)
{
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

void lift_file_size_limit()
{
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
}
} // namespace

TEST_F(PackageWriteFaults, AFullDiskLeavesThePackageAsItWasAndARetrySucceeds)
{
    for (const OPERATION& operation : OPERATIONS)
    {
        const size_t growth = growth_of(operation);
        const std::vector<size_t> margins = margins_below(growth);
        for (size_t m = 0; m < margins.size(); m++)
        {
            const size_t margin = margins[m];
            const bool keep_directory = m % 2 == 1;
            {
                SCOPED_TRACE(std::string(operation.what) + (keep_directory ? ", directory mode" : "") +
                             ", room for " + std::to_string(margin) + " of " + std::to_string(growth) + " bytes");
                restore();
                const std::string package_path = tree.sub("pkg/p.pkg");
                // In a child: the add fails with 0x1008, the file is as it was,
                // and the same package object then adds with room.
                CHILD_RUN child = run_in_child([&]() {
                    signal(SIGXFSZ, SIG_IGN);
                    PACKAGE package(folder, "p.pkg", false, 0, keep_directory, false);
                    if (!warm_up(&package, operation))
                        return 4;
                    const std::string before = read_whole_file(package_path);
                    limit_file_size(golden.size() + margin);
                    bool ok = package_add_file(&package, source, operation.what, operation.member);
                    if (ok || last_error_code() != 0x1008)
                        return 1;
                    if (without_free_data(read_whole_file(package_path), before) !=
                        without_free_data(before, before))
                        return 2;
                    lift_file_size_limit();
                    if (!package_add_file(&package, source, operation.what, operation.member))
                        return 3;
                    return 0;
                });
                EXPECT_EQ(child.status, 0) << "1: not refused, 2: file changed, 3: retry failed, 4: first step failed";
                bool changed = false;
                EXPECT_EQ(members_whole(operation, &changed), "");
                EXPECT_TRUE(changed);
            }
        }
    }
}

TEST_F(PackageWriteFaults, AKillLeavesEveryMemberOldOrNew)
{
    for (const OPERATION& operation : OPERATIONS)
    {
        // Killed as the file grows past each margin (SIGXFSZ's default).
        const size_t growth = growth_of(operation);
        const std::vector<size_t> margins = margins_below(growth);
        for (size_t m = 0; m < margins.size(); m++)
        {
            const size_t margin = margins[m];
            SCOPED_TRACE(std::string(operation.what) + ", killed at " + std::to_string(margin) + " of " +
                         std::to_string(growth) + " bytes");
            restore();
            CHILD_RUN child = run_in_child([&]() {
                signal(SIGXFSZ, SIG_DFL);
                struct rlimit no_core = {0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                limit_file_size(golden.size() + margin);
                return run(operation, m % 2 == 1) ? 0 : 1;
            });
            EXPECT_EQ(child.status, 1000 + SIGXFSZ);
            bool changed = false;
            expect_whole_and_retry(operation, &changed);
            EXPECT_FALSE(changed);
        }

        // Killed at moments spread over a slowed run, from before the open
        // to after the end.
        restore();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run_in_child([&]() { return run(operation, false, sleep_a_little) ? 0 : 1; }).status, 0);
        const double duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int runs = 6;
        int changed_runs = 0;
        for (int i = 0; i < runs; i++)
        {
            const useconds_t delay = static_cast<useconds_t>(duration * 1.2e6 * i / runs);
            SCOPED_TRACE(std::string(operation.what) + ", killed after " + std::to_string(delay) + " us");
            restore();
            fflush(nullptr);
            pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0)
                _exit(run(operation, i % 2 == 1, sleep_a_little) ? 0 : 1);
            usleep(delay);
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            bool changed = false;
            expect_whole_and_retry(operation, &changed);
            changed_runs += changed ? 1 : 0;
        }
        // Most kills land in the middle; the last ones find the add done.
        EXPECT_LT(changed_runs, runs);
    }
}

TEST_F(PackageWriteFaults, ASecondWriterIsRefusedWhileReadersGoOn)
{
    {
        PACKAGE writer(folder, "p.pkg", false, 0, false, false);
        ASSERT_NE(writer.file, nullptr);
        for (bool keep_directory : {false, true})
        {
            PACKAGE second(folder, "p.pkg", false, 0, keep_directory, false);
            EXPECT_EQ(second.file, nullptr);
            EXPECT_EQ(last_error_code(), 0x1005);
            EXPECT_NE(std::string(last_error_text()).find("p.pkg, which another writer has open"), std::string::npos)
                << last_error_text();
            PACKAGE reader(folder, "p.pkg", false, 0, keep_directory, true);
            ASSERT_NE(reader.file, nullptr);
            EXPECT_EQ(extracted(&reader, "keep"), OLD_MEMBERS.at("keep"));
        }
        EXPECT_TRUE(add(&writer, "by-writer", "w"));
    }
    {
        PACKAGE next(folder, "p.pkg", false, 0, false, false);
        EXPECT_NE(next.file, nullptr) << "the lock goes with the writer";
    }

    // Two processes adding at once, each waiting for the other's package to
    // close, lose nothing.
    const std::string names[2] = {"left", "right"};
    pid_t children[2];
    for (int c = 0; c < 2; c++)
    {
        fflush(nullptr);
        children[c] = fork();
        ASSERT_NE(children[c], -1);
        if (children[c] == 0)
        {
            alarm(20);
            for (int i = 0; i < 10; i++)
            {
                std::string member = names[c] + std::to_string(i);
                tree.write_file("src/" + member, pattern(300 + i, c * 10 + i));
                for (;;)
                {
                    PACKAGE package(folder, "p.pkg", false, 0, i % 2 == 1, false);
                    if (package.file)
                    {
                        if (!package_add_file(&package, source, member.c_str(), nullptr))
                            _exit(1);
                        break;
                    }
                    if (last_error_code() != 0x1005)
                        _exit(2);
                    usleep(200);
                }
            }
            _exit(0);
        }
    }
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    PACKAGE package(folder, "p.pkg", false, 0, true, true);
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(extracted(&package, names[c] + std::to_string(i)), pattern(300 + i, c * 10 + i)) << c << i;
}

namespace
{
// Runs once, just before the next writer lock is tried: another writer adds
// its member and closes in the gap between that open and its lock.
std::function<void()> before_writer_lock;

int lock_after_another_writer(int descriptor, int command, struct flock* lock)
{
    if (before_writer_lock && command == F_OFD_SETLK && lock->l_type == F_WRLCK && lock->l_start == 0)
    {
        std::function<void()> act;
        act.swap(before_writer_lock);
        act();
    }
    return fcntl(descriptor, command, lock);
}
} // namespace

// The writer that locks after another has grown the file appends after the
// other's blocks, not over them.
TEST_F(PackageWriteFaults, AWriterSeesWhatAnotherWroteBetweenItsOpenAndItsLock)
{
    const auto fcntl_call = package_lock_call;
    for (bool keep_directory : {false, true})
    {
        SCOPED_TRACE(keep_directory ? "directory mode" : "disk mode");
        restore();
        before_writer_lock = [&]() {
            PACKAGE other(folder, "p.pkg", false, 0, !keep_directory, false);
            ASSERT_NE(other.file, nullptr);
            ASSERT_TRUE(add(&other, "between", pattern(5000, 20)));
        };
        package_lock_call = lock_after_another_writer;
        {
            PACKAGE late(folder, "p.pkg", false, 0, keep_directory, false);
            package_lock_call = fcntl_call;
            ASSERT_NE(late.file, nullptr) << last_error_text();
            EXPECT_FALSE(before_writer_lock) << "the other writer ran";
            EXPECT_TRUE(add(&late, "after", pattern(5000, 21))) << last_error_text();
        }
        PACKAGE package(folder, "p.pkg", false, 0, true, true);
        ASSERT_NE(package.file, nullptr);
        std::map<std::string, std::string> members = OLD_MEMBERS;
        members["between"] = pattern(5000, 20);
        members["after"] = pattern(5000, 21);
        for (const auto& member : members)
        {
            const std::string got = extracted(&package, member.first);
            EXPECT_TRUE(got == member.second) << member.first << ": " << got.substr(0, 60);
        }
    }
}

namespace
{
// Ends the child with the answer; a child that outlives the test is ended by
// its alarm.
[[noreturn]] void end_child(int status)
{
    _exit(status);
}

// Whether the pipe's other end has been closed (nothing is ever written).
bool pipe_closed(int descriptor)
{
    char byte = 0;
    return read(descriptor, &byte, 1) == 0;
}
} // namespace

// One process replaces a member of 300,000 bytes with another of the same
// length over and over while another extracts it: every extract that
// succeeds is one whole version, and the reader is never starved (the writer
// is stopped by the reader's end, not by its own bound).
TEST(PackageReadersAndWriter, EveryExtractIsOneWholeVersionWhileTheWriterReplaces)
{
    const size_t size = 300000;
    const int versions = 4;
    const int reads = 150;
    const int write_bound = 20000;
    TEMP_TREE tree;
    tree.make_folder("pkg");
    tree.make_folder("src");
    tree.make_folder("out");
    const FOLDER folder = existing_folder_at(tree.sub("pkg"));
    const FOLDER source = existing_folder_at(tree.sub("src"));
    const FOLDER out = existing_folder_at(tree.sub("out"));
    std::vector<std::string> contents;
    for (int v = 0; v < versions; v++)
    {
        contents.push_back(pattern(size, 40 + v));
        tree.write_file("src/v" + std::to_string(v), contents.back());
    }
    struct CASE
    {
        const char* what;
        bool writer_directory;
        bool reader_directory;
    } cases[] = {
        {"both on disk", false, false},
        {"both in directory mode", true, true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        unlink(tree.sub("pkg/p.pkg").c_str());
        {
            PACKAGE package(folder, "p.pkg", true, 4096, false, false);
            ASSERT_NE(package.file, nullptr);
            ASSERT_TRUE(package_add_file(&package, source, "v0", "m"));
        }
        int started[2], stop[2];
        ASSERT_EQ(pipe(started), 0);
        ASSERT_EQ(pipe(stop), 0);
        fflush(nullptr);
        const pid_t writer = fork();
        ASSERT_NE(writer, -1);
        if (writer == 0)
        {
            alarm(120);
            close(started[0]);
            close(stop[1]);
            fcntl(stop[0], F_SETFL, O_NONBLOCK);
            PACKAGE package(folder, "p.pkg", false, 0, c.writer_directory, false);
            if (!package.file)
                end_child(1);
            for (int i = 1; i <= write_bound; i++)
            {
                const std::string version = "v" + std::to_string(i % versions);
                if (!package_add_file(&package, source, version.c_str(), "m"))
                    end_child(2);
                if (i == 1)
                    close(started[1]);
                if (pipe_closed(stop[0]))
                    end_child(0);
            }
            end_child(3);
        }
        close(started[1]);
        close(stop[0]);
        char byte = 0;
        ASSERT_EQ(read(started[0], &byte, 1), 0) << "the writer replaced the member once";
        close(started[0]);

        const pid_t reader = fork();
        ASSERT_NE(reader, -1);
        if (reader == 0)
        {
            alarm(120);
            close(stop[1]);
            PACKAGE package(folder, "p.pkg", false, 0, c.reader_directory, true);
            if (!package.file)
                end_child(1);
            int failed = 0;
            for (int i = 0; i < reads; i++)
            {
                const std::string target = "x" + std::to_string(i % 2);
                if (!package_extract(&package, out, target.c_str(), "m"))
                {
                    failed++;
                    continue;
                }
                const std::string got = read_whole_file(tree.sub("out/" + target));
                if (std::find(contents.begin(), contents.end(), got) == contents.end())
                    end_child(2);
            }
            end_child(failed == 0 ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(reader, &status, 0), reader);
        close(stop[1]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "reader " << status << " (1: no open, 2: a torn member given as whole, 3: an extract failed)";
        int writer_status = 0;
        ASSERT_EQ(waitpid(writer, &writer_status, 0), writer);
        EXPECT_TRUE(WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 0)
            << "writer " << writer_status << " (1: no open, 2: a replace failed, 3: the reader never got through)";
        PACKAGE package(folder, "p.pkg", false, 0, false, true);
        PACKAGE_ENTRY entry = {};
        ASSERT_TRUE(package_entry_exists(&package, "m", &entry));
        EXPECT_EQ(entry.length, size);
        package_clear_entry(&entry);
    }
}

namespace
{
struct SAME_FILE_READ
{
    PACKAGE* reader;
    FOLDER out;
    int calls;
    int refused;
};

bool read_while_changing(PACKAGE*, INT_U32, INT_U32, PTR_INT_CAST user)
{
    SAME_FILE_READ* read = reinterpret_cast<SAME_FILE_READ*>(user);
    read->calls++;
    if (!package_extract(read->reader, read->out, "x", "keep") && last_error_code() == 0x1007)
        read->refused++;
    return true;
}
} // namespace

// A read of the file that this process is changing through another package
// object (from a progress callback) would wait for itself: it fails at once,
// and the change goes on.
TEST_F(PackageWriteFaults, AReadFromWithinAChangeOfTheSameFileFailsAtOnce)
{
    for (bool keep_directory : {false, true})
    {
        SCOPED_TRACE(keep_directory ? "directory mode" : "on disk");
        restore();
        PACKAGE reader(folder, "p.pkg", false, 0, keep_directory, true);
        ASSERT_NE(reader.file, nullptr);
        SAME_FILE_READ read = {&reader, out, 0, 0};
        {
            PACKAGE writer(folder, "p.pkg", false, 0, false, false);
            ASSERT_NE(writer.file, nullptr);
            ASSERT_TRUE(package_add_file_with_progress(&writer, source, "replace larger", "target", true,
                                                       read_while_changing, reinterpret_cast<PTR_INT_CAST>(&read)));
        }
        EXPECT_GT(read.calls, 0);
        EXPECT_EQ(read.refused, read.calls);
        EXPECT_EQ(extracted(&reader, "target"), OPERATIONS[1].content);
        EXPECT_EQ(extracted(&reader, "keep"), OLD_MEMBERS.at("keep"));
    }
}

namespace
{
// Whether a lock on the file with this inode is waited for (a line of
// /proc/locks that starts a waiter with "->").
bool lock_waited_for(ino_t inode)
{
    const std::string locks = read_whole_file("/proc/locks");
    const std::string needle = ":" + std::to_string(inode) + " ";
    size_t line_start = 0;
    while (line_start < locks.size())
    {
        size_t line_end = locks.find('\n', line_start);
        if (line_end == std::string::npos)
            line_end = locks.size();
        const std::string line = locks.substr(line_start, line_end - line_start);
        if (line.find("->") != std::string::npos && line.find(needle) != std::string::npos)
            return true;
        line_start = line_end + 1;
    }
    return false;
}

struct NESTED_READ
{
    PACKAGE* second;
    FOLDER out;
    int go;             // tells the writer to change the package
    ino_t inode;
    int calls;
    bool writer_waited;
    bool read;
};

// From inside the first object's extract: once the writer waits for its
// turn, the second object reads the same file.
bool read_through_second(PACKAGE*, INT_U32, INT_U32, PTR_INT_CAST user)
{
    NESTED_READ* nested = reinterpret_cast<NESTED_READ*>(user);
    if (nested->calls++ > 0)
        return true;
    if (write(nested->go, "g", 1) != 1)
        return true;
    for (int i = 0; i < 500 && !nested->writer_waited; i++)
    {
        nested->writer_waited = lock_waited_for(nested->inode);
        usleep(10000);
    }
    nested->read = package_extract(nested->second, nested->out, "nested", "keep");
    return true;
}
} // namespace

// A process reads a package through a second object from inside an extract
// of the first while another process waits to change it: the nested read
// shares the hold it is inside, ends, and then the writer goes on.
TEST_F(PackageWriteFaults, ANestedReadEndsWhileAWriterWaits)
{
    if (access("/proc/locks", R_OK) != 0)
        GTEST_SKIP() << "no /proc/locks to see the writer wait";
    struct stat status = {};
    for (bool keep_directory : {false, true})
    {
        SCOPED_TRACE(keep_directory ? "directory mode" : "on disk");
        restore();
        ASSERT_EQ(stat(tree.sub("pkg/p.pkg").c_str(), &status), 0);
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        fflush(nullptr);
        const pid_t writer = fork();
        ASSERT_NE(writer, -1);
        if (writer == 0)
        {
            alarm(30);
            close(go[1]);
            PACKAGE package(folder, "p.pkg", false, 0, keep_directory, false);
            char byte = 0;
            if (!package.file || read(go[0], &byte, 1) != 1)
                _exit(1);
            _exit(add(&package, "target", OPERATIONS[1].content) ? 0 : 2);
        }
        close(go[0]);
        const pid_t reader = fork();
        ASSERT_NE(reader, -1);
        if (reader == 0)
        {
            alarm(30);
            PACKAGE first(folder, "p.pkg", false, 0, keep_directory, true);
            PACKAGE second(folder, "p.pkg", false, 0, keep_directory, true);
            if (!first.file || !second.file)
                _exit(1);
            NESTED_READ nested = {&second, out, go[1], status.st_ino, 0, false, false};
            if (!package_extract_with_progress(&first, out, "outer", "target", read_through_second,
                                               reinterpret_cast<PTR_INT_CAST>(&nested)))
                _exit(2);
            if (!nested.writer_waited)
                _exit(5);
            if (!nested.read || tree.read_file("out/nested") != OLD_MEMBERS.at("keep"))
                _exit(3);
            _exit(tree.read_file("out/outer") == OLD_MEMBERS.at("target") ? 0 : 4);
        }
        close(go[1]);
        // Generous: the nested read takes milliseconds.
        int reader_status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 1000 && (ended = waitpid(reader, &reader_status, WNOHANG)) == 0; i++)
            usleep(10000);
        if (ended == 0)
        {
            kill(reader, SIGKILL);
            waitpid(reader, &reader_status, 0);
            ADD_FAILURE() << "the nested read did not end within 10 s";
        }
        else
            EXPECT_TRUE(WIFEXITED(reader_status) && WEXITSTATUS(reader_status) == 0)
                << "reader " << reader_status << " (1: no open, 2: outer extract, 3: nested read, 4: outer content, 5: the writer never waited)";
        int writer_status = 0;
        ASSERT_EQ(waitpid(writer, &writer_status, 0), writer);
        EXPECT_TRUE(WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 0) << "writer " << writer_status;
        PACKAGE package(folder, "p.pkg", false, 0, false, true);
        EXPECT_EQ(extracted(&package, "target"), OPERATIONS[1].content);
    }
}

namespace
{
struct FORKED_DURING_READ
{
    FOLDER folder;
    FOLDER source;
    FOLDER out;
    PACKAGE* second;
    ino_t inode;
    int calls;
    pid_t child;
    bool child_waited;
    bool nested_read;
};

// From inside the first object's extract: a child is forked, which changes the
// package through an object of its own; the parent reads through a second one.
bool fork_inside_read(PACKAGE*, INT_U32, INT_U32, PTR_INT_CAST user)
{
    FORKED_DURING_READ* state = reinterpret_cast<FORKED_DURING_READ*>(user);
    if (state->calls++ > 0)
        return true;
    fflush(nullptr);
    state->child = fork();
    if (state->child == 0)
    {
        alarm(30);
        PACKAGE writer(state->folder, "p.pkg", false, 0, false, false);
        if (!writer.file)
            _exit(1);
        _exit(package_add_file(&writer, state->source, OPERATIONS[1].what, "target") ? 0 : 2);
    }
    for (int i = 0; i < 500 && !state->child_waited; i++)
    {
        state->child_waited = lock_waited_for(state->inode);
        usleep(10000);
    }
    state->nested_read = package_extract(state->second, state->out, "nested", "keep");
    return true;
}
} // namespace

// A child forked while its parent reads a package holds no read of its own:
// its change waits for the parent's read, as another process's does, and then
// goes on. The parent's nested read still shares the hold it is inside.
TEST_F(PackageWriteFaults, AChildForkedDuringAReadChangesThePackageOnceTheReadEnds)
{
    if (access("/proc/locks", R_OK) != 0)
        GTEST_SKIP() << "no /proc/locks to see the child wait";
    struct stat status = {};
    ASSERT_EQ(stat(tree.sub("pkg/p.pkg").c_str(), &status), 0);
    PACKAGE first(folder, "p.pkg", false, 0, false, true);
    PACKAGE second(folder, "p.pkg", false, 0, false, true);
    ASSERT_NE(first.file, nullptr);
    ASSERT_NE(second.file, nullptr);
    FORKED_DURING_READ state = {folder, source, out, &second, status.st_ino, 0, -1, false, false};
    EXPECT_TRUE(package_extract_with_progress(&first, out, "outer", "target", fork_inside_read,
                                              reinterpret_cast<PTR_INT_CAST>(&state)));
    ASSERT_GT(state.child, 0);
    EXPECT_TRUE(state.child_waited) << "the child's change did not wait for the read";
    EXPECT_TRUE(state.nested_read) << last_error_text();
    EXPECT_TRUE(tree.read_file("out/nested") == OLD_MEMBERS.at("keep"));
    EXPECT_TRUE(tree.read_file("out/outer") == OLD_MEMBERS.at("target"));
    int child_status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && (ended = waitpid(state.child, &child_status, WNOHANG)) == 0; i++)
        usleep(10000);
    if (ended == 0)
    {
        kill(state.child, SIGKILL);
        waitpid(state.child, &child_status, 0);
        ADD_FAILURE() << "the child's change did not end within 10 s";
    }
    else
        EXPECT_TRUE(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0)
            << "child " << child_status << " (1: no open, 2: the change was refused)";
    PACKAGE package(folder, "p.pkg", false, 0, false, true);
    EXPECT_TRUE(extracted(&package, "target") == OPERATIONS[1].content) << "the child's change is missing";
}

// A program started while a writable package is open does not keep the
// package's file, nor with it the writer's lock.
TEST_F(PackageWriteFaults, AStartedProgramDoesNotKeepTheWritersLock)
{
    pid_t program = -1;
    {
        PACKAGE writer(folder, "p.pkg", false, 0, false, false);
        ASSERT_NE(writer.file, nullptr);
        // Closed by the exec: once it reads as closed the program runs.
        int started[2];
        ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
        fflush(nullptr);
        program = fork();
        ASSERT_NE(program, -1);
        if (program == 0)
        {
            execlp("sleep", "sleep", "5", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(started[1]);
        char byte = 0;
        EXPECT_EQ(read(started[0], &byte, 1), 0);
        close(started[0]);
    }
    PACKAGE second(folder, "p.pkg", false, 0, false, false);
    EXPECT_NE(second.file, nullptr) << last_error_text();
    kill(program, SIGKILL);
    int status = 0;
    waitpid(program, &status, 0);
}
