// The clipboard against a second X client (xclip), with the event pump
// serving our side. The selection is shared by everything on a server, and
// tests run in parallel: each display test starts an Xvfb of its own (a fresh
// server, on which CLIPBOARD was never interned) and falls back to $DISPLAY
// only without Xvfb.
#include "platform/linux/clipboard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

#include "platform/linux/event_pump.h"
#include "child_program.h"
#include "platform/linux/window.h"
#include "x_test_server.h"

namespace {

const char* const xclip = "/usr/bin/xclip";

// Pumps our events until the child ends (at most five seconds), then its output.
std::string finish_while_pumping(CHILD& child)
{
    bool ended = false;
    for (int pass = 0; pass < 500 && !ended; ++pass) {
        pump_events();
        ended = waitpid(child.pid, nullptr, WNOHANG) == child.pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended)
        child.pid = -1;
    EXPECT_TRUE(ended) << "the other client did not finish";
    std::string text;
    char buffer[4096];
    ssize_t got;
    fcntl(child.output, F_SETFL, O_NONBLOCK);
    while ((got = read(child.output, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    stop_child(child);
    return text;
}

// What another client pastes from us with the target.
std::string pasted_by_other_client(const char* target)
{
    CHILD child = start_child({xclip, "-selection", "clipboard", "-o", "-t", target}, "", true);
    return finish_while_pumping(child);
}

// Another client offers the text for the one target and keeps running.
CHILD offer_from_other_client(const std::string& text, const char* target)
{
    return start_child({xclip, "-selection", "clipboard", "-i", "-quiet", "-t", target}, text, false);
}

// Waits until our paste sees the text (the other client needs a moment to
// take the selection).
std::string paste_eventually()
{
    for (int tries = 0; tries < 50; ++tries) {
        INT_S32 length = clipboard_text_length();
        if (length > 0) {
            std::vector<char> buffer(static_cast<size_t>(length) + 1, 'x');
            EXPECT_TRUE(clipboard_get_text(buffer.data(), static_cast<INT_U32>(buffer.size())));
            return std::string(buffer.data());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

bool open_test_window()
{
    WINDOW_REQUEST request = {"clipboard test", 64, 48, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, -1, -1};
    return open_window(&request, 0);
}

const char* const xvfb = "/usr/bin/Xvfb";

std::string xvfb_failure()
{
    if (access(xvfb, X_OK) != 0)
        return std::string("Xvfb could not be started: ") + xvfb + " is not installed";
    return "Xvfb could not be started: it gave no display number";
}

// An Xvfb of the test's own, made DISPLAY while the object lives.
class PRIVATE_X_SERVER
{
public:
    PRIVATE_X_SERVER() = default;
    PRIVATE_X_SERVER(const PRIVATE_X_SERVER&) = delete;
    PRIVATE_X_SERVER& operator=(const PRIVATE_X_SERVER&) = delete;
    ~PRIVATE_X_SERVER()
    {
        if (server <= 0)
            return;
        if (had_display)
            setenv("DISPLAY", saved_display.c_str(), 1);
        else
            unsetenv("DISPLAY");
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }

    bool start()
    {
        int number_pipe[2];
        if (access(xvfb, X_OK) != 0 || pipe(number_pipe) != 0)
            return false;
        server = fork();
        if (server == 0) {
            close(number_pipe[0]);
            int null_device = open("/dev/null", O_WRONLY);
            dup2(null_device, STDOUT_FILENO);
            dup2(null_device, STDERR_FILENO);
            std::string fd = std::to_string(number_pipe[1]);
            execl(xvfb, xvfb, "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(number_pipe[1]);
        std::string number;
        char c;
        while (read(number_pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(number_pipe[0]);
        if (number.empty())
            return false;
        const char* previous = getenv("DISPLAY");
        had_display = previous != nullptr;
        saved_display = had_display ? previous : "";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    pid_t server = -1;
    bool had_display = false;
    std::string saved_display;
};

class CLIPBOARD_X : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(xclip, X_OK) != 0)
            GTEST_SKIP() << "xclip is not installed";
        if (!server.start())
            GTEST_SKIP() << xvfb_failure();
        close_display_connection();
        ASSERT_TRUE(open_test_window());
    }
    void TearDown() override
    {
        clipboard_free_text();
        close_display_connection();
    }

    PRIVATE_X_SERVER server;
};

TEST(CLIPBOARD, held_text_without_a_display)
{
    close_display_connection();
    clipboard_free_text();
    EXPECT_EQ(clipboard_text_length(), 0);
    EXPECT_FALSE(clipboard_has_text());
    char buffer[8] = "keep";
    EXPECT_FALSE(clipboard_get_text(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "keep");

    clipboard_set_text("abcdef");
    EXPECT_EQ(clipboard_text_length(), 6);
    EXPECT_TRUE(clipboard_has_text());
    struct CASE
    {
        INT_U32 size;
        const char* expected;
    } cases[] = {{1, ""}, {4, "abc"}, {7, "abcdef"}, {8, "abcdef"}};
    for (const CASE& c : cases) {
        char out[16];
        memset(out, 'x', sizeof out);
        EXPECT_TRUE(clipboard_get_text(out, c.size));
        EXPECT_STREQ(out, c.expected) << c.size;
        EXPECT_EQ(out[c.size], 'x') << "written beyond size " << c.size;
    }
    // Size 0 writes nothing at all.
    char untouched = 'x';
    EXPECT_FALSE(clipboard_get_text(&untouched, 0));
    EXPECT_EQ(untouched, 'x');

    clipboard_set_text(nullptr);
    EXPECT_EQ(clipboard_held_text(), nullptr);
    EXPECT_EQ(clipboard_text_length(), 0);
}

TEST_F(CLIPBOARD_X, other_client_pastes_our_text)
{
    clipboard_set_text("copied by MARN");
    for (const char* target : {"UTF8_STRING", "TEXT", "COMPOUND_TEXT"}) {
        std::string pasted = pasted_by_other_client(target);
        // The text alone: no terminating zero reaches the other program.
        EXPECT_EQ(pasted, "copied by MARN") << target;
    }
    EXPECT_STREQ(clipboard_held_text(), "copied by MARN");
}

TEST_F(CLIPBOARD_X, we_read_text_offered_by_another_client)
{
    for (const char* target : {"UTF8_STRING", "STRING"}) {
        SCOPED_TRACE(target);
        std::string offered = std::string("offered as ") + target;
        CHILD other = offer_from_other_client(offered, target);
        EXPECT_EQ(paste_eventually(), offered);
        EXPECT_EQ(clipboard_text_length(), static_cast<INT_S32>(offered.size()));
        // A short buffer gets the start of the answer, terminated.
        char small[5];
        EXPECT_TRUE(clipboard_get_text(small, sizeof small));
        EXPECT_EQ(std::string(small), offered.substr(0, 4));
        stop_child(other);
    }
}

TEST_F(CLIPBOARD_X, another_owner_drops_our_copy)
{
    clipboard_set_text("ours");
    ASSERT_STREQ(clipboard_held_text(), "ours");
    CHILD other = offer_from_other_client("theirs", "UTF8_STRING");
    for (int pass = 0; pass < 250 && clipboard_held_text() != nullptr; ++pass) {
        pump_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(clipboard_held_text(), nullptr);
    EXPECT_EQ(paste_eventually(), "theirs");
    stop_child(other);
}

TEST_F(CLIPBOARD_X, owning_without_held_text_answers_nothing_at_once)
{
    clipboard_set_text("x");
    clipboard_set_text(nullptr);   // frees the text, keeps the selection
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(clipboard_text_length(), 0);
    char buffer[4] = "abc";
    EXPECT_FALSE(clipboard_get_text(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abc");
    // Asking ourselves would poll every target until it timed out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// Errors that reach the handler in force outside the clipboard's answer; in
// a program that handler ends the process.
int library_handler_errors = 0;

int counting_x_handler(Display*, XErrorEvent*)
{
    ++library_handler_errors;
    return 0;
}

// Another program on its own connection, asking for CLIPBOARD into a
// property of its window.
struct REQUESTER
{
    Display* display = nullptr;
    Window window = 0;
    Atom property = 0;

    bool open()
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return false;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        property = XInternAtom(display, "MARN_TEST_PASTE", False);
        return true;
    }
    void request()
    {
        XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, "UTF8_STRING", False),
                          property, window, CurrentTime);
        XSync(display, False);
    }
    // The answer's property (None for no text), pumping our side meanwhile;
    // false when none came within two seconds.
    bool answer(Atom* answered)
    {
        for (int pass = 0; pass < 200; ++pass) {
            pump_events();
            XSync(display, False);
            XEvent event;
            if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
                *answered = event.xselection.property;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string property_text()
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success && data != nullptr)
            text.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), items));
        if (data != nullptr)
            XFree(data);
        return text;
    }
    void close()
    {
        if (display != nullptr)
            XCloseDisplay(display);
        display = nullptr;
    }
};

TEST(ClipboardAnswer, VanishedRequesterAndOversizedTextEndNothing)
{
    START_X_TEST_SERVER(server, "320x240x24");
    ASSERT_TRUE(open_test_window());
    library_handler_errors = 0;
    XErrorHandler previous = XSetErrorHandler(counting_x_handler);

    // A requester that asks and is gone before the answer: the answer meets
    // BadWindow.
    clipboard_set_text("for a vanished window");
    REQUESTER vanishing;
    ASSERT_TRUE(vanishing.open());
    vanishing.request();
    vanishing.close();
    for (int pass = 0; pass < 5; ++pass)
        pump_events();
    XSync(x_display, False);
    EXPECT_EQ(library_handler_errors, 0) << "a vanished requester";

    // A text past the largest request is answered as no text, not sent.
    unsigned long units = XExtendedMaxRequestSize(x_display);
    if (units == 0)
        units = XMaxRequestSize(x_display);
    std::string huge(static_cast<size_t>(units) * 4, 'h');
    clipboard_set_text(huge.c_str());
    huge.clear();
    REQUESTER asking;
    ASSERT_TRUE(asking.open());
    asking.request();
    Atom answered = 0;
    ASSERT_TRUE(asking.answer(&answered));
    EXPECT_EQ(answered, static_cast<Atom>(None));
    XSync(x_display, False);
    EXPECT_EQ(library_handler_errors, 0) << "a text over the largest request";

    // A text that fits still arrives.
    clipboard_set_text("fits");
    asking.request();
    ASSERT_TRUE(asking.answer(&answered));
    EXPECT_EQ(answered, asking.property);
    EXPECT_EQ(asking.property_text(), "fits");
    asking.close();

    // The handler in force before is back, and gets the errors of other requests.
    EXPECT_EQ(XSetErrorHandler(counting_x_handler), counting_x_handler);
    XMapWindow(x_display, 0x7FFFFFF);
    XSync(x_display, False);
    EXPECT_EQ(library_handler_errors, 1);
    XSetErrorHandler(previous);
    clipboard_free_text();
}

TEST(CLIPBOARD_FRESH_SERVER, copy_and_paste_on_a_server_without_clipboard_atom)
{
    if (access(xclip, X_OK) != 0)
        GTEST_SKIP() << "xclip is not installed";
    close_display_connection();
    PRIVATE_X_SERVER server;
    if (!server.start())
        GTEST_SKIP() << xvfb_failure();
    ASSERT_TRUE(open_test_window());
    clipboard_set_text("fresh");
    std::string pasted = pasted_by_other_client("UTF8_STRING");
    EXPECT_TRUE(pasted == "fresh" || pasted == std::string("fresh", 6)) << pasted;
    clipboard_free_text();
    close_display_connection();
}

} // namespace
