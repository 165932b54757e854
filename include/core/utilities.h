#pragma once
// Small free services of the library core: ordinals, accent folding, base64,
// the byte scrambler, time texts, unique stamps, random strings and UUIDs, the
// build text, the built-in images, the frame-rate meter, the last user input
// and the names of machine codes.
//
// Texts answered as char* live in process-wide buffers that the next call of
// the same function overwrites. Main thread only.
#include "core/types.h"
#include <ctime>

class IMAGE;
class MARN_STRING;

// ---- Numbers ---------------------------------------------------------------

// The value pressed onto the 16-bit range (drawing coordinates and glyph
// metrics beyond it cannot be represented).
inline INT_S16 saturate_s16(INT_S64 value)
{
    return (INT_S16)(value < INT16_MIN ? INT16_MIN : (value > INT16_MAX ? INT16_MAX : value));
}

// ---- Machine codes ---------------------------------------------------------

// Operating-system type codes; stored folders and the installer's platform
// codes use the same numbers.
enum : INT_U8
{
    OS_TYPE_INTEL_LINUX = 1,
    OS_TYPE_MAC_OS_X = 17,
    OS_TYPE_WINDOWS = 33,
    OS_TYPE_GP2X_LINUX = 129,
    OS_TYPE_WINDOWS_MOBILE = 130,
    OS_TYPE_PSP = 131,
    OS_TYPE_NINTENDO_DS = 132,
    OS_TYPE_IPHONE = 133,
    OS_TYPE_PANDORA_LINUX = 134,
    OS_TYPE_ANDROID = 135,
};

// Version codes: high byte the type code, low byte the version within it.
enum : INT_S32
{
    OS_VERSION_LINUX_32 = 0x0100,
    OS_VERSION_LINUX_64 = 0x0101,
};

enum : INT_S32
{
    CPU_TYPE_AMD = 1,
    CPU_TYPE_INTEL = 2,
    CPU_TYPE_POWERPC = 3,
    CPU_TYPE_ARM = 4,
    CPU_TYPE_ARMV7 = 5,
};

enum : INT_U8
{
    BYTE_ORDER_LSB_FIRST = 0,
    BYTE_ORDER_MSB_FIRST = 1,
};

// "Unknown OS type" for codes outside the table.
const char* os_type_name(INT_U8 code);
// "Unknown OS version" for codes outside the table.
const char* os_version_name(INT_S32 code);
// "Unknown CPU type" for codes outside the table.
const char* cpu_type_name(INT_S32 code);
// "Unknown byte order" for codes other than 0 and 1.
const char* byte_order_name(INT_U8 code);

// ---- Texts -----------------------------------------------------------------

// "1st", "2nd", "11th", "-1th"; the number is taken as signed 16-bit; 0 gives "".
char* ordinal_text(INT_U16 number);

// The plain spelling of one Latin-1 byte: a table text ("AE", "o", "?") or the
// buffer (2 bytes; the process-wide one for null) holding the byte itself.
const char* fold_accent(INT_U8 byte, char* buffer);
// Folds a whole text; the output ends within output_size - 1 characters.
// Null source or output, or output_size below 1, does nothing.
void fold_accents_text(const char* source, char* output, INT_S16 output_size);
// -1, 0 or 1, comparing the folded spellings byte by byte (case-insensitively
// when ignore_case is set). Null and empty texts sort first and equal each other.
INT_S32 compare_ignoring_accents(const char* a, const char* b, INT_U8 ignore_case);

// ---- Base64 (RFC 4648 alphabet, "=" padding, no line breaks) ----------------

// Answers the encoded length (without terminator). Writes the terminated text
// only when output is not null and output_size exceeds that length; otherwise
// it is a length query. -1 when the length does not fit an INT_S32.
INT_S32 base64_encode(const INT_U8* bytes, INT_U32 count, char* output, INT_S32 output_size);
// Answers the decoded length, or -1 for an invalid text (null, length not a
// multiple of 4, a byte outside the alphabet, misplaced "="). A null output or
// an output_size below the decoded length only queries. The output is not
// terminated. A carriage return after a group ends the decoding; the answer is
// then the number of bytes written.
INT_S32 base64_decode(const char* text, INT_U8* output, INT_S32 output_size);

// ---- The byte scrambler ----------------------------------------------------

// Output is count + 2 bytes (two random key bytes around the scrambled data);
// a null input only answers count + 2; 0 when the output does not fit.
INT_U32 scramble_bytes(const INT_U8* bytes, INT_U32 count, INT_U8* output, INT_S32 output_size);
// Inverse of scramble_bytes: answers count - 2 (a null input only queries);
// 0, without output, when count is below 3 or the result does not fit.
INT_U32 unscramble_bytes(const INT_U8* bytes, INT_U32 count, INT_U8* output, INT_S32 output_size);

// ---- Time ------------------------------------------------------------------

// RFC 1123 date in UTC: "Thu, 01 Jan 1970 00:00:00 GMT". Empty when the time
// cannot be converted.
char* http_date_text(time_t seconds);
// "1 days 1 hours 1 mins 1 secs"; units are never singular and exact
// boundaries stay in the smaller unit (60 gives "60 secs"); 0 gives "".
MARN_STRING time_span_text(INT_U32 seconds);
// The current time in seconds, or the previous stamp + 1 when that is not
// later: successive calls answer strictly increasing values.
INT_U32 unique_time_stamp();

// ---- Random texts ----------------------------------------------------------

enum : INT_U8
{
    RANDOM_STRING_ALLOW_UPPER = 0x01,
    RANDOM_STRING_REQUIRE_UPPER = 0x02,
    RANDOM_STRING_ALLOW_DIGITS = 0x04,
    RANDOM_STRING_REQUIRE_DIGIT = 0x08,
    RANDOM_STRING_TO_CLIPBOARD = 0x10,
};
// Size of the process-wide buffer used when no output is given; a caller's
// output must hold at least min(maximum, 256) + 1 bytes.
constexpr INT_S32 RANDOM_STRING_BUFFER_SIZE = 257;
// A text of random length in [minimum, maximum] of lower-case letters plus the
// classes the flags allow. Null when minimum is below 4, minimum exceeds the
// maximum (taken as at most 256), or a class is required but not allowed.
char* random_string(INT_S16 minimum_length, INT_U16 maximum_length, INT_U8 flags, char* output);
// A version-4, variant-1 UUID text of 36 characters.
MARN_STRING uuid_v4_text();

// ---- Build text and built-in images ----------------------------------------

// Application text, build date and time, and the library's notice; the maker
// line only with with_maker set.
char* build_info_text(INT_U8 with_maker);
// Fill the image from the built-in 80 x 75 logo / 195 x 80 application image.
bool load_builtin_logo_image(IMAGE* image);
bool load_builtin_application_image(IMAGE* image);

// ---- Frame-rate meter ------------------------------------------------------

// Counts one frame (call once per frame) and answers the frame count of the
// last complete second. Fills the minimum (0 while none), maximum and average
// rate through the pointers that are not null.
INT_U32 frame_rate_meter(INT_U32* minimum, INT_U32* maximum, INT_U32* average);
// "Frame Rate: 60hz (Min 60hz, Max 60hz, Avg 60hz)" (label "Frame Rate" for
// null); rebuilt only when the rate changes, empty while the rate is 0.
char* frame_rate_text(const char* label);
// As frame_rate_text, setting *text; true when the text was rebuilt.
bool frame_rate_text_changed(char** text, const char* label);
// Back to the start of the run: no frames, no statistics, empty text.
void reset_frame_rate_meter();

// ---- User input ------------------------------------------------------------

// Seconds since 1970 of the last key press or typed character.
INT_U32 input_time_stamp();
// The later of the last key time and the last mouse input time.
INT_U32 last_user_input_time();
