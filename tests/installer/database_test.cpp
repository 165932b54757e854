// The installation database model: defaults, clear and ownership.
#include <gtest/gtest.h>

#include <cstring>

#include "core/package.h"
#include "core/seams.h"
#include "database.h"
#include "database_fixtures.h"
#include "folder_helpers.h"
#include "test_support.h"
#include "wm/screen_object.h"

namespace {

// A fixed wall clock makes the database's time threshold predictable; the constructor reads it
// into file_time_threshold.
time_t fixed_clock() { return 1700000000; }

struct CLOCK_SCOPE
{
    // Installs the clock for this scope only; the destructor puts the seam back to nullptr.
    CLOCK_SCOPE() { marn_seams.wall_clock = fixed_clock; }
    ~CLOCK_SCOPE() { marn_seams.wall_clock = nullptr; }
};

} // namespace

TEST(DatabaseModel, NewDatabaseHoldsItsDefaults)
{
    CLOCK_SCOPE clock;
    DATABASE db;
    // A new database starts on page 2, and all three record arrays are empty and null.
    EXPECT_EQ(db.page, 2u);
    EXPECT_STREQ(db.destination_path, "$ROOT0");
    EXPECT_EQ(db.install_sz, 0);
    EXPECT_EQ(db.language_sz, 0);
    EXPECT_EQ(db.client_sz, 0);
    EXPECT_EQ(db.installations, nullptr);
    EXPECT_EQ(db.languages, nullptr);
    EXPECT_EQ(db.clients, nullptr);
    EXPECT_STREQ(db.configuration_name.text, "installer.xml");
    FOLDER appdata;
    appdata.set("$APPDATA");
    EXPECT_STREQ(db.data_folder.path, appdata.path);
    EXPECT_EQ(db.DIALOG.x, -1);
    EXPECT_EQ(db.DIALOG.y, -1);
    // Equal to fixed_clock's value, which shows the threshold comes from the wall-clock seam.
    EXPECT_EQ(db.file_time_threshold, 1700000000u);
    EXPECT_EQ(db.package, nullptr);
    EXPECT_EQ(db.temporary_package, 0);
    EXPECT_EQ(db.platform_code, 0);
    EXPECT_EQ(db.WINDOW.width, 300);
    EXPECT_EQ(db.WINDOW.height, 200);
    EXPECT_EQ(db.EXIT.width, 200);
    EXPECT_EQ(db.ERROR.width, 400);
    EXPECT_EQ(db.ERROR.height, 300);
    EXPECT_EQ(db.FILE_SELECT.width, -1);
    EXPECT_EQ(db.FILE_SELECT.can_drag, 1);
    EXPECT_EQ(db.ABOUT.height, -1);
    EXPECT_EQ(db.BACKGROUND.speed, 600u);
    EXPECT_EQ(db.file_cache_sz, 0x100000u);
    EXPECT_EQ(db.show_filenames, 1);
    EXPECT_EQ(db.use_system_paths, 1);
    EXPECT_EQ(db.desktop_shortcut, 1);
    EXPECT_EQ(db.menu_shortcut, 1);
    EXPECT_EQ(db.CHECK_DESKTOP_SIZE.width, -1);
    EXPECT_NE(db.system_info.os_version, 0u);   // refreshed from this machine
}

TEST(DatabaseModel, ClearTwiceReleasesEverythingOnAFullDatabase)
{
    DATABASE db;
    fill_full_database(db);
    db.page = 8;
    db.current_language = 1;
    db.total_files = 4;
    db.clear();
    // The second clear runs on an already empty database and must not release anything twice.
    db.clear();
    EXPECT_EQ(db.install_sz, 0);
    EXPECT_EQ(db.language_sz, 0);
    EXPECT_EQ(db.client_sz, 0);
    EXPECT_EQ(db.installations, nullptr);
    EXPECT_EQ(db.languages, nullptr);
    EXPECT_EQ(db.clients, nullptr);
    // Clear also resets page, language and file counters to their starting values.
    EXPECT_EQ(db.page, 2u);
    EXPECT_EQ(db.current_language, 0);
    EXPECT_EQ(db.total_files, 0u);
    EXPECT_STREQ(db.SKIN.path, "");
    EXPECT_STREQ(db.default_language_name, "");
    EXPECT_EQ(db.WINDOW.fullscreen, 0);
}

TEST(DatabaseModel, ClearKeepsImagesNamesFolderAndRunFlags)
{
    DATABASE db;
    fill_full_database(db);
    db.configuration_name.set("other.xml");
    db.data_folder.set("$TEMP");
    db.platform_code = 33;
    db.temporary_package = 1;
    // Clear keeps images, the configuration name, the data folder, platform_code and
    // temporary_package, while the records go.
    db.clear();
    EXPECT_EQ(db.icons[0].width, 2);
    EXPECT_EQ(db.icons[23].height, 2);
    EXPECT_EQ(db.background_image.width, 3);
    EXPECT_STREQ(db.configuration_name.text, "other.xml");
    FOLDER temp;
    temp.set("$TEMP");
    EXPECT_STREQ(db.data_folder.path, temp.path);
    EXPECT_EQ(db.platform_code, 33);
    EXPECT_EQ(db.temporary_package, 1);
}

TEST(DatabaseModel, OptionsGridStyleTakesTheNeutralColourAfterClear)
{
    // Saved here and restored at the end, because default_colour is shared by the whole test
    // program.
    const INT_U32 kept = default_colour;
    default_colour = 0x80102030u;   // red and blue exchanged: stored form 0x80302010
    DATABASE db;
    db.options_grid_style.ssf = 0xFF;
    db.options_grid_style.shading_flags = 0xF;
    // title_style is changed too, so if it matches a plain style set below, clear reset it as
    // well.
    db.title_style.fg_colour = 0x12345678u;
    db.clear();
    EXPECT_EQ(db.options_grid_style.fg_colour, 0x80302010u);
    EXPECT_EQ(db.options_grid_style.bg_colour, 0x80302010u);
    EXPECT_EQ(db.options_grid_style.ssf, 0u);
    EXPECT_EQ(db.options_grid_style.shading_flags, 0);
    WM_STYLE_SET plain;
    // Style sets 0 to 13 are compared with a default-constructed WM_STYLE_SET, except index 3.
    for (INT_S32 i = 0; i < 14; i++) {
        if (i == 3)
            continue;
        EXPECT_EQ(db.style_set_at(i)->fg_colour, plain.fg_colour) << i;
        EXPECT_EQ(db.style_set_at(i)->ssf, plain.ssf) << i;
        EXPECT_EQ(db.style_set_at(i)->shading_flags, plain.shading_flags) << i;
    }
    default_colour = kept;
}

TEST(DatabaseModel, DestructorDeletesThePackage)
{
    TEMP_TREE tree;
    FOLDER folder = existing_folder_at(tree.path());
    {
        DATABASE db;
        // The database owns this package: leaving the scope must close and delete it.
        db.package = new PACKAGE(folder, "owned.pkg", true, -1, true, false);
        ASSERT_NE(db.package->file, nullptr);
    }
    // The package was closed (its directory written back): it opens again whole.
    PACKAGE again(folder, "owned.pkg", false, -1, true, true);
    EXPECT_NE(again.file, nullptr);
}

TEST(DatabaseModel, CurrentRecordsOutsideTheArraysAreEmpty)
{
    DATABASE db;
    // Before any records exist, text() and the current installation record give empty values
    // instead of failing.
    EXPECT_STREQ(db.text(INSTALLER_TITLE), "");
    EXPECT_EQ(db.current_installation_record().file_sz, 0);
    EXPECT_EQ(db.current_installation_record().files, nullptr);
    fill_full_database(db);
    db.current_language = 1;
    db.current_installation = 1;
    EXPECT_STREQ(db.text(INSTALLER_TITLE), "L1 INSTALLER_TITLE");
    EXPECT_STREQ(db.current_installation_record().name, "inst1");
    // Two languages and two installations exist, so index 2 and index 9 are both past the end and
    // must give empty records.
    db.current_language = 2;
    db.current_installation = 9;
    EXPECT_STREQ(db.text(QUIT_MSG), "");
    EXPECT_STREQ(db.current_language_record().name, "");
    EXPECT_EQ(db.current_language_record().installation_titles, nullptr);
    EXPECT_EQ(db.current_installation_record().shortcut_sz, 0);
    EXPECT_EQ(db.current_installation_record().has_desktop_shortcut, 0);
    // LANGUAGE_TEXT_COUNT is one past the last text id and also gives "".
    EXPECT_STREQ(db.text((LANGUAGE_TEXT_ID)LANGUAGE_TEXT_COUNT), "");
}
