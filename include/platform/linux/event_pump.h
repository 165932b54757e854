#pragma once
// The event pump and the process-wide input state. Widgets have no event
// objects: each frame they poll the globals below, which pump_events fills from
// the X event queue.
#include "core/types.h"

// Mouse state ---------------------------------------------------------------

// Pointer position in the window; both -1 while the pointer is outside it.
extern INT_S16 mouse_x;
extern INT_S16 mouse_y;
// Bit n-1 set while library button n is down: 1 left, 2 right, 3 middle.
extern INT_U32 mouse_buttons;
// +1 per wheel step up, -1 per step down; the widget owning the wheel resets it.
extern INT_S32 wheel_count;
// Seconds (wall clock) of the last mouse event, warp or button change.
extern INT_U32 mouse_input_time;
// Seconds of the last button press or release of any button, and the time
// since the one before; the same for presses and releases of button 1.
extern INT_U32 button_time;
extern INT_U32 button_interval;
extern INT_U32 button1_press_time;
extern INT_U32 button1_press_interval;
extern INT_U32 button1_release_time;
extern INT_U32 button1_release_interval;
// Millisecond clock at the last press of button 1.
extern INT_U32 button1_press_clock;
// Set by a press of button 1 that follows the previous one by less than
// double_click_time milliseconds; cleared by a slower one.
extern INT_U8 double_click;
extern INT_U32 double_click_time;          // 1000
// 0 until the first MOUSE_INFO asks mouse_button_count.
extern INT_U16 mouse_button_total;
// Kept by show_mouse_pointer and hide_mouse_pointer.
extern INT_U8 pointer_visible;

// Keyboard state -------------------------------------------------------------

// Keysym of the key press a frame offers, without modifiers; 0 once consumed.
// The key events reach these views through one ordered stream
// (platform/linux/key_stream.h): each frame takes the next press, with the
// letters typed after it, as it begins. A press nothing spends stays pending
// while its key is held and expires at the first frame after its release.
// A server's auto-repeat is told by the key's own events (a press with no
// release since the last one); a key typed twice is two presses, however
// fast.
extern INT_U32 pending_keysym;
// Modifier bits of a key press as its event had them, recorded with its keysym
// and its character. A key pressed and released between two frames leaves no
// trace in the key snapshot, so Ctrl+A typed quickly is still Ctrl+A.
enum : INT_U32
{
    KEY_MODIFIER_SHIFT = 0x01,
    KEY_MODIFIER_CONTROL = 0x04,
    KEY_MODIFIERS_KNOWN = 0x80,   // unset: pushed by a widget; ask the key snapshot
};
// The modifiers of pending_keysym; 0 once it is consumed.
extern INT_U32 pending_key_modifiers;
// Set while pending_keysym is a new press (not the key's auto-repeat) that no
// frame has offered its widgets yet; cleared when it is consumed and by
// mark_input_seen. A widget begins to act on a key only at a new press of it
// (a key held over from a press that acted elsewhere works nothing), and a
// letter pressed and released within one step is such a press no longer down.
extern INT_U8 pending_key_new;
// Seconds (wall clock) of the last key press or typed character.
extern INT_U32 key_input_time;
// The typed-character queue: a FIFO of at most key_queue_size characters;
// key_queue_last is the index of the newest one, -1 when empty.
extern INT_U8* key_queue;                  // owned (new[]); null without users
extern INT_S32 key_queue_size;
extern INT_S32 key_queue_last;
extern INT_U16 key_queue_users;            // living KEYBOARD_INFO objects
// Maps every 8-bit code to the character queued for it (itself here).
extern INT_U8 key_character_map[256];
// The keys down (one bit per X key code) as the key events the frames have
// taken so far leave them: a key is down from its press to its release.
extern INT_U8 key_map[32];

// The later-input accessors the utilities read.
INT_U32 get_last_key_time();
INT_U32 get_last_input_time();

// Makes sure the mouse-button count is known; no state of its own.
class MOUSE_INFO
{
public:
    MOUSE_INFO();
    ~MOUSE_INFO();

    // Records library button 1 to 32 as pressed or released, with its times
    // (and the double-click rule for button 1).
    static void set_mouse_button(INT_U16 button, bool pressed);
};

// A user of the typed-character queue: the first one makes the queue (10
// characters), the last one frees it.
class KEYBOARD_INFO
{
public:
    KEYBOARD_INFO();
    ~KEYBOARD_INFO();
    KEYBOARD_INFO(const KEYBOARD_INFO&) = delete;
    KEYBOARD_INFO& operator=(const KEYBOARD_INFO&) = delete;

    // Queues a typed character: codes below 256 and negative 8-bit characters
    // widened (0xFFFFFF80 up) go through the character map, anything else
    // becomes '?'; 0 and characters beyond a full queue are dropped.
    static void key_queue_push(INT_U32 code);
    // The same with the modifiers of the key event that typed it.
    static void key_queue_push_with_modifiers(INT_U32 code, INT_U32 modifiers);
    // The oldest character, removed; 0 when empty.
    static INT_U8 key_queue_pop();
    // The modifiers of the character key_queue_pop returned last (0: not
    // known, or the queue was empty).
    static INT_U32 popped_key_modifiers();
    // Negative: nothing. The current size: only empties the queue. Otherwise a
    // new empty queue of that size (0: none).
    static void set_key_queue_size(INT_S32 size);
    // Makes the keysym the last key press and records the key time.
    static void set_last_keysym(INT_U32 keysym);
    static void set_last_keysym_with_modifiers(INT_U32 keysym, INT_U32 modifiers);
    // The last keysym, consumed (cleared to 0).
    static INT_U32 get_last_keysym();
    // Consumes the pending keysym, empties the typed-character queue and
    // drops the presses waiting in the key stream: keys typed for something
    // that has gone act nowhere else.
    static void drop_typed_keys();
    // Consumes the pending keysym and empties the typed-character queue: what
    // a frame offered to a pop-up that went. The key stream's waiting keys stay.
    static void drop_offered_keys();
};

// The same calls as free functions, the form widgets use.
void set_mouse_button(INT_U16 button, bool pressed);
void key_queue_push(INT_U32 code);
INT_U8 key_queue_pop();
INT_U32 popped_key_modifiers();
void drop_typed_keys();
void set_key_queue_size(INT_S32 size);
void set_last_keysym(INT_U32 keysym);
INT_U32 get_last_keysym();

// The global input objects of the screen source file.
extern MOUSE_INFO mouse_info;
extern KEYBOARD_INFO keyboard_info;

// The pump ------------------------------------------------------------------

// One pass: queued library events, every queued X event into the input state
// (the key events into the key stream), clipboard requests, the close
// request; then, when nothing was shown since the last pass and no keys wait
// for a step that comes next, a wait for input of at most the idle wait.
// Outside the frames the pass ends with a step of the key stream in a window
// where no frame has run, and in one whose program, having run frames, read
// the keys itself since the last pass (get_last_keysym, key_queue_pop,
// is_key_down outside a frame: a loop of its own that waits for keys). Any
// other pass leaves the keys waiting for the frames that follow.
void pump_events();
// Input frames. Each one begins with a step of the key stream. While one
// runs, a pump keeps the release of a mouse button
// whose press no frame has seen yet for a later pump: a pump called from
// inside the frame (a progress display copying files) would otherwise take
// both halves of a click before any widget looked. mark_input_seen says the
// frame's widgets have looked at the input; end_input_frame closes the frame.
// A press that a pump took after mark_input_seen (the cursor change at the
// frame's end pumps) keeps its release waiting through the first pump after
// the frame as well, so the next frame sees the button down.
void begin_input_frame();
void mark_input_seen();
void end_input_frame();
// The frame's focus did not look at the keys: the next frame begins without a
// step, and what this one was offered waits for it (at most a second, so keys
// never stall behind a focus that is not processed).
void keep_offered_keys();
// The same while a box that has answered goes (its closing effect runs): the
// keys wait for what is on top once it has gone, for up to five seconds, so
// that a slow machine's effect does not let them through to the box.
void keep_offered_keys_until_box_goes();
// Frees the input method that composes dead keys and Compose sequences; the
// window and display closers call it before the window or connection goes.
// The pump opens one again for the next window.
void close_input_method();
// Forgets the input of a window that closed: keys down and waiting, the
// pending press, the queued characters, the buttons held and the pointer's
// place. The window and display closers call it.
void reset_input_state();

// Milliseconds the pump waits for input when no frame was shown (default 50).
INT_U32 get_idle_wait();
void set_idle_wait(INT_U32 milliseconds);

#if defined(_X11_XLIB_H_)
// The predicate of the pump's event check: accepts every event.
Bool accept_any_event(Display* display, XEvent* event, XPointer argument);
#endif

// Line editing over the typed-character queue. The callback gets event 0 while
// waiting for input and 1 after every change; false from it ends the editing.
// Waiting, it pumps (each pump takes the keys typed meanwhile, in order) and
// idles between the keys; a quit request ends the wait.
typedef bool (*LINE_INPUT_CALLBACK)(INT_S32 event, char* buffer, PTR_INT_CAST user_value);
// Results of read_line_input.
enum : INT_S32
{
    LINE_INPUT_CANCELLED = 1,   // the callback answered false
    LINE_INPUT_DONE = 2,        // line feed typed
    LINE_INPUT_EMPTY = 3,       // no wait and nothing typed
    LINE_INPUT_CHANGED = 4,     // no wait and one character taken
    LINE_INPUT_QUIT = 5,        // a quit request (window close, SIGTERM) ended the wait
};
// Edits a zero-terminated line of at most size - 1 characters in the buffer;
// length holds its current length.
INT_S32 read_line_input(bool wait, INT_S16* length, char* buffer, INT_S16 size, LINE_INPUT_CALLBACK callback,
                        PTR_INT_CAST user_value);

// 3 on X11.
INT_U16 mouse_button_count();
void show_mouse_pointer();
void hide_mouse_pointer();
// Moves the pointer to (x, y) in the window and records it as input.
void warp_pointer(INT_S16 x, INT_S16 y);

// Whether the key is down in key_map; false without a window, and in a window
// without the input focus unless fullscreen.
bool is_key_down(INT_U32 keysym);
// Whether the key, down for the window's widgets until now, went up
// elsewhere: it is held while another window has the keyboard (the window
// not fullscreen), or its last release came while another window had it.
// What the key began (a button's press) ends without acting, as a pointer
// let go off the button.
bool key_let_go_elsewhere(INT_U32 keysym);
// The X name of the lower (or upper) form of the keysym's key, and its first
// character. The text lives in a buffer valid until the next call.
char key_name_char(INT_U32 keysym, bool upper);
const char* key_name_text(INT_U32 keysym, bool upper);
