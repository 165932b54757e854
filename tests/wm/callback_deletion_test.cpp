// Callbacks that delete what called them. Every widget that calls out is
// driven through real frames of the page manager, inside a dialog pop-up
// (and, where it can sit in one, a grid cell of that dialog), and its callback
// deletes the widget, its dialog or clears its grid, answering 0 or not.
// The frames must go on without touching the freed objects (run under ASan)
// and the pop-up list must end empty.
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's run-time (its allocator replaces malloc).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cstring>
#include <string>

#include "core/folder.h"
#include "core/parameter.h"
#include "graphics/image.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/file_system.h"
#include "wm/about.h"
#include "wm/animation.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/check_box.h"
#include "wm/colour_select.h"
#include "wm/confirm.h"
#include "wm/dialog.h"
#include "wm/file_select.h"
#include "wm/flags_select.h"
#include "wm/floating_menu.h"
#include "wm/grid.h"
#include "wm/image_widget.h"
#include "wm/keyboard.h"
#include "wm/keypad.h"
#include "wm/list_box.h"
#include "wm/menu.h"
#include "wm/pitch.h"
#include "wm/progress_bar_dialog.h"
#include "wm/range_selector.h"
#include "wm/scroll_bar.h"
#include "wm/text_edit_dialog.h"
#include "wm/text_edit.h"
#include "wm/text_window.h"
#include "wm/ticker.h"
#include "wm/typing_caption.h"
#include "wm/vidiprinter.h"
#include "test_support.h"
#include "text_fixture.h"

using namespace text_test;

namespace
{

const DIALOG_EFFECTS NO_EFFECTS = {0, 100, 100, 0xE0};

enum TARGET
{
    DELETE_WIDGET,
    DELETE_DIALOG,
    CLEAR_GRID,
};

const char* target_name(TARGET t)
{
    return t == DELETE_WIDGET ? "deletes the widget" : t == DELETE_DIALOG ? "deletes its dialog" : "clears its grid";
}

// What the callback is to delete, and where the widget sits.
struct SCENE
{
    WM_DIALOG* dialog = nullptr;        // the pop-up holding the widget (or the widget itself)
    WM_GRID* grid = nullptr;            // the grid holding the widget, or null
    WM_SCREEN_OBJECT* widget = nullptr;
    TARGET target = DELETE_WIDGET;
    ACTION_CODE answer = 0;
    int calls = 0;
};
SCENE scene;

// Shared by every adapter: the first call deletes, later ones only count.
ACTION_CODE delete_and_answer()
{
    if (++scene.calls > 1)
        return scene.answer;
    WM_SCREEN_OBJECT* area = &page_manager->areas[0];
    switch (scene.target)
    {
    case DELETE_WIDGET:
        if (scene.widget == scene.dialog)
        {
            remove_popup(area, scene.dialog, true, false);
            scene.dialog = nullptr;
        }
        else if (scene.grid != nullptr)
            scene.grid->remove_child(scene.widget, true, false);
        else
            scene.dialog->remove_child(scene.widget, true, false);
        break;
    case DELETE_DIALOG:
        remove_popup(area, scene.dialog, true, false);
        scene.dialog = nullptr;
        scene.grid = nullptr;
        break;
    case CLEAR_GRID:
        scene.grid->clear(false);
        break;
    }
    scene.widget = nullptr;
    return scene.answer;
}

ACTION_CODE on_event(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    return delete_and_answer();
}

ACTION_CODE on_change(WM_LIST_BOX*, PTR_INT_CAST, PTR_INT_CAST)
{
    return delete_and_answer();
}

void on_cycle(PTR_INT_CAST)
{
    (void)delete_and_answer();
}

void on_button_hover(WM_BUTTON*, INT_U8 over, void*, void*)
{
    if (over)
        (void)delete_and_answer();
}

// Deletes when the pointer look goes (a pop-up the button opened covers it).
void on_button_leave(WM_BUTTON*, INT_U8 over, void*, void*)
{
    if (!over)
        (void)delete_and_answer();
}

ACTION_CODE on_click(WM_SCREEN_OBJECT*, PTR_INT_CAST, PTR_INT_CAST)
{
    return delete_and_answer();
}

void on_caption_hover(WM_SCRIPT*, INT_U8 over, void*, PTR_INT_CAST)
{
    if (over)
        (void)delete_and_answer();
}

// Called on gaining and on losing the focus (and by the destructor of the
// focus object): only the gain deletes.
void on_focus(WM_SCREEN_OBJECT* object, void*)
{
    if (focus_object == object)
        (void)delete_and_answer();
}

bool on_query(WM_BUTTON*, void*)
{
    return delete_and_answer() != 0;
}

INT_S32 on_step(WM_SCROLLBAR*, INT_S32)
{
    return delete_and_answer();
}

bool on_filter(INT_U16)
{
    return delete_and_answer() != 0;
}

// ---- Frames ----------------------------------------------------------------------

void frame(INT_S16 px, INT_S16 py, bool left, INT_U32 ms = 40)
{
    wm_test::clock_now += ms;
    mouse_x = px;
    mouse_y = py;
    mouse_buttons = left ? 1 : 0;
    page_manager->run_frame(0);
}

void centre(const WM_SCREEN_OBJECT* object, INT_S16* px, INT_S16* py)
{
    *px = (INT_S16)(object->x + object->width / 2);
    *py = (INT_S16)(object->y + object->height / 2);
}

// A press and a release at the object's centre, read before either frame.
void click(const WM_SCREEN_OBJECT* object)
{
    INT_S16 px, py;
    centre(object, &px, &py);
    frame(px, py, false);
    frame(px, py, true);
    frame(px, py, false);
}

// Frames with the clock running until the callback ran (or a limit).
void run_until_called(INT_S16 px = 0, INT_S16 py = 0)
{
    for (int i = 0; i < 200 && scene.calls == 0; i++)
        frame(px, py, false, 60);
}

// ---- Widgets -------------------------------------------------------------------

// The byte font, no border, no gaps.
void plain_style(WM_STYLE_SET* style)
{
    style->reset();
    style->ssf = 0;
    style->font_id = (INT_U8)BYTE_FONT;
    style->font_x_sz = 8;
    style->font_y_sz = 10;
    style->border_left_gap = style->border_right_gap = style->border_top_gap = style->border_bottom_gap = 0;
    style->fg_colour = INK;
    style->bg_colour = 0;
}

WM_STYLE_SET& plain()
{
    static WM_STYLE_SET style;
    plain_style(&style);
    style.bg_colour = 0xFF808080;
    return style;
}

WM_BUTTON* plain_button(INT_S16 x1, INT_S16 y1, WM_EVENT_CALLBACK callback)
{
    WM_BUTTON* button = new WM_BUTTON(1, callback, nullptr, 0);
    ARGB_COLOUR face = 0xFF0000FF;
    button->init((INT_U16)x1, (INT_U16)y1, (INT_S16)(x1 + 39), (INT_S16)(y1 + 13), "Go", &face, &face, &face,
                 BUTTON_PLAIN, 0xFF, 0xFFFF, 0xFFFF, 1, 1, 1, 1, 0xFFFF, 0xFFFF, BUTTON_ON_RELEASE);
    return button;
}

const char* const CHOICES[] = {"One", "Two", "Three"};
PARAMETER bar_value;
PARAMETER range_value;
PARAMETER keypad_value;
IMAGE strip;

// A kind of widget: build makes it at (x, y) (relative to the dialog's client
// area, or anywhere when it goes into a grid cell) with its call-out hooked to
// the adapters; drive makes the frames that lead to the call-out.
struct KIND
{
    const char* name;
    bool is_dialog;     // the widget is a pop-up dialog of its own
    bool in_grid_only;  // a grid cell by nature: always built in the grid
    WM_SCREEN_OBJECT* (*build)(INT_S16 x, INT_S16 y);
    void (*drive)();
    bool fixed_top_row = false;   // grid cells: row 0 fixed, the grid scrolled away from it
};

WM_MENU* menu_of_item = nullptr;

void click_widget()
{
    click(scene.widget);
}

// The key pressed and let go between two frames, with the widget focused:
// the frames see only its pending press.
void tap_focused(INT_U32 keysym, INT_U32 modifiers = KEY_MODIFIERS_KNOWN)
{
    scene.widget->focusable = 1;
    scene.widget->set_focus();
    KEYBOARD_INFO::set_last_keysym_with_modifiers(keysym, modifiers);
    frame(0, 0, false);
    frame(0, 0, false);
}

// A pop-up a button's call-back opened over it; the drive takes it away.
WM_DIALOG* covering_popup = nullptr;

ACTION_CODE open_covering_popup(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    WM_STYLE_SET style;
    plain_style(&style);
    covering_popup = new WM_DIALOG(150, 150, 60, 40, nullptr, &style, nullptr, nullptr, &NO_EFFECTS);
    add_popup(&page_manager->areas[0], covering_popup, false);
    return 0;
}

constexpr INT_U32 KEYSYM_G = 0x67;
constexpr INT_U32 KEYSYM_H = 0x68;

// A modal progress dialog run from a button's call-back (the scene's widget).
// Who calls out while it runs, and what the call deletes:
enum MODAL_CALLER
{
    STOP_DELETES_SCENE,      // Stop deletes what the scene names, then ends the run
    STOP_DELETES_PROGRESS,   // Stop deletes what the scene names and the progress dialog
    FOCUS_BACK_DELETES,      // the button's focus call-back, as the run gives it the focus back
    STOP_DELETES_ITS_DIALOG,   // Stop deletes the progress dialog alone; the button's focus
                               // call-back deletes as the run gives it the focus back
    RUN_TWICE,                 // the same dialog run again; the second Stop deletes, then ends the run
    KEY_HOVER_DELETES,         // the button, on press, worked by its hot key: its hover call-back,
                               // told it is left as the run starts
};
MODAL_CALLER modal_caller = STOP_DELETES_SCENE;
WM_PROGRESS_BAR_DIALOG* modal_dialog = nullptr;
int modal_stops = 0;

ACTION_CODE on_stop(WM_SCREEN_OBJECT* object, void* dialog, PTR_INT_CAST value)
{
    modal_stops++;
    if (modal_caller == FOCUS_BACK_DELETES || modal_caller == KEY_HOVER_DELETES ||
        (modal_caller == RUN_TWICE && modal_stops == 1))
        return set_dialog_result(object, dialog, value);
    if (modal_caller == STOP_DELETES_ITS_DIALOG)
    {
        delete modal_dialog;
        modal_dialog = nullptr;
        return 0;
    }
    (void)delete_and_answer();
    if (modal_caller == STOP_DELETES_SCENE || modal_caller == RUN_TWICE)
        return set_dialog_result(object, dialog, value);
    delete modal_dialog;
    modal_dialog = nullptr;
    return 0;
}

ACTION_CODE run_modal(WM_SCREEN_OBJECT* object, void*, PTR_INT_CAST)
{
    WM_STYLE_SET style;
    plain_style(&style);
    style.bg_colour = 0xFF404040;
    modal_dialog = new WM_PROGRESS_BAR_DIALOG(20, 20, 200, 120, nullptr, &style, nullptr, nullptr, &NO_EFFECTS);
    modal_dialog->build("Working", 10, nullptr, 0, nullptr, 0);
    WM_BUTTON* stop = plain_button(10, 60, on_stop);
    stop->user_pointer = modal_dialog;
    stop->user_value = 1;
    stop->set_hot_key(KEYSYM_G);
    modal_dialog->add_child(stop, true);
    stop->focusable = 1;
    stop->set_focus();
    if (modal_caller == FOCUS_BACK_DELETES || modal_caller == STOP_DELETES_ITS_DIALOG)
        object->focus_callback = on_focus;
    modal_stops = 0;
    // Stop's hot key, tapped as the run begins.
    KEYBOARD_INFO::set_last_keysym_with_modifiers(KEYSYM_G, KEY_MODIFIERS_KNOWN);
    (void)run_modal_progress_dialog(modal_dialog);
    if (modal_caller == RUN_TWICE)
    {
        stop->set_focus();
        KEYBOARD_INFO::set_last_keysym_with_modifiers(KEYSYM_G, KEY_MODIFIERS_KNOWN);
        (void)run_modal_progress_dialog(modal_dialog);
        EXPECT_EQ(modal_stops, 2) << "the second run ended without Stop";
    }
    delete modal_dialog;
    modal_dialog = nullptr;
    return 0;
}

WM_SCREEN_OBJECT* modal_runner(INT_S16 x, INT_S16 y, MODAL_CALLER caller)
{
    modal_caller = caller;
    WM_BUTTON* button = plain_button(x, y, run_modal);
    button->focusable = 1;
    return button;
}

WM_SCROLLBAR* bar_at(INT_S16 x, INT_S16 y, WM_EVENT_CALLBACK callback)
{
    bar_value.set_int(&bar_value.maximum, 100);
    bar_value.set_int(&bar_value.minimum, 0);
    bar_value.set_int(&bar_value.value, 0);
    const ARGB_COLOUR c = 0xFF808080;
    return new WM_SCROLLBAR(x, y, (INT_S16)(x + 99), (INT_S16)(y + 9), 10, 0, &bar_value, 0, 0, &c, &c, &c, &c, 1,
                            callback, nullptr, 0);
}

// The track right of the slider: a large step up.
void press_bar_track()
{
    const INT_S16 px = (INT_S16)(scene.widget->x + 80), py = (INT_S16)(scene.widget->y + 5);
    frame(px, py, false);
    frame(px, py, true);
    frame(px, py, false);
}

// The press itself gives the focus: the focus walk (which took it at the
// first frame) is left nothing to do in the pressing frame.
void take_focus_by_press()
{
    INT_S16 px, py;
    centre(scene.widget, &px, &py);
    if (scene.widget->type_flags & WM_TYPE_SCROLLBAR)
        px = (INT_S16)(scene.widget->x + 80);
    frame(px, py, false);
    focus_object = nullptr;
    scene.widget->focus_callback = on_focus;
    frame(px, py, true);
    frame(px, py, false);
}

// A ticker inside the widget whose cycle deletes what the scene names: the
// container's own update goes on after its children's.
WM_SCREEN_OBJECT* with_ticker_child(WM_SCREEN_OBJECT* container)
{
    WM_TICKER* ticker = new WM_TICKER(1, nullptr, nullptr, 0);
    const ARGB_COLOUR ink = INK;
    ticker->init(container->x, container->y, (INT_S16)(container->x + 29), (INT_S16)(container->y + 9), 50, 0, &ink,
                 (INT_U8)BYTE_FONT, 8, 10, 0, 2);
    ticker->add_message("one", 0, 0, -1);
    ticker->cycle_callback = on_cycle;
    container->add_child(ticker, true);
    return container;
}

const KIND KINDS[] = {
    {"button", false, false, [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* { return plain_button(x, y, on_event); },
     click_widget},
    {"button hover", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_BUTTON* button = plain_button(x, y, nullptr);
         button->hover_callback = on_button_hover;
         return button;
     },
     [] {
         INT_S16 px, py;
         centre(scene.widget, &px, &py);
         frame(0, 0, false);
         frame(px, py, false);
         frame(px, py, false);
     }},
    {"button worked by a Return tapped between two frames", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* { return plain_button(x, y, on_event); },
     [] { tap_focused(WM_KEY_RETURN); }},
    {"button on press, worked by its hot key tapped between two frames", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_BUTTON* button = plain_button(x, y, on_event);
         button->activation = BUTTON_ON_PRESS;
         button->set_hot_key(KEYSYM_G);
         return button;
     },
     [] {
         KEYBOARD_INFO::set_last_keysym_with_modifiers(KEYSYM_G, KEY_MODIFIERS_KNOWN);
         frame(0, 0, false);
         frame(0, 0, false);
     }},
    {"button whose call-back opens a pop-up over it, hover told it is covered", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_BUTTON* button = plain_button(x, y, open_covering_popup);
         button->hover_callback = on_button_leave;
         return button;
     },
     [] {
         covering_popup = nullptr;
         click_widget();
         EXPECT_NE(covering_popup, nullptr);
         EXPECT_EQ(scene.calls, 1) << "told while the pop-up covers it";
         if (covering_popup != nullptr)
             remove_popup(&page_manager->areas[0], covering_popup, true, false);
         covering_popup = nullptr;
     }},
    {"button worked by a Return tapped between two frames, hover told it is left before its call-back", false,
     false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_BUTTON* button = plain_button(x, y, on_event);
         button->hover_callback = on_button_leave;
         return button;
     },
     [] { tap_focused(WM_KEY_RETURN); }},
    {"button running a modal progress dialog whose Stop deletes what holds the button", false, false,
     [](INT_S16 x, INT_S16 y) { return modal_runner(x, y, STOP_DELETES_SCENE); }, click_widget},
    {"button running a modal progress dialog whose Stop deletes it as well", false, false,
     [](INT_S16 x, INT_S16 y) { return modal_runner(x, y, STOP_DELETES_PROGRESS); }, click_widget},
    {"button running a modal progress dialog, its focus call-back as the focus comes back", false, false,
     [](INT_S16 x, INT_S16 y) { return modal_runner(x, y, FOCUS_BACK_DELETES); }, click_widget},
    {"button running a modal progress dialog that its Stop deletes, its focus call-back as the focus comes back",
     false, false, [](INT_S16 x, INT_S16 y) { return modal_runner(x, y, STOP_DELETES_ITS_DIALOG); }, click_widget},
    {"button running the same modal progress dialog twice, the second Stop deleting what holds the button", false,
     false, [](INT_S16 x, INT_S16 y) { return modal_runner(x, y, RUN_TWICE); }, click_widget},
    {"button on press worked by its hot key, running a modal progress dialog, hover told it is left as the run "
     "starts",
     false, false,
     [](INT_S16 x, INT_S16 y) {
         WM_SCREEN_OBJECT* runner = modal_runner(x, y, KEY_HOVER_DELETES);
         WM_BUTTON* button = static_cast<WM_BUTTON*>(runner);
         button->activation = BUTTON_ON_PRESS;
         button->set_hot_key(KEYSYM_H);
         button->hover_callback = on_button_leave;
         return runner;
     },
     [] {
         KEYBOARD_INFO::set_last_keysym_with_modifiers(KEYSYM_H, KEY_MODIFIERS_KNOWN);
         frame(0, 0, false);
         frame(0, 0, false);
     }},
    {"button focus", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_BUTTON* button = plain_button(x, y, nullptr);
         button->focusable = 1;
         return button;
     },
     take_focus_by_press},
    {"button selected query", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_BUTTON* button = plain_button(x, y, nullptr);
         button->selected_query = on_query;
         return button;
     },
     [] { frame(0, 0, false); }},   // asked every frame
    {"check box", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         ARGB_COLOUR face = 0xFF808080, ink = 0xFF000000;
         return new WM_CHECK_BOX(x, y, &face, &ink, "Go", (INT_U8)BYTE_FONT, 8, 10, on_event, nullptr, 0, 1);
     },
     [] { click(static_cast<WM_CHECK_BOX*>(scene.widget)->box); }},
    {"grid cell", false, true, nullptr, nullptr},
    {"fixed top row cell", false, true, nullptr, nullptr, true},
    {"grid cell given the focus when the grid scrolls", false, true, nullptr,
     [] {
         // The focused cell scrolls out of view: the focus moves to the cell
         // left in view, whose focus callback deletes.
         for (INT_S32 r = 1; r < 5; r++)
             scene.grid->add_text_cell(0, r, "row", &plain());
         WM_SCREEN_OBJECT* start = scene.grid->add_button_cell_ex(0, 5, "Start", nullptr, nullptr, 0, nullptr,
                                                                  nullptr, 0, BUTTON_ON_RELEASE);
         ASSERT_NE(start, nullptr);
         start->focusable = 1;
         scene.widget->focusable = 1;
         scene.grid->scroll_position.set_int(&scene.grid->scroll_position.value, 0);
         scene.grid->apply_scroll();
         frame(0, 0, false);
         start->set_focus();
         scene.widget->focus_callback = on_focus;
         scene.grid->scroll_position.set_int(&scene.grid->scroll_position.value,
                                             (INT_S32)scene.grid->scroll_position.get_maximum());
         frame(0, 0, false);
         frame(0, 0, false);
     }},
    {"grid cell focused by an arrow key", false, true, nullptr,
     [] {
         // From the focused cell below, Up moves the focus to the cell whose
         // focus callback deletes.
         WM_SCREEN_OBJECT* start = scene.grid->add_button_cell_ex(0, 1, "Start", nullptr, nullptr, 0, nullptr,
                                                                  nullptr, 0, BUTTON_ON_RELEASE);
         ASSERT_NE(start, nullptr);
         start->focusable = 1;
         scene.widget->focusable = 1;
         scene.grid->keyboard_navigation = 1;
         frame(0, 0, false);
         // Scrolled to the end: the start row in view, the target above it.
         scene.grid->scroll_position.set_int(&scene.grid->scroll_position.value, 0);
         scene.grid->apply_scroll();
         frame(0, 0, false);
         start->set_focus();
         scene.widget->focus_callback = on_focus;
         pending_keysym = 0xFF52;   // Up
         frame(0, 0, false);
         frame(0, 0, false);
     }},
    {"menu item", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         menu_of_item = new WM_MENU(x, y, 40, 14, "Menu", 0, &plain(), &plain(), &plain(), &plain(), nullptr, nullptr,
                                    nullptr, &NO_EFFECTS, nullptr);
         menu_of_item->popup->add_item("One", on_event, nullptr, 1, false);
         menu_of_item->popup->add_item("Two", on_event, nullptr, 2, false);
         return menu_of_item;
     },
     [] {
         // Open the pop-up menu; the item is the widget, the pop-up's item
         // grid its grid, the dialog holding the menu button its dialog.
         click(menu_of_item);
         frame(0, 0, false);
         WM_BUTTON* item = menu_of_item->popup->get_item(1);
         ASSERT_NE(item, nullptr);
         scene.widget = item;
         scene.grid = menu_of_item->popup->grid;
         click(item);
         frame(0, 0, false);
     }},
    {"menu item focused by typing", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         menu_of_item = new WM_MENU(x, y, 40, 14, "Menu", 0, &plain(), &plain(), &plain(), &plain(), nullptr, nullptr,
                                    nullptr, &NO_EFFECTS, nullptr);
         menu_of_item->popup->add_item("One", nullptr, nullptr, 1, false);
         menu_of_item->popup->add_item("Two", nullptr, nullptr, 2, false);
         return menu_of_item;
     },
     [] {
         // Typing the start of an item's text gives it the focus.
         click(menu_of_item);
         frame(0, 0, false);
         WM_BUTTON* item = menu_of_item->popup->get_item(1);
         ASSERT_NE(item, nullptr);
         scene.widget = item;
         scene.grid = menu_of_item->popup->grid;
         item->focusable = 1;
         item->focus_callback = on_focus;
         key_queue_push('T');
         frame(0, 0, false);
         frame(0, 0, false);
     }},
    {"list box", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         return new WM_LIST_BOX(x, y, 60, 14, 0, 3, CHOICES, 0, &plain(), &plain(), nullptr, &plain(), &plain(),
                                nullptr, nullptr, on_change, 0, 0, &NO_EFFECTS);
     },
     [] {
         // Open the pop-up, then choose the second item.
         WM_LIST_BOX* box = static_cast<WM_LIST_BOX*>(scene.widget);
         click(box);
         frame(0, 0, false);
         WM_BUTTON* item = box->popup->get_item(1);
         ASSERT_NE(item, nullptr);
         click(item);
         frame(0, 0, false);
     }},
    {"scroll bar", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         bar_value.set_int(&bar_value.maximum, 100);
         bar_value.set_int(&bar_value.minimum, 0);
         bar_value.set_int(&bar_value.value, 0);
         const ARGB_COLOUR c = 0xFF808080;
         return new WM_SCROLLBAR(x, y, (INT_S16)(x + 99), (INT_S16)(y + 9), 10, 0, &bar_value, 0, 0, &c, &c, &c, &c, 1,
                                 on_event, nullptr, 0);
     },
     [] {
         // The track right of the slider: a large step up.
         const INT_S16 px = (INT_S16)(scene.widget->x + 80), py = (INT_S16)(scene.widget->y + 5);
         frame(px, py, false);
         frame(px, py, true);
         frame(px, py, false);
     }},
    {"scroll bar step", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_SCROLLBAR* bar = bar_at(x, y, nullptr);
         bar->step_callback = on_step;
         return bar;
     },
     press_bar_track},
    {"scroll bar focus", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_SCROLLBAR* bar = bar_at(x, y, nullptr);
         bar->focusable = 1;
         bar->keys_enabled = 1;
         return bar;
     },
     take_focus_by_press},
    {"text entry focus", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         return new WM_TEXT_EDIT(x, y, 80, 20, "abc", &plain(), nullptr, nullptr, 0);
     },
     take_focus_by_press},
    {"text entry given the focus by the focus walk", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_TEXT_EDIT* entry = new WM_TEXT_EDIT(x, y, 80, 20, "abc", &plain(), nullptr, nullptr, 0);
         entry->focus_callback = on_focus;
         return entry;
     },
     [] { frame(0, 0, false); }},
    {"text entry filter", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_TEXT_EDIT* entry = new WM_TEXT_EDIT(x, y, 80, 20, "abc", &plain(), nullptr, nullptr, 0);
         entry->filter = on_filter;
         return entry;
     },
     [] {
         click_widget();
         key_queue_push('x');
         frame(0, 0, false);
         frame(0, 0, false);
     }},
    {"menu with a ticker inside", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         return with_ticker_child(new WM_MENU(x, y, 40, 14, "Menu", 0, &plain(), &plain(), &plain(), &plain(),
                                              nullptr, nullptr, nullptr, &NO_EFFECTS, nullptr));
     },
     [] { run_until_called(); }},
    {"football pitch with a ticker inside", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_FOOTBALL_PITCH* pitch = new WM_FOOTBALL_PITCH();
         pitch->init(x, y, (INT_S16)(x + 119), (INT_S16)(y + 79), nullptr, 0, 0);
         return with_ticker_child(pitch);
     },
     [] { run_until_called(); }},
    {"text entry", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         return new WM_TEXT_EDIT(x, y, 80, 20, "abc", &plain(), on_event, nullptr, 0);
     },
     [] {
         INT_S16 px, py;
         centre(scene.widget, &px, &py);
         frame(px, py, true);
         frame(px, py, false);
         pending_keysym = WM_KEY_RETURN;   // released: Return acts
         frame(px, py, false);
         frame(px, py, false);
     }},
    {"text window link", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_TEXT_WIN* win = new WM_TEXT_WIN(x, y, (INT_S16)(x + 99), (INT_S16)(y + 39), &plain(), &plain(), 10, 0,
                                            on_event, nullptr, 0);
         const ARGB_COLOUR ink = INK;
         win->add_text("a linked line", "link", &ink, 0, 1);
         return win;
     },
     [] {
         // On the row where the line is drawn, wherever the style places it.
         const WM_TEXT_WIN* win = static_cast<const WM_TEXT_WIN*>(scene.widget);
         INT_S16 py = (INT_S16)(win->y + 1);
         while (py < win->y + win->height && win->row_at(py) < 0)
             ++py;
         const INT_S16 px = (INT_S16)(win->x + 4);
         frame(px, py, false);
         frame(px, py, true);
         frame(px, py, false);
     }},
    {"caption", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_SCRIPT* caption = new WM_SCRIPT(x, y, (INT_S16)(x + 59), (INT_S16)(y + 15), &plain(), "caption");
         caption->hover_callback = on_caption_hover;
         return caption;
     },
     [] {
         INT_S16 px, py;
         centre(scene.widget, &px, &py);
         frame(0, 0, false);
         frame(px, py, false);
         frame(px, py, false);
     }},
    {"typing caption", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_TYPING_SCRIPT* caption = new WM_TYPING_SCRIPT(x, y, (INT_S16)(x + 59), (INT_S16)(y + 15), &plain(), "ab");
         caption->event_callback = on_event;
         return caption;
     },
     [] { run_until_called(); }},
    {"image", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         return new WM_IMAGE((INT_U16)x, (INT_U16)y, 30, 20, 1, on_event, nullptr, 0, IMAGE_ON_RELEASE);
     },
     click_widget},
    {"image worked on press and release by a Return tapped between two frames", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         return new WM_IMAGE((INT_U16)x, (INT_U16)y, 30, 20, 1, on_event, nullptr, 0,
                             IMAGE_ON_PRESS | IMAGE_ON_RELEASE);
     },
     [] { tap_focused(WM_KEY_RETURN); }},
    {"object clicked by Control+Return tapped between two frames", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_SCREEN_OBJECT* object = new WM_SCREEN_OBJECT(1, nullptr, nullptr, 0);
         object->x = x;
         object->y = y;
         object->width = 20;
         object->height = 10;
         object->click_handler = on_click;
         object->click_mode = 2;
         return object;
     },
     [] { tap_focused(WM_KEY_RETURN, KEY_MODIFIERS_KNOWN | KEY_MODIFIER_CONTROL); }},
    {"animation", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         strip.create(16, 8);
         WM_ANIMATION* animation = new WM_ANIMATION((INT_U16)x, (INT_U16)y, &strip, 2, 50, 1, on_event, nullptr, 0, 1);
         animation->running = 0;   // a running animation's update code holds back the frame's process
         return animation;
     },
     click_widget},
    {"ticker", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_TICKER* ticker = new WM_TICKER(1, nullptr, nullptr, 0);
         const ARGB_COLOUR ink = INK;
         ticker->init(x, y, (INT_S16)(x + 79), (INT_S16)(y + 11), 50, 0, &ink, (INT_U8)BYTE_FONT, 8, 10, 0, 2);
         ticker->add_message("one", 0, 0, -1);
         ticker->cycle_callback = on_cycle;
         return ticker;
     },
     [] { run_until_called(); }},
    {"vidiprinter", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         WM_VIDIPRINTER* printer = new WM_VIDIPRINTER(1, nullptr, nullptr, 0);
         const ARGB_COLOUR ink = INK;
         printer->init(x, y, (INT_S16)(x + 79), (INT_S16)(y + 11), 10, 20, 0, &ink, (INT_U8)BYTE_FONT, 8, 10, 0, 2, 0);
         printer->add_message("one", 0, 0, -1);
         printer->cycle_callback = on_cycle;
         return printer;
     },
     [] { run_until_called(); }},
    {"range selector", false, false,
     [](INT_S16 x, INT_S16 y) -> WM_SCREEN_OBJECT* {
         range_value.set_int(&range_value.maximum, 10);
         range_value.set_int(&range_value.minimum, 0);
         range_value.set_int(&range_value.value, 5);
         const ARGB_COLOUR a = 0xFF808080, b = 0xFF000000;
         return new WM_RANGE_SELECTOR((INT_U16)x, (INT_U16)y, (INT_U16)(x + 149), (INT_U16)(y + 19), &range_value, &a,
                                      &b, on_event, nullptr, 0, nullptr);
     },
     [] {
         INT_S16 px, py;
         centre(static_cast<WM_RANGE_SELECTOR*>(scene.widget)->button_cell(RANGE_CELL_NEXT), &px, &py);
         frame(px, py, false);
         frame(px, py, true);
         frame(px, py, false);
     }},
    {"keypad", true, false,
     [](INT_S16, INT_S16) -> WM_SCREEN_OBJECT* {
         keypad_value.set_int(&keypad_value.maximum, 100);
         keypad_value.set_int(&keypad_value.minimum, 0);
         keypad_value.set_int(&keypad_value.value, 3);
         return new WM_NUMPAD(20, 10, &keypad_value, "Goals", on_event, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 1);
     },
     [] {
         frame(0, 0, false);
         key_queue_push('\n');
         frame(0, 0, false);
         frame(0, 0, false);
     }},
    {"keypad cancelled by a Space tapped between two frames", true, false,
     [](INT_S16, INT_S16) -> WM_SCREEN_OBJECT* {
         keypad_value.set_int(&keypad_value.maximum, 100);
         keypad_value.set_int(&keypad_value.minimum, 0);
         keypad_value.set_int(&keypad_value.value, 3);
         return new WM_NUMPAD(20, 10, &keypad_value, "Goals", on_event, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 1);
     },
     [] {
         frame(0, 0, false);
         KEYBOARD_INFO::set_last_keysym_with_modifiers(0x20, KEY_MODIFIERS_KNOWN);
         key_queue_push(' ');
         frame(0, 0, false);
         frame(0, 0, false);
     }},
    {"flag dialog", true, false,
     [](INT_S16, INT_S16) -> WM_SCREEN_OBJECT* {
         WM_FLAGS_SELECT* dialog = new WM_FLAGS_SELECT(-1, -1, 200, 100, "Flags");
         dialog->build(on_event, 2, nullptr, nullptr);
         return dialog;
     },
     [] { click(static_cast<WM_FLAGS_SELECT*>(scene.widget)->ok_button); }},
    {"colour chooser", true, false,
     [](INT_S16, INT_S16) -> WM_SCREEN_OBJECT* {
         return WM_COLOUR_SELECT::construct_variant(20, 0, 0, on_event, nullptr);
     },
     [] { click(static_cast<WM_COLOUR_SELECT*>(scene.widget)->ok_button); }},
    {"file selector", true, false,
     [](INT_S16, INT_S16) -> WM_SCREEN_OBJECT* {
         WM_FILE_SELECT* selector =
             WM_FILE_SELECT::construct_default_texts(-1, -1, 1, on_event, nullptr, nullptr, nullptr, nullptr);
         FOLDER start;
         EXPECT_TRUE(folder_set_if_directory(&start, MARN_TEST_DATA));
         selector->open(3, &start, nullptr, nullptr);
         return selector;
     },
     [] {
         frame(0, 0, false);
         frame(0, 0, false);
         click(static_cast<WM_FILE_SELECT*>(scene.widget)->ok_button);
     }},
};

class CallbackDeletion : public TEXT_TEST
{
protected:
    void SetUp() override
    {
        TEXT_TEST::SetUp();
        saved_effects = default_dialog_effects;
        default_dialog_effects = NO_EFFECTS;
        manager = new WM_PAGE_MANAGER(1, -1);
        manager->screen_images[0].create(W, H);
        manager->screen_images[0].clear(&PAPER, 1);
        wm_test::clock_now = 1000;
    }
    void TearDown() override
    {
        delete manager;   // whatever a failing case left
        manager = nullptr;
        default_dialog_effects = saved_effects;
        scene = SCENE();
        TEXT_TEST::TearDown();
    }

    // The scene for a kind and target; false when the target does not apply.
    static bool build(const KIND& kind, TARGET target)
    {
        scene = SCENE();
        scene.target = target;
        WM_SCREEN_OBJECT* area = &page_manager->areas[0];
        if (kind.is_dialog)
        {
            if (target == CLEAR_GRID)
                return false;
            scene.widget = kind.build(0, 0);
            scene.dialog = static_cast<WM_DIALOG*>(scene.widget);
            add_popup(area, scene.dialog, false);
            return true;
        }
        WM_STYLE_SET frame_style;
        plain_style(&frame_style);
        frame_style.bg_colour = 0xFF404040;
        scene.dialog = new WM_DIALOG(10, 10, 280, 200, nullptr, &frame_style, nullptr, nullptr, &NO_EFFECTS);
        add_popup(area, scene.dialog, false);
        if (target == CLEAR_GRID || kind.in_grid_only)
        {
            scene.grid = new WM_GRID();
            const ARGB_COLOUR background = 0xFF202020;
            WM_RANGE_SELECTOR::init_grid(scene.grid, 0, 0, 259, 59, 1, nullptr, kind.fixed_top_row ? 2 : 1,
                                         &background, kind.fixed_top_row ? 0x08 : 0, 0, -1, -1, -1, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0);
            scene.dialog->add_child(scene.grid, true);
            if (kind.in_grid_only)
                scene.widget = scene.grid->add_button_cell_ex(0, 0, "Cell", nullptr, nullptr, 0, on_event, nullptr,
                                                              0, BUTTON_ON_RELEASE);
            else
            {
                scene.widget = kind.build(0, 0);
                if (scene.grid->set_cell(0, 0, scene.widget) == nullptr)
                    return false;
            }
            if (kind.fixed_top_row)
            {
                // Rows below, scrolled to the end: row 0 stays on top.
                for (INT_S32 r = 1; r < 6; r++)
                    scene.grid->add_text_cell(0, r, "row", &plain());
                scene.grid->scroll_position.set_int(&scene.grid->scroll_position.value, 0);
                scene.grid->apply_scroll();
                EXPECT_NE(scene.grid->first_visible_row, 0);
            }
            return scene.widget != nullptr;
        }
        scene.widget = kind.build(10, 10);
        scene.dialog->add_child(scene.widget, true);
        return true;
    }

    DIALOG_EFFECTS saved_effects = {};
};

// The whole table: every kind, every target, answers 0 and 1. The frames go
// on after the call-out; nothing of the deleted objects may be touched.
TEST_F(CallbackDeletion, EveryWidgetSurvivesItsCallbackDeletingWhatHoldsIt)
{
    for (const KIND& kind : KINDS)
        for (TARGET target : {DELETE_WIDGET, DELETE_DIALOG, CLEAR_GRID})
            for (ACTION_CODE answer : {0, 1})
            {
                const std::string what = std::string(kind.name) + " " + target_name(target) + ", answer " +
                                         std::to_string(answer);
                SCOPED_TRACE(what);
                if (!build(kind, target))
                    continue;
                scene.answer = answer;
                frame(0, 0, false);
                frame(0, 0, false);
                if (kind.drive != nullptr)
                    kind.drive();
                else
                    click_widget();
                EXPECT_EQ(scene.calls, 1);
                for (int i = 0; i < 4; i++)
                    frame(0, 0, false);
                if (scene.dialog != nullptr)
                    remove_popup(&page_manager->areas[0], scene.dialog, true, false);
                EXPECT_EQ(popup_list.count, 0);
                mouse_buttons = 0;
                pending_keysym = 0;
                focus_object = nullptr;
                pressed_object = nullptr;
            }
}

// ---- Opening and closing dialogs ---------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr int LOOPS = 200;   // the sanitizers make each frame slow
size_t heap_in_use()
{
    return __sanitizer_get_current_allocated_bytes();
}
#else
constexpr int LOOPS = 1000;
size_t heap_in_use()
{
    return mallinfo2().uordblks;
}
#endif

// An owner's report: the dialog's close request.
ACTION_CODE close_request(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    return ACTION_CLOSE_DIALOG;
}

// Who deletes a dialog once a person has closed it: the pop-up list (the
// dialogs whose owners keep no pointer), or its owner, who kept the pointer
// and finds the closed dialog hidden, still in the list.
enum DELETER
{
    LIST_DELETES,
    OWNER_DELETES,
};

// A library dialog, opened as a pop-up, and the button a person closes it by
// (or, without one, the keys typed to close it).
struct DIALOG_KIND
{
    const char* name;
    DELETER deleter;
    WM_DIALOG* (*open)();
    WM_BUTTON* (*closer)(WM_DIALOG* dialog);
    void (*type_close)() = nullptr;
};

WM_DIALOG* open_keypad(WM_EVENT_CALLBACK owner)
{
    keypad_value.set_int(&keypad_value.maximum, 100);
    keypad_value.set_int(&keypad_value.minimum, 0);
    keypad_value.set_int(&keypad_value.value, 3);
    return new WM_NUMPAD(20, 10, &keypad_value, "Goals", owner, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         1);
}

WM_STYLE_SET& dialog_style()
{
    static WM_STYLE_SET style;
    plain_style(&style);
    style.bg_colour = 0xFF404040;
    return style;
}

const DIALOG_KIND DIALOGS[] = {
    {"dialog", OWNER_DELETES,
     [] {
         WM_DIALOG* dialog = new WM_DIALOG(10, 10, 200, 100, "Title", &dialog_style(), nullptr, nullptr, &NO_EFFECTS);
         dialog->add_child(plain_button(10, 10, close_request), true);
         return dialog;
     },
     [](WM_DIALOG* dialog) { return static_cast<WM_BUTTON*>(dialog->client->get_child(0)); }},
    {"about box", LIST_DELETES, [] { return static_cast<WM_DIALOG*>(new WM_ABOUT(-1, -1, 300, 200)); },
     [](WM_DIALOG* dialog) { return static_cast<WM_ABOUT*>(dialog)->close_button; }},
    {"confirmation", LIST_DELETES,
     [] {
         return static_cast<WM_DIALOG*>(WM_CONFIRM::construct_with_texts(
             200, 120, "Title", "Yes", "No", 1, WM_CONFIRM::close_on_flag, nullptr, 0, WM_CONFIRM::close_on_flag,
             nullptr, 0, -1, -1, 0, 5, &NO_EFFECTS, nullptr, nullptr, 0));
     },
     [](WM_DIALOG* dialog) { return static_cast<WM_CONFIRM*>(dialog)->buttons[0]; }},
    {"text entry dialog", OWNER_DELETES,
     [] {
         return static_cast<WM_DIALOG*>(new WM_TEXT_EDIT_DIALOG(-1, -1, 200, 120, &dialog_style(), 1, close_request,
                                                                nullptr, "OK", "Cancel", "Title", 32));
     },
     [](WM_DIALOG* dialog) { return static_cast<WM_TEXT_EDIT_DIALOG*>(dialog)->ok_button; }},
    {"flag dialog", OWNER_DELETES,
     [] {
         WM_FLAGS_SELECT* dialog = new WM_FLAGS_SELECT(-1, -1, 200, 100, "Flags");
         dialog->build(close_request, 2, nullptr, nullptr);
         return static_cast<WM_DIALOG*>(dialog);
     },
     [](WM_DIALOG* dialog) { return static_cast<WM_FLAGS_SELECT*>(dialog)->ok_button; }},
    {"colour chooser", OWNER_DELETES,
     [] { return static_cast<WM_DIALOG*>(WM_COLOUR_SELECT::construct_variant(20, 0, 0, close_request, nullptr)); },
     [](WM_DIALOG* dialog) { return static_cast<WM_COLOUR_SELECT*>(dialog)->ok_button; }},
    {"file selector", OWNER_DELETES,
     [] {
         WM_FILE_SELECT* selector =
             WM_FILE_SELECT::construct_default_texts(-1, -1, 1, close_request, nullptr, nullptr, nullptr, nullptr);
         FOLDER start;
         EXPECT_TRUE(folder_set_if_directory(&start, MARN_TEST_DATA));
         selector->open(3, &start, nullptr, nullptr);
         return static_cast<WM_DIALOG*>(selector);
     },
     [](WM_DIALOG* dialog) { return static_cast<WM_FILE_SELECT*>(dialog)->ok_button; }},
    {"keyboard dialog", LIST_DELETES,
     [] {
         // Close asks to close the dialog (code 2) rather than finishing it.
         return static_cast<WM_DIALOG*>(new WM_KEYBOARD_DIALOG(-1, -1, 300, 200, "Keyboard", "", 32, nullptr, nullptr,
                                                               0, &dialog_style(), &dialog_style(), nullptr, nullptr,
                                                               nullptr, keyboard_layout, 2, 0, 0, 0));
     },
     [](WM_DIALOG* dialog) { return static_cast<WM_KEYBOARD_DIALOG*>(dialog)->close_button; }},
    {"keypad, typed OK", OWNER_DELETES, [] { return open_keypad(close_request); }, nullptr,
     [] { key_queue_push('\n'); }},
    {"keypad, typed OK without an owner", OWNER_DELETES, [] { return open_keypad(nullptr); }, nullptr,
     [] { key_queue_push('\n'); }},
    {"keypad", OWNER_DELETES,
     [] { return open_keypad(close_request); },
     [](WM_DIALOG* dialog) {
         for (INT_S32 i = 0;; i++)
         {
             WM_SCREEN_OBJECT* child = dialog->client->get_child(i);
             if (child == nullptr)
                 return static_cast<WM_BUTTON*>(nullptr);
             if ((child->type_flags & WM_TYPE_BUTTON) && std::strcmp(static_cast<WM_BUTTON*>(child)->text, "OK") == 0)
                 return static_cast<WM_BUTTON*>(child);
         }
     }},
};

// Opens the dialog and closes it as a person would; then, as its owner
// would, deletes it once it is hidden, when that is the owner's part.
void open_and_close(const DIALOG_KIND& kind)
{
    WM_DIALOG* dialog = kind.open();
    add_popup(&page_manager->areas[0], dialog, false);
    frame(0, 0, false);
    frame(0, 0, false);
    if (kind.type_close != nullptr)
        kind.type_close();
    else
    {
        WM_BUTTON* closer = kind.closer(dialog);
        EXPECT_NE(closer, nullptr);
        if (closer != nullptr)
            click(closer);
    }
    if (kind.deleter == LIST_DELETES)
    {
        for (int i = 0; i < 20 && popup_list.count > 0; i++)
            frame(0, 0, false);
        return;
    }
    // The owner watches its dialog until it is hidden, then deletes it: its
    // pointer is good until then (under ASan, a dialog the pop-up list freed
    // is a read of freed memory here).
    for (int i = 0; i < 20 && dialog->visible; i++)
        frame(0, 0, false);
    EXPECT_FALSE(dialog->visible);
    ASSERT_TRUE(popup_list_contains(dialog)) << "the pop-up list deleted a dialog its owner keeps";
    remove_popup(&page_manager->areas[0], dialog, false, false);
    delete dialog;
}

}   // namespace

// A dialog closed by its own close request (codes 2, 33, 35 from a child) is
// deleted by the pop-up list when its owner keeps no pointer to it (About
// box, confirmation, keyboard dialog), and only hidden, for its owner to
// delete, otherwise: opening and closing one over and over leaves the list
// and the heap as they were, and nothing is freed twice.
TEST_F(CallbackDeletion, OpeningAndClosingEveryDialogLeavesNothingBehind)
{
    for (const DIALOG_KIND& kind : DIALOGS)
    {
        SCOPED_TRACE(kind.name);
        // Caches (images, fonts, the key queue, the chooser's measured texts)
        // fill on the first rounds; the file selector's settle within about 50.
        for (int i = 0; i < 100; i++)
            open_and_close(kind);
        ASSERT_EQ(popup_list.count, 0);
        const size_t heap = heap_in_use();
        for (int i = 0; i < LOOPS; i++)
            open_and_close(kind);
        EXPECT_EQ(popup_list.count, 0);
        const size_t now = heap_in_use();
        EXPECT_LE(now, heap + 4096) << "bytes in use grew by " << (now - heap) << " over " << LOOPS << " rounds";
    }
}

// The new-folder question names its file selector: an owner that deletes the
// selector while the question is open must not leave it to answer into a
// freed selector.
TEST_F(CallbackDeletion, AFileSelectorTakesItsOpenNewFolderQuestionWithIt)
{
    TEMP_TREE tree;   // where a wrongly answered question could make a folder
    WM_FILE_SELECT* selector =
        WM_FILE_SELECT::construct_default_texts(-1, -1, 1, close_request, nullptr, nullptr, nullptr, nullptr);
    FOLDER start;
    ASSERT_TRUE(folder_set_if_directory(&start, tree.path().c_str()));
    selector->open(3, &start, nullptr, nullptr);
    add_popup(&page_manager->areas[0], selector, false);
    frame(0, 0, false);
    frame(0, 0, false);
    ASSERT_NE(selector->new_folder_button, nullptr);
    click(selector->new_folder_button);
    frame(0, 0, false);
    WM_TEXT_EDIT_DIALOG* question =
        static_cast<WM_TEXT_EDIT_DIALOG*>(find_visible_popup(WM_TYPE_TEXT_EDIT_DIALOG));
    ASSERT_NE(question, nullptr);
    ASSERT_EQ(popup_list.count, 2);

    remove_popup(&page_manager->areas[0], selector, true, false);
    EXPECT_EQ(popup_list.count, 0) << "the question went with its selector";
    if (popup_list_contains(question))
    {
        // What a person would do next: answer it.
        question->text_edit->set_text("new");
        click(question->ok_button);
        for (int i = 0; i < 4; i++)
            frame(0, 0, false);
    }
}
