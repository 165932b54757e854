/*
 * Manages a fixed array of SOUND_BUFFER slots, sized by init and freed by shutdown or the
 * destructor. Callers address a slot by its number. Every per-slot method first checks the number
 * with valid() and does nothing, or returns -1, false or nullptr, when it fails. The play overload
 * without a number picks the lowest slot that is not playing and hands it to the numbered play.
 * That call sets looping, loads the named sound from the folder, and only on a successful load
 * applies the clamped volume and pan and starts playback.
 */
#include "platform/linux/sound_manager.h"

#include "core/debug_stream.h"
#include "core/folder.h"
#include "platform/linux/sound_buffer.h"

namespace
{

INT_S32 clamp(INT_S32 value, INT_S32 low, INT_S32 high)
{
    // Assumes low <= high; for example clamp(150, 0, 100) gives 100 and clamp(-7, -100, 100) gives
    // -7.
    return value < low ? low : value > high ? high : value;
}

} // namespace

SOUND_MANAGER::~SOUND_MANAGER()
{
    if (buffers != nullptr)
        shutdown();
}

void SOUND_MANAGER::init(INT_S16 n)
{
    // Calling init again frees the previous array first, so each call starts from freshly
    // constructed buffers and any sound in the old slots ends.
    if (buffers != nullptr)
        shutdown();
    // A request outside the configured range is pulled to the nearest limit, so count is never
    // below SOUND_MANAGER_MIN_BUFFERS.
    count = static_cast<INT_S16>(clamp(n, SOUND_MANAGER_MIN_BUFFERS, SOUND_MANAGER_MAX_BUFFERS));
    buffers = new SOUND_BUFFER[count];
    debug_printf(sound_debug_stream(), "Starting with %d buffers\n", static_cast<int>(count));
}

void SOUND_MANAGER::shutdown()
{
    delete[] buffers;   // destroyed last to first
    buffers = nullptr;
    debug_printf(sound_debug_stream(), "Shutdown\n");
}

INT_S32 SOUND_MANAGER::play(INT_S8 number, FOLDER* folder, const char* name, INT_S32 volume, INT_S32 pan,
                            INT_U8 loop)
{
    if (!valid(number))
        return -1;
    volume = clamp(volume, 0, 100);
    pan = clamp(pan, -100, 100);
    SOUND_BUFFER& buffer = buffers[number];
    buffer.loop = loop;
    // The loop flag is stored before loading, so a failed load still leaves the new flag on the
    // slot.
    const bool ok = buffer.load(folder, name);
    if (ok) {
        buffer.set_volume(volume);
        buffer.set_pan(pan);
        buffer.play();
    }
    debug_printf(sound_debug_stream(), "play() - Using buffer %d, loop %d, vol %d, pan %d, ok %d\n",
                 static_cast<int>(number), static_cast<int>(loop), static_cast<int>(volume), static_cast<int>(pan),
                 ok ? 1 : 0);
    // Returns the slot number so the caller can later pass it to stop, set_volume or set_pan; -1
    // means either a rejected number or a failed load.
    return ok ? number : -1;
}

INT_S32 SOUND_MANAGER::play(FOLDER* folder, const char* name, INT_S32 volume, INT_S32 pan, INT_U8 loop)
{
    debug_printf(sound_debug_stream(), "play() - looking for spare buffer\n");
    if (count < 1 || buffers == nullptr)
        return -1;
    // Lowest index first, so with slots 0 and 1 busy and 2 idle the sound goes to 2; -1 when every
    // slot is playing.
    for (INT_S16 i = 0; i < count; i++) {
        const bool playing = buffers[i].is_playing();
        debug_printf(sound_debug_stream(), "is_playing() - buffer %d ret %d\n", static_cast<int>(i), playing ? 1 : 0);
        if (!playing)
            return play(static_cast<INT_S8>(i), folder, name, volume, pan, loop);
    }
    return -1;
}

bool SOUND_MANAGER::is_playing(INT_S8 number)
{
    if (!valid(number))
        return false;
    const bool playing = buffers[number].is_playing();
    debug_printf(sound_debug_stream(), "is_playing() - buffer %d ret %d\n", static_cast<int>(number), playing ? 1 : 0);
    return playing;
}

void SOUND_MANAGER::stop(INT_S8 number)
{
    if (buffers == nullptr || (number != -1 && !valid(number)))
        return;
    debug_printf(sound_debug_stream(), "stop() - buffer %d\n", static_cast<int>(number));
    // Passing -1 stops every slot; it is accepted here even though valid() would reject it.
    if (number == -1) {
        for (INT_S16 i = 0; i < count; i++)
            buffers[i].stop();
    } else {
        buffers[number].stop();
    }
}

void SOUND_MANAGER::set_volume(INT_S8 number, INT_S32 volume)
{
    if (!valid(number))
        return;
    volume = clamp(volume, 0, 100);
    debug_printf(sound_debug_stream(), "set_volume() - buffer %d, volume %d\n", static_cast<int>(number),
                 static_cast<int>(volume));
    buffers[number].set_volume(volume);
}

void SOUND_MANAGER::set_pan(INT_S8 number, INT_S32 pan)
{
    if (!valid(number))
        return;
    pan = clamp(pan, -100, 100);
    debug_printf(sound_debug_stream(), "set_pan() - buffer %d, volume %d\n", static_cast<int>(number),
                 static_cast<int>(pan));
    buffers[number].set_pan(pan);
}

SOUND_BUFFER* SOUND_MANAGER::get_buffer(INT_S8 number)
{
    if (!valid(number))
        return nullptr;
    debug_printf(sound_debug_stream(), "get_buffer() - buffer %d", static_cast<int>(number));
    return &buffers[number];
}
