/*
 * Reads, looks up and writes translation tables kept as XML language files. TRANSLATION_PARSER
 * gets XML callbacks and builds one TRANSLATION_ENTRY per TRANSLATION element. It joins the text
 * pieces of each element, unescapes STRING and derived key strings, and adds each entry to a table
 * that find_translation searches by key id with find_sorted, so the table is re-sorted whenever an
 * add breaks the order. Loading parses into a fresh table and swaps it in only on success. Writing
 * builds the whole document first, encoding each text for the way the reader will decode it, and
 * only then replaces the file. A function-local global table backs translate, replace_language and
 * load_language_file.
 */
#include "core/translation.h"

#include "core/debug_stream.h"
#include "core/error.h"
#include "core/folder.h"
#include "core/marn_string.h"
#include "core/text_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

// Stands for a null language_name, both when a table is written and when the name read from a file
// is checked.
const char* const BUILT_IN_LANGUAGE_NAME = "English (Built in)";

namespace {

const char* const SOURCE_PATH = "code/core/translation";

// Size of the static name buffer returned by load_language_file_into; names read in name-only mode
// are cut to 255 bytes.
constexpr size_t LANGUAGE_NAME_SIZE = 256;

// Frees the old text before storing the copy, so target must own its text or be null.
void replace_text(char** target, const char* text)
{
    delete[] *target;
    *target = copy_text(text);
}

// Nulls the pointer after freeing, so a later release or replace does not free the same text
// twice.
void release_text(char** target)
{
    delete[] *target;
    *target = nullptr;
}

bool is_space_or_punctuation(char c)
{
    // Bytes at or above 0x80 never count, so multi-byte UTF-8 characters add nothing to the mark
    // count of a key id.
    unsigned char byte = static_cast<unsigned char>(c);
    // C locale: only ASCII counts.
    return byte < 0x80 && (isspace(byte) || ispunct(byte));
}

bool is_empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// Length of the wide-character run starting at text (0x01, groups of four
// hexadecimal digits each after an optional ',', 0x01), 0 when it is none: a
// run goes out as the characters it carries, any other 0x01 is a plain byte.
// A run must carry characters XML allows, or the file would not read back: a
// surrogate only as the high half of a pair directly followed by its low half
// (one character above U+FFFF in the file).
size_t wide_run_length(const char* text)
{
    if (text[0] != WIDE_CHAR_RUN)
        return 0;
    // at starts just past the opening 0x01 marker.
    size_t at = 1;
    int groups = 0;
    bool low_due = false;
    for (;;) {
        // A closing marker ends the run only if at least one group was read and no low surrogate
        // is still due, e.g. 0x01 "0041" 0x01 gives 6.
        if (text[at] == WIDE_CHAR_RUN)
            return groups > 0 && !low_due ? at + 1 : 0;
        // The optional comma may come before any group, the first included.
        if (text[at] == ',')
            at++;
        unsigned long value = 0;
        // Any non-hex digit means this 0x01 starts no run, and append_encoded then handles it as a
        // single control byte.
        for (int digit = 0; digit < 4; digit++, at++) {
            if (!isxdigit(static_cast<unsigned char>(text[at])))
                return 0;
            char hex[2] = {text[at], '\0'};
            // Parses one hexadecimal digit at a time, so "00e9" builds 0, 0, 14, 233.
            value = value * 16 + strtoul(hex, nullptr, 16);
        }
        const bool high = value >= 0xD800 && value <= 0xDBFF;
        const bool low = value >= 0xDC00 && value <= 0xDFFF;
        // Rejects controls below 0x20, U+FFFE and U+FFFF, a low surrogate that was not due, and
        // any group other than a low half after a high one; "D83D" then "DE00" passes.
        if (value < 0x20 || low != low_due || value >= 0xFFFE)
            return 0;
        low_due = high;
        groups++;
    }
}

// How a text is read back: STRING (and a KEY_STRING without key_id) passes
// through xml_unescape after the XML parser; other element texts and
// attribute values only through the parser, which normalises blanks in
// attributes and refuses control characters even as references.
enum TEXT_DECODING
{
    DECODED_ONCE,
    DECODED_ONCE_ATTRIBUTE,
    // Texts read through both the parser and xml_unescape, so an '&' must survive two decodings.
    DECODED_TWICE,
};

// Appends text escaped for the given decoding and returns false only on a control byte it cannot
// represent. A null text appends nothing and succeeds.
bool append_encoded(std::string* out, const char* text, TEXT_DECODING decoding)
{
    if (text == nullptr)
        return true;
    char reference[16];
    for (size_t i = 0; text[i] != '\0';) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Wide runs are copied unchanged, so their 0x01 markers and digits are not escaped.
        if (size_t run = wide_run_length(text + i)) {
            out->append(text + i, run);
            i += run;
            continue;
        }
        i++;
        switch (c) {
        case '"': out->append("&quot;"); continue;
        case '\'': out->append("&#39;"); continue;
        case '<': out->append("&lt;"); continue;
        case '>': out->append("&gt;"); continue;
        case '%': out->append("&#37;"); continue;
        // For DECODED_TWICE, "&" becomes "&amp;amp;": the parser yields "&amp;", and xml_unescape
        // then yields "&".
        case '&': out->append(decoding == DECODED_TWICE ? "&amp;amp;" : "&amp;"); continue;
        default: break;
        }
        if (c >= 0x20) {
            out->push_back(static_cast<char>(c));
            continue;
        }
        // Tab and newline survive raw in element text, but as raw bytes in attributes they would
        // be normalised to blanks, so there they go as references.
        bool blank = c == '\t' || c == '\n';
        if (blank && decoding != DECODED_ONCE_ATTRIBUTE) {
            out->push_back(static_cast<char>(c));
        } else if (decoding == DECODED_TWICE) {
            // "&#N;" for the unescape step, its '&' escaped for the parser.
            snprintf(reference, sizeof reference, "&amp;#%u;", static_cast<unsigned>(c));
            out->append(reference);
        } else if (blank || c == '\r') {
            snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(c));
            out->append(reference);
        } else {
            return false;
        }
    }
    return true;
}

// Builds the complete file text into out. On false, out holds a partial document that must be
// discarded.
bool build_language_document(TRANSLATION_TABLE* table, std::string* out)
{
    // The reader refuses a language without a name, and takes a missing one
    // as the built-in language's: an empty name is not written, a missing one
    // is written as the name it stands for.
    const char* language = table->language_name != nullptr ? table->language_name : BUILT_IN_LANGUAGE_NAME;
    if (language[0] == '\0')
        return false;
    out->append("<LANGUAGE name=\"");
    bool ok = append_encoded(out, language, DECODED_ONCE_ATTRIBUTE);
    out->append("\" author=\"");
    ok = ok && append_encoded(out, table->language_author, DECODED_ONCE_ATTRIBUTE);
    out->append("\" comment=\"");
    ok = ok && append_encoded(out, table->language_comment, DECODED_ONCE_ATTRIBUTE);
    out->append("\">\n\n");
    char number[64];
    // Stops at the first text that cannot be encoded, leaving ok false.
    for (INT_S32 i = 0; ok && i < table->count; ++i) {
        const TRANSLATION_ENTRY* entry = static_cast<const TRANSLATION_ENTRY*>(table->items[i]);
        const TRANSLATION_SOURCE_INFO* info = entry->source_info;
        // An empty key string counts as absent, so the entry is written with key_id only.
        const char* key_string = info != nullptr && !is_empty(info->key_string) ? info->key_string : nullptr;
        // A key string as read with key_id is only parsed, so control bytes
        // cannot reach it: such an entry goes without key_id, its key string
        // unescaped like STRING, which gives the same id only when the id was
        // made from that text.
        std::string key_text;
        // Also true when key_string is null, so entries without a key string always get key_id.
        bool key_id_written = append_encoded(&key_text, key_string, DECODED_ONCE);
        if (!key_id_written) {
            key_text.clear();
            // Without key_id, the reader derives the id from the unescaped key string, so this
            // path is allowed only when that gives back entry->key_id.
            ok = translation_key_id(table, key_string) == entry->key_id &&
                 append_encoded(&key_text, key_string, DECODED_TWICE);
        }
        if (key_id_written) {
            snprintf(number, sizeof number, "\t<TRANSLATION key_id=\"%lld\">\n",
                     static_cast<long long>(entry->key_id));
            out->append(number);
        } else {
            out->append("\t<TRANSLATION>\n");
        }
        if (ok && info != nullptr && !is_empty(info->comment)) {
            out->append("\t\t<COMMENT>");
            ok = append_encoded(out, info->comment, DECODED_ONCE);
            out->append("</COMMENT>\n");
        }
        if (ok && info != nullptr && !is_empty(info->key_location_file)) {
            out->append("\t\t<KEY_LOCATION file=\"");
            ok = append_encoded(out, info->key_location_file, DECODED_ONCE_ATTRIBUTE);
            snprintf(number, sizeof number, "\" line=\"%d\"/>\n", static_cast<int>(info->key_location_line));
            out->append(number);
        }
        // key_text is already encoded once or twice, matching whether key_id was written.
        if (ok && key_string != nullptr) {
            out->append("\t\t<KEY_STRING>");
            out->append(key_text);
            out->append("</KEY_STRING>\n");
        }
        if (ok) {
            out->append("\t\t<STRING>");
            // STRING is always unescaped on reading, so it is always double-encoded here.
            ok = append_encoded(out, entry->string, DECODED_TWICE);
            out->append("</STRING>\n\t</TRANSLATION>\n\n");
        }
    }
    // The closing tag is appended even on failure; the caller drops the text when ok is false.
    out->append("</LANGUAGE>\n");
    return ok;
}

// A language file is outside input: its first problem is recorded for the
// caller instead of ending the program.
class RECORDING_PARSER : public TRANSLATION_PARSER
{
public:
    // Keeps only the first message. fail sets failed before calling error, so for it the empty
    // problem check is what lets the first message in.
    void error(const char* message, const char* context, INT_S32 line) override
    {
        (void)context;
        if (!failed || problem.empty()) {
            char text[512];
            snprintf(text, sizeof text, "%s at line %d", message != nullptr ? message : "", static_cast<int>(line));
            problem = text;
        }
        failed = 1;
    }

    std::string problem;
};

// Sets the last error to "<file>: <message> at line <n>" and logs it.
bool report_malformed(const char* name, const std::string& problem)
{
    const std::string text = std::string(name != nullptr ? name : "") + ": " + problem;
    debug_printf(translation_debug_stream(), "Language file %s\n", text.c_str());
    // On a malformed file, this result becomes load_with_parser's result.
    return set_last_error_and_log(0x1007, text.c_str(), SOURCE_PATH, __LINE__);
}

// Runs a parser over the file; with name_buffer set only the language name is
// read. False, with the problem reported, when the file is malformed.
bool load_with_parser(TRANSLATION_TABLE* table, FOLDER* folder, const char* name, char* name_buffer)
{
    // The parser is destroyed on return, and its destructor sorts any table left out of order
    // before the caller uses it.
    RECORDING_PARSER parser;
    parser.table = table;
    parser.name_buffer = name_buffer;
    parser.parse_file(folder, name);
    // report_malformed runs only when the parse failed.
    return !parser.failed || report_malformed(name, parser.problem);
}

// After the swap, the other table owns the previous content and frees it in its destructor.
void swap_tables(TRANSLATION_TABLE* a, TRANSLATION_TABLE* b)
{
    std::swap(a->items, b->items);
    std::swap(a->capacity, b->capacity);
    std::swap(a->count, b->count);
    std::swap(a->language_name, b->language_name);
    std::swap(a->language_author, b->language_author);
    std::swap(a->language_comment, b->language_comment);
}

} // namespace

TRANSLATION_TABLE::TRANSLATION_TABLE() : language_name(nullptr), language_author(nullptr), language_comment(nullptr)
{
}

// Frees every entry and the language texts through clear_translation_table.
TRANSLATION_TABLE::~TRANSLATION_TABLE() { clear_translation_table(this); }

TRANSLATION_TABLE& global_translation_table()
{
    // Built on first use and shared by translate, replace_language, load_language_file and
    // clear_global_translation_table.
    static TRANSLATION_TABLE table;
    return table;
}

// Packs six text features into 64 bits: bits 0-15 are the sum of (position+1) times each signed
// byte, 16-23 the length, 24-31 the space and punctuation count, 32-47 the sum of signed bytes at
// odd positions, and 48-55 and 56-63 the first and last bytes. For "Hi" (72, 105) that gives
// weighted 282 = 0x11A, odd 0x69 and key 0x694800690002011A. The table argument is unused, and
// different texts can share an id. Null or empty text gives 0.
INT_S64 translation_key_id(TRANSLATION_TABLE*, const char* text)
{
    if (is_empty(text))
        return 0;
    size_t length = strlen(text);
    INT_U64 weighted = 0;
    INT_U64 odd = 0;
    INT_U64 marks = 0;
    for (size_t k = 0; k < length; ++k) {
        // Bytes above 0x7F count as negative here; unsigned arithmetic makes the sums wrap instead
        // of overflowing.
        INT_S64 c = static_cast<signed char>(text[k]);
        weighted += static_cast<INT_U64>(static_cast<INT_S64>(k + 1) * c);
        if (k & 1)
            odd += static_cast<INT_U64>(c);
        if (is_space_or_punctuation(text[k]))
            ++marks;
    }
    INT_U64 key = (weighted & 0xFFFF) | (static_cast<INT_U64>(length & 0xFF) << 16) | ((marks & 0xFF) << 24) |
                  ((odd & 0xFFFF) << 32) | (static_cast<INT_U64>(static_cast<unsigned char>(text[0])) << 48) |
                  (static_cast<INT_U64>(static_cast<unsigned char>(text[length - 1])) << 56);
    return static_cast<INT_S64>(key);
}

// Compares ids as unsigned, so ids with the top bit set sort last. order_table and find_sorted
// must share this order. The third argument is ignored.
INT_S16 compare_translation_keys(void* a, void* b, PTR_INT_CAST)
{
    INT_U64 left = static_cast<INT_U64>(static_cast<TRANSLATION_ENTRY*>(a)->key_id);
    INT_U64 right = static_cast<INT_U64>(static_cast<TRANSLATION_ENTRY*>(b)->key_id);
    return left < right ? -1 : (left > right ? 1 : 0);
}

// Returns the translation, the text itself when the table is empty or lacks its id, and "" for
// null text or an entry with a null string. *found is true only on a match.
const char* find_translation(TRANSLATION_TABLE* table, const char* text, bool* found)
{
    if (found != nullptr)
        *found = false;
    if (text == nullptr)
        return "";
    if (table == nullptr || table->count == 0)
        return text;
    // Only key_id matters for the comparison, so the other fields stay null.
    TRANSLATION_ENTRY key = {translation_key_id(table, text), nullptr, nullptr};
    INT_S32 index = table->find_sorted(&key, compare_translation_keys, 0);
    if (index < 0)
        return text;
    if (found != nullptr)
        *found = true;
    const char* translated = static_cast<TRANSLATION_ENTRY*>(table->items[index])->string;
    return translated != nullptr ? translated : "";
}

const char* translate(const char* text, bool* found) { return find_translation(&global_translation_table(), text, found); }

bool load_language_into_table(TRANSLATION_TABLE* table, FOLDER* folder, const char* name)
{
    // A null table fails without reading.
    if (table == nullptr)
        return false;
    // Read into a table of its own: a malformed file leaves the loaded language.
    TRANSLATION_TABLE loaded;
    if (!load_with_parser(&loaded, folder, name, nullptr))
        return false;
    // On success the table's previous content moves into loaded and is freed when loaded goes out
    // of scope.
    swap_tables(table, &loaded);
    return true;
}

bool replace_language(FOLDER* folder, const char* name)
{
    return load_language_into_table(&global_translation_table(), folder, name);
}

// Reads only the language name, which leaves the table unchanged in this mode. The returned static
// buffer is overwritten by the next call and holds "" on failure.
const char* load_language_file_into(TRANSLATION_TABLE* table, FOLDER* folder, const char* name)
{
    static char language_name[LANGUAGE_NAME_SIZE];
    language_name[0] = '\0';
    if (!load_with_parser(table, folder, name, language_name))
        language_name[0] = '\0';
    // Keeps the buffer terminated even if a name filled it.
    language_name[LANGUAGE_NAME_SIZE - 1] = '\0';
    return language_name;
}

const char* load_language_file(FOLDER* folder, const char* name)
{
    return load_language_file_into(&global_translation_table(), folder, name);
}

bool write_language_file(TRANSLATION_TABLE* table, FOLDER* folder, const char* name)
{
    if (table == nullptr)
        return false;
    // The whole document is built first: a text the format cannot carry fails
    // the call before an existing file is touched.
    std::string document;
    if (!build_language_document(table, &document))
        return false;
    // Written aside and renamed over the old file only when complete.
    TEXT_FILE* file = open_text_file_replacing(folder, name, false);
    if (file == nullptr)
        return false;
    // Through write_string, not printf, so no length is cut.
    if (!file->write_string(document.c_str())) {
        // The replacement is dropped, and the old file is not touched.
        discard_text_file(&file);
        return set_last_error_and_log(0x1008, name, SOURCE_PATH, __LINE__);
    }
    // The result depends on whether the complete replacement could be closed.
    return close_text_file(&file);
}

// Frees what the entry owns but not the entry itself, which the caller deletes.
void free_translation_entry(TRANSLATION_ENTRY* entry)
{
    if (entry == nullptr)
        return;
    release_text(&entry->string);
    if (entry->source_info != nullptr) {
        // Frees the info's texts before deleting the info itself.
        reset_translation_source_info(&entry->source_info);
        delete entry->source_info;
        entry->source_info = nullptr;
    }
    entry->key_id = 0;
}

// Frees the language texts and every entry, then empties the table's storage.
void clear_translation_table(TRANSLATION_TABLE* table)
{
    if (table == nullptr)
        return;
    release_text(&table->language_name);
    release_text(&table->language_author);
    release_text(&table->language_comment);
    for (INT_S32 i = 0; i < table->count; ++i) {
        TRANSLATION_ENTRY* entry = static_cast<TRANSLATION_ENTRY*>(table->items[i]);
        free_translation_entry(entry);
        delete entry;
    }
    table->clear();
}

void clear_global_translation_table() { clear_translation_table(&global_translation_table()); }

// Creates the info when *info is null, leaving it null if allocation fails; otherwise it empties
// the existing info in place. Returns *info, or null for a null argument.
TRANSLATION_SOURCE_INFO* reset_translation_source_info(TRANSLATION_SOURCE_INFO** info)
{
    if (info == nullptr)
        return nullptr;
    if (*info == nullptr) {
        *info = new (std::nothrow) TRANSLATION_SOURCE_INFO();
        return *info;
    }
    release_text(&(*info)->comment);
    release_text(&(*info)->key_string);
    release_text(&(*info)->key_location_file);
    (*info)->key_location_line = 0;
    return *info;
}

// ---- The reader --------------------------------------------------------------

TRANSLATION_PARSER::TRANSLATION_PARSER()
    : failed(0), flags(0), table(nullptr), entry(nullptr), name_buffer(nullptr), joined_target(nullptr),
      joined_length(0), joined_capacity(0), keys_of(nullptr), table_unordered(nullptr)
{
}

// Also frees an entry whose end tag was never reached.
TRANSLATION_PARSER::~TRANSLATION_PARSER()
{
    // A table filled without a parse call of this parser is ordered too.
    order_table();
    free_translation_entry(entry);
    delete entry;
    entry = nullptr;
}

void TRANSLATION_PARSER::error(const char* message, const char* context, INT_S32 line)
{
    // Marks the failure before the base handling runs.
    failed = 1;
    XML_PARSER::error(message, context, line);
}

void TRANSLATION_PARSER::parsing_ended()
{
    // An XML error ends the reading too: what was read before it is looked up
    // before the parser goes.
    order_table();
}

void TRANSLATION_PARSER::fail(const char* message, const char* context)
{
    // Nothing is added after the first problem.
    order_table();
    // failed is set before error is called, so an overriding error sees the parse as already
    // failed.
    failed = 1;
    error(message, context, current_line());
}

// Caches the ids of one table in table_keys and rebuilds the set only when the table changes.
// end_element adds each new id, so the set stays current.
bool TRANSLATION_PARSER::key_in_table(INT_S64 key_id)
{
    if (keys_of != table) {
        // The keys the table held before this parser's first entry.
        order_table();
        table_keys.clear();
        for (INT_S32 i = 0; i < table->count; ++i)
            table_keys.insert(static_cast<const TRANSLATION_ENTRY*>(table->items[i])->key_id);
        keys_of = table;
    }
    return table_keys.count(key_id) != 0;
}

// table_unordered is set only when an add put a lower id after a higher one, so an ordered table
// is never re-sorted.
void TRANSLATION_PARSER::order_table()
{
    if (table_unordered == nullptr)
        return;
    // Stable, as the table's sort is: entries of one key keep their order.
    std::stable_sort(table_unordered->items, table_unordered->items + table_unordered->count,
                     [](void* a, void* b) { return compare_translation_keys(a, b, 0) < 0; });
    table_unordered = nullptr;
}

// Forgets the joined target, so the next append_text measures its text again instead of trusting a
// stale capacity.
void TRANSLATION_PARSER::start_joining()
{
    joined_target = nullptr;
    joined_length = 0;
    joined_capacity = 0;
}

// Appends a piece of element text, growing the buffer to at least 64 bytes and then by doubling.
// For example, 10 bytes into nothing allocate 64, and 60 more then need 71, so the buffer grows to
// 128. A target not being joined is assumed to be exactly its length plus one.
bool TRANSLATION_PARSER::append_text(char** target, const char* text, INT_S32 length, const char* what)
{
    // Empty pieces allocate nothing, so an element with no text leaves its field null.
    if (length <= 0)
        return true;
    if (target != joined_target) {
        joined_target = target;
        joined_length = *target != nullptr ? strlen(*target) : 0;
        joined_capacity = *target != nullptr ? joined_length + 1 : 0;
    }
    const size_t add = static_cast<size_t>(length);
    const size_t needed = joined_length + add + 1;
    if (needed > joined_capacity) {
        size_t grown = joined_capacity < 64 ? 64 : joined_capacity * 2;
        if (grown < needed)
            grown = needed;
        char* joined = new (std::nothrow) char[grown];
        if (joined == nullptr) {
            // On failure the target keeps its earlier text and the parse is failed.
            fail("Unable to allocate memory for string", what);
            return false;
        }
        if (joined_length > 0)
            memcpy(joined, *target, joined_length);
        delete[] *target;
        *target = joined;
        joined_capacity = grown;
    }
    memcpy(*target + joined_length, text, add);
    joined_length += add;
    (*target)[joined_length] = '\0';
    return true;
}

void TRANSLATION_PARSER::start_element(const char* name, const char** attributes)
{
    // After the first reported problem the rest of the document is ignored.
    if (failed || name == nullptr)
        return;
    if (compare_no_case(name, "LANGUAGE") == 0) {
        // A second LANGUAGE while the first is open fails.
        if (flags & LANGUAGE_OPEN) {
            fail("Two language tags found", name);
            return;
        }
        flags |= LANGUAGE_OPEN;
        // Emptying the fields keeps values from an earlier language out of the table when
        // attributes are missing; a missing name is then caught below.
        if (name_buffer == nullptr && table != nullptr) {
            replace_text(&table->language_name, "");
            replace_text(&table->language_author, "");
            replace_text(&table->language_comment, "");
        }
        for (INT_S32 i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2) {
            const char* value = attributes[i + 1];
            if (value == nullptr)
                continue;
            if (compare_no_case(attributes[i], "name") == 0) {
                if (name_buffer != nullptr) {
                    // Name-only mode copies at most 255 bytes and terminates the buffer.
                    strncpy(name_buffer, value, LANGUAGE_NAME_SIZE - 1);
                    name_buffer[LANGUAGE_NAME_SIZE - 1] = '\0';
                } else if (table != nullptr) {
                    replace_text(&table->language_name, value);
                }
            } else if (name_buffer == nullptr && table != nullptr && compare_no_case(attributes[i], "author") == 0) {
                replace_text(&table->language_author, value);
            } else if (name_buffer == nullptr && table != nullptr && compare_no_case(attributes[i], "comment") == 0) {
                replace_text(&table->language_comment, value);
            }
        }
        if (name_buffer == nullptr && table != nullptr) {
            const char* language = table->language_name != nullptr ? table->language_name : BUILT_IN_LANGUAGE_NAME;
            if (language[0] == '\0')
                fail("Language has no name", name);
        }
        return;
    }
    // In name-only mode every other tag is ignored.
    if (name_buffer != nullptr)
        return;
    if (!(flags & LANGUAGE_OPEN)) {
        fail("Language tag not found", name);
        return;
    }
    const INT_U16 main_tags = IN_COMMENT | IN_KEY_STRING | IN_STRING;
    if (compare_no_case(name, "TRANSLATION") == 0) {
        if (entry != nullptr) {
            fail("Translation tag found inside another translation tag", name);
            return;
        }
        entry = new (std::nothrow) TRANSLATION_ENTRY();
        if (entry == nullptr) {
            fail("Unable to create optional data", name);
            return;
        }
        // Each TRANSLATION starts without a given key id.
        flags &= ~KEY_ID_GIVEN;
        for (INT_S32 i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2)
            if (compare_no_case(attributes[i], "key_id") == 0 && attributes[i + 1] != nullptr) {
                flags |= KEY_ID_GIVEN;
                // A non-numeric key_id reads as 0.
                entry->key_id = static_cast<INT_S64>(strtoll(attributes[i + 1], nullptr, 10));
            }
        return;
    }

    struct MAIN_TAG
    {
        const char* name;
        const char* outside_message;
        const char* repeated_message;
        INT_U16 flag;
        bool needs_source_info;
    };
    // A zero flag marks KEY_LOCATION, which takes attributes and no text.
    static const MAIN_TAG tags[] = {
        {"COMMENT", "Comment tag found outside a translation tag", "Comment already found for this translation",
         IN_COMMENT, true},
        {"KEY_LOCATION", "key_lcoation tag found outside a translation tag",
         "key_location already found for this translation", 0, true},
        {"KEY_STRING", "key_string tag found outside a translation tag",
         "key_string already found for this translation", IN_KEY_STRING, true},
        {"STRING", "string tag found outside a translation tag", "string already found for this translation",
         IN_STRING, false},
    };
    for (const MAIN_TAG& tag : tags) {
        if (compare_no_case(name, tag.name) != 0)
            continue;
        if (entry == nullptr) {
            fail(tag.outside_message, name);
            return;
        }
        // Text tags cannot nest inside one another.
        if (flags & main_tags) {
            fail("Main tag already open", name);
            return;
        }
        // STRING lives on the entry itself, so it alone needs no source info.
        if (tag.needs_source_info && entry->source_info == nullptr &&
            reset_translation_source_info(&entry->source_info) == nullptr) {
            fail("Unable to create optional data", name);
            return;
        }
        TRANSLATION_SOURCE_INFO* info = entry->source_info;
        const char* present = nullptr;
        if (tag.flag == IN_COMMENT)
            present = info->comment;
        else if (tag.flag == IN_KEY_STRING)
            present = info->key_string;
        else if (tag.flag == IN_STRING)
            present = entry->string;
        else
            present = info->key_location_file;
        // A field that is already set means the element is repeated.
        if (present != nullptr) {
            fail(tag.repeated_message, name);
            return;
        }
        // Text tags only set their flag here; the text arrives through character_data.
        if (tag.flag != 0) {
            flags |= tag.flag;
            start_joining();
            return;
        }
        for (INT_S32 i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2) {
            const char* value = attributes[i + 1];
            if (value == nullptr)
                continue;
            if (compare_no_case(attributes[i], "file") == 0)
                replace_text(&info->key_location_file, value);
            else if (compare_no_case(attributes[i], "line") == 0)
                info->key_location_line = static_cast<INT_S32>(strtol(value, nullptr, 10));
        }
        return;
    }
    fail("Unknown tag found", name);
}

// Sends text to the field of the open text tag, joining pieces that arrive in several calls. Text
// outside a text tag is ignored.
void TRANSLATION_PARSER::character_data(const char* text, INT_S32 length)
{
    if (failed || name_buffer != nullptr || entry == nullptr)
        return;
    if (flags & IN_COMMENT) {
        if (entry->source_info != nullptr)
            append_text(&entry->source_info->comment, text, length, "Comment String");
    } else if (flags & IN_KEY_STRING) {
        if (entry->source_info != nullptr)
            append_text(&entry->source_info->key_string, text, length, "Key String");
    } else if (flags & IN_STRING) {
        append_text(&entry->string, text, length, "String");
    }
}

void TRANSLATION_PARSER::end_element(const char* name)
{
    // A joined text is complete at any end tag: what replaces it starts afresh.
    start_joining();
    if (failed || name_buffer != nullptr || name == nullptr)
        return;
    const INT_U16 main_tags = IN_COMMENT | IN_KEY_STRING | IN_STRING;
    // Sorts the table when the language closes, then fails if an entry or text tag is still open.
    if (compare_no_case(name, "LANGUAGE") == 0) {
        flags &= ~LANGUAGE_OPEN;
        order_table();
        if (entry != nullptr || (flags & main_tags))
            fail("Closing language tag whilst another tag is still open", name);
        return;
    }
    if (compare_no_case(name, "TRANSLATION") == 0) {
        if (entry == nullptr)
            return;
        TRANSLATION_SOURCE_INFO* info = entry->source_info;
        char* key_string = info != nullptr ? info->key_string : nullptr;
        // Without key_id, the key string is unescaped, stored unescaped, and the id derived from
        // it.
        if (!(flags & KEY_ID_GIVEN)) {
            if (key_string == nullptr) {
                fail("No key string or key id found", name);
                return;
            }
            MARN_STRING unescaped(key_string);
            unescaped.xml_unescape();
            replace_text(&info->key_string, unescaped.text);
            if (info->key_string == nullptr) {
                fail("Unable to allocate memory for string", "Key String");
                return;
            }
            entry->key_id = translation_key_id(table, info->key_string);
            debug_printf(translation_debug_stream(), "New key: %lld made from: \"%s\"\n",
                         static_cast<long long>(entry->key_id), info->key_string);
        } else if (key_string != nullptr && translation_key_id(table, key_string) != entry->key_id) {
            fail("Key ID does not match key string", name);
            return;
        }
        // Every entry needs a non-empty STRING.
        if (is_empty(entry->string)) {
            fail("Translation entry without a string", name);
            return;
        }
        MARN_STRING unescaped(entry->string);
        unescaped.xml_unescape();
        replace_text(&entry->string, unescaped.text);
        if (entry->string == nullptr) {
            fail("Unable to allocate memory for string", "String");
            return;
        }
        if (table == nullptr)
            return;
        // Ids already in the table before this parse count as duplicates too.
        if (key_in_table(entry->key_id)) {
            fail("translation key id already in use", name);
            return;
        }
        const INT_S64 key_id = entry->key_id;
        // On success the table owns the entry, so the parser drops its pointer.
        if (table->add(entry)) {
            entry = nullptr;
            table_keys.insert(key_id);
            // Ordered once when the file has been read, unless it came in order.
            if (table->count > 1 && compare_translation_keys(table->items[table->count - 2],
                                                             table->items[table->count - 1], 0) > 0)
                table_unordered = table;
        }
        flags &= ~KEY_ID_GIVEN;
        return;
    }
    // Closing a text tag clears its flag, so the next text tag may open.
    if (compare_no_case(name, "COMMENT") == 0)
        flags &= ~IN_COMMENT;
    else if (compare_no_case(name, "KEY_STRING") == 0)
        flags &= ~IN_KEY_STRING;
    else if (compare_no_case(name, "STRING") == 0)
        flags &= ~IN_STRING;
}
