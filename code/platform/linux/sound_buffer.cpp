#include "platform/linux/sound_buffer.h"

SOUND_BUFFER::SOUND_BUFFER() : loaded(0), play_count(0)
{
}

SOUND_BUFFER::~SOUND_BUFFER() = default;

void SOUND_BUFFER::play()
{
    // No output device yet: only the request is counted.
    play_count++;
}
