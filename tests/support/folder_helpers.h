#pragma once
// Folders for tests: made from a path text, and the names a folder holds.
#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/folder.h"
#include "platform/linux/file_system.h"

// A folder holding the path text as given; the folder need not exist.
inline FOLDER folder_at(const std::string& path)
{
    FOLDER folder;
    snprintf(folder.path, sizeof folder.path, "%s", path.c_str());
    return folder;
}

// A folder set through the library's own check; the test fails unless the path
// names a directory.
inline FOLDER existing_folder_at(const std::string& path)
{
    FOLDER folder;
    EXPECT_TRUE(folder_set_if_directory(&folder, path.c_str()));
    return folder;
}

// The names in a folder, without "." and "..".
inline std::set<std::string> folder_names(const std::string& path)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
                names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}
