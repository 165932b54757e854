/*
 * Holds a growable, NUL-terminated byte string in a malloc'd buffer (text, capacity) and edits it
 * either in place or by building a new buffer that take_buffer swaps in. Most size requests go
 * through larger(..., minimum_allocation) and grow_to, so the buffer never shrinks and is not
 * sized below minimum_allocation. empty_text keeps the buffer with empty text, or frees it when
 * minimum_allocation is zero. Case, space and alphanumeric tests are ASCII only, so bytes
 * 0x80-0xFF pass through unchanged. It also converts to and from XML entities, URL escapes, base64
 * and a scrambled base64 form, and reads or writes a length-prefixed record on a DATA_DEVICE.
 */
#include "core/marn_string.h"

#include "core/utilities.h"
#include "platform/linux/clipboard.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Shared by every string: the one-character substring and append_short/append_int overwrite it on
// each call.
char marn_string_scratch[marn_string_scratch_size];

MARN_STRING empty_marn_string;

namespace
{
// Lengths read from a device beyond this are allocated as the bytes arrive, so
// a damaged length field cannot ask for a huge buffer up front.
constexpr INT_S32 stored_text_chunk = 1 << 16;

inline INT_S32 larger(INT_S32 a, INT_S32 b)
{
    return a > b ? a : b;
}

// C-locale case mapping, safe for bytes 0x80-0xFF.
inline char lower_ascii(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

inline char upper_ascii(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

inline bool is_ascii_space(unsigned char c)
{
    // The range 0x01-0x7F keeps NUL and high bytes away from isspace, whose answer for high bytes
    // could depend on the locale.
    return c >= 0x01 && c <= 0x7F && isspace(c);
}

inline bool is_ascii_alnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline INT_S32 length_of(const char* text)
{
    return text ? (INT_S32)strlen(text) : 0;
}

// Compares exactly n bytes without stopping at a NUL; callers keep both ranges at least n long, as
// find does with i + size <= length.
bool equal_no_case_n(const char* a, const char* b, INT_S32 n)
{
    for (INT_S32 i = 0; i < n; i++)
    {
        if (lower_ascii(a[i]) != lower_ascii(b[i]))
            return false;
    }
    return true;
}

struct XML_ENTITY
{
    const char* text;
    INT_S32 length;
    char character;
};

// Each length is the strlen of its text, so strncmp in xml_unescape matches the whole entity;
// since no entity is a prefix of another, the order of the tests does not change the result.
const XML_ENTITY xml_entities[] = {
    {"&quot;", 6, '"'}, {"&#39;", 5, '\''}, {"&amp;", 5, '&'},
    {"&lt;", 4, '<'},   {"&gt;", 4, '>'},   {"&#37;", 5, '%'},
};

// The same six characters as xml_entities, mapped in the direction xml_escape needs.
const char* xml_entity_for(unsigned char c)
{
    switch (c)
    {
    case '"': return "&quot;";
    case '\'': return "&#39;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '%': return "&#37;";
    default: return nullptr;
    }
}

bool url_keeps(unsigned char c, bool escape_all)
{
    if (is_ascii_alnum(c))
        return true;
    // The c != 0 test stops NUL from matching the terminator of the list in strchr. With
    // escape_all, only ASCII letters and digits are kept.
    return !escape_all && c != 0 && strchr(" .,-:_?=#()/", c) != nullptr;
}
} // namespace

// ---- Construction -----------------------------------------------------------

MARN_STRING::MARN_STRING(const char* initial) : text(nullptr), capacity(0), minimum_allocation(default_minimum_allocation)
{
    set(initial);
}

// The result is first, with null read as empty, followed by second's text.
MARN_STRING::MARN_STRING(const char* first, const MARN_STRING& second)
    : text(nullptr), capacity(0), minimum_allocation(default_minimum_allocation)
{
    set(first);
    append(second.text);
}

// Copies the inclusive range from..to, where to == -1 means the last character; any range outside
// the text leaves this string empty. Example: "abcdef" with 1..3 gives "bcd" in a buffer of max(5,
// minimum_allocation).
MARN_STRING::MARN_STRING(const MARN_STRING& source, INT_S32 from, INT_S32 to)
    : text(nullptr), capacity(0), minimum_allocation(default_minimum_allocation)
{
    set("");
    INT_S32 length = source.text_length();
    if (to == -1)
        to = length - 1;
    if (from < 0 || from >= length || to < from || to >= length)
        return;
    if (to == from)
    {
        marn_string_scratch[0] = source.text[from];
        marn_string_scratch[1] = 0;
        set(marn_string_scratch);
        return;
    }
    if (!grow_to(larger(to - from + 2, minimum_allocation)))
        return;
    memcpy(text, source.text + from, (size_t)(to - from + 1));
    text[to - from + 1] = 0;
}

// The source is left with no buffer, so its destructor frees nothing and it reads as empty.
MARN_STRING::MARN_STRING(MARN_STRING&& source) noexcept
    : text(source.text), capacity(source.capacity), minimum_allocation(source.minimum_allocation)
{
    source.text = nullptr;
    source.capacity = 0;
}

MARN_STRING::~MARN_STRING()
{
    clear();
}

MARN_STRING MARN_STRING::MARN_STRING_concat(const char* first, const MARN_STRING& second)
{
    return MARN_STRING(first, second);
}

MARN_STRING MARN_STRING::MARN_STRING_substring(const MARN_STRING& source, INT_S32 from, INT_S32 to)
{
    return MARN_STRING(source, from, to);
}

// ---- Helpers ----------------------------------------------------------------

INT_S32 MARN_STRING::text_length() const
{
    return length_of(text);
}

void MARN_STRING::empty_text()
{
    // A null text stays null here, so an empty string may have no buffer at all.
    if (minimum_allocation == 0)
        clear();
    else if (text)
        text[0] = 0;
}

// Grows (never shrinks) the buffer to exactly size bytes, keeping its content.
bool MARN_STRING::grow_to(INT_S32 size)
{
    if (capacity >= size)
        return true;
    if (size < 1)
        return false;
    // realloc keeps the content. A brand-new buffer gets a NUL at 0 so it reads as empty until the
    // caller fills it. On failure, text and capacity stay as they were.
    char* grown = (char*)realloc(text, (size_t)size);
    if (!grown)
        return false;
    if (!text)
        grown[0] = 0;
    text = grown;
    capacity = size;
    return true;
}

// Replaces the buffer by one built by an editing operation.
void MARN_STRING::take_buffer(char* buffer, INT_S32 size)
{
    // Editors call this only after the new buffer is fully built, so a failed malloc leaves the
    // old text intact.
    free(text);
    text = buffer;
    capacity = size;
}

// ---- Assignment and growth --------------------------------------------------

MARN_STRING& MARN_STRING::clear()
{
    free(text);
    text = nullptr;
    capacity = 0;
    return *this;
}

MARN_STRING& MARN_STRING::set(const char* source)
{
    if (!source)
    {
        empty_text();
        return *this;
    }
    INT_S32 length = length_of(source);
    // The source may lie inside this string's own buffer.
    bool inside = text && source >= text && source < text + capacity;
    // The offset is saved because grow_to's realloc may move the buffer; the source pointer is
    // rebuilt from it, and memmove copies across the overlap.
    ptrdiff_t offset = inside ? source - text : 0;
    if (!grow_to(larger(length + 1, minimum_allocation)))
    {
        empty_text();
        return *this;
    }
    if (inside)
        source = text + offset;
    memmove(text, source, (size_t)length + 1);
    return *this;
}

MARN_STRING& MARN_STRING::set_short(INT_S16 value)
{
    // 15 bytes hold any value of either format, with its sign and NUL. If growth fails, the text
    // is left as it was.
    if (grow_to(larger(15, minimum_allocation)))
        snprintf(text, (size_t)capacity, "%hd", value);
    return *this;
}

MARN_STRING& MARN_STRING::set_int(INT_S32 value)
{
    if (grow_to(larger(15, minimum_allocation)))
        snprintf(text, (size_t)capacity, "%d", value);
    return *this;
}

MARN_STRING& MARN_STRING::append(const char* more)
{
    // A string with no buffer takes the whole text through set. Overlap is handled as in set, so
    // appending the string's own text doubles it: "ab" becomes "abab". If growth fails, the text
    // is unchanged.
    if (!text)
        return set(more);
    if (!more)
        return *this;
    INT_S32 own = text_length();
    INT_S32 added = length_of(more);
    bool inside = more >= text && more < text + capacity;
    ptrdiff_t offset = inside ? more - text : 0;
    if (!grow_to(larger(own + added + 1, minimum_allocation)))
        return *this;
    if (inside)
        more = text + offset;
    memmove(text + own, more, (size_t)added);
    text[own + added] = 0;
    return *this;
}

MARN_STRING& MARN_STRING::append_short(INT_S16 value)
{
    snprintf(marn_string_scratch, sizeof marn_string_scratch, "%hd", value);
    return append(marn_string_scratch);
}

MARN_STRING& MARN_STRING::append_int(INT_S32 value)
{
    snprintf(marn_string_scratch, sizeof marn_string_scratch, "%d", value);
    return append(marn_string_scratch);
}

bool MARN_STRING::reserve(INT_S32 size)
{
    // Never shrinks the buffer and never requests less than minimum_allocation.
    return grow_to(larger(size, minimum_allocation));
}

// ---- Editing ----------------------------------------------------------------

MARN_STRING& MARN_STRING::insert(const MARN_STRING& other, INT_S32 index)
{
    // index runs from 0 to the length inclusive, where the length means append. Example: "abef"
    // with "cd" at 2 gives "abcdef" in a fresh buffer of max(7, minimum_allocation). An empty
    // string takes the other text whatever the index is.
    INT_S32 inserted = other.text_length();
    if (inserted == 0)
        return *this;
    INT_S32 own = text_length();
    if (own == 0)
        return set(other.text);
    if (index < 0 || index > own)
        return *this;
    INT_S32 size = larger(own + inserted + 1, minimum_allocation);
    char* built = (char*)malloc((size_t)size);
    if (!built)
        return *this;
    memcpy(built, text, (size_t)index);
    memcpy(built + index, other.text, (size_t)inserted);
    memcpy(built + index + inserted, text + index, (size_t)(own - index) + 1);
    take_buffer(built, size);
    return *this;
}

// Removes the inclusive range. The move carries length - to bytes, which is the tail plus its NUL.
// Example: "abcdef" with 1..2 moves "def" and the NUL down, giving "adef". Capacity is unchanged.
bool MARN_STRING::remove_range(INT_S32 from, INT_S32 to)
{
    INT_S32 length = text_length();
    if (to == -1)
        to = length - 1;
    if (from < 0 || from > to || to >= length)
        return false;
    memmove(text + from, text + to + 1, (size_t)(length - to));
    return true;
}

// Replaces the first match at or after *position and leaves *position just past the inserted text,
// so repeated calls move forward and never rescan a replacement that contains find_text. A null
// replacement deletes the match. Example: "a-b-c", "-" to "--", position 0 gives "a--b-c" and
// position 3.
bool MARN_STRING::replace_next(const char* find_text, const char* replacement, INT_S32* position)
{
    INT_S32 length = text_length();
    if (!find_text || !*find_text || length == 0 || !position || *position < 0 || *position >= length)
        return false;
    const char* found = strstr(text + *position, find_text);
    if (!found)
        return false;
    INT_S32 at = (INT_S32)(found - text);
    INT_S32 removed = length_of(find_text);
    INT_S32 added = length_of(replacement);
    INT_S32 total = length - removed + added;
    INT_S32 size = larger(total + 1, minimum_allocation);
    char* built = (char*)malloc((size_t)size);
    if (!built)
        return false;
    memcpy(built, text, (size_t)at);
    if (added)
        memcpy(built + at, replacement, (size_t)added);
    memcpy(built + at + added, text + at + removed, (size_t)(length - at - removed) + 1);
    take_buffer(built, size);
    *position = at + added;
    return true;
}

MARN_STRING& MARN_STRING::trim_right()
{
    INT_S32 length = text_length();
    while (length > 0 && is_ascii_space((unsigned char)text[length - 1]))
        length--;
    if (text)
        text[length] = 0;
    return *this;
}

MARN_STRING& MARN_STRING::trim_left()
{
    INT_S32 length = text_length();
    INT_S32 skip = 0;
    while (skip < length && is_ascii_space((unsigned char)text[skip]))
        skip++;
    if (skip > 0)
        memmove(text, text + skip, (size_t)(length - skip) + 1);
    return *this;
}

// Upper-cases the first byte of the text and any byte after ASCII white space or, with
// after_hyphen, after '-'; other letters keep their case. Example: "ab-cd ef" gives "Ab-Cd Ef".
MARN_STRING& MARN_STRING::capitalise_words(bool after_hyphen)
{
    INT_S32 length = text_length();
    for (INT_S32 i = 0; i < length; i++)
    {
        unsigned char before = i > 0 ? (unsigned char)text[i - 1] : 0;
        if (i == 0 || is_ascii_space(before) || (after_hyphen && before == '-'))
            text[i] = upper_ascii(text[i]);
    }
    return *this;
}

MARN_STRING& MARN_STRING::fold_accents()
{
    INT_S32 length = text_length();
    if (length == 0)
        return *this;
    char single[2];
    INT_S64 total = 0;
    // Two passes over fold_accent's output for each byte: this one sums the lengths in 64 bits so
    // the total can be checked against INT_MAX, and the second copies them into a buffer of
    // exactly that size.
    for (INT_S32 i = 0; i < length; i++)
        total += length_of(fold_accent((INT_U8)text[i], single));
    if (total >= INT_MAX)
        return *this;
    INT_S32 size = larger((INT_S32)total + 1, minimum_allocation);
    char* built = (char*)malloc((size_t)size);
    if (!built)
        return *this;
    INT_S32 at = 0;
    for (INT_S32 i = 0; i < length; i++)
    {
        const char* fold = fold_accent((INT_U8)text[i], single);
        INT_S32 n = length_of(fold);
        memcpy(built + at, fold, (size_t)n);
        at += n;
    }
    built[at] = 0;
    take_buffer(built, size);
    return *this;
}

MARN_STRING& MARN_STRING::replace_non_alphanumeric(bool keep_blanks)
{
    INT_S32 length = text_length();
    for (INT_S32 i = 0; i < length; i++)
    {
        unsigned char c = (unsigned char)text[i];
        // Every other byte becomes '_', bytes 0x80-0xFF included; keep_blanks spares the plain
        // space only, not other white space.
        if (!is_ascii_alnum(c) && !(keep_blanks && c == ' '))
            text[i] = '_';
    }
    return *this;
}

// ---- Searching and numbers --------------------------------------------------

INT_S32 MARN_STRING::find(const char* needle, INT_S32 from, bool case_sensitive) const
{
    INT_S32 length = text_length();
    // from must lie inside the text. The case-blind path tries each start up to length - size and
    // folds only ASCII letters, so high bytes must match exactly. The result is -1 when nothing
    // matches.
    if (!needle || !*needle || !text || from < 0 || from >= length)
        return -1;
    if (case_sensitive)
    {
        const char* found = strstr(text + from, needle);
        return found ? (INT_S32)(found - text) : -1;
    }
    INT_S32 size = length_of(needle);
    for (INT_S32 i = from; i + size <= length; i++)
    {
        if (equal_no_case_n(text + i, needle, size))
            return i;
    }
    return -1;
}

INT_S32 MARN_STRING::find_last(const char* needle, INT_S32 from, bool case_sensitive) const
{
    INT_S32 length = text_length();
    INT_S32 size = length_of(needle);
    if (size == 0 || size > length || from < -1)
        return -1;
    INT_S32 start = length - size;
    // Starts are scanned backwards from the last place the needle fits, or from from if that is
    // earlier. Example: "abcabc" with "bc" returns 4 when from is -1, and 1 when from is 3.
    if (from != -1 && from < start)
        start = from;
    for (INT_S32 i = start; i >= 0; i--)
    {
        bool match = case_sensitive ? memcmp(text + i, needle, (size_t)size) == 0 : equal_no_case_n(text + i, needle, size);
        if (match)
            return i;
    }
    return -1;
}

INT_S32 MARN_STRING::parse_decimal(INT_S32 from, INT_S32 to) const
{
    INT_S32 length = text_length();
    if (to == -1)
        to = length - 1;
    if (from < 0 || from > to || to >= length)
        return 0;
    // Unsigned arithmetic: an overflowing number wraps instead of being undefined.
    INT_U32 value = 0;
    // Stops at the first non-digit or at to, with no sign accepted. Example: "x42y" gives 42 from
    // 1, but 0 from 0, because 'x' stops the loop at once. An invalid range also gives 0.
    for (INT_S32 i = from; i <= to && text[i] >= '0' && text[i] <= '9'; i++)
        value = value * 10u + (INT_U32)(text[i] - '0');
    return (INT_S32)value;
}

// ---- Escapes and encodings --------------------------------------------------

MARN_STRING& MARN_STRING::xml_escape(bool escape_high)
{
    INT_S32 length = text_length();
    if (length == 0)
        return *this;
    // The extra length is counted first so the result fits one exact buffer. With escape_high,
    // each byte from 0x80 becomes a six-character reference with three digits: 0xE9 becomes
    // "&#233;", five bytes more than the byte it replaces. Text with nothing to escape is left
    // untouched.
    INT_S64 extra = 0;
    for (INT_S32 i = 0; i < length; i++)
    {
        unsigned char c = (unsigned char)text[i];
        if (const char* entity = xml_entity_for(c))
            extra += length_of(entity) - 1;
        else if (escape_high && c >= 0x80)
            extra += 5;
    }
    if (extra == 0 || length + extra >= INT_MAX)
        return *this;
    INT_S32 size = larger(length + (INT_S32)extra + 1, minimum_allocation);
    char* built = (char*)malloc((size_t)size);
    if (!built)
        return *this;
    INT_S32 at = 0;
    for (INT_S32 i = 0; i < length; i++)
    {
        unsigned char c = (unsigned char)text[i];
        if (const char* entity = xml_entity_for(c))
        {
            INT_S32 n = length_of(entity);
            memcpy(built + at, entity, (size_t)n);
            at += n;
        }
        else if (escape_high && c >= 0x80)
        {
            // A size of 7 covers the six characters plus snprintf's NUL, which the next write or
            // built[at] = 0 replaces.
            snprintf(built + at, 7, "&#%u;", (unsigned)c);
            at += 6;
        }
        else
        {
            built[at++] = (char)c;
        }
    }
    built[at] = 0;
    take_buffer(built, size);
    return *this;
}

MARN_STRING& MARN_STRING::xml_unescape()
{
    if (!text)
        return *this;
    // Works in place: each entity or reference is at least as long as the byte it becomes, so
    // write never passes read.
    INT_S32 read = 0;
    INT_S32 write = 0;
    while (text[read])
    {
        if (text[read] != '&')
        {
            text[write++] = text[read++];
            continue;
        }
        bool matched = false;
        for (const XML_ENTITY& entity : xml_entities)
        {
            if (strncmp(text + read, entity.text, (size_t)entity.length) == 0)
            {
                text[write++] = entity.character;
                read += entity.length;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (text[read + 1] == '#')
        {
            char* end = nullptr;
            // strtol also accepts a sign and leading white space. Only the value's low byte is
            // kept, so "&#65;" and "&#321;" both give 'A'.
            long value = strtol(text + read + 2, &end, 10);
            if (end != text + read + 2)
            {
                // Reading resumes after the first ';' anywhere past "&#", or at the end of the
                // text when there is none.
                const char* semicolon = strchr(text + read + 2, ';');
                INT_S32 next = semicolon ? (INT_S32)(semicolon - text) + 1 : read + length_of(text + read);
                text[write++] = (char)(value & 0xFF);
                read = next;
                continue;
            }
        }
        // Not an entity (or "&#" without a number): the '&' is kept.
        text[write++] = text[read++];
    }
    text[write] = 0;
    return *this;
}

MARN_STRING& MARN_STRING::url_escape(bool escape_all)
{
    INT_S32 length = text_length();
    if (length == 0)
        return *this;
    // Each byte that is not kept becomes '%' and two upper-case hex digits, two bytes more, which
    // gives the size length + 2 * escaped + 1. Example: "a&b" becomes "a%26b", and with escape_all
    // a space becomes "%20".
    INT_S64 escaped = 0;
    for (INT_S32 i = 0; i < length; i++)
    {
        if (!url_keeps((unsigned char)text[i], escape_all))
            escaped++;
    }
    if (escaped == 0 || length + 2 * escaped >= INT_MAX)
        return *this;
    INT_S32 size = larger(length + 2 * (INT_S32)escaped + 1, minimum_allocation);
    char* built = (char*)malloc((size_t)size);
    if (!built)
        return *this;
    static const char hex_digits[] = "0123456789ABCDEF";
    INT_S32 at = 0;
    for (INT_S32 i = 0; i < length; i++)
    {
        unsigned char c = (unsigned char)text[i];
        if (url_keeps(c, escape_all))
        {
            built[at++] = (char)c;
        }
        else
        {
            built[at++] = '%';
            built[at++] = hex_digits[c >> 4];
            built[at++] = hex_digits[c & 0x0F];
        }
    }
    built[at] = 0;
    take_buffer(built, size);
    return *this;
}

MARN_STRING& MARN_STRING::url_unescape()
{
    if (!text)
        return *this;
    INT_S32 read = 0;
    INT_S32 write = 0;
    while (text[read])
    {
        if (text[read] != '%')
        {
            text[write++] = text[read++];
            continue;
        }
        // Decoding ends here, so the '%' and the byte after it are dropped: "ab%4" becomes "ab".
        if (!text[read + 1] || !text[read + 2])
            break; // cut short by the end of the text
        int high = hex_digit_value(text[read + 1]);
        int low = hex_digit_value(text[read + 2]);
        if (high < 0 || low < 0)
        {
            // Not an escape: the '%' is kept as it is.
            text[write++] = text[read++];
            continue;
        }
        text[write++] = (char)(high * 16 + low);
        read += 3;
    }
    text[write] = 0;
    return *this;
}

MARN_STRING& MARN_STRING::set_base64(const INT_U8* bytes, INT_S32 count)
{
    if (!bytes || count <= 0)
        return *this;
    // Called first with no output to learn the encoded length, then again into a buffer one byte
    // longer for the NUL. Empty input leaves the string as it was; a failed size or growth clears
    // it.
    INT_S32 length = base64_encode(bytes, (INT_U32)count, nullptr, 0);
    if (length <= 0 || length == INT_MAX || !grow_to(larger(length + 1, minimum_allocation)))
    {
        clear();
        return *this;
    }
    base64_encode(bytes, (INT_U32)count, text, capacity);
    return *this;
}

INT_S32 MARN_STRING::decode_base64(INT_U8* out, INT_S32 size) const
{
    if (text_length() == 0)
        return 0;
    // The full decoded length is returned even when out gets fewer bytes, and a negative result
    // from base64_decode is passed through. A null out or a size below 1 only measures.
    INT_S32 length = base64_decode(text, nullptr, 0);
    if (length < 0 || !out || size < 1)
        return length;
    if (size >= length)
        return base64_decode(text, out, size);
    // A smaller output gets the first size bytes.
    INT_U8* whole = (INT_U8*)malloc((size_t)length);
    if (!whole)
        return -1;
    INT_S32 decoded = base64_decode(text, whole, length);
    if (decoded >= 0)
        memcpy(out, whole, (size_t)(decoded < size ? decoded : size));
    free(whole);
    return decoded;
}

bool MARN_STRING::encode_scrambled()
{
    INT_S32 length = text_length();
    // Asked first with no input for the size of the scrambled form. The text is replaced by the
    // base64 of the scrambled bytes only when both steps succeed, and false means it was not
    // replaced.
    INT_U32 scrambled_length = scramble_bytes(nullptr, (INT_U32)length, nullptr, 0);
    if (scrambled_length == 0 || scrambled_length >= (INT_U32)INT_MAX)
        return false;
    INT_U8* scrambled = (INT_U8*)malloc(scrambled_length);
    if (!scrambled)
        return false;
    bool done = false;
    if (scramble_bytes((const INT_U8*)(text ? text : ""), (INT_U32)length, scrambled, (INT_S32)scrambled_length) ==
        scrambled_length)
    {
        INT_S32 encoded = base64_encode(scrambled, scrambled_length, nullptr, 0);
        if (encoded > 0 && encoded < INT_MAX && grow_to(larger(encoded + 1, minimum_allocation)))
        {
            base64_encode(scrambled, scrambled_length, text, capacity);
            done = true;
        }
    }
    free(scrambled);
    return done;
}

bool MARN_STRING::decode_scrambled()
{
    if (text_length() == 0)
        return false;
    // Reverses encode_scrambled: decodes the base64, unscrambles into a buffer two bytes shorter,
    // and copies the plain bytes back with a NUL. A false result leaves the text as it was.
    INT_S32 decoded_length = base64_decode(text, nullptr, 0);
    if (decoded_length < 0)
        return false;
    if (decoded_length < 3)
    {
        // Only the two key bytes (or less): the plain text is empty.
        text[0] = 0;
        return true;
    }
    INT_U8* decoded = (INT_U8*)malloc((size_t)decoded_length);
    if (!decoded)
        return false;
    bool done = false;
    INT_S32 got = base64_decode(text, decoded, decoded_length);
    if (got >= 3)
    {
        INT_U32 plain_length = (INT_U32)got - 2;
        INT_U8* plain = (INT_U8*)malloc(plain_length);
        if (plain && unscramble_bytes(decoded, (INT_U32)got, plain, (INT_S32)plain_length) == plain_length &&
            grow_to(larger((INT_S32)plain_length + 1, minimum_allocation)))
        {
            memcpy(text, plain, plain_length);
            text[plain_length] = 0;
            done = true;
        }
        free(plain);
    }
    else if (got >= 0)
    {
        text[0] = 0;
        done = true;
    }
    free(decoded);
    return done;
}

// ---- Clipboard --------------------------------------------------------------

void MARN_STRING::copy_to_clipboard() const
{
    clipboard_set_text(text);
}

bool MARN_STRING::paste_from_clipboard()
{
    // One fetch gives the text and its length: asking the owner for each
    // would carry a large answer twice.
    std::string fetched;
    if (clipboard_fetch_text(&fetched) < 1)
        return false;
    // clear drops the old buffer so the new one is sized for the fetched text. An empty or failed
    // fetch leaves the string unchanged.
    clear();
    set(fetched.c_str());
    return true;
}

// ---- Persistence ------------------------------------------------------------

bool MARN_STRING::put_to_data_device(DATA_DEVICE* device)
{
    // The record is a 32-bit length followed by the bytes without their NUL; an empty string is
    // the length 0 alone. failure is set when write returns 0.
    if (!device)
        return false;
    INT_S32 length = text_length();
    if (!device->write_u32((INT_U32)length))
        return false;
    if (length == 0)
        return true;
    device->failure = device->write(text, length) == 0;
    return !device->failure;
}

bool MARN_STRING::get_from_data_device(DATA_DEVICE* device)
{
    // Emptied first, so every failure leaves an empty string. A length with the top bit set, or
    // equal to INT_MAX, is refused because length + 1 must fit an INT_S32. Example: 150000 bytes
    // with full reads come in 65536, 65536 and 18928, growing the buffer to 65537, 131073 and then
    // max(150001, minimum_allocation).
    empty_text();
    if (!device)
        return false;
    INT_U32 stored = 0;
    if (!device->read_u32(&stored))
        return false;
    if (stored == 0)
        return true;
    if ((INT_S32)stored < 0 || stored == (INT_U32)INT_MAX)
    {
        device->failure = 1;
        return false;
    }
    INT_S32 length = (INT_S32)stored;
    // The bytes may come in pieces; the buffer only grows as far as bytes arrive.
    INT_S32 got = 0;
    while (got < length)
    {
        INT_S32 want = length - got < stored_text_chunk ? length - got : stored_text_chunk;
        INT_S32 size = got + want == length ? larger(length + 1, minimum_allocation) : got + want + 1;
        if (!grow_to(size))
            break;
        INT_S32 read = device->read(text + got, want);
        if (read <= 0)
            break;
        // A device that reports more than was asked is capped at want, so got never passes length.
        if (read > want)
            read = want;
        got += read;
    }
    if (got < length)
    {
        // A truncated or unreadable text is a failed record, not a short string.
        device->failure = 1;
        empty_text();
        return false;
    }
    device->failure = 0;
    text[length] = 0;
    return true;
}

// ---- Free functions ---------------------------------------------------------

INT_S32 compare_no_case(const char* a, const char* b)
{
    // Null counts as empty. Bytes are compared as signed char after ASCII folding, so a byte from
    // 0x80 sorts before every ASCII character. The result is only -1, 0 or 1.
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;; a++, b++)
    {
        signed char ca = (signed char)lower_ascii(*a);
        signed char cb = (signed char)lower_ascii(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

// Uses the same ordering as compare_no_case over at most n bytes; a NUL shared within n ends the
// comparison as equal.
INT_S32 compare_no_case_n(const char* a, const char* b, INT_S16 n)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    // Nothing to compare below 1: equal, as the toolkit and installer expect.
    for (INT_S32 i = 0; i < n; i++)
    {
        signed char ca = (signed char)lower_ascii(a[i]);
        signed char cb = (signed char)lower_ascii(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
    return 0;
}

void upper_case_text(char* text)
{
    for (; text && *text; text++)
        *text = upper_ascii(*text);
}

INT_S32 text_to_long(const char* text, INT_S32 default_value)
{
    if (!text)
        return default_value;
    // Only a null text gets default_value; text that has no digits gives 0 from strtol.
    long value = strtol(text, nullptr, 10);
    // A 32-bit long saturates here.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return (INT_S32)value;
}

INT_U32 text_to_unsigned(const char* text, INT_U32 default_value)
{
    if (!text)
        return default_value;
    unsigned long value = strtoul(text, nullptr, 10);
    const char* first = text;
    while (isspace((unsigned char)*first))
        first++;
    // The clamp applies only when the first non-space character is not '-'.
    if (*first != '-' && value > UINT_MAX)
        return UINT_MAX;
    return (INT_U32)value;
}

FLOAT_64 text_to_double(const char* text, FLOAT_64 default_value)
{
    if (!text)
        return default_value;
    // default_value is used only for a null text; text that does not parse gives strtod's 0.
    return strtod(text, nullptr);
}

void delete_object(void* object, PTR_INT_CAST)
{
    // object must point to a DATA_DEVICE_CLIENT or be null; the second argument is ignored.
    delete static_cast<DATA_DEVICE_CLIENT*>(object);
}

char* copy_text(const char* text)
{
    // A null text is copied as an empty string. The copy comes from new[], so it is released with
    // delete[], and null is returned only when allocation fails.
    if (text == nullptr)
        text = "";
    const size_t length = strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy != nullptr)
        memcpy(copy, text, length + 1);
    return copy;
}
