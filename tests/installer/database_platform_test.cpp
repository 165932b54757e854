// Platform codes and the file-entry filter.
#include <gtest/gtest.h>

#include "database.h"

namespace {

// One row of the check table: a platform entry as a file record would hold it, the os_version
// stored in system_info before the check, and whether the entry should apply on that machine.
struct CHECK_CASE
{
    const char* platform;
    INT_U32 os_version;
    bool applies;
};

} // namespace

TEST(DatabasePlatform, CheckPlatformDecidesForThisMachine)
{
    // The rows pin the rules down case by case. The name before the colon matches only in
    // lowercase ("Linux" fails), and an empty entry applies everywhere. The bit list after the
    // colon accepts either case and a bare "64". An empty name (":linux") or an empty list
    // ("linux:") rejects the entry, while "linux:,64bit" is accepted. In this table "32bit" holds
    // for 256 but not 257, and "64bit" the other way round.
    const CHECK_CASE cases[] = {
        {"", 257, true},
        {"linux", 256, true},
        {"linux_i86", 257, true},
        {"Linux", 257, false},
        {"windows", 257, false},
        {"win32", 256, false},
        {"macosx", 257, false},
        {"LSB", 256, true},
        {"LSB", 257, true},
        {"msb", 256, false},
        {"MSB", 257, false},
        {"lsb:64bit", 256, true},
        {"linux:32bit", 256, true},
        {"linux:32bit", 257, false},
        {"linux:32bit,64bit", 256, true},
        {"linux:32bit,64bit", 257, true},
        {"linux:64BIT", 257, true},
        {"linux:64BIT", 256, false},
        {"linux:64", 257, true},
        {"linux:64", 256, false},
        {"linux:,64bit", 256, true},
        {"linux:,64bit", 257, true},
        {"linux:", 257, false},
        {":linux", 257, false},
        {"windows:32bit", 256, false},
        {"windows:64bit", 257, false},
        {"linux:unknown", 0, true},
        {"linux:unk", 4358, true},
        {"linux:unknown", 10649, true},
        {"linux:unknown", 257, false},
        {"linux:32bit", 0, false},
        {"linux:64bitx", 257, false},
        {"linux:32bit,", 257, false},
        {"linux_i86:64bit", 257, true},
    };
    // One database serves every row and only os_version changes, so no answer may depend on state
    // left by an earlier row.
    DATABASE db;
    for (const CHECK_CASE& c : cases) {
        db.system_info.os_version = c.os_version;
        MARN_STRING platform(c.platform);
        EXPECT_EQ(db.check_platform(platform), c.applies) << c.platform << " on " << c.os_version;
        // With no code given, platform_matches must agree with check_platform on every row.
        EXPECT_EQ(db.platform_matches(platform, nullptr), c.applies) << c.platform << " on " << c.os_version;
        // MARN_STRING may hold a null text for the empty entry, so null is compared as "". Neither
        // call may rewrite the entry in place.
        EXPECT_STREQ(platform.text != nullptr ? platform.text : "", c.platform);   // the entry is not changed
    }
}

TEST(DatabasePlatform, PlatformMatchesAGivenCode)
{
    struct CASE
    {
        const char* platform;
        INT_U8 code;
        bool applies;
    };
    // Here each entry is matched against the given code instead of this machine. The empty entry
    // matches even 200, a code that has no name.
    const CASE cases[] = {
        {"msb", 17, true},     {"msb", 1, false},      {"lsb", 130, true},    {"LSB", 133, true},
        {"lsb", 134, false},   {"lsb", 0, false},      {"win32", 33, true},   {"windows:64bit", 33, true},
        {"linux_i86", 1, true}, {"linux", 17, false},  {"macosx", 17, true},  {"", 200, true},
        {"gp2x", 129, true},   {"nds", 132, true},     {"psp", 131, true},    {"Linux", 1, false},
    };
    DATABASE db;
    for (const CASE& c : cases) {
        MARN_STRING platform(c.platform);
        EXPECT_EQ(db.platform_matches(platform, &c.code), c.applies) << c.platform << " / " << (int)c.code;
    }
}

TEST(DatabasePlatform, NamesAndCodesConvert)
{
    struct CASE
    {
        const char* name;
        bool accepted;
        INT_U8 code;
    };
    const CASE cases[] = {
        {"WIN32", true, 33},     {"windows", true, 33},  {"linux_i86", true, 1}, {"Linux", true, 1},
        {"macosx", true, 17},    {"gp2x", true, 129},    {"winmob_arm", true, 130}, {"psp", true, 131},
        {"NDS", true, 132},      {"amiga", false, 0},    {"", false, 0},         {"linux:64bit", false, 0},
    };
    for (const CASE& c : cases) {
        // A fresh database for each row, with platform_code preset to 77, shows that a rejected
        // name leaves the code untouched. Names are accepted in any case (WIN32, Linux, NDS), but
        // a qualified entry such as "linux:64bit" is not.
        DATABASE db;
        db.platform_code = 77;
        EXPECT_EQ(db.platform_from_name(c.name), c.accepted) << c.name;
        EXPECT_EQ(db.platform_code, c.accepted ? c.code : 77) << c.name;
    }
    // Names come back in lowercase. Codes without a name (0, 133, 200) give the empty string.
    const std::pair<INT_U8, const char*> names[] = {{1, "linux"},   {17, "macosx"},     {33, "windows"},
                                                    {129, "gp2x"},  {130, "winmob_arm"}, {131, "psp"},
                                                    {132, "nds"},   {200, ""},          {0, ""}, {133, ""}};
    for (const auto& n : names)
        EXPECT_STREQ(DATABASE::platform_name(n.first), n.second) << (int)n.first;

    // Shortcut type names match in any case but only whole: "applications" gives 0, just as an
    // unknown name does.
    const std::pair<const char*, INT_U8> types[] = {{"application", 1}, {"WebLink", 2}, {"TEXTFILE", 3},
                                                    {"link", 0},        {"", 0},        {"applications", 0}};
    for (const auto& t : types)
        EXPECT_EQ(shortcut_type_from_name(t.first), t.second) << t.first;
}
