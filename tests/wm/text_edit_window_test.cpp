// A text entry field and a text window in a real window on a private X server,
// driven by real XTEST key, button and wheel events through the event pump,
// with xclip as the other clipboard client.
#include "window_page_fixture.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/clipboard.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/style_set.h"
#include "child_program.h"
#include "selection_owner.h"
#include "wm/button.h"
#include "wm/dialog.h"
#include "wm/text_edit.h"
#include "wm/text_window.h"

namespace
{

const char* const xclip = "/usr/bin/xclip";

WM_TEXT_EDIT* field = nullptr;
WM_TEXT_WIN* window = nullptr;
WM_BUTTON* ok_button = nullptr;   // after the field in the focus order
int returns = 0;
std::string text_at_return;   // the field's text as Return last reported
int ok_presses = 0;
std::string text_at_ok;       // the field's text as OK was last pressed
INT_S16 mono_slot = -1;
// A dialog with a field of its own, over the page's field; its button,
// worked by Escape, removes it.
WM_DIALOG* over_dialog = nullptr;
WM_TEXT_EDIT* dialog_field = nullptr;
WM_BUTTON* dialog_button = nullptr;   // closes the dialog; Escape is its hot key
int dialog_closes = 0;

ACTION_CODE on_field(WM_SCREEN_OBJECT* object, void*, PTR_INT_CAST)
{
    WM_TEXT_EDIT* edit = static_cast<WM_TEXT_EDIT*>(object);
    if (edit->return_pressed)
    {
        returns++;
        text_at_return = edit->text.text != nullptr ? edit->text.text : "";
    }
    return 0;
}

ACTION_CODE on_ok(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    ok_presses++;
    text_at_ok = field->text.text != nullptr ? field->text.text : "";
    return ACTION_HANDLED;
}

void build_page(WM_PAGE_MANAGER* manager)
{
    WM_STYLE_SET style;
    style.fg_colour = 0xFF000000;
    style.bg_colour = 0xFFFFFFFF;
    field = new WM_TEXT_EDIT(10, 10, 200, 100, "", &style, on_field, nullptr, 0);
    manager->current_area->add_child(field, false);
    ok_button = new WM_BUTTON(1, on_ok, nullptr, 0);
    ARGB_COLOUR face = 0xFFC0C0C0;
    ok_button->init(240, 10, 289, 39, "OK", &face, &face, &face, BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2,
                    0xFFFF, 0xFFFF, BUTTON_ON_RELEASE);
    ok_button->focusable = 1;
    manager->current_area->add_child(ok_button, false);
    WM_STYLE_SET text_style, bar_style;
    text_style.ssf = SSF_TOP_ALIGN_TEXT | SSF_LEFT_JUSTIFY_TEXT;
    text_style.fg_colour = 0xFF000000;
    text_style.font_id = (INT_U8)mono_slot;
    text_style.font_x_sz = 8;
    text_style.font_y_sz = 14;
    text_style.bg_colour = 0xFFFFFFFF;
    text_style.border_left_gap = text_style.border_right_gap = 2;
    text_style.border_top_gap = text_style.border_bottom_gap = 2;
    window = new WM_TEXT_WIN(10, 60, 289, 189, &text_style, &bar_style, 200, 0, nullptr, nullptr, 0);
    const ARGB_COLOUR black = 0xFF000000;
    for (int i = 0; i < 100; i++)
        window->add_text(("line " + std::to_string(i)).c_str(), nullptr, &black, 0, 1);
    manager->current_area->add_child(window, false);
}

class TextEditWindowTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        if (!open_page_window("Text", 300, 200))
            return;
        returns = 0;
        mono_slot = -1;
        // No fonts_builtin_off: it would last for the tests after this one.
        mono_slot = load_mono_face();
        if (mono_slot < 0)
            return;
        start_page(build_page);
        field->set_focus();
    }

    void TearDown() override
    {
        manager.reset();
        field = nullptr;
        window = nullptr;
        ok_button = nullptr;
        over_dialog = nullptr;
        dialog_field = nullptr;
        dialog_button = nullptr;
        clipboard_free_text();
        WINDOW_PAGE_TEST::TearDown();
    }

    // A key with a modifier held across frames on either side of it.
    void chord(KeySym modifier, KeySym keysym, const std::function<bool()>& done)
    {
        key(modifier, true);
        frames(3);
        tap(keysym);
        EXPECT_TRUE(frames_until(done)) << XKeysymToString(keysym);
        key(modifier, false);
        frames(3);
    }
    void type(const std::string& text)
    {
        for (char c : text)
        {
            const size_t before = strlen(field->text.text != nullptr ? field->text.text : "");
            auto grown = [before] { return strlen(field->text.text != nullptr ? field->text.text : "") > before; };
            if (c == ' ')
            {
                tap(XK_space);
                ASSERT_TRUE(frames_until(grown));
            }
            else if (isupper((unsigned char)c))
                chord(XK_Shift_L, (KeySym)tolower((unsigned char)c), grown);
            else
            {
                tap((KeySym)c);
                ASSERT_TRUE(frames_until(grown));
            }
        }
    }
    std::string text() const { return field->text.text != nullptr ? field->text.text : ""; }
    // Waits until the other client holds the selection.
    bool other_client_offers_text()
    {
        bool owned = false;
        for (int tries = 0; tries < 100 && !owned; tries++)
        {
            pump_events();
            owned = clipboard_text_length() > 0;
            if (!owned)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return owned;
    }
};

}   // namespace

TEST_F(TextEditWindowTest, TypeSelectCopyPasteAndReturn)
{
    if (access(xclip, X_OK) != 0)
        GTEST_SKIP() << "xclip is not installed";
    type("Hello world");
    EXPECT_EQ(text(), "Hello world");
    chord(XK_Shift_L, XK_Home, [] { return field->selection_anchor == 11 && field->selection_end == 0; });
    chord(XK_Control_L, XK_c, [] { return clipboard_held_text() != nullptr; });
    EXPECT_STREQ(clipboard_held_text(), "Hello world");
    tap(XK_End);
    ASSERT_TRUE(frames_until([] { return field->cursor == 11 && field->selection_anchor == -1; }));
    chord(XK_Control_L, XK_v, [this] { return text().size() == 22; });
    EXPECT_EQ(text(), "Hello worldHello world");
    key(XK_Return, true);
    frames(5);
    EXPECT_EQ(returns, 0) << "Return acts on release";
    key(XK_Return, false);
    ASSERT_TRUE(frames_until([] { return returns == 1; }));
    frames(5);
    EXPECT_EQ(returns, 1);

    // Another client reads the copy.
    CHILD reader = start_child({xclip, "-selection", "clipboard", "-o"}, "", true);
    bool ended = false;
    for (int pass = 0; pass < 500 && !ended; ++pass)
    {
        pump_events();
        ended = waitpid(reader.pid, nullptr, WNOHANG) == reader.pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended)
        reader.pid = -1;
    ASSERT_TRUE(ended);
    std::string read;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(reader.output, buffer, sizeof buffer)) > 0)
        read.append(buffer, (size_t)got);
    stop_child(reader);
    // The text alone, with no terminating zero.
    EXPECT_EQ(read, "Hello world");
}

// A French layout, and the new-folder box's filter on the field: a name
// typed with accented letters arrives whole. Letters the layout has are
// typed on their keys, the others on a spare key as xdotool types them.
// Letters and the keys that edit or report the text, typed faster than the
// frames come, edit it as typed slowly: the characters after a key wait
// until it has acted.
TEST_F(TextEditWindowTest, KeysTypedWithinOneFrameEditInTheOrderTyped)
{
    if (mono_slot < 0)
        GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    struct CASE
    {
        const char* name;
        std::initializer_list<KeySym> keys;
        int gap_ms;   // 0: as fast as a program types, a doubled letter within one millisecond
        const char* text;
        int returns;
        const char* at_return;
        int ok_presses;
    };
    const CASE cases[] = {
        {"BackSpace between letters", {XK_a, XK_b, XK_BackSpace, XK_c}, 3, "ac", 0, "", 0},
        {"Left between letters", {XK_a, XK_b, XK_Left, XK_c}, 3, "acb", 0, "", 0},
        {"Home after letters", {XK_a, XK_b, XK_Home, XK_c, XK_End, XK_d}, 3, "cabd", 0, "", 0},
        {"Delete after Left", {XK_a, XK_b, XK_Left, XK_Delete, XK_c}, 3, "ac", 0, "", 0},
        {"Return after a letter", {XK_x, XK_Return}, 3, "x", 1, "x", 0},
        {"letters after Return", {XK_x, XK_Return, XK_y}, 3, "xy", 1, "x", 0},
        {"Home and a letter after a doubled letter", {XK_h, XK_e, XK_l, XK_l, XK_o, XK_Home, XK_x}, 0, "xhello", 0,
         "", 0},
        {"Return after a doubled letter", {XK_h, XK_e, XK_l, XK_l, XK_o, XK_Return}, 0, "hello", 1, "hello", 0},
        {"Tab and Return after a doubled letter", {XK_h, XK_e, XK_l, XK_l, XK_o, XK_Tab, XK_Return}, 0, "hello", 0,
         "", 1},
        {"a letter typed three times", {XK_a, XK_a, XK_a, XK_BackSpace, XK_b}, 0, "aab", 0, "", 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        field->set_focus();
        field->set_text("");
        returns = 0;
        text_at_return.clear();
        ok_presses = 0;
        text_at_ok.clear();
        frames(2);
        tap_within_one_frame(c.keys, c.gap_ms);
        frames(20);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(returns, c.returns);
        EXPECT_EQ(text_at_return, c.at_return);
        EXPECT_EQ(ok_presses, c.ok_presses);
        if (c.ok_presses > 0)
        {
            EXPECT_EQ(text_at_ok, c.text) << "OK pressed before the field had every letter";
        }
    }
}

TEST_F(TextEditWindowTest, AFrenchNameIsTypedWhole)
{
    ASSERT_EQ(set_keyboard_layout("fr"), 0) << "setxkbmap";
    XSync(sender, False);   // takes the new map's notice
    field->filter = WM_TEXT_EDIT::accept_char;
    const char* name = "\xC9toiles \xE9t\xE9";
    for (const char* p = name; *p != 0; p++)
    {
        const KeySym keysym = *p == ' ' ? XK_space : (KeySym)(unsigned char)*p;
        const size_t before = text().size();
        KeyCode code = XKeysymToKeycode(sender, keysym);
        int per_code = 0;
        KeySym* symbols = code != 0 ? XGetKeyboardMapping(sender, code, 1, &per_code) : nullptr;
        const bool unshifted = symbols != nullptr && per_code > 0 && symbols[0] == keysym;
        if (symbols != nullptr)
            XFree(symbols);
        const KeyCode spare = unshifted ? 0 : map_spare_key(sender, keysym);
        if (!unshifted)
            code = spare;
        ASSERT_NE(code, 0) << "no key for " << (int)(unsigned char)*p;
        XTestFakeKeyEvent(sender, code, True, CurrentTime);
        XTestFakeKeyEvent(sender, code, False, CurrentTime);
        XSync(sender, False);
        const bool grown = frames_until([&] { return text().size() > before; });
        if (spare != 0)
            clear_spare_key(sender, spare);
        ASSERT_TRUE(grown) << "after " << text();
    }
    EXPECT_EQ(text(), name);
}

// A key bound to dead_circumflex, as xmodmap binds one: "^" then "e" types
// ê, so "Fêtes" arrives whole.
TEST_F(TextEditWindowTest, ADeadKeyPutsItsMarkOnTheNextLetter)
{
    const KeyCode dead = map_spare_key(sender, XK_dead_circumflex);
    ASSERT_NE(dead, 0) << "no spare key code";
    type("F");
    XTestFakeKeyEvent(sender, dead, True, CurrentTime);
    XTestFakeKeyEvent(sender, dead, False, CurrentTime);
    XSync(sender, False);
    frames(2);
    tap(XK_e);
    const bool typed = frames_until([this] { return text().size() == 2; });
    clear_spare_key(sender, dead);
    ASSERT_TRUE(typed) << text();
    type("tes");
    EXPECT_EQ(text(), "F\xEAtes");
}

namespace
{

ACTION_CODE close_over_dialog(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    dialog_closes++;
    remove_popup(&page_manager->areas[0], over_dialog, true, false);
    over_dialog = nullptr;
    dialog_field = nullptr;
    dialog_button = nullptr;
    return ACTION_HANDLED;
}

void open_over_dialog()
{
    static const DIALOG_EFFECTS no_effects = {0, 100, 100, 0xE0};
    over_dialog = new WM_DIALOG(20, 20, 200, 120, nullptr, nullptr, nullptr, nullptr, &no_effects);
    WM_STYLE_SET style;
    style.fg_colour = 0xFF000000;
    style.bg_colour = 0xFFFFFFFF;
    dialog_field = new WM_TEXT_EDIT(10, 10, 150, 30, "", &style, nullptr, nullptr, 0);
    over_dialog->add_child(dialog_field, true);
    WM_BUTTON* close = new WM_BUTTON(1, close_over_dialog, nullptr, 0);
    ARGB_COLOUR face = 0xFFC0C0C0;
    close->init(10, 60, 49, 79, "X", &face, &face, &face, BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2, 0xFFFF,
                0xFFFF, BUTTON_ON_RELEASE);
    close->set_hot_key(XK_Escape);
    over_dialog->add_child(close, true);
    dialog_button = close;
    add_popup(&page_manager->areas[0], over_dialog, false);
    dialog_field->set_focus();
}

std::string dialog_text()
{
    return dialog_field != nullptr && dialog_field->text.text != nullptr ? dialog_field->text.text : "";
}

}   // namespace

// Keys typed faster than the frames come, while a dialog shows over the
// focused field, edit the dialog's field in the order typed; Escape after a
// stray dead key closes the dialog once; none of it reaches the field
// behind, which has the focus again when the dialog goes.
TEST_F(TextEditWindowTest, ADialogOverTheFieldTakesTheKeysAndGivesTheFocusBack)
{
    if (mono_slot < 0)
        GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    dialog_closes = 0;
    field->set_text("");
    frames(2);
    tap_within_one_frame({XK_o, XK_k});
    ASSERT_TRUE(frames_until([this] { return text() == "ok"; })) << text();
    open_over_dialog();
    frames(2);

    tap_within_one_frame({XK_a, XK_b, XK_BackSpace, XK_c});
    EXPECT_TRUE(frames_until([] { return dialog_text() == "ac"; })) << dialog_text();
    frames(5);
    EXPECT_EQ(dialog_text(), "ac");
    EXPECT_EQ(text(), "ok") << "a key reached the field behind the dialog";

    const KeyCode dead = map_spare_key(sender, XK_dead_circumflex);
    ASSERT_NE(dead, 0) << "no spare key code";
    XTestFakeKeyEvent(sender, dead, True, CurrentTime);
    XTestFakeKeyEvent(sender, dead, False, CurrentTime);
    XSync(sender, False);
    frames(2);
    tap(XK_Escape);
    const bool closed = frames_until([] { return over_dialog == nullptr; });
    clear_spare_key(sender, dead);
    ASSERT_TRUE(closed) << "Escape after a dead key";
    frames(5);
    EXPECT_EQ(dialog_closes, 1);
    EXPECT_EQ(focus_object, field) << "closing the dialog gives the focus back";
    EXPECT_EQ(text(), "ok");

    // The field is as it was: the letters typed next follow what was typed
    // before the dialog, they do not replace it.
    tap_within_one_frame({XK_x, XK_y});
    EXPECT_TRUE(frames_until([this] { return text() == "okxy"; })) << text();
}

// A program types at once (xdotool with no delay) while the frames come
// slowly, a dialog with a field and a button over the page's field: the
// keys act one a frame in the order typed. Tab and Return press the
// dialog's button with the whole word in its field; the letters typed
// after Escape closed the dialog go to the page's field, which has the
// focus again; none of the dialog's keys reach it.
TEST_F(TextEditWindowTest, AProgramTypingAtOnceBetweenSlowFramesActsInOrder)
{
    if (mono_slot < 0)
        GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    struct CASE
    {
        const char* name;
        std::vector<std::string> keys;
        const char* in_dialog;
        const char* in_field;
    };
    const CASE cases[] = {
        {"a doubled letter, Tab and Return", {"h", "e", "l", "l", "o", "Tab", "Return"}, "hello", ""},
        {"letters after the Escape that closed the dialog", {"a", "b", "b", "Escape", "x", "y"}, "abb", "xy"},
        {"Return Return on the button", {"Tab", "Return", "Return", "z"}, "", "z"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        field->set_text("");
        dialog_closes = 0;
        frames(2);
        open_over_dialog();
        dialog_button->focusable = 1;   // Tab reaches it from the field
        frames(2);
        std::string dialog_text_at_close;
        std::vector<std::string> words = {"/usr/bin/xdotool", "key", "--delay", "0"};
        words.insert(words.end(), c.keys.begin(), c.keys.end());
        CHILD typist = start_child(words, "", false);
        // Frames 40 ms apart, as a busy program's come.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until)
        {
            const std::string before = dialog_text();
            pump_events();
            manager->run_frame(1);
            if (over_dialog == nullptr && dialog_text_at_close.empty())
                dialog_text_at_close = before.empty() ? "-" : before;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        int status = -1;
        waitpid(typist.pid, &status, 0);
        typist.pid = -1;
        stop_child(typist);
        EXPECT_EQ(status, 0) << "xdotool";
        EXPECT_EQ(over_dialog, nullptr) << "the dialog is still open";
        EXPECT_EQ(dialog_closes, 1);
        EXPECT_EQ(dialog_text_at_close, *c.in_dialog != 0 ? c.in_dialog : "-");
        EXPECT_EQ(text(), c.in_field);
        EXPECT_EQ(focus_object, field) << "closing the dialog gives the focus back";
        if (over_dialog != nullptr)
            close_over_dialog(nullptr, nullptr, 0);
        frames(2);
    }
}

// Ctrl+A pressed and let go, Control too, before one frame sees any of it
// (automated input, a fast typist): the field selects all, it types no "a".
TEST_F(TextEditWindowTest, AQuickCtrlASelectsAll)
{
    type("hello");
    tap(XK_End);
    ASSERT_TRUE(frames_until([] { return field->cursor == 5 && field->selection_anchor == -1; }));
    key(XK_Control_L, true);
    tap(XK_a);
    key(XK_Control_L, false);
    ASSERT_TRUE(frames_until([this] { return field->selection_anchor != -1 || text() != "hello"; }));
    frames(3);
    EXPECT_EQ(text(), "hello");
    EXPECT_EQ(field->selection_anchor, 0);
    EXPECT_EQ(field->selection_end, 5);
}

TEST_F(TextEditWindowTest, LargeOfferedTextPastesCutToTheMaximum)
{
    if (access(xclip, X_OK) != 0)
        GTEST_SKIP() << "xclip is not installed";
    const std::string offered(64 * 1024, 'q');
    CHILD offer = start_child({xclip, "-selection", "clipboard", "-i", "-quiet"}, offered, false);
    ASSERT_TRUE(other_client_offers_text());
    chord(XK_Control_L, XK_v, [this] { return !text().empty(); });
    EXPECT_EQ(text(), std::string(100, 'q'));
    stop_child(offer);
}

TEST_F(TextEditWindowTest, OfferedControlBytesPasteTheLettersAfterThem)
{
    if (access(xclip, X_OK) != 0)
        GTEST_SKIP() << "xclip is not installed";
    // Bytes that would be a colour code in the field: the letters after them
    // were lost.
    CHILD offer = start_child({xclip, "-selection", "clipboard", "-i", "-quiet", "-t", "UTF8_STRING"},
                              "b\x02\x03" "c\td\ne", false);
    ASSERT_TRUE(other_client_offers_text());
    chord(XK_Control_L, XK_v, [this] { return !text().empty(); });
    // The field takes no tab or line feed.
    EXPECT_EQ(text(), "bcde");
    stop_child(offer);
}

// Ctrl+V into a field asks the owner once, and takes what the field has room
// for: a 4 MiB answer in pieces into a room of 20 gives its first 20
// characters, and a field that takes pastes whole refuses it whole.
TEST_F(TextEditWindowTest, APasteAsksTheOwnerOnceAndTakesWhatFits)
{
    // "déjà vu " over and over, as much as an answer may hold.
    const std::string words = "d\xC3\xA9j\xC3\xA0 vu ";
    std::string deja_vu;
    while (deja_vu.size() + words.size() <= CLIPBOARD_ANSWER_LIMIT)
        deja_vu += words;
    const struct
    {
        const char* what;
        std::string offered;   // UTF-8
        size_t piece;          // 0: in one property
        INT_S32 room;
        bool whole;
        const char* expected;
    } cases[] = {
        {"a short text", "Ab\xC3\xA9 \xF0\x9F\x98\x80", 0, 100, false, "Ab\xE9 \x01,D83D,DE00\x01"},
        {"a pair that fits to the last byte, and one that does not", "a\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 0, 13,
         false, "a\x01,D83D,DE00\x01"},
        {"4 MiB in pieces into a room of 20", deja_vu, 64 * 1024, 20, false,
         "d\xE9j\xE0 vu d\xE9j\xE0 vu d\xE9j\xE0"},
        {"4 MiB in pieces into a whole paste's room of 20", deja_vu, 64 * 1024, 20, true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        field->set_text("");
        field->set_max_length(c.room);
        field->paste_whole = c.whole ? 1 : 0;
        SELECTION_OWNER owner = start_selection_owner("UTF8_STRING", c.offered, c.piece);
        bool owned = false;
        for (int tries = 0; tries < 250 && !owned; tries++)
        {
            const Window holder = XGetSelectionOwner(x_display, clipboard_atom);
            owned = holder != None && holder != x_window;
            if (!owned)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(owned) << "the other program holds no selection";
        // The paste ends within the frame that asked.
        chord(XK_Control_L, XK_v, [&owner] { return text_requests(owner) > 0; });
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(text_requests(owner), 1);
        stop_selection_owner(owner);
    }
}

TEST_F(TextEditWindowTest, WheelNotchesScrollALongTextWindow)
{
    ASSERT_NE(window->scroll_bar, nullptr);
    const INT_S32 before = window->scroll_position.get_int(&window->scroll_position.value);
    EXPECT_EQ(before, 0) << "a log shows its newest rows";
    // The row at the window's top, read back from the server.
    auto top_row_image = [this] {
        frames(2);
        XImage* image = XGetImage(sender, x_window, 12, 62, 200, 16, AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        if (image != nullptr)
        {
            for (int py = 0; py < 16; py++)
                for (int px = 0; px < 200; px++)
                    pixels.push_back(XGetPixel(image, px, py));
            XDestroyImage(image);
        }
        return pixels;
    };
    const std::vector<unsigned long> shown_before = top_row_image();
    move(150, 120);
    ASSERT_TRUE(frames_until([] { return mouse_x == 150; }));
    for (int notch = 0; notch < 3; notch++)
        click(4);
    ASSERT_TRUE(frames_until(
        [&] { return window->scroll_position.get_int(&window->scroll_position.value) > before; }));
    frames(5);
    EXPECT_GT(window->scroll_position.get_int(&window->scroll_position.value), before);
    EXPECT_NE(top_row_image(), shown_before) << "other rows are shown";
}

// Letters go to what has the focus as they come: typed after Tab gave the
// focus to the button, which takes none, they are gone, and the field keeps
// what was typed into it. Sixty letters typed at full speed all arrive, in
// order.
TEST_F(TextEditWindowTest, LettersGoWhereTheFocusIsAsTheyComeAndEveryOneArrives)
{
    if (mono_slot < 0)
        GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(type_with_xdotool({"key", "--delay", "0", "a", "b", "c", "Tab", "d", "e", "f"}));
    EXPECT_EQ(focus_object, ok_button);
    ASSERT_TRUE(type_with_xdotool({"sleep", "1", "key", "shift+Tab"}));
    EXPECT_EQ(focus_object, field);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(ok_presses, 0);

    field->set_text("");
    frames(2);
    const std::string sixty = "thequickbrownfoxjumpsoverthelazydog0123456789abcdefghijklmno";
    ASSERT_EQ(sixty.size(), 60u);
    ASSERT_TRUE(type_with_xdotool({"type", "--delay", "0", sixty}));
    EXPECT_TRUE(frames_until([&] { return text() == sixty; })) << text();
}

// BackSpace held through a frame that pumps nothing for a second and a half
// deletes one character for its press and one for each of the server's
// auto-repeats, of which at most ten wait behind the stall; it stops at its
// release. The repeats are counted from a second connection that watches
// the window's key events.
TEST_F(TextEditWindowTest, BackSpaceHeldThroughASlowFrameStopsAtItsReleaseWithinTheRepeatCap)
{
    if (mono_slot < 0)
        GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    field->set_text(std::string(90, 'x').c_str());
    frames(3);
    ASSERT_EQ(text().size(), 90u);
    XSelectInput(sender, x_window, KeyPressMask | KeyReleaseMask);
    XSync(sender, False);
    const KeyCode backspace = XKeysymToKeycode(sender, XK_BackSpace);
    // The presses of BackSpace the server has sent so far (the first one and
    // its repeats), read on the watching connection.
    int presses = 0;
    const auto count_presses = [&] {
        XSync(sender, False);
        while (XPending(sender) > 0)
        {
            XEvent event;
            XNextEvent(sender, &event);
            if (event.type == KeyPress && event.xkey.keycode == backspace)
                presses++;
        }
        return presses;
    };
    key(XK_BackSpace, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int during_stall = count_presses() - 1;
    ASSERT_GT(during_stall, 10) << "the server sends no auto-repeat: nothing to cap";
    const auto held_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < held_until)
        frames(1);
    key(XK_BackSpace, false);
    const int after_stall = count_presses() - 1 - during_stall;
    frames(10);
    const size_t at_release = text().size();
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < settle)
        frames(1);
    EXPECT_EQ(text().size(), at_release) << "BackSpace went on after its release";
    const int deleted = 90 - static_cast<int>(text().size());
    // A repeat that came as the stall ended may count on either side.
    EXPECT_GE(deleted, 1 + 10 + after_stall - 1);
    EXPECT_LE(deleted, 1 + 10 + after_stall + 1) << during_stall << " repeats during the stall, " << after_stall
                                                 << " after it";
    XSelectInput(sender, x_window, NoEventMask);
    XSync(sender, False);
}
