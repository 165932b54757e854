// WM_ABOUT: default size, the Close button's completed click, and the lines
// that open the web address through a recording BROWSER program.
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "environment_scope.h"
#include "test_support.h"
#include "wm/about.h"
#include "wm/text_window.h"
#include "menu_support.h"
#include "wm_fixture.h"

using namespace wm_test;

namespace
{

// Each test gets its own tree, seams, environment and 640×480 back buffer. A fake browser script
// is placed first on PATH, so opening the web address only appends a line to opened.txt.
class AboutTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        menu_test::restore_default_styles();
        back_buffer.create(640, 480);
        tree.make_folder("bin");
        record = tree.sub("opened.txt");
        // The script appends each argument on its own line to the record file, so the file holds
        // one line for each address opened.
        tree.write_file("bin/browser", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record + "'\n");
        chmod(tree.sub("bin/browser").c_str(), 0755);
        // PATH holds only the fake program's folder, so BROWSER=browser resolves to the script.
        // DESKTOP and DESKTOP_SESSION are cleared so the host's values do not reach the test.
        environment.set("PATH", tree.sub("bin").c_str());
        environment.set("BROWSER", "browser");
        environment.set("DESKTOP", nullptr);
        environment.set("DESKTOP_SESSION", nullptr);
    }

    void TearDown() override
    {
        delete about;
        about = nullptr;
        WM_TEST::TearDown();
        menu_test::restore_default_styles();
    }

    ACTION_CODE frame(INT_S16 px, INT_S16 py, bool left)
    {
        // Each frame moves the clock on by 20, so time-driven effects such as the slide-out
        // progress.
        frame_time += 20;
        mouse_x = px;
        mouse_y = py;
        mouse_buttons = left ? 1 : 0;
        return about->process();
    }

    // A press frame, a release frame and one more idle frame, all at the same point.
    void click(INT_S16 px, INT_S16 py)
    {
        frame(px, py, true);
        frame(px, py, false);
        frame(px, py, false);
    }

    WM_TEXT_WIN* text_window()
    {
        // Walks the client's children by index until get_child answers null, and returns the first
        // one that carries WM_TYPE_TEXT_WIN.
        for (INT_S32 i = 0;; i++)
        {
            WM_SCREEN_OBJECT* child = about->client->get_child(i);
            if (child == nullptr)
                return nullptr;
            if (child->type_flags & WM_TYPE_TEXT_WIN)
                return static_cast<WM_TEXT_WIN*>(child);
        }
    }

    // What the browser recorded after a short wait for a background start.
    std::string recorded(bool expect_some)
    {
        // When output is expected, this polls up to 300 times at 10 ms (3 s in all) for the file
        // to appear. The 100 ms wait that follows runs in both cases, so a late write is still
        // seen.
        for (int i = 0; i < 300 && expect_some && !tree.exists("opened.txt"); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return tree.exists("opened.txt") ? tree.read_file("opened.txt") : "";
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    ENVIRONMENT_SCOPE environment;
    std::string record;
    WM_ABOUT* about = nullptr;
};

}   // namespace

TEST_F(AboutTest, DefaultSizeTitleAndParts)
{
    // Every argument is (INT_S16)0xFFFF, that is -1. With these the dialog takes its default
    // 440×320 size, centred in the 640-wide back buffer at x = (640 - 440) / 2 = 100.
    about = new WM_ABOUT((INT_S16)0xFFFF, (INT_S16)0xFFFF, (INT_S16)0xFFFF, (INT_S16)0xFFFF);
    EXPECT_EQ(about->width, 440);
    EXPECT_EQ(about->height, 320);
    EXPECT_EQ(about->x, (640 - 440) / 2);
    EXPECT_STREQ(about->get_title_text(), "About");
    EXPECT_TRUE(about->type_flags & WM_TYPE_ABOUT);
    ASSERT_NE(about->close_button, nullptr);
    EXPECT_STREQ(about->close_button->text, "Close");
    EXPECT_EQ(about->close_button->y + about->close_button->height, about->client->y + about->client->get_height());
    EXPECT_NEAR(about->close_button->x + about->close_button->width / 2,
                about->client->x + about->client->get_width() / 2, 1);
    ASSERT_NE(text_window(), nullptr);
    EXPECT_STREQ(about_web_address, "http://www.marn-ltd.example/");
}

TEST_F(AboutTest, CloseOnlyOnACompletedClick)
{
    about = new WM_ABOUT(10, 10, 300, 200);
    WM_BUTTON* close = about->close_button;
    const INT_S16 cx = (INT_S16)(close->x + close->width / 2), cy = (INT_S16)(close->y + close->height / 2);
    // Press on Close, move off to (5,5) and release there: the click is not completed, so the
    // dialog stays open.
    frame(cx, cy, true);
    frame(5, 5, true);
    frame(5, 5, false);
    frame(5, 5, false);
    EXPECT_EQ(about->opening, 1) << "released outside: still open";
    EXPECT_EQ(about->close_result, 0);
    // A complete click on Close: the press frame answers 1 and the release frame answers 0.
    EXPECT_EQ(frame(cx, cy, true), 1);
    EXPECT_EQ(frame(cx, cy, false), 0) << "the close request is taken by the dialog";
    // The default effects slide it out: the closing effect has begun.
    EXPECT_EQ(about->opening, 0) << "closing";
    EXPECT_EQ(recorded(false), "");
}

TEST_F(AboutTest, LineClickOpensTheAddressOnceAndBesideDoesNothing)
{
    about = new WM_ABOUT(10, 10, 400, 300);
    WM_TEXT_WIN* text = text_window();
    ASSERT_NE(text, nullptr);
    // The credits are centred: the rows lie o pixels below the top gap.
    INT_S32 n = 0;
    // Counts the filled cells of the screen buffer, taken as the number of credit rows.
    for (INT_S32 i = 0; i < text->capacity; i++)
        n += text->screen_buffer[i].text != nullptr;
    ASSERT_GT(n, 0);
    const INT_S32 pitch = text->row_pitch();
    // o centres the n rows between the gaps. For example, with height 200, gaps of 10 and 10,
    // pitch 16 and n 5: o = (200 - 10 - 10 - 80) / 2 = 50.
    const INT_S32 o = ((INT_S32)text->height - text->gap_top - text->gap_bottom - pitch * n) / 2;
    ASSERT_GT(o, pitch) << "a blank band above the text";
    const INT_S32 first_row = text->y + text->gap_top + o;
    // Beside the lines: on the logo, in the blank band above the text, and
    // below the last line.
    click((INT_S16)(about->client->x + 5), (INT_S16)(about->client->y + 40));
    click((INT_S16)(text->x + 20), (INT_S16)(text->y + o / 2));
    click((INT_S16)(text->x + 20), (INT_S16)(first_row - 1));
    click((INT_S16)(text->x + 20), (INT_S16)(first_row + pitch * n + 1));
    EXPECT_EQ(recorded(false), "");
    // The last credits line.
    click((INT_S16)(text->x + 20), (INT_S16)(first_row + pitch * (n - 1) + pitch / 2));
    EXPECT_EQ(recorded(true), "http://www.marn-ltd.example/\n");
    EXPECT_EQ(about->opening, 1) << "the dialog stays";
}
