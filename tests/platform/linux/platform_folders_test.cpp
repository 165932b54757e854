/*
 * Tests resolve_platform_folder for the numbered folder kinds, in a temporary tree whose home and
 * system root come from SEAM_SCOPE. Kinds 1, 2 and 4 live under a dot folder in home, and kinds 5
 * to 7 under root/opt. Kind 3 goes through a Documents link, kind 0 is the executable's folder and
 * kind 8 is a private temporary folder. The temporary folder is remembered in the global
 * recorded_temp_folder until remove_recorded_temp_folder deletes it and clears that global. SetUp
 * and TearDown reset and remove the temporary folder so one test's choice never carries into the
 * next.
 */
#include "platform/linux/platform_folders.h"
#include "core/folder.h"
#include "platform/linux/file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PLATFORM_FOLDERS_TEST : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    // seams is declared after tree, so it is built from an existing tree; swapping the two
    // declarations would hand it an unbuilt object.
    SEAM_SCOPE seams{tree};
    // umask returns the old mask, which TearDown restores. With 022, a plain mkdir yields at most
    // 0755, and the mode checks below depend on that.
    mode_t saved_mask = umask(022);

    // The temporary folder is chosen once and then reused, so each test must start with none
    // recorded.
    void SetUp() override { recorded_temp_folder[0] = '\0'; }
    void TearDown() override
    {
        remove_recorded_temp_folder();
        umask(saved_mask);
    }

    std::string resolve(INT_U32 kind, const char* name, INT_U8 create, bool* result)
    {
        FOLDER folder;
        *result = resolve_platform_folder(&folder, kind, name, create);
        return folder.path;
    }

    static mode_t mode_of(const std::string& path)
    {
        struct stat status;
        // lstat does not follow links, so a link reports its own mode, and a missing path gives 0.
        return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
    }
};

TEST_F(PLATFORM_FOLDERS_TEST, user_and_system_folders_are_found_or_made)
{
    struct CASE
    {
        INT_U32 kind;
        std::string expected;
    } cases[] = {
        {1, seams.home + "/.game/bin"},     {2, seams.home + "/.game/data"},
        {4, seams.home + "/.game/savedata"}, {5, seams.root + "/opt/game/bin"},
        {6, seams.root + "/opt/game/data"}, {7, seams.root + "/opt/game/custdata"},
    };
    for (const CASE& c : cases) {
        // found starts true so the check proves the call really reported false.
        bool found = true;
        resolve(c.kind, "game", 0, &found);
        EXPECT_FALSE(found) << c.kind;
        EXPECT_FALSE(is_directory(c.expected.c_str())) << c.kind;
        // With create set, the same kind now yields the expected path and reports success. The
        // next call without create finds it again.
        EXPECT_EQ(c.expected, resolve(c.kind, "game", 1, &found)) << c.kind;
        EXPECT_TRUE(found) << c.kind;
        EXPECT_EQ(c.expected, resolve(c.kind, "game", 0, &found)) << c.kind;
        EXPECT_TRUE(found) << c.kind;
    }
    // Shared system folders are opened to everybody; the program folder is not.
    EXPECT_EQ(0777u, mode_of(seams.root + "/opt/game/data") & 07777);
    EXPECT_EQ(0777u, mode_of(seams.root + "/opt/game/custdata") & 07777);
    EXPECT_EQ(0755u, mode_of(seams.root + "/opt/game/bin") & 07777);
    EXPECT_EQ(0755u, mode_of(seams.root + "/opt/game") & 07777);
}

TEST_F(PLATFORM_FOLDERS_TEST, preferences_get_a_documents_link_once)
{
    tree.make_folder("home/Documents");
    bool found = false;
    // When home has a Documents folder, the first call answers with a link there named after the
    // application, pointing at the dot folder's custdata.
    EXPECT_EQ(seams.home + "/Documents/game", resolve(3, "game", 1, &found));
    EXPECT_TRUE(found);
    char target[PATH_MAX] = {};
    ASSERT_GT(readlink((seams.home + "/Documents/game").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(seams.home + "/.game/custdata", target);
    // Later calls answer with the link's target rather than the link.
    EXPECT_EQ(seams.home + "/.game/custdata", resolve(3, "game", 0, &found));
    EXPECT_TRUE(found);

    // A '/' in the name becomes '-' in the link name, while the dot folder keeps the nesting:
    // .a/b/custdata.
    EXPECT_EQ(seams.home + "/Documents/a-b", resolve(3, "a/b", 1, &found));
    EXPECT_TRUE(is_directory((seams.home + "/.a/b/custdata").c_str()));

    // Without a Documents folder the dot folder is the answer at once.
    ASSERT_EQ(0, unlink(tree.sub("home/Documents/game").c_str()));
    ASSERT_EQ(0, unlink(tree.sub("home/Documents/a-b").c_str()));
    ASSERT_EQ(0, rmdir(tree.sub("home/Documents").c_str()));
    EXPECT_EQ(seams.home + "/.other/custdata", resolve(3, "other", 1, &found));
}

// An application name is a library text: its folders are made, found again
// and removed under its UTF-8 bytes.
TEST_F(PLATFORM_FOLDERS_TEST, application_names_beyond_ascii_are_utf8_on_the_disk)
{
    const char* const name = "Jeux \x01,4E2D\x01 f\xFCr";
    // on_disk holds the bytes the test expects on disk for name.
    const std::string on_disk = "Jeux \xE4\xB8\xAD f\xC3\xBCr";
    const struct
    {
        INT_U32 kind;
        std::string expected;
    } cases[] = {
        {2, seams.home + "/." + on_disk + "/data"},
        {6, seams.root + "/opt/" + on_disk + "/data"},
    };
    for (const auto& c : cases) {
        bool found = false;
        EXPECT_EQ(c.expected, resolve(c.kind, name, 1, &found)) << c.kind;
        EXPECT_TRUE(found) << c.kind;
        // Found as it is, without being made again.
        EXPECT_EQ(c.expected, resolve(c.kind, name, 0, &found)) << c.kind;
        EXPECT_TRUE(found) << c.kind;
    }
    tree.make_folder("home/tmp");
    bool found = false;
    // Kind 8 picks the home tmp here because it exists before the first temporary folder is
    // recorded.
    const std::string temporary = resolve(8, name, 1, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(seams.home + "/tmp/" + on_disk, temporary);
    // A file with a raw byte in its name sits inside, so removal must cope with names that are not
    // text.
    tree.write_file("home/tmp/" + on_disk + "/inner\xFF", "x");
    remove_recorded_temp_folder();
    EXPECT_FALSE(tree.exists("home/tmp/" + on_disk));
}

TEST_F(PLATFORM_FOLDERS_TEST, the_application_folder_and_unknown_kinds)
{
    char executable[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof executable - 1), 0);
    std::string expected(executable);
    // The expected path is the running executable's path with its last component cut off.
    expected.erase(expected.rfind('/'));
    bool found = false;
    EXPECT_EQ(expected, resolve(0, nullptr, 0, &found));
    EXPECT_TRUE(found);

    FOLDER folder;
    strcpy(folder.path, "/unchanged");
    // An unknown kind fails and leaves the previous path in place.
    EXPECT_FALSE(resolve_platform_folder(&folder, 9, "game", 1));
    EXPECT_STREQ("/unchanged", folder.path);

    // FOLDER_PATH_SIZE characters leave no room for the terminator, so even the bare name cannot
    // fit in a path.
    std::string long_name(FOLDER_PATH_SIZE, 'n');
    EXPECT_FALSE(resolve_platform_folder(&folder, 2, long_name.c_str(), 1));
    EXPECT_FALSE(resolve_platform_folder(&folder, 8, long_name.c_str(), 1));
}

TEST_F(PLATFORM_FOLDERS_TEST, the_temporary_folder_is_private_and_stays_put)
{
    bool found = false;
    std::string first = resolve(8, "game", 1, &found);
    EXPECT_TRUE(found);
    // Without a home tmp, the shared root tmp is used, and its folder is made private (0700) and
    // recorded.
    EXPECT_EQ(seams.root + "/tmp/game", first);
    EXPECT_EQ(0700u, mode_of(first) & 07777);
    EXPECT_EQ(first, recorded_temp_folder);

    // A home "tmp" appearing later does not move the folder within this run.
    tree.make_folder("home/tmp");
    for (int again = 0; again < 3; ++again) {
        // The recorded path wins over the newly present home tmp on every repeated call.
        EXPECT_EQ(first, resolve(8, "game", 1, &found));
        EXPECT_TRUE(found);
    }

    // Once it is gone a new one is chosen, now in the home "tmp".
    tree.write_file("root/tmp/game/inner/file", "x");
    remove_recorded_temp_folder();
    EXPECT_FALSE(tree.exists("root/tmp/game"));
    EXPECT_STREQ("", recorded_temp_folder);
    EXPECT_EQ(seams.home + "/tmp/game", resolve(8, "game", 1, &found));
    EXPECT_EQ(0700u, mode_of(seams.home + "/tmp/game") & 07777);
}

TEST_F(PLATFORM_FOLDERS_TEST, a_planted_shared_temporary_folder_is_not_used)
{
    tree.make_folder("elsewhere");
    struct CASE
    {
        const char* what;
        void (*plant)(const TEMP_TREE& tree, const std::string& path);
    } cases[] = {
        {"link", [](const TEMP_TREE& t, const std::string& p) { ASSERT_EQ(0, symlink(t.sub("elsewhere").c_str(), p.c_str())); }},
        {"world-writable", [](const TEMP_TREE&, const std::string& p) {
             ASSERT_EQ(0, mkdir(p.c_str(), 0700));
             ASSERT_EQ(0, chmod(p.c_str(), 0777));
         }},
        {"someone else's", [](const TEMP_TREE&, const std::string& p) {
             ASSERT_EQ(0, mkdir(p.c_str(), 0700));
             if (geteuid() == 0) {
                 ASSERT_EQ(0, chown(p.c_str(), 65534, 65534));
             }
         }},
        {"a file", [](const TEMP_TREE& t, const std::string& p) { t.write_file(p.substr(t.path().size() + 1), "x"); }},
    };
    for (const CASE& c : cases) {
        // Giving a folder to another user needs root, so without it that case is skipped.
        if (std::string(c.what) == "someone else's" && geteuid() != 0)
            continue; // cannot plant a folder of another user without root
        // Clearing the record makes each case choose a folder anew instead of reusing the previous
        // case's.
        recorded_temp_folder[0] = '\0';
        std::string planted = seams.root + "/tmp/game";
        c.plant(tree, planted);
        bool found = false;
        std::string chosen = resolve(8, "game", 1, &found);
        EXPECT_TRUE(found) << c.what;
        EXPECT_EQ(0u, chosen.find(seams.root + "/tmp/game-")) << c.what << ": " << chosen;
        // The refused name is replaced by one with a suffix: '-' plus six more characters, hence
        // exactly 7 longer than the planted path.
        EXPECT_EQ(planted.size() + 7, chosen.size()) << c.what;
        EXPECT_TRUE(S_ISDIR(mode_of(chosen))) << c.what;
        EXPECT_EQ(0700u, mode_of(chosen) & 07777) << c.what;
        remove_recorded_temp_folder();
        EXPECT_FALSE(tree.exists(chosen.substr(tree.path().size() + 1))) << c.what;
        // remove deletes the planted file, empty folder or link itself, so the next case can plant
        // at the same path.
        remove(planted.c_str());
    }
    // Removing the chosen folder never reached through the planted link to its target.
    EXPECT_TRUE(is_directory(tree.sub("elsewhere").c_str()));

    // A private folder of our own is used as it is.
    ASSERT_EQ(0, mkdir((seams.root + "/tmp/game").c_str(), 0700));
    recorded_temp_folder[0] = '\0';
    bool found = false;
    EXPECT_EQ(seams.root + "/tmp/game", resolve(8, "game", 1, &found));
}

TEST_F(PLATFORM_FOLDERS_TEST, names_that_would_leave_their_base_are_refused)
{
    // A ".." component leads out of "/opt" or the home folder; a '/' in the
    // shared "/tmp" makes folders above the checked one that anybody could own.
    tree.make_folder("root/bin");
    tree.make_folder("root/x/bin");
    tree.make_folder("root/tmp/planted");
    struct CASE
    {
        INT_U32 kind;
        const char* name;
    } cases[] = {
        {5, ".."}, {5, "../x"}, {6, "a/../../x"}, {2, "../.."}, {3, "a/.."},
        {8, ".."}, {8, "../x"}, {8, "planted/game"}, {8, "a/b"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.name);
        recorded_temp_folder[0] = '\0';
        bool found = true;
        std::string path = resolve(c.kind, c.name, 1, &found);
        EXPECT_FALSE(found) << path;
        // A refused name records no temporary folder.
        EXPECT_STREQ("", recorded_temp_folder);
    }
    EXPECT_FALSE(tree.exists("root/tmp/a"));
    EXPECT_FALSE(tree.exists("root/tmp/planted/game"));
    EXPECT_FALSE(tree.exists("root/x/data"));

    // Dots inside a name are no parent folder, and below a home "tmp" a '/' is fine.
    bool found = false;
    // ".." counts only as a whole component, so "..game.." is an ordinary name.
    EXPECT_EQ(seams.root + "/opt/..game../bin", resolve(5, "..game..", 1, &found));
    EXPECT_TRUE(found);
    tree.make_folder("home/tmp");
    recorded_temp_folder[0] = '\0';
    // Under a home tmp, a nested name is accepted and kept nested.
    EXPECT_EQ(seams.home + "/tmp/a/b", resolve(8, "a/b", 1, &found));
    EXPECT_TRUE(found);
}

TEST_F(PLATFORM_FOLDERS_TEST, removing_the_temporary_folder_leaves_link_targets_alone)
{
    tree.write_file("outside/keep.txt", "keep");
    bool found = false;
    std::string temp = resolve(8, "game", 1, &found);
    ASSERT_TRUE(found);
    tree.write_file("root/tmp/game/sub/.hidden", "x");
    ASSERT_EQ(0, symlink(tree.sub("outside").c_str(), (temp + "/to-outside").c_str()));
    // There are two links at different depths, so removal must not follow a link at any level.
    ASSERT_EQ(0, symlink(tree.sub("outside").c_str(), (temp + "/sub/deeper").c_str()));
    remove_recorded_temp_folder();
    EXPECT_FALSE(tree.exists("root/tmp/game"));
    // The link targets and their contents survive the removal.
    EXPECT_EQ("keep", tree.read_file("outside/keep.txt"));
}

} // namespace
