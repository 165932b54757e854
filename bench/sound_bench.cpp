// The sound mixer's costs: one second of output from 16 looping voices through
// the mixing cycle, against one memcpy of the same bytes; and how late the
// mixer wakes for a play on an idle device (a file PCM over a null sink, in a
// private ALSA configuration) and how far its idle sleep overshoots.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/folder.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/sound_buffer.h"
#include "../tests/support/memory_device.h"

namespace
{

// Summary of a set of timings: the middle value and the largest.
struct STATS
{
    double median, maximum;
};

// Takes the values by copy and sorts them; for an even count the median is the upper middle, e.g.
// index 20 of 40. The vector must not be empty.
STATS stats_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// 44100 frames per second × 4 bytes per frame = 176,400 bytes, the figure printed in main.
constexpr INT_S32 SECOND_BYTES = 44100 * 4;

// Mixes 16 looping voices until one second of frames is out; best of runs.
double mix_one_second_ms(volatile INT_S32* sink)
{
    std::vector<std::vector<INT_S16>> sounds(16);
    std::vector<SOUND_VOICE> voices(16);
    for (int v = 0; v < 16; v++) {
        // Lengths that are no multiple of a cycle, so loops end short.
        sounds[v].resize(static_cast<size_t>(2 * (4000 + 37 * v)));
        for (size_t i = 0; i < sounds[v].size(); i++)
            sounds[v][i] = static_cast<INT_S16>((i * (v + 3) * 131) & 0x3FFF);
        SOUND_VOICE& voice = voices[v];
        pthread_mutex_init(&voice.lock, nullptr);
        voice.samples = sounds[v].data();
        // length and positions are in bytes: twice the sample count.
        voice.length = static_cast<INT_S32>(sounds[v].size() * 2);
        voice.read_position = 0;
        voice.end_position = voice.length;
        voice.loop = 1;
        // Volumes run 40 to 100 in steps of 4 and pans -80 to 70 in steps of 10.
        voice.volume = 40 + 4 * v;
        voice.pan = -80 + 10 * v;
        // next chains the 16 voices into a list headed by voices[0], which is what mix_sound_cycle
        // is given.
        voice.next = v + 1 < 16 ? &voices[v + 1] : nullptr;
    }
    INT_S16 buffer[SOUND_CYCLE_BYTES / 2];
    double best = 1e9;
    for (int run = 0; run < 20; run++) {
        const clock_type::time_point start = clock_type::now();
        INT_S32 total = 0;
        // total adds the bytes each cycle returns, so the last cycle may carry it past one second.
        while (total < SECOND_BYTES) {
            total += mix_sound_cycle(&voices[0], buffer);
            *sink += buffer[5];
        }
        // Best of 20 runs; positions are not reset between runs, so later runs start wherever the
        // loops stopped.
        best = std::min(best, ms_since(start));
    }
    for (SOUND_VOICE& voice : voices)
        pthread_mutex_destroy(&voice.lock);
    return best;
}

double memcpy_ms(volatile INT_S32* sink)
{
    std::vector<INT_U8> from(SECOND_BYTES, 7), to(SECOND_BYTES);
    double best = 1e9;
    for (int run = 0; run < 20; run++) {
        // One byte changes each run, so no two copies move identical data.
        from[run] = static_cast<INT_U8>(run);
        const clock_type::time_point start = clock_type::now();
        memcpy(to.data(), from.data(), SECOND_BYTES);
        // The copy must happen: the compiler may not assume the bytes unread.
        asm volatile("" : : "r"(to.data()) : "memory");
        *sink += to[run];
        best = std::min(best, ms_since(start));
    }
    return best;
}

// Writes an ALSA configuration whose default PCM is a file plugin writing raw output to out.raw in
// a new scratch folder, over a null slave. It returns the folder, or an empty string if the folder
// or the file cannot be made.
std::string make_private_alsa()
{
    char pattern[] = "/tmp/marn-sound-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return "";
    const std::string folder = pattern;
    const std::string config = folder + "/asound.conf";
    FILE* file = fopen(config.c_str(), "w");
    if (file == nullptr)
        return "";
    fprintf(file, "pcm.!default {\n type file\n slave.pcm \"sink\"\n file \"%s/out.raw\"\n format \"raw\"\n}\n"
                  "pcm.sink {\n type null\n}\n",
            folder.c_str());
    fclose(file);
    // Overwrites any ALSA_CONFIG_PATH already set, so the device opened later uses this
    // configuration.
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    FOLDER base;
    snprintf(base.path, sizeof base.path, "%s", folder.c_str());
    // Undone by clear_base_path before the scratch files are removed.
    set_base_path(&base, "");
    return folder;
}

// Builds a WAV image in memory: a 44-byte header followed by 64 data bytes of value 0x20, served
// to the sound buffer through a MEMORY_DEVICE.
std::vector<INT_U8> short_wav()
{
    std::vector<INT_U8> wav = {'R', 'I', 'F', 'F', 36 + 64, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                               1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 64, 0, 0, 0};
    wav.resize(wav.size() + 64, 0x20);
    return wav;
}

} // namespace

int main()
{
    // The final return reads sink, so every value added to it counts as used.
    volatile INT_S32 sink = 0;
    const double mix = mix_one_second_ms(&sink);
    const double copy = memcpy_ms(&sink);
    // mix / 10.0 turns milliseconds per second of output into a percentage: ms / 1000 × 100.
    printf("sound_bench: mixing 16 looping voices, 1 s of output (176400 bytes): %.3f ms (%.3f%% of a second)\n", mix,
           mix / 10.0);
    printf("sound_bench: memcpy of 176400 bytes: %.4f ms; mixing / memcpy = %.1f\n", copy, mix / copy);

    const std::string folder = make_private_alsa();
    if (folder.empty()) {
        printf("sound_bench: no scratch folder for the device measurements\n");
        return 0;
    }
    // The same 10 ms serves as the mixer's idle wait and as the length of the plain sleeps
    // measured later.
    const INT_U32 idle = 10;
    set_idle_wait(idle);
    {
        // The block destroys the buffer and the device before the overshoot loop, which times
        // plain sleeps only.
        SOUND_BUFFER buffer;
        MEMORY_DEVICE device(short_wav());
        if (!buffer.load_voice(&device)) {
            printf("sound_bench: the file device did not open\n");
        } else {
            std::vector<double> lateness;
            for (int i = 0; i < 40; i++) {
                // Lands at a random point of the mixer's idle sleep.
                struct timespec nap = {0, static_cast<long>((3 + (i * 7) % 11) * 1000000L)};
                nanosleep(&nap, nullptr);
                const INT_U64 before = sound_frames_written();
                const clock_type::time_point start = clock_type::now();
                buffer.play();
                // Spins until the frame counter moves, giving up after 1000 ms, so a mixer that
                // never writes shows lateness of about one second.
                while (sound_frames_written() == before && ms_since(start) < 1000) {
                }
                lateness.push_back(ms_since(start));
            }
            const STATS late = stats_of(lateness);
            printf("sound_bench: play on an idle mixer (idle wait %u ms) to the first frames written: median %.3f ms, "
                   "max %.3f ms\n",
                   idle, late.median, late.maximum);
        }
    }
    std::vector<double> overshoot;
    for (int i = 0; i < 40; i++) {
        struct timespec wait = {0, static_cast<long>(idle) * 1000000L};
        const clock_type::time_point start = clock_type::now();
        nanosleep(&wait, nullptr);
        // Overshoot is the measured time minus the 10 ms asked for.
        overshoot.push_back(ms_since(start) - idle);
    }
    const STATS over = stats_of(overshoot);
    printf("sound_bench: overshoot of the mixer's %u ms idle sleep: median %.3f ms, max %.3f ms\n", idle, over.median,
           over.maximum);
    clear_base_path();
    std::string out = folder + "/out.raw";
    std::string conf = folder + "/asound.conf";
    remove(out.c_str());
    remove(conf.c_str());
    // rmdir succeeds only once out.raw and asound.conf are gone.
    rmdir(folder.c_str());
    // Exits with 1 only in the unlikely case that sink ends at exactly 12345.
    return sink == 12345 ? 1 : 0;
}
