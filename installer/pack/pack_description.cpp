/*
 * Reads an installer description XML with expat and turns it into a filled DATABASE, plus a list
 * of files to pack (members), an optional progress skin and background image, and warnings. load
 * resets every output, works out the description's folder and feeds the whole document to one
 * parse. start_handler sends each opening tag to STATE::start, which checks it against
 * element_rules, converts its attributes and stores them either straight into the database or into
 * drafts for installations, languages and clients. The first failure keeps its file:line message
 * and stops the parser. After a clean parse, finish checks languages and geometry and copies the
 * drafts into arrays the database holds; on any failure the database is cleared again.
 */
#include "pack_description.h"

#include <expat.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include "core/folder.h"
#include "core/system_text.h"
#include "core/xml_parser.h"
#include "database.h"
#include "destination_rule.h"

namespace
{
// Collects one INSTALLATION while parsing: FILE and SHORTCUT elements append to it, and finish
// copies everything into the database's fixed arrays.
struct INSTALLATION_DRAFT
{
    std::unique_ptr<INSTALLATION_RECORD> record{new INSTALLATION_RECORD()};
    std::vector<std::unique_ptr<INSTALL_FILE_RECORD>> files;
    std::vector<std::unique_ptr<SHORTCUT_RECORD>> shortcuts;
    std::map<std::string, INT_S32> destinations;   // platform, folder and name -> line of the entry
};

// The file a destination and a name give, in the system's bytes: texts
// that differ only in spelling ("" or "$APP" for "$HERE", "a//b", "a/./b",
// "a/x/..") name one file, and the duplicate check sees one key.
std::string destination_key(const std::string& destination, const std::string& name)
{
    // The text before the first '/' is the folder variable; without a slash the whole destination
    // is the variable and rest stays empty.
    const size_t slash = destination.find('/');
    std::string variable = destination.substr(0, slash);
    if (variable.empty() || variable == "$APP")
        variable = "$HERE";
    std::vector<std::string> components;
    const std::string rest = slash == std::string::npos ? std::string() : destination.substr(slash);
    // Each component is converted to the system's bytes; empty and "." components drop out and
    // ".." removes the one before it. "$APP/a//b/./c/.." with name "f" gives "$HERE/a/b/f".
    for (size_t start = 0; start < rest.size();)
    {
        size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string component = system_text_from_text(rest.substr(start, end - start).c_str());
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        // A leading ".." has nothing to remove and is kept, so "$HERE/../x" and "$HERE/x" stay two
        // keys.
        if (component == ".." && !components.empty())
            components.pop_back();
        else
            components.push_back(component);
    }
    std::string key = variable;
    for (const std::string& component : components)
        key += "/" + component;
    return key + "/" + system_text_from_text(name.c_str());
}

// One LANGUAGE while parsing: titles maps installation names to their titles, line is where the
// element began for warnings, and given marks which texts appeared so check_languages can name the
// rest.
struct LANGUAGE_DRAFT
{
    std::unique_ptr<LANGUAGE_RECORD> record{new LANGUAGE_RECORD()};
    std::map<std::string, std::string> titles;   // installation name -> title
    INT_S32 line = 0;
    bool given[LANGUAGE_TEXT_COUNT] = {};
};

// Where an element may stand and which attributes it takes.
struct ELEMENT_RULE
{
    const char* name;
    const char* parent;   // null: the root
    // Slots past the listed names are null; start skips them when matching attributes.
    const char* attributes[12];
};

// Only INSTALLER stands at the root; FILE, SHORTCUT and UNINSTALLER belong in INSTALLATION;
// LICENCE, README and RELEASE_NOTES in LANGUAGE. Other children of LANGUAGE are not listed: start
// hands them to language_element.
const ELEMENT_RULE element_rules[] = {
    {"INSTALLER", nullptr,
     {"show_frame_rate", "show_filenames", "show_filepaths", "file_cache_sz", "default_language_name",
      "settings_value", "file_time_threshold"}},
    {"APPLICATION", "INSTALLER", {"version", "build_number", "app_string"}},
    {"WINDOW", "INSTALLER", {"width", "height", "fullscreen", "show_bg_title"}},
    {"DIALOG", "INSTALLER", {"x", "y", "width", "height", "button_gap", "can_drag"}},
    {"EXIT", "INSTALLER", {"x", "y", "width", "height", "can_drag"}},
    {"ERROR", "INSTALLER", {"x", "y", "width", "height", "can_drag"}},
    {"FILE_SELECT", "INSTALLER", {"x", "y", "width", "height", "new_folder_too", "can_drag"}},
    {"ABOUT", "INSTALLER", {"x", "y", "width", "height", "can_drag"}},
    {"BACKGROUND", "INSTALLER", {"path", "filename", "speed", "width", "height", "start_offset_ms"}},
    {"BACKGROUND_IMAGE", "INSTALLER", {"src"}},
    {"PROGRESS_SKIN", "INSTALLER", {"image", "title", "bar_x", "bar_y", "bar_width", "bar_height"}},
    {"SKIN", "INSTALLER", {"path"}},
    {"LOG", "INSTALLER", {"dest_path_from_inst_loc", "system_dest_path_from_inst_loc"}},
    {"PATCH", "INSTALLER", {"dest_path_from_inst_loc", "system_dest_path_from_inst_loc", "do_check"}},
    {"CHECK_DESKTOP_SIZE", "INSTALLER", {"width", "height"}},
    {"INSTALLER_CLIENT", "INSTALLER", {"path", "filename", "destname", "platform", "compress_data"}},
    {"INSTALLATION", "INSTALLER", {"name", "allow_system_paths", "default_path"}},
    {"FILE", "INSTALLATION",
     {"platform", "src_name", "dest_name", "src_path_from_xml", "dest_path_from_inst_loc",
      "system_dest_path_from_inst_loc", "stamp", "switch_user", "overwrite", "packed_name"}},
    {"SHORTCUT", "INSTALLATION",
     {"type", "filename", "title", "menu_section", "platform", "arguments", "icon_path_from_inst_loc",
      "system_icon_path_from_inst_loc", "icon_filename", "path_from_inst_loc", "system_path_from_inst_loc"}},
    {"UNINSTALLER", "INSTALLATION", {"name", "filename", "path", "syspath"}},
    {"LANGUAGE", "INSTALLER", {"name"}},
    {"LICENCE", "LANGUAGE", {"path", "filename"}},
    {"README", "LANGUAGE", {"path", "filename", "lines"}},
    {"RELEASE_NOTES", "LANGUAGE", {"path", "filename", "lines"}},
};

// stat follows symbolic links, so a link to a regular file counts as one; a missing path gives
// false.
bool is_regular_file(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_folder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Where a document stops being well-formed UTF-8: the offset of the first
// byte of the first ill-formed sequence (a stray or missing continuation
// byte, an overlong form, a surrogate, a value past U+10FFFF), or -1.
long long first_bad_utf8_byte(const std::string& bytes)
{
    const size_t size = bytes.size();
    for (size_t at = 0; at < size;)
    {
        const unsigned char lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80)
        {
            ++at;
            continue;
        }
        size_t length = 0;
        // low and high bound only the second byte; the third and fourth must always be 0x80 to
        // 0xBF.
        unsigned char low = 0x80, high = 0xBF;   // the second byte's range
        // Leads 0x80 to 0xC1 (continuation bytes and overlong two-byte forms) and 0xF5 to 0xFF
        // fall to the last branch and fail at once.
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            // After E0 the second byte must be at least A0 to rule out overlong forms; after ED at
            // most 9F to rule out surrogates.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            // After F0 the second byte must be at least 90 (overlong); after F4 at most 8F, so
            // values stop at U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return static_cast<long long>(at);
        for (size_t k = 1; k < length; ++k)
        {
            // A sequence cut short by the end of the data reports its lead byte; "A" followed by a
            // lone E9 and then "B" reports offset 1, since 0x42 is below the second-byte range.
            if (at + k >= size)
                return static_cast<long long>(at);
            const unsigned char next = static_cast<unsigned char>(bytes[at + k]);
            if (k == 1 ? next < low || next > high : next < 0x80 || next > 0xBF)
                return static_cast<long long>(at);
        }
        at += length;
    }
    return -1;
}

// Whether a path text has a ".." component.
bool has_parent_component(const std::string& text)
{
    // Only a whole component counts: "..", "a/.." and "../a" match, "a..b" and "..." do not. For
    // "a/../b" the second pass compares the two bytes from offset 2 and returns true.
    for (size_t start = 0;;)
    {
        const size_t end = text.find('/', start);
        // A length of npos makes compare run to the end of the text for the last component.
        if (text.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// The largest X screen is 32767 pixels each way.
constexpr long long largest_screen = 32767;

// The boxes placed inside the window and the size a -1 width or height stands
// for (0: unknown here). The installer dialog has no -1 size.
struct BOX_RULE
{
    const char* element;
    // A default of 0 means unknown, so check_geometry tests only the far side for that axis.
    INT_S16 default_width, default_height;
};
// check_geometry walks these in order and stops at the first box outside the window.
const BOX_RULE box_rules[] = {
    {"DIALOG", 0, 0}, {"EXIT", 150, 0}, {"ERROR", 150, 0}, {"FILE_SELECT", 500, 350}, {"ABOUT", 440, 320},
};
} // namespace

// Parse state shared by the expat callbacks and finish; it lives only for one load call. Results
// go to owner (error, warnings, members, skin) and to database; only the first failure's message
// is kept.
struct PACK_DESCRIPTION::STATE
{
    PACK_DESCRIPTION* owner = nullptr;
    DATABASE* database = nullptr;
    XML_Parser parser = nullptr;
    std::string file;          // as given, for messages
    std::string folder;        // absolute folder of the description
    // start pushes each element name and end_handler pops it; element points at the last name.
    std::vector<std::string> open_elements;
    std::vector<std::unique_ptr<INSTALLATION_DRAFT>> installations;
    std::vector<std::unique_ptr<LANGUAGE_DRAFT>> languages;
    std::vector<std::unique_ptr<INSTALLER_CLIENT_RECORD>> clients;
    // Together with member_of_source this keeps each packed name to one source; member_of_source
    // lets a FILE without packed_name reuse the name its source already has.
    std::map<std::string, std::string> source_of_member;   // packed name -> source
    std::map<std::string, std::string> member_of_source;   // source -> packed name
    // Set by the first fail or fail_at; start then ignores further elements and later failures
    // leave the message alone.
    bool failed = false;
    // Set when INSTALLER opens, so a second INSTALLER at the root is refused.
    bool root_seen = false;
    INT_S32 installer_line = 1;
    // Lets checks after the parse point at the WINDOW, DIALOG or box element concerned.
    std::map<std::string, INT_S32> element_lines;   // of the window and box elements
    // Keys such as "WINDOW width"; check_geometry warns about the window and dialog sizes missing
    // here.
    std::set<std::string> sizes_given;              // "WINDOW width" and so on

    // The current element's attributes, already converted.
    const char* element = "";
    // value() reads through operator[], so asking for an absent attribute adds it with an empty
    // text, and has() finds it from then on.
    std::map<std::string, std::string> values;

    // Builds "file:line: item: what" with the parser's current line, converts the item text to the
    // system's bytes and stops expat for good. Always returns false, so callers can return it or
    // chain it with &&.
    bool fail(const std::string& item, const std::string& what)
    {
        if (!failed)
        {
            failed = true;
            // Messages are library texts (the attributes' values) until here.
            owner->error = file + ":" + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                           system_text_from_text((item + ": " + what).c_str());
            XML_StopParser(parser, XML_FALSE);
        }
        return false;
    }
    // Within a start callback expat reports the line of the element's start tag.
    INT_S32 line() const { return static_cast<INT_S32>(XML_GetCurrentLineNumber(parser)); }
    // For checks after the parse: the line comes from the caller, the parser is not stopped and
    // the text is not converted.
    bool fail_at(INT_S32 at, const std::string& item, const std::string& what)
    {
        if (!failed)
        {
            failed = true;
            owner->error = file + ":" + std::to_string(at) + ": " + item + ": " + what;
        }
        return false;
    }
    // Warnings only accumulate; they never stop the parse or make load fail.
    void warn(INT_S32 at, const std::string& item, const std::string& what)
    {
        owner->warnings.push_back(file + ":" + std::to_string(at) + ": " + item + ": " + what);
    }
    // "FILE src_name" and the like, for messages.
    std::string item(const char* attribute) const { return std::string(element) + " " + attribute; }
    bool has(const char* attribute) const { return values.count(attribute) != 0; }
    const std::string& value(const char* attribute) { return values[attribute]; }

    // An absent attribute leaves field as it was and succeeds. Escaped texts go through
    // unescape_text first; the result must leave room for the zero byte, so a field of 256 bytes
    // takes at most 255.
    bool text(const char* attribute, char* field, size_t size, bool escaped = false)
    {
        if (!has(attribute))
            return true;
        std::string text = value(attribute);
        if (escaped && !unescape_text(text, &text))
            return fail(item(attribute), "bad \\ escape");
        if (text.size() > size - 1)
            return fail(item(attribute), "text longer than " + std::to_string(size - 1) + " bytes");
        std::memcpy(field, text.c_str(), text.size() + 1);
        return true;
    }
    // A required name is tested even when empty; an optional one only when not empty.
    bool plain_name(const char* attribute, char* field, bool required)
    {
        if (!text(attribute, field, DB_TEXT_SIZE))
            return false;
        if ((required || field[0] != '\0') && !is_plain_name(field))
            return fail(item(attribute), "\"" + std::string(field) + "\" is not one plain name");
        return true;
    }
    // Absent or empty destinations pass; otherwise each verdict of check_destination_path gets its
    // own message.
    bool destination(const char* attribute, char* field, bool system_field)
    {
        if (!text(attribute, field, DB_TEXT_SIZE))
            return false;
        if (field[0] == '\0')
            return true;
        switch (check_destination_path(field, system_field))
        {
        case DESTINATION_OK:
            return true;
        case DESTINATION_NO_VARIABLE:
            return fail(item(attribute), "\"" + std::string(field) + "\" does not begin with an application folder variable");
        case DESTINATION_UNKNOWN_VARIABLE:
            return fail(item(attribute), "unknown variable in \"" + std::string(field) + "\"");
        case DESTINATION_OUTSIDE_ROOT:
            return fail(item(attribute), "\"" + std::string(field) + "\" leaves its root folder");
        case DESTINATION_BAD_NAME:
            return fail(item(attribute), "\"" + std::string(field) + "\" holds a folder name that is no plain name");
        }
        return false;
    }
    // Only "yes" and "no", exactly as spelled; anything else fails.
    bool flag(const char* attribute, INT_U8* field)
    {
        if (!has(attribute))
            return true;
        const std::string& text = value(attribute);
        if (text == "yes")
            *field = 1;
        else if (text == "no")
            *field = 0;
        else
            return fail(item(attribute), "\"" + text + "\" is neither yes nor no");
        return true;
    }
    // The whole text must be a base-10 number inside low..high inclusive; errno catches values
    // past the range of long long.
    bool number(const char* attribute, long long low, long long high, long long* result)
    {
        const std::string& text = value(attribute);
        char* end = nullptr;
        errno = 0;
        const long long parsed = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno != 0 || parsed < low || parsed > high)
            return fail(item(attribute), "\"" + text + "\" is not a number from " + std::to_string(low) + " to " +
                                             std::to_string(high));
        *result = parsed;
        return true;
    }
    // An absent attribute succeeds without touching field; the cast runs only after the range
    // check, so T always receives a value it can hold.
    template <class T>
    bool integer(const char* attribute, T* field, long long low, long long high)
    {
        long long parsed = 0;
        if (!has(attribute))
            return true;
        if (!number(attribute, low, high, &parsed))
            return false;
        *field = static_cast<T>(parsed);
        return true;
    }
    bool s16(const char* attribute, INT_S16* field) { return integer(attribute, field, -32768, 32767); }
    // A window or box size: 1 to the largest screen, or -1 where that means a default.
    bool size(const char* attribute, INT_S16* field, bool default_allowed)
    {
        if (!has(attribute))
            return true;
        // Recorded before the value is checked; a bad value fails the load anyway.
        sizes_given.insert(item(attribute));
        const std::string& text = value(attribute);
        char* end = nullptr;
        errno = 0;
        const long long parsed = std::strtoll(text.c_str(), &end, 10);
        // "0" and "32768" always fail; "-1" passes only where default_allowed, so a DIALOG width
        // of -1 fails.
        if (text.empty() || *end != '\0' || errno != 0 || parsed > largest_screen ||
            (parsed < 1 && !(default_allowed && parsed == -1)))
            return fail(item(attribute), "\"" + text + "\" is not a size: give 1 to " + std::to_string(largest_screen) +
                                             " pixels" + (default_allowed ? " or -1 for the default" : ""));
        *field = static_cast<INT_S16>(parsed);
        return true;
    }
    bool u16(const char* attribute, INT_U16* field) { return integer(attribute, field, 0, 65535); }
    bool u32(const char* attribute, INT_U32* field) { return integer(attribute, field, 0, 4294967295LL); }

    // A source folder text: "$HERE..." and relative texts start at the
    // description's folder, other variables resolve as the library does. The
    // result is a path in the system's bytes; the text is a library text.
    bool source_folder(const char* attribute, std::string* result)
    {
        // Absent or empty gives the description's own folder.
        const std::string text = has(attribute) ? value(attribute) : std::string();
        if (text.empty())
            *result = folder;
        else if (text.compare(0, 5, "$HERE") == 0 && (text.size() == 5 || text[5] == '/'))
            *result = folder + system_text_from_text(text.substr(5).c_str());
        else if (text[0] == '$')
        {
            // An empty expansion is taken as an unknown variable.
            const char* expanded = expand_path_text(text.c_str(), nullptr);
            if (expanded[0] == '\0')
                return fail(item(attribute), "unknown variable in \"" + text + "\"");
            *result = system_text_from_text(expanded);
        }
        else if (text[0] == '/')
            *result = system_text_from_text(text.c_str());
        else
            *result = folder + "/" + system_text_from_text(text.c_str());
        return true;
    }
    // Joins the resolved folder with the name attribute; a folder gets its own hint and anything
    // not a regular file is reported missing.
    bool source_file(const char* path_attribute, const char* name_attribute, std::string* result)
    {
        std::string base;
        if (!source_folder(path_attribute, &base))
            return false;
        *result = base + "/" + system_text_from_text(value(name_attribute).c_str());
        if (is_folder(*result))
            return fail(item(name_attribute), "\"" + text_from_system_text(result->c_str()) + "\" is a folder: " +
                                                  name_attribute +
                                                  " names one file (give each file of a folder its own element)");
        if (!is_regular_file(*result))
            return fail(item(name_attribute), "missing file \"" + text_from_system_text(result->c_str()) + "\"");
        return true;
    }
    // Reusing a name with the same source adds no second member, so one file is packed once
    // however many FILE elements name it; a name with a second source fails. A second name for one
    // source becomes another member and member_of_source then points at the newer name.
    bool add_member(const std::string& name, const std::string& source, const char* attribute)
    {
        auto found = source_of_member.find(name);
        if (found != source_of_member.end())
        {
            if (found->second != source)
                return fail(item(attribute), "packed name \"" + name + "\" names two sources");
            return true;
        }
        source_of_member[name] = source;
        member_of_source[source] = name;
        owner->members.push_back(PACK_MEMBER{name, source});
        return true;
    }

    void start(const char* name, const char** attributes);
    void file_element();
    void shortcut_element();
    void language_element(const std::string& parent);
    bool document(DOCUMENT_RECORD* document, const char* base, bool has_lines);
    bool check_languages();
    bool check_geometry();
    bool finish();
};

// "database.bin" and the name prefixes used for the language documents are kept for the package
// itself; any name starting with such a prefix, like "readme-x", is refused.
static bool reserved_member_name(const std::string& name)
{
    if (name == "database.bin")
        return true;
    for (const char* base : {"licence-", "release_notes-", "readme-"})
        if (name.compare(0, std::strlen(base), base) == 0)
            return true;
    return false;
}

// Order matters: after a failure nothing more is done; the parent is read before the push;
// attributes are converted; LANGUAGE children other than documents are handed on; then the rule,
// the placement and the attribute names are checked before any value is stored.
void PACK_DESCRIPTION::STATE::start(const char* name, const char** attributes)
{
    if (failed)
        return;
    // Read before the push, so the root element sees an empty parent.
    const std::string parent = open_elements.empty() ? std::string() : open_elements.back();
    open_elements.push_back(name);
    element = open_elements.back().c_str();

    values.clear();
    // expat passes names and values in turn, ending with a null name.
    for (INT_S32 i = 0; attributes[i] != nullptr; i += 2)
        values[attributes[i]] = utf8_to_library_text(attributes[i + 1], -1);

    // The 61 texts and the installation titles inside a language.
    if (parent == "LANGUAGE" && std::strcmp(name, "LICENCE") != 0 && std::strcmp(name, "README") != 0 &&
        std::strcmp(name, "RELEASE_NOTES") != 0)
    {
        // These elements are not in element_rules, so language_element checks their attributes
        // itself.
        language_element(parent);
        return;
    }

    const ELEMENT_RULE* rule = nullptr;
    for (const ELEMENT_RULE& candidate : element_rules)
        if (std::strcmp(candidate.name, name) == 0)
            rule = &candidate;
    if (rule == nullptr)
    {
        fail(name, "unknown element");
        return;
    }
    // At the root only an element without a parent may stand, and only once; every other element
    // needs exactly its listed parent.
    if (rule->parent == nullptr ? !parent.empty() || root_seen : parent != rule->parent)
    {
        fail(name, parent.empty() ? "must stand inside " + std::string(rule->parent ? rule->parent : "nothing")
                                  : "does not belong inside " + parent);
        return;
    }
    for (const auto& entry : values)
    {
        bool known = false;
        for (const char* allowed : rule->attributes)
            known = known || (allowed != nullptr && entry.first == allowed);
        if (!known)
        {
            fail(name, "unknown attribute \"" + entry.first + "\"");
            return;
        }
    }

    DATABASE& db = *database;
    const std::string element_name = name;
    if (element_name == "INSTALLER")
    {
        root_seen = true;
        installer_line = line();
        // Each element's helpers are chained with &&, so reading stops at the first bad attribute;
        // an absent attribute leaves the database field as it was.
        flag("show_frame_rate", &db.show_frame_rate) && flag("show_filenames", &db.show_filenames) &&
            flag("show_filepaths", &db.show_filepaths) && u32("file_cache_sz", &db.file_cache_sz) &&
            text("default_language_name", db.default_language_name, DB_TEXT_SIZE) &&
            u32("settings_value", &db.settings_value) && u32("file_time_threshold", &db.file_time_threshold);
    }
    else if (element_name == "APPLICATION")
        text("version", db.APPLICATION.version, DB_TEXT_SIZE) && u32("build_number", &db.APPLICATION.build_number) &&
            plain_name("app_string", db.APPLICATION.app_string, false);
    else if (element_name == "WINDOW")
    {
        // The line is kept before the sizes are read, so check_geometry can point at this element.
        element_lines[element_name] = line();
        size("width", &db.WINDOW.width, true) && size("height", &db.WINDOW.height, true) &&
            flag("fullscreen", &db.WINDOW.fullscreen) && flag("show_bg_title", &db.WINDOW.show_bg_title);
    }
    else if (element_name == "DIALOG")
    {
        element_lines[element_name] = line();
        // Unlike the other boxes, the dialog's width and height may not be -1.
        s16("x", &db.DIALOG.x) && s16("y", &db.DIALOG.y) && size("width", &db.DIALOG.width, false) &&
            size("height", &db.DIALOG.height, false) && s16("button_gap", &db.DIALOG.button_gap) &&
            flag("can_drag", &db.DIALOG.can_drag);
    }
    else if (element_name == "EXIT" || element_name == "ERROR" || element_name == "ABOUT")
    {
        element_lines[element_name] = line();
        // EXIT, ERROR and ABOUT share one DB_BOX_GROUP layout, so one chain fills whichever is
        // named.
        DB_BOX_GROUP& box = element_name == "EXIT" ? db.EXIT : element_name == "ERROR" ? db.ERROR : db.ABOUT;
        s16("x", &box.x) && s16("y", &box.y) && size("width", &box.width, true) &&
            size("height", &box.height, true) && flag("can_drag", &box.can_drag);
    }
    else if (element_name == "FILE_SELECT")
    {
        element_lines[element_name] = line();
        s16("x", &db.FILE_SELECT.x) && s16("y", &db.FILE_SELECT.y) && size("width", &db.FILE_SELECT.width, true) &&
            size("height", &db.FILE_SELECT.height, true) &&
            flag("new_folder_too", &db.FILE_SELECT.new_folder_too) && flag("can_drag", &db.FILE_SELECT.can_drag);
    }
    else if (element_name == "BACKGROUND")
        text("path", db.BACKGROUND.path, DB_TEXT_SIZE) && text("filename", db.BACKGROUND.filename, DB_TEXT_SIZE) &&
            u32("speed", &db.BACKGROUND.speed) && s16("width", &db.BACKGROUND.width) &&
            s16("height", &db.BACKGROUND.height) && s16("start_offset_ms", &db.BACKGROUND.start_offset_ms);
    else if (element_name == "BACKGROUND_IMAGE")
    {
        // src resolves like any source folder text and must be a regular file; background_image is
        // set even when that test failed, but the failure then fails the whole load.
        if (!has("src"))
            fail(item("src"), "missing");
        else
        {
            std::string path;
            if (source_folder("src", &path) && !is_regular_file(path))
                fail(item("src"), "missing file \"" + text_from_system_text(path.c_str()) + "\"");
            owner->background_image = path;
        }
    }
    else if (element_name == "PROGRESS_SKIN")
    {
        // present is set before anything is checked; the title is unescaped and stored only once
        // all four bar numbers have parsed.
        PACK_PROGRESS_SKIN& skin = owner->skin;
        skin.present = true;
        char title[DB_TEXT_SIZE] = "";
        if (!has("image"))
        {
            fail(item("image"), "missing");
            return;
        }
        if (source_folder("image", &skin.image) && !is_regular_file(skin.image))
            fail(item("image"), "missing file \"" + text_from_system_text(skin.image.c_str()) + "\"");
        else if (text("title", title, DB_TEXT_SIZE, true) && s16("bar_x", &skin.bar_x) && s16("bar_y", &skin.bar_y) &&
                 s16("bar_width", &skin.bar_width) && s16("bar_height", &skin.bar_height))
            skin.title = title;
    }
    else if (element_name == "SKIN")
    {
        // The line is kept for the owner's later messages; the path may hold up to DB_PATH_SIZE -
        // 1 bytes.
        owner->skin_line = line();
        text("path", db.SKIN.path, DB_PATH_SIZE);
    }
    else if (element_name == "LOG")
        destination("dest_path_from_inst_loc", db.LOG.dest_path_from_inst_loc, false) &&
            destination("system_dest_path_from_inst_loc", db.LOG.system_dest_path_from_inst_loc, true);
    else if (element_name == "PATCH")
        destination("dest_path_from_inst_loc", db.PATCH.dest_path_from_inst_loc, false) &&
            destination("system_dest_path_from_inst_loc", db.PATCH.system_dest_path_from_inst_loc, true) &&
            flag("do_check", &db.PATCH.do_check);
    else if (element_name == "CHECK_DESKTOP_SIZE")
        s16("width", &db.CHECK_DESKTOP_SIZE.width) && s16("height", &db.CHECK_DESKTOP_SIZE.height);
    else if (element_name == "INSTALLER_CLIENT")
    {
        // A given path is resolved to the system's bytes and must fit FOLDER_PATH_SIZE - 1 bytes;
        // absent platform, filename or destname become empty texts, and the client is kept only
        // when compress_data parses.
        std::unique_ptr<INSTALLER_CLIENT_RECORD> client(new INSTALLER_CLIENT_RECORD());
        if (has("path"))
        {
            std::string path;
            if (!source_folder("path", &path))
                return;
            if (path.size() >= FOLDER_PATH_SIZE)
            {
                fail(item("path"), "path longer than " + std::to_string(FOLDER_PATH_SIZE - 1) + " bytes");
                return;
            }
            // snprintf cannot cut the path here, since its length was checked above.
            std::snprintf(client->path.path, sizeof client->path.path, "%s", path.c_str());
        }
        client->platform.set(value("platform").c_str());
        client->filename.set(value("filename").c_str());
        client->destname.set(value("destname").c_str());
        if (flag("compress_data", &client->compress_data))
            clients.push_back(std::move(client));
    }
    else if (element_name == "INSTALLATION")
    {
        // name and a non-empty default_path are required and a ".." component in default_path is
        // refused; a draft that fails any test is dropped together with the failure.
        std::unique_ptr<INSTALLATION_DRAFT> draft(new INSTALLATION_DRAFT());
        INSTALLATION_RECORD& record = *draft->record;
        if (!has("name"))
            fail(item("name"), "missing");
        else if (!has("default_path") || value("default_path").empty())
            fail(item("default_path"), "missing: give the destination the installer offers, such as \"$USERAPP\"");
        else if (has_parent_component(value("default_path")))
            fail(item("default_path"), "\"" + value("default_path") +
                                           "\" has a \"..\" component: name the destination folder itself");
        else if (text("name", record.name, DB_TEXT_SIZE) && flag("allow_system_paths", &record.allow_system_paths) &&
                 text("default_path", record.default_path, DB_TEXT_SIZE))
        {
            // Names are compared as stored in the records, after text() has copied them.
            for (const auto& other : installations)
                if (std::strcmp(other->record->name, record.name) == 0)
                {
                    fail(item("name"), "installation \"" + std::string(record.name) + "\" given twice");
                    return;
                }
            installations.push_back(std::move(draft));
        }
    }
    else if (element_name == "FILE")
        file_element();
    else if (element_name == "SHORTCUT")
        shortcut_element();
    else if (element_name == "UNINSTALLER")
    {
        // element_rules place UNINSTALLER inside INSTALLATION, and a refused INSTALLATION stops
        // the parse, so installations.back() is the enclosing one.
        INSTALLATION_RECORD& record = *installations.back()->record;
        text("name", record.uninstaller_name, DB_TEXT_SIZE) && plain_name("filename", record.uninstaller_filename, false) &&
            text("path", record.uninstaller_path, DB_TEXT_SIZE) && text("syspath", record.uninstaller_syspath, DB_TEXT_SIZE);
    }
    else if (element_name == "LANGUAGE")
    {
        // The draft is kept only when name is present and fits; its line serves the missing-text
        // warning.
        std::unique_ptr<LANGUAGE_DRAFT> draft(new LANGUAGE_DRAFT());
        draft->line = line();
        if (!has("name"))
            fail(item("name"), "missing");
        else if (text("name", draft->record->name, DB_TEXT_SIZE))
            languages.push_back(std::move(draft));
    }
    else if (element_name == "LICENCE")
        document(&languages.back()->record->LICENCE, "licence-", false);
    else if (element_name == "README")
        document(&languages.back()->record->README, "readme-", true);
    else if (element_name == "RELEASE_NOTES")
        document(&languages.back()->record->RELEASE_NOTES, "release_notes-", true);
}

// Checks run in this order: src_name present, then names, paths and flags, then
// dest_path_from_inst_loc present, overwrite, the source file, the packed name and the duplicate
// destination; any failure drops the record.
void PACK_DESCRIPTION::STATE::file_element()
{
    std::unique_ptr<INSTALL_FILE_RECORD> file(new INSTALL_FILE_RECORD());
    if (!has("src_name"))
    {
        fail(item("src_name"), "missing");
        return;
    }
    if (!plain_name("src_name", file->src_name, true) || !plain_name("dest_name", file->dest_name, false) ||
        !text("src_path_from_xml", file->src_path_from_xml, DB_TEXT_SIZE) ||
        !destination("dest_path_from_inst_loc", file->dest_path_from_inst_loc, false) ||
        !destination("system_dest_path_from_inst_loc", file->system_dest_path_from_inst_loc, true) ||
        !flag("stamp", &file->stamp) || !flag("switch_user", &file->switch_user))
        return;
    // Tested after destination(), so a bad value reports its own error before the missing one.
    if (!has("dest_path_from_inst_loc"))
    {
        fail(item("dest_path_from_inst_loc"), "missing");
        return;
    }
    file->platform.set(value("platform").c_str());
    // An absent overwrite keeps the record's default; the three words map to 0, 1 and 2.
    if (has("overwrite"))
    {
        const std::string& rule = value("overwrite");
        if (rule == "always")
            file->overwrite = 0;
        else if (rule == "if_older")
            file->overwrite = 1;
        else if (rule == "if_missing")
            file->overwrite = 2;
        else
        {
            fail(item("overwrite"), "\"" + rule + "\" is not always, if_older or if_missing");
            return;
        }
    }
    std::string source;
    if (!source_file("src_path_from_xml", "src_name", &source))
        return;
    std::string packed;
    if (has("packed_name"))
    {
        if (!plain_name("packed_name", file->packed_name, true))
            return;
        packed = file->packed_name;
        if (reserved_member_name(packed))
        {
            fail(item("packed_name"), "\"" + packed + "\" is a name the package uses itself");
            return;
        }
    }
    else
    {
        // A source already packed keeps its name; a new one becomes "file-N" with N the number of
        // sources packed so far, so the third new source without other members becomes "file-2".
        auto known = member_of_source.find(source);
        packed = known != member_of_source.end() ? known->second
                                                 : "file-" + std::to_string(member_of_source.size());
        // The derived name is also written into the record, so every file record names its member.
        std::snprintf(file->packed_name, DB_TEXT_SIZE, "%s", packed.c_str());
    }
    if (!add_member(packed, source, "packed_name"))
        return;
    // Two entries for one destination file write it twice (and stop the patch generator).
    const std::string destination_text = std::string(file->dest_path_from_inst_loc) + "/" +
                                         (file->dest_name[0] != '\0' ? file->dest_name : file->src_name);
    // The platform leads the key, separated by a newline, so one path for two platforms is not a
    // duplicate.
    const std::string platform = file->platform.text != nullptr ? file->platform.text : "";
    // emplace keeps the first entry's line; a repeat only warns and its record is still added.
    auto earlier = installations.back()->destinations.emplace(
        platform + '\n' + destination_key(file->dest_path_from_inst_loc,
                                           file->dest_name[0] != '\0' ? file->dest_name : file->src_name),
        line());
    if (!earlier.second)
        warn(line(), "FILE", "installs \"" + destination_text + "\" as the entry of line " +
                                 std::to_string(earlier.first->second) + " does: one file from two entries");
    installations.back()->files.push_back(std::move(file));
}

// type must map to a non-zero kind and filename must be non-empty; the title is unescaped, the
// icon and path destinations are checked, and the record is kept only when every step passes.
void PACK_DESCRIPTION::STATE::shortcut_element()
{
    std::unique_ptr<SHORTCUT_RECORD> shortcut(new SHORTCUT_RECORD());
    shortcut->type = shortcut_type_from_name(value("type").c_str());
    if (shortcut->type == 0)
    {
        fail(item("type"), "\"" + value("type") + "\" is not application, weblink or textfile");
        return;
    }
    if (!has("filename") || value("filename").empty())
    {
        fail(item("filename"), "missing: give the program, URL or text file the shortcut opens");
        return;
    }
    shortcut->platform.set(value("platform").c_str());
    if (text("filename", shortcut->filename, DB_TEXT_SIZE) && text("title", shortcut->title, DB_TEXT_SIZE, true) &&
        text("menu_section", shortcut->menu_section, DB_TEXT_SIZE) &&
        text("arguments", shortcut->arguments, DB_TEXT_SIZE) &&
        destination("icon_path_from_inst_loc", shortcut->icon_path_from_inst_loc, false) &&
        destination("system_icon_path_from_inst_loc", shortcut->system_icon_path_from_inst_loc, true) &&
        plain_name("icon_filename", shortcut->icon_filename, false) &&
        destination("path_from_inst_loc", shortcut->path_from_inst_loc, false) &&
        destination("system_path_from_inst_loc", shortcut->system_path_from_inst_loc, true))
        installations.back()->shortcuts.push_back(std::move(shortcut));
}

// Handles every child of LANGUAGE except the documents: an INSTALLATION element gives a title for
// a known installation, any other element must be one of language_text_names, with only a string
// attribute.
void PACK_DESCRIPTION::STATE::language_element(const std::string&)
{
    LANGUAGE_DRAFT& language = *languages.back();
    if (std::strcmp(element, "INSTALLATION") == 0)
    {
        for (const auto& entry : values)
            if (entry.first != "name" && entry.first != "string")
            {
                fail(element, "unknown attribute \"" + entry.first + "\"");
                return;
            }
        bool known = false;
        // Only installations declared earlier in the document are known, so a LANGUAGE's titles
        // must follow their INSTALLATION elements.
        for (const auto& installation : installations)
            known = known || value("name") == installation->record->name;
        if (!known)
        {
            fail(item("name"), "unknown installation \"" + value("name") + "\"");
            return;
        }
        char title[DB_TEXT_SIZE] = "";
        // A missing string stores an empty title.
        if (text("string", title, DB_TEXT_SIZE, true))
            language.titles[value("name")] = title;
        return;
    }
    INT_S32 id = -1;
    for (INT_S32 i = 0; i < LANGUAGE_TEXT_COUNT; ++i)
        if (std::strcmp(language_text_names[i], element) == 0)
            id = i;
    if (id < 0)
    {
        fail(element, "unknown element");
        return;
    }
    for (const auto& entry : values)
        if (entry.first != "string")
        {
            fail(element, "unknown attribute \"" + entry.first + "\"");
            return;
        }
    // given is set before the text is read; a bad text fails the load anyway.
    language.given[id] = true;
    text("string", language.record->texts[id], DB_TEXT_SIZE, true);
}

// With no filename nothing is packed and no lines are counted. Otherwise the file must exist, a
// UTF-8 problem only warns, lines is taken as given or counted, and the member is named after the
// base and the language's index, so the README of the third language becomes "readme-2".
bool PACK_DESCRIPTION::STATE::document(DOCUMENT_RECORD* document, const char* base, bool has_lines)
{
    if (!text("path", document->path, DB_TEXT_SIZE) || !text("filename", document->filename, DB_TEXT_SIZE))
        return false;
    if (document->filename[0] == '\0')
        return true;
    std::string source;
    if (!source_file("path", "filename", &source))
        return false;
    // The page reads the document as UTF-8: a file in another encoding packs,
    // but shows wrong characters from its first bad byte on.
    {
        std::ifstream stream(source, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        const long long bad = first_bad_utf8_byte(bytes);
        if (bad >= 0)
        {
            // Eight bytes hold "0x" with two hex digits and the zero byte.
            char shown[8];
            std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned char>(bytes[static_cast<size_t>(bad)]));
            warn(line(), item("filename"),
                 "\"" + text_from_system_text(source.c_str()) + "\" is not valid UTF-8: first bad byte " + shown +
                     " at offset " + std::to_string(bad) + " (the page shows wrong characters from there)");
        }
    }
    if (has_lines && has("lines"))
    {
        if (!u16("lines", &document->lines))
            return false;
    }
    else if (has_lines)
    {
        // Counted when not given: the rows the document shows. The page's
        // text window holds that many wrapped rows and keeps the last ones, so
        // a long line counts a row for every 32 bytes (no dialog is narrower)
        // and the beginning is never lost to wrapping; the window holds at
        // most 32767.
        std::ifstream stream(source, std::ios::binary);
        long long rows = 0;
        std::string line;
        while (std::getline(stream, line))
            rows += 1 + static_cast<long long>(line.size() / 32);
        // The count is capped at 32767.
        document->lines = static_cast<INT_U16>(rows > 32767 ? 32767 : rows);
    }
    // Documents belong to the last LANGUAGE, so languages.size() - 1 is this language's index.
    return add_member(base + std::to_string(languages.size() - 1), source, "filename");
}

bool PACK_DESCRIPTION::STATE::check_languages()
{
    const DATABASE& db = *database;
    if (languages.empty())
        return fail_at(installer_line, "LANGUAGE",
                       "missing: at least one LANGUAGE element with the 61 texts is needed (every word of the "
                       "installer's pages comes from it)");
    // An empty default name accepts any set of languages; otherwise it must match one LANGUAGE
    // name.
    bool default_found = db.default_language_name[0] == '\0';
    std::string names;
    for (const auto& language : languages)
    {
        default_found = default_found || std::strcmp(language->record->name, db.default_language_name) == 0;
        names += std::string(names.empty() ? "" : ", ") + "\"" + language->record->name + "\"";
        std::string missing;
        INT_S32 count = 0;
        for (INT_S32 i = 0; i < LANGUAGE_TEXT_COUNT; ++i)
            if (!language->given[i])
            {
                missing += std::string(count++ == 0 ? "" : ", ") + language_text_names[i];
            }
        // Missing texts only warn, naming each one and the count.
        if (count > 0)
            warn(language->line, "LANGUAGE " + std::string(language->record->name),
                 "no text for " + missing + " (" + std::to_string(count) + " of " +
                     std::to_string(LANGUAGE_TEXT_COUNT) + "): shown empty");
    }
    if (!default_found)
        return fail_at(installer_line, "INSTALLER default_language_name",
                       "\"" + std::string(db.default_language_name) + "\" names no LANGUAGE: give one of " + names +
                           " (or leave it out for the first)");
    return true;
}

bool PACK_DESCRIPTION::STATE::check_geometry()
{
    const DATABASE& db = *database;
    static const struct
    {
        const char* item;
        INT_S16 value;
    } defaults[] = {{"WINDOW width", 300}, {"WINDOW height", 200}, {"DIALOG width", 200}, {"DIALOG height", 150}};
    // Warns for each window or dialog size not given, naming the default that applies, at the
    // element's line or at INSTALLER's when the element is absent.
    for (const auto& size : defaults)
        if (sizes_given.count(size.item) == 0)
        {
            // The element name is the item's first word: "WINDOW width" gives "WINDOW".
            const std::string element_name(size.item, std::strchr(size.item, ' '));
            const auto found = element_lines.find(element_name);
            warn(found != element_lines.end() ? found->second : installer_line, size.item,
                 "not given: " + std::to_string(size.value) + " pixels apply (texts and buttons may be cut)");
        }

    // -1 sizes of the window take the desktop's: unknown here, any place may show.
    const long long window_width = db.WINDOW.width == -1 ? largest_screen : db.WINDOW.width;
    const long long window_height = db.WINDOW.height == -1 ? largest_screen : db.WINDOW.height;
    for (const BOX_RULE& rule : box_rules)
    {
        const std::string name = rule.element;
        // DIALOG and FILE_SELECT are held in other types, so their x, y, width, height and
        // can_drag are gathered into a DB_BOX_GROUP.
        const DB_BOX_GROUP box = name == "DIALOG" ? DB_BOX_GROUP{db.DIALOG.x, db.DIALOG.y, db.DIALOG.width,
                                                                 db.DIALOG.height, db.DIALOG.can_drag}
                                 : name == "EXIT"        ? db.EXIT
                                 : name == "ERROR"       ? db.ERROR
                                 : name == "FILE_SELECT" ? DB_BOX_GROUP{db.FILE_SELECT.x, db.FILE_SELECT.y,
                                                                        db.FILE_SELECT.width, db.FILE_SELECT.height,
                                                                        db.FILE_SELECT.can_drag}
                                                         : db.ABOUT;
        const long long width = box.width == -1 ? rule.default_width : box.width;
        const long long height = box.height == -1 ? rule.default_height : box.height;
        // A window 800 wide holding a box 150 wide at x = -150 gives -150 + 150 = 0, so the box
        // lies outside, and the hint offers -149 to 799.
        const auto outside = [](long long place, long long size, long long window) {
            // -1 centres; a size of 0 is unknown, so only the far side counts.
            return place != -1 && (place >= window || (size > 0 && place + size <= 0));
        };
        const bool x_outside = outside(box.x, width, window_width);
        if (x_outside || outside(box.y, height, window_height))
        {
            // When both axes are outside, x is reported.
            const char* axis = x_outside ? "x" : "y";
            const long long size = x_outside ? width : height;
            const long long window = x_outside ? window_width : window_height;
            const auto found = element_lines.find(name);
            return fail_at(found != element_lines.end() ? found->second : installer_line, name + " " + axis,
                           "\"" + std::to_string(x_outside ? box.x : box.y) + "\" puts the " + name.c_str() +
                               " box wholly outside the window: give " +
                               (size > 0 ? std::to_string(1 - size) : std::string("0")) + " to " +
                               std::to_string(window - 1) + ", or -1 to centre it");
        }
    }
    return true;
}

// Runs only after a clean parse: languages and geometry first, then at least one installation,
// then counts that fit the INT_U16 sizes; the drafts are then copied into arrays made with new[]
// that the database holds.
bool PACK_DESCRIPTION::STATE::finish()
{
    if (!check_languages() || !check_geometry())
        return false;
    if (installations.empty())
        return fail_at(installer_line, "INSTALLATION",
                       "missing: at least one INSTALLATION with its FILE entries is needed (without one the installer "
                       "installs nothing)");
    DATABASE& db = *database;
    if (installations.size() > 65535 || languages.size() > 65535 || clients.size() > 65535)
        return fail("INSTALLER", "more than 65535 installations, languages or clients");
    db.install_sz = static_cast<INT_U16>(installations.size());
    db.installations = installations.empty() ? nullptr : new INSTALLATION_RECORD[installations.size()]();
    for (size_t i = 0; i < installations.size(); ++i)
    {
        INSTALLATION_DRAFT& draft = *installations[i];
        INSTALLATION_RECORD& record = db.installations[i];
        // File and shortcut counts must also fit INT_U16.
        if (draft.files.size() > 65535 || draft.shortcuts.size() > 65535)
            return fail("INSTALLATION " + std::string(draft.record->name), "more than 65535 files or shortcuts");
        // The whole record is copied first, then its file count and array are set.
        record = *draft.record;
        record.file_sz = static_cast<INT_U16>(draft.files.size());
        record.files = draft.files.empty() ? nullptr : new INSTALL_FILE_RECORD[draft.files.size()]();
        for (size_t f = 0; f < draft.files.size(); ++f)
        {
            INSTALL_FILE_RECORD& target = record.files[f];
            const INSTALL_FILE_RECORD& source = *draft.files[f];
            std::memcpy(target.src_name, source.src_name, DB_TEXT_SIZE);
            std::memcpy(target.src_path_from_xml, source.src_path_from_xml, DB_TEXT_SIZE);
            std::memcpy(target.dest_path_from_inst_loc, source.dest_path_from_inst_loc, DB_TEXT_SIZE);
            // The platform goes through set() instead of being copied with the fixed texts.
            target.platform.set(source.platform.text);
            std::memcpy(target.dest_name, source.dest_name, DB_TEXT_SIZE);
            std::memcpy(target.system_dest_path_from_inst_loc, source.system_dest_path_from_inst_loc, DB_TEXT_SIZE);
            target.stamp = source.stamp;
            target.switch_user = source.switch_user;
            target.overwrite = source.overwrite;
            std::memcpy(target.packed_name, source.packed_name, DB_TEXT_SIZE);
        }
        record.shortcut_sz = static_cast<INT_U16>(draft.shortcuts.size());
        record.shortcuts = draft.shortcuts.empty() ? nullptr : new SHORTCUT_RECORD[draft.shortcuts.size()]();
        for (size_t s = 0; s < draft.shortcuts.size(); ++s)
        {
            SHORTCUT_RECORD& target = record.shortcuts[s];
            const SHORTCUT_RECORD& source = *draft.shortcuts[s];
            target.type = source.type;
            std::memcpy(target.filename, source.filename, DB_TEXT_SIZE);
            std::memcpy(target.title, source.title, DB_TEXT_SIZE);
            std::memcpy(target.menu_section, source.menu_section, DB_TEXT_SIZE);
            target.platform.set(source.platform.text);
            std::memcpy(target.arguments, source.arguments, DB_TEXT_SIZE);
            std::memcpy(target.icon_path_from_inst_loc, source.icon_path_from_inst_loc, DB_TEXT_SIZE);
            std::memcpy(target.system_icon_path_from_inst_loc, source.system_icon_path_from_inst_loc, DB_TEXT_SIZE);
            std::memcpy(target.icon_filename, source.icon_filename, DB_TEXT_SIZE);
            std::memcpy(target.path_from_inst_loc, source.path_from_inst_loc, DB_TEXT_SIZE);
            std::memcpy(target.system_path_from_inst_loc, source.system_path_from_inst_loc, DB_TEXT_SIZE);
        }
    }
    db.language_sz = static_cast<INT_U16>(languages.size());
    db.languages = languages.empty() ? nullptr : new LANGUAGE_RECORD[languages.size()]();
    for (size_t i = 0; i < languages.size(); ++i)
    {
        LANGUAGE_RECORD& record = db.languages[i];
        record = *languages[i]->record;
        // Reset after the copy so the record does not take over the draft's pointer; each language
        // then gets one title row per installation in declaration order, empty where it gave no
        // title.
        record.installation_titles = nullptr;
        if (!installations.empty())
        {
            record.installation_titles = new char[installations.size()][DB_TEXT_SIZE]();
            for (size_t k = 0; k < installations.size(); ++k)
            {
                auto title = languages[i]->titles.find(installations[k]->record->name);
                if (title != languages[i]->titles.end())
                    std::snprintf(record.installation_titles[k], DB_TEXT_SIZE, "%s", title->second.c_str());
            }
        }
        // If several languages share the default's name, the last one becomes current.
        if (std::strcmp(record.name, db.default_language_name) == 0)
            db.current_language = static_cast<INT_U16>(i);
    }
    db.client_sz = static_cast<INT_U16>(clients.size());
    db.clients = clients.empty() ? nullptr : new INSTALLER_CLIENT_RECORD*[clients.size()]();
    for (size_t i = 0; i < clients.size(); ++i)
        db.clients[i] = clients[i].release();
    return true;
}

PACK_DESCRIPTION::PACK_DESCRIPTION() = default;
PACK_DESCRIPTION::~PACK_DESCRIPTION() = default;

// The user data is the STATE load set with XML_SetUserData.
static void XMLCALL start_handler(void* user, const XML_Char* name, const XML_Char** attributes)
{
    static_cast<PACK_DESCRIPTION::STATE*>(user)->start(name, attributes);
}

static void XMLCALL end_handler(void* user, const XML_Char*)
{
    auto* state = static_cast<PACK_DESCRIPTION::STATE*>(user);
    // start returns before pushing once a failure is recorded, so the stack can be empty here.
    if (!state->open_elements.empty())
        state->open_elements.pop_back();
}

// Resets every output and the database first, so one PACK_DESCRIPTION can load again. The
// description's messages keep the path as given; relative source folders start at its resolved
// folder.
bool PACK_DESCRIPTION::load(const char* xml_path, DATABASE* database)
{
    members.clear();
    skin = PACK_PROGRESS_SKIN();
    background_image.clear();
    skin_line = 0;
    error.clear();
    warnings.clear();
    database->clear();
    state.reset(new STATE());
    state->owner = this;
    state->database = database;
    state->file = xml_path;

    char resolved[PATH_MAX];
    if (realpath(xml_path, resolved) == nullptr)
    {
        error = std::string(xml_path) + ": cannot open the description";
        return false;
    }
    state->folder = resolved;
    // realpath returns an absolute path, so the slash is always found: "/src/pkg/desc.xml" gives
    // "/src/pkg".
    state->folder.erase(state->folder.rfind('/'));
    std::ifstream stream(resolved, std::ios::binary);
    std::string document((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // End of file is the normal stop; any other stream state is a read error.
    if (!stream.good() && !stream.eof())
    {
        error = std::string(xml_path) + ": cannot read the description";
        return false;
    }

    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr)
    {
        error = "out of memory";
        return false;
    }
    state->parser = parser;
    xml_bound_entity_expansion(parser);
    XML_SetUserData(parser, state.get());
    XML_SetElementHandler(parser, start_handler, end_handler);
    // The whole document goes to expat in one call marked final.
    const bool parsed = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
    // A parse stopped by fail also reports an error; the message from fail is kept then.
    if (!parsed && !state->failed)
        error = std::string(xml_path) + ":" + std::to_string(XML_GetCurrentLineNumber(parser)) +
                ": XML: " + XML_ErrorString(XML_GetErrorCode(parser));
    bool ok = parsed && !state->failed;
    if (ok && !state->root_seen)
    {
        error = std::string(xml_path) + ":1: INSTALLER: missing";
        ok = false;
    }
    // finish runs only after a clean parse with INSTALLER seen.
    if (ok)
        ok = state->finish();
    XML_ParserFree(parser);
    state.reset();
    // On failure the database is cleared, so no half-filled description remains.
    if (!ok)
        database->clear();
    return ok;
}

// A doubled backslash gives one backslash and a backslash, x and two hex digits give that byte, so
// "a\x414" gives "aA4"; any other backslash, a trailing one, or a zero byte fails and leaves out
// untouched.
bool unescape_text(const std::string& text, std::string* out)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            result += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\')
        {
            result += '\\';
            ++i;
            continue;
        }
        if (i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3])))
        {
            const int byte = std::stoi(text.substr(i + 2, 2), nullptr, 16);
            // A zero byte would end the C text the value is copied into.
            if (byte == 0)
                return false;
            result += static_cast<char>(byte);
            i += 3;
            continue;
        }
        return false;
    }
    *out = result;
    return true;
}
