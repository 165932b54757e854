// A first application on the library: a window with one page holding one
// button, which closes it. README.md shows this file and tests/app_project
// builds it through add_subdirectory; the tests click it under Xvfb.
#include "graphics/colour.h"
#include "platform/linux/app_hooks.h"
#include "platform/linux/desktop.h"
#include "platform/linux/entry.h"
#include "platform/linux/window.h"
#include "wm/button.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/style_set.h"

namespace
{

WM_PAGE_MANAGER* manager = nullptr;   // owned
// The application's own style for its buttons: default_button_style is the
// style of every hint caption, and a hint hides it.
WM_STYLE_SET button_style;

ACTION_CODE close_clicked(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    return ACTION_QUIT;
}

void build_page(WM_PAGE_MANAGER* owner)
{
    owner->current_area->add_child(new WM_BUTTON(110, 80, 209, 119, &button_style, "Close", nullptr, close_clicked,
                                                 nullptr, 0, BUTTON_ON_RELEASE),
                                   false);
}

}   // namespace

void app_init(INT_S16, char**)
{
    WINDOW_REQUEST request = {"First application", 320, 200, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, -1, -1};
    if (!open_window(&request, 0))
        fatal_exit("Unable to open the display.");
    // Without a hook the window's close button and SIGTERM are ignored.
    set_close_request_hook(accept_close_request);

    button_style.bg_colour = make_colour(255, 200, 200, 200);
    button_style.fg_colour = make_colour(255, 0, 0, 0);
    button_style.highlight_colour = make_colour(255, 150, 150, 220);

    manager = new WM_PAGE_MANAGER(1, -1);
    // The page's background: what no widget covers is repainted from it.
    const ARGB_COLOUR paper = make_colour(255, 40, 60, 90);
    manager->screen_images[0].create(320, 200);
    manager->screen_images[0].clear(&paper, 1);
    manager->request_page(0, build_page, nullptr, nullptr, nullptr, 1, 0, nullptr);
}

bool app_run()
{
    return manager->run_frame(1) != ACTION_QUIT;
}

void app_exit()
{
    delete manager;
    manager = nullptr;
}

void app_exit_hook_2() {}
void app_exit_hook_3() {}
