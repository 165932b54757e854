// The install step driven in-process: packages built in the test, the page's
// calls recorded, the home folder and system root inside the test tree.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "child_run.h"
#include "core/debug_stream.h"
#include "core/data_file.h"
#include "core/folder.h"
#include "core/package.h"
#include "database.h"
#include "folder_helpers.h"
#include "install_step.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/entry.h"
#include "platform/linux/file_system.h"
#include "test_support.h"

namespace
{
// One call of the page's dialog hook as record_dialog saw it. The call says which box the step
// asked for and gives the text that box would show.
struct RECORDED_DIALOG
{
    // True for the copy-error box, false for the path-error box; the path-error tests check false
    // together with the "Bad path" text.
    bool copy_error;
    // Kept as a std::string copy, so the text stays readable after the step reuses its own buffer.
    std::string message;
};

// Every progress call, stored as "<percent> <text>" in call order. Tests read back() for the final
// caption and at(1) for the first file's step.
std::vector<std::string> progress_texts;
// The boxes the step asked for, in order. The fixture constructor clears it, and so does each test
// that reruns the steps in a loop.
std::vector<RECORDED_DIALOG> dialogs;
// Number of record_finish calls. NoEntriesGivesHeadAndCompletionOnly expects exactly one per
// finished run.
int finished_pages = 0;

// Confirmation hook for the fixture: no quit confirmation is ever up, so the step never holds.
// ConfirmationOnScreenStopsTheSteps swaps in a hook that returns true.
bool no_confirmation() { return false; }
// Progress hook; the page pointer is ignored. text must be non-null, because it is appended to a
// std::string.
void record_progress(void*, INT_S32 percent, const char* text)
{
    progress_texts.push_back(std::to_string(percent) + " " + text);
}
void record_finish(void*) { ++finished_pages; }
// Dialog hook. The database and page pointers are ignored, and message must be non-null because it
// builds a std::string.
void record_dialog(DATABASE*, void*, bool copy_error, const char* message)
{
    dialogs.push_back({copy_error, message});
}

// One file entry for set_files. The defaults let a brace list of three strings describe a plain
// entry: overwrite 0, switch_user 0 and no platform filter.
struct FILE_SPEC
{
    FILE_SPEC(std::string dest_path_in, std::string name_in, std::string packed_in, INT_U8 overwrite_in = 0,
              INT_U8 switch_user_in = 0, std::string platform_in = "")
        : dest_path(std::move(dest_path_in)), name(std::move(name_in)), packed(std::move(packed_in)),
          overwrite(overwrite_in), switch_user(switch_user_in), platform(std::move(platform_in))
    {
    }
    // Destination folder as text, relative to the install location, with variables such as $HERE,
    // $APP or $ROOT1 unexpanded, exactly as the step reads them.
    std::string dest_path;
    std::string name;
    // Package member to unpack. An empty name gives an entry with no log line; a name not in the
    // package gives a "failed to unpack" error.
    std::string packed;
    // Judged against an existing target and db.file_time_threshold, as the table in
    // OverwriteRulesAgainstTargetAndThreshold lays out for the values 0, 1 and 2.
    INT_U8 overwrite;
    // A nonzero value gives an installed file mode 06755 instead of 0755 in the overwrite test.
    INT_U8 switch_user;
    // Platform filter. In ExactLogOfASmallInstallation, "windows" keeps the entry from being
    // installed and from being logged.
    std::string platform;
    // The constructor does not take this field, so it stays empty unless a test assigns it
    // afterwards; set_files copies it into system_dest_path_from_inst_loc.
    std::string system_dest_path;
};

// One shortcut entry for set_shortcuts. An empty path or icon folder shows in the logged create
// call as "null".
struct SHORTCUT_SPEC
{
    std::string filename;
    std::string title;
    std::string menu_section;
    std::string path;
    std::string icon_path;
};

// Returns the permission and special bits (mask 07777) of the path itself, because lstat does not
// follow a link. A missing path reads as mode 0.
mode_t mode_of(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Uses lstat, so the answer concerns the name itself and not whatever the link points at.
bool is_link(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Sets both access and modification time to seconds. An ASSERT inside a void helper returns only
// from the helper; the calling test carries on.
void set_mtime(const std::string& path, time_t seconds)
{
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Each test gets a fresh temporary tree, a seam scope built on that tree (which supplies
// seams.home and seams.root), and a database with one language and one empty installation.
class InstallStep : public ::testing::Test
{
protected:
    // seams is built from tree. The member order tree, seams, db makes tree exist before seams
    // uses it.
    InstallStep() : seams(tree)
    {
        progress_texts.clear();
        dialogs.clear();
        finished_pages = 0;
        // The page calls are global. Saving them here and restoring them in the destructor keeps
        // one test's hooks from reaching the next test.
        saved_calls = install_step_page_calls;
        install_step_page_calls = {no_confirmation, record_progress, record_finish, record_dialog};
        // The step state is global as well. Abandoning it first gives each test step_counter 0,
        // wherever an earlier test stopped.
        abandon_install_steps();
        // Drops any base-path override left behind, so "$APP" resolves normally until the step
        // sets it again.
        clear_base_path();

        db.clear();
        // The installing page the step expects. Moving db.page off it makes the next step abandon
        // the run, as LeavingThePageEndsTheOverrideAndStartsAfresh shows.
        db.page = 8;
        std::snprintf(db.APPLICATION.app_string, DB_TEXT_SIZE, "sample");
        // The "$ROOT1" prefix followed by the absolute test path. head() echoes this text
        // unexpanded, so log heads compare against it as written.
        std::snprintf(db.destination_path, DB_PATH_SIZE, "$ROOT1%s", tree.sub("dest").c_str());
        // Appears as the first number after "Settings:" in every expected log head.
        db.settings_value = 3;
        // Overwrite test targets sit 1000 seconds either side of this threshold: 999999000 counts
        // as older, 1000001000 as newer.
        db.file_time_threshold = 1000000000u;
        db.language_sz = 1;
        db.languages = new LANGUAGE_RECORD[1]();
        std::snprintf(db.languages[0].name, DB_TEXT_SIZE, "English");
        std::snprintf(db.languages[0].texts[INSTALLING_STRING], DB_TEXT_SIZE, "Installing");
        std::snprintf(db.languages[0].texts[COMPLETE], DB_TEXT_SIZE, "Complete");
        // "%%s" through snprintf stores "%s", the placeholder format_copy_error fills. For
        // example, "Cannot write %s" with the lost file becomes "Cannot write
        // <tree>/dest/share/lost".
        std::snprintf(db.languages[0].texts[COPY_ERROR_MSG], DB_TEXT_SIZE, "Cannot write %%s");
        std::snprintf(db.languages[0].texts[COPY_ERROR_TITLE], DB_TEXT_SIZE, "Copy error");
        std::snprintf(db.languages[0].texts[PATH_ERROR_MSG], DB_TEXT_SIZE, "Bad path");
        // One zero-initialized installation: no files and no shortcuts until set_files or
        // set_shortcuts fills it.
        db.install_sz = 1;
        db.installations = new INSTALLATION_RECORD[1]();
        // src holds the sources of package members; data holds the package the step opens.
        tree.make_folder("data");
        tree.make_folder("src");
        // The step opens "installer.pkg" in the data folder when no package is
        // open yet: keep that inside the test tree.
        db.data_folder = folder_at(tree.sub("data"));
    }

    // The steps are abandoned before the hooks are restored. The package created by add_member is
    // owned by the fixture and is freed here, then nulled.
    ~InstallStep() override
    {
        abandon_install_steps();
        install_step_page_calls = saved_calls;
        delete db.package;
        db.package = nullptr;
    }

    // A member of the package with the given contents.
    void add_member(const std::string& name, const std::string& contents)
    {
        // The package is made by the first member, in the data folder under the name the step
        // opens, so a test without members has no package at all.
        if (db.package == nullptr)
            db.package = new PACKAGE(folder_at(tree.sub("data")), "installer.pkg", true, 1024, false, false);
        tree.write_file("src/" + name, contents);
        // The member takes the source file's name. A failed add returns only from this helper,
        // through ASSERT.
        ASSERT_TRUE(package_add_file(db.package, folder_at(tree.sub("src")), name.c_str(), name.c_str()));
    }

    // Replaces the whole file list; the old array is deleted first, so calling this again, as the
    // loop tests do, leaves no array behind. file_sz is 16-bit, and the largest list in this file
    // is 32800 entries.
    void set_files(const std::vector<FILE_SPEC>& specs)
    {
        INSTALLATION_RECORD& installation = db.installations[0];
        delete[] installation.files;
        installation.file_sz = static_cast<INT_U16>(specs.size());
        // An empty list gives a null array with file_sz 0.
        // CaptionAfterFailuresIsInTheChosenLanguage relies on this for its zero-failure row.
        installation.files = specs.empty() ? nullptr : new INSTALL_FILE_RECORD[specs.size()]();
        for (size_t i = 0; i < specs.size(); ++i)
        {
            INSTALL_FILE_RECORD& file = installation.files[i];
            std::snprintf(file.dest_path_from_inst_loc, DB_TEXT_SIZE, "%s", specs[i].dest_path.c_str());
            std::snprintf(file.system_dest_path_from_inst_loc, DB_TEXT_SIZE, "%s", specs[i].system_dest_path.c_str());
            std::snprintf(file.src_name, DB_TEXT_SIZE, "%s", specs[i].name.c_str());
            std::snprintf(file.packed_name, DB_TEXT_SIZE, "%s", specs[i].packed.c_str());
            file.overwrite = specs[i].overwrite;
            file.switch_user = specs[i].switch_user;
            file.platform.set(specs[i].platform.c_str());
        }
    }

    // Every shortcut is type 1. The icon file name is "tool.png" whenever an icon folder text is
    // given, and empty otherwise.
    void set_shortcuts(const std::vector<SHORTCUT_SPEC>& specs)
    {
        INSTALLATION_RECORD& installation = db.installations[0];
        installation.shortcut_sz = static_cast<INT_U16>(specs.size());
        installation.shortcuts = new SHORTCUT_RECORD[specs.size()]();
        for (size_t i = 0; i < specs.size(); ++i)
        {
            SHORTCUT_RECORD& shortcut = installation.shortcuts[i];
            shortcut.type = 1;
            std::snprintf(shortcut.filename, DB_TEXT_SIZE, "%s", specs[i].filename.c_str());
            std::snprintf(shortcut.title, DB_TEXT_SIZE, "%s", specs[i].title.c_str());
            std::snprintf(shortcut.menu_section, DB_TEXT_SIZE, "%s", specs[i].menu_section.c_str());
            std::snprintf(shortcut.path_from_inst_loc, DB_TEXT_SIZE, "%s", specs[i].path.c_str());
            std::snprintf(shortcut.icon_path_from_inst_loc, DB_TEXT_SIZE, "%s", specs[i].icon_path.c_str());
            // Depends only on whether icon_path is empty, not on whether it resolves.
            // CraftedShortcutFoldersAreNone therefore still logs "tool.png" beside a "null"
            // folder.
            std::snprintf(shortcut.icon_filename, DB_TEXT_SIZE, "%s", specs[i].icon_path.empty() ? "" : "tool.png");
        }
    }

    // Steps until the installation has finished (or a bound of steps).
    void run_to_end()
    {
        // Any non-null page pointer will do; NoPageObjectTakesNoStep shows that a null one takes
        // no step.
        int dummy_page = 0;
        for (long i = 0; i < 200000; ++i)
        {
            db.install_step(&dummy_page);
            if (install_step_state.step_counter == install_step_state.total_steps + 2)
                return;
        }
        // FAIL returns from this helper only, so the caller's later expectations still report what
        // they find.
        FAIL() << "the installation did not finish";
    }

    std::string dest(const std::string& relative) const { return tree.sub("dest/" + relative); }
    std::string log() const { return tree.read_file("dest/install_log.txt"); }
    // Expected log head; system_paths is the second Settings number. For example, head() is
    // "Installed Files\n---------------\n\nLanguage: English\nSettings: 3 0
    // $ROOT1<tree>/dest\n\n".
    std::string head(int system_paths = 0) const
    {
        return "Installed Files\n---------------\n\nLanguage: English\nSettings: 3 " + std::to_string(system_paths) +
               " " + db.destination_path + "\n\n";
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams;
    DATABASE db;
    // Filled by the constructor before the hooks are replaced, and restored by the destructor.
    INSTALL_STEP_PAGE_CALLS saved_calls{};
};

TEST_F(InstallStep, NoEntriesGivesHeadAndCompletionOnly)
{
    // A known value before the run, so that both the zeroing and the restoring of the idle wait
    // can be seen.
    set_idle_wait(50);
    int page = 0;
    db.install_step(&page);
    // The first step drops the idle wait to 0 while the installation runs.
    EXPECT_EQ(get_idle_wait(), 0u);
    run_to_end();
    EXPECT_EQ(log(), head() + "Installation completed without any errors.\n");
    EXPECT_EQ(finished_pages, 1);
    EXPECT_EQ(get_idle_wait(), 50u);
    FOLDER app;
    app.set("$APP");
    // After the end, "$APP" no longer resolves to the install folder.
    EXPECT_STRNE(app.path, tree.sub("dest").c_str()) << "the base-path override ended";
    // Nothing more happens after the end.
    db.install_step(&page);
    // A call after the end keeps the counter at the finished value, with no second log or finish.
    EXPECT_EQ(install_step_state.step_counter, install_step_state.total_steps + 2);
}

TEST_F(InstallStep, ExactLogOfASmallInstallation)
{
    // Two members: an executable-looking script and a plain document.
    add_member("p_tool", "#!/bin/sh\n");
    add_member("p_doc", "doc");
    // An existing target for the overwrite-2 entry, which must be skipped and keep "mine".
    tree.write_file("dest/share/keep.txt", "mine");
    // Logged in place of the head's blank line. head() minus its last "\n", followed by this text
    // and "\n", gives "...Settings: 3 0 <dest>\nScreen too small\n".
    std::snprintf(db.desktop_check_message, DB_MESSAGE_SIZE, "Screen too small");
    // Entry by entry: tool installs; "nothing" has no member and no log line; "other" is filtered
    // by platform; keep.txt is skipped; doc.txt with no folder lands at the install root; lost
    // fails, giving one error and one box.
    set_files({{"$HERE/bin", "tool", "p_tool"},
               {"$HERE/bin", "nothing", ""},
               {"$HERE/bin", "other", "p_doc", 0, 0, "windows"},
               {"$HERE/share", "keep.txt", "p_doc", 2},
               {"", "doc.txt", "p_doc"},
               {"$HERE/share", "lost", "missing_member"}});
    // The first shortcut, with no menu section or folders, appears as the desktop call with "null"
    // folders. The second appears as the menu call with its icon and program folders resolved
    // below dest.
    set_shortcuts({{"tool", "Tool", "", "", ""}, {"tool", "Tool", "Utilities", "$HERE/bin", "$HERE/icons"}});
    db.desktop_shortcut = 1;
    db.menu_shortcut = 1;
    db.system_info.desktop_icons = 1;
    db.system_info.desktop_menu = 1;
    // A Desktop folder in the test tree's home, where the desktop shortcut is counted afterwards.
    tree.make_folder("home/Desktop");
    run_to_end();
    const std::string bin = dest("bin");
    EXPECT_EQ(log(), head().substr(0, head().size() - 1) + "Screen too small\n" + "Installed \"" + bin +
                         "/tool\"\n"
                         "Skipped \"" +
                         dest("share/keep.txt") + "\"\nInstalled \"" + dest("doc.txt") + "\"\n\"" +
                         dest("share/lost") +
                         "\" failed to unpack (missing_member)\n"
                         "create_desktop_shortcut( 1, \"tool\", \"\", \"Tool\", \"null\", \"\", \"null\" );\n"
                         "create_os_menu_shortcut( 1, \"tool\", \"\", \"Tool\", \"Utilities\", \"" +
                         dest("icons") + "\", \"tool.png\", \"" + bin +
                         "\" );\n"
                         "Installation completed with 1 errors.\n");
    EXPECT_EQ(tree.read_file("dest/bin/tool"), "#!/bin/sh\n");
    EXPECT_EQ(tree.read_file("dest/share/keep.txt"), "mine");
    EXPECT_FALSE(tree.exists("dest/bin/other"));
    // Only the failed unpack opens a box; the skip and the platform filter do not.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].copy_error);
    EXPECT_EQ(dialogs[0].message, "Cannot write " + dest("share/lost"));
    EXPECT_EQ(folder_names(seams.home + "/Desktop").size(), 1u) << "the desktop shortcut is in the redirected home";
    EXPECT_EQ(folder_names(seams.root + "/usr/lib/menu").size(), 1u) << "the menu entry is below the system root";
    // Progress texts start at the first "/" of a path text.
    EXPECT_EQ(progress_texts.at(1), "14 /bin/tool");
}

// Library texts (Latin-1 with runs) become UTF-8 names on the disk and UTF-8
// lines in the log; the copy error names the file with its characters.
TEST_F(InstallStep, NamesAndLogLinesAreUtf8)
{
    add_member("p_doc", "doc");
    // Latin-1 byte \xE7 in the language name; the expected head shows it as UTF-8 \xC3\xA7.
    std::snprintf(db.languages[0].name, DB_TEXT_SIZE, "Fran\xE7" "ais");
    // Names of 255 bytes on the disk, the most a component takes: longer as
    // library texts.
    std::string cjk_text = "\x01", cjk_disk, cyrillic_text = "\x01", cyrillic_disk;
    // 85 runs of one code each, every run three bytes on the disk: 85 × 3 = 255 bytes. The same
    // name as text is 1 + 85 × 5 + 1 = 427 bytes.
    for (int i = 0; i < 85; ++i)
    {
        cjk_text += ",4E2D";
        cjk_disk += "\xE4\xB8\xAD";
    }
    // 127 two-byte codes plus the trailing "x" make 254 + 1 = 255 bytes on the disk.
    for (int i = 0; i < 127; ++i)
    {
        cyrillic_text += ",0436";
        cyrillic_disk += "\xD0\xB6";
    }
    cjk_text += "\x01";
    cyrillic_text += "\x01" "x";
    cyrillic_disk += "x";
    // Each row gives a folder and a name as library text, and the UTF-8 path expected below dest.
    const struct
    {
        std::string folder;
        std::string name;
        std::string on_disk;
    } cases[] = {
        {"$HERE/donn\xE9" "es", "f\xFCr", "donn\xC3\xA9" "es/f\xC3\xBCr"},
        {"$HERE/\x01,4E2D,6587\x01", "a\x01,2013\x01" "b", "\xE4\xB8\xAD\xE6\x96\x87/a\xE2\x80\x93" "b"},
        {"$HERE", "two words", "two words"},
        {"$HERE/" + cjk_text, cyrillic_text, cjk_disk + "/" + cyrillic_disk},
    };
    std::vector<FILE_SPEC> specs;
    for (const auto& c : cases)
        specs.push_back({c.folder, c.name, "p_doc"});
    // A failing entry whose name holds a run. The box names it in library text, while the log
    // names it in UTF-8 \xE4\xB8\xAD.
    specs.push_back({"$HERE", "lost \x01,4E2D\x01", "missing_member"});
    set_files(specs);
    run_to_end();
    std::string expected = "Installed Files\n---------------\n\nLanguage: Fran\xC3\xA7" "ais\nSettings: 3 0 " +
                           std::string(db.destination_path) + "\n\n";
    for (const auto& c : cases) {
        EXPECT_EQ(tree.read_file(std::string("dest/") + c.on_disk), "doc") << c.on_disk;
        // Log lines follow the case order, because the files are installed in list order.
        expected += "Installed \"" + dest(c.on_disk) + "\"\n";
    }
    expected += "\"" + dest("lost \xE4\xB8\xAD") + "\" failed to unpack (missing_member)\n"
                "Installation completed with 1 errors.\n";
    EXPECT_EQ(log(), expected);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, "Cannot write " + dest("lost \x01,4E2D\x01"));
}

TEST_F(InstallStep, OverwriteRulesAgainstTargetAndThreshold)
{
    // Where an existing target stands relative to db.file_time_threshold.
    enum TARGET { MISSING, OLDER, NEWER };
    struct CASE
    {
        INT_U8 overwrite;
        TARGET target;
        bool installed;
    };
    // Read off the table: overwrite 0 always installs; 1 skips only a newer target; 2 installs
    // only when no target exists.
    const CASE cases[] = {
        {0, MISSING, true}, {0, OLDER, true},  {0, NEWER, true},  {1, MISSING, true}, {1, OLDER, true},
        {1, NEWER, false},  {2, MISSING, true}, {2, OLDER, false}, {2, NEWER, false},
    };
    add_member("m", "new contents");
    std::vector<FILE_SPEC> specs;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        const std::string name = "f" + std::to_string(i);
        // switch_user alternates with the index, so odd rows ask for it.
        specs.push_back({"$HERE", name, "m", cases[i].overwrite, static_cast<INT_U8>(i % 2)});
        if (cases[i].target != MISSING)
        {
            tree.write_file("dest/" + name, "old");
            // Mode 0600 before the run makes a skipped file recognizable: it keeps 0600 and "old".
            chmod(dest(name).c_str(), 0600);
            set_mtime(dest(name), cases[i].target == OLDER ? 999999000 : 1000001000);
        }
    }
    set_files(specs);
    run_to_end();
    const std::string text = log();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        SCOPED_TRACE(i);
        const std::string name = "f" + std::to_string(i);
        const std::string line = (cases[i].installed ? "Installed \"" : "Skipped \"") + dest(name) + "\"\n";
        EXPECT_NE(text.find(line), std::string::npos);
        EXPECT_EQ(tree.read_file("dest/" + name), cases[i].installed ? "new contents" : "old");
        // For example, row 4 (overwrite 1, older target) installs with an even index and gets
        // 0755; row 1 gets 06755; row 5 (overwrite 1, newer target) is skipped and stays at 0600.
        const mode_t expected = !cases[i].installed ? 0600 : (i % 2 ? 06755 : 0755);
        EXPECT_EQ(mode_of(dest(name)), expected);
    }
    // Skipped files are not errors.
    EXPECT_NE(text.find("without any errors"), std::string::npos);
}

TEST_F(InstallStep, HostileDestinationsFailInsideTheTree)
{
    add_member("m", "payload");
    tree.make_folder("outside");
    tree.make_folder("dest");
    // dest/linked points at the outside folder; the entry below linked/deeper must not pass
    // through it.
    symlink(tree.sub("outside").c_str(), dest("linked").c_str());
    tree.write_file("outside/victim", "untouched");
    // dest/planted is a link to outside/victim. The entry named planted must replace the link, not
    // write through it.
    symlink(tree.sub("outside/victim").c_str(), dest("planted").c_str());
    // Twenty entries, and all but planted are refused or fail. That gives 19 errors and 19 boxes.
    set_files({{"$HERE/../x", "a", "m"},
               {std::string("$ROOT1") + tree.sub("outside"), "b", "m"},
               {"$NOPE/x", "c", "m"},
               {"$TEMP", "d", "m"},
               {"$HERE", "../x", "m"},
               {"$HERE", "a/b", "m"},
               {"$HERE/linked/deeper", "e", "m"},
               {"$HERE", "planted", "m"},
               // Crafted runs: judged as the disk would see them, refused as
               // no exact name, never "..", "." or nothing.
               {"$HERE/..\x01/x", "f", "m"},
               {"$HERE/\x01/../ESCAPED", "g", "m"},
               {"$HERE/\x01\x01/../ESCAPED", "h", "m"},
               {"$HERE/\x01,002E\x01", "i", "m"},
               {"$HERE/f\x01,DCC3,DCBC\x01r", "j", "m"},
               {"$HERE", "\x01", "m"},
               {"$HERE", "\x01\x01", "m"},
               {"$HERE", ".\x01\x01.", "m"},
               {"$HERE", "..\x01", "m"},
               {"$HERE", "\x01zz\x01", "m"},
               {"$HERE", "\x01,002E\x01", "m"},
               {"$HERE", "f\x01,DCC3,DCBC\x01r", "m"}});
    const std::set<std::string> tree_before = folder_names(tree.path());
    run_to_end();
    const std::string text = log();
    // A refused destination is named by its unresolved text, $HERE and all.
    EXPECT_NE(text.find("\"$HERE/../x/a\" failed to unpack (m)"), std::string::npos) << text;
    EXPECT_NE(text.find("\"$NOPE/x/c\" failed to unpack (m)"), std::string::npos) << text;
    EXPECT_NE(text.find("Installation completed with 19 errors."), std::string::npos) << text;
    EXPECT_EQ(dialogs.size(), 19u);
    EXPECT_EQ(folder_names(tree.sub("outside")), std::set<std::string>{"victim"});
    EXPECT_EQ(tree.read_file("outside/victim"), "untouched");
    EXPECT_FALSE(tree.exists("x"));
    // Nothing new appears at the tree's top level, so nothing escaped above dest.
    EXPECT_EQ(folder_names(tree.path()), tree_before);
    // Only the log and the two link names are left in dest; planted is now a plain file.
    EXPECT_EQ(folder_names(dest("")), (std::set<std::string>{"install_log.txt", "linked", "planted"}));
    // A link at a file's name is replaced by the file, its target untouched.
    EXPECT_FALSE(is_link(dest("planted")));
    EXPECT_EQ(tree.read_file("dest/planted"), "payload");
    // The victim gained no execute bits, so no mode change went through the link.
    EXPECT_EQ(mode_of(tree.sub("outside/victim")) & 0111, 0u);
}

// The shortcut's program and icon folders go through the same rule: a
// crafted run names no folder, and the shortcut has none.
TEST_F(InstallStep, CraftedShortcutFoldersAreNone)
{
    // Both folders are crafted. The logged call shows "null" for each, just as an empty folder
    // gives, while the icon file name remains.
    set_shortcuts({{"tool", "Tool", "", "$HERE/..\x01/bin", "$HERE/\x01/../icons"}});
    db.desktop_shortcut = 1;
    db.system_info.desktop_icons = 1;
    tree.make_folder("home/Desktop");
    tree.make_folder("dest");
    const std::set<std::string> before = folder_names(tree.path());
    run_to_end();
    EXPECT_EQ(log(), head() + "create_desktop_shortcut( 1, \"tool\", \"\", \"Tool\", \"null\", \"tool.png\", \"null\" );\n"
                              "Installation completed without any errors.\n");
    // The run adds only the log to the tree, and no folder for the shortcut.
    EXPECT_EQ(folder_names(tree.path()), before);
    EXPECT_EQ(folder_names(dest("")), std::set<std::string>{"install_log.txt"});
}

TEST_F(InstallStep, EscapingLogPathOpensThePathError)
{
    // Each escaping log path, plain or crafted, must give the path error and write no log at all.
    for (const char* path : {"$HERE/../../log", "$HERE/..\x01/log", "$HERE/\x01/../log", "$HERE/.\x01\x01./log"})
    {
        SCOPED_TRACE(path);
        dialogs.clear();
        // Clearing the boxes and abandoning the steps lets each path start a fresh run.
        abandon_install_steps();
        std::snprintf(db.LOG.dest_path_from_inst_loc, DB_TEXT_SIZE, "%s", path);
        run_to_end();
        // Only the first box is checked, and it must be the path error.
        ASSERT_GE(dialogs.size(), 1u);
        EXPECT_FALSE(dialogs[0].copy_error);
        EXPECT_EQ(dialogs[0].message, "Bad path");
        EXPECT_FALSE(tree.exists("log"));
        EXPECT_FALSE(tree.exists("dest/install_log.txt"));
    }
}

TEST_F(InstallStep, LinkPlantedAtTheLogIsReplaced)
{
    tree.write_file("outside/victim", "untouched");
    tree.make_folder("dest");
    // A link at the log's own name, pointing outside dest.
    symlink(tree.sub("outside/victim").c_str(), dest("install_log.txt").c_str());
    run_to_end();
    EXPECT_FALSE(is_link(dest("install_log.txt")));
    EXPECT_EQ(tree.read_file("outside/victim"), "untouched");
    EXPECT_EQ(log(), head() + "Installation completed without any errors.\n");
}

// The language text holds several conversions besides "%s"; only the first "%s" is replaced, and
// the rest appear literally.
TEST_F(InstallStep, CopyErrorMessageIsNoFormat)
{
    std::snprintf(db.languages[0].texts[COPY_ERROR_MSG], DB_TEXT_SIZE, "%s", "%s %n %x %s %");
    // $NOPE does not resolve, so the box names the entry by its text "$NOPE/a".
    set_files({{"$NOPE", "a", "m"}});
    run_to_end();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, "$NOPE/a %n %x %s %");
}

TEST_F(InstallStep, SystemPathsGoBelowTheSystemRoot)
{
    add_member("m", "payload");
    set_files({{"$HERE", "tool", "m"}});
    // All three switches are needed: the installation allows system paths, the user chose them,
    // and the system has system folders.
    db.installations[0].allow_system_paths = 1;
    db.use_system_paths = 1;
    db.system_info.system_folders = 1;
    run_to_end();
    // The file lands under seams.root/opt/<app_string>/bin, with "sample" as the app string.
    const std::string root = seams.root + "/opt/sample/bin";
    EXPECT_EQ(read_whole_file(root + "/tool"), "payload");
    // The second Settings number is 1 when system paths were used.
    EXPECT_NE(read_whole_file(root + "/install_log.txt").find("Settings: 3 1 "), std::string::npos);
}

TEST_F(InstallStep, SystemPathsChosenWithoutSystemFoldersAreLoggedAsZero)
{
    db.installations[0].allow_system_paths = 1;
    db.use_system_paths = 1;
    db.system_info.system_folders = 0;
    run_to_end();
    EXPECT_EQ(log(), head(0) + "Installation completed without any errors.\n");
    // The choice is cleared in the database, and the head logs 0.
    EXPECT_EQ(db.use_system_paths, 0);
}

TEST_F(InstallStep, UnplainAppStringWithSystemPathsIsAPathError)
{
    db.installations[0].allow_system_paths = 1;
    db.system_info.system_folders = 1;
    // A snapshot of the system root, so that any folder made by a refused run would show.
    const std::set<std::string> root_before = folder_names(seams.root);
    // ".\x01\x01." once became "..": "/opt/../bin", the system's own "/bin".
    for (const char* app_string : {"../x", ".\x01\x01.", "..\x01", "\x01\x01", "\x01", "\x01,002E,002E\x01"})
    {
        SCOPED_TRACE(app_string);
        dialogs.clear();
        abandon_install_steps();
        std::snprintf(db.APPLICATION.app_string, DB_TEXT_SIZE, "%s", app_string);
        db.use_system_paths = 1;
        int page = 0;
        // A single step is enough, because the refusal comes at the preparation.
        db.install_step(&page);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_FALSE(dialogs[0].copy_error);
        // Nothing may be made below root/opt.
        EXPECT_EQ(folder_names(seams.root + "/opt"), std::set<std::string>{});
        EXPECT_EQ(folder_names(seams.root), root_before);
        EXPECT_FALSE(tree.exists("root/x"));
    }
}

// Every path below folder, relative to it, with a mark for folders.
void list_tree(const std::string& folder, const std::string& prefix, std::set<std::string>* paths)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        const bool folder_entry = lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        // Folder entries end in "/", so the cleanup can tell them from files.
        paths->insert(prefix + name + (folder_entry ? "/" : ""));
        if (folder_entry)
            list_tree(folder + "/" + name, prefix + name + "/", paths);
    }
    closedir(dir);
}

// The executable's folder ("$APP"), where the library's fallback for a
// per-user folder would put an installation.
std::string executable_folder()
{
    FOLDER folder;
    char name[FOLDER_PATH_SIZE];
    get_executable_folder(&folder, name);
    return folder.path;
}

// A per-user folder that cannot be made, or an application name that is no
// plain name, stops the installation at its preparation: the path error and
// nothing written, neither below the home folder nor beside the installer.
TEST_F(InstallStep, UnmakeableInstallFolderIsAPathErrorAndWritesNothing)
{
    const struct
    {
        const char* name;
        const char* app_string;
        const char* destination;
        // Planted as home/.sample in the test tree.
        bool plant_file;      // a plain file where "~/.sample" would be
        bool read_only_home;  // run as an unprivileged user on a home of mode 0555
    } cases[] = {
        {"a file where the per-user folder should be", "sample", "$USERAPP", true, false},
        {"a file below the per-user folder's path", "sample", "$USERAPP/extra", true, false},
        {"a read-only home", "sample", "$USERAPP", false, true},
        {"app_string .", ".", "$USERAPP", false, false},
        {"app_string ./x", "./x", "$USERAPP", false, false},
        {"app_string . with a fixed destination", ".", "", false, false},
        // Runs that once became "" or ".." on the disk: "~/./bin" is "~/bin".
        {"app_string of an empty run", "\x01\x01", "$USERAPP", false, false},
        {"app_string of an open run", "..\x01", "$USERAPP/extra", false, false},
        {"app_string of a broken run", "\x01zz\x01", "$USERDATA", false, false},
    };
    // A file and two shortcuts, so that any run reaching the installation would write something.
    add_member("m", "payload");
    set_files({{"$HERE", "tool", "m"}});
    set_shortcuts({{"tool", "Tool", "", "$HERE", ""}, {"tool", "Tool", "Games", "$HERE", ""}});
    db.desktop_shortcut = db.menu_shortcut = 1;
    db.system_info.desktop_icons = db.system_info.desktop_menu = 1;
    // The executable's folder is snapshotted too, so that a write beside the test program would be
    // caught.
    const std::string app = executable_folder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        abandon_install_steps();
        std::snprintf(db.APPLICATION.app_string, DB_TEXT_SIZE, "%s", c.app_string);
        // An empty destination in the table stands for the fixed path below dest.
        if (c.destination[0] != '\0')
            std::snprintf(db.destination_path, DB_PATH_SIZE, "%s", c.destination);
        else
            std::snprintf(db.destination_path, DB_PATH_SIZE, "$ROOT1%s", tree.sub("dest").c_str());
        if (c.plant_file)
            tree.write_file("home/.sample", "a plain file");
        if (c.read_only_home)
        {
            // The tree root at 0755 lets an unprivileged child reach home, and home at 0555
            // refuses it new entries.
            chmod(tree.path().c_str(), 0755);
            chmod(tree.sub("home").c_str(), 0555);
        }
        std::set<std::string> tree_before, app_before;
        list_tree(tree.path(), "", &tree_before);
        list_tree(app, "", &app_before);

        int page = 0;
        // A process running as root passes mode checks, so a forked child drops to uid and gid
        // 65534 first.
        if (c.read_only_home && geteuid() == 0)
        {
            // Root writes into any folder: the preparation runs as nobody.
            fflush(nullptr);
            const pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0)
            {
                // Exit code 3 marks a failure to drop privileges, separate from a wrong box (1).
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(3);
                for (int i = 0; i < 5; ++i)
                    db.install_step(&page);
                // The child's dialogs vector is its own copy, so only the exit status carries the
                // result back.
                _exit(dialogs.size() == 1 && !dialogs[0].copy_error ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the path error, and only that";
        }
        else
        {
            for (int i = 0; i < 5; ++i)
                db.install_step(&page);
            EXPECT_EQ(dialogs.size(), 1u);
            EXPECT_TRUE(!dialogs.empty() && !dialogs[0].copy_error && dialogs[0].message == "Bad path");
            // The path error ends the run: the counter sits at the finished value after five
            // calls.
            EXPECT_EQ(install_step_state.step_counter, install_step_state.total_steps + 2) << "no further step";
        }

        std::set<std::string> tree_after, app_after;
        list_tree(tree.path(), "", &tree_after);
        list_tree(app, "", &app_after);
        EXPECT_EQ(tree_after, tree_before);
        EXPECT_EQ(app_after, app_before);
        // What a fallback wrote beside the test program goes again.
        for (const std::string& path : app_after)
            if (app_before.count(path) == 0 && path.back() != '/')
                unlink((app + "/" + path).c_str());
        for (const std::string& path : app_after)
            if (app_before.count(path) == 0 && path.back() == '/')
                rmdir((app + "/" + path).c_str());
        // Restores home for the next row: writable, with no planted file.
        chmod(tree.sub("home").c_str(), 0755);
        unlink(tree.sub("home/.sample").c_str());
    }
}

// End to end from a stream no packing tool wrote: a package whose
// "database.bin" the test writes itself, with names that once became ".."
// or nothing on the disk, loaded and installed as the installer does. The
// crafted app_string stops at the path error; crafted destinations fail one
// by one; nothing lands outside the install folder.
TEST_F(InstallStep, CraftedDatabaseStreamInstallsNothingOutsideItsFolder)
{
    struct CASE
    {
        const char* what;
        const char* app_string;
        bool system_paths;
        bool path_error;
    } cases[] = {
        {"app_string of an empty run between dots, system paths", ".\x01\x01.", true, true},
        {"app_string of an empty run, per-user folder", "\x01\x01", false, true},
        {"crafted destinations", "sample", false, false},
    };
    tree.write_file("src/payload", "payload");
    // The install folder lies four levels below dest, so "four_up" needs four ".." steps to leave
    // dest.
    const std::string install = tree.sub("dest/a/b/c/d");
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        DATABASE source;
        source.clear();
        std::snprintf(source.APPLICATION.app_string, DB_TEXT_SIZE, "%s", c.app_string);
        source.language_sz = 1;
        source.languages = new LANGUAGE_RECORD[1]();
        std::snprintf(source.languages[0].name, DB_TEXT_SIZE, "English");
        std::snprintf(source.languages[0].texts[COPY_ERROR_MSG], DB_TEXT_SIZE, "Cannot write %%s");
        std::snprintf(source.languages[0].texts[PATH_ERROR_MSG], DB_TEXT_SIZE, "Bad path");
        source.install_sz = 1;
        source.installations = new INSTALLATION_RECORD[1]();
        INSTALLATION_RECORD& installation = source.installations[0];
        installation.allow_system_paths = 1;
        // The path-error rows install to $USERAPP; the row with crafted destinations installs to
        // the fixed deep folder.
        if (c.system_paths || c.path_error)
            std::snprintf(installation.default_path, DB_TEXT_SIZE, "$USERAPP");
        else
            std::snprintf(installation.default_path, DB_TEXT_SIZE, "$ROOT1%s", install.c_str());
        // Folders and names made of crafted runs, each of which must be refused or fail inside the
        // install folder.
        const char* const destinations[][2] = {
            {"$HERE/\x01/../\x01/../ESCAPED", "tool"},
            {"$HERE/..\x01/..\x01/..\x01/..\x01", "four_up"},
            {"$HERE", "..\x01"},
            {"$HERE", "\x01\x01"},
        };
        installation.file_sz = 4;
        installation.files = new INSTALL_FILE_RECORD[4]();
        for (int i = 0; i < 4; ++i)
        {
            std::snprintf(installation.files[i].dest_path_from_inst_loc, DB_TEXT_SIZE, "%s", destinations[i][0]);
            std::snprintf(installation.files[i].src_name, DB_TEXT_SIZE, "%s", destinations[i][1]);
            std::snprintf(installation.files[i].packed_name, DB_TEXT_SIZE, "payload");
        }
        DATA_FILE* stream = open_data_file(folder_at(tree.sub("src")), "database.bin", 1, 255, false);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(source.put_to_data_device(stream));
        ASSERT_TRUE(close_data_file(&stream));
        // Any package left by the previous row is removed, so each row builds its own.
        unlink(tree.sub("data/crafted.pkg").c_str());
        PACKAGE* package = new PACKAGE(folder_at(tree.sub("data")), "crafted.pkg", true, 1024, true, false);
        ASSERT_TRUE(package_add_file(package, folder_at(tree.sub("src")), "database.bin", "database.bin"));
        ASSERT_TRUE(package_add_file(package, folder_at(tree.sub("src")), "payload", "payload"));
        // The writing package object is deleted before the load, so load_package opens the file
        // itself, as the installer does.
        delete package;

        dialogs.clear();
        abandon_install_steps();
        // A fresh database filled only from the package, not from the source object.
        DATABASE loaded;
        loaded.data_folder = folder_at(tree.sub("data"));
        ASSERT_TRUE(loaded.load_package("crafted.pkg"));
        std::set<std::string> before;
        list_tree(tree.path(), "", &before);
        loaded.page = 8;
        loaded.use_system_paths = c.system_paths ? 1 : 0;
        loaded.system_info.system_folders = 1;
        // The install folder exists before stepping; the expected listing adds its chain of
        // folders below dest.
        tree.make_folder("dest/a/b/c/d");
        int page = 0;
        // At most 20 steps, stopping at the finished state.
        for (int i = 0; i < 20 && install_step_state.step_counter != install_step_state.total_steps + 2; ++i)
            loaded.install_step(&page);
        // Drops the override this run may leave, because the loop does not abandon the steps.
        clear_base_path();

        std::set<std::string> after;
        list_tree(tree.path(), "", &after);
        // The before listing was taken before the install folders were made, so they are added
        // here.
        std::set<std::string> expected = before;
        for (const char* made : {"dest/", "dest/a/", "dest/a/b/", "dest/a/b/c/", "dest/a/b/c/d/"})
            expected.insert(made);
        if (c.path_error)
        {
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_FALSE(dialogs[0].copy_error);
            EXPECT_EQ(dialogs[0].message, "Bad path");
        }
        else
        {
            expected.insert("dest/a/b/c/d/install_log.txt");
            EXPECT_EQ(dialogs.size(), 4u);
            for (const RECORDED_DIALOG& dialog : dialogs)
                EXPECT_TRUE(dialog.copy_error);
            const std::string text = tree.read_file("dest/a/b/c/d/install_log.txt");
            // The log is UTF-8, each crafted run a '?', each entry a line of
            // its own: an open run swallows no quote and no line end.
            const std::string tail = text.substr(text.find("\n\n", text.find("Settings: ")) + 2);
            // Each run marker shows as '?', so "..\x01" becomes "..?". The first two entries are
            // refused and named as written; the last two are named below the install path.
            EXPECT_EQ(tail, "\"$HERE/?/../?/../ESCAPED/tool\" failed to unpack (payload)\n"
                            "\"$HERE/..?/..?/..?/..?/four_up\" failed to unpack (payload)\n"
                            "\"" + install + "/..?\" failed to unpack (payload)\n"
                            "\"" + install + "/?\" failed to unpack (payload)\n"
                            "Installation completed with 4 errors.\n");
        }
        EXPECT_EQ(after, expected);
        delete loaded.package;
        loaded.package = nullptr;
        // The log and folders this row made, deepest first, so that each remove finds its folder
        // empty.
        for (const char* made : {"dest/a/b/c/d/install_log.txt", "dest/a/b/c/d", "dest/a/b/c", "dest/a/b", "dest/a",
                                 "dest"})
            remove(tree.sub(made).c_str());
    }
}

// A failed copy says why, and the page's last caption does not claim a clean
// completion after it.
TEST_F(InstallStep, CopyErrorGivesTheReasonAndTheCaptionTheCount)
{
    add_member("m", "payload");
    set_files({{"$HERE", "tool", "m"}, {"$HERE", "other", "m"}});
    // A folder where the file goes, which gives the EISDIR reason in parentheses.
    tree.make_folder("dest/tool");   // a folder where the file goes
    run_to_end();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].copy_error);
    // The reason follows the path, as " (<strerror text>)".
    EXPECT_EQ(dialogs[0].message, "Cannot write " + dest("tool") + " (" + std::strerror(EISDIR) + ")");
    ASSERT_FALSE(progress_texts.empty());
    // The caption joins the COMPLETE and COPY_ERROR_TITLE texts with the count: "Complete (Copy
    // error: 1)".
    EXPECT_EQ(progress_texts.back(), "100 Complete (Copy error: 1)");
    EXPECT_NE(log().find("Installation completed with 1 errors.\n"), std::string::npos);

    // Without errors the language's own text stays.
    rmdir(dest("tool").c_str());
    // After the blocking folder is removed, a fresh run installs both files with no box.
    abandon_install_steps();
    dialogs.clear();
    run_to_end();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(progress_texts.back(), "100 Complete");
}

// The caption after failures is made of the chosen language's own texts,
// never a fixed English sentence.
TEST_F(InstallStep, CaptionAfterFailuresIsInTheChosenLanguage)
{
    const struct
    {
        const char* language;
        const char* complete;
        const char* copy_error_title;
        int failures;
        const char* caption;
    } cases[] = {
        {"Fran\xE7" "ais", "Installation termin\xE9" "e", "Erreur de copie", 2,
         "Installation termin\xE9" "e (Erreur de copie: 2)"},
        {"Russian", "\x01,423,441,442,430,43D,43E,432,43A,430\x01 \x01,437,430,432,435,440,448,435,43D,430\x01",
         "\x01,41E,448,438,431,43A,430\x01", 1,
         "\x01,423,441,442,430,43D,43E,432,43A,430\x01 \x01,437,430,432,435,440,448,435,43D,430\x01 "
         "(\x01,41E,448,438,431,43A,430\x01: 1)"},
        {"Fran\xE7" "ais", "Installation termin\xE9" "e", "Erreur de copie", 0, "Installation termin\xE9" "e"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.caption);
        abandon_install_steps();
        progress_texts.clear();
        std::snprintf(db.languages[0].name, DB_TEXT_SIZE, "%s", c.language);
        std::snprintf(db.languages[0].texts[COMPLETE], DB_TEXT_SIZE, "%s", c.complete);
        std::snprintf(db.languages[0].texts[COPY_ERROR_TITLE], DB_TEXT_SIZE, "%s", c.copy_error_title);
        // N entries whose member is absent give N failures. A count of 0 gives an empty list and a
        // plain caption.
        set_files(std::vector<FILE_SPEC>(static_cast<size_t>(c.failures), FILE_SPEC{"$HERE", "f", "absent"}));
        run_to_end();
        ASSERT_FALSE(progress_texts.empty());
        EXPECT_EQ(progress_texts.back(), std::string("100 ") + c.caption);
    }
}

// From the rows: both texts give "C (T: n)", no complete text gives "T: n", no title gives "C
// (n)", and neither text, whether empty or null, gives "n".
TEST(CompletionCaption, ErrorsStandBesideTheLanguagesTexts)
{
    const struct
    {
        const char* complete;
        const char* title;
        INT_S32 errors;
        const char* caption;
    } cases[] = {
        {"Done", "Copy error", 0, "Done"},
        {"Done", "Copy error", 3, "Done (Copy error: 3)"},
        {"", "Copy error", 3, "Copy error: 3"},
        {"Done", "", 3, "Done (3)"},
        {"", "", 3, "3"},
        {nullptr, nullptr, 1, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(completion_caption(c.complete, c.title, c.errors), c.caption) << c.caption;
}

// A folder that cannot be made (a file in the way) still names the file by
// the path it was to be installed to, in the box and in the log; only a
// refused text is named as written.
TEST_F(InstallStep, CopyErrorNamesWhereEachFileWasToGo)
{
    add_member("m", "payload");
    // A plain file at dest/bin, so every folder below it fails to be made.
    tree.write_file("dest/bin", "a file where a folder goes");
    // $APP resolves to the install folder during the run; the third entry's "./x/..//" collapses
    // to "bin/deeper"; the fourth escapes and is named as written.
    set_files({{"$HERE/bin", "a", "m"},
               {"$APP/bin/sub", "b", "m"},
               {"$HERE/bin/./x/..//deeper", "c", "m"},
               {"$HERE/../x", "d", "m"}});
    run_to_end();
    const std::vector<std::string> expected = {dest("bin/a"), dest("bin/sub/b"), dest("bin/deeper/c"), "$HERE/../x/d"};
    ASSERT_EQ(dialogs.size(), expected.size());
    const std::string text = log();
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // 13 is the length of "Cannot write ", so the substring ignores any reason that follows
        // the path.
        EXPECT_EQ(dialogs[i].message.substr(0, 13 + expected[i].size()), "Cannot write " + expected[i]) << i;
        EXPECT_NE(text.find("\"" + expected[i] + "\" failed to unpack (m)\n"), std::string::npos) << expected[i];
    }
}

// Every way a copy fails beneath an install folder whose name is not ASCII
// names the file once in each form: the box in library text, the log line in
// UTF-8, byte for byte, whichever branch found the failure. Rows run in a
// child, as an unprivileged user where the row needs a read-only folder.
TEST_F(InstallStep, CopyErrorNamesThePathInUtf8OnceOnEveryBranch)
{
    add_member("m", "payload");
    // 200000 bytes, above the 64 KiB file-size limit of the full-disk row.
    add_member("big", std::string(200000, 'x'));
    const std::string folder_text = "share/cartes/donn\xE9" "es/grand";       // as the description gives it
    const std::string folder_disk = "share/cartes/donn\xC3\xA9" "es/grand";   // as it lies on the disk
    const struct
    {
        const char* what;
        const char* member;
        const char* plant;       // made below the install folder first; "" none
        bool plant_file;         // plant a file there, else a folder of mode 0555
        bool size_limited;
        int reason;              // the errno the box gives, 0 none
    } cases[] = {
        {"a file where the folder goes", "m", "share/cartes/donn\xC3\xA9" "es/grand", true, false, 0},
        {"a read-only folder where the folder is made", "m", "share/cartes/donn\xC3\xA9" "es", false, false, EACCES},
        {"a read-only folder that takes no file", "m", "share/cartes/donn\xC3\xA9" "es/grand", false, false, EACCES},
        {"a full disk", "big", "", false, true, EFBIG},
    };
    // The tree root at 0755 lets an unprivileged child reach each row's folders.
    chmod(tree.path().c_str(), 0755);
    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row installs under its own numbered folder, so that rows do not see one another's
        // files.
        const std::string base = std::to_string(++row);
        // The same install folder twice: as the description text (Latin-1 \xE9), which is what the
        // box must show, and as the disk bytes (UTF-8), which is what the log must show.
        const std::string install_text = tree.sub(base + "/Cartes c\xE9lestes");
        const std::string install_disk = tree.sub(base + "/Cartes c\xC3\xA9lestes");
        std::snprintf(db.destination_path, DB_PATH_SIZE, "$ROOT1%s", install_text.c_str());
        set_files({{"$HERE/" + folder_text, "hipparcos-complet.dat", c.member}});
        tree.make_folder(base + "/Cartes c\xC3\xA9lestes");
        if (c.plant[0] != '\0')
        {
            const std::string planted = base + "/Cartes c\xC3\xA9lestes/" + c.plant;
            if (c.plant_file)
                tree.write_file(planted, "in the way");
            else
                tree.make_folder(planted);
        }
        const CHILD_RUN run = run_in_child([&] {
            // The child opens its own package object rather than using one from the parent.
            db.package = new PACKAGE(folder_at(tree.sub("data")), "installer.pkg", false, 1024, false, true);
            if (c.size_limited)
            {
                // With SIGXFSZ ignored, writing past the limit fails with EFBIG instead of killing
                // the child.
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit = {64 * 1024, 64 * 1024};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (!c.plant_file && c.plant[0] != '\0')
            {
                // Root writes into any folder: the steps run as nobody.
                if (geteuid() == 0)
                {
                    // The row's folder is given to uid 65534 before the drop, so that the 0555
                    // mode applied next binds the new owner.
                    const std::string command = "chown -R 65534:65534 '" + tree.sub(base) + "'";
                    if (std::system(command.c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                        return 3;
                }
                chmod((install_disk + "/" + c.plant).c_str(), 0555);
            }
            run_to_end();
            for (const RECORDED_DIALOG& dialog : dialogs)
                std::printf("%s\n", dialog.message.c_str());
            return 0;
        });
        EXPECT_EQ(run.status, 0);
        const std::string reason = c.reason != 0 ? std::string(" (") + std::strerror(c.reason) + ")" : "";
        EXPECT_EQ(run.output, "Cannot write " + install_text + "/" + folder_text + "/hipparcos-complet.dat" + reason +
                                  "\n");
        const std::string log_text = tree.read_file(base + "/Cartes c\xC3\xA9lestes/install_log.txt");
        const std::string line = "\"" + install_disk + "/" + folder_disk + "/hipparcos-complet.dat\" failed to unpack (" +
                                 c.member + ")\n";
        EXPECT_NE(log_text.find(line), std::string::npos) << log_text;
        // \xC3\x83 would appear if bytes already in UTF-8 were encoded again.
        EXPECT_EQ(log_text.find("\xC3\x83"), std::string::npos) << "a name encoded twice: " << log_text;
    }
}

// The partial files a killed run left beside its targets go with the next
// install into their folder; only names of exactly the step's own pattern,
// and only plain files: look-alikes, links and the user's files stay.
TEST_F(InstallStep, PartialFilesOfAKilledRunGoWithTheNextInstall)
{
    add_member("m", "payload");
    // Removed names are ".pkg", ".inst" or ".log" followed by exactly eight upper-case hex digits
    // and ".tmp", in a folder the install writes to: dest and dest/bin.
    const struct
    {
        const char* name;
        bool removed;
    } files[] = {
        {".pkg0123ABCD.tmp", true},
        {".inst89ABCDEF.tmp", true},
        {".log00000000.tmp", true},
        {"bin/.instFFFFFFFF.tmp", true},
        {".pkg0123abcd.tmp", false},      // lower-case digits
        {".pkg0123ABC.tmp", false},       // seven digits
        {".inst0123ABCDE.tmp", false},    // nine
        {".pkg0123ABCG.tmp", false},
        {".pkg0123ABCD.tmp.bak", false},
        {"x.pkg0123ABCD.tmp", false},
        {".pkg0123ABCD.TMP", false},
        {".tmp0123ABCD.tmp", false},
        {"notes.txt", false},
        {"bin/.pkg0123ABCD", false},
        {"untouched/.pkg0123ABCD.tmp", false},   // no install goes there
    };
    for (const auto& f : files)
        tree.write_file(std::string("dest/") + f.name, "partial");
    // A folder bearing a matching name stays.
    tree.make_folder("dest/.inst0000AAAA.tmp");
    // A link bearing a matching name stays, and its target notes.txt keeps "partial".
    ASSERT_EQ(symlink(dest("notes.txt").c_str(), dest(".pkg11112222.tmp").c_str()), 0);
    set_files({{"$HERE", "tool", "m"}, {"$HERE/bin", "other", "m"}});
    run_to_end();
    EXPECT_TRUE(dialogs.empty());
    for (const auto& f : files)
        EXPECT_EQ(tree.exists(std::string("dest/") + f.name), !f.removed) << f.name;
    EXPECT_EQ(tree.read_file("dest/notes.txt"), "partial");
    EXPECT_TRUE(tree.exists("dest/.inst0000AAAA.tmp")) << "a folder";
    EXPECT_TRUE(is_link(dest(".pkg11112222.tmp"))) << "a link";
    EXPECT_EQ(tree.read_file("dest/tool"), "payload");
    EXPECT_EQ(tree.read_file("dest/bin/other"), "payload");
}

// A full disk (a file-size limit here) while a file is written: the box gives
// the reason of the write that failed, also when the library's failure report
// goes to a debug file and the clean-up runs after it.
TEST_F(InstallStep, FullDiskGivesTheReasonOfTheFailingWrite)
{
    add_member("big", std::string(200000, 'x'));
    add_member("small", "s");
    set_files({{"$HERE", "big", "big"}, {"$HERE", "small", "small"}});
    tree.make_folder("dest");
    // The same failure both without and with the debug-to-file flag, each in its own child.
    for (const INT_U16 platform_flags : {INT_U16(0), INT_U16(DEBUG_WRITE_TO_FILE)})
    {
        SCOPED_TRACE(platform_flags);
        const CHILD_RUN run = run_in_child([&] {
            // A package of its own: a forked copy of the parent's would share
            // the file's position with the other child's.
            db.package = new PACKAGE(folder_at(tree.sub("data")), "installer.pkg", false, 1024, false, true);
            // Sets the library debug stream's flags in the child only.
            marn_platform_stream()->flags = platform_flags;
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            run_to_end();
            for (const RECORDED_DIALOG& dialog : dialogs)
                std::printf("%s\n", dialog.message.c_str());
            return 0;
        });
        EXPECT_EQ(run.output, "Cannot write " + dest("big") + " (" + std::strerror(EFBIG) + ")\n");
        // The failure of big does not stop small from installing.
        EXPECT_EQ(tree.read_file("dest/small"), "s");
        // No partial big file is left at the target's name.
        EXPECT_FALSE(tree.exists("dest/big"));
    }
}

// A log line that the disk no longer takes is an error: the box names the
// log once, the caption counts it, and the log keeps whole lines only.
TEST_F(InstallStep, FailedLogLineIsCountedAndShownOnce)
{
    add_member("m", "1");
    set_files({{"$HERE", "one", "m"}, {"$HERE", "two", "m"}, {"$HERE", "three", "m"}});
    const std::string first_line = "Installed \"" + dest("one") + "\"\n";
    const CHILD_RUN run = run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        // Room for the head, the first line and 8 more bytes. The second entry line cannot fit,
        // since "Installed \"\"\n" alone is 13 bytes before the path.
        const rlim_t size = head().size() + first_line.size() + 8;
        struct rlimit limit = {size, size};
        setrlimit(RLIMIT_FSIZE, &limit);
        run_to_end();
        for (const RECORDED_DIALOG& dialog : dialogs)
            std::printf("dialog: %s\n", dialog.message.c_str());
        std::printf("caption: %s\n", progress_texts.back().c_str());
        return 0;
    });
    EXPECT_EQ(run.output, "dialog: Cannot write " + dest("install_log.txt") + " (" + std::strerror(EFBIG) +
                              ")\ncaption: 100 Complete (Copy error: 1)\n");
    // The log stops after the first line, without a cut-off part of the second.
    EXPECT_EQ(log(), head() + first_line);
    // The installed files hold one byte each, so the limit does not stop them; only the log line
    // fails.
    for (const char* name : {"one", "two", "three"})
        EXPECT_EQ(tree.read_file(std::string("dest/") + name), "1") << name;
}

TEST_F(InstallStep, ManyFailuresAreCounted)
{
    // 300 failures, more than one byte can count, must all appear in the summary.
    std::vector<FILE_SPEC> specs(300, FILE_SPEC{"$HERE", "f", "absent"});
    set_files(specs);
    run_to_end();
    EXPECT_NE(log().find("Installation completed with 300 errors.\n"), std::string::npos);
}

TEST_F(InstallStep, LastOfManyEntriesIsInstalled)
{
    add_member("last", "end");
    // 32800 entries, above 32767, the largest signed 16-bit value; only the last has a member, so
    // the others leave no log line.
    std::vector<FILE_SPEC> specs(32800, FILE_SPEC{"$HERE", "f", ""});
    specs.back() = {"$HERE", "last", "last"};
    set_files(specs);
    run_to_end();
    EXPECT_EQ(tree.read_file("dest/last"), "end");
    EXPECT_EQ(log(), head() + "Installed \"" + dest("last") + "\"\nInstallation completed without any errors.\n");
}

TEST_F(InstallStep, LeavingThePageEndsTheOverrideAndStartsAfresh)
{
    add_member("m", "payload");
    set_files({{"$HERE", "a", "m"}, {"$HERE", "b", "m"}});
    int page = 0;
    db.install_step(&page);
    db.install_step(&page);
    FOLDER app;
    app.set("$APP");
    // While running, "$APP" resolves to the install folder.
    EXPECT_STREQ(app.path, tree.sub("dest").c_str());
    EXPECT_EQ(get_idle_wait(), 0u);
    // Leaving the page resets the counter, restores the idle wait to 50 and ends the override.
    db.page = 7;
    db.install_step(&page);
    EXPECT_EQ(install_step_state.step_counter, 0);
    EXPECT_EQ(get_idle_wait(), 50u);
    app.set("$APP");
    EXPECT_STRNE(app.path, tree.sub("dest").c_str());
    db.page = 8;
    run_to_end();
    // The fresh run logs each file once, with nothing left over from the abandoned start.
    EXPECT_EQ(log(), head() + "Installed \"" + dest("a") + "\"\nInstalled \"" + dest("b") +
                         "\"\nInstallation completed without any errors.\n");
}

TEST_F(InstallStep, ConfirmationOnScreenStopsTheSteps)
{
    // With a confirmation up, the step does nothing: no count and no log.
    install_step_page_calls.confirmation_up = [] { return true; };
    int page = 0;
    db.install_step(&page);
    EXPECT_EQ(install_step_state.step_counter, 0);
    EXPECT_FALSE(tree.exists("dest/install_log.txt"));
}

TEST_F(InstallStep, NoPageObjectTakesNoStep)
{
    // A null page object takes no step and makes no install folder.
    db.install_step(nullptr);
    EXPECT_EQ(install_step_state.step_counter, 0);
    EXPECT_FALSE(tree.exists("dest"));
}

TEST(CopyErrorFormat, FirstPlaceholderOnlyIsSubstituted)
{
    struct CASE
    {
        const char* format;
        const char* expected;
    };
    // Only the first "%s" is replaced, and text without one is copied unchanged.
    const CASE cases[] = {
        {"Cannot copy %s", "Cannot copy /p"},
        {"%s %n %x %", "/p %n %x %"},
        {"no place", "no place"},
        {"%s and %s", "/p and %s"},
        {"", ""},
    };
    for (const CASE& c : cases)
    {
        char output[64];
        format_copy_error(output, sizeof output, c.format, "/p");
        EXPECT_STREQ(output, c.expected) << c.format;
    }
    // A 4-byte buffer keeps 3 characters and the terminator, so "/long/path tail" becomes "/lo".
    char small[4];
    format_copy_error(small, sizeof small, "%s tail", "/long/path");
    EXPECT_STREQ(small, "/lo");
}
} // namespace
