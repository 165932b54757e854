// The database stream: round trip, old versions, damaged and cut streams, and
// "installer.idx".
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/data_file.h"
#include "database.h"
#include "environment_scope.h"
#include "database_fixtures.h"
#include "folder_helpers.h"
#include "graphics/image_cache.h"
#include "replace_check.h"
#include "test_support.h"
#include "wm/dialog.h"

// The largest array allocation while `watching` is set: shows that a damaged
// count does not allocate for records the stream does not hold.
namespace {
// Set only around the read under test, so allocations made while building the stream or checking
// results are not counted.
std::atomic<bool> watching{false};
std::atomic<size_t> largest_array{0};

// Keeps the maximum size seen. When compare_exchange_weak fails it reloads `seen`, so the loop
// stops once another thread has stored something at least as large or this size was written.
void note_array(size_t size)
{
    if (!watching)
        return;
    size_t seen = largest_array.load();
    while (size > seen && !largest_array.compare_exchange_weak(seen, size)) {
    }
}
} // namespace

// The replacements pair malloc with free by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new[](size_t size)
{
    // Every array new in the program passes through here, so the database's record arrays are
    // measured. malloc(0) may return null, which would wrongly throw bad_alloc, so a zero size
    // asks for one byte.
    note_array(size);
    if (void* p = malloc(size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    note_array(size);
    // Same as the throwing form, except that failure returns null instead of throwing.
    return malloc(size > 0 ? size : 1);
}
// Each array delete form must free, because the matching new forms took their memory from malloc.
void operator delete[](void* p) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
#pragma GCC diagnostic pop

namespace {

// Reads a whole database from bytes held in memory. Returns what get_from_data_device returns.
bool read_stream(DATABASE& db, const std::vector<INT_U8>& bytes)
{
    MEMORY_DEVICE device(bytes);
    return db.get_from_data_device(&device);
}

// Restores the toolkit state that reading a stream replaces.
struct TOOLKIT_STATE_SCOPE
{
    // Captures the values at construction so the destructor can put them back, even when an ASSERT
    // leaves the test early.
    TOOLKIT_STATE_SCOPE() : effects(default_dialog_effects), flags(style_image_load_flags) {}
    ~TOOLKIT_STATE_SCOPE()
    {
        default_dialog_effects = effects;
        style_image_load_flags = flags;
    }
    DIALOG_EFFECTS effects;
    INT_U8 flags;
};

} // namespace

TEST(DatabaseStream, EveryFieldSurvivesAWriteReadWrite)
{
    TOOLKIT_STATE_SCOPE state;
    DATABASE full;
    fill_full_database(full);
    const std::vector<INT_U8> first = database_bytes(full);
    ASSERT_FALSE(first.empty());
    // The first byte is the stream version, and a written stream always carries 18.
    EXPECT_EQ(first[0], 18);
    // The image cache record follows the version byte.
    MEMORY_DEVICE cache_bytes;
    ASSERT_TRUE(global_image_cache()->put_to_data_device(&cache_bytes));
    ASSERT_GT(first.size(), cache_bytes.bytes.size() + 1);
    // Compares against the image cache's own serialisation to show that the database embeds that
    // record unchanged, right after the version byte.
    EXPECT_TRUE(std::equal(cache_bytes.bytes.begin(), cache_bytes.bytes.end(), first.begin() + 1));

    DATABASE back;
    ASSERT_TRUE(read_stream(back, first));
    // Writing what was read must reproduce every byte. This covers fields that are not checked by
    // name below.
    EXPECT_EQ(database_bytes(back), first);

    // A few fields by name, as the pages will read them.
    EXPECT_EQ(back.settings_value, 77u);
    EXPECT_EQ(back.DIALOG.button_gap, 7);
    EXPECT_EQ(back.FILE_SELECT.new_folder_too, 1);
    EXPECT_EQ(back.install_sz, 2);
    EXPECT_STREQ(back.installations[1].files[1].packed_name, "p11");
    EXPECT_STREQ(back.installations[0].files[0].platform.text, "linux:64bit");
    EXPECT_EQ(back.installations[0].files[0].switch_user, 1);
    EXPECT_EQ(back.installations[0].files[0].overwrite, 2);
    EXPECT_STREQ(back.installations[1].shortcuts[0].filename, "http://x/1");
    EXPECT_STREQ(back.languages[1].texts[PATCH_MSG], "L1 PATCH_MSG");
    EXPECT_STREQ(back.languages[0].installation_titles[1], "Small 0");
    EXPECT_EQ(back.languages[1].RELEASE_NOTES.lines, 5);
    EXPECT_EQ(back.current_language, 1);   // "Deutsch" is the default language
    EXPECT_STREQ(back.clients[1]->platform.text, "windows");
    EXPECT_STREQ(back.clients[1]->destname.text, "c1");
    EXPECT_EQ(back.icons[23].width, 1);
    EXPECT_EQ(back.background_image.width, 3);
    EXPECT_EQ(back.page, 3u);   // two languages: the language page comes first
    // Reading replaced the toolkit flag with the stream's value; the scope restores it when the
    // test ends.
    EXPECT_EQ(style_image_load_flags, 8);
}

TEST(DatabaseStream, ACleanDatabaseReadsBackUnchanged)
{
    TOOLKIT_STATE_SCOPE state;
    DATABASE clean;
    const std::vector<INT_U8> bytes = database_bytes(clean);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 18);
    DATABASE back;
    ASSERT_TRUE(read_stream(back, bytes));
    EXPECT_EQ(database_bytes(back), bytes);
    // Even a database with no languages or installations comes back with page 7 after a read.
    EXPECT_EQ(back.page, 7u);
}

TEST(DatabaseStream, OldVersionsAndOddStreamsReadAsSpecified)
{
    TOOLKIT_STATE_SCOPE state;
    struct CASE
    {
        const char* name;
        STREAM_SPEC spec;
        std::function<void(const DATABASE&)> check;
    };
    STREAM_SPEC v3;
    v3.version = 3;
    STREAM_SPEC v5;
    v5.version = 5;
    STREAM_SPEC v15_linux;
    v15_linux.version = 15;
    v15_linux.platform_code = 1;
    // Copies the version 15 spec and changes only the code. 200 has no name, so platforms read as
    // empty entries, and empty entries apply everywhere.
    STREAM_SPEC v15_unnamed = v15_linux;
    v15_unnamed.platform_code = 200;
    STREAM_SPEC v20;
    v20.version = 20;
    STREAM_SPEC long_text;
    // The name is longer than the field. The WINDOW sizes that follow it must still read as 500
    // and 400, which shows the excess bytes are skipped and the stream stays in step.
    long_text.default_language_length = 5000;
    STREAM_SPEC empty_counts;
    empty_counts.installs = 0;
    empty_counts.languages.clear();
    empty_counts.clients = 0;
    STREAM_SPEC no_installs;
    no_installs.installs = 0;
    no_installs.languages = {"A", "B"};
    STREAM_SPEC two_defaults;
    // "Deutsch" appears at index 0 and index 2. The check expects 2, so a later match replaces an
    // earlier one.
    two_defaults.languages = {"Deutsch", "English", "Deutsch"};
    two_defaults.default_language = "Deutsch";
    STREAM_SPEC v0;
    v0.version = 0;

    const CASE cases[] = {
        {"version 3", v3,
         [](const DATABASE& db) {
             EXPECT_EQ(db.EXIT.x, -1);
             EXPECT_EQ(db.EXIT.y, -1);
             EXPECT_EQ(db.EXIT.width, 220);
             EXPECT_EQ(db.ERROR.x, -1);
             EXPECT_EQ(db.ERROR.height, 320);
             EXPECT_EQ(db.DIALOG.can_drag, 1);
             EXPECT_EQ(db.EXIT.can_drag, 1);
             EXPECT_EQ(db.ERROR.can_drag, 1);
             EXPECT_EQ(db.FILE_SELECT.width, -1);
             EXPECT_EQ(db.FILE_SELECT.can_drag, 1);
             EXPECT_EQ(db.ABOUT.x, -1);
             EXPECT_EQ(db.ABOUT.can_drag, 1);
             EXPECT_EQ(db.progress_bar_animation_x_rate, 0);
             EXPECT_EQ(db.progress_bar_animation_update_rate, 0);
             EXPECT_EQ(default_dialog_effects.flags, 0x0999);   // as it was
             EXPECT_STREQ(db.languages[0].texts[INSTALLING_STRING], "t42");
             EXPECT_STREQ(db.languages[0].texts[PATH_ERROR_TITLE], "");
             EXPECT_STREQ(db.languages[0].texts[RELEASE_NOTES_TITLE], "");
             EXPECT_STREQ(db.languages[0].RELEASE_NOTES.filename, "");
             EXPECT_EQ(db.installations[0].files[0].overwrite, 0);
             EXPECT_STREQ(db.installations[0].default_path, "");
             EXPECT_EQ(db.client_sz, 0);
             EXPECT_EQ(db.settings_value, 0u);
         }},
        {"version 0", v0,
         [](const DATABASE& db) {
             EXPECT_EQ(db.show_filenames, 1);
             EXPECT_EQ(db.show_filepaths, 1);
             EXPECT_STREQ(db.languages[0].texts[INSTALLING_STRING], "");
             EXPECT_STREQ(db.languages[0].name, "Title of English");
         }},
        {"version 5 names languages after their titles", v5,
         [](const DATABASE& db) {
             EXPECT_STREQ(db.languages[0].name, "Title of English");
             EXPECT_EQ(db.progress_bar_animation_y_rate, 8);
             EXPECT_EQ(default_dialog_effects.flags, 0x11);
             EXPECT_EQ(default_dialog_effects.dragging_alpha, 44);
         }},
        {"version 15 with code 1", v15_linux,
         [](const DATABASE& db) {
             EXPECT_STREQ(db.installations[0].files[0].platform.text, "linux");
             EXPECT_STREQ(db.installations[0].shortcuts[0].platform.text, "linux");
             EXPECT_STREQ(db.clients[0]->platform.text, "linux");
             EXPECT_STREQ(db.languages[0].texts[RELEASE_NOTES_TITLE], "t32");
             EXPECT_STREQ(db.languages[0].RELEASE_NOTES.filename, "nf");
             EXPECT_EQ(db.installations[0].files[0].switch_user, 0);
         }},
        {"version 15 with a code without a name", v15_unnamed,
         [](const DATABASE& db) {
             EXPECT_STREQ(db.installations[0].files[0].platform.text, "");
             EXPECT_STREQ(db.installations[0].shortcuts[0].platform.text, "");
             EXPECT_STREQ(db.clients[0]->platform.text, "");
             EXPECT_TRUE(db.check_platform(db.installations[0].files[0].platform));
         }},
        {"version 20 reads as 18", v20,
         [](const DATABASE& db) {
             EXPECT_STREQ(db.installations[0].files[0].platform.text, "linux");
             EXPECT_EQ(db.installations[0].files[0].switch_user, 1);
             EXPECT_STREQ(db.SKIN.path, "$APP/skin");
             EXPECT_EQ(db.client_sz, 1);
             EXPECT_STREQ(db.clients[0]->destname.text, "dest");
         }},
        {"a 5000-byte text keeps 1023 bytes", long_text,
         [](const DATABASE& db) {
             EXPECT_EQ(strlen(db.default_language_name), 1023u);
             EXPECT_EQ(db.WINDOW.width, 500);
             EXPECT_EQ(db.WINDOW.height, 400);
         }},
        {"counts of 0", empty_counts,
         [](const DATABASE& db) {
             EXPECT_EQ(db.install_sz, 0);
             EXPECT_EQ(db.language_sz, 0);
             EXPECT_EQ(db.client_sz, 0);
             EXPECT_EQ(db.installations, nullptr);
             EXPECT_EQ(db.languages, nullptr);
             EXPECT_EQ(db.clients, nullptr);
         }},
        {"no installations: no titles", no_installs,
         [](const DATABASE& db) {
             ASSERT_EQ(db.language_sz, 2);
             EXPECT_EQ(db.languages[0].installation_titles, nullptr);
             EXPECT_STREQ(db.languages[1].LICENCE.path, "lp");
             EXPECT_EQ(db.languages[1].README.lines, 3);
         }},
        {"the last language named as the default wins", two_defaults,
         [](const DATABASE& db) { EXPECT_EQ(db.current_language, 2); }},
    };
    for (const CASE& c : cases) {
        // Reset before each case. Version 3 must leave these effects as they are ("as it was"),
        // while version 5 replaces them with 0x11 and an alpha of 44.
        default_dialog_effects = {0x0999, 1, 2, 3};
        DATABASE db;
        // A fresh database for each case. SCOPED_TRACE comes after the ASSERT, so the read failure
        // names the case through the streamed message instead.
        ASSERT_TRUE(read_stream(db, make_stream(c.spec))) << c.name;
        SCOPED_TRACE(c.name);
        c.check(db);
    }
}

TEST(DatabaseStream, ACutStreamFailsAtEveryOffsetAndClearReleasesIt)
{
    TOOLKIT_STATE_SCOPE state;
    // Each read clears, and clearing refreshes the system information, which
    // asks "getconf": an empty PATH keeps that quick.
    TEMP_TREE tree;
    ENVIRONMENT_SCOPE environment;
    // A PATH naming an empty folder means "getconf" is not found, so each clear returns quickly.
    environment.set("PATH", tree.path().c_str());
    STREAM_SPEC spec;
    spec.installs = 2;
    spec.files = 2;
    spec.languages = {"A", "B"};
    spec.clients = 2;
    STREAM_WRITER writer(spec);
    const std::vector<INT_U8> whole = writer.build();
    DATABASE db;
    // The whole stream must read first; otherwise the failures below would prove nothing.
    ASSERT_TRUE(read_stream(db, whole));
    // Every offset of the database's own fields; inside the style-set and icon
    // records (cut at every offset by their own tests) every 61st. The offsets
    // are shared among a few child processes, as each read takes a while.
    std::vector<size_t> cuts;
    // Keeps every offset outside the library records and every 61st inside them. With library_from
    // at 1000, cut 1061 is kept and 1062 is not. The `cut <= library_from` test comes first, so
    // the subtraction never wraps.
    for (size_t cut = 0; cut < whole.size(); cut++)
        if (cut <= writer.library_from || cut >= writer.library_to || (cut - writer.library_from) % 61 == 0)
            cuts.push_back(cut);
    const int workers = 6;
    std::vector<pid_t> children;
    // Flushes stdio buffers before forking so that no child repeats output the parent had
    // buffered.
    fflush(nullptr);
    for (int worker = 0; worker < workers; worker++) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Worker w takes cuts w, w+6, w+12 and so on, so the six children cover the list once
            // between them.
            for (size_t i = (size_t)worker; i < cuts.size(); i += workers) {
                MEMORY_DEVICE device({whole.begin(), whole.begin() + (long)cuts[i]});
                // A cut stream must fail and leave the device's failure flag at 1. The same
                // database is read again and again, so each read must start over.
                if (db.get_from_data_device(&device) || device.failure != 1) {
                    fprintf(stderr, "a stream cut at %zu reads as whole\n", cuts[i]);
                    // _exit skips atexit handlers and stdio flushing, which belong to the parent's
                    // gtest run.
                    _exit(1);
                }
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    // The parent's own read: a cut in the middle of a file record.
    MEMORY_DEVICE device({whole.begin(), whole.begin() + (long)(writer.library_to + 100)});
    // This read runs in the parent, so the clear below can be checked on a database that a failed
    // read left half-filled.
    EXPECT_FALSE(db.get_from_data_device(&device));
    db.clear();
    EXPECT_EQ(db.install_sz, 0);
    EXPECT_EQ(db.languages, nullptr);
}

TEST(DatabaseStream, ShortTransfersStillReadWhole)
{
    TOOLKIT_STATE_SCOPE state;
    DATABASE full;
    fill_full_database(full);
    const std::vector<INT_U8> bytes = database_bytes(full);
    MEMORY_DEVICE device(bytes);
    // piece = 3 hands the reader at most 3 bytes per transfer, so each field must be gathered
    // across several transfers.
    device.piece = 3;
    DATABASE back;
    ASSERT_TRUE(back.get_from_data_device(&device));
    EXPECT_EQ(database_bytes(back), bytes);
}

TEST(DatabaseStream, HugeCountsInAFewBytesAllocateLittle)
{
    TOOLKIT_STATE_SCOPE state;
    STREAM_SPEC installs;
    // Each spec puts one count at 65535 while the stream holds only a few records.
    installs.install_count = 65535;
    STREAM_SPEC languages;
    languages.language_count = 65535;
    STREAM_SPEC files;
    files.file_count = 65535;
    STREAM_SPEC clients;
    clients.client_count = 65535;
    for (const STREAM_SPEC& spec : {installs, languages, files, clients}) {
        DATABASE db;
        const std::vector<INT_U8> bytes = make_stream(spec);
        // Reset before each read, so the largest allocation is measured per spec.
        largest_array = 0;
        watching = true;
        const bool read = read_stream(db, bytes);
        watching = false;
        EXPECT_FALSE(read);
        // A count the stream cannot back must not cause an allocation for all of its records up
        // front. One MiB is the allowance.
        EXPECT_LT(largest_array.load(), (size_t)1 << 20);
        // Releases whatever the failed read had built before the next spec.
        db.clear();
    }
}

TEST(DatabaseStream, WritingStopsAtTheFirstFailedWrite)
{
    DATABASE full;
    fill_full_database(full);
    const size_t total = database_bytes(full).size();
    // Limits from no bytes to one short of the whole. Each limit must fail the write, because the
    // stream needs every byte.
    for (size_t limit : {(size_t)0, (size_t)1, total / 2, total - 1}) {
        MEMORY_DEVICE device;
        device.fail_after = limit;
        // The device's failure flag must be 1 after the first refused write, so writing does not
        // carry on past the failure.
        EXPECT_FALSE(full.put_to_data_device(&device)) << limit;
        EXPECT_EQ(device.failure, 1) << limit;
    }
}

TEST(DatabaseStream, IndexFileRoundTripsAndMissingFails)
{
    TOOLKIT_STATE_SCOPE state;
    TEMP_TREE tree;
    DATABASE full;
    fill_full_database(full);
    full.data_folder = existing_folder_at(tree.path());
    // save_index writes "installer.idx" into data_folder.
    ASSERT_TRUE(full.save_index());
    const std::string file = tree.read_file("installer.idx");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file[0], 0);    // the byte-order byte
    EXPECT_EQ(file[1], 18);

    DATABASE back;
    back.data_folder = full.data_folder;
    ASSERT_TRUE(back.load_index());
    EXPECT_EQ(database_bytes(back), database_bytes(full));
    // After a full index loads, load_index_stub reports false.
    EXPECT_FALSE(back.load_index_stub());

    DATABASE missing;
    tree.make_folder("empty");
    missing.data_folder = existing_folder_at(tree.sub("empty"));
    missing.settings_value = 5;
    EXPECT_FALSE(missing.load_index());
    // A missing index fails without touching the database, so a value set beforehand stays.
    EXPECT_EQ(missing.settings_value, 5u);   // nothing changed
    missing.data_folder = folder_at(tree.sub("no/such/folder"));
    // save_index fails when data_folder names a folder that does not exist.
    EXPECT_FALSE(missing.save_index());
}

class DatabaseIndexReplacing : public ::testing::TestWithParam<REPLACE_CASE>
{
};

// "installer.idx" replaces an old index only when complete.
TEST_P(DatabaseIndexReplacing, SavesAsideAndRenames)
{
    TOOLKIT_STATE_SCOPE state;
    TEMP_TREE tree;
    // Each parameter sets up a different state for the old index. The lambda writes a full
    // database into the given folder, and the shared checker decides what must be left on disk.
    check_replacing_writer(
        GetParam(), tree,
        [](const std::string& path, const std::string&) {
            DATABASE full;
            fill_full_database(full);
            full.data_folder = existing_folder_at(path);
            return full.save_index();
        },
        "fresh", "box", "installer.idx");
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseIndexReplacing, ::testing::ValuesIn(replace_cases), replace_case_name);
