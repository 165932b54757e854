#pragma once
// The cases every writer that replaces a user's file must pass: a plain old
// file is replaced (its permission bits kept), a full disk leaves the old file
// whole and answers false, a link at the target is replaced by the new file,
// never written through, and a writer killed at any moment leaves the old
// file or the new one, whole. No case but the kill leaves anything else in the
// folder (a killed writer may leave its unfinished file beside the target).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "child_run.h"
#include "folder_helpers.h"
#include "test_support.h"

// The file-size limit that stands in for a full disk; the writer's new
// document must be larger (and what else it writes on the way smaller).
constexpr rlim_t REPLACE_SIZE_LIMIT = 512;

struct REPLACE_CASE
{
    const char* name;
    bool link_at_target;
    bool full_disk;
    bool killed = false;
};

inline void PrintTo(const REPLACE_CASE& c, std::ostream* stream) { *stream << c.name; }

const REPLACE_CASE replace_cases[] = {
    {"ReplacesAPlainFile", false, false},
    {"FullDiskKeepsTheOldFile", false, true},
    {"LinkAtTheTargetIsReplaced", true, false},
    {"AKillLeavesTheOldFileOrTheNew", false, false, true},
};

inline std::string replace_case_name(const ::testing::TestParamInfo<REPLACE_CASE>& info)
{
    return info.param.name;
}

// writer(folder path, name) writes the test's new document and answers its
// result; it runs in a child process (so the size limit stays there) and must
// leave nothing but the named file behind. The document is written once into
// fresh_folder, then over the old file in target_folder (both relative to the
// tree, made when missing, and holding whatever else the test put there).
// limit is the file-size limit of the full-disk case.
using REPLACING_WRITER = std::function<bool(const std::string& folder, const std::string& name)>;

inline void check_replacing_writer(const REPLACE_CASE& c, const TEMP_TREE& tree, const REPLACING_WRITER& writer,
                                   const std::string& fresh_folder = "fresh",
                                   const std::string& target_folder = "box", const std::string& name = "doc",
                                   rlim_t limit = REPLACE_SIZE_LIMIT)
{
    // What the writer writes where nothing is in its way.
    tree.make_folder(fresh_folder);
    ASSERT_EQ(run_in_child([&]() { return writer(tree.sub(fresh_folder), name) ? 1 : 0; }).status, 1);
    const std::string fresh = tree.read_file(fresh_folder + "/" + name);
    ASSERT_GT(fresh.size(), limit) << "the new document must not fit the limit";

    const std::string old(2004, 'o');
    tree.write_file("elsewhere/real", "real");
    tree.make_folder(target_folder);
    const std::string relative = target_folder + "/" + name;
    const std::string target = tree.sub(relative);
    if (c.link_at_target) {
        ASSERT_EQ(symlink(tree.sub("elsewhere/real").c_str(), target.c_str()), 0);
    } else {
        tree.write_file(relative, old);
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    }
    const std::set<std::string> names = folder_names(tree.sub(target_folder));

    if (c.killed) {
        // The writer runs over and over in a child killed after a growing
        // delay, so the kills land at every stage of a write.
        for (int round = 0; round < 12; ++round) {
            fflush(nullptr);
            const pid_t child = fork();
            if (child == 0) {
                for (;;)
                    (void)writer(tree.sub(target_folder), name);
            }
            ASSERT_GT(child, 0);
            usleep(static_cast<useconds_t>(1000 + round * 1500));
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            struct stat killed_target;
            ASSERT_EQ(lstat(target.c_str(), &killed_target), 0) << "round " << round;
            EXPECT_TRUE(S_ISREG(killed_target.st_mode)) << "round " << round;
            const std::string now = tree.read_file(relative);
            EXPECT_TRUE(now == old || now == fresh) << "round " << round << ": " << now.size() << " bytes";
        }
        EXPECT_EQ(tree.read_file("elsewhere/real"), "real") << "nothing is written through a link";
        return;
    }

    const int status = run_in_child([&]() {
        if (c.full_disk) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit size_limit = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &size_limit);
        }
        return writer(tree.sub(target_folder), name) ? 1 : 0;
    }).status;

    struct stat status_of_target;
    ASSERT_EQ(lstat(target.c_str(), &status_of_target), 0);
    if (c.full_disk) {
        EXPECT_EQ(status, 0) << "a failed write is no success";
        EXPECT_EQ(tree.read_file(relative), old) << "the old file stays whole";
    } else {
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(S_ISREG(status_of_target.st_mode)) << "a plain file takes the name";
        EXPECT_EQ(tree.read_file(relative), fresh);
        if (!c.link_at_target) {
            EXPECT_EQ(status_of_target.st_mode & 0777, 0640u) << "the old file's permissions stay";
        }
    }
    EXPECT_EQ(tree.read_file("elsewhere/real"), "real") << "nothing is written through a link";
    EXPECT_EQ(folder_names(tree.sub(target_folder)), names) << "nothing is left beside it";
}
