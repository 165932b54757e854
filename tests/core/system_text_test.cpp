#include "core/system_text.h"

#include <gtest/gtest.h>

#include <string>

#include "script_texts.h"

namespace {

struct CONVERSION
{
    const char* library;
    const char* system;
};

// Library texts and the bytes they name on the system, both ways.
const CONVERSION both_ways[] = {
    {"readme.txt", "readme.txt"},
    {"f\xFCr.txt", "f\xC3\xBCr.txt"},
    {"a\x01,2013\x01" "b.txt", "a\xE2\x80\x93" "b.txt"},
    {"\x01,4E2D,6587\x01", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"two words", "two words"},
    {"Cartes c\xE9lestes", "Cartes c\xC3\xA9lestes"},
    // Bytes that are no UTF-8 come back as escapes and go out as the same bytes.
    {"f\x01,DCFC\x01r", "f\xFCr"},
    {"\x01,DC01\x01", "\x01"},
    {"\x01,DCC0,DCAF\x01", "\xC0\xAF"},              // overlong '/'
    {"\x01,DCED,DCA0,DC80\x01", "\xED\xA0\x80"},     // an encoded surrogate
    {"x\x01,DCE4,DCB8\x01", "x\xE4\xB8"},            // cut short at the end
    {"\x01,DCF4,DC90,DC80,DC80\x01", "\xF4\x90\x80\x80"},   // above U+10FFFF
    // Above U+FFFF: a surrogate pair in the run.
    {"\x01,D83D,DE00\x01", "\xF0\x9F\x98\x80"},
    {"\x01,4E2D\x01x\x01,DCFF\x01", "\xE4\xB8\xADx\xFF"},
    {"\x01,4E2D\x01,a", "\xE4\xB8\xAD,a"},    // a comma after a run is a character
};

TEST(SystemText, LibraryTextsBecomeTheirUtf8Bytes)
{
    for (const CONVERSION& c : both_ways)
        EXPECT_EQ(system_text_from_text(c.library), c.system) << c.system;
}

TEST(SystemText, SystemBytesBecomeLibraryTexts)
{
    for (const CONVERSION& c : both_ways)
        EXPECT_EQ(text_from_system_text(c.system), c.library) << c.system;
}

TEST(SystemText, PunctuationAfterAWideCharacterCrossesOnceBothWays)
{
    for (const PUNCTUATED_TEXT& text : punctuated_texts()) {
        EXPECT_EQ(system_text_from_text(text.library.c_str()), text.utf8) << text.utf8;
        EXPECT_EQ(text_from_system_text(text.utf8.c_str()), text.library) << text.utf8;
    }
}

TEST(SystemText, RunsAreReadAsTheTextFileWriterReadsThem)
{
    const CONVERSION cases[] = {
        {"\x01" "4e2d" "6587\x01", "\xE4\xB8\xAD\xE6\x96\x87"},   // no commas, lower case
        {"a\x01,4E2D", "a\xE4\xB8\xAD"},                         // left open at the end
        {"\x01,4EZ,6587\x01", "\xE6\x96\x87"},                   // broken group dropped
        // What no run writer makes, and what must not spell a separator.
        {"\x01,002F\x01", "?"},
        {"\x01,002E,002E\x01", "??"},
        {"\x01,0000\x01" "a", "?a"},
        {"\x01,D83D\x01x", "?x"},          // high surrogate alone
        {"\x01,DC41\x01", "?"},            // low surrogate that is no escape
        {"\x01,DE00\x01", "?"},
        {"", ""},
    };
    for (const CONVERSION& c : cases)
        EXPECT_EQ(system_text_from_text(c.library), c.system) << c.system;
}

// Every pair of bytes a name can hold survives the way there and back.
TEST(SystemText, EveryTwoByteNameRoundTrips)
{
    int failures = 0;
    for (int first = 1; first < 256; ++first)
        for (int second = 0; second < 256; ++second) {
            std::string bytes(1, static_cast<char>(first));
            if (second != 0)
                bytes += static_cast<char>(second);
            if (system_text_from_text(text_from_system_text(bytes.c_str()).c_str()) != bytes && ++failures < 5)
                ADD_FAILURE() << "bytes " << first << " " << second;
        }
    EXPECT_EQ(failures, 0);
}

TEST(SystemText, BufferFormsRefuseRatherThanCut)
{
    char output[8];
    EXPECT_TRUE(system_text_from_text("f\xFCr", output, sizeof output));
    EXPECT_STREQ(output, "f\xC3\xBCr");
    EXPECT_FALSE(system_text_from_text("\x01,4E2D,6587\x01", output, 6));
    EXPECT_STREQ(output, "");
    EXPECT_TRUE(text_from_system_text("\xE4\xB8\xAD", output, sizeof output));
    EXPECT_STREQ(output, "\x01,4E2D\x01");
    EXPECT_FALSE(text_from_system_text("\xE4\xB8\xAD\xE6\x96\x87", output, sizeof output));
    EXPECT_STREQ(output, "");
    EXPECT_FALSE(text_from_system_text(nullptr, output, sizeof output));
    EXPECT_EQ(system_text_from_text(nullptr), "");
}

} // namespace
