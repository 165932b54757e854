#pragma once
// MARN_STRING: the library's owning 8-bit text, plus the free functions that
// compare and convert C strings.
#include "core/types.h"
#include "core/data_device.h"

// Smallest buffer a new string allocates; fixed for the whole run.
constexpr INT_S32 default_minimum_allocation = 50;

// Shared formatting buffer for numbers and single characters before they are
// appended (also used by the XML text conversion). Main thread only.
constexpr INT_S32 marn_string_scratch_size = 16;
extern char marn_string_scratch[marn_string_scratch_size];

class MARN_STRING : public DATA_DEVICE_CLIENT
{
public:
    // Empty string, then set(text).
    MARN_STRING(const char* text = nullptr);
    // Concatenation: set(first), then append(second's text).
    MARN_STRING(const char* first, const MARN_STRING& second);
    // Characters from..to inclusive of source (to = -1: the last character);
    // empty (but owning a buffer) when the range is invalid.
    MARN_STRING(const MARN_STRING& source, INT_S32 from, INT_S32 to);
    ~MARN_STRING() override;

    // Named forms of the two constructors above.
    static MARN_STRING MARN_STRING_concat(const char* first, const MARN_STRING& second);
    static MARN_STRING MARN_STRING_substring(const MARN_STRING& source, INT_S32 from, INT_S32 to);

    // Copying as a whole would share the buffer and free it twice: strings are
    // passed by reference and assigned with set().
    MARN_STRING(const MARN_STRING&) = delete;
    MARN_STRING& operator=(const MARN_STRING&) = delete;
    // Moving hands the buffer over and leaves the source null, so a string can
    // be returned by value.
    MARN_STRING(MARN_STRING&& source) noexcept;

    // Assignment and growth.
    MARN_STRING& clear();
    MARN_STRING& set(const char* text);
    MARN_STRING& set_short(INT_S16 value);
    MARN_STRING& set_int(INT_S32 value);
    MARN_STRING& append(const char* text);
    MARN_STRING& append_short(INT_S16 value);
    MARN_STRING& append_int(INT_S32 value);
    [[nodiscard]] bool reserve(INT_S32 size);

    // Editing.
    MARN_STRING& insert(const MARN_STRING& other, INT_S32 index);
    bool remove_range(INT_S32 from, INT_S32 to);
    bool replace_next(const char* find, const char* replacement, INT_S32* position);
    MARN_STRING& trim_right();
    MARN_STRING& trim_left();
    MARN_STRING& capitalise_words(bool after_hyphen);
    MARN_STRING& fold_accents();
    MARN_STRING& replace_non_alphanumeric(bool keep_blanks);

    // Searching and numbers.
    INT_S32 find(const char* needle, INT_S32 from, bool case_sensitive) const;
    INT_S32 find_last(const char* needle, INT_S32 from, bool case_sensitive) const;
    INT_S32 parse_decimal(INT_S32 from, INT_S32 to) const;

    // Escapes and encodings.
    MARN_STRING& xml_escape(bool escape_high);
    // "&#" not followed by a decimal number keeps its '&'.
    MARN_STRING& xml_unescape();
    MARN_STRING& url_escape(bool escape_all);
    // A '%' not followed by two hexadecimal digits is kept as it is.
    MARN_STRING& url_unescape();
    MARN_STRING& set_base64(const INT_U8* bytes, INT_S32 count);
    // Decoded length for a null out or size < 1; -1 for an invalid text.
    INT_S32 decode_base64(INT_U8* out, INT_S32 size) const;
    // True when the text was replaced by the encoded / decoded form.
    bool encode_scrambled();
    bool decode_scrambled();

    // Clipboard (the platform layer keeps its own copy).
    void copy_to_clipboard() const;
    // True when the text was replaced by the clipboard's.
    bool paste_from_clipboard();

    // Stored form: u32 length in the device's byte order, then the bytes.
    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;

    char* text;                 // owned; null is the empty text
    INT_S32 capacity;           // bytes allocated for text, 0 when null
    INT_S32 minimum_allocation; // smallest allocation; 0: emptying releases

private:
    INT_S32 text_length() const;
    void empty_text();
    bool grow_to(INT_S32 size);
    void take_buffer(char* buffer, INT_S32 size);
};

// The library-wide empty string (text boxes without a text of their own).
extern MARN_STRING empty_marn_string;

// C-locale case-insensitive comparisons: -1, 0 or 1. A null text counts as "".
INT_S32 compare_no_case(const char* a, const char* b);
// The first n characters only; n below 1 compares equal.
INT_S32 compare_no_case_n(const char* a, const char* b, INT_S16 n);
void upper_case_text(char* text);
INT_S32 text_to_long(const char* text, INT_S32 default_value);
INT_U32 text_to_unsigned(const char* text, INT_U32 default_value);
FLOAT_64 text_to_double(const char* text, FLOAT_64 default_value);

// Value of one hexadecimal digit (either case), or -1 when c is none.
inline int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline bool is_hex_digit(char c) { return hex_digit_value(c) >= 0; }

// Value of the four hexadecimal digits at s; the caller has checked all four.
inline INT_U32 hex4_value(const char* s)
{
    INT_U32 value = 0;
    for (int k = 0; k < 4; k++)
        value = value << 4 | (INT_U32)hex_digit_value(s[k]);
    return value;
}

// Item deleter for containers that own library objects derived from
// DATA_DEVICE_CLIENT (stored as pointers to the object, single inheritance):
// deletes through the virtual destructor; null is ignored.
void delete_object(void* object, PTR_INT_CAST user_value);

// A copy of a C text in a new[] buffer (release with delete[]); a null text is
// copied as the empty text. Null only when memory runs out.
char* copy_text(const char* text);

// Item deleter for containers that own objects of another class hierarchy:
// install delete_object_as<BASE>, BASE having a virtual destructor.
template <class BASE>
void delete_object_as(void* object, PTR_INT_CAST /*user_value*/)
{
    delete static_cast<BASE*>(object);
}
