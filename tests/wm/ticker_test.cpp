// The ticker and the vidiprinter in the byte font of the text fixture, where a
// text is one pixel wide per byte.
#include "text_fixture.h"

#include <string>
#include <vector>

#include "wm/ticker.h"
#include "wm/vidiprinter.h"

using namespace text_test;

namespace
{

class TickerTest : public TEXT_TEST
{
protected:
    void TearDown() override
    {
        // The ticker is deleted before the base TearDown runs. Tests that build several tickers
        // null the pointer after each delete, so this delete never frees the same object twice.
        delete ticker;
        ticker = nullptr;
        TEXT_TEST::TearDown();
    }
    // A 200-pixel box at x = 10.
    WM_TICKER* make(INT_S16 speed = 4000, INT_S16 limit = 0, INT_U32 mode = 2,
                    WM_EVENT_CALLBACK callback = nullptr, void* pointer = nullptr)
    {
        // The box runs from x = 10 to 209 inclusive, which gives the width of 200 that the tests
        // expect. The ticker's start position is x + width = 210.
        ticker = new WM_TICKER(1, callback, pointer, 0);
        ARGB_COLOUR ink = INK;
        ticker->init(10, 5, 209, 20, speed, limit, &ink, (INT_U8)BYTE_FONT, 8, 10, 0, mode);
        return ticker;
    }
    ACTION_CODE tick(INT_U32 now)
    {
        // update reads its time from frame_time, so each tick sets frame_time first. A tick with
        // an unchanged time moves nothing and returns 0.
        frame_time = now;
        return ticker->update(false);
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (INT_S32 i = 0; i < ticker->message_count(); i++)
            out.push_back(ticker->message_at(i)->text);
        return out;
    }
    std::string shown() const
    {
        // A joined text, when there is one, is what scrolls. Otherwise the current message is
        // shown, and no current message (index -1) shows as an empty string.
        if (ticker->joined_text != nullptr)
            return ticker->joined_text;
        TICKER_MESSAGE* m = ticker->message_at(ticker->current_message);
        return m != nullptr ? m->text : "";
    }
    WM_TICKER* ticker = nullptr;
};

TEST_F(TickerTest, InitSetsTheBoxAndTheDefaults)
{
    // The negative limit of -5 checks that init clamps a limit below zero to 0.
    make(4000, -5);
    EXPECT_EQ(10, ticker->x);
    EXPECT_EQ(200, ticker->width);
    // Rows 5 to 20 inclusive give the height of 16.
    EXPECT_EQ(16, ticker->height);
    EXPECT_EQ(0, ticker->limit) << "a negative limit counts as none";
    // No message is current until an update starts a pass.
    EXPECT_EQ(-1, ticker->current_message);
    EXPECT_NE(0u, ticker->type_flags & WM_TYPE_TICKER);
    EXPECT_EQ(0u, ticker->type_flags & WM_TYPE_VIDIPRINTER);
    EXPECT_FALSE(ticker->can_focus());
    EXPECT_EQ(0, tick(100)) << "idle without messages";
}

TEST_F(TickerTest, AMessageScrollsFromTheRightEdgeToBeyondTheLeftOverItsDuration)
{
    make();
    // A 100-byte text is 100 pixels wide. One pass carries it from 210, the right edge, to 10 -
    // 100 = -90, where it has just left the box. That is 300 pixels over the 6000 ms pass
    // duration.
    ticker->add_message(std::string(100, 'm').c_str(), 0, 0, -1);
    EXPECT_EQ(0, tick(1000));
    EXPECT_EQ(210, ticker->text_position);
    EXPECT_EQ(100, ticker->text_width);
    EXPECT_EQ(6000u, ticker->pass_duration);
    struct
    {
        INT_U32 elapsed;
        INT_S64 position;
        ACTION_CODE code;
    } steps[] = {{0, 210, 0}, {3000, 60, 1}, {3000, 60, 0}, {6000, -90, 1}};
    for (const auto& s : steps)
    {
        EXPECT_EQ(s.code, tick(1000 + s.elapsed)) << s.elapsed;
        EXPECT_EQ(s.position, ticker->text_position) << s.elapsed;
    }
    // Over: the next pass starts at the right edge.
    EXPECT_EQ(0, tick(7001));
    // The old pass ended at 7000, so the update at 7001 starts a new pass at that time.
    EXPECT_EQ(210, ticker->text_position);
    EXPECT_EQ(7001u, ticker->pass_start);
}

TEST_F(TickerTest, CentredTextsStandStillForTheirDuration)
{
    make();
    // centred is set before the message is added, so the first pass already uses it.
    ticker->centred = 1;
    ticker->add_message(std::string(100, 'c').c_str(), 0, 0, -1);
    tick(1000);
    EXPECT_EQ(1, tick(2000));
    // A 100-pixel text in the 200-pixel box stands at 10 + (200 - 100) / 2 = 60.
    EXPECT_EQ(10 + 50, ticker->text_position);
    // The position is unchanged, so there is nothing to redraw and the code is 0.
    EXPECT_EQ(0, tick(5000));
    EXPECT_EQ(60, ticker->text_position);
}

TEST_F(TickerTest, AddingSplitsAtLineBreaks)
{
    struct
    {
        const char* text;
        std::vector<std::string> messages;
    } cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"a\n", {"a", ""}},
        {"a\rb", {"a", "b"}},
        {"a\r\nb", {"a", "", "b"}},
        {"", {""}},
        {"x\ny\nz", {"x", "y", "z"}},
    };
    for (const auto& c : cases)
    {
        make();
        // Each line break ends a message, and \r\n counts as two breaks with an empty message
        // between them. On a fresh ticker the return value is the index of the last message added,
        // which is count - 1.
        EXPECT_EQ((INT_S32)c.messages.size() - 1, ticker->add_message(c.text, 5, 0, -1)) << c.text;
        EXPECT_EQ(c.messages, texts()) << c.text;
        delete ticker;
        // The ticker is deleted and nulled here so the next case's make does not leak it.
        ticker = nullptr;
    }
}

TEST_F(TickerTest, TooLongLinesAndNullTextsAreRefused)
{
    make();
    EXPECT_EQ(-1, ticker->add_message(nullptr, 0, 0, -1));
    // A line of exactly TICKER_TEXT_LIMIT bytes is accepted, and one more byte is refused.
    const std::string longest(TICKER_TEXT_LIMIT, 'l');
    EXPECT_EQ(-1, ticker->add_message((longest + "l").c_str(), 0, 0, -1));
    EXPECT_EQ(-1, ticker->add_message(("ok\n" + longest + "l").c_str(), 0, 0, -1));
    // A single overlong line, even after a valid one, refuses the whole text.
    EXPECT_EQ(0, ticker->message_count()) << "nothing of a refused text is added";
    EXPECT_EQ(1, ticker->add_message(("ok\n" + longest).c_str(), 0, 0, -1));
}

TEST_F(TickerTest, TheLimitDropsTheFirstUnkeptMessageElseTheFirst)
{
    struct
    {
        INT_U8 keep_first, keep_second;
        std::vector<std::string> left;
    } cases[] = {
        {1, 0, {"first", "third"}},
        {1, 1, {"second", "third"}},
        {0, 0, {"second", "third"}},
        {0, 1, {"second", "third"}},
    };
    for (const auto& c : cases)
    {
        // The limit is 2, so adding the third message must drop one. The dropped message is the
        // first one whose keep flag (third argument) is 0. When every message is kept, the oldest
        // is dropped.
        make(4000, 2);
        ticker->add_message("first", 1, c.keep_first, -1);
        ticker->add_message("second", 2, c.keep_second, -1);
        EXPECT_EQ(1, ticker->add_message("third", 3, 0, -1));
        EXPECT_EQ(c.left, texts()) << (int)c.keep_first << (int)c.keep_second;
        delete ticker;
        ticker = nullptr;
    }
}

TEST_F(TickerTest, RepeatsCountCyclesAndSpentMessagesLeave)
{
    make();
    int cycles = 0;
    // The callback counts cycles through the int that cycle_argument points at.
    ticker->cycle_callback = [](PTR_INT_CAST argument) { (*reinterpret_cast<int*>(argument))++; };
    ticker->cycle_argument = (PTR_INT_CAST)&cycles;
    // The last argument is the repeat count: 0 shows a message once, 1 shows it twice, and -1
    // keeps it forever.
    ticker->add_message("once", 0, 0, 0);
    ticker->add_message("always", 0, 0, -1);
    ticker->add_message("twice", 0, 0, 1);
    // Each pass lasts a few seconds; 100 s steps end every pass.
    std::vector<std::string> seen;
    for (INT_U32 t = 1; t <= 10; t++)
    {
        // Each update is 100 s after the last, which ends the running pass and shows the next
        // message.
        tick(t * 100000);
        seen.push_back(shown());
    }
    EXPECT_EQ((std::vector<std::string>{"once", "always", "twice", "always", "twice", "always", "always", "always",
                                        "always", "always"}),
              seen);
    // "once" and "twice" have each used up their passes and been removed, so only "always" is
    // left.
    EXPECT_EQ((std::vector<std::string>{"always"}), texts());
    EXPECT_EQ(6, cycles);
}

TEST_F(TickerTest, WhenTheCycleRemovesTheLastMessageTheTickerGoesIdle)
{
    make();
    ticker->add_message("bye", 0, 0, 0);
    tick(1000);
    EXPECT_EQ("bye", shown());
    // After its single pass, "bye" is removed, and the list is empty.
    tick(100000);
    EXPECT_EQ(0, ticker->message_count());
    // An empty ticker returns 0 on update.
    EXPECT_EQ(0, tick(200000));
    // Even with a position inside the box, painting with no messages leaves every pixel as paper.
    ticker->text_position = 20;
    back_buffer.clear(&PAPER, 1);
    ticker->paint();
    for (INT_S16 py = 0; py < H; py++)
        for (INT_S16 px = 0; px < W; px++)
            ASSERT_EQ(PAPER, pixel(px, py)) << px << "," << py;
}

TEST_F(TickerTest, RemovingTheCurrentMessageStartsAFreshPassFromTheRightEdge)
{
    make();
    ticker->add_message("a\nb\nc", 0, 0, -1);
    tick(1000);
    tick(100000);   // "b" on show
    ASSERT_EQ(1, ticker->current_message);
    tick(101000);
    // Part of the pass has run, so the text has moved left of its starting position, 210.
    EXPECT_LT(ticker->text_position, 210);
    ticker->remove_message(1);
    // Removing the message on show leaves no current message.
    EXPECT_EQ(-1, ticker->current_message);
    EXPECT_EQ(0, tick(101500));
    // The next update starts a fresh pass at the right edge, timed from that update.
    EXPECT_EQ(210, ticker->text_position);
    EXPECT_EQ(101500u, ticker->pass_start);

    // Removing a message before the current one keeps the one on show.
    tick(300000);
    ASSERT_EQ("c", shown());
    // Removing an earlier message shifts the indexes, but "c" stays on show.
    ticker->remove_message(0);
    EXPECT_EQ("c", shown());
    ticker->remove_message(7);   // out of range: ignored
    ticker->remove_message(-1);
    // Only "c" is left, because both out-of-range removals did nothing.
    EXPECT_EQ(1, ticker->message_count());
}

TEST_F(TickerTest, APauseKeepsTheTextWhereItStood)
{
    make();
    ticker->add_message(std::string(100, 'p').c_str(), 0, 0, -1);
    // pause reads wm_test::clock_now rather than frame_time, so the test sets both clocks.
    wm_test::clock_now = 1000;
    tick(1000);
    tick(4000);
    // 3000 ms into the pass the text stands at 210 - 150 = 60.
    ASSERT_EQ(60, ticker->text_position);
    wm_test::clock_now = 4000;
    ticker->pause(true);
    EXPECT_EQ(0, tick(5000));
    EXPECT_EQ(60, ticker->text_position);
    wm_test::clock_now = 7000;   // three seconds later
    ticker->pause(false);
    // Resuming moves pass_start forward by the paused time, 7000 - 4000 = 3000, so it goes from
    // 1000 to 4000.
    EXPECT_EQ(4000u, ticker->pass_start);
    EXPECT_EQ(0, tick(7000));
    EXPECT_EQ(60, ticker->text_position);
    tick(8000);
    // At 8000 the pass has run 4000 ms, so the text stands at 210 - 200 = 10.
    EXPECT_EQ(10, ticker->text_position);
}

TEST_F(TickerTest, PassesOfNoDurationEndAtOnce)
{
    struct
    {
        INT_S16 speed;
        INT_S16 x2;
        const char* text;
    } cases[] = {{0, 209, "abc"}, {4000, 9, "abc"}, {-50, 209, "abc"}};
    for (const auto& c : cases)
    {
        ticker = new WM_TICKER(1, nullptr, nullptr, 0);
        ARGB_COLOUR ink = INK;
        ticker->init(10, 5, c.x2, 20, c.speed, 0, &ink, (INT_U8)BYTE_FONT, 8, 10, 0, 2);
        ticker->add_message(c.text, 0, 0, -1);
        ticker->add_message("", 0, 0, -1);
        for (INT_U32 t = 1000; t < 1006; t++)
        {
            EXPECT_EQ(0, tick(t)) << c.speed << " " << c.x2;
            EXPECT_EQ(0u, ticker->pass_duration);
        }
        // Every update ends a pass at once, so the two messages alternate 0, 1, 0, 1, 0, 1 and
        // index 1 is current after the sixth update.
        EXPECT_EQ(1, ticker->current_message) << "six updates: six passes over two messages";
        delete ticker;
        ticker = nullptr;
    }
}

TEST_F(TickerTest, JoinedModeScrollsTheSeparatedMessagesAsOneLine)
{
    make();
    ticker->add_message("one\ntwo", 0, 0, -1);
    ticker->set_separator(" * ");
    ASSERT_NE(nullptr, ticker->joined_text);
    // The separator goes before, between and after the messages. That makes 15 bytes, which
    // measure 15 pixels in the byte font.
    EXPECT_STREQ(" * one * two * ", ticker->joined_text);
    int cycles = 0;
    ticker->cycle_callback = [](PTR_INT_CAST argument) { (*reinterpret_cast<int*>(argument))++; };
    ticker->cycle_argument = (PTR_INT_CAST)&cycles;
    tick(1000);
    EXPECT_EQ(1, cycles) << "every joined pass is a cycle, the first included";
    EXPECT_EQ(15, ticker->text_width);
    ticker->add_message("three", 0, 0, -1);
    EXPECT_STREQ(" * one * two * three * ", ticker->joined_text);
    // Adding a message rebuilds the joined text and measures it again at once: 23 bytes.
    EXPECT_EQ(23, ticker->text_width) << "remeasured while a pass runs";
    ticker->set_separator(nullptr);
    // A null separator turns joined mode off.
    EXPECT_EQ(nullptr, ticker->joined_text);
}

TEST_F(TickerTest, AJoinedTotalOverTheLimitScrollsPerMessage)
{
    make();
    const std::string part(10000, 'j');
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(i, ticker->add_message(part.c_str(), 0, 0, -1));
    ticker->set_separator(" | ");
    // Joined, the four messages would need 4 × 10000 + 5 × 3 = 40015 bytes. That is over the
    // limit, so no joined text is built and each message scrolls by itself.
    EXPECT_EQ(nullptr, ticker->joined_text) << "40,000 bytes do not fit";
    tick(1000);
    EXPECT_EQ(0, ticker->current_message);
    EXPECT_EQ(10000, ticker->text_width);
    // Just past the end of the first pass, the second message becomes current.
    tick(1000 + ticker->pass_duration + 1);
    EXPECT_EQ(1, ticker->current_message);

    // Dropping messages below the limit joins them again.
    ticker->remove_message(0);
    ticker->remove_message(0);
    ticker->remove_message(0);
    ASSERT_NE(nullptr, ticker->joined_text);
    // With one message left, the joined text fits again: 3 + 10000 + 3 = 10006 bytes.
    EXPECT_EQ(10000u + 6, std::string(ticker->joined_text).size());
}

struct CLICKS
{
    int calls = 0;
    // x starts at -2 so a test can tell it apart from both a reported position and the -1 that
    // click_x is left at.
    INT_S16 x = -2;
};

ACTION_CODE count_click(WM_SCREEN_OBJECT* object, void* pointer, PTR_INT_CAST)
{
    CLICKS* c = static_cast<CLICKS*>(pointer);
    c->calls++;
    // click_x is read during the callback because the tests below expect it to be back at -1 after
    // process returns.
    c->x = static_cast<WM_TICKER*>(object)->click_x;
    // process may return this 3 instead of 0, and the test accepts either value.
    return 3;
}

TEST_F(TickerTest, ClicksAreReportedOnlyWithoutAJoinedText)
{
    struct
    {
        INT_U32 mode;
        INT_U8 repeat;
        bool joined;
        int calls;
    } cases[] = {{0, 0, false, 1}, {1, 0, false, 1}, {2, 0, false, 2}, {0, 1, false, 2}, {2, 0, true, 0}};
    for (const auto& c : cases)
    {
        CLICKS clicks;
        make(4000, 0, c.mode, count_click, &clicks);
        ticker->repeat_while_held = c.repeat;
        ticker->add_message("m", 0, 0, -1);
        if (c.joined)
            ticker->set_separator("-");
        // The mouse is pressed, held for one more update, then released.
        const INT_U32 buttons[] = {1, 1, 0};
        for (INT_U32 b : buttons)
        {
            mouse_x = 30;
            mouse_y = 10;
            mouse_buttons = b;
            const ACTION_CODE r = ticker->process();
            EXPECT_TRUE(r == 0 || r == 3);
            // The ticker resets click_x to -1 after every call to process.
            EXPECT_EQ(-1, ticker->click_x);
        }
        EXPECT_EQ(c.calls, clicks.calls) << c.mode << " " << (int)c.repeat << " " << c.joined;
        if (c.calls > 0)
        {
            // The mouse is at x = 30 and the box starts at 10, so the reported x is 30 - 10 = 20.
            EXPECT_EQ(20, clicks.x);
        }
        delete ticker;
        ticker = nullptr;
    }
}

// Painting in a real font: the text stays inside the box, wherever it stands.
class TickerPaint : public TEXT_FONT_TEST
{
protected:
    void TearDown() override
    {
        delete ticker;
        ticker = nullptr;
        TEXT_FONT_TEST::TearDown();
    }
    // Ink inside and outside the ticker's box after a paint at a position.
    std::pair<int, int> paint_at(INT_S64 position)
    {
        // The buffer is cleared to paper before each paint, so any other colour counted was drawn
        // by this paint. Pixels inside the box at x 10 to 109 and y 5 to 24 are counted apart from
        // those outside it.
        back_buffer.clear(&PAPER, 1);
        ticker->text_position = position;
        ticker->paint();
        int inside = 0, outside = 0;
        for (INT_S16 py = 0; py < H; py++)
            for (INT_S16 px = 0; px < W; px++)
                if (pixel(px, py) != PAPER)
                    (px >= 10 && px <= 109 && py >= 5 && py <= 24 ? inside : outside)++;
        return {inside, outside};
    }
    WM_TICKER* ticker = nullptr;
};

TEST_F(TickerPaint, TheTextIsClippedToTheBoxAndTheClipIsPutBack)
{
    ticker = new WM_TICKER(1, nullptr, nullptr, 0);
    ARGB_COLOUR ink = INK;
    ticker->init(10, 5, 109, 24, 4000, 0, &ink, (INT_U8)MONO, 8, 10, 0, 2);
    // 20000 W glyphs make the text wider than a 16-bit coordinate can hold.
    const std::string long_line(20000, 'W');
    ticker->add_message(long_line.c_str(), 0, 0, -1);
    frame_time = 1000;
    ticker->update(false);
    const INT_S64 full = ticker->text_width;
    ASSERT_GT(full, 32767) << "wider than 16 bits can place";
    // The clip is saved here so the test can check that each paint puts it back unchanged.
    const CLIP_FIELDS before = get_clip_fields(&back_buffer);
    struct
    {
        INT_S64 position;
        bool ink;
    } cases[] = {
        {110, false},            // just beyond the right edge
        {60, true},              // half way in
        {10 - full / 2, true},   // the middle of the line, far left of the box
        {10 - full + 30, true},  // only its end still shows
        {10 - full - 8, false},  // gone, glyph overhang included
    };
    for (const auto& c : cases)
    {
        const auto ink_seen = paint_at(c.position);
        EXPECT_EQ(c.ink, ink_seen.first > 0) << c.position;
        // No ink may fall outside the box at any of the positions.
        EXPECT_EQ(0, ink_seen.second) << c.position;
        const CLIP_FIELDS after = get_clip_fields(&back_buffer);
        EXPECT_TRUE(before.left == after.left && before.top == after.top && before.right == after.right &&
                    before.bottom == after.bottom);
    }
}

// ---- The vidiprinter ------------------------------------------------------------------

class VidiprinterTest : public TickerTest
{
protected:
    WM_VIDIPRINTER* make_printer(INT_U8 centred_lines = 0, INT_U16 hold = 200)
    {
        printer = new WM_VIDIPRINTER(1, nullptr, nullptr, 0);
        ARGB_COLOUR ink = INK;
        // Characters are printed 50 ms apart, and a finished line is then held for the time in
        // hold.
        printer->init(10, 5, 209, 20, 50, hold, 0, &ink, (INT_U8)BYTE_FONT, 8, 10, 0, 2, centred_lines);
        ticker = printer;
        return printer;
    }
    std::string on_show() const
    {
        TICKER_MESSAGE* m = printer->message_at(printer->current_message);
        return m != nullptr ? m->text : "<none>";
    }
    // Every message with the cut character put back where it was cut.
    std::vector<std::string> whole_texts() const
    {
        std::vector<std::string> out;
        for (INT_S32 i = 0; i < printer->message_count(); i++)
        {
            const TICKER_MESSAGE* m = printer->message_at(i);
            std::string text = m->text;
            // The printer cuts the message being printed by writing over the byte at cut_index and
            // saving that byte. This step puts the saved byte back and adds the rest of the text
            // after the cut.
            if (m == printer->cut_message && printer->cut_index >= 0 && printer->saved_character != 0)
                text += (char)printer->saved_character + std::string(m->text + printer->cut_index + 1);
            out.push_back(text);
        }
        return out;
    }
    WM_VIDIPRINTER* printer = nullptr;
};

TEST_F(VidiprinterTest, PrintsACharacterPerIntervalThenHoldsTheLine)
{
    make_printer();
    EXPECT_NE(0u, printer->type_flags & WM_TYPE_VIDIPRINTER);
    EXPECT_NE(0u, printer->type_flags & WM_TYPE_TICKER);
    printer->add_message("0123456789\nnext", 0, 0, -1);
    EXPECT_EQ(0, tick(1000));
    // Nothing is printed when the pass starts, so the shown text is empty.
    EXPECT_EQ("", on_show());
    // Ten characters at 50 ms each take 500 ms.
    EXPECT_EQ(500u, printer->pass_duration);
    struct
    {
        INT_U32 at;
        const char* shown;
        ACTION_CODE code;
    } steps[] = {
        {1049, "", 0},        {1050, "0", 1},           {1099, "0", 0},           {1100, "01", 1},
        {1475, "012345678", 1}, {1500, "0123456789", 1}, {1650, "0123456789", 0}, {1700, "0123456789", 0},
    };
    for (const auto& s : steps)
    {
        EXPECT_EQ(s.code, tick(s.at)) << s.at;
        EXPECT_EQ(s.shown, on_show()) << s.at;
        EXPECT_EQ(10, printer->text_position) << s.at;
    }
    // Hold over: the next message starts, the finished one is whole again.
    EXPECT_EQ(0, tick(1701));
    EXPECT_EQ(1, printer->current_message);
    // When its hold ends, the finished message has its whole text back.
    EXPECT_STREQ("0123456789", printer->message_at(0)->text);
    EXPECT_EQ(1701u, printer->pass_start);
}

TEST_F(VidiprinterTest, ALineWiderThanTheBoxKeepsItsEndInView)
{
    make_printer();
    printer->add_message(std::string(300, 'w').c_str(), 0, 0, -1);
    tick(1000);
    // After 250 characters the line is 250 pixels wide. It stands at 10 - (250 - 200) = -40, so
    // its end sits at the right edge, 210.
    tick(1000 + 250 * 50);
    EXPECT_EQ(10 - 50, printer->text_position);
}

TEST_F(VidiprinterTest, CentredLinesStandByTheirFullWidth)
{
    make_printer(1);
    printer->add_message(std::string(100, 'c').c_str(), 0, 0, -1);
    tick(1000);
    // The centred position comes from the full width of 100, so it is 60 from the first character
    // on and never moves.
    EXPECT_EQ(60, printer->text_position);
    tick(1100);
    EXPECT_EQ(60, printer->text_position);
}

TEST_F(VidiprinterTest, RemovingMessagesMidPrintLeavesTheOthersWhole)
{
    struct
    {
        INT_S32 remove;           // index removed while message 1 is being printed
        std::vector<std::string> left;
    } cases[] = {
        {1, {"alpha", "gamma"}},
        {0, {"beta", "gamma"}},
        {2, {"alpha", "beta"}},
    };
    for (const auto& c : cases)
    {
        make_printer();
        printer->add_message("alpha\nbeta\ngamma", 0, 0, -1);
        tick(1000);
        // "alpha" prints in 5 × 50 ms and is held for 200 ms, so 201 ms after that "beta" starts.
        tick(1000 + 5 * 50 + 201);   // "alpha" done; "beta" begins
        ASSERT_EQ(1, printer->current_message);
        const INT_U32 start = printer->pass_start;
        tick(start + 2 * 50);
        ASSERT_EQ("be", on_show());
        // The removal happens while "beta" is cut after two characters.
        printer->remove_message(c.remove);
        // Run on through several passes: no character lands in another message.
        for (INT_U32 t = start + 120; t < start + 5000; t += 25)
            tick(t);
        // Every message left must be whole, which shows the saved character went back into its own
        // message.
        EXPECT_EQ(c.left, whole_texts()) << c.remove;
        delete printer;
        printer = nullptr;
        // ticker points at the same object as printer, so it is nulled as well to stop TearDown
        // deleting it again.
        ticker = nullptr;
    }
}

}   // namespace
