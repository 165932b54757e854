#pragma once
// WM_CONFIRM: the message and question box. A dialog with a message area (a
// WM_TEXT_WIN the caller fills after construction, or a column of centred
// captions) and one to three buttons in a row along the bottom. It has no
// answer logic: each button calls the caller's callback, whose result is the
// button's action code (2 closes the dialog, -1 quits).
//
// The message window shows at least one row whenever the dialog is as tall as
// its title, one row of the message window and its buttons: when the height
// is tight the window's 10-pixel margins above and below give way, and a
// dialog lower than that grows to it (re-centred when it was asked to centre).
#include "core/folder.h"
#include "core/types.h"
#include "wm/button.h"
#include "wm/dialog.h"
#include "wm/screen_object.h"
#include "wm/text_window.h"

class WM_CONFIRM : public WM_DIALOG
{
public:
    // The question form: "Yes" (user value 1) and "No" (0), or with single one
    // "Close" (1), all with the callback and pointer. x or y of -1 centres on
    // screen 0 along that axis. The title widens the dialog, never shrinks it.
    WM_CONFIRM(INT_S16 width, INT_S16 height, const char* title, INT_U8 visible, WM_EVENT_CALLBACK callback,
               void* pointer, INT_S16 x, INT_S16 y, INT_U8 single, INT_S16 line_capacity,
               const DIALOG_EFFECTS* effects, WM_EVENT_CALLBACK text_callback, void* text_pointer,
               PTR_INT_CAST text_value);
    ~WM_CONFIRM() override;

    // Sized from its texts (width -1: 150); three message rows and the buttons.
    static WM_CONFIRM* construct_general(INT_S16 width, INT_S16 height, const char* title, const char* text1,
                                         const char* text2, const char* text3, INT_U8 visible,
                                         WM_EVENT_CALLBACK callback1, void* pointer1, PTR_INT_CAST value1,
                                         WM_EVENT_CALLBACK callback2, void* pointer2, PTR_INT_CAST value2,
                                         WM_EVENT_CALLBACK callback3, void* pointer3, PTR_INT_CAST value3,
                                         INT_S16 x, INT_S16 y, INT_S16 button_count, INT_S16 line_capacity,
                                         const DIALOG_EFFECTS* effects, WM_EVENT_CALLBACK text_callback,
                                         void* text_pointer, PTR_INT_CAST text_value);
    // Two buttons with their own texts and handlers, or only the first with single.
    static WM_CONFIRM* construct_with_texts(INT_S16 width, INT_S16 height, const char* title, const char* text1,
                                            const char* text2, INT_U8 visible, WM_EVENT_CALLBACK callback1,
                                            void* pointer1, PTR_INT_CAST value1, WM_EVENT_CALLBACK callback2,
                                            void* pointer2, PTR_INT_CAST value2, INT_S16 x, INT_S16 y,
                                            INT_U8 single, INT_S16 line_capacity, const DIALOG_EFFECTS* effects,
                                            WM_EVENT_CALLBACK text_callback, void* text_pointer,
                                            PTR_INT_CAST text_value);
    // One centred caption per line instead of a message window; buttons as in
    // the question form.
    static WM_CONFIRM* construct_with_script(INT_S16 x, INT_S16 y, const char* title, const char* const* lines,
                                             INT_S16 line_count, INT_U8 visible, WM_EVENT_CALLBACK callback,
                                             void* pointer, INT_U8 single, const DIALOG_EFFECTS* effects);

    // Computes the button row's y into button_y and makes the message window above it.
    void create_text_win(INT_S16* button_y, INT_S16 line_capacity, WM_EVENT_CALLBACK callback, void* pointer,
                         PTR_INT_CAST value);
    void layout_buttons(INT_S16 button_y, INT_S16 count, const char* text1, const char* text2, const char* text3,
                        WM_EVENT_CALLBACK callback1, void* pointer1, PTR_INT_CAST value1,
                        WM_EVENT_CALLBACK callback2, void* pointer2, PTR_INT_CAST value2,
                        WM_EVENT_CALLBACK callback3, void* pointer3, PTR_INT_CAST value3);
    // Reads a text file into the message window in the frame style's
    // foreground colour; 0 without a message window.
    INT_U8 load_text_file(FOLDER* folder, const char* name);
    // An event callback for callers: 2 (close) when the button runs it for a release.
    static ACTION_CODE close_on_flag(WM_SCREEN_OBJECT* button, void* pointer, PTR_INT_CAST value);

    // Measures of the layout (16-bit results, clamped to 0..32767).
    [[nodiscard]] INT_S32 client_width() const;
    [[nodiscard]] INT_S32 client_height();
    [[nodiscard]] INT_S32 button_height_term() const;

    // Fields, in order.
    WM_BUTTON* buttons[3];    // children of the client area, null when not made
    WM_TEXT_WIN* text_win;    // child of the client area; null in the caption form

private:
    // The dialog base with default style sets and the effects record.
    WM_CONFIRM(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height, const char* title, INT_U8 visible,
               const DIALOG_EFFECTS* effects);
    void fit_title(INT_S16 requested_width, INT_S16 requested_height);
    void centre(INT_S16 requested_x, INT_S16 requested_y);
    void finish(INT_U8 visible);
};
