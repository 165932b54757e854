/*
 * Validates installer destination path texts and single file names. check_destination_path matches
 * the leading variable against a fixed table, then walks the remaining components while tracking
 * depth below that variable's folder. is_plain_name checks one component in its system form.
 */
#include "destination_rule.h"

#include <cstring>
#include <string>

#include "core/system_text.h"

namespace
{
struct VARIABLE
{
    const char* name;
    bool system_only;
};

// Names are matched by full length, so "$HEREX" (6 bytes) matches no entry; an entry marked true
// is accepted only when the caller passes system_field.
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
    // For "$USERDATA/games" the variable spans 9 bytes; a text with no slash is all variable.
    while (text[variable_length] != '\0' && text[variable_length] != '/')
        ++variable_length;

    bool known = false;
    for (const VARIABLE& variable : allowed_variables)
        if (std::strlen(variable.name) == variable_length && std::strncmp(text, variable.name, variable_length) == 0)
            known = !variable.system_only || system_field;
    if (!known)
        return DESTINATION_UNKNOWN_VARIABLE;

    // Depth below the variable's folder, component by component, each judged
    // in the form the disk will see.
    long depth = 0;
    const char* part = text + variable_length;
    std::string component;
    std::string system_component;
    while (*part != '\0')
    {
        while (*part == '/')
            ++part;
        const char* stop = part;
        while (*stop != '\0' && *stop != '/')
            ++stop;
        component.assign(part, static_cast<size_t>(stop - part));
        part = stop;
        // A trailing slash leaves an empty component, which is skipped.
        if (component.empty())
            continue;
        system_component = system_text_from_text(component.c_str());
        if (system_component == ".")
            continue;
        if (system_component == "..")
        {
            // For "$HERE/a/../.." depth goes 1, 0, then -1, which is refused.
            if (--depth < 0)
                return DESTINATION_OUTSIDE_ROOT;
        }
        else if (system_name_from_text(component.c_str(), &system_component, true))
            ++depth;
        else
            return DESTINATION_BAD_NAME;
    }
    return DESTINATION_OK;
}

bool is_plain_name(const char* name)
{
    std::string system_name;
    // Beyond the checks below, the result rests on system_name_from_text, called with the same
    // true argument as in check_destination_path.
    if (!system_name_from_text(name, &system_name, true) || system_name.find('/') != std::string::npos)
        return false;
    for (const char c : system_name)
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}
