/*
 * Builds confirmation dialogs in the byte font and checks how they lay out. Checked are button
 * counts and positions, the Yes/No, Close or custom button texts, widening for long titles (with
 * widths saturating at 16 bits), per-axis centring, script captions, loading a text file, and the
 * release rule of close_on_flag. A second fixture switches to a 26-pixel real font. It checks that
 * a one-line message paints the same ink however far the requested height shrinks, the dialog
 * growing to the least height that fits. Every construction path is exercised: construct_general,
 * the constructor, construct_with_texts and construct_with_script. Each fixture's TearDown deletes
 * the last dialog, so tests that build another delete the previous one first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/window.h"
#include "text_fixture.h"
#include "wm/caption.h"
#include "wm/confirm.h"

using namespace text_test;

namespace
{

// Zero flags: no fade and no slide, so a dialog stands exactly where it was placed.
const DIALOG_EFFECTS no_effects = {0, 300, 1000, 0xC0};

// Returns a different code for each value it receives.
ACTION_CODE answer(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST value)
{
    return (ACTION_CODE)(100 + value);
}

class Confirm : public TEXT_TEST
{
protected:
    void TearDown() override
    {
        delete dialog;
        dialog = nullptr;
        TEXT_TEST::TearDown();
    }

    // Every width below is in bytes of the byte font: border gaps 4 each side
    // in the default contents style, so a button is 8 + text + cells wide.
    std::vector<WM_BUTTON*> made() const
    {
        std::vector<WM_BUTTON*> result;
        for (WM_BUTTON* b : dialog->buttons)
            if (b != nullptr)
                result.push_back(b);
        return result;
    }

    WM_CONFIRM* dialog = nullptr;
};

}   // namespace

TEST_F(Confirm, ButtonRows)
{
    const std::string wide(30, 'w');
    const struct
    {
        const char* what;
        INT_S16 count;
        const char* t1;
        const char* t2;
        const char* t3;
        int buttons;
        int width;   // W: the inclusive x2 - x1 of each button
    } cases[] = {
        {"count 0: one from text 1", 0, "A", "B", "C", 1, 8 + 5},
        {"count 1", 1, "A", nullptr, nullptr, 1, 8 + 5},
        {"count 2 narrower than Close", 2, "Ok", "No", nullptr, 2, 8 + 5},
        {"count 3", 3, "One", "Two", "Six", 3, 8 + 5},
        {"count 4: one button", 4, "A", "B", "C", 1, 8 + 5},
        {"a wide text adds the cell gaps", 2, wide.c_str(), "B", nullptr, 2, 8 + 30 + 2},
    };
    // Short texts all give 8 + 5, five bytes being the width of "Close", so a narrower text is
    // widened to that. Counts 0 and 4 both make a single button from text 1.
    for (const auto& c : cases)
    {
        delete dialog;
        dialog = WM_CONFIRM::construct_general(-1, -1, "Title", c.t1, c.t2, c.t3, 1, answer, nullptr, 1, answer,
                                               nullptr, 2, answer, nullptr, 3, 0, 0, c.count, 10, &no_effects,
                                               nullptr, nullptr, 0);
        const std::vector<WM_BUTTON*> buttons = made();
        ASSERT_EQ((int)buttons.size(), c.buttons) << c.what;
        const INT_S32 cw = dialog->client_width();
        const INT_S32 cx = dialog->client->x;
        for (WM_BUTTON* b : buttons)
            EXPECT_EQ(b->width, c.width + 1) << c.what;
        const INT_S32 w = c.width;
        if (c.buttons == 1)
        {
            // One button is centred: with a client width of 100 and W = 13 it starts at (100 - 13)
            // / 2 = 43.
            EXPECT_EQ(dialog->buttons[0]->x - cx, (cw - w) / 2) << c.what;
            EXPECT_STREQ(dialog->buttons[0]->text, c.t1) << c.what;
        }
        else if (c.buttons == 2)
        {
            const INT_S32 left = dialog->buttons[0]->x - cx;
            const INT_S32 middle = dialog->buttons[1]->x - (dialog->buttons[0]->x + w);
            const INT_S32 right = cw - (dialog->buttons[1]->x - cx + w);
            // Two buttons split the spare width into three gaps. With cw 100 and W 13, left = 74 /
            // 3 = 24, and the other two gaps take 25 each, within one pixel of it.
            EXPECT_EQ(left, (cw - 2 * w) / 3) << c.what;
            EXPECT_LE(std::abs(left - middle), 1) << c.what;
            EXPECT_LE(std::abs(right - middle), 1) << c.what;
        }
        else
        {
            // With three buttons, slot 3 stands alone 10 from the left. Slots 1 and 2 sit 8 apart,
            // with slot 2 ending 11 before the client's right edge.
            EXPECT_EQ(dialog->buttons[2]->x - cx, 10) << c.what << ": slot 3 is the left button";
            EXPECT_EQ(dialog->buttons[1]->x - cx + w, cw - 11) << c.what;
            EXPECT_EQ(dialog->buttons[0]->x - cx, cw - 11 - 8 - 2 * w) << c.what;
        }
        EXPECT_TRUE(dialog->type_flags & WM_TYPE_CONFIRM);
        ASSERT_NE(dialog->text_win, nullptr);
        EXPECT_EQ(dialog->text_win->keep_top, 1);
        EXPECT_EQ(dialog->text_win->box_flags, 20);
    }
}

TEST_F(Confirm, QuestionFormButtons)
{
    // The argument before the 100 chooses the form: 0 makes Yes (value 1) and No (value 0), both
    // carrying the same user pointer, and 1 makes a lone Close.
    dialog = new WM_CONFIRM(200, 100, "Quit?", 1, answer, (void*)1, 0, 0, 0, 100, &no_effects, nullptr, nullptr, 0);
    ASSERT_NE(dialog->buttons[0], nullptr);
    ASSERT_NE(dialog->buttons[1], nullptr);
    EXPECT_STREQ(dialog->buttons[0]->text, "Yes");
    EXPECT_EQ(dialog->buttons[0]->user_value, 1u);
    EXPECT_STREQ(dialog->buttons[1]->text, "No");
    EXPECT_EQ(dialog->buttons[1]->user_value, 0u);
    EXPECT_EQ(dialog->buttons[1]->user_pointer, (void*)1);
    delete dialog;
    dialog = new WM_CONFIRM(200, 100, "Note", 1, answer, nullptr, 0, 0, 1, 100, &no_effects, nullptr, nullptr, 0);
    EXPECT_STREQ(dialog->buttons[0]->text, "Close");
    EXPECT_EQ(dialog->buttons[1], nullptr);
    delete dialog;
    dialog = WM_CONFIRM::construct_with_texts(200, 100, "Error", "Retry", "Skip", 1, answer, (void*)101, 0, answer,
                                              (void*)100, 0, 0, 0, 1, 100, &no_effects, nullptr, nullptr, 0);
    EXPECT_STREQ(dialog->buttons[0]->text, "Retry");
    EXPECT_EQ(dialog->buttons[1], nullptr) << "single makes only the first";
}

TEST_F(Confirm, TitlesWidenNeverShrink)
{
    // A 250-byte title is wider than the requested 100. The dialog widens to the title's border
    // gaps, plus 250, plus the frame's side gaps.
    const std::string long_title(250, 't');
    dialog = new WM_CONFIRM(100, 80, long_title.c_str(), 1, answer, nullptr, 0, 0, 0, 10, &no_effects, nullptr,
                            nullptr, 0);
    const INT_S32 frame_gaps = dialog->frame_style_set.border_left_gap + dialog->frame_style_set.border_right_gap;
    const INT_S32 title_gaps = 2 * frame_style_border_width(dialog->title_style_set.shading_type);
    EXPECT_EQ(dialog->width, title_gaps + 250 + frame_gaps);
    delete dialog;
    // A short title never narrows the dialog below the requested 300.
    dialog = new WM_CONFIRM(300, 80, "t", 1, answer, nullptr, 0, 0, 0, 10, &no_effects, nullptr, nullptr, 0);
    EXPECT_EQ(dialog->width, 300);

    // Text widths beyond 16 bits saturate instead of wrapping negative.
    delete dialog;
    // 40000 bytes overflow a 16-bit width. The width stops at 32767 and the text window keeps a
    // positive width.
    const std::string huge(40000, 'h');
    dialog = WM_CONFIRM::construct_general(-1, -1, huge.c_str(), huge.c_str(), nullptr, nullptr, 1, answer, nullptr,
                                           1, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0, 1, 10, &no_effects,
                                           nullptr, nullptr, 0);
    EXPECT_EQ(dialog->width, 32767);
    ASSERT_NE(dialog->text_win, nullptr);
    EXPECT_GT(dialog->text_win->width, 0);
}

TEST_F(Confirm, CentresPerAxis)
{
    const struct
    {
        INT_S16 x, y;
    } cases[] = {{-1, 7}, {9, -1}, {-1, -1}};
    for (const auto& c : cases)
    {
        delete dialog;
        dialog = new WM_CONFIRM(200, 100, "T", 1, answer, nullptr, c.x, c.y, 0, 10, &no_effects, nullptr, nullptr,
                                0);
        // Only an axis given as -1 is centred. The other coordinate is used as given.
        EXPECT_EQ(dialog->x, c.x == -1 ? (W - 200) / 2 : c.x);
        EXPECT_EQ(dialog->y, c.y == -1 ? (H - 100) / 2 : c.y);
    }
}

TEST_F(Confirm, ScriptFormAndFiles)
{
    const char* lines[] = {"first line", "second"};
    // The script form makes captions instead of a text window, so load_text_file has nowhere to
    // put text and returns 0.
    dialog = WM_CONFIRM::construct_with_script(-1, -1, "T", lines, 2, 1, answer, nullptr, 1, &no_effects);
    EXPECT_EQ(dialog->text_win, nullptr);
    EXPECT_EQ(dialog->load_text_file(nullptr, "anything"), 0);
    ASSERT_NE(dialog->buttons[0], nullptr);
    EXPECT_STREQ(dialog->buttons[0]->text, "Close");
    int captions = 0;
    for (INT_S32 i = 0; dialog->client->get_child(i) != nullptr; i++)
        if (dialog->client->get_child(i)->type_flags & WM_TYPE_SCRIPT)
        {
            WM_SCREEN_OBJECT* caption = dialog->client->get_child(i);
            captions++;
            // The captions are stacked one character row apart, the first a full row below the
            // client's top.
            EXPECT_EQ(caption->y - dialog->client->y, captions * back_buffer.char_height);
        }
    EXPECT_EQ(captions, 2);

    delete dialog;
    tree.write_file("files/message.txt", "one\ntwo\n");
    FOLDER folder;
    snprintf(folder.path, sizeof folder.path, "%s", tree.sub("files").c_str());
    dialog = new WM_CONFIRM(200, 100, "T", 1, answer, nullptr, 0, 0, 1, 10, &no_effects, nullptr, nullptr, 0);
    // The two-line file fills two rows, each drawn in the frame's foreground colour.
    EXPECT_EQ(dialog->load_text_file(&folder, "message.txt"), 1);
    EXPECT_EQ(dialog->text_win->data_count, 2);
    EXPECT_EQ(dialog->text_win->data_buffer[0].colour, dialog->frame_style_set.fg_colour);
}

TEST_F(Confirm, CloseOnFlagOnlyOnRelease)
{
    WM_BUTTON button(1, nullptr, nullptr, 0);
    button.type_flags |= WM_TYPE_BUTTON;
    button.released = 0;
    // The button is closed on only once it reports released. Until then the answer is 0.
    EXPECT_EQ(WM_CONFIRM::close_on_flag(&button, nullptr, 0), 0);
    button.released = 1;
    EXPECT_EQ(WM_CONFIRM::close_on_flag(&button, nullptr, 0), 2);
}

namespace
{

// The message window of a confirmation in a real face: DejaVu Sans as the
// default font at 26 pixels, so a row, the title and the buttons are tall.
class ConfirmMessage : public TEXT_FONT_TEST
{
protected:
    // The font and cell size are set before any dialog is built, so its title, rows and buttons
    // are measured at 26 pixels.
    void SetUp() override
    {
        TEXT_FONT_TEST::SetUp();
        back_buffer.font = (INT_U8)SANS;
        back_buffer.char_width = 26;
        back_buffer.char_height = 26;
    }
    void TearDown() override
    {
        delete dialog;
        dialog = nullptr;
        TEXT_FONT_TEST::TearDown();
    }

    // Builds the question at the given height with a one-line message, paints
    // its message window over paper and counts the pixels in the ink colour.
    int message_ink(INT_S16 height)
    {
        delete dialog;
        dialog = new WM_CONFIRM(240, height, "Question", 1, answer, nullptr, 0, 0, 0, 3, &no_effects, nullptr,
                                nullptr, 0);
        // The message is added in INK. After the screen is cleared to PAPER, every INK pixel the
        // paint leaves belongs to the message.
        dialog->text_win->add_text("Really quit?", nullptr, &INK, 1, 1);
        back_buffer.clear(&PAPER, 1);
        back_buffer.set_clip(0, 0, W - 1, H - 1);
        dialog->text_win->paint();
        int ink = 0;
        for (INT_S16 py = 0; py < H; py++)
            for (INT_S16 px = 0; px < W; px++)
                ink += pixel(px, py) == INK ? 1 : 0;
        return ink;
    }

    WM_CONFIRM* dialog = nullptr;
};

}   // namespace

TEST_F(ConfirmMessage, TheMessageShowsWheneverTitleARowAndTheButtonsFit)
{
    // The baseline of ink for a roomy dialog. Every smaller height must paint exactly as many ink
    // pixels, which shows that the whole line still appears.
    const int roomy_ink = message_ink(200);
    ASSERT_GT(roomy_ink, 0);
    EXPECT_EQ(dialog->text_win->y - dialog->client->y, 10) << "a roomy dialog keeps its margins";
    EXPECT_EQ(dialog->text_win->x - dialog->client->x, 10);

    const WM_STYLE_SET& fs = dialog->frame_style_set;
    // One row is the font's 26 pixels plus the window's top and bottom gaps and 2 more. least adds
    // the top inset, the frame's bottom gaps and the button height.
    const INT_S32 one_row = 2 + dialog->text_win->gap_top + dialog->text_win->gap_bottom + 26;
    const INT_S32 least =
        dialog->top_inset() + fs.border_bottom_gap + fs.cell_bottom_gap + dialog->button_height_term() + one_row;
    const struct
    {
        const char* what;
        INT_S16 height;
        INT_S32 expected_height;
    } cases[] = {
        {"120: room for a row once the margins give way", 120, 120},
        {"exactly the title, a row and the buttons", (INT_S16)least, least},
        {"lower: the dialog grows", 60, least},
        {"the font height asked for: the dialog grows", -1, least},
    };
    // Keeps the 120 case above least, so that it tests margins giving way rather than the dialog
    // growing.
    ASSERT_LT(least, 120);
    for (const auto& c : cases)
    {
        EXPECT_EQ(message_ink(c.height), roomy_ink) << c.what;
        EXPECT_EQ(dialog->height, c.expected_height) << c.what;
        EXPECT_EQ(dialog->text_win->last_visible_row, 0) << c.what;
        EXPECT_EQ(dialog->text_win->scroll_bar, nullptr) << c.what << ": one line needs no bar";
        // The window lies inside the client area and above the buttons.
        ASSERT_NE(dialog->buttons[0], nullptr);
        EXPECT_GE(dialog->text_win->y, dialog->client->y) << c.what;
        EXPECT_LT(dialog->text_win->y + dialog->text_win->height, dialog->buttons[0]->y + 1) << c.what;
        EXPECT_LE(dialog->buttons[0]->y + dialog->buttons[0]->height, dialog->y + dialog->height) << c.what;
    }

    // A grown dialog asked to centre is centred at its grown height.
    delete dialog;
    // Asked for height 60 at x 5 and a centred y, the dialog grows to least and is then centred
    // using the grown height.
    dialog = WM_CONFIRM::construct_with_texts(240, 60, "Error", "Retry", "Skip", 1, answer, nullptr, 0, answer,
                                              nullptr, 1, 5, -1, 0, 3, &no_effects, nullptr, nullptr, 0);
    EXPECT_EQ(dialog->height, least);
    EXPECT_EQ(dialog->y, (H - least) / 2);
    EXPECT_EQ(dialog->x, 5);
    EXPECT_EQ(dialog->text_win->last_visible_row, 0);
}
