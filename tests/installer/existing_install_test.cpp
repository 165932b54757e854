// The existing-installation check against logs of a real installation and
// hand-made variants, with the home folder and system root in the test tree.
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/folder.h"
#include "core/package.h"
#include "database.h"
#include "existing_install.h"
#include "folder_helpers.h"
#include "install_step.h"
#include "platform/linux/entry.h"
#include "test_support.h"

namespace
{
// Tests the check for an earlier installation against the log that a real installation writes,
// against hand-made logs, and against the settings-line parser directly. The fixture builds a
// database with one installation and one language, and it puts the data and destination folders
// inside a temporary tree. install() drives the real install step to leave a genuine
// install_log.txt, and the test then moves the destination or rewrites the log before calling
// check_existing_install. Each case table runs in one fixture under SCOPED_TRACE, so a case's log
// or destination carries over until the next case overwrites it.
bool no_confirmation() { return false; }

class ExistingInstall : public ::testing::Test
{
protected:
    // tree is declared before seams, so it is already built when seams takes it. The global page
    // calls are saved here and restored in the destructor. abandon_install_steps runs at both
    // ends, so no step state leaks between tests.
    ExistingInstall() : seams(tree)
    {
        saved_calls = install_step_page_calls;
        // Only the first slot is filled, with no_confirmation, which answers false. The other
        // three are null.
        install_step_page_calls = {no_confirmation, nullptr, nullptr, nullptr};
        abandon_install_steps();
        db.clear();
        std::snprintf(db.APPLICATION.app_string, DB_TEXT_SIZE, "sample");
        db.install_sz = 1;
        // The record is value-initialised and allows system paths while use_system_paths is 0. The
        // settings cases switch use_system_paths per case.
        db.installations = new INSTALLATION_RECORD[1]();
        db.installations[0].allow_system_paths = 1;
        db.use_system_paths = 0;
        db.language_sz = 1;
        db.languages = new LANGUAGE_RECORD[1]();
        std::snprintf(db.languages[0].name, DB_TEXT_SIZE, "English");
        tree.make_folder("data");
        set_destination("dest");
    }
    ~ExistingInstall() override
    {
        abandon_install_steps();
        install_step_page_calls = saved_calls;
        // This frees any package left by a test that stopped before install() could delete it.
        delete db.package;
        db.package = nullptr;
    }

    void set_destination(const std::string& relative)
    {
        // The path is prefixed with "$ROOT1". For a tree at T, "dest" becomes "$ROOT1T/dest".
        std::snprintf(db.destination_path, DB_PATH_SIZE, "$ROOT1%s", tree.sub(relative).c_str());
    }

    // Installs the (empty) installation with the real step.
    void install()
    {
        db.data_folder = folder_at(tree.sub("data"));
        // The step is called ten times with page 8 and then once with page 7. The package it
        // leaves is freed, so a second install() starts with none.
        db.page = 8;
        int page = 0;
        for (int i = 0; i < 10; ++i)
            db.install_step(&page);
        db.page = 7;
        db.install_step(&page);
        delete db.package;
        db.package = nullptr;
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams;
    DATABASE db;
    INSTALL_STEP_PAGE_CALLS saved_calls{};
};

TEST_F(ExistingInstall, LogsOfARealInstallation)
{
    tree.make_folder("dest");
    tree.make_folder("other");
    install();
    ASSERT_TRUE(tree.exists("dest/install_log.txt"));
    const std::string dest = tree.sub("dest");

    struct CASE
    {
        const char* name;
        std::string destination;  // relative to the tree
        std::string patch_path;
        bool expected;
    };
    // Only a log in the current destination counts. A log reached through the patch path while the
    // destination is elsewhere gives false.
    const CASE cases[] = {
        {"same destination", "dest", "", true},
        {"same destination, log found through $HERE", "dest", "$HERE", true},
        {"another destination without a log", "other", "", false},
        {"another destination, earlier log found", "other", "$HERE/../dest", false},
        {"destination that does not exist", "missing", "", false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        set_destination(c.destination);
        std::snprintf(db.PATCH.dest_path_from_inst_loc, DB_TEXT_SIZE, "%s", c.patch_path.c_str());
        EXPECT_EQ(db.check_existing_install(), c.expected);
        FOLDER app;
        // After each check "$APP" must not resolve to dest. The check may not leave the
        // destination set as an override.
        app.set("$APP");
        EXPECT_STRNE(app.path, dest.c_str()) << "no override is left";
    }
    EXPECT_FALSE(tree.exists("missing")) << "the check creates nothing";
}

// The log is UTF-8: a destination beyond ASCII recorded there is read back as
// the library text it was.
TEST_F(ExistingInstall, DestinationBeyondAsciiIsRecognised)
{
    // These are the UTF-8 bytes of the folder on disk. The destination below names the same folder
    // in the library's own text form, and the Settings line must hold the UTF-8 form.
    const std::string on_disk = "donn\xC3\xA9" "es \xE4\xB8\xAD";
    tree.make_folder(on_disk);
    std::snprintf(db.destination_path, DB_PATH_SIZE, "$ROOT1%s/donn\xE9" "es \x01,4E2D\x01", tree.path().c_str());
    install();
    ASSERT_TRUE(tree.exists(on_disk + "/install_log.txt"));
    const std::string log = tree.read_file(on_disk + "/install_log.txt");
    EXPECT_NE(std::string::npos, log.find("Settings: 0 0 $ROOT1" + tree.sub(on_disk) + "\n")) << log;
    EXPECT_TRUE(db.check_existing_install());
}

TEST_F(ExistingInstall, SettingsLinesAsRecorded)
{
    tree.make_folder("dest/sub");
    tree.make_folder("root/opt/sample/bin");
    const std::string dest = "$ROOT1" + tree.sub("dest");
    struct CASE
    {
        const char* name;
        std::string log;
        bool system_paths_now;
        const char* patch_system_path;
        bool expected;
    };
    const std::string head = "Installed Files\n---------------\n\nLanguage: English\n";
    // Different first numbers (0, 5, 1) still match, so only the flag and the destination decide.
    // "dest/sub/.." matches dest, while "dest/sub" does not.
    const CASE cases[] = {
        {"recorded with the same text", head + "Settings: 0 0 " + dest + "\n\n", false, "", true},
        {"recorded through another variable", head + "Settings: 5 0 $HERE\n\n", false, "", true},
        {"recorded with a detour", head + "Settings: 5 0 " + dest + "/sub/..\n", false, "", true},
        {"recorded elsewhere", head + "Settings: 5 0 " + dest + "/sub\n", false, "", false},
        {"no settings line", head + "\n", false, "", false},
        {"settings line that does not parse", head + "Settings: x 0 " + dest + "\n", false, "", false},
        {"settings line without a destination", head + "Settings: 1 0\n", false, "", false},
        {"unknown variable recorded", head + "Settings: 1 0 $NOPE\n", false, "", false},
        {"system paths recorded, not chosen now", head + "Settings: 1 1 " + dest + "\n", false, "", false},
        {"system paths recorded and chosen, no system log path", head + "Settings: 1 1 " + dest + "\n", true, "",
         false},
        {"system paths recorded and chosen", head + "Settings: 1 1 anything\n", true, "$SYSAPP", true},
        {"no system paths recorded, system chosen", head + "Settings: 1 0 " + dest + "\n", true, "$SYSAPP", false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        db.use_system_paths = c.system_paths_now ? 1 : 0;
        std::snprintf(db.PATCH.system_dest_path_from_inst_loc, DB_TEXT_SIZE, "%s", c.patch_system_path);
        // When system paths are chosen, the log goes where "$SYSAPP" is expected to lead under the
        // tree's root. Otherwise it goes in dest.
        tree.write_file(c.system_paths_now ? "root/opt/sample/bin/install_log.txt" : "dest/install_log.txt", c.log);
        EXPECT_EQ(db.check_existing_install(), c.expected);
    }
}

TEST_F(ExistingInstall, UnknownVariableInTheCurrentDestinationIsNoMatch)
{
    tree.make_folder("dest");
    install();
    // A variable that cannot be resolved gives false, not an error.
    std::snprintf(db.destination_path, DB_PATH_SIZE, "$NOPE");
    EXPECT_FALSE(db.check_existing_install());
}

// A destination whose per-user folder cannot be found is no installation:
// the check must not look beside the installer, where the library's fallback
// for "$USERAPP" leads.
TEST_F(ExistingInstall, LogBesideTheInstallerIsNotTheDestinations)
{
    FOLDER app;
    char name[FOLDER_PATH_SIZE];
    get_executable_folder(&app, name);
    const std::string beside = std::string(app.path) + "/install_log.txt";
    // This guard keeps the test from overwriting and then unlinking a log it did not create.
    ASSERT_NE(access(beside.c_str(), F_OK), 0) << "a log is already beside the test program";
    {
        FILE* file = std::fopen(beside.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("Installed Files\n---------------\n\nLanguage: English\nSettings: 3 0 $USERAPP\n\n", file);
        std::fclose(file);
    }
    const struct
    {
        const char* name;
        bool plant_file;
    } cases[] = {{"no per-user folder yet", false}, {"a file where the per-user folder should be", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.plant_file)
            tree.write_file("home/.sample", "a plain file");
        std::snprintf(db.destination_path, DB_PATH_SIZE, "$USERAPP");
        EXPECT_FALSE(db.check_existing_install());
    }
    unlink(beside.c_str());
    EXPECT_FALSE(tree.exists("home/.sample/bin")) << "the check creates nothing";
}

TEST(SettingsLine, ParsesAsTheLogWritesIt)
{
    struct CASE
    {
        const char* text;
        bool ok;
        INT_S16 flag;
        const char* destination;
    };
    const CASE cases[] = {
        {"3 0 $USERAPP/a b\n", true, 0, "$USERAPP/a b"},
        {"-1 1 /x\r\n", true, 1, "/x"},
        {"3 65537 d", true, 1, "d"},
        {"3 0\n", false, 0, ""},
        {"3\n", false, 0, ""},
        {"x 0 d", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The flag starts at -5, so a parse that leaves it unwritten shows up as a wrong value.
        INT_S16 flag = -5;
        char destination[SETTINGS_DESTINATION_SIZE + 1] = {};
        ASSERT_EQ(parse_settings_line(c.text, &flag, destination), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(flag, c.flag);
            EXPECT_STREQ(destination, c.destination);
        }
    }
    // A 2000-character destination is cut to SETTINGS_DESTINATION_SIZE characters. The extra byte
    // in the buffer holds the terminator.
    const std::string longest = "0 0 " + std::string(2000, 'a');
    INT_S16 flag = 0;
    char destination[SETTINGS_DESTINATION_SIZE + 1];
    ASSERT_TRUE(parse_settings_line(longest.c_str(), &flag, destination));
    EXPECT_EQ(std::strlen(destination), static_cast<size_t>(SETTINGS_DESTINATION_SIZE));
}
} // namespace
