// The installer dialog: the footer of every page, the list pages, the
// document pages and the page handler under real clicks.
#include "install_pages_fixture.h"

#include <X11/keysym.h>

#include <algorithm>

#include "folder_helpers.h"
#include "graphics/text.h"
#include "platform/linux/file_system.h"
#include "platform/linux/platform_folders.h"
#include "wm/about.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/check_box.h"
#include "wm/text_window.h"

using namespace install_pages_test;

namespace
{

// Fixture for the dialog tests: each test starts from a pages database built by
// fill_pages_database(2, 2), which the tests below use as two languages and two installations, and
// from a started installer.
class InstallDialogTest : public INSTALL_PAGES_TEST
{
protected:
    void SetUp() override
    {
        fill_pages_database(2, 2);
        start();
    }

    // Turns a button's user_pointer back into the integer it carries through PTR_INT_CAST. In the
    // table below, Previous and Next carry 100, Quit carries 1, and About carries 8.
    static INT_S32 id_of(const WM_BUTTON* button) { return (INT_S32) reinterpret_cast<PTR_INT_CAST>(button->user_pointer); }
};

// One row of the expected footer for one page: the title text id, plus each button's label, the
// page held in its user_value, its enabled state and its id.
struct FOOTER_CASE
{
    INT_U32 page;
    INT_S32 title;                 // -1: no title text
    LANGUAGE_TEXT_ID previous_text;
    PTR_INT_CAST previous_target;
    bool previous_enabled;
    LANGUAGE_TEXT_ID next_text;
    PTR_INT_CAST next_target;
    bool next_enabled;
    LANGUAGE_TEXT_ID quit_text;
    INT_S32 quit_id;
};

}   // namespace

// Two languages, two installations, no package: no document is present.
TEST_F(InstallDialogTest, FooterOfEveryPageFollowsThePageTable)
{
    // Pages 0 to 11 with no package. Page 4, for example, sends Disagree to 10 and Agree to 6,
    // skipping 5 because there are no release notes. Pages 1 and 9 show About with id 8 where the
    // others show Quit with id 1. Pages 2, 10 and 11 have no title, both buttons enabled and
    // target 0.
    const FOOTER_CASE cases[] = {
        {0, PACK_DATA_TITLE, PREVIOUS, 0, false, FORWARD, 1, false, QUIT, 1},
        {1, PACK_LOG_TITLE, PREVIOUS, 0, false, FINISH, 10, true, ABOUT, 8},
        {2, -1, PREVIOUS, 0, true, FORWARD, 0, true, QUIT, 1},
        {3, SELECT_LANGUAGE, PREVIOUS, 0, false, FORWARD, 0, false, QUIT, 1},
        {4, LICENCE_TITLE, DISAGREE, 10, true, AGREE, 6, true, QUIT, 1},
        {5, RELEASE_NOTES_TITLE, PREVIOUS, 0, false, FORWARD, 6, true, QUIT, 1},
        {6, INSTALL_TYPE_TITLE, PREVIOUS, 3, false, FORWARD, 7, true, QUIT, 1},
        {7, SELECT_OPTIONS_TITLE, PREVIOUS, 6, true, INSTALL, 8, true, QUIT, 1},
        {8, INSTALLING_TITLE, PREVIOUS, 0, false, FINISH, 10, false, QUIT, 1},
        {9, README_TITLE, PREVIOUS, 0, false, FINISH, 10, true, ABOUT, 8},
        {10, -1, PREVIOUS, 0, true, FORWARD, 0, true, QUIT, 1},
        {11, -1, PREVIOUS, 0, true, FORWARD, 0, true, QUIT, 1},
    };
    // The contents style whose border gaps are added to a relabelled button's text width further
    // down.
    const WM_STYLE_SET& style = default_dialog_contents_style;
    for (const FOOTER_CASE& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        // Each iteration builds a fresh dialog for its page and removes it at the end, so no two
        // dialogs are ever present at once.
        INSTALL_DIALOG* dialog = build(c.page);
        // A negative title id means the dialog's title text must be the empty string; otherwise it
        // is the language-0 text for that id.
        const std::string title = c.title < 0 ? "" : text_of(0, (LANGUAGE_TEXT_ID)c.title);
        EXPECT_EQ(title, dialog->get_title_text());

        EXPECT_EQ(text_of(0, c.previous_text), dialog->previous_button->text);
        // Previous and Next share id 100 and differ only in the target page held in user_value.
        EXPECT_EQ(100, id_of(dialog->previous_button));
        EXPECT_EQ(c.previous_target, dialog->previous_button->user_value);
        EXPECT_EQ(c.previous_enabled, dialog->previous_button->enabled != 0);
        EXPECT_EQ(text_of(0, c.next_text), dialog->next_button->text);
        EXPECT_EQ(100, id_of(dialog->next_button));
        EXPECT_EQ(c.next_target, dialog->next_button->user_value);
        EXPECT_EQ(c.next_enabled, dialog->next_button->enabled != 0);
        EXPECT_EQ(text_of(0, c.quit_text), dialog->quit_button->text);
        EXPECT_EQ(c.quit_id, id_of(dialog->quit_button));
        // Quit never carries a target page, whatever its label or id.
        EXPECT_EQ(0, dialog->quit_button->user_value);

        // One baseline; the quit button at the client's left, the next button
        // at its right, the previous one a button gap to the left of it.
        const WM_STYLE_SET& frame = dialog->frame_style_set;
        // The client width is the dialog width minus the frame's border and cell gaps on both the
        // left and the right.
        const INT_S32 client_width =
            dialog->width - frame.border_left_gap - frame.border_right_gap - frame.cell_left_gap - frame.cell_right_gap;
        // The client height is the dialog height minus the top inset and the frame's bottom border
        // and cell gaps.
        const INT_S32 client_height =
            dialog->height - dialog->top_inset() - frame.border_bottom_gap - frame.cell_bottom_gap;
        // All three buttons must have their top here, so that their bottom meets the client's
        // bottom edge. For example, a client at y 40 that is 200 high, with buttons 20 high, gives
        // a baseline of 220.
        const INT_S32 baseline = dialog->client->y + client_height - dialog->quit_button->height;
        EXPECT_EQ(dialog->client->x, dialog->quit_button->x);
        EXPECT_EQ(baseline, dialog->quit_button->y);
        EXPECT_EQ(baseline, dialog->next_button->y);
        EXPECT_EQ(baseline, dialog->previous_button->y);
        EXPECT_EQ(dialog->client->x + client_width, dialog->next_button->x + dialog->next_button->width);
        // The right edge of Previous must lie exactly button_gap to the left of Next's left edge.
        EXPECT_EQ(dialog->next_button->x - installer_database.DIALOG.button_gap,
                  dialog->previous_button->x + dialog->previous_button->width);
        // A relabelled button is as wide as its text and the style's gaps.
        const INT_S32 gaps = (style.border_left_gap == 0xFFFF ? frame_style_border_width(style.shading_type)
                                                                : style.border_left_gap) +
                             (style.border_right_gap == 0xFFFF ? frame_style_border_width(style.shading_type)
                                                                 : style.border_right_gap);
        // Only buttons whose text differs from the default Previous, Forward and Quit labels are
        // checked, such as Agree, Disagree, Install, Finish and About. Their width must equal
        // their byte count plus the two border gaps, where a gap of 0xFFFF is replaced by the
        // shading type's border width.
        for (WM_BUTTON* button : {dialog->previous_button, dialog->next_button, dialog->quit_button}) {
            if (strcmp(button->text, text_of(0, PREVIOUS).c_str()) != 0 &&
                strcmp(button->text, text_of(0, FORWARD).c_str()) != 0 &&
                strcmp(button->text, text_of(0, QUIT).c_str()) != 0) {
                EXPECT_EQ((INT_S32)strlen(button->text) + gaps, button->width) << button->text;
            }
        }
        // Removes the dialog before the next case so that the next build starts fresh.
        manager->current_area->remove_child(dialog, true, false);
    }
}

TEST_F(InstallDialogTest, TwoLanguagesGiveTwoCentredButtonsCarryingTheNextPage)
{
    // The language page is built with language 1 current, yet the buttons must still carry the
    // page that next_page() gives.
    installer_database.current_language = 1;
    INSTALL_DIALOG* dialog = build(3);
    ASSERT_NE(list_grid, nullptr);
    ASSERT_EQ(2, list_grid->row_count);
    const INT_S32 next = (INT_S32)installer_database.next_page();
    INT_S32 widest = 0;
    for (int i = 0; i < 2; i++) {
        // Cell (0, i) is column 0, row i. There is one language button per row.
        WM_SCREEN_OBJECT* cell = list_grid->get_cell(0, i);
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(cell->type_flags & WM_TYPE_BUTTON);
        WM_BUTTON* language = static_cast<WM_BUTTON*>(cell);
        EXPECT_EQ(text_of(i, LANGUAGE_TITLE), language->text);
        // Language buttons carry 3 in user_pointer, not the footer's 100. Their target page is in
        // user_value and their language index is in data_word.
        EXPECT_EQ(3, (INT_S32) reinterpret_cast<PTR_INT_CAST>(language->user_pointer));
        EXPECT_EQ(next, language->user_value);
        EXPECT_EQ(i, language->data_word);
        EXPECT_EQ(BUTTON_ON_RELEASE, language->activation);
        // Each row is as high as its button.
        INT_S32 y1 = 0, y2 = 0;
        // get_row_span gives an inclusive range, so a row from y 10 to y 29 is 20 high, hence the
        // + 1 below.
        ASSERT_TRUE(list_grid->get_row_span(i, &y1, &y2));
        // The grid fits its cells to their rows: measure a fresh button.
        WM_BUTTON natural(0, 0, -1, -1, &dialog->contents_style_set, language->text, nullptr, nullptr, nullptr, 0,
                          BUTTON_ON_RELEASE);
        // A button made with width and height -1 takes its own size. The grid's row must be
        // exactly that high, and the widest such button sets the grid's width.
        EXPECT_EQ(natural.height, y2 - y1 + 1);
        if (natural.width > widest)
            widest = natural.width;
    }
    // Centred in the content area.
    const WM_STYLE_SET& frame = dialog->frame_style_set;
    const INT_S32 client_width =
        dialog->width - frame.border_left_gap - frame.border_right_gap - frame.cell_left_gap - frame.cell_right_gap;
    // The grid is centred in the client width, and integer division drops the half. For example, a
    // client 300 wide and a grid 101 wide put the grid 99 to the right of client->x.
    EXPECT_EQ(dialog->client->x + (client_width - list_grid->width) / 2, list_grid->x);
    // The grid width is the options style's horizontal border gaps, plus the widest natural
    // button, plus the style's cell gaps.
    EXPECT_EQ(style_border_gaps_x(&installer_database.options_style) + widest +
                  style_cell_gaps_x(&installer_database.options_style),
              list_grid->width);
    EXPECT_LT(list_grid->y, dialog->next_button->y);
    EXPECT_GT(list_grid->y, dialog->client->y);
}

// The two installation check boxes behave as one radio group when the real label and box are
// clicked.
TEST_F(InstallDialogTest, InstallationBoxesActAsOneRadioGroupUnderRealClicks)
{
    installer_database.page = 6;
    show_install_page();
    // The destination is set after the page is shown. Clicking a box must then replace it with
    // that installation's "$APPDATA/app<n>", not keep "chosen".
    snprintf(installer_database.destination_path, DB_PATH_SIZE, "%s", "$APPDATA/chosen");
    ASSERT_NE(list_grid, nullptr);
    WM_CHECK_BOX* first = static_cast<WM_CHECK_BOX*>(list_grid->get_cell(0, 0));
    WM_CHECK_BOX* second = static_cast<WM_CHECK_BOX*>(list_grid->get_cell(0, 1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->checked);
    EXPECT_FALSE(second->checked);

    // A click on the label selects the installation just as a click on the box does.
    click(second->label);
    EXPECT_EQ(1, installer_database.current_installation);
    EXPECT_FALSE(first->checked);
    EXPECT_TRUE(second->checked);
    EXPECT_STREQ("$APPDATA/app1", installer_database.destination_path);

    // Clicking the chosen one again keeps it chosen.
    click(second->label);
    EXPECT_TRUE(second->checked);
    // Going back by clicking the first box itself selects installation 0 again and restores its
    // destination.
    click(first->box);
    EXPECT_EQ(0, installer_database.current_installation);
    EXPECT_TRUE(first->checked);
    EXPECT_FALSE(second->checked);
    EXPECT_STREQ("$APPDATA/app0", installer_database.destination_path);
}

TEST_F(InstallDialogTest, DocumentsComeFromThePackageAndLeaveNothingInTemp)
{
    std::string long_notes;
    // Builds nine lines, "note 0" through "note 8", of which only four are expected in the window.
    for (int i = 0; i < 9; i++)
        long_notes += "note " + std::to_string(i) + "\n";
    make_package({{"licence-0", "licence line 1\nlicence line 2\n"},
                  {"release_notes-0", long_notes},
                  {"readme-1", "readme\n"}});
    // Caps the release notes window at four rows, so the case table expects 4 rather than 9.
    installer_database.languages[0].RELEASE_NOTES.lines = 4;
    // Another installer of the same name shares "$TEMP": its files there stay.
    // That "$TEMP" is one of this test's own, so that tests running beside it
    // never see the other installer's files.
    tree.make_folder("shared-temp");
    // Points the recorded temp folder at this test's own folder, so that "$TEMP" expands there, as
    // checked by the ASSERT_EQ below.
    const std::string shared = tree.sub("shared-temp");
    const std::string recorded = recorded_temp_folder;
    snprintf(recorded_temp_folder, sizeof recorded_temp_folder, "%s", shared.c_str());
    // Puts the recorded temp folder back when the scope ends, including when an ASSERT returns
    // early. It refers to recorded, which is declared earlier and so outlives it.
    struct RESTORE
    {
        const std::string& path;
        ~RESTORE() { snprintf(recorded_temp_folder, sizeof recorded_temp_folder, "%s", path.c_str()); }
    } restore{recorded};
    FOLDER temp;
    temp.set("$TEMP", 1);
    ASSERT_EQ(shared, temp.path);
    // Files with the installer's own document names are placed in $TEMP before any page is built.
    // These must survive every build unchanged.
    for (const char* other : {"licence-0", "release_notes-0", "readme-1"}) {
        FILE* file = fopen((shared + "/" + other).c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs("another installer's document\n", file);
        fclose(file);
    }
    struct DOCUMENT_CASE
    {
        INT_U32 page;
        INT_U16 language;
        const char* member;
        INT_S32 lines;
    } cases[] = {
        {4, 0, "licence-0", 2},
        {5, 0, "release_notes-0", 4},   // nine lines, four kept
        {9, 0, "readme-0", 0},          // missing: an empty window
        {9, 1, "readme-1", 1},
    };
    // Each case builds its page in its language. The last text window among the client's children
    // is the one checked.
    for (const DOCUMENT_CASE& c : cases) {
        SCOPED_TRACE(c.member);
        installer_database.current_language = c.language;
        INSTALL_DIALOG* dialog = build(c.page);
        WM_TEXT_WIN* window = nullptr;
        for (LLIST_NODE* node = dialog->client->children.head; node != nullptr; node = node->next) {
            WM_SCREEN_OBJECT* child = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
            if (child->type_flags & WM_TYPE_TEXT_WIN)
                window = static_cast<WM_TEXT_WIN*>(child);
        }
        ASSERT_NE(window, nullptr);
        // The expected line counts are 2 for the licence, 4 of the 9 note lines, 0 for the missing
        // readme-0 (an empty window rather than none), and 1 for readme-1.
        EXPECT_EQ(c.lines, window->data_count);
        EXPECT_EQ(1, window->keep_top);
        manager->current_area->remove_child(dialog, true, false);
    }
    // Building the document pages must not overwrite the other installer's files of the same
    // names.
    for (const char* other : {"licence-0", "release_notes-0", "readme-1"})
        EXPECT_EQ(read_whole_file(shared + "/" + other), "another installer's document\n") << other;
    // Only those three pre-existing names may remain in $TEMP. Any other file left there fails the
    // test.
    for (const std::string& name : folder_names(shared))
        EXPECT_TRUE(name == "licence-0" || name == "release_notes-0" || name == "readme-1") << name << " left in $TEMP";
}

// A licence of 12 KB wraps into more rows than the 250 of a fixed window: the
// window is sized to the document, so its title is the first row shown.
TEST_F(InstallDialogTest, ALongLicenceShowsItsFirstLine)
{
    std::string licence = "LICENCE TITLE\nCopyright line\n";
    for (int i = 0; licence.size() < 12 * 1024; i++)
        licence += "Paragraph line " + std::to_string(i) + " of the long legal text.\n";
    make_package({{"licence-0", licence}});
    INSTALL_DIALOG* dialog = build(4);
    WM_TEXT_WIN* window = nullptr;
    for (LLIST_NODE* node = dialog->client->children.head; node != nullptr; node = node->next) {
        WM_SCREEN_OBJECT* child = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        if (child->type_flags & WM_TYPE_TEXT_WIN)
            window = static_cast<WM_TEXT_WIN*>(child);
    }
    ASSERT_NE(window, nullptr);
    // More than 250 rows shows the window was sized to the document rather than to a fixed row
    // count.
    EXPECT_GT(window->data_count, 250);
    ASSERT_GT(window->screen_count, 0);
    // A screen row's text is not read as a C string: it is copied using its own length.
    const TEXT_WIN_ROW& first = window->screen_buffer[window->first_visible_row()];
    ASSERT_NE(first.text, nullptr);
    EXPECT_EQ("LICENCE TITLE", std::string(first.text, first.length));
}

// The keyboard alone, with real key events: Tab goes from Quit to the first
// language (Back and Next are disabled), Down to the second, Return chooses it;
// on the licence page Tab reaches Agree and Escape asks to quit.
TEST_F(InstallDialogTest, KeysWalkTheFooterAndTheLists)
{
    // Both languages have a licence, so choosing either one leads to page 4.
    make_package({{"licence-0", "l\n"}, {"licence-1", "l\n"}});
    installer_database.page = 3;
    show_install_page();
    ASSERT_NE(list_grid, nullptr);
    // Focus starts on the button for the current language, language 0.
    EXPECT_EQ(list_grid->get_cell(0, 0), focus_object) << "the current language";
    // Sends a real key press and release. XSync makes sure the server has the fake event before
    // frames run, and frames run after each half so the installer handles both.
    auto tap = [&](KeySym keysym) {
        XTestFakeKeyEvent(sender, XKeysymToKeycode(sender, keysym), True, CurrentTime);
        XSync(sender, False);
        run_frames(3);
        XTestFakeKeyEvent(sender, XKeysymToKeycode(sender, keysym), False, CurrentTime);
        XSync(sender, False);
        run_frames(3);
    };
    tap(XK_Down);
    EXPECT_EQ(list_grid->get_cell(0, 1), focus_object);
    tap(XK_Return);
    ASSERT_TRUE(frames_until([] { return installer_database.page == 4; }));
    EXPECT_EQ(1, installer_database.current_language);

    run_frames(2);
    // On the licence page, next_button is Agree and previous_button is Disagree.
    EXPECT_EQ(current_dialog->next_button, focus_object) << "the licence starts on Agree";
    tap(XK_Tab);
    EXPECT_EQ(current_dialog->previous_button, focus_object) << "Disagree follows Agree";
    tap(XK_Escape);
    ASSERT_TRUE(frames_until([] { return quit_confirmation != nullptr; })) << "Escape asks to quit";
    // The question's second button, buttons[1], is No. The second Escape must close the question
    // and leave the page at 4.
    EXPECT_EQ(quit_confirmation->buttons[1], focus_object) << "the focus starts on No";
    tap(XK_Escape);
    EXPECT_TRUE(frames_until([] { return !popup_list_contains(quit_confirmation); })) << "Escape answers No";
    EXPECT_EQ(4u, installer_database.page);
}

// Escape and Return typed in one burst, the frames running meanwhile as
// the installer's do: Escape asks to quit and Return answers the question
// (its focus starts on No), whatever the gap between the two keys.
TEST_F(InstallDialogTest, EscapeThenReturnInOneBurstAnswersTheQuitQuestion)
{
    make_package({{"licence-0", "l\n"}});
    installer_database.page = 4;
    show_install_page();
    run_frames(2);
    auto send = [&](KeySym keysym, bool down) {
        XTestFakeKeyEvent(sender, XKeysymToKeycode(sender, keysym), down ? True : False, CurrentTime);
        XSync(sender, False);
    };
    // Each gap is how long frames keep running between the Escape burst and the Return burst, from
    // none up to 100 ms.
    for (const int gap_ms : {0, 5, 20, 60, 100}) {
        SCOPED_TRACE("Return " + std::to_string(gap_ms) + " ms after Escape");
        // Each round must start with no quit question open; the reset at the end of the loop
        // ensures this.
        ASSERT_EQ(quit_confirmation, nullptr);
        send(XK_Escape, true);
        send(XK_Escape, false);
        // Frames keep running through the gap, as they do in the installer, so Escape may already
        // have been handled when Return arrives.
        const auto return_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(gap_ms);
        while (std::chrono::steady_clock::now() < return_at)
            run_frames(1);
        send(XK_Return, true);
        send(XK_Return, false);
        EXPECT_TRUE(frames_until([] { return quit_confirmation != nullptr; })) << "Escape asks to quit";
        EXPECT_TRUE(frames_until([] { return !popup_list_contains(quit_confirmation); }))
            << "Return left the question open";
        run_frames(5);
        EXPECT_EQ(4u, installer_database.page) << "No keeps the page";
        if (quit_confirmation != nullptr && popup_list_contains(quit_confirmation)) {
            quit_confirmation->close(1);   // left open: the next row starts without it
            frames_until([] { return !popup_list_contains(quit_confirmation); });
        }
        // Cleared so that the next round's ASSERT and its first wait see only a new question.
        quit_confirmation = nullptr;
        run_frames(3);
    }
}

TEST_F(InstallDialogTest, HoldingAFooterButtonDoesNothingUntilRelease)
{
    installer_database.page = 4;
    show_install_page();
    WM_BUTTON* agree = current_dialog->next_button;
    // The pointer is placed on the centre of Agree, so the press and release land on it.
    move(agree->x + agree->width / 2, agree->y + agree->height / 2);
    run_frames(2);
    button(true);
    run_frames(5);
    // Agree is held down, and the page must stay at 4 until the button is released.
    EXPECT_EQ(4u, installer_database.page);
    button(false);
    // The release moves straight to page 6, because no package means no release notes page 5.
    ASSERT_TRUE(frames_until([] { return installer_database.page == 6; }));
    run_frames(2);
    ASSERT_NE(current_dialog, nullptr);
    EXPECT_EQ(text_of(0, INSTALL_TYPE_TITLE), current_dialog->get_title_text());
}

TEST_F(InstallDialogTest, DisagreeOnTheLicenceEndsTheRun)
{
    installer_database.page = 4;
    show_install_page();
    click(current_dialog->previous_button);
    // Disagree sets page 10 and records ACTION_QUIT among the codes.
    EXPECT_EQ(10u, installer_database.page);
    ASSERT_FALSE(codes.empty());
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), ACTION_QUIT));
}

TEST_F(InstallDialogTest, ALanguageButtonSetsTheWindowTitleAndMovesOn)
{
    installer_database.page = 3;
    show_install_page();
    ASSERT_NE(list_grid, nullptr);
    WM_SCREEN_OBJECT* second = list_grid->get_cell(0, 1);
    ASSERT_NE(second, nullptr);
    // The target is read before the click, since the click moves on to another page.
    const INT_U32 target = (INT_U32) static_cast<WM_BUTTON*>(second)->user_value;
    click(second);
    EXPECT_EQ(1, installer_database.current_language);
    EXPECT_EQ(target, installer_database.page);
    // Flushes the title change to the X server before the window title is read back.
    XSync(x_display, False);
    EXPECT_EQ(text_of(1, INSTALLER_TITLE), window_title());
    ASSERT_TRUE(frames_until([] { return current_dialog != nullptr && current_dialog->get_title_text() != nullptr &&
                                         text_of(1, INSTALL_TYPE_TITLE) == current_dialog->get_title_text(); }));
}

TEST_F(InstallDialogTest, AboutOpensOneBox)
{
    installer_database.page = 9;
    show_install_page();
    // On page 9 the quit slot holds About, which carries id 8.
    ASSERT_EQ(8, id_of(current_dialog->quit_button));
    click(current_dialog->quit_button);
    const auto boxes = popups_of_type(WM_TYPE_ABOUT);
    ASSERT_EQ(1u, boxes.size());
    WM_ABOUT* about = static_cast<WM_ABOUT*>(boxes[0]);
    EXPECT_EQ(text_of(0, ABOUT), about->get_title_text());
    ASSERT_NE(about->close_button, nullptr);
    EXPECT_EQ(text_of(0, OK_BUTTON), about->close_button->text);
}

TEST_F(InstallDialogTest, TargetsFollowTheDocumentsOfTheLanguageCurrentWhenBuilt)
{
    // Language 1 has a licence and release notes, language 0 release notes only.
    make_package({{"licence-1", "l\n"}, {"release_notes-1", "r\n"}, {"release_notes-0", "r\n"}});
    struct
    {
        INT_U16 language;
        PTR_INT_CAST language_target;     // what the language buttons carry
        PTR_INT_CAST type_previous;       // page 6's previous target
    } cases[] = {{0, 5, 5}, {1, 4, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        installer_database.current_language = c.language;
        INSTALL_DIALOG* dialog = build(3);
        ASSERT_NE(list_grid, nullptr);
        for (INT_S32 row = 0; row < 2; row++)
            EXPECT_EQ(c.language_target, static_cast<WM_BUTTON*>(list_grid->get_cell(0, row))->user_value);
        manager->current_area->remove_child(dialog, true, false);

        // With release notes before it, page 6 leads back to them.
        dialog = build(6);
        EXPECT_EQ(c.type_previous, dialog->previous_button->user_value);
        EXPECT_TRUE(dialog->previous_button->enabled);
        manager->current_area->remove_child(dialog, true, false);
    }
}

// Return presses the focused control: every page starts on its way forward
// (the current language, Agree, Next, Install, Finish), never on Quit; a page
// without one enabled sets no focus. When the install ends, Next or Finish
// takes the focus.
TEST_F(InstallDialogTest, EveryPageStartsOnItsWayForward)
{
    enum START { NONE, NEXT, LANGUAGE };
    const struct
    {
        INT_U32 page;
        INT_U16 language;
        START start;
    } cases[] = {
        {0, 0, NONE}, {1, 0, NEXT}, {2, 0, NEXT}, {3, 0, LANGUAGE}, {3, 1, LANGUAGE}, {4, 0, NEXT},
        {5, 0, NEXT}, {6, 0, NEXT}, {7, 0, NEXT}, {8, 0, NONE}, {9, 0, NEXT}, {10, 0, NEXT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " language " + std::to_string(c.language));
        installer_database.current_language = c.language;
        // Cleared before each build, so a focus left over from the previous dialog cannot satisfy
        // the check.
        focus_object = nullptr;
        INSTALL_DIALOG* dialog = build(c.page);
        WM_SCREEN_OBJECT* expected = nullptr;
        // A page with NONE expects no focus at all. A LANGUAGE case expects the row of the current
        // language.
        if (c.start == NEXT)
            expected = dialog->next_button;
        else if (c.start == LANGUAGE && list_grid != nullptr)
            expected = list_grid->get_cell(0, c.language);
        EXPECT_EQ(expected, focus_object);
        // Focus is moved to Quit first, so the check shows that finishing the install itself moves
        // focus to Next.
        if (c.page == 8) {
            dialog->quit_button->set_focus();
            dialog->finish_install_page();
            EXPECT_EQ(dialog->next_button, focus_object) << "the finished install goes on with Return";
        }
        manager->current_area->remove_child(dialog, true, false);
    }
    // Sets the language back to 0 for anything that runs after this test.
    installer_database.current_language = 0;
}

// An installation title wider than the page ends with "…" inside the list
// (the whole title its hint), and the list stays within the page.
TEST_F(InstallDialogTest, ALongInstallationTitleEndsWithTheMarkInsideTheList)
{
    // The title grows past 400 bytes and ends in " (all data)".
    std::string title = "A full installation with every catalogue of the observatory";
    while (title.size() < 400)
        title += " and more";
    title += " (all data)";
    // snprintf may cut the title to DB_TEXT_SIZE, so kept, the stored text, is what the hint and
    // the shown start are compared with.
    snprintf(installer_database.languages[0].installation_titles[0], DB_TEXT_SIZE, "%s", title.c_str());
    const std::string kept = installer_database.languages[0].installation_titles[0];
    INSTALL_DIALOG* dialog = build(6);
    ASSERT_NE(list_grid, nullptr);
    const WM_STYLE_SET& frame = dialog->frame_style_set;
    const INT_S32 client_width =
        dialog->width - frame.border_left_gap - frame.border_right_gap - frame.cell_left_gap - frame.cell_right_gap;
    EXPECT_GE(list_grid->x, dialog->client->x);
    EXPECT_LE(list_grid->x + list_grid->width, dialog->client->x + client_width);
    for (INT_S32 row = 0; row < 2; row++) {
        WM_CHECK_BOX* box = static_cast<WM_CHECK_BOX*>(list_grid->get_cell(0, row));
        ASSERT_NE(box, nullptr);
        const std::string shown = box->label->text;
        // The room is the label width minus its left and right gaps. With one unit per byte, the
        // shown text must fit within it.
        const INT_S32 room = box->label->width - box->label->left_gap - box->label->right_gap;
        EXPECT_LE((INT_S32)shown.size(), room) << "row " << row << " runs past its label";   // the byte font
        EXPECT_LE(box->label->x + box->label->width, list_grid->x + list_grid->width) << "row " << row;
        if (row == 0) {
            ASSERT_GT(shown.size(), 7u);
            // Row 0's text must end with the seven-byte mark, and its remaining bytes must be a
            // prefix of the stored title.
            EXPECT_EQ("\x01,2026\x01", shown.substr(shown.size() - 7));
            EXPECT_EQ(0u, kept.rfind(shown.substr(0, shown.size() - 7), 0)) << "the title's start";
            ASSERT_NE(box->label->hint, nullptr);
            EXPECT_EQ(kept, box->label->hint->text.value.text);
        } else {
            // The second installation keeps its short title whole, and no mark is added.
            EXPECT_EQ("Type 1", shown);
        }
    }
}
