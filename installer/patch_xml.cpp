// "patch.xml": the head with the earlier package's settings, one block per
// installation, one per language and the end line.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/text_file.h"
#include "database.h"
#include "patch.h"

namespace {

// Any nonzero flag is written as "yes" and only zero as "no", so a stored 2 also reads back as
// "yes".
const char* yes_no(INT_U8 flag) { return flag != 0 ? "yes" : "no"; }

// A platform string with no text is written as an empty attribute value.
const char* string_text(const MARN_STRING& text) { return text.text != nullptr ? text.text : ""; }

std::string plain(const char* text) { return patch_value(text, PATCH_VALUE_PLAIN); }

std::string number(INT_S32 value) { return std::to_string(value); }

// Attributes joined as name="value", each value already escaped.
struct ATTRIBUTE
{
    // Written as the attribute name just as it stands, with no escaping.
    const char* name;
    // Already escaped by the caller: element puts it between double quotes unchanged.
    std::string value;
};

// Builds indent, "<", the name, then ' name="value"' for each attribute in order, and appends
// close. For example, ("\t", "SKIN", {{"path", "x"}}, "/>\n") gives a tab, then <SKIN path="x"/>
// and a line feed. A close of ">\n" leaves the element open, and "" lets the caller go on with the
// tag.
std::string element(const char* indent, const char* name, std::initializer_list<ATTRIBUTE> attributes,
                    const char* close)
{
    std::string line = std::string(indent) + "<" + name;
    for (const ATTRIBUTE& attribute : attributes)
        line += std::string(" ") + attribute.name + "=\"" + attribute.value + "\"";
    return line + close;
}

// Each line goes to the file in one write_string call, and its result is dropped.
void put(TEXT_FILE* file, const std::string& line) { (void)file->write_string(line.c_str()); }

// A dialog box group as one element one tab in: position, size and the drag flag.
std::string box(const char* name, const DB_BOX_GROUP& group)
{
    return element("\t", name,
                   {{"x", number(group.x)},
                    {"y", number(group.y)},
                    {"width", number(group.width)},
                    {"height", number(group.height)},
                    {"can_drag", yes_no(group.can_drag)}},
                   "/>\n");
}

// The log folder of the patch: "patch" beneath the earlier log folder. An
// empty ordinary log path is the install folder itself; an empty system one
// means "use the other" and stays empty.
std::string log_path(const char* path, bool system)
{
    // An empty ordinary path becomes "$HERE/patch" and an empty system path stays "". A path
    // "logs" becomes "logs/patch".
    if (path[0] == '\0')
        return system ? std::string() : std::string("$HERE/patch");
    return plain(path) + "/patch";
}

// kind chooses the escaping: PLAIN for a live FILE line, COMMENTED for one inside the deleted-file
// comment. overwrite is always written "always", whatever the entry's own overwrite setting.
std::string file_line(const INSTALL_FILE_RECORD& entry, PATCH_VALUE_KIND kind)
{
    return element("\t\t", "FILE",
                   {{"platform", patch_value(string_text(entry.platform), kind)},
                    {"src_name", patch_value(entry.src_name, kind)},
                    {"dest_name", patch_value(entry.dest_name, kind)},
                    {"src_path_from_xml", patch_value(entry.src_path_from_xml, kind)},
                    {"dest_path_from_inst_loc", patch_value(entry.dest_path_from_inst_loc, kind)},
                    {"system_dest_path_from_inst_loc", patch_value(entry.system_dest_path_from_inst_loc, kind)},
                    {"stamp", yes_no(entry.stamp)},
                    {"switch_user", yes_no(entry.switch_user)},
                    {"overwrite", "always"}},
                   "/>\n");
}

// with_lines adds a "lines" attribute. The count goes through INT_S16, so it is written as a
// signed 16-bit number.
std::string document(const char* name, const DOCUMENT_RECORD& record, bool with_lines)
{
    if (!with_lines)
        return element("\t\t", name, {{"path", plain(record.path)}, {"filename", plain(record.filename)}}, "/>\n");
    return element("\t\t", name,
                   {{"path", plain(record.path)},
                    {"filename", plain(record.filename)},
                    {"lines", number((INT_S16)record.lines)}},
                   "/>\n");
}

} // namespace

const char* escape_newlines(const char* text)
{
    // One buffer serves every call. The returned pointer is good only until the next call, so
    // callers copy it at once; in write_patch_languages it becomes an ATTRIBUTE's std::string
    // inside the element call.
    static std::string result;
    result.clear();
    // A null text gives the emptied buffer, so "".
    if (text == nullptr)
        return result.c_str();
    for (const char* p = text; *p != '\0'; ++p) {
        // Each line feed turns into five characters, so "a\nb" gives "a&#xA;b". Every other byte
        // is copied unchanged.
        if (*p == '\n')
            result += "&#xA;";
        else
            result += *p;
    }
    return result.c_str();
}

std::string patch_value(const char* text, PATCH_VALUE_KIND kind)
{
    std::string out;
    // A null text gives an empty value.
    if (text == nullptr)
        return out;
    // This holds the previous source byte, not the previous output. So in COMMENTED form "a--b"
    // gives "a-&#45;b", and "---" gives "-&#45;&#45;".
    char previous = '\0';
    for (const char* p = text; *p != '\0'; previous = *p++) {
        // Compared as unsigned, so bytes 0x80 and above (UTF-8 sequences) pass the control test
        // below and are copied as they are.
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        // Each continue skips the control-byte test below for a byte already handled.
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\t': out += "&#9;"; continue;
        case '\r': out += "&#xD;"; continue;
        // In TEXT form the line feed stays raw here, and escape_newlines turns it into "&#xA;"
        // afterwards. The other forms reference it here.
        case '\n':
            out += kind == PATCH_VALUE_TEXT ? "\n" : "&#xA;";
            continue;
        // In TEXT form a backslash is doubled, since the tool unescapes those texts: "a\b" gives
        // "a\\b". The backslash of a generated "\xHH" below is never doubled.
        case '\\':
            out += kind == PATCH_VALUE_TEXT ? "\\\\" : "\\";
            continue;
        case '-':
            out += kind == PATCH_VALUE_COMMENTED && previous == '-' ? "&#45;" : "-";
            continue;
        default:
            break;
        }
        // Tab, CR and LF are already handled here, so this catches the other bytes below 0x20. For
        // example, 0x1B gives the four characters "\x1B". The WIDE_CHAR_RUN byte is copied raw.
        if (c < 0x20 && c != static_cast<unsigned char>(WIDE_CHAR_RUN)) {
            // "\xHH" takes four characters plus the terminator, so eight is enough.
            char code[8];
            snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The head takes its settings from first. The only exceptions are the SKIN fallback and the
// INSTALLER_CLIENT lines, which come from second.
void write_patch_head(TEXT_FILE* file, const DATABASE& first, const DATABASE& second)
{
    const DATABASE& a = first;
    // The close is empty so that default_language_name can follow after two spaces, and then ">"
    // opens INSTALLER. write_patch_languages closes it.
    put(file, element("", "INSTALLER",
                      {{"show_frame_rate", yes_no(a.show_frame_rate)},
                       {"show_filenames", yes_no(a.show_filenames)},
                       {"show_filepaths", yes_no(a.show_filepaths)},
                       {"file_cache_sz", number((INT_S32)a.file_cache_sz)}},
                      "") +
                  "  default_language_name=\"" + plain(a.default_language_name) + "\">\n");
    put(file, "\n");
    put(file, element("\t", "APPLICATION",
                      {{"version", plain(a.APPLICATION.version)},
                       {"build_number", number((INT_S32)a.APPLICATION.build_number)},
                       {"app_string", plain(a.APPLICATION.app_string)}},
                      "/>\n"));
    put(file, element("\t", "WINDOW",
                      {{"width", number(a.WINDOW.width)},
                       {"height", number(a.WINDOW.height)},
                       {"fullscreen", yes_no(a.WINDOW.fullscreen)},
                       {"show_bg_title", yes_no(a.WINDOW.show_bg_title)}},
                      "/>\n"));
    put(file, element("\t", "DIALOG",
                      {{"x", number(a.DIALOG.x)},
                       {"y", number(a.DIALOG.y)},
                       {"width", number(a.DIALOG.width)},
                       {"height", number(a.DIALOG.height)},
                       {"button_gap", number(a.DIALOG.button_gap)},
                       {"can_drag", yes_no(a.DIALOG.can_drag)}},
                      "/>\n"));
    put(file, box("EXIT", a.EXIT));
    put(file, box("ERROR", a.ERROR));
    put(file, element("\t", "FILE_SELECT",
                      {{"x", number(a.FILE_SELECT.x)},
                       {"y", number(a.FILE_SELECT.y)},
                       {"width", number(a.FILE_SELECT.width)},
                       {"height", number(a.FILE_SELECT.height)},
                       {"new_folder_too", yes_no(a.FILE_SELECT.new_folder_too)},
                       {"can_drag", yes_no(a.FILE_SELECT.can_drag)}},
                      "/>\n"));
    put(file, box("ABOUT", a.ABOUT));
    put(file, element("\t", "BACKGROUND",
                      {{"path", plain(a.BACKGROUND.path)},
                       {"filename", plain(a.BACKGROUND.filename)},
                       {"speed", number((INT_S32)a.BACKGROUND.speed)},
                       {"width", number(a.BACKGROUND.width)},
                       {"height", number(a.BACKGROUND.height)},
                       {"start_offset_ms", number(a.BACKGROUND.start_offset_ms)}},
                      "/>\n"));
    // If the earlier package has an empty skin path, the later package's path is used.
    const char* skin = a.SKIN.path[0] != '\0' ? a.SKIN.path : second.SKIN.path;
    put(file, element("\t", "SKIN", {{"path", plain(skin)}}, "/>\n"));
    // These paths come from log_path, one folder below the earlier log folders.
    put(file, element("\t", "LOG",
                      {{"dest_path_from_inst_loc", log_path(a.LOG.dest_path_from_inst_loc, false)},
                       {"system_dest_path_from_inst_loc", log_path(a.LOG.system_dest_path_from_inst_loc, true)}},
                      "/>\n"));
    // PATCH gets the earlier log paths unchanged, not the "/patch" subfolders that LOG uses.
    put(file, element("\t", "PATCH",
                      {{"dest_path_from_inst_loc", plain(a.LOG.dest_path_from_inst_loc)},
                       {"system_dest_path_from_inst_loc", plain(a.LOG.system_dest_path_from_inst_loc)},
                       {"do_check", "yes"}},
                      "/>\n"));
    put(file, element("\t", "CHECK_DESKTOP_SIZE",
                      {{"width", number(a.CHECK_DESKTOP_SIZE.width)}, {"height", number(a.CHECK_DESKTOP_SIZE.height)}},
                      "/>\n"));
    // One line per client of the later package. Its path text is resolved against the later
    // package's data folder.
    for (INT_S32 i = 0; i < second.client_sz; i++) {
        const INSTALLER_CLIENT_RECORD& client = *second.clients[i];
        char path[FOLDER_PATH_SIZE];
        client.path.get_path_text(path, &second.data_folder);
        put(file, element("\t", "INSTALLER_CLIENT",
                          {{"path", plain(path)},
                           {"filename", plain(string_text(client.filename))},
                           {"destname", plain(string_text(client.destname))},
                           {"platform", plain(string_text(client.platform))},
                           {"compress_data", yes_no(client.compress_data)}},
                          "/>\n"));
    }
    put(file, "\n");
}

void write_patch_installation_open(TEXT_FILE* file, const INSTALLATION_RECORD& installation)
{
    // Left open with ">\n". write_patch_installation_close must follow once that installation's
    // FILE lines are written.
    put(file, element("\t", "INSTALLATION",
                      {{"name", plain(installation.name)},
                       {"allow_system_paths", yes_no(installation.allow_system_paths)},
                       {"default_path", plain(installation.default_path)}},
                      ">\n"));
    put(file, "\n");
}

// A blank line, the closing tag one tab in, and a blank line.
void write_patch_installation_close(TEXT_FILE* file) { put(file, "\n\t</INSTALLATION>\n\n"); }

void write_patch_file(TEXT_FILE* file, const INSTALL_FILE_RECORD& entry)
{
    put(file, file_line(entry, PATCH_VALUE_PLAIN));
}

void write_patch_deleted_file(TEXT_FILE* file, const INSTALL_FILE_RECORD& entry)
{
    // The FILE line is wrapped in an XML comment. COMMENTED escaping keeps "--" from forming
    // inside it and ending the comment early.
    put(file, "\t\t<!-- Deleted files not supported\n" + file_line(entry, PATCH_VALUE_COMMENTED) + "\t\t-->\n");
}

// This also writes the INSTALLER end line, so it must be the last write. write_patch calls it
// once, after every installation block.
void write_patch_languages(TEXT_FILE* file, const DATABASE& first)
{
    for (INT_S32 l = 0; l < first.language_sz; l++) {
        const LANGUAGE_RECORD& language = first.languages[l];
        put(file, element("\t", "LANGUAGE", {{"name", plain(language.name)}}, ">\n"));
        put(file, "\n");
        // One element per language text, named from language_text_names, in index order.
        for (INT_S32 id = 0; id < LANGUAGE_TEXT_COUNT; id++) {
            // Two steps. For example, text "Hi<LF>a\b" becomes "Hi<LF>a\\b" after patch_value,
            // then "Hi&#xA;a\\b" after escape_newlines.
            const std::string escaped = patch_value(language.texts[id], PATCH_VALUE_TEXT);
            put(file, element("\t\t", language_text_names[id], {{"string", escape_newlines(escaped.c_str())}},
                              "/>\n"));
        }
        put(file, "\n");
        for (INT_S32 k = 0; k < first.install_sz; k++) {
            // One title per installation of the earlier package. If a language has no titles
            // array, every title is written as "".
            const char* title = language.installation_titles != nullptr ? language.installation_titles[k] : "";
            const std::string escaped = patch_value(title, PATCH_VALUE_TEXT);
            put(file, element("\t\t", "INSTALLATION",
                              {{"name", plain(first.installations[k].name)}, {"string", escape_newlines(escaped.c_str())}},
                              "/>\n"));
        }
        put(file, "\n");
        // LICENCE is written without a lines attribute. README and RELEASE_NOTES carry one.
        put(file, document("LICENCE", language.LICENCE, false));
        put(file, document("README", language.README, true));
        put(file, document("RELEASE_NOTES", language.RELEASE_NOTES, true));
        put(file, "\n\t</LANGUAGE>\n\n");
    }
    // The end line closes the INSTALLER element opened by write_patch_head.
    put(file, "</INSTALLER>\n");
}
