// The text and configuration readers on fuzzed files. The first byte picks:
//   0  a cached CONFIG_FILE: load, every lookup, a change, save, load again:
//      the second load must give the entries that were saved
//   1  an uncached CONFIG_FILE: lookups and a store, which rewrites the file
//      keeping its comments, then a cached load of the result
//   2  a language file: read into a table, written back and read again by
//      the library's loader, which must take what was written
//   3  "dialog_effects.cfg" in a skin folder, as the installer reads a skin
// The rest of the input is the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/config_file.h"
#include "core/seams.h"
#include "core/translation.h"
#include "database.h"
#include "platform/linux/file_system.h"
#include "fuzz_support.h"
#include "skin.h"

namespace
{
void no_message_box(const char*, const char*) {}

struct PAIRS
{
    std::vector<std::pair<std::string, std::string>> list;
};

void collect(const char* key, const char* value, PTR_INT_CAST user)
{
    reinterpret_cast<PAIRS*>(user)->list.emplace_back(key, value);
}

// The entries of a file, sorted: the cache orders them by key only, so
// entries of one key may come in either order.
PAIRS entries_of(FOLDER* folder, const char* name)
{
    CONFIG_FILE file(name, 1);
    PAIRS pairs;
    file.enumerate(folder, collect, reinterpret_cast<PTR_INT_CAST>(&pairs));
    std::sort(pairs.list.begin(), pairs.list.end());
    return pairs;
}

void cached_round_trip(FOLDER* folder)
{
    CONFIG_FILE file("in.cfg", 1);
    if (!file.load(folder, 0))
        return;
    const PAIRS read = entries_of(folder, "in.cfg");
    char value[CONFIG_VALUE_SIZE];
    INT_S32 number = 0;
    FLOAT_64 real = 0;
    for (const auto& pair : read.list)
    {
        (void)file.get_string(folder, pair.first.c_str(), value);
        (void)file.get_int(folder, pair.first.c_str(), &number, 0);
        (void)file.get_int(folder, pair.first.c_str(), &number, 1);
        (void)file.get_double(folder, pair.first.c_str(), &real);
    }
    const bool number_set = !read.list.empty() && file.set_int(folder, read.list[0].first.c_str(), 12345, 0);
    file.set_string(folder, "added key", "added value");
    remove((std::string(folder->path) + "/out.cfg").c_str());
    snprintf(file.file_name, sizeof file.file_name, "%s", "out.cfg");
    if (!file.save(folder))
        return;
    // What was saved is what the cache held, runs and escaped bytes included:
    // reading it again gives the same entries, so a second save writes the
    // same file.
    const PAIRS saved = entries_of(folder, "out.cfg");
    CONFIG_FILE again("out.cfg", 1);
    if (!again.load(folder, 1))
        abort();
    snprintf(again.file_name, sizeof again.file_name, "%s", "again.cfg");
    if (!again.save(folder) || entries_of(folder, "again.cfg").list != saved.list)
        abort();
    // The cache held exactly what the first read gave, and the changes (an
    // empty key is not written). With keys of one entry each, that is known.
    for (size_t i = 1; i < read.list.size(); ++i)
        if (read.list[i].first == read.list[i - 1].first)
            return;
    PAIRS expected;
    for (const auto& pair : read.list)
        if (!pair.first.empty() && pair.first != "added key")
            expected.list.emplace_back(pair.first,
                                       number_set && pair.first == read.list[0].first ? "12345" : pair.second);
    expected.list.emplace_back("added key", "added value");
    std::sort(expected.list.begin(), expected.list.end());
    if (saved.list != expected.list)
        abort();
}

void uncached(FOLDER* folder)
{
    CONFIG_FILE file("in.cfg", 0);
    char value[CONFIG_VALUE_SIZE];
    const PAIRS read = entries_of(folder, "in.cfg");
    for (size_t i = 0; i < read.list.size() && i < 8; ++i)
        (void)file.find_value(folder, read.list[i].first.c_str(), value);
    (void)file.find_value(folder, "missing", value);
    file.store_value(folder, read.list.empty() ? "first" : read.list.back().first.c_str(), "stored");
    file.store_value(folder, "new key", "new value");
    (void)entries_of(folder, "in.cfg");
}

// Malformed language files end the program through the XML reader's error
// path: the fuzzed file is read with a parser that only records the error, and
// what it read is written and read back through the library's own loader, which
// must take everything the writer wrote.
class QUIET_TRANSLATION_PARSER : public TRANSLATION_PARSER
{
public:
    void error(const char*, const char*, INT_S32) override { failed = 1; }
};

void language(FOLDER* folder)
{
    TRANSLATION_TABLE table;
    {
        QUIET_TRANSLATION_PARSER parser;
        parser.table = &table;
        parser.parse_file(folder, "in.cfg");
    }
    (void)find_translation(&table, "OK", nullptr);
    remove((std::string(folder->path) + "/out.xml").c_str());
    // Whatever the writer writes reads back (a table without a name is
    // written as the built-in language or not at all).
    if (write_language_file(&table, folder, "out.xml"))
    {
        TRANSLATION_TABLE back;
        if (!load_language_into_table(&back, folder, "out.xml") || back.count != table.count)
            abort();
    }
}

void dialog_effects(const std::string& scratch)
{
    static DATABASE* database = new DATABASE();
    if (rename((scratch + "/in.cfg").c_str(), (scratch + "/skin/dialog_effects.cfg").c_str()) != 0)
        abort();
    load_skin_folder(database, (scratch + "/skin").c_str());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    marn_seams.message_box = no_message_box;
    // A database refreshes the system information, which asks "getconf":
    // with no PATH that fails at once.
    setenv("PATH", fuzz_scratch_folder("config-fuzz").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small file buffers keep each run cheap; reading works the same.
    file_cache_size = 4096;
    if (size < 1)
        return 0;
    const std::string& scratch = fuzz_scratch_folder("config-fuzz");
    mkdir((scratch + "/skin").c_str(), 0700);
    if (!fuzz_write_file(scratch + "/in.cfg", data + 1, size - 1))
        abort();
    FOLDER folder;
    if (!folder_set_if_directory(&folder, scratch.c_str()))
        abort();
    switch (data[0] % 4)
    {
    case 0: cached_round_trip(&folder); break;
    case 1: uncached(&folder); break;
    case 2: language(&folder); break;
    default: dialog_effects(scratch); break;
    }
    return 0;
}
