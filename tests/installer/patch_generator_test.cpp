// The patch generator on packages made by the packing tool: each case's
// console text and "patch.xml" against golden files under
// tests/data/installer/patch (MARN_UPDATE_GOLDEN=1 rewrites them), and every
// whole "patch.xml" read back as XML and packed again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "patch_fixtures.h"
#include "replace_check.h"

namespace {

std::string golden_folder() { return std::string(MARN_TEST_DATA) + "/installer/patch/"; }

void write_golden(const std::string& path, const std::string& bytes)
{
    mkdir(golden_folder().c_str(), 0755);
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Two versions of a package and the argument that compares them.
struct PATCH_CASE
{
    const char* name;
    PATCH_PACKAGE first;
    PATCH_PACKAGE second;
    const char* argument;
};

void PrintTo(const PATCH_CASE& c, std::ostream* stream) { *stream << c.name; }

const std::string two_files = file_line("a.txt") + file_line("b.txt");
// A first name whose path text cannot fit: refused whole, never cut.
const std::string long_argument = std::string(2100, 'x') + "=new/b.pkg";

const PATCH_CASE patch_cases[] = {
    {"identical",
     {"", {installation("full", two_files)}, {{"files/a.txt", "one"}, {"files/b.txt", "two"}}},
     {"", {installation("full", two_files)}, {{"files/a.txt", "one"}, {"files/b.txt", "two"}}},
     "old/a.pkg=new/b.pkg"},
    {"changed_contents",
     {"", {installation("full", two_files)}, {{"files/a.txt", "one"}, {"files/b.txt", "two"}}},
     {"", {installation("full", two_files)}, {{"files/a.txt", "one"}, {"files/b.txt", "TWO"}}},
     "old/a.pkg=new/b.pkg"},
    // A changed destination name or overwrite rule: deleted and added.
    {"changed_fields",
     {"", {installation("full", two_files)}, {{"files/a.txt", "one"}, {"files/b.txt", "two"}}},
     {"",
      {installation("full", file_line("a.txt", " dest_name=\"renamed.txt\"") +
                                file_line("b.txt", " overwrite=\"if_missing\""))},
      {{"files/a.txt", "one"}, {"files/b.txt", "two"}}},
     "old/a.pkg=new/b.pkg"},
    // 10 equal bytes, 1024 against 1025, two empty files, a difference in the
    // first byte only; one file dropped and one new.
    {"contents",
     {"",
      {installation("full", file_line("ten.txt") + file_line("sizes.txt") + file_line("empty.txt") +
                                file_line("first.txt") + file_line("gone.txt"))},
      {{"files/ten.txt", "0123456789"},
       {"files/sizes.txt", std::string(1024, 's')},
       {"files/empty.txt", ""},
       {"files/first.txt", "A" + std::string(2000, 'f')},
       {"files/gone.txt", "gone"}}},
     {"",
      {installation("full", file_line("ten.txt") + file_line("sizes.txt") + file_line("empty.txt") +
                                file_line("first.txt") + file_line("new.txt"))},
      {{"files/ten.txt", "0123456789"},
       {"files/sizes.txt", std::string(1025, 's')},
       {"files/empty.txt", ""},
       {"files/first.txt", "B" + std::string(2000, 'f')},
       {"files/new.txt", "new"}}},
     "old/a.pkg=new/b.pkg"},
    {"twice_in_first",
     {"", {installation("full", file_line("a.txt") + file_line("a.txt"))}, {{"files/a.txt", "one"}}},
     {"", {installation("full", file_line("a.txt"))}, {{"files/a.txt", "one"}}},
     "old/a.pkg=new/b.pkg"},
    {"twice_in_both",
     {"", {installation("full", file_line("a.txt") + file_line("a.txt"))}, {{"files/a.txt", "one"}}},
     {"", {installation("full", file_line("a.txt") + file_line("a.txt"))}, {{"files/a.txt", "one"}}},
     "old/a.pkg=new/b.pkg"},
    {"counts_differ",
     {"", {installation("one", ""), installation("two", "")}, {}},
     {"", {installation("one", ""), installation("two", ""), installation("three", "")}, {}},
     "old/a.pkg=new/b.pkg"},
    {"uninstaller_differs",
     {"",
      {installation("full", two_files, "\t\t<UNINSTALLER name=\"u\" filename=\"u.sh\" path=\"$HERE\"/>\n")},
      {{"files/a.txt", "one"}, {"files/b.txt", "two"}}},
     {"",
      {installation("full", two_files, "\t\t<UNINSTALLER name=\"u\" filename=\"u.sh\" path=\"$HERE/bin\"/>\n")},
      {{"files/a.txt", "one"}, {"files/b.txt", "two"}}},
     "old/a.pkg=new/b.pkg"},
    // The tool packs no description without an installation: the least there
    // is to compare is one installation without files.
    {"installation_without_files", {"", {installation("full", "")}, {}}, {"", {installation("full", "")}, {}},
     "old/a.pkg=new/b.pkg"},
    // Settings of the first, client records of the second.
    {"settings_and_clients",
     {"\t<WINDOW width=\"-1\" height=\"480\" fullscreen=\"yes\" show_bg_title=\"no\"/>\n"
      "\t<DIALOG x=\"3\" can_drag=\"yes\"/>\n"
      "\t<SKIN path=\"$HERE/skin\"/>\n"
      "\t<CHECK_DESKTOP_SIZE width=\"800\" height=\"600\"/>\n"
      "\t<INSTALLER_CLIENT path=\"\" filename=\"old.bin\" destname=\"old\" platform=\"linux\"/>\n",
      {installation("full", two_files)},
      {{"files/a.txt", "one"}, {"files/b.txt", "two"}}},
     {"\t<INSTALLER_CLIENT path=\"clients\" filename=\"c.bin\" destname=\"c\" platform=\"linux\" compress_data=\"yes\"/>\n"
      "\t<INSTALLER_CLIENT filename=\"d.bin\"/>\n",
      {installation("full", two_files)},
      {{"files/a.txt", "one"}, {"files/b.txt", "two"}, {"clients/c.bin", "c"}}},
     "old/a.pkg=new/b.pkg"},
    {"at_names",
     {"", {installation("full", two_files)}, {{"files/a.txt", "one"}, {"files/b.txt", "two"}}},
     {"", {installation("full", two_files)}, {{"files/a.txt", "one"}, {"files/b.txt", "2"}}},
     "@APPDATA/old/a.pkg=@APPDATA/new/b.pkg"},
    {"mixed_names",
     {"", {installation("full", two_files)}, {{"files/a.txt", "one"}, {"files/b.txt", "two"}}},
     {"", {installation("full", two_files)}, {{"files/a.txt", "1"}, {"files/b.txt", "two"}}},
     "old/a.pkg=$APPDATA/new/b.pkg"},
    {"no_equals", {"", {installation("full", "")}, {}}, {"", {installation("full", "")}, {}}, "old/a.pkg"},
    {"no_argument", {"", {installation("full", "")}, {}}, {"", {installation("full", "")}, {}}, ""},
    {"first_missing", {"", {installation("full", "")}, {}}, {"", {installation("full", "")}, {}},
     "old/none.pkg=new/b.pkg"},
    {"second_missing", {"", {installation("full", "")}, {}}, {"", {installation("full", "")}, {}},
     "old/a.pkg=new/none.pkg"},
    {"long_name", {"", {installation("full", "")}, {}}, {"", {installation("full", "")}, {}}, long_argument.c_str()},
};

class PATCH_GENERATOR_TEST : public PATCH_TEST, public ::testing::WithParamInterface<PATCH_CASE>
{
};

TEST_P(PATCH_GENERATOR_TEST, ConsoleAndFileMatchTheGoldenFiles)
{
    const PATCH_CASE& c = GetParam();
    pack("old", c.first, "a.pkg");
    pack("new", c.second, "b.pkg");
    // The tree's own path stands as "$TREE" in the golden files.
    std::string console = run(c.argument);
    for (size_t at; (at = console.find(tree.path())) != std::string::npos;)
        console.replace(at, tree.path().size(), "$TREE");
    const bool written = tree.exists("app/data/old/patch.xml");
    const std::string patch = written ? tree.read_file("app/data/old/patch.xml") : std::string();

    const std::string console_golden = golden_folder() + c.name + ".console.txt";
    const std::string patch_golden = golden_folder() + c.name + ".patch.xml";
    if (getenv("MARN_UPDATE_GOLDEN") != nullptr) {
        write_golden(console_golden, console);
        if (written)
            write_golden(patch_golden, patch);
        else
            remove(patch_golden.c_str());
    }
    EXPECT_EQ(read_whole_file(console_golden), console);
    EXPECT_EQ(read_whole_file(patch_golden), patch);
    EXPECT_FALSE(tree.exists("app/data/new/patch.xml")) << "written only beside the first package";

    const std::string done = "\nDone\n-------------------------\n";
    if (console.size() >= done.size() && console.compare(console.size() - done.size(), done.size(), done) == 0) {
        std::unique_ptr<DATABASE> packed(new DATABASE());
        check_reads_and_packs("app/data/old/patch.xml", "new", packed.get());
    }
}

// The console speaks UTF-8, like every other message: the names of the
// report are shown with their characters, not in the databases' run form.
TEST_F(PATCH_TEST, ReportShowsNamesInUtf8)
{
    const std::string stars = "\xE6\x98\x9F\xE5\x9B\xBE.txt";   // U+661F U+56F3
    const std::string for_ = "f\xC3\xBCr.txt";
    const std::string middle = "\xE4\xB8\xAD.txt";
    pack("old", {"", {installation("full", file_line(stars) + file_line(for_))},
                 {{"files/" + stars, "one"}, {"files/" + for_, "two"}}},
         "a.pkg");
    pack("new", {"", {installation("full", file_line(stars) + file_line(middle))},
                 {{"files/" + stars, "ONE"}, {"files/" + middle, "three"}}},
         "b.pkg");
    const std::string console = run("old/a.pkg=new/b.pkg");
    EXPECT_NE(std::string::npos, console.find("\t\tFile changed - files/" + stars + "\n")) << console;
    EXPECT_NE(std::string::npos, console.find("\t\tFile deleted - files/" + for_ + "\n")) << console;
    EXPECT_NE(std::string::npos, console.find("\t\tFile added - files/" + middle + "\n")) << console;
    EXPECT_EQ(std::string::npos, console.find('\x01')) << console;
}

INSTANTIATE_TEST_SUITE_P(Cases, PATCH_GENERATOR_TEST, ::testing::ValuesIn(patch_cases),
                         [](const ::testing::TestParamInfo<PATCH_CASE>& info) { return std::string(info.param.name); });

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class PATCH_REPLACING_TEST : public PATCH_TEST, public ::testing::WithParamInterface<REPLACE_CASE>
{
protected:
    // Runs the generator on argument with its console thrown away, for the
    // writer that is killed: GoogleTest captures into a file of its own in
    // /tmp, which a kill in the middle of a run would leave there.
    void run_unheard(const std::string& argument)
    {
        fflush(stdout);
        const int kept = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
        create_patch(argument);
        fflush(stdout);
        dup2(kept, STDOUT_FILENO);
        close(kept);
    }
};

// "patch.xml" replaces an earlier one only when complete; a full disk is
// reported by a failure line instead of "Done". The generator extracts each
// package's database (some 60 KB here) on the way, so the size limit lies
// above that, and 300 files deleted and 300 added make a larger "patch.xml".
TEST_P(PATCH_REPLACING_TEST, PatchXmlIsWrittenAsideAndRenamed)
{
    std::string old_files;
    std::string new_files;
    for (int i = 0; i < 300; i++) {
        old_files += file_line("a.txt", " dest_name=\"old-" + std::to_string(i) + "\"");
        new_files += file_line("a.txt", " dest_name=\"new-" + std::to_string(i) + "\"");
    }
    const PATCH_PACKAGE first{"", {installation("full", old_files)}, {{"files/a.txt", "one"}}};
    const PATCH_PACKAGE second{"", {installation("full", new_files)}, {{"files/a.txt", "one"}}};
    pack("fresh", first, "a.pkg");
    pack("box", first, "a.pkg");
    pack("new", second, "b.pkg");
    const std::string data = tree.sub("app/data/");
    check_replacing_writer(
        GetParam(), tree,
        [&](const std::string& path, const std::string&) {
            const std::string argument = path.substr(data.size()) + "/a.pkg=new/b.pkg";
            if (GetParam().killed) {
                // Its answer goes unread; the file it writes is what counts.
                run_unheard(argument);
                return true;
            }
            const std::string console = run(argument);
            if (ends_with(console, "\nDone\n-------------------------\n"))
                return true;
            if (!ends_with(console, "\t\tFile added - files/a.txt\nFailed to write patch file\n"))
                _exit(3);
            return false;
        },
        "app/data/fresh", "app/data/box", "patch.xml", 96 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Cases, PATCH_REPLACING_TEST, ::testing::ValuesIn(replace_cases), replace_case_name);

// A refused run leaves an earlier "patch.xml" as it was.
TEST_F(PATCH_TEST, ARefusedRunKeepsTheEarlierPatchXml)
{
    pack("old", {"", {installation("one", "")}, {}}, "a.pkg");
    pack("new", {"", {installation("one", ""), installation("two", "")}, {}}, "b.pkg");
    tree.write_file("app/data/old/patch.xml", "earlier");
    const std::string console = run("old/a.pkg=new/b.pkg");
    EXPECT_TRUE(ends_with(console, "differences are too big (install_sz differ)\n")) << console;
    EXPECT_EQ(tree.read_file("app/data/old/patch.xml"), "earlier");
    EXPECT_EQ(folder_names(tree.sub("app/data/old")),
              (std::set<std::string>{"a.pkg", "licence.txt", "patch.xml", "setup.xml"}));
}

} // namespace
