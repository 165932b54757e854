#include "core/config_file.h"

#include "core/error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class ConfigFileTest : public ::testing::Test
{
protected:
    ConfigFileTest() { snprintf(folder.path, sizeof(folder.path), "%s", tree.path().c_str()); }

    TEMP_TREE tree;
    FOLDER folder;
};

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
            tree.write_file("t.cfg", c.file);
            CONFIG_FILE config("t.cfg", cached);
            char value[CONFIG_VALUE_SIZE] = "unchanged";
            EXPECT_EQ(config.get_string(&folder, c.key, value), c.found);
            if (c.found) {
                EXPECT_STREQ(value, c.value);
            }
            EXPECT_EQ(last_error_code(), cached ? c.cached_error : c.uncached_error);
        }
    }
}

TEST_F(ConfigFileTest, LongValueLinesAreCutAndTheRestReadAsALine)
{
    tree.write_file("t.cfg", "k\n" + std::string(1500, 'v') + "\n");
    CONFIG_FILE config("t.cfg", 0);
    char value[CONFIG_VALUE_SIZE];
    ASSERT_TRUE(config.get_string(&folder, "k", value));
    EXPECT_EQ(std::string(value), std::string(1023, 'v'));
}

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
    CONFIG_FILE config("n.cfg", 1);
    ASSERT_TRUE(config.set_int(&folder, "hex", 255, 1));
    ASSERT_TRUE(config.set_int(&folder, "dec", static_cast<INT_U32>(-5), 0));
    ASSERT_TRUE(config.set_double(&folder, "pi", 3.14159, 2));
    ASSERT_TRUE(config.set_string(&folder, "word", "abc"));
    EXPECT_EQ(tree.read_file("n.cfg"), "hex\n\tFF\ndec\n\t-5\npi\n\t3.14\nword\n\tabc\n");

    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached);
        CONFIG_FILE reader("n.cfg", cached);
        INT_S32 number = 7;
        EXPECT_TRUE(reader.get_int(&folder, "hex", &number, 0));   // "FF" is no decimal number
        EXPECT_EQ(number, 7);
        EXPECT_TRUE(reader.get_int(&folder, "hex", &number, 1));
        EXPECT_EQ(number, 255);
        EXPECT_TRUE(reader.get_int(&folder, "dec", &number, 0));
        EXPECT_EQ(number, -5);
        FLOAT_64 real = 0;
        EXPECT_TRUE(reader.get_double(&folder, "pi", &real));
        EXPECT_DOUBLE_EQ(real, 3.14);
        EXPECT_TRUE(reader.get_double(&folder, "word", &real));
        EXPECT_DOUBLE_EQ(real, 3.14);
        EXPECT_FALSE(reader.get_int(&folder, "none", &number, 0));
        EXPECT_EQ(last_error_code(), 0x0100);
    }
}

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
    CONFIG_FILE config("new.cfg", 0);
    ASSERT_TRUE(config.set_string(&folder, "only", "one"));
    EXPECT_EQ(tree.read_file("new.cfg"), "only\n\tone\n");
    EXPECT_FALSE(tree.exists("new.cfg.tmp"));

    FOLDER missing;
    snprintf(missing.path, sizeof(missing.path), "%s/no/such/folder", tree.path().c_str());
    EXPECT_FALSE(config.set_string(&missing, "k", "v"));
    EXPECT_EQ(last_error_code(), 0x1002);
}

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
    auto collect = [](const char* key, const char* value, PTR_INT_CAST user) {
        reinterpret_cast<PAIRS*>(user)->emplace_back(key, value);
    };
    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached);
        tree.write_file("b.cfg", "a\n\t1\n \t\n\t2\n #hash\n\th\nb\n\t3\n");
        CONFIG_FILE config("b.cfg", cached);
        ASSERT_TRUE(config.set_string(&folder, "c", "4"));
        EXPECT_EQ(tree.read_file("b.cfg"), "a\n\t1\n\t#hash\n\th\nb\n\t3\nc\n\t4\n");
        CONFIG_FILE again("b.cfg", 0);
        PAIRS seen;
        again.enumerate(&folder, collect, reinterpret_cast<PTR_INT_CAST>(&seen));
        EXPECT_EQ(seen, (PAIRS{{"a", "1"}, {"#hash", "h"}, {"b", "3"}, {"c", "4"}}));
    }
}

TEST_F(ConfigFileTest, EnumerateVisitsKeyOrderCachedAndFileOrderUncached)
{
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
        EXPECT_EQ(seen, cached ? key_order : file_order);
    }
}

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
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    for (INT_U8 cached : {0, 1}) {
        SCOPED_TRACE(cached);
        tree.write_file("w.cfg", before);
        struct rlimit small = saved;
        small.rlim_cur = 8;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        CONFIG_FILE config("w.cfg", cached);
        bool stored = config.set_string(&folder, "old", "a value longer than the limit");
        INT_U16 error = last_error_code();
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(stored);
        EXPECT_EQ(error, 0x1008);
        // Both rewrites go through a file beside the old one, so it survives whole.
        EXPECT_EQ(tree.read_file("w.cfg"), before);
        EXPECT_FALSE(tree.exists("w.cfg.tmp"));
    }
    signal(SIGXFSZ, saved_handler);
}

} // namespace
