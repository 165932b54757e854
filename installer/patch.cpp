// DATABASE::create_patch: compares an earlier and a later package and writes
// "patch.xml" into the earlier package's folder, reporting on the console.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "application.h"
#include "core/package.h"
#include "core/package_data_file.h"
#include "core/system_text.h"
#include "core/text_file.h"
#include "database.h"
#include "patch.h"
#include "platform/linux/desktop.h"
#include "platform/linux/file_system.h"

namespace {

void say(const std::string& text) { console_print(text.c_str()); }

// The console shows UTF-8: names from the databases are library texts.
std::string shown(const std::string& library_text) { return system_text_from_text(library_text.c_str()); }

std::string source_of(const INSTALL_FILE_RECORD& entry)
{
    return shown(std::string(entry.src_path_from_xml) + "/" + entry.src_name);
}

// A platform string without any text equals only another such string.
bool same_platform(const MARN_STRING& a, const MARN_STRING& b)
{
    if (a.text == nullptr || b.text == nullptr)
        return a.text == nullptr && b.text == nullptr;
    return strcmp(a.text, b.text) == 0;
}

bool files_match(const INSTALL_FILE_RECORD& f, const INSTALL_FILE_RECORD& g)
{
    return strcmp(f.src_name, g.src_name) == 0 && strcmp(f.src_path_from_xml, g.src_path_from_xml) == 0 &&
           strcmp(f.dest_path_from_inst_loc, g.dest_path_from_inst_loc) == 0 && same_platform(f.platform, g.platform) &&
           strcmp(f.dest_name, g.dest_name) == 0 &&
           strcmp(f.system_dest_path_from_inst_loc, g.system_dest_path_from_inst_loc) == 0 && f.stamp == g.stamp &&
           f.switch_user == g.switch_user && f.overwrite == g.overwrite;
}

// Whole contents, 1024 bytes at a time; entries are opened without a
// byte-order byte so that the first byte is compared as well.
bool contents_differ(PACKAGE_DATA_FILE* a, PACKAGE_DATA_FILE* b)
{
    char chunk_a[1024];
    char chunk_b[1024];
    for (;;) {
        const INT_S32 got_a = a->read(chunk_a, sizeof chunk_a);
        const INT_S32 got_b = b->read(chunk_b, sizeof chunk_b);
        if (got_a != got_b)
            return true;
        if (got_a <= 0)
            return false;
        if (memcmp(chunk_a, chunk_b, (size_t)got_a) != 0)
            return true;
    }
}

// Resolves a package name into the database's data_folder and loads it.
// False with nothing printed when the path text would not fit (the caller
// says so) or the load fails; too_long tells the two apart, and tried holds
// the file that was looked for.
bool load_named_package(DATABASE* db, const char* name, bool* too_long, std::string* tried)
{
    char path_text[DB_PATH_SIZE];
    *too_long = !build_option_path(name, path_text, sizeof path_text);
    if (*too_long)
        return false;
    // "$HERE" keeps the folder where it is; the walk ends at the package file.
    (void)db->data_folder.set_path(path_text, 0, nullptr, 0, 0, 0);
    const char* slash = strrchr(path_text, '/');
    const char* file_name = slash != nullptr ? slash + 1 : path_text;
    *tried = folder_file_path(&db->data_folder, file_name);
    return db->load_package(file_name);
}

const char* const installation_fields[] = {"name", "default_path", "allow_system_paths", "uninstaller_name",
                                           "uninstaller_filename", "uninstaller_path", "uninstaller_syspath"};

// The first field in which the installations differ, or null.
const char* changed_installation_field(const INSTALLATION_RECORD& a, const INSTALLATION_RECORD& b)
{
    const bool same[] = {strcmp(a.name, b.name) == 0,
                         strcmp(a.default_path, b.default_path) == 0,
                         a.allow_system_paths == b.allow_system_paths,
                         strcmp(a.uninstaller_name, b.uninstaller_name) == 0,
                         strcmp(a.uninstaller_filename, b.uninstaller_filename) == 0,
                         strcmp(a.uninstaller_path, b.uninstaller_path) == 0,
                         strcmp(a.uninstaller_syspath, b.uninstaller_syspath) == 0};
    for (size_t i = 0; i < sizeof same / sizeof same[0]; i++)
        if (!same[i])
            return installation_fields[i];
    return nullptr;
}

// One installation's file lines; false when the run must stop.
bool compare_installation(const DATABASE& first, const DATABASE& second, const INSTALLATION_RECORD& a,
                          const INSTALLATION_RECORD& b, TEXT_FILE* out)
{
    std::unique_ptr<INT_U8[]> matched(new (std::nothrow) INT_U8[(size_t)b.file_sz + 1]());
    if (!matched) {
        console_print("\tUnable to create flags array\n");
        return false;
    }
    for (INT_S32 i = 0; i < a.file_sz; i++) {
        const INSTALL_FILE_RECORD& f = a.files[i];
        bool found = false;
        for (INT_S32 j = 0; j < b.file_sz && !found; j++) {
            const INSTALL_FILE_RECORD& g = b.files[j];
            if (!files_match(f, g))
                continue;
            if (matched[(size_t)j]) {
                say("\t\tFound same file twice! (" + source_of(f) + ")\n");
                return false;
            }
            if (f.packed_name[0] == '\0') {
                say("\t\tWarning: blank packed name in d1 (" + source_of(f) + ")\n");
                continue;
            }
            if (g.packed_name[0] == '\0') {
                say("\t\tWarning: blank packed name in d2 (" + source_of(g) + ")\n");
                continue;
            }
            PACKAGE_DATA_FILE* entry_a = package_open_entry(first.package, f.packed_name, 0, 0);
            if (entry_a == nullptr) {
                say("\t\tUnable to open file in db1 (" + shown(f.packed_name) + ")\n");
                return false;
            }
            PACKAGE_DATA_FILE* entry_b = package_open_entry(second.package, g.packed_name, 0, 0);
            if (entry_b == nullptr) {
                package_close_data_entry(&entry_a);
                say("\t\tUnable to open file in db2 (" + shown(g.packed_name) + ")\n");
                return false;
            }
            const bool differ = contents_differ(entry_a, entry_b);
            package_close_data_entry(&entry_a);
            package_close_data_entry(&entry_b);
            if (differ) {
                write_patch_file(out, f);
                say("\t\tFile changed - " + source_of(f) + "\n");
            }
            matched[(size_t)j] = 1;
            found = true;
        }
        if (!found && f.packed_name[0] != '\0') {
            write_patch_deleted_file(out, f);
            say("\t\tFile deleted - " + source_of(f) + "\n");
        }
    }
    for (INT_S32 j = 0; j < b.file_sz; j++) {
        const INSTALL_FILE_RECORD& g = b.files[j];
        if (matched[(size_t)j] || g.packed_name[0] == '\0')
            continue;
        write_patch_file(out, g);
        say("\t\tFile added - " + source_of(g) + "\n");
    }
    return true;
}

// Everything after both packages are loaded; false when a refusal stopped it
// or the file could not be written. "patch.xml" is written aside and takes the
// old one's place only when complete: a refused run or a full disk leaves an
// earlier "patch.xml" as it was.
bool write_patch(const DATABASE& first, const DATABASE& second)
{
    FOLDER folder = first.data_folder;
    TEXT_FILE* out = open_text_file_replacing(&folder, "patch.xml", false);
    if (out == nullptr) {
        console_print("Failed to open patch file\n");
        return false;
    }
    bool ok = [&]() {
        write_patch_head(out, first, second);
        if (first.install_sz != second.install_sz) {
            console_print("Unable to patch, differences are too big (install_sz differ)\n");
            return false;
        }
        for (INT_S32 k = 0; k < first.install_sz; k++) {
            const INSTALLATION_RECORD& a = first.installations[k];
            const INSTALLATION_RECORD& b = second.installations[k];
            say("Installation (" + std::to_string(k) + ")\n");
            write_patch_installation_open(out, a);
            if (const char* field = changed_installation_field(a, b)) {
                say(std::string("\tInstallation ") + field + " changed - not supported by patching system\n");
                return false;
            }
            console_print("\tShortcuts are ignored by patching system\n");
            if (!compare_installation(first, second, a, b, out))
                return false;
            write_patch_installation_close(out);
        }
        write_patch_languages(out, first);
        return true;
    }();
    if (!ok) {
        discard_text_file(&out);
        return false;
    }
    if (!close_text_file(&out)) {
        console_print("Failed to write patch file\n");
        return false;
    }
    return true;
}

} // namespace

void DATABASE::create_patch(char* text)
{
    console_print("Creating File Differences\n-------------------------\n\n");
    if (text == nullptr || text[0] == '\0') {
        console_print("Files not supplied\n");
        return;
    }
    char* equals = strchr(text, '=');
    if (equals == nullptr) {
        console_print("Second file was not supplied\n");
        return;
    }
    *equals = '\0';
    char* first_name = text;
    char* second_name = equals + 1;
    if (first_name[0] == '@')
        first_name[0] = '$';
    if (second_name[0] == '@')
        second_name[0] = '$';

    std::unique_ptr<DATABASE> first(new (std::nothrow) DATABASE());
    std::unique_ptr<DATABASE> second(new (std::nothrow) DATABASE());
    if (!first || !second) {
        console_print("Failed to load first database\n");
        return;
    }
    bool too_long = false;
    std::string tried;
    // A name is found relative to the data folder, not the working folder:
    // a failure says which file was looked for.
    if (!load_named_package(first.get(), first_name, &too_long, &tried)) {
        say(too_long ? "First file name is too long\n" : "Failed to load first database\n\tTried \"" + shown(tried) + "\"\n");
        return;
    }
    say(std::string("First database (") + first_name + ") was loaded ok...\n");
    if (!load_named_package(second.get(), second_name, &too_long, &tried)) {
        say(too_long ? "Second file name is too long\n" : "Failed to load second database\n\tTried \"" + shown(tried) + "\"\n");
        return;
    }
    say(std::string("Second database (") + second_name + ") was loaded ok...\n");
    if (write_patch(*first, *second))
        console_print("\nDone\n-------------------------\n");
}
