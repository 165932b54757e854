// A program that ran frames and then waits for keys in a loop of its own
// (tests/programs/own_key_loop.cpp), typed at with xdotool as a program
// types and as a person does: it gets every letter and key in order, and its
// loop idles once nothing is typed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace

TEST(OwnKeyLoop, AProgramThatRanFramesGetsEveryKeyInOrderInALoopOfItsOwn)
{
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    const std::string program = test_program_folder() + "/own_key_loop";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    START_X_TEST_SERVER(server);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(ignore_x_error);
    const auto seconds = [](int ms) { return std::to_string(ms / 1000.0); };
    const std::vector<std::string> keys = {"h", "i", "space", "shift+b", "o", "b", "Tab", "Return", "Escape"};
    const auto as_a_program = [&](int delay_ms) {
        std::vector<std::string> words = {"key", "--delay", std::to_string(delay_ms)};
        words.insert(words.end(), keys.begin(), keys.end());
        return words;
    };
    // As a person types: each key held, the next a moment after.
    const auto by_hand = [&](int hold_ms, int gap_ms) {
        std::vector<std::string> words;
        for (const std::string& key : keys)
            words.insert(words.end(), {"keydown", key, "sleep", seconds(hold_ms), "keyup", key, "sleep",
                                       seconds(gap_ms)});
        return words;
    };
    const struct
    {
        const char* how;
        std::vector<std::string> words;
    } cases[] = {
        {"as a program types, at once", as_a_program(0)},
        {"as a program types, 50 ms apart", as_a_program(50)},
        {"by hand, held 50 ms, 100 ms apart", by_hand(50, 100)},
        {"by hand, held 200 ms, 250 ms apart", by_hand(200, 250)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TEMP_TREE tree;
        RUNNING_PROGRAM child(program, tree, plain_environment(server.name, tree), tree.sub("out.txt"));
        ASSERT_GT(child.pid, 0);
        const Window window = child.window_when(
            display, 320, 200, [&](Window) { return tree.read_file("out.txt").find("waiting") != std::string::npos; },
            20);
        ASSERT_NE(window, 0u) << tree.read_file("out.txt");
        // The keys go to the program's window.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::vector<std::string> command = {"/usr/bin/xdotool"};
        command.insert(command.end(), c.words.begin(), c.words.end());
        CHILD typist = start_child(command, "", false);
        ASSERT_GT(typist.pid, 0);
        EXPECT_TRUE(child.wait(15)) << "Escape did not end the loop";
        // Else a quit request ends the loop, and it says what it got.
        child.stop(5);
        waitpid(typist.pid, nullptr, 0);
        typist.pid = -1;
        stop_child(typist);
        const std::string out = tree.read_file("out.txt");
        EXPECT_NE(out.find("text=hi Bob\\x09\\x0A\\x1B\n"), std::string::npos) << out;
        EXPECT_NE(out.find("keys=Tab Return Escape\n"), std::string::npos) << out;
        const std::string rate_name = "pumps_in_the_last_second=";
        const size_t rate = out.find(rate_name);
        ASSERT_NE(rate, std::string::npos) << out;
        EXPECT_LT(std::stoi(out.substr(rate + rate_name.size())), 200) << "the loop spins";
        EXPECT_TRUE(child.exited_cleanly()) << "status " << child.status << ": " << out;
    }
    XCloseDisplay(display);
}
