// Feeds arbitrary bytes to the XML reader and, through it, to the language-file
// reader. The first byte picks the reader (and the piece size of the chunked
// path); errors are recorded, never fatal.
#include "../tests/support/memory_device.h"
#include "core/seams.h"
#include "core/translation.h"
#include "core/xml_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class QUIET_XML_PARSER : public XML_PARSER
{
public:
    void start_element(const char* name, const char** attributes) override
    {
        for (int i = 0; attributes[i] != nullptr; ++i)
            checksum += strlen(attributes[i]);
        checksum += strlen(name);
    }
    void character_data(const char* text, INT_S32 length) override
    {
        if (length > 0)
            checksum += static_cast<unsigned char>(text[length - 1]);
    }
    void error(const char*, const char* context, INT_S32) override { checksum += strlen(context); }
    size_t checksum = 0;
};

class QUIET_TRANSLATION_PARSER : public TRANSLATION_PARSER
{
public:
    void error(const char*, const char*, INT_S32) override { failed = 1; }
};

void no_message_box(const char*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    marn_seams.message_box = no_message_box;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* document = reinterpret_cast<const char*>(data + 1);
    INT_S32 length = static_cast<INT_S32>(size - 1);
    switch (data[0] % 4) {
    case 0: {
        QUIET_XML_PARSER parser;
        parser.parse_buffer(document, length);
        break;
    }
    case 1: {
        TRANSLATION_TABLE table;
        QUIET_TRANSLATION_PARSER parser;
        parser.table = &table;
        if (parser.parse_buffer(document, length) && table.count > 0)
            find_translation(&table, "x", nullptr);
        break;
    }
    case 2: {
        QUIET_XML_PARSER parser;
        // Small pieces run the chunked path with characters and tags split
        // between reads.
        MEMORY_DEVICE device({data + 1, data + size});
        device.piece = 1 + (data[0] >> 2);
        parser.parse_device(&device);
        break;
    }
    default: {
        char name[256] = "";
        TRANSLATION_TABLE table;
        QUIET_TRANSLATION_PARSER parser;
        parser.table = &table;
        parser.name_buffer = name;
        parser.parse_buffer(document, length);
        break;
    }
    }
    return 0;
}
