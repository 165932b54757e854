// The window's key events in one ordered stream, handed on a step at a time.
#include "platform/linux/key_stream.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>

#include "platform/linux/event_pump.h"

namespace
{

struct KEY_EVENT
{
    INT_U32 keysym;      // a press's keysym without modifiers; 0: text alone, or a release
    INT_U32 modifiers;   // of a press
    INT_U8 keycode;      // 0: text an input method committed without a key
    INT_U8 press;        // 0: a release
    INT_U8 repeat;       // a press of a key already down: the server's auto-repeat
    INT_U8 elsewhere;    // a release: let go while another window had the keyboard
    INT_U8 count;        // characters typed
    INT_U8 characters[8];
};

constexpr int STREAM_MOST = 1024;
// Presses stop joining here: the releases that may still come (one a press
// waiting, one a key down) always find room.
constexpr int PRESSES_MOST = 768;
// The repeats of a held key that wait beyond this many (a frame that took
// long) are dropped, so a key held through a stall does not run on after it.
constexpr int REPEATS_WAITING_MOST = 10;

KEY_EVENT stream[STREAM_MOST];
int first = 0;
int waiting = 0;
// Per key code: the last event the stream took was a press; the key is a
// modifier (Shift, Control, ...), which only goes with the keys typed with it.
INT_U8 down_seen[32];
INT_U8 modifier_keys[32];
// Per key code: the key's last release the steps took came while another
// window had the keyboard (cleared by its next press).
INT_U8 up_elsewhere[32];

// The press the last step made pending, while it still is.
INT_U32 offered_keysym = 0;
INT_U8 offered_keycode = 0;
bool offered = false;

bool bit(const INT_U8* map, unsigned int code)
{
    return code < 256 && ((map[code >> 3] >> (code & 7)) & 1) != 0;
}

void set_bit(INT_U8* map, unsigned int code, bool on)
{
    if (code >= 256)
        return;
    if (on)
        map[code >> 3] = (INT_U8)(map[code >> 3] | (1u << (code & 7)));
    else
        map[code >> 3] = (INT_U8)(map[code >> 3] & ~(1u << (code & 7)));
}

KEY_EVENT& at(int index)
{
    return stream[(first + index) % STREAM_MOST];
}

void append(const KEY_EVENT& event)
{
    at(waiting) = event;
    waiting++;
}

void pop_front()
{
    first = (first + 1) % STREAM_MOST;
    waiting--;
}

int repeats_waiting(INT_U8 keycode)
{
    int found = 0;
    for (int i = 0; i < waiting; i++)
        if (at(i).press && at(i).repeat && at(i).keycode == keycode)
            found++;
    return found;
}

// A key whose characters a field writes: it may share a step with the
// letters before and after it. Space is no letter here: it ticks boxes.
bool is_letter(const KEY_EVENT& event)
{
    if (event.count == 0 || event.keysym == XK_space)
        return false;
    for (int i = 0; i < event.count; i++)
        if (event.characters[i] < 32 || event.characters[i] == 127)
            return false;
    return true;
}

void offer(const KEY_EVENT& event)
{
    if (event.keycode != 0)
    {
        set_bit(key_map, event.keycode, true);
        set_bit(up_elsewhere, event.keycode, false);
    }
    if (event.keysym != 0)
    {
        KEYBOARD_INFO::set_last_keysym_with_modifiers(event.keysym, event.modifiers);
        if (event.repeat)
            pending_key_new = 0;
        offered_keysym = event.keysym;
        offered_keycode = event.keycode;
        offered = true;
    }
    for (int i = 0; i < event.count; i++)
        key_queue_push_from_stream(event.characters[i], event.modifiers);
}

}   // namespace

void key_stream_press(INT_U8 keycode, INT_U32 keysym, INT_U32 modifiers, const INT_U8* characters, int count,
                      bool repeat)
{
    if (keycode != 0)
    {
        set_bit(down_seen, keycode, true);
        set_bit(modifier_keys, keycode, IsModifierKey(static_cast<KeySym>(keysym)));
    }
    if (repeat && repeats_waiting(keycode) >= REPEATS_WAITING_MOST)
        return;
    // A long committed text goes on as presses of text alone.
    int done = 0;
    do
    {
        if (waiting >= PRESSES_MOST)
            return;
        KEY_EVENT event = {};
        event.keysym = done == 0 ? keysym : 0;
        event.modifiers = modifiers;
        event.keycode = done == 0 ? keycode : 0;
        event.press = 1;
        event.repeat = repeat ? 1 : 0;
        while (done < count && event.count < (int)sizeof event.characters)
            event.characters[event.count++] = characters[done++];
        append(event);
    } while (done < count);
}

namespace
{

void append_release(INT_U8 keycode, bool elsewhere)
{
    set_bit(down_seen, keycode, false);
    if (keycode == 0 || waiting >= STREAM_MOST)
        return;
    KEY_EVENT event = {};
    event.keycode = keycode;
    event.elsewhere = elsewhere ? 1 : 0;
    append(event);
}

}   // namespace

void key_stream_release(INT_U8 keycode)
{
    append_release(keycode, false);
}

bool key_stream_key_down(INT_U8 keycode)
{
    return bit(down_seen, keycode);
}

void key_stream_catch_up(const char server_map[32])
{
    for (unsigned int code = 8; code < 256; code++)
        if (bit(down_seen, code) && !bit(reinterpret_cast<const INT_U8*>(server_map), code))
            append_release((INT_U8)code, true);
}

bool key_stream_let_go_elsewhere(INT_U8 keycode)
{
    return bit(up_elsewhere, keycode);
}

bool key_stream_waiting()
{
    return waiting > 0;
}

bool key_stream_step(bool frame)
{
    if (offered && pending_keysym != offered_keysym)
        offered = false;   // spent, or replaced by a widget
    if (frame)
    {
        if (offered && (offered_keycode == 0 || !bit(key_map, offered_keycode)))
        {
            KEYBOARD_INFO::get_last_keysym();
            offered = false;
        }
        key_queue_drop_stream_characters();
    }
    INT_U8 pressed_here[32] = {};
    bool took = false;         // anything taken from the stream
    bool offered_any = false;  // a press offered
    while (waiting > 0)
    {
        const KEY_EVENT event = at(0);
        if (!event.press)
        {
            const bool down = bit(key_map, event.keycode);
            // A key a frame saw down: that frame's widgets see it go up
            // before anything typed after it.
            const bool seen = down && !bit(pressed_here, event.keycode) && !bit(modifier_keys, event.keycode);
            if (seen && offered_any)
                return true;
            pop_front();
            set_bit(key_map, event.keycode, false);
            set_bit(up_elsewhere, event.keycode, event.elsewhere != 0);
            took = true;
            if (seen)
                return true;
            continue;
        }
        if (event.keycode != 0 && bit(modifier_keys, event.keycode))
        {
            set_bit(key_map, event.keycode, true);
            pop_front();
            took = true;
            continue;
        }
        const bool letter = is_letter(event);
        if (offered_any && !letter)
            return true;
        // Letters wait for room in the queue, except that a frame takes at
        // least one step: a queue a widget filled never holds them up.
        if (letter && event.count > key_queue_room() && (offered_any || !frame))
            return took;
        pop_front();
        offer(event);
        if (event.keycode != 0)
            set_bit(pressed_here, event.keycode, true);
        took = true;
        offered_any = true;
        if (!letter)
            return true;
    }
    return took;
}

void key_stream_drop_presses()
{
    int kept = 0;
    for (int i = 0; i < waiting; i++)
        if (!at(i).press)
            at(kept++) = at(i);
    waiting = kept;
}

void key_stream_reset()
{
    first = 0;
    waiting = 0;
    memset(down_seen, 0, sizeof down_seen);
    memset(modifier_keys, 0, sizeof modifier_keys);
    memset(up_elsewhere, 0, sizeof up_elsewhere);
    memset(key_map, 0, sizeof key_map);
    offered = false;
    offered_keysym = 0;
    offered_keycode = 0;
}
