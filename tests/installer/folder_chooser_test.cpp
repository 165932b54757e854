// The options page's folder chooser on a first install: it opens where the
// page says the files go, or on the nearest folder above that exists, and OK
// pressed at once keeps the destination away from the installer's own folder.
#include "install_pages_fixture.h"

#include <string>

#include "core/folder.h"
#include "install_step.h"
#include "platform/linux/entry.h"
#include "platform/linux/file_system.h"
#include "wm/button.h"
#include "wm/file_select.h"

using namespace install_pages_test;

namespace
{

class FolderChooserTest : public INSTALL_PAGES_TEST
{
protected:
    void SetUp() override
    {
        fill_pages_database(1, 1);
        start();
    }

    // Page 7 of a first install of "sample" to "$USERAPP", and the chooser
    // its "..." button opens; null when none opens.
    WM_FILE_SELECT* open_chooser()
    {
        DATABASE& db = installer_database;
        snprintf(db.APPLICATION.app_string, DB_TEXT_SIZE, "sample");
        snprintf(db.destination_path, DB_PATH_SIZE, "$USERAPP");
        db.use_system_paths = 0;
        db.page = 7;
        show_install_page();
        return reopen_chooser();
    }

    // The chooser the page's "..." button opens; null when none opens.
    WM_FILE_SELECT* reopen_chooser()
    {
        EXPECT_NE(folder_button, nullptr);
        if (folder_button == nullptr)
            return nullptr;
        click(folder_button);
        auto choosers = popups_of_type(WM_TYPE_FILE_SELECT);
        EXPECT_EQ(1u, choosers.size());
        return choosers.size() == 1 ? static_cast<WM_FILE_SELECT*>(choosers[0]) : nullptr;
    }

    // Presses a button of the chooser and waits until it has gone.
    bool press_and_close(WM_BUTTON* button)
    {
        run_frames(2);
        click(button);
        return frames_until([] { return popups_of_type(WM_TYPE_FILE_SELECT).empty(); });
    }
};

TEST_F(FolderChooserTest, OpensOnTheNearestExistingFolderOfTheShownDestination)
{
    DATABASE& db = installer_database;
    FOLDER app;
    char name[FOLDER_PATH_SIZE];
    get_executable_folder(&app, name);
    const struct
    {
        const char* name;
        const char* made;    // folder made below home first, or null
        std::string opened;  // where the chooser opens
    } cases[] = {
        {"nothing made yet", nullptr, tree.sub("home")},
        {"the application's folder only", "home/.sample", tree.sub("home/.sample")},
        {"the destination itself", "home/.sample/bin", tree.sub("home/.sample/bin")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.made != nullptr)
            tree.make_folder(c.made);
        WM_FILE_SELECT* chooser = open_chooser();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(c.opened, chooser->folder.path);

        // OK at once: the folder it opened on, never the installer's.
        ASSERT_TRUE(press_and_close(chooser->ok_button));
        const std::string chosen = expand_path_text(db.destination_path, nullptr);
        EXPECT_EQ(c.opened, chosen);
        EXPECT_NE(std::string(app.path), chosen);
        EXPECT_EQ(c.opened, location_button->text);
    }
}

// A destination chosen in the chooser is where it opens next time, whatever
// letters its name has: the shown destination is a library text, the folder
// is sought under its name on the disk.
TEST_F(FolderChooserTest, ReopensOnTheChosenFolderWhateverItsLetters)
{
    const struct
    {
        const char* name;
        const char* library;   // the name as the library shows it
        const char* on_disk;   // the same in the system's bytes
    } cases[] = {
        {"ascii", "ab/cd", "ab/cd"},
        {"latin-1", "\xFC \xC9\xE8\xC8\xE7 \xCF\xE9",
         "\xC3\xBC \xC3\x89\xC3\xA8\xC3\x88\xC3\xA7 \xC3\x8F\xC3\xA9"},
        {"cyrillic", "\x01,041F,0430,043F,043A,0430\x01 \xE9", "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xC3\xA9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string made = std::string("home/") + c.on_disk;
        tree.make_folder(made);

        // Chosen in the chooser.
        WM_FILE_SELECT* chooser = open_chooser();
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(folder_set_if_directory(&chooser->folder, tree.sub(made).c_str()));
        ASSERT_TRUE(press_and_close(chooser->ok_button));
        EXPECT_EQ(tree.sub("home/") + c.library, location_button->text);

        // Opened again: there, not at home.
        chooser = reopen_chooser();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(tree.sub(made), chooser->folder.path);
        ASSERT_TRUE(press_and_close(chooser->cancel_button));
    }
}

} // namespace
