#pragma once
// Language files and the translation table. translate() looks a text up by a
// 64-bit key id computed from the text itself and returns the translation, or
// the text itself when there is none. Tables are read from language files (XML)
// with a TRANSLATION_PARSER and written back by write_language_file.
#include "core/types.h"
#include "core/ptrarray.h"
#include "core/xml_parser.h"

#include <unordered_set>

class FOLDER;

// Optional part of an entry. All texts owned, or null.
struct TRANSLATION_SOURCE_INFO
{
    char* comment;           // translator's comment
    char* key_string;        // source text the key id is made from
    char* key_location_file; // source file where the text is used
    INT_S32 key_location_line;
};

struct TRANSLATION_ENTRY
{
    INT_S64 key_id;
    char* string;                         // owned translated text
    TRANSLATION_SOURCE_INFO* source_info; // owned, or null
};

// A PTRARRAY of TRANSLATION_ENTRY pointers kept sorted by
// compare_translation_keys (no item deleter: clear_translation_table frees the
// entries), and the language's three owned texts (null until a file sets them).
struct TRANSLATION_TABLE : public PTRARRAY
{
    TRANSLATION_TABLE();
    ~TRANSLATION_TABLE();
    TRANSLATION_TABLE(const TRANSLATION_TABLE&) = delete;
    TRANSLATION_TABLE& operator=(const TRANSLATION_TABLE&) = delete;

    char* language_name;
    char* language_author;
    char* language_comment;
};

// Name of the language when no language file is loaded.
extern const char* const BUILT_IN_LANGUAGE_NAME; // "English (Built in)"

// Reader flags.
enum : INT_U16
{
    LANGUAGE_OPEN = 0x01,
    KEY_ID_GIVEN = 0x02,
    IN_COMMENT = 0x04,
    IN_KEY_STRING = 0x08,
    IN_STRING = 0x10
};

class TRANSLATION_PARSER : public XML_PARSER
{
public:
    TRANSLATION_PARSER();
    ~TRANSLATION_PARSER() override;

    void start_element(const char* name, const char** attributes) override;
    void end_element(const char* name) override;
    void character_data(const char* text, INT_S32 length) override;
    // Sets failed, then reports as XML_PARSER does (message box, end of
    // program). The loading calls below record the problem instead.
    void error(const char* message, const char* context, INT_S32 line) override;

    INT_U8 failed;
    INT_U16 flags;
    // Borrowed: the table being filled, which outlives the parser. Entries
    // that come out of key order are ordered wherever the reading ends: at the
    // end of the document, at the first reader problem, and at an XML error
    // (before error() is called), so lookups find them at once.
    TRANSLATION_TABLE* table;
    TRANSLATION_ENTRY* entry;  // owned: the entry being built, or null
    char* name_buffer;         // borrowed; when set, only the language name is read (256 bytes)

protected:
    void parsing_ended() override;
    // Reports a reader problem with the element name as context.
    void fail(const char* message, const char* context);
    // Joins a piece of character data to *target. The pieces of one element's
    // text go into one buffer that grows by doubling, so a long text costs
    // linear time however Expat cuts it.
    bool append_text(char** target, const char* text, INT_S32 length, const char* what);

private:
    void start_joining();
    // Whether the table already holds an entry with this key id.
    bool key_in_table(INT_S64 key_id);
    // Sorts a table that entries were added to out of order, once: sorting it
    // after every entry would make a large file load in quadratic time.
    void order_table();

    char** joined_target;   // the text being joined, null before its first piece
    size_t joined_length;
    size_t joined_capacity; // bytes allocated for *joined_target
    // The key ids of keys_of, the table filled: its entries before the first
    // added and every one added since.
    std::unordered_set<INT_S64> table_keys;
    TRANSLATION_TABLE* keys_of;
    TRANSLATION_TABLE* table_unordered; // a table added to out of order, or null
};

// The library-wide table, empty until a language is loaded.
TRANSLATION_TABLE& global_translation_table();

INT_S64 translation_key_id(TRANSLATION_TABLE* table, const char* text);
INT_S16 compare_translation_keys(void* a, void* b, PTR_INT_CAST user_value);

const char* translate(const char* text, bool* found = nullptr);
const char* find_translation(TRANSLATION_TABLE* table, const char* text, bool* found = nullptr);

// Replace the table's language (the library-wide one, or a given one) with the
// file's. A file that does not open leaves an empty table and answers true. A
// language file is outside input: a malformed one (bad XML, or a problem of the
// reader such as "Unknown tag found") does not end the program as a
// TRANSLATION_PARSER's own error() does; the call answers false, changes nothing
// already loaded, and leaves "<name>: <message> at line <n>" in the last error
// (0x1007) and on the "Translation Debug" stream.
bool replace_language(FOLDER* folder, const char* name);
bool load_language_into_table(TRANSLATION_TABLE* table, FOLDER* folder, const char* name);
// Name-only reads; the result lives in a library-wide 256-byte buffer. A
// malformed file gives the empty text and the last error as above.
const char* load_language_file(FOLDER* folder, const char* name);
const char* load_language_file_into(TRANSLATION_TABLE* table, FOLDER* folder, const char* name);
// Control bytes in STRING and KEY_STRING go out as references that the
// reader's unescape step restores (an entry whose key string needs one is
// written without key_id). False, with the file untouched, when a text cannot
// be carried: a control byte other than tab, line feed or carriage return in
// an attribute or comment, or a key string that did not make its entry's id.
// The file is written aside and renamed over the old one only when complete
// (see core/file_aside.h): a failed write or close (a full disk) answers false
// with the old file whole, and a link at the name is replaced, not followed.
bool write_language_file(TRANSLATION_TABLE* table, FOLDER* folder, const char* name);

void clear_translation_table(TRANSLATION_TABLE* table);
void clear_global_translation_table();
void free_translation_entry(TRANSLATION_ENTRY* entry);
TRANSLATION_SOURCE_INFO* reset_translation_source_info(TRANSLATION_SOURCE_INFO** info);
