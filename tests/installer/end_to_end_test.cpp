// The packed sample installer run as a person would: packed by the tool, started
// as a separate process under a private Xvfb with its home, temporary and XDG
// folders in a private tree, and walked page by page with real pointer events.
#include <ostream>

#include "desktop_validator.h"
#include "folder_helpers.h"
#include "installer_driver.h"

namespace {

using namespace installer_driver;

// Paths below folder owned by user, outside skip (the test's own tree): what
// the installer wrote where everybody may write.
void owned_paths(const std::string& folder, uid_t user, const std::string& skip, int depth,
                 std::vector<std::string>* found)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        if (name == "." || name == ".." || path == skip)
            continue;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (info.st_uid == user)
            found->push_back(path);
        else if (S_ISDIR(info.st_mode) && depth > 0)
            owned_paths(path, user, skip, depth - 1, found);
    }
    closedir(dir);
}

class END_TO_END_TEST : public INSTALLER_DRIVER_TEST
{
protected:
    // The sample packed with its fonts into tree/sample-setup.
    void pack_sample()
    {
        if (run_program({"sh", sample_folder() + "/link_fonts.sh", tree.sub("fonts")}, tree.sub("pack.log")) != 0)
            GTEST_SKIP() << "fonts-dejavu-core is missing: " << tree.read_file("pack.log");
        ASSERT_EQ(0, run_program({pack_program(), "-i", installer_program(), "-f", tree.sub("fonts"),
                                  sample_folder() + "/sample.xml", tree.sub("sample-setup")},
                                 tree.sub("pack.log")))
            << tree.read_file("pack.log");
        chmod(tree.sub("sample-setup").c_str(), 0755);
        hand_over_home();
    }

    // The installer's user can write outside the tree only where everybody
    // may: nothing of its is left there.
    void expect_nothing_outside()
    {
        std::vector<std::string> found;
        for (const char* shared : {"/tmp", "/var/tmp", "/dev/shm"})
            owned_paths(shared, user, tree.path(), 3, &found);
        EXPECT_EQ(std::vector<std::string>(), found);
    }

    // Light pixels in the dialog's content area: text on the dark text window.
    int light_pixels()
    {
        int count = 0;
        for (uint32_t pixel : pixels(dialog_x + 20, dialog_y + 40, 560, 340))
            if ((pixel & 0xFF) > 0xC8 && ((pixel >> 8) & 0xFF) > 0xC8 && ((pixel >> 16) & 0xFF) > 0xC8)
                ++count;
        return count;
    }
};

TEST_F(END_TO_END_TEST, SampleIsInstalledThroughEveryPage)
{
    pack_sample();
    start_installer(tree.sub("sample-setup"));

    click_to_next_page(language_x, language_y, "language");
    EXPECT_GT(light_pixels(), 200) << "the licence shows no text";
    click_to_next_page(right_x, right_y, "Agree");
    click_to_next_page(right_x, right_y, "Install");

    const std::string folder = home + "/.marn-sample/bin";
    const std::string log_path = folder + "/install_log.txt";
    ASSERT_TRUE(install_completed(log_path))
        << "no completion line\n"
        << tree.read_file("installer.out");
    // Next is usable once the step has ended; the readme follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    click_to_next_page(right_x, right_y, "Next");
    EXPECT_GT(light_pixels(), 200) << "the readme shows no text";

    click(right_x, right_y);   // Finish
    ASSERT_TRUE(wait_for([&] { return !child_running(); }, 30)) << "the installer did not end after Finish";
    EXPECT_EQ(0, exit_status) << tree.read_file("installer.out");

    EXPECT_EQ("Installed Files\n"
              "---------------\n"
              "\n"
              "Language: English\n"
              "Settings: 1 0 $USERAPP\n"
              "\n"
              "Installed \"" + folder + "/bin/sample-tool\"\n"
              "Installed \"" + folder + "/doc/manual.txt\"\n"
              "Installed \"" + folder + "/doc/changes.txt\"\n"
              "Installed \"" + folder + "/share/settings.cfg\"\n"
              "Installed \"" + folder + "/share/images/palette.txt\"\n"
              "create_desktop_shortcut( 1, \"sample-tool\", \"\", \"Sample Tool\", \"null\", \"\", \"" + folder + "/bin\" );\n"
              "create_os_menu_shortcut( 1, \"sample-tool\", \"\", \"Sample Tool\", \"Applications/Utilities\", \"null\", \"\", \"" +
                  folder + "/bin\" );\n"
              "Installation completed without any errors.\n",
              read_whole_file(log_path));

    const struct
    {
        const char* installed;
        const char* source;
    } files[] = {
        {"bin/sample-tool", "files/bin/sample-tool"},
        {"doc/manual.txt", "files/doc/manual.txt"},
        {"doc/changes.txt", "files/doc/changes.txt"},
        {"share/settings.cfg", "files/share/settings.cfg"},
        {"share/images/palette.txt", "files/share/images/palette.txt"},
    };
    for (const auto& file : files) {
        const std::string path = folder + "/" + file.installed;
        struct stat info;
        ASSERT_EQ(0, lstat(path.c_str(), &info)) << file.installed;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << file.installed;
        EXPECT_EQ(0755u, info.st_mode & 07777) << file.installed;
        EXPECT_EQ(user, info.st_uid) << file.installed;
        EXPECT_EQ(read_whole_file(sample_folder() + "/" + file.source), read_whole_file(path)) << file.installed;
    }

    const std::string desktop = read_whole_file(home + "/Desktop/Sample_Tool.desktop");
    EXPECT_NE(std::string::npos, desktop.find("[Desktop Entry]\n")) << desktop;
    EXPECT_NE(std::string::npos, desktop.find("Type=Application\n")) << desktop;
    EXPECT_NE(std::string::npos, desktop.find("Name=Sample Tool\n")) << desktop;
    EXPECT_NE(std::string::npos, desktop.find("Exec=\"" + folder + "/bin/sample-tool\"")) << desktop;
    const std::string menu =
        read_whole_file(home + "/.local/share/applications/marn-Applications_Utilities_Sample_Tool.desktop");
    EXPECT_NE(std::string::npos, menu.find("Name=Sample Tool\n")) << menu;
    EXPECT_NE(std::string::npos, menu.find("Exec=\"" + folder + "/bin/sample-tool\"")) << menu;

    // Nothing of the package is left, and everything written is the user's.
    std::vector<std::string> paths;
    walk(home, "", &paths);
    for (const std::string& path : paths) {
        EXPECT_EQ(std::string::npos, path.find("installer.pkg")) << path;
        struct stat info;
        if (lstat((home + "/" + path).c_str(), &info) == 0) {
            EXPECT_EQ(user, info.st_uid) << path;
        }
    }
    EXPECT_TRUE(folder_names(home + "/tmp").empty());

    // Both entries as desktop-file-validate sees them (the menu entry came
    // from the real xdg-desktop-menu).
    if (access(desktop_validation::validator, X_OK) == 0) {
        for (const std::string& entry :
             {home + "/Desktop/Sample_Tool.desktop",
              home + "/.local/share/applications/marn-Applications_Utilities_Sample_Tool.desktop"})
            EXPECT_EQ(std::vector<std::string>(), desktop_validation::unexpected_diagnostics(entry, "Sample Tool"))
                << read_whole_file(entry);
    }
    expect_nothing_outside();
}

// The sample installed with the keyboard alone, the pointer resting on the
// window outside the dialog (without a window manager the keys go to the
// window under the pointer): every page starts on its way forward, so Return
// alone goes from page to page.
TEST_F(END_TO_END_TEST, SampleIsInstalledWithKeysOnly)
{
    pack_sample();
    start_installer(tree.sub("sample-setup"));
    move_pointer(30, 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_TRUE(key_to_next_page(XK_Return)) << "the first language";
    EXPECT_GT(light_pixels(), 200) << "the licence shows no text";
    ASSERT_TRUE(key_to_next_page(XK_Return)) << "Agree";
    ASSERT_TRUE(key_to_next_page(XK_Return)) << "Install";

    const std::string log_path = home + "/.marn-sample/bin/install_log.txt";
    ASSERT_TRUE(wait_for(
        [&] { return read_whole_file(log_path).find("Installation completed without any errors.") != std::string::npos; },
        60))
        << tree.read_file("installer.out");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(key_to_next_page(XK_Return)) << "Next, focused when the install ended";
    EXPECT_GT(light_pixels(), 200) << "the readme shows no text";
    press_key(XK_Return);   // Finish
    ASSERT_TRUE(wait_for([&] { return !child_running(); }, 30)) << "the installer did not end after Finish";
    EXPECT_EQ(0, exit_status) << tree.read_file("installer.out");
    struct stat info;
    EXPECT_EQ(0, stat((home + "/.marn-sample/bin/bin/sample-tool").c_str(), &info));
}

// Without a background picture nothing but the dialog may stay drawn: after a
// hint, a confirmation, the folder chooser and the About box have come and
// gone, every pixel outside the dialog is the backdrop's again.
TEST_F(END_TO_END_TEST, NothingStaysOutsideTheDialog)
{
    pack_sample();
    start_installer(tree.sub("sample-setup"));
    click_to_next_page(language_x, language_y, "language");

    // A hint shows beside the dialog's corner while the pointer rests on
    // Agree, and goes when the pointer leaves the window.
    move_pointer(dialog_x + right_x, dialog_y + right_y);
    ASSERT_TRUE(wait_for([&] { return pixels_off_backdrop(pixels(0, 0, 800, 600)) > 0; }, 10))
        << "no hint beside the corner";
    move_pointer(-60, -60);
    EXPECT_EQ(0, pixels_off_backdrop(settled_window())) << "the hint stayed after the pointer left the window";

    // The quit confirmation, answered No (Escape).
    const std::vector<uint32_t> licence = settled_window();
    click(27, 423);
    ASSERT_TRUE(wait_for([&] { return pixels(0, 0, 800, 600) != licence; }, 10)) << "no confirmation";
    settled_window();
    press_key(XK_Escape);
    EXPECT_EQ(0, pixels_off_backdrop(settled_window())) << "the confirmation left a copy";
    ASSERT_TRUE(child_running());

    click_to_next_page(right_x, right_y, "Agree");
    // The folder chooser, opened by "..." and cancelled (Escape).
    const std::vector<uint32_t> options = settled_window();
    click(503, 130);
    ASSERT_TRUE(wait_for([&] { return pixels(0, 0, 800, 600) != options; }, 10)) << "no folder chooser";
    settled_window();
    press_key(XK_Escape);
    EXPECT_EQ(0, pixels_off_backdrop(settled_window())) << "the folder chooser left a copy";

    // Install's hint, then on to the installing page.
    move_pointer(dialog_x + right_x, dialog_y + right_y);
    ASSERT_TRUE(wait_for([&] { return pixels_off_backdrop(pixels(0, 0, 800, 600)) > 0; }, 10))
        << "no hint beside the corner";
    click_to_next_page(right_x, right_y, "Install");
    move_pointer(30, 30);
    const std::string log_path = home + "/.marn-sample/bin/install_log.txt";
    ASSERT_TRUE(install_completed(log_path));
    EXPECT_EQ(0, pixels_off_backdrop(settled_window())) << "the hint stayed on the installing page";

    // The About box of the readme page, closed (Escape).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    click_to_next_page(right_x, right_y, "Next");
    const std::vector<uint32_t> readme = settled_window();
    click(35, 423);
    ASSERT_TRUE(wait_for([&] { return pixels(0, 0, 800, 600) != readme; }, 10)) << "no About box";
    settled_window();
    press_key(XK_Escape);
    EXPECT_EQ(0, pixels_off_backdrop(settled_window())) << "the About box left a copy";
}

// The pointer rests on Install until its hint shows, then "..." is clicked
// the way a quick hand or a driver gives it: the move, the press and the
// release arrive together. The folder chooser opens at the first click.
TEST_F(END_TO_END_TEST, AQuickClickOffAHintedButtonIsNotLost)
{
    pack_sample();
    start_installer(tree.sub("sample-setup"));
    click_to_next_page(language_x, language_y, "language");
    click_to_next_page(right_x, right_y, "Agree");
    move_pointer(dialog_x + right_x, dialog_y + right_y);
    ASSERT_TRUE(wait_for([&] { return pixels_off_backdrop(pixels(0, 0, 800, 600)) > 0; }, 10))
        << "no hint beside the corner";
    const std::vector<uint32_t> hinted = settled_window();

    int window_x = 0, window_y = 0;
    Window ignored;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &window_x, &window_y, &ignored);
    XTestFakeMotionEvent(display, -1, window_x + dialog_x + 503, window_y + dialog_y + 130, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);

    // The hint going and the buttons' hover looks change a few thousand
    // pixels; the chooser covers far more.
    const auto changed = [&](const std::vector<uint32_t>& now) {
        size_t n = 0;
        for (size_t i = 0; i < now.size() && i < hinted.size(); i++)
            n += now[i] != hinted[i];
        return n;
    };
    EXPECT_TRUE(wait_for([&] { return changed(pixels(0, 0, 800, 600)) > 20000; }, 10))
        << "the folder chooser did not open: the click was lost";
    ASSERT_TRUE(child_running());
}

// Leaving on the licence page: by Disagree, or by Quit and Yes in the
// confirmation. The installer ends and nothing is installed or left.
struct LEAVING
{
    const char* name;
    int clicks[2][2];   // dialog points; x < 0: no second click
};

void PrintTo(const LEAVING& leaving, std::ostream* stream) { *stream << leaving.name; }

class END_TO_END_LEAVE_TEST : public END_TO_END_TEST, public ::testing::WithParamInterface<LEAVING>
{
};

TEST_P(END_TO_END_LEAVE_TEST, NothingIsInstalled)
{
    pack_sample();
    start_installer(tree.sub("sample-setup"));
    click_to_next_page(language_x, language_y, "language");

    for (const auto& point : GetParam().clicks) {
        if (point[0] < 0)
            break;
        // The confirmation slides in over the page: give it time to settle.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        click(point[0], point[1]);
    }
    ASSERT_TRUE(wait_for([&] { return !child_running(); }, 30)) << GetParam().name << ": the installer did not end";

    std::vector<std::string> paths;
    walk(home, "", &paths);
    for (const std::string& path : paths) {
        EXPECT_EQ(std::string::npos, path.find("marn-sample")) << path;
        EXPECT_EQ(std::string::npos, path.find(".desktop")) << path;
        EXPECT_EQ(std::string::npos, path.find("installer.pkg")) << path;
    }
    EXPECT_TRUE(folder_names(home + "/Desktop").empty());
    EXPECT_TRUE(folder_names(home + "/tmp").empty());
    expect_nothing_outside();
}

INSTANTIATE_TEST_SUITE_P(Leaving, END_TO_END_LEAVE_TEST,
                         ::testing::Values(LEAVING{"Disagree", {{468, 423}, {-1, -1}}},
                                           LEAVING{"QuitYes", {{27, 423}, {222, 292}}}),
                         [](const ::testing::TestParamInfo<LEAVING>& info) { return std::string(info.param.name); });

} // namespace
