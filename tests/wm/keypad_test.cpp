// The numeric keypad driven headless: shown as a pop-up of a page manager,
// painted by its frames, keys clicked with the mouse state, typed through the
// typed-character queue or handed to check_value as the keys do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text_fixture.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/dialog.h"
#include "wm/keypad.h"

using namespace text_test;
using wm_test::held;

namespace
{

// Counts the owner's answers; last_answer holds the value of the latest one, with 99 meaning none
// yet.
int answers = 0;
PTR_INT_CAST last_answer = 99;
WM_NUMPAD* delete_on_answer = nullptr;

// Owner callback for the keypad. It checks that it got the user pointer it was given, can remove
// and delete the keypad from inside its answer, and returns 77 so the tests can see the owner's
// code come back out.
ACTION_CODE owner(WM_SCREEN_OBJECT* object, void* pointer, PTR_INT_CAST value)
{
    answers++;
    last_answer = value;
    EXPECT_EQ(pointer, (void*)&answers) << "the owner's user pointer";
    EXPECT_NE(object, nullptr);
    if (delete_on_answer != nullptr)
    {
        popup_list.remove(delete_on_answer);
        delete delete_on_answer;
        delete_on_answer = nullptr;
    }
    return 77;
}

// Installed as default_dialog_effects in SetUp and restored in TearDown.
const DIALOG_EFFECTS NO_EFFECTS = {0, 100, 100, 0xE0};

std::string line_of(const WM_NUMPAD* keypad)
{
    // value_line fills the buffer; NUMPAD_LINE_BYTES is the size the keypad's line needs.
    char line[NUMPAD_LINE_BYTES];
    keypad->value_line(line);
    return line;
}

// The line as the keypad shows it: right-aligned in 14 columns.
std::string shown(const std::string& text)
{
    // Pads on the left to 14 columns: "50" becomes 12 spaces then "50", and "" becomes 14 spaces.
    return std::string(14 - text.size(), ' ') + text;
}

class KeypadTest : public TEXT_TEST
{
protected:
    void SetUp() override
    {
        TEXT_TEST::SetUp();
        saved_effects = default_dialog_effects;
        default_dialog_effects = NO_EFFECTS;
        answers = 0;
        last_answer = 99;
        delete_on_answer = nullptr;
        manager = new WM_PAGE_MANAGER(1, -1);
        manager->screen_images[0].create(W, H);
        // The screen starts as plain paper, so pixel checks see only what the keypad painted.
        manager->screen_images[0].clear(&PAPER, 1);
        // Integer parameter with limits 0 and 100 and value 0, shared by most tests.
        number.set_int(&number.maximum, 100);
        number.set_int(&number.minimum, 0);
        number.set_int(&number.value, 0);
    }
    void TearDown() override
    {
        if (keypad != nullptr)
        {
            // Leaves the pop-up list before deletion so the list holds no dangling pointer.
            popup_list.remove(keypad);
            delete keypad;
            keypad = nullptr;
        }
        default_dialog_effects = saved_effects;
        TEXT_TEST::TearDown();
    }

    // A keypad at (20, 10) as the topmost pop-up, painted once.
    WM_NUMPAD* open(PARAMETER* parameter, WM_EVENT_CALLBACK callback = owner)
    {
        // Title "Goals", owner callback, &answers as the user pointer, no colour overrides. The
        // last argument 1 makes it visible; with 0 it starts hidden (see
        // ColourOverridesLandInTheDialogSets).
        keypad = new WM_NUMPAD(20, 10, parameter, "Goals", callback, &answers, nullptr, nullptr, nullptr, nullptr,
                               nullptr, 1);
        add_popup(&manager->areas[0], keypad, false);
        frame();
        return keypad;
    }

    ACTION_CODE frame() { return manager->run_frame(0); }

    // Keys as check_value gets them from the key buttons: '\n' OK, 'b' Back,
    // 'c' Clear, 'x' Cancel, '+' the "+/-" key, '-' a typed minus.
    ACTION_CODE press(const char* keys)
    {
        // Calls check_value directly with the key code as the pointer and the keypad as the value,
        // as the key buttons do. The loop stops when keypad is null.
        ACTION_CODE last = 0;
        for (const char* k = keys; *k != 0 && keypad != nullptr; k++)
        {
            INT_U8 value = (INT_U8)*k;
            if (*k == 'b')
                value = NUMPAD_BACK;
            else if (*k == 'c')
                value = NUMPAD_CLEAR;
            else if (*k == 'x')
                value = NUMPAD_CANCEL;
            else if (*k == '\n')
                value = NUMPAD_OK;
            last = WM_NUMPAD::check_value(nullptr, (void*)(PTR_INT_CAST)value, (PTR_INT_CAST)keypad);
        }
        return last;
    }

    WM_BUTTON* key(const char* label)
    {
        // Walks the client's children until get_child returns nullptr and returns the first button
        // whose text matches.
        for (INT_S32 i = 0;; i++)
        {
            WM_SCREEN_OBJECT* child = keypad->client->get_child(i);
            if (child == nullptr)
                return nullptr;
            if ((child->type_flags & WM_TYPE_BUTTON) && std::strcmp(static_cast<WM_BUTTON*>(child)->text, label) == 0)
                return static_cast<WM_BUTTON*>(child);
        }
    }

    // A click on a key as a person makes it: press, a frame, release, a frame.
    ACTION_CODE click(const char* label)
    {
        WM_BUTTON* button = key(label);
        EXPECT_NE(button, nullptr) << label;
        // -99 marks a missing key, apart from any code a frame returns.
        if (button == nullptr)
            return -99;
        mouse_x = (INT_S16)(button->x + button->width / 2);
        mouse_y = (INT_S16)(button->y + button->height / 2);
        mouse_buttons = 1;
        frame();
        mouse_buttons = 0;
        // The release frame is the one that acts, so its code is returned.
        const ACTION_CODE code = frame();
        // Keys after the clicked one see the release in the next frame.
        frame();
        return code;
    }

    DIALOG_EFFECTS saved_effects{};
    PARAMETER number;   // INT_S32, limits 0 and 100
    WM_NUMPAD* keypad = nullptr;
};

}   // namespace

TEST_F(KeypadTest, LayoutFollowsTheDefaultFont)
{
    open(&number);
    // Byte font: "Cancel" is 6 wide, the character cell 8 x 10, so K = 14.
    const INT_S32 k = 14, ch = 10;
    // Width 4 * 14 + 20 = 76 and height 10 * 10 + 110 = 210.
    EXPECT_EQ(keypad->width, 4 * k + 20);
    EXPECT_EQ(keypad->height, 10 * ch + 110);
    EXPECT_STREQ(keypad->get_title_text(), "Numeric Keypad");
    EXPECT_EQ(keypad->type_flags & (WM_TYPE_NUMPAD | WM_TYPE_DIALOG), (INT_U64)(WM_TYPE_NUMPAD | WM_TYPE_DIALOG));

    const char* rows[4][4] = {{"7", "8", "9", "Back"},
                              {"4", "5", "6", "Clear"},
                              {"1", "2", "3", "Cancel"},
                              {"+/-", "0", ".", "OK"}};
    // Each key's code: digits, '+' and '.' as characters; Back, Clear, Cancel and OK carry the
    // listed numbers.
    const INT_U8 values[4][4] = {{'7', '8', '9', 8}, {'4', '5', '6', 1}, {'1', '2', '3', 0}, {'+', '0', '.', 10}};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
        {
            SCOPED_TRACE(rows[r][c]);
            WM_BUTTON* b = key(rows[r][c]);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->x, keypad->client->x + 10 + c * k);
            // Key rows start 5 * ch + 25 = 75 below the client top and step by ch + 15 = 25, so
            // row 3 starts at 150.
            EXPECT_EQ(b->y, keypad->client->y + 5 * ch + 25 + r * (ch + 15));
            EXPECT_EQ(b->width, k);
            EXPECT_EQ(b->height, ch + 15);
            EXPECT_EQ(b->event_callback, &WM_NUMPAD::check_value);
            EXPECT_EQ(b->user_pointer, (void*)(PTR_INT_CAST)values[r][c]);
            EXPECT_EQ(b->user_value, (PTR_INT_CAST)keypad);
        }

    // The first paint loaded the limits and the value, right ends at 4K on
    // the rows of their labels.
    EXPECT_EQ(keypad->ready, 1);
    EXPECT_EQ(keypad->fresh, 1);
    EXPECT_EQ(line_of(keypad), shown("0"));
    EXPECT_STREQ(keypad->upper_value->text.value.text, "100");
    EXPECT_STREQ(keypad->lower_value->text.value.text, "0");
    const WM_SCRIPT* values_in_rows[3] = {keypad->upper_value, keypad->lower_value, keypad->current_value};
    for (int r = 0; r < 3; r++)
    {
        const WM_SCRIPT* v = values_in_rows[r];
        // The three value fields end at client x + 56, on rows 20, 30 and 40 below the client top.
        EXPECT_EQ(v->x + v->width, keypad->client->x + 4 * k) << r;
        EXPECT_EQ(v->y, keypad->client->y + (r + 1) * ch + 10) << r;
    }
}

TEST_F(KeypadTest, ChangedLineRedrawsItsRowOnly)
{
    open(&number);
    // Emptying the dirty list makes every rectangle counted below come from the presses.
    dirty_list.count = 0;
    mouse_buttons = 1;
    press("5");
    EXPECT_EQ(dirty_list.count, 0) << "nothing changed while the left button is held";
    mouse_buttons = 0;
    press("5");
    ASSERT_GE(dirty_list.count, 1);
    // From the end of "Current Value" (byte font: 13 pixels) to 4K, on the
    // value's row.
    const INT_S32 left = keypad->client->x + 20 + 13, right = keypad->client->x + 4 * 14;
    const INT_S32 top = keypad->client->y + 3 * 10 + 10, bottom = top + 10;
    bool row_seen = false;
    for (INT_S32 i = 0; i < dirty_list.count; i++)
    {
        const DIRTY_RECT& r = dirty_list.rects[i];
        EXPECT_GE(r.left, left);
        EXPECT_LE(r.right, right);
        EXPECT_GE(r.top, top);
        EXPECT_LE(r.bottom, bottom);
        row_seen = row_seen || (r.left == left && r.right == right);
    }
    EXPECT_TRUE(row_seen);
}

TEST_F(KeypadTest, ColourOverridesLandInTheDialogSets)
{
    // Override order: a sets the frame and contents backgrounds, b the title background, c the
    // title text, d the frame text and e the contents highlight.
    const ARGB_COLOUR a = 0xFF102030, b = 0xFF405060, c = 0xFF708090, d = 0xFFA0B0C0, e = 0xFFD0E0F0, none = 0;
    keypad = new WM_NUMPAD(0, 0, &number, "", owner, &answers, &a, &b, &c, &d, &e, 0);
    EXPECT_EQ(keypad->frame_style_set.bg_colour, a);
    EXPECT_EQ(keypad->frame_style_set.fg_colour, d);
    EXPECT_EQ(keypad->title_style_set.bg_colour, b);
    EXPECT_EQ(keypad->title_style_set.fg_colour, c);
    EXPECT_EQ(keypad->contents_style_set.bg_colour, a);
    EXPECT_EQ(keypad->contents_style_set.highlight_colour, e);
    EXPECT_EQ(keypad->contents_style_set.fg_colour, default_dialog_contents_style.fg_colour);
    // A last argument of 0 leaves the keypad hidden.
    EXPECT_EQ(keypad->visible, 0);
    WM_BUTTON* seven = key("7");
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->bg_colour, a) << "keys take the contents set";
    delete keypad;
    keypad = new WM_NUMPAD(0, 0, &number, "", owner, &answers, &none, nullptr, nullptr, nullptr, nullptr, 0);
    // An override with alpha 0 is ignored and the default frame background stays.
    EXPECT_EQ(keypad->frame_style_set.bg_colour, default_dialog_frame_style.bg_colour) << "alpha 0 keeps the default";
}

TEST_F(KeypadTest, ValueAreaIsFramedInsideTheDialog)
{
    open(&number);
    const INT_S32 k = 14, ch = 10;
    // The value area's frame runs from x + 10 to x + 66 and from y + 25 to y + 65; each edge must
    // differ from the face colour, while two pixels outside it must not.
    const INT_S16 left = (INT_S16)(keypad->x + 10), top = (INT_S16)(keypad->y + (INT_S32)(1.5 * ch + 10));
    const INT_S16 right = (INT_S16)(keypad->x + 4 * k + 10), bottom = (INT_S16)(keypad->y + (INT_S32)(5.5 * ch + 10));
    const ARGB_COLOUR face = keypad->frame_style_set.bg_colour;
    const INT_S16 mid_y = (INT_S16)((top + bottom) / 2), mid_x = (INT_S16)((left + right) / 2);
    EXPECT_NE(pixel(left, mid_y), face);
    EXPECT_NE(pixel(right, mid_y), face);
    EXPECT_NE(pixel(mid_x, top), face);
    EXPECT_NE(pixel(mid_x, bottom), face);
    EXPECT_EQ(pixel((INT_S16)(left - 2), mid_y), face);
    EXPECT_EQ(pixel(mid_x, (INT_S16)(bottom + 2)), face);
}

namespace
{

struct SEQUENCE
{
    const char* name;
    INT_U32 kind;
    const char* keys;
    const char* line;     // expected value line, right-aligned
    // 0 whenever nothing was stored, since every run starts from value 0.
    FLOAT_64 stored;      // the parameter's value afterwards
    // Number of owner answers of 1, which only a stored value gives.
    int answers;          // owner calls with 1
};

}   // namespace

TEST_F(KeypadTest, KeySequencesEditAndStore)
{
    // Each row opens a fresh keypad on a new parameter of its kind, with limits 0 and 100 and
    // value 0, then sends the keys through check_value.
    const SEQUENCE table[] = {
        {"out of range", INT_S32_TYPE, "150\n", "Out Of Range", 0, 0},
        {"then in range", INT_S32_TYPE, "150\n50\n", "50", 50, 1},
        {"digit replaces Out Of Range", INT_S32_TYPE, "150\n7", "7", 0, 0},
        {"point ignored for integers", INT_S32_TYPE, "4.2", "42", 0, 0},
        {"minus toggles the sign", INT_S32_TYPE, "42-", "-42", 0, 0},
        {"minus twice", INT_S32_TYPE, "42--", "42", 0, 0},
        {"minus on a fresh line", INT_S32_TYPE, "-", "0", 0, 0},
        {"back drops the last character", INT_S32_TYPE, "12345678b", "1234567", 0, 0},
        {"back on a fresh line clears", INT_S32_TYPE, "b", "", 0, 0},
        {"clear", INT_S32_TYPE, "12c", "", 0, 0},
        {"fifteen digits lose the first", INT_S32_TYPE, "123456789012345", "23456789012345", 0, 0},
        {"blank line stores nothing", INT_S32_TYPE, "c\n", "Out Of Range", 0, 0},
        {"OK on Out Of Range stores nothing", INT_S32_TYPE, "150\n\n", "Out Of Range", 0, 0},
        {"a lone minus stores nothing", INT_S32_TYPE, "c-\n", "Out Of Range", 0, 0},
        {"fourteen nines overflow", INT_S32_TYPE, "99999999999999\n", "Out Of Range", 0, 0},
        {"a plus after the digits reads the digits", INT_S32_TYPE, "5+\n", "5+", 5, 1},
        {"negative below the limit", INT_S32_TYPE, "5-\n", "Out Of Range", 0, 0},
        {"small integer kind", INT_S8_TYPE, "99\n", "99", 99, 1},
        {"double with a point", FLOAT_64_TYPE, "2.5\n", "2.5", 2.5, 1},
        {"point on a fresh line starts it", FLOAT_64_TYPE, ".5\n", ".5", 0.5, 1},
        {"float above the limit", FLOAT_32_TYPE, "100.5\n", "Out Of Range", 0, 0},
        {"fourteen nines are a double out of range", FLOAT_64_TYPE, "99999999999999\n", "Out Of Range", 0, 0},
    };
    for (const SEQUENCE& s : table)
    {
        SCOPED_TRACE(s.name);
        PARAMETER p;
        p.set_type(s.kind);
        p.set_int(&p.maximum, 100);
        p.set_int(&p.minimum, 0);
        p.set_int(&p.value, 0);
        answers = 0;
        last_answer = 99;
        open(&p);
        ASSERT_EQ(keypad->ready, 1);
        press(s.keys);
        EXPECT_EQ(line_of(keypad), shown(s.line));
        EXPECT_DOUBLE_EQ(p.get_double(&p.value), s.stored);
        EXPECT_EQ(answers, s.answers);
        if (s.answers > 0)
        {
            // A stored value answers the owner with 1 and leaves 1 as the dialog's user_value.
            EXPECT_EQ(last_answer, 1);
            EXPECT_EQ(keypad->user_value, 1) << "the dialog's result";
        }
        popup_list.remove(keypad);
        delete keypad;
        keypad = nullptr;
    }
}

TEST_F(KeypadTest, OkAndCancelAnswerTheOwnerOrAskToClose)
{
    open(&number);
    // Cancel answers 0 and OK answers 1; in both cases press returns the owner's 77.
    EXPECT_EQ(press("x"), 77);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last_answer, 0);
    EXPECT_EQ(keypad->user_value, 0);
    EXPECT_EQ(press("7\n"), 77);
    EXPECT_EQ(last_answer, 1);
    EXPECT_EQ(number.get_int(&number.value), 7);

    popup_list.remove(keypad);
    delete keypad;
    open(&number, nullptr);
    // With no owner, Cancel and OK return 2, and OK still stores the value.
    EXPECT_EQ(press("x"), 2) << "a close request without an owner";
    EXPECT_EQ(press("9\n"), 2);
    EXPECT_EQ(number.get_int(&number.value), 9);
    // The second keypad has no owner, so the count stays at the first keypad's two answers.
    EXPECT_EQ(answers, 2) << "both from the first keypad";
}

TEST_F(KeypadTest, KeysWaitForTheFirstPaintAndTheLeftButtonUp)
{
    keypad = new WM_NUMPAD(20, 10, &number, "Goals", owner, &answers, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    // Before it is added and painted, ready is 0: keys and queued characters are ignored.
    EXPECT_EQ(keypad->ready, 0);
    press("5x");
    key_queue_push('6');
    keypad->process();
    EXPECT_EQ(line_of(keypad), "") << "nothing before the first paint";
    EXPECT_EQ(answers, 0);

    add_popup(&manager->areas[0], keypad, false);
    frame();
    ASSERT_EQ(keypad->ready, 1);
    mouse_buttons = 1;
    press("5");
    // Keys are ignored while the left button is held.
    EXPECT_EQ(line_of(keypad), shown("0")) << "the left button is held";
    mouse_buttons = 0;
    press("5");
    EXPECT_EQ(line_of(keypad), shown("5"));

    // Hidden, the next process clears ready; shown again, the first paint
    // reloads the value.
    keypad->hide(false, false);
    // Hidden, process clears ready, so the following press is ignored.
    keypad->process();
    EXPECT_EQ(keypad->ready, 0);
    press("7");
    EXPECT_EQ(line_of(keypad), shown("5"));
    keypad->show(false);
    frame();
    EXPECT_EQ(keypad->ready, 1);
    // Shown again, the first paint reloads the parameter, dropping the typed 5 for 0.
    EXPECT_EQ(line_of(keypad), shown("0"));
}

TEST_F(KeypadTest, TypedKeysGoThroughTheQueue)
{
    open(&number);
    // The point is ignored for an integer and the minus toggles the sign, giving "-42".
    for (char c : std::string("4.2-"))
    {
        key_queue_push((INT_U8)c);
        frame();
    }
    EXPECT_EQ(line_of(keypad), shown("-42"));
    // Character 8 acts as Back and drops the last digit.
    key_queue_push(8);
    frame();
    EXPECT_EQ(line_of(keypad), shown("-4"));
    held.insert(0xFFFF);   // Delete held: Clear
    frame();
    held.clear();
    EXPECT_EQ(line_of(keypad), shown(""));
    key_queue_push('3');
    frame();
    key_queue_push('\n');
    EXPECT_EQ(frame(), 77);
    EXPECT_EQ(number.get_int(&number.value), 3);
    // The owner returned 77 without closing, so the keypad stays visible.
    EXPECT_EQ(keypad->visible, 1) << "the owner decides";
    held.insert(0x20);   // space held: Cancel
    EXPECT_EQ(frame(), 77);
    held.clear();
    EXPECT_EQ(last_answer, 0);
}

// A key pressed and let go between two frames is never held in a frame's
// key snapshot: its pending press (with the space the pump queues for the
// space bar) acts once.
TEST_F(KeypadTest, SpaceAndDeleteTappedBetweenTwoFramesActOnce)
{
    open(&number);
    for (char c : std::string("42"))
    {
        key_queue_push((INT_U8)c);
        frame();
    }
    // Delete tapped between frames: it is only the last keysym, never held in any frame's
    // snapshot.
    KEYBOARD_INFO::set_last_keysym_with_modifiers(0xFFFF, KEY_MODIFIERS_KNOWN);
    frame();
    EXPECT_EQ(line_of(keypad), shown("")) << "Delete tapped: Clear";
    key_queue_push('7');
    frame();
    // Two frames after the 7 show the Clear did not act a second time.
    frame();
    EXPECT_EQ(line_of(keypad), shown("7")) << "cleared once";
    EXPECT_EQ(answers, 0);

    KEYBOARD_INFO::set_last_keysym_with_modifiers(0x20, KEY_MODIFIERS_KNOWN);
    // The space the pump queues for the space bar comes together with the keysym; the pair must
    // act as one Cancel.
    key_queue_push(' ');
    EXPECT_EQ(frame(), 77);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last_answer, 0) << "Cancel";
    // Three more frames return 0, with no repeated answer.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(frame(), 0);
    EXPECT_EQ(answers, 1) << "answered once";
    EXPECT_EQ(number.get_int(&number.value), 0);
}

TEST_F(KeypadTest, LineFeedWithoutOwnerStoresAndCloses)
{
    // Closed from the keyboard as by its keys: hidden, left in the pop-up
    // list for its owner, who keeps its pointer, to delete (or show again).
    auto closed = [this] {
        for (int i = 0; i < 5 && keypad->visible; i++)
            frame();
        if (keypad->visible || !popup_list_contains(keypad))
            return false;
        remove_popup(&manager->areas[0], keypad, true, false);   // the owner's part
        keypad = nullptr;
        return true;
    };
    open(&number, nullptr);
    key_queue_push('4');
    keypad->process();
    key_queue_push('\n');
    // Without an owner, OK returns 2, stores 4 and hides the keypad.
    EXPECT_EQ(keypad->process(), 2);
    EXPECT_EQ(number.get_int(&number.value), 4);
    ASSERT_TRUE(closed());

    number.set_int(&number.value, 0);
    open(&number, nullptr);
    frame();
    held.insert(0x20);
    // A held space bar cancels without an owner: it returns 2, closes, and stores nothing.
    EXPECT_EQ(keypad->process(), 2);
    held.clear();
    EXPECT_TRUE(closed()) << "Cancel by the space bar closes too";
    EXPECT_EQ(number.get_int(&number.value), 0);
}

TEST_F(KeypadTest, ClickedKeysEnterAndStore)
{
    open(&number);
    frame();
    click("1");
    EXPECT_EQ(line_of(keypad), shown("1"));
    click("5");
    EXPECT_EQ(line_of(keypad), shown("15"));
    click("0");
    EXPECT_EQ(line_of(keypad), shown("150"));
    click("OK");
    // 150 is above the limit, so OK leaves "Out Of Range" and stores nothing; the next digit
    // starts a new line.
    EXPECT_EQ(line_of(keypad), shown("Out Of Range"));
    click("5");
    click("0");
    EXPECT_EQ(line_of(keypad), shown("50"));
    EXPECT_EQ(click("OK"), 77);
    EXPECT_EQ(number.get_int(&number.value), 50);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last_answer, 1);
}

TEST_F(KeypadTest, ChangeMadeElsewhereReplacesTheLine)
{
    open(&number);
    // A value changed elsewhere replaces the line on the next frame and marks it fresh.
    number.set_int(&number.value, 12);
    frame();
    EXPECT_EQ(line_of(keypad), shown("12"));
    EXPECT_EQ(keypad->fresh, 1);
    const WM_SCRIPT* v = keypad->current_value;
    EXPECT_EQ(v->x + v->width, keypad->client->x + 4 * 14) << "still right-aligned";

    // What the user types is kept while the parameter stays.
    press("3");
    frame();
    frame();
    EXPECT_EQ(line_of(keypad), shown("3"));

    PARAMETER real;
    real.set_type(FLOAT_64_TYPE);
    real.set_double(&real.maximum, 10);
    real.set_double(&real.value, 1.25);
    popup_list.remove(keypad);
    delete keypad;
    open(&real);
    EXPECT_EQ(line_of(keypad), shown("1.25"));
    real.set_double(&real.value, 2.5);
    frame();
    // After the value changes, the refreshed line shows "2.50", while the line loaded at open
    // showed "1.25".
    EXPECT_EQ(line_of(keypad), shown("2.50"));
}

TEST_F(KeypadTest, BindingTakesNumericKindsWhileHidden)
{
    // A null parameter and title, and a last argument of 0, so the keypad is built hidden.
    keypad = new WM_NUMPAD(20, 10, nullptr, nullptr, owner, &answers, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    const struct
    {
        INT_U32 kind;
        bool taken;
    } kinds[] = {{INT_S8_TYPE, true},     {INT_U8_TYPE, false},   {INT_S16_TYPE, true},  {INT_U16_TYPE, false},
                 {INT_S32_TYPE, true},    {INT_U32_TYPE, false},  {FLOAT_32_TYPE, true}, {FLOAT_64_TYPE, true},
                 {STRING_TYPE, false},    {POINTER_TYPE, false}};
    for (const auto& k : kinds)
    {
        PARAMETER p;
        p.set_type(k.kind);
        keypad->bind_parameter(&p);
        EXPECT_EQ(keypad->parameter == &p, k.taken) << k.kind;
        keypad->bind_parameter(nullptr);
        EXPECT_EQ(keypad->parameter, nullptr);
    }
    keypad->bind_parameter(&number);
    keypad->show(false);
    PARAMETER other;
    keypad->bind_parameter(&other);
    // While shown, binding another parameter is ignored.
    EXPECT_EQ(keypad->parameter, &number) << "no change while shown";
}

TEST_F(KeypadTest, UnboundKeypadOnlyCancels)
{
    // A string parameter is not bound: digits and OK do nothing, the line never refreshes, and
    // only Cancel answers.
    PARAMETER text("abc");
    open(&text);
    EXPECT_FALSE(keypad->bound());
    press("12\n");
    EXPECT_EQ(line_of(keypad), "");
    EXPECT_EQ(answers, 0);
    frame();
    EXPECT_EQ(line_of(keypad), "") << "no refresh";
    EXPECT_EQ(press("x"), 77);
    EXPECT_EQ(last_answer, 0);
}

TEST_F(KeypadTest, OwnerMayDeleteTheKeypadFromItsAnswer)
{
    open(&number);
    // The owner deletes the keypad inside its answer; keypad is cleared next so TearDown does not
    // delete it again.
    delete_on_answer = keypad;
    EXPECT_EQ(press("x"), 77);
    keypad = nullptr;
    EXPECT_EQ(popup_list.count, 0);

    open(&number);
    delete_on_answer = keypad;
    // Same again through queued keys: OK in a frame stores 5 before the owner deletes the keypad.
    key_queue_push('5');
    frame();
    key_queue_push('\n');
    EXPECT_EQ(frame(), 77);
    keypad = nullptr;
    EXPECT_EQ(number.get_int(&number.value), 5);
    EXPECT_EQ(answers, 2);
}
