// Folder scans: fonts, style sets and configuration files in a temporary tree.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "child_run.h"
#include "folder_helpers.h"
#include "ptm/ptm_resources.h"
#include "ptm_fixtures.h"

namespace {

class PtmScanTest : public PtmTest
{
protected:
    // Turns a path relative to the temporary tree into a FOLDER for an existing directory.
    FOLDER at(const std::string& relative) const { return existing_folder_at(tree.sub(relative)); }
    // Passes stored folder text through FOLDER::set_path, so it compares with the scanned path in
    // the same resolved form.
    static std::string resolved(const char* path_text)
    {
        FOLDER folder;
        folder.set_path(path_text);
        return folder.path;
    }
};

} // namespace

TEST_F(PtmScanTest, FontsOfEveryDepthAreNamedAndSortedAtTheEnd)
{
    tree.write_file("fonts/Arial.ttf", "stand-in");
    tree.write_file("fonts/X.TTF", "stand-in");   // the suffix is compared with its case
    tree.write_file("fonts/sub/Mono.otf", "stand-in");
    // Neither the upper-case suffix nor the text file counts, which leaves two fonts.
    tree.write_file("fonts/sub/notes.txt", "no font");
    app->scan_fonts(at("fonts"));
    ASSERT_EQ(app->font_count, 2);
    EXPECT_STREQ(app->fonts[0]->name, "Arial");
    EXPECT_STREQ(app->fonts[0]->file_name, "Arial.ttf");
    // The folder is where the file was found, so the sub-folder font records fonts/sub.
    EXPECT_EQ(resolved(app->fonts[0]->folder), at("fonts").path);
    EXPECT_STREQ(app->fonts[1]->name, "Mono");
    EXPECT_EQ(resolved(app->fonts[1]->folder), at("fonts/sub").path);
    EXPECT_EQ(app->fonts[1]->font_slot, 255);   // no font system: nothing loaded
    // The scan leaves the global scan folder reset to null.
    EXPECT_EQ(ptm_scan_folder, nullptr);
}

TEST_F(PtmScanTest, ConfigurationFilesFillColoursImagesAndConstants)
{
    tree.write_file("cfg/colours.cfg", "red\n\t#FFFF0000\nblue\n\t#FF0000FF\n");
    // The second file repeats "red", and both entries are kept, which gives three colours.
    tree.write_file("cfg/more/again.cfg", "# same name twice\nred\n\t#FF800000\n");
    app->scan_colours(at("cfg"));
    // Entries come sorted by key within a file: blue before red.
    ASSERT_EQ(app->colour_count, 3);
    EXPECT_STREQ(app->colours[0]->name, "blue");
    EXPECT_STREQ(app->colours[1]->name, "red");
    // #FF0000FF maps to make_colour(255, 0, 0, 255): alpha, then red, green, blue.
    EXPECT_EQ(app->colours[0]->colour, make_colour(255, 0, 0, 255));
    // Lookup by name follows the sort.
    app->sort_colours();
    WM_PTM_COLOUR_INFO* red = app->find_colour("red");
    ASSERT_NE(red, nullptr);
    EXPECT_STREQ(red->name, "red");

    tree.write_file("img/images.cfg", "missing\n\tnothing.png\npicture\n\tpic.png\n");
    tree.write_file("img/pic.png", read_whole_file(MARN_TEST_DATA "/drawing/rounded_gradient_box.png"));
    // Loading is switched on only for this scan and switched off again, so other tests load no
    // files.
    ptm_load_files = 1;
    app->scan_images(at("img"));
    ptm_load_files = 0;
    ASSERT_EQ(app->image_count, 2);
    EXPECT_STREQ(app->images[0]->name, "missing");
    // An entry whose file does not exist still gets a record, but with no image.
    EXPECT_EQ(app->images[0]->image, nullptr);
    EXPECT_STREQ(app->images[1]->file_name, "pic.png");
    EXPECT_NE(app->images[1]->image, nullptr);
    EXPECT_EQ(resolved(app->images[1]->folder), at("img").path);

    tree.write_file("const/values.cfg", "greeting\n\tHello there\n");
    app->scan_constants(at("const"));
    ASSERT_EQ(app->constant_count, 1);
    char value[64];
    app->constants[0]->value.to_text(&app->constants[0]->value.value, value, sizeof value);
    EXPECT_STREQ(value, "Hello there");
}

TEST_F(PtmScanTest, SymbolicLinkLoopIsNotFollowedForever)
{
    tree.write_file("loop/a/one.cfg", "green\n\t#FF00FF00\n");
    // "back" points to the parent and "again" to the root, so an unchecked walk would never end.
    ASSERT_EQ(symlink("..", tree.sub("loop/a/back").c_str()), 0);
    ASSERT_EQ(symlink(tree.sub("loop").c_str(), tree.sub("loop/a/again").c_str()), 0);
    app->scan_colours(at("loop"));
    // The single file is counted once despite the two link paths to it.
    EXPECT_EQ(app->colour_count, 1);
    tree.write_file("loop/a/x.ttf", "stand-in");
    app->scan_fonts(at("loop"));
    EXPECT_EQ(app->font_count, 1);
}

namespace {

// Keys and their tab-indented values, including empty image fields and a key the style-set reader
// does not know.
const char* const STYLE_TEXT =
    "name\n\tPanel\nimage_filename\n\t\nimage_path\n\t\nshading_type\n\t4\ncustom_key\n\tkept value\n";

} // namespace

TEST_F(PtmScanTest, StyleSetsAreReadAndRewrittenKeepingUnknownKeys)
{
    tree.write_file("styles/panel.ss", STYLE_TEXT);
    tree.write_file("styles/deeper/plain.ss", "shading_type\n\t2\n");
    // Mode 0 only reads; the file must stay byte-for-byte as written.
    app->scan_style_sets(at("styles"), 0);
    ASSERT_EQ(app->style_set_count, 2);
    // A set with no name key is numbered, and the sub-folder's file comes first here.
    EXPECT_STREQ(app->style_sets[0]->name, "Style Set 1");   // deeper/ is listed first
    EXPECT_STREQ(app->style_sets[1]->name, "Panel");
    EXPECT_EQ(app->style_sets[1]->shading_type, 4u);
    EXPECT_EQ(tree.read_file("styles/panel.ss"), STYLE_TEXT);

    // Mode 1 rewrites each file: known keys such as fg_colour are filled in, and the unknown key
    // is kept.
    app->scan_style_sets(at("styles"), 1);
    EXPECT_EQ(ptm_rewrite_style_sets, 1);
    const std::string rewritten = tree.read_file("styles/panel.ss");
    EXPECT_NE(rewritten.find("custom_key\n\tkept value"), std::string::npos);
    EXPECT_NE(rewritten.find("fg_colour"), std::string::npos);
    EXPECT_NE(rewritten.find("shading_type\n\t4"), std::string::npos);
    // The global flag set by the rewrite is cleared so later tests start without it.
    ptm_rewrite_style_sets = 0;
}

TEST_F(PtmScanTest, FailedRewriteKeepsTheFile)
{
    tree.write_file("styles/panel.ss", STYLE_TEXT);
    const FOLDER styles = at("styles");
    CHILD_RUN run = run_in_child([&]() {
        // SIGXFSZ is ignored and files are capped at 16 bytes, so the rewrite's writes fail with
        // an error instead of killing the child.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        ptm_singleton->scan_style_sets(styles, 1);
        return ptm_singleton->style_set_count;
    });
    // The child returns the style-set count; 1 means the set was still read although its rewrite
    // failed.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(tree.read_file("styles/panel.ss"), STYLE_TEXT);
    // Every name left in the folder must be panel.ss, so a failed rewrite leaves no extra file
    // behind.
    for (const std::string& name : folder_names(tree.sub("styles")))
        EXPECT_EQ(name, "panel.ss");
}
