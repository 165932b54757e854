// The configuration selection page under Xvfb: where its chooser starts, what
// a choice stores in "settings.cfg", and the installer window and install
// page that follow a folder holding "installer.pkg".
#include "install_pages_fixture.h"

#include <string>

#include "config_page.h"
#include "core/config_file.h"
#include "core/folder.h"
#include "folder_helpers.h"
#include "installer_test_helpers.h"
#include "skin_fixtures.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/file_select.h"
#include "wm/text_edit.h"

using namespace install_pages_test;

namespace {

// Sets "$APP" to `tree/app` and fills the page database before `start()`. `TearDown` runs the base
// teardown first and clears the base path after it.
class ConfigPageTest : public INSTALL_PAGES_TEST
{
protected:
    void SetUp() override
    {
        // "$APP" is tree/app, "$APPDATA" tree/app/data.
        tree.make_folder("app/data/cfg");
        const FOLDER base = existing_folder_at(tree.sub("app"));
        set_base_path(&base, "");
        fill_pages_database(1, 1);
        start();
    }
    void TearDown() override
    {
        INSTALL_PAGES_TEST::TearDown();
        clear_base_path();
    }

    // Registers the configuration page and runs two frames so its file chooser is built; exactly
    // one chooser is expected, and null is returned when none appeared.
    WM_FILE_SELECT* build_page()
    {
        register_xml_select_page(manager.get());
        run_frames(2);
        auto choosers = popups_of_type(WM_TYPE_FILE_SELECT);
        EXPECT_EQ(1u, choosers.size());
        return choosers.empty() ? nullptr : static_cast<WM_FILE_SELECT*>(choosers[0]);
    }

    // The folder behind "$USERPREFS", where the page keeps `settings.cfg`.
    static FOLDER preferences()
    {
        FOLDER folder;
        EXPECT_TRUE(folder.set("$USERPREFS", 1));
        return folder;
    }
    // Reads one key from `settings.cfg` and returns "(none)" when the key is not there, so an
    // unsaved choice shows as that word.
    static std::string setting(const char* key)
    {
        FOLDER folder = preferences();
        CONFIG_FILE settings("settings.cfg", 1);
        char value[CONFIG_VALUE_SIZE];
        return settings.get_string(&folder, key, value) ? value : "(none)";
    }
    // The path text of a folder, the form the page stores under `last_path`.
    static std::string path_text_of(const std::string& path)
    {
        const FOLDER folder = existing_folder_at(path);
        char text[FOLDER_PATH_SIZE];
        folder.get_path_text(text, nullptr);
        return text;
    }

    SKIN_GLOBALS_SCOPE globals;
};

TEST_F(ConfigPageTest, WithoutSettingsTheChooserStartsInAppDataAndMustBeAnswered)
{
    WM_FILE_SELECT* chooser = build_page();
    ASSERT_NE(nullptr, chooser);
    // With no saved setting the chooser opens in "$APPDATA", which is `tree/app/data` here.
    EXPECT_EQ(tree.sub("app/data"), std::string(chooser->folder.path));
    EXPECT_EQ(1, chooser->mode);
    EXPECT_STREQ(".xml", chooser->extension.text);
    EXPECT_EQ(0, chooser->cancel_button->enabled);
    EXPECT_STREQ("Open", chooser->ok_button->text);
    EXPECT_STREQ("Select Installation Configuration", chooser->get_title_text());
    ASSERT_NE(nullptr, chooser->hint_caption);
    EXPECT_STREQ("Select the XML configuration file.", chooser->hint_caption->text.value.text);
    EXPECT_EQ(0, chooser->draggable);
    EXPECT_TRUE(chooser->visible);
    EXPECT_EQ(400, chooser->width);
    EXPECT_EQ(300, chooser->height);

    // Cancel ignores clicks; the page stays.
    click(chooser->cancel_button);
    EXPECT_EQ(1u, popups_of_type(WM_TYPE_FILE_SELECT).size());
    EXPECT_EQ("(none)", setting("last_path"));
}

TEST_F(ConfigPageTest, ChoosingAFolderWithAPackageOpensTheInstaller)
{
    const std::string description = write_small_description(tree);
    ::make_package(tree, description, "app/data/cfg/installer.pkg");
    tree.write_file("app/data/cfg/setup.xml", read_whole_file(description));
    WM_FILE_SELECT* chooser = build_page();
    ASSERT_NE(nullptr, chooser);
    const FOLDER cfg = existing_folder_at(tree.sub("app/data/cfg"));
    // Points the chooser at the `cfg` folder and `setup.xml`, as a user picking that file would.
    chooser->open(1, &cfg, "setup.xml", ".xml");
    run_frames(2);

    click(chooser->ok_button);
    ASSERT_TRUE(frames_until([] { return popups_of_type(WM_TYPE_FILE_SELECT).empty(); }));
    // A cross-fade action is expected among the recorded codes once the chooser has closed.
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), ACTION_CROSS_FADE));

    DATABASE& db = installer_database;
    EXPECT_EQ(tree.sub("app/data/cfg"), std::string(db.data_folder.path));
    EXPECT_STREQ("setup.xml", db.configuration_name.text);
    EXPECT_EQ(path_text_of(tree.sub("app/data/cfg")), setting("last_path"));
    EXPECT_EQ("setup.xml", setting("last_filename"));
    // After the choice the window carries the title "Demo Setup" and the screen is 640×480.
    EXPECT_EQ("Demo Setup", window_title());
    EXPECT_EQ(640, get_screen_width(0));
    EXPECT_EQ(480, get_screen_height(0));
    ASSERT_TRUE(frames_until([] { return current_dialog != nullptr; })) << "the install page is up";
}

TEST_F(ConfigPageTest, FolderWithoutAPackageKeepsTheChoiceAndTheChooser)
{
    tree.write_file("app/data/cfg/setup.xml", "<INSTALLER/>\n");
    WM_FILE_SELECT* chooser = build_page();
    ASSERT_NE(nullptr, chooser);
    const FOLDER cfg = existing_folder_at(tree.sub("app/data/cfg"));
    chooser->open(1, &cfg, "setup.xml", ".xml");
    run_frames(2);

    // Only the open button with an accepted file acts.
    struct CASE
    {
        PTR_INT_CAST button;
        PTR_INT_CAST value;
    };
    // `xml_select_page_answer` is called directly. Button 1 with value 0 and button 2 with value 1
    // both leave the settings untouched.
    for (const CASE& c : {CASE{1, 0}, CASE{2, 1}}) {
        EXPECT_EQ(0, xml_select_page_answer(chooser, reinterpret_cast<void*>(c.button), c.value));
        EXPECT_EQ("(none)", setting("last_path"));
    }
    // Button 1 with value 1 stores the choice in the settings and the database. With no package in
    // the folder, the chooser stays up and no install dialog opens.
    EXPECT_EQ(0, xml_select_page_answer(chooser, reinterpret_cast<void*>((PTR_INT_CAST)1), 1));
    EXPECT_EQ(path_text_of(tree.sub("app/data/cfg")), setting("last_path"));
    EXPECT_EQ("setup.xml", setting("last_filename"));
    DATABASE& db = installer_database;
    EXPECT_EQ(tree.sub("app/data/cfg"), std::string(db.data_folder.path));
    EXPECT_STREQ("setup.xml", db.configuration_name.text);
    run_frames(2);
    EXPECT_EQ(1u, popups_of_type(WM_TYPE_FILE_SELECT).size());
    EXPECT_EQ(nullptr, current_dialog);
}

TEST_F(ConfigPageTest, TheNextRunStartsAtTheLastChoice)
{
    struct CASE
    {
        std::string last_path;
        std::string folder;   // where the chooser starts
    };
    const CASE cases[] = {
        {path_text_of(tree.sub("app/data/cfg")), tree.sub("app/data/cfg")},
        {"$NOPE/x", tree.sub("app")},   // the library's fallback: "$APP"
    };
    for (const CASE& c : cases) {
        FOLDER folder = preferences();
        CONFIG_FILE settings("settings.cfg", 1);
        ASSERT_TRUE(settings.set_string(&folder, "last_path", c.last_path.c_str()));
        ASSERT_TRUE(settings.set_string(&folder, "last_filename", "setup.xml"));
        WM_FILE_SELECT* chooser = build_page();
        ASSERT_NE(nullptr, chooser);
        EXPECT_EQ(c.folder, std::string(chooser->folder.path)) << c.last_path;
        ASSERT_NE(nullptr, chooser->name_box);
        EXPECT_STREQ("setup.xml", chooser->name_box->text.text) << c.last_path;
        // A new run: a new page manager.
        close_popup_dialogs_with_result(manager.get(), 1);
        ASSERT_TRUE(frames_until([] { return popups_of_type(WM_TYPE_FILE_SELECT).empty(); }));
        manager.reset();
        manager.reset(new WM_PAGE_MANAGER(1, -1));
    }
}

} // namespace
