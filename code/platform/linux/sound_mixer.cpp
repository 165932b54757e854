// The mixer thread, its ALSA device and the mixing cycle.
#include <alsa/asoundlib.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/debug_stream.h"
#include "core/folder.h"
#include "core/text_file.h"
#include "platform/linux/desktop.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/sound_buffer.h"

SOUND_VOICE* voice_list = nullptr;
pthread_mutex_t voice_list_lock = PTHREAD_MUTEX_INITIALIZER;
INT_U16 sound_buffer_count = 0;

namespace
{

constexpr INT_U32 DEVICE_NAME_SIZE = 256;
// start_sound_thread waits this long at most for the device to open.
constexpr INT_U32 SETUP_WAIT_MS = 5000;

enum : INT_S32
{
    SETUP_PENDING = 0,
    SETUP_DONE = 1,
    SETUP_FAILED = -1,
};

// One mixer thread's own state. A thread detached after the stop wait keeps
// its record alive through its shared pointer and never sees a later thread's.
struct SOUND_THREAD
{
    std::atomic<INT_U8> running{0};
    std::atomic<INT_U8> stop{0};
    std::atomic<INT_S32> setup{SETUP_PENDING};
    char device[DEVICE_NAME_SIZE] = "default";
    // Written by the thread before it publishes SETUP_FAILED.
    char failure[DEVICE_NAME_SIZE + 128] = "";
    pthread_t handle{};
};

std::shared_ptr<SOUND_THREAD> current_thread;   // main thread only
std::atomic<INT_U64> frames_written{0};

void nap_ms(INT_U32 ms)
{
    struct timespec wait;
    wait.tv_sec = static_cast<time_t>(ms / 1000);
    wait.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    nanosleep(&wait, nullptr);
}

// A sample scaled by its channel's gain (at most 100, so the result stays
// within 16 bits), truncated toward zero.
inline INT_S32 scaled(INT_S16 sample, INT_S32 gain)
{
    return sample * gain / 100;
}

inline INT_S16 saturated(INT_S32 sum)
{
    return static_cast<INT_S16>(std::min<INT_S32>(std::max<INT_S32>(sum, -32768), 32767));
}

// The voice's scaled samples added to the frames already mixed. The sum
// saturates: a wrapped sum jumps from one end of the scale to the other, a
// loud crackle, where a clipped one only flattens the peak. Four frames at a
// time in SSE2 (a scalar clamp doubled the mixing time): the product of a
// sample and a gain is below 2^22, so it is exact in a float, and a correctly
// rounded float quotient by 100 truncates to the integer quotient (the
// fraction is at most 0.99, further than half a float step from the next
// integer); adds_epi16 is the saturating sum.
void add_frames(INT_S16* mix, const INT_S16* in, INT_S32 samples, INT_S32 gain_left, INT_S32 gain_right)
{
    const __m128 gains = _mm_setr_ps(static_cast<float>(gain_left), static_cast<float>(gain_right),
                                     static_cast<float>(gain_left), static_cast<float>(gain_right));
    const __m128 hundred = _mm_set1_ps(100.0f);
    INT_S32 k = 0;
    for (; k + 8 <= samples; k += 8) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        // Sign-extended to 32 bits: each sample in the high half, shifted down.
        const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(source, source), 16);
        const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(source, source), 16);
        const __m128i low_scaled = _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(low), gains), hundred));
        const __m128i high_scaled = _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(high), gains), hundred));
        __m128i* out = reinterpret_cast<__m128i*>(mix + k);
        _mm_storeu_si128(out, _mm_adds_epi16(_mm_loadu_si128(out), _mm_packs_epi32(low_scaled, high_scaled)));
    }
    for (; k < samples; k += 2) {
        mix[k] = saturated(mix[k] + scaled(in[k], gain_left));
        mix[k + 1] = saturated(mix[k + 1] + scaled(in[k + 1], gain_right));
    }
}

// The first voice of a frame: its scaled samples stored.
void store_frames(INT_S16* mix, const INT_S16* in, INT_S32 samples, INT_S32 gain_left, INT_S32 gain_right)
{
    for (INT_S32 k = 0; k < samples; k += 2) {
        mix[k] = static_cast<INT_S16>(scaled(in[k], gain_left));
        mix[k + 1] = static_cast<INT_S16>(scaled(in[k + 1], gain_right));
    }
}

// 100 raised to (percent / 100), truncated: 100 at 100, 10 at 50, 1 at 0.
// Computed once per percent instead of once per voice and cycle.
INT_S32 gain_of(INT_S32 percent)
{
    static const struct GAINS
    {
        INT_S32 value[101];
        GAINS()
        {
            for (int p = 0; p <= 100; p++)
                value[p] = static_cast<INT_S32>(pow(100.0, p / 100.0));
        }
    } gains;
    return gains.value[percent < 0 ? 0 : percent > 100 ? 100 : percent];
}

void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

// ALSA's own messages would go to the standard error; no device is a normal
// case here, reported through the sound stream by the starting thread.
void silence_alsa()
{
    static bool done = false;
    if (!done) {
        snd_lib_error_set_handler(quiet_alsa_errors);
        done = true;
    }
}

bool fail_setup(SOUND_THREAD& self, const char* step, int error)
{
    snprintf(self.failure, sizeof(self.failure), "%s '%.255s': %.60s", step, self.device, snd_strerror(error));
    return false;
}

bool open_device(SOUND_THREAD& self, snd_pcm_t** pcm)
{
    int error = snd_pcm_open(pcm, self.device, SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0) {
        *pcm = nullptr;
        return fail_setup(self, "cannot open", error);
    }
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    unsigned int rate = SOUND_RATE;
    snd_pcm_uframes_t period = SOUND_PERIOD_FRAMES;
    unsigned int periods = SOUND_PERIODS;
    if ((error = snd_pcm_hw_params_any(*pcm, params)) < 0 ||
        (error = snd_pcm_hw_params_set_access(*pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (error = snd_pcm_hw_params_set_format(*pcm, params, SND_PCM_FORMAT_S16_LE)) < 0 ||
        (error = snd_pcm_hw_params_set_rate_near(*pcm, params, &rate, nullptr)) < 0 ||
        (error = snd_pcm_hw_params_set_channels(*pcm, params, SOUND_CHANNELS)) < 0 ||
        (error = snd_pcm_hw_params_set_period_size_near(*pcm, params, &period, nullptr)) < 0 ||
        (error = snd_pcm_hw_params_set_periods_near(*pcm, params, &periods, nullptr)) < 0 ||
        (error = snd_pcm_hw_params(*pcm, params)) < 0)
        return fail_setup(self, "cannot set up", error);
    return true;
}

void run_mixer(SOUND_THREAD& self, snd_pcm_t* pcm)
{
    INT_S16 mix[SOUND_CYCLE_BYTES / 2];
    INT_S32 filled = 0;    // F: bytes mixed in this cycle
    INT_S32 written = 0;   // P: bytes of them written
    while (!self.stop) {
        if (written < filled) {
            const snd_pcm_sframes_t r =
                snd_pcm_writei(pcm, reinterpret_cast<INT_U8*>(mix) + written, static_cast<snd_pcm_uframes_t>((filled - written) / 4));
            if (r < 0) {
                // A device that preparing cannot cure (unplugged) ends the thread.
                if (snd_pcm_prepare(pcm) < 0)
                    return;
                continue;
            }
            written += static_cast<INT_S32>(r) * 4;
            frames_written += static_cast<INT_U64>(r);
            if (written < filled)
                continue;
            // A stopped thread mixes nothing more: the voices may already
            // belong to a later thread.
            if (self.stop)
                return;
        }
        written = 0;
        pthread_mutex_lock(&voice_list_lock);
        filled = mix_sound_cycle(voice_list, mix);
        pthread_mutex_unlock(&voice_list_lock);
        if (filled == 0) {
            const INT_U32 idle = get_idle_wait();
            nap_ms(idle < SOUND_MIN_IDLE_SLEEP_MS ? SOUND_MIN_IDLE_SLEEP_MS : idle);
        }
    }
}

void* alsa_mixer_thread(void* argument)
{
    std::shared_ptr<SOUND_THREAD> self = *static_cast<std::shared_ptr<SOUND_THREAD>*>(argument);
    delete static_cast<std::shared_ptr<SOUND_THREAD>*>(argument);
    self->running = 1;

    snd_pcm_t* pcm = nullptr;
    if (open_device(*self, &pcm)) {
        self->setup = SETUP_DONE;
        run_mixer(*self, pcm);
    } else {
        self->setup = SETUP_FAILED;
    }
    if (pcm != nullptr) {
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
    }
    self->running = 0;
    return nullptr;
}

// The device name: the first line of "alsa_device" in "$APP", else "default".
void read_device_name(char* out)
{
    snprintf(out, DEVICE_NAME_SIZE, "default");
    FOLDER folder;
    if (!folder.set_path("$APP"))
        return;
    TEXT_FILE* file = open_text_file(&folder, "alsa_device", TEXT_FILE_READ, false);
    if (file == nullptr)
        return;
    char line[DEVICE_NAME_SIZE];
    INT_S16 size = file->line_size < static_cast<INT_S16>(DEVICE_NAME_SIZE) ? file->line_size
                                                                            : static_cast<INT_S16>(DEVICE_NAME_SIZE);
    if (size > 1 && file->read_line(line, true, size))
        snprintf(out, DEVICE_NAME_SIZE, "%s", line);
    close_text_file(&file);
}

// The process's exit stops the mixer before the static debug streams shut
// down (registered after them, so it runs first).
void stop_at_exit()
{
    if (current_thread)
        stop_sound_thread();
}

} // namespace

void sound_static_init()
{
    (void)wav_debug_stream();
    (void)sound_debug_stream();
}

void start_sound_thread()
{
    static bool exit_hook = false;
    if (!exit_hook) {
        sound_static_init();
        atexit(stop_at_exit);
        exit_hook = true;
    }
    silence_alsa();
    if (current_thread)
        stop_sound_thread();

    auto thread = std::make_shared<SOUND_THREAD>();
    read_device_name(thread->device);
    thread->running = 1;
    pthread_mutex_lock(&voice_list_lock);
    voice_list = nullptr;
    pthread_mutex_unlock(&voice_list_lock);

    auto* argument = new std::shared_ptr<SOUND_THREAD>(thread);
    if (pthread_create(&thread->handle, nullptr, alsa_mixer_thread, argument) != 0) {
        delete argument;
        debug_printf(sound_debug_stream(), "Sound thread could not be started\n");
        return;
    }
    current_thread = thread;

    const INT_U32 started = get_ms_time();
    for (INT_U32 polls = 0; thread->setup == SETUP_PENDING && polls < SETUP_WAIT_MS; polls++) {
        if (get_ms_time() - started >= SETUP_WAIT_MS)
            break;
        nap_ms(1);
    }
    if (thread->setup == SETUP_FAILED)
        debug_printf(sound_debug_stream(), "Sound device %s\n", thread->failure);
}

void stop_sound_thread()
{
    std::shared_ptr<SOUND_THREAD> thread = std::move(current_thread);   // leaves it empty
    if (!thread)
        return;
    thread->stop = 1;
    // Bounded by the clock and by the number of polls, so a frozen clock
    // cannot hold the caller for ever.
    const INT_U32 started = get_ms_time();
    for (INT_U32 polls = 0; thread->running && polls < SOUND_STOP_WAIT_MS; polls++) {
        if (get_ms_time() - started >= SOUND_STOP_WAIT_MS)
            break;
        nap_ms(1);
    }
    pthread_detach(thread->handle);
}

bool sound_thread_running()
{
    return current_thread && current_thread->running && current_thread->setup == SETUP_DONE;
}

INT_U64 sound_frames_written()
{
    return frames_written;
}

INT_S32 mix_sound_cycle(SOUND_VOICE* first, INT_S16* buffer)
{
    INT_S32 filled = 0;
    for (SOUND_VOICE* voice = first; voice != nullptr; voice = voice->next) {
        const INT_S32 v = voice->volume;
        const INT_S32 p = voice->pan;
        const INT_S32 gain_left = gain_of(v * (100 - (p > 0 ? p : 0)) / 100);
        const INT_S32 gain_right = gain_of(v * (100 + (p < 0 ? p : 0)) / 100);

        pthread_mutex_lock(&voice->lock);
        if (voice->read_position < voice->end_position && voice->samples != nullptr) {
            INT_S32 n = voice->end_position - voice->read_position;
            if (n > SOUND_CYCLE_BYTES)
                n = SOUND_CYCLE_BYTES;
            const INT_S16* in = voice->samples + voice->read_position / 2;
            const INT_S32 count = n / 2;            // samples of this voice
            const INT_S32 overlap = (filled < n ? filled : n) / 2;
            // Frames another voice already wrote are added to, the rest are
            // stored.
            add_frames(buffer, in, overlap, gain_left, gain_right);
            store_frames(buffer + overlap, in + overlap, count - overlap, gain_left, gain_right);
            if (n > filled)
                filled = n;
            voice->read_position += n;
            if (voice->read_position >= voice->end_position) {
                voice->read_position = 0;
                if (!voice->loop)
                    voice->end_position = 0;
            }
        }
        pthread_mutex_unlock(&voice->lock);
    }
    return filled;
}
