// The library's modal progress dialog as an application developer meets it
// (tests/programs/modal_progress_app.cpp): run from a button's callback on a
// page with a field, with the default effects, typed at and clicked with
// xdotool as a person does and at full speed. The dialog is seen while the
// run waits, and when the run ends the focus is back on the button that
// started it: a letter leaves the field as it was, a Return works the button
// again. So too on the paths a developer takes next: a dialog deleted by its
// own Stop, the same dialog run again, a run inside a run; and a held hot key
// tells a button's hover callback once.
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

bool dark(uint32_t p)
{
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150;
}

size_t count_lines(const std::string& out, const std::string& line)
{
    size_t count = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
        count += at == 0 || out[at - 1] == '\n' ? 1 : 0;
    return count;
}

bool inside(const RECT& r, int x, int y)
{
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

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

// A row of the ending tables: the way the run ends and the key after it,
// typed at the row's pace: each key held hold_ms (0: pressed and let go at
// once, as xdotool types), the next gap_ms after.
struct ENDING_ROW
{
    const char* name;
    ENDING ending;
    const char* after;   // "q": a letter; "Return": the button again
    int hold_ms;
    int gap_ms;
    bool focus_stop;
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

    // The program started afresh in a mode (MODAL_MODE), its window ready
    // and given the keyboard.
    std::unique_ptr<RUNNING_PROGRAM> start(const TEMP_TREE& run, const std::string& mode, bool focus_stop)
    {
        std::vector<std::string> environment = plain_environment(server->name, run);
        if (!focus_stop)
            environment.push_back("MODAL_STOP_UNFOCUSED=1");
        if (!mode.empty())
            environment.push_back("MODAL_MODE=" + mode);
        std::unique_ptr<RUNNING_PROGRAM> child(new RUNNING_PROGRAM(program, run, environment, run.sub("out.txt")));
        window = 0;
        if (child->pid > 0)
            window = child->window_when(
                display, 320, 260, [&](Window) { return out(run).find("ready") != std::string::npos; }, 20);
        if (window != 0)
        {
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XSync(display, False);
        }
        return child;
    }

    // "abc" typed by hand into the field, Tab to Run, Return: the first run
    // opens; false when it never came to rest.
    bool type_and_run(const TEMP_TREE& run, RECT* dialog, RECT* stop, RECT* run_button)
    {
        type({"keydown", "a", "sleep", "0.06", "keyup", "a", "sleep", "0.1", "key", "b", "c", "sleep", "0.1", "key",
              "Tab", "sleep", "0.15", "keydown", "Return", "sleep", "0.1", "keyup", "Return"});
        return settled_dialog(run, 1, dialog, stop, run_button);
    }

    // xdotool words that end a run: Escape (Stop's hot key), Return (Stop
    // focused) or a click on Stop, each held hold_ms (0: at once).
    std::vector<std::string> end_run_words(ENDING ending, const RECT& stop, int hold_ms)
    {
        switch (ending)
        {
        case ENDING::ESCAPE:
            return key_words("Escape", hold_ms);
        case ENDING::RETURN:
            return key_words("Return", hold_ms);
        case ENDING::CLICK:
            break;
        }
        return click_words(stop, hold_ms);
    }

    // xdotool words that end a run as the row says, and type the key after.
    std::vector<std::string> ending_words(const ENDING_ROW& c, const RECT& stop)
    {
        std::vector<std::string> words = end_run_words(c.ending, stop, c.hold_ms);
        const auto add = [&](const std::vector<std::string>& more) { words.insert(words.end(), more.begin(), more.end()); };
        if (c.gap_ms > 0)
            add({"sleep", seconds(c.gap_ms)});
        add(key_words(c.after, c.hold_ms));
        return words;
    }

    std::vector<std::string> click_words(const RECT& target, int hold_ms)
    {
        std::vector<std::string> words = {"mousemove", "--window", std::to_string(window),
                                          std::to_string(target.x + target.width / 2),
                                          std::to_string(target.y + target.height / 2), "sleep", "0.1"};
        const std::vector<std::string> click =
            hold_ms == 0 ? std::vector<std::string>{"click", "1"}
                         : std::vector<std::string>{"mousedown", "1", "sleep", seconds(hold_ms), "mouseup", "1"};
        words.insert(words.end(), click.begin(), click.end());
        return words;
    }

    // Each row in a fresh program of the mode: the first run opens and is
    // looked at, ends as the row says with the result, and the key after it
    // acts on Run, where the focus is back: a letter leaves the field "abc",
    // a Return runs the dialog again (seen, then ended by Escape).
    void end_and_type_after(const std::string& mode, const ENDING_ROW& c, int result)
    {
        SCOPED_TRACE(c.name);
        TEMP_TREE run;
        std::unique_ptr<RUNNING_PROGRAM> child = start(run, mode, c.focus_stop);
        ASSERT_GT(child->pid, 0);
        ASSERT_NE(window, 0u) << out(run);
        RECT dialog, stop, run_button;
        ASSERT_TRUE(type_and_run(run, &dialog, &stop, &run_button)) << out(run);
        const std::string name = (mode.empty() ? "" : mode + "_") + c.name;
        expect_dialog_seen(dialog, stop, run_button, c.focus_stop, name + "_open");

        type(ending_words(c, stop));

        const bool again = std::string(c.after) == "Return";
        if (again)
        {
            RECT second, second_stop, second_run;
            const bool second_seen = settled_dialog(run, 2, &second, &second_stop, &second_run);
            EXPECT_TRUE(second_seen) << "the Return after did not work Run";
            if (second_seen)
            {
                expect_dialog_seen(second, second_stop, second_run, c.focus_stop, name + "_again");
                type({"key", "Escape"});
            }
        }
        const std::string said = finish(run, child.get(), "ended " + std::string(again ? "2" : "1"));
        const std::string ended = " result=" + std::to_string(result) + " focus=run\n";
        EXPECT_NE(said.find("ended 1" + ended), std::string::npos) << said;
        if (again)
        {
            EXPECT_NE(said.find("ended 2" + ended), std::string::npos) << said;
        }
        EXPECT_EQ(said.find(again ? "run 3" : "run 2"), std::string::npos) << said;
    }

    // Once the program has said the line and whatever was typed last has
    // had its frames, stops it; what it said, with the field still "abc"
    // and a clean exit checked.
    std::string finish(const TEMP_TREE& run, RUNNING_PROGRAM* child, const std::string& last_said)
    {
        installer_session::wait_until([&] { return out(run).find(last_said) != std::string::npos; }, 5, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        child->stop(5);
        const std::string said = out(run);
        EXPECT_EQ(last_field_line(said), "field=abc") << said;
        EXPECT_TRUE(child->exited_cleanly()) << "status " << child->status << ": " << said;
        return said;
    }

    // The dialog of run n once the program has said where it rests and the
    // picture there has held still; false when either never came.
    bool settled_dialog(const TEMP_TREE& run, int n, RECT* dialog, RECT* stop, RECT* run_button)
    {
        return settled(run, "run " + std::to_string(n) + " ", dialog, stop, run_button);
    }

    // The same for the line said that begins so; run_button null for a line
    // that says none.
    bool settled(const TEMP_TREE& run, const std::string& said, RECT* dialog, RECT* stop, RECT* run_button)
    {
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
            (run_button != nullptr && !read_rect(line, "run_button", run_button)))
            return false;
        return held_still(*dialog);
    }

    // The window's picture of the rectangle has held still for a while;
    // false when it had not after five seconds.
    bool held_still(const RECT& r)
    {
        std::vector<uint32_t> last;
        int still = 0;
        return installer_session::wait_until(
            [&] {
                const std::vector<uint32_t> now = pixels(r);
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
        expect_frame_and_title(dialog, RECT{});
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

    // The dialog whole where it rests but for what covers it (a dialog over
    // it; width 0: nothing): the page shows nowhere else, and its red title
    // bar shows with its text.
    void expect_frame_and_title(const RECT& dialog, const RECT& cover)
    {
        const std::vector<uint32_t> whole = pixels(dialog);
        ASSERT_EQ(whole.size(), static_cast<size_t>(dialog.width * dialog.height));
        size_t page_showing = 0, uncovered = 0;
        for (int row = 0; row < dialog.height; row++)
            for (int column = 0; column < dialog.width; column++)
            {
                if (inside(cover, dialog.x + column, dialog.y + row))
                    continue;
                uncovered++;
                page_showing += whole[row * dialog.width + column] == paper ? 1 : 0;
            }
        EXPECT_LT(page_showing, uncovered / 100) << "the page shows where the dialog rests";
        const std::vector<uint32_t> title = pixels(RECT{dialog.x + 4, dialog.y + 2, dialog.width - 8, 20});
        size_t red = 0, title_text = 0;
        for (uint32_t p : title)
        {
            red += p == title_red ? 1 : 0;
            title_text += dark(p) ? 1 : 0;
        }
        EXPECT_GT(red, title.size() / 2) << "no title bar";
        EXPECT_GT(title_text, 20u) << "no title text";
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
// looked at), then the way the run ends and the key after it.
TEST_F(ModalProgressApp, TheDialogIsSeenAndTheFocusComesBackToTheButtonThatRanIt)
{
    const ENDING_ROW cases[] = {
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
    for (const ENDING_ROW& c : cases)
        end_and_type_after("", c, 1);
}

// Stop's callback deletes the dialog it runs in: the run ends with 0, and
// the focus comes back to Run as on every other way of ending, so the key
// after it acts there.
TEST_F(ModalProgressApp, ADialogDeletedByItsOwnStopGivesTheFocusBack)
{
    const ENDING_ROW cases[] = {
        {"escape_letter_at_once", ENDING::ESCAPE, "q", 0, 0, true},
        {"escape_letter_by_hand", ENDING::ESCAPE, "q", 250, 300, true},
        {"escape_return_at_once", ENDING::ESCAPE, "Return", 0, 0, true},
        {"return_letter_50", ENDING::RETURN, "q", 80, 50, true},
        {"return_return_200", ENDING::RETURN, "Return", 150, 200, true},
        {"click_letter_at_once", ENDING::CLICK, "q", 0, 0, true},
        {"click_return_by_hand", ENDING::CLICK, "Return", 200, 300, true},
        {"unfocused_escape_letter", ENDING::ESCAPE, "q", 50, 0, false},
    };
    for (const ENDING_ROW& c : cases)
        end_and_type_after("delete", c, 0);
}

// Run's callback runs the same dialog again once its first run has ended:
// the second run shows the dialog as the first did (it slides in and rests
// whole), ends as the first did, and gives the focus back to Run.
TEST_F(ModalProgressApp, TheSameDialogRunAgainIsSeenAndEndsAsTheFirstTime)
{
    const struct
    {
        const char* name;
        ENDING first;
        ENDING second;
        int hold_ms;
        bool look;   // the second run is looked at before it ends (else: typed at once)
    } cases[] = {
        {"escape_escape_by_hand", ENDING::ESCAPE, ENDING::ESCAPE, 150, true},
        {"return_click", ENDING::RETURN, ENDING::CLICK, 80, true},
        {"click_return", ENDING::CLICK, ENDING::RETURN, 0, true},
        {"escape_escape_at_once", ENDING::ESCAPE, ENDING::ESCAPE, 0, false},
        {"return_return_at_once", ENDING::RETURN, ENDING::RETURN, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TEMP_TREE run;
        std::unique_ptr<RUNNING_PROGRAM> child = start(run, "twice", true);
        ASSERT_GT(child->pid, 0);
        ASSERT_NE(window, 0u) << out(run);
        RECT dialog, stop, run_button;
        ASSERT_TRUE(type_and_run(run, &dialog, &stop, &run_button)) << out(run);
        expect_dialog_seen(dialog, stop, run_button, true, std::string("twice_") + c.name + "_first");

        std::vector<std::string> words = end_run_words(c.first, stop, c.hold_ms);
        if (c.look)
        {
            type(words);
            RECT second, second_stop, second_run;
            ASSERT_TRUE(settled_dialog(run, 2, &second, &second_stop, &second_run))
                << "the second run never came to rest: " << out(run);
            expect_dialog_seen(second, second_stop, second_run, true, std::string("twice_") + c.name + "_second");
            words.clear();
        }
        const std::vector<std::string> second_end = end_run_words(c.second, stop, c.hold_ms);
        words.insert(words.end(), second_end.begin(), second_end.end());
        const std::vector<std::string> letter = key_words("q", c.hold_ms);
        words.insert(words.end(), letter.begin(), letter.end());
        type(words);

        const std::string said = finish(run, child.get(), "ended 2");
        EXPECT_NE(said.find("ended 1 result=1 focus=run\n"), std::string::npos) << said;
        EXPECT_NE(said.find("ended 2 result=1 focus=run\n"), std::string::npos) << "the second run: " << said;
        EXPECT_EQ(said.find("run 3"), std::string::npos) << said;
    }
}

// The dialog's More runs a second dialog over its lower right: while the
// inner run waits the outer dialog stays drawn beneath it, and once the
// inner run ends the outer dialog is whole again, its More with the focus;
// the outer run then ends as usual.
TEST_F(ModalProgressApp, ARunInsideARunKeepsTheOuterDialogDrawn)
{
    const struct
    {
        const char* name;
        ENDING inner_ending;
        int hold_ms;
    } cases[] = {
        {"escape_at_once", ENDING::ESCAPE, 0},
        {"return_by_hand", ENDING::RETURN, 150},
        {"click", ENDING::CLICK, 80},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TEMP_TREE run;
        std::unique_ptr<RUNNING_PROGRAM> child = start(run, "nested", true);
        ASSERT_GT(child->pid, 0);
        ASSERT_NE(window, 0u) << out(run);
        RECT outer, outer_stop, run_button;
        ASSERT_TRUE(type_and_run(run, &outer, &outer_stop, &run_button)) << out(run);
        // More stands left of Stop, 70 pixels further left.
        const RECT more{outer_stop.x - 70, outer_stop.y, outer_stop.width - 20, outer_stop.height};
        type(click_words(more, 60));
        RECT inner, inner_stop;
        ASSERT_TRUE(settled(run, "inner 1 ", &inner, &inner_stop, nullptr)) << out(run);
        keep_picture(std::string("nested_") + c.name + "_inner");
        {
            SCOPED_TRACE("the outer dialog while the inner one waits");
            expect_frame_and_title(outer, inner);
        }
        {
            SCOPED_TRACE("the inner dialog");
            expect_frame_and_title(inner, RECT{});
        }

        type(end_run_words(c.inner_ending, inner_stop, c.hold_ms));
        ASSERT_TRUE(installer_session::wait_until(
            [&] { return out(run).find("inner ended 1") != std::string::npos; }, 5, 20))
            << out(run);
        // The outer dialog whole again, as it rested before.
        held_still(outer);
        {
            SCOPED_TRACE("the outer dialog once the inner run has ended");
            keep_picture(std::string("nested_") + c.name + "_after");
            expect_frame_and_title(outer, RECT{});
        }

        type({"key", "Escape", "sleep", "0.2", "key", "q"});
        const std::string said = finish(run, child.get(), "\nended 1");
        EXPECT_NE(said.find("inner ended 1 result=1 focus=more\n"), std::string::npos) << said;
        EXPECT_NE(said.find("\nended 1 result=1 focus=run\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("inner 2"), std::string::npos) << said;
    }
}

// A page button acting on press and repeat, worked by its hot key with the
// pointer away from it: its hover callback hears one enter as the key goes
// down and one leave as it comes up, however long the key is held and
// however often the button acts meanwhile.
TEST_F(ModalProgressApp, AHeldHotKeyTellsTheHoverCallbackOnce)
{
    const struct
    {
        const char* name;
        std::vector<int> holds_ms;   // each a press of F2, 200 ms apart
        size_t acts;                 // at least; a long hold repeats (300 ms, then every 30 ms)
    } cases[] = {
        {"held_1500", {1500}, 6},
        {"tapped_at_once", {0}, 1},
        {"held_100_twice", {100, 100}, 2},
        {"at_once_then_held_800", {0, 800}, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TEMP_TREE run;
        std::unique_ptr<RUNNING_PROGRAM> child = start(run, "hold", true);
        ASSERT_GT(child->pid, 0);
        ASSERT_NE(window, 0u) << out(run);
        std::vector<std::string> words = {"mousemove", "--window", std::to_string(window), "5", "250", "sleep", "0.2"};
        for (int hold : c.holds_ms)
        {
            const std::vector<std::string> press = key_words("F2", hold);
            words.insert(words.end(), press.begin(), press.end());
            words.insert(words.end(), {"sleep", "0.2"});
        }
        type(words);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        child->stop(5);
        const std::string said = out(run);
        std::string hovers;
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("hover ", 0) == 0)
                hovers += line.substr(6);
        std::string enter_then_leave;
        for (size_t i = 0; i < c.holds_ms.size(); i++)
            enter_then_leave += "10";
        EXPECT_EQ(hovers, enter_then_leave) << "1: an enter, 0: a leave; " << said;
        EXPECT_GE(count_lines(said, "held "), c.acts) << "the button did not act as the key was held: " << said;
        EXPECT_TRUE(child->exited_cleanly()) << "status " << child->status << ": " << said;
    }
}

}   // namespace
