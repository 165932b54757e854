// The destination rule against the disk: every destination text the rule
// accepts resolves inside the folder its variable names (the install folder
// for "$HERE" and "$APP"), judged by the real path, so a component that
// became ".." or nothing on the way is caught; and every plain name joins to
// an entry directly inside that folder. Input: one byte of flags (bit 0: a
// system_ field, bit 1: folders are made), the destination text, a zero byte,
// the name.
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/folder.h"
#include "core/seams.h"
#include "destination_rule.h"
#include "fuzz_support.h"
#include "install_step.h"
#include "platform/linux/file_system.h"

namespace
{
const std::string& root() { return fuzz_scratch_folder("destination_rule_fuzz"); }

// The install folder, the home folder and the system root, empty again.
void fresh_folders()
{
    for (const char* name : {"/install", "/home", "/system"})
        fuzz_remove_tree(root() + name);
    for (const char* name : {"/install", "/home", "/system", "/system/opt", "/system/tmp"})
        mkdir((root() + name).c_str(), 0700);
}

std::string real_path(const char* path)
{
    char resolved[PATH_MAX];
    if (realpath(path[0] != '\0' ? path : "/", resolved) == nullptr)
        abort();   // resolution answers only folders it entered
    return resolved;
}

bool inside(const std::string& path, const std::string& folder)
{
    return path == folder || (path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Kept to the very end: the installer's global database asks for the
    // system folders while the program ends.
    marn_seams.home_folder = strdup((root() + "/home").c_str());
    marn_seams.system_root = strdup((root() + "/system").c_str());
    fresh_folders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 2048)
        return 0;
    const bool system_field = (data[0] & 1) != 0;
    const bool create = (data[0] & 2) != 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero = rest.find('\0');
    const std::string text = rest.substr(0, zero);
    const std::string name = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
    if (name.find('\0') != std::string::npos)
        return 0;

    const bool plain = is_plain_name(name.c_str());
    if (check_destination_path(text.c_str(), system_field) != DESTINATION_OK)
        return 0;

    FOLDER install;
    snprintf(install.path, sizeof install.path, "%s/install", root().c_str());
    set_base_path(&install, "app");
    const std::string variable = text.substr(0, text.find('/'));
    FOLDER base;
    FOLDER folder;
    const bool resolved = resolve_destination_folder(variable.c_str(), system_field, install, create, &base) &&
                          resolve_destination_folder(text.c_str(), system_field, install, create, &folder);
    clear_base_path();
    if (resolved)
    {
        if (!inside(real_path(folder.path), real_path(base.path)))
            abort();
        char joined[FILE_PATH_SIZE];
        if (plain && join_folder_path(&folder, name.c_str(), joined))
        {
            const size_t length = std::strlen(folder.path);
            const char* entry = joined + length + (length > 0 && folder.path[length - 1] == '/' ? 0 : 1);
            if (std::strncmp(joined, folder.path, length) != 0 || std::strchr(entry, '/') != nullptr ||
                std::strcmp(entry, "") == 0 || std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0)
                abort();
        }
    }
    if (create)
        fresh_folders();
    return 0;
}
