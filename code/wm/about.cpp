/*
 * Builds the About dialog: a close button centred along the bottom, the built-in logo at the left,
 * and a text window with the build information to its right. Both the button and the text window
 * report to open_web_site, and the pointer value given at creation tells which one called.
 */
#include "wm/about.h"

#include "core/utilities.h"
#include "platform/linux/desktop.h"
#include "wm/frame_dispatch.h"
#include "wm/image_widget.h"
#include "wm/text_window.h"

const char* about_web_address = "http://www.marn-ltd.example/";

namespace
{

INT_S16 size_or_default(INT_S16 value, INT_S16 fallback)
{
    // The value 0xFFFF read as INT_S16 is -1, so a width of -1 becomes 440.
    return value == (INT_S16)0xFFFF ? fallback : value;
}

}   // namespace

WM_ABOUT::WM_ABOUT(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h)
    : WM_DIALOG(px, py, size_or_default(w, 440), size_or_default(h, 320), "About", nullptr, nullptr, nullptr,
                nullptr),
      close_button(nullptr)
{
    const INT_S16 cw = client->get_width(), ch = client->get_height();

    WM_STYLE_SET text_style;
    text_style.ssf = SSF_LEFT_JUSTIFY_TEXT;
    text_style.font_id = contents_style_set.font_id;
    text_style.font_x_sz = contents_style_set.font_x_sz;
    text_style.font_y_sz = contents_style_set.font_y_sz;
    text_style.fg_colour = contents_style_set.fg_colour;
    text_style.bg_colour = 0;

    // Pointer 1 marks the button. It reports on both press and release, but only a release closes
    // the dialog.
    close_button = new WM_BUTTON(0, 0, -1, -1, &contents_style_set, "Close", nullptr, open_web_site,
                                 reinterpret_cast<void*>(1), 0, BUTTON_ON_PRESS | BUTTON_ON_RELEASE);
    // The button is centred horizontally: a client width of 400 and a button width of 80 give x =
    // 160.
    close_button->move_to((INT_S16)((cw - close_button->width) / 2), (INT_S16)(ch - close_button->height));
    add_child(close_button, true);

    WM_IMAGE* logo = new WM_IMAGE(0, 0, 80, 75, 1, nullptr, nullptr, 0, 0);
    load_builtin_logo_image(&logo->image);
    // When no logo loaded, the widget keeps its 80 by 75 size.
    if (logo->image.width > 0 && logo->image.height > 0)
        logo->set_size(logo->image.width, logo->image.height, false);
    logo->move_to(0, (INT_S16)((ch - logo->image.height) / 4));
    add_child(logo, true);

    // The text window starts right of the logo and stops above the button. Pointer 2 makes its
    // callback open about_web_address.
    WM_TEXT_WIN* text = new WM_TEXT_WIN(logo->image.width, 0, (INT_S16)(cw - 1),
                                        (INT_S16)(ch - 1 - close_button->height), &text_style, &text_style, 50, 0,
                                        open_web_site, reinterpret_cast<void*>(2), 0);
    add_child(text, true);
    text->add_text(build_info_text(1), "credits", &frame_style_set.fg_colour, visible, 1);

    type_flags |= WM_TYPE_ABOUT;
    // Its owner keeps no pointer: once closed by its button, the pop-up list deletes it.
    child_close_result = 1;
}

WM_ABOUT::~WM_ABOUT() = default;

ACTION_CODE WM_ABOUT::open_web_site(WM_SCREEN_OBJECT* object, void* pointer, PTR_INT_CAST)
{
    switch (reinterpret_cast<PTR_INT_CAST>(pointer))
    {
    case 1:
        return object != nullptr && static_cast<WM_BUTTON*>(object)->released ? ACTION_CLOSE_DIALOG : 0;
    case 2:
        open_url(about_web_address);
        return 0;
    default:
        return 0;
    }
}
