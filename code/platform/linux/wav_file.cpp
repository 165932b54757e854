/*
 * Reads RIFF/WAVE files by walking their chunks, and writes a note string out as a synthesised PCM
 * WAV file. WAV_WALK does the reading for both read_wav_header and wav_length_seconds: it fills a
 * WAV_FORMAT from the "fmt" chunk and records where the first "data" chunk's samples lie. It never
 * seeks past the device's end. For writing, write_note_string_wav parses the string into pitches
 * and lengths through note_frequency and note_seconds, and synthesise_note turns each note into
 * samples. Those samples go through SAMPLE_WRITER into a file created aside. The 44-byte header is
 * written first with zero sizes, its two size fields are patched once the data length is known,
 * and finish_file_aside then completes the file.
 */
#include "platform/linux/wav_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/data_file.h"
#include "core/debug_stream.h"
#include "core/file_aside.h"
#include "core/folder.h"
#include "platform/linux/desktop.h"

namespace
{

// Decodes a little-endian 16-bit value from two bytes, e.g. {0x10, 0x27} gives 0x2710 (10000).
INT_U16 le16(const INT_U8* bytes)
{
    return static_cast<INT_U16>(bytes[0] | (bytes[1] << 8));
}

// Decodes a little-endian 32-bit value; each byte is widened before shifting, so the top byte
// cannot overflow a signed int.
INT_U32 le32(const INT_U8* bytes)
{
    return static_cast<INT_U32>(bytes[0]) | (static_cast<INT_U32>(bytes[1]) << 8) |
           (static_cast<INT_U32>(bytes[2]) << 16) | (static_cast<INT_U32>(bytes[3]) << 24);
}

// Stores the low 16 bits of value, least significant byte first; higher bits are dropped.
void put_le16(INT_U8* out, INT_U32 value)
{
    out[0] = static_cast<INT_U8>(value);
    out[1] = static_cast<INT_U8>(value >> 8);
}

// Writes two 16-bit halves, low half first, so 36 becomes {36, 0, 0, 0}.
void put_le32(INT_U8* out, INT_U32 value)
{
    put_le16(out, value);
    put_le16(out + 2, value >> 16);
}

// Reads up to count bytes, going on after short transfers; the bytes moved.
INT_S32 read_fully(DATA_DEVICE* device, INT_U8* out, INT_S32 count)
{
    // The result is less than count only when the device reports zero or an error before count
    // bytes arrived.
    INT_S32 got = 0;
    while (got < count) {
        INT_S32 n = device->read(out + got, count - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

// The chunk walk shared by read_wav_header and wav_length_seconds. The device's
// length is found by seeking to its end, so any device will do; a seek never
// goes past that end (a u32 size added to the position would wrap and walk
// backwards for ever).
class WAV_WALK
{
public:
    // The constructor zeroes *format, so a failed walk leaves no stale fields. It finds end by
    // seeking to the device's end and then returns to the starting position, so the walk begins
    // where the caller left the device.
    WAV_WALK(DATA_DEVICE* walked, WAV_FORMAT* format) : device(walked), out(format)
    {
        memset(out, 0, sizeof(*out));
        const INT_U32 start = device->tell();
        device->seek(0, true);
        end = device->tell();
        device->seek(start, false);
    }

    // measure: every data chunk is timed into *seconds (the last one counts).
    bool run(bool measure, INT_U32* seconds)
    {
        DEBUG_STREAM* stream = wav_debug_stream();
        debug_printf(stream, "Starting WAV load\n");
        INT_U8 head[8];
        // The first eight bytes are the RIFF tag and the overall size; only the tag is checked,
        // and the walk relies on end instead of that size.
        if (read_fully(device, head, 8) < 4 || memcmp(head, "RIFF", 4) != 0) {
            debug_printf(stream, "RIFF header missing\n");
            return false;
        }
        debug_printf(stream, "Found RIFF header\n");
        if (read_fully(device, head, 4) < 4 || memcmp(head, "WAVE", 4) != 0) {
            debug_printf(stream, "RIFF format is not WAVE\n");
            return false;
        }
        debug_printf(stream, "Got WAVE format RIFF\n");

        bool have_format = false;
        bool have_data = false;
        // Each pass handles one chunk header of a 4-byte tag and a 4-byte size, and leaves the
        // device at the next header or at end.
        for (;;) {
            if (at_end())
                break;
            debug_printf(stream, "Reading subchunk from file offset %ld\n", static_cast<long>(device->tell()));
            INT_U8 chunk[8];
            const INT_S32 got = read_fully(device, chunk, 8);
            // Nothing arriving ends the walk as the end of the file does, also
            // on a device that fails before its end.
            if (got == 0)
                break;
            // A short header gets its up to seven bytes printed to the console. The loop then goes
            // on, and at_end stops it on the next pass when the bytes ran out at the file's end.
            if (got < 8) {
                debug_printf(stream, "Incompete subchunk header (most likely trailing bytes at end of file)\n\t");
                char bytes[8 * 6 + 2] = "";
                for (INT_S32 i = 0; i < got; i++)
                    snprintf(bytes + strlen(bytes), sizeof(bytes) - strlen(bytes), "0x%X ", chunk[i]);
                strcat(bytes, "\n");
                console_print(bytes);
                continue;
            }
            debug_printf(stream, "Got '%c%c%c%c' subchunk\n", chunk[0], chunk[1], chunk[2], chunk[3]);
            const INT_U32 size = le32(chunk + 4);

            // Only the first three bytes are compared, so the tag's fourth byte (normally a space)
            // is not checked.
            if (memcmp(chunk, "fmt", 3) == 0) {
                if (size < 16) {
                    debug_printf(stream, "\tFormat subchunk does not contain enough byes!\n");
                    return false;
                }
                // The body is zero-filled first, so a short read leaves the missing fields as zero
                // and not as stack garbage.
                INT_U8 body[16] = {};
                read_fully(device, body, 16);
                out->format_tag = le16(body);
                out->channels = le16(body + 2);
                out->sample_rate = le32(body + 4);
                out->byte_rate = le32(body + 8);
                out->block_align = le16(body + 12);
                out->bits_per_sample = le16(body + 14);
                // Format extensions beyond the 16 standard bytes are skipped unread; skip clamps
                // to end if the size overstates them.
                if (size > 16) {
                    debug_printf(stream,
                                 "\tMalformed format subchunk which contains extra byes! (is %d bytes should be 16 "
                                 "bytes)\n\tWill continue assuming start of fmt chunk is valid.\n\tSkipping %d bytes.\n",
                                 static_cast<int>(size), static_cast<int>(size - 16));
                    skip(size - 16);
                }
                debug_printf(stream, "\tFormat subchunk read in\n");
                have_format = true;
            } else if (memcmp(chunk, "data", 4) == 0 && (!have_data || measure)) {
                const INT_U32 position = device->tell();
                if (!have_data) {
                    // The samples must lie inside the file before anyone
                    // allocates for them.
                    const INT_U32 left = end > position ? end - position : 0;
                    if (size > left) {
                        debug_printf(stream, "\tData subchunk reaches past the end of the file (length %ld, %ld bytes left)\n",
                                     static_cast<long>(size), static_cast<long>(left));
                        return false;
                    }
                    // data_offset is the position of the first sample byte, just past the chunk
                    // header, and data_length its byte count.
                    out->data_length = size;
                    out->data_offset = position;
                    skip(size);
                    debug_printf(stream, "\tData offset stored (length %ld)\n", static_cast<long>(size));
                    have_data = true;
                } else {
                    skip(size);
                    debug_printf(stream, "\tSubchunk skipped (length %ld)\n", static_cast<long>(size));
                }
                // Integer seconds, truncated; e.g. 176400 bytes at a byte rate of 88200 give 2. A
                // data chunk that comes before any fmt chunk times as 0.
                if (measure)
                    *seconds = have_format && out->byte_rate != 0 ? size / out->byte_rate : 0;
            } else {
                skip(size);
                debug_printf(stream, "\tSubchunk skipped (length %ld)\n", static_cast<long>(size));
            }
        }
        debug_printf(stream, "Complete\n\n");
        return have_format && have_data;
    }

private:
    // True once the position reaches the length measured in the constructor.
    bool at_end() { return device->tell() >= end; }

    // The sum is formed in 64 bits and clamped to end, so a huge chunk size lands at end and the
    // next at_end check stops the walk.
    void skip(INT_U32 size)
    {
        const INT_U64 target = static_cast<INT_U64>(device->tell()) + size;
        device->seek(target < end ? static_cast<INT_U32>(target) : end, false);
    }

    DATA_DEVICE* device;   // borrowed
    WAV_FORMAT* out;       // borrowed
    INT_U32 end = 0;
};

// Seconds a note of length code l lasts at tempo t milliseconds, in single
// precision as the melody format defines it.
FLOAT_32 note_seconds(int length_code, INT_S32 tempo)
{
    // Each row is a numerator and a denominator scaling the tempo. Code 5 is one beat, e.g. tempo
    // 500 gives 0.5 s; code 1 gives 500 / 4000 = 0.125 s; code 9 gives 2 s.
    static const FLOAT_32 factor[10][2] = {
        {1, 1000}, {1, 4000}, {3, 8000}, {1, 2000}, {3, 4000}, {1, 1000}, {3, 2000}, {2, 1000}, {3, 1000}, {4, 1000},
    };
    // length_code must be 0 to 9; write_note_string_wav sets it only from a digit character.
    return factor[length_code][0] * static_cast<FLOAT_32>(tempo) / factor[length_code][1];
}

// Frequency of a note letter (upper-case), 0 for a rest, -1 when the letter
// (or its sharp) is no note.
FLOAT_64 note_frequency(char letter, bool sharp, FLOAT_64 f)
{
    // Ratios are applied to the base f, so with f = 644, 'G' gives 966 and 'C#' gives 684.25.
    switch (letter) {
    case 'C': return sharp ? f * 17 / 16 : f;
    case 'D': return sharp ? f * 19 / 16 : f * 9 / 8;
    // E and B have no sharp here, so "E#" and "B#" are dropped as no note.
    case 'E': return sharp ? -1 : f * 5 / 4;
    case 'F': return sharp ? f * 17 / 12 : f * 4 / 3;
    case 'G': return sharp ? f * 19 / 12 : f * 3 / 2;
    case 'A': return sharp ? f * 85 / 48 : f * 5 / 3;
    case 'B': return sharp ? -1 : f * 15 / 8;
    // The rest '&' yields frequency 0; synthesise_note then writes a silent note of the full
    // length.
    case '&': return sharp ? -1 : 0;
    default: return -1;
    }
}

// Collects samples and writes them in blocks, counting the data bytes.
class SAMPLE_WRITER
{
public:
    explicit SAMPLE_WRITER(DATA_FILE* target) : file(target) {}

    // count is at most 4 (a stereo 16-bit frame), so after a flush it always fits the empty block.
    void add(const INT_U8* bytes, INT_U32 count)
    {
        // Flushes before the block would overflow, so bytes are written out in add order.
        if (used + count > sizeof(block))
            flush();
        memcpy(block + used, bytes, count);
        used += count;
        data_size += count;
    }
    void flush()
    {
        // A short or failed write sets failed, which stays set; used is cleared anyway, so later
        // adds continue and the error is reported only at the end.
        if (used > 0 && file->write(block, static_cast<INT_S32>(used)) != static_cast<INT_S32>(used))
            failed = true;
        used = 0;
    }

    // Counts every byte added, written or not; write_note_string_wav checks it against
    // WAV_MAX_DATA.
    INT_U64 data_size = 0;
    bool failed = false;

private:
    DATA_FILE* file;   // borrowed
    INT_U8 block[8192];
    INT_U32 used = 0;
};

// The header's sizes are 32-bit.
constexpr INT_U64 WAV_MAX_DATA = 0xFFFFFFFFull - 36;

// Writes duration × sample_rate samples, e.g. 0.5 s at 8000 Hz is 4000 samples, shaped by an
// attack, decay, sustain and release envelope and clamped to the sample width.
void synthesise_note(SAMPLE_WRITER& writer, const NOTE_SYNTH_SETTINGS& s, FLOAT_64 f, FLOAT_32 duration)
{
    // A zero, negative or NaN duration, or a zero rate, writes nothing.
    if (!(duration > 0) || s.sample_rate == 0)
        return;
    const FLOAT_64 D = duration;
    // Peak amplitude: volume as a percentage of the full-scale value, 32767 for 16-bit and 127 for
    // 8-bit.
    const FLOAT_64 A = s.volume * (s.sixteen_bit ? 32767 : 127) / 100;
    // Sustain level as a percentage of the peak, truncated to a whole sample value.
    const FLOAT_64 S = static_cast<INT_S32>(s.sustain * static_cast<INT_S32>(A) / 100);
    const FLOAT_64 attack = s.attack, decay = s.decay, release = s.release;
    // r0 is the time at which the release ramp begins.
    const FLOAT_64 r0 = D - release;
    for (INT_U64 i = 0;; i++) {
        const FLOAT_64 t = static_cast<FLOAT_64>(i) / s.sample_rate;
        // Also stops once the data outgrows what the 32-bit header can hold, so the caller can
        // detect the overflow.
        if (!(t < D) || writer.data_size > WAV_MAX_DATA)
            break;
        FLOAT_64 e;
        // The attack rises linearly from 0 to A. The decay then falls from A to S. After that
        // comes either a flat S or, when pulsing, a triangle between S and A with period 2 ×
        // decay.
        if (t < attack) {
            e = A * t / attack;
        } else if (t < attack + decay) {
            e = (attack + decay - t) * (A - S) / decay + S;
        } else if (!s.pulsing) {
            e = S;
        } else {
            FLOAT_64 u = t - (attack + decay);
            // u is folded into [0, 2 × decay) and then mirrored, so it rises to decay and falls
            // back, tracing the triangle.
            u = u - std::trunc(u / (2 * decay)) * 2 * decay;
            if (u >= decay)
                u = 2 * decay - u;
            e = (A - S) * u / decay + S;
        }
        // m is the closing ramp: it falls from A to S over the decay before r0, then from S to 0
        // over the release. Taking the smaller of e and m makes every note end at zero; e.g. D =
        // 0.5 and release 0.1 give m = S/2 at t = 0.45.
        FLOAT_64 m;
        if (t > r0)
            m = (D - t) * S / release;
        else if (t > r0 - decay)
            m = (r0 - t) * (A - S) / decay + S;
        else
            m = A;
        if (m < e)
            e = m;

        const FLOAT_64 x = 2 * t * 3.1415926535898 * f;
        FLOAT_64 v = e * std::sin(x);
        // Harmonics add to the fundamental without rescaling, so v can exceed A; the clamps below
        // bound it.
        if (s.even_harmonics)
            v += e * 0.5 * std::sin(2 * x) + e / 3 * std::sin(3 * x) + e * 0.25 * std::sin(4 * x);
        if (s.odd_harmonics)
            v += e / 3 * std::sin(3 * x) + e / 5 * std::sin(5 * x) + e / 7 * std::sin(7 * x);
        // Pulsing with decay 0 divides 0 by 0: such a sample is silence.
        if (std::isnan(v))
            v = 0;

        INT_U8 bytes[4];
        INT_U32 count;
        if (s.sixteen_bit) {
            // Clamped to the signed 16-bit range before being stored little-endian.
            INT_S32 sample = v > 32767 ? 32767 : v < -32768 ? -32768 : static_cast<INT_S32>(v);
            put_le16(bytes, static_cast<INT_U32>(sample));
            count = 2;
        } else {
            // 8-bit samples are unsigned, centred on 127 and clamped to 0 to 254, so silence is
            // byte 127.
            bytes[0] = v > 127 ? 254 : v < -127 ? 0 : static_cast<INT_U8>(static_cast<INT_S32>(v + 127));
            count = 1;
        }
        // Stereo duplicates the same sample into the second channel.
        if (s.stereo) {
            memcpy(bytes + count, bytes, count);
            count *= 2;
        }
        writer.add(bytes, count);
    }
}

// Fills a canonical 44-byte PCM header, with the RIFF size being data_size + 36.
void make_header(INT_U8* header, const NOTE_SYNTH_SETTINGS& s, INT_U32 data_size)
{
    const INT_U32 channels = s.stereo ? 2 : 1;
    const INT_U32 bits = s.sixteen_bit ? 16 : 8;
    memcpy(header, "RIFF", 4);
    put_le32(header + 4, data_size + 36);
    memcpy(header + 8, "WAVE", 4);
    memcpy(header + 12, "fmt ", 4);
    put_le32(header + 16, 16);
    put_le16(header + 20, 1);
    put_le16(header + 22, channels);
    put_le32(header + 24, s.sample_rate);
    // Byte rate and block alignment follow from the settings, e.g. stereo 16-bit at 22050 Hz gives
    // 88200 bytes per second and 4 bytes per frame.
    put_le32(header + 28, channels * s.sample_rate * bits / 8);
    put_le16(header + 32, channels * bits / 8);
    put_le16(header + 34, bits);
    memcpy(header + 36, "data", 4);
    put_le32(header + 40, data_size);
}

} // namespace

bool read_wav_header(DATA_DEVICE* device, WAV_FORMAT* out)
{
    // Returns false without touching *out when either pointer is null.
    if (device == nullptr || out == nullptr)
        return false;
    WAV_WALK walk(device, out);
    return walk.run(false, nullptr);
}

// Returns whole seconds of the last data chunk, or 0 when the file is missing or not a valid WAV.
INT_U32 wav_length_seconds(FOLDER* folder, const char* name)
{
    if (folder == nullptr || name == nullptr)
        return 0;
    DATA_FILE* file = open_data_file(*folder, name, 0, 0, false);
    if (file == nullptr)
        return 0;
    WAV_FORMAT format;
    INT_U32 seconds = 0;
    WAV_WALK walk(file, &format);
    // The walk needs both a fmt and a data chunk, or the measured seconds are discarded.
    const bool read = walk.run(true, &seconds);
    close_data_file(&file);
    return read ? seconds : 0;
}

// A null notes string writes a header-only file, and null settings use the default
// NOTE_SYNTH_SETTINGS. The result is true only when every write and the close succeeded and the
// data fits a 32-bit header.
bool write_note_string_wav(FOLDER* folder, const char* name, const char* notes, INT_S32 tempo,
                           const NOTE_SYNTH_SETTINGS* settings)
{
    if (folder == nullptr || name == nullptr)
        return false;
    const NOTE_SYNTH_SETTINGS defaults;
    const NOTE_SYNTH_SETTINGS& s = settings ? *settings : defaults;
    // Written aside and renamed over an old file only when complete.
    char aside_name[ASIDE_NAME_SIZE];
    DATA_FILE* file = create_data_file_aside(folder, name, 0, aside_name);
    if (file == nullptr)
        return false;

    INT_U8 header[WAV_HEADER_SIZE];
    // Written with zero sizes first; the real sizes are patched in after synthesis.
    make_header(header, s, 0);
    bool ok = file->write(header, WAV_HEADER_SIZE) == static_cast<INT_S32>(WAV_HEADER_SIZE);

    SAMPLE_WRITER writer(file);
    // Notes default to length code 5 and base frequency 644, which is what "O2" sets (161 × 2² =
    // 644).
    int length_code = 5;
    FLOAT_64 f0 = 644.0;
    for (const char* p = notes ? notes : ""; *p; p++) {
        const char c = *p;
        // A digit sets the length of every following note until the next digit.
        if (c >= '0' && c <= '9') {
            length_code = c - '0';
        } else if (c == 'O') {
            // An 'O' at the very end of the string ends parsing.
            if (p[1] == 0)
                break;
            p++;
            // The octave character sets f0 = 161 × 2^(c − '0'), e.g. "O3" gives 1288 and "O0"
            // gives 161.
            f0 = 161 * std::pow(2.0, static_cast<FLOAT_64>(static_cast<INT_U8>(*p) - '0'));
        } else {
            // The '#' itself is reached on the next pass, where note_frequency rejects it as no
            // note, so it is skipped.
            const bool sharp = p[1] == '#';
            FLOAT_64 f = f0;
            char letter = c;
            // Lower-case letters are the same notes one octave down: f0 is halved.
            if (c >= 'a' && c <= 'z') {
                letter = static_cast<char>(c - 'a' + 'A');
                f = f0 / 2;
            }
            const FLOAT_64 frequency = note_frequency(letter, sharp, f);
            // Characters that are no note, frequency −1, are skipped without consuming time.
            if (frequency >= 0)
                synthesise_note(writer, s, frequency, note_seconds(length_code, tempo));
        }
    }
    // The final partial block has to be written before the size fields are patched.
    writer.flush();
    const bool fits = writer.data_size <= WAV_MAX_DATA;
    // When the data is too long the sizes are written as 0, and fits being false makes the result
    // incomplete.
    const INT_U32 data_size = fits ? static_cast<INT_U32>(writer.data_size) : 0;

    make_header(header, s, data_size);
    // Offset 40 holds the data chunk size and offset 4 the RIFF size; each patch is a 4-byte
    // write.
    file->seek(40, false);
    ok = file->write(header + 40, 4) == 4 && ok;
    file->seek(4, false);
    ok = file->write(header + 4, 4) == 4 && ok;
    ok = !writer.failed && ok;
    // close_data_file also reports any failed write or flush of the file's life.
    ok = close_data_file(&file) && ok;
    // The aside file replaces name only when ok && fits.
    return finish_file_aside(folder, aside_name, name, ok && fits);
}
