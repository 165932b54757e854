// Desktop and menu shortcuts, with the home folder and the system roots in a
// temporary tree. The menu tools are recording scripts in that tree, except
// for one run of the real xdg-desktop-menu with every XDG folder redirected.
#include "platform/linux/shortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/folder.h"
#include "core/seams.h"
#include "desktop_validator.h"
#include "environment_scope.h"
#include "folder_helpers.h"
#include "test_support.h"

namespace {

using namespace desktop_validation;

// The names in a folder, sorted.
std::vector<std::string> sorted_names(const std::string& path)
{
    // The set returned by folder_names is already ordered, so the vector gives a stable list to
    // compare against.
    const std::set<std::string> names = folder_names(path);
    return std::vector<std::string>(names.begin(), names.end());
}

void write_script(const std::string& path, const std::string& body)
{
    FILE* file = fopen(path.c_str(), "w");
    // ASSERT_NE in a void helper only returns from the helper, so the calling test goes on after a
    // failure.
    ASSERT_NE(file, nullptr) << path;
    fputs(("#!/bin/sh\n" + body).c_str(), file);
    fclose(file);
    // The script needs execute permission to be run by name.
    chmod(path.c_str(), 0755);
}

// A target and arguments that need every kind of quoting.
const char* const awkward_folder = "/opt/My App";
// The target holds a single quote, double quotes, a '$' and a backslash, and the arguments hold
// ';', '$' and '%'. Together they cover every escaping rule below.
const char* const awkward_target = "it's \"q\" $HOME\\x";
const char* const awkward_arguments = "-f a;b $X 50%";

class SHORTCUTS : public ::testing::Test
{
protected:
    // seams is built from tree, which is declared before it and so already exists.
    SHORTCUTS() : seams(tree)
    {
        tree.make_folder("home/Desktop");
        tree.make_folder("root/usr/bin");
        tree.make_folder("record");
        // A fixed opener: the desktop says KDE, so kfmclient is chosen.
        environment.set("BROWSER", nullptr);
        // With BROWSER and DESKTOP_SESSION unset and DESKTOP set to KDE, the default opener is
        // kfmclient in every test.
        environment.set("DESKTOP", "KDE");
        environment.set("DESKTOP_SESSION", nullptr);
    }

    std::string desktop_file(const std::string& name) { return tree.read_file("home/Desktop/" + name); }

    // Recording stand-ins for the two menu tools: the arguments one a line,
    // and a copy of every file named in them.
    void install_recording_tools()
    {
        std::string record = tree.sub("record");
        // The tool is a script that appends each argument as one line to record/arguments and
        // copies every argument naming an existing file into record. This lets tests read entries
        // whose own files are deleted later.
        write_script(tree.sub("root/usr/bin/xdg-desktop-menu"),
                     "for a in \"$@\"; do echo \"$a\" >> " + record +
                         "/arguments; [ -f \"$a\" ] && cp \"$a\" " + record + "/; done\nexit 0\n");
        // Each run of update-menus adds one "run" line, so the line count tells how often it ran.
        write_script(tree.sub("root/usr/bin/update-menus"), "echo run >> " + record + "/update-menus\n");
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams;
    ENVIRONMENT_SCOPE environment;
};

// Desktop shortcuts ---------------------------------------------------------

TEST_F(SHORTCUTS, desktop_shortcut_files_by_kind)
{
    FOLDER icons = folder_at("/icons");
    FOLDER application_folder = folder_at("/opt/My App");
    // An empty folder still gives a leading '/', as the "Read Me" case shows with "/read me.txt".
    FOLDER root_folder = folder_at("");
    FOLDER awkward_text_folder = folder_at("/opt/it's \"q\" $HOME\\x");
    struct CASE
    {
        INT_U8 kind;
        const char* target;
        const char* arguments;
        const char* name;
        const FOLDER* icon_folder;
        const FOLDER* target_folder;
        const char* file;
        const char* content;
    } cases[] = {
        {SHORTCUT_APPLICATION, "tool", "-x --y", "My Tool 2", &icons, &application_folder, "My_Tool_2.desktop",
         "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Application\nName=My Tool 2\nComment=My Tool 2\n"
         "Exec=\"/opt/My App/tool\" -x --y\nIcon=/icons/tool.png\n"},
        // Without an icon the application entry has an empty Icon.
        {SHORTCUT_APPLICATION, "/bin/true", nullptr, "T", nullptr, nullptr, "T.desktop",
         "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Application\nName=T\nComment=T\nExec=\"/bin/true\" \n"
         "Icon=\n"},
        {SHORTCUT_APPLICATION, awkward_target, awkward_arguments, "Awkward", nullptr, &application_folder,
         "Awkward.desktop",
         "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Application\nName=Awkward\nComment=Awkward\n"
         "Exec=\"/opt/My App/it's \\\\\"q\\\\\" \\\\$HOME\\\\\\\\x\" -f \"a;b\" \"\\\\$X\" 50%%\nIcon=\n"},
        // A web link keeps its address unchanged and gets the icon www.
        {SHORTCUT_WEB_LINK, "http://example.com/a b?c=1", nullptr, "Home Page", nullptr, nullptr,
         "Home_Page.desktop",
         "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Link\nName=Home Page\nIcon=www\n"
         "URL=http://example.com/a b?c=1\n"},
        {SHORTCUT_FILE_LINK, "read me.txt", nullptr, "Read Me", nullptr, &root_folder, "Read_Me.desktop",
         "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Link\nName=Read Me\nIcon=ascii\n"
         "URL=\"/read me.txt\" \n"},
        {SHORTCUT_FILE_LINK, "read.txt", nullptr, "Doc", &icons, nullptr, "Doc.desktop",
         "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Link\nName=Doc\nIcon=/icons/tool.png\nURL=\"read.txt\" \n"},
        // A file link's URL is a plain string value: only the backslash is
        // escaped; '%', '$', '"' and '`' stay as they are.
        {SHORTCUT_FILE_LINK, "50% `b`.txt", "$X 1%", "Awkward File", nullptr, &awkward_text_folder,
         "Awkward_File.desktop",
         "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Link\nName=Awkward File\nIcon=ascii\n"
         "URL=\"/opt/it's \"q\" $HOME\\\\x/50% `b`.txt\" $X 1%\n"},
        {7, "x", nullptr, "Unknown kind", nullptr, nullptr, "Unknown_kind.desktop", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file);
        create_desktop_shortcut(c.kind, c.target, c.arguments, c.name, c.icon_folder, "tool.png", c.target_folder);
        ASSERT_TRUE(tree.exists("home/Desktop/" + std::string(c.file)));
        EXPECT_EQ(desktop_file(c.file), c.content);
        struct stat status;
        ASSERT_EQ(stat(tree.sub("home/Desktop/" + std::string(c.file)).c_str(), &status), 0);
        // Every shortcut file is made executable (0755), whatever its kind.
        EXPECT_EQ(status.st_mode & 07777, 0755u);
    }
    // Nothing else (no temporary file) is left in the folder.
    EXPECT_EQ(sorted_names(tree.sub("home/Desktop")).size(), sizeof cases / sizeof cases[0]);
}

TEST_F(SHORTCUTS, desktop_entries_pass_the_validator)
{
    // desktop-file-validate comes from desktop_validator.h, and without it the test is skipped
    // rather than failed.
    if (access(validator, X_OK) != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    FOLDER application_folder = folder_at(awkward_folder);
    create_desktop_shortcut(SHORTCUT_APPLICATION, awkward_target, awkward_arguments, "Awkward", nullptr, nullptr,
                            &application_folder);
    create_desktop_shortcut(SHORTCUT_WEB_LINK, "http://example.com/", nullptr, "Web", nullptr, nullptr, nullptr);
    create_desktop_shortcut(SHORTCUT_FILE_LINK, awkward_target, nullptr, "File", nullptr, nullptr,
                            &application_folder);
    for (const char* name : {"Awkward", "Web", "File"}) {
        std::string path = tree.sub("home/Desktop/" + std::string(name) + ".desktop");
        ASSERT_TRUE(tree.exists("home/Desktop/" + std::string(name) + ".desktop"));
        // Only diagnostics that unexpected_diagnostics lets through count, and the file contents
        // are printed on failure.
        EXPECT_EQ(unexpected_diagnostics(path, name), std::vector<std::string>()) << desktop_file(
            std::string(name) + ".desktop");
    }
}

// Titles, names and sections are library texts: the entries and the menu file
// carry them in UTF-8, and the validator finds nothing to say about them.
TEST_F(SHORTCUTS, texts_beyond_ascii_reach_the_files_in_utf8)
{
    install_recording_tools();
    tree.make_folder("root/usr/lib/menu");
    FOLDER program_folder = folder_at("/opt/Cartes c\xC3\xA9lestes");
    FOLDER icons = folder_at("/icons");
    // The file name keeps its ASCII only and turns other bytes into '_', while Name, Comment, Exec
    // and Icon carry UTF-8.
    create_desktop_shortcut(SHORTCUT_APPLICATION, "f\xFCr", "-t \x01,4E2D,6587\x01", "Cartes c\xE9lestes", &icons,
                            "a\x01,2013\x01" "b.png", &program_folder);
    EXPECT_EQ(desktop_file("Cartes_c_lestes.desktop"),
              "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Application\nName=Cartes c\xC3\xA9lestes\n"
              "Comment=Cartes c\xC3\xA9lestes\nExec=\"/opt/Cartes c\xC3\xA9lestes/f\xC3\xBCr\" -t "
              "\xE4\xB8\xAD\xE6\x96\x87\nIcon=/icons/a\xE2\x80\x93" "b.png\n");
    if (access(validator, X_OK) == 0) {
        EXPECT_EQ(unexpected_diagnostics(tree.sub("home/Desktop/Cartes_c_lestes.desktop"), "Cartes c\xC3\xA9lestes"),
                  std::vector<std::string>());
    }

    create_os_menu_shortcut(SHORTCUT_APPLICATION, "f\xFCr", nullptr, "\x01,4E2D,6587\x01", "Jeux/\xC9toiles",
                            nullptr, nullptr, &program_folder);
    const std::vector<std::string> menu_files = sorted_names(tree.sub("root/usr/lib/menu"));
    ASSERT_EQ(menu_files.size(), 1u);
    // Dropping the 8 characters of ".desktop" from the file name gives the package id inside the
    // line.
    EXPECT_EQ(tree.read_file("root/usr/lib/menu/" + menu_files[0]),
              "?package(" + menu_files[0].substr(0, menu_files[0].size() - 8) +
                  "): command=\"'/opt/Cartes c\xC3\xA9lestes/f\xC3\xBCr' \" icon=\"exec\" "
                  "section=\"Jeux/\xC3\x89toiles\" title=\"\xE4\xB8\xAD\xE6\x96\x87\" needs=\"x11\" "
                  "startup_notify=\"true\"\n");
    // The entries handed to the desktop tool are UTF-8 as well.
    for (const std::string& name : sorted_names(tree.sub("record"))) {
        // The two bookkeeping files are skipped, so only the copied entries are checked.
        if (name == "arguments" || name == "update-menus")
            continue;
        const std::string content = tree.read_file("record/" + name);
        // Neither the raw input byte nor the 0x01 marker may survive into any copied entry.
        EXPECT_EQ(content.find('\xE9'), std::string::npos) << content;
        EXPECT_EQ(content.find('\x01'), std::string::npos) << content;
        if (access(validator, X_OK) == 0 && name.size() > 8 && name.substr(name.size() - 8) == ".desktop") {
            EXPECT_EQ(unexpected_diagnostics(tree.sub("record/" + name), "\xE4\xB8\xAD\xE6\x96\x87"),
                      std::vector<std::string>());
        }
    }
    // The section level becomes '_' in the directory file name but keeps its UTF-8 in Name.
    EXPECT_NE(tree.read_file("record/marn-Jeux-_toiles.directory").find("Name=\xC3\x89toiles\n"), std::string::npos);
}

TEST_F(SHORTCUTS, desktop_shortcut_replaces_a_link_instead_of_writing_through_it)
{
    tree.write_file("victim", "precious");
    // A link sits at the exact path the shortcut will take.
    ASSERT_EQ(symlink(tree.sub("victim").c_str(), tree.sub("home/Desktop/Tool.desktop").c_str()), 0);
    create_desktop_shortcut(SHORTCUT_APPLICATION, "/bin/tool", nullptr, "Tool", nullptr, nullptr, nullptr);
    // The target of the link keeps its contents, and the path now holds a regular file.
    EXPECT_EQ(tree.read_file("victim"), "precious");
    struct stat status;
    ASSERT_EQ(lstat(tree.sub("home/Desktop/Tool.desktop").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_NE(desktop_file("Tool.desktop").find("Exec=\"/bin/tool\" "), std::string::npos);
}

TEST_F(SHORTCUTS, refusals_leave_no_file)
{
    struct CASE
    {
        const char* target;
        const char* arguments;
        const char* name;
    } cases[] = {
        {"/bin/tool\nInjected=1", nullptr, "Tool"},
        {"/bin/tool", "-a\n[Desktop Entry]", "Tool"},
        {"/bin/tool", nullptr, "Tool\rX"},
        {nullptr, nullptr, "Tool"},
        {"/bin/tool", nullptr, nullptr},
    };
    for (const CASE& c : cases) {
        create_desktop_shortcut(SHORTCUT_APPLICATION, c.target, c.arguments, c.name, nullptr, nullptr, nullptr);
        EXPECT_EQ(sorted_names(tree.sub("home/Desktop")), std::vector<std::string>()) << (c.target ? c.target : "");
        create_os_menu_shortcut(SHORTCUT_APPLICATION, c.target, c.arguments, c.name, "Games", nullptr, nullptr,
                                nullptr);
        EXPECT_EQ(sorted_names(tree.sub("root/usr/lib/menu")), std::vector<std::string>());
    }
    // A line break in the section or icon refuses the menu entry too.
    FOLDER icons = folder_at("/icons\n");
    // The section with a line break and the icon folder with one are each refused.
    create_os_menu_shortcut(SHORTCUT_APPLICATION, "/bin/tool", nullptr, "Tool", "Games\nX", nullptr, nullptr,
                            nullptr);
    create_os_menu_shortcut(SHORTCUT_APPLICATION, "/bin/tool", nullptr, "Tool", "Games", &icons, "i.png", nullptr);
    EXPECT_EQ(sorted_names(tree.sub("root/usr/lib/menu")), std::vector<std::string>());

    // Without a Desktop folder nothing is created (not even the folder).
    rmdir(tree.sub("home/Desktop").c_str());
    create_desktop_shortcut(SHORTCUT_APPLICATION, "/bin/tool", nullptr, "Tool", nullptr, nullptr, nullptr);
    EXPECT_FALSE(tree.exists("home/Desktop"));
}

TEST_F(SHORTCUTS, remove_desktop_shortcut_deletes_the_named_file_only)
{
    create_desktop_shortcut(SHORTCUT_APPLICATION, "/bin/tool", nullptr, "My Tool", nullptr, nullptr, nullptr);
    tree.write_file("home/Desktop/Other.desktop", "x");
    ASSERT_TRUE(tree.exists("home/Desktop/My_Tool.desktop"));
    remove_desktop_shortcut(SHORTCUT_APPLICATION, "/bin/tool", nullptr, "My Tool");
    // Removing a missing shortcut is silent, and the unrelated file survives both calls.
    remove_desktop_shortcut(SHORTCUT_APPLICATION, "/bin/tool", nullptr, "My Tool");   // missing: no error
    EXPECT_EQ(sorted_names(tree.sub("home/Desktop")), std::vector<std::string>({"Other.desktop"}));
}

// Menu shortcuts ------------------------------------------------------------

TEST_F(SHORTCUTS, menu_file_lines_by_kind)
{
    FOLDER application_folder = folder_at(awkward_folder);
    FOLDER icons = folder_at("/icons/");
    struct CASE
    {
        INT_U8 kind;
        const char* target;
        const char* arguments;
        const FOLDER* icon_folder;
        const FOLDER* target_folder;
        const char* browser;
        const char* command;
        const char* icon;
    } cases[] = {
        {SHORTCUT_APPLICATION, "tool", "-x", nullptr, nullptr, nullptr, "'tool' -x", "exec"},
        {SHORTCUT_APPLICATION, awkward_target, awkward_arguments, &icons, &application_folder, nullptr,
         "'/opt/My App/it'\\\\''s \\\"q\\\" $HOME\\\\x' -f a\\\\;b \\\\$X 50%", "/icons/i.png"},
        {SHORTCUT_WEB_LINK, "http://example.com/a b", nullptr, nullptr, nullptr, nullptr,
         "kfmclient exec 'http://example.com/a b'", "www"},
        // BROWSER is written with its value; blanks of the address become %20.
        {SHORTCUT_WEB_LINK, "http://example.com/a b", nullptr, nullptr, nullptr, "firefox -new-window",
         "firefox -new-window 'http://example.com/a%20b'", "www"},
        // File links run in the background and never consult BROWSER.
        {SHORTCUT_FILE_LINK, "it's.txt", nullptr, nullptr, &application_folder, "firefox",
         "kfmclient exec '/opt/My App/it'\\\\''s.txt' &", "ascii"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.command);
        // BROWSER set to null is unset, so each case starts from its own opener.
        environment.set("BROWSER", c.browser);
        create_os_menu_shortcut(c.kind, c.target, c.arguments, "Disk Tool", "Games/Tools", c.icon_folder, "i.png",
                                c.target_folder);
        // The id is "local." plus the section and title with '/' and ' ' turned to '_'.
        std::string expected = std::string("?package(local.Games_Tools_Disk_Tool): command=\"") + c.command +
                               "\" icon=\"" + c.icon +
                               "\" section=\"Games/Tools\" title=\"Disk Tool\" needs=\"x11\" "
                               "startup_notify=\"true\"\n";
        EXPECT_EQ(tree.read_file("root/usr/lib/menu/local.Games_Tools_Disk_Tool.desktop"), expected);
        struct stat status;
        ASSERT_EQ(stat(tree.sub("root/usr/lib/menu/local.Games_Tools_Disk_Tool.desktop").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0755u);
    }
    // No tools in the system root: the menu file alone, nothing else anywhere.
    EXPECT_EQ(sorted_names(tree.sub("root/usr/lib/menu")),
              std::vector<std::string>({"local.Games_Tools_Disk_Tool.desktop"}));
    // Nothing is left in root/tmp, and with the system menu folder present, home/.menu is not
    // made.
    EXPECT_EQ(sorted_names(tree.sub("root/tmp")), std::vector<std::string>());
    EXPECT_FALSE(tree.exists("home/.menu"));
}

TEST_F(SHORTCUTS, menu_file_falls_back_to_the_users_menu_folder)
{
    install_recording_tools();
    // Removing the system menu folder makes the file go to home/.menu instead.
    rmdir(tree.sub("root/usr/lib/menu").c_str());
    create_os_menu_shortcut(SHORTCUT_APPLICATION, "/bin/tool", nullptr, "Tool", "Apps", nullptr, nullptr, nullptr);
    EXPECT_NE(tree.read_file("home/.menu/local.Apps_Tool.desktop").find("?package(local.Apps_Tool): command="),
              std::string::npos);
    // update-menus runs once for the create and once more for the remove.
    EXPECT_EQ(tree.read_file("record/update-menus"), "run\n");

    remove_os_menu_shortcut(SHORTCUT_APPLICATION, nullptr, nullptr, "Tool", "Apps");
    EXPECT_FALSE(tree.exists("home/.menu/local.Apps_Tool.desktop"));
    EXPECT_EQ(tree.read_file("record/update-menus"), "run\nrun\n");
}

TEST_F(SHORTCUTS, desktop_tool_gets_entries_from_a_private_folder)
{
    install_recording_tools();
    create_os_menu_shortcut(SHORTCUT_APPLICATION, awkward_target, awkward_arguments, "Disk Tool", "Games/Tools",
                            nullptr, nullptr, nullptr);

    std::vector<std::string> arguments = lines_of(tree.read_file("record/arguments"));
    // The arguments are "install", one directory file per section level ("Games", then
    // "Games-Tools") and then the entry, all in one private folder.
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[0], "install");
    const std::vector<std::string> names = {"marn-Games.directory", "marn-Games-Tools.directory",
                                            "marn-Games_Tools_Disk_Tool.desktop"};
    std::string folder = arguments[1].substr(0, arguments[1].rfind('/'));
    // The private folder lives in root/tmp with a "marn-" prefix.
    EXPECT_EQ(folder.compare(0, tree.sub("root/tmp/marn-").size(), tree.sub("root/tmp/marn-")), 0) << folder;
    for (size_t index = 0; index < names.size(); ++index)
        EXPECT_EQ(arguments[index + 1], folder + "/" + names[index]);

    EXPECT_EQ(tree.read_file("record/marn-Games.directory"),
              "[Desktop Entry]\nValue=1.0\nType=Directory\nName=Games\nIcon=folder\n");
    EXPECT_EQ(tree.read_file("record/marn-Games-Tools.directory"),
              "[Desktop Entry]\nValue=1.0\nType=Directory\nName=Tools\nIcon=folder\n");
    EXPECT_EQ(tree.read_file("record/marn-Games_Tools_Disk_Tool.desktop"),
              "[Desktop Entry]\nValue=1.0\nType=Application\nName=Disk Tool\n"
              "Exec=\"it's \\\\\"q\\\\\" \\\\$HOME\\\\\\\\x\" -f \"a;b\" \"\\\\$X\" 50%%\nIcon=exec\n");
    if (access(validator, X_OK) == 0) {
        for (const std::string& name : names)
            EXPECT_EQ(unexpected_diagnostics(tree.sub("record/" + name), ""), std::vector<std::string>()) << name;
    }
    // The private folder and its files are gone; the menu update ran.
    EXPECT_EQ(sorted_names(tree.sub("root/tmp")), std::vector<std::string>());
    EXPECT_EQ(tree.read_file("record/update-menus"), "run\n");

    remove_os_menu_shortcut(SHORTCUT_APPLICATION, nullptr, nullptr, "Disk Tool", "Games/Tools");
    arguments = lines_of(tree.read_file("record/arguments"));
    // Removal appends "uninstall" and the same three file names: 4 + 4 = 8 lines.
    ASSERT_EQ(arguments.size(), 8u);
    EXPECT_EQ(arguments[4], "uninstall");
    for (size_t index = 0; index < names.size(); ++index)
        EXPECT_EQ(arguments[index + 5].substr(arguments[index + 5].rfind('/') + 1), names[index]);
    // Removing the menu shortcut also deletes the menu file.
    EXPECT_FALSE(tree.exists("root/usr/lib/menu/local.Games_Tools_Disk_Tool.desktop"));
}

TEST_F(SHORTCUTS, directory_entries_follow_the_section_levels)
{
    install_recording_tools();
    struct CASE
    {
        const char* section;
        std::vector<std::string> directory_files;
        std::vector<std::string> names;
        const char* entry;
    } cases[] = {
        {"", {"marn-.directory"}, {""}, "marn-_T.desktop"},
        {"Office", {"marn-Office.directory"}, {"Office"}, "marn-Office_T.desktop"},
        {"A b/C&d", {"marn-A_b.directory", "marn-A_b-C_d.directory"}, {"A b", "C&d"}, "marn-A_b_C_d_T.desktop"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.section);
        // The arguments file is removed first, so each case sees only its own lines.
        unlink(tree.sub("record/arguments").c_str());
        create_os_menu_shortcut(SHORTCUT_APPLICATION, "/bin/tool", nullptr, "T", c.section, nullptr, nullptr,
                                nullptr);
        std::vector<std::string> arguments = lines_of(tree.read_file("record/arguments"));
        // Besides one line per section level there are two more: "install" and the entry.
        ASSERT_EQ(arguments.size(), c.directory_files.size() + 2);
        for (size_t level = 0; level < c.directory_files.size(); ++level) {
            const std::string& path = arguments[level + 1];
            EXPECT_EQ(path.substr(path.rfind('/') + 1), c.directory_files[level]);
            EXPECT_EQ(tree.read_file("record/" + c.directory_files[level]),
                      "[Desktop Entry]\nValue=1.0\nType=Directory\nName=" + c.names[level] + "\nIcon=folder\n");
        }
        // Levels are joined with '-' in directory names, while the entry joins everything with
        // '_'. Blanks and '&' both become '_', and an empty section still gives "marn-.directory".
        EXPECT_EQ(arguments.back().substr(arguments.back().rfind('/') + 1), c.entry);
    }
}

TEST_F(SHORTCUTS, long_titles_still_give_files)
{
    install_recording_tools();
    std::string title(300, 'T');
    create_os_menu_shortcut(SHORTCUT_APPLICATION, "/bin/tool", nullptr, title.c_str(), "S", nullptr, nullptr,
                            nullptr);
    // "local.S_" is 8 characters, so the title is cut to 239: an id of 247 characters plus
    // ".desktop" makes a 255-character file name.
    std::string id = "local.S_" + std::string(247 - 8, 'T');
    EXPECT_EQ(sorted_names(tree.sub("root/usr/lib/menu")), std::vector<std::string>({id + ".desktop"}));
    // The tool's copy uses "marn-" in place of the 6 characters of "local.".
    EXPECT_TRUE(tree.exists("record/marn-" + id.substr(6) + ".desktop"));
}

TEST_F(SHORTCUTS, link_entries_for_the_desktop_tool)
{
    install_recording_tools();
    FOLDER application_folder = folder_at(awkward_folder);
    struct CASE
    {
        INT_U8 kind;
        const char* browser;
        const char* exec;
        const char* icon;
    } cases[] = {
        {SHORTCUT_WEB_LINK, nullptr, "kfmclient exec \"/opt/My App/it's \\\\\"q\\\\\" \\\\$HOME\\\\\\\\x\"", "www"},
        {SHORTCUT_WEB_LINK, "sensible-browser --new",
         "sensible-browser --new \"/opt/My%%20App/it's%%20\\\\\"q\\\\\"%%20\\\\$HOME\\\\\\\\x\"", "www"},
        {SHORTCUT_FILE_LINK, "sensible-browser", "kfmclient exec \"/opt/My App/it's \\\\\"q\\\\\" \\\\$HOME\\\\\\\\x\"",
         "ascii"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.exec);
        environment.set("BROWSER", c.browser);
        create_os_menu_shortcut(c.kind, awkward_target, nullptr, "Link", "Net", nullptr, nullptr,
                                &application_folder);
        // Every case writes the same entry name, so the copy in record is overwritten by each
        // case.
        std::string entry = "record/marn-Net_Link.desktop";
        EXPECT_EQ(tree.read_file(entry), std::string("[Desktop Entry]\nValue=1.0\nType=Application\nName=Link\nExec=") +
                                             c.exec + "\nIcon=" + c.icon + "\n");
        if (access(validator, X_OK) == 0) {
            EXPECT_EQ(unexpected_diagnostics(tree.sub(entry), "Link"), std::vector<std::string>());
        }
    }
}

TEST_F(SHORTCUTS, real_desktop_tool_installs_and_removes_the_entry)
{
    const char* real_tool = "/usr/bin/xdg-desktop-menu";
    if (access(real_tool, X_OK) != 0)
        GTEST_SKIP() << "xdg-desktop-menu is not installed";
    // The real tool is reached through a link in the tree's usr/bin, where the code looks for it.
    ASSERT_EQ(symlink(real_tool, tree.sub("root/usr/bin/xdg-desktop-menu").c_str()), 0);
    // Every folder the tool may write is inside the tree, even when run as root.
    tree.make_folder("xdg/data");
    tree.make_folder("xdg/config");
    tree.make_folder("xdg/data-dirs");
    tree.make_folder("xdg/config-dirs");
    // The XDG folders, the user install mode and HOME all point into the tree, so nothing outside
    // it is written.
    environment.set("XDG_DATA_HOME", tree.sub("xdg/data").c_str());
    environment.set("XDG_CONFIG_HOME", tree.sub("xdg/config").c_str());
    environment.set("XDG_DATA_DIRS", tree.sub("xdg/data-dirs").c_str());
    environment.set("XDG_CONFIG_DIRS", tree.sub("xdg/config-dirs").c_str());
    environment.set("XDG_UTILS_INSTALL_MODE", "user");
    environment.set("HOME", seams.home.c_str());
    environment.set("KDE_SESSION_VERSION", nullptr);

    create_os_menu_shortcut(SHORTCUT_APPLICATION, "/bin/tool", "-x", "Disk Tool", "Games/Tools", nullptr, nullptr,
                            nullptr);
    EXPECT_EQ(tree.read_file("xdg/data/applications/marn-Games_Tools_Disk_Tool.desktop"),
              "[Desktop Entry]\nValue=1.0\nType=Application\nName=Disk Tool\nExec=\"/bin/tool\" -x\nIcon=exec\n");
    EXPECT_EQ(tree.read_file("xdg/data/desktop-directories/marn-Games.directory"),
              "[Desktop Entry]\nValue=1.0\nType=Directory\nName=Games\nIcon=folder\n");
    EXPECT_TRUE(tree.exists("xdg/data/desktop-directories/marn-Games-Tools.directory"));
    // The merged menu file nests both section levels and must name the entry.
    std::string merged = tree.read_file("xdg/config/menus/applications-merged/user-marn-Games-marn-Games-Tools.menu");
    EXPECT_NE(merged.find("marn-Games_Tools_Disk_Tool.desktop"), std::string::npos) << merged;
    // The private folder handed to the real tool is gone afterwards too.
    EXPECT_EQ(sorted_names(tree.sub("root/tmp")), std::vector<std::string>());

    remove_os_menu_shortcut(SHORTCUT_APPLICATION, nullptr, nullptr, "Disk Tool", "Games/Tools");
    // Removal takes away the entry and both directory files.
    EXPECT_FALSE(tree.exists("xdg/data/applications/marn-Games_Tools_Disk_Tool.desktop"));
    EXPECT_FALSE(tree.exists("xdg/data/desktop-directories/marn-Games.directory"));
    EXPECT_FALSE(tree.exists("xdg/data/desktop-directories/marn-Games-Tools.directory"));
}

} // namespace
