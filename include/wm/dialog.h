#pragma once
// WM_DIALOG: the base of every dialog. A framed window with an optional title
// caption and a client area (a WM_MANAGER) that holds the dialog's children.
// Dialogs are normally pop-ups; one whose update answers 4 is taken out of the
// pop-up list and deleted. A dialog is drawn with its own alpha through an
// off-screen image, may shade the screen behind it, can be dragged, and opens
// and closes with the fades and slides of its DIALOG_EFFECTS
// (dialog_effects.cpp).
#include "core/folder.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "graphics/image_set.h"
#include "wm/manager.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

class WM_SCRIPT;
class WM_GRID;

// Effect bits of DIALOG_EFFECTS::flags; bits 12-15 carry no meaning.
enum : INT_U16
{
    EFFECT_FADE_IN = 0x1,
    EFFECT_FADE_OUT = 0x2,
    EFFECT_FADE_DOWN = 0x4,
    EFFECT_FADE_UP = 0x8,
    EFFECT_SLIDE_IN = 0x10,
    EFFECT_SLIDE_OUT = 0x20,
    EFFECT_FROM_TOP = 0x40,
    EFFECT_FROM_LEFT = 0x80,
    EFFECT_FROM_BOTTOM = 0x100,
    EFFECT_FROM_RIGHT = 0x200,
    EFFECT_RELATIVE_SCREEN = 0x400,
    EFFECT_RELATIVE_ROOT = 0x800,
};

// Copied into every dialog. Filled by applications from their skins
// ("dialog_effects.cfg": "flags", "open_delay", "display_delay",
// "dragging_alpha"): any value is accepted, none hangs or crashes a dialog.
struct DIALOG_EFFECTS
{
    INT_U16 flags;            // 0x047C
    INT_U32 open_delay;       // 300 ms: opening and closing fades, every slide
    INT_U32 display_delay;    // 1000 ms: fades between two non-zero alphas
    INT_U8 dragging_alpha;    // 0xC0
};

extern DIALOG_EFFECTS default_dialog_effects;
extern INT_U8 dialogs_draggable;        // 1
extern INT_U8 dialog_live_drag;         // 1; 0 drags a white outline
extern INT_U8 dialog_shade_greyscale;   // 0
extern INT_U8 dialog_shade_darken;      // 0

class WM_DIALOG : public WM_SCREEN_OBJECT
{
public:
    // Outer size including frame and title; x or y of -1 centres on screen 0.
    // Null style sets take the defaults, a null effects record
    // default_dialog_effects. Fatal error 0x63 when the title cannot be made.
    WM_DIALOG(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height, const char* title_text,
              const WM_STYLE_SET* frame_style, const WM_STYLE_SET* title_style, const WM_STYLE_SET* contents_style,
              const DIALOG_EFFECTS* effects_record);
    ~WM_DIALOG() override;

    // A dialog with the default sets and colour overrides (each applied when
    // its alpha is not 0): frame bg, fg; title bg, fg; contents bg, fg,
    // highlight, highlight text. Loads no frame images. The caller owns it.
    static WM_DIALOG* construct_with_colours(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height,
                                             const char* title_text, const ARGB_COLOUR* colours[8],
                                             INT_U8 shown, const DIALOG_EFFECTS* effects_record);

    // Fills the three default dialog sets once.
    static void init_default_styles();

    // Frame top gap plus, with a title, its height and the cell top gap.
    [[nodiscard]] INT_U16 top_inset() const;

    INT_U8 set_frame_images(const FOLDER& folder, const char* base_name, const WM_STYLE_SET* style);
    INT_U8 set_frame_images_from_path(const char* path_text, const char* base_name, const WM_STYLE_SET* style);
    void clear_frame_images();
    [[nodiscard]] INT_U8 frame_images_loaded() const;
    void paint_title();
    // The white one-pixel outline of the dialog's size at (ox, oy).
    void draw_drag_outline(INT_S16 ox, INT_S16 oy);
    // On the title, or inside the dialog and on no visible child of the client area.
    bool is_drag_spot(INT_S16 px, INT_S16 py);

    // Effects (dialog_effects.cpp).
    void start_fade(INT_U8 target);
    void start_slide(INT_U8 opening_slide);
    // Starts the closing effect; a non-zero result makes the finished close
    // answer 4 from update.
    void close(INT_U8 result);
    // Closed and still on the screen (its closing effect runs): it has
    // answered and takes no more input.
    [[nodiscard]] bool is_closing() const { return closing != 0; }
    // A fade or slide is on its way: the alpha short of its target, or the
    // dialog away from where the slide ends.
    [[nodiscard]] bool effect_running() const;
    void restart_effects(INT_U8 opening_slide);
    // Hidden, or closed and still on the screen: ends the close at once, and
    // the opening effects start again as when the dialog was made (alpha 0,
    // the slide from its off-place point).
    void open_afresh();
    // "Flags: 0x%04X, Open Delay: %d, Displaying Delay %d, Alpha 0x%02X" in a
    // static buffer overwritten by each call.
    static const char* effects_to_text(const DIALOG_EFFECTS* record);
    // The opening effect of init and of the first draw.
    void start_opening_effect();

    // Overrides.
    void hide(bool hide_popups, bool recursive) override;
    ACTION_CODE process() override;
    ACTION_CODE update(bool popups) override;
    void move_to(INT_S16 new_x, INT_S16 new_y) override;
    void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children) override;
    void add_child(WM_SCREEN_OBJECT* child, bool relative) override;
    void remove_child(WM_SCREEN_OBJECT* child, bool destroy, bool make_relative) override;
    bool can_focus() override;
    INT_S16 get_x() override;
    INT_S16 get_y() override;
    INT_S16 get_width() override;
    INT_S16 get_height() override;
    void draw() override;
    void paint() override;

    // Added virtual operations, in slot order.
    virtual INT_U8 is_over_title(INT_S16 px, INT_S16 py);
    virtual void set_title(const char* text);
    // The title's text; "" without a title, null when its value is no text.
    virtual const char* get_title_text();
    // The item grid of a pop-up menu; null in the base.
    virtual WM_GRID* item_grid();

    // Fields, in order.
    INT_U8 dragging;
    WM_STYLE_SET frame_style_set;
    WM_STYLE_SET title_style_set;
    WM_STYLE_SET contents_style_set;
    WM_SCRIPT* title;                // a child (owned through the child list), or null
    INT_S16 drag_offset_x;
    INT_S16 drag_offset_y;
    INT_S16 drag_outline_x;
    INT_S16 drag_outline_y;
    WM_MANAGER* client;              // a child (owned through the child list)
    INT_U8 draggable;
    INT_U8 button_was_down;
    INT_U8 effect_toggle;            // effect steps on alternate updates
    IMAGE_SET frame_images;
    DIALOG_EFFECTS effects;
    INT_U32 effect_duration;
    INT_U32 effect_start;            // 0: starts at the next step
    INT_U8 close_result;
    INT_U8 skip_effects;
    INT_U8 alpha;
    INT_U8 start_alpha;
    INT_U8 target_alpha;
    IMAGE blend_image;
    INT_S16 slide_start_x;
    INT_S16 slide_start_y;
    INT_S16 slide_end_x;
    INT_S16 slide_end_y;
    INT_U8 opening;
    // The result a child's close request (2, 33, 35) closes the dialog with.
    // 0, the rule for dialogs in general: the closed dialog stays hidden in
    // the pop-up list and its owner, who kept the pointer, deletes it. 1 for
    // the dialogs the pop-up list deletes when they have closed (the About
    // box, confirmations, the keyboard dialog, a table's search dialog),
    // whose owners keep no pointer to them.
    INT_U8 child_close_result = 0;

protected:
    // Set by close until the dialog is hidden: a dialog closed before its
    // first frame must not be opened again by that frame.
    INT_U8 closing = 0;

    // For construct_with_colours: the base and members only.
    WM_DIALOG(INT_U8 shown);
    void init(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height, const char* title_text,
              const DIALOG_EFFECTS* effects_record);

private:
    // The title's and the client area's gaps of the frame set.
    INT_S32 title_band() const;
    void layout();
    // The off-place point of a slide.
    void off_place_point(INT_S16* px, INT_S16* py);
    void base_move(INT_S16 new_x, INT_S16 new_y);
    bool item_grid_focused();
};
