// The install step on a real installing page under Xvfb: the copy-error and
// path-error dialogs as the user meets them (drawn over the page, answered by
// clicks), and the quit confirmation holding the steps.
#include "install_pages_fixture.h"

#include <X11/keysym.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/folder.h"
#include "install_step.h"
#include "wm/button.h"
#include "wm/text_window.h"

using namespace install_pages_test;

namespace
{

class InstallStepDialogTest : public INSTALL_PAGES_TEST
{
protected:
    void SetUp() override
    {
        fill_pages_database(1, 1);
        DATABASE& db = installer_database;
        snprintf(db.APPLICATION.app_string, DB_TEXT_SIZE, "%s", "dialog-test");
        snprintf(db.destination_path, DB_PATH_SIZE, "$ROOT1%s", tree.sub("dest").c_str());
        snprintf(db.languages[0].texts[COPY_ERROR_MSG], DB_TEXT_SIZE, "%s", "Cannot write %s, go on?");
        db.ERROR = {-1, -1, 240, 150, 0};
        db.data_folder = folder_at(tree.sub("pkg"));
        make_package({{"m", "payload"}});
        // The second file's folder is a plain file: it fails, the others install.
        set_files({{"$HERE", "a"}, {"$HERE/blocked", "b"}, {"$HERE", "c"}});
        tree.make_folder("dest");
        tree.write_file("dest/blocked", "not a folder");
        start();
    }

    void TearDown() override
    {
        abandon_install_steps();
        INSTALL_PAGES_TEST::TearDown();
    }

    static FOLDER folder_at(const std::string& path)
    {
        FOLDER folder;
        snprintf(folder.path, sizeof folder.path, "%s", path.c_str());
        return folder;
    }

    void set_files(const std::vector<std::pair<std::string, std::string>>& files)
    {
        INSTALLATION_RECORD& installation = installer_database.installations[0];
        delete[] installation.files;
        installation.file_sz = static_cast<INT_U16>(files.size());
        installation.files = new INSTALL_FILE_RECORD[files.size()]();
        for (size_t i = 0; i < files.size(); ++i) {
            snprintf(installation.files[i].dest_path_from_inst_loc, DB_TEXT_SIZE, "%s", files[i].first.c_str());
            snprintf(installation.files[i].src_name, DB_TEXT_SIZE, "%s", files[i].second.c_str());
            snprintf(installation.files[i].packed_name, DB_TEXT_SIZE, "%s", "m");
        }
    }

    // The visible error dialog, once the steps have opened one.
    WM_CONFIRM* error_dialog()
    {
        WM_CONFIRM* found = nullptr;
        frames_until([&] {
            for (WM_SCREEN_OBJECT* popup : popups_of_type(WM_TYPE_CONFIRM))
                if (popup != quit_confirmation && popup->visible)
                    found = static_cast<WM_CONFIRM*>(popup);
            return found != nullptr;
        });
        return found;
    }

    bool finished() const { return install_step_state.step_counter == install_step_state.total_steps + 2; }

    std::string log() const { return tree.read_file("dest/install_log.txt"); }

    // A back-buffer pixel (drawing target) at a window point.
    static ARGB_COLOUR pixel(int px, int py)
    {
        const IMAGE* back = get_back_buffer(0);
        return back->pixels[py * back->stride + px];
    }

    std::string head() const
    {
        return "Installed Files\n---------------\n\nLanguage: \nSettings: 0 0 " +
               std::string(installer_database.destination_path) + "\n\n";
    }
};

// The first line of a dialog's text window.
std::string first_line(const WM_CONFIRM* dialog)
{
    const WM_TEXT_WIN* text = dialog->text_win;
    if (text == nullptr || text->data_count < 1 || text->data_buffer[0].text == nullptr)
        return "";
    return text->data_buffer[0].text;
}

} // namespace

// A failed file opens the copy-error dialog over the page and the steps wait;
// the first button goes on with the next file.
TEST_F(InstallStepDialogTest, CopyErrorContinueInstallsTheRest)
{
    DATABASE& db = installer_database;
    db.page = 8;
    show_install_page();
    WM_CONFIRM* dialog = error_dialog();
    ASSERT_NE(dialog, nullptr);
    // A folder that cannot be made (a file in the way) is named where the
    // file was to go.
    const std::string failed = tree.sub("dest/blocked/b");
    EXPECT_EQ("Cannot write " + failed + ", go on?", first_line(dialog));
    ASSERT_NE(dialog->buttons[0], nullptr);
    ASSERT_NE(dialog->buttons[1], nullptr);
    EXPECT_EQ(text_of(0, COPY_ERROR_YES), dialog->buttons[0]->text);
    EXPECT_EQ(text_of(0, COPY_ERROR_NO), dialog->buttons[1]->text);

    // Drawn over the page: its face differs from the dialog behind it, and the
    // steps stand while it is up.
    const int cx = dialog->x + dialog->width / 2, cy = dialog->y + 4;
    EXPECT_NE(pixel(cx, cy), pixel(current_dialog->x + 2, current_dialog->y + current_dialog->height - 3));
    const INT_S32 counter = install_step_state.step_counter;
    run_frames(5);
    EXPECT_EQ(counter, install_step_state.step_counter);
    EXPECT_FALSE(tree.exists("dest/c"));

    click(dialog->buttons[0]);
    ASSERT_TRUE(frames_until([&] { return finished(); }));
    EXPECT_EQ(nullptr, find_visible_popup(0));
    EXPECT_EQ("payload", tree.read_file("dest/c"));
    EXPECT_EQ("not a folder", tree.read_file("dest/blocked"));
    EXPECT_EQ(head() + "Installed \"" + tree.sub("dest/a") + "\"\n\"" + failed + "\" failed to unpack (m)\nInstalled \"" +
                  tree.sub("dest/c") + "\"\nInstallation completed with 1 errors.\n",
              log());
    EXPECT_EQ(8u, db.page);
}

// The second button returns to the previous page: the override ends, the idle
// wait is 50 again, and the installing page later starts afresh.
TEST_F(InstallStepDialogTest, CopyErrorBackLeavesThePageAndAReturnStartsAfresh)
{
    DATABASE& db = installer_database;
    db.page = 8;
    show_install_page();
    WM_CONFIRM* dialog = error_dialog();
    ASSERT_NE(dialog, nullptr);
    const INT_U32 previous = db.previous_page();
    click(dialog->buttons[1]);
    ASSERT_TRUE(frames_until([&] { return db.page == previous; }));
    run_frames(3);
    EXPECT_EQ(50u, get_idle_wait());
    EXPECT_EQ(0, install_step_state.step_counter);
    FOLDER app;
    app.set("$APP");
    EXPECT_STRNE(tree.sub("dest").c_str(), app.path);
    EXPECT_FALSE(tree.exists("dest/c"));

    // Mended on the way back: the second file now installs.
    ASSERT_EQ(0, unlink(tree.sub("dest/blocked").c_str()));
    db.page = 8;
    show_install_page();
    ASSERT_TRUE(frames_until([&] { return finished(); }));
    EXPECT_EQ(head() + "Installed \"" + tree.sub("dest/a") + "\"\nInstalled \"" + tree.sub("dest/blocked/b") +
                  "\"\nInstalled \"" + tree.sub("dest/c") + "\"\nInstallation completed without any errors.\n",
              log());
}

// A log folder outside the install folder's rule: the path-error dialog with
// its one button, which leads back; nothing is installed.
TEST_F(InstallStepDialogTest, PathErrorHasOneButtonBack)
{
    DATABASE& db = installer_database;
    snprintf(db.LOG.dest_path_from_inst_loc, DB_TEXT_SIZE, "%s", "$HERE/../../escaped");
    db.page = 8;
    show_install_page();
    WM_CONFIRM* dialog = error_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text_of(0, PATH_ERROR_MSG), first_line(dialog));
    ASSERT_NE(dialog->buttons[0], nullptr);
    EXPECT_EQ(nullptr, dialog->buttons[1]);
    EXPECT_EQ(text_of(0, PATH_ERROR_BUTTON), dialog->buttons[0]->text);
    const INT_U32 previous = db.previous_page();
    click(dialog->buttons[0]);
    ASSERT_TRUE(frames_until([&] { return db.page == previous; }));
    EXPECT_FALSE(tree.exists("dest/a"));
    EXPECT_FALSE(tree.exists("escaped"));
    EXPECT_EQ(50u, get_idle_wait());
}

// The error boxes answer the keyboard alone: the focus starts on the way on
// (Continue, or Back where it is the only answer), Tab goes between the
// answers, Return presses the focused one and Escape goes back.
TEST_F(InstallStepDialogTest, ErrorBoxesAnswerTheKeys)
{
    enum KIND { COPY_ERROR, PATH_ERROR };
    const struct
    {
        const char* name;
        KIND kind;
        KeySym answer;
        bool goes_back;
    } cases[] = {
        {"copy error, Return on Continue", COPY_ERROR, XK_Return, false},
        {"copy error, Escape", COPY_ERROR, XK_Escape, true},
        {"path error, Return", PATH_ERROR, XK_Return, true},
        {"path error, Escape", PATH_ERROR, XK_Escape, true},
    };
    DATABASE& db = installer_database;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        abandon_install_steps();
        tree.write_file("dest/blocked", "not a folder");
        unlink(tree.sub("dest/c").c_str());
        db.LOG.dest_path_from_inst_loc[0] = '\0';
        if (c.kind == PATH_ERROR)
            snprintf(db.LOG.dest_path_from_inst_loc, DB_TEXT_SIZE, "%s", "$HERE/../../escaped");
        db.page = 8;
        show_install_page();
        WM_CONFIRM* dialog = error_dialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->buttons[0], focus_object) << "the box starts on its way on";
        if (c.kind == COPY_ERROR) {
            tap(XK_Tab);
            EXPECT_EQ(dialog->buttons[1], focus_object);
            tap(XK_Tab);
            EXPECT_EQ(dialog->buttons[0], focus_object);
        }
        const INT_U32 previous = db.previous_page();
        tap(c.answer);
        if (c.goes_back) {
            ASSERT_TRUE(frames_until([&] { return db.page == previous; }));
            EXPECT_FALSE(tree.exists("dest/c"));
        } else {
            ASSERT_TRUE(frames_until([&] { return finished(); }));
            EXPECT_EQ("payload", tree.read_file("dest/c"));
            EXPECT_EQ(8u, db.page);
        }
        EXPECT_TRUE(popups_of_type(WM_TYPE_CONFIRM).empty());
    }
}

// The quit confirmation holds the steps; its No lets them go on to the end.
TEST_F(InstallStepDialogTest, QuitConfirmationHoldsTheSteps)
{
    DATABASE& db = installer_database;
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 60; ++i)
        files.push_back({"$HERE", "f" + std::to_string(i)});
    set_files(files);
    db.page = 8;
    show_install_page();
    ASSERT_NE(current_dialog->quit_button, nullptr);
    // Pressed before the first step has run far: the page's quit button.
    click(current_dialog->quit_button);
    ASSERT_TRUE(frames_until([] { return quit_confirmation != nullptr && quit_confirmation->visible; }));
    const INT_S32 counter = install_step_state.step_counter;
    run_frames(5);
    EXPECT_EQ(counter, install_step_state.step_counter);
    EXPECT_LT(counter, 60) << "the steps ended before the confirmation came";
    ASSERT_NE(quit_confirmation->buttons[1], nullptr);
    click(quit_confirmation->buttons[1]);
    ASSERT_TRUE(frames_until([&] { return finished(); }));
    EXPECT_EQ("payload", tree.read_file("dest/f59"));
}
