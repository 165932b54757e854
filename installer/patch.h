#pragma once
// The patch generator's output, "patch.xml": an installation configuration
// in XML that the packing tool reads back. Every value is escaped so that it
// stays one attribute value (or, in the deleted-file comment, cannot end the
// comment), and every line is written whole.
#include <string>

#include "core/types.h"

class DATABASE;
struct INSTALLATION_RECORD;
struct INSTALL_FILE_RECORD;
class TEXT_FILE;

// A copy of text with every line feed written "&#xA;". The copy lives in a
// buffer owned by the routine, grown to the result's size and overwritten by
// the next call; an empty or null text gives "".
const char* escape_newlines(const char* text);

// Value forms for an attribute in double quotes.
enum PATCH_VALUE_KIND
{
    PATCH_VALUE_PLAIN,      // any value the packing tool takes as it stands
    PATCH_VALUE_TEXT,       // a text the tool unescapes (language texts, titles): '\' doubled too
    PATCH_VALUE_COMMENTED,  // a plain value inside the deleted-file comment: "--" cannot form
};

// &, <, > and " as entities; tab, CR and (outside PATCH_VALUE_TEXT, whose
// line feeds escape_newlines takes) LF as character references; other bytes
// below 0x20 except the wide-character run byte in the tool's "\xHH" form.
std::string patch_value(const char* text, PATCH_VALUE_KIND kind);

// The lines of "patch.xml", each whole, through file. first and second are
// the run's earlier and later databases.
void write_patch_head(TEXT_FILE* file, const DATABASE& first, const DATABASE& second);
void write_patch_installation_open(TEXT_FILE* file, const INSTALLATION_RECORD& installation);
void write_patch_installation_close(TEXT_FILE* file);
void write_patch_file(TEXT_FILE* file, const INSTALL_FILE_RECORD& entry);
void write_patch_deleted_file(TEXT_FILE* file, const INSTALL_FILE_RECORD& entry);
void write_patch_languages(TEXT_FILE* file, const DATABASE& first);
