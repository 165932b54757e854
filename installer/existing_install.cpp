// DATABASE::check_existing_install: finds the earlier run's "install_log.txt"
// through the PATCH paths and compares its "Settings: " line with the
// current choice.
#include "existing_install.h"

#include "core/error.h"
#include "core/system_text.h"
#include "database.h"
#include "install_step.h"
#include "platform/linux/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const LOG_NAME = "install_log.txt";
const char* const SETTINGS_PREFIX = "Settings: ";
constexpr size_t SETTINGS_PREFIX_LENGTH = 10;
constexpr INT_U16 ERROR_UNKNOWN_VARIABLE = 0x000C;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A decimal number as scanf reads it: blanks, a sign, digits.
bool parse_number(const char** text, long* value)
{
    const char* start = *text;
    while (is_space(*start))
        ++start;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return false;
    *value = number;
    *text = end;
    return true;
}

// The recorded destination as a folder (nothing created); false when it
// names no folder, an unknown variable above all: the library would answer
// its fallback, the install folder, and the check a false match.
bool resolve_recorded(const char* text, const FOLDER& install, FOLDER* folder)
{
    set_last_error(0, nullptr);
    const bool ok = folder->set_path(text, 0, &install, 0, 0, 0);
    return ok && last_error_code() != ERROR_UNKNOWN_VARIABLE;
}
} // namespace

bool parse_settings_line(const char* text, INT_S16* system_paths, char* destination)
{
    long value = 0;
    long flag = 0;
    if (text == nullptr || !parse_number(&text, &value) || !parse_number(&text, &flag))
        return false;
    while (is_space(*text))
        ++text;
    size_t length = std::strcspn(text, "\r\n");
    if (length == 0)
        return false;
    if (length > static_cast<size_t>(SETTINGS_DESTINATION_SIZE))
        length = SETTINGS_DESTINATION_SIZE;
    std::memcpy(destination, text, length);
    destination[length] = '\0';
    *system_paths = static_cast<INT_S16>(flag);
    return true;
}

bool DATABASE::check_existing_install() const
{
    // Only what exists is found: a check made while the user types a
    // destination creates nothing.
    // The system-paths choice counts only where it is offered, as the install
    // step decides: before it runs the flag still holds its default.
    const bool system_paths =
        use_system_paths != 0 && system_info.system_folders && current_installation_record().allow_system_paths != 0;
    FOLDER install;
    if (!resolve_install_folder(*this, system_paths, false, &install))
        return false;
    const bool system = system_paths && PATCH.system_dest_path_from_inst_loc[0] != '\0';
    FOLDER log;
    if (!resolve_destination_folder(system ? PATCH.system_dest_path_from_inst_loc : PATCH.dest_path_from_inst_loc,
                                    system, install, false, &log))
        log = install;
    clear_base_path();

    if (!file_exists(&log, LOG_NAME, 0))
        return false;
    FILE* file = open_file_in_folder(&log, LOG_NAME, "r");
    if (file == nullptr)
        return false;
    char line[4096];
    bool found = false;
    bool line_start = true;
    INT_S16 recorded_system = 0;
    char recorded[SETTINGS_DESTINATION_SIZE + 1] = {};
    bool parsed = false;
    while (!found && std::fgets(line, sizeof line, file) != nullptr)
    {
        const bool starts = line_start;
        line_start = std::strchr(line, '\n') != nullptr;
        if (starts && std::strncmp(line, SETTINGS_PREFIX, SETTINGS_PREFIX_LENGTH) == 0)
        {
            found = true;
            parsed = parse_settings_line(line + SETTINGS_PREFIX_LENGTH, &recorded_system, recorded);
        }
    }
    close_file(file);
    if (!found || !parsed)
        return false;

    if (system)
        return recorded_system != 0;
    if (recorded_system != 0)
        return false;
    set_base_path(&install, APPLICATION.app_string);
    FOLDER earlier;
    FOLDER current;
    // The log is UTF-8; the destination it records is compared as a library text.
    const bool ok = resolve_recorded(text_from_system_text(recorded).c_str(), install, &earlier) &&
                    resolve_recorded(destination_path, install, &current);
    clear_base_path();
    return ok && folders_equal(&earlier, &current);
}
