// Platform codes and the platform filter of file, shortcut and client entries.
#include "database.h"

#include <cstring>
#include <string>

namespace {

struct PLATFORM_NAME
{
    const char* name;
    INT_U8 code;
};

// Accepted names in table order; the first name of each code is not its
// canonical name for "linux_i86" and "win32" (see platform_name).
const PLATFORM_NAME accepted_names[] = {
    {"linux_i86", 1}, {"linux", 1},       {"macosx", 17}, {"win32", 33}, {"windows", 33},
    {"gp2x", 129},    {"winmob_arm", 130}, {"psp", 131},   {"nds", 132},
};

// OS version codes of this library.
constexpr INT_U32 OS_LINUX_32 = 256;
constexpr INT_U32 OS_LINUX_64 = 257;

bool unknown_word_size(INT_U32 os_version) { return os_version == 0 || os_version == 4358 || os_version == 10649; }

void replace_first(std::string& text, const char* find, const char* replacement)
{
    const size_t at = text.find(find);
    if (at != std::string::npos)
        text.replace(at, strlen(find), replacement);
}

// Steps shared by both decisions: the name (a private copy, read with its
// aliases) and the word-size list, when there is one.
void split_platform(const MARN_STRING& platform, std::string* name, std::string* list, bool* has_list)
{
    const std::string whole = platform.text != nullptr ? platform.text : "";
    const size_t colon = whole.find(':');
    *has_list = colon != std::string::npos && colon != 0;
    *name = *has_list ? whole.substr(0, colon) : whole;
    *list = *has_list ? whole.substr(colon + 1) : std::string();
    replace_first(*name, "linux_i86", "linux");
    replace_first(*name, "win32", "windows");
}

// A token matches a keyword when it is a case-insensitive prefix of it (an
// empty token matches every keyword).
bool token_matches(const std::string& token, const char* keyword)
{
    if (token.size() > strlen(keyword))
        return false;
    return compare_no_case_n(token.c_str(), keyword, (INT_S16)token.size()) == 0;
}

} // namespace

bool DATABASE::check_platform(const MARN_STRING& platform) const
{
    if (platform.text == nullptr || platform.text[0] == '\0')
        return true;
    std::string name, list;
    bool has_list = false;
    split_platform(platform, &name, &list, &has_list);
    if (compare_no_case(name.c_str(), "lsb") == 0)
        return true;
    if (compare_no_case(name.c_str(), "msb") == 0)
        return false;
    if (name != "linux")
        return false;
    if (!has_list)
        return true;

    const INT_U32 os = system_info.os_version;
    size_t position = 0;
    while (position < list.size()) {
        size_t comma = list.find(',', position);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string token = list.substr(position, comma - position);
        position = comma + 1;
        if ((os == OS_LINUX_32 && token_matches(token, "32bit")) ||
            (os == OS_LINUX_64 && token_matches(token, "64bit")) ||
            (unknown_word_size(os) && token_matches(token, "unknown")))
            return true;
    }
    return false;
}

bool DATABASE::platform_matches(const MARN_STRING& platform, const INT_U8* code) const
{
    if (code == nullptr)
        return check_platform(platform);
    if (platform.text == nullptr || platform.text[0] == '\0')
        return true;
    std::string name, list;
    bool has_list = false;
    split_platform(platform, &name, &list, &has_list);
    const INT_U8 c = *code;
    if (compare_no_case(name.c_str(), "lsb") == 0)
        return c == 1 || c == 17 || c == 33 || (c >= 129 && c <= 133);
    if (compare_no_case(name.c_str(), "msb") == 0)
        return c == 17;
    return name == platform_name(c);
}

bool DATABASE::platform_from_name(const char* name)
{
    if (name == nullptr)
        return false;
    for (const PLATFORM_NAME& entry : accepted_names) {
        if (compare_no_case(name, entry.name) == 0) {
            platform_code = entry.code;
            return true;
        }
    }
    return false;
}

const char* DATABASE::platform_name(INT_U8 code)
{
    switch (code) {
    case 1:
        return "linux";
    case 17:
        return "macosx";
    case 33:
        return "windows";
    case 129:
        return "gp2x";
    case 130:
        return "winmob_arm";
    case 131:
        return "psp";
    case 132:
        return "nds";
    default:
        return "";
    }
}

INT_U8 shortcut_type_from_name(const char* name)
{
    if (compare_no_case(name, "application") == 0)
        return 1;
    if (compare_no_case(name, "weblink") == 0)
        return 2;
    if (compare_no_case(name, "textfile") == 0)
        return 3;
    return 0;
}
