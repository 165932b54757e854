/*
 * Builds a dialog holding a prompt, one text field and OK and Cancel buttons inside its client
 * area. Each constructor sets the frame size and visibility and then calls build, which keeps the
 * frame on its screen, creates the four children, places them using half the OK button's height as
 * the spacing unit, and adds them. The buttons and the field share the static on_button handler.
 * It gets the dialog through its value and the control's identity through its pointer. It stores 1
 * for OK or the field, or 0 for Cancel, in user_value and passes that answer to the stored event
 * callback.
 */
#include "wm/text_edit_dialog.h"

#include "platform/linux/window.h"
#include "wm/click_sound.h"
#include "wm/redraw.h"

// A width or height of -1 means 450 or 180 pixels. A null title becomes an empty one. lines sets
// how many text rows high the prompt is.
WM_TEXT_EDIT_DIALOG::WM_TEXT_EDIT_DIALOG(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, INT_U16 lines,
                                         const WM_STYLE_SET* style, INT_U8 shown, WM_EVENT_CALLBACK callback,
                                         void* pointer, const char* ok_text, const char* cancel_text,
                                         const char* title_text, INT_U16 max_length)
    : WM_DIALOG(px, py, w == -1 ? 450 : w, h == -1 ? 180 : h, title_text != nullptr ? title_text : "", nullptr,
                nullptr, nullptr, nullptr),
      ok_button(nullptr), cancel_button(nullptr), prompt(nullptr), text_edit(nullptr), prompt_lines(lines)
{
    invalidate();
    // Visibility is settled before build, so build's resizing and child placement run with the
    // requested state.
    visible = dirty = shown;
    build(callback, pointer, style, ok_text, cancel_text, max_length);
}

// Same as the constructor above, with a one-row prompt.
WM_TEXT_EDIT_DIALOG::WM_TEXT_EDIT_DIALOG(INT_S16 px, INT_S16 py, INT_S16 w, INT_S16 h, const WM_STYLE_SET* style,
                                         INT_U8 shown, WM_EVENT_CALLBACK callback, void* pointer,
                                         const char* ok_text, const char* cancel_text, const char* title_text,
                                         INT_U16 max_length)
    : WM_TEXT_EDIT_DIALOG(px, py, w, h, 1, style, shown, callback, pointer, ok_text, cancel_text, title_text,
                          max_length)
{
}

// Fixed 450 by 180 frame. When no style is given, the field gets a bordered, indented, image-free
// copy of contents_style_set. That copy is a local, so it lives only while this constructor runs
// build.
WM_TEXT_EDIT_DIALOG::WM_TEXT_EDIT_DIALOG(INT_S16 px, INT_S16 py, INT_U8 shown, WM_EVENT_CALLBACK callback,
                                         void* pointer, const char* ok_text, const char* cancel_text,
                                         const char* title_text, INT_U16 max_length)
    : WM_DIALOG(px, py, 450, 180, title_text != nullptr ? title_text : "", nullptr, nullptr, nullptr, nullptr),
      ok_button(nullptr), cancel_button(nullptr), prompt(nullptr), text_edit(nullptr), prompt_lines(1)
{
    invalidate();
    visible = dirty = shown;
    WM_STYLE_SET field_style;
    field_style.copy(&contents_style_set);
    field_style.ssf |= SSF_DRAW_BORDER | SSF_INDENT_BORDER;
    field_style.set_image_filename(nullptr);
    field_style.shading_type = 4;
    build(callback, pointer, &field_style, ok_text, cancel_text, max_length);
}

WM_TEXT_EDIT_DIALOG::~WM_TEXT_EDIT_DIALOG() = default;

void WM_TEXT_EDIT_DIALOG::build(WM_EVENT_CALLBACK callback, void* pointer, const WM_STYLE_SET* style,
                                const char* ok_text, const char* cancel_text, INT_U16 max_length)
{
    // Keep on screen.
    const INT_S16 screen = get_alignment((INT_U16)x, y);
    // A dimension larger than its screen is cut to the screen size, and only that axis moves to 0.
    // For example, width 450 on a 320-wide screen gives nw 320 and nx 0, with y unchanged.
    const INT_S32 sw = get_screen_width((INT_U16)screen), sh = get_screen_height((INT_U16)screen);
    INT_S32 nw = width, nh = height, nx = x, ny = y;
    if (nw > sw)
    {
        nw = sw;
        nx = 0;
    }
    if (nh > sh)
    {
        nh = sh;
        ny = 0;
    }
    // The frame is resized and moved only when one of its dimensions was cut.
    if (nw != width || nh != height)
    {
        set_size((INT_S16)nw, (INT_S16)nh, true);
        move_to((INT_S16)nx, (INT_S16)ny);
    }

    event_callback = callback;
    user_pointer = pointer;
    if (ok_text == nullptr)
        ok_text = "OK";
    if (cancel_text == nullptr)
        cancel_text = "Cancel";
    const WM_STYLE_SET* field_style = style != nullptr ? style : &contents_style_set;

    const INT_S32 cw = client->width, ch = client->height;
    // The pointer argument tells the controls apart in on_button: 1 is OK and 2 is Cancel. The
    // dialog itself travels as the value.
    ok_button = new WM_BUTTON(0, 0, -1, -1, &contents_style_set, ok_text, "", on_button, (void*)(PTR_INT_CAST)1,
                              (PTR_INT_CAST)this, BUTTON_ON_RELEASE);
    // half is the spacing unit for the whole layout. With an even button height h, ok_y = ch - h,
    // so the buttons sit flush with the client's bottom edge.
    const INT_S32 half = ok_button->height / 2;
    const INT_S32 ok_y = ch - 2 * half;
    // OK sits half in from the right edge.
    ok_button->move_to((INT_S16)(cw - ok_button->width - half), (INT_S16)ok_y);
    ok_button->focusable = 1;
    cancel_button = new WM_BUTTON(0, 0, -1, -1, &contents_style_set, cancel_text, "", on_button,
                                  (void*)(PTR_INT_CAST)2, (PTR_INT_CAST)this, BUTTON_ON_RELEASE);
    // Cancel's right edge is at cw - 2*half - okw, which leaves a gap of half between it and OK.
    cancel_button->move_to((INT_S16)(cw - 2 * half - cancel_button->width - ok_button->width), (INT_S16)ok_y);
    cancel_button->focusable = 1;

    const ARGB_COLOUR none = 0;
    const INT_S32 dfh = drawing_target != nullptr ? drawing_target->char_height : 0;
    // The prompt is half in from the left and top. Its vertical extent is prompt_lines rows of the
    // drawing target's character height plus half. With no drawing target, that is just half.
    prompt = new WM_SCRIPT((INT_S16)half, (INT_S16)half, (INT_S16)(cw - half), (INT_S16)(dfh * prompt_lines + half),
                           "Enter Text", -1, 0xFFFF, 0xFFFF, &frame_style_set.fg_colour, &none, 0x40004, 0xFFFF,
                           0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    prompt->left_gap = prompt->right_gap = prompt->top_gap = prompt->bottom_gap = 0;
    if (prompt->visible)
        prompt->show(false);

    // The field is inset by half on both sides, with its width clamped at 0. It reports as id 1,
    // so the field's own event counts as OK.
    text_edit = new WM_TEXT_EDIT((INT_S16)half, 0, (INT_U16)(cw - 2 * half > 0 ? cw - 2 * half : 0), max_length, "",
                                 field_style, on_button, (void*)(PTR_INT_CAST)1, (PTR_INT_CAST)this);
    // Default placement: just above the buttons, with a gap of half.
    text_edit->move_to((INT_S16)half, (INT_S16)(ok_y - half - text_edit->height));

    // Centre the prompt and field block in the room above the buttons.
    const INT_S32 room = ch - 5 * half;
    const INT_S32 used = text_edit->height + prompt->height + half;
    if (used < room)
    {
        const INT_S32 d = (room - used) / 2;
        prompt->move_to((INT_S16)half, (INT_S16)(d + half));
        text_edit->move_to((INT_S16)half, (INT_S16)(d + 2 * half + prompt->height));
    }

    add_child(prompt, true);
    add_child(text_edit, true);
    add_child(ok_button, true);
    add_child(cancel_button, true);
    type_flags |= WM_TYPE_TEXT_EDIT_DIALOG;
}

// Ids other than 1 and 2, or a null dialog, return 0 without sound or state change. user_value is
// set before the callback runs, so the callback can read the answer from the dialog. Without a
// callback, the result is 0.
ACTION_CODE WM_TEXT_EDIT_DIALOG::on_button(WM_SCREEN_OBJECT* /*object*/, void* id, PTR_INT_CAST dialog_value)
{
    WM_TEXT_EDIT_DIALOG* dialog = reinterpret_cast<WM_TEXT_EDIT_DIALOG*>(dialog_value);
    const PTR_INT_CAST which = (PTR_INT_CAST)id;
    if (dialog == nullptr || (which != 1 && which != 2))
        return 0;
    const PTR_INT_CAST answer = which == 1 ? 1 : 0;
    dialog->user_value = answer;
    play_click_sound();
    if (dialog->event_callback == nullptr)
        return 0;
    return dialog->event_callback(dialog, dialog->user_pointer, answer);
}
