// The packed installer walked with the keyboard alone, as a person would,
// with the sample's skin and without any skin: every page starts on its way
// forward (Return never opens the quit question there), and Tab visibly
// moves the focus on every page.
#include <X11/keysym.h>

#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "installer_driver.h"

namespace {

using namespace installer_driver;

// Two languages, two installations (so the type page shows), a licence and
// a readme, no skin.
const char* const UNSKINNED_DESCRIPTION =
    "<INSTALLER default_language_name=\"English\" file_time_threshold=\"0\">\n"
    "<APPLICATION app_string=\"plain\"/>\n"
    "<WINDOW width=\"800\" height=\"600\"/>\n"
    "<DIALOG width=\"600\" height=\"440\"/>\n"
    "<LOG dest_path_from_inst_loc=\"$HERE\"/>\n"
    "<INSTALLATION name=\"full\" default_path=\"$USERAPP\">\n"
    "  <FILE src_name=\"a.txt\" src_path_from_xml=\"files\" dest_path_from_inst_loc=\"$HERE\"/>\n"
    "</INSTALLATION>\n"
    "<INSTALLATION name=\"small\" default_path=\"$USERAPP\">\n"
    "  <FILE src_name=\"a.txt\" src_path_from_xml=\"files\" dest_path_from_inst_loc=\"$HERE\"/>\n"
    "</INSTALLATION>\n"
    "<LANGUAGE name=\"English\">\n"
    "  <LANGUAGE_TITLE string=\"English\"/><SELECT_LANGUAGE string=\"Language\"/>\n"
    "  <LICENCE_TITLE string=\"Licence\"/><INSTALL_TYPE_TITLE string=\"Type\"/>\n"
    "  <SELECT_OPTIONS_TITLE string=\"Options\"/><INSTALLING_TITLE string=\"Installing\"/>\n"
    "  <README_TITLE string=\"Read Me\"/>\n"
    "  <INSTALLATION name=\"full\" string=\"Full\"/><INSTALLATION name=\"small\" string=\"Small\"/>\n"
    "  <LICENCE path=\"docs\" filename=\"licence.txt\"/><README path=\"docs\" filename=\"readme.txt\"/>\n"
    "</LANGUAGE>\n"
    "<LANGUAGE name=\"Second\">\n"
    "  <LANGUAGE_TITLE string=\"Second\"/>\n"
    "  <INSTALLATION name=\"full\" string=\"Full\"/><INSTALLATION name=\"small\" string=\"Small\"/>\n"
    "  <LICENCE path=\"docs\" filename=\"licence.txt\"/><README path=\"docs\" filename=\"readme.txt\"/>\n"
    "</LANGUAGE>\n"
    "</INSTALLER>\n";

class FOCUS_END_TO_END_TEST : public INSTALLER_DRIVER_TEST
{
protected:
    // Packs the description at path (relative to the test tree when not
    // absolute) with its fonts into tree/setup.
    void pack(const std::string& description)
    {
        if (run_program({"sh", sample_folder() + "/link_fonts.sh", tree.sub("fonts")}, tree.sub("pack.log")) != 0)
            GTEST_SKIP() << "fonts-dejavu-core is missing: " << tree.read_file("pack.log");
        ASSERT_EQ(0, run_program({pack_program(), "-i", installer_program(), "-f", tree.sub("fonts"), description,
                                  tree.sub("setup")},
                                 tree.sub("pack.log")))
            << tree.read_file("pack.log");
        chmod(tree.sub("setup").c_str(), 0755);
        hand_over_home();
    }

    void write_unskinned()
    {
        tree.make_folder("plain/docs");
        tree.make_folder("plain/files");
        tree.write_file("plain/docs/licence.txt", "Licence text.\n");
        tree.write_file("plain/docs/readme.txt", "Readme text.\n");
        tree.write_file("plain/files/a.txt", "a\n");
        tree.write_file("plain/setup.xml", UNSKINNED_DESCRIPTION);
    }

    // The dialog once it holds still, the pointer resting outside it.
    std::vector<uint32_t> dialog_pixels()
    {
        std::vector<uint32_t> last, now;
        wait_for(
            [&] {
                now = pixels(dialog_x, dialog_y, 600, 440);
                const bool same = !now.empty() && now == last;
                last = now;
                return same;
            },
            10);
        return now;
    }

    void keep_picture(const std::string& name) { installer_session::keep_window_picture(display, window, 800, 600, name); }

    // The folder at path (below the tree) becomes one the installer's user
    // cannot write into (root's) and the folders above it are the user's.
    void refuse_writes_below(const std::string& path)
    {
        tree.make_folder(path);
        std::string above = path;
        for (size_t slash = above.rfind('/'); slash != std::string::npos && above != "home";
             slash = above.rfind('/')) {
            above = above.substr(0, slash);
            if (above != "home") {
                ASSERT_EQ(0, chown(tree.sub(above).c_str(), user, user)) << above;
            }
        }
        chmod(tree.sub(path).c_str(), 0755);
    }

    // In the installer's child before it leaves root: a mount namespace of
    // its own, whose changes never reach the test's, with a 4 KB file system
    // (one block) of the user's over folder, so that its disk is full after
    // one small file. The file system goes when the child ends.
    bool mount_small_disk(const std::string& folder)
    {
        const std::string options = "size=4k,mode=0755,uid=" + std::to_string(user) + ",gid=" + std::to_string(user);
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }

    // Whether a child may mount the small disk over the folder at path (below
    // the tree, made here).
    bool can_mount_small_disk(const std::string& path)
    {
        tree.make_folder(path);
        const std::string folder = tree.sub(path);
        fflush(nullptr);
        const pid_t probe = fork();
        if (probe == 0)
            _exit(mount_small_disk(folder) ? 0 : 1);
        int status = 0;
        waitpid(probe, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Whether something is mounted at path in the test's mount namespace.
    static bool mounted(const std::string& path)
    {
        std::ifstream mounts("/proc/self/mounts");
        std::string device, point, rest;
        while (mounts >> device >> point && std::getline(mounts, rest))
            if (point == path)
                return true;
        return false;
    }

    void press_shift_tab()
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Shift_L), True, CurrentTime);
        XSync(display, False);
        press_key(XK_Tab);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Shift_L), False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    // Tab moves the focus to another control, visibly; Shift+Tab brings it
    // back to where the page started.
    void expect_tab_shows_focus(const char* page)
    {
        SCOPED_TRACE(page);
        const std::vector<uint32_t> start = dialog_pixels();
        ASSERT_FALSE(start.empty());
        press_key(XK_Tab);
        const std::vector<uint32_t> moved = dialog_pixels();
        EXPECT_NE(start, moved) << "Tab shows no focus";
        press_shift_tab();
        EXPECT_EQ(start, dialog_pixels()) << "Shift+Tab does not lead back to the start";
    }

    // Keys typed with xdotool in one command: as a person types them, each
    // held hold_ms and the next pressed gap_ms after the one before was let
    // go, or with a hold of 0 as a program types them (key --delay gap_ms).
    void type_keys(const std::vector<std::string>& keys, int hold_ms, int gap_ms)
    {
        const auto seconds = [](int ms) { return std::to_string(ms / 1000.0); };
        std::vector<std::string> words = {"xdotool"};
        if (hold_ms == 0) {
            words.insert(words.end(), {"key", "--delay", std::to_string(gap_ms)});
            words.insert(words.end(), keys.begin(), keys.end());
        } else {
            for (size_t i = 0; i < keys.size(); ++i) {
                if (i > 0)
                    words.insert(words.end(), {"sleep", seconds(gap_ms)});
                words.insert(words.end(), {"keydown", keys[i], "sleep", seconds(hold_ms), "keyup", keys[i]});
            }
        }
        ASSERT_EQ(0, run_program(words, tree.sub("xdotool.log"), {"DISPLAY=" + server.name}))
            << tree.read_file("xdotool.log");
    }

    void type_two_keys(const char* first, const char* second, int hold_ms, int gap_ms)
    {
        type_keys({first, second}, hold_ms, gap_ms);
    }

    // Keys typed at a person's pace and at a program's, as rows of a table.
    struct PACE
    {
        int hold_ms;   // 0: at once, as xdotool key --delay types
        int gap_ms;    // from one key's release to the next one's press
    };
    static std::string pace_text(const PACE& pace)
    {
        return pace.hold_ms == 0 ? "typed by a program, " + std::to_string(pace.gap_ms) + " ms apart"
                                 : "each held " + std::to_string(pace.hold_ms) + " ms, the next " +
                                       std::to_string(pace.gap_ms) + " ms after";
    }

    // The packed sample, started and taken to its licence page by a click on
    // the first language; the pointer rests outside the dialog.
    void start_sample_on_the_licence_page()
    {
        pack(sample_folder() + "/sample.xml");
        start_installer(tree.sub("setup"));
        move_pointer(30, 30);
        click_to_next_page(language_x, language_y, "language");
    }

    // A copy of the sample whose chooser allows New Folder, packed, started
    // and taken to the chooser by clicks: the first language, Agree, then
    // "...", beside the destination (the chooser's title then shows). The
    // pointer rests outside the dialog.
    void start_new_folder_sample_in_the_chooser()
    {
        pack_sample_with_new_folder();
        if (HasFatalFailure())
            return;
        start_installer(tree.sub("setup"));
        move_pointer(30, 30);
        click_to_next_page(language_x, language_y, "language");
        click_to_next_page(right_x, right_y, "Agree");
        click_to_next_page(497, 126, "...");
        move_pointer(30, 30);
    }

    // The names in a folder and below it, for a failure's message.
    static std::string folder_names(const std::string& folder)
    {
        std::string names;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
            names += entry.path().lexically_relative(folder).string() + " ";
        return names;
    }

    // The New Folder box over the chooser, a question over the box, and the
    // field given back (the tests of that name). With slow_present_ms the
    // installer's presents each wait that long first.
    void question_over_the_new_folder_field(int slow_present_ms)
    {
        if (access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "xdotool is not installed";
        if (slow_present_ms > 0) {
            // A copy the installer's user can read; the sanitizers' run-time
            // takes a library preloaded before it.
            const std::string shim = tree.sub("slow_present_shim.so");
            ASSERT_EQ(0, run_program({"cp", test_program_folder() + "/libslow_present_shim.so", shim},
                                     tree.sub("copy.log")))
                << tree.read_file("copy.log");
            chmod(shim.c_str(), 0755);
            extra_environment = {"LD_PRELOAD=" + shim, "MARN_SLOW_PRESENT_MS=" + std::to_string(slow_present_ms),
                                 "ASAN_OPTIONS=verify_asan_link_order=0"};
        }
        start_new_folder_sample_in_the_chooser();
        if (HasFatalFailure())
            return;
        if (slow_present_ms > 0) {
            ASSERT_NE(std::string::npos, tree.read_file("installer.out").find("slow_present_shim: each present waits"))
                << "the presents are not slowed: " << tree.read_file("installer.out");
        }
        press_key(XK_Tab);   // OK to Cancel
        press_key(XK_Tab);   // to New Folder
        struct ROW
        {
            PACE pace;
            std::vector<std::string> before, at_the_question, after;
            std::string folder;   // below the home folder
        };
        // The box's OK enters the folder it made, and the focus comes back to
        // New Folder: the second row makes its folder inside the first one's.
        const ROW rows[] = {
            {{0, 0}, {"a", "b"}, {"c", "d"}, {"e", "f"}, "abef"},
            {{100, 150}, {"g", "h"}, {"i", "j"}, {"k", "l"}, "abef/ghkl"},
        };
        for (const ROW& row : rows) {
            SCOPED_TRACE(pace_text(row.pace));
            open_new_folder_box_from_its_button();
            if (HasFatalFailure())
                return;
            type_keys(row.before, row.pace.hold_ms, row.pace.gap_ms);
            // Slow frames hold the window still for two looks while the letters
            // wait for theirs; the question must not come within a frame of them.
            if (slow_present_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(4 * slow_present_ms));
            const std::vector<uint32_t> typed = settled_window();
            kill(child, SIGTERM);
            ASSERT_TRUE(wait_for([&] { return pixels(0, 0, 800, 600) != typed; }, 5)) << "no quit question";
            ASSERT_FALSE(settled_window().empty());
            keep_picture("question_over_new_folder");
            std::vector<std::string> keys = row.at_the_question;
            keys.push_back("Escape");
            keys.insert(keys.end(), row.after.begin(), row.after.end());
            keys.push_back("Return");
            type_keys(keys, row.pace.hold_ms, row.pace.gap_ms);
            const std::string folder = home + "/" + row.folder;
            struct stat made;
            EXPECT_TRUE(wait_for([&] { return stat(folder.c_str(), &made) == 0 && S_ISDIR(made.st_mode); }, 10))
                << "no folder " << row.folder << "; the home holds: " << folder_names(home);
            ASSERT_TRUE(child_running()) << "a key answered Yes: " << tree.read_file("installer.out");
            if (!HasFailure())
                continue;
            keep_picture("new_folder_not_made");
            return;
        }
    }

    // Return on the chooser's New Folder button, which has the focus, opens
    // the box.
    void open_new_folder_box_from_its_button()
    {
        const std::vector<uint32_t> on_new_folder = settled_window();
        press_key(XK_Return);
        const std::vector<uint32_t> box = settled_window();
        ASSERT_NE(box, on_new_folder) << "Return did not open the New Folder box";
    }

    void pack_sample_with_new_folder()
    {
        ASSERT_EQ(0, run_program({"cp", "-r", sample_folder(), tree.sub("sample")}, tree.sub("copy.log")));
        const std::string description = tree.sub("sample/sample.xml");
        std::string xml = read_whole_file(description);
        const std::string chooser_line = "<FILE_SELECT width=\"640\" height=\"420\"/>";
        ASSERT_NE(std::string::npos, xml.find(chooser_line));
        xml.replace(xml.find(chooser_line), chooser_line.size(),
                    "<FILE_SELECT width=\"640\" height=\"420\" new_folder_too=\"yes\"/>");
        tree.write_file("sample/sample.xml", xml);
        pack(description);
    }

    // The packed sample with the chooser's New Folder allowed, started and
    // taken to the options page with the focus on "...", beside the
    // destination: the window then is *options. The chooser opened by Return
    // on it is *chooser.
    void start_sample_on_the_chooser_button(std::vector<uint32_t>* options, std::vector<uint32_t>* chooser)
    {
        // A click on "..." opens the chooser and leaves the focus there:
        // Escape closes it and gives the focus back.
        start_new_folder_sample_in_the_chooser();
        if (HasFatalFailure())
            return;
        *chooser = settled_window();
        ASSERT_FALSE(chooser->empty());
        press_key(XK_Escape);
        *options = settled_window();
        ASSERT_FALSE(options->empty());
        ASSERT_NE(*options, *chooser);
        press_key(XK_Return);
        ASSERT_EQ(*chooser, settled_window()) << "Return on \"...\" did not open the chooser";
        press_key(XK_Escape);
        ASSERT_EQ(*options, settled_window());
    }

    // Waits up to seconds for the window to show picture; when it never
    // does, what it shows is kept as a picture named after the call.
    bool shows(const std::vector<uint32_t>& picture, double seconds, const char* name = "unexpected")
    {
        if (wait_for([&] { return pixels(0, 0, 800, 600) == picture; }, seconds))
            return true;
        keep_picture(name + std::to_string(++unexpected_pictures));
        return false;
    }
    int unexpected_pictures = 0;

    // Whether the window, once it has held still for a second (the keys
    // typed have all been acted on, however slow the machine), shows
    // picture. A row whose keys end where they began (a question answered
    // and opened again) cannot be judged sooner.
    bool ends_showing(const std::vector<uint32_t>& picture, const char* name)
    {
        std::vector<uint32_t> last = pixels(0, 0, 800, 600), now;
        int still = 0;
        wait_for(
            [&] {
                now = pixels(0, 0, 800, 600);
                still = !now.empty() && now == last ? still + 1 : 0;
                last = now;
                return still >= 10;
            },
            15);
        if (now == picture)
            return true;
        keep_picture(name);
        return false;
    }

    // Every page: the focus shows under Tab, and Return on the control the
    // page starts on goes forward, never to the quit question. installing
    // is the index of the installing page, whose way on opens at the end of
    // the install; Next is then its only control (Quit and Back stay
    // disabled while a readme follows), so Tab has nowhere to go there.
    void walk_with_keys(const std::vector<const char*>& pages, size_t installing, const std::string& log_path)
    {
        start_installer(tree.sub("setup"));
        move_pointer(30, 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i == installing) {
                ASSERT_TRUE(install_completed(log_path)) << tree.read_file("installer.out");
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            if (i != installing)
                expect_tab_shows_focus(pages[i]);
            if (i + 1 < pages.size()) {
                ASSERT_TRUE(key_to_next_page(XK_Return)) << pages[i] << ": Return did not go forward";
            } else {
                press_key(XK_Return);
                ASSERT_TRUE(wait_for([&] { return !child_running(); }, 30)) << "Return did not finish";
                EXPECT_EQ(0, exit_status) << tree.read_file("installer.out");
            }
        }
    }
};

} // namespace

TEST_F(FOCUS_END_TO_END_TEST, EveryPageOfAnUnskinnedPackageShowsItsFocusAndStartsOnItsWayForward)
{
    write_unskinned();
    pack(tree.sub("plain/setup.xml"));
    walk_with_keys({"language", "licence", "type", "options", "installing", "readme"}, 4,
                   home + "/.plain/bin/install_log.txt");
}

TEST_F(FOCUS_END_TO_END_TEST, EveryPageOfTheSampleShowsItsFocusAndStartsOnItsWayForward)
{
    pack(sample_folder() + "/sample.xml");
    walk_with_keys({"language", "licence", "options", "installing", "readme"}, 3,
                   home + "/.marn-sample/bin/install_log.txt");
}

// The packed sample walked with the keyboard alone through every page, the
// install meeting a file it cannot write: once on a full disk (a small file
// system of its own over the share folder, where settings.cfg fits and
// palette.txt does not), once in a folder the user may not write to. The
// copy-error box starts on Continue, Tab moves its focus visibly and back,
// Escape goes back to the options page, and after a second Install Return on
// Continue goes on past each failed file. Both boxes name the same file, so
// they differ only by the reason the system gave.
TEST_F(FOCUS_END_TO_END_TEST, TheSampleWalkedWithKeysThroughACopyError)
{
    const std::string share = "home/.marn-sample/bin/share";
    if (!can_mount_small_disk(share))
        GTEST_SKIP() << "cannot mount a file system in a private mount namespace (needs root with CAP_SYS_ADMIN)";
    struct CAUSE
    {
        const char* name;
        std::string refused_folder;
        bool small_disk;   // a 4 KB file system mounted over share
        int failures_on_second_install;
    };
    // Again the full disk refuses settings.cfg too: its replacement is
    // written aside while the old one holds the only block.
    const CAUSE causes[] = {
        {"full disk", share, true, 2},
        {"no write permission", share + "/images", false, 1},
    };
    std::vector<std::vector<uint32_t>> first_boxes;
    pack(sample_folder() + "/sample.xml");
    for (const CAUSE& cause : causes) {
        SCOPED_TRACE(cause.name);
        ASSERT_EQ(0, run_program({"rm", "-rf", home}, tree.sub("rm.log"))) << tree.read_file("rm.log");
        make_home();
        hand_over_home();
        refuse_writes_below(cause.refused_folder);
        const std::string small_disk = cause.small_disk ? tree.sub(share) : std::string();
        const std::string log_path = home + "/.marn-sample/bin/install_log.txt";
        start_installer(tree.sub("setup"), [&] { return small_disk.empty() || mount_small_disk(small_disk); });
        EXPECT_FALSE(mounted(tree.sub(share))) << "the small disk shows outside the installer";
        move_pointer(30, 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(key_to_next_page(XK_Return)) << "language";
        ASSERT_TRUE(key_to_next_page(XK_Return)) << "licence";
        keep_picture("options");

        ASSERT_TRUE(key_to_next_page(XK_Return)) << "Install did not start the install";
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const std::vector<uint32_t> box_on_continue = dialog_pixels();
        first_boxes.push_back(box_on_continue);
        keep_picture(std::string("copy_error_continue_") + (cause.small_disk ? "full" : "refused"));
        press_key(XK_Tab);
        const std::vector<uint32_t> box_on_back = dialog_pixels();
        keep_picture("copy_error_back");
        EXPECT_NE(box_on_continue, box_on_back) << "Tab shows no focus in the copy-error box";
        press_key(XK_Tab);
        EXPECT_EQ(box_on_continue, dialog_pixels()) << "Tab does not come back to Continue";
        ASSERT_TRUE(key_to_next_page(XK_Escape)) << "Escape did not go back";
        // The box over the title went first: the options page's own title,
        // once the way back has ended, is the one Install changes.
        EXPECT_FALSE(settled_window().empty());
        EXPECT_FALSE(install_completed(log_path, 1));

        ASSERT_TRUE(key_to_next_page(XK_Return)) << "Install again";
        for (int failure = 0; failure < cause.failures_on_second_install; ++failure) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            press_key(XK_Return);   // Continue
        }
        ASSERT_TRUE(install_completed(log_path)) << tree.read_file("installer.out");
        const std::string log = read_whole_file(log_path);
        EXPECT_NE(std::string::npos,
                  log.find("with " + std::to_string(cause.failures_on_second_install) + " errors"))
            << log;
        EXPECT_NE(std::string::npos, log.find("palette.txt\" failed to unpack")) << log;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(key_to_next_page(XK_Return)) << "installing";
        keep_picture("readme");
        press_key(XK_Return);
        ASSERT_TRUE(wait_for([&] { return !child_running(); }, 30)) << "Return did not finish";
        EXPECT_EQ(0, exit_status) << tree.read_file("installer.out");
        // The small disk lived in the installer's own mount namespace only.
        EXPECT_FALSE(mounted(tree.sub(share)));
    }
    // The boxes differ in their message only, rows 110 to 320 of the dialog
    // between the box's title and its buttons, and there the full disk's
    // reason, "(No space left on device)", carries more ink than
    // "(Permission denied)".
    ASSERT_EQ(2u, first_boxes.size());
    ASSERT_EQ(600u * 440u, first_boxes[0].size());
    ASSERT_EQ(600u * 440u, first_boxes[1].size());
    int first_row = -1, last_row = -1;
    for (size_t i = 0; i < first_boxes[0].size(); ++i)
        if (first_boxes[0][i] != first_boxes[1][i]) {
            const int row = static_cast<int>(i / 600);
            first_row = first_row < 0 ? row : first_row;
            last_row = row;
        }
    EXPECT_GE(first_row, 110);
    EXPECT_LT(last_row, 320);
    const auto message_ink = [](const std::vector<uint32_t>& box) {
        const uint32_t background = box[300 * 600 + 150];
        int ink = 0;
        for (int y = 110; y < 320; ++y)
            for (int x = 110; x < 490; ++x)
                ink += box[static_cast<size_t>(y) * 600 + static_cast<size_t>(x)] != background ? 1 : 0;
        return ink;
    };
    EXPECT_GT(message_ink(first_boxes[0]), message_ink(first_boxes[1]))
        << "the copy-error box does not say the disk is full";
}

// With a long licence and two installations: PgDn scrolls the licence and
// Home brings it back; a hint shown on Quit leaves the focus on Agree; the
// type page takes one Tab stop per row; the folder chooser closed with
// Escape leaves the focus on the button that opened it.
TEST_F(FOCUS_END_TO_END_TEST, KeysScrollTheLicenceAndTheFocusStaysThroughHintsAndTheChooser)
{
    write_unskinned();
    std::string licence = "Licence text.\n";
    for (int i = 0; i < 400; i++)
        licence += "Clause " + std::to_string(i) + " of a long licence.\n";
    tree.write_file("plain/docs/licence.txt", licence);
    pack(tree.sub("plain/setup.xml"));
    start_installer(tree.sub("setup"));
    move_pointer(30, 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(key_to_next_page(XK_Return)) << "language";

    // The licence: PgDn shows other lines, Home the first again.
    const std::vector<uint32_t> first_screen = dialog_pixels();
    press_key(XK_Next);
    EXPECT_NE(first_screen, dialog_pixels()) << "PgDn did not scroll the licence";
    keep_picture("licence_scrolled");
    press_key(XK_Home);
    EXPECT_EQ(first_screen, dialog_pixels()) << "Home did not go back to the start";

    // The pointer rests on Quit until its hint shows, then leaves.
    move_pointer(dialog_x + 30, dialog_y + 423);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    keep_picture("licence_hint");
    move_pointer(30, 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(first_screen, dialog_pixels()) << "the focus moved while the hint showed";
    ASSERT_TRUE(key_to_next_page(XK_Return)) << "Return after the hint did not agree";

    // The type page: Tab comes back to where it started after one stop per
    // control: Quit, Next and the two rows (Back is disabled).
    const std::vector<uint32_t> start = dialog_pixels();
    int stops = 0;
    do {
        press_key(XK_Tab);
        ++stops;
    } while (stops < 10 && dialog_pixels() != start);
    EXPECT_EQ(4, stops) << "Tab stops on the type page";
    ASSERT_TRUE(key_to_next_page(XK_Return)) << "type";

    // The options page: Shift+Tab twice from Install reaches "...", the last
    // control; Return opens the chooser and Escape closes it.
    press_shift_tab();
    press_shift_tab();
    const std::vector<uint32_t> on_chooser_button = dialog_pixels();
    press_key(XK_Return);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    keep_picture("chooser");
    EXPECT_NE(on_chooser_button, dialog_pixels()) << "Return did not open the chooser";
    press_key(XK_Escape);
    EXPECT_EQ(on_chooser_button, dialog_pixels()) << "the focus did not come back after the chooser";
    keep_picture("options_after_chooser");
}

// The quit question on the licence page, opened by Escape and answered by
// Return on its focused No, as a person types them and as a program does:
// at every gap between the keys and however long each is held, Return acts
// in the question that is on top when it comes, and the question closes.
TEST_F(FOCUS_END_TO_END_TEST, EscapeThenReturnAnswersTheQuitQuestionAtAnyPace)
{
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    start_sample_on_the_licence_page();
    if (HasFatalFailure())
        return;
    // Where the question stands, over the licence's text.
    auto question_area = [&] { return pixels(dialog_x + 95, dialog_y + 125, 410, 190); };
    std::vector<uint32_t> licence, last;
    ASSERT_TRUE(wait_for(
        [&] {
            licence = question_area();
            const bool same = !licence.empty() && licence == last;
            last = licence;
            return same;
        },
        10));
    auto closed = [&](double seconds) { return wait_for([&] { return question_area() == licence; }, seconds); };
    struct CASE
    {
        int hold_ms;   // 0: at once, as xdotool key --delay types
        int gap_ms;    // from Escape's release to Return's press
    };
    const CASE cases[] = {{0, 0},    {0, 50},    {0, 100},   {50, 0},    {50, 50},   {50, 100},  {50, 200}, {50, 300},
                          {50, 500}, {250, 0},   {250, 50},  {250, 100}, {250, 200}, {250, 300}, {250, 500}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.hold_ms << " ms, Return " << c.gap_ms << " ms after Escape");
        type_two_keys("Escape", "Return", c.hold_ms, c.gap_ms);
        if (HasFatalFailure())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_TRUE(closed(1.5)) << "the question stays open";
        ASSERT_TRUE(child_running()) << "Return answered Yes: " << tree.read_file("installer.out");
        if (question_area() != licence) {
            keep_picture("quit_question_left_open");
            press_key(XK_Escape);
            ASSERT_TRUE(closed(5));
        }
    }
}

// The chooser's New Folder box, opened by Return on its button and closed by
// Escape straight after, at a program's pace and a person's: Escape acts in
// the box that Return opened, and the chooser stays, its focus back on New
// Folder.
TEST_F(FOCUS_END_TO_END_TEST, ReturnThenEscapeOpensAndClosesTheNewFolderBox)
{
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    start_new_folder_sample_in_the_chooser();
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(settled_window().empty());
    press_key(XK_Tab);   // OK to Cancel
    press_key(XK_Tab);   // to New Folder
    const std::vector<uint32_t> chooser = settled_window();
    ASSERT_FALSE(chooser.empty());
    keep_picture("chooser_on_new_folder");
    auto back_to_chooser = [&](double seconds) {
        return wait_for([&] { return pixels(0, 0, 800, 600) == chooser; }, seconds);
    };
    struct CASE
    {
        int hold_ms;   // 0: at once, as xdotool key --delay types
        int gap_ms;    // from Return's release to Escape's press
    };
    const CASE cases[] = {{0, 0}, {0, 50}, {0, 100}, {50, 0}, {250, 100}, {50, 300}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.hold_ms << " ms, Escape " << c.gap_ms << " ms after Return");
        type_two_keys("Return", "Escape", c.hold_ms, c.gap_ms);
        if (HasFatalFailure())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_TRUE(back_to_chooser(2)) << "the box stays open, or the chooser closed with it";
        if (pixels(0, 0, 800, 600) != chooser) {
            keep_picture("new_folder_left_open");
            press_key(XK_Escape);
            ASSERT_TRUE(back_to_chooser(5));
        }
    }
}

// The key after one that closed a box acts on what is on top once the box
// has gone, however soon it comes: the box, once it has answered, takes no
// more keys while it slides out. On the licence page the quit question
// answered No by Return, or by Escape, opens again at the next Escape; keys
// typed in one go as a person types them and as a program does.
TEST_F(FOCUS_END_TO_END_TEST, TheKeyAfterTheOneThatClosesTheQuitQuestionActsOnThePage)
{
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    start_sample_on_the_licence_page();
    if (HasFatalFailure())
        return;
    const std::vector<uint32_t> licence = settled_window();
    ASSERT_FALSE(licence.empty());
    press_key(XK_Escape);
    const std::vector<uint32_t> question = settled_window();
    ASSERT_FALSE(question.empty());
    ASSERT_NE(question, licence) << "Escape did not open the quit question";
    keep_picture("quit_question");
    press_key(XK_Return);
    // The page keeps the focus where the question gave it back (Quit, whose
    // hot key opened it): the page after a row is the page before it.
    const std::vector<uint32_t> page = settled_window();
    ASSERT_NE(page, question) << "Return did not answer No";

    struct CASE
    {
        bool question_open;   // at the start
        std::vector<std::string> keys;
        PACE pace;
    };
    const CASE cases[] = {
        // No, then the question again, a moment after its answer.
        {true, {"Return", "Escape"}, {100, 50}},
        {true, {"Return", "Escape"}, {100, 100}},
        {true, {"Return", "Escape"}, {50, 200}},
        {true, {"Return", "Escape"}, {250, 300}},
        {true, {"Return", "Escape"}, {0, 0}},
        // Opened, answered and opened again in one go.
        {false, {"Escape", "Return", "Escape"}, {0, 0}},
        {false, {"Escape", "Return", "Escape"}, {0, 50}},
        {false, {"Escape", "Return", "Escape"}, {0, 100}},
        {false, {"Escape", "Return", "Escape"}, {0, 200}},
        {false, {"Escape", "Return", "Escape"}, {0, 400}},
        {false, {"Escape", "Return", "Escape"}, {50, 100}},
        // Escape answers No as well.
        {false, {"Escape", "Escape", "Escape"}, {0, 300}},
        {false, {"Escape", "Escape", "Escape"}, {150, 300}},
    };
    for (const CASE& c : cases) {
        std::string keys;
        for (const std::string& key : c.keys)
            keys += key + " ";
        SCOPED_TRACE(keys + pace_text(c.pace));
        if (c.question_open) {
            press_key(XK_Escape);
            ASSERT_TRUE(shows(question, 5));
        }
        type_keys(c.keys, c.pace.hold_ms, c.pace.gap_ms);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(child_running()) << "a key answered Yes: " << tree.read_file("installer.out");
        EXPECT_TRUE(ends_showing(question, "quit_question_not_opened"))
            << "the last Escape did not open the question";
        // Back to the page, the question closed.
        if (pixels(0, 0, 800, 600) == question)
            press_key(XK_Return);
        ASSERT_TRUE(shows(page, 5));
    }
}

// The destination chooser closed by Escape hands the next key to the options
// page at once: Return on "..." opens the chooser again, Tab moves the focus
// on; Tab typed as the chooser opens moves its focus on from where it starts;
// and in the chooser's New Folder box, Escape twice closes the box, then the
// chooser. At a person's pace and a program's.
TEST_F(FOCUS_END_TO_END_TEST, TheKeyAfterTheOneThatOpensOrClosesTheChooserActsOnWhatIsOnTop)
{
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    std::vector<uint32_t> options, chooser;
    start_sample_on_the_chooser_button(&options, &chooser);
    if (HasFatalFailure())
        return;
    keep_picture("options_on_chooser_button");
    // The focus one Tab on from "...".
    press_key(XK_Tab);
    const std::vector<uint32_t> options_tabbed = settled_window();
    ASSERT_NE(options_tabbed, options) << "Tab shows no focus";
    press_shift_tab();
    ASSERT_TRUE(shows(options, 5));
    // The chooser with its focus one Tab on from OK (Cancel).
    press_key(XK_Return);
    ASSERT_TRUE(shows(chooser, 5));
    press_key(XK_Tab);
    const std::vector<uint32_t> chooser_tabbed = settled_window();
    ASSERT_NE(chooser_tabbed, chooser) << "Tab shows no focus in the chooser";
    press_key(XK_Escape);
    ASSERT_TRUE(shows(options, 5));
    // The New Folder box, opened from the chooser with the focus on New
    // Folder (two Tabs from OK).
    const auto open_new_folder_box = [&] {
        press_key(XK_Return);
        ASSERT_TRUE(shows(chooser, 5));
        press_key(XK_Tab);
        press_key(XK_Tab);
        open_new_folder_box_from_its_button();
    };

    enum class START { OPTIONS, CHOOSER, NEW_FOLDER_BOX };
    struct ROW
    {
        const char* what;
        START start;
        std::vector<std::string> keys;
        const std::vector<uint32_t>* end;   // what the window shows once the keys have acted
        const char* picture;                // kept when it shows something else
    };
    const ROW rows[] = {
        {"Escape Return: the chooser opens again", START::CHOOSER, {"Escape", "Return"}, &chooser,
         "chooser_not_reopened"},
        {"Escape Tab: the focus moves on from \"...\"", START::CHOOSER, {"Escape", "Tab"}, &options_tabbed,
         "focus_not_moved"},
        {"Return Tab: the chooser opens, its focus moved on from OK", START::OPTIONS, {"Return", "Tab"},
         &chooser_tabbed, "chooser_focus_not_moved"},
        {"Escape Escape in the New Folder box: the box and the chooser close", START::NEW_FOLDER_BOX,
         {"Escape", "Escape"}, &options, "chooser_left_open"},
    };
    const PACE paces[] = {{0, 0}, {0, 100}, {50, 0}, {50, 200}, {100, 300}, {250, 500}};
    for (const PACE& pace : paces) {
        SCOPED_TRACE(pace_text(pace));
        for (const ROW& row : rows) {
            SCOPED_TRACE(row.what);
            if (row.start == START::CHOOSER) {
                press_key(XK_Return);
                ASSERT_TRUE(shows(chooser, 5));
            } else if (row.start == START::NEW_FOLDER_BOX) {
                open_new_folder_box();
                if (HasFatalFailure())
                    return;
            }
            type_keys(row.keys, pace.hold_ms, pace.gap_ms);
            EXPECT_TRUE(ends_showing(*row.end, row.picture));
            // Back to the options page with the focus on "...".
            for (int step = 0; step < 3 && pixels(0, 0, 800, 600) != options; ++step) {
                if (pixels(0, 0, 800, 600) == options_tabbed)
                    press_shift_tab();
                else
                    press_key(XK_Escape);
                settled_window();
            }
            ASSERT_TRUE(shows(options, 5));
        }
    }
}

// A question over a field takes the keys typed at it and gives the field
// back as it was: in the New Folder box, letters typed, then the quit
// question (SIGTERM, as a session's logout asks), letters typed at it and
// Escape (No), then more letters and Return. The folder made is named by
// the letters typed into the field before and after the question, at a
// program's pace and a person's.
TEST_F(FOCUS_END_TO_END_TEST, AQuestionOverTheNewFolderFieldTakesItsKeysAndGivesTheFieldBackAsItWas)
{
    question_over_the_new_folder_field(0);
}

// The same with frames that take long: each present of the installer waits
// 150 ms first (tests/shims/slow_present_shim.cpp, preloaded), so the keys
// typed meanwhile come to one frame together, and act in the order typed.
// The SIGTERM waits a few frames after the letters: a close request (SIGTERM
// or the window's close button) acted on within a frame of letters typed
// opens the quit question on top at once, and the letters still on their way
// are offered to it and dropped ("a b" lost, the folder made "ef", not
// "abef"). That race is not mended; slow frames alone lose no letters.
TEST_F(FOCUS_END_TO_END_TEST, AQuestionOverTheNewFolderFieldTakesItsKeysInOrderWhenFramesAreSlow)
{
    question_over_the_new_folder_field(150);
}
