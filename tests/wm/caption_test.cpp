#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../graphics/font_fixture.h"
#include "default_styles.h"
#include "core/seams.h"
#include "graphics/text.h"
#include "platform/linux/event_pump.h"
#include "style_images.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/dialog.h"
#include "wm/floating_menu.h"
#include "wm/frame_painter.h"
#include "wm/list_box.h"
#include "wm/text_edit.h"

namespace
{

constexpr ARGB_COLOUR BG = 0xFF302010;
constexpr ARGB_COLOUR RED = 0xFF0000FF;
constexpr ARGB_COLOUR GREEN = 0xFF00FF00;
constexpr ARGB_COLOUR WHITE = 0xFFFFFFFF;
// A slot no test loads: text measures as its length in bytes and draws nothing.
constexpr INT_S8 NO_FONT = 60;
constexpr INT_S8 SANS = 10;

INT_U32 fixed_clock = 0;
INT_U32 read_fixed_clock() { return fixed_clock; }

// The drawing target and the globals a caption reads, restored afterwards.
class CAPTION_TARGET
{
public:
    CAPTION_TARGET()
    {
        saved_target = drawing_target;
        saved_outline = frame_outline_colour;
        saved_clock = marn_seams.ms_clock;
        target.create(320, 200);
        target.clear(&BG, 1);
        target.font = (INT_U8)NO_FONT;
        target.char_width = 8;
        target.char_height = 22;
        drawing_target = &target;
        marn_seams.ms_clock = read_fixed_clock;
    }
    ~CAPTION_TARGET()
    {
        drawing_target = saved_target;
        frame_outline_colour = saved_outline;
        marn_seams.ms_clock = saved_clock;
    }
    CAPTION_TARGET(const CAPTION_TARGET&) = delete;
    CAPTION_TARGET& operator=(const CAPTION_TARGET&) = delete;

    ARGB_COLOUR at(int px, int py) const { return target.pixels[py * target.stride + px]; }

    IMAGE target;

private:
    IMAGE* saved_target;
    ARGB_COLOUR saved_outline;
    INT_U32 (*saved_clock)();
};

// An inclusive box of pixels; all -1 when empty.
struct BOX
{
    int left = -1, top = -1, right = -1, bottom = -1;
    bool operator==(const BOX& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

std::ostream& operator<<(std::ostream& out, const BOX& b)
{
    return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

class Caption : public ::testing::Test
{
protected:
    CAPTION_TARGET screen;
    ARGB_COLOUR ink = WHITE;
    ARGB_COLOUR none = 0;

    // The reference caption: (100, 50), 120 x 40, gaps 4, 5, 6, 7, icon gaps 8, 9,
    // a text 40 pixels wide (40 bytes in no font) and 22 high, no background.
    WM_SCRIPT* make(INT_U32 flags, INT_S8 font = NO_FONT, INT_U16 cw = 8, const char* text = nullptr)
    {
        static const std::string forty(40, 'x');
        WM_SCRIPT* caption = new WM_SCRIPT(100, 50, 219, 89, text != nullptr ? text : forty.c_str(), font, cw, 22,
                                           &ink, &none, flags, 4, 5, 6, 7, 8, 9);
        return caption;
    }
    // The box the red pixels cover.
    BOX red_box() const
    {
        BOX box;
        for (int py = 0; py < screen.target.height; py++)
            for (int px = 0; px < screen.target.width; px++)
                if (screen.at(px, py) == RED)
                {
                    if (box.left < 0 || px < box.left)
                        box.left = px;
                    if (px > box.right)
                        box.right = px;
                    if (box.top < 0)
                        box.top = py;
                    box.bottom = py;
                }
        return box;
    }
};

}   // namespace

TEST_F(Caption, IconPlacement)
{
    struct CASE
    {
        const char* what;
        INT_U32 flags;
        BOX drawn;   // the icon's visible pixels after the clip
    };
    // A 16 x 12 icon.
    const CASE cases[] = {
        // At (94, 63), cut to columns 100-104.
        {"left, not attached", sbf_icon_left, {100, 63, 104, 74}},
        // Text moves to 151; the icon at (127, 62) within columns 127-143.
        {"left, attached", sbf_icon_left | sbf_icon_attach_to_text, {127, 62, 142, 73}},
        // At (108, 62) within columns 104-128.
        {"left, at the edge", sbf_icon_left | sbf_icon_attach_to_text | sbf_icon_at_edge, {108, 62, 123, 73}},
        // Text at y 39; icon rows 69-81, centred in the text's columns 139-178.
        {"bottom, attached, bottom-aligned", sbf_icon_bottom | sbf_icon_attach_to_text | sbf_bottom_align_text,
         {150, 69, 165, 80}},
        // Text moves to 127; the icon's area x + tw + gx - 1 ... + iw is 174-190.
        {"right, attached", sbf_icon_right | sbf_icon_attach_to_text, {174, 62, 189, 73}},
        // Left beats right, top beats bottom.
        {"left and right", sbf_icon_left | sbf_icon_right, {100, 63, 104, 74}},
        // Rows 50-56 of the top gap, centred across the whole caption.
        {"top, not attached", sbf_icon_top, {151, 50, 166, 56}},
    };
    for (const CASE& c : cases)
    {
        screen.target.clear(&BG, 1);
        WM_SCRIPT* caption = make(c.flags);
        caption->icon.create(16, 12);
        caption->icon.clear(&RED, 1);
        caption->paint();
        EXPECT_EQ(red_box(), c.drawn) << c.what;
        delete caption;
    }
}

class CaptionText : public FONT_DATA_TEST
{
protected:
    CAPTION_TARGET* screen = nullptr;
    std::string text;
    INT_U16 cw = 0;
    ARGB_COLOUR ink = WHITE;
    ARGB_COLOUR none = 0;

    void SetUp() override
    {
        FONT_DATA_TEST::SetUp();
        provide_builtin(SANS);
        font_system_start();
        ASSERT_EQ(1, font_loaded(SANS));
        screen = new CAPTION_TARGET();
        // A text exactly 40 pixels wide at height 22, so the reference numbers hold.
        for (INT_U16 w = 6; w < 40 && text.empty(); w++)
            for (int n = 1; n <= 8 && text.empty(); n++)
                if (text_width(&screen->target, (INT_U8)SANS, w, 22, std::string((size_t)n, 'n').c_str(),
                               0xFFFFFFFF, 0) == 40)
                {
                    text = std::string((size_t)n, 'n');
                    cw = w;
                }
        ASSERT_FALSE(text.empty());
    }
    void TearDown() override
    {
        delete screen;
        // Buttons and dialogs drawn here fill the global default styles.
        restore_default_styles();
        FONT_DATA_TEST::TearDown();
    }
    // The caption's painting against draw_text (or draw_text_in_box) at the
    // given place within the given clip.
    void expect_text_at(INT_U32 flags, int tx, int ty, int wrap_left = -1, int wrap_right = -1)
    {
        IMAGE& target = screen->target;
        target.clear(&BG, 1);
        WM_SCRIPT caption(100, 50, 219, 89, text.c_str(), SANS, cw, 22, &ink, &none, flags, 4, 5, 6, 7, 8, 9);
        if (flags & sbf_icon_attach_to_text)
            caption.icon.create(16, 12);   // transparent: it moves the text only
        caption.paint();

        IMAGE reference;
        reference.create(target.width, target.height);
        reference.clear(&BG, 1);
        reference.set_clip(104, 56, 214, 82);
        if (wrap_left >= 0)
            draw_text_in_box(&reference, (INT_S16)wrap_left, 56, (INT_S16)wrap_right, 82, &ink, &none, &none, SANS,
                             cw, 22, text.c_str(), caption.text_style());
        else
            draw_text(&reference, (INT_S16)tx, (INT_S16)ty, &ink, &none, &none, SANS, cw, 22, text.c_str(),
                      caption.text_style(), -1, 0);
        int differing = 0, inked = 0;
        for (int py = 0; py < target.height; py++)
            for (int px = 0; px < target.width; px++)
            {
                const ARGB_COLOUR got = target.pixels[py * target.stride + px];
                differing += got != reference.pixels[py * reference.stride + px];
                inked += got != BG;
            }
        EXPECT_EQ(differing, 0) << std::hex << flags;
        EXPECT_GT(inked, 20) << std::hex << flags;
    }
};

TEST_F(CaptionText, TextPlacesAndClips)
{
    // The inner box (rows 56 to 82) has 5 rows beside the 22-row cell; the
    // face's accents over capitals stay inside the cell, so the line is
    // placed as the alignment says.
    ASSERT_EQ(text_overshoot(&screen->target, (INT_U8)SANS, 22), 0);
    expect_text_at(0, 139, 58);
    expect_text_at(sbf_right_justify_text, 174, 58);
    expect_text_at(sbf_bottom_align_text, 139, 60);
    expect_text_at(sbf_left_justify_text | sbf_top_align_text, 104, 56);
    expect_text_at(sbf_icon_left | sbf_icon_attach_to_text, 151, 58);
    expect_text_at(sbf_icon_left | sbf_icon_attach_to_text | sbf_icon_at_edge | sbf_wrap_text, 0, 0, 128, 214);
    expect_text_at(sbf_wrap_text, 0, 0, 104, 214);
}

// Ink of a text as the caption paints it and as draw_text draws it alone in
// open space: the same pixels, each set seen from its own top-left corner.
namespace
{

struct INK
{
    int left = 1 << 30, top = 1 << 30;
    std::vector<std::pair<std::pair<int, int>, ARGB_COLOUR>> pixels;
};

INK ink_of(const IMAGE& image, ARGB_COLOUR background)
{
    INK ink;
    for (int py = 0; py < image.height; py++)
        for (int px = 0; px < image.width; px++)
            if (image.pixels[py * image.stride + px] != background)
            {
                ink.left = std::min(ink.left, px);
                ink.top = std::min(ink.top, py);
            }
    for (int py = 0; py < image.height; py++)
        for (int px = 0; px < image.width; px++)
        {
            const ARGB_COLOUR p = image.pixels[py * image.stride + px];
            if (p != background)
                ink.pixels.push_back({{px - ink.left, py - ink.top}, p});
        }
    return ink;
}

}   // namespace

// Capitals with accents stay inside the character cell. A caption sized to
// its text, and a dialog's title, hold them whole: "\xC0\xC9\xCE" (À, É, Î)
// keeps every pixel of its accents.
TEST_F(CaptionText, AccentsOverCapitalsAreDrawnWhole)
{
    const char* accented = "\xC0\xC9\xCE";
    IMAGE alone;
    alone.create(200, 80);
    alone.clear(&BG, 1);
    draw_text(&alone, 10, 20, &ink, &none, &none, SANS, cw, 22, accented, 0, -1, 0);
    const INK expected = ink_of(alone, BG);
    // The accents stand above the capitals: "AEI" starts lower.
    IMAGE plain;
    plain.create(200, 80);
    plain.clear(&BG, 1);
    draw_text(&plain, 10, 20, &ink, &none, &none, SANS, cw, 22, "AEI", 0, -1, 0);
    ASSERT_GE(ink_of(plain, BG).top - expected.top, 2) << "rows of accent above the capitals";
    ASSERT_GE(expected.top, 20) << "inside the character cell";

    const INT_U32 alignments[] = {0, sbf_top_align_text, sbf_bottom_align_text};
    for (INT_U32 flags : alignments)
    {
        IMAGE& target = screen->target;
        target.clear(&BG, 1);
        // Sized to its text: y2 above y1; one-pixel gaps as a title bar has.
        WM_SCRIPT caption(100, 50, 219, 0, accented, SANS, cw, 22, &ink, &none, flags, 1, 1, 1, 1, 1, 1);
        EXPECT_EQ(caption.height, 22 + 2) << std::hex << flags;
        caption.paint();
        const INK seen = ink_of(target, BG);
        EXPECT_TRUE(seen.pixels == expected.pixels) << std::hex << flags;
        EXPECT_GE(seen.top, 50) << "inside the caption";
    }

    // A dialog's title bar is such a caption.
    {
        IMAGE& target = screen->target;
        target.font = (INT_U8)SANS;
        target.char_width = cw;
        target.clear(&BG, 1);
        WM_STYLE_SET frame, title;
        frame.shading_type = 0;
        frame.bg_colour = 0;
        title.shading_type = 0;
        title.bg_colour = 0;
        title.fg_colour = ink;
        const DIALOG_EFFECTS still = {0, 300, 1000, 0xC0};
        WM_DIALOG dialog(20, 30, 200, 120, accented, &frame, &title, nullptr, &still);
        ASSERT_NE(dialog.title, nullptr);
        dialog.title->paint();
        const INK seen = ink_of(target, BG);
        EXPECT_TRUE(seen.pixels == expected.pixels) << "the title";
        EXPECT_GE(seen.top, dialog.title->y);
        target.font = (INT_U8)NO_FONT;
    }
}

// Buttons (and the menu, list and grid cells built from them), a list box's
// face and entry fields hold accents over capitals the same way: a label whose
// box has no room above the cell goes down into the box's room, one sized to
// its text gets the rows. Only text is painted, so the widget's ink is the
// text's ink in open space, accents above the capitals included.
TEST_F(CaptionText, AccentsOverCapitalsAreDrawnWholeOnButtonsListsAndFields)
{
    const char* accented = "\xC0\xC9\xCE";
    IMAGE alone;
    alone.create(200, 80);
    alone.clear(&BG, 1);
    draw_text(&alone, 10, 20, &ink, &none, &none, SANS, cw, 22, accented, 0, -1, 0);
    const INK expected = ink_of(alone, BG);
    ASSERT_GE(expected.top, 20) << "the accents stay inside the character cell";

    WM_STYLE_SET style;
    style.ssf = 0;
    style.shading_type = 0;
    style.bg_colour = 0;
    style.fg_colour = ink;
    style.mouse_over_text_colour = ink;
    style.font_id = (INT_U8)SANS;
    style.font_x_sz = cw;
    style.font_y_sz = 22;
    style.border_left_gap = style.border_right_gap = 2;
    style.border_top_gap = style.border_bottom_gap = 1;
    const int y0 = 50;
    const struct
    {
        const char* what;
        std::function<WM_SCREEN_OBJECT*()> make;
    } cases[] = {
        // 3 rows beside the cell, as many as the accents need: centred, the
        // label starts a row below the top and would lose two.
        {"button with room", [&] { return new WM_BUTTON(100, y0, 219, y0 + 22 + 3 + 2 - 1, &style, accented, nullptr,
                                                        nullptr, nullptr, 0, 2); }},
        {"button as high as its label",
         [&] { return new WM_BUTTON(100, y0, 219, 0, &style, accented, nullptr, nullptr, nullptr, 0, 2); }},
        {"list box face",
         [&] {
             const char* const texts[] = {accented, "b"};
             return new WM_LIST_BOX(100, y0, 120, 22 + 3 + 2, 0, 2, texts, 0, &style, &style, nullptr, &style,
                                    &style, nullptr, nullptr, nullptr, 0, 0, nullptr);
         }},
        {"entry field",
         [&] { return new WM_TEXT_EDIT(100, y0, 120, 40, accented, &style, nullptr, nullptr, 0); }},
    };
    for (const auto& c : cases)
    {
        IMAGE& target = screen->target;
        target.clear(&BG, 1);
        WM_SCREEN_OBJECT* widget = c.make();
        widget->paint();
        const INK seen = ink_of(target, BG);
        EXPECT_TRUE(seen.pixels == expected.pixels) << c.what << ": " << seen.pixels.size() << " pixels, "
                                                    << expected.pixels.size() << " expected";
        EXPECT_GE(seen.top, widget->y) << c.what << ": inside the widget";
        delete widget;
    }
}

// With the default font at the default size (22 rows), boxes of an ordinary
// fixed height, 25 pixels, keep the accents over capitals: a caption, a list
// box's face and the items of its pop-up. Each widget is painted with the
// accented text, the plain one and none; the text's ink (what differs from
// none) of "\xC9\xC0\xDC" (ÉÀÜ) starts as many rows above that of "EAU" as
// it does in open space, and the same for Ё over Е.
TEST_F(CaptionText, AccentsOverCapitalsInBoxesOfAnOrdinaryHeight)
{
    IMAGE& target = screen->target;
    target.font = (INT_U8)SANS;
    target.char_width = 22;
    target.char_height = 22;
    const ARGB_COLOUR back = 0xFFF0F0F0, fore = 0xFF000000, high = 0xFF3060C0;
    WM_STYLE_SET style;   // the defaults: the image's font and size
    style.fg_colour = fore;
    style.bg_colour = back;
    struct ROWS
    {
        int top = 1 << 30, bottom = -1;
    };
    // The rows where painting the text changes what painting no text leaves.
    auto text_rows = [&](const std::function<void(const char*)>& paint, const char* text) {
        target.clear(&BG, 1);
        paint("");
        const std::vector<ARGB_COLOUR> empty(target.pixels, target.pixels + target.stride * target.height);
        target.clear(&BG, 1);
        paint(text);
        ROWS rows;
        for (int py = 0; py < target.height; py++)
            for (int px = 0; px < target.width; px++)
                if (target.pixels[py * target.stride + px] != empty[(size_t)(py * target.stride + px)])
                {
                    rows.top = std::min(rows.top, py);
                    rows.bottom = std::max(rows.bottom, py);
                }
        return rows;
    };
    const struct
    {
        const char* what;
        std::function<void(const char*)> paint;
    } widgets[] = {
        {"caption of 25 pixels", [&](const char* text) {
             WM_SCRIPT caption(10, 20, 209, 44, &style, text);
             caption.paint();
         }},
        {"list box face", [&](const char* text) {
             WM_LIST_BOX box(10, 20, 200, 25, 0, 1, &text, 0, &back, &fore, &high, 1, nullptr, 0, 0, nullptr);
             box.paint();
         }},
        {"list box pop-up item", [&](const char* text) {
             WM_LIST_BOX box(10, 20, 200, 25, 0, 1, &text, 0, &back, &fore, &high, 1, nullptr, 0, 0, nullptr);
             ASSERT_NE(box.popup, nullptr);
             box.popup->move_to(10, 60);
             box.popup->relayout();
             WM_BUTTON* item = box.popup->get_item(0);
             ASSERT_NE(item, nullptr);
             ASSERT_EQ(item->height, 25);
             item->paint();
         }},
    };
    const struct
    {
        const char* accented;
        const char* plain;
    } pairs[] = {{"\xC9\xC0\xDC", "EAU"}, {"\x01" "0401\x01", "\x01" "0415\x01"}};
    for (const auto& pair : pairs)
    {
        auto in_open_space = [&](const char* text) {
            draw_text(&target, 10, 20, &fore, &none, &none, SANS, 22, 22, text, 0, -1, 0);
        };
        const ROWS accented = text_rows(in_open_space, pair.accented), plain = text_rows(in_open_space, pair.plain);
        const int rise = plain.top - accented.top;
        ASSERT_GE(rise, 2) << pair.plain << ": the accent's rows";
        for (const auto& widget : widgets)
        {
            const ROWS seen = text_rows(widget.paint, pair.accented), seen_plain = text_rows(widget.paint, pair.plain);
            EXPECT_EQ(seen_plain.top - seen.top, rise) << widget.what << ", " << pair.plain;
            EXPECT_EQ(seen.bottom, seen_plain.bottom) << widget.what << ", " << pair.plain;
        }
    }
    target.font = (INT_U8)NO_FONT;
    target.char_width = 8;
}

// The capitals whose marks reach highest in the default face, Vietnamese Ẫ
// (two marks stacked), Ǻ of Latin Extended-B and Greek Ά, and É with
// descenders beside it, at the default font and size: the text's ink spans as
// many rows in each box as in open space (no mark loses a row), all inside the
// box. The boxes: a caption of character height, captions of 25 pixels with
// the dialogs' contents style (gaps of 4 around a 22-row line) and with the
// defaults, a list box's face and an item of its pop-up.
TEST_F(CaptionText, MarksOverEveryCapitalAreWholeInBoxesOfAnOrdinaryHeight)
{
    IMAGE& target = screen->target;
    target.font = (INT_U8)SANS;
    target.char_width = 22;
    target.char_height = 22;
    const ARGB_COLOUR back = 0xFFF0F0F0, fore = 0xFF000000, high = 0xFF3060C0;
    WM_DIALOG::init_default_styles();
    WM_STYLE_SET contents;
    contents.copy(&default_dialog_contents_style);
    restore_default_styles();
    WM_STYLE_SET plain;   // the defaults: the image's font and size
    plain.fg_colour = fore;
    plain.bg_colour = back;
    struct ROWS
    {
        int top = 1 << 30, bottom = -1;
    };
    // The rows where painting the text changes what painting no text leaves.
    auto text_rows = [&](const std::function<void(const char*)>& paint, const char* text) {
        target.clear(&BG, 1);
        paint("");
        const std::vector<ARGB_COLOUR> empty(target.pixels, target.pixels + target.stride * target.height);
        target.clear(&BG, 1);
        paint(text);
        ROWS rows;
        for (int py = 0; py < target.height; py++)
            for (int px = 0; px < target.width; px++)
                if (target.pixels[py * target.stride + px] != empty[(size_t)(py * target.stride + px)])
                {
                    rows.top = std::min(rows.top, py);
                    rows.bottom = std::max(rows.bottom, py);
                }
        return rows;
    };
    const int top = 20;
    int item_top = top;   // where the pop-up put its item
    const struct
    {
        const char* what;
        int height;
        std::function<void(const char*)> paint;
    } boxes[] = {
        {"caption of character height", 22,
         [&](const char* text) {
             WM_SCRIPT caption(10, top, 209, top + 21, text, SANS, 22, 22, &fore, &back, 0, 0, 0, 0, 0, 0, 0);
             caption.paint();
         }},
        {"caption of 25 pixels, contents style", 25,
         [&](const char* text) {
             WM_SCRIPT caption(10, top, 209, top + 24, &contents, text);
             caption.paint();
         }},
        {"caption of 25 pixels, default style", 25,
         [&](const char* text) {
             WM_SCRIPT caption(10, top, 209, top + 24, &plain, text);
             caption.paint();
         }},
        {"list box face", 25,
         [&](const char* text) {
             WM_LIST_BOX box(10, top, 200, 25, 0, 1, &text, 0, &back, &fore, &high, 1, nullptr, 0, 0, nullptr);
             box.paint();
         }},
        {"list box pop-up item", 25,
         [&](const char* text) {
             WM_LIST_BOX box(10, top, 200, 25, 0, 1, &text, 0, &back, &fore, &high, 1, nullptr, 0, 0, nullptr);
             ASSERT_NE(box.popup, nullptr);
             box.popup->move_to(10, 60);
             box.popup->relayout();
             WM_BUTTON* item = box.popup->get_item(0);
             ASSERT_NE(item, nullptr);
             ASSERT_EQ(item->height, 25);
             item_top = item->y;
             item->paint();
         }},
    };
    const char* const texts[] = {"\x01" "1EAA\x01", "\x01" "01FA\x01", "\x01" "0386\x01", "\xC9gj"};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        auto in_open_space = [&](const char* t) {
            draw_text(&target, 10, top, &fore, &none, &none, SANS, 22, 22, t, 0, -1, 0);
        };
        const ROWS open = text_rows(in_open_space, text);
        EXPECT_GE(open.top, top) << "the marks start inside the character cell";
        EXPECT_LE(open.bottom, top + 21);
        for (const auto& box : boxes)
        {
            item_top = top;
            const ROWS seen = text_rows(box.paint, text);
            EXPECT_EQ(seen.bottom - seen.top, open.bottom - open.top) << box.what << ": every row of the text";
            EXPECT_GE(seen.top, item_top) << box.what;
            EXPECT_LE(seen.bottom, item_top + box.height - 1) << box.what;
        }
    }
    target.font = (INT_U8)NO_FONT;
    target.char_width = 8;
}

TEST_F(Caption, CornerRadiusFollowsTheSize)
{
    struct CASE
    {
        INT_S16 w, h;
        int r;
    };
    for (const CASE& c : {CASE{120, 40, 6}, CASE{300, 150, 20}, CASE{30, 12, 2}})
    {
        screen.target.clear(&BG, 1);
        WM_STYLE_SET style;
        style.ssf = SSF_DRAW_BORDER;   // no frame: the rounded background alone
        style.bg_colour = GREEN;
        WM_SCRIPT caption(10, 20, (INT_S16)(10 + c.w - 1), (INT_S16)(20 + c.h - 1), &style, "");
        caption.font_slot = NO_FONT;
        caption.paint();
        int first = -1;
        for (int px = 10; px < 10 + c.w && first < 0; px++)
            if (screen.at(px, 20) == GREEN)
                first = px;
        EXPECT_EQ(first, 10 + c.r) << c.w;
        EXPECT_EQ(screen.at(10 + c.w / 2, 20 + c.h / 2), GREEN);
    }
}

TEST_F(Caption, StyleSetsBorderAndWords)
{
    struct CASE
    {
        INT_U32 ssf;
        INT_U32 box_flags;
        bool pressed;
    };
    const CASE cases[] = {
        {SSF_DRAW_BORDER, 0, false},
        {SSF_DRAW_BORDER | SSF_INDENT_BORDER | SSF_OUTSTANDING_BORDER, sbf_indent_border | sbf_outstanding_border, true},
        {SSF_INDENT_BORDER, 0, false},
        {SSF_DRAW_BORDER | SSF_OUTSTANDING_BORDER, sbf_outstanding_border, false},
        {SSF_DISABLED | SSF_WRAP_TEXT | SSF_REFLECT_TEXT, sbf_wrap_text | sbf_reflect_text, false},
        {SSF_USE_TEXT_COLOUR_FOR_OUTLINE | SSF_ICON_BOTTOM, sbf_use_text_colour_for_outline | sbf_icon_bottom, false},
    };
    for (const CASE& c : cases)
    {
        WM_STYLE_SET style;
        style.ssf = c.ssf;
        style.shading_flags = 0x800F;
        WM_SCRIPT caption(0, 0, 49, 19, &style, "t");
        EXPECT_EQ(caption.box_flags, c.box_flags) << std::hex << c.ssf;
        EXPECT_EQ((caption.side_mask & FRAME_PRESSED) != 0, c.pressed) << std::hex << c.ssf;
        EXPECT_EQ(caption.side_mask & 0xFF, 0x0F);
        EXPECT_EQ(caption.type_flags & WM_TYPE_SCRIPT, WM_TYPE_SCRIPT);
    }

    WM_SCRIPT caption(0, 0, 49, 19, "t", NO_FONT, 8, 22, &ink, &none, sbf_left_justify_text | sbf_shadow_text, 0, 0,
                      0, 0, 0, 0);
    EXPECT_EQ(caption.text_style(), 0x21);
    caption.enabled = 0;
    EXPECT_EQ(caption.text_style(), 0x24);
    caption.box_flags = sbf_inset_text | sbf_chiseled_text | sbf_shadow_text | sbf_bottom_align_text;
    EXPECT_EQ(caption.text_style(), 0x14);
    caption.enabled = 1;
    EXPECT_EQ(caption.text_style(), 0x17);
}

TEST_F(Caption, StyleSetFillsTheCaption)
{
    WM_STYLE_SET style;
    style.shading_type = 3;
    style.font_id = 0xFF;
    style.fg_colour = RED;
    style.bg_colour = GREEN;
    style.fading_colour = 0;
    style.shading_base_colour = 0xFF123456;
    style.underline_colour = 0xFF0000FF;
    style.border_left_gap = 2;
    style.x_spacing = 11;
    style.visible = 0;
    WM_SCRIPT caption(5, 6, 104, 35, &style, "hello");
    EXPECT_EQ(caption.visible, 0);
    EXPECT_EQ(caption.frame_style, 3u);
    EXPECT_EQ(caption.font_slot, NO_FONT);   // the target's default
    EXPECT_EQ(caption.char_height, 22);
    EXPECT_EQ(caption.text_colour, RED);
    EXPECT_EQ(caption.background_colour, GREEN);
    EXPECT_EQ(caption.fading_colour, 0xFF000000u);   // an invisible style colour is not taken
    EXPECT_EQ(caption.colour, 0xFF123456u);
    EXPECT_EQ(caption.underline_colour, 0xFF0000FFu);
    EXPECT_EQ(caption.left_gap, 2);
    EXPECT_EQ(caption.right_gap, 1);   // style 3's border width
    EXPECT_EQ(caption.icon_gap_x, 11);
    EXPECT_STREQ(caption.text.value.text, "hello");
    EXPECT_EQ(caption.width, 100);
    EXPECT_EQ(caption.height, 30);
    EXPECT_FALSE(caption.can_focus());

    // Font slot 255 arriving as -1 is the default too.
    WM_SCRIPT code(0, 0, 9, 9, "x", -1, 0xFFFF, 0xFFFF, nullptr, nullptr, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                   0xFFFF);
    EXPECT_EQ(code.font_slot, NO_FONT);
    EXPECT_EQ(code.char_width, 8);
    EXPECT_EQ(code.text_colour, 0u);
}

TEST_F(Caption, AutoSizeFromTheText)
{
    // "" with unset gaps on a frame style of width 2: 4 pixels wide.
    WM_SCRIPT empty(10, 10, 0, 0, "", NO_FONT, 0xFFFF, 0xFFFF, &ink, &none, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                    0xFFFF, 0xFFFF);
    EXPECT_EQ(empty.width, 4);
    EXPECT_EQ(empty.height, 22 + 4);
    EXPECT_EQ(empty.icon_gap_x, 2);
    WM_SCRIPT sized(10, 10, 9, 10, "abcde", NO_FONT, 0xFFFF, 0xFFFF, &ink, &none, 0, 1, 2, 3, 4, 0xFFFF, 0xFFFF);
    EXPECT_EQ(sized.width, 5 + 1 + 2);
    EXPECT_EQ(sized.height, 1);
}

TEST_F(Caption, SetTextOnlyGrows)
{
    WM_SCRIPT caption(0, 0, 9, 9, "a", NO_FONT, 8, 22, &ink, &none, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(caption.set_text(std::string(40, 'w').c_str(), true), 41);
    EXPECT_EQ(caption.width, 41);
    EXPECT_EQ(caption.set_text("short", true), 41);
    EXPECT_EQ(caption.set_text(nullptr, false), 0);
    EXPECT_STREQ(caption.text.value.text, "");
    EXPECT_EQ(caption.width, 41);
}

TEST_F(Caption, FlashTextAlternatesWithTheBlinkMask)
{
    WM_SCRIPT caption(0, 0, 49, 19, "a", NO_FONT, 8, 22, &ink, &none, 0, 0, 0, 0, 0, 0, 0);
    fixed_clock = 2000;
    blink_phase_mask = blink_mask_for_time(2000);
    caption.update(false);
    EXPECT_EQ(caption.flash_phase, 0);   // no flash text: never flashes

    caption.flash_text.set_from_text(&caption.flash_text.value, "b");
    const std::vector<std::pair<INT_U32, INT_U8>> steps = {{0, 0}, {1999, 0}, {2000, 1}, {3999, 1}, {4000, 0}, {6000, 1}};
    for (const auto& step : steps)
    {
        // As inside a frame: the outermost update has read the clock already.
        fixed_clock = step.first;
        blink_phase_mask = blink_mask_for_time(step.first);
        caption.update(false);
        EXPECT_EQ(caption.flash_phase, step.second) << step.first;
    }
    caption.blink_mask = 0;
    fixed_clock = 2000;
    blink_phase_mask = blink_mask_for_time(2000);
    caption.update(false);
    EXPECT_EQ(caption.flash_phase, 0);
}

TEST_F(Caption, FlashPhaseShowsTheFlashingColour)
{
    WM_SCRIPT caption(10, 10, 29, 29, "", NO_FONT, 8, 22, &ink, &none, 0, 0, 0, 0, 0, 0, 0);
    caption.background_colour = GREEN;
    caption.flashing_colour = RED;
    caption.paint();
    EXPECT_EQ(screen.at(20, 20), GREEN);
    caption.flash_phase = 1;
    caption.paint();
    EXPECT_EQ(screen.at(20, 20), RED);
    caption.draw_background = 0;
    screen.target.clear(&BG, 1);
    caption.paint();
    EXPECT_EQ(screen.at(20, 20), BG);

    const ARGB_COLOUR white = WHITE;
    caption.visible = 0;
    caption.set_colours(&white, &white, nullptr, false);
    EXPECT_EQ(caption.visible, 0);
    EXPECT_EQ(caption.background_colour, WHITE);
}

TEST_F(Caption, OutlineInTheTextColourEvenWhenUnset)
{
    frame_outline_colour = 0xFF00FFFF;
    for (ARGB_COLOUR text_colour : {RED, (ARGB_COLOUR)0})
    {
        screen.target.clear(&BG, 1);
        ink = text_colour;
        WM_SCRIPT caption(10, 10, 69, 39, "", NO_FONT, 8, 22, &ink, &none,
                          sbf_outstanding_border | sbf_use_text_colour_for_outline, 0, 0, 0, 0, 0, 0);
        caption.frame_style = 5;
        caption.paint();
        EXPECT_EQ(screen.at(30, 10), text_colour != 0 ? text_colour : BG);
        EXPECT_EQ(frame_outline_colour, 0xFF00FFFFu);
    }
}

TEST_F(Caption, ImagesAndTheirHitTest)
{
    STYLE_IMAGE_FOLDER images;
    images.write_solid("cap", 4, 4, GREEN, 0, 0);   // top-left pixel transparent
    images.write_solid("cap_flashing", 4, 4, RED);
    WM_SCRIPT caption(10, 10, 13, 13, "", NO_FONT, 8, 22, &ink, &none, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(caption.load_images(images.path_text, "cap", nullptr));
    EXPECT_TRUE(caption.has_images());
    caption.paint();
    EXPECT_EQ(screen.at(12, 12), GREEN);
    caption.flash_phase = 1;
    caption.paint();
    EXPECT_EQ(screen.at(12, 12), RED);

    EXPECT_FALSE(caption.is_over(10, 10));
    EXPECT_TRUE(caption.is_over(11, 10));
    EXPECT_FALSE(caption.is_over(14, 10));
    caption.box_flags |= sbf_dont_mask_click;
    EXPECT_TRUE(caption.is_over(10, 10));
    caption.visible = 0;
    EXPECT_FALSE(caption.is_over(11, 10));

    // "%s_up" stands in when the base name is missing; a name over 246
    // characters loads nothing.
    images.write_solid("knob_up", 2, 2, GREEN);
    EXPECT_TRUE(caption.load_images(images.path_text, "knob", nullptr));
    EXPECT_FALSE(caption.load_images(images.path_text, std::string(247, 'k').c_str(), nullptr));
    EXPECT_FALSE(caption.has_images());
    EXPECT_FALSE(caption.load_images(images.path_text, std::string(246, 'k').c_str(), nullptr));
    EXPECT_FALSE(caption.load_images(images.path_text, nullptr, nullptr));
}

TEST_F(Caption, ImagesFromTheStyleSetsSlots)
{
    STYLE_IMAGE_FOLDER images;
    images.write_solid("btn_up", 2, 2, GREEN);
    images.write_solid("btn_flashing", 2, 2, RED);
    WM_STYLE_SET style;
    strcpy(style.image_path, images.path_text);
    style.set_image_filename("btn");
    style.load_images();
    ASSERT_EQ(style.images_loaded(), 1);
    WM_SCRIPT caption(0, 0, 9, 9, &style, "");
    EXPECT_TRUE(caption.has_images());
    EXPECT_EQ(caption.up_images.images[IMAGE_SET_MIDDLE], style.state_images[STYLE_IMAGE_UP]->images[IMAGE_SET_MIDDLE]);
    EXPECT_EQ(caption.flashing_images.images[IMAGE_SET_MIDDLE],
              style.state_images[STYLE_IMAGE_FLASHING]->images[IMAGE_SET_MIDDLE]);
}

TEST_F(Caption, HoverCallbackHearsEnterAndLeave)
{
    struct SEEN
    {
        std::vector<int> events;
    } seen;
    WM_SCRIPT caption(10, 10, 29, 29, "", NO_FONT, 8, 22, &ink, &none, 0, 0, 0, 0, 0, 0, 0);
    caption.hover_callback = [](WM_SCRIPT*, INT_U8 over, void* user, PTR_INT_CAST value) {
        static_cast<SEEN*>(user)->events.push_back(over * 100 + (int)value);
    };
    caption.hover_user_pointer = &seen;
    caption.hover_user_value = 7;
    const INT_S16 saved_x = mouse_x, saved_y = mouse_y;
    for (INT_S16 at : {0, 15, 16, 40, -1})
    {
        mouse_x = at;
        mouse_y = at;
        EXPECT_EQ(caption.process(), 0);
    }
    mouse_x = saved_x;
    mouse_y = saved_y;
    EXPECT_EQ(seen.events, (std::vector<int>{107, 7}));
}

// An owner whose process deletes the caption it serves (as a button deletes
// its hint caption when its own callback deletes the button).
class DELETING_OWNER : public WM_SCREEN_OBJECT
{
public:
    DELETING_OWNER() : WM_SCREEN_OBJECT(1, nullptr, nullptr, 0) {}
    ACTION_CODE process() override
    {
        delete victim;
        victim = nullptr;
        return 5;
    }
    WM_SCRIPT* victim = nullptr;
};

// A call-out may delete the caption that made it: process must not touch the
// caption afterwards (run under ASan to see a use after free).
TEST_F(Caption, CallOutThatDeletesTheCaptionIsSurvived)
{
    struct CASE
    {
        const char* name;
        bool through_owner;
        ACTION_CODE expected;
    };
    const CASE cases[] = {
        {"hover callback", false, 0},
        {"owner's process", true, 5},
    };
    const INT_S16 saved_x = mouse_x, saved_y = mouse_y;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        DELETING_OWNER owner;
        WM_SCRIPT* caption = new WM_SCRIPT(10, 10, 29, 29, "", NO_FONT, 8, 22, &ink, &none, 0, 0, 0, 0, 0, 0, 0);
        int calls = 0;
        if (c.through_owner)
        {
            owner.victim = caption;
            caption->owner = &owner;
        }
        caption->hover_callback = [](WM_SCRIPT* self, INT_U8, void* user, PTR_INT_CAST) {
            ++*static_cast<int*>(user);
            delete self;
        };
        caption->hover_user_pointer = &calls;
        mouse_x = mouse_y = 15;
        EXPECT_EQ(caption->process(), c.expected);
        EXPECT_EQ(calls, c.through_owner ? 0 : 1) << "a deleted caption calls nothing more";
        EXPECT_EQ(owner.victim, nullptr);
    }
    mouse_x = saved_x;
    mouse_y = saved_y;
}

// The real owner: a button whose callback deletes the button takes its hint
// caption with it while the caption is running the button's process.
TEST_F(Caption, HintSurvivesItsButtonDeletedFromTheButtonsCallback)
{
    WM_BUTTON* button = new WM_BUTTON(
        1,
        [](WM_SCREEN_OBJECT* self, void*, PTR_INT_CAST) -> ACTION_CODE {
            delete self;
            return 6;
        },
        nullptr, 0);
    ARGB_COLOUR face = RED;
    button->init(10, 10, 29, 21, "", &face, &face, &face, BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2, 0xFFFF,
                 0xFFFF, BUTTON_ON_PRESS);
    button->set_hint("Tip");
    WM_SCRIPT* hint = button->hint;
    ASSERT_NE(hint, nullptr);
    ASSERT_EQ(hint->owner, button);
    int hovers = 0;
    hint->hover_callback = [](WM_SCRIPT*, INT_U8, void* user, PTR_INT_CAST) { ++*static_cast<int*>(user); };
    hint->hover_user_pointer = &hovers;
    const INT_S16 saved_x = mouse_x, saved_y = mouse_y;
    const INT_U8 saved_buttons = mouse_buttons;
    mouse_x = 15;
    mouse_y = 15;
    mouse_buttons = 1;
    EXPECT_EQ(hint->process(), 6) << "the button's code comes through";
    EXPECT_EQ(hovers, 0);
    mouse_x = saved_x;
    mouse_y = saved_y;
    mouse_buttons = saved_buttons;
    restore_default_styles();
}

TEST_F(Caption, StyleSetMetrics)
{
    WM_STYLE_SET style;
    INT_U16 gap = 0;
    style.horizontal_gap(&gap);
    EXPECT_EQ(gap, 8);   // both unset: the target's glyph width
    style.font_x_sz = 10;
    style.border_right_gap = 3;
    style.horizontal_gap(&gap);
    EXPECT_EQ(gap, 5 + 3);
    style.border_left_gap = 4;
    style.horizontal_gap(&gap);
    EXPECT_EQ(gap, 7);

    style.vertical_gap(3, &gap);
    EXPECT_EQ(gap, 6);
    style.border_bottom_gap = 2;
    style.vertical_gap(3, &gap);
    EXPECT_EQ(gap, 5);
    style.border_top_gap = 1;
    style.vertical_gap(3, &gap);
    EXPECT_EQ(gap, 3);

    // Width: gaps + text (5 bytes in no font) + 1; height: glyph + vertical
    // gap with base = border width of style 1 (default 6: 2) + 1.
    WM_STYLE_SET fresh;
    INT_U16 w = 0, h = 0;
    fresh.measure_text("hello", &w, &h);
    EXPECT_EQ(w, 8 + 5 + 1);
    EXPECT_EQ(h, 22 + 6);
}
