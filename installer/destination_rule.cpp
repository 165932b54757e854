#include "destination_rule.h"

#include <cstring>

namespace
{
struct VARIABLE
{
    const char* name;
    bool system_only;
};

const VARIABLE allowed_variables[] = {
    {"$HERE", false},     {"$APP", false},       {"$USERAPP", false}, {"$USERDATA", false},
    {"$USERPREFS", false}, {"$USERSAVES", false}, {"$SYSAPP", true},   {"$SYSDATA", true},
    {"$SYSPREFS", true},
};
} // namespace

DESTINATION_VERDICT check_destination_path(const char* text, bool system_field)
{
    if (text == nullptr || text[0] != '$')
        return DESTINATION_NO_VARIABLE;
    size_t variable_length = 1;
    while (text[variable_length] != '\0' && text[variable_length] != '/')
        ++variable_length;

    bool known = false;
    for (const VARIABLE& variable : allowed_variables)
        if (std::strlen(variable.name) == variable_length && std::strncmp(text, variable.name, variable_length) == 0)
            known = !variable.system_only || system_field;
    if (!known)
        return DESTINATION_UNKNOWN_VARIABLE;

    // Depth below the variable's folder, component by component.
    long depth = 0;
    const char* part = text + variable_length;
    while (*part != '\0')
    {
        while (*part == '/')
            ++part;
        const char* stop = part;
        while (*stop != '\0' && *stop != '/')
            ++stop;
        const size_t length = static_cast<size_t>(stop - part);
        if (length == 2 && part[0] == '.' && part[1] == '.')
        {
            if (--depth < 0)
                return DESTINATION_OUTSIDE_ROOT;
        }
        else if (length != 0 && !(length == 1 && part[0] == '.'))
            ++depth;
        part = stop;
    }
    return DESTINATION_OK;
}

bool is_plain_name(const char* name)
{
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    // 0x01 opens and closes the runs of characters beyond Latin-1; what a run
    // holds never becomes a '/' on the disk.
    for (const char* c = name; *c != '\0'; ++c)
        if (*c == '/' || (static_cast<unsigned char>(*c) < 0x20 && *c != '\x01'))
            return false;
    return true;
}
