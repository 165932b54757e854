// Joystick devices through the Linux joystick interface.
#include "platform/linux/joystick.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Prefix written before every device path that open_device builds; a null root counts as no
// prefix.
const char* joystick_device_root = "";

namespace {

// Descriptors of joysticks 1 and 2, in that order, where -1 means not open. device_of fills a slot
// on first use and close_joysticks puts it back to -1.
INT_S32 joystick_descriptors[2] = {-1, -1};

// Device numbers tried in each series; far beyond any real machine, so a
// directory full of device names cannot keep the search going.
constexpr int DEVICE_NUMBER_LIMIT = 256;

// Fails with -1 when the root alone fills the buffer. The device is opened non-blocking, so
// joystick_read's loop ends once no event is waiting.
int open_device(const char* format, int number)
{
    char path[4096];
    int written = snprintf(path, sizeof path, "%s", joystick_device_root != nullptr ? joystick_device_root : "");
    if (written < 0 || static_cast<size_t>(written) >= sizeof path)
        return -1;
    snprintf(path + written, sizeof path - static_cast<size_t>(written), format, number);
    return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Counts a device found; true when it is the wanted one (kept open).
bool counts_as_wanted(int descriptor, INT_S16 wanted, INT_S16* found)
{
    // found counts every device opened so far. For example, with wanted 2 the first device makes
    // found 1 and is closed, and the second makes it 2 and is kept open.
    if (++*found == wanted)
        return true;
    close(descriptor);
    return false;
}

// The descriptor of joystick 1 or 2, opened on first use; -1 on failure.
INT_S32 device_of(const JOYSTICK_STATE* state)
{
    if (state == nullptr || (state->number != 1 && state->number != 2))
        return -1;
    // A reference, so the descriptor that was opened stays cached in the array.
    INT_S32& descriptor = joystick_descriptors[state->number - 1];
    if (descriptor < 0)
        descriptor = open_joystick(static_cast<INT_S16>(state->number));
    return descriptor;
}

} // namespace

INT_S32 open_joystick(INT_S16 n)
{
    if (n < 1)
        return -1;
    INT_S16 found = 0;
    // First series: /dev/jsK, else /dev/input/jsK, from K = 0. The first K where neither opens
    // ends it, and found carries on into the second series.
    for (int k = 0; k < DEVICE_NUMBER_LIMIT; ++k) {
        int descriptor = open_device("/dev/js%d", k);
        if (descriptor < 0)
            descriptor = open_device("/dev/input/js%d", k);
        if (descriptor < 0)
            break;
        if (counts_as_wanted(descriptor, n, &found))
            return descriptor;
    }
    // Second series: /dev/djsJ, else /dev/input/js(J+1), which then steps J by 2. A number where
    // both fail ends the search with -1.
    for (int j = 0; j < DEVICE_NUMBER_LIMIT;) {
        int step = 1;
        int descriptor = open_device("/dev/djs%d", j);
        if (descriptor < 0) {
            descriptor = open_device("/dev/input/js%d", j + 1);
            step = 2;
        }
        if (descriptor < 0)
            return -1;
        if (counts_as_wanted(descriptor, n, &found))
            return descriptor;
        j += step;
    }
    return -1;
}

bool joystick_get_info(JOYSTICK_STATE* joystick, JOYSTICK_INFO* info)
{
    if (info == nullptr)
        return false;
    INT_S32 descriptor = device_of(joystick);
    if (descriptor < 0)
        return false;
    unsigned char buttons = 0;
    unsigned char axes = 0;
    // A failed query counts as zero buttons or axes.
    if (ioctl(descriptor, JSIOCGBUTTONS, &buttons) != 0)
        buttons = 0;
    if (ioctl(descriptor, JSIOCGAXES, &axes) != 0)
        axes = 0;
    info->button_count = buttons;
    for (JOYSTICK_RANGE& range : info->axes) {
        range.minimum = -32767;
        range.maximum = 32767;
    }
    // Axes 0 and 1 are reported from two axes up, and axes 2 and 3 from three up. Every range is
    // fixed at ±32767.
    info->has_axis_0 = info->has_axis_1 = axes >= 2 ? 1 : 0;
    info->has_axis_2 = info->has_axis_3 = axes >= 3 ? 1 : 0;
    info->has_more = 0;
    return true;
}

void joystick_apply_event(JOYSTICK_STATE* state, const JOYSTICK_EVENT& event)
{
    if (state == nullptr)
        return;
    // Clearing the init flag makes the driver's initial-state events update the state like live
    // ones.
    INT_U8 kind = event.type & static_cast<INT_U8>(~JOYSTICK_EVENT_INIT);
    if (kind == JOYSTICK_EVENT_BUTTON) {
        // Buttons are bits of a 32-bit mask, so numbers from 32 up are ignored.
        if (event.number >= 32)
            return;
        INT_U32 bit = 1u << event.number;
        if (event.value != 0)
            state->buttons |= bit;
        else
            state->buttons &= ~bit;
    } else if (kind == JOYSTICK_EVENT_AXIS && event.number < JOYSTICK_AXES) {
        state->axes[event.number] = event.value;
    }
}

bool joystick_read(JOYSTICK_STATE* state)
{
    INT_S32 descriptor = device_of(state);
    if (descriptor < 0)
        return false;
    JOYSTICK_EVENT event;
    for (;;) {
        // Drains every queued event. A read interrupted by a signal is retried, and any other
        // short or failed read ends the drain.
        ssize_t got = read(descriptor, &event, sizeof event);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != static_cast<ssize_t>(sizeof event))
            break;
        joystick_apply_event(state, event);
    }
    state->updated = 0;
    return true;
}

void close_joysticks()
{
    for (INT_S32& descriptor : joystick_descriptors)
        if (descriptor >= 0) {
            close(descriptor);
            descriptor = -1;
        }
}

INT_S32 joystick_descriptor(INT_S16 number)
{
    // Gives only the cached descriptor and never opens one: -1 when the joystick is not open or
    // the number is not 1 or 2.
    return (number == 1 || number == 2) ? joystick_descriptors[number - 1] : -1;
}
