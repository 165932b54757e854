// The numeric keypad in a real window on a private X server: a person types
// on the keyboard (real XTEST key events through the event pump) into the
// keypad shown as a pop-up.
#include "window_page_fixture.h"

#include <string>

#include <X11/keysym.h>

#include "menu_support.h"
#include "wm/keypad.h"

namespace
{

// Counts calls of owner; SetUp sets it back to 0 because the global outlives each test.
int answers = 0;
// Starts at 99, a value the test never expects, so any real answer overwrites it visibly.
PTR_INT_CAST last_answer = 99;

// The keypad's answer callback, given to WM_NUMPAD in SetUp; it records each call and its value
// and returns 0.
ACTION_CODE owner(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST value)
{
    answers++;
    last_answer = value;
    return 0;
}

void empty_page(WM_PAGE_MANAGER*)
{
}

class KeypadWindowTest : public WINDOW_PAGE_TEST
{
protected:
    void SetUp() override
    {
        answers = 0;
        last_answer = 99;
        // When the window cannot be opened SetUp returns early; keypad stays nullptr, which
        // TearDown checks before removing it.
        if (!open_page_window("Keypad", 320, 300))
            return;
        move(310, 290);
        start_page(empty_page);
        // A maximum of 100 makes the typed 150 out of range.
        goals.set_int(&goals.maximum, 100);
        keypad = new WM_NUMPAD(40, 20, &goals, "Goals", owner, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        add_popup(&manager->areas[0], keypad, false);
        ASSERT_TRUE(frames_until([&] { return keypad->ready == 1; }));
    }

    void TearDown() override
    {
        if (keypad != nullptr)
        {
            // Taken off popup_list before the delete so the list keeps no freed pointer.
            popup_list.remove(keypad);
            delete keypad;
            keypad = nullptr;
        }
        menu_test::restore_default_styles();
        WINDOW_PAGE_TEST::TearDown();
    }

    // Fills a buffer of NUMPAD_LINE_BYTES from the keypad and drops leading spaces; a line of only
    // spaces gives "".
    std::string line() const
    {
        char text[NUMPAD_LINE_BYTES];
        keypad->value_line(text);
        const std::string s = text;
        const size_t first = s.find_first_not_of(' ');
        return first == std::string::npos ? "" : s.substr(first);
    }

    // Digits only: XK_0 + (c - '0') turns '5' into XK_5, since the digit keysyms run in order.
    // Each tap waits until the line ends in that digit, so no key is lost between frames; the last
    // key is tapped without waiting.
    void type(const std::string& line_text, KeySym last)
    {
        for (char c : line_text)
        {
            tap(XK_0 + (c - '0'));
            ASSERT_TRUE(frames_until([&] {
                const std::string l = line();
                return !l.empty() && l.back() == c;
            })) << c;
        }
        tap(last);
    }

    PARAMETER goals;   // 0 to 100
    WM_NUMPAD* keypad = nullptr;
};

}   // namespace

TEST_F(KeypadWindowTest, TypedNumberOutOfRangeThenStored)
{
    ASSERT_EQ(line(), "0");
    type("150", XK_Return);
    ASSERT_TRUE(frames_until([&] { return line() == "Out Of Range"; }));
    EXPECT_EQ(goals.get_int(&goals.value), 0);
    EXPECT_EQ(answers, 0);

    // After "Out Of Range" typing starts a fresh number, and 50 lies within 0 to 100.
    type("50", XK_Return);
    ASSERT_TRUE(frames_until([] { return answers == 1; }));
    EXPECT_EQ(last_answer, 1);
    EXPECT_EQ(goals.get_int(&goals.value), 50);
    EXPECT_EQ(keypad->visible, 1) << "the owner closes it";
}
