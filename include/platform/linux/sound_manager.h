#pragma once
// A small pool of SOUND_BUFFERs that plays WAV files by buffer number. Every
// operation writes a line to sound_debug_stream. Main thread only.
#include "core/types.h"

class FOLDER;
class SOUND_BUFFER;

// Limits of SOUND_MANAGER::init's count.
constexpr INT_S16 SOUND_MANAGER_MIN_BUFFERS = 1;
constexpr INT_S16 SOUND_MANAGER_MAX_BUFFERS = 20;

class SOUND_MANAGER
{
public:
    SOUND_MANAGER() = default;
    // Shuts down: buffers left over would keep the mixer alive.
    ~SOUND_MANAGER();
    SOUND_MANAGER(const SOUND_MANAGER&) = delete;
    SOUND_MANAGER& operator=(const SOUND_MANAGER&) = delete;

    // count limited to 1..20; a filled manager is shut down first.
    void init(INT_S16 n);
    // Destroys the buffers, last first; the last buffer of the process stops
    // the mixer.
    void shutdown();

    // Loads the file into that buffer and plays it with volume (0..100), pan
    // (-100..100) and loop: the number, or -1 for an invalid number or a file
    // that does not open or load.
    INT_S32 play(INT_S8 number, FOLDER* folder, const char* name, INT_S32 volume, INT_S32 pan, INT_U8 loop);
    // The same in the first buffer that is not playing; -1 when all are.
    INT_S32 play(FOLDER* folder, const char* name, INT_S32 volume, INT_S32 pan, INT_U8 loop);
    bool is_playing(INT_S8 number);
    // -1 stops every buffer; other invalid numbers do nothing.
    void stop(INT_S8 number);
    void set_volume(INT_S8 number, INT_S32 volume);
    void set_pan(INT_S8 number, INT_S32 pan);
    // Null for an invalid number.
    SOUND_BUFFER* get_buffer(INT_S8 number);

    INT_S16 count = 0;
    SOUND_BUFFER* buffers = nullptr;   // owned array of count; null when shut down

private:
    bool valid(INT_S8 number) const { return buffers != nullptr && number >= 0 && number < count; }
};
