// The library's modal progress dialog as an application developer meets it
// (tests/programs/modal_progress_app.cpp): run from a button's callback on a
// page with a field, with the default effects, typed at and clicked with
// xdotool as a person does and at full speed. The dialog is seen while the
// run waits, and when the run ends the focus is back on the button that
// started it: a letter leaves the field as it was, a Return works the button
// again.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "../installer/installer_session.h"
#include "../platform/linux/x_test_server.h"
#include "child_program.h"
#include "running_program.h"
#include "test_support.h"

namespace
{

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The program's colours (0xRRGGBB): its page, its buttons (Stop, focused,
// shows the mouse-over colour) and the default dialog title.
constexpr uint32_t paper = 0x283C5A;
constexpr uint32_t button_face = 0xC8C8C8;
constexpr uint32_t focused_button_face = 0x9696DC;
constexpr uint32_t title_red = 0xFF0000;

struct RECT
{
    int x = 0, y = 0, width = 0, height = 0;
};

// "name=x,y,w,h" in a line the program said.
bool read_rect(const std::string& line, const std::string& name, RECT* rect)
{
    const size_t at = line.find(" " + name + "=");
    return at != std::string::npos &&
           sscanf(line.c_str() + at + name.size() + 2, "%d,%d,%d,%d", &rect->x, &rect->y, &rect->width,
                  &rect->height) == 4;
}

std::string last_field_line(const std::string& out)
{
    std::istringstream lines(out);
    std::string line, last;
    while (std::getline(lines, line))
        if (line.rfind("field=", 0) == 0)
            last = line;
    return last;
}

std::string seconds(int ms) { return std::to_string(ms / 1000.0); }

// A key as xdotool words: at once, or held for hold_ms.
std::vector<std::string> key_words(const std::string& key, int hold_ms)
{
    if (hold_ms == 0)
        return {"key", "--delay", "0", key};
    return {"keydown", key, "sleep", seconds(hold_ms), "keyup", key};
}

enum class ENDING
{
    ESCAPE,
    RETURN,
    CLICK
};

class ModalProgressApp : public testing::Test
{
protected:
    void SetUp() override
    {
        if (access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "xdotool is not installed";
        const std::string built = test_program_folder() + "/modal_progress_app";
        ASSERT_EQ(access(built.c_str(), X_OK), 0) << built;
        // The program finds its fonts in data/fonts beside it: a copy of it
        // in the tree, with the stand-in faces linked there.
        tree.make_folder("app/data");
        program = tree.sub("app/modal_progress_app");
        std::filesystem::copy_file(built, program);
        const std::string link_fonts = std::string(MARN_TEST_DATA) + "/../../data/sample/link_fonts.sh";
        CHILD linker = start_child({"/bin/sh", link_fonts, tree.sub("app/data/fonts")}, "", false);
        ASSERT_GT(linker.pid, 0);
        int status = 0;
        waitpid(linker.pid, &status, 0);
        linker.pid = -1;
        stop_child(linker);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            GTEST_SKIP() << "fonts-dejavu-core is missing";
        server.reset(new X_TEST_SERVER());
        if (!server->ok())
            GTEST_SKIP() << "Xvfb could not be started: " << server->why;
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XSetErrorHandler(ignore_x_error);
    }
    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
        display = nullptr;
        server.reset();
    }

    std::string out(const TEMP_TREE& run) const { return run.read_file("out.txt"); }

    // Types with xdotool and waits until it is done.
    void type(const std::vector<std::string>& words)
    {
        std::vector<std::string> command = {"/usr/bin/xdotool"};
        command.insert(command.end(), words.begin(), words.end());
        CHILD typist = start_child(command, "", false);
        ASSERT_GT(typist.pid, 0);
        waitpid(typist.pid, nullptr, 0);
        typist.pid = -1;
        stop_child(typist);
    }

    std::vector<uint32_t> pixels(const RECT& r)
    {
        return installer_session::window_pixels(display, window, r.x, r.y, r.width, r.height);
    }

    // The dialog of run n once the program has said where it rests and the
    // picture there has held still; false when either never came.
    bool settled_dialog(const TEMP_TREE& run, int n, RECT* dialog, RECT* stop, RECT* run_button)
    {
        const std::string said = "run " + std::to_string(n) + " ";
        std::string line;
        const bool started = installer_session::wait_until(
            [&] {
                const std::string text = out(run);
                const size_t at = text.find(said);
                if (at == std::string::npos)
                    return false;
                line = text.substr(at, text.find('\n', at) - at);
                return true;
            },
            10, 20);
        if (!started || !read_rect(line, "dialog", dialog) || !read_rect(line, "stop", stop) ||
            !read_rect(line, "run_button", run_button))
            return false;
        std::vector<uint32_t> last;
        int still = 0;
        return installer_session::wait_until(
            [&] {
                const std::vector<uint32_t> now = pixels(*dialog);
                still = !now.empty() && now == last ? still + 1 : 0;
                last = now;
                return still >= 3;
            },
            5, 50);
    }

    // What the window shows of the dialog at rest: the dialog whole over the
    // page, its red title with its text, and Stop with its label; the focus
    // look on Stop or on Run, where the focus is, never on both.
    void expect_dialog_seen(const RECT& dialog, const RECT& stop, const RECT& run_button, bool stop_focused,
                            const std::string& name)
    {
        keep_picture(name);
        const std::vector<uint32_t> whole = pixels(dialog);
        ASSERT_EQ(whole.size(), static_cast<size_t>(dialog.width * dialog.height));
        size_t page_showing = 0;
        for (uint32_t p : whole)
            page_showing += p == paper ? 1 : 0;
        EXPECT_LT(page_showing, whole.size() / 100) << "the page shows where the dialog rests";
        const auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150; };
        const std::vector<uint32_t> title = pixels(RECT{dialog.x + 4, dialog.y + 2, dialog.width - 8, 20});
        size_t red = 0, title_text = 0;
        for (uint32_t p : title)
        {
            red += p == title_red ? 1 : 0;
            title_text += dark(p) ? 1 : 0;
        }
        EXPECT_GT(red, title.size() / 2) << "no title bar";
        EXPECT_GT(title_text, 20u) << "no title text";
        const std::vector<uint32_t> button = pixels(stop);
        size_t face = 0, label = 0;
        for (uint32_t p : button)
        {
            face += p == button_face || p == focused_button_face ? 1 : 0;
            label += dark(p) ? 1 : 0;
        }
        EXPECT_GT(face, button.size() / 2) << "no Stop";
        EXPECT_GT(label, 20u) << "no label on Stop";
        // The face in the middle of Run, left of its label.
        const std::vector<uint32_t> run_face = pixels(RECT{run_button.x + 4, run_button.y + run_button.height / 2, 1, 1});
        ASSERT_EQ(run_face.size(), 1u);
        EXPECT_EQ(run_face[0], stop_focused ? button_face : focused_button_face)
            << "Run's look does not say where the focus is";
    }

    void keep_picture(const std::string& name)
    {
        installer_session::keep_window_picture(display, window, 320, 260, name);
    }

    TEMP_TREE tree;
    std::string program;
    std::unique_ptr<X_TEST_SERVER> server;
    Display* display = nullptr;
    Window window = 0;
};

// Each row: "abc" in the field, Tab to Run, Return (the run opens and is
// looked at), then the way the run ends and the key after it, typed at the
// row's pace: each key held hold_ms (0: pressed and let go at once, as
// xdotool types), the next gap_ms after.
TEST_F(ModalProgressApp, TheDialogIsSeenAndTheFocusComesBackToTheButtonThatRanIt)
{
    const struct
    {
        const char* name;
        ENDING ending;
        const char* after;   // "q": a letter; "Return": the button again
        int hold_ms;
        int gap_ms;
        bool focus_stop;
    } cases[] = {
        {"escape_letter_at_once", ENDING::ESCAPE, "q", 0, 0, true},
        {"escape_return_at_once", ENDING::ESCAPE, "Return", 0, 0, true},
        {"escape_return_50", ENDING::ESCAPE, "Return", 80, 50, true},
        {"escape_return_200", ENDING::ESCAPE, "Return", 150, 200, true},
        {"escape_letter_by_hand", ENDING::ESCAPE, "q", 250, 300, true},
        {"return_letter_at_once", ENDING::RETURN, "q", 0, 0, true},
        {"return_return_at_once", ENDING::RETURN, "Return", 0, 0, true},
        {"return_return_50", ENDING::RETURN, "Return", 50, 50, true},
        {"return_return_200", ENDING::RETURN, "Return", 200, 200, true},
        {"click_letter", ENDING::CLICK, "q", 100, 100, true},
        {"click_return_at_once", ENDING::CLICK, "Return", 0, 0, true},
        {"click_return_50", ENDING::CLICK, "Return", 120, 50, true},
        {"click_return_200", ENDING::CLICK, "Return", 60, 200, true},
        {"unfocused_escape_letter", ENDING::ESCAPE, "q", 50, 0, false},
        {"unfocused_escape_return_at_once", ENDING::ESCAPE, "Return", 0, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TEMP_TREE run;
        std::vector<std::string> environment = plain_environment(server->name, run);
        if (!c.focus_stop)
            environment.push_back("MODAL_STOP_UNFOCUSED=1");
        RUNNING_PROGRAM child(program, run, environment, run.sub("out.txt"));
        ASSERT_GT(child.pid, 0);
        window = child.window_when(
            display, 320, 260, [&](Window) { return out(run).find("ready") != std::string::npos; }, 20);
        ASSERT_NE(window, 0u) << out(run);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);

        type({"keydown", "a", "sleep", "0.06", "keyup", "a", "sleep", "0.1", "key", "b", "c", "sleep", "0.1", "key",
              "Tab", "sleep", "0.15", "keydown", "Return", "sleep", "0.1", "keyup", "Return"});
        RECT dialog, stop, run_button;
        ASSERT_TRUE(settled_dialog(run, 1, &dialog, &stop, &run_button)) << out(run);
        expect_dialog_seen(dialog, stop, run_button, c.focus_stop, std::string(c.name) + "_open");

        std::vector<std::string> words;
        const auto add = [&](const std::vector<std::string>& more) { words.insert(words.end(), more.begin(), more.end()); };
        switch (c.ending)
        {
        case ENDING::ESCAPE:
            add(key_words("Escape", c.hold_ms));
            break;
        case ENDING::RETURN:
            add(key_words("Return", c.hold_ms));
            break;
        case ENDING::CLICK:
            add({"mousemove", "--window", std::to_string(window), std::to_string(stop.x + stop.width / 2),
                 std::to_string(stop.y + stop.height / 2), "sleep", "0.1"});
            if (c.hold_ms == 0)
                add({"click", "1"});
            else
                add({"mousedown", "1", "sleep", seconds(c.hold_ms), "mouseup", "1"});
            break;
        }
        if (c.gap_ms > 0)
            add({"sleep", seconds(c.gap_ms)});
        add(key_words(c.after, c.hold_ms));
        type(words);

        const bool again = std::string(c.after) == "Return";
        if (again)
        {
            RECT second, second_stop, second_run;
            const bool second_seen = settled_dialog(run, 2, &second, &second_stop, &second_run);
            EXPECT_TRUE(second_seen) << "the Return after did not work Run";
            if (second_seen)
            {
                expect_dialog_seen(second, second_stop, second_run, c.focus_stop, std::string(c.name) + "_again");
                type({"key", "Escape"});
            }
        }
        const std::string last = "ended " + std::string(again ? "2" : "1");
        installer_session::wait_until([&] { return out(run).find(last) != std::string::npos; }, 5, 20);
        // Whatever was typed last has had its frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        child.stop(5);
        const std::string said = out(run);
        EXPECT_NE(said.find("ended 1 result=1 focus=run\n"), std::string::npos) << said;
        if (again)
        {
            EXPECT_NE(said.find("ended 2 result=1 focus=run\n"), std::string::npos) << said;
        }
        EXPECT_EQ(said.find(again ? "run 3" : "run 2"), std::string::npos) << said;
        EXPECT_EQ(last_field_line(said), "field=abc") << said;
        EXPECT_TRUE(child.exited_cleanly()) << "status " << child.status << ": " << said;
    }
}

}   // namespace
