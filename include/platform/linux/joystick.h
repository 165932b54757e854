#pragma once
// Linux joystick devices (up to two). A device is opened on first use and
// stays open until close_joysticks (called by the entry point's shutdown and
// the fatal exit).
#include "core/types.h"

// One event as the device delivers it (8 bytes).
struct JOYSTICK_EVENT
{
    INT_U32 time;   // milliseconds
    INT_S16 value;
    INT_U8 type;    // JOYSTICK_EVENT_* bits
    INT_U8 number;  // button or axis
};
static_assert(sizeof(JOYSTICK_EVENT) == 8, "the device delivers 8-byte events");

enum : INT_U8
{
    JOYSTICK_EVENT_BUTTON = 0x01,
    JOYSTICK_EVENT_AXIS = 0x02,
    JOYSTICK_EVENT_INIT = 0x80   // reports the initial state
};

enum { JOYSTICK_AXES = 6 };

// The caller's record of one joystick.
struct JOYSTICK_STATE
{
    INT_U32 buttons;              // bit n set while button n is down
    INT_S32 axes[JOYSTICK_AXES];  // -32767 to 32767
    INT_U16 updated;              // each read sets it to 0
    INT_U16 number;               // 1 or 2
};

struct JOYSTICK_RANGE
{
    INT_S32 minimum;   // -32767
    INT_S32 maximum;   // 32767
};

// Filled by joystick_get_info.
struct JOYSTICK_INFO
{
    INT_S16 button_count;
    JOYSTICK_RANGE axes[JOYSTICK_AXES];
    INT_U8 has_axis_0;   // at least two axes
    INT_U8 has_axis_1;
    INT_U8 has_axis_2;   // at least three axes
    INT_U8 has_axis_3;
    INT_U8 has_more;     // always 0
};

// Opens the n-th joystick device found (n from 1), read-only and
// non-blocking; the descriptor (the caller's to close) or -1.
INT_S32 open_joystick(INT_S16 n);
// Opens joystick 1 or 2 when needed and describes it.
bool joystick_get_info(JOYSTICK_STATE* joystick, JOYSTICK_INFO* info);
// Opens joystick 1 or 2 when needed and applies every pending event.
bool joystick_read(JOYSTICK_STATE* state);
// Applies one event to the state: buttons set or clear their bit, axes 0-5
// store their value, everything else is ignored (the initial-state flag
// changes nothing).
void joystick_apply_event(JOYSTICK_STATE* state, const JOYSTICK_EVENT& event);
// Closes the devices of joysticks 1 and 2 that are open.
void close_joysticks();
// Descriptor of joystick 1 or 2, -1 while not open.
INT_S32 joystick_descriptor(INT_S16 number);

// Prefixed to the device paths ("/dev/js%d", ...); empty by default. Tests
// point it into their own tree.
extern const char* joystick_device_root;
