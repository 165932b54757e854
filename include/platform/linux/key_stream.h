#pragma once
// The key events of the window in one ordered stream, as the server sent
// them, and the step that hands them on. The pump adds every press and
// release; each frame, as it begins, takes the next press with the letters
// typed after it, so every press acts on what the presses before it left on
// top (a focus moved, a box opened or closed, a page changed):
//   - a key that types no letter (Return, Tab, Escape, the arrows, space)
//     is a step of its own, and a frame sees its release before the next
//     press, so a button that a press starts ends at that key's release;
//   - letters typed in a row are taken together while the character queue
//     has room, so fast typing keeps its speed;
//   - letters a frame's focus did not take are gone when the next frame
//     begins: they went to what had the focus when they were typed.
// key_map is the keys as the events taken so far leave them: a held key is
// down from its press to its release whatever the frames do meanwhile, and
// its auto-repeats are presses of a key already down (no new press).
#include "core/types.h"

// The pump's side. A press with the characters it typed (count of them;
// keycode 0 for text an input method committed without a key of its own).
void key_stream_press(INT_U8 keycode, INT_U32 keysym, INT_U32 modifiers, const INT_U8* characters, int count,
                      bool repeat);
void key_stream_release(INT_U8 keycode);
// Whether the last event the stream took for the key was a press: a press of
// it now is the server's auto-repeat.
bool key_stream_key_down(INT_U8 keycode);
// The server's key map as the window got the keys back (KeymapNotify after a
// focus change): a key the stream has down that is up there was let go while
// another window had the keys; its release joins the stream.
void key_stream_catch_up(const char server_map[32]);
// Whether the key's last release the steps took was such a one (let go in
// another window); a new press of the key clears it.
bool key_stream_let_go_elsewhere(INT_U8 keycode);
// Whether events wait for a step.
bool key_stream_waiting();

// One step. At a frame's start (frame set) the press the last step offered
// expires once its key is up, and the letters the last frame left in the
// queue go; a step the pump takes for a program reading the keys itself
// leaves characters in the queue until it reads them. True when it took
// anything from the stream.
bool key_stream_step(bool frame);
// Forgets the waiting presses and their letters (releases still come, so no
// key stays down).
void key_stream_drop_presses();
// Forgets everything, keys down included: the window that had them closed.
void key_stream_reset();

// The character queue's side, kept with the queue (event_pump.cpp): letters
// the stream queues are marked, so the next frame's step can drop the ones
// left over without touching what a widget pushed.
void key_queue_push_from_stream(INT_U8 character, INT_U32 modifiers);
void key_queue_drop_stream_characters();
INT_S32 key_queue_room();
