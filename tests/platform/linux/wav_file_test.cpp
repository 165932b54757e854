// The WAV chunk reader on damaged and odd files, playing times, and the note
// synthesiser's files.
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/debug_stream.h"
#include "core/folder.h"
#include "platform/linux/wav_file.h"
#include "replace_check.h"
#include "sound_test_support.h"
#include "../../support/memory_device.h"

namespace
{

// Captures what the WAV stream (and the standard output) receives.
class WAV_LOG
{
public:
    // The flags are saved before they are changed so the destructor can restore them; routing the
    // WAV stream to the console first makes its messages land in the standard output that the next
    // line starts capturing.
    WAV_LOG() : saved(wav_debug_stream()->flags)
    {
        wav_debug_stream()->flags = DEBUG_WRITE_TO_CONSOLE;
        testing::internal::CaptureStdout();
    }
    // A capture that text() did not end is ended here and discarded, so the next WAV_LOG in a loop
    // can start its own capture; the stream's flags go back to what they were before.
    ~WAV_LOG()
    {
        if (!taken)
            testing::internal::GetCapturedStdout();
        wav_debug_stream()->flags = saved;
    }
    // Ends the capture and hands back everything written since construction; call it at most once,
    // since the capture is over afterwards.
    std::string text()
    {
        taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    INT_U16 saved;
    // Set by text() so the destructor does not end a capture that is already ended.
    bool taken = false;
};

// The RIFF header takes 12 bytes and this chunk 8 + 16 = 24, so a chunk after it starts at offset
// 36; stereo 22050 Hz 16-bit gives a block align of 2 × 2 = 4 and a byte rate of 22050 × 4 =
// 88200.
const std::string FMT = wav_chunk("fmt ", wav_fmt_body(2, 22050, 16));
// Eight header bytes and eight body bytes: after FMT its body starts at 12 + 24 + 8 = 44, the
// offset most passing cases expect.
const std::string DATA = wav_chunk("data", std::string(8, '\x11'));

struct HEADER_CASE
{
    const char* name;
    std::string file;
    bool result;
    // Checked, with data_length, only when result is true.
    INT_U32 data_offset;   // when read
    INT_U32 data_length;
    // Each text is searched for after the end of the previous match, so both presence and order
    // are checked.
    std::vector<std::string> texts;   // appear in this order in the log
};

} // namespace

TEST(WavHeader, ChunkWalkTable)
{
    // Worked offsets: a 4-byte LIST chunk ahead of fmt adds 8 + 4 bytes, so the data starts at 44
    // + 12 = 56; an 18-byte fmt body adds 2, giving 46. A wrapped chunk after the data still
    // succeeds because the data was already stored, while one before the data ends the walk with
    // nothing stored. A fmt size of 0xFFFFFFF0 minus the 16 expected bytes leaves 0xFFFFFFE0,
    // logged as -32.
    const HEADER_CASE cases[] = {
        {"plain file", wav_riff(FMT + DATA), true, 44, 8,
         {"Starting WAV load\n", "Found RIFF header\n", "Got WAVE format RIFF\n", "Reading subchunk from file offset 12\n",
          "Got 'fmt ' subchunk\n", "\tFormat subchunk read in\n", "Reading subchunk from file offset 36\n",
          "Got 'data' subchunk\n", "\tData offset stored (length 8)\n", "Complete\n\n"}},
        {"LIST before fmt", wav_riff(wav_chunk("LIST", "abcd") + FMT + DATA), true, 56, 8,
         {"Got 'LIST' subchunk\n", "\tSubchunk skipped (length 4)\n", "Got 'fmt ' subchunk\n", "Complete\n\n"}},
        {"fmt of 18 bytes", wav_riff(wav_chunk("fmt ", wav_fmt_body(2, 22050, 16) + "xy") + DATA), true, 46, 8,
         {"\tMalformed format subchunk which contains extra byes! (is 18 bytes should be 16 bytes)\n\tWill continue "
          "assuming start of fmt chunk is valid.\n\tSkipping 2 bytes.\n",
          "\tFormat subchunk read in\n", "\tData offset stored (length 8)\n"}},
        {"two data chunks report the first", wav_riff(FMT + DATA + wav_chunk("data", "zz")), true, 44, 8,
         {"\tData offset stored (length 8)\n", "\tSubchunk skipped (length 2)\n", "Complete\n\n"}},
        {"trailing bytes under 8", wav_riff(FMT + DATA) + "\x01\x02\x03", true, 44, 8,
         {"Incompete subchunk header (most likely trailing bytes at end of file)\n\t", "0x1 0x2 0x3 \n", "Complete\n\n"}},
        {"no RIFF", "RIFX" + wav_riff(FMT + DATA).substr(4), false, 0, 0, {"RIFF header missing\n"}},
        {"empty file", "", false, 0, 0, {"RIFF header missing\n"}},
        {"no WAVE", std::string("RIFF\x10\0\0\0WAVX", 12) + FMT + DATA, false, 0, 0, {"RIFF format is not WAVE\n"}},
        {"fmt under 16", wav_riff(wav_chunk("fmt ", std::string(14, '\0')) + DATA), false, 0, 0,
         {"\tFormat subchunk does not contain enough byes!\n"}},
        {"no data chunk", wav_riff(FMT), false, 0, 0, {"Complete\n\n"}},
        {"no fmt chunk", wav_riff(DATA), false, 0, 0, {"Complete\n\n"}},
        // 0xFFFFFFF0 added to a 32-bit position would wrap and walk backwards.
        {"wrapping chunk size ends the walk", wav_riff(FMT + DATA + wav_chunk_sized("JUNK", 0xFFFFFFF0u, "abc")), true, 44,
         8, {"\tSubchunk skipped (length 4294967280)\n", "Complete\n\n"}},
        {"wrapping size before the data", wav_riff(FMT + wav_chunk_sized("JUNK", 0xFFFFFFF0u, "") + DATA), false, 0, 0,
         {"Complete\n\n"}},
        {"wrapping fmt size", wav_riff(wav_chunk_sized("fmt ", 0xFFFFFFF0u, wav_fmt_body(2, 22050, 16)) + DATA), false,
         0, 0, {"Skipping -32 bytes.\n", "Complete\n\n"}},
        {"data beyond the file", wav_riff(FMT + wav_chunk_sized("data", 9, std::string(8, 'x'))), false, 0, 0,
         {"\tData subchunk reaches past the end of the file (length 9, 8 bytes left)\n"}},
        {"data length 0xFFFFFFFF", wav_riff(FMT + wav_chunk_sized("data", 0xFFFFFFFFu, "abcd")), false, 0, 0,
         {"(length 4294967295, 4 bytes left)\n"}},
        {"data exactly to the end", wav_riff(FMT + wav_chunk("data", "")), true, 44, 0, {"Complete\n\n"}},
    };
    // Each case gets its own device, format and capture, so no state carries from one case to the
    // next.
    for (const HEADER_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        MEMORY_DEVICE device(std::vector<INT_U8>(c.file.begin(), c.file.end()));
        WAV_FORMAT format;
        WAV_LOG log;
        const bool result = read_wav_header(&device, &format);
        // The log is taken before any EXPECT runs, so gtest's own failure output never ends up in
        // the captured text.
        const std::string text = log.text();
        EXPECT_EQ(result, c.result) << text;
        if (c.result) {
            EXPECT_EQ(format.data_offset, c.data_offset);
            EXPECT_EQ(format.data_length, c.data_length);
            // Every passing case carries the same fmt body, so these fields never change from case
            // to case.
            EXPECT_EQ(format.channels, 2);
            EXPECT_EQ(format.sample_rate, 22050u);
            EXPECT_EQ(format.byte_rate, 88200u);
            EXPECT_EQ(format.block_align, 4);
            EXPECT_EQ(format.bits_per_sample, 16);
            EXPECT_EQ(format.format_tag, 1);
            // The reader leaves the device at the end of the file even when a later chunk is only
            // skipped or trailing bytes follow.
            EXPECT_EQ(device.position, c.file.size());   // left at its end
        }
        size_t from = 0;
        for (const std::string& expected : c.texts) {
            const size_t at = text.find(expected, from);
            EXPECT_NE(at, std::string::npos) << "missing " << expected << " in\n" << text;
            // On a miss, from stays put, so the remaining texts are still looked for after the
            // last match.
            if (at != std::string::npos)
                from = at + expected.size();
        }
    }
}

TEST(WavHeader, DevicesThatStopDeliveringEndTheWalk)
{
    // The layout is RIFF header 0-11, fmt chunk 12-35, data header 36-43, data body 44-51, and the
    // LIST chunk from 52.
    const std::string file = wav_riff(FMT + DATA + wav_chunk("LIST", std::string(40, 'l')));
    // Once the data chunk's header (bytes 36-43) is read, the walk has all it needs.
    const std::pair<size_t, bool> cases[] = {{0, false}, {12, false}, {20, false}, {40, false}, {44, true}, {52, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        MEMORY_DEVICE device(std::vector<INT_U8>(file.begin(), file.end()));
        // The device stops delivering after this many bytes. Limits of 0, 12, 20 and 40 cut off
        // before the data header is complete and fail; 44 and 52 cut off only the data body or the
        // LIST chunk, which the result does not need.
        device.fail_after = c.first;
        WAV_FORMAT format;
        EXPECT_EQ(read_wav_header(&device, &format), c.second);
    }
    // Short transfers still read every chunk.
    MEMORY_DEVICE device(std::vector<INT_U8>(file.begin(), file.end()));
    // With transfers of 3 bytes, the 4-byte ids and sizes arrive split across reads, and the
    // result must match a whole-file read.
    device.piece = 3;
    WAV_FORMAT format;
    ASSERT_TRUE(read_wav_header(&device, &format));
    EXPECT_EQ(format.data_offset, 44u);
    EXPECT_EQ(format.sample_rate, 22050u);
}

// The header sits behind six bytes of other data; the reported data offset counts from the start
// of the device, 6 + 44 = 50, not from the RIFF header.
TEST(WavHeader, ReadsFromTheDevicePosition)
{
    const std::string file = "prefix" + wav_riff(FMT + DATA);
    MEMORY_DEVICE device(std::vector<INT_U8>(file.begin(), file.end()));
    device.seek(6, false);
    WAV_FORMAT format;
    ASSERT_TRUE(read_wav_header(&device, &format));
    EXPECT_EQ(format.data_offset, 50u);
}

// The length is the whole seconds of a data chunk's bytes divided by the byte rate: 176500 / 88200
// truncates to 2, and 8 / 88200 to 0.
TEST(WavLength, SecondsOfTheLastDataChunk)
{
    TEMP_TREE tree;
    FOLDER folder = folder_at(tree.path());
    struct CASE
    {
        const char* name;
        std::string file;
        INT_U32 seconds;
    };
    // 22050 Hz 16-bit stereo: 88200 bytes per second.
    const CASE cases[] = {
        {"two seconds", wav_riff(FMT + wav_chunk("data", std::string(176400 + 100, 'a'))), 2},
        {"under a second", wav_riff(FMT + DATA), 0},
        {"the last data chunk counts", wav_riff(FMT + DATA + wav_chunk("data", std::string(88200 * 3, 'b'))), 3},
        {"data before any format", wav_riff(wav_chunk("data", std::string(88200 * 3, 'b')) + FMT), 0},
        {"byte rate 0", wav_riff(wav_chunk("fmt ", wav_fmt_body(2, 0, 16)) + wav_chunk("data", std::string(1000, 'c'))), 0},
        {"damaged", "RIFF" + std::string(40, 'x'), 0},
        {"data beyond the file", wav_riff(FMT + wav_chunk_sized("data", 88200 * 2, "abc")), 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so only the case being checked is on disk.
        tree.write_file("t.wav", c.file);
        EXPECT_EQ(wav_length_seconds(&folder, "t.wav"), c.seconds);
    }
    EXPECT_EQ(wav_length_seconds(&folder, "missing.wav"), 0u);
}

namespace
{

class WavSynth : public ::testing::Test
{
protected:
    // The folder is built from tree.path(), which works only because tree is declared before
    // folder and so is constructed first.
    WavSynth() : folder(folder_at(tree.path())) {}

    // A failed write is reported without stopping the test, which then goes on with whatever file
    // is there.
    std::string written(const char* notes, INT_S32 tempo, const NOTE_SYNTH_SETTINGS* settings = nullptr)
    {
        EXPECT_TRUE(write_note_string_wav(&folder, "n.wav", notes, tempo, settings));
        return tree.read_file("n.wav");
    }
    // Reads the little-endian signed 16-bit samples after the 44-byte header; a lone last byte is
    // dropped. It fits only 16-bit files.
    static std::vector<INT_S16> samples16(const std::string& file)
    {
        std::vector<INT_S16> out;
        for (size_t i = 44; i + 1 < file.size(); i += 2)
            out.push_back(static_cast<INT_S16>(static_cast<INT_U8>(file[i]) | (static_cast<INT_U8>(file[i + 1]) << 8)));
        return out;
    }
    // The 44 bytes the synthesiser writes before its samples.
    static std::string written_header(INT_U16 channels, INT_U32 rate, INT_U16 bits, INT_U32 data_bytes)
    {
        return "RIFF" + wav_u32(data_bytes + 36) + "WAVE" + wav_chunk("fmt ", wav_fmt_body(channels, rate, bits)) +
               "data" + wav_u32(data_bytes);
    }
    // Sign changes from negative to non-negative: one per period.
    static int rising_crossings(const std::vector<INT_S16>& s)
    {
        int count = 0;
        for (size_t i = 1; i < s.size(); i++)
            if (s[i - 1] < 0 && s[i] >= 0)
                count++;
        return count;
    }

    // Must stay above folder, whose initialiser reads it.
    TEMP_TREE tree;
    FOLDER folder;
};

} // namespace

TEST_F(WavSynth, OneSecondOfC)
{
    // A length of 5 at tempo 1000 lasts one second: 22050 mono 16-bit samples, 44100 bytes. The
    // 644 crossings give the tone's frequency.
    const std::string file = written("5C", 1000);
    ASSERT_EQ(file.size(), 44u + 44100u);
    EXPECT_EQ(file.substr(0, 44), written_header(1, 22050, 16, 44100));
    const std::vector<INT_S16> s = samples16(file);
    EXPECT_NEAR(rising_crossings(s), 644, 2);
    // The first sample is silent, and the last must be near silence, so the envelope both rises
    // and releases inside the note.
    EXPECT_EQ(s[0], 0);
    // The peak is reached after the attack; the end has released to silence.
    int peak = 0;
    for (INT_S16 v : s)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 32000);
    EXPECT_LE(std::abs(static_cast<int>(s.back())), 200);
}

TEST_F(WavSynth, NotesLengthsAndOctaves)
{
    struct CASE
    {
        const char* name;
        const char* notes;
        INT_S32 tempo;
        size_t data_bytes;
        int crossings;   // -1: not checked
    };
    // Worked numbers: upper-case C in octave 3 doubles the lower-case 644 to 1288; A at 5/3 of C
    // is 644 × 5 / 3 ≈ 1073. Length 1 gives 5513 samples (11026 bytes), a quarter of 22050 rounded
    // up. Length 9 at tempo 500 is four times 0.5 s, 88200 bytes of rest. "3CD" is two notes of
    // half a second each, 2 × 22050 bytes. A negative tempo still gives a file, with an empty data
    // chunk.
    const CASE cases[] = {
        {"octave 3, lower case c", "O3c", 1000, 44100, 644},
        {"octave 3, upper case C", "O3C", 1000, 44100, 1288},
        {"A is five thirds", "5A", 1000, 44100, 1073},
        {"length 1 is a quarter", "1C", 1000, 11026, -1},
        {"length 9 is four", "9&", 500, 88200, 0},
        {"sharp E and B are skipped", "E#B#", 1000, 0, -1},
        {"rest and other bytes", "&x#!", 1000, 44100, 0},
        {"O at the end stops", "CO", 1000, 44100, -1},
        {"negative tempo writes nothing", "C", -5, 0, -1},
        {"two notes", "3CD", 1000, 44100, -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = written(c.notes, c.tempo);
        EXPECT_EQ(file.size() - 44, c.data_bytes);
        // Both size fields must match the samples actually written: the data size at offset 40 and
        // the RIFF size at offset 4.
        EXPECT_EQ(file.substr(40, 4), wav_u32(static_cast<INT_U32>(c.data_bytes)));
        EXPECT_EQ(file.substr(4, 4), wav_u32(static_cast<INT_U32>(c.data_bytes + 36)));
        if (c.crossings >= 0) {
            EXPECT_NEAR(rising_crossings(samples16(file)), c.crossings, 2);
        }
    }
}

TEST_F(WavSynth, ShortNoteStaysBelowItsPeak)
{
    // 0.3 s is shorter than attack + release (0.4 s).
    const std::vector<INT_S16> s = samples16(written("5C", 300));
    // 0.3 s at 22050 Hz is 6615 samples, so more than 6600 must be there.
    ASSERT_GT(s.size(), 6600u);
    int peak = 0;
    for (INT_S16 v : s)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    // The note ends before the envelope gets to sustain, so the peak stays under 80 % of 32767 but
    // well above the attack's start.
    EXPECT_LT(peak, 26214);   // the sustain level 80 % of 32767
    EXPECT_GT(peak, 10000);
}

TEST_F(WavSynth, EightBitStereoAndSettings)
{
    NOTE_SYNTH_SETTINGS settings;
    settings.sixteen_bit = 0;
    settings.stereo = 1;
    settings.sample_rate = 8000;
    settings.volume = 50;
    // A one-second rest and a one-second C, at 8000 Hz with 2 channels of 1 byte, make 2 × 8000 ×
    // 2 = 32000 data bytes, a rest in the first 16000 and the note in the rest.
    const std::string file = written("5&C", 1000, &settings);
    EXPECT_EQ(file.substr(0, 44), written_header(2, 8000, 8, 32000));
    ASSERT_EQ(file.size(), 44u + 32000u);
    // A rest is the middle byte; each sample is written twice.
    EXPECT_EQ(file[44], '\x7f');
    EXPECT_EQ(file[44 + 15999], '\x7f');
    int low = 255, high = 0;
    // Starting at an even offset keeps i and i + 1 on the left and right bytes of one frame.
    for (size_t i = 44 + 16000; i < file.size(); i += 2) {
        EXPECT_EQ(file[i], file[i + 1]);
        low = std::min(low, static_cast<int>(static_cast<INT_U8>(file[i])));
        high = std::max(high, static_cast<int>(static_cast<INT_U8>(file[i])));
    }
    // Volume 50: a peak of 63 around 127.
    EXPECT_GE(low, 127 - 63);
    EXPECT_LE(high, 127 + 63);
    // The minimum must also come close to the 63 limit, so the volume really reaches its peak.
    EXPECT_LT(low, 127 - 50);
}

TEST_F(WavSynth, HarmonicsAndPulsingStayInRange)
{
    NOTE_SYNTH_SETTINGS settings;
    settings.even_harmonics = 1;
    settings.odd_harmonics = 1;
    settings.pulsing = 1;
    // Length 9 at tempo 1000 is four seconds, 88200 samples; the sum of harmonics and pulsing must
    // reach the 32767 ceiling rather than wrapping to negative.
    const std::vector<INT_S16> loud = samples16(written("9C", 1000, &settings));
    EXPECT_EQ(loud.size(), 88200u);
    EXPECT_NE(std::count(loud.begin(), loud.end(), 32767), 0);   // clipped, not wrapped

    // Pulsing with a decay of 0 divides 0 by 0: those samples are silence.
    settings = NOTE_SYNTH_SETTINGS();
    settings.pulsing = 1;
    settings.decay = 0;
    const std::vector<INT_S16> s = samples16(written("5C", 1000, &settings));
    ASSERT_EQ(s.size(), 22050u);
    EXPECT_EQ(s[22050 / 2], 0);
}

TEST_F(WavSynth, FailedWritesAnswerFalse)
{
    // A file size limit stands in for a full disk.
    struct rlimit saved;
    // The limit is restored below, before any check that could end the test, so later tests and
    // the temporary tree are not held to 10000 bytes.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that going past the limit makes the write fail rather than ending the
    // process.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // The one-second C needs 44 + 44100 bytes, well past 10000.
    limited.rlim_cur = 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool result = write_note_string_wav(&folder, "full.wav", "5C", 1000, nullptr);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(result);

    // A folder that does not exist also makes the write answer false.
    FOLDER missing = folder_at(tree.path() + "/no/such/folder");
    EXPECT_FALSE(write_note_string_wav(&missing, "n.wav", "C", 1000, nullptr));
}

namespace
{

class WavReplacing : public ::testing::TestWithParam<REPLACE_CASE>
{
};

// A melody replaces an old file only when complete.
TEST_P(WavReplacing, WritesAsideAndRenames)
{
    TEMP_TREE tree;
    // The writer is a short melody, "1C" at tempo 100; check_replacing_writer gets the path and
    // file name to use for each case.
    check_replacing_writer(GetParam(), tree, [](const std::string& path, const std::string& name) {
        FOLDER folder = folder_at(path);
        return write_note_string_wav(&folder, name.c_str(), "1C", 100, nullptr);
    });
}

// One instance per entry of replace_cases, named by replace_case_name.
INSTANTIATE_TEST_SUITE_P(Cases, WavReplacing, ::testing::ValuesIn(replace_cases), replace_case_name);

} // namespace
