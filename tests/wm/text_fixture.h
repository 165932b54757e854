#pragma once
// Headless fixture of the text controls: a 320 x 240 back buffer, clocks and
// held keys through the seams (wm_fixture.h), and a font slot that no test
// loads, in which text measures one pixel per byte and draws nothing. Tests
// that look at glyph pixels start the font system with the stand-in faces.
#include <gtest/gtest.h>

#include <string>

#include "../graphics/font_fixture.h"
#include "core/seams.h"
#include "graphics/text.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/event_pump.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"
#include "wm_fixture.h"
#include "default_styles.h"

namespace text_test
{

// Unloaded: one pixel per byte.
constexpr INT_S8 BYTE_FONT = 60;
// Rows of the built-in table whose stand-ins are DejaVu Sans Mono and Sans.
constexpr INT_S8 MONO = 16;
constexpr INT_S8 SANS = 10;

constexpr ARGB_COLOUR PAPER = 0xFF203040;
constexpr ARGB_COLOUR INK = 0xFF0000FF;

class TEXT_TEST : public FONT_DATA_TEST
{
protected:
    static constexpr INT_S16 W = 320;
    static constexpr INT_S16 H = 240;

    void SetUp() override
    {
        FONT_DATA_TEST::SetUp();
        wm_test::held.clear();
        marn_seams.ms_clock = wm_test::test_ms_clock;
        marn_seams.wall_clock = wm_test::test_wall_clock;
        marn_seams.held_keys = wm_test::test_held_keys;
        back_buffer.locked = 0;
        back_buffer.create(W, H);
        back_buffer.clear(&PAPER, 1);
        saved_font = back_buffer.font;
        saved_char_width = back_buffer.char_width;
        saved_char_height = back_buffer.char_height;
        back_buffer.font = (INT_U8)BYTE_FONT;
        back_buffer.char_width = 8;
        back_buffer.char_height = 10;
        drawing_target = &back_buffer;
        reset_globals();
    }

    void TearDown() override
    {
        delete manager;
        manager = nullptr;
        popup_list.clear();
        reset_globals();
        restore_default_styles();
        marn_seams.ms_clock = nullptr;
        marn_seams.wall_clock = nullptr;
        marn_seams.held_keys = nullptr;
        back_buffer.create(0, 0);
        // Text drawn with the defaults (a window's widgets) must not measure in the byte font.
        back_buffer.font = saved_font;
        back_buffer.char_width = saved_char_width;
        back_buffer.char_height = saved_char_height;
        FONT_DATA_TEST::TearDown();
    }

    static void reset_globals()
    {
        focus_object = nullptr;
        pressed_object = nullptr;
        focus_seen = 0;
        mouse_x = mouse_y = -1;
        mouse_buttons = 0;
        wheel_count = 0;
        pending_keysym = 0;
        set_key_queue_size(key_queue_size);
        dirty_list.count = 0;
        dirty_list.drawing_index = -1;
        popups_enabled = 1;
        update_refresh = 1;
        current_cursor = -1;
        saved_clip.saved = 0;
    }

    static ARGB_COLOUR pixel(INT_S16 px, INT_S16 py) { return back_buffer.pixels[py * back_buffer.stride + px]; }

    // A style set in the byte font: no border, gaps 0, the given font size.
    static void plain_style(WM_STYLE_SET* style, INT_U16 font_width = 8, INT_U16 font_height = 10)
    {
        style->reset();
        style->ssf = 0;
        style->font_id = (INT_U8)BYTE_FONT;
        style->font_x_sz = font_width;
        style->font_y_sz = font_height;
        style->border_left_gap = style->border_right_gap = style->border_top_gap = style->border_bottom_gap = 0;
        style->fg_colour = INK;
        style->bg_colour = 0;
    }

    WM_PAGE_MANAGER* manager = nullptr;

private:
    INT_U8 saved_font = 0;
    INT_U16 saved_char_width = 0, saved_char_height = 0;
};

// The same with the stand-ins of the mono and sans rows loaded.
class TEXT_FONT_TEST : public TEXT_TEST
{
protected:
    void SetUp() override
    {
        TEXT_TEST::SetUp();
        provide_builtin(MONO);
        provide_builtin(SANS);
        font_system_start();
        ASSERT_EQ(1, font_loaded(MONO));
        ASSERT_EQ(1, font_loaded(SANS));
    }
};

}   // namespace text_test
