#pragma once
// WM_TEXT_EDIT_DIALOG: asks for one line of text. A prompt caption ("Enter
// Text" unless replaced), a text entry field and the buttons "OK" and
// "Cancel". It never closes itself: OK, Cancel and Return in the field store
// 1 or 0 in the dialog's user value and call the owner's callback, whose
// result is the action code; the owner reads the field and closes the dialog.
#include "core/types.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/dialog.h"
#include "wm/style_set.h"
#include "wm/text_edit.h"

class WM_TEXT_EDIT_DIALOG : public WM_DIALOG
{
public:
    // width -1 is 450, height -1 is 180; style is the field's style set. Null
    // texts are "OK" and "Cancel", a null title an empty one.
    WM_TEXT_EDIT_DIALOG(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height, INT_U16 prompt_lines,
                        const WM_STYLE_SET* style, INT_U8 visible, WM_EVENT_CALLBACK callback, void* pointer,
                        const char* ok_text, const char* cancel_text, const char* title, INT_U16 max_length);
    // One prompt line.
    WM_TEXT_EDIT_DIALOG(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height, const WM_STYLE_SET* style,
                        INT_U8 visible, WM_EVENT_CALLBACK callback, void* pointer, const char* ok_text,
                        const char* cancel_text, const char* title, INT_U16 max_length);
    // 450 by 180; the field takes the contents style with an indented border.
    WM_TEXT_EDIT_DIALOG(INT_S16 x, INT_S16 y, INT_U8 visible, WM_EVENT_CALLBACK callback, void* pointer,
                        const char* ok_text, const char* cancel_text, const char* title, INT_U16 max_length);
    ~WM_TEXT_EDIT_DIALOG() override;

    void build(WM_EVENT_CALLBACK callback, void* pointer, const WM_STYLE_SET* style, const char* ok_text,
               const char* cancel_text, INT_U16 max_length);
    // Handler of both buttons and the field: id 1 (OK, Return) stores 1, id 2
    // (Cancel) 0, then calls the owner's callback with it.
    static ACTION_CODE on_button(WM_SCREEN_OBJECT* object, void* id, PTR_INT_CAST dialog);

    // Fields, in order (children of the client area).
    WM_BUTTON* ok_button;
    WM_BUTTON* cancel_button;
    WM_SCRIPT* prompt;
    WM_TEXT_EDIT* text_edit;
    INT_U16 prompt_lines;
};
