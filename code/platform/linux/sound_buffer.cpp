#include "platform/linux/sound_buffer.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "core/data_file.h"
#include "core/debug_stream.h"
#include "core/folder.h"
#include "platform/linux/wav_file.h"

namespace
{

INT_S32 clamp(INT_S32 value, INT_S32 low, INT_S32 high)
{
    return value < low ? low : value > high ? high : value;
}

// An 8-bit sample as a 16-bit one: 0 gives -32767, 127 gives 0, 254 and 255
// give 32767.
INT_S16 widen(INT_U8 b)
{
    const INT_S32 value = (static_cast<INT_S32>(b) - 127) * 32767 / 127;
    return static_cast<INT_S16>(value > 32767 ? 32767 : value);
}

INT_S16 le_sample(const INT_U8* bytes)
{
    return static_cast<INT_S16>(static_cast<INT_U16>(bytes[0] | (bytes[1] << 8)));
}

// Empties a voice; its samples are freed under its lock, so the mixer never
// reads freed memory.
void empty_voice(SOUND_VOICE* voice)
{
    pthread_mutex_lock(&voice->lock);
    free(voice->samples);
    voice->samples = nullptr;
    voice->read_position = 0;
    voice->end_position = 0;
    voice->length = 0;
    pthread_mutex_unlock(&voice->lock);
    voice->loop = 0;
    voice->volume = 100;
    voice->pan = 0;
}

// Reads one whole frame, going on after short transfers; false when a read
// delivers nothing.
bool read_frame(DATA_DEVICE* device, INT_U8* frame, INT_S32 size)
{
    INT_S32 got = 0;
    while (got < size) {
        const INT_S32 n = device->read(frame + got, size - got);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

} // namespace

SOUND_BUFFER::SOUND_BUFFER() : voice(nullptr), loop(0), loaded(0)
{
    debug_printf(sound_debug_stream(), "Buffer index %d created\n", static_cast<int>(sound_buffer_count));
    if (sound_buffer_count++ == 0)
        start_sound_thread();
    create_voice();
    set_volume(100);
    set_pan(0);
}

SOUND_BUFFER::~SOUND_BUFFER()
{
    destroy_voice();
    if (sound_buffer_count > 0 && --sound_buffer_count == 0)
        stop_sound_thread();
    debug_printf(sound_debug_stream(), "Buffer index %d destoyed\n", static_cast<int>(sound_buffer_count));
}

bool SOUND_BUFFER::load(FOLDER* folder, const char* name)
{
    if (folder == nullptr || name == nullptr)
        return false;
    DATA_FILE* file = open_data_file(*folder, name, 0, 0, false);
    if (file == nullptr)
        return false;
    const bool result = load_voice(file);
    loaded = result ? 1 : 0;
    close_data_file(&file);
    return result;
}

bool SOUND_BUFFER::load_voice(DATA_DEVICE* device)
{
    if (voice == nullptr || device == nullptr || !sound_thread_running())
        return false;
    reset_voice();
    loaded = 0;

    WAV_FORMAT format;
    if (!read_wav_header(device, &format))
        return false;

    // More than two channels would be read as stereo noise; 0 is taken as stereo.
    INT_S32 frame_size;
    const bool mono = format.channels == 1;
    if (format.bits_per_sample == 8)
        frame_size = mono ? 1 : 2;
    else if (format.bits_per_sample == 16)
        frame_size = mono ? 2 : 4;
    else
        frame_size = 0;
    if (frame_size == 0 || format.sample_rate == 0 || format.channels > 2) {
        debug_printf(wav_debug_stream(), "Unsupported sound format (%d channels, %d bits, %u Hz)\n",
                     static_cast<int>(format.channels), static_cast<int>(format.bits_per_sample),
                     static_cast<unsigned>(format.sample_rate));
        reset_voice();
        return false;
    }

    // Outside this range the conversion only wastes memory: a 1 Hz file would
    // repeat each frame 44100 times. Within it a file grows at most 176-fold.
    if (format.sample_rate < SOUND_MIN_FILE_RATE || format.sample_rate > SOUND_MAX_FILE_RATE) {
        debug_printf(wav_debug_stream(), "Unsupported sample rate (%u Hz, %u to %u Hz accepted)\n",
                     static_cast<unsigned>(format.sample_rate), static_cast<unsigned>(SOUND_MIN_FILE_RATE),
                     static_cast<unsigned>(SOUND_MAX_FILE_RATE));
        reset_voice();
        return false;
    }

    // Rate conversion repeats or skips whole frames only.
    INT_U32 step = 1;
    INT_U32 repeat = 1;
    if (format.sample_rate > SOUND_RATE)
        step = static_cast<INT_U32>(static_cast<FLOAT_64>(format.sample_rate) / SOUND_RATE);
    else
        repeat = static_cast<INT_U32>(static_cast<FLOAT_64>(SOUND_RATE) / format.sample_rate);

    const INT_U64 frames = format.data_length / static_cast<INT_U32>(frame_size);
    const INT_U64 length = frames * repeat / step * 4;
    // Positions are 32-bit: a longer sound (a 1 Hz file repeats each frame
    // 44100 times) is refused before anything is allocated.
    if (length > static_cast<INT_U64>(INT_MAX) - 4) {
        debug_printf(wav_debug_stream(), "Sound too long once converted (%llu bytes)\n",
                     static_cast<unsigned long long>(length));
        return false;
    }
    // The last kept frame of a skipping conversion may lie one frame past the
    // length; the 4 spare bytes hold it.
    const INT_U64 capacity = length + 4;
    INT_S16* samples = static_cast<INT_S16*>(malloc(static_cast<size_t>(capacity)));
    if (samples == nullptr)
        return false;

    device->seek(format.data_offset, false);
    INT_U64 stored = 0;   // samples (not frames) stored
    for (INT_U64 i = 0; i < frames; i++) {
        INT_U8 frame[4];
        if (!read_frame(device, frame, frame_size)) {
            free(samples);
            return false;
        }
        if (i % step != 0)
            continue;
        INT_S16 left, right;
        if (format.bits_per_sample == 16) {
            left = le_sample(frame);
            right = mono ? left : le_sample(frame + 2);
        } else {
            left = widen(frame[0]);
            right = mono ? left : widen(frame[1]);
        }
        for (INT_U32 r = 0; r < repeat && (stored + 2) * 2 <= capacity; r++) {
            samples[stored++] = left;
            samples[stored++] = right;
        }
    }

    pthread_mutex_lock(&voice->lock);
    voice->samples = samples;
    voice->length = static_cast<INT_S32>(length);
    pthread_mutex_unlock(&voice->lock);
    return true;
}

void SOUND_BUFFER::play()
{
    if (voice == nullptr)
        return;
    // The loop flag goes in with the positions: stored after the unlock, a
    // short sound could be mixed to its end, and stopped, before it arrived.
    pthread_mutex_lock(&voice->lock);
    voice->read_position = 0;
    voice->end_position = voice->length;
    voice->loop = loop;
    pthread_mutex_unlock(&voice->lock);
}

void SOUND_BUFFER::stop()
{
    if (voice == nullptr)
        return;
    pthread_mutex_lock(&voice->lock);
    voice->read_position = 0;
    voice->end_position = 0;
    pthread_mutex_unlock(&voice->lock);
}

bool SOUND_BUFFER::is_playing()
{
    if (voice == nullptr || !sound_thread_running())
        return false;
    pthread_mutex_lock(&voice->lock);
    const bool playing = voice->read_position < voice->end_position;
    pthread_mutex_unlock(&voice->lock);
    return playing;
}

void SOUND_BUFFER::set_volume(INT_S32 volume)
{
    if (voice != nullptr)
        voice->volume = clamp(volume, 0, 100);
}

void SOUND_BUFFER::set_pan(INT_S32 pan)
{
    if (voice != nullptr)
        voice->pan = clamp(pan, -100, 100);
}

void SOUND_BUFFER::create_voice()
{
    loaded = 0;
    voice = new (std::nothrow) SOUND_VOICE;
    if (voice == nullptr)
        return;
    pthread_mutex_init(&voice->lock, nullptr);
    voice->samples = nullptr;
    voice->read_position = 0;
    voice->end_position = 0;
    voice->length = 0;
    voice->loop = 0;
    voice->volume = 100;
    voice->pan = 0;
    // The link is set before the voice becomes visible to the mixer.
    pthread_mutex_lock(&voice_list_lock);
    voice->next = voice_list;
    voice_list = voice;
    pthread_mutex_unlock(&voice_list_lock);
}

void SOUND_BUFFER::destroy_voice()
{
    if (voice == nullptr)
        return;
    pthread_mutex_lock(&voice_list_lock);
    for (SOUND_VOICE** link = &voice_list; *link != nullptr; link = &(*link)->next) {
        if (*link == voice) {
            *link = voice->next;
            break;
        }
    }
    pthread_mutex_unlock(&voice_list_lock);
    empty_voice(voice);
    loaded = 0;
    pthread_mutex_destroy(&voice->lock);
    delete voice;
    voice = nullptr;
}

void SOUND_BUFFER::reset_voice()
{
    if (voice != nullptr)
        empty_voice(voice);
}
