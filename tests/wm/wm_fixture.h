#pragma once
// Headless toolkit tests: a small back buffer made by IMAGE::create (the screen
// size follows it), clocks through the seams, the mouse through its globals and
// held keys through the held-keys seam.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/seams.h"
#include "default_styles.h"
#include "graphics/image.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/frame_dispatch.h"
#include "wm/manager.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"
#include "wm/screen_object.h"

namespace wm_test
{

inline INT_U32 clock_now = 0;
inline INT_U32 clock_step = 0;   // added after every read
inline INT_U32 clock_reads = 0;
inline time_t wall_now = 1000000;
inline std::set<INT_U32> held;
inline int held_asks = 0;

inline INT_U32 test_ms_clock()
{
    clock_reads++;
    INT_U32 now = clock_now;
    clock_now += clock_step;
    return now;
}

inline time_t test_wall_clock()
{
    return wall_now;
}

inline bool test_held_keys(INT_U32 keysym)
{
    held_asks++;
    return held.count(keysym) != 0;
}

// Colours of the test widgets.
constexpr ARGB_COLOUR RED = 0xFF0000FF;
constexpr ARGB_COLOUR GREEN = 0xFF00FF00;
constexpr ARGB_COLOUR BLUE = 0xFFFF0000;
constexpr ARGB_COLOUR WHITE = 0xFFFFFFFF;
constexpr ARGB_COLOUR BACKGROUND = 0xFF101010;

// A widget that fills its rectangle with its colour, counts its paints and
// answers preset codes from process and update.
class FILL_WIDGET : public WM_SCREEN_OBJECT
{
public:
    FILL_WIDGET(INT_S16 x0, INT_S16 y0, INT_S16 w, INT_S16 h, ARGB_COLOUR c, INT_U8 shown = 1)
        : WM_SCREEN_OBJECT(shown, nullptr, nullptr, 0)
    {
        x = x0;
        y = y0;
        width = w;
        height = h;
        colour = c;
    }
    ~FILL_WIDGET() override
    {
        if (destroyed)
            (*destroyed)++;
    }
    void paint() override
    {
        paints++;
        drawing_target->fill_rect(x, y, (INT_S16)(x + width - 1), (INT_S16)(y + height - 1), &colour, 0);
    }
    ACTION_CODE process() override
    {
        processes++;
        ACTION_CODE base = WM_SCREEN_OBJECT::process();
        return base != 0 ? base : process_code;
    }
    ACTION_CODE update(bool popups) override
    {
        updates++;
        ACTION_CODE base = WM_SCREEN_OBJECT::update(popups);
        return base != 0 ? base : update_code;
    }

    int paints = 0;
    int processes = 0;
    int updates = 0;
    int* destroyed = nullptr;
    ACTION_CODE process_code = 0;
    ACTION_CODE update_code = 0;
};

class WM_TEST : public testing::Test
{
protected:
    static constexpr INT_S16 W = 64;
    static constexpr INT_S16 H = 48;

    void SetUp() override
    {
        clock_now = 0;
        clock_step = 0;
        clock_reads = 0;
        wall_now = 1000000;
        held.clear();
        marn_seams.ms_clock = test_ms_clock;
        marn_seams.wall_clock = test_wall_clock;
        marn_seams.held_keys = test_held_keys;
        back_buffer.locked = 0;   // a closed window leaves it locked
        back_buffer.create(W, H);
        saved_font = back_buffer.font;
        saved_char_width = back_buffer.char_width;
        saved_char_height = back_buffer.char_height;
        ARGB_COLOUR black = 0xFF000000;
        back_buffer.clear(&black, 1);
        reset_globals();
    }

    void TearDown() override
    {
        delete manager;
        manager = nullptr;
        // Whatever a test left in the pop-up list belongs to that test.
        popup_list.clear();
        reset_globals();
        // The first button or dialog fills the global default styles.
        restore_default_styles();
        marn_seams.ms_clock = nullptr;
        marn_seams.wall_clock = nullptr;
        marn_seams.held_keys = nullptr;
        back_buffer.create(0, 0);
        // Tests measure text in slots and sizes of their own; a window's widgets use the defaults.
        back_buffer.font = saved_font;
        back_buffer.char_width = saved_char_width;
        back_buffer.char_height = saved_char_height;
    }

    static void reset_globals()
    {
        focus_object = nullptr;
        pressed_object = nullptr;
        focus_seen = 0;
        mouse_x = mouse_y = -1;
        mouse_buttons = 0;
        pending_keysym = 0;
        dirty_list.count = 0;
        dirty_list.drawing_index = -1;
        popups_enabled = 1;
        update_refresh = 1;
        current_cursor = -1;
        saved_clip.saved = 0;
    }

    // A page manager with a background filled with BACKGROUND.
    WM_PAGE_MANAGER* make_manager(INT_S16 areas = 1)
    {
        manager = new WM_PAGE_MANAGER(areas, -1);
        manager->screen_images[0].create(W, H);
        ARGB_COLOUR background = BACKGROUND;
        manager->screen_images[0].clear(&background, 1);
        dirty_list.count = 0;
        return manager;
    }

    static ARGB_COLOUR pixel(INT_S16 px, INT_S16 py)
    {
        return back_buffer.pixels[py * back_buffer.stride + px];
    }

    // The whole back buffer painted black, so a repaint shows what it touched.
    static void blacken()
    {
        ARGB_COLOUR black = 0xFF000000;
        back_buffer.clear(&black, 1);
    }

    static std::vector<DIRTY_RECT> records()
    {
        return std::vector<DIRTY_RECT>(dirty_list.rects, dirty_list.rects + dirty_list.count);
    }

    WM_PAGE_MANAGER* manager = nullptr;

private:
    INT_U8 saved_font = 0;
    INT_U16 saved_char_width = 0, saved_char_height = 0;
};

}   // namespace wm_test

inline bool operator==(const DIRTY_RECT& a, const DIRTY_RECT& b)
{
    return a.top == b.top && a.left == b.left && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const DIRTY_RECT& r)
{
    return out << "(l" << r.left << " t" << r.top << " r" << r.right << " b" << r.bottom << ")";
}
