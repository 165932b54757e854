/*
 * Maps numeric machine codes to display names, folds accented Latin-1 bytes to ASCII for display
 * and comparison, encodes and decodes base64, scrambles byte blocks with two random key bytes, and
 * formats dates, time spans, random strings, UUIDs, build text and frame-rate statistics. Many
 * functions return pointers into function-level static buffers, so each call overwrites the text
 * an earlier call returned and callers must copy what they keep. The frame-rate meter and the
 * time-stamp counter keep file-level state across calls, and both read the wall clock through
 * wall_seconds.
 */
#include "core/utilities.h"
#include "platform/linux/event_pump.h"
#include "core/builtin_images.h"
#include "graphics/image.h"
#include "core/marn_string.h"
#include "core/random.h"
#include "core/seams.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/entry.h"
#include <cstdio>
#include <cstring>

namespace
{

time_t wall_seconds()
{
    // Uses the clock installed in marn_seams when there is one, so the meter and the time stamps
    // can run on a supplied clock instead of the system time.
    return marn_seams.wall_clock != nullptr ? marn_seams.wall_clock() : time(nullptr);
}

// One entry of a lookup table. The tables are unsorted and scanned from the start, so for a
// repeated code the first entry would win.
struct CODE_NAME
{
    INT_S32 code;
    const char* name;
};

// Linear scan; count must be the element count of table, not its byte size, which is why the
// callers divide sizeof by the entry size. Returns unknown when no code matches.
const char* find_name(const CODE_NAME* table, size_t count, INT_S32 code, const char* unknown)
{
    for (size_t i = 0; i < count; i++)
        if (table[i].code == code)
            return table[i].name;
    return unknown;
}

const CODE_NAME os_types[] = {
    {1, "Intel Linux"},
    {17, "Mac OS X"},
    {33, "Microsoft Windows"},
    {129, "GP2X Linux"},
    {130, "ARM Windows Mobile"},
    {131, "PSP OS"},
    {132, "NintendoDS OS"},
    {133, "iPhone OS"},
    {134, "Pandora Linux"},
    {135, "Android"},
};

// The high byte of every version code equals the type code of its OS in os_types. For example,
// 0x85 is 133, the iPhone type, and 0x21 is 33, the Windows type.
const CODE_NAME os_versions[] = {
    {0x0100, "32 Bit Linux"},
    {0x0101, "64 Bit Linux"},
    {0x1100, "Mac OS X 10.0 (Cheetah)"},
    {0x1101, "Mac OS X 10.1 (Puma)"},
    {0x1102, "Mac OS X 10.2 (Jaguar)"},
    {0x1103, "Mac OS X 10.3 (Panther)"},
    {0x1104, "Mac OS X 10.4 (Tiger)"},
    {0x1105, "Mac OS X 10.5 (Leopard)"},
    {0x1106, "Unknown Mac OS X"},
    {0x2100, "Windows NT3.5"},
    {0x2101, "Windows NT4"},
    {0x2102, "Windows 95"},
    {0x2103, "Windows 98"},
    {0x2104, "Windows ME"},
    {0x2105, "Windows 2000"},
    {0x2106, "Windows XP"},
    {0x2107, "Windows Server2003"},
    {0x2108, "Windows Vista"},
    {0x2109, "Windows Server2008"},
    {0x2110, "Windows 7"},
    {0x2999, "Unknown Windows"},
    {0x8100, "F100"},
    {0x8101, "F200"},
    {0x8200, "Windows Mob"},
    {0x8300, "Generic"},
    {0x8400, "Generic"},
    {0x8500, "Unknown iPhone"},
    {0x8501, "iPhone Simulator"},
    {0x8502, "1st Gen iPod"},
    {0x8503, "2nd Gen iPod"},
    {0x8504, "Original iPhone"},
    {0x8505, "3G iPhone"},
    {0x8506, "3GS iPhone"},
    {0x8507, "3rd Gen iPod"},
    {0x8508, "iPhone 4"},
    {0x8509, "iPad"},
    {0x850A, "4th Gen iPod"},
    {0x850B, "Verizon iPhone 4"},
    {0x850C, "iPhone 4S"},
    {0x850D, "iPad 3G"},
    {0x850E, "iPhone Simulator"},
    {0x8510, "iPad 2"},
    {0x8600, "Pandora Rev1 Zaxxon"},
    {0x8700, "Andriod"},
};

const CODE_NAME cpu_types[] = {
    {1, "AMD"}, {2, "Intel"}, {3, "PowerPC"}, {4, "ARM"}, {5, "ARMv7"},
};

const CODE_NAME byte_orders[] = {
    {0, "Least significant byte first"},
    {1, "Most significant byte first"},
};

// Fold texts of the bytes 0xC0 to 0xFF; the other bytes from 0x80 up fold to "?".
const char* const high_folds[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "?", "O", "U", "U", "U", "U", "Y", "?", "?",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "?", "o", "u", "u", "u", "u", "y", "p", "?",
};

const char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for alphabet bytes, -1 for every other byte.
INT_S8 base64_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return INT_S8(c - 'A');
    if (c >= 'a' && c <= 'z') return INT_S8(c - 'a' + 26);
    if (c >= '0' && c <= '9') return INT_S8(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Sentinel minimum meaning no second has been measured since the last start. Any measured rate
// below it replaces it; minimum readers get 0 while it stands.
const INT_U32 frame_rate_none = 0xFFFFFFFF;

// frames counts calls in the current wall second. last_rate is the count of the last finished
// second. total and seconds feed the average. shown_rate is the rate last written into text.
struct FRAME_RATE_METER
{
    INT_U32 frames;
    time_t current_second;
    INT_U32 last_rate;
    INT_U32 total;
    INT_U32 seconds;
    INT_U32 maximum;
    INT_U32 average;
    INT_U32 minimum;
    INT_U32 shown_rate;
    char text[256];
};

FRAME_RATE_METER meter = {0, 0, 0, 0, 0, 0, 0, frame_rate_none, 0, {0}};

// Last value unique_time_stamp handed out; later stamps are strictly greater.
INT_U32 last_time_stamp = 0;

} // namespace

// ---- Machine codes ---------------------------------------------------------

const char* os_type_name(INT_U8 code)
{
    return find_name(os_types, sizeof os_types / sizeof os_types[0], code, "Unknown OS type");
}

const char* os_version_name(INT_S32 code)
{
    return find_name(os_versions, sizeof os_versions / sizeof os_versions[0], code, "Unknown OS version");
}

const char* cpu_type_name(INT_S32 code)
{
    return find_name(cpu_types, sizeof cpu_types / sizeof cpu_types[0], code, "Unknown CPU type");
}

const char* byte_order_name(INT_U8 code)
{
    return find_name(byte_orders, sizeof byte_orders / sizeof byte_orders[0], code, "Unknown byte order");
}

// ---- Texts -----------------------------------------------------------------

char* ordinal_text(INT_U16 number)
{
    // Shared by every call, so the returned text changes on the next call.
    static char text[20];
    const INT_S16 n = INT_S16(number);
    const char* suffix = "th";
    // C++ remainders truncate toward zero, so negative numbers fall to "th".
    const int tens = n % 100;
    // 11, 12 and 13 take "th" despite their last digit. For example, 112 gives tens 12 and so
    // "112th", while 23 gives "23rd".
    if (tens != 11 && tens != 12 && tens != 13)
    {
        switch (n % 10)
        {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    // Zero has no ordinal and yields an empty text.
    if (n == 0)
        text[0] = 0;
    else
        snprintf(text, sizeof text, "%hd%s", n, suffix);
    return text;
}

// Bytes from 0xC0 return a constant table text of one or two letters. Other high bytes return "?".
// ASCII bytes are copied into buffer, which needs two bytes, or into a static pair shared by all
// callers that pass null.
const char* fold_accent(INT_U8 byte, char* buffer)
{
    static char shared[2];
    if (byte >= 0xC0)
        return high_folds[byte - 0xC0];
    if (byte >= 0x80)
        return "?";
    char* out = buffer != nullptr ? buffer : shared;
    out[0] = char(byte);
    out[1] = 0;
    return out;
}

void fold_accents_text(const char* source, char* output, INT_S16 output_size)
{
    if (source == nullptr || output == nullptr || output_size < 1)
        return;
    // An empty source leaves an empty output.
    output[0] = 0;
    size_t length = 0;
    char buffer[2];
    // A fold text is at most two bytes, so stopping at size - 3 keeps the
    // terminator inside the output.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(source); *p != 0; p++)
    {
        // With output_size 8 the loop stops once length reaches 5. The longest result is 4 + 2 = 6
        // bytes plus the terminator, within the 8.
        if (INT_S32(length) >= output_size - 3)
            break;
        const char* fold = fold_accent(*p, buffer);
        const size_t fold_length = strlen(fold);
        memcpy(output + length, fold, fold_length + 1);
        length += fold_length;
    }
}

// Null and empty texts are equal and sort before any non-empty one. The result is always -1, 0 or
// 1.
INT_S32 compare_ignoring_accents(const char* a, const char* b, INT_U8 ignore_case)
{
    const bool a_empty = a == nullptr || a[0] == 0;
    const bool b_empty = b == nullptr || b[0] == 0;
    if (a_empty)
        return b_empty ? 0 : -1;
    if (b_empty)
        return 1;
    char buffer_a[2];
    char buffer_b[2];
    for (size_t i = 0;; i++)
    {
        // Each position is folded before comparing, so 0xE9 and "e" match. A two-letter fold such
        // as "AE" compared with the single letter "A" is unequal, so the comparison is per byte,
        // not per letter.
        const char* fold_a = fold_accent(INT_U8(a[i]), buffer_a);
        const char* fold_b = fold_accent(INT_U8(b[i]), buffer_b);
        const int difference = ignore_case ? compare_no_case(fold_a, fold_b) : strcmp(fold_a, fold_b);
        if (difference != 0)
            return difference < 0 ? -1 : 1;
        // When the texts are equal up to here, the shorter one sorts first.
        if (a[i + 1] == 0)
            return b[i + 1] == 0 ? 0 : -1;
        if (b[i + 1] == 0)
            return 1;
    }
}

// ---- Base64 ----------------------------------------------------------------

INT_S32 base64_encode(const INT_U8* bytes, INT_U32 count, char* output, INT_S32 output_size)
{
    // Four characters for every started group of three bytes, excluding the terminator. For
    // example, count 5 gives (5 + 2) / 3 * 4 = 8.
    const INT_U64 length = (INT_U64(count) + 2) / 3 * 4;
    if (length > INT_U64(INT32_MAX))
        return -1;
    // Calling with a null output or one too small returns the needed length. output_size must
    // exceed that length by at least one so the terminator fits.
    if (output == nullptr || bytes == nullptr || INT_S64(length) >= INT_S64(output_size))
        return INT_S32(length);
    char* out = output;
    INT_U32 i = 0;
    for (; i + 3 <= count; i += 3)
    {
        const INT_U32 group = (INT_U32(bytes[i]) << 16) | (INT_U32(bytes[i + 1]) << 8) | bytes[i + 2];
        *out++ = base64_alphabet[(group >> 18) & 63];
        *out++ = base64_alphabet[(group >> 12) & 63];
        *out++ = base64_alphabet[(group >> 6) & 63];
        *out++ = base64_alphabet[group & 63];
    }
    const INT_U32 rest = count - i;
    if (rest > 0)
    {
        // One leftover byte gives two characters and "=="; two leftover bytes give three
        // characters and "=".
        const INT_U32 group = (INT_U32(bytes[i]) << 16) | (rest == 2 ? INT_U32(bytes[i + 1]) << 8 : 0);
        *out++ = base64_alphabet[(group >> 18) & 63];
        *out++ = base64_alphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? base64_alphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = 0;
    return INT_S32(length);
}

INT_S32 base64_decode(const char* text, INT_U8* output, INT_S32 output_size)
{
    if (text == nullptr)
        return -1;
    // The text must be unbroken base64 in groups of four with no whitespace or line breaks;
    // otherwise it returns -1.
    const size_t length = strlen(text);
    if (length % 4 != 0 || length / 4 * 3 > size_t(INT32_MAX))
        return -1;
    if (length == 0)
        return 0;
    // Each '=' at the end drops one byte from the answer. For example, "TWE=" is 3 - 1 = 2 bytes.
    // A short or null output returns this count so the caller can size a buffer.
    INT_S32 decoded = INT_S32(length / 4 * 3);
    if (text[length - 1] == '=')
        decoded--;
    if (text[length - 2] == '=')
        decoded--;
    if (output == nullptr || output_size < decoded)
        return decoded;

    INT_S32 written = 0;
    for (size_t at = 0; at < length; at += 4)
    {
        const unsigned char* group = reinterpret_cast<const unsigned char*>(text + at);
        INT_S8 values[4];
        int pads = 0;
        for (int k = 0; k < 4; k++)
        {
            if (group[k] == '=' && k >= 2)
            {
                values[k] = 0;
                pads++;
                continue;
            }
            // Data after a fill character, or a fill character in the first
            // two places, is not base64.
            if (pads > 0)
                return -1;
            values[k] = base64_value(group[k]);
            if (values[k] < 0)
                return -1;
        }
        // Fill characters belong to the final group only; anything else would
        // leave bytes of the answered length unwritten.
        if (pads > 0 && at + 4 != length)
            return -1;
        const INT_U32 bits = (INT_U32(values[0]) << 18) | (INT_U32(values[1]) << 12) |
                             (INT_U32(values[2]) << 6) | INT_U32(values[3]);
        const int bytes = 3 - pads;
        if (written + bytes > output_size)
            return -1;
        output[written++] = INT_U8(bits >> 16);
        if (bytes > 1) output[written++] = INT_U8(bits >> 8);
        if (bytes > 2) output[written++] = INT_U8(bits);
        if (pads > 0)
            break;
        if (text[at + 4] == '\r')
            break;
    }
    return written;
}

// ---- The byte scrambler ----------------------------------------------------

INT_U32 scramble_bytes(const INT_U8* bytes, INT_U32 count, INT_U8* output, INT_S32 output_size)
{
    // A null input asks for the size needed: the data plus one key byte at each end.
    if (bytes == nullptr)
        return count + 2;
    // The output needs at least count + 2 bytes; otherwise it returns 0 and writes nothing.
    if (output == nullptr || INT_S64(count) + 1 >= INT_S64(output_size))
        return 0;
    const INT_U8 a = INT_U8(random_range(1, 256));
    const INT_U8 b = INT_U8(random_range(1, 256));
    output[0] = a;
    INT_U32 sum = 0;
    for (INT_U32 i = 0; i < count; i++)
    {
        // Each byte mixes key b, its index times key a truncated to eight bits, and the inverted
        // running sum of the preceding plain bytes. The same data therefore scrambles differently
        // under each key pair.
        output[i + 1] = INT_U8(b ^ (i * a) ^ bytes[i] ^ ~sum);
        sum += bytes[i];
    }
    // The key bytes frame the data, with a first and b last, where unscramble_bytes reads them
    // back.
    output[count + 1] = b;
    return count + 2;
}

INT_U32 unscramble_bytes(const INT_U8* bytes, INT_U32 count, INT_U8* output, INT_S32 output_size)
{
    // Fewer than two bytes cannot hold the key bytes: an empty result rather
    // than a length that wraps around.
    if (count < 2)
        return 0;
    const INT_U32 length = count - 2;
    // A null input asks for the plain length, two less than the scrambled count.
    if (bytes == nullptr)
        return length;
    if (output_size < 0 || INT_S64(length) > INT_S64(output_size))
        return 0;
    if (length < 1 || output == nullptr)
        return length;
    const INT_U8 a = bytes[0];
    const INT_U8 b = bytes[count - 1];
    INT_U32 sum = 0;
    for (INT_U32 i = 0; i < length; i++)
    {
        // XOR with the same three terms restores the plain byte. Summing the recovered bytes
        // rebuilds the running sum that scramble_bytes used at the same index.
        output[i] = INT_U8((b ^ (i * a) ^ bytes[i + 1]) ^ ~sum);
        sum += output[i];
    }
    return length;
}

// ---- Time ------------------------------------------------------------------

char* http_date_text(time_t seconds)
{
    // Shared by every call. The day and month names are fixed English, as HTTP dates require,
    // whatever the locale.
    static char text[40];
    static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm parts;
    // A time gmtime_r cannot convert, or out-of-range fields, yields an empty text instead of an
    // out-of-bounds name lookup.
    if (gmtime_r(&seconds, &parts) == nullptr || parts.tm_wday < 0 || parts.tm_wday > 6 ||
        parts.tm_mon < 0 || parts.tm_mon > 11)
    {
        text[0] = 0;
        return text;
    }
    snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday], parts.tm_mday,
             months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// Larger units are taken first, and each unit's remainder passes down. For example, 3661 gives "1
// hours 1 mins 1 secs".
MARN_STRING time_span_text(INT_U32 seconds)
{
    // Built in one scratch string that lives for the run.
    static MARN_STRING scratch("");
    static const struct
    {
        INT_U32 length;
        const char* name;
    } units[] = {
        {31536000, " years"}, {604800, " weeks"}, {86400, " days"}, {3600, " hours"}, {60, " mins"},
    };
    scratch.set("");
    INT_U32 rest = seconds;
    for (const auto& unit : units)
    {
        // A unit counts only when the rest is strictly greater than its length.
        if (rest > unit.length)
        {
            if (scratch.text != nullptr && scratch.text[0] != 0)
                scratch.append(" ");
            scratch.append_int(INT_S32(rest / unit.length));
            scratch.append(unit.name);
            rest %= unit.length;
        }
    }
    if (rest != 0)
    {
        if (scratch.text != nullptr && scratch.text[0] != 0)
            scratch.append(" ");
        scratch.append_int(INT_S32(rest));
        scratch.append(" secs");
    }
    // Returns a new string built from the scratch text, so the caller's result survives the next
    // call.
    return MARN_STRING(scratch.text);
}

INT_U32 unique_time_stamp()
{
    const INT_U32 now = INT_U32(wall_seconds());
    // Two calls within the same second 1000 give 1000 and then 1001. A clock that goes back still
    // yields rising stamps.
    last_time_stamp = now > last_time_stamp ? now : last_time_stamp + 1;
    return last_time_stamp;
}

// ---- Random texts ----------------------------------------------------------

char* random_string(INT_S16 minimum_length, INT_U16 maximum_length, INT_U8 flags, char* output)
{
    static char shared[RANDOM_STRING_BUFFER_SIZE];
    // The output, or the shared buffer, must hold the chosen length plus a terminator, so up to
    // 257 bytes.
    const INT_S32 maximum = maximum_length > 256 ? 256 : maximum_length;
    // The cap applies before the comparison, so a minimum above 256 is refused
    // rather than overrunning the buffer.
    if (minimum_length < 4 || minimum_length > maximum)
        return nullptr;
    // Requiring a class that is not allowed could never be met and would loop forever, so it is
    // refused up front.
    if ((flags & RANDOM_STRING_REQUIRE_UPPER) && !(flags & RANDOM_STRING_ALLOW_UPPER))
        return nullptr;
    if ((flags & RANDOM_STRING_REQUIRE_DIGIT) && !(flags & RANDOM_STRING_ALLOW_DIGITS))
        return nullptr;
    char* out = output != nullptr ? output : shared;
    // The length is drawn once; the retries keep it.
    const INT_S32 length = random_range(minimum_length, maximum + 1);
    for (;;)
    {
        bool has_upper = false;
        bool has_digit = false;
        for (INT_S32 i = 0; i < length;)
        {
            // Lowercase letters are always allowed. Other characters are discarded until a
            // permitted one comes up.
            const char c = char(random_range(32, 127));
            if (c >= 'a' && c <= 'z')
                out[i++] = c;
            else if (c >= 'A' && c <= 'Z' && (flags & RANDOM_STRING_ALLOW_UPPER))
            {
                out[i++] = c;
                has_upper = true;
            }
            else if (c >= '0' && c <= '9' && (flags & RANDOM_STRING_ALLOW_DIGITS))
            {
                out[i++] = c;
                has_digit = true;
            }
        }
        // A whole string that misses a required class is redrawn.
        if ((flags & RANDOM_STRING_REQUIRE_UPPER) && !has_upper)
            continue;
        if ((flags & RANDOM_STRING_REQUIRE_DIGIT) && !has_digit)
            continue;
        break;
    }
    out[length] = 0;
    // The clipboard gets the same text as the return value.
    if (flags & RANDOM_STRING_TO_CLIPBOARD)
        clipboard_set_text(out);
    return out;
}

MARN_STRING uuid_v4_text()
{
    const INT_S32 r1 = random_range(0, 65536);
    const INT_S32 r2 = random_below(0x7FFFFFFF);
    const INT_S32 r3 = random_range(0, 16384);
    const INT_S32 r4 = random_range(0, 4096);
    const INT_S32 r5 = random_range(0, 65536);
    const INT_S32 r6 = random_below(0x7FFFFFFF);
    char text[64];
    // The literal "4" sets the version nibble. r3 is below 0x4000, so r3 | 0x8000 puts the two
    // variant bits 10 on top.
    snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%08x%04x", unsigned(r6), unsigned(r5), unsigned(r4),
             unsigned(r3 | 0x8000), unsigned(r2), unsigned(r1));
    return MARN_STRING(text);
}

// ---- Build text and built-in images ----------------------------------------

char* build_info_text(INT_U8 with_maker)
{
    // Shared by every call. The application version comes from the settings and is empty when
    // unset; the date and time are those of the compile.
    static char text[1024];
    const char* application = APPLICATION_SETTINGS.app_version_text;
    snprintf(text, sizeof text,
             "%s\nBuilt on %s at %s\n\nThis program was developed %susing the Z.E.D.O. Zavuvuruzor Ozaveravu."
             "\n\nWebsite: %s\n\n%s",
             application != nullptr ? application : "", __DATE__, __TIME__, with_maker ? "by M.A.R.N. Ltd " : "",
             "http://www.marn-ltd.example/", "Copyright (c) M.A.R.N. Ltd. All rights reserved.");
    return text;
}

// The built-in images are source arrays (core/builtin_images.h).
bool load_builtin_logo_image(IMAGE* image)
{
    // A null image returns false without loading.
    return image && image->from_c_array(builtin_logo_array());
}

bool load_builtin_application_image(IMAGE* image)
{
    return image && image->from_c_array(builtin_application_array());
}

// ---- Frame-rate meter ------------------------------------------------------

INT_U32 frame_rate_meter(INT_U32* minimum, INT_U32* maximum, INT_U32* average)
{
    // Each call counts one frame. The first call after a start or reset closes a partial second,
    // so its rate may be low.
    meter.frames++;
    const time_t now = wall_seconds();
    if (now != meter.current_second)
    {
        meter.current_second = now;
        meter.last_rate = meter.frames;
        meter.frames = 0;
        meter.total += meter.last_rate;
        meter.seconds++;
        if (meter.last_rate < meter.minimum)
            meter.minimum = meter.last_rate;
        if (meter.last_rate > meter.maximum)
            meter.maximum = meter.last_rate;
        // Worked example: rates 60, 60 and then 20 give total 140 over 3 seconds, so the average
        // is 46. The minimum 20 falls below 23, so the statistics restart, while last_rate stays
        // 20.
        meter.average = meter.total / meter.seconds;
        // A partial or stalled second would drag the statistics down for the
        // rest of the run: start them again.
        if (meter.minimum < meter.average / 2)
        {
            meter.minimum = frame_rate_none;
            meter.total = 0;
            meter.seconds = 0;
            meter.maximum = 0;
            meter.average = 0;
        }
    }
    if (minimum != nullptr)
        *minimum = meter.minimum == frame_rate_none ? 0 : meter.minimum;
    if (maximum != nullptr)
        *maximum = meter.maximum;
    if (average != nullptr)
        *average = meter.average;
    return meter.last_rate;
}

bool frame_rate_text_changed(char** text, const char* label)
{
    INT_U32 minimum, maximum, average;
    const INT_U32 rate = frame_rate_meter(&minimum, &maximum, &average);
    bool rebuilt = false;
    // The text is rebuilt only when the rate differs from the one last shown. shown_rate starts at
    // 0, so the first nonzero rate builds it.
    if (rate != meter.shown_rate)
    {
        snprintf(meter.text, sizeof meter.text, "%s: %dhz (Min %dhz, Max %dhz, Avg %dhz)",
                 label != nullptr ? label : "Frame Rate", int(rate), int(minimum), int(maximum), int(average));
        meter.shown_rate = rate;
        rebuilt = true;
    }
    // The text lives in the meter and is shared by every caller.
    if (text != nullptr)
        *text = meter.text;
    return rebuilt;
}

char* frame_rate_text(const char* label)
{
    // Returns the meter's current text, which is empty until a nonzero rate has been shown.
    char* text = nullptr;
    frame_rate_text_changed(&text, label);
    return text;
}

void reset_frame_rate_meter()
{
    // Restores the same state as the initializer, text included, so the next call starts a fresh
    // count.
    meter = FRAME_RATE_METER{0, 0, 0, 0, 0, 0, 0, frame_rate_none, 0, {0}};
}

// ---- User input ------------------------------------------------------------

// The input state keeps these times; until it records them no input has
// happened, which is what its initial values say.
INT_U32 input_time_stamp() { return get_last_key_time(); }

// The later of the last key time and the last input time.
INT_U32 last_user_input_time()
{
    const INT_U32 key_time = get_last_key_time();
    const INT_U32 input_time = get_last_input_time();
    return key_time > input_time ? key_time : input_time;
}
