#pragma once
// WM_SCREEN_OBJECT: the base of every widget. A rectangle on a screen with a
// child list, a visibility state, a place in the focus order and type flags.
// Widgets never paint when they change: they invalidate (redraw.h), and the
// page manager's repaint later calls draw and paint. Once a frame the page
// manager calls update and process on each area; process polls the platform's
// input state and answers an action code (frame_dispatch.h lists them).
#include "core/llist.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
// The image cache's lifetime object must come before this file's, so the cache
// outlives the toolkit's static objects.
#include "graphics/image_cache.h"

class WM_SCREEN_OBJECT;

// The INT_S32 answered by process, update, event callbacks and page functions.
typedef INT_S32 ACTION_CODE;

// A widget's event callback: (object, user pointer, user value). Dialogs pass
// themselves as the user value, so it is pointer-wide.
typedef ACTION_CODE (*WM_EVENT_CALLBACK)(WM_SCREEN_OBJECT* object, void* user_pointer, PTR_INT_CAST user_value);
// Called by the base process on a click: (object, click_arg1, click_arg2).
typedef ACTION_CODE (*WM_CLICK_HANDLER)(WM_SCREEN_OBJECT* object, PTR_INT_CAST arg1, PTR_INT_CAST arg2);
// Called when the object gains or loses the keyboard focus; result ignored.
typedef void (*WM_FOCUS_CALLBACK)(WM_SCREEN_OBJECT* object, void* argument);
// object_created_hook and object_destroyed_hook.
typedef void (*WM_OBJECT_HOOK)(WM_SCREEN_OBJECT* object, void* argument);

// One bit per widget class in type_flags; a derived class carries its base's
// bits too. Code tests these bits instead of asking for the class.
enum : INT_U64
{
    WM_TYPE_MANAGER = 0x1,
    WM_TYPE_BUTTON = 0x2,
    WM_TYPE_MENU = 0x4,
    WM_TYPE_IMAGE = 0x8,
    WM_TYPE_SCRIPT = 0x10,
    WM_TYPE_DIALOG = 0x20,
    WM_TYPE_ABOUT = 0x40,
    WM_TYPE_SCROLLBAR = 0x80,
    WM_TYPE_NUMPAD = 0x100,
    WM_TYPE_FILE_SELECT = 0x200,
    WM_TYPE_COLOUR_SELECT = 0x400,
    WM_TYPE_FLAGS_SELECT = 0x800,
    WM_TYPE_GRID = 0x1000,
    WM_TYPE_LIST_BOX = 0x2000,
    WM_TYPE_CONFIRM = 0x4000,
    WM_TYPE_TEXT_EDIT = 0x8000,
    WM_TYPE_TEXT_WIN = 0x10000,
    WM_TYPE_PROGRESS_BAR = 0x20000,
    WM_TYPE_PROGRESS_BAR_DIALOG = 0x40000,
    WM_TYPE_ANIMATION = 0x80000,
    WM_TYPE_TICKER = 0x100000,
    WM_TYPE_VIDIPRINTER = 0x200000,
    WM_TYPE_FLOATING_MENU = 0x400000,
    WM_TYPE_KEYBOARD = 0x800000,
    WM_TYPE_KEYBOARD_DIALOG = 0x1000000,
    WM_TYPE_RANGE_SELECTOR = 0x2000000,
    WM_TYPE_TEXT_EDIT_DIALOG = 0x4000000,
    WM_TYPE_CHECK_BOX = 0x8000000,
};

// Keysyms the toolkit reads.
enum : INT_U32
{
    WM_KEY_TAB = 65289,
    WM_KEY_RETURN = 65293,
    WM_KEY_SHIFT_L = 65505,
    WM_KEY_SHIFT_R = 65506,
    WM_KEY_CONTROL_L = 65507,
    WM_KEY_CONTROL_R = 65508,
};

class WM_SCREEN_OBJECT
{
public:
    // Every field at its default; visible and dirty take the visible argument.
    // The first object ever built points drawing_target at the back buffer.
    // Adds the object nowhere.
    WM_SCREEN_OBJECT(INT_U8 visible, WM_EVENT_CALLBACK event_callback, void* user_pointer,
                     PTR_INT_CAST user_value);
    // Drops the object from pressed_object and focus_object (calling the focus
    // callback), calls object_destroyed_hook, deletes (or hides, not_owned)
    // every child, and invalidates its rectangle when visible. It does not
    // leave the pop-up list: whoever deletes a pop-up removes it first.
    virtual ~WM_SCREEN_OBJECT();
    WM_SCREEN_OBJECT(const WM_SCREEN_OBJECT&) = delete;
    WM_SCREEN_OBJECT& operator=(const WM_SCREEN_OBJECT&) = delete;

    // Virtual operations, in slot order.

    // dirty = visible = 1 and invalidate; recursive shows every child too
    // (last to first). show (false) is how a widget asks to be redrawn.
    virtual void show(bool recursive);
    // dirty = drawn = 0; when visible: hide_popups hides every pop-up of the
    // global list (whoever owns it), recursive every child, then visible = 0
    // and invalidate.
    virtual void hide(bool hide_popups, bool recursive);
    // The topmost visible pop-up alone when pop-ups exist (modal), else the
    // children (those of other areas skipped), then the click handler.
    virtual ACTION_CODE process();
    // The outermost call of a frame reads the clock into frame_time. With
    // popups, every pop-up is updated (finished ones removed); without, the
    // children of a visible object.
    virtual ACTION_CODE update(bool popups);
    virtual bool is_over(INT_S16 px, INT_S16 py);
    // Visible and x <= px < x + width, y <= py < y + height.
    virtual bool hit_test(INT_S16 px, INT_S16 py);
    virtual bool child_hit_test(INT_S16 px, INT_S16 py);
    // The topmost (last) object of the subtree containing the point, or null.
    virtual WM_SCREEN_OBJECT* find_object_at(INT_S16 px, INT_S16 py);
    // Moves the children by the same offset, invalidating old and new
    // rectangles of this object only.
    virtual void move_to(INT_S16 new_x, INT_S16 new_y);
    // Nothing with fixed_size; resize_children changes every child by the
    // same amounts.
    virtual void set_size(INT_S16 new_width, INT_S16 new_height, bool resize_children);
    virtual void set_depth(INT_S16 new_depth);
    // Takes ownership of the child (unless it is not_owned). relative: its
    // position was relative to this object.
    virtual void add_child(WM_SCREEN_OBJECT* child, bool relative);
    // destroy deletes an owned child; otherwise it is unlinked, hidden and its
    // depth reset, and make_relative turns its position relative to this.
    virtual void remove_child(WM_SCREEN_OBJECT* child, bool destroy, bool make_relative);
    virtual bool can_focus();
    // Makes the object the focus_object when it can take the focus and is
    // visible; redraws and notifies old and new. Either focus callback may
    // delete this object: `gone` (false on entry) is raised when one did.
    virtual void set_focus(bool* gone = nullptr);
    virtual void set_selected(INT_U8 new_selected);
    virtual INT_S16 get_x();
    virtual INT_S16 get_y();
    virtual INT_S16 get_width();
    virtual INT_S16 get_height();
    // The draw walk of the repaint (redraw.h).
    virtual void draw();
    virtual void draw_popups();
    // Draws the object's own content into drawing_target, clipped to the
    // rectangle being repainted; never invalidates. Empty here.
    virtual void paint();

    // Non-virtual operations.

    // WM_SCREEN_OBJECT::process for derived process functions that go on
    // afterwards: *gone (false on entry) is raised when a pop-up, child or
    // click handler deleted this object, which must then not be touched.
    ACTION_CODE base_process(bool* gone);
    // The child at a 0-based position, or null.
    WM_SCREEN_OBJECT* get_child(INT_S32 index);
    // popups_too: every pop-up deleted (not_owned ones hidden) and the list
    // emptied. children: likewise every child. Then invalidates when visible.
    void delete_children(bool popups_too, bool delete_child_objects);
    bool in_children(const WM_SCREEN_OBJECT* child) const;

    // Invalidation (nothing while a repaint runs).
    void invalidate();
    void invalidate_rect(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2);
    void invalidate_screen();
    void invalidate_area(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2);
    // The object's rectangle meets the dirty rectangle being repainted.
    bool in_dirty_rect() const;
    // Repaints the object's rectangle now (areas, pop-ups, the dialogs of
    // the modal runs going on, and the object itself when it is in no area
    // and no such dialog); does not present. Nothing for null or without a
    // page manager.
    static void redraw_now(WM_SCREEN_OBJECT* object);

    // Fields, in order.
    INT_S16 x;                 // screen coordinates; bits 12-14 with y's select the screen
    INT_S16 y;
    INT_S16 width;             // below 1 is never painted
    INT_S16 height;
    INT_U8 selected;
    INT_U8 visible;
    INT_U8 dirty;              // shown and not yet reached by a draw
    INT_U8 drawn;              // drawn since last shown; new visible children invalidate only then
    INT_U8 not_owned;          // parents and the pop-up machinery hide instead of deleting it
    ARGB_COLOUR colour;        // 0: none
    PTRLLIST children;         // owned (except not_owned ones); drawing order, last on top
    INT_U8 fixed_size;
    INT_S16 depth;             // -1 unplaced; >= 0 area index; <= -2 pop-up over area -2 - depth
    INT_U64 type_flags;
    INT_U32 frame_style;       // 1: default_frame_style
    WM_EVENT_CALLBACK event_callback;
    WM_CLICK_HANDLER click_handler;
    INT_S32 click_mode;        // 0 press, 1 release over the object, 2 both
    void* user_pointer;        // borrowed; passed to event_callback
    PTR_INT_CAST user_value;
    PTR_INT_CAST click_arg1;
    PTR_INT_CAST click_arg2;
    INT_U8 select_was_down;
    WM_FOCUS_CALLBACK focus_callback;
    void* focus_argument;      // borrowed
    INT_U8 focusable;
    // Owner data, 0 after construction: the first word is the owner's "user
    // data word" (buttons' extra user word), the second its second data word.
    PTR_INT_CAST data_word;
    PTR_INT_CAST data_word_2;
    // Borrowed: the stored record the page tool manager built the object from.
    void* record;
    // Pointed at by a WM_DELETION_GUARD while the object calls out; the
    // destructor raises it, so the caller touches nothing of a deleted object.
    bool* deleted_flag;
};

// Toolkit globals -------------------------------------------------------------

extern WM_SCREEN_OBJECT* focus_object;     // borrowed
extern WM_SCREEN_OBJECT* pressed_object;   // borrowed
// The millisecond clock as read by the outermost update of the frame.
extern INT_U32 frame_time;
// Bit k is 1 when frame_time / P(k) is odd, P = 50, 125, ... 8000 ms.
extern INT_U8 blink_phase_mask;
// 1 outside update; the outermost update clears it while it runs.
extern INT_U8 update_refresh;
// 0 while a pop-up's process runs, so nested calls do not process pop-ups.
extern INT_U8 popups_enabled;
// The key that activates the focus object (Return).
extern INT_U32 button_activation_key;
// Installed by applications (null in the installer).
extern WM_OBJECT_HOOK object_created_hook;
extern void* object_created_argument;
extern WM_OBJECT_HOOK object_destroyed_hook;
extern void* object_destroyed_argument;
// The toolkit's default colour, red and blue exchanged; 0 (unset).
extern INT_U32 default_colour;

// The blink mask for a time.
INT_U8 blink_mask_for_time(INT_U32 milliseconds);

// is_key_down as widgets should read it: inside WM_PAGE_MANAGER::run_frame
// each key is asked once and its state kept for the rest of the frame (every
// ask is a round trip to the X server for the input focus); outside a frame
// it asks every time.
bool key_held(INT_U32 keysym);
// A key pressed and let go since the last frame: its new press is still
// pending (not yet spent, no auto-repeat) and it is no longer held.
bool key_tapped(INT_U32 keysym);
// Whether Control (Shift) was down with a key, given the modifiers the pump
// recorded with its keysym or character: from the key's own event when
// known, else from the key snapshot (keys a widget pushed).
bool control_with(INT_U32 modifiers);
bool shift_with(INT_U32 modifiers);

// Frame settings of the frame painter, set up by this file's static
// initialisation.
extern INT_U32 default_frame_style;        // 6
extern ARGB_COLOUR frame_dark_colour;      // opaque grey (128, 128, 128)
extern ARGB_COLOUR frame_light_colour;     // opaque white
extern ARGB_COLOUR frame_middle_colour;    // opaque black
extern ARGB_COLOUR frame_outline_colour;   // opaque yellow
extern ARGB_COLOUR frame_base_colour;      // none
// Arrow images, empty (drawn as triangles while empty).
extern IMAGE& up_arrow_image;
extern IMAGE& down_arrow_image;
extern IMAGE& left_arrow_image;
extern IMAGE& right_arrow_image;

// Border width of a frame style: 1 stands for default_frame_style; 2-9 give
// 3, 1, 1, 2, 2, 3, 3, 4; others 0.
INT_U16 frame_style_border_width(INT_U32 style);
// The same with 1 standing for the object's frame_style first.
INT_U16 frame_border_width(const WM_SCREEN_OBJECT* object, INT_U32 style);
// The dark (70 %) and light (130 %) shades of a frame: from the object's
// colour, else the frame colours, else the caller's colour, else
// frame_base_colour, else grey and white.
void frame_shade_colour(const WM_SCREEN_OBJECT* object, const ARGB_COLOUR* colour, ARGB_COLOUR* dark,
                        ARGB_COLOUR* light);

// Keeps the pop-up list and the arrow images alive while any including source
// file's static objects are: the first instance builds them, the last
// destroys them (the image cache's idiom), so a page manager built before main
// may use them from its constructor and destructor.
class WM_GLOBALS_LIFETIME
{
public:
    WM_GLOBALS_LIFETIME();
    ~WM_GLOBALS_LIFETIME();
    WM_GLOBALS_LIFETIME(const WM_GLOBALS_LIFETIME&) = delete;
    WM_GLOBALS_LIFETIME& operator=(const WM_GLOBALS_LIFETIME&) = delete;
};
static WM_GLOBALS_LIFETIME wm_globals_lifetime;

#include "wm/redraw.h"
