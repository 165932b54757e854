#pragma once
// SPRITE cuts one image into N equal frames laid side by side and draws the
// current one into a target, optionally keeping what lay underneath.
// WM_ANIMATION shows a sprite as a looping animation on the millisecond clock
// and reports clicks on it. The progress dialog attaches one that draws and
// presents itself on every frame change; run_modal_progress_dialog runs that
// dialog's frames itself until one of its buttons sets a result.
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "wm/screen_object.h"

class WM_PROGRESS_BAR_DIALOG;

// A plain record: copying is not allowed because the saved background owns
// its pixels.
struct SPRITE
{
    // Fatal error 0x28 for n below 1, 0x29 for a null source. Frame width is
    // source width / n (truncated), so columns right of n frames never show.
    void init(IMAGE* target_in, const IMAGE* source_in, INT_S16 n);
    // Ignored unless 1 <= frame <= frame_count; otherwise stores the position
    // and frame and forgets the saved background.
    void select_frame(INT_S16 px, INT_S16 py, INT_S16 frame);
    // Blends the current frame into the target at (x, y). With save, the
    // target's rectangle is first blended into the saved background (made at
    // frame size when empty).
    void draw(bool save_background);
    // A part of the current frame, from (sx, sy) inside it, to (x, y); saving
    // covers the whole frame rectangle.
    void draw_part(INT_S16 sx, INT_S16 sy, INT_S16 w, INT_S16 h, bool save_background);
    // Blends the saved background back at (x, y) and empties it; nothing when
    // nothing is saved.
    void restore_background();
    // Whether the colour occurs exactly in the target under the frame
    // rectangle (the saved background when one is held). Pixels outside the
    // background's clip read as 0.
    [[nodiscard]] bool matches_colour(ARGB_COLOUR c);
    // Whether the frame rectangles meet; rectangles that only touch along an
    // edge do not. Differences are taken in 32 bits, so extreme positions do
    // not wrap.
    [[nodiscard]] static bool overlaps(const SPRITE& a, const SPRITE& b);

    SPRITE() = default;
    SPRITE(const SPRITE&) = delete;
    SPRITE& operator=(const SPRITE&) = delete;

    // Fields, in order.
    const IMAGE* source = nullptr; // borrowed: the frames side by side
    IMAGE* target = nullptr;       // borrowed: null draws into the back buffer
    IMAGE saved_background;        // owned; width 0 when nothing is saved
    INT_S16 current_frame = 1;     // 1-based
    INT_S16 frame_count = 1;
    INT_S16 frame_height = 0;
    INT_S16 frame_width = 0;
    INT_S16 x = 0;
    INT_S16 y = 0;

private:
    IMAGE* target_image() const;
    void save_under();
};

class WM_ANIMATION : public WM_SCREEN_OBJECT
{
public:
    // The strip is borrowed (see keep_strip_copy) and drawn into the toolkit's
    // drawing target. Fatal error 0x28 for a frame count below 1, 0x29 for a
    // null strip. The widget is one frame in size and running.
    WM_ANIMATION(INT_U16 x_in, INT_U16 y_in, const IMAGE* strip, INT_S16 frame_count, INT_U16 interval_ms,
                 INT_U8 visible_in, WM_EVENT_CALLBACK callback, void* user_pointer_in, PTR_INT_CAST user_value_in,
                 INT_U32 click_mode_in);
    // Frees the saved background (and the strip copy); never the borrowed strip.
    ~WM_ANIMATION() override;

    // Copies the strip into the widget, so the caller's image may go; for
    // owners that hand over a temporary. Nothing when the copy cannot be made.
    void keep_strip_copy();

    // Edges of the left button over the widget through the click-mode filter
    // (click_mode of the base: 0 press, 1 release, 2 both) call the event
    // callback; click_x/click_y are set only while it runs.
    ACTION_CODE process() override;
    // Advances one frame once more than an interval has passed (or the clock
    // went back): 1 then, else 0. Never calls the base update (no children).
    ACTION_CODE update(bool popups) override;
    bool can_focus() override;
    // The frame centred in the widget, saved background refilled, then the
    // widget's frame.
    void paint() override;

    // Fields, in order. The click mode is the base's click_mode.
    SPRITE frame_strip;
    INT_U8 previous_button;
    INT_U8 running;                // 1: advancing
    INT_U8 stop_at_first_frame;    // stop once the sequence wraps back to frame 1
    INT_U8 repeat_while_held;      // a held button clicks every frame
    INT_U8 present_at_once;        // each new frame is drawn and presented immediately
    INT_S16 click_x;               // -1 outside the event callback
    INT_S16 click_y;
    INT_S16 frame_interval;        // ms per frame, compared as a signed value
    INT_U32 last_frame_time;       // 0: the first update changes the frame
    INT_U16 frame_side_flags;      // draw_frame sides; 0 no frame
    IMAGE* strip_copy;             // owned: the strip when keep_strip_copy made one, else null

};

// The modal run of a progress dialog: shows and presents it (a dialog run
// before opens afresh), then pumps events and runs its update and process
// (pop-ups not first) until a button sets modal_result through
// set_dialog_result, a quit request arrives (result 0) or a callback deletes
// the dialog (result 0). What each pass changes is repainted and presented,
// with the dialogs of the runs going on (a run inside a run's callback too)
// on top. Closes and hides the dialog and presents the screen before
// returning the result; the focus goes back as end_modal_run says
// (wm/popup_focus.h).
INT_U8 run_modal_progress_dialog(WM_PROGRESS_BAR_DIALOG* dialog);
// An event callback for the dialog's buttons: user pointer the dialog; sets its
// modal_result to 1 for a non-zero user value, else 0. Answers 0.
ACTION_CODE set_dialog_result(WM_SCREEN_OBJECT* object, void* dialog, PTR_INT_CAST value);
