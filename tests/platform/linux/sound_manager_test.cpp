// The buffer pool: counts, spare buffers, limits and the lines it logs.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/debug_stream.h"
#include "platform/linux/sound_buffer.h"
#include "platform/linux/sound_manager.h"
#include "sound_test_support.h"

namespace
{

// Each test gets its own tree holding tick.wav (one channel, 44100 Hz, three 16-bit samples) and
// hum.wav (two channels, 22050 Hz, 500 samples, so 250 frames). The sound debug stream is switched
// to console output only, so its log lines land on stdout where capture() can read them.
class SoundManager : public SOUND_DEVICE_FIXTURE
{
protected:
    void SetUp() override
    {
        SOUND_DEVICE_FIXTURE::SetUp();
        write_wav("tick.wav", wav_file(1, 44100, 16, wav_samples16({100, 200, 300})));
        write_wav("hum.wav", wav_file(2, 22050, 16, wav_samples16(std::vector<INT_S16>(500, 50))));
        folder = app_folder();
        // Kept so TearDown can put back whatever flags the stream had before this test changed
        // them.
        saved = sound_debug_stream()->flags;
        sound_debug_stream()->flags = DEBUG_WRITE_TO_CONSOLE;
    }
    void TearDown() override
    {
        // A test that stops early, for example on a failed ASSERT, can leave a stdout capture
        // open; ending it here keeps it from running on past the test.
        if (capturing)
            testing::internal::GetCapturedStdout();
        sound_debug_stream()->flags = saved;
        // The flags are restored and the capture is closed before the base fixture clears the base
        // path and the tree goes.
        SOUND_DEVICE_FIXTURE::TearDown();
    }
    void capture()
    {
        testing::internal::CaptureStdout();
        capturing = true;
    }
    // Paired with capture(): it ends the capture and clears the flag, so TearDown does not end it
    // a second time.
    std::string captured()
    {
        capturing = false;
        return testing::internal::GetCapturedStdout();
    }

    FOLDER folder;
    INT_U16 saved = 0;
    bool capturing = false;
};

} // namespace

// The requested count is clamped to the range 1 to 20, so 0 and -4 each make one buffer and 50
// makes twenty.
TEST_F(SoundManager, InitLimitsTheCountAndShutdownEmpties)
{
    struct CASE
    {
        INT_S16 asked, made;
    } cases[] = {{0, 1}, {-4, 1}, {1, 1}, {5, 5}, {20, 20}, {50, 20}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.asked);
        SOUND_MANAGER manager;
        capture();
        manager.init(c.asked);
        const std::string log = captured();
        EXPECT_EQ(manager.count, c.made);
        EXPECT_EQ(sound_buffer_count, c.made);
        EXPECT_TRUE(sound_thread_running());
        EXPECT_NE(log.find("Buffer index 0 created\n"), std::string::npos);
        EXPECT_NE(log.find("Starting with " + std::to_string(c.made) + " buffers\n"), std::string::npos) << log;
        // No buffer is created at the index equal to the count, which is one past the last valid
        // index.
        EXPECT_EQ(log.find("Buffer index " + std::to_string(c.made) + " created"), std::string::npos);

        // Shutdown frees the array, destroys every buffer and stops the sound thread before it
        // logs "Shutdown".
        capture();
        manager.shutdown();
        const std::string down = captured();
        EXPECT_EQ(manager.buffers, nullptr);
        EXPECT_EQ(sound_buffer_count, 0);
        EXPECT_FALSE(sound_thread_running());
        // Last buffer first.
        EXPECT_EQ(down.find("Buffer index " + std::to_string(c.made - 1) + " destoyed\n"), 0u) << down;
        EXPECT_NE(down.find("Buffer index 0 destoyed\nShutdown\n"), std::string::npos) << down;
    }
}

// Calling init on a manager that is already running shuts the old pool down first, and the
// destructor shuts down whatever pool is still live.
TEST_F(SoundManager, InitAgainAndDestructionShutDown)
{
    {
        SOUND_MANAGER manager;
        manager.init(3);
        capture();
        manager.init(2);
        const std::string log = captured();
        EXPECT_NE(log.find("Shutdown\n"), std::string::npos);
        EXPECT_LT(log.find("Shutdown\n"), log.find("Starting with 2 buffers\n"));
        EXPECT_EQ(sound_buffer_count, 2);
    }
    EXPECT_EQ(sound_buffer_count, 0);
    EXPECT_FALSE(sound_thread_running());
}

// Volume and pan are clamped to the range -100 to 100 before use, so 150 becomes 100 and -300
// becomes -100. The call returns the number of the buffer it played on.
TEST_F(SoundManager, PlayClampsAndLogsWhatItUsed)
{
    SOUND_MANAGER manager;
    manager.init(2);
    capture();
    EXPECT_EQ(manager.play(1, &folder, "tick.wav", 150, -300, 0), 1);
    const std::string log = captured();
    EXPECT_EQ(log, "play() - Using buffer 1, loop 0, vol 100, pan -100, ok 1\n");
    SOUND_BUFFER* buffer = manager.get_buffer(1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->voice->volume, 100);
    EXPECT_EQ(buffer->voice->pan, -100);
    EXPECT_EQ(buffer->loaded, 1);

    struct CASE
    {
        const char* name;
        INT_S8 number;
        const char* file;
        INT_S32 result;
        const char* line;   // the whole log of the call
    } cases[] = {
        {"missing file", 0, "none.wav", -1, "play() - Using buffer 0, loop 1, vol 40, pan 20, ok 0\n"},
        {"not a WAV", 0, "tick.txt", -1, "play() - Using buffer 0, loop 1, vol 40, pan 20, ok 0\n"},
        {"number past the count", 2, "tick.wav", -1, ""},
        {"negative number", -1, "tick.wav", -1, ""},
        {"good", 0, "tick.wav", 0, "play() - Using buffer 0, loop 1, vol 40, pan 20, ok 1\n"},
    };
    // The file holds plain text with no RIFF header, so loading it fails.
    tree.write_file("tick.txt", "hello");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        capture();
        EXPECT_EQ(manager.play(c.number, &folder, c.file, 40, 20, 1), c.result);
        EXPECT_EQ(captured(), c.line);
    }
    // Stop -1 stops every buffer, which ends the looping "good" case before the manager is
    // destroyed.
    manager.stop(-1);
}

TEST_F(SoundManager, SpareBufferPlayTakesTheFirstIdleOne)
{
    SOUND_MANAGER manager;
    manager.init(3);
    // Looping sounds keep their buffers busy until stopped.
    ASSERT_EQ(manager.play(0, &folder, "hum.wav", 100, 0, 1), 0);
    capture();
    // A spare-buffer play checks buffers from index 0 upward and logs each is_playing check until
    // it finds an idle buffer. Buffer 0 is still busy with its loop, so buffer 1 is taken.
    EXPECT_EQ(manager.play(&folder, "hum.wav", 100, 0, 1), 1);
    EXPECT_EQ(captured(),
              "play() - looking for spare buffer\nis_playing() - buffer 0 ret 1\nis_playing() - buffer 1 ret 0\n"
              "play() - Using buffer 1, loop 1, vol 100, pan 0, ok 1\n");
    ASSERT_EQ(manager.play(2, &folder, "hum.wav", 100, 0, 1), 2);

    capture();
    // With all three buffers looping, every buffer is checked and the call returns -1 without
    // logging any "Using buffer" line.
    EXPECT_EQ(manager.play(&folder, "hum.wav", 100, 0, 1), -1);
    EXPECT_EQ(captured(), "play() - looking for spare buffer\nis_playing() - buffer 0 ret 1\n"
                          "is_playing() - buffer 1 ret 1\nis_playing() - buffer 2 ret 1\n");

    capture();
    manager.stop(1);
    EXPECT_FALSE(manager.is_playing(1));
    EXPECT_TRUE(manager.is_playing(2));
    EXPECT_EQ(captured(), "stop() - buffer 1\nis_playing() - buffer 1 ret 0\nis_playing() - buffer 2 ret 1\n");

    capture();
    manager.stop(-2);
    manager.stop(3);
    EXPECT_FALSE(manager.is_playing(3));
    EXPECT_EQ(captured(), "");   // invalid numbers do nothing and log nothing

    capture();
    // Stop -1 covers all buffers and logs a single line; the loop below confirms that none of them
    // is still playing.
    manager.stop(-1);
    EXPECT_EQ(captured(), "stop() - buffer -1\n");
    for (INT_S8 i = 0; i < 3; i++)
        EXPECT_FALSE(manager.get_buffer(i)->is_playing());
}

TEST_F(SoundManager, VolumePanAndBufferLookups)
{
    SOUND_MANAGER manager;
    manager.init(2);
    capture();
    // Out-of-range values are clamped as play clamps them. Calls on invalid buffer numbers are
    // ignored and log nothing, and the get_buffer log line has no trailing newline.
    manager.set_volume(0, 250);
    manager.set_pan(1, -250);
    manager.set_volume(5, 10);
    manager.set_pan(-1, 10);
    SOUND_BUFFER* buffer = manager.get_buffer(0);
    EXPECT_EQ(manager.get_buffer(2), nullptr);
    EXPECT_EQ(captured(),
              "set_volume() - buffer 0, volume 100\nset_pan() - buffer 1, volume -100\nget_buffer() - buffer 0");
    EXPECT_EQ(buffer, &manager.buffers[0]);
    EXPECT_EQ(manager.buffers[0].voice->volume, 100);
    EXPECT_EQ(manager.buffers[1].voice->pan, -100);

    // After shutdown the count is zero. An explicit play, is_playing, get_buffer and stop then do
    // nothing and log nothing. A spare play logs only its search line, since there are no buffers
    // to check.
    manager.shutdown();
    capture();
    EXPECT_EQ(manager.play(0, &folder, "tick.wav", 1, 1, 0), -1);
    EXPECT_EQ(manager.play(&folder, "tick.wav", 1, 1, 0), -1);
    EXPECT_FALSE(manager.is_playing(0));
    EXPECT_EQ(manager.get_buffer(0), nullptr);
    manager.stop(-1);
    EXPECT_EQ(captured(), "play() - looking for spare buffer\n");
}

TEST_F(SoundManager, NoDeviceMakesEveryPlayFail)
{
    // The name must be written before init, because it is read when the mixer opens. "nosuch" is
    // not a PCM in the test configuration, so the device cannot be opened.
    use_device("nosuch");
    SOUND_MANAGER manager;
    manager.init(2);
    capture();
    // Buffer 0 is idle, so the spare-buffer play picks it as well and fails in the same way.
    EXPECT_EQ(manager.play(0, &folder, "tick.wav", 100, 0, 0), -1);
    EXPECT_EQ(manager.play(&folder, "tick.wav", 100, 0, 0), -1);
    EXPECT_FALSE(manager.is_playing(0));
    EXPECT_EQ(captured(), "play() - Using buffer 0, loop 0, vol 100, pan 0, ok 0\n"
                          "play() - looking for spare buffer\nis_playing() - buffer 0 ret 0\n"
                          "play() - Using buffer 0, loop 0, vol 100, pan 0, ok 0\n"
                          "is_playing() - buffer 0 ret 0\n");
}
