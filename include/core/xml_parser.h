#pragma once
// XML_PARSER: an event-driven XML reader over Expat. Attribute values and
// character data arrive converted from UTF-8 into the library's 8-bit text with
// wide-character runs. By default an XML error shows a message box and ends the
// program; subclasses override error() to record it instead.
#include "core/types.h"

struct XML_ParserStruct;
class DATA_DEVICE;
class FOLDER;
class MARN_STRING;

class XML_PARSER
{
public:
    XML_PARSER();
    virtual ~XML_PARSER();
    XML_PARSER(const XML_PARSER&) = delete;
    XML_PARSER& operator=(const XML_PARSER&) = delete;

    // attributes: name, value, ..., null. The first 19 values are converted and
    // cut to 511 bytes; later ones stay UTF-8.
    virtual void start_element(const char* name, const char** attributes);
    virtual void end_element(const char* name);
    // text points into the shared XML text buffer, valid until the next conversion.
    virtual void character_data(const char* text, INT_S32 length);
    virtual void error(const char* message, const char* context, INT_S32 line);

    // Each parses one whole document and tells Expat where it ends, so a
    // document cut short is an error. False without an Expat parser, on an XML
    // error (after error()), or for parse_file when the file does not open
    // (then error() is not called).
    bool parse_buffer(const char* data, INT_S32 length);
    bool parse_device(DATA_DEVICE* device);
    bool parse_file(FOLDER* folder, const char* name);
    INT_S32 current_line();

protected:
    // Called wherever parse_buffer or parse_device stops reading a document,
    // whole or not: at its end, or at an XML error before error() is called.
    virtual void parsing_ended();

    XML_ParserStruct* parser; // owned; null when Expat could not create one
};

// Size of the chunks parse_device reads.
constexpr INT_S32 XML_READ_CHUNK = 32768;

// UTF-8 to library text (runs for U+0100..U+FFFF, a character above as its
// surrogate pair in a run, above U+10FFFF U+FFFD). length -1 means up to the
// terminator. The first converts into the shared XML text buffer and returns it.
// Every text the library shows is 8-bit Latin-1 with wide-character runs: a
// UTF-8 literal handed to a caption or button as it is shows each non-ASCII
// character as two or three wrong ones. Convert it with these first (copy the
// first's result before the next conversion).
const char* utf8_to_library_text(const char* utf8, INT_S32 length);
void utf8_to_library_string(const char* utf8, INT_S32 length, MARN_STRING* out);
// The shared XML text buffer.
MARN_STRING& xml_text_buffer();

// Entities of a document from outside may expand it by a bounded amount only
// (nested declarations can make a few hundred bytes into gigabytes): beyond
// XML_ENTITY_EXPANSION_FREE bytes of input and expansion together, a document
// expanding more than XML_ENTITY_AMPLIFICATION times its own size fails with
// Expat's "limit on input amplification factor" error. Every XML_PARSER does
// this; a reader with an Expat parser of its own calls it before parsing.
constexpr unsigned long long XML_ENTITY_EXPANSION_FREE = 1024 * 1024;
constexpr float XML_ENTITY_AMPLIFICATION = 10.0f;
void xml_bound_entity_expansion(XML_ParserStruct* parser);
