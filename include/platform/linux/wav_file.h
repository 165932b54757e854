#pragma once
// RIFF/WAVE files: the chunk reader the sound loader uses, a file's playing
// time, and a small note synthesiser that writes a melody as a WAV file.
// Every step of the reading is logged on wav_debug_stream.
#include "core/types.h"

class DATA_DEVICE;
class FOLDER;

// Filled by read_wav_header. The first six fields are the 16 bytes of the
// format chunk body (little-endian in the file).
struct WAV_FORMAT
{
    INT_U16 format_tag;       // 1 is PCM (not tested)
    INT_U16 channels;         // 1 mono, 2 stereo
    INT_U32 sample_rate;      // frames per second
    INT_U32 byte_rate;        // bytes per second
    INT_U16 block_align;      // bytes per frame
    INT_U16 bits_per_sample;  // 8 or 16 accepted by the loader
    INT_U32 data_length;      // bytes of the first data chunk
    INT_U32 data_offset;      // device position of its first byte
};

// Size of the header write_note_string_wav writes.
constexpr INT_U32 WAV_HEADER_SIZE = 44;

struct NOTE_SYNTH_SETTINGS
{
    INT_S8 volume = 100;          // peak level in percent of full scale
    INT_U32 sample_rate = 22050;  // frames per second
    INT_U8 stereo = 0;            // 1: two identical channels
    INT_U8 sixteen_bit = 1;       // 1: 16-bit samples, 0: 8-bit
    FLOAT_64 attack = 0.2;        // seconds from silence to the peak
    FLOAT_64 decay = 0.1;         // seconds from the peak to the sustain level
    FLOAT_64 release = 0.2;       // seconds from sustain to silence at the note's end
    INT_U8 pulsing = 0;           // sustain swings between sustain and peak, period 2 x decay
    INT_S8 sustain = 80;          // sustain level in percent of the peak
    INT_U8 even_harmonics = 0;    // add the 2nd, 3rd and 4th harmonics
    INT_U8 odd_harmonics = 0;     // add the 3rd, 5th and 7th harmonics
};

// Walks the chunks from the device's position (the start of the file). True
// when a format chunk and a data chunk were found before the end; the device
// is then left at its end. False for a missing "RIFF"/"WAVE" mark, a format
// chunk under 16 bytes, a first data chunk reaching past the end of the
// device, or a file without format or data chunk. A chunk size reaching past
// the end ends the walk at the end.
[[nodiscard]] bool read_wav_header(DATA_DEVICE* device, WAV_FORMAT* out);

// Whole seconds of the last data chunk (size / byte rate of the format chunk
// before it); 0 when the file is no readable WAV file.
INT_U32 wav_length_seconds(FOLDER* folder, const char* name);

// Writes the melody as a 44-byte-header PCM WAV file. tempo is the length of a
// note of length 5 in milliseconds; settings null takes the defaults. False
// when the file cannot be created, a write or the close fails, or the data
// would not fit the header's 32-bit sizes. The file is written beside the
// named one and renamed over it only when complete: on false an old file of
// that name is whole, and a link at the name is replaced, not followed.
bool write_note_string_wav(FOLDER* folder, const char* name, const char* notes, INT_S32 tempo,
                           const NOTE_SYNTH_SETTINGS* settings);
