// "patch.xml" values: escaped so that each stays one attribute value and the
// deleted-file comment cannot end early, lines written whole, and every value
// read back unchanged through the XML reader and the packing tool.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "patch.h"
#include "patch_fixtures.h"

namespace {

// Each case pairs raw text and a value kind with the exact string patch_value must return. PLAIN
// turns quotes, ampersands, angle brackets, tabs, CR and LF into references, so the quote in the
// first case cannot open a second attribute. TEXT writes control bytes and backslashes as
// backslash escapes and leaves the line feed alone. COMMENTED rewrites each dash that follows a
// dash as &#45; (for example "a--b" becomes "a-&#45;b") and escapes ">", while lone dashes as in
// "-a-b-" stay.
TEST(PatchXmlValue, EscapesEverythingThatWouldLeaveTheValue)
{
    struct CASE
    {
        const char* text;
        PATCH_VALUE_KIND kind;
        const char* written;
    };
    const CASE cases[] = {
        {"a\"b switch_user=\"yes", PATCH_VALUE_PLAIN, "a&quot;b switch_user=&quot;yes"},
        {"R&D <x> -->", PATCH_VALUE_PLAIN, "R&amp;D &lt;x&gt; --&gt;"},
        {"a\tb\rc\nd", PATCH_VALUE_PLAIN, "a&#9;b&#xD;c&#xA;d"},
        {"\x02red\x03", PATCH_VALUE_TEXT, "\\x02red\\x03"},
        {"back\\slash", PATCH_VALUE_TEXT, "back\\\\slash"},
        {"back\\slash", PATCH_VALUE_PLAIN, "back\\slash"},
        {"two\nlines", PATCH_VALUE_TEXT, "two\nlines"},   // escape_newlines takes the line feed
        {"\xE9t\xE9", PATCH_VALUE_PLAIN, "\xE9t\xE9"},     // the text file writes the UTF-8 form
        {"a--b---c-->", PATCH_VALUE_COMMENTED, "a-&#45;b-&#45;&#45;c-&#45;&gt;"},
        {"-a-b-", PATCH_VALUE_COMMENTED, "-a-b-"},
        {"", PATCH_VALUE_TEXT, ""},
    };
    // Streaming the raw text names the failing case, because the table has duplicate inputs with
    // different kinds.
    for (const CASE& c : cases)
        EXPECT_EQ(c.written, patch_value(c.text, c.kind)) << c.text;
}

// escape_newlines replaces every line feed with the five bytes "&#xA;" and returns a C string, so
// long inputs check that nothing is cut.
TEST(PatchXmlValue, EscapeNewlinesReturnsTheWholeText)
{
    struct CASE
    {
        std::string text;
        std::string escaped;
    };
    // The expected text for 1023 line feeds is 1023 copies of the reference.
    std::string feeds;
    for (int i = 0; i < 1023; i++)
        feeds += "&#xA;";
    const CASE cases[] = {
        {"", ""},
        {"one\ntwo", "one&#xA;two"},
        {"\n\n", "&#xA;&#xA;"},
        {std::string(1023, '\n'), feeds},
    };
    for (const CASE& c : cases) {
        // The result is copied into a std::string at once, so it is compared by value.
        const std::string escaped = escape_newlines(c.text.c_str());
        EXPECT_EQ(c.escaped, escaped);
    }
    // 1023 line feeds times five bytes gives 5115, so the full result comes back.
    EXPECT_EQ(5115u, strlen(escape_newlines(std::string(1023, '\n').c_str())));
    // A null input yields an empty string rather than a null pointer, which EXPECT_STREQ would
    // reject.
    EXPECT_STREQ("", escape_newlines(nullptr));
}

// Awkward values in every kind of field, through the generator, the XML
// reader and the packing tool.
TEST_F(PATCH_TEST, AwkwardValuesReadBackUnchanged)
{
    // The language block is written in its escaped form. The reader turns the ç reference and the
    // UTF-8 é into single bytes (checked below), and the generator writes both back as UTF-8.
    const std::string language = "\t\t<LANGUAGE_TITLE string=\"Fran&#xE7;ais \xC3\xA9\"/>\n"
                                 "\t\t<QUIT_TITLE string=\"say &quot;hi&quot; &amp; &lt;b&gt; --&gt;\"/>\n"
                                 "\t\t<QUIT_MSG string=\"a&#9;b&#xD;c\"/>\n"
                                 "\t\t<COPY_ERROR_MSG string=\"\\x02red\\x03 back\\\\slash\"/>\n"
                                 "\t\t<PATCH_MSG string=\"one&#xA;two\"/>\n"
                                 "\t\t<FORWARD string=\"" +
                                 [] {
                                     std::string feeds;
                                     for (int i = 0; i < 1023; i++)
                                         feeds += "&#xA;";
                                     return feeds;
                                 }() +
                                 "\"/>\n";
    // The version reads back as 1 "q" & <b>. The empty LOG path is later written as "$HERE/patch"
    // with an empty system path.
    const std::string head = "\t<APPLICATION version=\"1 &quot;q&quot; &amp; &lt;b&gt;\" build_number=\"1\"/>\n"
                             "\t<LOG dest_path_from_inst_loc=\"\"/>\n";
    // Names as they appear in the description are escaped, while the package file paths hold the
    // raw characters.
    const std::string odd = "q&quot;u&amp;o&lt;t&gt;e.txt";
    const std::string gone = "x--y--&gt;.txt";
    // odd's content differs between the two packages and gone exists only in the first, so the run
    // must report one changed file and one deleted file.
    PATCH_PACKAGE first{head,
                        {installation("full", file_line(odd) + file_line(gone))},
                        {{"files/q\"u&o<t>e.txt", "one"}, {"files/x--y-->.txt", "gone"}}};
    PATCH_PACKAGE second{head, {installation("full", file_line(odd))}, {{"files/q\"u&o<t>e.txt", "two"}}};
    pack("old", first, "a.pkg", language);
    pack("new", second, "b.pkg", language);

    // The argument pairs the old package with the new one, and the console prints the raw,
    // unescaped names.
    const std::string console = run("old/a.pkg=new/b.pkg");
    EXPECT_NE(std::string::npos, console.find("\t\tFile changed - files/q\"u&o<t>e.txt\n")) << console;
    EXPECT_NE(std::string::npos, console.find("\t\tFile deleted - files/x--y-->.txt\n")) << console;
    const std::string patch = tree.read_file("app/data/old/patch.xml");

    // The 0xE9 of the text as its two UTF-8 bytes; the longest line whole.
    EXPECT_NE(std::string::npos, patch.find("Fran\xC3\xA7" "ais \xC3\xA9\"")) << "UTF-8 form";
    // The 1023-reference FORWARD value must appear as one complete line.
    std::string feeds;
    for (int i = 0; i < 1023; i++)
        feeds += "&#xA;";
    EXPECT_NE(std::string::npos, patch.find("\n\t\t<FORWARD string=\"" + feeds + "\"/>\n"));
    EXPECT_NE(std::string::npos,
              patch.find("\t<LOG dest_path_from_inst_loc=\"$HERE/patch\" system_dest_path_from_inst_loc=\"\"/>\n"));
    // The comment holds no "--" between its delimiters.
    const size_t open = patch.find("<!--");
    ASSERT_NE(std::string::npos, open);
    // Searching from open + 4 skips the opener, so a "-->" shared with "<!--" is not taken as the
    // close.
    const size_t close = patch.find("-->", open + 4);
    ASSERT_NE(std::string::npos, close);
    // "--" inside an XML comment is not allowed, so the deleted file's name must be broken up as
    // in the COMMENTED case.
    EXPECT_EQ(std::string::npos, patch.substr(open + 4, close - open - 4).find("--"));
    EXPECT_NE(std::string::npos, patch.find("src_name=\"x-&#45;y-&#45;&gt;.txt\"", open));

    // The package loaded directly serves as the reference for every language text.
    std::unique_ptr<DATABASE> original(new DATABASE());
    {
        // Loading a package changes the shared style sets and other toolkit state, and the scope
        // puts them back when the block ends.
        SKIN_GLOBALS_SCOPE globals;
        original->data_folder = existing_folder_at(tree.sub("app/data/old"));
        ASSERT_TRUE(original->load_package("a.pkg"));
    }
    std::unique_ptr<DATABASE> packed(new DATABASE());
    // The generated patch.xml goes through the reader and the packing tool into packed.
    check_reads_and_packs("app/data/old/patch.xml", "new", packed.get());
    ASSERT_EQ(1, packed->language_sz);
    for (int id = 0; id < LANGUAGE_TEXT_COUNT; id++)
        EXPECT_STREQ(original->languages[0].texts[id], packed->languages[0].texts[id]) << language_text_names[id];
    // Both accented letters are single bytes after reading, whatever their form in patch.xml.
    EXPECT_STREQ("Fran\xE7" "ais \xE9", packed->languages[0].texts[LANGUAGE_TITLE]);
    EXPECT_STREQ("\x02red\x03 back\\slash", packed->languages[0].texts[COPY_ERROR_MSG]);
    EXPECT_STREQ("1 \"q\" & <b>", packed->APPLICATION.version);
    ASSERT_EQ(1, packed->install_sz);
    // The deleted file exists only inside the comment, so the reader sees just one file entry.
    ASSERT_EQ(1, packed->installations[0].file_sz) << "the deleted file stays in the comment";
    EXPECT_STREQ("q\"u&o<t>e.txt", packed->installations[0].files[0].src_name);
    EXPECT_STREQ("$HERE/patch", packed->LOG.dest_path_from_inst_loc);
    EXPECT_STREQ("", packed->LOG.system_dest_path_from_inst_loc);
    EXPECT_STREQ("", packed->PATCH.dest_path_from_inst_loc);
    EXPECT_EQ(1, packed->PATCH.do_check);
}

} // namespace
