// The install page: the progress display, the end of the installing page, the
// quit confirmation, the background and the dialog's place across pages.
#include "install_pages_fixture.h"

#include <algorithm>

#include "application.h"
#include "graphics/image_file.h"
#include "core/data_file.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/progress_bar.h"

using namespace install_pages_test;

namespace
{

// Fixture for these tests: every test starts with one language, one installation and a window
// already open. Tests that need a package or another page build it on top of this setup.
class InstallPageTest : public INSTALL_PAGES_TEST
{
protected:
    // The database is filled before start() because start() reads WINDOW's size to open the 400 x
    // 300 window. start() may skip the test when no X server can be started.
    void SetUp() override
    {
        fill_pages_database(1, 1);
        start();
    }

    // Gives an empty string when the caption holds no text, so the comparisons below never build a
    // std::string from a null pointer.
    static std::string caption_of(INSTALL_DIALOG* dialog)
    {
        const char* text = dialog->file_caption->text.value.text;
        return text != nullptr ? text : "";
    }

    // Sends the window manager's close request from a second client.
    void send_close_request()
    {
        // The event is zero-initialised, then made into a WM_PROTOCOLS client message with
        // WM_DELETE_WINDOW in its first long. Format 32 matches that long data, and XSync makes
        // sure the server holds the event before the next frame pumps input.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = x_window;
        event.xclient.message_type = XInternAtom(sender, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom(sender, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(sender, x_window, False, NoEventMask, &event);
        XSync(sender, False);
    }
};

}   // namespace

// Each case sets the two display flags and checks what the caption shows. A set names flag shows
// the whole text. With only paths set, a text with a slash is cut after its last slash
// ("/a/b/c.txt" becomes "/a/b/"), and a text with no slash shows as it is. With neither flag set,
// a path shows the initializing text, while plain text shows as it is.
TEST_F(InstallPageTest, ProgressCaptionFollowsTheDisplayFlags)
{
    struct
    {
        INT_U8 names, paths;
        const char* text;
        std::string shown;
    } cases[] = {
        {0, 0, "/a/b/c.txt", text_of(0, INITIALIZING_STRING)},
        {1, 0, "/a/b/c.txt", "/a/b/c.txt"},
        {1, 1, "/a/b/c.txt", "/a/b/c.txt"},
        {0, 1, "/a/b/c.txt", "/a/b/"},
        {0, 0, "Installing", "Installing"},
        {0, 1, "plain/text", "plain/text"},
    };
    INSTALL_DIALOG* dialog = build(8);
    ASSERT_NE(dialog->progress_bar, nullptr);
    ASSERT_NE(dialog->file_caption, nullptr);
    EXPECT_EQ(100, dialog->progress_bar->range);
    // The bar sits directly under the caption, with no gap.
    EXPECT_EQ(dialog->progress_bar->y, dialog->file_caption->y + dialog->file_caption->height);
    // The value goes up by 10 each case (1, 11, 21, 31, 41, 51), so every call must change the
    // bar.
    INT_S32 percentage = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        installer_database.show_filenames = c.names;
        installer_database.show_filepaths = c.paths;
        char text[64];
        // A writable copy lets the test prove that show_progress does not cut the caller's buffer
        // in place when it shortens a path.
        snprintf(text, sizeof text, "%s", c.text);
        dialog->show_progress(percentage, text);
        EXPECT_STREQ(c.text, text) << "the caller's text is left alone";
        EXPECT_EQ(c.shown, caption_of(dialog));
        EXPECT_EQ(percentage, dialog->progress_bar->value);
        percentage += 10;
    }
    // Out of range keeps the value.
    dialog->show_progress(150, "x");
    // After the loop, percentage is 61. The call with 150 is above the range of 100, so the bar
    // keeps 51.
    EXPECT_EQ(percentage - 10, dialog->progress_bar->value);
}

// The same percentage is sent twice with a different file each time. In the paths case both files
// share "/a/b/", so the caption's text does not change. In the other case the caption must not be
// touched at all.
TEST_F(InstallPageTest, ProgressWithNothingChangedRedrawsNothing)
{
    INSTALL_DIALOG* dialog = build(8);
    for (INT_U8 paths : {0, 1}) {
        SCOPED_TRACE(paths);
        installer_database.show_filenames = 0;
        installer_database.show_filepaths = paths;
        dialog->show_progress(40 + paths, "/a/b/c.txt");
        run_frames(2);
        const std::string shown = caption_of(dialog);
        // The sentinel shows whether the second call writes the caption. In the paths case the
        // directory is put back first, so the second call finds its own text already there.
        dialog->file_caption->set_text("sentinel", false);
        if (paths)
            dialog->file_caption->set_text(shown.c_str(), false);
        // The dirty flags are cleared after the set_text calls, so only what the second
        // show_progress does can raise them again.
        dialog->file_caption->dirty = 0;
        dialog->progress_bar->dirty = 0;
        dialog->show_progress(40 + paths, "/a/b/d.txt");
        EXPECT_EQ(paths ? shown : std::string("sentinel"), caption_of(dialog));
        EXPECT_EQ(0, dialog->file_caption->dirty);
        EXPECT_EQ(0, dialog->progress_bar->dirty);
    }
}

// Page 8 is the page that finish_install_page acts on. Page 5 shows that other pages are left
// unchanged.
TEST_F(InstallPageTest, FinishingTheInstallingPageLetsTheUserOn)
{
    // No readme: the quit button becomes About, the next button reads FINISH.
    INSTALL_DIALOG* dialog = build(8);
    EXPECT_FALSE(dialog->next_button->enabled);
    dialog->finish_install_page();
    EXPECT_TRUE(dialog->next_button->enabled);
    EXPECT_EQ(text_of(0, FINISH), dialog->next_button->text);
    EXPECT_EQ(text_of(0, ABOUT), dialog->quit_button->text);
    // The quit button's user_pointer holds an integer stored through PTR_INT_CAST. Here it is the
    // page number, 8.
    EXPECT_EQ(8, (INT_S32) reinterpret_cast<PTR_INT_CAST>(dialog->quit_button->user_pointer));
    EXPECT_TRUE(dialog->quit_button->enabled);
    // The dialog is taken out of the area before the next build, so each case works on a single
    // dialog.
    manager->current_area->remove_child(dialog, true, false);

    // A readme follows: FORWARD, and the quit button disabled.
    make_package({{"readme-0", "read me\n"}});
    dialog = build(8);
    EXPECT_EQ(text_of(0, FORWARD), dialog->next_button->text);
    // With a readme, the next button is built to lead to page 9, the page after 8.
    EXPECT_EQ(9, dialog->next_button->user_value);
    dialog->finish_install_page();
    EXPECT_TRUE(dialog->next_button->enabled);
    EXPECT_FALSE(dialog->quit_button->enabled);
    EXPECT_EQ(text_of(0, QUIT), dialog->quit_button->text);
    manager->current_area->remove_child(dialog, true, false);

    // Any other page: nothing.
    dialog = build(5);
    // This records the button's state on page 5, so the check below shows that finish_install_page
    // changed nothing.
    const INT_U8 next_enabled = dialog->next_button->enabled;
    dialog->finish_install_page();
    EXPECT_EQ(next_enabled, dialog->next_button->enabled);
    EXPECT_EQ(text_of(0, QUIT), dialog->quit_button->text);
}

TEST_F(InstallPageTest, QuitTwiceLeavesOneConfirmationAndTheCloseButtonReplacesIt)
{
    installer_database.page = 5;
    show_install_page();
    // With the hook set, a close request from the window manager opens the same confirmation as
    // the quit button does.
    set_close_request_hook(confirm_quit);
    click(current_dialog->quit_button);
    ASSERT_EQ(1u, popups_of_type(WM_TYPE_CONFIRM).size());
    WM_CONFIRM* first = quit_confirmation;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(text_of(0, QUIT_TITLE), first->get_title_text());
    EXPECT_EQ(text_of(0, QUIT_YES), first->buttons[0]->text);
    EXPECT_EQ(text_of(0, QUIT_NO), first->buttons[1]->text);
    // The tag marks this confirmation, so the checks below can tell whether a later request
    // replaced it instead of adding a second one.
    first->user_value = 4242;   // marks the first one

    // The confirmation is modal: the quit button cannot be reached again by
    // the pointer, so the second press goes through the handler.
    confirm_quit(0);
    auto confirms = popups_of_type(WM_TYPE_CONFIRM);
    ASSERT_EQ(1u, confirms.size());
    EXPECT_NE(4242, confirms[0]->user_value);
    confirms[0]->user_value = 4343;

    // Waits until exactly one confirmation remains and it is not the one tagged 4343, meaning the
    // close request replaced it. codes collects every frame's result, so no ACTION_QUIT may appear
    // in it.
    send_close_request();
    ASSERT_TRUE(frames_until([] {
        auto now = popups_of_type(WM_TYPE_CONFIRM);
        return now.size() == 1 && now[0]->user_value != 4343;
    }));
    EXPECT_EQ(codes.end(), std::find(codes.begin(), codes.end(), ACTION_QUIT));

    // The second button closes it and the run goes on.
    run_frames(2);
    click(quit_confirmation->buttons[1]);
    ASSERT_TRUE(frames_until([] { return popups_of_type(WM_TYPE_CONFIRM).empty(); }));
    // Closing with the second button also clears quit_confirmation.
    EXPECT_EQ(nullptr, quit_confirmation);
    EXPECT_EQ(codes.end(), std::find(codes.begin(), codes.end(), ACTION_QUIT));

    // The first button ends it: app_run answers false.
    confirm_quit(0);
    run_frames(2);
    WM_BUTTON* yes = quit_confirmation->buttons[0];
    move(yes->x + yes->width / 2, yes->y + yes->height / 2);
    run_frames(2);
    button(true);
    run_frames(2);
    button(false);
    bool going = true;
    // The loop runs at most 100 frames and stops at the first false.
    for (int i = 0; i < 100 && going; i++) {
        pump_events();
        going = installer_run();
    }
    EXPECT_FALSE(going);
}

// A 3 x 3 picture with nine different colours is stored row by row through the stride. For
// example, i = 5 lands in row 1, column 2. It must come out at the same place in the backdrop.
TEST_F(InstallPageTest, StaticBackgroundIsTheBackdropPixelForPixel)
{
    DATABASE& db = installer_database;
    db.background_image.create(3, 3);
    const ARGB_COLOUR colours[9] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0,
                                    0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};
    for (int i = 0; i < 9; i++)
        db.background_image.pixels[(i / 3) * db.background_image.stride + i % 3] = colours[i];
    register_install_page(manager.get());
    // speed is 0 from fill_pages_database, so no moving background is made.
    EXPECT_EQ(nullptr, moving_background);
    const IMAGE& backdrop = manager->screen_images[0];
    ASSERT_GE(backdrop.width, 3);
    ASSERT_GE(backdrop.height, 3);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(colours[i], backdrop.pixels[(i / 3) * backdrop.stride + i % 3]) << i;
    // The dialog keeps DIALOG's position of (20, 20).
    EXPECT_EQ(20, dialog_position.x);
    EXPECT_EQ(20, dialog_position.y);
}

// Without a picture, or with one smaller than the window, the backdrop still
// covers the whole window (opaque black where no picture is), so nothing a
// closed pop-up or hint drew outside the dialog stays on the screen.
TEST_F(InstallPageTest, BackdropCoversTheWindowWhateverThePicture)
{
    // The backdrop's expected size is the larger of the window and the picture in each direction:
    // a 500 x 320 picture gives 500 x 320, and anything smaller gives the window's 400 x 300.
    struct
    {
        const char* name;
        INT_S16 width, height;
        INT_S16 backdrop_width, backdrop_height;
    } cases[] = {{"no picture", 0, 0, 400, 300}, {"a small picture", 50, 40, 400, 300},
                 {"a picture as large as the window", 400, 300, 400, 300},
                 {"a larger picture", 500, 320, 500, 320}};
    DATABASE& db = installer_database;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The backdrop is emptied first, so each case is checked only on what its own registration
        // built.
        manager->screen_images[0].create(0, 0);
        db.background_image.create(c.width, c.height);
        const ARGB_COLOUR picture = 0xFF336699;
        if (c.width > 0)
            db.background_image.clear(&picture, 1);
        register_install_page(manager.get());
        const IMAGE& backdrop = manager->screen_images[0];
        ASSERT_EQ(c.backdrop_width, backdrop.width);
        ASSERT_EQ(c.backdrop_height, backdrop.height);
        // Every seventh pixel is sampled in both directions. With the 50 x 40 picture, x = 49 is
        // still picture and x = 56 is already black.
        for (INT_S32 y = 0; y < backdrop.height; y += 7)
            for (INT_S32 x = 0; x < backdrop.width; x += 7) {
                const ARGB_COLOUR expected = x < c.width && y < c.height ? picture : 0xFF000000u;
                ASSERT_EQ(expected, backdrop.pixels[y * backdrop.stride + x]) << x << "," << y;
            }
    }
}

TEST_F(InstallPageTest, MovingBackgroundMovesOnlyInAWindowLargerThanTheDialog)
{
    DATABASE& db = installer_database;
    // A 64 x 64 picture, scaled to twice the window.
    tree.make_folder("app/bg");
    FOLDER base;
    snprintf(base.path, sizeof base.path, "%s", tree.sub("app").c_str());
    set_base_path(&base, "");
    {
        IMAGE picture;
        picture.create(64, 64);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                picture.pixels[y * picture.stride + x] = 0xFF000000u | (INT_U32)(x * 4) << 16 | (INT_U32)(y * 4);
        FOLDER folder;
        ASSERT_TRUE(folder.set_path("$APP/bg"));
        DATA_FILE* file = open_data_file(folder, "bg.png", 1, 0, false);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(picture.save_png(file));
        close_data_file(&file);
    }
    snprintf(db.BACKGROUND.path, DB_TEXT_SIZE, "%s", "$APP/bg");
    snprintf(db.BACKGROUND.filename, DB_TEXT_SIZE, "%s", "bg.png");
    db.BACKGROUND.speed = 4000;
    // The clock seam makes the background's time depend only on clock_now.
    marn_seams.ms_clock = fixed_clock;

    struct
    {
        INT_S16 dialog_width;
        INT_S16 start_offset;
        bool moves;
    } cases[] = {{300, -500, true}, {400, -500, false}, {300, 30000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dialog_width) + " " + std::to_string(c.start_offset));
        // Every case starts at the same clock, so the start time checked below is exactly 10000 +
        // (-500) = 9500.
        clock_now = 10000;
        db.DIALOG.width = c.dialog_width;
        db.BACKGROUND.start_offset_ms = c.start_offset;
        db.page = 5;
        register_install_page(manager.get());
        ASSERT_NE(moving_background, nullptr);
        ASSERT_NE(moving_background->image, nullptr);
        run_frames(2);   // built, then the first step starts the cycle
        const INT_U16 x0 = moving_background->offset_x, y0 = moving_background->offset_y;
        clock_now += 400;
        run_frames(1);
        const bool moved = moving_background->offset_x != x0 || moving_background->offset_y != y0;
        EXPECT_EQ(c.moves, moved);
        if (c.moves) {
            EXPECT_EQ(10000u - 500u, background_start_ms) << "counted from the first frame";
        }
        // A dialog at least as wide as the window leaves background_start_ms at 0.
        if (c.dialog_width >= db.WINDOW.width) {
            EXPECT_EQ(0u, background_start_ms) << "not counted in a small window";
        }
        // The next registration starts over: the old page's release frees it.
        manager->request_page(-1, install_page_build, nullptr, nullptr, nullptr, 1, 0, nullptr);
        run_frames(1);
        install_page_release(nullptr);
        // This is reset so each case's check sees only what its own registration set.
        background_start_ms = 0;
    }
    clear_base_path();
}

// The title is grabbed 5 pixels in from its left edge and halfway down. Five steps of (6, 4) move
// the dialog by (30, 20), and the next page, 7, must open at that same place.
TEST_F(InstallPageTest, ADraggedDialogKeepsItsPlaceOnTheNextPage)
{
    make_package({{"release_notes-0", "notes\n"}});
    installer_database.page = 5;
    show_install_page();
    const INT_S16 x0 = current_dialog->x, y0 = current_dialog->y;
    ASSERT_NE(current_dialog->title, nullptr);
    const int grab_x = current_dialog->title->x + 5, grab_y = current_dialog->title->y + current_dialog->title->height / 2;
    move(grab_x, grab_y);
    // Frames between motions make each step arrive as its own move, so the drag is followed step
    // by step.
    run_frames(2);
    button(true);
    run_frames(2);
    for (int step = 1; step <= 5; step++) {
        move(grab_x + 6 * step, grab_y + 4 * step);
        run_frames(2);
    }
    button(false);
    run_frames(3);
    ASSERT_EQ(x0 + 30, current_dialog->x);
    ASSERT_EQ(y0 + 20, current_dialog->y);

    click(current_dialog->next_button);
    ASSERT_TRUE(frames_until([] { return installer_database.page == 7; }));
    run_frames(2);
    EXPECT_EQ(x0 + 30, current_dialog->x);
    EXPECT_EQ(y0 + 20, current_dialog->y);
    EXPECT_EQ(text_of(0, SELECT_OPTIONS_TITLE), current_dialog->get_title_text());
}

// Only the second argument is used as an identifier, cast from an integer. Identifier 1 asks for a
// rebuild, and identifier 2 asks for nothing.
TEST_F(InstallPageTest, KeyHandlerRebuildsOnIdOneOnly)
{
    EXPECT_EQ(ACTION_REBUILD_PAGE, install_page_key(nullptr, reinterpret_cast<void*>((PTR_INT_CAST)1), 0));
    EXPECT_EQ(ACTION_NONE, install_page_key(nullptr, reinterpret_cast<void*>((PTR_INT_CAST)2), 1));
}
