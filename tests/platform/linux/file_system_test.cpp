/*
 * Exercises the Linux file-system layer through its public calls, each test in a fresh temporary
 * tree: moving folders up, into and between paths, keeping joined names inside their folder,
 * converting between library texts and UTF-8 disk names, reading drives from a mount table, and
 * opening, listing, moving, deleting and copying files. The fixture's TEMP_TREE and SEAM_SCOPE
 * point the home folder and the system root into that tree, so copies run the cp script written
 * under root/bin. The copy tests check writing to an aside and then renaming it, the aside's lock,
 * and what is left after kills and lock failures. Several tests fork so that identity changes,
 * kills and hooks stay out of the test process.
 */
#include "platform/linux/file_system.h"
#include "core/config_file.h"
#include "core/error.h"
#include "core/file_aside.h"
#include "core/folder.h"
#include "core/seams.h"
#include "folder_helpers.h"
#include "replace_check.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstring>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Fixture for most tests below; its members are built in declaration order, and that order
// matters.
class FILE_SYSTEM_TEST : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    // Declared after tree, so the tree exists before the seams are pointed into it; seams.home is
    // the home folder that the tests compare against.
    SEAM_SCOPE seams{tree};
    // Captured when the fixture is built, before any test swaps the mount table path. TearDown
    // puts it back so the next test does not read a file from a tree that has already gone.
    const char* saved_mounts = drive_mounts_file;

    void TearDown() override { drive_mounts_file = saved_mounts; }

    // Lists a folder with the given filter arguments into plain strings, marking each folder with
    // a trailing '/'. A refused open gives a null handle; folder_list_next and folder_list_close
    // accept null, as listing_filters_and_order checks, so the result is then an empty vector.
    std::vector<std::string> list_names(const FOLDER& folder, const char* filter, INT_U8 show_hidden, INT_U32 mode,
                                        INT_U8 filter_folders)
    {
        std::vector<std::string> names;
        FOLDER_LIST* list = folder_list_open(&folder, filter, show_hidden, mode, filter_folders);
        FOLDER_LIST_ITEM item;
        while (folder_list_next(list, &item))
            names.push_back(std::string(item.name) + (item.is_folder ? "/" : ""));
        // Names are copied into strings before the handle is closed.
        folder_list_close(list);
        return names;
    }
};

TEST_F(FILE_SYSTEM_TEST, going_up_stops_at_the_home_folder_and_the_root)
{
    tree.make_folder("home/a");
    tree.make_folder("outside");
    // Each row holds a start path, whether folder_go_up should report a move, and the path left
    // behind. The home folder with or without its slash, the root and the empty path are ends that
    // stay put.
    struct CASE
    {
        std::string start;
        bool moves;
        std::string expected;
    } cases[] = {
        {seams.home, false, seams.home},
        {seams.home + "/", false, seams.home + "/"},
        {seams.home + "/a", true, seams.home},
        {tree.sub("outside/"), true, tree.path()},
        {tree.path(), true, tree.path().substr(0, tree.path().rfind('/'))},
        {"/tmp", true, "/"},
        {"/", false, "/"},
        {"", false, ""},
    };
    // For tree.path(), the expected parent is the text before the last '/': /t/w would give /t.
    // With "outside/" the trailing slash is dropped before cutting, so the move lands on
    // tree.path() and not on outside.
    for (const CASE& c : cases) {
        FOLDER folder = folder_at(c.start);
        // Streaming the start path into each check names the failing row.
        EXPECT_EQ(c.moves, folder_go_up(&folder)) << c.start;
        EXPECT_EQ(c.expected, folder.path) << c.start;
    }
}

TEST_F(FILE_SYSTEM_TEST, display_names_and_file_paths)
{
    // Home and its slash form show as "Home", the root and the empty path as "File System", and
    // any other folder as its last component with the trailing slash ignored, so /usr/share/ gives
    // share.
    struct CASE
    {
        std::string path;
        std::string display;
    } names[] = {
        {seams.home, "Home"}, {seams.home + "/", "Home"}, {"/", "File System"}, {"", "File System"}, {"/usr/share/", "share"},
    };
    for (const CASE& c : names) {
        FOLDER folder = folder_at(c.path);
        EXPECT_STREQ(c.display.c_str(), folder_display_name(&folder)) << c.path;
    }
    {
        // Without a home folder nothing is "Home".
        const char* saved_home = marn_seams.home_folder;
        // The empty home text must not match the empty path: "" still shows as "File System".
        marn_seams.home_folder = "";
        for (const char* path : {"/", ""}) {
            FOLDER folder = folder_at(path);
            EXPECT_STREQ("File System", folder_display_name(&folder)) << path;
        }
        // Put back by hand; EXPECT failures do not leave the block, so this line always runs.
        marn_seams.home_folder = saved_home;
    }

    // folder_file_path and get_file_path must agree. A null name yields the folder itself without
    // a trailing slash (/x/ gives /x, the empty folder gives /), and a name is joined with exactly
    // one '/'.
    struct PATH_CASE
    {
        const char* folder;
        const char* name;
        const char* expected;
    } paths[] = {
        {"/", "a", "/a"}, {"", "a", "/a"}, {"/", nullptr, "/"}, {"", nullptr, "/"}, {"/x/", nullptr, "/x"},
        {"/x/", "f", "/x/f"},
    };
    for (const PATH_CASE& c : paths) {
        FOLDER folder = folder_at(c.folder);
        EXPECT_STREQ(c.expected, folder_file_path(&folder, c.name)) << c.folder;
        EXPECT_STREQ(c.expected, get_file_path(&folder, c.name)) << c.folder;
    }
}

TEST_F(FILE_SYSTEM_TEST, a_path_that_would_not_fit_is_refused_not_cut)
{
    FOLDER folder = folder_at(tree.path());
    // Longer than any buffer on its own, so it fails whatever the tree path is.
    std::string long_name(FILE_PATH_SIZE, 'n');
    // Cut to 2047 bytes, the joined text would name some other, shorter path.
    std::string just_too_long(FILE_PATH_SIZE - 1 - tree.path().size(), 'n');
    // With a 20-byte tree path the too-long join would be 20 + 1 + (FILE_PATH_SIZE - 21) =
    // FILE_PATH_SIZE bytes, one more than this buffer holds with its terminator.
    char joined[FILE_PATH_SIZE];
    // For both names every call fails as a whole: nothing is joined, entered, opened or tested,
    // folder stays at tree.path(), and folder_file_path returns an empty string.
    for (const std::string& name : {long_name, just_too_long}) {
        EXPECT_FALSE(join_folder_path(&folder, name.c_str(), joined));
        EXPECT_FALSE(folder_enter_subfolder(&folder, name.c_str(), 1));
        EXPECT_EQ(tree.path(), folder.path);
        EXPECT_STREQ("", folder_file_path(&folder, name.c_str()));
        EXPECT_EQ(nullptr, open_file_in_folder(&folder, name.c_str(), "wb"));
        EXPECT_FALSE(file_exists(&folder, name.c_str(), 0));
    }
    // With a 20-byte tree path: 20 + 1 + (FILE_PATH_SIZE - 22) = FILE_PATH_SIZE - 1 bytes, leaving
    // exactly one byte for the terminator. This is the longest join that succeeds.
    std::string fits(FILE_PATH_SIZE - 2 - tree.path().size(), 'n');
    EXPECT_TRUE(join_folder_path(&folder, fits.c_str(), joined));
    EXPECT_EQ(FILE_PATH_SIZE - 1, static_cast<int>(strlen(joined)));
}

// A name is joined in the form the disk sees: what is no name there ("",
// ".", "..") is refused, and crafted runs become visible names of their own
// inside the folder, never its parent or the folder itself.
TEST_F(FILE_SYSTEM_TEST, joined_names_stay_inside_their_folder)
{
    tree.make_folder("inner");
    // Snapshot of the top level, compared at the end to show that no row created anything beside
    // inner through a ".." form.
    const std::set<std::string> before = folder_names(tree.path());
    FOLDER folder = folder_at(tree.sub("inner"));
    // Accepted rows give the expected text below inner/. folder_enter_subfolder accepts only
    // accepted rows whose result has no '/', and it leaves the path at inner for all others.
    struct CASE
    {
        const char* name;
        const char* joined;   // below the folder; null: refused
    } cases[] = {
        {"plain", "plain"},
        {"sub/file", "sub/file"},
        {"\x01", "?"},
        {"\x01\x01", "?"},
        {".\x01\x01.", ".?."},
        {"..\x01", "..?"},
        {"\x01zz\x01", "??"},
        {"\x01,002E\x01", "?"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"sub/..", nullptr},
        {"../inner", nullptr},
        {"sub//file", nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty; only accepted rows check what the buffer holds afterwards.
        char joined[FILE_PATH_SIZE] = "untouched";
        EXPECT_EQ(c.joined != nullptr, join_folder_path(&folder, c.name, joined));
        if (c.joined != nullptr) {
            EXPECT_EQ(tree.sub("inner/") + c.joined, joined);
        }
        // A fresh copy per row. A refused enter must leave the path exactly at inner; an accepted
        // one moves one level down, creating the folder since the last argument is 1.
        FOLDER entered = folder;
        const bool single = c.joined != nullptr && std::strchr(c.joined, '/') == nullptr;
        EXPECT_EQ(single, folder_enter_subfolder(&entered, c.name, 1));
        EXPECT_EQ(single ? tree.sub("inner/") + c.joined : tree.sub("inner"), entered.path);
    }
    EXPECT_EQ(folder_names(tree.path()), before);
}

// The disk takes 255 bytes of UTF-8 a component; their library texts are
// longer, and every operation still reaches the same file.
TEST_F(FILE_SYSTEM_TEST, names_of_255_bytes_beyond_ascii_pass_every_operation)
{
    struct CASE
    {
        std::string disk;
        std::string library;
    };
    std::vector<CASE> cases(2);
    cases[0].library = cases[1].library = "\x01";
    // 85 three-byte sequences make a 255-byte disk name. Each becomes a five-byte library escape,
    // so with the two \x01 bytes the library text is 1 + 85 * 5 + 1 = 427 bytes.
    for (int i = 0; i < 85; ++i) {
        cases[0].disk += "\xE4\xB8\xAD";
        cases[0].library += ",4E2D";
    }
    // 255 single 0xFF bytes, which are not UTF-8, fill the other disk name; its library text is 1
    // + 255 * 5 + 1 = 1277 bytes.
    for (int i = 0; i < 255; ++i) {
        cases[1].disk += "\xFF";
        cases[1].library += ",DCFF";
    }
    cases[0].library += "\x01";
    cases[1].library += "\x01";
    const std::set<std::string> before = folder_names(tree.path());
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.library.size());
        FOLDER folder = folder_at(tree.path());
        // The flag 1 creates the subfolder. The path held must be the 255-byte disk form, while
        // the display name and the shown path keep the library text.
        ASSERT_TRUE(folder_enter_subfolder(&folder, c.library.c_str(), 1));
        EXPECT_EQ(tree.sub(c.disk), folder.path);
        EXPECT_EQ(c.library, folder_display_name(&folder));
        EXPECT_EQ(tree.sub(c.library), folder_file_path(&folder, nullptr));
        FILE* stream = open_file_in_folder(&folder, c.library.c_str(), "wb");
        ASSERT_NE(nullptr, stream);
        close_file(stream);
        // The file inside gets the same disk name, so the disk path holds two 255-byte components.
        EXPECT_TRUE(tree.exists(c.disk + "/" + c.disk));
        EXPECT_TRUE(file_exists(&folder, c.library.c_str(), 0));
        EXPECT_EQ(std::vector<std::string>{c.library}, list_names(folder, nullptr, 0, 0, 0));
        FOLDER parent = folder_at(tree.path());
        // Removed through the parent by its library name; the final comparison shows nothing else
        // stayed.
        EXPECT_TRUE(remove_subfolder(&parent, c.library.c_str(), 1));
    }
    EXPECT_EQ(folder_names(tree.path()), before);
}

TEST_F(FILE_SYSTEM_TEST, entering_a_subfolder)
{
    tree.write_file("plain", "x");
    FOLDER folder = folder_at(tree.path());
    // Without permission to create, a missing name fails. A null name or an existing plain file
    // fails even with that permission, and none of the three moves the folder.
    EXPECT_FALSE(folder_enter_subfolder(&folder, "missing", 0));
    EXPECT_FALSE(folder_enter_subfolder(&folder, nullptr, 1));
    EXPECT_FALSE(folder_enter_subfolder(&folder, "plain", 1));
    EXPECT_EQ(tree.path(), folder.path);
    EXPECT_TRUE(folder_enter_subfolder(&folder, "made", 1));
    EXPECT_EQ(tree.sub("made"), folder.path);
    EXPECT_TRUE(is_directory(tree.sub("made").c_str()));

    FOLDER other = folder_at("/");
    // A path naming a file is refused and leaves other as it was; the next call then takes the
    // real folder.
    EXPECT_FALSE(folder_set_if_directory(&other, tree.sub("plain").c_str()));
    EXPECT_TRUE(folder_set_if_directory(&other, tree.sub("made").c_str()));
    EXPECT_TRUE(folders_equal(&other, &folder));
    FOLDER slash = folder_at(tree.sub("made/"));
    EXPECT_FALSE(folders_equal(&slash, &folder)); // no normalisation
}

// Restores the working directory when it goes.
class WORKING_DIRECTORY_SCOPE
{
public:
    // When getcwd fails, saved stays false and the destructor leaves the working directory where
    // the test put it.
    WORKING_DIRECTORY_SCOPE() { saved = getcwd(previous, sizeof previous) != nullptr; }
    ~WORKING_DIRECTORY_SCOPE()
    {
        if (saved && chdir(previous) != 0)
            ADD_FAILURE() << "the working directory was not restored";
    }
    WORKING_DIRECTORY_SCOPE(const WORKING_DIRECTORY_SCOPE&) = delete;
    WORKING_DIRECTORY_SCOPE& operator=(const WORKING_DIRECTORY_SCOPE&) = delete;

private:
    // Filled by getcwd; read only when saved is true.
    char previous[FILE_PATH_SIZE];
    bool saved = false;
};

// The path with its links resolved, as getcwd reports a working directory
// there; empty when it cannot be resolved.
std::string linkless_path(const std::string& path)
{
    // realpath with a null buffer returns an allocated string, released below; free of a null
    // result does nothing.
    char* resolved = realpath(path.c_str(), nullptr);
    const std::string linkless = resolved != nullptr ? resolved : "";
    free(resolved);
    return linkless;
}

// A relative path names the folder it names from the working directory at the
// call, and keeps naming it: a settings file saved through the folder reads
// back after the working directory has moved.
TEST_F(FILE_SYSTEM_TEST, ARelativeFolderIsTakenFromTheWorkingDirectory)
{
    tree.make_folder("work/sub");
    tree.write_file("work/plain", "x");
    // The expected absolute forms are built from this resolved text, as the working directory
    // reports it; tree.sub alone could differ when the tree lies under a link.
    const std::string work = linkless_path(tree.sub("work"));
    ASSERT_FALSE(work.empty());
    // Declared before the loop, so every chdir below is undone when the test ends, whether it
    // passes or fails.
    WORKING_DIRECTORY_SCOPE restore;
    // Relative forms with ./, a trailing slash, . or .. steps all end in the same clean absolute
    // path. A missing name, a plain file and the empty path leave the folder at /unchanged.
    struct CASE
    {
        std::string path;
        bool set;
        std::string folder;   // the path the folder holds afterwards
    } cases[] = {
        {tree.sub("work/sub"), true, tree.sub("work/sub")},   // absolute: as given
        {"sub", true, work + "/sub"},
        {"./sub", true, work + "/sub"},
        {"sub/", true, work + "/sub"},
        {".", true, work},
        {"sub/..", true, work},
        {"../work/sub", true, work + "/sub"},
        {"missing", false, "/unchanged"},
        {"plain", false, "/unchanged"},
        {"", false, "/unchanged"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE("\"" + c.path + "\"");
        // Each row starts again from work, since the previous row ended in /.
        ASSERT_EQ(chdir(work.c_str()), 0);
        FOLDER folder = folder_at("/unchanged");
        EXPECT_EQ(folder_set_if_directory(&folder, c.path.c_str()), c.set);
        EXPECT_EQ(std::string(folder.path), c.folder);
        if (!c.set)
            continue;
        {
            // The inner scope ends this CONFIG_FILE before the directory changes, so the read
            // below is done by a separate object working from /.
            CONFIG_FILE settings("check.cfg", 0);
            EXPECT_TRUE(settings.set_string(&folder, "key", c.path.c_str())) << last_error_text();
        }
        // From / a relative path would point elsewhere, so reading back the same value shows that
        // the folder holds the absolute path.
        ASSERT_EQ(chdir("/"), 0);
        CONFIG_FILE settings("check.cfg", 0);
        char value[CONFIG_VALUE_SIZE] = "";
        EXPECT_TRUE(settings.get_string(&folder, "key", value)) << last_error_text();
        EXPECT_EQ(std::string(value), c.path);
        // The file must be in the expected absolute folder. Unlinking it also clears the way for
        // later rows that name the same folder.
        EXPECT_EQ(unlink((c.folder + "/check.cfg").c_str()), 0) << "saved elsewhere";
    }
}

// A relative path through a link is followed only where the system's rule
// for shared folders lets this process follow it, whatever the machine's own
// setting: another user's link planted in a sticky folder that everyone may
// write to is refused (the folder unchanged); the folder owner's link there,
// and a link in a folder without the sticky bit, lead where they point.
TEST_F(FILE_SYSTEM_TEST, ARelativeFolderFollowsOnlyTheLinksTheSystemWould)
{
    // chown and lchown to another user need root; other users skip the test instead of failing it.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give links to other users";
    // A uid other than root's, used as owner of folders and links below.
    const uid_t other = 4400;
    tree.make_folder("work/target");
    const std::string work = linkless_path(tree.sub("work"));
    ASSERT_FALSE(work.empty());
    WORKING_DIRECTORY_SCOPE restore;
    // Rows vary the shared folder's mode and owner and the link's owner. Only the first is
    // refused: a sticky, world-writable folder whose link belongs neither to the folder's owner
    // nor to this process.
    const struct
    {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        bool followed;
    } cases[] = {
        {"another user's link in a shared sticky folder", 01777, 0, other, false},
        {"the folder owner's link there", 01777, other, other, true},
        {"this user's own link there", 01777, other, 0, true},
        {"another user's link in a folder without the sticky bit", 0777, 0, other, true},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per row, so one row's owner and mode never carry into the next.
        const std::string shared = "shared" + std::to_string(run++);
        tree.make_folder("work/" + shared);
        ASSERT_EQ(chown(tree.sub("work/" + shared).c_str(), c.folder_owner, c.folder_owner), 0);
        ASSERT_EQ(chmod(tree.sub("work/" + shared).c_str(), c.folder_mode), 0);
        const std::string link = tree.sub("work/" + shared + "/elsewhere");
        // The link target is absolute, so following it always lands in work/target.
        ASSERT_EQ(symlink((work + "/target").c_str(), link.c_str()), 0);
        // lchown changes the link itself, not work/target.
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
        ASSERT_EQ(chdir(work.c_str()), 0);
        // A bare path and one that continues past the link with "/." must get the same answer, so
        // the link is judged even when it is not the last component.
        for (const std::string& path : {shared + "/elsewhere", "./" + shared + "/elsewhere/."}) {
            SCOPED_TRACE(path);
            FOLDER folder = folder_at("/unchanged");
            EXPECT_EQ(folder_set_if_directory(&folder, path.c_str()), c.followed);
            EXPECT_EQ(std::string(folder.path), c.followed ? work + "/target" : "/unchanged");
        }
    }
}

TEST_F(FILE_SYSTEM_TEST, drives_from_the_mount_table)
{
    std::string home = seams.home;
    // Twelve mount-table lines: device, mount point, type, options and two numbers. The expected
    // table lists six of them, in file order, after the two fixed drives. The lines for /, the
    // home folder, /media/cd, /mnt/data, /run and the short /mnt/last line get no drive. Both
    // /media/usb lines become drives, 4 and 6.
    tree.write_file("mounts", "/dev/sda1 / ext3 rw 0 0\n"
                              "/dev/sdb1 " + home + " ext3 rw 0 0\n"
                              "/dev/cdrom1 /media/cd udf ro 0 0\n"
                              "/dev/cdrom1 /media/cdrom iso9660 ro 0 0\n"
                              "/dev/fd0 /media/floppy vfat rw 0 0\n"
                              "/dev/sdb1 /media/usb vfat rw 0 0\n"
                              "server:/x /mnt/net nfs rw 0 0\n"
                              "/dev/sdc1 /mnt/data ext4 rw 0 0\n"
                              "tmpfs /run tmpfs rw 0 0\n"
                              "/dev/sdd1 /media/usb vfat rw 0 0\n"
                              "/dev/sde1 /mnt/last xfs\n"
                              "/dev/sdf1 /media/usbstick ntfs rw 0 0\n");
    std::string mounts = tree.sub("mounts");
    // A global holds only the pointer. mounts lives until the test ends, and TearDown restores the
    // old value.
    drive_mounts_file = mounts.c_str();

    // Two fixed drives, Home and File System, plus six from the table.
    EXPECT_EQ(8, drive_count());
    struct CASE
    {
        INT_S16 drive;
        const char* name;
        DRIVE_KIND kind;
    } cases[] = {
        {0, "Home", DRIVE_LINUX},          {1, "File System", DRIVE_LINUX}, {2, "/media/cdrom", DRIVE_CDROM},
        {3, "/media/floppy", DRIVE_FLOPPY}, {4, "/media/usb", DRIVE_DOS},     {5, "/mnt/net", DRIVE_NETWORK},
        {6, "/media/usb", DRIVE_DOS},      {7, "/media/usbstick", DRIVE_WINDOWS},
    };
    for (const CASE& c : cases) {
        const char* name = drive_name(c.drive);
        ASSERT_NE(nullptr, name) << c.drive;
        EXPECT_STREQ(c.name, name) << c.drive;
        EXPECT_EQ(c.kind, drive_kind(c.drive)) << c.drive;
    }
    // Numbers past the last drive and negative ones give no name and DRIVE_UNKNOWN.
    EXPECT_EQ(nullptr, drive_name(8));
    EXPECT_EQ(DRIVE_UNKNOWN, drive_kind(8));
    EXPECT_EQ(DRIVE_UNKNOWN, drive_kind(-3));

    // The file chooser's forms pass the folder it lists and get the same drives.
    FOLDER listed = folder_at("/etc");
    // The forms that take a folder pointer must agree with the plain ones; drive_kind also accepts
    // a null folder.
    EXPECT_EQ(8, drive_count(&listed));
    for (const CASE& c : cases) {
        EXPECT_STREQ(c.name, drive_name(&listed, c.drive)) << c.drive;
        int icon = drive_kind(&listed, c.drive);
        EXPECT_EQ(static_cast<int>(c.kind), icon) << c.drive;
    }
    EXPECT_EQ(nullptr, drive_name(&listed, 8));
    EXPECT_EQ(DRIVE_UNKNOWN, drive_kind(nullptr, 8));

    // drive_folder sets the folder to the drive's path: 3 gives /media/floppy, 0 the home folder,
    // 1 the root. An unknown number returns false and keeps the previous path.
    FOLDER folder = folder_at("/etc");
    EXPECT_TRUE(drive_folder(&folder, 3));
    EXPECT_STREQ("/media/floppy", folder.path);
    EXPECT_FALSE(drive_folder(&folder, 8));
    EXPECT_STREQ("/media/floppy", folder.path);
    EXPECT_TRUE(drive_folder(&folder, 0));
    EXPECT_EQ(home, folder.path);
    EXPECT_TRUE(drive_folder(&folder, 1));
    EXPECT_STREQ("/", folder.path);

    struct OWNER
    {
        std::string path;
        INT_S16 drive;
    } owners[] = {
        {home + "/docs", 0}, {home + "sibling", 0}, {"/media/usb/photos", 4}, {"/media/usbstick/a", 4},
        {"/mnt/net", 5},     {"/etc", 1},
    };
    // Each path must map to the drive number shown; /etc, under no listed mount point, falls to
    // drive 1, the root.
    for (const OWNER& c : owners) {
        FOLDER owned = folder_at(c.path);
        EXPECT_EQ(c.drive, drive_of_folder(&owned)) << c.path;
    }
}

TEST_F(FILE_SYSTEM_TEST, without_a_mount_table_only_home_and_root_remain)
{
    std::string missing = tree.sub("no-mounts");
    drive_mounts_file = missing.c_str();
    // A mount file that cannot be opened is no error: only the two fixed drives remain, and paths
    // outside home belong to the root.
    EXPECT_EQ(2, drive_count());
    EXPECT_EQ(nullptr, drive_name(2));
    EXPECT_EQ(DRIVE_UNKNOWN, drive_kind(2));
    FOLDER folder = folder_at("/media/usb");
    EXPECT_FALSE(drive_folder(&folder, 2));
    EXPECT_EQ(1, drive_of_folder(&folder));
}

TEST_F(FILE_SYSTEM_TEST, opening_files)
{
    tree.make_folder("box");
    FOLDER box = folder_at(tree.sub("box"));
    FOLDER nowhere = folder_at(tree.sub("nowhere"));

    // "r+b" on a file that does not exist still succeeds: the file is created and then used
    // read-write, as the written bytes show.
    FILE* stream = open_file_in_folder(&box, "new.dat", "r+b");
    ASSERT_NE(nullptr, stream);
    fputs("abc", stream);
    EXPECT_EQ(0, close_file(stream));
    EXPECT_EQ("abc", tree.read_file("box/new.dat"));

    // An existing file opens read-write and keeps its bytes.
    stream = open_file_in_folder(&box, "new.dat", "r+b");
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ('a', fgetc(stream));
    close_file(stream);
    EXPECT_EQ("abc", tree.read_file("box/new.dat"));

    // Refused: reading a missing file, any file in a folder that does not exist (which is not
    // created either), an empty name, an empty mode and a null name.
    EXPECT_EQ(nullptr, open_file_in_folder(&box, "missing", "rb"));
    EXPECT_EQ(nullptr, open_file_in_folder(&nowhere, "x", "r+"));
    EXPECT_EQ(nullptr, open_file_in_folder(&box, "", "rb"));
    EXPECT_EQ(nullptr, open_file_in_folder(&box, "new.dat", ""));
    EXPECT_EQ(nullptr, open_file_in_folder(&box, nullptr, "rb"));
    EXPECT_FALSE(tree.exists("nowhere"));
}

TEST_F(FILE_SYSTEM_TEST, the_create_fallback_never_follows_a_planted_link)
{
    tree.make_folder("box");
    tree.make_folder("elsewhere");
    // The link points at a file that does not exist, so the read-write open fails and the create
    // path is what gets tested. Creating through the link would make elsewhere/target.
    ASSERT_EQ(0, symlink(tree.sub("elsewhere/target").c_str(), tree.sub("box/planted").c_str()));
    FOLDER box = folder_at(tree.sub("box"));
    // Checked with and without the binary flag.
    for (const char* mode : {"r+b", "r+"}) {
        FILE* stream = open_file_in_folder(&box, "planted", mode);
        EXPECT_EQ(nullptr, stream) << mode;
        if (stream != nullptr)
            close_file(stream);
        EXPECT_FALSE(tree.exists("elsewhere/target")) << mode;
    }
}

// A write-only file refuses read-write but would accept "wb": the fallback
// must not empty it. Root ignores permissions, so the check runs as nobody.
TEST_F(FILE_SYSTEM_TEST, an_existing_file_that_refuses_read_write_is_not_emptied)
{
    tree.make_folder("box");
    tree.write_file("box/keep.dat", "precious");
    const uid_t nobody = 65534;
    // As root, the tree and box get 0711 so that nobody can reach the file without listing the
    // folders, and the file goes to nobody so that its owner bits apply.
    if (geteuid() == 0) {
        ASSERT_EQ(0, chmod(tree.path().c_str(), 0711));
        ASSERT_EQ(0, chmod(tree.sub("box").c_str(), 0711));
        ASSERT_EQ(0, chown(tree.sub("box/keep.dat").c_str(), nobody, nobody));
    }
    // 0200 lets the owner write but not read, so "r+b" fails where a plain "wb" would open and
    // truncate the file.
    ASSERT_EQ(0, chmod(tree.sub("box/keep.dat").c_str(), 0200));
    std::string box_path = tree.sub("box");

    // The identity change cannot be undone, so it runs in a child. Exit 2 means the change failed,
    // 1 that the file opened, and 0 that it was refused as required.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(2);
        FOLDER box = folder_at(box_path);
        FILE* stream = open_file_in_folder(&box, "keep.dat", "r+b");
        _exit(stream == nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    // Restores read permission so the content can be checked.
    chmod(tree.sub("box/keep.dat").c_str(), 0600);
    EXPECT_EQ("precious", tree.read_file("box/keep.dat"));
}

TEST_F(FILE_SYSTEM_TEST, file_information_permissions_and_existence)
{
    tree.write_file("box/.hidden", "12345");
    tree.make_folder("box/sub");
    FOLDER box = folder_at(tree.sub("box"));

    FILE_INFO info = {};
    ASSERT_TRUE(file_info(&box, ".hidden", &info));
    EXPECT_EQ(0, info.is_folder);
    // The leading dot makes the file hidden.
    EXPECT_EQ(1, info.hidden);
    EXPECT_EQ(5u, info.size);
    EXPECT_TRUE(chmod_file(&box, ".hidden", 0640));
    ASSERT_TRUE(file_info(&box, ".hidden", &info));
    // Set to 0640 but read back as 0600: the group read bit does not appear in info.permissions.
    EXPECT_EQ(0600, info.permissions);
    // The stat below shows that chmod_file passes the setuid bit and all nine permission bits to
    // the disk.
    EXPECT_TRUE(chmod_file(&box, ".hidden", 04755));
    struct stat status;
    ASSERT_EQ(0, stat(tree.sub("box/.hidden").c_str(), &status));
    EXPECT_EQ(04755u, status.st_mode & 07777);
    ASSERT_TRUE(file_info(&box, "sub", &info));
    EXPECT_EQ(1, info.is_folder);
    // Every field is 9, so a failing call that wrote into the struct would show in size.
    FILE_INFO untouched = {9, 9, 9, 9, 9};
    EXPECT_FALSE(file_info(&box, "missing", &untouched));
    EXPECT_EQ(9u, untouched.size);

    // With assume set, a missing name reports true; otherwise existence is checked for files and
    // folders alike. A null name is false.
    struct CASE
    {
        const char* name;
        INT_U8 assume;
        bool expected;
    } cases[] = {
        {".hidden", 0, true}, {"sub", 0, true}, {"missing", 0, false}, {"missing", 1, true}, {nullptr, 0, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.expected, file_exists(&box, c.name, c.assume)) << (c.name ? c.name : "null");
}

TEST_F(FILE_SYSTEM_TEST, deleting_moving_and_copying)
{
    tree.write_file("a/one", "1");
    tree.write_file("a/two", "2");
    tree.write_file("b/two", "old");
    tree.make_folder("a/empty");
    tree.make_folder("a/full/inner");
    FOLDER a = folder_at(tree.sub("a"));
    FOLDER b = folder_at(tree.sub("b"));

    // A null target name keeps the source name.
    EXPECT_TRUE(move_file(&a, "one", &b, nullptr));
    EXPECT_EQ("1", tree.read_file("b/one"));
    EXPECT_TRUE(move_file(&a, "two", &b, nullptr)); // replaces
    EXPECT_EQ("2", tree.read_file("b/two"));
    // A null source name is refused even with a target name.
    EXPECT_FALSE(move_file(&a, nullptr, &b, "x"));
    EXPECT_TRUE(move_file(&b, "one", &b, "renamed"));
    EXPECT_TRUE(tree.exists("b/renamed"));

    // delete_file also removes an empty folder.
    EXPECT_TRUE(delete_file(&a, "empty"));
    EXPECT_FALSE(delete_file(&a, "missing"));
    // Without the recursive flag a non-empty folder stays; with 1, all of its content goes, inner
    // folder included.
    EXPECT_FALSE(remove_subfolder(&a, "full", 0));
    EXPECT_FALSE(remove_subfolder(&a, nullptr, 1));
    EXPECT_TRUE(remove_subfolder(&a, "full", 1));
    EXPECT_FALSE(tree.exists("a/full"));
    EXPECT_TRUE(delete_file(&b, "renamed"));
    EXPECT_FALSE(tree.exists("b/renamed"));

    // cp is started through the system-root seam; a stand-in forwards to the real one.
    tree.write_file("root/bin/cp", "#!/bin/sh\nexec cp \"$@\"\n");
    ASSERT_EQ(0, chmod(tree.sub("root/bin/cp").c_str(), 0755));
    tree.write_file("b/target", "stale");
    // A read-only target is still replaced by the copy. A failed copy leaves no file under the new
    // name.
    ASSERT_EQ(0, chmod(tree.sub("b/target").c_str(), 0444));
    EXPECT_TRUE(copy_file(&b, "two", &b, "target"));
    EXPECT_EQ("2", tree.read_file("b/target"));
    EXPECT_FALSE(copy_file(&b, "missing", &b, "other"));
    EXPECT_FALSE(copy_file(&b, "two", &b, nullptr));
    EXPECT_FALSE(tree.exists("b/other"));
}

TEST_F(FILE_SYSTEM_TEST, removing_a_folder_never_follows_links_into_other_folders)
{
    tree.write_file("victim/data.txt", "keep me");
    tree.write_file("doomed/nested/file", "x");
    tree.write_file("doomed/.hidden", "x");
    // One link at the top of doomed and one a level deeper, both into victim, plus a link that is
    // itself the folder named for removal.
    ASSERT_EQ(0, symlink(tree.sub("victim").c_str(), tree.sub("doomed/escape").c_str()));
    ASSERT_EQ(0, symlink(tree.sub("victim").c_str(), tree.sub("doomed/nested/escape").c_str()));
    ASSERT_EQ(0, symlink(tree.sub("victim").c_str(), tree.sub("linked").c_str()));
    FOLDER root = folder_at(tree.path());

    EXPECT_TRUE(remove_subfolder(&root, "doomed", 1));
    EXPECT_FALSE(tree.exists("doomed"));
    // Removing linked deletes the link only; victim and its file survive, as the last check shows.
    EXPECT_TRUE(remove_subfolder(&root, "linked", 1));
    EXPECT_FALSE(tree.exists("linked"));
    EXPECT_EQ("keep me", tree.read_file("victim/data.txt"));
}

TEST_F(FILE_SYSTEM_TEST, listing_filters_and_order)
{
    // Names chosen to tell the match modes apart: a.cfg and A.CFG differ only in case, b.cfgx
    // contains .cfg without ending in it, and cfg.txt begins with cfg.
    for (const char* name : {"a.cfg", "A.CFG", "b.cfgx", "cfg.txt", ".hidden.cfg", "_under"})
        tree.write_file(std::string("box/") + name, "x");
    tree.make_folder("box/sub");
    tree.make_folder("box/.dot");
    FOLDER box = folder_at(tree.sub("box"));

    // With filter_folders 0, folders pass whatever the filter, so sub/ appears. Hidden files and
    // folders appear only with show_hidden. The unknown mode 42 gives the same list as
    // MATCH_ENDS_WITH, and a null filter lists every entry that is not hidden.
    struct CASE
    {
        const char* filter;
        INT_U32 mode;
        INT_U8 show_hidden;
        INT_U8 filter_folders;
        std::vector<std::string> expected;
    } cases[] = {
        {".cfg", MATCH_ENDS_WITH, 0, 0, {"a.cfg", "sub/"}},
        {".cfg", MATCH_ENDS_WITH_NO_CASE, 0, 0, {"A.CFG", "a.cfg", "sub/"}},
        {".cfg", MATCH_ENDS_WITH, 0, 1, {"a.cfg"}},
        {".cfg", MATCH_ENDS_WITH, 1, 0, {".dot/", ".hidden.cfg", "a.cfg", "sub/"}},
        {".cfg", 42, 0, 0, {"a.cfg", "sub/"}},
        {"cfg", MATCH_BEGINS_WITH, 0, 1, {"cfg.txt"}},
        {"A", MATCH_BEGINS_WITH_NO_CASE, 0, 1, {"A.CFG", "a.cfg"}},
        {"CFG", MATCH_CONTAINS, 0, 1, {"A.CFG"}},
        {"CFG", MATCH_CONTAINS_NO_CASE, 0, 1, {"A.CFG", "a.cfg", "b.cfgx", "cfg.txt"}},
        {"a.cfg", MATCH_EQUALS, 0, 1, {"a.cfg"}},
        {"a.cfg", MATCH_EQUALS_NO_CASE, 0, 1, {"A.CFG", "a.cfg"}},
        {"a.cfg.longer", MATCH_ENDS_WITH, 0, 1, {}},
        // Byte order: upper case, then '_', then lower case.
        {nullptr, MATCH_ENDS_WITH, 0, 0, {"A.CFG", "_under", "a.cfg", "b.cfgx", "cfg.txt", "sub/"}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.expected, list_names(box, c.filter, c.show_hidden, c.mode, c.filter_folders))
            << (c.filter ? c.filter : "null") << " mode " << c.mode;

    // A 256-byte filter gets a null handle, as does a folder that does not exist. close and next
    // then accept a null handle.
    EXPECT_EQ(nullptr, folder_list_open(&box, std::string(256, 'f').c_str(), 0, 0, 0));
    FOLDER missing = folder_at(tree.sub("missing"));
    EXPECT_EQ(nullptr, folder_list_open(&missing, nullptr, 1, 0, 0));
    folder_list_close(nullptr);
    FOLDER_LIST_ITEM item;
    EXPECT_FALSE(folder_list_next(nullptr, &item));
}

TEST_F(FILE_SYSTEM_TEST, listing_an_empty_folder_gives_a_handle_without_items)
{
    tree.make_folder("empty");
    FOLDER empty = folder_at(tree.sub("empty"));
    // An empty folder must still give a handle, unlike a missing one, so callers can tell the two
    // apart.
    FOLDER_LIST* list = folder_list_open(&empty, nullptr, 1, 0, 0);
    ASSERT_NE(nullptr, list);
    FOLDER_LIST_ITEM item;
    EXPECT_FALSE(folder_list_next(list, &item));
    folder_list_close(list);
}

TEST_F(FILE_SYSTEM_TEST, an_entry_removed_after_opening_is_skipped)
{
    tree.write_file("box/a", "1");
    tree.write_file("box/b", "22");
    FOLDER box = folder_at(tree.sub("box"));
    FOLDER_LIST* list = folder_list_open(&box, nullptr, 0, 0, 0);
    ASSERT_NE(nullptr, list);
    // a is unlinked after the open. folder_list_next skips it without failing, and b comes back
    // with its 2-byte size. item.folder points at the caller's FOLDER, which must therefore
    // outlive the use of each item.
    ASSERT_EQ(0, unlink(tree.sub("box/a").c_str()));
    FOLDER_LIST_ITEM item;
    ASSERT_TRUE(folder_list_next(list, &item));
    EXPECT_STREQ("b", item.name);
    EXPECT_EQ(&box, item.folder);
    EXPECT_EQ(2u, item.size);
    EXPECT_FALSE(folder_list_next(list, &item));
    folder_list_close(list);
}

// Names are library texts on this side and UTF-8 bytes on the disk; a name
// that is no UTF-8 is listed with escapes and still reaches its file.
TEST_F(FILE_SYSTEM_TEST, names_cross_to_the_disk_as_utf8_and_come_back_as_library_texts)
{
    // Each row pairs a name's library text with the bytes expected on disk. The last disk name is
    // not UTF-8 and comes back in escaped library form.
    struct CASE
    {
        const char* library;
        const char* on_disk;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"f\xFCr.txt", "f\xC3\xBCr.txt"},
        {"a\x01,2013\x01" "b.txt", "a\xE2\x80\x93" "b.txt"},
        {"\x01,4E2D,6587\x01.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
        {"two words.txt", "two words.txt"},
        {"latin\x01,DCE9\x01.txt", "latin\xE9.txt"},
    };
    tree.make_folder("files");
    tree.make_folder("folders");
    FOLDER files = folder_at(tree.sub("files"));
    FOLDER folders = folder_at(tree.sub("folders"));
    std::vector<std::string> expected;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.on_disk);
        expected.push_back(c.library);
        // Each file holds its own library name, so the later loop can check that it reached the
        // right file.
        FILE* stream = open_file_in_folder(&files, c.library, "wb");
        ASSERT_NE(nullptr, stream);
        fputs(c.library, stream);
        close_file(stream);
        EXPECT_TRUE(tree.exists(std::string("files/") + c.on_disk));
        EXPECT_TRUE(file_exists(&files, c.library, 0));
        // A path to show is a library text.
        EXPECT_EQ(tree.sub("files/") + c.library, folder_file_path(&files, c.library));

        // A copy of folders per row, so each subfolder is entered from the same parent.
        FOLDER inside = folders;
        ASSERT_TRUE(folder_enter_subfolder(&inside, c.library, 1));
        EXPECT_EQ(tree.sub("folders/") + c.on_disk, inside.path);
        EXPECT_STREQ(c.library, folder_display_name(&inside));
        EXPECT_EQ(tree.sub("folders/") + c.library, folder_file_path(&inside, nullptr));
    }
    // Both lists are sorted, so only the set of names is compared.
    std::sort(expected.begin(), expected.end());

    // Only .txt names, with folders held to the filter, so the listing holds the six files.
    std::vector<std::string> listed = list_names(files, ".txt", 0, MATCH_ENDS_WITH, 1);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(expected, listed);

    // What the listing names is what the operations find.
    for (const std::string& name : listed) {
        const std::string moved = name + ".moved";
        // Moving each listed name to a .moved form, reading it and deleting it shows that the
        // listed text, escapes included, reaches the file.
        ASSERT_TRUE(move_file(&files, name.c_str(), &files, moved.c_str())) << name;
        FILE* stream = open_file_in_folder(&files, moved.c_str(), "rb");
        ASSERT_NE(nullptr, stream) << name;
        char text[64] = "";
        EXPECT_NE(nullptr, fgets(text, sizeof text, stream));
        close_file(stream);
        EXPECT_EQ(name, text);
        EXPECT_TRUE(delete_file(&files, moved.c_str())) << name;
    }
    EXPECT_TRUE(folder_names(tree.sub("files")).empty());

    std::vector<std::string> listed_folders = list_names(folders, nullptr, 0, 0, 0);
    std::sort(listed_folders.begin(), listed_folders.end());
    for (std::string& name : expected)
        name += "/";
    EXPECT_EQ(expected, listed_folders);
    // Emptying a folder walks its raw entries: a stray byte is no obstacle.
    tree.write_file(std::string("folders/latin\xE9.txt/inner\xFF"), "x");
    for (const CASE& c : cases)
        EXPECT_TRUE(remove_subfolder(&folders, c.library, 1)) << c.on_disk;
    EXPECT_TRUE(folder_names(tree.sub("folders")).empty());
}

// Parameterised over replace_cases. The class adds no members, so each test builds its own tree
// and seams.
class COPY_FILE_REPLACING : public ::testing::TestWithParam<REPLACE_CASE>
{
};

TEST_P(COPY_FILE_REPLACING, copies_aside_and_renames)
{
    TEMP_TREE tree;
    SEAM_SCOPE seams(tree);
    tree.write_file("root/bin/cp", "#!/bin/sh\nexec cp \"$@\"\n");
    ASSERT_EQ(0, chmod(tree.sub("root/bin/cp").c_str(), 0755));
    std::string bytes;
    // 8000 bytes cycling through a to z, so the content varies along its length.
    for (int i = 0; i < 8000; i++)
        bytes += static_cast<char>('a' + i % 26);
    tree.write_file("source/new.dat", bytes);
    const FOLDER source = folder_at(tree.sub("source"));
    // check_replacing_writer runs each case and calls the lambda with the target folder path and
    // name; every copy reads source/new.dat.
    check_replacing_writer(GetParam(), tree, [&](const std::string& path, const std::string& name) {
        const FOLDER target = folder_at(path);
        return copy_file(&source, "new.dat", &target, name.c_str());
    });
}

// Where the file system keeps no locks (every flock fails with ENOLCK) the
// copy goes unlocked, and holds to the same cases.
TEST_P(COPY_FILE_REPLACING, copies_aside_and_renames_without_locks)
{
    TEMP_TREE tree;
    SEAM_SCOPE seams(tree);
    tree.write_file("root/bin/cp", "#!/bin/sh\nexec cp \"$@\"\n");
    ASSERT_EQ(0, chmod(tree.sub("root/bin/cp").c_str(), 0755));
    tree.write_file("source/new.dat", std::string(8000, 'n'));
    const FOLDER source = folder_at(tree.sub("source"));
    // Each writer runs in a child of its own: the hook stays there.
    check_replacing_writer(GetParam(), tree, [&](const std::string& path, const std::string& name) {
        // A captureless lambda, so it converts to the hook's function-pointer type; every lock
        // attempt reports ENOLCK.
        file_aside_lock = [](int, int) {
            errno = ENOLCK;
            return -1;
        };
        const FOLDER target = folder_at(path);
        return copy_file(&source, "new.dat", &target, name.c_str());
    });
}

// One instance of each test for every entry in replace_cases, named by replace_case_name.
INSTANTIATE_TEST_SUITE_P(cases, COPY_FILE_REPLACING, ::testing::ValuesIn(replace_cases), replace_case_name);

// A new copy takes the source's permission bits less the umask, as cp gives it.
TEST_F(FILE_SYSTEM_TEST, a_new_copy_takes_the_source_permissions)
{
    tree.write_file("root/bin/cp", "#!/bin/sh\nexec cp \"$@\"\n");
    ASSERT_EQ(0, chmod(tree.sub("root/bin/cp").c_str(), 0755));
    tree.write_file("a/tool", "#!/bin/sh\n");
    ASSERT_EQ(0, chmod(tree.sub("a/tool").c_str(), 0775));
    FOLDER a = folder_at(tree.sub("a"));
    // umask 022 removes the group and other write bits: 0775 & ~022 = 0755, the mode expected. The
    // old mask is restored before any assertion can return.
    const mode_t mask = umask(022);
    const bool copied = copy_file(&a, "tool", &a, "copy");
    umask(mask);
    ASSERT_TRUE(copied);
    struct stat status;
    ASSERT_EQ(0, stat(tree.sub("a/copy").c_str(), &status));
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    // Only copy and tool remain, so no aside is left in the folder.
    EXPECT_EQ(folder_names(tree.sub("a")), (std::set<std::string>{"copy", "tool"}));
}

// Hidden ".tmp" names in a folder: asides a writer left.
std::set<std::string> hidden_temporary_names(const std::string& path)
{
    // A name counts when it starts with '.', ends in ".tmp" and is longer than those four bytes.
    std::set<std::string> names;
    for (const std::string& name : folder_names(path))
        if (name[0] == '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            names.insert(name);
    return names;
}

// A copy killed while it writes leaves no process writing on and at most one
// aside, which the next copy to that target removes; asides of other targets,
// a living writer's and other files are left alone.
TEST_F(FILE_SYSTEM_TEST, a_killed_copy_leaves_one_aside_that_the_next_copy_removes)
{
    tree.make_folder("source");
    tree.make_folder("copies");
    // A FIFO: the copy blocks reading it until this side writes, so it stays in the middle of its
    // work.
    ASSERT_EQ(mkfifo(tree.sub("source/slow").c_str(), 0600), 0);
    tree.write_file("source/real", "the real content");
    const FOLDER source = folder_at(tree.sub("source"));
    const FOLDER copies = folder_at(tree.sub("copies"));

    // The copy reads a pipe this side fills, so it is surely mid-way when
    // killed. The harness adopts orphans, so a copy that outlives its caller
    // shows up as a child of its own.
    const std::string copies_path = tree.sub("copies");
    const std::string pipe_path = tree.sub("source/slow");
    // Flushes stdio buffers so that both sides of the forks below do not write the same buffered
    // output.
    fflush(nullptr);
    const pid_t harness = fork();
    ASSERT_GE(harness, 0);
    if (harness == 0) {
        // Limits the harness to 20 seconds in case the copy or the pipe hangs.
        alarm(20);
        // Orphaned descendants of the copier are reparented to the harness, so waitpid(-1) below
        // can see them.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const pid_t copier = fork();
        // The copier exits with the copy's result; since it is killed first, that code is not the
        // one checked.
        if (copier == 0)
            _exit(copy_file(&source, "slow", &copies, "target") ? 0 : 1);
        // Opening the FIFO for writing blocks until the copier opens it for reading, so the write
        // reaches a running copy.
        const int pipe_end = open(pipe_path.c_str(), O_WRONLY);
        const std::string block(65536, 'p');
        if (pipe_end < 0 || write(pipe_end, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            _exit(2);
        // Until the copy has written some of it.
        bool writing = false;
        // Polls at most 500 times at 10 ms, about 5 seconds, until some hidden .tmp file in copies
        // has a nonzero size.
        for (int wait = 0; wait < 500 && !writing; ++wait) {
            for (const std::string& name : hidden_temporary_names(copies_path)) {
                struct stat status;
                writing = writing || (stat((copies_path + "/" + name).c_str(), &status) == 0 && status.st_size > 0);
            }
            if (!writing)
                usleep(10000);
        }
        // SIGKILL cannot be caught. After reaping, the 100 ms pause gives any process the copy
        // started time to be reparented here.
        kill(copier, SIGKILL);
        waitpid(copier, nullptr, 0);
        usleep(100000);
        // Any child left now is a copy going on without its caller.
        const bool orphan_left = waitpid(-1, nullptr, WNOHANG) == 0;
        // Closing the writing end gives any remaining reader end of file, so the reaping loop
        // below ends.
        close(pipe_end);
        while (waitpid(-1, nullptr, 0) > 0) {
        }
        // Exit codes match the message on the parent's check.
        _exit(!writing ? 3 : orphan_left ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(harness, &status, 0), harness);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: pipe, 3: the copy never wrote, 4: the copy went on after its caller";
    // The killed copy never produced the target, though it may have left its aside.
    EXPECT_FALSE(tree.exists("copies/target"));
    const std::set<std::string> left = hidden_temporary_names(tree.sub("copies"));
    EXPECT_LE(left.size(), 1u);

    // Others' files beside the target: another target's aside, an aside of
    // the plain pattern, and the aside of a writer still at work.
    char other_aside[ASIDE_NAME_SIZE];
    // An aside for another target; its lock goes with the close.
    const int other = create_locked_file_aside(&copies, "other", other_aside);
    ASSERT_GE(other, 0);
    close(other);
    // Written directly, so it holds no lock; it must survive the next copy as well.
    tree.write_file("copies/.0000ABCD.tmp", "someone's");
    char living_aside[ASIDE_NAME_SIZE];
    // Kept open so its lock holds during the next copy; closed only at the end.
    const int living = create_locked_file_aside(&copies, "target", living_aside);
    ASSERT_GE(living, 0);

    // The next copy to target removes the killed copy's aside, so the names left are exactly the
    // three set up here.
    ASSERT_TRUE(copy_file(&source, "real", &copies, "target"));
    EXPECT_EQ(tree.read_file("copies/target"), "the real content");
    EXPECT_EQ(hidden_temporary_names(tree.sub("copies")),
              (std::set<std::string>{other_aside, ".0000ABCD.tmp", living_aside}));
    close(living);
}

// A file system without locks (a network mount with no lock manager) refuses
// every flock: the copy goes on unlocked, as other writers' asides do, and
// leaves nothing beside its target. A lock that fails otherwise fails the
// copy, again leaving nothing but the old target.
TEST_F(FILE_SYSTEM_TEST, without_locks_a_copy_goes_unlocked_and_leaves_nothing_else)
{
    // Restores the lock hook when the test ends, even when an assertion returns early.
    struct LOCK_SCOPE
    {
        int (*saved)(int, int) = file_aside_lock;
        ~LOCK_SCOPE() { file_aside_lock = saved; }
    } lock_scope;
    tree.write_file("source/data", "the content");
    const FOLDER source = folder_at(tree.sub("source"));
    const FOLDER copies = folder_at(tree.sub("copies"));
    // Static so the captureless lambda can read it; each row sets the errno that every lock call
    // reports.
    static int refusal = 0;
    file_aside_lock = [](int, int) {
        errno = refusal;
        return -1;
    };
    // ENOLCK and EOPNOTSUPP mean a file system without locks, and the copy goes on; EINVAL fails
    // it.
    const struct
    {
        int error;
        bool copies;
    } cases[] = {{ENOLCK, true}, {EOPNOTSUPP, true}, {EINVAL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        refusal = c.error;
        tree.write_file("copies/old", "old content");
        EXPECT_EQ(c.copies, copy_file(&source, "data", &copies, "new"));
        // Copies both to a new name and over an existing file.
        EXPECT_EQ(c.copies, copy_file(&source, "data", &copies, "old"));
        EXPECT_EQ(tree.read_file("copies/old"), c.copies ? "the content" : "old content");
        if (c.copies) {
            EXPECT_EQ(tree.read_file("copies/new"), "the content");
            EXPECT_EQ(0, last_error_code());
        } else {
            // A failed copy sets error code 0x100F; a successful one leaves 0.
            EXPECT_EQ(0x100F, last_error_code());
        }
        const std::set<std::string> left =
            c.copies ? std::set<std::string>{"new", "old"} : std::set<std::string>{"old"};
        EXPECT_EQ(folder_names(tree.sub("copies")), left);
        (void)delete_file(&copies, "new");
    }
}

// A copy that succeeds leaves no error of an earlier one that failed.
TEST_F(FILE_SYSTEM_TEST, a_successful_copy_leaves_no_stale_error)
{
    tree.write_file("source/data", "the content");
    tree.make_folder("copies");
    const FOLDER source = folder_at(tree.sub("source"));
    const FOLDER copies = folder_at(tree.sub("copies"));
    const FOLDER missing = folder_at(tree.sub("missing"));
    // The copy into a folder that does not exist fails and sets an error code, which the next
    // successful copy must clear.
    ASSERT_FALSE(copy_file(&source, "data", &missing, "target"));
    ASSERT_NE(0, last_error_code());
    EXPECT_TRUE(copy_file(&source, "data", &copies, "target"));
    EXPECT_EQ(0, last_error_code()) << last_error_text();
}

// The finished copy's aside keeps its lock until it bears the target's name:
// a copier that finds it unlocked meanwhile takes it for a dead one's and
// removes it. The lock goes with the last close, which the folder's events
// show after the rename.
TEST_F(FILE_SYSTEM_TEST, a_finished_copy_is_renamed_while_still_locked)
{
    tree.write_file("source/data", "the content");
    tree.make_folder("copies");
    const FOLDER source = folder_at(tree.sub("source"));
    const FOLDER copies = folder_at(tree.sub("copies"));
    // Non-blocking, so read returns -1 once every queued event is taken, and the loop ends.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watches only closes after writing and both halves of a rename in copies.
    ASSERT_GE(inotify_add_watch(watch, tree.sub("copies").c_str(), IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO), 0);
    ASSERT_TRUE(copy_file(&source, "data", &copies, "target"));
    std::vector<std::string> events;
    // Aligned so that the buffer can be read as inotify_event records.
    alignas(inotify_event) char buffer[16384];
    ssize_t got;
    while ((got = read(watch, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + got;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
            // Every name other than target is recorded as aside, since the aside's name is not
            // known here.
            const std::string name = event->len > 0 ? event->name : "";
            const char* what = event->mask & IN_CLOSE_WRITE  ? "closed "
                               : event->mask & IN_MOVED_FROM ? "moved from "
                                                             : "moved to ";
            events.push_back(what + (name == "target" ? name : std::string("aside")));
            // Each record is the fixed header plus len bytes of name; the next record starts right
            // after.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    // No close comes before the rename, and the only close carries the target's name. So the write
    // descriptor, and with it the lock, stayed open until the aside was renamed.
    EXPECT_EQ(events, (std::vector<std::string>{"moved from aside", "moved to target", "closed target"}));
}

} // namespace
