// Skin folders: each style-set file reaches its own target, icons load by
// name, "dialog_effects.cfg" gives only the keys it holds, and what is missing
// keeps its value.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database.h"
#include "folder_helpers.h"
#include "installer_test_helpers.h"
#include "skin.h"
#include "skin_fixtures.h"
#include "test_support.h"

namespace {

// Each test gets a fresh tree, the seams scoped to it, saved toolkit state and a new database. The
// tree is declared first because seams is built from it; members are destroyed in reverse, so the
// database goes before the shared sets are restored.
class SKIN_FOLDER_TEST : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.reset(new DATABASE());
        // With the data folder at the tree root, "$HERE/zeb" loads the zeb folder written into the
        // tree.
        db->data_folder = existing_folder_at(tree.path());
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    SKIN_GLOBALS_SCOPE globals;
    std::unique_ptr<DATABASE> db;
};

TEST_F(SKIN_FOLDER_TEST, EveryFileReachesItsTarget)
{
    write_test_skin(tree, "zeb", true, true, full_effects_text());
    // Clearing the flag shows that loading button_hints.ss sets it to 1.
    default_button_style_filled = 0;
    // options_grid_style has no skin file, so its colour must survive the load.
    const ARGB_COLOUR grid_colour = db->options_grid_style.fg_colour;

    load_skin_folder(db.get(), "$HERE/zeb");

    for (const SKIN_STYLE_FILE& file : skin_style_files())
        EXPECT_EQ(file.colour, file.target(*db)->fg_colour) << file.subfolder << "/" << file.file;
    EXPECT_EQ(grid_colour, db->options_grid_style.fg_colour) << "options_grid_style has no file";
    EXPECT_EQ(1, default_button_style_filled);
    for (int i = 0; i < DB_ICON_COUNT; i++) {
        // A width of 2 proves the image came from the 2 x 1 test file.
        EXPECT_EQ(2, db->icons[i].width) << database_icon_names[i];
        EXPECT_EQ(skin_icon_colour(i), first_pixel(db->icons[i])) << database_icon_names[i];
    }
    // These values are the ones in full_effects_text.
    EXPECT_EQ(4660, default_dialog_effects.flags);
    EXPECT_EQ(123u, default_dialog_effects.open_delay);
    EXPECT_EQ(456u, default_dialog_effects.display_delay);
    EXPECT_EQ(77, default_dialog_effects.dragging_alpha);
    EXPECT_EQ(3, db->progress_bar_animation_x_rate);
    EXPECT_EQ(4, db->progress_bar_animation_y_rate);
    EXPECT_EQ(50, db->progress_bar_animation_update_rate);
    // The path is stored as given, with "$HERE" not expanded.
    EXPECT_STREQ("$HERE/zeb", db->SKIN.path);
}

TEST_F(SKIN_FOLDER_TEST, OnlyIconsChangesTheIconsAndZeroesTheRates)
{
    write_test_skin(tree, "zeb", false, true, "");
    // Setting the rates to 9 shows that a missing effects file sets them to 0, while the dialog
    // effects keep their values.
    db->progress_bar_animation_x_rate = 9;
    db->progress_bar_animation_y_rate = 9;
    db->progress_bar_animation_update_rate = 9;
    const DIALOG_EFFECTS effects = default_dialog_effects;
    std::vector<std::vector<INT_U8>> before;
    // Comparing stream records covers every field of the 14 database sets and the four shared
    // sets, not just the colour.
    for (int i = 0; i < 14; i++)
        before.push_back(style_record(db->style_set_at(i)));
    for (int i = 0; i < 4; i++)
        before.push_back(style_record(SKIN_GLOBALS_SCOPE::shared(i)));

    load_skin_folder(db.get(), "$HERE/zeb");

    for (int i = 0; i < 14; i++)
        EXPECT_EQ(before[(size_t)i], style_record(db->style_set_at(i))) << "style set " << i;
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(before[(size_t)(14 + i)], style_record(SKIN_GLOBALS_SCOPE::shared(i))) << "shared set " << i;
    for (int i = 0; i < DB_ICON_COUNT; i++)
        EXPECT_EQ(skin_icon_colour(i), first_pixel(db->icons[i])) << database_icon_names[i];
    EXPECT_EQ(0, db->progress_bar_animation_x_rate);
    EXPECT_EQ(0, db->progress_bar_animation_y_rate);
    EXPECT_EQ(0, db->progress_bar_animation_update_rate);
    EXPECT_EQ(effects.flags, default_dialog_effects.flags);
    EXPECT_EQ(effects.open_delay, default_dialog_effects.open_delay);
    EXPECT_EQ(effects.dragging_alpha, default_dialog_effects.dragging_alpha);
}

TEST_F(SKIN_FOLDER_TEST, WithoutButtonHintsTheButtonDefaultsStay)
{
    write_test_skin(tree, "zeb", true, false, "");
    ASSERT_EQ(0, remove(tree.sub("zeb/button/button_hints.ss").c_str()));
    default_button_style_filled = 0;
    const std::vector<INT_U8> button = style_record(&default_button_style);

    load_skin_folder(db.get(), "$HERE/zeb");

    // Without button_hints.ss, the button set keeps its record and its filled flag stays 0.
    EXPECT_EQ(0, default_button_style_filled) << "the toolkit fills it with the first button";
    EXPECT_EQ(button, style_record(&default_button_style));
    EXPECT_EQ(0xFF010101u, default_dialog_contents_style.fg_colour) << "button.ss still applies";
}

TEST_F(SKIN_FOLDER_TEST, MissingIconsAndBrokenIconsKeepTheirImages)
{
    // No forw_icon file exists, yes_icon.png is not an image, and no_icon.raw is a valid 1 x 1
    // image.
    write_test_skin(tree, "zeb", false, false, "");
    tree.make_folder("zeb/icons");
    tree.write_file("zeb/icons/yes_icon.png", "not a picture");
    FOLDER icons = existing_folder_at(tree.sub("zeb/icons"));
    write_raw_image(icons, "no_icon.raw", 1, 1, 0xFF123456);
    make_image(&db->icons[2], 3, 3, 0xFF0000FF);   // yes_icon
    make_image(&db->icons[0], 3, 3, 0xFF00FF00);   // forw_icon

    load_skin_folder(db.get(), "$HERE/zeb");

    // The broken and the missing icons keep the 3 x 3 images made above, while no_icon (index 3)
    // takes the file's colour.
    EXPECT_EQ(0xFF0000FFu, first_pixel(db->icons[2]));
    EXPECT_EQ(3, db->icons[2].width);
    EXPECT_EQ(0xFF00FF00u, first_pixel(db->icons[0]));
    EXPECT_EQ(0xFF123456u, first_pixel(db->icons[3]));
}

// Each case starts from the same effects and an x rate of 99. An absent dialog key, or one whose
// value is not a number, keeps the start value, but an absent progress bar rate becomes 0.
// display_delay is never given, so it stays 1000.
TEST_F(SKIN_FOLDER_TEST, DialogEffectsTakeOnlyTheKeysPresent)
{
    struct CASE
    {
        const char* text;
        INT_U16 flags;
        INT_U32 open_delay;
        INT_U8 dragging_alpha;
        INT_U16 x_rate;
    };
    // The fields are flags 0x047C, open_delay 300, display_delay 1000 and dragging_alpha 0xC0.
    const DIALOG_EFFECTS start{0x047C, 300, 1000, 0xC0};
    const CASE cases[] = {
        {"flags\n\t1\n", 1, 300, 0xC0, 0},
        {"open_delay\n\t9\nprogress_bar_animation_x_rate\n\t7\n", 0x047C, 9, 0xC0, 7},
        {"dragging_alpha\n\t16\nflags\n\tnot a number\n", 0x047C, 300, 16, 0},
    };
    for (const CASE& c : cases) {
        // The same file is rewritten for each case, so only that case's keys are present.
        tree.write_file("zeb/dialog_effects.cfg", c.text);
        default_dialog_effects = start;
        db->progress_bar_animation_x_rate = 99;
        load_skin_folder(db.get(), "$HERE/zeb");
        EXPECT_EQ(c.flags, default_dialog_effects.flags) << c.text;
        EXPECT_EQ(c.open_delay, default_dialog_effects.open_delay) << c.text;
        EXPECT_EQ(1000u, default_dialog_effects.display_delay) << c.text;
        EXPECT_EQ(c.dragging_alpha, default_dialog_effects.dragging_alpha) << c.text;
        EXPECT_EQ(c.x_rate, db->progress_bar_animation_x_rate) << c.text;
    }
}

TEST_F(SKIN_FOLDER_TEST, LongPathIsStoredCut)
{
    // The 3006-character path is cut to DB_PATH_SIZE - 1 characters, leaving room for the
    // terminator.
    const std::string path = "$HERE/" + std::string(3000, 'a');
    load_skin_folder(db.get(), path.c_str());
    EXPECT_EQ(path.substr(0, DB_PATH_SIZE - 1), std::string(db->SKIN.path));
}

} // namespace

namespace {

// The packing tool loads the description's SKIN folder (relative paths and
// "$HERE" start at the description) and stores the path as given.
TEST_F(SKIN_FOLDER_TEST, PackingToolCarriesTheDescriptionsSkin)
{
    // The skin is written under desc, where both the "$HERE" form and the relative form of the
    // path must find it.
    write_test_skin(tree, "desc/zeb", true, false, full_effects_text());
    for (const char* path : {"$HERE/zeb", "zeb"}) {
        const std::string description =
            write_small_description(tree, std::string("\t<SKIN path=\"") + path + "\"/>\n");
        make_package(tree, description, "skinned.pkg");
        {
            // A scope per iteration restores the shared sets that the loaded database sets, so the
            // second path is not checked against the first one's leftovers.
            SKIN_GLOBALS_SCOPE reset;   // the loaded database sets the shared sets again
            std::unique_ptr<DATABASE> packed(new DATABASE());
            packed->data_folder = existing_folder_at(tree.path());
            ASSERT_TRUE(packed->load_package("skinned.pkg")) << path;
            EXPECT_STREQ(path, packed->SKIN.path);
            for (const SKIN_STYLE_FILE& file : skin_style_files())
                EXPECT_EQ(file.colour, file.target(*packed)->fg_colour) << path << ": " << file.file;
            // The value 50 comes from the effects file, showing that the packing tool carried it
            // too.
            EXPECT_EQ(50, packed->progress_bar_animation_update_rate) << path;
        }
        // Removing the package means the next path builds its own package rather than reading the
        // old one.
        ASSERT_EQ(0, remove(tree.sub("skinned.pkg").c_str()));
    }
}

// The sample's skin gives the installing page's progress bar its colours.
TEST_F(SKIN_FOLDER_TEST, SampleSkinColoursTheProgressBar)
{
    make_package(tree, std::string(MARN_TEST_DATA) + "/../../data/sample/sample.xml", "sample.pkg");
    std::unique_ptr<DATABASE> packed(new DATABASE());
    packed->data_folder = existing_folder_at(tree.path());
    ASSERT_TRUE(packed->load_package("sample.pkg"));
    // The top byte is the alpha, so 0xFF means the sample skin gives opaque colours.
    EXPECT_EQ(0xFF, packed->progress_bar_style.highlight_colour >> 24) << "the bar's colour is opaque";
    EXPECT_EQ(0xFF, packed->progress_bar_style.bg_colour >> 24);
}

} // namespace
