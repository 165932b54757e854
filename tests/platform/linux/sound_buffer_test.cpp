// Sound buffers through a real ALSA PCM (a file PCM over a null sink): the
// loader's conversion, the mixer's output, the thread's lifecycle, no device.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/debug_stream.h"
#include "core/seams.h"
#include "platform/linux/desktop.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/sound_buffer.h"
#include "platform/linux/wav_file.h"
#include "sound_test_support.h"
#include "../../support/memory_device.h"

// Sees each voice the moment play lets the mixer back in: the unlock of one
// watched mutex records the voice's loop flag, then every call goes on to the
// C library. The sanitizers put their own unlock in between (and libraries
// call it before they are ready for a hook): the hook stays out of those
// builds.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define MARN_WATCH_UNLOCK 1
namespace
{
std::atomic<pthread_mutex_t*> watched_unlock{nullptr};
std::atomic<SOUND_VOICE*> watched_voice{nullptr};
std::atomic<int> loop_at_unlock{-1};
} // namespace

// The C library's unlock under its second, older name, which this file does
// not replace.
extern "C" int marn_libc_mutex_unlock(pthread_mutex_t* mutex);
__asm__(".symver marn_libc_mutex_unlock,__pthread_mutex_unlock@GLIBC_2.2.5");
extern "C" int pthread_mutex_unlock(pthread_mutex_t* mutex)
{
    const int result = marn_libc_mutex_unlock(mutex);
    if (mutex == watched_unlock.load())
        loop_at_unlock = watched_voice.load()->loop.load();
    return result;
}
#endif

namespace
{

using SoundDevice = SOUND_DEVICE_FIXTURE;

std::vector<INT_U8> bytes_of(const std::string& text)
{
    return std::vector<INT_U8>(text.begin(), text.end());
}

// Plays the buffer to its end and waits until the mixer has handed its frames
// to the device: a voice stops playing when its last cycle is mixed, before
// that cycle is written, and the last buffer's destruction stops the mixer.
void play_through(SOUND_BUFFER& buffer)
{
    const INT_U64 before = sound_frames_written();
    const INT_U64 frames = static_cast<INT_U64>(buffer.voice->length) / 4;
    buffer.play();
    ASSERT_TRUE(sound_test_wait_for([&] { return !buffer.is_playing(); }));
    ASSERT_TRUE(sound_test_wait_for([&] { return sound_frames_written() - before >= frames; }));
}

// Starts both voices under the list lock, so the mixer takes them in one
// cycle, and waits until both have ended.
void play_together(SOUND_BUFFER& a, SOUND_BUFFER& b)
{
    pthread_mutex_lock(&voice_list_lock);
    a.play();
    b.play();
    pthread_mutex_unlock(&voice_list_lock);
    ASSERT_TRUE(sound_test_wait_for([&] { return !a.is_playing() && !b.is_playing(); }));
}

struct CONVERSION_CASE
{
    const char* name;
    INT_U16 channels;
    INT_U32 rate;
    INT_U16 bits;
    int repeat;   // output frames per kept input frame
    int step;     // every step-th input frame is kept
};

// Source frames of a case, and each one as the loader must convert it.
struct SOURCE
{
    std::string data;
    std::vector<std::pair<INT_S16, INT_S16>> converted;
};

SOURCE make_source(const CONVERSION_CASE& c, int frames)
{
    // 8-bit bytes at the ends of the scale and around the middle.
    static const INT_U8 eight[] = {0, 1, 126, 127, 128, 200, 254, 255};
    static const INT_S16 widened[] = {-32767, -32508, -258, 0, 258, 18834, 32767, 32767};
    SOURCE s;
    for (int i = 0; i < frames; i++) {
        if (c.bits == 8) {
            const int l = i % 8, r = (i * 3 + 1) % 8;
            s.data += static_cast<char>(eight[l]);
            if (c.channels != 1)
                s.data += static_cast<char>(eight[r]);
            s.converted.push_back({widened[l], c.channels == 1 ? widened[l] : widened[r]});
        } else {
            const INT_S16 l = static_cast<INT_S16>(i * 97 - 20000), r = static_cast<INT_S16>(-i * 31 + 777);
            s.data += wav_u16(static_cast<INT_U16>(l));
            if (c.channels != 1)
                s.data += wav_u16(static_cast<INT_U16>(r));
            s.converted.push_back({l, c.channels == 1 ? l : r});
        }
    }
    return s;
}

} // namespace

TEST_F(SoundDevice, SingleVoicesMatchTheirConvertedFrames)
{
    const CONVERSION_CASE cases[] = {
        {"8-bit mono 8000 Hz", 1, 8000, 8, 5, 1},
        {"8-bit stereo 22050 Hz", 2, 22050, 8, 2, 1},
        {"16-bit mono 44100 Hz", 1, 44100, 16, 1, 1},
        {"16-bit stereo 48000 Hz", 2, 48000, 16, 1, 1},
        {"16-bit stereo 88200 Hz", 2, 88200, 16, 1, 2},
        {"16-bit mono 11025 Hz", 1, 11025, 16, 4, 1},
        {"8-bit mono 96000 Hz", 1, 96000, 8, 1, 2},
    };
    for (const CONVERSION_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // 203 frames: not a multiple of a cycle, and odd for the skipping rates.
        const SOURCE source = make_source(c, 203);
        write_wav("sound.wav", wav_file(c.channels, c.rate, c.bits, source.data));
        std::vector<INT_S16> expected;
        for (size_t i = 0; i < source.converted.size(); i += static_cast<size_t>(c.step))
            for (int r = 0; r < c.repeat; r++) {
                expected.push_back(source.converted[i].first);
                expected.push_back(source.converted[i].second);
            }
        // The length drops a last kept frame that the integer length leaves out.
        expected.resize(static_cast<size_t>(203 * c.repeat / c.step) * 2);
        {
            SOUND_BUFFER buffer;
            FOLDER folder = app_folder();
            ASSERT_TRUE(buffer.load(&folder, "sound.wav"));
            EXPECT_EQ(buffer.loaded, 1);
            EXPECT_EQ(buffer.voice->length, static_cast<INT_S32>(expected.size() * 2));
            play_through(buffer);
        }
        EXPECT_FALSE(sound_thread_running());
        const std::vector<INT_S16> captured = read_capture(default_capture);
        size_t first_difference = 0;
        while (first_difference < captured.size() && first_difference < expected.size() &&
               captured[first_difference] == expected[first_difference])
            first_difference++;
        EXPECT_EQ(captured, expected) << captured.size() << " samples captured, " << expected.size()
                                      << " expected, first difference at " << first_difference;
    }
}

TEST_F(SoundDevice, EightBitMonoAt22050DoublesItsFrames)
{
    SOUND_BUFFER buffer;
    MEMORY_DEVICE device(bytes_of(wav_file(1, 22050, 8, std::string(1000, '\x80'))));
    ASSERT_TRUE(buffer.load_voice(&device));
    EXPECT_EQ(buffer.voice->length, 8000);
}

TEST_F(SoundDevice, LoaderTakesOrRefusesOddFormats)
{
    const std::string two_frames = std::string("\x10\x00\x20\x00\x30\x00\x40\x00", 8);
    struct CASE
    {
        const char* name;
        std::string wav;
        bool loads;
        INT_S32 length;
        const char* logged;   // the refusal's line on the WAV stream, or null
    };
    const CASE cases[] = {
        {"0 channels taken as stereo", wav_riff(wav_chunk("fmt ", wav_fmt_body(0, 44100, 16, 4)) + wav_chunk("data", two_frames)), true, 8, nullptr},
        {"3 channels refused", wav_riff(wav_chunk("fmt ", wav_fmt_body(3, 44100, 16)) + wav_chunk("data", two_frames)), false, 0,
         "Unsupported sound format (3 channels, 16 bits, 44100 Hz)\n"},
        {"wrong block align still plays", wav_riff(wav_chunk("fmt ", wav_fmt_body(2, 44100, 16, 7)) + wav_chunk("data", two_frames)), true, 8, nullptr},
        {"24-bit refused", wav_file(2, 44100, 24, two_frames), false, 0, "Unsupported sound format (2 channels, 24 bits, 44100 Hz)\n"},
        {"rate 0 refused", wav_file(2, 0, 16, two_frames), false, 0, "Unsupported sound format (2 channels, 16 bits, 0 Hz)\n"},
        {"data length 0 gives an empty sound", wav_file(2, 44100, 16, ""), true, 0, nullptr},
        {"half a frame is dropped", wav_file(2, 44100, 16, two_frames + "\x01\x02"), true, 8, nullptr},
        {"damaged header refused", "RIFX" + wav_file(2, 44100, 16, two_frames).substr(4), false, 0, "RIFF header missing\n"},
        // Slow rates repeat frames, a 1 Hz file each 44100 times: a few
        // kilobytes would become gigabytes.
        {"1 Hz refused", wav_file(2, 1, 16, two_frames), false, 0, "Unsupported sample rate (1 Hz, 1000 to 192000 Hz accepted)\n"},
        {"999 Hz refused", wav_file(1, 999, 8, std::string(20000, '\x7f')), false, 0,
         "Unsupported sample rate (999 Hz, 1000 to 192000 Hz accepted)\n"},
        {"1000 Hz repeats each frame 44 times", wav_file(2, 1000, 16, two_frames), true, 2 * 44 * 4, nullptr},
        {"192000 Hz keeps every fourth frame", wav_file(2, 192000, 16, two_frames + two_frames), true, 4, nullptr},
        {"192001 Hz refused", wav_file(2, 192001, 16, two_frames), false, 0,
         "Unsupported sample rate (192001 Hz, 1000 to 192000 Hz accepted)\n"},
        {"4 GHz refused", wav_file(2, 4000000000u, 16, two_frames), false, 0,
         "Unsupported sample rate (4000000000 Hz, 1000 to 192000 Hz accepted)\n"},
    };
    SOUND_BUFFER buffer;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A previous good load must not survive a refused one.
        MEMORY_DEVICE good(bytes_of(wav_file(1, 44100, 16, wav_samples16({1}))));
        ASSERT_TRUE(buffer.load_voice(&good));
        MEMORY_DEVICE device(bytes_of(c.wav));
        const INT_U16 saved_flags = wav_debug_stream()->flags;
        wav_debug_stream()->flags = DEBUG_WRITE_TO_CONSOLE;
        testing::internal::CaptureStdout();
        EXPECT_EQ(buffer.load_voice(&device), c.loads);
        const std::string log = testing::internal::GetCapturedStdout();
        wav_debug_stream()->flags = saved_flags;
        if (c.logged != nullptr) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        EXPECT_EQ(buffer.voice->length, c.length);
        EXPECT_EQ(buffer.voice->samples != nullptr, c.loads);
        EXPECT_EQ(buffer.voice->end_position, 0);
    }
    // The 2-channel 16-bit frames arrive as read.
    MEMORY_DEVICE device(bytes_of(wav_file(2, 44100, 16, two_frames)));
    ASSERT_TRUE(buffer.load_voice(&device));
    EXPECT_EQ(std::vector<INT_S16>(buffer.voice->samples, buffer.voice->samples + 4),
              (std::vector<INT_S16>{0x10, 0x20, 0x30, 0x40}));
}

TEST_F(SoundDevice, ShortReadsStillLoadWholeFrames)
{
    SOUND_BUFFER buffer;
    MEMORY_DEVICE device(bytes_of(wav_file(2, 44100, 16, wav_samples16({1, 2, 3, 4, 5, 6}))));
    device.piece = 3;   // every transfer splits a frame
    ASSERT_TRUE(buffer.load_voice(&device));
    EXPECT_EQ(std::vector<INT_S16>(buffer.voice->samples, buffer.voice->samples + 6),
              (std::vector<INT_S16>{1, 2, 3, 4, 5, 6}));

    // A device that fails in the middle of the samples loads nothing.
    MEMORY_DEVICE failing(bytes_of(wav_file(2, 44100, 16, wav_samples16({1, 2, 3, 4, 5, 6}))));
    failing.fail_after = 44 + 6;   // the 44 header bytes, then a frame and a half
    EXPECT_FALSE(buffer.load_voice(&failing));
    EXPECT_EQ(buffer.voice->samples, nullptr);
}

TEST_F(SoundDevice, TwoVoicesPlayedUnderTheListLockStartInOneCycle)
{
    write_wav("a.wav", wav_file(2, 44100, 16, wav_samples16(std::vector<INT_S16>(40, 30000))));
    write_wav("b.wav", wav_file(1, 44100, 16, wav_samples16(std::vector<INT_S16>(20, -30000 + 1))));
    {
        SOUND_BUFFER a, b;
        FOLDER folder = app_folder();
        ASSERT_TRUE(a.load(&folder, "a.wav"));
        ASSERT_TRUE(b.load(&folder, "b.wav"));
        a.set_pan(-100);
        play_together(a, b);
    }
    const std::vector<INT_S16> captured = read_capture(default_capture);
    ASSERT_EQ(captured.size(), 40u);
    for (size_t k = 0; k < captured.size(); k += 2) {
        EXPECT_EQ(captured[k], 1) << k;                            // 30000 + (-29999)
        EXPECT_EQ(captured[k + 1], 300 - 29999) << k;              // pan -100 leaves a hundredth on the right
    }

    // Two loud voices in one cycle clip at the top of the scale.
    {
        SOUND_BUFFER a, b;
        FOLDER folder = app_folder();
        ASSERT_TRUE(a.load(&folder, "a.wav"));
        ASSERT_TRUE(b.load(&folder, "a.wav"));
        play_together(a, b);
    }
    EXPECT_EQ(read_capture(default_capture), std::vector<INT_S16>(40, 32767));
}

TEST_F(SoundDevice, TwoFullScaleVoicesInPhaseClipInsteadOfJumpingSign)
{
    // Two periods of a 441 Hz sine at 0.9 of full scale, the same on both
    // channels: doubled, its peaks pass the scale on either side.
    std::vector<INT_S16> sine;
    for (int i = 0; i < 200; i++) {
        const INT_S16 sample = static_cast<INT_S16>(lround(0.9 * 32767 * sin(2 * M_PI * i / 100)));
        sine.push_back(sample);
        sine.push_back(sample);
    }
    write_wav("sine.wav", wav_file(2, 44100, 16, wav_samples16(sine)));
    {
        SOUND_BUFFER a, b;
        FOLDER folder = app_folder();
        ASSERT_TRUE(a.load(&folder, "sine.wav"));
        ASSERT_TRUE(b.load(&folder, "sine.wav"));
        play_together(a, b);
    }
    const std::vector<INT_S16> captured = read_capture(default_capture);
    ASSERT_EQ(captured.size(), sine.size());
    int at_limits = 0;
    for (size_t k = 0; k < captured.size(); k++) {
        const INT_S32 sum = 2 * sine[k];
        EXPECT_EQ(captured[k], std::min(std::max(sum, -32768), 32767)) << "sample " << k;
        if (captured[k] == 32767 || captured[k] == -32768)
            at_limits++;
        // Neighbouring samples of a 441 Hz tone differ by a few thousand at
        // most; a wrapped sum jumps across the whole scale.
        if (k >= 2) {
            EXPECT_LT(std::abs(captured[k] - captured[k - 2]), 4000) << "sample " << k;
        }
    }
    EXPECT_GT(at_limits, 0);
}

TEST_F(SoundDevice, LoopingVoiceRepeatsUntilStopped)
{
    std::vector<INT_S16> frames;
    for (int i = 0; i < 150; i++)   // 75 frames: cycles of 256 and 44 bytes
        frames.push_back(static_cast<INT_S16>(i * 11));
    write_wav("loop.wav", wav_file(2, 44100, 16, wav_samples16(frames)));
    {
        SOUND_BUFFER buffer;
        FOLDER folder = app_folder();
        ASSERT_TRUE(buffer.load(&folder, "loop.wav"));
        buffer.loop = 1;
        const INT_U64 before = sound_frames_written();
        buffer.play();
        ASSERT_TRUE(sound_test_wait_for([&] { return sound_frames_written() - before >= 300; }));
        EXPECT_TRUE(buffer.is_playing());
        buffer.stop();
        EXPECT_FALSE(buffer.is_playing());
    }
    const std::vector<INT_S16> captured = read_capture(default_capture);
    ASSERT_GE(captured.size(), 4 * frames.size());
    for (size_t k = 0; k < 4 * frames.size(); k++)
        ASSERT_EQ(captured[k], frames[k % frames.size()]) << k;
}

// The mixer may take a short sound to its end as soon as play unlocks the
// voice: by then the loop flag must be in, or one pass runs without looping.
TEST_F(SoundDevice, PlayStoresLoopBeforeTheMixerSeesThePositions)
{
#ifndef MARN_WATCH_UNLOCK
    GTEST_SKIP() << "the unlock hook stays out of the sanitizer builds";
#else
    SOUND_BUFFER buffer;
    MEMORY_DEVICE device(bytes_of(wav_file(2, 44100, 16, wav_samples16({7, 8}))));
    ASSERT_TRUE(buffer.load_voice(&device));
    for (const INT_U8 loop : {1, 0, 1}) {
        buffer.loop = loop;
        loop_at_unlock = -1;
        watched_voice = buffer.voice;
        watched_unlock = &buffer.voice->lock;
        buffer.play();
        watched_unlock = nullptr;
        EXPECT_EQ(loop_at_unlock.load(), loop);
        buffer.stop();
    }
#endif
}

TEST_F(SoundDevice, PlayRestartsFromTheBeginning)
{
    SOUND_BUFFER buffer;
    MEMORY_DEVICE device(bytes_of(wav_file(2, 44100, 16, wav_samples16(std::vector<INT_S16>(400, 5)))));
    ASSERT_TRUE(buffer.load_voice(&device));
    // The list lock keeps the mixer out while the positions are looked at.
    pthread_mutex_lock(&voice_list_lock);
    buffer.voice->read_position = 512;
    buffer.voice->end_position = 800;
    buffer.play();
    EXPECT_EQ(buffer.voice->read_position, 0);
    EXPECT_EQ(buffer.voice->end_position, 800);
    EXPECT_TRUE(buffer.is_playing());
    buffer.stop();
    EXPECT_EQ(buffer.voice->end_position, 0);
    EXPECT_FALSE(buffer.is_playing());
    pthread_mutex_unlock(&voice_list_lock);

    buffer.set_volume(150);
    buffer.set_pan(-300);
    EXPECT_EQ(buffer.voice->volume, 100);
    EXPECT_EQ(buffer.voice->pan, -100);
    buffer.set_volume(-5);
    buffer.set_pan(300);
    EXPECT_EQ(buffer.voice->volume, 0);
    EXPECT_EQ(buffer.voice->pan, 100);
}

TEST_F(SoundDevice, AlsaDeviceFileNamesAnotherPcm)
{
    use_device("second");
    write_wav("s.wav", wav_file(1, 44100, 16, wav_samples16({7, -7, 9})));
    {
        SOUND_BUFFER buffer;
        FOLDER folder = app_folder();
        ASSERT_TRUE(buffer.load(&folder, "s.wav"));
        play_through(buffer);
    }
    EXPECT_EQ(read_capture(second_capture), (std::vector<INT_S16>{7, 7, -7, -7, 9, 9}));
}

TEST_F(SoundDevice, MissingDeviceLeavesBuffersSilent)
{
    use_device("nosuch");
    write_wav("s.wav", wav_file(1, 44100, 16, wav_samples16({7, -7, 9})));
    const INT_U16 saved = sound_debug_stream()->flags;
    sound_debug_stream()->flags = DEBUG_WRITE_TO_CONSOLE;
    testing::internal::CaptureStdout();
    auto buffer = std::make_unique<SOUND_BUFFER>();
    const std::string log = testing::internal::GetCapturedStdout();
    sound_debug_stream()->flags = saved;
    EXPECT_NE(log.find("Sound device cannot open 'nosuch'"), std::string::npos) << log;

    EXPECT_FALSE(sound_thread_running());
    FOLDER folder = app_folder();
    EXPECT_FALSE(buffer->load(&folder, "s.wav"));
    EXPECT_EQ(buffer->loaded, 0);
    buffer->play();
    EXPECT_FALSE(buffer->is_playing());
    const INT_U32 started = get_ms_time();
    buffer.reset();
    EXPECT_LT(get_ms_time() - started, 2500u);   // no 5-second wait for a thread that is gone

    // A device that appears later is used by the next first buffer.
    use_device("default");
    SOUND_BUFFER again;
    EXPECT_TRUE(sound_thread_running());
    EXPECT_TRUE(again.load(&folder, "s.wav"));
}

TEST_F(SoundDevice, FirstBufferStartsTheOneThreadAndTheLastStopsIt)
{
    sound_test_nap_ms(20);   // an earlier test's detached mixer is gone by now
    const int before = sound_test_thread_count();
    const INT_U16 saved = sound_debug_stream()->flags;
    sound_debug_stream()->flags = DEBUG_WRITE_TO_CONSOLE;
    testing::internal::CaptureStdout();
    auto first = std::make_unique<SOUND_BUFFER>();
    EXPECT_TRUE(sound_thread_running());
    EXPECT_EQ(sound_test_thread_count(), before + 1);
    auto second = std::make_unique<SOUND_BUFFER>();
    EXPECT_EQ(sound_test_thread_count(), before + 1);
    EXPECT_EQ(sound_buffer_count, 2);
    first.reset();
    EXPECT_TRUE(sound_thread_running());
    second.reset();
    const std::string log = testing::internal::GetCapturedStdout();
    sound_debug_stream()->flags = saved;
    EXPECT_FALSE(sound_thread_running());
    EXPECT_EQ(sound_buffer_count, 0);
    EXPECT_EQ(voice_list, nullptr);
    EXPECT_TRUE(sound_test_wait_for([&] { return sound_test_thread_count() == before; }));
    EXPECT_EQ(log,
              "Buffer index 0 created\nBuffer index 1 created\nBuffer index 1 destoyed\nBuffer index 0 destoyed\n");

    // A new buffer starts a new thread.
    SOUND_BUFFER third;
    EXPECT_TRUE(sound_thread_running());
    EXPECT_EQ(sound_test_thread_count(), before + 1);
}

TEST_F(SoundDevice, IdleWaitOfZeroDoesNotSpin)
{
    const INT_U32 saved = get_idle_wait();
    set_idle_wait(0);
    {
        SOUND_BUFFER buffer;
        MEMORY_DEVICE device(bytes_of(wav_file(1, 44100, 16, wav_samples16({3, 4}))));
        ASSERT_TRUE(buffer.load_voice(&device));
        // The idle mixer sleeps at least a millisecond per pass: about 200
        // sleeps in 200 ms, where a sleep of 0 would come back thousands of times.
        const long before = sound_test_other_thread_sleeps();
        sound_test_nap_ms(200);
        EXPECT_LT(sound_test_other_thread_sleeps() - before, 400);
        play_through(buffer);
    }
    set_idle_wait(saved);
    EXPECT_EQ(read_capture(default_capture), (std::vector<INT_S16>{3, 3, 4, 4}));
}

TEST_F(SoundDevice, VolumeAndPanChangeWhileTheMixerLoops)
{
    // Changing volume, pan and voices while a looping voice plays: the
    // thread sanitizer watches these.
    SOUND_BUFFER looping;
    MEMORY_DEVICE device(bytes_of(wav_file(2, 44100, 16, wav_samples16(std::vector<INT_S16>(600, 1000)))));
    ASSERT_TRUE(looping.load_voice(&device));
    looping.loop = 1;
    looping.play();
    for (int i = 0; i < 200; i++) {
        looping.set_volume(i % 101);
        looping.set_pan(i % 201 - 100);
        SOUND_BUFFER passing;
        MEMORY_DEVICE other(bytes_of(wav_file(1, 22050, 8, std::string(64, '\x90'))));
        ASSERT_TRUE(passing.load_voice(&other));
        passing.play();
        if (i % 50 == 0) {
            EXPECT_TRUE(looping.is_playing());
        }
    }
    looping.stop();
    EXPECT_FALSE(looping.is_playing());
}
