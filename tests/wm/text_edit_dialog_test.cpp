/*
 * Tests the text-entry dialog built by WM_TEXT_EDIT_DIALOG: its button labels, how Return in its
 * field and the static on_button handler report an answer, and where the prompt, field and buttons
 * are placed in the client area. The owner callback counts calls and keeps the value it was given,
 * so each test can check both what came back and what the owner saw. SetUp resets those globals,
 * and TearDown deletes whatever dialog the test left in the fixture.
 */
#include <gtest/gtest.h>

#include "text_fixture.h"
#include "wm/text_edit_dialog.h"

using namespace text_test;

namespace
{

// Written only by owner and reset in SetUp, so each test starts with no answers and a value of 99,
// which differs from the 0 and 1 the buttons give.
int answers = 0;
PTR_INT_CAST last_answer = 99;
// Owner callback given to the dialog: counts each answer, keeps its value and returns 31, so a
// test can tell that process or on_button passed the callback's result back.
ACTION_CODE owner(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST value)
{
    answers++;
    last_answer = value;
    return 31;
}

class TextEditDialog : public TEXT_TEST
{
protected:
    void SetUp() override
    {
        TEXT_TEST::SetUp();
        answers = 0;
        last_answer = 99;
    }
    void TearDown() override
    {
        delete dialog;
        dialog = nullptr;
        TEXT_TEST::TearDown();
    }
    // Owned by the fixture and deleted in TearDown, so a test that builds a second dialog must
    // first delete the one before, as the layout test does.
    WM_TEXT_EDIT_DIALOG* dialog = nullptr;
};

}   // namespace

TEST_F(TextEditDialog, ReturnInTheFieldAnswersLikeOk)
{
    dialog = new WM_TEXT_EDIT_DIALOG(0, 0, 1, owner, nullptr, nullptr, nullptr, "Name", 40);
    EXPECT_STREQ(dialog->ok_button->text, "OK");
    EXPECT_STREQ(dialog->cancel_button->text, "Cancel");
    EXPECT_TRUE(dialog->type_flags & WM_TYPE_TEXT_EDIT_DIALOG);
    dialog->text_edit->set_focus();
    key_queue_push('x');
    dialog->text_edit->process();
    // Return comes as the pending keysym rather than a queued character; the field then answers as
    // OK would, with value 1, and returns the owner's 31.
    pending_keysym = WM_KEY_RETURN;
    EXPECT_EQ(dialog->text_edit->process(), 31);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last_answer, 1u);
    EXPECT_EQ(dialog->user_value, 1u);
    EXPECT_STREQ(dialog->text_edit->text.text, "x");

    // on_button takes the dialog as its value and a button code as its data pointer: code 2
    // answers 0 and returns the owner's 31, while code 3 returns 0 and does not call the owner, so
    // answers stays at 2.
    EXPECT_EQ(WM_TEXT_EDIT_DIALOG::on_button(dialog->cancel_button, (void*)2, (PTR_INT_CAST)dialog), 31);
    EXPECT_EQ(last_answer, 0u);
    EXPECT_EQ(dialog->user_value, 0u);
    EXPECT_EQ(WM_TEXT_EDIT_DIALOG::on_button(dialog->cancel_button, (void*)3, (PTR_INT_CAST)dialog), 0);
    EXPECT_EQ(answers, 2);
}

TEST_F(TextEditDialog, WithoutACallbackOnlyTheResultIsStored)
{
    dialog = new WM_TEXT_EDIT_DIALOG(0, 0, 1, nullptr, nullptr, "Go", "Stop", nullptr, 40);
    EXPECT_STREQ(dialog->ok_button->text, "Go");
    // Without a callback on_button returns 0, but user_value still records 1.
    EXPECT_EQ(WM_TEXT_EDIT_DIALOG::on_button(dialog->ok_button, (void*)1, (PTR_INT_CAST)dialog), 0);
    EXPECT_EQ(dialog->user_value, 1u);
    EXPECT_EQ(dialog->visible, 1) << "the dialog stays open";
}

TEST_F(TextEditDialog, PromptAndFieldAreCentredAboveTheButtons)
{
    WM_STYLE_SET style;
    plain_style(&style);
    dialog = new WM_TEXT_EDIT_DIALOG(0, 0, 300, 200, 1, &style, 1, owner, nullptr, nullptr, nullptr, "T", 40);
    // Expected positions are built from half the button height, so the checks hold for any font.
    // Example: a client 160 high with half 10 gives room 110; if field, prompt and gap use 60, d
    // is 25 and the prompt sits 35 below the client top.
    const INT_S32 half = dialog->ok_button->height / 2;
    const INT_S32 ch = dialog->client->height, cy = dialog->client->y, cx = dialog->client->x;
    const INT_S32 room = ch - 5 * half;
    const INT_S32 used = dialog->text_edit->height + dialog->prompt->height + half;
    ASSERT_LT(used, room);
    const INT_S32 d = (room - used) / 2;
    EXPECT_EQ(dialog->prompt->y - cy, d + half);
    EXPECT_EQ(dialog->prompt->x - cx, half);
    EXPECT_EQ(dialog->text_edit->y - cy, d + 2 * half + dialog->prompt->height);
    // OK lies at the bottom of the client, with its right edge one half-height in from the
    // client's right edge.
    EXPECT_EQ(dialog->ok_button->y - cy, ch - 2 * half);
    EXPECT_EQ(dialog->ok_button->x - cx + dialog->ok_button->width, dialog->client->width - half);
    // Too many prompt lines: the field stays just above the buttons, the prompt on top.
    delete dialog;
    // Eight prompt lines in a dialog 100 high leave no room to centre the block: the field ends
    // one half-height above OK and the prompt starts one half-height below the client top.
    dialog = new WM_TEXT_EDIT_DIALOG(0, 0, 300, 100, 8, &style, 1, owner, nullptr, nullptr, nullptr, "T", 40);
    const INT_S32 half2 = dialog->ok_button->height / 2;
    EXPECT_EQ(dialog->text_edit->y + dialog->text_edit->height, dialog->ok_button->y - half2);
    EXPECT_EQ(dialog->prompt->y - dialog->client->y, half2);
}

TEST_F(TextEditDialog, OversizedDialogShrinksToTheScreenFirst)
{
    WM_STYLE_SET style;
    plain_style(&style);
    // Asked for 1000 by 900 at (50, 30), the dialog is cut to the fixture's W by H, so it comes to
    // rest at the origin and OK still ends inside the screen.
    dialog = new WM_TEXT_EDIT_DIALOG(50, 30, 1000, 900, &style, 1, owner, nullptr, nullptr, nullptr, "T", 40);
    EXPECT_EQ(dialog->width, W);
    EXPECT_EQ(dialog->height, H);
    // Its resting place (the opening slide starts off screen).
    EXPECT_EQ(dialog->slide_end_x, 0);
    EXPECT_EQ(dialog->slide_end_y, 0);
    EXPECT_LE(dialog->ok_button->x + dialog->ok_button->width, W);
}
