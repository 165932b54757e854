// An application that runs the library's modal progress dialog as a
// developer first does: a page with a field and a Run button whose callback
// makes the dialog with the default effects, gives its Stop the focus (Return
// works it, Escape is its hot key), runs it and deletes it. The tests type at
// it with xdotool and look at its window; it says on standard output what
// happened, and on a quit request what the field holds.
// With MODAL_STOP_UNFOCUSED set, Stop is never given the focus. MODAL_MODE
// takes the paths a developer takes next: "delete" (Stop's callback deletes
// the dialog it runs in), "twice" (Run's callback runs the same dialog again
// once the first run has ended), "nested" (the dialog's More button runs a
// second dialog over part of it), "hold" (a page button acting on press and
// repeat, worked by its hot key F2, says what its hover callback hears).
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/colour.h"
#include "platform/linux/app_hooks.h"
#include "platform/linux/desktop.h"
#include "platform/linux/entry.h"
#include "platform/linux/window.h"
#include "wm/animation.h"
#include "wm/button.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/progress_bar_dialog.h"
#include "wm/style_set.h"
#include "wm/text_edit.h"

namespace
{

WM_PAGE_MANAGER* manager = nullptr;   // owned
WM_TEXT_EDIT* field = nullptr;        // child of the page
WM_BUTTON* run_button = nullptr;      // child of the page
WM_STYLE_SET button_style;
WM_STYLE_SET field_style;
bool focus_stop = true;
std::string mode;
int runs = 0;
int frames_run = 0;
WM_BUTTON* more_button = nullptr;      // child of the running dialog (nested)
bool dialog_deleted = false;           // by Stop's own callback (delete)
int inner_runs = 0;
int held = 0;

const char* focus_name()
{
    if (focus_object == nullptr)
        return "none";
    if (focus_object == field)
        return "field";
    if (focus_object == run_button)
        return "run";
    if (focus_object == more_button)
        return "more";
    return "other";
}

void say_rect(const char* name, const WM_SCREEN_OBJECT* object, INT_S16 x, INT_S16 y)
{
    printf(" %s=%d,%d,%d,%d", name, x, y, object->width, object->height);
}

// For the tests: where the dialog, Stop and Run rest once the opening effect
// has ended.
void say_opened(const WM_PROGRESS_BAR_DIALOG* dialog, const WM_BUTTON* stop)
{
    printf("run %d", ++runs);
    say_rect("dialog", dialog, dialog->slide_end_x, dialog->slide_end_y);
    say_rect("stop", stop, (INT_S16)(stop->x - dialog->x + dialog->slide_end_x),
             (INT_S16)(stop->y - dialog->y + dialog->slide_end_y));
    say_rect("run_button", run_button, run_button->x, run_button->y);
    printf("\n");
    fflush(stdout);
}

void say_ended(INT_U8 result)
{
    printf("ended %d result=%d focus=%s\n", runs, result, focus_name());
    fflush(stdout);
}

// delete: Stop ends the run by deleting the dialog it runs in.
ACTION_CODE delete_own_dialog(WM_SCREEN_OBJECT*, void* dialog, PTR_INT_CAST)
{
    delete static_cast<WM_PROGRESS_BAR_DIALOG*>(dialog);
    dialog_deleted = true;
    return ACTION_NONE;
}

// nested: More runs a second dialog over the lower right of the first, with
// a Stop of its own that has the focus and Escape as hot key.
ACTION_CODE more_clicked(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    auto* inner = new WM_PROGRESS_BAR_DIALOG(110, 100, 200, 110, "Checking", nullptr, nullptr, nullptr, nullptr);
    const ARGB_COLOUR bar_colour = make_colour(255, 200, 60, 60);
    inner->build("Checking the files", 100, &bar_colour, 0, nullptr, 0);
    inner->set_position(70, false);
    inner->set_size(200, 150, false);
    auto* stop = new WM_BUTTON(60, 85, 139, 110, &button_style, "Stop", nullptr, set_dialog_result, inner, 1,
                               BUTTON_ON_RELEASE);
    inner->add_child(stop, true);
    stop->focusable = 1;
    stop->set_hot_key(XK_Escape);
    stop->set_focus();
    printf("inner %d", ++inner_runs);
    say_rect("dialog", inner, inner->slide_end_x, inner->slide_end_y);
    say_rect("stop", stop, (INT_S16)(stop->x - inner->x + inner->slide_end_x),
             (INT_S16)(stop->y - inner->y + inner->slide_end_y));
    printf("\n");
    fflush(stdout);
    const INT_U8 result = run_modal_progress_dialog(inner);
    delete inner;
    printf("inner ended %d result=%d focus=%s\n", inner_runs, result, focus_name());
    fflush(stdout);
    return ACTION_NONE;
}

// Run's callback: the work it stands for would step the bar; here the dialog
// waits for Stop.
ACTION_CODE run_clicked(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    // A null effects record gives the default effects: a slide in from the
    // top of the screen to (40, 55).
    auto* dialog = new WM_PROGRESS_BAR_DIALOG(40, 55, 240, 150, "Copying", nullptr, nullptr, nullptr, nullptr);
    const ARGB_COLOUR bar_colour = make_colour(255, 60, 200, 60);
    dialog->build("Copying the files", 100, &bar_colour, 0, nullptr, 0);
    dialog->set_position(40, false);
    // build lays the caption and the bar out over the whole client area:
    // the dialog grows to make room for Stop below them.
    dialog->set_size(240, 190, false);
    // set_dialog_result ends the run: 1 for a non-zero user value, else 0.
    auto* stop = new WM_BUTTON(80, 125, 159, 150, &button_style, "Stop", nullptr, set_dialog_result, dialog, 1,
                               BUTTON_ON_RELEASE);
    dialog->add_child(stop, true);
    stop->focusable = 1;            // Return works it while it has the focus
    stop->set_hot_key(XK_Escape);   // Escape works it wherever the focus is
    if (focus_stop)
        stop->set_focus();
    if (mode == "delete")
        stop->event_callback = delete_own_dialog;
    if (mode == "nested")
    {
        more_button = new WM_BUTTON(10, 125, 69, 150, &button_style, "More", nullptr, more_clicked, nullptr, 0,
                                    BUTTON_ON_RELEASE);
        more_button->focusable = 1;
        dialog->add_child(more_button, true);
    }
    say_opened(dialog, stop);
    // 1: Stop; 0: a quit request (the close button, SIGTERM), whose quit
    // flag then ends the main loop. The focus is back on Run.
    INT_U8 result = run_modal_progress_dialog(dialog);
    if (mode == "twice" && result == 1)
    {
        say_ended(result);
        // The same dialog for the next job.
        if (focus_stop)
            stop->set_focus();
        say_opened(dialog, stop);
        result = run_modal_progress_dialog(dialog);
    }
    if (!dialog_deleted)
        delete dialog;
    dialog_deleted = false;
    more_button = nullptr;
    say_ended(result);
    return ACTION_NONE;
}

// hold: what a held hot key tells the hover callback, and how often the
// button acts.
void hold_hover(WM_BUTTON*, INT_U8 over, void*, void*)
{
    printf("hover %d\n", over);
    fflush(stdout);
}

ACTION_CODE hold_acted(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST)
{
    printf("held %d\n", ++held);
    fflush(stdout);
    return ACTION_NONE;
}

void build_page(WM_PAGE_MANAGER* owner)
{
    field = new WM_TEXT_EDIT(20, 20, 200, 40, "", &field_style, nullptr, nullptr, 0);
    owner->current_area->add_child(field, false);
    run_button = new WM_BUTTON(230, 18, 300, 45, &button_style, "Run", nullptr, run_clicked, nullptr, 0,
                               BUTTON_ON_RELEASE);
    run_button->focusable = 1;
    owner->current_area->add_child(run_button, false);
    if (mode == "hold")
    {
        auto* hold = new WM_BUTTON(230, 220, 300, 247, &button_style, "Hold", nullptr, hold_acted, nullptr, 0,
                                   BUTTON_ON_PRESS | BUTTON_ON_REPEAT);
        hold->set_hot_key(XK_F2);
        hold->hover_callback = hold_hover;
        owner->current_area->add_child(hold, false);
    }
    field->set_focus();
}

}   // namespace

void app_init(INT_S16, char**)
{
    focus_stop = getenv("MODAL_STOP_UNFOCUSED") == nullptr;
    mode = getenv("MODAL_MODE") != nullptr ? getenv("MODAL_MODE") : "";
    WINDOW_REQUEST request = {"Modal progress", 320, 260, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, -1, -1};
    if (!open_window(&request, 0))
        fatal_exit("Unable to open the display.");
    set_close_request_hook(accept_close_request);

    button_style.bg_colour = make_colour(255, 200, 200, 200);
    button_style.fg_colour = make_colour(255, 0, 0, 0);
    button_style.mouse_over_colour = make_colour(255, 150, 150, 220);
    button_style.mouse_over_text_colour = make_colour(255, 0, 0, 0);
    field_style.bg_colour = make_colour(255, 255, 255, 255);
    field_style.fg_colour = make_colour(255, 0, 0, 0);

    manager = new WM_PAGE_MANAGER(1, -1);
    const ARGB_COLOUR paper = make_colour(255, 40, 60, 90);
    manager->screen_images[0].create(320, 260);
    manager->screen_images[0].clear(&paper, 1);
    manager->request_page(0, build_page, nullptr, nullptr, nullptr, 1, 0, nullptr);
}

// The field's text each time it changes.
void say_field()
{
    static std::string said;
    const std::string now = field != nullptr && field->text.text != nullptr ? field->text.text : "";
    if (now == said)
        return;
    said = now;
    printf("field=%s\n", now.c_str());
    fflush(stdout);
}

bool app_run()
{
    if (++frames_run == 10)
    {
        printf("ready\n");
        fflush(stdout);
    }
    const bool go_on = manager->run_frame(1) != ACTION_QUIT;
    say_field();
    return go_on;
}

void app_exit()
{
    delete manager;
    manager = nullptr;
}

void app_exit_hook_2() {}
void app_exit_hook_3() {}
