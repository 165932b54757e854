#pragma once
// Playable sounds and the mixer thread that plays them through ALSA.
//
// Every SOUND_BUFFER owns one SOUND_VOICE linked into voice_list. The first
// buffer created starts one mixer thread; the destruction of the last stops it.
// The mixer sums every voice that has data left into 16-bit stereo frames at
// 44100 Hz and writes them to the PCM named by the first line of "alsa_device"
// in "$APP" (else "default"); when nothing plays it sleeps the event pump's
// idle wait (at least 1 ms).
//
// Threads: the main thread creates, loads, plays and destroys buffers; the
// mixer walks voice_list under voice_list_lock and mixes each voice under the
// voice's own lock. Lock order: voice_list_lock before a voice's lock.
#include <pthread.h>

#include <atomic>

#include "core/types.h"

class DATA_DEVICE;
class FOLDER;

// Output format of the mixer.
constexpr INT_U32 SOUND_RATE = 44100;
constexpr INT_U32 SOUND_CHANNELS = 2;
constexpr INT_U32 SOUND_PERIOD_FRAMES = 256;
constexpr INT_U32 SOUND_PERIODS = 2;
// Sample rates a WAV file may have; others are refused when loading.
constexpr INT_U32 SOUND_MIN_FILE_RATE = 1000;
constexpr INT_U32 SOUND_MAX_FILE_RATE = 192000;
// Bytes one voice adds to a mixing cycle at most (64 stereo frames).
constexpr INT_S32 SOUND_CYCLE_BYTES = 256;
// The idle sleep never goes below this: an idle wait of 0 would spin a core.
constexpr INT_U32 SOUND_MIN_IDLE_SLEEP_MS = 1;
// stop_sound_thread waits this long for the mixer before detaching it.
constexpr INT_U32 SOUND_STOP_WAIT_MS = 5000;

// One sound as the mixer sees it.
struct SOUND_VOICE
{
    pthread_mutex_t lock;           // guards samples, length and both positions
    INT_S16* samples;               // owned; interleaved stereo (left, right), host order; null when empty
    INT_S32 read_position;          // byte offset of the next frame to mix
    INT_S32 end_position;           // byte offset where playing stops; 0 when stopped
    INT_S32 length;                 // bytes of converted sound
    std::atomic<INT_U8> loop;       // restart at 0 on reaching the end
    std::atomic<INT_S32> volume;    // 0..100
    std::atomic<INT_S32> pan;       // -100 (left) .. 100 (right)
    SOUND_VOICE* next;              // link of voice_list, guarded by voice_list_lock
};

class SOUND_BUFFER
{
public:
    // Logs "Buffer index %d created", starts the mixer when this is the first
    // live buffer (returning once it has opened its device or given up), and
    // links a fresh voice at volume 100, pan 0.
    SOUND_BUFFER();
    // Unlinks and frees the voice; the last buffer stops the mixer.
    virtual ~SOUND_BUFFER();
    SOUND_BUFFER(const SOUND_BUFFER&) = delete;
    SOUND_BUFFER& operator=(const SOUND_BUFFER&) = delete;

    // Loads a WAV file (byte order 0) through load_voice; the result is kept in
    // loaded. False when the file does not open.
    [[nodiscard]] bool load(FOLDER* folder, const char* name);
    // Converts the WAV stream at the device's position to 44100 Hz 16-bit
    // stereo. False without a voice, while the mixer is not running (no
    // device), or for a WAV the loader cannot take (damaged, more than two
    // channels, not 8/16-bit, rate 0, a sound too long for 32-bit positions);
    // the voice is then empty. Messages go to wav_debug_stream.
    [[nodiscard]] bool load_voice(DATA_DEVICE* device);

    // Plays the whole sound from its start, also when it was playing.
    void play();
    void stop();
    // False without a voice or while the mixer is not running.
    bool is_playing();
    void set_volume(INT_S32 volume);   // clamped to 0..100
    void set_pan(INT_S32 pan);         // clamped to -100..100

    void create_voice();
    void destroy_voice();
    void reset_voice();

    SOUND_VOICE* voice;   // owned; null only when its allocation failed
    INT_U8 loop;          // copied into the voice by play
    INT_U8 loaded;        // result of the last load
};

// Every voice of every buffer, newest first, and the lock that guards the list
// and its links. A test may hold the lock to make changes that the mixer must
// see in one cycle.
extern SOUND_VOICE* voice_list;
extern pthread_mutex_t voice_list_lock;
// Live SOUND_BUFFERs. Main thread only.
extern INT_U16 sound_buffer_count;

// Starts a mixer thread with a stop and running state of its own. The device
// name is read here, on the calling thread. Returns once the thread has set up
// the PCM or given up (bounded wait).
void start_sound_thread();
// Asks the current mixer to end, polls each millisecond until it has cleared
// its running flag or SOUND_STOP_WAIT_MS have passed, then detaches it. A
// detached thread never touches the state of a later one.
void stop_sound_thread();
// Whether a mixer thread has its device open and has not ended.
bool sound_thread_running();
// Frames the mixers have written to their devices since the process started.
INT_U64 sound_frames_written();

// Mixes one cycle of every playing voice of the list into buffer
// (SOUND_CYCLE_BYTES bytes) and advances their positions. The caller holds
// voice_list_lock; each voice is locked while it is mixed. Returns the bytes
// mixed, 0 when nothing plays. Sums saturate at the 16-bit limits; volume and pan
// gains follow 100^(percent/100), so 0 still plays at 1/100.
INT_S32 mix_sound_cycle(SOUND_VOICE* first, INT_S16* buffer);

// The sound system's debug streams, registered with the library's static
// streams; safe to call more than once.
void sound_static_init();
