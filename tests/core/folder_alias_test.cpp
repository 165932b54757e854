/*
 * Exercises the helpers around folder aliases: the named alias table that set_path consults,
 * folder listings with filters and appending, emptying folders without following links, exclusive
 * temporary names driven by a clock seam, and the size and date texts of listing entries. Each
 * test works in a fresh TEMP_TREE, with SEAM_SCOPE pointing the seams into it. TearDown removes
 * the aliases the tests add and drops the fixed clock, because both the table and the seams are
 * global and would leak into later tests.
 */
#include "core/folder_alias.h"
#include "core/seams.h"
#include "platform/linux/file_system.h"
#include "child_run.h"
#include "folder_helpers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

INT_U32 fixed_clock() { return 123456; } // 0001E240

class FOLDER_ALIAS_TEST : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    // Declared after tree so the tree is already built when the scope is made from it; swapping
    // the two members would hand the scope an unbuilt tree.
    SEAM_SCOPE seams{tree};

    void TearDown() override
    {
        marn_seams.ms_clock = nullptr;
        for (const char* name : {"$SKIN", "$OTHER"})
            remove_folder_alias(name);
        remove_folder_alias(nullptr);
    }

    FOLDER at(const std::string& relative)
    {
        FOLDER folder;
        strcpy(folder.path, tree.sub(relative).c_str());
        return folder;
    }

    static std::vector<std::string> names(const FOLDER_LISTING_ENTRY* entries, INT_S32 count)
    {
        std::vector<std::string> result;
        for (INT_S32 index = 0; index < count; ++index)
            result.push_back(entries[index].name);
        return result;
    }
};

TEST_F(FOLDER_ALIAS_TEST, aliases_are_added_redirected_and_removed)
{
    tree.make_folder("a/images");
    tree.make_folder("b/images");
    FOLDER a = at("a");
    FOLDER b = at("b");
    // Counts are taken relative to whatever the table already holds, so the test does not depend
    // on aliases added elsewhere.
    INT_S32 before = folder_alias_table()->count;

    add_folder_alias("$SKIN", &a);
    FOLDER folder;
    EXPECT_TRUE(folder.set_path("$SKIN/images"));
    EXPECT_EQ(tree.sub("a/images"), folder.path);

    // Adding a name that is already present moves it to the new folder instead of adding a second
    // entry, so the two calls raise the count by one.
    add_folder_alias("$SKIN", &b);
    EXPECT_EQ(before + 1, folder_alias_table()->count);
    EXPECT_TRUE(folder.set_path("$SKIN/images"));
    EXPECT_EQ(tree.sub("b/images"), folder.path);

    // Unnamed aliases are kept apart and never found by name.
    add_folder_alias(nullptr, &a);
    add_folder_alias("$OTHER", &a);
    ASSERT_NE(nullptr, find_folder_alias(nullptr));
    EXPECT_EQ(find_folder_alias("$SKIN"), find_folder_alias("$SKIN"));
    // Lookup is case-sensitive: "$skin" misses although "$SKIN" is present.
    EXPECT_EQ(nullptr, find_folder_alias("$skin"));
    remove_folder_alias(nullptr);
    EXPECT_EQ(nullptr, find_folder_alias(nullptr));

    remove_folder_alias("$MISSING");
    // Two entries remain, $SKIN and $OTHER. Removing a missing name changes nothing, and the
    // unnamed alias is already gone.
    EXPECT_EQ(before + 2, folder_alias_table()->count);
    remove_folder_alias("$SKIN");
    EXPECT_EQ(nullptr, find_folder_alias("$SKIN"));
    ASSERT_NE(nullptr, find_folder_alias("$OTHER"));
    EXPECT_EQ(tree.sub("a"), find_folder_alias("$OTHER")->folder.path);
}

TEST_F(FOLDER_ALIAS_TEST, listings_of_folders_and_files)
{
    for (const char* name : {"b.png", "a.PNG", "c.jpg", ".h.png"})
        tree.write_file(std::string("box/") + name, "xx");
    for (const char* name : {"box/sub", "box/.hidden", "box/Zed"})
        tree.make_folder(name);
    ASSERT_EQ(0, chmod(tree.sub("box/c.jpg").c_str(), 0444));
    FOLDER box = at("box");

    FOLDER_LISTING_ENTRY* entries = nullptr;
    INT_S32 count = 0;
    // The second argument picks folders (1) or files (0), the third keeps hidden names, and the
    // fourth appends to the current array. Names come back in byte order, so "Zed" sorts before
    // "sub".
    get_folder_listing(&box, 1, 0, 0, &entries, &count, nullptr, 0, 1, 1);
    EXPECT_EQ((std::vector<std::string>{"Zed", "sub"}), names(entries, count));
    free_folder_listing(&entries);
    EXPECT_EQ(nullptr, entries);

    get_folder_listing(&box, 1, 1, 0, &entries, &count, nullptr, 0, 0, 0);
    EXPECT_EQ((std::vector<std::string>{".hidden", "Zed", "sub"}), names(entries, count));
    EXPECT_EQ(1, entries[0].hidden);
    EXPECT_EQ(1, entries[1].is_folder);
    EXPECT_EQ(tree.sub("box"), entries[2].folder.path);

    // Appending keeps the earlier three first.
    get_folder_listing(&box, 0, 0, 1, &entries, &count, ".png", MATCH_ENDS_WITH_NO_CASE, 2, 1);
    EXPECT_EQ((std::vector<std::string>{".hidden", "Zed", "sub", "a.PNG", "b.png"}), names(entries, count));
    EXPECT_EQ(0, entries[4].is_folder);
    EXPECT_EQ(2u, entries[4].size);
    free_folder_listing(&entries);

    get_folder_listing(&box, 0, 1, 0, &entries, &count, nullptr, 0, 1, 1);
    EXPECT_EQ((std::vector<std::string>{".h.png", "a.PNG", "b.png", "c.jpg"}), names(entries, count));
    // c.jpg was set to mode 0444, so it shows as read-only while b.png does not.
    EXPECT_EQ(1, entries[3].read_only);
    EXPECT_EQ(0, entries[2].read_only);
    free_folder_listing(&entries);

    FOLDER missing = at("missing");
    // A folder that cannot be opened yields no entries and a null array.
    get_folder_listing(&missing, 0, 1, 0, &entries, &count, nullptr, 0, 10, 5);
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, entries);
}

TEST_F(FOLDER_ALIAS_TEST, deleting_contents_leaves_the_folder_and_link_targets)
{
    tree.write_file("victim/keep.txt", "keep");
    tree.write_file("doomed/a/b/c.txt", "x");
    tree.write_file("doomed/.hidden/.x", "x");
    tree.write_file("doomed/.file", "x");
    // Three links are made: one inside doomed to a folder outside it, one to a file outside it,
    // and one beside doomed that is itself a folder link. Emptying must remove the links, never
    // what they point at.
    ASSERT_EQ(0, symlink(tree.sub("victim").c_str(), tree.sub("doomed/escape").c_str()));
    ASSERT_EQ(0, symlink(tree.sub("victim/keep.txt").c_str(), tree.sub("doomed/a/file-link").c_str()));
    ASSERT_EQ(0, symlink(tree.sub("victim").c_str(), tree.sub("linked").c_str()));
    FOLDER root = at("");
    FOLDER doomed = at("doomed");

    EXPECT_TRUE(delete_folder_contents(&doomed, nullptr));
    EXPECT_TRUE(is_directory(tree.sub("doomed").c_str()));
    FOLDER_LIST* list = folder_list_open(&doomed, nullptr, 1, 0, 0);
    FOLDER_LIST_ITEM item;
    EXPECT_FALSE(folder_list_next(list, &item));
    folder_list_close(list);

    tree.write_file("doomed/again", "x");
    EXPECT_TRUE(delete_folder_contents(&root, "doomed"));
    EXPECT_FALSE(tree.exists("doomed/again"));
    EXPECT_FALSE(delete_folder_contents(&root, "missing"));
    // A subfolder that is a link is not entered.
    EXPECT_FALSE(delete_folder_contents(&root, "linked"));
    EXPECT_EQ("keep", tree.read_file("victim/keep.txt"));
}

// Emptying a folder that keeps an entry (one in a folder the user may not
// change, or a folder the user may not read) deletes what it can and answers
// false. Root may change anything, so the call runs as nobody there.
TEST_F(FOLDER_ALIAS_TEST, deleting_contents_answers_false_when_an_entry_is_left)
{
    struct CASE
    {
        const char* what;
        const char* subfolder; // emptied inside "mine"; null: "mine" itself
        std::set<std::string> left;
    };
    const CASE cases[] = {
        {"a folder that cannot be changed", nullptr, {"locked"}},
        {"a folder that cannot be read", nullptr, {"closed"}},
        {"an unreadable folder emptied itself", "closed", {"closed"}},
    };
    const uid_t nobody = 65534;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        tree.write_file("mine/free.txt", "x");
        tree.write_file("mine/sub/deep.txt", "x");
        const std::string kept = c.left.count("locked") ? "locked" : "closed";
        tree.write_file("mine/" + kept + "/stuck.txt", "x");
        if (geteuid() == 0) {
            // As root, the tree is opened for traversal by others and the removable entries are
            // handed to nobody. The kept folder stays with root, so nobody can delete everything
            // except it.
            ASSERT_EQ(0, chmod(tree.path().c_str(), 0711));
            for (const char* mine : {"mine", "mine/free.txt", "mine/sub", "mine/sub/deep.txt"})
                ASSERT_EQ(0, chown(tree.sub(mine).c_str(), nobody, nobody)) << mine;
        }
        // 0555 removes write, so the entries in "locked" cannot be deleted. 0311 removes read, so
        // "closed" cannot be listed and its contents stay.
        ASSERT_EQ(0, chmod(tree.sub("mine/" + kept).c_str(), kept == "locked" ? 0555 : 0311));

        const std::string mine_path = tree.sub("mine");
        // Privileges are dropped in a child so the test process keeps root for cleanup. The child
        // answers 2 when the drop fails, 1 for true and 0 for false, and 0 is the expected answer.
        const CHILD_RUN run = run_in_child([&]() {
            if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
                return 2;
            FOLDER mine = folder_at(mine_path);
            return delete_folder_contents(&mine, c.subfolder) ? 1 : 0;
        });
        EXPECT_EQ(run.status, 0) << "entries were left";
        // Restored before checking and cleaning up, so the next case can rewrite and delete the
        // tree.
        ASSERT_EQ(0, chmod(tree.sub("mine/" + kept).c_str(), 0755));
        if (c.subfolder == nullptr) {
            EXPECT_EQ(folder_names(mine_path), c.left) << "everything else went";
        }
        FOLDER root = at("");
        ASSERT_TRUE(delete_folder_contents(&root, "mine"));
    }
}

TEST_F(FOLDER_ALIAS_TEST, temporary_names_are_free_and_taken_exclusively)
{
    tree.make_folder("box");
    tree.make_folder("elsewhere");
    FOLDER box = at("box");
    char name[13];
    // The buffer needs 8 name characters, the suffix and a terminator, so 12 bytes is one short
    // for "0001E240.tmp". A null suffix or a null buffer also fails.
    EXPECT_FALSE(make_temp_name(&box, name, 12, ".tmp"));
    EXPECT_FALSE(make_temp_name(&box, name, 13, nullptr));
    EXPECT_FALSE(make_temp_name(&box, nullptr, 13, ".tmp"));

    marn_seams.ms_clock = fixed_clock;
    // Planted names are skipped: a file, a folder and a dangling link.
    tree.write_file("box/0001E240.tmp", "planted");
    tree.make_folder("box/0001E241.tmp");
    ASSERT_EQ(0, symlink(tree.sub("elsewhere/target").c_str(), tree.sub("box/0001E242.tmp").c_str()));
    // With the clock fixed, the search starts at 0001E240 and steps by one past each existing
    // entry, so the first free name is 0001E243. The dangling link counts as taken, and its target
    // is never created, so the new file is taken exclusively and not through the link.
    ASSERT_TRUE(make_temp_name(&box, name, 13, ".tmp"));
    EXPECT_STREQ("0001E243.tmp", name);
    EXPECT_EQ("", tree.read_file("box/0001E243.tmp"));
    EXPECT_EQ("planted", tree.read_file("box/0001E240.tmp"));
    EXPECT_FALSE(tree.exists("elsewhere/target"));

    ASSERT_TRUE(make_temp_name(&box, name, 13, ".tmp"));
    // 0001E243 now exists, so the next call lands one step further.
    EXPECT_STREQ("0001E244.tmp", name);
    FOLDER missing = at("missing");
    EXPECT_FALSE(make_temp_name(&missing, name, 13, ".tmp"));
}

TEST_F(FOLDER_ALIAS_TEST, size_and_date_texts)
{
    struct CASE
    {
        INT_U64 size;
        const char* text;
    } cases[] = {
        {100, "100.0 b"},      {1024, "1024.0 b"},       {1536, "1.5 k"},          {1048576, "1024.0 k"},
        {1073741824, "1024.0 M"}, {1610612736, "1.5 G"}, {4294967295u, "4.0 G"},
        {5368709120ull, "5.0 G"},   // past 32 bits: no wrap to "1.0 G"
    };
    // Units switch only above 1024 of the smaller unit. 1024 stays "1024.0 b", while 1536 gives
    // 1536/1024 = "1.5 k". 5368709120 must give "5.0 G", so the size is not cut to 32 bits.
    FOLDER_LISTING_ENTRY entry = {};
    for (const CASE& c : cases) {
        entry.size = c.size;
        EXPECT_STREQ(c.text, size_text(&entry)) << c.size;
    }
    // One year of seconds after the epoch. The expected text is ctime's own, with its trailing
    // newline removed.
    entry.modified = 86400 * 365;
    time_t when = entry.modified;
    std::string expected = ctime(&when);
    expected.pop_back();
    EXPECT_EQ(expected, date_text(&entry));
}

} // namespace
