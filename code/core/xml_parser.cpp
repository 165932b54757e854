/*
 * Feeds XML to Expat and routes its UTF-8 callbacks, converted to library text, into XML_PARSER's
 * virtual handlers. Each XML_PARSER owns one Expat parser, made in the constructor with entity
 * expansion bounded and the object registered as user data. The static adapters convert attribute
 * values and character data before calling start_element, end_element and character_data, which
 * subclasses override. The parse methods feed a buffer, a device in chunks or a named file, then
 * call parsing_ended and pass Expat's message, context and line to error on failure. Conversions
 * share one static string, so each converted text lasts only until the next one.
 */
#include "core/xml_parser.h"

#include "core/data_device.h"
#include "core/data_file.h"
#include "core/folder.h"
#include "core/marn_string.h"
#include "core/system_text.h"
#include "core/text_file.h"
#include "platform/linux/desktop.h"

#include <cstdio>
#include <cstring>
// The system's Expat reads DTDs (and so expands entities); its header
// declares the limits on expansion only when told so.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>
#include <string>
#include <vector>

namespace {

// Attribute values converted before start_element sees them, and the room
// each gets.
constexpr int CONVERTED_ATTRIBUTES = 19;
constexpr int ATTRIBUTE_SLOT_SIZE = 512;
constexpr INT_S32 TEXT_BUFFER_MINIMUM = 1024;
constexpr int ERROR_TEXT_SIZE = 1024;

// Decodes UTF-8 into code points and appends each with append_library_character, which tracks
// whether a run of wide characters is open. For example, bytes C3 A9 give lead bits 0x03 and then
// (0x03 << 6) | 0x29 = 0xE9. A negative length means the input ends at its terminator.
void convert(const char* utf8, INT_S32 length, std::string& out)
{
    out.clear();
    if (utf8 == nullptr)
        return;
    size_t size = length < 0 ? strlen(utf8) : static_cast<size_t>(length);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(utf8);
    bool run_open = false;
    for (size_t i = 0; i < size;) {
        unsigned char lead = in[i];
        size_t follow = 0;
        unsigned long code = lead;
        if ((lead & 0xE0) == 0xC0) {
            follow = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3;
            code = lead & 0x07;
        }
        // A sequence cut by the end of the input: the lead byte stands alone.
        if (follow > 0 && i + follow >= size) {
            follow = 0;
            code = lead;
        }
        for (size_t k = 1; k <= follow; ++k)
            code = (code << 6) | (in[i + k] & 0x3F);
        i += follow + 1;
        // Beyond U+10FFFF no pair of groups can name it.
        append_library_character(out, &run_open, code > 0x10FFFF ? 0xFFFD : static_cast<INT_U32>(code));
    }
    // A run still open at the end is closed so the text ends in plain characters.
    if (run_open)
        out.push_back(WIDE_CHAR_RUN);
}

// One string reused by every conversion, so its content changes on each call.
std::string& conversion_scratch()
{
    static std::string scratch;
    return scratch;
}

void XMLCALL start_element_adapter(void* user_data, const XML_Char* name, const XML_Char** attributes)
{
    // Each converted value is copied out at once because utf8_to_library_text returns the shared
    // buffer, which the next conversion overwrites. Values past the first 19 pairs stay UTF-8, and
    // longer values are cut to 511 bytes.
    char slots[CONVERTED_ATTRIBUTES][ATTRIBUTE_SLOT_SIZE];
    if (attributes != nullptr) {
        for (int pair = 0; pair < CONVERTED_ATTRIBUTES && attributes[2 * pair] != nullptr; ++pair) {
            const char* converted = utf8_to_library_text(attributes[2 * pair + 1], -1);
            strncpy(slots[pair], converted, ATTRIBUTE_SLOT_SIZE - 1);
            slots[pair][ATTRIBUTE_SLOT_SIZE - 1] = '\0';
            // The rewritten pointers into slots are valid only during the start_element call.
            attributes[2 * pair + 1] = slots[pair];
        }
    }
    if (user_data != nullptr)
        static_cast<XML_PARSER*>(user_data)->start_element(name, attributes);
}

void XMLCALL end_element_adapter(void* user_data, const XML_Char* name)
{
    if (user_data != nullptr)
        static_cast<XML_PARSER*>(user_data)->end_element(name);
}

void XMLCALL character_data_adapter(void* user_data, const XML_Char* text, int length)
{
    if (user_data == nullptr)
        return;
    MARN_STRING& buffer = xml_text_buffer();
    utf8_to_library_string(text, length, &buffer);
    const char* converted = buffer.text != nullptr ? buffer.text : "";
    // The length is measured again because the converted text can differ in length from Expat's
    // UTF-8.
    static_cast<XML_PARSER*>(user_data)->character_data(converted, static_cast<INT_S32>(strlen(converted)));
}

// Expat's text around the error position, from the error on.
std::string error_context(XML_Parser parser)
{
    int offset = 0;
    int size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    // Without context kept by Expat, the result is an empty text.
    if (context == nullptr || offset < 0 || size <= offset)
        return std::string();
    return std::string(context + offset, static_cast<size_t>(size - offset));
}

} // namespace

MARN_STRING& xml_text_buffer()
{
    static MARN_STRING buffer;
    return buffer;
}

void utf8_to_library_string(const char* utf8, INT_S32 length, MARN_STRING* out)
{
    if (out == nullptr)
        return;
    std::string& converted = conversion_scratch();
    convert(utf8, length, converted);
    out->set(converted.c_str());
}

// The returned text lasts only until the next conversion.
const char* utf8_to_library_text(const char* utf8, INT_S32 length)
{
    MARN_STRING& buffer = xml_text_buffer();
    utf8_to_library_string(utf8, length, &buffer);
    return buffer.text != nullptr ? buffer.text : "";
}

void xml_bound_entity_expansion(XML_ParserStruct* parser)
{
    if (parser == nullptr)
        return;
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, XML_ENTITY_AMPLIFICATION);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, XML_ENTITY_EXPANSION_FREE);
}

// If Expat cannot make a parser, it stays null and every parse method returns false.
XML_PARSER::XML_PARSER() : parser(XML_ParserCreate("utf-8"))
{
    if (parser == nullptr)
        return;
    MARN_STRING& buffer = xml_text_buffer();
    if (buffer.minimum_allocation < TEXT_BUFFER_MINIMUM)
        buffer.minimum_allocation = TEXT_BUFFER_MINIMUM;
    xml_bound_entity_expansion(parser);
    // The adapters receive this pointer and call the overridden handlers through it. The object
    // must therefore outlive any parse it runs.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, start_element_adapter, end_element_adapter);
    XML_SetCharacterDataHandler(parser, character_data_adapter);
}

XML_PARSER::~XML_PARSER()
{
    if (parser != nullptr)
        XML_ParserFree(parser);
}

// Default handlers do nothing, so a subclass overrides only what it needs.
void XML_PARSER::start_element(const char*, const char**) {}
void XML_PARSER::end_element(const char*) {}
void XML_PARSER::character_data(const char*, INT_S32) {}
void XML_PARSER::parsing_ended() {}

// Shows the message, line and context in a message box and then calls fatal_exit. The text is cut
// to 1023 bytes.
void XML_PARSER::error(const char* message, const char* context, INT_S32 line)
{
    char text[ERROR_TEXT_SIZE];
    snprintf(text, sizeof text, "%s at line %d \n\n", message != nullptr ? message : "", line);
    size_t used = strlen(text);
    if (context != nullptr && used < sizeof text - 1)
        strncat(text, context, sizeof text - 1 - used);
    text[sizeof text - 1] = '\0';
    // The context is the document's UTF-8; the box takes library text.
    message_box("XML parsing error", text_from_system_text(text).c_str());
    fatal_exit(nullptr);
}

INT_S32 XML_PARSER::current_line()
{
    return parser != nullptr ? static_cast<INT_S32>(XML_GetCurrentLineNumber(parser)) : 0;
}

namespace {

// Returns false so the parse methods can end with "parsed ||" this call when error returns.
bool report_parse_failure(XML_PARSER* reader, XML_Parser parser)
{
    std::string context = error_context(parser);
    reader->error(XML_ErrorString(XML_GetErrorCode(parser)), context.c_str(),
                  static_cast<INT_S32>(XML_GetCurrentLineNumber(parser)));
    return false;
}

} // namespace

// The Expat parser is never reset, so after this final parse the object cannot start another
// document.
bool XML_PARSER::parse_buffer(const char* data, INT_S32 length)
{
    if (parser == nullptr)
        return false;
    if (data == nullptr || length < 0)
        length = 0;
    // The buffer is the whole document: a final parse makes a document cut
    // short an error instead of a success.
    const bool parsed = XML_Parse(parser, data, length, 1) != XML_STATUS_ERROR;
    // Called before any error report, whether or not the parse succeeded.
    parsing_ended();
    return parsed || report_parse_failure(this, parser);
}

bool XML_PARSER::parse_device(DATA_DEVICE* device)
{
    if (parser == nullptr || device == nullptr)
        return false;
    std::vector<char> buffer(XML_READ_CHUNK);
    char* chunk = buffer.data();
    bool parsed = true;
    for (;;) {
        INT_S32 got = device->read(chunk, XML_READ_CHUNK);
        if (got <= 0)
            break;
        // Input stops at the first read of zero or less, or at the first chunk Expat rejects.
        if (XML_Parse(parser, chunk, got, 0) == XML_STATUS_ERROR) {
            parsed = false;
            break;
        }
    }
    // An empty final call tells Expat the document has ended, so an unclosed element counts as an
    // error.
    parsed = parsed && XML_Parse(parser, nullptr, 0, 1) != XML_STATUS_ERROR;
    parsing_ended();
    return parsed || report_parse_failure(this, parser);
}

bool XML_PARSER::parse_file(FOLDER* folder, const char* name)
{
    if (parser == nullptr || folder == nullptr || name == nullptr)
        return false;
    // The opened file is parsed as a device through parse_device.
    return load_data_file(*folder, name, 0, [this](DATA_FILE* file) { return parse_device(file); });
}
