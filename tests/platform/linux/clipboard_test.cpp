// The clipboard against a second X client (xclip), with the event pump
// serving our side. The selection is shared by everything on a server, and
// tests run in parallel: each display test starts an Xvfb of its own (a fresh
// server, on which CLIPBOARD was never interned) and falls back to $DISPLAY
// only without Xvfb.
#include "platform/linux/clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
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

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "core/marn_string.h"
#include "platform/linux/event_pump.h"
#include "child_program.h"
#include "platform/linux/window.h"
#include "selection_owner.h"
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
    void request(const char* target = "UTF8_STRING")
    {
        XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, target, False),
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
    // The answer's bytes up to a zero, and its type.
    std::string property_text(std::string* type_name = nullptr)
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
        if (type_name != nullptr) {
            char* name = type != None ? XGetAtomName(display, type) : nullptr;
            *type_name = name != nullptr ? name : "";
            if (name != nullptr)
                XFree(name);
        }
        return text;
    }
    void close()
    {
        if (display != nullptr)
            XCloseDisplay(display);
        display = nullptr;
    }
};

// COMPOUND_TEXT bytes as UTF-8, read by Xlib.
std::string utf8_from_compound_text(const std::string& bytes)
{
    XTextProperty property;
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    property.encoding = XInternAtom(x_display, "COMPOUND_TEXT", False);
    property.format = 8;
    property.nitems = bytes.size();
    char** list = nullptr;
    int count = 0;
    std::string text;
    if (Xutf8TextPropertyToTextList(x_display, &property, &list, &count) < Success)
        return "(unreadable)";
    for (int i = 0; i < count; ++i)
        text += list[i];
    if (list != nullptr)
        XFreeStringList(list);
    return text;
}

// Library texts (8-bit, characters above U+00FF in runs) and their forms on
// the X side. STRING carries ISO 8859-1, each character beyond it as '?'.
struct ROUND_TRIP
{
    const char* what;
    const char* text;       // library text
    const char* utf8;
    const char* string;     // what is offered as STRING
    bool latin1;            // STRING holds the text
    const char* compound;   // COMPOUND_TEXT another program may send
    const char* text_type;  // the type a TEXT request is answered with
};

const ROUND_TRIP round_trips[] = {
    {"Latin-1", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9", "\xE9t\xE9", true, "\xE9t\xE9", "STRING"},
    {"Cyrillic", "\x01,041F,0430,043F,043A,0430\x01 \x01,0401,0436\x01",
     "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xD0\x81\xD0\xB6", "????? ??", false,
     "\x1b\x2d\x4c\xbf\xd0\xdf\xda\xd0\x20\xa1\xd6", "COMPOUND_TEXT"},
    {"mixed", "Jos\xC9\xEA \x01,0401,0436\x01", "Jos\xC3\x89\xC3\xAA \xD0\x81\xD0\xB6", "Jos\xC9\xEA ??", false,
     "Jos\xc9\xea\x20\x1b\x2d\x4c\xa1\xd6", "COMPOUND_TEXT"},
    {"CJK", "\x01,4E2D,6587\x01", "\xE4\xB8\xAD\xE6\x96\x87", "??", false, "\x1b\x24\x28\x41\x56\x50\x4e\x44",
     "COMPOUND_TEXT"},
    {"emoji", "a\x01,D83D,DE00\x01", "a\xF0\x9F\x98\x80", "a?", false,
     "a\x1b\x25\x47\xf0\x9f\x98\x80\x1b\x25\x40", "COMPOUND_TEXT"},
};

// Round trips through xclip and a raw-Xlib owner, in every form.
class ClipboardRoundTrip : public CLIPBOARD_X
{
};

TEST_F(ClipboardRoundTrip, OtherProgramsPasteOurTextInTheFormTheyAskFor)
{
    REQUESTER requester;
    ASSERT_TRUE(requester.open());
    for (const ROUND_TRIP& c : round_trips) {
        SCOPED_TRACE(c.what);
        clipboard_set_text(c.text);
        EXPECT_EQ(pasted_by_other_client("UTF8_STRING"), c.utf8);
        EXPECT_EQ(pasted_by_other_client("STRING"), c.string);
        EXPECT_EQ(utf8_from_compound_text(pasted_by_other_client("COMPOUND_TEXT")), c.utf8);
        // TEXT comes as one of the others, named by its type.
        requester.request("TEXT");
        Atom answered = None;
        ASSERT_TRUE(requester.answer(&answered));
        ASSERT_EQ(answered, requester.property);
        std::string type;
        const std::string bytes = requester.property_text(&type);
        EXPECT_EQ(type, c.text_type);
        if (type == "STRING")
            EXPECT_EQ(bytes, c.string);
        else
            EXPECT_EQ(utf8_from_compound_text(bytes), c.utf8);
    }
    // TARGETS names every form offered.
    requester.request("TARGETS");
    Atom answered = None;
    ASSERT_TRUE(requester.answer(&answered));
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(requester.display, requester.window, requester.property, 0, 64, False, XA_ATOM,
                                 &type, &format, &items, &after, &data),
              Success);
    std::vector<std::string> names;
    for (unsigned long i = 0; i < items; ++i) {
        char* name = XGetAtomName(requester.display, reinterpret_cast<Atom*>(data)[i]);
        names.push_back(name);
        XFree(name);
    }
    XFree(data);
    for (const char* offered : {"UTF8_STRING", "STRING", "COMPOUND_TEXT", "TEXT", "TARGETS"})
        EXPECT_NE(std::find(names.begin(), names.end(), offered), names.end()) << offered;
    requester.close();
}

TEST_F(ClipboardRoundTrip, WePasteOtherProgramsTextByTheTypeOfTheirAnswer)
{
    clipboard_set_text("x");
    clipboard_set_text(nullptr);
    for (const ROUND_TRIP& c : round_trips) {
        SCOPED_TRACE(c.what);
        struct OFFER
        {
            const char* target;
            const char* bytes;
        } offers[] = {{"UTF8_STRING", c.utf8}, {"STRING", c.latin1 ? c.string : nullptr},
                      {"COMPOUND_TEXT", c.compound}};
        for (const OFFER& offer : offers) {
            if (offer.bytes == nullptr)
                continue;
            SCOPED_TRACE(offer.target);
            // xclip answers every request in the type it was given.
            CHILD other = offer_from_other_client(offer.bytes, offer.target);
            EXPECT_EQ(paste_eventually(), c.text);
            stop_child(other);
            // An owner that refuses every other target, UTF8_STRING included.
            SELECTION_OWNER owner = start_selection_owner(offer.target, offer.bytes);
            EXPECT_EQ(paste_eventually(), c.text);
            stop_selection_owner(owner);
        }
    }
}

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

// Waits until another client owns CLIPBOARD (it needs a moment to read its
// input and take the selection).
bool other_client_owns_clipboard()
{
    for (int tries = 0; tries < 250; ++tries) {
        const Window owner = XGetSelectionOwner(x_display, clipboard_atom);
        if (owner != None && owner != x_window)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Where two texts first differ (a printout of a megabyte says nothing).
size_t first_difference(const std::string& a, const std::string& b)
{
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

std::string repeated(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Counted words, so a piece lost, doubled or out of order shows.
std::string counted_words(size_t bytes)
{
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += std::to_string(i) + (i % 16 == 15 ? '\n' : ' ');
    text.resize(bytes);
    return text;
}

// Another program's answer, as our paste reads it: whole, as letters, or not
// at all.
class ClipboardPaste : public CLIPBOARD_X
{
};

TEST_F(ClipboardPaste, AnAnswerArrivesWholeAsLettersOrNotAtAll)
{
    const std::string megabyte = counted_words(1024 * 1024);
    const struct
    {
        const char* what;
        bool by_xclip;   // else an owner that answers the one target in one property
        const char* target;
        std::string offered;
        bool pasted;
        std::string expected;   // library text
    } cases[] = {
        {"100,000 bytes in one property", true, "UTF8_STRING", repeated("\xC3\xA9", 50000), true,
         std::string(50000, '\xE9')},
        {"a megabyte in pieces (INCR)", true, "UTF8_STRING", megabyte, true, megabyte},
        {"one property past the limit", false, "UTF8_STRING", std::string(CLIPBOARD_ANSWER_LIMIT + 1, 'a'), false,
         ""},
        {"pieces past the limit", true, "UTF8_STRING", std::string(CLIPBOARD_ANSWER_LIMIT + 1, 'b'),
         false, ""},
        {"run and colour bytes in UTF-8", true, "UTF8_STRING", "b\x02\x03" "c\td\ne", true, "bc\td\ne"},
        {"controls and a zero in ISO 8859-1", false, "STRING", std::string("x\x01y\0z\x1f\xE9\r!", 9), true,
         "xyz\xE9\r!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CHILD xclip_owner;
        SELECTION_OWNER raw_owner;
        if (c.by_xclip)
            xclip_owner = offer_from_other_client(c.offered, c.target);
        else
            raw_owner = start_selection_owner(c.target, c.offered);
        ASSERT_TRUE(other_client_owns_clipboard());

        const INT_S32 length = clipboard_text_length();
        std::vector<char> buffer(c.expected.size() + 2, 'x');
        const bool got = clipboard_get_text(buffer.data(), static_cast<INT_U32>(buffer.size()));
        if (c.pasted) {
            EXPECT_EQ(length, static_cast<INT_S32>(c.expected.size()));
            EXPECT_TRUE(got);
            const std::string pasted(buffer.data(), strnlen(buffer.data(), buffer.size()));
            EXPECT_EQ(pasted.size(), c.expected.size());
            EXPECT_TRUE(pasted == c.expected) << "first difference at " << first_difference(pasted, c.expected);
        } else {
            EXPECT_EQ(length, 0);
            EXPECT_FALSE(got);
            EXPECT_EQ(buffer[0], 'x');
        }

        if (c.by_xclip)
            stop_child(xclip_owner);
        else
            stop_selection_owner(raw_owner);
    }
}

// A paste asks the owner once: its one answer gives both the text and its
// length, so a large answer crosses once.
TEST_F(ClipboardPaste, AStringPasteAsksTheOwnerOnce)
{
    const std::string megabyte = counted_words(1024 * 1024);
    const struct
    {
        const char* what;
        std::string offered;   // UTF-8
        size_t piece;          // 0: in one property
        std::string expected;  // library text
    } cases[] = {
        {"a word in one property", "d\xC3\xA9j\xC3\xA0 \xF0\x9F\x98\x80", 0, "d\xE9j\xE0 \x01,D83D,DE00\x01"},
        {"a megabyte in pieces (INCR)", megabyte, 64 * 1024, megabyte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SELECTION_OWNER owner = start_selection_owner("UTF8_STRING", c.offered, c.piece);
        ASSERT_TRUE(other_client_owns_clipboard());
        MARN_STRING pasted("old");
        EXPECT_TRUE(pasted.paste_from_clipboard());
        const std::string text = pasted.text != nullptr ? pasted.text : "";
        EXPECT_TRUE(text == c.expected) << "first difference at " << first_difference(text, c.expected);
        EXPECT_EQ(text_requests(owner), 1);
        stop_selection_owner(owner);
    }
}

TEST_F(ClipboardPaste, CopiedTextCarriesItsLettersWithoutCodes)
{
    const struct
    {
        const char* what;
        const char* text;   // library text copied
        const char* held;   // what we hold, and paste ourselves
        const char* utf8;   // what another program pastes
    } cases[] = {
        {"a text colour and its restore", "A\x02" "255,255,0,0\x02" "B\x02\x02" "C", "ABC", "ABC"},
        {"a background and its restore", "x\x03" "255,0,0,255\x03" "y\x03\x03" "z", "xyz", "xyz"},
        {"a colour inside a run", "\x01,0416\x02" "9,9,9,9\x02" ",0417\x01!", "\x01,0416,0417\x01!",
         "\xD0\x96\xD0\x97!"},
        {"a code drawn as a character after a group", "a\x02" "1,2,3,4\x02\x02" "b", "ab", "ab"},
        {"a group never closed ends the text", "ab\x02" "1,2", "ab", "ab"},
        {"controls but tab and line feed", "t\ta\x1b" "b\nc\x04", "t\tab\nc", "t\tab\nc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clipboard_set_text(c.text);
        EXPECT_STREQ(clipboard_held_text(), c.held);
        EXPECT_EQ(pasted_by_other_client("UTF8_STRING"), c.utf8);
    }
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
