/*
 * Checks how create_object_from_record turns a page tool object record into a screen widget. The
 * record's type bits pick the widget kind, and its position, size, text and callback carry over.
 * Its action_id becomes the widget's user_pointer, its user_value is copied, and the widget points
 * back at the record. Each test owns both objects and deletes the widget before the record. The
 * global object_creation_callback and object_creation_data let a hook build the widget instead;
 * the fixture clears them after every test.
 */
#include <gtest/gtest.h>

#include <string>

#include "../wm/wm_fixture.h"
#include "core/parameter.h"
#include "ptm/ptm_object_factory.h"
#include "ptm/ptm_object_info.h"
#include "ptm/ptm_resources.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/check_box.h"
#include "wm/grid.h"
#include "wm/image_widget.h"
#include "wm/typing_caption.h"

namespace
{

// The widget's event_callback is compared against this function's address, so its body never runs
// in these checks.
ACTION_CODE any_callback(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    return 0;
}

// The hook's widget and what it was handed.
WM_PTM_OBJECT_INFO* hook_record = nullptr;
PTR_INT_CAST hook_data = 0;
// hook_type is OR'd into the made widget's type bits, and hook_answers false makes the hook
// decline. Each case sets both before the factory runs.
INT_U64 hook_type = 0;
bool hook_answers = true;

// Records the record and data it was handed, so the test can see what the factory passed. When it
// answers, it returns a 5 by 5 fill widget whose user_pointer is the marker 0x5151. The test reads
// that marker to tell whether the factory overwrote the pointer with the action id.
WM_SCREEN_OBJECT* hook(WM_PTM_OBJECT_INFO* record, WM_EVENT_CALLBACK, PTR_INT_CAST data)
{
    hook_record = record;
    hook_data = data;
    if (!hook_answers)
        return nullptr;
    auto* widget = new wm_test::FILL_WIDGET(0, 0, 5, 5, wm_test::RED);
    widget->type_flags |= hook_type;
    widget->user_pointer = reinterpret_cast<void*>(0x5151);
    return widget;
}

class PtmFactory : public wm_test::WM_TEST
{
protected:
    // The hook globals are reset before the base teardown, so a hook set here never reaches later
    // tests.
    void TearDown() override
    {
        object_creation_callback = nullptr;
        object_creation_data = 0;
        WM_TEST::TearDown();
    }

    // Every record gets action_id 31, user_value 32 and the text "Label". The checks below expect
    // exactly these values on the widget, with user_pointer equal to 31 cast to a pointer.
    static WM_PTM_OBJECT_INFO* record(INT_U64 type, INT_S16 x, INT_S16 y, INT_S16 w, INT_S16 h)
    {
        auto* r = new WM_PTM_OBJECT_INFO;
        r->type_flags = type;
        r->x = x;
        r->y = y;
        r->width = w;
        r->height = h;
        r->action_id = 31;
        r->user_value = 32;
        r->set_text("Label");
        return r;
    }
};

TEST_F(PtmFactory, KindsAndEdges)
{
    struct CASE
    {
        INT_U64 type;
        INT_S16 w, h;
        INT_U64 made;            // type bit the widget carries; 0: no widget
        INT_S16 width, height;   // expected size; -2: not checked
    };
    // The first eight rows make a widget and the last four make none: type 0x4, a mask with bit 32
    // set beside 0x10, the two kind bits 0x2 and 0x10 together, and a 32767 by 32767 picture.
    // Width -2 means the width is only checked to be positive.
    const CASE cases[] = {
        {0x10, 100, 30, WM_TYPE_SCRIPT, 100, 30},
        {0x2, 100, 30, WM_TYPE_BUTTON, 100, 30},
        {0x2, -1, 30, WM_TYPE_BUTTON, -2, 30},   // sized to its text
        {0x8, 64, 16, WM_TYPE_IMAGE, 64, 16},
        {0x1000, 100, 60, WM_TYPE_GRID, 100, 60},
        {0x8000000, -1, -1, WM_TYPE_CHECK_BOX, -2, -2},
        {0x20000000, 100, 30, WM_TYPE_SCRIPT, 100, 30},
        {0x0, 50, 20, WM_TYPE_SCRIPT, 50, 20},   // no hook: a caption
        {0x4, 10, 10, 0, 0, 0},
        {0x100000010ULL, 10, 10, 0, 0, 0},
        {0x12, 10, 10, 0, 0, 0},
        {0x8, 32767, 32767, 0, 0, 0},   // a picture no image may be
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.w));
        WM_PTM_OBJECT_INFO* r = record(c.type, 10, 20, c.w, c.h);
        WM_SCREEN_OBJECT* w = create_object_from_record(r, any_callback);
        // Even when no widget is made, the record still belongs to the test.
        if (c.made == 0)
        {
            EXPECT_EQ(w, nullptr);
            delete r;
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_NE(w->type_flags & c.made, 0u);
        EXPECT_EQ(w->x, 10);
        EXPECT_EQ(w->y, 20);
        // A record width of -1 lets the widget size itself, so only a positive width can be
        // expected.
        if (c.width != -2)
        {
            EXPECT_EQ(w->width, c.width);
        }
        else
        {
            EXPECT_GT(w->width, 0);
        }
        if (c.height != -2)
        {
            EXPECT_EQ(w->height, c.height);
        }
        EXPECT_EQ(w->user_pointer, reinterpret_cast<void*>(31));
        EXPECT_EQ(w->user_value, 32u);
        EXPECT_EQ(w->record, r);
        // The typing script keeps its text in full_text, while the plain script and the type-0
        // caption keep it in text.value.
        if (c.type == 0x20000000)
        {
            EXPECT_EQ(static_cast<WM_TYPING_SCRIPT*>(w)->full_text.text, std::string("Label"));
        }
        if (c.type == 0x10 || c.type == 0)
        {
            EXPECT_EQ(std::string(static_cast<WM_SCRIPT*>(w)->text.value.text), "Label");
        }
        if (c.type == 0x2 || c.type == 0x8)
        {
            EXPECT_EQ(w->event_callback, any_callback);
        }
        delete w;
        delete r;
    }
}

// An excluded record yields nothing even though 0x10 alone does make a widget, and no callback is
// needed for that.
TEST_F(PtmFactory, ExcludedRecordsMakeNothing)
{
    WM_PTM_OBJECT_INFO* r = record(0x10, 0, 0, 10, 10);
    r->excluded = 1;
    EXPECT_EQ(create_object_from_record(r, nullptr), nullptr);
    delete r;
}

// enabled 0 reaches the button, and button_user_word lands in data_word. A click flag of 1 still
// leaves the button unselected.
TEST_F(PtmFactory, ButtonsTakeEnabledStateClickFlagsAndUserWord)
{
    WM_PTM_OBJECT_INFO* r = record(0x2, 0, 0, 40, 20);
    r->enabled = 0;
    r->button_click_flags = 1;
    r->button_user_word = 0x77;
    r->set_hint("tip");
    auto* button = static_cast<WM_BUTTON*>(create_object_from_record(r, any_callback));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->enabled, 0);
    EXPECT_EQ(button->selected, 0);
    EXPECT_EQ(button->data_word, 0x77u);
    delete button;
    delete r;
}

// A 3 by 3 red source with a record size of 64 by -1 gives a widget that keeps height -1. Its
// image is scaled to 64 wide and keeps the source's 3 rows, so the pixel at row 1, column 40 must
// be red. image_visible 0 hides the widget.
TEST_F(PtmFactory, ImagesCopyAndScaleTheRecordsImage)
{
    IMAGE source;
    source.create(3, 3);
    const ARGB_COLOUR red = wm_test::RED;
    source.clear(&red, 1);
    WM_PTM_IMAGE_INFO image_record;
    image_record.image = &source;

    WM_PTM_OBJECT_INFO* r = record(0x8, 0, 0, 64, -1);
    r->image = &image_record;
    r->image_visible = 0;
    auto* widget = static_cast<WM_IMAGE*>(create_object_from_record(r, nullptr));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->width, 64);
    EXPECT_EQ(widget->height, -1);
    EXPECT_EQ(widget->visible, 0);
    EXPECT_EQ(widget->image.width, 64);
    EXPECT_EQ(widget->image.height, 3);   // -1 keeps the source's height
    EXPECT_EQ(widget->image.pixels[widget->image.stride + 40], red);
    delete widget;

    // An image record without a loaded image leaves the widget empty.
    image_record.image = nullptr;
    r->height = 8;
    // The widget is still made when the image record holds no loaded image.
    widget = static_cast<WM_IMAGE*>(create_object_from_record(r, nullptr));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->image.pixels == nullptr || widget->image.pixels[0] == 0, true);
    delete widget;
    delete r;
}

// A record's picture reaches the widget pixel for pixel, alpha included: soft
// edges and translucent areas keep their colour and strength.
TEST_F(PtmFactory, ImagesKeepHalfTransparentPixels)
{
    // Four pixels with different alpha values. The record is 2 by 2, so no scaling takes place and
    // each pixel is compared at row i/2, column i%2 through the stride.
    const ARGB_COLOUR pixels[4] = {0x8000FF00, 0x01FF0000, 0xF90000FF, 0xFF102030};
    IMAGE source;
    source.create(2, 2);
    for (int i = 0; i < 4; i++)
        source.pixels[(i / 2) * source.stride + i % 2] = pixels[i];
    WM_PTM_IMAGE_INFO image_record;
    image_record.image = &source;

    WM_PTM_OBJECT_INFO* r = record(0x8, 0, 0, 2, 2);
    r->image = &image_record;
    auto* widget = static_cast<WM_IMAGE*>(create_object_from_record(r, nullptr));
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->image.width, 2);
    ASSERT_EQ(widget->image.height, 2);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(widget->image.pixels[(i / 2) * widget->image.stride + i % 2], pixels[i]) << i;
    delete widget;
    delete r;
}

TEST_F(PtmFactory, GridsTakeColumnWidthsAndRowHeight)
{
    struct CASE
    {
        const char* widths;
        INT_U16 row_height;
        INT_U16 y_spacing;
        bool own_widths;
        INT_S16 third;
        INT_S16 expected_row_height;
    };
    // Three columns each time. "1,2" has too few entries, so the columns read 1,1,1, and row
    // height is the record's 20 minus y_spacing 0. "1,2,-30" is used as given, negative width
    // included. With 20 minus 25 the row height becomes 1. With no widths, 24 minus 4 gives 20 and
    // the columns fall back to 1.
    const CASE cases[] = {
        {"1,2", 20, 0, false, 1, 20},
        {"1,2,-30", 20, 0, true, -30, 20},
        {"1,2,3", 20, 25, true, 3, 1},
        {nullptr, 24, 4, false, 1, 20},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.widths != nullptr ? c.widths : "none");
        WM_PTM_OBJECT_INFO* r = record(0x1000, 0, 0, 60, 40);
        r->columns = 3;
        r->set_column_widths(c.widths);
        r->row_height = c.row_height;
        // The style must exist before y_spacing can be set on it.
        r->create_style();
        r->style->y_spacing = c.y_spacing;
        auto* grid = static_cast<WM_GRID*>(create_object_from_record(r, any_callback));
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->column_count, 3);
        ASSERT_NE(grid->column_widths, nullptr);
        EXPECT_EQ(grid->column_widths[1], c.own_widths ? 2 : 1);
        EXPECT_EQ(grid->column_widths[2], c.third);
        EXPECT_EQ(grid->row_height, c.expected_row_height);
        EXPECT_EQ(grid->rows_per_page, 0);
        EXPECT_EQ(grid->event_callback, any_callback);
        delete grid;
        delete r;
    }
}

TEST_F(PtmFactory, CreationHookMakesApplicationObjects)
{
    object_creation_callback = hook;
    // A value above 32 bits checks that the hook data reaches the hook whole.
    object_creation_data = (PTR_INT_CAST)0x123456789ULL;
    struct CASE
    {
        bool answers;
        INT_U64 type;
        void* pointer;
    };
    // A plain widget from the hook gets the action id as user_pointer, a list box keeps the hook's
    // 0x5151, and a refusal falls back to a caption.
    const CASE cases[] = {
        {true, 0, reinterpret_cast<void*>(31)},
        {true, WM_TYPE_LIST_BOX, reinterpret_cast<void*>(0x5151)},   // a list box keeps its own
        {false, 0, reinterpret_cast<void*>(31)},                      // nothing made: a caption
    };
    for (const CASE& c : cases)
    {
        hook_answers = c.answers;
        hook_type = c.type;
        hook_record = nullptr;
        WM_PTM_OBJECT_INFO* r = record(0, 1, 2, 30, 10);
        WM_SCREEN_OBJECT* w = create_object_from_record(r, nullptr);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(hook_record, r);
        EXPECT_EQ(hook_data, (PTR_INT_CAST)0x123456789ULL);
        EXPECT_EQ(w->user_pointer, c.pointer);
        EXPECT_EQ(w->user_value, 32u);
        EXPECT_EQ(w->record, r);
        // WM_TYPE_SCRIPT appears only in the fallback caption, not in the hook's fill widget.
        EXPECT_EQ((w->type_flags & WM_TYPE_SCRIPT) != 0, !c.answers);
        delete w;
        delete r;
    }
}

}   // namespace
