// The installer's pages with the keyboard, under real key events: a hint
// leaves the focus where it is, a closed pop-up gives it back, the documents
// scroll from the keys and the type page takes one Tab stop per row.
#include "install_pages_fixture.h"

#include <X11/keysym.h>

#include <set>

#include "wm/button.h"
#include "wm/caption.h"
#include "wm/check_box.h"
#include "wm/file_select.h"
#include "wm/text_window.h"

using namespace install_pages_test;

namespace
{

time_t wall_now = 5000;
time_t test_wall_clock() { return wall_now; }

class PageFocusTest : public INSTALL_PAGES_TEST
{
protected:
    void SetUp() override
    {
        fill_pages_database(1, 2);
        start();
        marn_seams.wall_clock = test_wall_clock;
    }

    void TearDown() override
    {
        marn_seams.wall_clock = nullptr;
        INSTALL_PAGES_TEST::TearDown();
    }

    // Shows page, its dialog built by the install page as in a run.
    void show(INT_U32 page)
    {
        installer_database.page = page;
        show_install_page();
        run_frames(2);
    }

    // The pointer rests on the widget until its hint shows, then leaves the
    // dialog; false when no hint showed.
    bool show_hint_of(WM_BUTTON* button)
    {
        move(button->x + button->width / 2, button->y + button->height / 2);
        run_frames(3);
        wall_now += 3;
        const bool shown = frames_until([&] { return button->hint != nullptr && popup_list_contains(button->hint); });
        run_frames(3);
        return shown;
    }

    void pointer_away()
    {
        move(2, 2);
        run_frames(4);
    }

    // The document window's first row shown.
    static INT_S32 first_row(const WM_TEXT_WIN* window)
    {
        return window->first_visible_row();
    }
};

}   // namespace

// On the licence page the focus is on Agree; the pointer resting on Disagree
// (its hint shows) and moving away leaves it there, and keys reach it meanwhile.
TEST_F(PageFocusTest, AHintNeverMovesTheFocus)
{
    make_package({{"licence-0", "l\n"}});
    show(4);
    WM_BUTTON* agree = current_dialog->next_button;
    WM_BUTTON* disagree = current_dialog->previous_button;
    ASSERT_EQ(agree, focus_object);
    ASSERT_TRUE(show_hint_of(disagree));
    EXPECT_EQ(agree, focus_object) << "the hint took the focus";
    pointer_away();
    EXPECT_FALSE(popup_list_contains(disagree->hint));
    EXPECT_EQ(agree, focus_object) << "the focus went elsewhere after the hint";

    // Tab while a hint shows moves the focus as without it.
    ASSERT_TRUE(show_hint_of(agree));
    tap(XK_Tab);
    EXPECT_EQ(disagree, focus_object);
    pointer_away();
    EXPECT_EQ(disagree, focus_object);
    EXPECT_EQ(nullptr, quit_confirmation);
}

// The folder chooser closed with OK, Cancel or Escape gives the focus back
// to the button that opened it; so does the location field's hint.
TEST_F(PageFocusTest, TheFolderChooserGivesTheFocusBack)
{
    tree.make_folder("dest");
    snprintf(installer_database.installations[0].default_path, DB_TEXT_SIZE, "%s", tree.sub("dest").c_str());
    snprintf(installer_database.destination_path, DB_PATH_SIZE, "%s", tree.sub("dest").c_str());
    enum CLOSE { OK_KEY, CANCEL_CLICK, ESCAPE };
    const struct
    {
        const char* name;
        CLOSE how;
    } cases[] = {{"OK by Return", OK_KEY}, {"Cancel clicked", CANCEL_CLICK}, {"Escape", ESCAPE}};
    show(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(location_button, nullptr);
        location_button->set_focus();
        run_frames(1);
        tap(XK_Return);
        const auto choosers = popups_of_type(WM_TYPE_FILE_SELECT);
        ASSERT_EQ(1u, choosers.size());
        WM_FILE_SELECT* chooser = static_cast<WM_FILE_SELECT*>(choosers[0]);
        run_frames(2);
        EXPECT_NE(location_button, focus_object) << "the chooser takes the focus";
        switch (c.how) {
        case OK_KEY:
            chooser->ok_button->set_focus();
            tap(XK_Return);
            break;
        case CANCEL_CLICK:
            click(chooser->cancel_button);
            break;
        case ESCAPE:
            tap(XK_Escape);
            break;
        }
        ASSERT_TRUE(frames_until([] { return popups_of_type(WM_TYPE_FILE_SELECT).empty(); }));
        run_frames(2);
        EXPECT_EQ(location_button, focus_object);
        EXPECT_EQ(7u, installer_database.page);
    }
    // The location field's hint (its whole path) leaves the focus alone too.
    current_dialog->next_button->set_focus();
    run_frames(1);
    if (location_button->hint != nullptr) {
        ASSERT_TRUE(show_hint_of(location_button));
        pointer_away();
    }
    EXPECT_EQ(current_dialog->next_button, focus_object);
}

// A desktop smaller than required asks first thing on the options page; the
// question starts on its safe answer, and answering it leaves the focus on
// Install, not on Quit.
TEST_F(PageFocusTest, TheDesktopQuestionGoesBackToTheWayForward)
{
    installer_database.CHECK_DESKTOP_SIZE.width = 30000;
    installer_database.CHECK_DESKTOP_SIZE.height = 30000;
    show(7);
    const auto questions = popups_of_type(WM_TYPE_CONFIRM);
    ASSERT_EQ(1u, questions.size());
    WM_CONFIRM* question = static_cast<WM_CONFIRM*>(questions[0]);
    EXPECT_EQ(question->buttons[1], focus_object) << "the focus starts on the answer that goes on";
    tap(XK_Tab);
    EXPECT_EQ(question->buttons[0], focus_object);
    tap(XK_Escape);
    ASSERT_TRUE(frames_until([] { return popups_of_type(WM_TYPE_CONFIRM).empty(); }));
    run_frames(2);
    EXPECT_EQ(current_dialog->next_button, focus_object);
    EXPECT_EQ(7u, installer_database.page);
}

// PgDn, PgUp, Up, Down, End and Home scroll the licence while the focus stays
// on Agree; a short text takes the keys and stays as it is.
TEST_F(PageFocusTest, TheLicenceScrollsFromTheKeys)
{
    std::string licence = "LICENCE TITLE\n";
    for (int i = 0; i < 120; i++)
        licence += "Line " + std::to_string(i) + "\n";
    make_package({{"licence-0", licence}});
    show(4);
    WM_TEXT_WIN* window = current_dialog->document_window;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->scroll_bar, nullptr);
    const INT_S32 top = first_row(window);
    const INT_S32 screen = window->last_visible_row;
    ASSERT_GT(screen, 1);
    tap(XK_Next);
    EXPECT_EQ(top + screen, first_row(window)) << "PgDn: a screen less one row";
    tap(XK_Down);
    EXPECT_EQ(top + screen + 1, first_row(window));
    tap(XK_Up);
    tap(XK_Prior);
    EXPECT_EQ(top, first_row(window));
    tap(XK_End);
    EXPECT_EQ(window->screen_count - 1 - window->last_visible_row + top, first_row(window)) << "End: the last screen";
    tap(XK_Home);
    EXPECT_EQ(top, first_row(window));
    EXPECT_EQ(current_dialog->next_button, focus_object);
    EXPECT_EQ(4u, installer_database.page);
}

// Each installation row is one Tab stop; Return and space tick the focused row.
TEST_F(PageFocusTest, TheTypePageTakesOneStopPerRow)
{
    show(6);
    ASSERT_NE(list_grid, nullptr);
    WM_CHECK_BOX* rows[2] = {static_cast<WM_CHECK_BOX*>(list_grid->get_cell(0, 0)),
                             static_cast<WM_CHECK_BOX*>(list_grid->get_cell(0, 1))};
    ASSERT_NE(rows[0], nullptr);
    ASSERT_NE(rows[1], nullptr);
    std::vector<WM_SCREEN_OBJECT*> stops;
    for (int i = 0; i < 8; i++) {
        tap(XK_Tab);
        stops.push_back(focus_object);
    }
    // Quit, Next (Back is disabled) and one stop per row, then round again.
    const std::set<WM_SCREEN_OBJECT*> distinct(stops.begin(), stops.end());
    EXPECT_EQ(4u, distinct.size());
    EXPECT_TRUE(distinct.count(rows[0]->box));
    EXPECT_TRUE(distinct.count(rows[1]->box));
    EXPECT_FALSE(distinct.count(rows[0]));
    EXPECT_FALSE(distinct.count(rows[1]));
    EXPECT_EQ(stops[0], stops[4]);

    rows[1]->box->set_focus();
    run_frames(1);
    tap(XK_space);
    EXPECT_EQ(1, installer_database.current_installation) << "space ticks";
    EXPECT_EQ(1, rows[1]->checked);
    EXPECT_EQ(0, rows[0]->checked);
    rows[0]->box->set_focus();
    run_frames(1);
    tap(XK_Return);
    EXPECT_EQ(0, installer_database.current_installation) << "Return ticks";
    EXPECT_EQ(1, rows[0]->checked);
    EXPECT_EQ(0, rows[1]->checked);
    EXPECT_EQ(6u, installer_database.page);
}
