// The mixing cycle on voices made by hand: gains, clipping and positions.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/sound_buffer.h"

namespace
{

// A voice outside any list, playing its frames from the start.
struct HAND_VOICE
{
    // The length is counted in bytes, two per sample. Setting the end position to that length
    // makes the voice play from the first frame to the last, and a null next pointer makes it a
    // one-voice list.
    HAND_VOICE(const std::vector<INT_S16>& frames, INT_S32 volume, INT_S32 pan, bool loop) : samples(frames)
    {
        pthread_mutex_init(&voice.lock, nullptr);
        voice.samples = samples.data();
        voice.length = static_cast<INT_S32>(samples.size() * 2);
        voice.read_position = 0;
        voice.end_position = voice.length;
        voice.loop = loop ? 1 : 0;
        voice.volume = volume;
        voice.pan = pan;
        voice.next = nullptr;
    }
    ~HAND_VOICE() { pthread_mutex_destroy(&voice.lock); }

    // Declared before voice, so the vector is built first and voice.samples points into storage
    // that lives as long as the voice.
    std::vector<INT_S16> samples;
    SOUND_VOICE voice;
};

// frames pairs (left, right) repeated to fill count frames.
std::vector<INT_S16> repeated(INT_S16 left, INT_S16 right, int count)
{
    // Each frame adds two samples, so 10 frames give 20 samples, or 40 bytes.
    std::vector<INT_S16> out;
    for (int i = 0; i < count; i++) {
        out.push_back(left);
        out.push_back(right);
    }
    return out;
}

struct VOICE_CASE
{
    INT_S16 left, right;
    INT_S32 volume, pan;
};

struct MIX_CASE
{
    const char* name;
    std::vector<VOICE_CASE> voices;
    INT_S16 expected_left, expected_right;
};

} // namespace

// The gain follows these points: volume 100 gives 1, volume 50 gives 0.1 and volume 0 gives 0.01.
// Pan applies the same curve to the opposite side, so pan 50 cuts the left channel to a tenth.
// Each voice's addition is clipped in turn: 30000+30000 clips to 32767, then adding -30000 gives
// 2767, not 30000.
TEST(SoundMix, GainsPanAndClippingFollowTheCurve)
{
    const MIX_CASE cases[] = {
        {"unchanged at volume 100, pan 0", {{1000, -2000, 100, 0}}, 1000, -2000},
        {"volume 50 is a tenth", {{1000, -2000, 50, 0}}, 100, -200},
        {"volume 0 still plays at a hundredth", {{1000, -2000, 0, 0}}, 10, -20},
        {"pan 100 leaves a hundredth on the left", {{1000, -2000, 100, 100}}, 10, -2000},
        {"pan -100 leaves a hundredth on the right", {{1000, -2000, 100, -100}}, 1000, -20},
        {"pan 50 at volume 100", {{1000, 1000, 100, 50}}, 100, 1000},
        {"negative samples truncate toward zero", {{-999, 999, 50, 0}}, -99, 99},
        {"two voices within the scale add", {{1000, -2000, 50, 0}, {30000, -30000, 100, 0}}, 30100, -30200},
        {"two loud voices clip at the limits", {{30000, -30000, 100, 0}, {30000, -30000, 100, 0}}, 32767, -32768},
        {"full-scale sums clip, never wrap", {{-32768, 1, 100, 0}, {-1, 32767, 100, 0}}, -32768, 32767},
        {"each voice's addition clips, in list order",
         {{30000, 100, 100, 0}, {30000, 100, 100, 0}, {-30000, -100, 100, 0}}, 2767, 100},
    };
    for (const MIX_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Voices are held by unique_ptr so their addresses stay fixed as the vector grows, since
        // the next links point at them.
        std::vector<std::unique_ptr<HAND_VOICE>> voices;
        for (const VOICE_CASE& v : c.voices) {
            voices.push_back(std::make_unique<HAND_VOICE>(repeated(v.left, v.right, 10), v.volume, v.pan, false));
            if (voices.size() > 1)
                voices[voices.size() - 2]->voice.next = &voices.back()->voice;
        }
        INT_S16 buffer[SOUND_CYCLE_BYTES / 2];
        // The 0x55 fill makes untouched samples visible. The expected values show that the first
        // voice writes its frames rather than adding to the fill.
        memset(buffer, 0x55, sizeof buffer);
        // The return value is the number of bytes mixed: 10 frames times 4 bytes gives 40.
        ASSERT_EQ(mix_sound_cycle(&voices[0]->voice, buffer), 40);
        for (int k = 0; k < 20; k += 2) {
            EXPECT_EQ(buffer[k], c.expected_left) << "frame " << k / 2;
            EXPECT_EQ(buffer[k + 1], c.expected_right) << "frame " << k / 2;
        }
        // Bytes past the cycle's end are not touched.
        EXPECT_EQ(static_cast<INT_U16>(buffer[20]), 0x5555);
        for (auto& v : voices) {
            // A voice that is not looping resets both positions to 0 when it ends.
            EXPECT_EQ(v->voice.read_position, 0);
            EXPECT_EQ(v->voice.end_position, 0);   // ended, not looping
        }
    }
}

TEST(SoundMix, ShorterVoiceAddsOnlyToItsFrames)
{
    HAND_VOICE longer(repeated(100, 200, 30), 100, 0, false);
    HAND_VOICE shorter(repeated(1, 2, 5), 100, 0, false);
    // The shorter voice comes second: it adds into frames the longer one wrote.
    longer.voice.next = &shorter.voice;
    INT_S16 buffer[SOUND_CYCLE_BYTES / 2] = {};
    // The return value is the longest voice's length: 30 frames times 4 bytes gives 120. Index 9
    // is the right sample of frame 4, so 200+2 gives 202, and index 10 is frame 5, which comes
    // from the longer voice alone.
    ASSERT_EQ(mix_sound_cycle(&longer.voice, buffer), 120);
    EXPECT_EQ(buffer[0], 101);
    EXPECT_EQ(buffer[9], 202);
    EXPECT_EQ(buffer[10], 100);
    EXPECT_EQ(buffer[59], 200);

    // Order reversed: the longer voice adds over the first 5 frames and writes the rest.
    HAND_VOICE a(repeated(100, 200, 30), 100, 0, false);
    HAND_VOICE b(repeated(1, 2, 5), 100, 0, false);
    b.voice.next = &a.voice;
    // The 0x7F fill shows that frames beyond the shorter voice are written by the longer one, not
    // added to what was there: index 10 reads 100.
    memset(buffer, 0x7F, sizeof buffer);
    ASSERT_EQ(mix_sound_cycle(&b.voice, buffer), 120);
    EXPECT_EQ(buffer[0], 101);
    EXPECT_EQ(buffer[10], 100);
    EXPECT_EQ(buffer[59], 200);
}

TEST(SoundMix, LoopEndsShortCycleThenRestartsAtZero)
{
    // 75 frames = 300 bytes: a full cycle of 256, a short one of 44, then from 0.
    std::vector<INT_S16> frames;
    for (int i = 0; i < 75; i++) {
        frames.push_back(static_cast<INT_S16>(i));
        frames.push_back(static_cast<INT_S16>(-i));
    }
    HAND_VOICE looping(frames, 100, 0, true);
    INT_S16 buffer[SOUND_CYCLE_BYTES / 2] = {};

    // Index 126 is the left sample of frame 63, the last of the 64 frames in a 256-byte cycle.
    EXPECT_EQ(mix_sound_cycle(&looping.voice, buffer), 256);
    EXPECT_EQ(buffer[126], 63);
    EXPECT_EQ(looping.voice.read_position, 256);

    // The remaining 44 bytes are frames 64 to 74, so index 21 is the right sample of frame 74. The
    // looping voice then rewinds its read position to 0 and keeps its end position.
    EXPECT_EQ(mix_sound_cycle(&looping.voice, buffer), 44);
    EXPECT_EQ(buffer[0], 64);
    EXPECT_EQ(buffer[21], -74);
    EXPECT_EQ(looping.voice.read_position, 0);
    EXPECT_EQ(looping.voice.end_position, 300);

    EXPECT_EQ(mix_sound_cycle(&looping.voice, buffer), 256);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[2], 1);

    // Stopped voices and voices without samples add nothing.
    looping.voice.end_position = 0;
    EXPECT_EQ(mix_sound_cycle(&looping.voice, buffer), 0);
    looping.voice.end_position = 300;
    looping.voice.samples = nullptr;
    EXPECT_EQ(mix_sound_cycle(&looping.voice, buffer), 0);
    EXPECT_EQ(mix_sound_cycle(nullptr, buffer), 0);
}
