/*
 * Tests the on-screen keyboard headless: a WM_KEYBOARD is built over the built-in layout and
 * driven by setting the mouse state, or the last keysym, and then calling process. What each key
 * delivers is read back from the last keysym and the typed-character queue. Shift, caps and Ext
 * choose one of four label planes, and the arrow keysyms move a mark between keys. The second
 * fixture sets keyboard_mode to 1 so that a text field opens the keyboard dialog, and checks that
 * the dialog copies its text back and clears the keyboard_dialog global when it goes.
 */
#include "wm_fixture.h"

#include <sstream>

#include "wm/button.h"
#include "wm/dialog.h"
#include "wm/grid.h"
#include "wm/keyboard.h"
#include "wm/text_edit.h"
#include "default_styles.h"

using namespace wm_test;

namespace
{

// What one on-screen key press delivered: the key press and the characters.
struct DELIVERED
{
    // Zero when the key sent only characters; otherwise the keysym get_last_keysym returned after
    // the delivering frame.
    INT_U32 keysym = 0;
    // Every byte popped from the key queue after the press, in the order they were queued.
    std::string chars;
};

class Keyboard : public WM_TEST
{
protected:
    // The back buffer is SW by SH; the keyboard built below stays inside it.
    static constexpr INT_S16 SW = 320;
    static constexpr INT_S16 SH = 200;

    void SetUp() override
    {
        WM_TEST::SetUp();
        back_buffer.create(SW, SH);
        make_manager();
        set_key_queue_size(10);
    }
    void TearDown() override
    {
        // The fixture owns the keyboard: no area holds it, so it is deleted here even when a test
        // stops early.
        delete keyboard;
        keyboard = nullptr;
        WM_TEST::TearDown();
        // Runs after the base teardown because building keys and dialogs fills the default style
        // sets.
        restore_default_styles();
    }

    void build(INT_U8 hints = 0)
    {
        // BUTTON_ON_PRESS makes keys act on the press; the last argument is the hint flag, where 1
        // gives each key a hint (see KeyHintsShowEachKeysLabel).
        keyboard = new WM_KEYBOARD(0, 0, 299, 149, nullptr, &builtin_keyboard_layout, BUTTON_ON_PRESS, 0, hints);
    }

    // Column is narrowed to INT_S16 for key_at; a null result means no key at that place.
    WM_BUTTON* key(int row, int column) const { return keyboard->key_at(row, (INT_S16)column); }

    // A click on the key, then the frame that delivers what it sent.
    DELIVERED press(int row, int column)
    {
        // A missing key fails the expectation, but the dereference below would still crash, so
        // callers pass only real positions.
        WM_BUTTON* k = key(row, column);
        EXPECT_NE(nullptr, k);
        // Drains the queue and clears the last keysym so the result holds only what this press
        // sends.
        while (key_queue_pop() != 0) {}
        get_last_keysym();
        // Aims at the key's centre: a key at x 40 with width 20 is hit at 50.
        mouse_x = (INT_S16)(k->x + k->width / 2);
        mouse_y = (INT_S16)(k->y + k->height / 2);
        mouse_buttons = 1;
        // One frame with the button down, one with it up; most keys have sent by the end of these
        // two.
        keyboard->process();
        mouse_buttons = 0;
        keyboard->process();
        // Enter acts on the release: its key arrives one frame later.
        if (keyboard->send_keysym != 0 || keyboard->send_char != 0)
            keyboard->process();
        // At most three frames must leave no keysym pending, or the press would leak into the next
        // step.
        EXPECT_EQ(0u, keyboard->send_keysym);
        DELIVERED result;
        result.keysym = get_last_keysym();
        // Popping stops at the first 0, which the queue returns when empty.
        while (INT_U8 c = key_queue_pop())
            result.chars += (char)c;
        // The delivering frame ran no keys: let the key see its release.
        keyboard->process();
        // -1 parks the pointer off every key, so no later frame sees it over one.
        mouse_x = mouse_y = -1;
        return result;
    }

    // The label of every key of a row ("" for hidden keys).
    std::vector<std::string> labels(int row) const
    {
        std::vector<std::string> out;
        // rows[row][0] holds the row's key count; the widths follow from index 1.
        for (int c = 0; c < builtin_keyboard_layout.rows[row][0]; c++)
        {
            WM_BUTTON* k = key(row, c);
            // Hidden or missing keys give "", the same value split_labels makes of "none".
            out.push_back(k == nullptr || !k->visible ? "" : k->text);
        }
        return out;
    }

    WM_KEYBOARD* keyboard = nullptr;
};

TEST_F(Keyboard, KeysDeliverWhatTheModesSelect)
{
    build();
    struct STEP
    {
        int row, column;
        INT_U32 keysym;
        const char* chars;
    };
    // Steps run in order and the modes carry over: SHIFT lasts one character, CAPS lasts until
    // pressed again, and Ext toggles on and off.
    const STEP steps[] = {
        {2, 1, 0, "a"},
        {3, 0, 0xFFE1, ""},       // SHIFT
        {2, 1, 0, "A"},           // ... then back to lower case
        {2, 1, 0, "a"},
        {2, 0, 0xFFE5, ""},       // CAPS stays
        {2, 2, 0, "S"},
        {2, 2, 0, "S"},
        {2, 0, 0xFFE5, ""},
        {4, 0, 0, ""},            // Ext, then SHIFT: the accent capitals
        {3, 0, 0xFFE1, ""},
        {1, 1, 0, "\xC0"},
        {1, 1, 0, "\xE0"},        // Ext alone
        {4, 0, 0, ""},
        {0, 13, 0xFF08, "\x08"},  // backspace
        {1, 0, 0xFF09, "\x09"},   // TAB
        {2, 12, 0xFF0D, "\n"},    // Enter: key press and character in one frame
        {4, 4, 0xFF51, ""},
        {4, 5, 0xFF54, ""},
        {3, 12, 0xFF52, ""},
        {4, 6, 0xFF53, ""},
        {4, 2, 0, " "},
        {0, 3, 0, "3"},
    };
    // Each failure message names the row and column of the step.
    for (const STEP& step : steps)
    {
        DELIVERED got = press(step.row, step.column);
        EXPECT_EQ(step.keysym, got.keysym) << step.row << "," << step.column;
        EXPECT_EQ(std::string(step.chars), got.chars) << step.row << "," << step.column;
    }
    // All three modes are off at the end, so each toggle in the table was cancelled.
    EXPECT_EQ(0, keyboard->shift);
    EXPECT_EQ(0, keyboard->caps);
    EXPECT_EQ(0, keyboard->ext);
}

TEST_F(Keyboard, CapsAndShiftCancelAndTheToggleKeysLookSelected)
{
    build();
    press(2, 0);   // CAPS
    EXPECT_EQ("A", labels(2)[1]);
    // toggle_state reports whether a key should look selected: the CAPS key while caps is on,
    // never a letter key.
    EXPECT_TRUE(WM_KEYBOARD::toggle_state(key(2, 0), keyboard));
    EXPECT_FALSE(WM_KEYBOARD::toggle_state(key(3, 0), keyboard));
    // SHIFT on top of CAPS gives lower case again, so the row is relabelled back to "a".
    press(3, 0);   // SHIFT
    EXPECT_EQ("a", labels(2)[1]);
    EXPECT_TRUE(WM_KEYBOARD::toggle_state(key(3, 0), keyboard));
    EXPECT_FALSE(WM_KEYBOARD::toggle_state(key(2, 1), keyboard));
}

TEST_F(Keyboard, ArrowKeysMoveTheMarkByColumnIndex)
{
    build();
    // The Enter key starts with the mark; the marked key is the one whose always_focused is 1.
    ASSERT_EQ(2, keyboard->marked_row);   // the Enter key starts marked
    ASSERT_EQ(12, keyboard->marked_column);
    EXPECT_EQ(1, key(2, 12)->always_focused);
    struct MOVE
    {
        INT_U32 keysym;
        int row, column;
    };
    // The mark moves by column index, not by screen position, and stays put when no visible key
    // lies in that direction. Row 2 has only 13 keys (0..12), so down from column 13 finds
    // nothing.
    const MOVE moves[] = {
        {0xFF52, 1, 12},   // up
        {0xFF52, 0, 12},
        {0xFF53, 0, 13},   // right to backspace
        {0xFF53, 0, 13},   // nothing further right
        {0xFF52, 0, 13},   // nothing above
        {0xFF54, 1, 13},   // down by column index: the # key
        {0xFF54, 1, 13},   // nothing visible below column 13
    };
    for (const MOVE& move : moves)
    {
        set_last_keysym(move.keysym);
        keyboard->process();
        // The keyboard takes each arrow, so nothing remains pending for other objects.
        EXPECT_EQ(0u, pending_keysym) << "the arrow key is taken";
        EXPECT_EQ(move.row, keyboard->marked_row);
        EXPECT_EQ(move.column, keyboard->marked_column);
    }
    // always_focused follows the mark: only the newly marked key has it.
    EXPECT_EQ(1, key(1, 13)->always_focused);
    EXPECT_EQ(0, key(2, 12)->always_focused);
    EXPECT_EQ(0, key(0, 13)->always_focused);

    // The hidden keys of the last row are skipped.
    EXPECT_FALSE(key(4, 1)->visible);
    EXPECT_FALSE(key(4, 3)->visible);
    // Downs and a left that find no target must leave the keyboard working; the mark is then set
    // directly on the Space key.
    for (int i = 0; i < 4; i++)
    {
        set_last_keysym(0xFF54);
        keyboard->process();
    }
    set_last_keysym(0xFF51);
    keyboard->process();
    keyboard->marked_row = 4;
    keyboard->marked_column = 2;
    // Right from Space (column 2) skips hidden column 3 and lands on 4; each left skips a hidden
    // column: 4 to 2, then 2 to 0.
    set_last_keysym(0xFF53);
    keyboard->process();
    EXPECT_EQ(4, keyboard->marked_column);
    set_last_keysym(0xFF51);
    keyboard->process();
    EXPECT_EQ(2, keyboard->marked_column);
    set_last_keysym(0xFF51);
    keyboard->process();
    EXPECT_EQ(0, keyboard->marked_column);
}

TEST_F(Keyboard, KeyHintsShowEachKeysLabel)
{
    build(1);
    // The label text is used only in failure messages; every listed key must carry a hint in mode
    // 1.
    for (auto [r, c, text] : {std::tuple{0, 1, "1"}, {2, 12, "Enter"}, {4, 2, "Space"}})
    {
        WM_BUTTON* k = key(r, c);
        ASSERT_NE(nullptr, k->hint) << text;
        EXPECT_EQ(1, k->hint_mode);
    }
    delete keyboard;
    keyboard = nullptr;
    build(0);
    // With hints 0 no key gets a hint.
    EXPECT_EQ(nullptr, key(0, 1)->hint);
}

TEST_F(Keyboard, EnterKeysCanBeDisabled)
{
    build();
    EXPECT_TRUE(keyboard->enter_active());
    keyboard->set_enter_active(false);
    EXPECT_FALSE(keyboard->enter_active());
    // Disabling Enter touches only the Enter key; its neighbour at column 11 stays enabled.
    EXPECT_EQ(0, key(2, 12)->enabled);
    EXPECT_EQ(1, key(2, 11)->enabled);
    keyboard->set_enter_active(true);
    EXPECT_TRUE(keyboard->enter_active());
}

// The built-in layout's keys in each plane, as tabled: space-separated
// labels, "0x.." a Latin-1 code, "none" a key that is not there.
std::vector<std::string> split_labels(const char* text)
{
    // A four-character "0x" word becomes a single byte parsed in base 16, "SP" becomes "Space",
    // "none" becomes "", and any other word is kept as written.
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
    {
        if (word == "none")
            out.push_back("");
        else if (word.size() == 4 && word.compare(0, 2, "0x") == 0)
            out.push_back(std::string(1, (char)std::stoi(word.substr(2), nullptr, 16)));
        else if (word == "SP")
            out.push_back("Space");
        else
            out.push_back(word);
    }
    return out;
}

TEST_F(Keyboard, BuiltInLayoutMatchesTheTableInEveryPlane)
{
    // Plane index is shift + 2 * ext (see the loop below): 0 plain, 1 shifted, 2 Ext, 3 Ext with
    // shift.
    const char* planes[4][5] = {
        {"` 1 2 3 4 5 6 7 8 9 0 - = <-", "TAB q w e r t y u i o p [ ] # none", "CAPS a s d f g h j k l ; ' Enter",
         "SHIFT z x c v b n m , . / \\ up none", "Ext none SP none <- dn ->"},
        {"` ! \" 0xA3 $ % ^ & * ( ) _ + <-", "TAB Q W E R T Y U I O P { } ~ none", "CAPS A S D F G H J K L : @ Enter",
         "SHIFT Z X C V B N M < > ? | up none", "Ext none SP none <- dn ->"},
        {"` 1 2 3 4 5 6 7 8 9 0 - = <-",
         "TAB 0xE0 0xE1 0xE2 0xE3 0xE4 0xE5 0xE6 0xE7 0xE8 0xE9 [ ] # none",
         "CAPS 0xEA 0xEB 0xEC 0xED 0xEE 0xEF 0xF0 0xF1 0xF2 0xF3 ' Enter",
         "SHIFT 0xF4 0xF5 0xF6 0xF8 0xF9 0xFA 0xFB 0xFC 0xFD 0xFE \\ up none", "Ext none SP none <- dn ->"},
        {"` ! \" 0xA3 $ % ^ & * ( ) _ + <-",
         "TAB 0xC0 0xC1 0xC2 0xC3 0xC4 0xC5 0xC6 0xC7 0xC8 0xC9 { } ~ none",
         "CAPS 0xCA 0xCB 0xCC 0xCD 0xCE 0xCF 0xD0 0xD1 0xD2 0xD3 @ Enter",
         "SHIFT 0xD4 0xD5 0xD6 0xD8 0xD9 0xDA 0xDB 0xDC 0xDD 0xFE | up none", "Ext none SP none <- dn ->"},
    };
    // Each row holds its key count and then the key widths, in units; entries past the count are
    // zero. Every row's widths add up to 30, for example the last row: 4 + 4 + 12 + 4 + 2 + 2 + 2.
    const INT_S16 widths[5][16] = {
        {14, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4},
        {15, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1},
        {13, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4},
        {14, 5, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1},
        {7, 4, 4, 12, 4, 2, 2, 2},
    };
    ASSERT_EQ(5, builtin_keyboard_layout.row_count);
    for (int r = 0; r < 5; r++)
    {
        int sum = 0;
        for (int c = 0; c < 16; c++)
        {
            EXPECT_EQ(widths[r][c], builtin_keyboard_layout.rows[r][c]) << r << "," << c;
            sum += c > 0 ? builtin_keyboard_layout.rows[r][c] : 0;
        }
        EXPECT_EQ(30, sum) << r;
    }
    // Reads one byte straight from the layout's plane table, apart from the rendered labels.
    EXPECT_EQ(0xFE, builtin_keyboard_layout.planes[3][3][10]);
    build();
    for (int plane = 0; plane < 4; plane++)
    {
        keyboard->shift = plane & 1;
        keyboard->ext = plane >> 1;
        // relabel applies the shift and ext set directly above to every key's text.
        keyboard->relabel();
        for (int r = 0; r < 5; r++)
            EXPECT_EQ(split_labels(planes[plane][r]), labels(r)) << "plane " << plane << " row " << r;
    }
}

TEST_F(Keyboard, KeysCarryTheKeyboardAsPointerWideValue)
{
    build();
    WM_BUTTON* k = key(2, 1);
    // Each key's user_value carries the keyboard pointer widened to PTR_INT_CAST, and click_arg1
    // carries the key's character.
    EXPECT_EQ(reinterpret_cast<PTR_INT_CAST>(keyboard), k->user_value);
    EXPECT_EQ(WM_TYPE_KEYBOARD, keyboard->type_flags & WM_TYPE_KEYBOARD);
    EXPECT_EQ((PTR_INT_CAST)'a', k->click_arg1);
    // Calls the key handler as a button would, with the key kind as the pointer argument. It
    // returns 0 and leaves the character in send_char for the next process to deliver.
    EXPECT_EQ(0, WM_KEYBOARD::on_key(k, (void*)(PTR_INT_CAST)KEY_TYPE_CHARACTER, k->user_value));
    EXPECT_EQ('a', keyboard->send_char);
}

// ---- The field's hand-over -------------------------------------------------------------

WM_TEXT_EDIT* field = nullptr;

// Page builder passed to request_page: it makes one text edit with a 6 by 12 font in the current
// area, focuses it, and keeps it in the file-wide field for the tests.
void build_field_page(WM_PAGE_MANAGER* manager)
{
    WM_STYLE_SET style;
    style.font_y_sz = 12;
    style.font_x_sz = 6;
    field = new WM_TEXT_EDIT(10, 10, 100, 40, "", &style, nullptr, nullptr, 0);
    manager->current_area->add_child(field, false);
    field->set_focus();
}

class KeyboardDialog : public Keyboard
{
protected:
    void SetUp() override
    {
        Keyboard::SetUp();
        // The dialog's opening and closing effects advance on this millisecond step for each
        // frame.
        clock_step = 40;   // dialog effects finish on the ms clock
        saved_mode = keyboard_mode;
        // Mode 1 makes a click or Return in a text field open the keyboard dialog; TearDown
        // restores the previous mode.
        keyboard_mode = 1;
        keyboard_dialog = nullptr;
        // Asks for page 0 built by build_field_page; two frames let the manager build it.
        manager->request_page(0, build_field_page, nullptr, nullptr, nullptr, 1, 0, nullptr);
        frames(2);
        ASSERT_NE(nullptr, field);
    }
    void TearDown() override
    {
        keyboard_mode = saved_mode;
        Keyboard::TearDown();
        field = nullptr;
        // Every test must leave no keyboard dialog behind.
        EXPECT_EQ(nullptr, keyboard_dialog);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; i++)
            manager->run_frame(0);
    }
    // Two frames with the button down and two with it up, so both the press and the release are
    // seen.
    void click(WM_SCREEN_OBJECT* object)
    {
        mouse_x = (INT_S16)(object->x + object->width / 2);
        mouse_y = (INT_S16)(object->y + object->height / 2);
        mouse_buttons = 1;
        frames(2);
        mouse_buttons = 0;
        frames(2);
        mouse_x = mouse_y = -1;
    }
    void close_until_gone()
    {
        // Closing effects take several frames; the loop gives up after 100.
        for (int i = 0; i < 100 && popup_list.count > 0; i++)
            frames(1);
    }
    INT_U8 saved_mode = 0;
};

TEST_F(KeyboardDialog, ClickOpensOneDialogAndTypedCharactersWaitForIt)
{
    // A character typed before any dialog exists must not reach the field.
    key_queue_push('x');
    frames(1);
    EXPECT_STREQ("", field->text.text ? field->text.text : "");
    click(field);
    ASSERT_NE(nullptr, keyboard_dialog);
    WM_KEYBOARD_DIALOG* first = keyboard_dialog;
    EXPECT_TRUE(popup_list_contains(first));
    EXPECT_NE(nullptr, first->keyboard);
    EXPECT_NE(0u, first->type_flags & WM_TYPE_KEYBOARD_DIALOG);
    EXPECT_STREQ("Keyboard", first->get_title_text());
    EXPECT_STREQ("Close", first->close_button->text);
    // A second click on the field reuses the open dialog instead of adding another pop-up.
    click(field);
    EXPECT_EQ(first, keyboard_dialog);
    EXPECT_EQ(1, popup_list.count);
}

TEST_F(KeyboardDialog, ReturnInItsFieldCopiesTheTextBackAndClosesIt)
{
    // Return in the focused field opens the dialog just as a click does.
    set_last_keysym(WM_KEY_RETURN);
    frames(2);
    ASSERT_NE(nullptr, keyboard_dialog);
    frames(10);
    WM_TEXT_EDIT* inner = keyboard_dialog->text_edit;
    inner->set_text("typed");
    inner->set_focus();
    // Return in the dialog's own field copies its text into the field behind and closes the
    // dialog.
    set_last_keysym(WM_KEY_RETURN);
    frames(1);
    close_until_gone();
    EXPECT_STREQ("typed", field->text.text);
    EXPECT_EQ(nullptr, keyboard_dialog);
    EXPECT_EQ(0, popup_list.count);
}

TEST_F(KeyboardDialog, CloseDeletesItAndClearsTheGlobal)
{
    click(field);
    ASSERT_NE(nullptr, keyboard_dialog);
    frames(10);   // opening effect
    click(keyboard_dialog->close_button);
    close_until_gone();
    EXPECT_EQ(nullptr, keyboard_dialog);
    EXPECT_EQ(0, popup_list.count);
}

TEST_F(KeyboardDialog, DeletingTheFieldClosesIt)
{
    click(field);
    ASSERT_NE(nullptr, keyboard_dialog);
    frames(10);
    WM_TEXT_EDIT* inner = keyboard_dialog->text_edit;
    // Removing the field with deletion closes the dialog at once, so keyboard_dialog is already
    // null on the next line.
    manager->areas[0].remove_child(field, true, false);
    field = nullptr;
    EXPECT_EQ(nullptr, keyboard_dialog);
    // The dialog's own field has nowhere to write: Return must not reach the
    // deleted field.
    inner->set_focus();
    set_last_keysym(WM_KEY_RETURN);
    close_until_gone();
    EXPECT_EQ(0, popup_list.count);
}

}   // namespace
