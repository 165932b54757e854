#pragma once
// WM_PROGRESS_BAR_DIALOG: the progress of a long operation that runs outside
// the frame loop: a dialog with an optional title caption, a progress bar and
// optionally a frame animation. Every setter takes a present flag: with it the
// dialog redraws the changed part at once and presents the screen, and the bar
// pumps the platform's events at most once a wall-clock second, so a caller in
// a blocking loop keeps the window alive; without it the change waits for the
// next frame's repaint.
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "wm/dialog.h"
#include "wm/style_set.h"

class WM_SCRIPT;
class WM_PROGRESS_BAR;
class WM_ANIMATION;

class WM_PROGRESS_BAR_DIALOG : public WM_DIALOG
{
public:
    // The dialog part only (WM_DIALOG's arguments); the owner calls build next.
    WM_PROGRESS_BAR_DIALOG(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height, const char* title_text,
                           const WM_STYLE_SET* frame_style, const WM_STYLE_SET* title_style,
                           const WM_STYLE_SET* contents_style, const DIALOG_EFFECTS* effects_record);
    // With present_now the dialog is shown and presented once more first.
    ~WM_PROGRESS_BAR_DIALOG() override;

    // Creates the caption (with a title; null: none) and the bar. colour is
    // the bar's colour (null: none); bar_style null builds the bar from the
    // dialog's colours; wrap wraps the caption text. Call once.
    void build(const char* title_text, INT_S32 range, const ARGB_COLOUR* colour, INT_U8 present_now_in,
               const WM_STYLE_SET* bar_style, INT_U8 wrap);

    // The bar. A value outside 0..range, a step past an end and a negative
    // range change nothing, yet are presented when asked. set_range lowers a
    // larger value to the new range.
    void set_position(INT_S32 value, bool present);
    void step_forward(bool present);
    void step_back(bool present);
    void set_range(INT_S32 range, bool present);
    // bg_colour, title_colour and bar_colour; null pointers leave a colour.
    void set_bar_colours(const ARGB_COLOUR* first, const ARGB_COLOUR* second, const ARGB_COLOUR* third,
                         bool present);
    void set_bar_text(const char* text, bool present);
    // Null texts change nothing.
    void set_caption_text(const char* text, bool present);
    void set_title_text(const char* text, bool present);
    // set_title_text (text, present_now).
    void set_title(const char* text) override;

    // An animation at the client area's top-left corner that redraws and
    // presents itself as it advances; it runs with every presented setter.
    // The strip is copied; a second call replaces the first animation. Null
    // strips and frame counts below 1 are fatal errors 0x29 and 0x28.
    void attach_animation(const IMAGE* strip, INT_U16 frame_count, INT_U32 frame_interval);

    // Fields, in order.
    WM_SCRIPT* caption;          // child of the client area, or null
    WM_PROGRESS_BAR* bar;        // child of the client area, null before build
    INT_U8 present_now;
    WM_ANIMATION* animation;     // child of the client area, or null
    INT_U8 modal_result;         // 255 while run_modal_progress_dialog waits (wm/animation.h)

private:
    // The common frame of the bar setters around a change of the bar.
    template <typename CHANGE> void change_bar(bool present, CHANGE change);
    void make_visible_for(bool present);
    void present_whole(bool present);
    void run_animation(bool present);
};
