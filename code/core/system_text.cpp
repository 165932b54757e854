// The conversions between library texts (Latin-1 with wide-character runs)
// and the system's UTF-8 byte texts; the rules are in the header.
#include "core/system_text.h"

#include <cstdio>
#include <cstring>

#include "core/marn_string.h"
#include "core/text_file.h"

namespace {

constexpr INT_U32 ESCAPE_BASE = 0xDC00;   // U+DC00 + byte: a byte that is no character

bool is_high_surrogate(INT_S32 c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(INT_S32 c) { return c >= 0xDC00 && c <= 0xDFFF; }

void append_utf8(std::string& out, INT_U32 c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The valid UTF-8 character at s (shortest form, no surrogate, at most
// U+10FFFF) and its length; 0 when the bytes there are no such character.
int decode_utf8(const unsigned char* s, INT_U32* character)
{
    const unsigned char lead = s[0];
    int length;
    INT_U32 value;
    INT_U32 smallest;
    if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        // The terminator is no continuation byte, so the walk never passes it.
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (s[k] & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *character = value;
    return length;
}

bool copy_out(const std::string& text, char* output, size_t size)
{
    if (text.size() >= size) {
        output[0] = '\0';
        return false;
    }
    memcpy(output, text.c_str(), text.size() + 1);
    return true;
}

constexpr INT_S32 TEXT_STEP_END = -1;
constexpr INT_S32 TEXT_STEP_BROKEN = -2;   // a broken group, or a run that held nothing

// One step through a library text as the text-file writer reads runs: a
// character, TEXT_STEP_BROKEN where bytes give no character, or TEXT_STEP_END.
// *run_empty is true while the open run has given nothing yet.
INT_S32 read_text_step(const unsigned char** cursor, bool* in_run, bool* run_empty)
{
    const unsigned char* p = *cursor;
    for (;;) {
        if (*p == '\0') {
            *cursor = p;
            if (*in_run && *run_empty) {
                // A run left open with nothing in it.
                *run_empty = false;
                return TEXT_STEP_BROKEN;
            }
            return TEXT_STEP_END;
        }
        if (*p == static_cast<unsigned char>(WIDE_CHAR_RUN)) {
            *in_run = !*in_run;
            ++p;
            if (*in_run && *p == ',')
                ++p;
            if (*in_run) {
                *run_empty = true;
                continue;
            }
            if (*run_empty) {
                *run_empty = false;
                *cursor = p;
                return TEXT_STEP_BROKEN;
            }
            continue;
        }
        if (!*in_run) {
            *cursor = p + 1;
            return *p;
        }
        *run_empty = false;
        INT_S32 value = 0;
        int digits = 0;
        for (; digits < 4; ++digits) {
            const int digit = hex_digit_value(static_cast<char>(p[digits]));
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        if (digits < 4) {
            // A broken group goes with the byte that broke it; the run's
            // closing byte and the end of the text are kept.
            p += digits;
            const unsigned char breaker = *p;
            if (breaker != '\0' && breaker != static_cast<unsigned char>(WIDE_CHAR_RUN)) {
                ++p;
                // A comma after it separates it from the next group, as after
                // any group.
                if (breaker != ',' && *p == ',')
                    ++p;
            }
            *cursor = p;
            return TEXT_STEP_BROKEN;
        }
        p += 4;
        if (*p == ',')
            ++p;
        *cursor = p;
        return value;
    }
}

// The system bytes of a library text; *shown_slashes (when given) counts the
// '/' characters the text shows outside runs.
void convert_text(const char* text, std::string* out, size_t* shown_slashes)
{
    if (shown_slashes != nullptr)
        *shown_slashes = 0;
    if (text == nullptr)
        return;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
    bool in_run = false;
    bool run_empty = false;
    for (;;) {
        const INT_S32 c = read_text_step(&cursor, &in_run, &run_empty);
        if (c == TEXT_STEP_END)
            break;
        if (c == TEXT_STEP_BROKEN) {
            // Never nothing: a dropped run must not turn ".\x01\x01." into "..".
            *out += '?';
            continue;
        }
        if (!in_run) {
            if (c == '/' && shown_slashes != nullptr)
                ++*shown_slashes;
            append_utf8(*out, static_cast<INT_U32>(c));
            continue;
        }
        if (c == static_cast<INT_S32>(ESCAPE_BASE + 0x01) ||
            (c >= static_cast<INT_S32>(ESCAPE_BASE + 0x80) && c <= static_cast<INT_S32>(ESCAPE_BASE + 0xFF))) {
            *out += static_cast<char>(c - ESCAPE_BASE);
        } else if (is_high_surrogate(c)) {
            const unsigned char* after = cursor;
            bool run_after = in_run;
            bool empty_after = run_empty;
            const INT_S32 low = read_text_step(&after, &run_after, &empty_after);
            if (run_after && is_low_surrogate(low)) {
                const INT_U32 high_bits = static_cast<INT_U32>(c) - 0xD800;
                append_utf8(*out, 0x10000 + (high_bits << 10) + (static_cast<INT_U32>(low) - 0xDC00));
                cursor = after;
                in_run = run_after;
                run_empty = empty_after;
            } else {
                *out += '?';
            }
        } else if (c < 0x100 || is_low_surrogate(c)) {
            *out += '?';
        } else {
            append_utf8(*out, static_cast<INT_U32>(c));
        }
    }
}

} // namespace

void append_library_character(std::string& out, bool* in_run, INT_U32 c)
{
    if (c <= 0xFF) {
        if (*in_run) {
            out += WIDE_CHAR_RUN;
            *in_run = false;
        }
        out += static_cast<char>(c);
        return;
    }
    if (!*in_run) {
        out += WIDE_CHAR_RUN;
        *in_run = true;
    }
    char group[16];
    if (c > 0xFFFF)
        snprintf(group, sizeof group, ",%04X,%04X", static_cast<unsigned>(0xD800 + ((c - 0x10000) >> 10)),
                 static_cast<unsigned>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    else
        snprintf(group, sizeof group, ",%04X", static_cast<unsigned>(c));
    out += group;
}

INT_S32 next_text_character(const unsigned char** cursor, bool* in_run)
{
    bool run_empty = false;
    for (;;) {
        const INT_S32 c = read_text_step(cursor, in_run, &run_empty);
        if (c != TEXT_STEP_BROKEN)
            return c;
    }
}

std::string system_text_from_text(const char* text)
{
    std::string out;
    convert_text(text, &out, nullptr);
    return out;
}

bool system_name_from_text(const char* name, std::string* system_name, bool exact)
{
    system_name->clear();
    if (name == nullptr)
        return false;
    std::string converted;
    size_t shown_slashes = 0;
    convert_text(name, &converted, &shown_slashes);
    size_t slashes = 0;
    for (size_t start = 0;;) {
        const size_t end = converted.find('/', start);
        const size_t length = (end == std::string::npos ? converted.size() : end) - start;
        if (length == 0 || (length == 1 && converted[start] == '.') ||
            (length == 2 && converted[start] == '.' && converted[start + 1] == '.'))
            return false;
        if (end == std::string::npos)
            break;
        ++slashes;
        start = end + 1;
    }
    // Two texts that differ name two files only when each is the one form
    // of its bytes.
    if (slashes != shown_slashes || (exact && text_from_system_text(converted.c_str()) != name))
        return false;
    *system_name = std::move(converted);
    return true;
}

std::string latin1_from_text(const char* text, bool* exact)
{
    std::string bytes;
    bool replaced = false;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
    bool in_run = false;
    bool after_high_surrogate = false;
    for (INT_S32 c; (c = next_text_character(&cursor, &in_run)) >= 0;) {
        const bool low_surrogate = c >= 0xDC00 && c <= 0xDFFF;
        if (after_high_surrogate && low_surrogate) {
            after_high_surrogate = false;
            continue;
        }
        after_high_surrogate = c >= 0xD800 && c <= 0xDBFF;
        if (c > 0 && c <= 0xFF) {
            bytes.push_back(static_cast<char>(c));
        } else {
            bytes.push_back('?');
            replaced = true;
        }
    }
    if (exact != nullptr)
        *exact = !replaced;
    return bytes;
}

INT_U32 next_system_character(const char** cursor)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    if (*p == '\0')
        return 0;
    INT_U32 c = *p;
    const int length = *p < 0x80 ? 1 : decode_utf8(p, &c);
    if (length == 0 || c == 0x01) {
        ++*cursor;
        return ESCAPE_BASE + *p;
    }
    *cursor += length;
    return c;
}

std::string text_from_system_text(const char* system_text)
{
    std::string out;
    if (system_text == nullptr)
        return out;
    bool in_run = false;
    for (INT_U32 c; (c = next_system_character(&system_text)) != 0;)
        append_library_character(out, &in_run, c);
    if (in_run)
        out += WIDE_CHAR_RUN;
    return out;
}

bool system_text_from_text(const char* text, char* output, size_t size)
{
    if (output == nullptr || size == 0)
        return false;
    if (text == nullptr) {
        output[0] = '\0';
        return false;
    }
    return copy_out(system_text_from_text(text), output, size);
}

bool text_from_system_text(const char* system_text, char* output, size_t size)
{
    if (output == nullptr || size == 0)
        return false;
    if (system_text == nullptr) {
        output[0] = '\0';
        return false;
    }
    return copy_out(text_from_system_text(system_text), output, size);
}
