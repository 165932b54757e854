/*
 * Tests for a caption that types its text out over time: typing begins at the first paint, or
 * later by start_delay. Each test reads the result through the fixture's fake millisecond clock
 * and the mouse globals. A helper builds each caption with a recording callback, so a test can
 * count completion signals and see the user value they carried. The checks cover per-character and
 * line-feed timing, restarts on new text, growing width, click-to-finish, zero intervals, very
 * long texts, callbacks that delete the caption, and typing driven by page-manager frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wm/typing_caption.h"
#include "wm_fixture.h"

namespace
{

using wm_test::clock_now;

// Calls of the caption's event callback, with the user values they carried.
std::vector<PTR_INT_CAST> ends;

// Logs each completion with the caption's user value and returns 0, so the caption's own return
// code is unchanged.
ACTION_CODE record_end(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST value)
{
    ends.push_back(value);
    return 0;
}

class TypingCaption : public wm_test::WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        // The log is global, so it is emptied before each test to keep counts from leaking between
        // tests.
        ends.clear();
        // The reveal start is 0 until the first paint, so the clock must not be.
        clock_now = 1000;
    }

    // A caption at (0, 0) of 60 x 20 with the callback set, typing text.
    static WM_TYPING_SCRIPT* make(const char* text)
    {
        // Corner coordinates are inclusive: 0..59 by 0..19 gives the 60 x 20 area that the click
        // tests aim inside or outside of.
        auto* caption = new WM_TYPING_SCRIPT(0, 0, 59, 19, nullptr, text);
        caption->event_callback = record_end;
        caption->user_value = 77;
        return caption;
    }

    static std::string shown(const WM_TYPING_SCRIPT& caption)
    {
        // A caption with no text buffer yet reads as an empty string, so tests can compare before
        // anything is revealed.
        return caption.text.value.text != nullptr ? caption.text.value.text : "";
    }

    // The text shown at the update `elapsed` ms after the first paint.
    static std::string at(WM_TYPING_SCRIPT& caption, INT_U32 start, INT_U32 elapsed)
    {
        // The clock is moved before update, because update reads it to decide how many characters
        // are due.
        clock_now = start + elapsed;
        caption.update(false);
        return shown(caption);
    }
};

TEST_F(TypingCaption, RevealFollowsTheClockFromTheFirstPaint)
{
    WM_TYPING_SCRIPT* caption = make("abcde");
    EXPECT_EQ(shown(*caption), "");
    // Before any paint, the whole text is still waiting to be typed.
    EXPECT_EQ(caption->reveal_length, 5);
    // Not painted yet: no typing however late it gets.
    clock_now = 5000;
    caption->update(false);
    EXPECT_EQ(shown(*caption), "");

    caption->paint();
    const INT_U32 start = caption->reveal_start;
    // The reveal starts at the clock value read by paint, here 5000, with no start delay.
    EXPECT_EQ(start, 5000u);
    struct STEP
    {
        INT_U32 elapsed;
        const char* text;
        size_t ends;
    };
    // At 20 ms per character, with the first shown at once: character k appears once elapsed >
    // (k-1)*20, so 21 gives "ab" and 81 gives all five. The callback fires after one more
    // interval, at 101 and not at 100.
    const STEP steps[] = {{0, "a", 0},      {20, "a", 0},    {21, "ab", 0}, {80, "abcd", 0},
                          {81, "abcde", 0}, {100, "abcde", 0}, {101, "abcde", 1}, {500, "abcde", 1}};
    for (const STEP& step : steps)
    {
        EXPECT_EQ(at(*caption, start, step.elapsed), step.text) << step.elapsed;
        EXPECT_EQ(ends.size(), step.ends) << step.elapsed;
    }
    // A length of 0 marks the caption idle, so the callback cannot fire a second time.
    EXPECT_EQ(caption->reveal_length, 0);
    EXPECT_EQ(ends, std::vector<PTR_INT_CAST>{77});
    delete caption;
}

TEST_F(TypingCaption, LineFeedsCostTheLineBreakInterval)
{
    WM_TYPING_SCRIPT* caption = make("ab\nc");
    caption->line_break_interval = 500;
    caption->paint();
    const INT_U32 start = caption->reveal_start;
    struct STEP
    {
        INT_U32 elapsed;
        const char* text;
        size_t ends;
    };
    // The line feed itself takes the ordinary 20 ms (shown at 41), but the character after it
    // waits 500 more: "c" at 541, and the end signal at 561.
    const STEP steps[] = {{0, "a", 0},       {21, "ab", 0},      {41, "ab\n", 0}, {540, "ab\n", 0},
                          {541, "ab\nc", 0}, {560, "ab\nc", 0}, {561, "ab\nc", 1}};
    for (const STEP& step : steps)
    {
        EXPECT_EQ(at(*caption, start, step.elapsed), step.text) << step.elapsed;
        EXPECT_EQ(ends.size(), step.ends) << step.elapsed;
    }
    delete caption;
}

TEST_F(TypingCaption, StartDelayPostponesTheReveal)
{
    WM_TYPING_SCRIPT* caption = make("xy");
    caption->start_delay = 300;
    caption->paint();
    // The reveal start is the paint time plus the delay: 1000 + 300 = 1300.
    EXPECT_EQ(caption->reveal_start, 1300u);
    EXPECT_EQ(at(*caption, 1000, 299), "");
    EXPECT_EQ(at(*caption, 1000, 300), "x");
    delete caption;
}

TEST_F(TypingCaption, SameTextAgainDoesNotRestartButANewOneDoes)
{
    WM_TYPING_SCRIPT* caption = make("hello");
    caption->paint();
    const INT_U32 start = caption->reveal_start;
    EXPECT_EQ(at(*caption, start, 41), "hel");
    // Setting the same text again keeps the running reveal, so typing continues from its old
    // start.
    caption->set_text("hello", false);
    EXPECT_EQ(caption->reveal_start, start);
    EXPECT_EQ(at(*caption, start, 61), "hell");

    caption->set_text("bye", false);
    EXPECT_EQ(shown(*caption), "");
    // A different text clears the start, so typing waits for the next paint rather than counting
    // from the old one.
    EXPECT_EQ(caption->reveal_start, 0u);
    EXPECT_EQ(caption->reveal_length, 3);
    clock_now = 9000;
    caption->update(false);
    EXPECT_EQ(shown(*caption), "");   // waits for the next paint
    caption->paint();
    EXPECT_EQ(at(*caption, 9000, 0), "b");
    EXPECT_TRUE(ends.empty());
    delete caption;
}

TEST_F(TypingCaption, SetTextWithGrowWidensButNeverNarrows)
{
    // An unloaded font slot measures a text as its length in bytes.
    const INT_U8 saved_font = back_buffer.font;
    // Slot 60 is unloaded, so the 100-byte text measures 100, wider than the 60 the caption was
    // built with.
    back_buffer.font = 60;
    WM_TYPING_SCRIPT* caption = make("");
    caption->set_text(std::string(100, 'w').c_str(), true);
    EXPECT_GT(caption->width, 60);
    const INT_S16 wide = caption->width;
    caption->set_text("x", true);
    EXPECT_EQ(caption->width, wide);
    delete caption;
    back_buffer.font = saved_font;
}

TEST_F(TypingCaption, ClickInsideFinishesOnceAndIdleClicksDoNothing)
{
    WM_TYPING_SCRIPT* caption = make("clicked");
    caption->paint();
    EXPECT_EQ(at(*caption, caption->reveal_start, 0), "c");
    // A press outside the caption changes nothing.
    mouse_x = 62;
    mouse_y = 30;
    mouse_buttons = 1;
    caption->process();
    EXPECT_EQ(shown(*caption), "c");

    mouse_x = 10;
    mouse_y = 10;
    // The button stays held over three frames, yet the caption finishes and signals only once.
    for (int frame = 0; frame < 3; frame++)
        caption->process();
    EXPECT_EQ(shown(*caption), "clicked");
    EXPECT_EQ(caption->reveal_length, 0);
    EXPECT_EQ(ends.size(), 1u);
    // Later updates do not signal again.
    clock_now += 10000;
    caption->update(false);
    EXPECT_EQ(ends.size(), 1u);
    delete caption;
}

TEST_F(TypingCaption, ZeroIntervalShowsTheTextAtOnceWithoutCallback)
{
    WM_TYPING_SCRIPT* caption = make("");
    // With no interval, set_text shows the whole text at once and leaves nothing for update to
    // complete, so no callback fires.
    caption->character_interval = 0;
    caption->set_text("now", false);
    EXPECT_EQ(shown(*caption), "now");
    EXPECT_EQ(caption->reveal_length, 0);
    caption->paint();
    clock_now += 1000;
    caption->update(false);
    EXPECT_EQ(shown(*caption), "now");
    EXPECT_TRUE(ends.empty());
    delete caption;
}

TEST_F(TypingCaption, ZeroIntervalSetWhileTypingCompletesInsteadOfLooping)
{
    WM_TYPING_SCRIPT* caption = make("abcdef");
    caption->paint();
    EXPECT_EQ(at(*caption, caption->reveal_start, 21), "ab");
    // Dropping the interval in mid-typing makes the next update show the rest and signal once.
    caption->character_interval = 0;
    clock_now += 1;
    caption->update(false);
    EXPECT_EQ(shown(*caption), "abcdef");
    EXPECT_EQ(ends.size(), 1u);
    delete caption;
}

TEST_F(TypingCaption, TextsBeyondSixteenBitsStillType)
{
    const std::string big(65536, 'q');
    WM_TYPING_SCRIPT* caption = make(big.c_str());
    // A 65536-byte text shows a remaining length of 65535 here, yet finish still shows every byte.
    EXPECT_EQ(caption->reveal_length, 65535);
    caption->paint();
    EXPECT_EQ(at(*caption, caption->reveal_start, 0), "q");
    caption->finish();
    EXPECT_EQ(shown(*caption).size(), big.size());
    EXPECT_EQ(ends.size(), 1u);
    delete caption;
}

ACTION_CODE delete_caption(WM_SCREEN_OBJECT* caption, void*, PTR_INT_CAST)
{
    ends.push_back(0);
    delete caption;
    return 0;
}

TEST_F(TypingCaption, CallbackMayDeleteTheCaption)
{
    // By completion in update, and by a click in process.
    for (bool by_click : {false, true})
    {
        ends.clear();
        WM_TYPING_SCRIPT* caption = make("ab");
        // The callback deletes the caption, so the returned code is the only thing read after the
        // call.
        caption->event_callback = delete_caption;
        caption->paint();
        if (by_click)
        {
            mouse_x = 5;
            mouse_y = 5;
            mouse_buttons = 1;
            EXPECT_EQ(caption->process(), 0);
        }
        else
        {
            clock_now = caption->reveal_start + 1000;
            EXPECT_EQ(caption->update(false), 0);
        }
        EXPECT_EQ(ends.size(), 1u) << by_click;
    }
    // Releases the button held by the click pass, so it does not carry into later tests.
    mouse_buttons = 0;
}

// Set by the page builder, so the test can reach the caption that the manager created.
WM_TYPING_SCRIPT* framed = nullptr;

void build_typing_page(WM_PAGE_MANAGER* manager)
{
    WM_STYLE_SET style;
    style.bg_colour = wm_test::GREEN;
    // Corners 4,4 to 40,20 with a green background, so pixel (10, 10) lies inside it.
    framed = new WM_TYPING_SCRIPT(4, 4, 40, 20, &style, "frame");
    framed->event_callback = record_end;
    manager->current_area->add_child(framed, false);
}

TEST_F(TypingCaption, FramesOfThePageManagerTypeItOut)
{
    WM_PAGE_MANAGER* pages = make_manager();
    pages->request_page(0, build_typing_page, nullptr, nullptr, nullptr, 1, 0, nullptr);
    pages->run_frame(1);
    ASSERT_NE(framed, nullptr);
    // The repaint of the first frame painted it, which started the reveal.
    EXPECT_NE(framed->reveal_start, 0u);
    EXPECT_EQ(pixel(10, 10), wm_test::GREEN);
    std::vector<std::string> seen;
    // Twelve frames of 15 ms each give 180 ms, more than the 100 ms that five characters need to
    // type and signal.
    for (int frame = 0; frame < 12; frame++)
    {
        clock_now += 15;
        pages->run_frame(1);
        if (seen.empty() || seen.back() != shown(*framed))
            seen.push_back(shown(*framed));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"f", "fr", "fra", "fram", "frame"}));
    EXPECT_EQ(ends.size(), 1u);
    // Cleared so that no later test can see a pointer to this test's caption.
    framed = nullptr;
}

TEST_F(TypingCaption, AnEmptyTextStaysIdle)
{
    WM_TYPING_SCRIPT* caption = make("");
    EXPECT_EQ(caption->reveal_length, 0);
    caption->paint();
    clock_now += 100;
    caption->update(false);
    EXPECT_EQ(shown(*caption), "");
    EXPECT_TRUE(ends.empty());
    delete caption;
}

}   // namespace
