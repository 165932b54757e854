/*
 * Tests CONFIG_FILE, which reads entries stored as a key line followed by a value line, against
 * real files in a temporary tree. Almost every test runs twice: uncached (flag 0), where each call
 * reads or rewrites the file, and cached (flag 1), where the entries are loaded once and a save
 * writes them all back. The tests check where the two modes differ: comments are kept or dropped,
 * duplicates, and visiting order. They also cover how long lines and characters beyond Latin-1 are
 * cut, the codes left by last_error_code, and what happens on disk when a save fails, meets links,
 * changes owners or is killed. Tests that need file-size limits, other user ids or a crash run the
 * save in a child through run_in_child and check the results from the parent.
 */
#include "core/config_file.h"

#include "core/error.h"
#include "core/system_text.h"
#include "child_run.h"
#include "folder_helpers.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Gives each test a fresh TEMP_TREE and a FOLDER naming it. Members are built in declaration
// order, so tree exists before the constructor body copies its path.
class ConfigFileTest : public ::testing::Test
{
protected:
    // snprintf cuts a path that is too long for folder.path instead of writing past it.
    ConfigFileTest() { snprintf(folder.path, sizeof(folder.path), "%s", tree.path().c_str()); }

    TEMP_TREE tree;
    FOLDER folder;
};

// Joins times copies of text; a times of 0 or less gives an empty string.
std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; i++)
        out += text;
    return out;
}

// A UTF-16 file (machine order, little-endian here) of ASCII text; "@" stands
// for U+1F600, the pair D83D DE00.
std::string utf16_file(const std::string& ascii)
{
    // Starts with the byte-order mark FF FE. Each ASCII character then becomes its byte followed
    // by a zero byte.
    std::string out = "\xFF\xFE";
    for (char c : ascii)
        out += c == '@' ? std::string("\x3D\xD8\x00\xDE", 4) : std::string(1, c) + '\0';
    return out;
}

// One lookup to run in both modes: the file's text, the key asked for, whether it must be found,
// and the value expected. The last error each mode must leave differs only where the file ends on
// a key line, giving 0x0101 uncached and 0x0100 cached.
struct LOOKUP_CASE
{
    const char* name;
    std::string file;
    const char* key;
    bool found;
    const char* value;
    INT_U16 uncached_error;   // last error after an uncached lookup
    INT_U16 cached_error;
};

// Value lines may start with blanks that are skipped, but a key keeps its blanks. Keys are
// compared byte for byte. A 100-byte key, both in the file and in the lookup, is cut to 79 bytes,
// so the two still match. The UTF-8 é comes back as one byte and 中 as a run between 0x01 bytes.
TEST_F(ConfigFileTest, LooksUpEntriesInBothModes)
{
    const std::string long_key(100, 'k');
    const LOOKUP_CASE cases[] = {
        {"comments and blank lines skipped", "# comment\n\nname\n\tBob\n", "name", true, "Bob", 0, 0},
        {"a '#' line after a key is its value", "key\n#value\n", "key", true, "#value", 0, 0},
        {"indented key", "  \tkey\n\tv\n", "key", true, "v", 0, 0},
        {"blanks inside and after the key belong to it", "a key \n\tv\n", "a key ", true, "v", 0, 0},
        {"empty value line", "k\n\nnext\n\t2\n", "k", true, "", 0, 0},
        {"blank-only value line", "k\n   \nnext\n\t2\n", "next", true, "2", 0, 0},
        {"value keeps inner and trailing blanks", "k\n   spaced value \n", "k", true, "spaced value ", 0, 0},
        {"CR LF line ends", "k\r\n\tv\r\nz\r\n\tw\r\n", "z", true, "w", 0, 0},
        {"keys compare exactly", "Name\n\tBob\n", "name", false, "", 0x0100, 0x0100},
        {"key as last line", "a\n\t1\nlast\n", "last", false, "", 0x0101, 0x0100},
        {"key as last line without line end", "a\n\t1\nlast", "missing", false, "", 0x0101, 0x0100},
        {"long keys cut to 79", long_key + "\n\tv\n", long_key.c_str(), true, "v", 0, 0},
        {"wide characters stay runs", "k\n\t\xC3\xA9\xE4\xB8\xAD\n", "k", true, "\xE9\x01,4E2D\x01", 0, 0},
    };
    for (const LOOKUP_CASE& c : cases) {
        for (INT_U8 cached : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (cached ? " (cached)" : " (uncached)"));
            // The file is rewritten before each mode so that a case never sees what an earlier
            // save left behind.
            tree.write_file("t.cfg", c.file);
            // A new object each time, so a cached object starts without entries loaded for an
            // earlier case.
            CONFIG_FILE config("t.cfg", cached);
            char value[CONFIG_VALUE_SIZE] = "unchanged";
            EXPECT_EQ(config.get_string(&folder, c.key, value), c.found);
            if (c.found) {
                EXPECT_STREQ(value, c.value);
            }
            // Checked on success too: a found key must leave code 0, not an error left over from
            // skipping lines.
            EXPECT_EQ(last_error_code(), cached ? c.cached_error : c.uncached_error);
        }
    }
}

// A value keeps at most 1023 bytes, and a key at most 79. The rest of a long line must be read and
// thrown away, or it would be taken as the next key or value and put "b" and "c" out of step.
TEST_F(ConfigFileTest, LongLinesAreCutAndTheRestReadAway)
{
    // Each file holds a long line, then the pairs "b" 2 and "c" 3, which must
    // stay in step.
    const std::string tail = "b\n\t2\nc\n\t3\n";
    struct CASE
    {
        const char* what;
        std::string file;
        std::string key;
        std::string value;
    } cases[] = {
        {"value of 1500 bytes", "k\n" + std::string(1500, 'v') + "\n" + tail, "k", std::string(1023, 'v')},
        {"value line of 1024 bytes", "k\n" + std::string(1023, 'v') + "\n" + tail, "k", std::string(1023, 'v')},
        {"value line of 1025 bytes", "k\n" + std::string(1024, 'v') + "\n" + tail, "k", std::string(1023, 'v')},
        {"indented value of 3000 bytes with CR LF", "k\r\n\t" + std::string(3000, 'w') + "\r\n" + tail, "k",
         std::string(1023, 'w')},
        {"value of wide characters", "k\n" + std::string(900, 'x') + repeated("\xE4\xB8\xAD", 200) + "\n" + tail,
         "k", ""},
        {"key line of 1500 bytes", std::string(1500, 'K') + "\n\tlong key\n" + tail, std::string(79, 'K'),
         "long key"},
        {"comment of 2000 bytes", "#" + std::string(1999, '#') + "\nk\n\tafter\n" + tail, "k", "after"},
        // The pair does not fit whole after 1,016 bytes: the value ends before it.
        {"utf16 value cut before a pair", utf16_file("k\n\t" + std::string(1016, 'v') + "@\n" + tail), "k",
         std::string(1016, 'v')},
    };
    // For each case: read the long entry, then b and c, count the pairs, save, and read the saved
    // file back.
    for (const CASE& c : cases) {
        for (INT_U8 cached : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (cached ? " (cached)" : " (uncached)"));
            tree.write_file("t.cfg", c.file);
            CONFIG_FILE config("t.cfg", cached);
            char value[CONFIG_VALUE_SIZE];
            ASSERT_TRUE(config.get_string(&folder, c.key.c_str(), value));
            // The wide-character case keeps an empty expected value, so its cut value is not
            // compared. Only the entries after it are checked.
            if (!c.value.empty()) {
                EXPECT_EQ(std::string(value), c.value);
            }
            ASSERT_TRUE(config.get_string(&folder, "b", value));
            EXPECT_STREQ(value, "2");
            ASSERT_TRUE(config.get_string(&folder, "c", value));
            EXPECT_STREQ(value, "3");
            int pairs = 0;
            // A lambda that captures nothing turns into the plain callback pointer. The counter's
            // address goes through the PTR_INT_CAST user argument.
            config.enumerate(&folder, [](const char*, const char*, PTR_INT_CAST user) { ++*reinterpret_cast<int*>(user); },
                             reinterpret_cast<PTR_INT_CAST>(&pairs));
            EXPECT_EQ(pairs, 3);

            // A save writes the cut value back and loses no pair, nor keeps
            // half of a character's pair (a surrogate, ED A0..ED BF in UTF-8).
            ASSERT_TRUE(config.set_string(&folder, "c", "4"));
            // The cut value has been written back. Searching for ED A0 makes sure the UTF-16 case
            // did not leave half of the pair in the file.
            EXPECT_EQ(tree.read_file("t.cfg").find("\xED\xA0"), std::string::npos);
            // An uncached reader reads the file from disk, not the writer's cache, so the saved
            // text itself is checked.
            CONFIG_FILE reader("t.cfg", 0);
            ASSERT_TRUE(reader.get_string(&folder, "b", value));
            EXPECT_STREQ(value, "2");
            ASSERT_TRUE(reader.get_string(&folder, "c", value));
            EXPECT_STREQ(value, "4");
        }
    }
    // An uncached save keeps a long comment whole.
    const std::string comment = "#" + std::string(2500, 'c');
    tree.write_file("t.cfg", comment + "\nk\n\tv\n");
    CONFIG_FILE config("t.cfg", 0);
    // An uncached save copies the comment line as it is, unlike a read, which would cut a long
    // line.
    ASSERT_TRUE(config.set_string(&folder, "k", "w"));
    EXPECT_EQ(tree.read_file("t.cfg"), comment + "\nk\n\tw\n");
}

// A missing file gives 0x1002, with the file name as the error's argument. An empty or null key
// gives 0x1001. A null callback to enumerate gives 0x1003. None of these calls creates the file.
TEST_F(ConfigFileTest, ReportsMissingFilesAndBadArguments)
{
    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached);
        CONFIG_FILE config("absent.cfg", cached);
        char value[CONFIG_VALUE_SIZE];
        EXPECT_FALSE(config.get_string(&folder, "k", value));
        EXPECT_EQ(last_error_code(), 0x1002);
        EXPECT_STREQ(last_error_argument(), "absent.cfg");

        EXPECT_FALSE(config.get_string(&folder, "", value));
        EXPECT_EQ(last_error_code(), 0x1001);
        EXPECT_FALSE(config.set_string(&folder, nullptr, "v"));
        EXPECT_EQ(last_error_code(), 0x1001);
        config.enumerate(&folder, nullptr, 0);
        EXPECT_EQ(last_error_code(), 0x1003);
        EXPECT_FALSE(tree.exists("absent.cfg"));
    }
}

TEST_F(ConfigFileTest, NumbersAreReadAndStoredInHexOrDecimal)
{
    // Cached from the start with no file. Each set_int, set_double and set_string rewrites the
    // whole file, in the order the keys were first stored.
    CONFIG_FILE config("n.cfg", 1);
    ASSERT_TRUE(config.set_int(&folder, "hex", 255, 1));
    // -5 passed as unsigned with flag 0 is written back as signed decimal "-5". With flag 1, 255
    // is written as "FF". set_double with 2 keeps two decimals of 3.14159.
    ASSERT_TRUE(config.set_int(&folder, "dec", static_cast<INT_U32>(-5), 0));
    ASSERT_TRUE(config.set_double(&folder, "pi", 3.14159, 2));
    ASSERT_TRUE(config.set_string(&folder, "word", "abc"));
    EXPECT_EQ(tree.read_file("n.cfg"), "hex\n\tFF\ndec\n\t-5\npi\n\t3.14\nword\n\tabc\n");

    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached);
        CONFIG_FILE reader("n.cfg", cached);
        INT_S32 number = 7;
        // The call finds the entry and answers true, but "FF" does not parse as decimal, so number
        // keeps its 7. Only a missing key answers false.
        EXPECT_TRUE(reader.get_int(&folder, "hex", &number, 0));   // "FF" is no decimal number
        EXPECT_EQ(number, 7);
        EXPECT_TRUE(reader.get_int(&folder, "hex", &number, 1));
        EXPECT_EQ(number, 255);
        EXPECT_TRUE(reader.get_int(&folder, "dec", &number, 0));
        EXPECT_EQ(number, -5);
        FLOAT_64 real = 0;
        EXPECT_TRUE(reader.get_double(&folder, "pi", &real));
        EXPECT_DOUBLE_EQ(real, 3.14);
        // Likewise, "abc" is found but does not parse, so real keeps the 3.14 from the previous
        // read.
        EXPECT_TRUE(reader.get_double(&folder, "word", &real));
        EXPECT_DOUBLE_EQ(real, 3.14);
        EXPECT_FALSE(reader.get_int(&folder, "none", &number, 0));
        EXPECT_EQ(last_error_code(), 0x0100);
    }
}

// An uncached store changes every entry named k, not only the first. Comments, blank lines and
// other entries stay in place. Only the value line it rewrites takes the tab form: "   x" comes
// back as "\tx". A null value is stored as an empty value after a tab, appended at the end. No
// .tmp file is left behind.
TEST_F(ConfigFileTest, UncachedStoreKeepsCommentsAndReplacesEveryMatch)
{
    tree.write_file("u.cfg", "# head\n\nk\n\told\n#c2\nother\n   x\nk\n\told2\n# tail\n");
    CONFIG_FILE config("u.cfg", 0);
    ASSERT_TRUE(config.set_string(&folder, "k", "new"));
    EXPECT_EQ(tree.read_file("u.cfg"), "# head\n\nk\n\tnew\n#c2\nother\n\tx\nk\n\tnew\n# tail\n");
    ASSERT_TRUE(config.set_string(&folder, "added", nullptr));
    EXPECT_EQ(tree.read_file("u.cfg"), "# head\n\nk\n\tnew\n#c2\nother\n\tx\nk\n\tnew\n# tail\nadded\n\t\n");
    EXPECT_FALSE(tree.exists("u.cfg.tmp"));

    // The first match wins an uncached lookup.
    tree.write_file("d.cfg", "dup\n\t1\ndup\n\t2\n");
    CONFIG_FILE duplicates("d.cfg", 0);
    char value[CONFIG_VALUE_SIZE];
    ASSERT_TRUE(duplicates.get_string(&folder, "dup", value));
    EXPECT_STREQ(value, "1");
}

TEST_F(ConfigFileTest, UncachedStoreCreatesAMissingFileAndRestoresOnFailure)
{
    // The file does not exist yet, so the uncached store creates it with just this entry.
    CONFIG_FILE config("new.cfg", 0);
    ASSERT_TRUE(config.set_string(&folder, "only", "one"));
    EXPECT_EQ(tree.read_file("new.cfg"), "only\n\tone\n");
    EXPECT_FALSE(tree.exists("new.cfg.tmp"));

    // A folder that does not exist makes the store fail with 0x1002 rather than creating the
    // folder.
    FOLDER missing;
    snprintf(missing.path, sizeof(missing.path), "%s/no/such/folder", tree.path().c_str());
    EXPECT_FALSE(config.set_string(&missing, "k", "v"));
    EXPECT_EQ(last_error_code(), 0x1002);
}

// A cached save writes only the loaded entries, in load order, so the comment "# lost" disappears.
// A new key goes at the end, and a changed key stays where it was.
TEST_F(ConfigFileTest, CachedSaveRewritesInLoadOrderAndDropsComments)
{
    tree.write_file("c.cfg", "# lost\nb\n\t1\na\n\t2\n");
    CONFIG_FILE config("c.cfg", 1);
    ASSERT_TRUE(config.set_string(&folder, "c", "3"));
    ASSERT_TRUE(config.set_string(&folder, "b", "9"));
    EXPECT_EQ(tree.read_file("c.cfg"), "b\n\t9\na\n\t2\nc\n\t3\n");
    EXPECT_FALSE(tree.exists("c.cfg.tmp"));

    // The cache is trusted: a change by someone else is not seen.
    tree.write_file("c.cfg", "b\n\tother\n");
    char value[CONFIG_VALUE_SIZE];
    ASSERT_TRUE(config.get_string(&folder, "b", value));
    EXPECT_STREQ(value, "9");
    // Until it is emptied.
    config.init("c.cfg", 1);
    ASSERT_TRUE(config.get_string(&folder, "b", value));
    EXPECT_STREQ(value, "other");
}

// A key line of blanks only gives an empty key, which the file cannot hold:
// both rewrites leave that entry out. A key line of a blank and '#' gives a key
// that begins with '#': it is written after a tab, so it stays a key. Either
// way the entries after it keep their keys.
TEST_F(ConfigFileTest, RewritesKeepEveryKeyLineAKeyLine)
{
    using PAIRS = std::vector<std::pair<std::string, std::string>>;
    // Collects each visited pair into the vector passed as the user argument, keeping visiting
    // order.
    auto collect = [](const char* key, const char* value, PTR_INT_CAST user) {
        reinterpret_cast<PAIRS*>(user)->emplace_back(key, value);
    };
    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached);
        // The entry after "a" has a key line of only a blank and a tab, which gives an empty key
        // with the value "2". The next key line, " #hash", gives the key "#hash" once its leading
        // blank is dropped.
        tree.write_file("b.cfg", "a\n\t1\n \t\n\t2\n #hash\n\th\nb\n\t3\n");
        CONFIG_FILE config("b.cfg", cached);
        ASSERT_TRUE(config.set_string(&folder, "c", "4"));
        // In both modes the entry with the empty key is left out. "#hash" is written after a tab,
        // so a later read takes it as a key, not a comment.
        EXPECT_EQ(tree.read_file("b.cfg"), "a\n\t1\n\t#hash\n\th\nb\n\t3\nc\n\t4\n");
        CONFIG_FILE again("b.cfg", 0);
        PAIRS seen;
        again.enumerate(&folder, collect, reinterpret_cast<PTR_INT_CAST>(&seen));
        EXPECT_EQ(seen, (PAIRS{{"a", "1"}, {"#hash", "h"}, {"b", "3"}, {"c", "4"}}));
    }
}

TEST_F(ConfigFileTest, EnumerateVisitsKeyOrderCachedAndFileOrderUncached)
{
    // Keys in the file are not sorted, so file order and key order differ.
    tree.write_file("e.cfg", "# c\nzeta\n\t1\nalpha\n\t2\nmid\n\t3\n");
    auto collect = [](const char* key, const char* value, PTR_INT_CAST user) {
        reinterpret_cast<std::vector<std::pair<std::string, std::string>>*>(user)->emplace_back(key, value);
    };
    using PAIRS = std::vector<std::pair<std::string, std::string>>;
    const PAIRS file_order = {{"zeta", "1"}, {"alpha", "2"}, {"mid", "3"}};
    const PAIRS key_order = {{"alpha", "2"}, {"mid", "3"}, {"zeta", "1"}};
    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached);
        CONFIG_FILE config("e.cfg", cached);
        PAIRS seen;
        config.enumerate(&folder, collect, reinterpret_cast<PTR_INT_CAST>(&seen));
        // A cached object visits in key order (alpha, mid, zeta); an uncached one visits in file
        // order.
        EXPECT_EQ(seen, cached ? key_order : file_order);
    }
}

// A key or value holding a line break or CR is refused, and so is a key starting with '#'. The
// code is 0x1001 and the file stays byte for byte as it was. In contrast, "#hash" read from a file
// is written back after a tab.
TEST_F(ConfigFileTest, RefusesLineBreaksThatWouldInjectEntries)
{
    const std::string before = "safe\n\tyes\n";
    struct BAD_CASE
    {
        const char* key;
        const char* value;
    };
    const BAD_CASE cases[] = {
        {"k", "v\ninjected\n\t1"},
        {"k", "v\r"},
        {"k\nx", "v"},
        {"#k", "v"},
    };
    for (INT_U8 cached : {0, 1}) {
        for (const BAD_CASE& c : cases) {
            SCOPED_TRACE(std::string(c.key) + (cached ? " cached" : " uncached"));
            tree.write_file("i.cfg", before);
            CONFIG_FILE config("i.cfg", cached);
            EXPECT_FALSE(config.set_string(&folder, c.key, c.value));
            EXPECT_EQ(last_error_code(), 0x1001);
            EXPECT_EQ(tree.read_file("i.cfg"), before);
        }
    }
}

TEST_F(ConfigFileTest, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    // A file-size limit makes every write past a few bytes fail.
    const std::string before = "old\n\tvalue that is long\n";
    // Saved so the limit can be restored after each round.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, writing past the limit fails with an error instead of killing the test
    // process. signal returns the old handler, which is restored at the end.
    void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached);
        tree.write_file("w.cfg", before);
        struct rlimit small = saved;
        // 8 bytes: the new file cannot get past its first entry.
        small.rlim_cur = 8;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        CONFIG_FILE config("w.cfg", cached);
        bool stored = config.set_string(&folder, "old", "a value longer than the limit");
        // The code is read right after the call. The limit is restored before any check, so that
        // checks and later file writes are not limited.
        INT_U16 error = last_error_code();
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(stored);
        // In both modes a failed write must give 0x1008, and the old file must be left as it was.
        EXPECT_EQ(error, 0x1008);
        // Both rewrites go through a file beside the old one, so it survives whole.
        EXPECT_EQ(tree.read_file("w.cfg"), before);
        EXPECT_FALSE(tree.exists("w.cfg.tmp"));
    }
    signal(SIGXFSZ, saved_handler);
}

// Forty entries k0..k39 in the written form; with comments, a comment and
// an empty line before every tenth (a cached save drops them).
std::string settings_text(bool comments, const std::string& value_17 = "value 17")
{
    // Builds the text in the form each mode writes back, so that after a save only k17's value
    // line differs. For example, with comments, i = 10 adds "# part 1\n\n" before "k10\n\tvalue
    // 10\n".
    std::string text;
    for (int i = 0; i < 40; i++) {
        if (comments && i % 10 == 0)
            text += "# part " + std::to_string(i / 10) + "\n\n";
        text += "k" + std::to_string(i) + "\n\t" + (i == 17 ? value_17 : "value " + std::to_string(i)) + "\n";
    }
    return text;
}

TEST_F(ConfigFileTest, AFailedSaveLeavesTheOldFileAsItWas)
{
    // The user id the child switches to when run as root; the test uses it only as another user.
    const uid_t nobody = 65534;
    const bool root = geteuid() == 0;
    // Room for the new file's size times this, or no limit at 0.
    struct CASE
    {
        const char* what;
        double room;
        bool as_other_user;     // the folder is not writable for the writer, the file is
        INT_U16 code;
    } cases[] = {
        {"no room at all", 1e-9, false, 0x1008},
        {"room for a tenth", 0.1, false, 0x1008},
        {"room for half", 0.5, false, 0x1008},
        {"one byte short", 0.9999, false, 0x1008},
        {"folder not writable while the file is", 0, true, 0x1002},
    };
    // Lets the other user pass through the tree's top folder without listing it.
    if (root) {
        ASSERT_EQ(chmod(tree.path().c_str(), 0711), 0);
    }
    int run = 0;
    for (const CASE& c : cases) {
        for (INT_U8 cached : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (cached ? " (cached)" : " (uncached)"));
            const std::string box_name = "box" + std::to_string(run++);
            // A folder of its own for each run, so that leftover names from one run do not hide
            // another run's.
            tree.make_folder(box_name);
            const std::string before = settings_text(true);
            tree.write_file(box_name + "/s.cfg", before);
            // The file is writable by everyone, so only the folder stops the other-user case.
            ASSERT_EQ(chmod(tree.sub(box_name + "/s.cfg").c_str(), 0666), 0);
            if (c.as_other_user) {
                // Root ignores mode bits, so a root run keeps the folder at 0755 and gives up its
                // ids in the child. A non-root run makes the folder read-only.
                ASSERT_EQ(chmod(tree.sub(box_name).c_str(), root ? 0755 : 0555), 0);
            }
            // The names before the save. The check after the save makes sure nothing was left or
            // removed.
            const std::set<std::string> names = folder_names(tree.sub(box_name));
            FOLDER box = folder_at(tree.sub(box_name));

            CHILD_RUN child = run_in_child([&]() {
                signal(SIGXFSZ, SIG_IGN);
                // setgid must come before setuid: once the user id is dropped, the process may no
                // longer change its group.
                if (c.as_other_user && root && (setgid(nobody) != 0 || setuid(nobody) != 0))
                    return 3;
                if (c.room > 0) {
                    // The limit is based on the size of what this mode will write. A cached save
                    // drops the comments, so its file is shorter.
                    const size_t size = settings_text(!cached, "a new value").size();
                    // Below 0.999 the limit is size × room + 1 bytes; otherwise it is size − 1.
                    // For example, a 600-byte file gives 61 bytes for room 0.1, and 599 for "one
                    // byte short".
                    const rlim_t room = c.room < 0.999 ? static_cast<rlim_t>(size * c.room) + 1 : size - 1;
                    struct rlimit limit = {room, room};
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                CONFIG_FILE config("s.cfg", cached);
                if (config.set_string(&box, "k17", "a new value"))
                    return 1;
                // Exit codes, decoded by the message below: 0 means it failed as expected, 1 means
                // it saved, 2 means it failed with another code.
                return last_error_code() == c.code ? 0 : 2;
            });
            EXPECT_EQ(child.status, 0) << "1: answered true, 2: another error, 3: no other user";
            // Makes the folder readable and writable again so the checks and the tree's cleanup
            // can go in.
            chmod(tree.sub(box_name).c_str(), 0755);
            EXPECT_EQ(tree.read_file(box_name + "/s.cfg"), before);
            EXPECT_EQ(folder_names(tree.sub(box_name)), names);
        }
    }
}

// A save follows links to the file they lead to, and touches no file it did
// not make: a "<name>.tmp" beside the file may be the user's own.
TEST_F(ConfigFileTest, ASaveGoesPastLinksAndLeavesOtherFilesAlone)
{
    // One run of a save named s.cfg in the folder cfg. links names the links to make, relative to
    // the run's folder. other is a user file that must not change. real is where the settings must
    // end up.
    struct CASE
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;   // name, target
        const char* other;          // a file of the user's beside the settings, or null
        const char* real;           // the file that must hold the settings
    } cases[] = {
        {"a relative link into a dotfiles folder", {{"cfg/s.cfg", "../dotfiles/s.cfg"}}, nullptr, "dotfiles/s.cfg"},
        {"an absolute link to a link",
         {{"cfg/s.cfg", "<case>/dotfiles/middle"}, {"dotfiles/middle", "s.cfg"}},
         nullptr,
         "dotfiles/s.cfg"},
        {"a link to a file not made yet", {{"cfg/s.cfg", "../dotfiles/later.cfg"}}, nullptr, "dotfiles/later.cfg"},
        {"a '.tmp' file beside the file", {}, "cfg/s.cfg.tmp", "cfg/s.cfg"},
        {"a '.tmp' file beside a link's target", {{"cfg/s.cfg", "../dotfiles/s.cfg"}}, "dotfiles/s.cfg.tmp",
         "dotfiles/s.cfg"},
        {"a folder at the '.tmp' name", {}, "cfg/s.cfg.tmp/inside", "cfg/s.cfg"},
        {"a temporary name linked to another file", {{"cfg/s.cfg.tmp", "../victim"}}, nullptr, "cfg/s.cfg"},
    };
    int run = 0;
    for (const CASE& c : cases) {
        for (INT_U8 cached : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (cached ? " (cached)" : " (uncached)"));
            // Each run in a folder of its own, holding cfg, dotfiles and victim.
            const std::string at = "case" + std::to_string(run++) + "/";
            tree.make_folder(at + "cfg");
            tree.make_folder(at + "dotfiles");
            tree.write_file(at + "victim", "untouched");
            // This target does not exist yet. The save must create it through the link, holding
            // only the one new entry.
            const bool made_later = std::string(c.real) == "dotfiles/later.cfg";
            if (!made_later) {
                // Written in the form the mode writes back, so after the save only k17's value
                // differs.
                tree.write_file(at + c.real, settings_text(!cached));
                // An unusual mode, so the check below shows whether the new file kept the old
                // file's mode.
                ASSERT_EQ(chmod(tree.sub(at + c.real).c_str(), 0640), 0);
            }
            std::vector<std::pair<std::string, std::string>> links;
            for (auto link : c.links) {
                if (link.second.compare(0, 6, "<case>") == 0)
                    link.second = tree.sub(at.substr(0, at.size() - 1)) + link.second.substr(6);
                ASSERT_EQ(symlink(link.second.c_str(), tree.sub(at + link.first).c_str()), 0);
                links.push_back(link);
            }
            if (c.other)
                tree.write_file(at + c.other, "k0\n\tthe user's own\n");
            std::set<std::string> cfg_names = folder_names(tree.sub(at + "cfg"));
            std::set<std::string> dotfiles_names = folder_names(tree.sub(at + "dotfiles"));
            // The save is expected to add this one name.
            if (made_later)
                dotfiles_names.insert("later.cfg");

            FOLDER cfg = folder_at(tree.sub(at + "cfg"));
            CONFIG_FILE config("s.cfg", cached);
            ASSERT_TRUE(config.set_string(&cfg, "k17", "new")) << last_error_text();
            EXPECT_EQ(tree.read_file(at + c.real), made_later ? "k17\n\tnew\n" : settings_text(!cached, "new"));
            for (const auto& link : links) {
                // Zeroed, and one byte is kept free, so what readlink returns always ends in a
                // NUL.
                char target[4096] = {};
                EXPECT_GT(readlink(tree.sub(at + link.first).c_str(), target, sizeof(target) - 1), 0) << link.first;
                // Each link still points where it did, so the save wrote through it rather than
                // replacing it.
                EXPECT_EQ(target, link.second);
            }
            struct stat status = {};
            EXPECT_EQ(stat(tree.sub(at + c.real).c_str(), &status), 0);
            if (!made_later) {
                EXPECT_EQ(status.st_mode & 0777, 0640u) << "the replaced file's mode stays";
            }
            // The file victim is untouched. In the last case cfg/s.cfg.tmp is a link to it, so the
            // save must not write through a .tmp name it did not make.
            EXPECT_EQ(tree.read_file(at + "victim"), "untouched");
            if (c.other) {
                EXPECT_EQ(tree.read_file(at + c.other), "k0\n\tthe user's own\n");
            }
            // The same names as before in both folders: no temporary file is left, and no user
            // file or folder named .tmp was removed.
            EXPECT_EQ(folder_names(tree.sub(at + "cfg")), cfg_names) << "nothing left, nothing removed";
            EXPECT_EQ(folder_names(tree.sub(at + "dotfiles")), dotfiles_names);
        }
    }
}

// Keys and values are given and expected here as UTF-8 and passed as library
// texts. Where a limit cuts, it cuts between whole characters.
TEST_F(ConfigFileTest, KeysAndValuesBeyondLatin1SurviveEverySave)
{
    // A character outside Latin-1, kept as a run between 0x01 bytes; by these cases, a run of one
    // such character takes 7 bytes.
    const std::string east = "\xE6\x9D\xB1";            // U+6771
    // By the cases below, a run holding this pair takes 12 bytes: 67 + 12 = 79 fits, and 68 + 12
    // does not.
    const std::string smile = "\xF0\x9F\x98\x80";       // U+1F600, a surrogate pair in a run
    struct CASE
    {
        std::string key;
        std::string value;
        std::string kept_key;     // as stored (cut where the limit applies)
        std::string kept_value;
    };
    auto whole = [](const std::string& key, const std::string& value) { return CASE{key, value, key, value}; };
    // 16 characters make an 82-byte run, more than the 79-byte key limit. Cutting whole characters
    // keeps 15, which is 77 bytes.
    const std::string sixteen_east = repeated(east, 16);
    // Worked limits. A key of 72 + 7 = 79 bytes is kept whole, but 73 + 7 = 80 drops the
    // character. For values, whose limit is 1023 bytes, 1016 + 7 fits, 1020 + 7 does not, and 1012
    // + 12 = 1024 drops the whole pair.
    const CASE cases[] = {
        whole("name", "caf\xC3\xA9"),
        whole("\xD0\xB8\xD0\xBC\xD1\x8F", "\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9"),   // a Cyrillic first character
        whole(east + "\xE4\xBA\xAC", east + "\xE4\xBA\xAC"),
        whole(smile, smile),
        whole("k" + smile, "a" + smile + "b " + east),
        // 16 such characters are 82 bytes as a run: 15 are kept, with the run closed.
        {sixteen_east, "cut key", repeated(east, 15), "cut key"},
        whole(std::string(72, 'k') + east, "exactly 79 bytes"),
        {std::string(73, 'k') + east, "one byte over", std::string(73, 'k'), "one byte over"},
        whole(std::string(67, 'e') + smile, "a pair that fits"),
        {std::string(68, 'e') + smile, "a pair never halved", std::string(68, 'e'), "a pair never halved"},
        whole("long value", std::string(1016, 'v') + east),
        {"longer value", std::string(1020, 'v') + east, "longer value", std::string(1020, 'v')},
        {"pair at the value's end", std::string(1012, 'w') + smile, "pair at the value's end",
         std::string(1012, 'w')},
    };
    // Converts UTF-8 to the library's text form; system_text_from_text converts the other way for
    // comparing results.
    auto as_text = [](const std::string& utf8) { return text_from_system_text(utf8.c_str()); };
    std::string expected_file;
    // The expected file in the order of the cases. A new file starts without comments, so both
    // modes write the same text.
    for (const CASE& c : cases)
        expected_file += c.kept_key + "\n\t" + c.kept_value + "\n";
    auto check_reads = [&](const char* when) {
        for (INT_U8 cached : {0, 1}) {
            CONFIG_FILE reader("w.cfg", cached);
            for (const CASE& c : cases) {
                SCOPED_TRACE(std::string(when) + (cached ? " cached: " : " uncached: ") + c.kept_key.substr(0, 20));
                // Both the full key and the cut key must find the entry, since a lookup key is cut
                // the same way before it is compared.
                for (const std::string& key : {c.key, c.kept_key}) {
                    char value[CONFIG_VALUE_SIZE] = "";
                    ASSERT_TRUE(reader.get_string(&folder, as_text(key).c_str(), value)) << last_error_text();
                    EXPECT_EQ(system_text_from_text(value), c.kept_value);
                }
            }
        }
    };
    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        // Each mode starts without a file, so the first save creates it.
        unlink(tree.sub("w.cfg").c_str());
        CONFIG_FILE writer("w.cfg", cached);
        for (const CASE& c : cases)
            ASSERT_TRUE(writer.set_string(&folder, as_text(c.key).c_str(), as_text(c.value).c_str()));
        EXPECT_EQ(tree.read_file("w.cfg"), expected_file);
        check_reads("after the first save");
        // Saved again by a fresh object: every entry written as it was read.
        CONFIG_FILE again("w.cfg", cached);
        ASSERT_TRUE(again.set_string(&folder, "after", "1"));
        EXPECT_EQ(tree.read_file("w.cfg"), expected_file + "after\n\t1\n");
        check_reads("after the second save");
        // Stored over: the key still matches, so it is one entry.
        ASSERT_TRUE(again.set_string(&folder, as_text(sixteen_east).c_str(), "new"));
        CONFIG_FILE counter("w.cfg", 0);
        int pairs = 0;
        counter.enumerate(&folder, [](const char*, const char*, PTR_INT_CAST user) { ++*reinterpret_cast<int*>(user); },
                          reinterpret_cast<PTR_INT_CAST>(&pairs));
        EXPECT_EQ(pairs, static_cast<int>(sizeof(cases) / sizeof(cases[0])) + 1);
    }
}

// A NUL or 0x01 byte in a line is kept as its escape: a key line that begins
// with NUL is a key, not a comment, and the bytes are written back as read.
TEST_F(ConfigFileTest, ControlBytesInALineKeepKeysAndValuesInStep)
{
    using PAIRS = std::vector<std::pair<std::string, std::string>>;
    auto collect = [](const char* key, const char* value, PTR_INT_CAST user) {
        reinterpret_cast<PAIRS*>(user)->emplace_back(key, value);
    };
    // The explicit lengths of 6 are needed because the literals hold a zero byte, at which the
    // constructor would otherwise stop.
    const std::string file = std::string("a\n\t1\n") + std::string("\0x\n\t2\n", 6) + "\x01y\n\t\x01z\n" +
                             std::string("v\n\t\0w\n", 6) + "b\n\t3\n";
    // As the expected pairs show, a NUL reads as the escape "\x01,DC00\x01" and a 0x01 byte as
    // "\x01,DC01\x01". So the NUL line is a key, not taken as empty or as a comment.
    const PAIRS file_order = {{"a", "1"},
                              {"\x01,DC00\x01x", "2"},
                              {"\x01,DC01\x01y", "\x01,DC01\x01z"},
                              {"v", "\x01,DC00\x01w"},
                              {"b", "3"}};
    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        tree.write_file("n.cfg", file);
        CONFIG_FILE config("n.cfg", cached);
        PAIRS seen;
        // Visited by a temporary uncached object, so the pairs come in file order whatever
        // config's mode.
        CONFIG_FILE("n.cfg", 0).enumerate(&folder, collect, reinterpret_cast<PTR_INT_CAST>(&seen));
        EXPECT_EQ(seen, file_order);
        char value[CONFIG_VALUE_SIZE];
        ASSERT_TRUE(config.get_string(&folder, "b", value));
        EXPECT_STREQ(value, "3");
        // The escaped form is the key to ask for, and it finds the entry read from the NUL line.
        ASSERT_TRUE(config.get_string(&folder, "\x01,DC00\x01x", value));
        EXPECT_STREQ(value, "2");
        ASSERT_TRUE(config.set_string(&folder, "c", "4"));
        // The save writes the escaped bytes back as the raw bytes they were read from, and appends
        // the new entry.
        EXPECT_EQ(tree.read_file("n.cfg"), file + "c\n\t4\n");
    }
}

// A call that answers true leaves no failure in the last error, also when it
// met a cut last entry on the way.
TEST_F(ConfigFileTest, ASuccessLeavesNoFailureBehind)
{
    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        // The file ends on the key line "last" with no value.
        tree.write_file("t.cfg", "a\n\t1\nlast\n");
        CONFIG_FILE config("t.cfg", cached);
        ASSERT_TRUE(config.set_string(&folder, "a", "2"));
        // Code 0, even though the uncached lookups in the first test leave 0x0101 for a file
        // ending this way.
        EXPECT_EQ(last_error_code(), 0);
        tree.write_file("t.cfg", "a\n\t1\nlast\n");
        CONFIG_FILE reader("t.cfg", cached);
        char value[CONFIG_VALUE_SIZE];
        ASSERT_TRUE(reader.get_string(&folder, "a", value));
        EXPECT_EQ(last_error_code(), 0);
    }
}

// A name that leads to a folder is a file that cannot be opened, not an
// empty one; the folder is left as it was.
TEST_F(ConfigFileTest, ANameThatIsAFolderCannotBeOpened)
{
    tree.write_file("folder/inside", "x");
    // A link to the folder: both the link and the folder itself are tried as the file name.
    ASSERT_EQ(symlink(tree.sub("folder").c_str(), tree.sub("linked.cfg").c_str()), 0);
    for (const char* name : {"linked.cfg", "folder"}) {
        for (INT_U8 cached : {0, 1}) {
            SCOPED_TRACE(std::string(name) + (cached ? " cached" : " uncached"));
            CONFIG_FILE config(name, cached);
            char value[CONFIG_VALUE_SIZE];
            // exists answers false for a folder, and the read and the save both fail with 0x1002.
            EXPECT_FALSE(config.exists(&folder));
            EXPECT_FALSE(config.get_string(&folder, "k", value));
            EXPECT_EQ(last_error_code(), 0x1002);
            EXPECT_FALSE(config.set_string(&folder, "k", "v"));
            EXPECT_EQ(last_error_code(), 0x1002);
            EXPECT_EQ(folder_names(tree.sub("folder")), std::set<std::string>{"inside"});
            EXPECT_EQ(tree.read_file("folder/inside"), "x");
        }
    }
}

// A save by root keeps a user's file the user's, and never carries a set-id
// bit over to the new file.
TEST_F(ConfigFileTest, ASaveKeepsTheOwnerAndDropsSetIdBits)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file another owner";
    const uid_t user = 4321;
    const gid_t group = 4322;
    // Modes with set-group-id, set-user-id, or both.
    for (mode_t mode : {02640, 04640, 06750}) {
        for (INT_U8 cached : {0, 1}) {
            SCOPED_TRACE(std::to_string(mode) + (cached ? " cached" : " uncached"));
            tree.write_file("o.cfg", "k\n\told\n");
            ASSERT_EQ(chown(tree.sub("o.cfg").c_str(), user, group), 0);
            ASSERT_EQ(chmod(tree.sub("o.cfg").c_str(), mode), 0);
            CONFIG_FILE config("o.cfg", cached);
            ASSERT_TRUE(config.set_string(&folder, "k", "new"));
            struct stat status = {};
            // lstat looks at the name itself, so a name replaced by a new file shows that file's
            // owner and mode.
            ASSERT_EQ(lstat(tree.sub("o.cfg").c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, user);
            EXPECT_EQ(status.st_gid, group);
            // Only the permission bits may remain; the set-id bits must be gone after the save.
            EXPECT_EQ(status.st_mode & 07777, mode & 0777);
            EXPECT_EQ(tree.read_file("o.cfg"), "k\n\tnew\n");
        }
    }
}

// In a sticky folder that everyone may write to, a link is followed only when
// it belongs to the saver or to the folder's owner, as the system itself
// follows links there. A link another user planted is replaced by the
// settings where the saver may replace it (the saver owns the folder, or is
// root), else the save fails; the file it leads to is never read or written.
TEST_F(ConfigFileTest, ALinkPlantedInASharedFolderIsReplacedNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    const uid_t user = 4321;
    const uid_t other = 4400;
    const uid_t third = 4500;
    // FOLLOWED: the save writes through the link. REPLACED: the link becomes a regular file of the
    // saver's. REFUSED: the save fails and the link stays.
    enum OUTCOME { FOLLOWED, REPLACED, REFUSED };
    struct CASE
    {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        uid_t saver;
        OUTCOME outcome;
    } cases[] = {
        {"another user's link in the user's sticky shared folder", 01777, user, other, user, REPLACED},
        {"another user's link in root's sticky shared folder", 01777, 0, other, user, REFUSED},
        {"root saving through another user's link in a third's shared folder", 01777, third, other, 0, REPLACED},
        {"the user's own link there", 01777, 0, user, user, FOLLOWED},
        {"a link of the folder's owner", 01777, other, other, user, FOLLOWED},
        {"another user's link in a folder without the sticky bit", 0777, 0, other, user, FOLLOWED},
    };
    // Lets the other users pass through the tree's top folder into the run folders, which are
    // 0755.
    ASSERT_EQ(chmod(tree.path().c_str(), 0711), 0);
    int run = 0;
    for (const CASE& c : cases) {
        for (INT_U8 cached : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (cached ? " (cached)" : " (uncached)"));
            const std::string at = "case" + std::to_string(run++);
            tree.make_folder(at + "/shared");
            tree.write_file(at + "/home/.profile", "old\n\t1\n");
            ASSERT_EQ(chmod(tree.sub(at).c_str(), 0755), 0);
            ASSERT_EQ(chown(tree.sub(at + "/home").c_str(), user, user), 0);
            ASSERT_EQ(chown(tree.sub(at + "/home/.profile").c_str(), user, user), 0);
            ASSERT_EQ(chown(tree.sub(at + "/shared").c_str(), c.folder_owner, c.folder_owner), 0);
            ASSERT_EQ(chmod(tree.sub(at + "/shared").c_str(), c.folder_mode), 0);
            const std::string link = tree.sub(at + "/shared/app.cfg");
            // A link in the shared folder to the user's file, then made to belong to link_owner.
            ASSERT_EQ(symlink(tree.sub(at + "/home/.profile").c_str(), link.c_str()), 0);
            ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);

            FOLDER shared = folder_at(tree.sub(at + "/shared"));
            const CHILD_RUN child = run_in_child([&]() {
                // Only the effective ids change, group first, so the child can still act as the
                // saver.
                if (c.saver != 0 && (setegid(c.saver) != 0 || seteuid(c.saver) != 0))
                    return 10;
                CONFIG_FILE config("app.cfg", cached);
                char value[CONFIG_VALUE_SIZE];
                // Nothing is read through a link that is not followed.
                if (config.get_string(&shared, "old", value) != (c.outcome == FOLLOWED))
                    return 11;
                // Empties what the lookup loaded, so the save below reads again through the same
                // checks.
                config.init("app.cfg", cached);
                if (config.set_string(&shared, "k", "v") != (c.outcome != REFUSED))
                    return 12;
                // A refused save must fail with 0x1002. Return codes: 10 to 13 are decoded by the
                // message below.
                return c.outcome != REFUSED || last_error_code() == 0x1002 ? 0 : 13;
            });
            ASSERT_EQ(child.status, 0) << "10: no other user, 11: read wrongly, 12: saved wrongly, 13: error";
            struct stat status = {};
            ASSERT_EQ(lstat(link.c_str(), &status), 0);
            if (c.outcome == FOLLOWED) {
                EXPECT_TRUE(S_ISLNK(status.st_mode));
                EXPECT_EQ(tree.read_file(at + "/home/.profile"), "old\n\t1\nk\n\tv\n");
            } else {
                // Whenever the link is not followed, the file it leads to keeps its old text.
                EXPECT_EQ(tree.read_file(at + "/home/.profile"), "old\n\t1\n") << "the planted link's target";
            }
            if (c.outcome == REPLACED) {
                EXPECT_TRUE(S_ISREG(status.st_mode)) << "the link is replaced";
                // The replacing file belongs to the saver, not to the user who owned the link.
                EXPECT_EQ(status.st_uid, c.saver);
                EXPECT_EQ(tree.read_file(at + "/shared/app.cfg"), "k\n\tv\n");
            }
            if (c.outcome == REFUSED) {
                EXPECT_TRUE(S_ISLNK(status.st_mode)) << "another user's link stays";
            }
            // Neither folder gains or loses a name: no temporary file is left.
            EXPECT_EQ(folder_names(tree.sub(at + "/home")), std::set<std::string>{".profile"});
            EXPECT_EQ(folder_names(tree.sub(at + "/shared")), std::set<std::string>{"app.cfg"});
        }
    }
}

TEST_F(ConfigFileTest, AKillLeavesTheOldSettingsOrTheNew)
{
    for (INT_U8 cached : {0, 1}) {
        // The file in the form this mode writes back, so any whole save of k17 gives settings_text
        // with that value.
        const std::string before = settings_text(!cached);
        // The settings as they must be after a kill: old or new, whole; and
        // the next save works.
        auto expect_whole = [&]() {
            // An uncached reader takes k17's current value and checks that the whole file matches
            // that value. So the file must be a whole old or new version, never a mix. A fresh
            // save must then still work.
            CONFIG_FILE reader("k.cfg", 0);
            char value[CONFIG_VALUE_SIZE] = "";
            ASSERT_TRUE(reader.get_string(&folder, "k17", value)) << last_error_text();
            EXPECT_EQ(tree.read_file("k.cfg"), settings_text(!cached, value));
            CONFIG_FILE writer("k.cfg", cached);
            EXPECT_TRUE(writer.set_string(&folder, "k17", "after"));
            EXPECT_EQ(tree.read_file("k.cfg"), settings_text(!cached, "after"));
        };

        // Killed as a file being written grows past a margin (SIGXFSZ).
        for (double share : {0.0, 0.5, 0.99}) {
            SCOPED_TRACE(std::string(cached ? "cached" : "uncached") + ", killed at " + std::to_string(share));
            tree.write_file("k.cfg", before);
            CHILD_RUN child = run_in_child([&]() {
                // The default action kills the child when a write passes the limit. No core file
                // is written, since RLIMIT_CORE is 0.
                signal(SIGXFSZ, SIG_DFL);
                struct rlimit no_core = {0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                // share × size + 1 bytes. For example, share 0 gives 1 byte, so the child dies on
                // its first write past one byte.
                const rlim_t room = static_cast<rlim_t>(before.size() * share) + 1;
                struct rlimit limit = {room, room};
                setrlimit(RLIMIT_FSIZE, &limit);
                CONFIG_FILE config("k.cfg", cached);
                return config.set_string(&folder, "k17", "a new value") ? 0 : 1;
            });
            // The lambda could only return 0 or 1, so this status means the signal ended the
            // child.
            EXPECT_EQ(child.status, 1000 + SIGXFSZ);
            expect_whole();
        }

        // A writer saving k17 over and over, killed at moments spread over
        // its first saves.
        const int runs = 6;
        for (int i = 0; i < runs; i++) {
            SCOPED_TRACE(std::string(cached ? "cached" : "uncached") + ", run " + std::to_string(i));
            tree.write_file("k.cfg", before);
            // Flushes buffered output, so the child does not print it a second time.
            fflush(nullptr);
            pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                CONFIG_FILE config("k.cfg", cached);
                // The child saves until it is killed and never leaves this loop.
                for (int n = 0;; n++)
                    config.set_string(&folder, "k17", ("saved " + std::to_string(n)).c_str());
            }
            // Waits 0, 3, 6, 9, 12 or 15 ms before the kill, so the kills land at different points
            // in the first saves.
            usleep(static_cast<useconds_t>(3000 * i));
            kill(child, SIGKILL);
            // Reaps the child before checking, so no write of its can still be under way.
            waitpid(child, nullptr, 0);
            expect_whole();
        }
    }
}

} // namespace
