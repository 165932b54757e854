#pragma once
// A sound held in memory. The toolkit plays its click sound through one.
// Minimal form: the loaded flag and play; loading and the output device come
// with the sound system.
#include "core/types.h"

class SOUND_BUFFER
{
public:
    SOUND_BUFFER();
    virtual ~SOUND_BUFFER();
    SOUND_BUFFER(const SOUND_BUFFER&) = delete;
    SOUND_BUFFER& operator=(const SOUND_BUFFER&) = delete;

    // Restarts the sound from its beginning.
    virtual void play();

    INT_U8 loaded;          // 1 once a sound is loaded; widgets play it only then
    INT_U32 play_count;     // plays started since construction
};
