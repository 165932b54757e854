/*
 * Tests the single-line WM_TEXT_EDIT field through the TEXT_TEST fixture, driving process with
 * pending keysyms, queued characters, a set of held keys and the mouse globals. Most tests are
 * tables: each row builds a new field with make, writes cursor and selection straight into it,
 * feeds its steps through run, and compares text, cursor and selection. Later tests cover runs
 * written as \x01 followed by ",hhhh" groups and a closing \x01. They check that moves, edits,
 * clipboard transfers and length limits count each character of a run as one character and leave
 * every run whole. A seeded random test compares the field with a plain list of characters after
 * every step.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "core/system_text.h"
#include "platform/linux/clipboard.h"
#include "text_fixture.h"
#include "wm/text_edit.h"

using namespace text_test;

namespace
{

// Incremented by field_callback and zeroed in SetUp; return_notifications counts only the calls
// made while the field's return_pressed flag was set.
int notifications = 0;
int return_notifications = 0;
// The field's callback returns 9, so process's result shows whether the callback ran during that
// call.
ACTION_CODE field_callback(WM_SCREEN_OBJECT* object, void*, PTR_INT_CAST)
{
    notifications++;
    if (static_cast<WM_TEXT_EDIT*>(object)->return_pressed)
        return_notifications++;
    return 9;
}

// One input step: a keysym (pending key) or a typed character, with modifiers.
struct STEP
{
    // A step built by key has only keysym set, and one built by ch has only character set; run
    // feeds whichever is nonzero.
    INT_U32 keysym;
    INT_U8 character;
    bool ctrl;
    bool shift;
};
// key takes shift before ctrl, so key(k, false, true) means Ctrl with k; ch has no shift, because
// a typed character already carries its case.
STEP key(INT_U32 k, bool shift = false, bool ctrl = false) { return STEP{k, 0, ctrl, shift}; }
STEP ch(char c, bool ctrl = false) { return STEP{0, (INT_U8)c, ctrl, false}; }

class TextEdit : public TEXT_TEST
{
protected:
    void SetUp() override
    {
        TEXT_TEST::SetUp();
        plain_style(&style);
        notifications = return_notifications = 0;
        // The clipboard is freed before and after each test, so text copied in one test cannot be
        // pasted in the next.
        clipboard_free_text();
    }
    void TearDown() override
    {
        delete field;
        field = nullptr;
        clipboard_free_text();
        TEXT_TEST::TearDown();
    }

    // At (10, 10), 100 wide, one pixel per byte, focused, without a selection.
    WM_TEXT_EDIT* make(const char* text, INT_U16 max_length = 20, INT_U16 width = 100)
    {
        // Deleting the old field first lets a table loop call make once per row. The focus call
        // selects the whole text (see the click test), so the selection is cleared to start each
        // row with none.
        delete field;
        field = new WM_TEXT_EDIT(10, 10, width, max_length, text, &style, field_callback, nullptr, 0);
        field->set_focus();
        field->clear_selection();
        return field;
    }

    ACTION_CODE run(const STEP& step)
    {
        // Modifiers last only for this one process call: held is filled, the key or character is
        // fed, and held is emptied again, so a later step never sees a stale Control or Shift.
        // Control is held as the left key and Shift as the right one.
        wm_test::held.clear();
        if (step.ctrl)
            wm_test::held.insert(WM_KEY_CONTROL_L);
        if (step.shift)
            wm_test::held.insert(WM_KEY_SHIFT_R);
        if (step.keysym != 0)
            pending_keysym = step.keysym;
        if (step.character != 0)
            key_queue_push(step.character);
        const ACTION_CODE code = field->process();
        wm_test::held.clear();
        return code;
    }

    // A null text reads as empty, so comparisons also work after set_text(nullptr).
    std::string text() const { return field->text.text != nullptr ? field->text.text : ""; }

    WM_STYLE_SET style;
    WM_TEXT_EDIT* field = nullptr;
};

}   // namespace

TEST_F(TextEdit, KeysAndCharacters)
{
    const struct
    {
        const char* what;
        const char* text;
        // These three values are written straight into the field before the steps; -1 in anchor
        // and end means no selection.
        INT_S16 cursor, anchor, end;
        std::vector<STEP> steps;
        const char* expected;
        INT_S16 expected_cursor, expected_anchor, expected_end;
        INT_U16 max_length;
    } cases[] = {
        {"shift left", "hello", 3, -1, -1, {key(WM_KEY_LEFT, true)}, "hello", 2, 3, 2, 20},
        {"shift left then right", "hello", 3, -1, -1, {key(WM_KEY_LEFT, true), key(WM_KEY_RIGHT, true)}, "hello", 3, -1, -1, 20},
        {"left clears the selection", "hello", 3, 1, 3, {key(WM_KEY_LEFT)}, "hello", 2, -1, -1, 20},
        {"ctrl left to a word start", "ab cd", 5, -1, -1, {key(WM_KEY_LEFT, false, true)}, "ab cd", 3, -1, -1, 20},
        {"ctrl right to a word end", "ab cd", 0, -1, -1, {key(WM_KEY_RIGHT, false, true)}, "ab cd", 2, -1, -1, 20},
        {"left at 0", "ab", 0, -1, -1, {key(WM_KEY_LEFT), key(WM_KEY_LEFT, false, true)}, "ab", 0, -1, -1, 20},
        {"right at the end", "ab", 2, -1, -1, {key(WM_KEY_RIGHT, false, true)}, "ab", 2, -1, -1, 20},
        {"shift home", "hello", 3, -1, -1, {key(WM_KEY_HOME, true)}, "hello", 0, 3, 0, 20},
        {"end", "hello", 1, -1, -1, {key(WM_KEY_END)}, "hello", 5, -1, -1, 20},
        {"backspace", "hello", 3, -1, -1, {ch(8)}, "helo", 2, -1, -1, 20},
        {"backspace at 0", "hello", 0, -1, -1, {ch(8)}, "hello", 0, -1, -1, 20},
        {"backspace a selection", "hello", 4, 1, 4, {ch(8)}, "ho", 1, -1, -1, 20},
        {"delete", "hello", 1, -1, -1, {key(WM_KEY_DELETE)}, "hllo", 1, -1, -1, 20},
        {"delete at the end", "hello", 5, -1, -1, {key(WM_KEY_DELETE)}, "hello", 5, -1, -1, 20},
        {"delete a selection before the cursor", "hello", 5, 0, 2, {key(WM_KEY_DELETE)}, "llo", 3, -1, -1, 20},
        {"typing", "ac", 1, -1, -1, {ch('b')}, "abc", 2, -1, -1, 20},
        {"typing over a selection", "abcd", 3, 1, 3, {ch('x')}, "axd", 2, -1, -1, 20},
        {"full field with a selection", "abc", 3, 0, 3, {ch('x')}, "", 0, -1, -1, 3},
        {"full field", "abc", 3, -1, -1, {ch('x')}, "abc", 3, -1, -1, 3},
        {"controls ignored", "ab", 2, -1, -1, {ch(1), ch(9), ch(31), ch(127)}, "ab", 2, -1, -1, 20},
        {"latin-1 typed", "ab", 2, -1, -1, {ch((char)0xE9)}, "ab\xE9", 3, -1, -1, 20},
        {"ctrl a", "hello", 2, -1, -1, {ch('a', true)}, "hello", 2, 0, 5, 20},
        {"letters without ctrl", "", 0, -1, -1, {ch('c'), ch('v'), ch('x'), ch('a'), ch('z')}, "cvxaz", 5, -1, -1, 20},
        {"other letters with ctrl", "", 0, -1, -1, {ch('b', true)}, "b", 1, -1, -1, 20},
        {"cut", "hello", 4, 1, 4, {ch('x', true)}, "ho", 1, -1, -1, 20},
        {"copy changes nothing", "hello", 4, 1, 4, {ch('c', true)}, "hello", 4, 1, 4, 20},
    };
    for (const auto& c : cases)
    {
        // ssef is reset for each row so password mode from another test's style cannot reach these
        // fields.
        style.ssef = 0;
        make(c.text, c.max_length);
        field->cursor = c.cursor;
        field->selection_anchor = c.anchor;
        field->selection_end = c.end;
        // Example, the shift left row: cursor 3 with no selection becomes cursor 2 with anchor 3
        // and end 2, since the anchor stays where the selection began and the end follows the
        // cursor; a second Shift+Right brings the cursor back to the anchor and the selection is
        // dropped.
        for (const STEP& s : c.steps)
            run(s);
        EXPECT_EQ(text(), c.expected) << c.what;
        EXPECT_EQ(field->cursor, c.expected_cursor) << c.what;
        EXPECT_EQ(field->selection_anchor, c.expected_anchor) << c.what;
        EXPECT_EQ(field->selection_end, c.expected_end) << c.what;
        // pending_keysym is shared by all rows, so a key left there would reach the next row's
        // field.
        EXPECT_EQ(pending_keysym, 0u) << c.what << ": every listed key is consumed";
    }
}

TEST_F(TextEdit, ClipboardCopyCutPasteAndUndo)
{
    make("hello");
    field->selection_anchor = 1;
    field->selection_end = 4;
    // The selection 1..4 of "hello" is "ell"; copying leaves both the text and the selection as
    // they were.
    run(ch('c', true));
    EXPECT_STREQ(clipboard_held_text(), "ell");
    field->cursor = 0;
    field->clear_selection();
    // Pasting at 0 with no selection inserts the three copied bytes and leaves the cursor after
    // them, at 3.
    run(ch('v', true));
    EXPECT_EQ(text(), "ellhello");
    EXPECT_EQ(field->cursor, 3);

    // Undo goes back to the text of the last focus and selects it all.
    run(ch('z', true));
    EXPECT_EQ(text(), "hello");
    EXPECT_EQ(field->selection_anchor, 0);
    EXPECT_EQ(field->selection_end, 5);

    const struct
    {
        const char* what;
        const char* clipboard;
        const char* text;
        INT_U16 max_length;
        TEXT_EDIT_FILTER filter;
        const char* expected;
    } cases[] = {
        {"filtered", "a1b2", "", 20, WM_TEXT_EDIT::accept_number_char, "12"},
        {"cut to the room left", "0123456789", "ab", 6, nullptr, "ab0123"},
        {"controls dropped", "a\tb\x7f" "c\n", "", 20, nullptr, "abc"},
        {"full field", "xyz", "abc", 3, nullptr, "abc"},
    };
    // Each row pastes into a new field with its own filter and limit. Example, the room-left row:
    // "ab" with a limit of 6 has room for four more bytes, so only "0123" of the ten digits
    // arrives. The filtered row keeps only the digits of "a1b2", and the controls row drops the
    // tab, the 0x7F byte and the newline.
    for (const auto& c : cases)
    {
        make(c.text, c.max_length);
        field->filter = c.filter;
        clipboard_set_text(c.clipboard);
        run(ch('v', true));
        EXPECT_EQ(text(), c.expected) << c.what;
    }
}

TEST_F(TextEdit, ReadOnlyFieldOnlySelectsAndCopies)
{
    make("hello");
    field->read_only = 1;
    field->cursor = 2;
    // None of these steps moves or edits a read-only field: even Left leaves the cursor at 2, and
    // backspace, Delete, typing, paste and cut leave the text as it was.
    for (const STEP& s : {key(WM_KEY_LEFT), key(WM_KEY_DELETE), ch(8), ch('q'), ch('v', true), ch('x', true)})
        run(s);
    EXPECT_EQ(text(), "hello");
    EXPECT_EQ(field->cursor, 2);
    // Select-all and copy still work on a read-only field, so the whole text reaches the
    // clipboard.
    run(ch('a', true));
    run(ch('c', true));
    EXPECT_STREQ(clipboard_held_text(), "hello");
}

TEST_F(TextEdit, PasswordModeKeepsTheCursorAndTheClipboard)
{
    style.ssef = SSEF_TE_PASSWORD;
    make("secret");
    // In password mode the cursor stays at the end: Home, Shift+Left, Right and End all leave it
    // at 6, with no selection.
    for (const STEP& s : {key(WM_KEY_HOME), key(WM_KEY_LEFT, true), key(WM_KEY_RIGHT), key(WM_KEY_END)})
        run(s);
    EXPECT_EQ(field->cursor, 6);
    EXPECT_EQ(field->selection_anchor, -1);
    // Typing and backspace still work at the end: '!' is added, and two backspaces remove it and
    // then the final 't'.
    run(ch('!'));
    run(ch(8));
    run(ch(8));
    EXPECT_EQ(text(), "secre");
    // Focus selects the whole text; Ctrl+C in that frame must not leave with it.
    field->select_all();
    run(ch('c', true));
    // Neither copy nor cut of a password selection puts anything in the clipboard, which SetUp
    // left empty.
    EXPECT_EQ(clipboard_held_text(), nullptr);
    field->select_all();
    run(ch('x', true));
    EXPECT_EQ(clipboard_held_text(), nullptr);
    EXPECT_EQ(field->selection_anchor, -1) << "no selection is kept";
}

TEST_F(TextEdit, ReturnActsOnReleaseOnce)
{
    make("text");
    // While Return is in the held set the field waits: process returns 0 and the keysym stays
    // pending, so Return acts when the key is let go, not when it is pressed.
    wm_test::held.insert(WM_KEY_RETURN);
    pending_keysym = WM_KEY_RETURN;
    EXPECT_EQ(field->process(), 0);
    EXPECT_EQ(pending_keysym, (INT_U32)WM_KEY_RETURN) << "stays pending while held";
    EXPECT_EQ(notifications, 0);
    wm_test::held.clear();
    // After the release the callback runs once with return_pressed set. The flag is clear again by
    // the time process returns, so the next call has nothing to report and returns 0.
    EXPECT_EQ(field->process(), 9);
    EXPECT_EQ(return_notifications, 1);
    EXPECT_EQ(field->return_pressed, 0);
    EXPECT_EQ(field->process(), 0);
    EXPECT_EQ(notifications, 1);

    // Pressed and let go between two frames, with Control or without: once.
    for (const INT_U32 modifiers : {(INT_U32)KEY_MODIFIERS_KNOWN, KEY_MODIFIERS_KNOWN | KEY_MODIFIER_CONTROL})
    {
        // Here held stays empty and the key is recorded together with its modifiers, as when
        // Return went down and up between two frames. With or without Control, the field answers
        // once and leaves nothing pending.
        SCOPED_TRACE(modifiers);
        notifications = return_notifications = 0;
        KEYBOARD_INFO::set_last_keysym_with_modifiers(WM_KEY_RETURN, modifiers);
        EXPECT_EQ(field->process(), 9);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(field->process(), 0);
        EXPECT_EQ(return_notifications, 1);
        EXPECT_EQ(notifications, 1);
        EXPECT_EQ(pending_keysym, 0u);
    }
}

// A key's Control and Shift are those of its own press, as the pump recorded
// them: a quick Ctrl+A (pressed and let go between two frames) selects all,
// and a modifier pressed only after the key does not change it. Keys pushed
// without modifiers (the on-screen keyboard) still go by the key snapshot.
TEST_F(TextEdit, ModifiersAreThoseOfTheKeysOwnPress)
{
    // Every recorded modifier set in the table carries KEY_MODIFIERS_KNOWN; only the last row
    // records 0, without that mark, and is then governed by the held keys.
    const INT_U32 known = KEY_MODIFIERS_KNOWN;
    const struct
    {
        const char* what;
        INT_U32 keysym;        // pending, or 0
        INT_U8 character;      // queued, or 0
        INT_U32 modifiers;     // recorded with the key
        INT_U32 held_now;      // in the snapshot of the frame, or 0
        const char* expected;
        INT_S16 expected_cursor, expected_anchor, expected_end;
    } cases[] = {
        {"quick ctrl a selects all", 0, 'a', known | KEY_MODIFIER_CONTROL, 0, "hello", 2, 0, 5},
        {"ctrl pressed after the a types it", 0, 'a', known, WM_KEY_CONTROL_L, "heallo", 3, -1, -1},
        {"quick ctrl x cuts nothing without a selection", 0, 'x', known | KEY_MODIFIER_CONTROL, 0, "hello", 2, -1,
         -1},
        {"quick shift left extends", WM_KEY_LEFT, 0, known | KEY_MODIFIER_SHIFT, 0, "hello", 1, 2, 1},
        {"shift pressed after left does not", WM_KEY_LEFT, 0, known, WM_KEY_SHIFT_L, "hello", 1, -1, -1},
        {"quick ctrl right to the word end", WM_KEY_RIGHT, 0, known | KEY_MODIFIER_CONTROL, 0, "hello", 5, -1, -1},
        {"pushed without modifiers: the snapshot", 0, 'a', 0, WM_KEY_CONTROL_R, "hello", 2, 0, 5},
    };
    for (const auto& c : cases)
    {
        // Each row starts from "hello" with the cursor at 2. Example, the quick shift left row:
        // Left recorded with Shift moves the cursor to 1 with anchor 2 and end 1, while Left
        // recorded without Shift ignores a Shift that is held only now.
        SCOPED_TRACE(c.what);
        make("hello");
        field->cursor = 2;
        wm_test::held.clear();
        if (c.held_now != 0)
            wm_test::held.insert(c.held_now);
        if (c.keysym != 0)
            KEYBOARD_INFO::set_last_keysym_with_modifiers(c.keysym, c.modifiers);
        if (c.character != 0)
            KEYBOARD_INFO::key_queue_push_with_modifiers(c.character, c.modifiers);
        field->process();
        wm_test::held.clear();
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(field->cursor, c.expected_cursor);
        EXPECT_EQ(field->selection_anchor, c.expected_anchor);
        EXPECT_EQ(field->selection_end, c.expected_end);
    }
}

TEST_F(TextEdit, ChangesNotifyOnlyOnRequest)
{
    make("");
    run(ch('a'));
    EXPECT_EQ(notifications, 0);
    // Typing notifies nobody until notify_on_change is set; after that each change makes process
    // return the callback's 9.
    field->notify_on_change = 1;
    EXPECT_EQ(run(ch('b')), 9);
    EXPECT_EQ(run(ch(8)), 9);
    EXPECT_EQ(run(ch(8)), 9);
    EXPECT_EQ(run(ch(8)), 0) << "backspace at 0 notifies nobody";
    EXPECT_EQ(notifications, 3);
}

TEST_F(TextEdit, FiltersOverEveryCode)
{
    auto listed = [](std::initializer_list<int> codes) { return std::set<int>(codes); };
    const struct
    {
        const char* what;
        TEXT_EDIT_FILTER filter;
        bool letters, digits;
        std::set<int> extra;
        bool wide_words;   // takes the letters, marks and digits above 255
    } cases[] = {
        {"accept_char", WM_TEXT_EDIT::accept_char, true, true,
         listed({32, 33, 35, 36, 37, 40, 41, 43, 45, 46, 58, 59, 61, 64, 91, 93, 95, 123, 125, 126}), true},
        {"accept_number_char", WM_TEXT_EDIT::accept_number_char, false, true, listed({43, 45, 46}), false},
        {"accept_name_char", WM_TEXT_EDIT::accept_name_char, true, false, listed({32, 39, 45, 127}), false},
        {"accept_word_char", WM_TEXT_EDIT::accept_word_char, true, false, listed({39, 45, 127}), false},
        {"accept_alnum_char", WM_TEXT_EDIT::accept_alnum_char, true, true, listed({32, 39, 45, 127}), false},
    };
    // Above 255: letters of several scripts, a combining mark and a digit
    // make words; signs, dashes, spaces, a surrogate half, private use and
    // a non-character do not.
    const struct
    {
        int code;
        bool word;
    } wide[] = {
        {0x100, true},  {0x141, true},   {0x416, true},   {0x401, true},   {0x3A9, true},   {0x5D0, true},
        {0x915, true},  {0x4E2D, true},  {0xAC00, true},  {0x301, true},   {0x966, true},   {0x2C6, true},
        {0x20AC, false}, {0x2014, false}, {0x2003, false}, {0x3000, false}, {0xD83D, false}, {0xDE00, false},
        {0xE000, false}, {0xFFFF, false}, {0x2215, false}, {0xFF0F, false},
    };
    // Letters are ASCII's and Latin-1's, whatever the locale: ª, µ, º and
    // À to ÿ but the signs × and ÷.
    auto letter = [](int code) {
        return isalpha(code) || code == 0xAA || code == 0xB5 || code == 0xBA ||
               (code >= 0xC0 && code != 0xD7 && code != 0xF7);
    };
    // Each code from 0 to 255 is checked: a filter should take it only if it is a letter and the
    // filter takes letters, a digit and the filter takes digits, or one of the row's extra codes.
    // Example: accept_number_char takes digits plus 43, 45 and 46, and no letters.
    for (const auto& c : cases)
    {
        for (int code = 0; code < 256; code++)
        {
            const bool expected = (c.letters && letter(code)) || (c.digits && isdigit(code)) || c.extra.count(code);
            EXPECT_EQ(c.filter((INT_U16)code), expected) << c.what << " " << code;
        }
        // A code above 255 passes only a filter marked wide_words, and then only if the table
        // marks that code as a word character.
        for (const auto& w : wide)
            EXPECT_EQ(c.filter((INT_U16)w.code), c.wide_words && w.word) << c.what << " " << w.code;
    }
}

// A French name typed into a field arrives whole, whichever letter filter
// the field has (the new-folder box has accept_char).
TEST_F(TextEdit, LatinOneLettersAreTypedThroughEveryLetterFilter)
{
    const char* typed = "\xC9toiles \xE9t\xE9 \xE0 \xE7" "a \xFF";
    const struct
    {
        const char* what;
        TEXT_EDIT_FILTER filter;
    } cases[] = {
        {"no filter", nullptr},
        {"accept_char", WM_TEXT_EDIT::accept_char},
        {"accept_name_char", WM_TEXT_EDIT::accept_name_char},
        {"accept_alnum_char", WM_TEXT_EDIT::accept_alnum_char},
    };
    for (const auto& c : cases)
    {
        // Each byte is typed as a character of its own, so every byte above 127 in the string must
        // pass the filter as a Latin-1 letter for the text to come back unchanged.
        make("", 40);
        field->filter = c.filter;
        for (const char* p = typed; *p != 0; p++)
            run(ch(*p));
        EXPECT_EQ(text(), typed) << c.what;
    }
}

TEST_F(TextEdit, MaxLengthAndSetText)
{
    make("abcdef", 40000);
    // 40000 does not fit the field's limit, which holds 32767 at most.
    EXPECT_EQ(field->max_length, 32767) << "an INT_S16 field";
    // Text longer than the limit is cut when the field is built, and the cursor is placed at the
    // new end, 4.
    make("abcdef", 4);
    EXPECT_EQ(text(), "abcd");
    EXPECT_EQ(field->cursor, 4);
    // A limit of 0 is ignored and the old 4 is kept, while a smaller limit cuts the text again and
    // moves the cursor back with it.
    field->set_max_length(0);
    EXPECT_EQ(field->max_length, 4);
    field->set_max_length(2);
    EXPECT_EQ(text(), "ab");
    EXPECT_EQ(field->cursor, 2);
    field->set_text(nullptr);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(field->cursor, 0);
    // The field's height is the style's gaps plus the font height, so plain_style's gaps of 0
    // leave only the 10 of the font.
    EXPECT_EQ(field->height, 10) << "gaps 0 and the font height";
}

TEST_F(TextEdit, ClicksFocusPlaceTheCursorAndDrag)
{
    WM_TEXT_EDIT* field_ = make("hello world");
    // Clearing focus_object makes the first press a focusing click. The field spans x 10 to 110 at
    // one pixel per byte, so x 15 lies five bytes in.
    focus_object = nullptr;
    field_->cursor = 3;
    mouse_x = 15;
    mouse_y = 12;
    mouse_buttons = 1;
    field_->process();
    EXPECT_EQ(focus_object, field_);
    EXPECT_EQ(field_->selection_anchor, 0) << "focus selects all";
    EXPECT_EQ(field_->selection_end, 11);
    EXPECT_EQ(field_->cursor, 3) << "without moving the cursor";
    // Letting go between presses makes the next press a new click rather than part of a drag.
    mouse_buttons = 0;
    field_->process();
    // A click on the focused field: the nearest boundary, no selection.
    mouse_buttons = 1;
    field_->process();
    EXPECT_EQ(field_->cursor, 5);
    EXPECT_EQ(field_->selection_anchor, -1);
    // Dragging to x 18 selects 5..8 and the cursor follows.
    mouse_x = 18;
    field_->process();
    field_->process();
    EXPECT_EQ(field_->selection_anchor, 5);
    EXPECT_EQ(field_->selection_end, 8);
    EXPECT_EQ(field_->cursor, 8);
    mouse_buttons = 0;
    field_->process();
    // drag_x returns to -1 after release, so no drag is in progress.
    EXPECT_EQ(field_->drag_x, -1);
    // Right of the text area: the end.
    mouse_x = 109;
    mouse_buttons = 1;
    field_->process();
    EXPECT_EQ(field_->cursor, 11);
}

TEST_F(TextEdit, ClickOnScrolledTextHitsTheCharacterDrawnThere)
{
    std::string long_text;
    for (int i = 0; i < 150; i++)
        long_text += (char)('a' + i % 26);
    // 150 bytes in a field 100 pixels wide, with the cursor at the end, scroll the text: from 51
    // on, 99 bytes are shown. For every pixel in the field, char_index_at and index_x must agree,
    // so a click lands on the byte drawn under it.
    make(long_text.c_str(), 200);
    ASSERT_EQ(field->cursor, 150);
    const INT_S32 first = field->first_visible_index();
    EXPECT_EQ(first, 51) << "the cursor stays inside the field";
    for (INT_S16 px = 10; px < 110; px++)
    {
        const INT_S16 index = field->char_index_at(px, 12);
        EXPECT_EQ(field->index_x(first, index), px) << px;
    }
}

TEST_F(TextEdit, TinyWidthsAndInvisibleCursorsPaintSafely)
{
    // Foreground 0 with widths 0, 1 and 2, in plain and password mode: each field is painted,
    // hit-tested and typed into, and the indices it reports must stay between 0 and the text
    // length.
    style.fg_colour = 0;
    style.ssef = 0;
    for (INT_U16 width : {0, 1, 2})
        for (INT_U32 ssef : {0u, (INT_U32)SSEF_TE_PASSWORD})
        {
            style.ssef = ssef;
            make("abcdef", 20, width);
            field->set_focus();
            field->paint();
            EXPECT_GE(field->first_visible_index(), 0);
            EXPECT_LE(field->char_index_at(10, 12), 6);
            run(ch('x'));
            field->paint();
        }
}

TEST_F(TextEdit, PasswordClickLeavesTheCursorAtTheEnd)
{
    style.ssef = SSEF_TE_PASSWORD;
    make("secret");
    // In a plain field x 12 would fall before byte 2; in password mode the click leaves the cursor
    // at the end, 6.
    mouse_x = 12;
    mouse_y = 12;
    mouse_buttons = 1;
    field->process();
    EXPECT_EQ(field->cursor, 6);
}

// Names shown from the disk hold characters above U+00FF as wide-character
// runs: "/u/Док" is "/u/" and a run of three. Every edit steps over a run's
// character as one character and leaves every run whole and closed.
namespace
{
// The stops are the byte offsets a cursor may take: the plain bytes 0 to 2, 3 before the opening
// \x01, 9 and 14 after each of the first two ",hhhh" groups, and 20 after the closing \x01. The
// cursor never rests at 19, inside the run's closing.
const char* const DOK = "/u/\x01,0414,043E,043A\x01";   // stops 0 1 2 3 9 14 20
}

TEST_F(TextEdit, EditsStepOverWideCharacters)
{
    struct CHECKED
    {
        STEP step;
        const char* expected;   // the text after the step
    };
    // Typing a one-byte letter inside a run closes the run before it and opens a new one after it;
    // deleting that letter joins the two runs into one again.
    const struct
    {
        const char* what;
        const char* text;
        INT_S16 cursor;
        INT_U16 max_length;
        std::vector<CHECKED> steps;
    } cases[] = {
        {"backspace takes one character of the run at a time", DOK, 20, 40,
         {{ch(8), "/u/\x01,0414,043E\x01"},
          {ch(8), "/u/\x01,0414\x01"},
          {ch(8), "/u/"},
          {ch(8), "/u"}}},
        {"delete from before the run", DOK, 3, 40,
         {{key(WM_KEY_DELETE), "/u/\x01,043E,043A\x01"},
          {key(WM_KEY_DELETE), "/u/\x01,043A\x01"},
          {key(WM_KEY_DELETE), "/u/"},
          {key(WM_KEY_DELETE), "/u/"}}},
        {"typing inside the run splits it, deleting the letter joins it", DOK, 20, 40,
         {{key(WM_KEY_LEFT), DOK},
          {ch((char)0xE9), "/u/\x01,0414,043E\x01\xE9\x01,043A\x01"},
          {key(WM_KEY_LEFT), "/u/\x01,0414,043E\x01\xE9\x01,043A\x01"},
          {key(WM_KEY_LEFT), "/u/\x01,0414,043E\x01\xE9\x01,043A\x01"},
          {ch('x'), "/u/\x01,0414\x01x\x01,043E\x01\xE9\x01,043A\x01"},
          {ch(8), "/u/\x01,0414,043E\x01\xE9\x01,043A\x01"},
          {key(WM_KEY_RIGHT), "/u/\x01,0414,043E\x01\xE9\x01,043A\x01"},
          {key(WM_KEY_RIGHT), "/u/\x01,0414,043E\x01\xE9\x01,043A\x01"},
          {ch(8), DOK},
          {key(WM_KEY_DELETE), "/u/\x01,0414,043E\x01"}}},
        {"home, end and right", DOK, 20, 40,
         {{key(WM_KEY_HOME), DOK},
          {key(WM_KEY_RIGHT), DOK},
          {key(WM_KEY_RIGHT), DOK},
          {key(WM_KEY_RIGHT), DOK},
          {key(WM_KEY_RIGHT), DOK},
          {ch('-'), "/u/\x01,0414\x01-\x01,043E,043A\x01"},
          {key(WM_KEY_END), "/u/\x01,0414\x01-\x01,043E,043A\x01"},
          {ch('!'), "/u/\x01,0414\x01-\x01,043E,043A\x01!"},
          {key(WM_KEY_LEFT), "/u/\x01,0414\x01-\x01,043E,043A\x01!"},
          {ch(8), "/u/\x01,0414\x01-\x01,043E\x01!"}}},
        {"shift+left selects whole characters, typing replaces them", DOK, 20, 40,
         {{key(WM_KEY_LEFT, true), DOK}, {key(WM_KEY_LEFT, true), DOK}, {ch('x'), "/u/\x01,0414\x01x"}}},
        {"shift+right across the run, then delete", DOK, 2, 40,
         {{key(WM_KEY_RIGHT, true), DOK},
          {key(WM_KEY_RIGHT, true), DOK},
          {key(WM_KEY_RIGHT, true), DOK},
          {key(WM_KEY_DELETE), "/u\x01,043A\x01"},
          {key(WM_KEY_RIGHT, true), "/u\x01,043A\x01"},
          {ch(8), "/u"}}},
        {"ctrl+right and ctrl+left over a word in a run", "ab \x01,0414,043E\x01 cd", 0, 40,
         {{key(WM_KEY_RIGHT, false, true), "ab \x01,0414,043E\x01 cd"},
          {key(WM_KEY_RIGHT, false, true), "ab \x01,0414,043E\x01 cd"},
          {ch('!'), "ab \x01,0414,043E\x01! cd"},
          {key(WM_KEY_LEFT, false, true), "ab \x01,0414,043E\x01! cd"},
          {ch('<'), "ab <\x01,0414,043E\x01! cd"}}},
        {"a character above U+FFFF (a surrogate pair) is one character", "a\x01,D83D,DE00\x01" "b", 1, 40,
         {{key(WM_KEY_RIGHT), "a\x01,D83D,DE00\x01" "b"},
          {ch('x'), "a\x01,D83D,DE00\x01xb"},
          {key(WM_KEY_LEFT), "a\x01,D83D,DE00\x01xb"},
          {ch(8), "axb"}}},
        {"a full field takes no letter that would split a run", "\x01,0414,043E\x01", 12, 14,
         {{key(WM_KEY_LEFT), "\x01,0414,043E\x01"},
          {ch('x'), "\x01,0414,043E\x01"},
          {key(WM_KEY_END), "\x01,0414,043E\x01"},
          {ch('y'), "\x01,0414,043E\x01y"}}},
    };
    // Each row checks the text after every step. Example, the backspace row: from 20, each
    // backspace takes the run's last character and closes the run after what is left; once no
    // character remains, the markers go too, so the fourth backspace removes the plain '/'.
    for (const auto& c : cases)
    {
        // In the full-field row the 12-byte text has a limit of 14: an 'x' between the run's two
        // characters would also need a closing and an opening marker, 15 bytes in all, so it is
        // refused, while a 'y' at the end needs only 13.
        make(c.text, c.max_length);
        field->cursor = c.cursor;
        int n = 0;
        for (const CHECKED& s : c.steps)
        {
            run(s.step);
            EXPECT_EQ(text(), s.expected) << c.what << ", step " << n++;
        }
    }
}

TEST_F(TextEdit, PastedCopiedAndCutTextKeepsRunsWhole)
{
    const struct
    {
        const char* what;
        const char* clipboard;
        const char* text;
        INT_S16 cursor;
        INT_U16 max_length;
        TEXT_EDIT_FILTER filter;
        const char* expected;
    } pastes[] = {
        {"a run is pasted as characters, not digits", "\x01,0416,0417\x01", "ab", 2, 40, nullptr,
         "ab\x01,0416,0417\x01"},
        {"into a run: the runs join", "\x01,0416\x01", DOK, 9, 40, nullptr, "/u/\x01,0414,0416,043E,043A\x01"},
        {"a letter into a run splits it", "\xE9", DOK, 9, 40, nullptr, "/u/\x01,0414\x01\xE9\x01,043E,043A\x01"},
        {"only whole characters that fit", "a\x01,0416,0417\x01", "b", 1, 9, nullptr, "ba\x01,0416\x01"},
        {"a surrogate pair that fits", "\x01,D83D,DE00\x01", "b", 1, 13, nullptr, "b\x01,D83D,DE00\x01"},
        {"a surrogate pair is never halved", "\x01,D83D,DE00\x01", "b", 1, 12, nullptr, "b"},
        {"a filter that refuses wide characters", "\x01,20AC\x01x", "", 0, 40, WM_TEXT_EDIT::accept_char, "x"},
    };
    // Example, the row that keeps only whole characters that fit: "b" with a limit of 9 has 8
    // bytes of room, and "a" plus a one-character run takes 1 + 7 = 8, so the run's second
    // character is dropped. A surrogate pair as a run takes 12 bytes, which fits a limit of 13
    // after "b" but not a limit of 12.
    for (const auto& c : pastes)
    {
        make(c.text, c.max_length);
        field->cursor = c.cursor;
        field->filter = c.filter;
        clipboard_set_text(c.clipboard);
        run(ch('v', true));
        EXPECT_EQ(text(), c.expected) << c.what;
    }

    // A part of a run is copied as a run of its own.
    const struct
    {
        INT_S16 anchor, end;
        const char* expected;
    } copies[] = {
        {9, 14, "\x01,043E\x01"},
        {3, 9, "\x01,0414\x01"},
        {20, 9, "\x01,043E,043A\x01"},
        {1, 14, "u/\x01,0414,043E\x01"},
    };
    for (const auto& c : copies)
    {
        // A selection may run backwards, with its end before its anchor, as the 20..9 row shows; a
        // part of a run that is copied is wrapped in markers of its own.
        make(DOK);
        field->selection_anchor = c.anchor;
        field->selection_end = c.end;
        run(ch('c', true));
        EXPECT_STREQ(clipboard_held_text(), c.expected) << c.anchor << ".." << c.end;
    }
    make(DOK);
    field->selection_anchor = 9;
    field->selection_end = 14;
    field->cursor = 14;
    // Cutting 9..14 removes the middle character of the run; the sides rejoin as one run, and the
    // cursor at 14 falls back to the cut's start, 9.
    run(ch('x', true));
    EXPECT_STREQ(clipboard_held_text(), "\x01,043E\x01");
    EXPECT_EQ(text(), "/u/\x01,0414,043A\x01");
    EXPECT_EQ(field->cursor, 9) << "between Д and к";
    // Deleting a letter between two runs joins them; a cursor after it moves
    // with the text.
    make("\x01,0414\x01-\x01,043E\x01");
    // The '-' lies at byte 7, between two runs; deleting it also removes the markers on either
    // side, so 15 bytes become 12, and a cursor at the old end moves to the new end.
    field->selection_anchor = 7;
    field->selection_end = 8;
    run(key(WM_KEY_DELETE));
    EXPECT_EQ(text(), "\x01,0414,043E\x01");
    EXPECT_EQ(field->cursor, 12) << "the end";
    make("\x01,0414\x01-\x01,043E\x01");
    // With the cursor before the '-', at 7, the joined text puts the same spot at 6, where the
    // second character's group now begins.
    field->selection_anchor = 8;
    field->selection_end = 7;
    field->cursor = 7;
    run(key(WM_KEY_DELETE));
    EXPECT_EQ(field->cursor, 6) << "on the joining comma";
}

// A field that takes pastes whole (the new-folder box, with the folder-name
// filter): a pasted name arrives as it is, or the field stays as it was,
// selection and all, and tells nobody of a change.
TEST_F(TextEdit, AWholePasteArrivesWholeOrNotAtAll)
{
    const char* const papka = "\x01,041F,0430,043F,043A,0430\x01 \x01,0401,0436\x01";   // Папка Ёж
    const struct
    {
        const char* what;
        const char* clipboard;
        const char* text;
        INT_S16 cursor, anchor, end;
        INT_U16 max_length;
        const char* expected;   // null: the field as it was
        INT_S16 expected_cursor;
    } cases[] = {
        {"a name of another script, to the last byte", papka, "", 0, -1, -1, 40, papka, 40},
        {"in place of the selected name", "new", "old", 3, 0, 3, 256, "new", 3},
        {"a name that fits only with its run joined", "\x01,0416\x01", "\x01,0414\x01", 7, -1, -1, 12,
         "\x01,0414,0416\x01", 12},
        {"a character a name cannot hold", "a/b", "old", 3, 0, 3, 256, nullptr, 3},
        {"a wide sign", "\x01,0416,20AC\x01", "old", 3, 0, 3, 256, nullptr, 3},
        {"a character above U+FFFF", "a\x01,D83D,DE00\x01", "old", 1, -1, -1, 256, nullptr, 1},
        {"one character too many", "cdefgh", "ab", 2, -1, -1, 7, nullptr, 2},
        {"one byte too long for the selection's room", papka, "old", 3, 0, 3, 39, nullptr, 3},
    };
    // Every row uses accept_char with paste_whole, so one refused character or one byte too many
    // leaves text, cursor and selection as they were and sends no notification. Example: the
    // 40-byte papka fits exactly into an empty field with a limit of 40, but with "old" selected
    // under a limit of 39 its room is only 39 bytes, so nothing is pasted.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        make(c.text, c.max_length);
        field->filter = WM_TEXT_EDIT::accept_char;
        field->paste_whole = 1;
        field->notify_on_change = 1;
        field->cursor = c.cursor;
        field->selection_anchor = c.anchor;
        field->selection_end = c.end;
        notifications = 0;
        clipboard_set_text(c.clipboard);
        run(ch('v', true));
        EXPECT_EQ(text(), c.expected != nullptr ? c.expected : c.text);
        EXPECT_EQ(field->cursor, c.expected_cursor);
        EXPECT_EQ(field->selection_anchor, c.expected != nullptr ? -1 : c.anchor);
        EXPECT_EQ(field->selection_end, c.expected != nullptr ? -1 : c.end);
        EXPECT_EQ(notifications, c.expected != nullptr ? 1 : 0);
    }
}

TEST_F(TextEdit, LengthLimitsNeverCutARun)
{
    // The 14-byte text is cut to 9 bytes at a limit of 10: a second run character would need 14
    // bytes, and a partial group is never kept, so the run closes after the first character and
    // the cursor goes to 9.
    make("ab\x01,0414,043E\x01", 10);
    EXPECT_EQ(text(), "ab\x01,0414\x01");
    EXPECT_EQ(field->cursor, 9);
    make(DOK, 40);
    // At a limit of 16, two of the characters fit in 15 bytes; at a limit of 4, even a
    // one-character run after "/u/" would need 9 bytes, so only the three plain bytes remain.
    field->set_max_length(16);
    EXPECT_EQ(text(), "/u/\x01,0414,043E\x01");
    field->set_max_length(4);
    EXPECT_EQ(text(), "/u/");
}

TEST_F(TextEdit, ClicksAndDragsLandBetweenWideCharacters)
{
    // The byte font measures a pixel per byte: byte 5 lies in the digits of Д.
    make(DOK);
    mouse_y = 12;
    // Byte 5 is two bytes from the stop at 3 and four from the stop at 9, so the press puts the
    // cursor at 3.
    mouse_x = 10 + 5;
    mouse_buttons = 1;
    field->process();
    EXPECT_EQ(field->cursor, 3) << "the nearer side of Д";
    // x 22 is byte 12, inside the second group; 14 is nearer than 9, so the drag selects 3..14 and
    // backspace then removes the first two characters of the run.
    mouse_x = 10 + 12;
    field->process();
    field->process();
    EXPECT_EQ(field->selection_anchor, 3);
    EXPECT_EQ(field->selection_end, 14) << "the nearer side of о's end";
    mouse_buttons = 0;
    field->process();
    run(ch(8));
    EXPECT_EQ(text(), "/u/\x01,043A\x01");
}

namespace
{

// Fixture with a real MONO face drawn into back_buffer, so the painted cursor can be found by
// reading pixels back.
class TextEditFont : public TEXT_FONT_TEST
{
protected:
    void TearDown() override
    {
        delete field;
        field = nullptr;
        TEXT_FONT_TEST::TearDown();
    }
    WM_TEXT_EDIT* field = nullptr;
};

}   // namespace

// The drawn cursor stands after the characters it has passed, a run's
// counted one by one, also when the text is scrolled to start in a run.
TEST_F(TextEditFont, TheCursorIsDrawnBetweenWideCharacters)
{
    WM_STYLE_SET style;
    plain_style(&style);
    style.font_id = (INT_U8)MONO;
    style.active_text_colour = wm_test::GREEN;
    // Offsets are measured with the same text drawing the field uses, so the expected cursor
    // positions follow the font, not fixed numbers.
    auto width = [](const char* s) { return text_width(&back_buffer, (INT_U8)MONO, 8, 10, s, 0xFFFFFFFF, 0); };
    const INT_S32 ab = width("ab"), de = width("\x01,0414\x01"), o = width("\x01,043E\x01");
    ASSERT_GT(de, 0);
    const struct
    {
        const char* what;
        INT_U16 width;
        int lefts;
        INT_S32 expected_x;   // from the text's left
    } cases[] = {
        {"between о and к", 200, 3, ab + de + o},
        {"between Д and о", 200, 4, ab + de},
        {"scrolled, the first shown character in the run", (INT_U16)(width("m") * 3 + 1), 1,
         width("\x01,043E,043A\x01") + width("c")},
    };
    for (const auto& c : cases)
    {
        delete field;
        field = new WM_TEXT_EDIT(10, 10, c.width, 40, "ab\x01,0414,043E,043A\x01" "cd", &style, nullptr, nullptr, 0);
        field->set_focus();
        field->clear_selection();
        // Each Left steps one character back from the end of "ab", the three-character run and
        // "cd". Example: three presses pass 'd', 'c' and the run's last character, leaving the
        // cursor after "ab" and the first two run characters.
        for (int i = 0; i < c.lefts; i++)
        {
            pending_keysym = WM_KEY_LEFT;
            field->process();
        }
        back_buffer.clear(&PAPER, 1);
        field->paint();
        std::vector<INT_S32> green;
        // The cursor is painted in active_text_colour, so exactly one green pixel is expected in
        // the field's middle row, at the field's x of 10 plus the measured offset.
        const INT_S16 row = (INT_S16)(field->y + field->height / 2);
        for (INT_S16 px = 0; px < W; px++)
            if (pixel(px, row) == wm_test::GREEN)
                green.push_back(px);
        EXPECT_EQ(green, std::vector<INT_S32>{10 + c.expected_x}) << c.what;
    }
}

// Random edits of names made from the disk's bytes: after every step the
// field holds the characters a plain list of characters holds after the same
// step, in the one library form of their bytes (runs whole, closed, joined).
TEST_F(TextEdit, RandomEditsKeepTheTextInItsOneForm)
{
    // Characters as the user sees them: a surrogate pair is one.
    auto characters = [](const std::string& t) {
        // Decodes the text with TEXT_CURSOR into code points, merging a high surrogate from a run
        // with the low surrogate that follows it. Example: 0xD83D then 0xDE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        std::vector<INT_U32> out;
        TEXT_CURSOR walker(t.c_str(), 0);
        INT_U32 code;
        bool pair_open = false;
        while (walker.next(&code))
        {
            // Only codes read from a run (walker.hex) pair up, so a plain byte never completes a
            // pair.
            if (pair_open && walker.hex && code >= 0xDC00 && code <= 0xDFFF)
            {
                out.back() = 0x10000 + ((out.back() - 0xD800) << 10) + (code - 0xDC00);
                pair_open = false;
                continue;
            }
            pair_open = walker.hex && code >= 0xD800 && code <= 0xDBFF;
            out.push_back(code);
        }
        return out;
    };
    // UTF-8 pieces of names: letters, a space, é, Д, 中, a character above
    // U+FFFF, and a byte that is no UTF-8.
    const char* const pieces[] = {"a", " ", "\xC3\xA9", "\xD0\x94", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xFF"};
    const STEP steps[] = {key(WM_KEY_LEFT), key(WM_KEY_RIGHT), key(WM_KEY_HOME), key(WM_KEY_END),
                          key(WM_KEY_DELETE), ch(8), ch('x'), ch((char)0xE9), ch(' ')};
    // A fixed seed and a linear congruential step give the same 200 sequences on every run, so a
    // failure can be replayed from the printed sequence number; the high bits are used because the
    // low bits of such a step repeat quickly.
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int sequence = 0; sequence < 200; sequence++)
    {
        std::string name;
        for (unsigned n = next(8); n > 0; n--)
            name += pieces[next(7)];
        // The random UTF-8 name is turned into the field's form, and the model takes its
        // characters from that same converted text.
        const std::string start = text_from_system_text(name.c_str());
        make(start.c_str(), 1000);
        std::vector<INT_U32> model = characters(start);
        // make leaves the cursor at the end of the text, so the model cursor starts there too.
        size_t at = model.size();
        for (int n = 0; n < 25; n++)
        {
            const STEP& s = steps[next(9)];
            run(s);
            // Mirrors each step on the plain list: Left, Right, Home and End move the cursor
            // within 0..size, Delete removes the character after it, backspace the one before it,
            // and any other step inserts its character and moves past it.
            switch (s.keysym)
            {
            case WM_KEY_LEFT: at = at > 0 ? at - 1 : 0; break;
            case WM_KEY_RIGHT: at = at < model.size() ? at + 1 : at; break;
            case WM_KEY_HOME: at = 0; break;
            case WM_KEY_END: at = model.size(); break;
            case WM_KEY_DELETE:
                if (at < model.size())
                    model.erase(model.begin() + (long)at);
                break;
            default:
                if (s.character == 8)
                {
                    if (at > 0)
                        model.erase(model.begin() + (long)--at);
                }
                else
                    model.insert(model.begin() + (long)at++, (INT_U8)s.character);
            }
            const std::string t = text();
            // After every step the field must hold the model's characters, and its text must come
            // back unchanged through system text and back, so the field never holds a form the
            // conversion would rewrite.
            ASSERT_EQ(characters(t), model) << "sequence " << sequence << ", step " << n << ": " << start;
            ASSERT_EQ(text_from_system_text(system_text_from_text(t.c_str()).c_str()), t)
                << "sequence " << sequence << ", step " << n << ": " << start;
        }
    }
}
