#pragma once
// Shared by the menu, pop-up menu and list box tests: a page manager over a
// 240 x 180 back buffer, style sets without effects and frames driven by the
// mouse and held keys.
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/linux/event_pump.h"
#include "wm/button.h"
#include "wm/dialog.h"
#include "wm/floating_menu.h"
#include "wm/menu.h"
#include "wm_fixture.h"
#include "default_styles.h"

namespace menu_test
{

using namespace wm_test;
using ::restore_default_styles;

// Pop-ups open and close at once.
inline const DIALOG_EFFECTS NO_EFFECTS = {0, 100, 100, 0xE0};

class MENU_TEST : public WM_TEST
{
protected:
    static constexpr INT_S16 SW = 240;
    static constexpr INT_S16 SH = 180;

    void SetUp() override
    {
        WM_TEST::SetUp();
        restore_default_styles();
        back_buffer.create(SW, SH);
        make_manager();
        manager->screen_images[0].create(SW, SH);
        // Buttons: style 4 frames (border 1), text measured one pixel a byte.
        button_style.shading_type = 4;
        button_style.bg_colour = 0xFF808080;
        button_style.fg_colour = 0xFF000000;
        button_style.x_spacing = 0;
        button_style.y_spacing = 2;
        popup_style.shading_type = 4;
        popup_style.bg_colour = 0xFFC0C0C0;
        popup_style.ssf = 0;
        item_style.shading_type = 4;
        item_style.bg_colour = 0xFFE0E0E0;
        item_style.fg_colour = 0xFF000000;
        alternate_style.copy(&item_style);
        alternate_style.bg_colour = 0xFFD0D0D0;
    }

    void TearDown() override
    {
        WM_TEST::TearDown();
        restore_default_styles();
    }

    // A menu in the area at (x, y), 40 x 12, placement below.
    WM_MENU* add_menu(INT_S16 px, INT_S16 py, INT_S32 placement = 0)
    {
        WM_MENU* menu = new WM_MENU(px, py, 40, 12, "Menu", placement, &button_style, &popup_style, &item_style,
                                    &alternate_style, nullptr, nullptr, nullptr, &NO_EFFECTS, nullptr);
        manager->current_area->add_child(menu, false);
        return menu;
    }

    // One frame with the pointer at (px, py), button 1 down or up.
    ACTION_CODE frame(INT_S16 px, INT_S16 py, bool left, INT_U32 ms = 20)
    {
        clock_now += ms;
        mouse_x = px;
        mouse_y = py;
        mouse_buttons = left ? 1 : 0;
        return manager->run_frame(0);
    }

    // Press and release at a point over two frames; the release frame's code.
    ACTION_CODE click(INT_S16 px, INT_S16 py)
    {
        frame(px, py, true);
        return frame(px, py, false);
    }

    // A key held for one frame and released in the next.
    // A key pressed, held one frame and let go, its press offered as the
    // pump offers it.
    ACTION_CODE key(INT_U32 keysym)
    {
        KEYBOARD_INFO::set_last_keysym_with_modifiers(keysym, KEY_MODIFIERS_KNOWN);
        held.insert(keysym);
        frame(mouse_x, mouse_y, false);
        held.erase(keysym);
        return frame(mouse_x, mouse_y, false);
    }

    WM_STYLE_SET button_style;
    WM_STYLE_SET popup_style;
    WM_STYLE_SET item_style;
    WM_STYLE_SET alternate_style;
};

}   // namespace menu_test
