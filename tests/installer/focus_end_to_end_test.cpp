// The packed installer walked with the keyboard alone, as a person would,
// with the sample's skin and without any skin: every page starts on its way
// forward (Return never opens the quit question there), and Tab visibly
// moves the focus on every page.
#include <X11/keysym.h>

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
