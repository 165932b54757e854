// Opens fuzzed bytes as a package, loads its directory and extracts every
// member, read-only in both modes; then adds a member to a writable copy, which
// walks (and may extend) a damaged free list and entry list, and must leave
// every member that extracted before it as it was; then replaces members.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/package.h"
#include "platform/linux/file_system.h"
#include "fuzz_support.h"

namespace
{
void write_bytes(const std::string& path, const uint8_t* data, size_t size)
{
    if (!fuzz_write_file(path, data, size))
        abort();
}

std::string read_bytes(const std::string& path)
{
    std::string bytes;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        char chunk[4096];
        size_t count = 0;
        while ((count = fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.append(chunk, count);
        fclose(file);
    }
    return bytes;
}

void empty_folder(const std::string& path)
{
    if (DIR* dir = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
                unlink((path + "/" + entry->d_name).c_str());
        closedir(dir);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small buffers keep each run cheap; positions and chains behave the same.
    file_cache_size = 4096;
    const std::string& root = fuzz_scratch_folder("package-fuzz");
    mkdir((root + "/out").c_str(), 0700);
    write_bytes(root + "/in.pkg", data, size);
    write_bytes(root + "/rw.pkg", data, size);
    write_bytes(root + "/source", reinterpret_cast<const uint8_t*>("member"), 6);
    FOLDER folder;
    FOLDER out;
    if (!folder_set_if_directory(&folder, root.c_str()) || !folder_set_if_directory(&out, (root + "/out").c_str()))
        abort();

    std::vector<std::string> names;
    {
        PACKAGE package(folder, "in.pkg", false, 0, true, true);
        if (package.file)
        {
            for (PACKAGE_ENTRY* record = package.root.first_record; record; record = record->next_record)
                names.push_back(record->name ? record->name : "");
            for (const std::string& name : names)
                package_extract(&package, out, "member", name.c_str());
        }
    }
    {
        PACKAGE package(folder, "in.pkg", false, 0, false, true);
        if (package.file)
        {
            for (const std::string& name : names)
                package_extract(&package, out, "member", name.c_str());
            PACKAGE_ENTRY entry = {};
            package_entry_exists(&package, "no such member", &entry);
            package_clear_entry(&entry);
        }
    }
    {
        PACKAGE package(folder, "rw.pkg", false, 0, false, false);
        // Every add appends at least one whole block: keep huge block sizes to
        // the read-only passes so a run stays short.
        if (package.file && package.block_size <= 65536)
        {
            // An add never writes over another member: whatever extracted
            // before it extracts the same after it, whether it succeeded or not.
            std::vector<std::pair<std::string, std::string>> before;
            for (const std::string& name : names)
                if (name != "added" && package_extract(&package, out, "member", name.c_str()))
                    before.emplace_back(name, read_bytes(root + "/out/member"));
            // A new member, a replaced one and the new one replaced: the
            // later adds check their free blocks against the layout the first
            // one walked, which the replaces keep up to date.
            const std::string replaced = before.empty() ? "" : before.front().first;
            const char* const adds[3] = {"added", replaced.c_str(), "added"};
            const char* const contents[3] = {"member", "second content", "third content"};
            std::string replaced_content = before.empty() ? "" : before.front().second;
            for (int i = 0; i < 3; i++)
            {
                if (!adds[i][0])
                    continue;
                write_bytes(root + "/source", reinterpret_cast<const uint8_t*>(contents[i]), strlen(contents[i]));
                if (package_add_file(&package, folder, "source", adds[i]))
                {
                    if (adds[i] == replaced)
                        replaced_content = contents[i];
                    if (!package_extract(&package, out, "member", adds[i]) ||
                        read_bytes(root + "/out/member") != contents[i])
                        abort();
                }
                for (const auto& member : before)
                {
                    const std::string& expected = member.first == replaced ? replaced_content : member.second;
                    if (!package_extract(&package, out, "member", member.first.c_str()) ||
                        read_bytes(root + "/out/member") != expected)
                        abort();
                }
            }
        }
    }
    empty_folder(root + "/out");
    return 0;
}
