// The event pump and the input state: the X event queue drained into the mouse
// and keyboard globals, clipboard requests answered, the close button turned
// into a close request, the idle wait and the keyboard snapshot.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "platform/linux/event_pump.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>
#include <string>
#include <sys/select.h>

#include "core/debug_stream.h"
#include "core/event_queue.h"
#include "core/seams.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/desktop.h"
#include "platform/linux/entry.h"
#include "platform/linux/key_stream.h"
#include "platform/linux/window.h"

INT_S16 mouse_x = -1;
INT_S16 mouse_y = -1;
INT_U32 mouse_buttons = 0;
INT_S32 wheel_count = 0;
INT_U32 mouse_input_time = 0;
INT_U32 button_time = 0;
INT_U32 button_interval = 0;
INT_U32 button1_press_time = 0;
INT_U32 button1_press_interval = 0;
INT_U32 button1_release_time = 0;
INT_U32 button1_release_interval = 0;
INT_U32 button1_press_clock = 0;
INT_U8 double_click = 0;
INT_U32 double_click_time = 1000;
INT_U16 mouse_button_total = 0;
INT_U8 pointer_visible = 1;

INT_U32 pending_keysym = 0;
INT_U32 key_input_time = 0;
INT_U8* key_queue = nullptr;
INT_S32 key_queue_size = 0;
INT_S32 key_queue_last = -1;
INT_U16 key_queue_users = 0;
INT_U8 key_map[32] = {};
INT_U32 pending_key_modifiers = 0;
INT_U8 pending_key_new = 0;

namespace {
// Beside each queued character, the modifiers of its key event (0: not known),
// and whether the key stream queued it.
INT_U8* key_queue_modifiers = nullptr;   // owned (new[]), key_queue_size bytes
constexpr INT_U8 FROM_STREAM = 0x40;
INT_U32 popped_modifiers = 0;
// Once a frame has run in the window, frames take the keys, a step as each
// begins; until then every pump takes one.
bool frames_take_keys = false;
// Input frames running now (nested when a callback runs frames of its own).
INT_S32 input_frames_running = 0;
// Since the last pump outside the frames: a frame ran; the program read the
// keys itself (get_last_keysym, the character queue, is_key_down) outside
// any frame. A program that stops running frames and reads the keys in a
// loop of its own gets a step at every pump of that loop.
bool frame_ran = false;
bool keys_asked = false;
// The last step took something from the stream: while keys wait and steps
// go on taking them, the pump does not idle; a stream that stands still
// (letters waiting for room in a queue nobody reads) never makes it spin.
bool stream_moving = true;
// The last frame's step took events (a release, say) that no frame's widgets
// have looked at yet: a frame that does not look keeps them too.
bool step_unseen = false;
// The last frame did not look at the keys it was offered; since when frames
// have not (keeping: no step since).
bool keys_kept = false;
bool keeping = false;
INT_U32 keys_kept_since = 0;
INT_U32 keys_kept_most_ms = 0;
constexpr INT_U32 KEYS_KEPT_MOST_MS = 1000;
constexpr INT_U32 KEYS_KEPT_FOR_A_BOX_MOST_MS = 5000;

void note_keys_asked()
{
    if (input_frames_running == 0)
        keys_asked = true;
}
} // namespace

namespace {

// Read by the sound mixer thread as well.
std::atomic<INT_U32> idle_wait{50};
char key_name_buffer[256] = {};

INT_U32 now_seconds()
{
    time_t now = marn_seams.wall_clock != nullptr ? marn_seams.wall_clock() : time(nullptr);
    return static_cast<INT_U32>(now);
}

// The 8-bit character a key press types. Letters come from the keysym, so
// they do not depend on the process's locale: X's lookup writes é as the two
// bytes of UTF-8 in a UTF-8 locale. Keysyms of printable Latin-1 are their
// own codes, and Unicode keysyms (as xdotool types) carry the code point;
// characters past U+00FF have no 8-bit form and type nothing. Other keys
// (Return, BackSpace, Tab, the keypad) keep X's text when it is ASCII.
int typed_character(KeySym keysym, const char* text, int length)
{
    const bool latin1 = (keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF);
    if (latin1)
        return static_cast<int>(keysym);
    if ((keysym & 0xFF000000UL) == 0x01000000UL) {
        const unsigned long code = keysym & 0x00FFFFFFUL;
        return (code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF) ? static_cast<int>(code) : -1;
    }
    if (keysym >= 0x100 && keysym < 0xFF00)
        return -1;   // a legacy keysym of another script (Cyrillic, Greek, ...)
    if (length > 0 && static_cast<unsigned char>(text[0]) < 0x80)
        return static_cast<unsigned char>(text[0]);
    return -1;
}

// The input method composes dead keys and Compose sequences; it lives as
// long as the window it was made for. Tried once per window: a server or
// locale without one keeps the plain lookup.
Display* input_display = nullptr;   // the connection of the last try
Window input_window = 0;            // the window of the last try
XIM input_method = nullptr;
XIC input_context = nullptr;
// Xlib's own method (not a server's): it answers at once, so a key it drops
// is known to be dropped as soon as it is filtered.
bool method_builtin = false;
// With detectable auto-repeat the server sends a held key's repeats as
// presses without releases between them: a press of a key whose last event
// was a press is a repeat.
bool detectable_repeat = false;

bool has_plain_style(XIM method)
{
    XIMStyles* styles = nullptr;
    if (XGetIMValues(method, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr)
        return false;
    bool found = false;
    for (unsigned short i = 0; i < styles->count_styles; ++i)
        found = found || styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing);
    XFree(styles);
    return found;
}

// Whether XOpenIM under the locale modifiers now set gives Xlib's own method:
// no server is named, "none" or "local" is, or the named server has not
// registered (Xlib then falls back to its own).
bool builtin_method_named()
{
    const char* modifiers = XSetLocaleModifiers(nullptr);
    const char* im = modifiers != nullptr ? strstr(modifiers, "@im=") : nullptr;
    if (im == nullptr)
        return true;
    const std::string name(im + 4, strcspn(im + 4, "@"));
    if (name.empty() || name == "none" || name == "local")
        return true;
    const Atom server = XInternAtom(x_display, ("@server=" + name).c_str(), True);
    return server == None || XGetSelectionOwner(x_display, server) == None;
}

// An input method that needs no window of its own: the user's (XMODIFIERS)
// when it runs and can do without one, else the one built into Xlib, which
// composes from the locale's tables (and the user's ~/.XCompose).
XIM open_plain_input_method()
{
    for (const char* modifiers : {"", "@im=none"}) {
        if (XSetLocaleModifiers(modifiers) == nullptr)
            continue;
        XIM method = XOpenIM(x_display, nullptr, nullptr, nullptr);
        if (method == nullptr)
            continue;
        if (has_plain_style(method)) {
            method_builtin = builtin_method_named();
            return method;
        }
        XCloseIM(method);
    }
    return nullptr;
}

void open_input_context()
{
    input_display = x_display;
    input_window = x_window;
    Bool supported = False;
    detectable_repeat = XkbSetDetectableAutoRepeat(x_display, True, &supported) && supported;
    if (!XSupportsLocale())
        return;
    input_method = open_plain_input_method();
    if (input_method == nullptr)
        return;
    input_context = XCreateIC(input_method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                              x_window, XNFocusWindow, x_window, nullptr);
    if (input_context == nullptr) {
        XCloseIM(input_method);
        input_method = nullptr;
        return;
    }
    // The events the method needs to see (key releases for some) reach the
    // window as well.
    unsigned long wanted = 0;
    XWindowAttributes attributes;
    if (XGetICValues(input_context, XNFilterEvents, &wanted, nullptr) == nullptr &&
        XGetWindowAttributes(x_display, x_window, &attributes) &&
        (wanted & ~static_cast<unsigned long>(attributes.your_event_mask)) != 0)
        XSelectInput(x_display, x_window, attributes.your_event_mask | static_cast<long>(wanted));
    XSetICFocus(input_context);
}

// The Shift and Control state of a key event, as the widgets ask for it.
INT_U32 event_modifiers(unsigned int state)
{
    INT_U32 modifiers = KEY_MODIFIERS_KNOWN;
    if (state & ShiftMask)
        modifiers |= KEY_MODIFIER_SHIFT;
    if (state & ControlMask)
        modifiers |= KEY_MODIFIER_CONTROL;
    return modifiers;
}

// The characters one key press typed, before they are queued.
struct TYPED_TEXT
{
    INT_U8 codes[64];
    int count = 0;
    void add(INT_U32 code)
    {
        if (code != 0 && code <= 0xFF && count < static_cast<int>(sizeof codes))
            codes[count++] = static_cast<INT_U8>(code == 13 ? 10 : code);
    }
};

// Keeps what a composed text holds up to U+00FF, one byte a character (an
// input method server may commit text without a keysym).
void add_utf8_text(TYPED_TEXT* typed, const char* text, int length)
{
    for (int i = 0; i < length;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        unsigned long code = lead;
        int size = 1;
        if (lead >= 0xC0 && lead < 0xE0)
            size = 2, code = lead & 0x1F;
        else if (lead >= 0xE0 && lead < 0xF0)
            size = 3, code = lead & 0x0F;
        else if (lead >= 0xF0)
            size = 4, code = lead & 0x07;
        if (i + size > length)
            return;
        for (int k = 1; k < size; ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += size;
        if (lead >= 0x80 && lead < 0xC0)
            continue;   // a stray continuation byte
        if (code <= 0xFF)
            typed->add(static_cast<INT_U32>(code));
    }
}

void handle_key_press(XKeyEvent key, bool repeat)
{
    const INT_U32 modifiers = event_modifiers(key.state);
    char text[64];
    KeySym keysym = NoSymbol;
    TYPED_TEXT typed;
    key.state &= ~static_cast<unsigned int>(ControlMask);
    if (input_context != nullptr) {
        Status status = XLookupNone;
        int length = Xutf8LookupString(input_context, &key, text, sizeof text, &keysym, &status);
        if (status != XLookupKeySym && status != XLookupBoth)
            keysym = NoSymbol;
        if (status != XLookupChars && status != XLookupBoth)
            length = 0;
        if (keysym != NoSymbol) {
            const int character = typed_character(keysym, text, length);
            if (character > 0)
                typed.add(static_cast<INT_U32>(character));
        } else {
            add_utf8_text(&typed, text, length);
        }
    } else {
        const int length = XLookupString(&key, text, sizeof text, &keysym, nullptr);
        const int character = typed_character(keysym, text, length);
        if (character > 0)
            typed.add(static_cast<INT_U32>(character));
    }
    // A composed character comes without a key of its own (key code 0): its
    // keysym is the composed one.
    if (key.keycode != 0) {
        key.state = 0;
        XLookupString(&key, text, sizeof text, &keysym, nullptr);
    }
    key_input_time = now_seconds();
    key_stream_press(static_cast<INT_U8>(key.keycode), static_cast<INT_U32>(keysym), modifiers, typed.codes,
                     typed.count, repeat);
}

// Keys that are no character: they act whatever an input method makes of
// them, and they never take part in a dead key's or Compose sequence.
bool is_command_key(KeySym keysym)
{
    return (keysym >= XK_BackSpace && keysym <= XK_Escape) || (keysym >= XK_Home && keysym <= XK_Begin) ||
           (keysym >= XK_Select && keysym <= XK_Break) || keysym == XK_KP_Enter ||
           (keysym >= XK_F1 && keysym <= XK_F35) || keysym == XK_Delete || keysym == XK_ISO_Left_Tab;
}

bool is_dead_key(KeySym keysym)
{
    return keysym >= XK_dead_grave && keysym <= XK_dead_greek;
}

// The next queued event, when there is one already read.
bool peek_queued(XEvent* next)
{
    if (XEventsQueued(x_display, QueuedAfterReading) == 0)
        return false;
    XPeekEvent(x_display, next);
    return true;
}

// X's auto-repeat sends a held key as a release and a press of the same key
// at the same time; that press is no new one. Only where the server cannot
// report repeats as presses alone: a letter typed twice by a program comes
// the same way.
bool release_before_repeat(const XKeyEvent& release)
{
    XEvent next;
    return peek_queued(&next) && next.type == KeyPress && next.xkey.keycode == release.keycode &&
           next.xkey.time == release.time;
}

bool key_bit(const INT_U8* map, unsigned int keycode)
{
    return keycode < 256 && ((map[keycode >> 3] >> (keycode & 7)) & 1) != 0;
}

// What the built-in method has of a sequence: it drops a key that breaks off
// the sequence of a dead key, so that "^" then "q" typed nothing.
enum class SEQUENCE { NONE, DEAD_KEYS, COMPOSE };
SEQUENCE sequence = SEQUENCE::NONE;
KeyCode repeat_keycode = 0;   // the press that follows this release repeats
// A press a method server took and this pump acted on; the copy the server
// hands back is not acted on again.
KeyCode acted_keycode = 0;
Time acted_time = 0;

// An input method took the key press. Keys that are no character act all the
// same: a pending dead key or a server's own use of them does not swallow
// them. A letter that breaks off a dead key's sequence types itself (the dead
// key is dropped).
void key_taken_by_method(XKeyEvent key, bool repeat)
{
    key_input_time = now_seconds();
    if (is_command_key(XLookupKeysym(&key, 0))) {
        sequence = SEQUENCE::NONE;
        if (!method_builtin) {
            acted_keycode = static_cast<KeyCode>(key.keycode);
            acted_time = key.time;
        }
        handle_key_press(key, repeat);
        return;
    }
    if (!method_builtin)
        return;
    KeySym keysym = NoSymbol;
    XKeyEvent plain = key;
    plain.state &= ~static_cast<unsigned int>(ControlMask);
    XLookupString(&plain, nullptr, 0, &keysym, nullptr);
    if (is_dead_key(keysym)) {
        if (sequence == SEQUENCE::NONE)
            sequence = SEQUENCE::DEAD_KEYS;
        return;
    }
    if (keysym == XK_Multi_key) {
        sequence = SEQUENCE::COMPOSE;
        return;
    }
    // A finished sequence comes back at once as a press of key code 0.
    XEvent next;
    const bool composed = peek_queued(&next) && next.type == KeyPress && next.xkey.keycode == 0;
    const bool broken_off = sequence == SEQUENCE::DEAD_KEYS && !composed;
    if (composed || broken_off)
        sequence = SEQUENCE::NONE;
    if (broken_off)
        handle_key_press(key, repeat);
}

// A key press the input method let through: the method is at the start of a
// sequence again; a server's copy of a key acted on already is dropped.
bool press_passed_method(const XKeyEvent& key)
{
    if (key.keycode != 0 && acted_keycode != 0 && key.keycode == acted_keycode && key.time == acted_time) {
        acted_keycode = 0;
        return false;
    }
    if (!IsModifierKey(XLookupKeysym(const_cast<XKeyEvent*>(&key), 0)))
        sequence = SEQUENCE::NONE;
    return true;
}

// X buttons 1, 2, 3 are the library's 1, 3, 2; 4 and 5 are the wheel.
void handle_button(const XButtonEvent& button, bool pressed)
{
    mouse_input_time = now_seconds();
    mouse_x = static_cast<INT_S16>(button.x);
    mouse_y = static_cast<INT_S16>(button.y);
    switch (button.button) {
    case 1: MOUSE_INFO::set_mouse_button(1, pressed); break;
    case 2: MOUSE_INFO::set_mouse_button(3, pressed); break;
    case 3: MOUSE_INFO::set_mouse_button(2, pressed); break;
    case 4: if (pressed) ++wheel_count; break;
    case 5: if (pressed) --wheel_count; break;
    default: break;
    }
}

void handle_motion(const XMotionEvent& motion)
{
    if (motion.x >= 0 && motion.x < back_buffer.width && motion.y >= 0 && motion.y < back_buffer.height) {
        mouse_x = static_cast<INT_S16>(motion.x);
        mouse_y = static_cast<INT_S16>(motion.y);
        mouse_input_time = now_seconds();
    } else {
        mouse_x = -1;
        mouse_y = -1;
        mouse_buttons = 0;
    }
}

// Whether the keys typed reach the window, as of the last pump: it holds the
// input focus, or the focus follows the pointer (PointerRoot, as on a server
// without a window manager) and the pointer is inside it. The focus is asked
// once a pump (beside the keyboard snapshot), so a key test costs no round
// trip; where the pointer is follows from the crossing events, asked once per
// window.
Window focus_known_window = 0;
Display* focus_known_display = nullptr;   // a new connection may reuse the window's id
bool window_focused = false;
bool pointer_inside = false;

bool window_has_focus()
{
    if (focus_known_window != x_window || focus_known_display != x_display) {
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned int mask = 0;
        pointer_inside = XQueryPointer(x_display, x_window, &root, &child, &root_x, &root_y, &x, &y, &mask) &&
                         x >= 0 && y >= 0 && x < back_buffer.width && y < back_buffer.height;
        focus_known_window = x_window;
        focus_known_display = x_display;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x_display, &focus, &revert);
        window_focused = focus == x_window || (focus == PointerRoot && pointer_inside);
    }
    return window_focused;
}

void refresh_focus()
{
    if (focus_known_window != x_window || focus_known_display != x_display) {
        window_has_focus();
        return;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x_display, &focus, &revert);
    window_focused = focus == x_window || (focus == PointerRoot && pointer_inside);
}

// The pointer left the window: no widget is under it any more (a held button
// keeps the pointer's motion coming, so the position stays until it ends).
// Crossings that a grab makes (another program's menu or drag, mode
// NotifyGrab or NotifyUngrab) do not move the pointer: they are not counted.
void handle_crossing(const XCrossingEvent& crossing, bool entered)
{
    if (crossing.window != x_window || crossing.detail == NotifyInferior || crossing.mode != NotifyNormal)
        return;
    pointer_inside = entered;
    if (entered) {
        if (crossing.x >= 0 && crossing.x < back_buffer.width && crossing.y >= 0 && crossing.y < back_buffer.height) {
            mouse_x = static_cast<INT_S16>(crossing.x);
            mouse_y = static_cast<INT_S16>(crossing.y);
        }
    } else if ((crossing.state & (Button1Mask | Button2Mask | Button3Mask)) == 0) {
        mouse_x = -1;
        mouse_y = -1;
    }
}

void handle_focus(const XFocusChangeEvent& focus, bool gained)
{
    if (focus.display != x_display || focus.window != x_window)
        return;
    if (focus.detail != NotifyPointer && focus.mode != NotifyGrab && focus.mode != NotifyUngrab &&
        focus_known_window == x_window)
        window_focused = gained;
    if (input_context != nullptr) {
        if (gained)
            XSetICFocus(input_context);
        else
            XUnsetICFocus(input_context);
    }
    if (!is_fullscreen())
        return;
    if (gained) {
        XGrabKeyboard(x_display, x_window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XGrabPointer(x_display, x_window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, x_window, None, CurrentTime);
    } else {
        XUngrabPointer(x_display, CurrentTime);
        XUngrabKeyboard(x_display, CurrentTime);
    }
}

int trapped_x_error = Success;

int trap_x_error(Display*, XErrorEvent* error)
{
    trapped_x_error = error->error_code;
    return 0;
}

void send_selection_answer(const XSelectionRequestEvent& request, XEvent* answer)
{
    XEvent event;
    event.xselectionrequest = request;
    answer->xselection.property = clipboard_answer_request(event);
    XSendEvent(x_display, request.requestor, False, NoEventMask, answer);
}

// Serves the held clipboard text to another program; anything not served is
// answered with property None so the requestor never waits in vain. The
// requestor is another program's window and may be gone by now: errors of
// the answer are trapped (the library's handler would end the process) and
// the library's handler is back before anything else is sent.
void answer_selection_request(const XSelectionRequestEvent& request)
{
    XEvent answer;
    memset(&answer, 0, sizeof answer);
    answer.xselection.type = SelectionNotify;
    answer.xselection.send_event = True;
    answer.xselection.display = request.display;
    answer.xselection.requestor = request.requestor;
    answer.xselection.selection = request.selection;
    answer.xselection.target = request.target;
    answer.xselection.time = request.time;
    answer.xselection.property = None;

    // Errors of earlier requests still reach the library's handler.
    XSync(x_display, False);
    trapped_x_error = Success;
    XErrorHandler previous = XSetErrorHandler(trap_x_error);
    send_selection_answer(request, &answer);
    XSync(x_display, False);
    XSetErrorHandler(previous);
    if (trapped_x_error != Success)
        debug_printf(marn_platform_stream(), "Clipboard answer failed with X error %d\n", trapped_x_error);
}

void handle_client_message(const XClientMessageEvent& message)
{
    if (message.message_type != XInternAtom(x_display, "WM_PROTOCOLS", False) ||
        static_cast<Atom>(message.data.l[0]) != XInternAtom(x_display, "WM_DELETE_WINDOW", False))
        return;
    ask_close_request();
    XRaiseWindow(x_display, x_window);
    DEBUG_STREAM* stream = marn_platform_stream();
    if (stream != nullptr && stream->flags != 0)
        debug_printf(stream, "Window close selected.\n");
}

void handle_event(XEvent& event)
{
    switch (event.type) {
    case ButtonPress: handle_button(event.xbutton, true); break;
    case ButtonRelease: handle_button(event.xbutton, false); break;
    case MotionNotify: handle_motion(event.xmotion); break;
    case EnterNotify: handle_crossing(event.xcrossing, true); break;
    case LeaveNotify: handle_crossing(event.xcrossing, false); break;
    case FocusIn: handle_focus(event.xfocus, true); break;
    case FocusOut: handle_focus(event.xfocus, false); break;
    case Expose: {
        const XExposeEvent& expose = event.xexpose;
        back_buffer.mark_dirty(static_cast<INT_S16>(expose.x), static_cast<INT_S16>(expose.y),
                               static_cast<INT_S16>(expose.x + expose.width - 1),
                               static_cast<INT_S16>(expose.y + expose.height - 1));
        break;
    }
    case SelectionClear:
        if (event.xselectionclear.selection == clipboard_atom && clipboard_atom != 0 &&
            clipboard_held_text() != nullptr)
            clipboard_free_text();
        break;
    case SelectionRequest: answer_selection_request(event.xselectionrequest); break;
    case ClientMessage: handle_client_message(event.xclient); break;
    default: break;
    }
}

// Waits until the connection has input or the idle wait has passed; a signal
// only shortens the wait by what it has already taken.
void idle_wait_for_input()
{
    int descriptor = ConnectionNumber(x_display);
    struct timeval timeout;
    timeout.tv_sec = static_cast<time_t>(idle_wait / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((idle_wait % 1000) * 1000);
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(descriptor, &readable);
        if (select(descriptor + 1, &readable, nullptr, nullptr, &timeout) >= 0 || errno != EINTR)
            return;
    }
}

} // namespace

INT_U8 key_character_map[256] = {};

namespace {
// The character map starts as the identity (filled before any static
// KEYBOARD_INFO can push).
struct CHARACTER_MAP_INIT
{
    CHARACTER_MAP_INIT()
    {
        for (int code = 0; code < 256; ++code)
            key_character_map[code] = static_cast<INT_U8>(code);
    }
} character_map_init;
} // namespace

MOUSE_INFO mouse_info;
KEYBOARD_INFO keyboard_info;

INT_U32 get_last_key_time() { return key_input_time; }

INT_U32 get_last_input_time() { return mouse_input_time; }

MOUSE_INFO::MOUSE_INFO()
{
    if (mouse_button_total == 0)
        mouse_button_total = mouse_button_count();
}

MOUSE_INFO::~MOUSE_INFO() = default;

void MOUSE_INFO::set_mouse_button(INT_U16 button, bool pressed)
{
    INT_U32 now = now_seconds();
    button_interval = now - button_time;
    button_time = now;
    mouse_input_time = now;
    if (button == 1) {
        if (!pressed) {
            button1_release_interval = now - button1_release_time;
            button1_release_time = now;
            mouse_buttons &= ~1u;
        } else {
            INT_U32 clock = get_ms_time();
            double_click = clock - button1_press_clock < double_click_time ? 1 : 0;
            button1_press_clock = clock;
            button1_press_interval = now - button1_press_time;
            button1_press_time = now;
            mouse_buttons |= 1u;
        }
    } else if (button >= 2 && button <= 32) {
        INT_U32 bit = 1u << (button - 1);
        if (pressed)
            mouse_buttons |= bit;
        else
            mouse_buttons &= ~bit;
    }
}

KEYBOARD_INFO::KEYBOARD_INFO()
{
    if (key_queue == nullptr)
        set_key_queue_size(10);
    ++key_queue_users;
}

KEYBOARD_INFO::~KEYBOARD_INFO()
{
    if (key_queue_users > 0)
        --key_queue_users;
    if (key_queue_users == 0) {
        delete[] key_queue;
        delete[] key_queue_modifiers;
        key_queue = nullptr;
        key_queue_modifiers = nullptr;
        key_queue_size = 0;
        key_queue_last = -1;
    }
}

void KEYBOARD_INFO::key_queue_push(INT_U32 code) { key_queue_push_with_modifiers(code, 0); }

void KEYBOARD_INFO::key_queue_push_with_modifiers(INT_U32 code, INT_U32 modifiers)
{
    key_input_time = now_seconds();
    INT_U8 character = code < 256 || code >= 0xFFFFFF80u ? key_character_map[code & 0xFF] : '?';
    if (key_queue != nullptr && character != 0 && key_queue_last + 1 < key_queue_size) {
        key_queue[++key_queue_last] = character;
        if (key_queue_modifiers != nullptr)
            key_queue_modifiers[key_queue_last] = static_cast<INT_U8>(modifiers);
    }
}

INT_U8 KEYBOARD_INFO::key_queue_pop()
{
    note_keys_asked();
    popped_modifiers = 0;
    if (key_queue == nullptr || key_queue_last < 0)
        return 0;
    INT_U8 character = key_queue[0];
    memmove(key_queue, key_queue + 1, static_cast<size_t>(key_queue_last));
    if (key_queue_modifiers != nullptr) {
        popped_modifiers = key_queue_modifiers[0] & ~FROM_STREAM;
        memmove(key_queue_modifiers, key_queue_modifiers + 1, static_cast<size_t>(key_queue_last));
    }
    --key_queue_last;
    return character;
}

INT_U32 KEYBOARD_INFO::popped_key_modifiers() { return popped_modifiers; }

void KEYBOARD_INFO::set_key_queue_size(INT_S32 size)
{
    if (size < 0)
        return;
    key_queue_last = -1;
    if (size == key_queue_size)
        return;
    delete[] key_queue;
    delete[] key_queue_modifiers;
    key_queue = nullptr;
    key_queue_modifiers = nullptr;
    key_queue_size = 0;
    if (size > 0) {
        key_queue = new (std::nothrow) INT_U8[static_cast<size_t>(size)];
        if (key_queue != nullptr) {
            key_queue_size = size;
            // Without it every character's modifiers are unknown.
            key_queue_modifiers = new (std::nothrow) INT_U8[static_cast<size_t>(size)];
        }
    }
}

void KEYBOARD_INFO::set_last_keysym(INT_U32 keysym) { set_last_keysym_with_modifiers(keysym, 0); }

void KEYBOARD_INFO::set_last_keysym_with_modifiers(INT_U32 keysym, INT_U32 modifiers)
{
    pending_keysym = keysym;
    pending_key_modifiers = modifiers;
    pending_key_new = keysym != 0 ? 1 : 0;
    key_input_time = now_seconds();
}

INT_U32 KEYBOARD_INFO::get_last_keysym()
{
    note_keys_asked();
    INT_U32 keysym = pending_keysym;
    pending_keysym = 0;
    pending_key_modifiers = 0;
    pending_key_new = 0;
    return keysym;
}

void KEYBOARD_INFO::drop_typed_keys()
{
    drop_offered_keys();
    key_stream_drop_presses();
}

void KEYBOARD_INFO::drop_offered_keys()
{
    get_last_keysym();
    key_queue_last = -1;
    keys_kept = false;
}

void key_queue_push_from_stream(INT_U8 character, INT_U32 modifiers)
{
    const INT_S32 before = key_queue_last;
    KEYBOARD_INFO::key_queue_push_with_modifiers(character, modifiers);
    if (key_queue_last != before && key_queue_modifiers != nullptr)
        key_queue_modifiers[key_queue_last] |= FROM_STREAM;
}

void key_queue_drop_stream_characters()
{
    if (key_queue == nullptr || key_queue_modifiers == nullptr)
        return;
    INT_S32 kept = 0;
    for (INT_S32 i = 0; i <= key_queue_last; ++i) {
        if (key_queue_modifiers[i] & FROM_STREAM)
            continue;
        key_queue[kept] = key_queue[i];
        key_queue_modifiers[kept] = key_queue_modifiers[i];
        ++kept;
    }
    key_queue_last = kept - 1;
}

INT_S32 key_queue_room()
{
    return key_queue != nullptr ? key_queue_size - (key_queue_last + 1) : 0;
}

void set_mouse_button(INT_U16 button, bool pressed) { MOUSE_INFO::set_mouse_button(button, pressed); }
void key_queue_push(INT_U32 code) { KEYBOARD_INFO::key_queue_push(code); }
INT_U32 popped_key_modifiers() { return KEYBOARD_INFO::popped_key_modifiers(); }
void drop_typed_keys() { KEYBOARD_INFO::drop_typed_keys(); }
INT_U8 key_queue_pop() { return KEYBOARD_INFO::key_queue_pop(); }
void set_key_queue_size(INT_S32 size) { KEYBOARD_INFO::set_key_queue_size(size); }
void set_last_keysym(INT_U32 keysym) { KEYBOARD_INFO::set_last_keysym(keysym); }
INT_U32 get_last_keysym() { return KEYBOARD_INFO::get_last_keysym(); }

Bool accept_any_event(Display*, XEvent*, XPointer) { return True; }

namespace {
// Buttons whose press no frame has seen: their releases wait for a later pump.
unsigned int pressed_unseen = 0;
// Presses a frame's own pumps took after its widgets had looked (the pump of
// the cursor change at the frame's end): no frame has seen them yet, so the
// first pump after the frame keeps their releases as well.
unsigned int pressed_after_frame = 0;
} // namespace

void begin_input_frame()
{
    ++input_frames_running;
    frames_take_keys = true;
    const bool kept = keys_kept;
    keys_kept = false;
    if (!kept || get_ms_time() - keys_kept_since > keys_kept_most_ms) {
        keeping = false;
        stream_moving = key_stream_step(true);
        step_unseen = stream_moving;
    }
}

namespace {

void keep_offered_keys_for(INT_U32 most_ms)
{
    // Nothing offered, nothing waiting, no release unseen: nothing to keep
    // (an idle frame reads no clock). A release the step took counts: the
    // widgets see a key go up in a frame of their own, before the next press.
    if (pending_keysym == 0 && key_queue_last < 0 && !key_stream_waiting() && !step_unseen)
        return;
    if (!keeping) {
        keys_kept_since = get_ms_time();
        keys_kept_most_ms = most_ms;
    } else if (most_ms > keys_kept_most_ms) {
        keys_kept_most_ms = most_ms;
    }
    keeping = true;
    keys_kept = true;
}

} // namespace

void keep_offered_keys() { keep_offered_keys_for(KEYS_KEPT_MOST_MS); }

void keep_offered_keys_until_box_goes() { keep_offered_keys_for(KEYS_KEPT_FOR_A_BOX_MOST_MS); }

void mark_input_seen()
{
    pressed_unseen = 0;
    if (!keys_kept) {
        pending_key_new = 0;
        step_unseen = false;
    }
}

void end_input_frame()
{
    if (input_frames_running > 0 && --input_frames_running == 0) {
        pressed_after_frame = pressed_unseen;
        frame_ran = true;
    }
}

namespace {

// Takes every event X has for us into the input state. A button's release
// whose press this pump (or the frame) took waits in the queue for a later
// pump: deferred is set then. False when a close hook or clipboard call
// closed the window.
bool drain_events(unsigned int& pressed_here, bool& deferred)
{
    XEvent event;
    while (!deferred && XCheckIfEvent(x_display, &event, accept_any_event, nullptr)) {
        // A present waiting for this would otherwise wait out its time limit.
        if (take_presentation_completion(&event))
            continue;
        // The keys as the window gets them back: it names no window.
        if (event.type == KeymapNotify) {
            key_stream_catch_up(event.xkeymap.key_vector);
            continue;
        }
        if (event.xany.window == 0 || event.type > 33)
            continue;
        if ((event.type == ButtonPress || event.type == ButtonRelease) && event.xbutton.button <= 3) {
            const unsigned int bit = 1u << event.xbutton.button;
            if (event.type == ButtonRelease && (pressed_here & bit) != 0) {
                XPutBackEvent(x_display, &event);
                deferred = true;
                break;
            }
            if (event.type == ButtonPress)
                pressed_here |= bit;
        }
        bool repeat = false;
        if (event.type == KeyRelease) {
            // Where the server cannot tell its auto-repeat, a repeat comes as
            // a release and a press at the same time: the key stays down.
            repeat_keycode = !detectable_repeat && release_before_repeat(event.xkey)
                                 ? static_cast<KeyCode>(event.xkey.keycode)
                                 : 0;
            if (repeat_keycode == 0)
                key_stream_release(static_cast<INT_U8>(event.xkey.keycode));
        } else if (event.type == KeyPress && event.xkey.keycode != 0) {
            repeat = detectable_repeat ? key_stream_key_down(static_cast<INT_U8>(event.xkey.keycode))
                                       : event.xkey.keycode == repeat_keycode;
            repeat_keycode = 0;
        }
        // The input method takes the keys of a dead key or Compose sequence
        // (and its own messages); the composed character comes back as a key
        // press of key code 0.
        if (XFilterEvent(&event, None)) {
            if (event.type == KeyPress)
                key_taken_by_method(event.xkey, repeat);
        } else if (event.type == KeyPress) {
            if (press_passed_method(event.xkey))
                handle_key_press(event.xkey, repeat);
        } else {
            handle_event(event);
        }
        if (x_display == nullptr || x_window == 0)
            return false;
    }
    return true;
}

} // namespace

void pump_events()
{
    dispatch_event_queue();
    if (x_display == nullptr || x_window == 0)
        return;
    // Buttons pressed during this pump (and, inside a frame, during the
    // frame's earlier pumps; outside one, late in the last frame): their
    // releases wait, or a quick click (a touchpad tap) would leave no frame
    // seeing the button down. Only the one pump after a frame keeps the late
    // presses, so a program that stops running frames still gets its releases.
    if (input_frames_running == 0) {
        pressed_unseen = pressed_after_frame;
        pressed_after_frame = 0;
    }
    unsigned int& pressed_here = pressed_unseen;
    bool deferred = false;
    if (input_display != x_display || input_window != x_window) {
        close_input_method();
        open_input_context();
    }
    // Who takes the keys waiting in the stream: outside the frames, a
    // program that runs none, at every pump; one that ran frames and now
    // reads the keys in a loop of its own, at each pump after it read them;
    // otherwise the next frame. A pump inside a frame (a progress display)
    // takes none: they wait for the frames that follow.
    const bool outside_frames = input_frames_running == 0;
    const bool steps_here = outside_frames && (!frames_take_keys || (!frame_ran && keys_asked));
    const bool frame_follows = outside_frames && frame_ran && !keys_kept;
    if (outside_frames) {
        frame_ran = false;
        keys_asked = false;
    }
    if (!drain_events(pressed_here, deferred))
        return;
    // Keys that the next step takes are input enough; keys nothing takes
    // (a loop that reads none, a queue nobody empties) leave the wait alone.
    const bool keys_taken_next = key_stream_waiting() && stream_moving && (steps_here || frame_follows);
    if (idle_wait != 0 && !activity_flag && !deferred && !keys_taken_next)
        idle_wait_for_input();
    if (!drain_events(pressed_here, deferred))
        return;
    if (steps_here)
        stream_moving = key_stream_step(false);
    refresh_focus();
    activity_flag = 0;
}

void reset_input_state()
{
    key_stream_reset();
    KEYBOARD_INFO::get_last_keysym();
    key_queue_last = -1;
    frames_take_keys = false;
    frame_ran = false;
    keys_asked = false;
    stream_moving = true;
    step_unseen = false;
    keys_kept = false;
    keeping = false;
    pressed_unseen = 0;
    pressed_after_frame = 0;
    repeat_keycode = 0;
    mouse_buttons = 0;
    mouse_x = -1;
    mouse_y = -1;
}

void close_input_method()
{
    // A connection closed behind our back took its input method with it.
    if (x_display != nullptr && input_display == x_display) {
        if (input_context != nullptr)
            XDestroyIC(input_context);
        if (input_method != nullptr)
            XCloseIM(input_method);
    }
    input_context = nullptr;
    input_method = nullptr;
    input_display = nullptr;
    input_window = 0;
}

INT_U32 get_idle_wait() { return idle_wait; }

void set_idle_wait(INT_U32 milliseconds) { idle_wait = milliseconds; }

INT_S32 read_line_input(bool wait, INT_S16* length, char* buffer, INT_S16 size, LINE_INPUT_CALLBACK callback,
                        PTR_INT_CAST user_value)
{
    if (length == nullptr || buffer == nullptr || size < 1)
        return LINE_INPUT_CANCELLED;
    if (*length < 0)
        *length = 0;
    if (*length > size - 1)
        *length = static_cast<INT_S16>(size - 1);
    for (;;) {
        INT_U8 character = KEYBOARD_INFO::key_queue_pop();
        if (character == 0) {
            if (!wait)
                return LINE_INPUT_EMPTY;
            // The pump takes the keys for this loop, which reads them.
            pump_events();
            // A quit request (the window's close, SIGTERM) ends the wait as
            // it ends the main loop.
            process_pending_signals();
            if (quit_flag)
                return LINE_INPUT_QUIT;
            if (callback != nullptr && !callback(0, buffer, user_value))
                return LINE_INPUT_CANCELLED;
            continue;
        }
        if (character == 10) {
            if (buffer[*length] != 0) {
                buffer[*length] = 0;
                if (*length < size - 1)
                    ++*length;
            }
            if (callback != nullptr && !callback(1, buffer, user_value))
                return LINE_INPUT_CANCELLED;
            return LINE_INPUT_DONE;
        }
        bool changed = false;
        if (character == 8) {
            if (*length > 0) {
                --*length;
                changed = true;
            }
        } else if (character >= 32 && *length < size - 1) {
            buffer[(*length)++] = static_cast<char>(character);
            changed = true;
        }
        if (changed) {
            buffer[*length] = 0;
            if (callback != nullptr && !callback(1, buffer, user_value))
                return LINE_INPUT_CANCELLED;
        }
        if (!wait)
            return LINE_INPUT_CHANGED;
    }
}

INT_U16 mouse_button_count() { return 3; }

void show_mouse_pointer()
{
    if (!pointer_visible && set_pointer_visible(true))
        pointer_visible = 1;
}

void hide_mouse_pointer()
{
    if (pointer_visible && set_pointer_visible(false))
        pointer_visible = 0;
}

void warp_pointer(INT_S16 x, INT_S16 y)
{
    if (x_display != nullptr && x_window != 0)
        XWarpPointer(x_display, None, x_window, 0, 0, 0, 0, x, y);
    mouse_x = x;
    mouse_y = y;
    activity_flag = 1;
    mouse_input_time = now_seconds();
}

bool is_key_down(INT_U32 keysym)
{
    note_keys_asked();
    if (marn_seams.held_keys != nullptr)
        return marn_seams.held_keys(keysym);
    if (x_display == nullptr || x_window == 0)
        return false;
    if (!is_fullscreen() && !window_has_focus())
        return false;
    KeyCode code = XKeysymToKeycode(x_display, keysym);
    if (code == 0)
        return false;
    return key_bit(key_map, code);
}

bool key_let_go_elsewhere(INT_U32 keysym)
{
    if (marn_seams.held_keys != nullptr || x_display == nullptr || x_window == 0)
        return false;
    const KeyCode code = XKeysymToKeycode(x_display, keysym);
    if (code == 0)
        return false;
    if (!is_fullscreen() && !window_has_focus() && key_bit(key_map, code))
        return true;
    return key_stream_let_go_elsewhere(static_cast<INT_U8>(code));
}

const char* key_name_text(INT_U32 keysym, bool upper)
{
    key_name_buffer[0] = '\0';
    if (x_display == nullptr)
        return key_name_buffer;
    KeyCode code = XKeysymToKeycode(x_display, keysym);
    if (code == 0)
        return key_name_buffer;
    KeySym first = XkbKeycodeToKeysym(x_display, code, 0, 0);
    KeySym lower = NoSymbol, upper_form = NoSymbol;
    XConvertCase(first, &lower, &upper_form);
    const char* name = XKeysymToString(upper ? upper_form : lower);
    if (name != nullptr) {
        strncpy(key_name_buffer, name, sizeof key_name_buffer - 1);
        key_name_buffer[sizeof key_name_buffer - 1] = '\0';
    }
    return key_name_buffer;
}

char key_name_char(INT_U32 keysym, bool upper) { return key_name_text(keysym, upper)[0]; }
