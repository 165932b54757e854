#pragma once
// Helpers for the sound tests: WAV files built in memory, and a private ALSA
// configuration per test whose PCMs write raw frames into files (no sound card
// needed).
#include <dirent.h>
#include <unistd.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/folder.h"
#include "environment_scope.h"
#include "folder_helpers.h"
#include "platform/linux/sound_buffer.h"
#include "test_support.h"

// Little-endian byte text helpers.
inline std::string wav_u16(INT_U32 value)
{
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string wav_u32(INT_U32 value)
{
    return wav_u16(value & 0xFFFF) + wav_u16(value >> 16);
}
inline std::string wav_chunk(const std::string& id, const std::string& body)
{
    return id + wav_u32(static_cast<INT_U32>(body.size())) + body;
}
// A chunk header whose stated size differs from the body that follows.
inline std::string wav_chunk_sized(const std::string& id, INT_U32 size, const std::string& body)
{
    return id + wav_u32(size) + body;
}
// The 16-byte format body; block align and byte rate follow from the rest
// unless given.
inline std::string wav_fmt_body(INT_U16 channels, INT_U32 rate, INT_U16 bits, int align = -1)
{
    const INT_U32 frame = static_cast<INT_U32>(align >= 0 ? align : channels * bits / 8);
    return wav_u16(1) + wav_u16(channels) + wav_u32(rate) + wav_u32(rate * frame) + wav_u16(static_cast<INT_U16>(frame)) +
           wav_u16(bits);
}
inline std::string wav_riff(const std::string& chunks)
{
    return "RIFF" + wav_u32(static_cast<INT_U32>(chunks.size() + 4)) + "WAVE" + chunks;
}
// A plain PCM file.
inline std::string wav_file(INT_U16 channels, INT_U32 rate, INT_U16 bits, const std::string& data)
{
    return wav_riff(wav_chunk("fmt ", wav_fmt_body(channels, rate, bits)) + wav_chunk("data", data));
}
inline std::string wav_samples16(const std::vector<INT_S16>& samples)
{
    std::string out;
    for (INT_S16 s : samples)
        out += wav_u16(static_cast<INT_U16>(s));
    return out;
}

// A private ALSA configuration: "default" and "second" are file PCMs over a
// null sink (unpaced: a looping voice fills the disk fast, so stop it
// promptly) writing raw frames into the two capture files; the files are
// truncated each time a mixer opens them.
inline std::string sound_test_alsa_config(const std::string& default_capture, const std::string& second_capture)
{
    return "pcm.!default {\n type file\n slave.pcm \"sink\"\n file \"" + default_capture +
           "\"\n format \"raw\"\n}\n"
           "pcm.second {\n type file\n slave.pcm \"sink\"\n file \"" +
           second_capture + "\"\n format \"raw\"\n}\n"
           "pcm.sink {\n type null\n}\n";
}

// The samples of a capture file.
inline std::vector<INT_S16> read_capture(const std::string& path)
{
    const std::string bytes = read_whole_file(path);
    std::vector<INT_S16> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

inline void sound_test_nap_ms(long ms)
{
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

// Polls until the condition holds, for at most about ten seconds.
template <class CONDITION>
bool sound_test_wait_for(CONDITION condition)
{
    for (int i = 0; i < 10000; i++) {
        if (condition())
            return true;
        sound_test_nap_ms(1);
    }
    return condition();
}

// Threads of this process.
inline int sound_test_thread_count()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                count++;
        closedir(dir);
    }
    return count;
}

// Voluntary context switches of every thread but the calling one: each idle
// sleep of the mixer is one.
inline long sound_test_other_thread_sleeps()
{
    long total = 0;
    const std::string self = std::to_string(static_cast<long>(gettid()));
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.' || self == entry->d_name)
                continue;
            const std::string status = read_whole_file(std::string("/proc/self/task/") + entry->d_name + "/status");
            const size_t at = status.find("voluntary_ctxt_switches:");
            if (at != std::string::npos)
                total += atol(status.c_str() + at + strlen("voluntary_ctxt_switches:"));
        }
        closedir(dir);
    }
    return total;
}

// A test with "$APP" in its own tree, which may hold an "alsa_device" file,
// and its own ALSA configuration named in ALSA_CONFIG_PATH while it runs (ALSA
// reads the file again when the path changes). Kept for the whole program in
// a static tree, the configuration was removed by any forked child that left
// through exit() (a death test), and the tests after it found no device.
class SOUND_DEVICE_FIXTURE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        default_capture = tree.sub("alsa/default.raw");
        second_capture = tree.sub("alsa/second.raw");
        tree.write_file("alsa/asound.conf", sound_test_alsa_config(default_capture, second_capture));
        environment.set("ALSA_CONFIG_PATH", tree.sub("alsa/asound.conf").c_str());
        app = tree.path();
        FOLDER base = folder_at(app);
        set_base_path(&base, "");
    }
    void TearDown() override { clear_base_path(); }

    // Names the PCM the next mixer opens.
    void use_device(const std::string& name) const { tree.write_file("alsa_device", name + "\n"); }
    FOLDER app_folder() const { return folder_at(app); }
    void write_wav(const std::string& name, const std::string& bytes) const { tree.write_file(name, bytes); }

    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    ENVIRONMENT_SCOPE environment;   // restored before the tree goes
    std::string app;
    std::string default_capture;   // frames written through "default"
    std::string second_capture;    // frames written through "second"
};
