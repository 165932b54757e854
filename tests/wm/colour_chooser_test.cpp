// The colour chooser driven through its field handler, with the views read
// back from the state.
#include "text_fixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/seams.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/colour_select.h"
#include "wm/image_widget.h"
#include "wm/text_edit.h"

using namespace text_test;

namespace
{

// Replaces the message box seam in SetUp, so any message box the dialog raises during a test draws
// nothing and waits for no answer.
void quiet_box(const char*, const char*)
{
}

// Records what the owner callback was given. The initial result of 99 matches neither decision
// value (0 or 1), so a passing result check shows the callback really wrote it. The answer field
// is what the callback returns, so a test can compare on_field_changed's return value with it.
struct OWNER
{
    int calls = 0;
    PTR_INT_CAST result = 99;
    ACTION_CODE answer = 2;
};

// The owner pointer passed to construct_variant in SetUp comes back here as the second argument.
// The callback counts the call, keeps the result and returns the owner's chosen answer.
ACTION_CODE owner_callback(WM_SCREEN_OBJECT*, void* pointer, PTR_INT_CAST result)
{
    OWNER* owner = static_cast<OWNER*>(pointer);
    owner->calls++;
    owner->result = result;
    return owner->answer;
}

class ColourChooserTest : public TEXT_TEST
{
protected:
    // The message box seam and the zeroed effect flags are set before the dialog is constructed,
    // so the dialog is placed with them already in force. The back buffer is 640 by 480 and
    // cleared to PAPER, and the dialog is centred against it.
    void SetUp() override
    {
        TEXT_TEST::SetUp();
        marn_seams.message_box = quiet_box;
        saved_effects = default_dialog_effects;
        default_dialog_effects.flags = 0;   // no slide: the dialog stands where it was put
        back_buffer.create(640, 480);
        back_buffer.clear(&PAPER, 1);
        manager = new WM_PAGE_MANAGER(1, -1);
        manager->screen_images[0].create(640, 480);
        dirty_list.count = 0;
        dialog = WM_COLOUR_SELECT::construct_variant(20, 0, 0, owner_callback, &owner);
        // m is the border inset of the square and strip images. Their inner areas span width - 2 *
        // m and height - 2 * m, and every pixel and click coordinate below is offset by m.
        m = frame_border_width(dialog, 1);
    }
    // Deletes the dialog before the seam and the effect defaults are restored, so the following
    // test starts from the saved defaults.
    void TearDown() override
    {
        delete dialog;
        dialog = nullptr;
        marn_seams.message_box = nullptr;
        default_dialog_effects = saved_effects;
        TEXT_TEST::TearDown();
    }

    // A field that has never received text has a null buffer. Mapping it to "" lets EXPECT_EQ
    // compare with std::string without dereferencing null.
    static std::string text_of(const WM_TEXT_EDIT* field)
    {
        return field->text.text != nullptr ? field->text.text : "";
    }
    // Reads the composite colour back through get_colour. Read-back shows red in the low byte:
    // "#80FF0000" reads back as 0x800000FF.
    ARGB_COLOUR colour() const
    {
        ARGB_COLOUR c;
        dialog->get_colour(&c);
        return c;
    }
    // Types into a field and reports it, as its event would.
    ACTION_CODE type(WM_TEXT_EDIT* field, const char* text, INT_U32 id)
    {
        field->set_text(text);
        // The field id goes in the pointer slot and the dialog in the value slot, the same order
        // in which the button tests pass a widget's user_pointer and user_value.
        return WM_COLOUR_SELECT::on_field_changed(field, (void*)(PTR_INT_CAST)id, (PTR_INT_CAST)dialog);
    }
    // Sets the click position, reports it through the handler, then resets both coordinates to -1
    // so no later call sees a leftover click.
    ACTION_CODE click(WM_IMAGE* image, INT_S16 cx, INT_S16 cy, INT_U32 id)
    {
        image->click_x = cx;
        image->click_y = cy;
        const ACTION_CODE r =
            WM_COLOUR_SELECT::on_field_changed(image, (void*)(PTR_INT_CAST)id, (PTR_INT_CAST)dialog);
        image->click_x = image->click_y = -1;
        return r;
    }
    // The swatch buttons in their order.
    std::vector<WM_BUTTON*> swatches() const
    {
        std::vector<WM_BUTTON*> out;
        for (INT_S32 i = 0; WM_SCREEN_OBJECT* child = dialog->client->get_child(i); i++)
            if ((child->type_flags & WM_TYPE_BUTTON) && static_cast<WM_BUTTON*>(child)->text[0] == 0)
                out.push_back(static_cast<WM_BUTTON*>(child));
        return out;
    }
    // Pixels are stored row-major, and stride is counted in pixels, not bytes.
    static ARGB_COLOUR at(const IMAGE& image, INT_S32 px, INT_S32 py)
    {
        return image.pixels[py * image.stride + px];
    }
    // The marker outlines invert what lies under them (opaque, colour bits
    // flipped by white).
    static ARGB_COLOUR inverted(ARGB_COLOUR c) { return ((c ^ 0xFFFFFFu) & 0xFFFFFFu) | 0xFF000000u; }
    // The strip's colour in a row of its inner area.
    ARGB_COLOUR strip_colour(INT_S32 row) const
    {
        // The level is the row's fraction of the inner height. With 100 inner rows, row 20 gives
        // level 0.2, drawn at full alpha with the dialog's current hue and saturation.
        const INT_S32 rows = dialog->level_strip->image.height - 2 * m;
        ARGB_COLOUR c;
        ahsl_to_colour(&c, 1.0, dialog->hue, dialog->saturation, (double)row / rows);
        return c;
    }
    // A snapshot of the four values the chooser keeps: hue, saturation and level as doubles, and
    // alpha as an integer.
    struct STATE
    {
        double h, s, l;
        INT_S32 a;
    };
    STATE state() const { return {dialog->hue, dialog->saturation, dialog->level, dialog->alpha.get_int(&dialog->alpha.value)}; }
    // Compares doubles exactly, because an input that changes nothing must leave every value
    // bit-identical. The what text labels the failing case.
    static void expect_same(const STATE& a, const STATE& b, const char* what)
    {
        EXPECT_EQ(a.h, b.h) << what;
        EXPECT_EQ(a.s, b.s) << what;
        EXPECT_EQ(a.l, b.l) << what;
        EXPECT_EQ(a.a, b.a) << what;
    }

    // Lives in the fixture, so its address stays valid for as long as the dialog holds it.
    OWNER owner;
    DIALOG_EFFECTS saved_effects;
    WM_COLOUR_SELECT* dialog = nullptr;
    INT_S32 m = 0;
};

TEST_F(ColourChooserTest, TheDialogIsBuiltCompleteShowingOpaqueBlack)
{
    EXPECT_NE(0u, dialog->type_flags & WM_TYPE_COLOUR_SELECT);
    EXPECT_STREQ("Select a Colour", dialog->get_title_text());
    EXPECT_EQ(439, dialog->width);
    EXPECT_EQ(0xFF000000u, colour());
    EXPECT_EQ("#FF000000", text_of(dialog->hex_field));
    EXPECT_EQ("255", text_of(dialog->alpha_field));
    EXPECT_EQ("0", text_of(dialog->red_field));
    EXPECT_EQ(10, dialog->hex_field->max_length);
    EXPECT_EQ(4, dialog->red_field->max_length);

    // Sixteen swatches four to a row, 46 apart, rows 45 apart, in the table's order.
    const std::vector<WM_BUTTON*> s = swatches();
    ASSERT_EQ(16u, s.size());
    for (int i = 0; i < 16; i++)
    {
        // Example: swatch 5 is column 1 of row 1, so it sits 10 + 46 = 56 right and 10 + 45 = 55
        // below the client's corner.
        EXPECT_EQ(dialog->client->x + 10 + (i % 4) * 46, s[i]->x) << i;
        EXPECT_EQ(dialog->client->y + 10 + (i / 4) * 45, s[i]->y) << i;
        EXPECT_EQ(36, s[i]->width) << i;
        EXPECT_EQ(colour_swatches[i], (INT_U32)(PTR_INT_CAST)s[i]->user_pointer) << i;
        EXPECT_EQ(0x800F, s[i]->frame_sides) << i;
    }
    // The last swatch is opaque white, which the next test relies on.
    EXPECT_EQ(0xFFFFFFFFu, colour_swatches[15]);
    EXPECT_EQ(0xFF800000u, colour_swatches[2]) << "maroon, AARRGGBB";

    // Square and strip beside them; the client area ends at the buttons' bottom.
    EXPECT_EQ(dialog->client->x + 190, dialog->square->x);
    EXPECT_EQ(170, dialog->square->width);
    EXPECT_EQ(dialog->client->x + 370, dialog->level_strip->x);
    EXPECT_EQ(35, dialog->level_strip->width);
    EXPECT_EQ(215, dialog->preview->width);
    // The OK button's bottom edge lies on the client area's bottom edge.
    EXPECT_EQ(dialog->client->y + dialog->client->height, dialog->ok_button->y + dialog->ok_button->height);
    EXPECT_EQ(dialog->ok_button->y, dialog->cancel_button->y);
    EXPECT_LT(dialog->ok_button->x + dialog->ok_button->width, dialog->cancel_button->x);
    // The effect flags are zeroed, so the dialog stays vertically centred where its constructor
    // put it on the 640 by 480 buffer.
    EXPECT_EQ((back_buffer.height - dialog->height) / 2, dialog->y);
}

TEST_F(ColourChooserTest, TheWhiteSwatchFillsEveryViewWithWhite)
{
    WM_BUTTON* white = swatches()[15];
    // A swatch is reported with its own user pointer, which holds its colour as the table check
    // above shows, and with its own user value.
    EXPECT_EQ(0, WM_COLOUR_SELECT::on_field_changed(white, white->user_pointer, white->user_value));
    EXPECT_EQ("#FFFFFFFF", text_of(dialog->hex_field));
    for (WM_TEXT_EDIT* f : {dialog->red_field, dialog->green_field, dialog->blue_field, dialog->alpha_field,
                            dialog->level_field})
        EXPECT_EQ("255", text_of(f));
    // The level marker stands at the strip's bottom, over the empty border.
    const IMAGE& strip = dialog->level_strip->image;
    // mx is the centre column of the inner area. At level 1.0 the marker row is m + rows, the
    // first row below the inner area.
    const INT_S32 rows = strip.height - 2 * m, mx = (strip.width - 2 * m) / 2 + m;
    EXPECT_EQ(0xFFFFFFFFu, at(strip, mx - 3, m + rows));
    EXPECT_EQ(0xFFFFFFFFu, at(strip, mx + 4, m + rows + 1));
    // Three rows above the marker, inside the inner area, the vertical arm shows the strip's
    // colour at that row inverted.
    EXPECT_EQ(inverted(strip_colour(rows - 3)), at(strip, mx, m + rows - 3));
    // The preview shows the colour over its whole image.
    const IMAGE& p = dialog->preview->image;
    EXPECT_EQ(0xFFFFFFFFu, at(p, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, at(p, p.width - 1, p.height - 1));
}

TEST_F(ColourChooserTest, RgbFieldsTakeTheLowByteAndLeaveAlphaAlone)
{
    // Alpha is set to 100 first, so each RGB entry below can be checked for leaving it untouched.
    type(dialog->alpha_field, "100", COLOUR_ID_ALPHA);
    struct
    {
        WM_TEXT_EDIT* WM_COLOUR_SELECT::*field;
        INT_U32 id;
        const char* typed;
        int shift;
        int byte;
    } cases[] = {
        {&WM_COLOUR_SELECT::red_field, COLOUR_ID_RED, "300", 0, 44},
        {&WM_COLOUR_SELECT::green_field, COLOUR_ID_GREEN, "128", 8, 128},
        {&WM_COLOUR_SELECT::blue_field, COLOUR_ID_BLUE, "-1", 16, 255},
    };
    for (const auto& c : cases)
    {
        type(dialog->*c.field, c.typed, c.id);
        // Typed values keep only their low byte: 300 becomes 300 - 256 = 44 and -1 becomes 255.
        // Red is read at shift 0, green at 8 and blue at 16. A tolerance of one allows for the
        // colour being held as hue, saturation and level.
        EXPECT_NEAR(c.byte, (int)((colour() >> c.shift) & 0xFF), 1) << c.typed;
        EXPECT_EQ(100, dialog->alpha.get_int(&dialog->alpha.value)) << c.typed;
        EXPECT_EQ(100u, colour() >> 24);
    }
    EXPECT_NEAR(44, std::stoi(text_of(dialog->red_field)), 1);
}

TEST_F(ColourChooserTest, HslFieldsDivideBy255)
{
    type(dialog->level_field, "51", COLOUR_ID_LEVEL);
    // 51 / 255 = 0.2 exactly, as a double.
    EXPECT_DOUBLE_EQ(0.2, dialog->level);
    EXPECT_EQ("51", text_of(dialog->level_field));
    const IMAGE& strip = dialog->level_strip->image;
    const INT_S32 rows = strip.height - 2 * m, mx = (strip.width - 2 * m) / 2 + m;
    // The marker row is the level's share of the inner rows, truncated. With 100 rows and m = 1,
    // my = trunc(20 + 1) = 21.
    const INT_S32 my = (INT_S32)std::trunc(0.2 * rows + m);
    // The horizontal arm covers rows my and my + 1 and is inverted there. Pixels left of the arm
    // and in the row above keep the strip colour.
    EXPECT_EQ(inverted(strip_colour(my - m)), at(strip, mx - 3, my));
    EXPECT_EQ(inverted(strip_colour(my + 1 - m)), at(strip, mx + 4, my + 1));
    EXPECT_EQ(strip_colour(my - m), at(strip, mx - 6, my)) << "left of the marker";
    EXPECT_EQ(strip_colour(my - 1 - m), at(strip, mx - 3, my - 1)) << "above the marker";

    type(dialog->hue_field, "85", COLOUR_ID_HUE);
    // The hue field divides by 255 like the level: 85 / 255. A typed 255 gives a saturation of
    // exactly 1.0.
    EXPECT_DOUBLE_EQ(85 / 255.0, dialog->hue);
    type(dialog->saturation_field, "255", COLOUR_ID_SATURATION);
    EXPECT_DOUBLE_EQ(1.0, dialog->saturation);
    EXPECT_EQ("85", text_of(dialog->hue_field));
}

TEST_F(ColourChooserTest, AlphaIsClampedByItsParameter)
{
    struct
    {
        const char* typed;
        INT_S32 alpha;
    } cases[] = {{"300", 255}, {"-5", 0}, {"128", 128}, {"7x", 7}};
    for (const auto& c : cases)
    {
        type(dialog->alpha_field, c.typed, COLOUR_ID_ALPHA);
        EXPECT_EQ(c.alpha, dialog->alpha.get_int(&dialog->alpha.value)) << c.typed;
        EXPECT_EQ(std::to_string(c.alpha), text_of(dialog->alpha_field)) << c.typed;
    }
    // The slider changes the parameter itself; its event only redraws.
    dialog->alpha.set_int(&dialog->alpha.value, 64);
    // The slider id carries no new value. The handler only copies the parameter, set just before,
    // into the field text.
    WM_COLOUR_SELECT::on_field_changed(dialog->alpha_field, (void*)(PTR_INT_CAST)COLOUR_ID_ALPHA_SLIDER,
                                       (PTR_INT_CAST)dialog);
    EXPECT_EQ("64", text_of(dialog->alpha_field));
}

TEST_F(ColourChooserTest, FieldsWithoutANumberAndTextsThatAreNoColourChangeNothing)
{
    // A non-default colour ensures that an unchanged state can't be mistaken for a reset to opaque
    // black.
    dialog->set_colour(0xFF336699);
    const STATE before = state();
    struct
    {
        WM_TEXT_EDIT* WM_COLOUR_SELECT::*field;
        INT_U32 id;
        const char* typed;
    } cases[] = {
        {&WM_COLOUR_SELECT::red_field, COLOUR_ID_RED, "x"},
        {&WM_COLOUR_SELECT::hue_field, COLOUR_ID_HUE, ""},
        {&WM_COLOUR_SELECT::alpha_field, COLOUR_ID_ALPHA, "-"},
        {&WM_COLOUR_SELECT::hex_field, COLOUR_ID_HEX, "abc"},
        {&WM_COLOUR_SELECT::hex_field, COLOUR_ID_HEX, ""},
    };
    for (const auto& c : cases)
    {
        // Each input without a number, including empty, lone "-" and a too-short hex text, returns
        // 0 and leaves all four values as they were.
        EXPECT_EQ(0, type(dialog->*c.field, c.typed, c.id));
        expect_same(before, state(), c.typed);
    }
    // Id 77 matches no field, and the handler returns 0 without touching the state.
    EXPECT_EQ(0, WM_COLOUR_SELECT::on_field_changed(dialog->red_field, (void*)(PTR_INT_CAST)77, (PTR_INT_CAST)dialog));
    expect_same(before, state(), "unknown id");
}

TEST_F(ColourChooserTest, TheHexFieldReadsAlphaAndColour)
{
    type(dialog->hex_field, "#80FF0000", COLOUR_ID_HEX);
    EXPECT_EQ(128, dialog->alpha.get_int(&dialog->alpha.value));
    // The hex text is read as AARRGGBB: alpha 0x80 and red 0xFF. get_colour returns red in the low
    // byte, giving 0x800000FF.
    EXPECT_EQ(0x800000FFu, colour());
    EXPECT_EQ("#80FF0000", text_of(dialog->hex_field));
    EXPECT_EQ("255", text_of(dialog->red_field));
    EXPECT_EQ("0", text_of(dialog->green_field));
    // The preview carries the alpha too.
    EXPECT_EQ(0x800000FFu, at(dialog->preview->image, 3, 3));
}

TEST_F(ColourChooserTest, SquareClicksOnItsBorderAreIgnored)
{
    const INT_S32 size = dialog->square->width;
    ASSERT_GT(m, 0);
    struct
    {
        INT_S16 cx, cy;
        bool taken;
        // Clicks from m to size - m inclusive are taken. m maps to 0, size - m to 1 and the
        // midpoint to 0.5. Anything before m or beyond size - m is ignored. Example: size 170 and
        // m 2 put the midpoint at 85, and (85 - 2) / 166 = 0.5.
        double hue, saturation;
    } cases[] = {
        {-1, 50, false, 0, 0},
        {50, -1, false, 0, 0},
        {(INT_S16)(m - 1), 50, false, 0, 0},
        {50, (INT_S16)(m - 1), false, 0, 0},
        {(INT_S16)(size - m + 1), 50, false, 0, 0},
        {50, (INT_S16)(size - m + 1), false, 0, 0},
        {(INT_S16)m, (INT_S16)m, true, 0, 0},
        {(INT_S16)(size - m), (INT_S16)(size - m), true, 1, 1},
        {(INT_S16)(m + (size - 2 * m) / 2), (INT_S16)(m + (size - 2 * m) / 2), true, 0.5, 0.5},
    };
    for (const auto& c : cases)
    {
        // Both values are reset to 0.75 before each click, so an ignored click shows up as an
        // unchanged 0.75.
        dialog->hue = dialog->saturation = 0.75;
        EXPECT_EQ(0, click(dialog->square, c.cx, c.cy, COLOUR_ID_SQUARE));
        EXPECT_DOUBLE_EQ(c.taken ? c.hue : 0.75, dialog->hue) << c.cx << "," << c.cy;
        EXPECT_DOUBLE_EQ(c.taken ? c.saturation : 0.75, dialog->saturation) << c.cx << "," << c.cy;
    }
    dialog->level = 0.5;
    // A click on the strip's middle row keeps level 0.5, and a click past its inner area is
    // ignored just as on the square.
    click(dialog->level_strip, 10, (INT_S16)(m + (size - 2 * m) / 2), COLOUR_ID_LEVEL_STRIP);
    EXPECT_DOUBLE_EQ(0.5, dialog->level);
    click(dialog->level_strip, 10, (INT_S16)(size - m + 1), COLOUR_ID_LEVEL_STRIP);
    EXPECT_DOUBLE_EQ(0.5, dialog->level) << "on the border";
}

TEST_F(ColourChooserTest, TheSquareHoldsTheHueSaturationPlaneAndTheMarkerCross)
{
    dialog->hue = 0.5;
    dialog->saturation = 0.5;
    // Hue and saturation were written directly, which doesn't redraw, so the images are repainted
    // explicitly.
    dialog->draw_previews();
    const IMAGE& sq = dialog->square->image;
    const INT_S32 cols = sq.width - 2 * m, rows = sq.height - 2 * m;
    for (auto p : {std::pair<int, int>{0, 0}, {10, 120}, {cols - 1, rows - 1}, {150, 20}})
    {
        ARGB_COLOUR want;
        // The plane runs hue along x and saturation along y, both as fractions of the inner size,
        // at level 0.5.
        ahsl_to_colour(&want, 1.0, (double)p.first / cols, (double)p.second / rows, 0.5);
        EXPECT_EQ(want, at(sq, m + p.first, m + p.second)) << p.first << "," << p.second;
    }
    // The cross centre is the current hue and saturation scaled onto the inner area and truncated,
    // just as for the level marker.
    const INT_S32 mx = (INT_S32)std::trunc(cols * 0.5 + m), my = (INT_S32)std::trunc(rows * 0.5 + m);
    auto plane = [&](INT_S32 px, INT_S32 py) {
        ARGB_COLOUR c;
        ahsl_to_colour(&c, 1.0, (double)(px - m) / cols, (double)(py - m) / rows, 0.5);
        return c;
    };
    // Arms of the cross: inverted once. Corners and the crossing, inverted
    // twice, and everything around, show the plane.
    struct
    {
        INT_S32 dx, dy;
        bool flipped;
    } points[] = {
        {-3, 0, true}, {4, 1, true}, {0, -3, true}, {1, 4, true}, {-4, 1, true},
        {-5, 0, false}, {6, 1, false}, {0, -5, false}, {1, 6, false}, {0, 0, false},
        {-6, 0, false}, {0, 7, false}, {3, 3, false}, {-3, -3, false},
    };
    for (const auto& p : points)
    {
        const ARGB_COLOUR under = plane(mx + p.dx, my + p.dy);
        EXPECT_EQ(p.flipped ? inverted(under) : under, at(sq, mx + p.dx, my + p.dy)) << p.dx << "," << p.dy;
    }
}

TEST_F(ColourChooserTest, OkAndCancelAskTheOwnerAndKeepTheColour)
{
    dialog->set_colour(0xFF123456);
    const STATE before = state();
    struct
    {
        WM_BUTTON* WM_COLOUR_SELECT::*button;
        INT_U32 id;
        PTR_INT_CAST result;
    } cases[] = {{&WM_COLOUR_SELECT::cancel_button, COLOUR_ID_CANCEL, 0},
                 {&WM_COLOUR_SELECT::ok_button, COLOUR_ID_OK, 1}};
    for (const auto& c : cases)
    {
        owner.calls = 0;
        WM_BUTTON* b = dialog->*c.button;
        EXPECT_EQ(owner.answer, WM_COLOUR_SELECT::on_field_changed(b, b->user_pointer, b->user_value));
        EXPECT_EQ(1, owner.calls);
        EXPECT_EQ(c.result, owner.result);
        EXPECT_EQ(c.result, dialog->user_value);
        expect_same(before, state(), "a decision changes no colour");
    }
    // Without an owner callback the buttons answer 0.
    dialog->event_callback = nullptr;
    EXPECT_EQ(0, WM_COLOUR_SELECT::on_field_changed(dialog->ok_button, (void*)(PTR_INT_CAST)COLOUR_ID_OK,
                                                    (PTR_INT_CAST)dialog));
    EXPECT_EQ(1u, dialog->user_value);
}

TEST_F(ColourChooserTest, TheStyledConstructorBuildsTheSameDialog)
{
    WM_STYLE_SET label, field, slider;
    plain_style(&label);
    plain_style(&field);
    slider.ssef = SSEF_SB_HORIZONTAL | SSEF_SB_WITH_BUTTONS;
    // Built with its own styles and no owner callback, the dialog still starts at opaque black and
    // round-trips a colour through set_colour, get_colour and the hex text.
    WM_COLOUR_SELECT* other = new WM_COLOUR_SELECT(5, 5, &label, &field, &slider, nullptr, nullptr);
    EXPECT_EQ("#FF000000", text_of(other->hex_field));
    other->set_colour(0xFF00FF00);
    ARGB_COLOUR c;
    other->get_colour(&c);
    EXPECT_EQ(0xFF00FF00u, c);
    EXPECT_EQ("#FF00FF00", text_of(other->hex_field));
    delete other;
}

}   // namespace
