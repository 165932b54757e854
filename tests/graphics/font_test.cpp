#include "graphics/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/folder.h"
#include "core/seams.h"
#include "graphics/image.h"
#include "graphics/text.h"
#include "font_fixture.h"

namespace {

class FONT_TEST : public FONT_DATA_TEST
{
};

TEST(FONT_TABLE, builtin_rows_have_names_and_nothing_lies_past_the_last)
{
    EXPECT_STREQ("Achafexp.ttf", builtin_font_file_name(0));
    EXPECT_STREQ("Charming Font Expanded", builtin_font_display_name(0));
    EXPECT_STREQ("BabelSans.ttf", builtin_font_file_name(10));
    EXPECT_STREQ("Babel Sans", builtin_font_display_name(10));
    EXPECT_STREQ("LinLibertine_Re-4.4.1.ttf", builtin_font_file_name(22));
    EXPECT_STREQ("Libertine Regular", builtin_font_display_name(22));
    for (INT_U8 row : {23, 24, 128, 255}) {
        EXPECT_EQ(nullptr, builtin_font_file_name(row)) << int(row);
        EXPECT_EQ(nullptr, builtin_font_display_name(row)) << int(row);
    }
    for (INT_U8 row = 0; row < 23; row++) {
        ASSERT_NE(nullptr, builtin_font_file_name(row));
        EXPECT_GT(strlen(builtin_font_display_name(row)), 0u);
    }
}

TEST_F(FONT_TEST, start_loads_each_builtin_row_into_its_own_slot)
{
    provide_all_builtin();
    EXPECT_EQ(0, fonts_started());
    font_system_start();
    EXPECT_EQ(1, fonts_started());
    for (int row = 0; row < 23; row++) {
        ASSERT_EQ(1, font_loaded((INT_S8)row)) << row;
        EXPECT_STREQ(builtin_font_display_name((INT_U8)row), font_slot((INT_S8)row)->name);
        EXPECT_EQ(255, font_slot((INT_S8)row)->coverage_max);
    }
    EXPECT_EQ(0, font_loaded(23));
    EXPECT_EQ(23, load_font("BabelSans.ttf", nullptr, -1));

    // A second start changes nothing; shutdown empties every slot.
    font_system_start();
    EXPECT_EQ(1, font_loaded(23));
    font_system_shutdown();
    EXPECT_EQ(0, fonts_started());
    for (INT_S8 slot : {0, 10, 22, 23})
        EXPECT_EQ(nullptr, font_slot(slot)) << int(slot);
    font_system_shutdown();
    EXPECT_EQ(0, fonts_started());
}

TEST_F(FONT_TEST, missing_builtin_files_leave_their_slots_empty)
{
    provide_builtin(10);
    provide_builtin(22);
    font_system_start();
    EXPECT_EQ(1, fonts_started());
    EXPECT_EQ(1, font_loaded(10));
    EXPECT_EQ(1, font_loaded(22));
    for (INT_S8 slot : {0, 9, 11, 21})
        EXPECT_EQ(0, font_loaded(slot)) << int(slot);
    EXPECT_TRUE(SEAM_SCOPE::message_boxes.empty());
}

TEST_F(FONT_TEST, builtin_loading_can_be_switched_off_before_the_start)
{
    provide_all_builtin();
    EXPECT_EXIT(
        {
            fonts_builtin_off();
            font_system_start();
            exit(font_loaded(10) == 0 && load_font("BabelSans.ttf", nullptr, -1) == 23 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Each step of a sequence of loads and unloads in an empty table, with the slot
// it must answer.
struct LOAD_STEP
{
    const char* what;
    const char* file;   // null: unload the slot
    INT_S8 slot;
    INT_S16 expected;
};

TEST_F(FONT_TEST, slots_are_chosen_reserved_and_reused_as_asked)
{
    provide("face.ttf", DEJAVU_SANS);
    provide_builtin(10);
    provide_builtin(9);
    // Start with an empty "$FONTDATA" view of the built-in rows: rename them away
    // first, so the table starts empty.
    const std::string hidden = tree.sub("hidden");
    tree.make_folder("hidden");
    for (const char* name : {"BabelSans.ttf", "BabelSans-Oblique.ttf"})
        ASSERT_EQ(0, rename((fonts + "/" + name).c_str(), (hidden + "/" + name).c_str()));
    font_system_start();
    for (const char* name : {"BabelSans.ttf", "BabelSans-Oblique.ttf"})
        ASSERT_EQ(0, rename((hidden + "/" + name).c_str(), (fonts + "/" + name).c_str()));

    const LOAD_STEP steps[] = {
        {"first next-free load", "face.ttf", -1, 23},
        {"second next-free load", "face.ttf", -1, 24},
        {"explicit empty slot", "face.ttf", 25, 25},
        {"explicit slot beyond the table", "face.ttf", 26, 26},
        {"explicit occupied slot", "face.ttf", 25, -1},
        {"unload 24", nullptr, 24, 0},
        {"next-free reuses the hole", "face.ttf", -1, 24},
        {"next-free grows past the end", "face.ttf", -1, 27},
        {"missing file", "nothing.ttf", -1, -1},
        {"missing file into a free slot", "nothing.ttf", 40, -1},
        {"reserved slot with another file", "BabelSans.ttf", 9, -1},
        {"reserved slot with its own file", "BabelSans.ttf", 10, 10},
        {"reserved slot again", "BabelSans.ttf", 10, -1},
        {"reserved slot names are exact", "babelsans.ttf", 9, -1},
        {"negative slot other than -1", "face.ttf", -5, -1},
        {"largest slot", "face.ttf", 127, 127},
        {"next-free after the gap", "face.ttf", -1, 28},
    };
    for (const LOAD_STEP& step : steps) {
        if (step.file == nullptr) {
            unload_font(step.slot);
            EXPECT_EQ(0, font_loaded(step.slot)) << step.what;
            continue;
        }
        EXPECT_EQ(step.expected, load_font(step.file, nullptr, step.slot)) << step.what;
    }
    EXPECT_EQ(0, font_loaded(9));
    EXPECT_EQ(0, font_loaded(40));
    EXPECT_STREQ("face.ttf", font_slot(23)->name);
    EXPECT_STREQ("BabelSans.ttf", font_slot(10)->name);
}

TEST_F(FONT_TEST, names_default_to_the_file_and_are_cut_at_127_characters)
{
    provide("face.ttf", DEJAVU_SANS);
    font_system_start();
    EXPECT_EQ(23, load_font("face.ttf", nullptr, -1));
    EXPECT_STREQ("face.ttf", font_slot(23)->name);
    const std::string long_name(200, 'n');
    EXPECT_EQ(24, load_font("face.ttf", long_name.c_str(), -1));
    EXPECT_EQ(long_name.substr(0, 127), font_slot(24)->name);
    EXPECT_EQ(25, load_font("face.ttf", "Shown", -1));
    EXPECT_STREQ("Shown", font_slot(25)->name);
}

TEST_F(FONT_TEST, fonts_load_from_a_given_folder)
{
    font_system_start();
    FOLDER system;
    snprintf(system.path, sizeof system.path, "%s", DEJAVU_FOLDER);
    EXPECT_EQ(23, load_font_from_folder("DejaVuSans.ttf", "Sans", -1, &system));
    EXPECT_STREQ("Sans", font_slot(23)->name);
    EXPECT_EQ(-1, load_font_from_folder("DejaVuSans.ttf", nullptr, -1, nullptr));
    EXPECT_EQ(-1, load_font_from_folder(nullptr, nullptr, -1, &system));
}

TEST_F(FONT_TEST, a_full_table_refuses_next_free_loads)
{
    provide("face.ttf", DEJAVU_SANS);
    font_system_start();
    for (int slot = 23; slot < 128; slot++)
        ASSERT_EQ(slot, load_font("face.ttf", nullptr, (INT_S8)slot));
    EXPECT_EQ(-1, load_font("face.ttf", nullptr, -1));
    unload_font(100);
    EXPECT_EQ(100, load_font("face.ttf", nullptr, -1));
}

TEST_F(FONT_TEST, unloading_empty_or_unknown_slots_changes_nothing)
{
    provide("face.ttf", DEJAVU_SANS);
    font_system_start();
    unload_font(5);
    unload_font(23);
    ASSERT_EQ(23, load_font("face.ttf", "kept", -1));
    font_glyph(23, 'A', 20, 20);
    for (INT_S8 slot : {24, 100, 127, -2, -128})
        unload_font(slot);
    ASSERT_EQ(1, font_loaded(23));
    EXPECT_NE(nullptr, font_slot(23)->glyphs[(unsigned char)'A']);

    // Unloading keeps the name but drops the face and every cached glyph.
    unload_font(23);
    EXPECT_EQ(0, font_loaded(23));
    EXPECT_EQ(23, load_font("face.ttf", nullptr, 23));
    EXPECT_EQ(nullptr, font_slot(23)->glyphs[(unsigned char)'A']);
    unload_font(-1);
    EXPECT_EQ(0, font_loaded(23));
}

TEST_F(FONT_TEST, glyphs_render_once_per_size)
{
    provide("face.ttf", DEJAVU_SANS);
    font_system_start();
    ASSERT_EQ(23, load_font("face.ttf", nullptr, -1));

    GLYPH glyph{};
    const INT_U32 before = glyph_render_count();
    render_glyph(&glyph, 'H', 23, 15, 15);
    EXPECT_EQ(before + 1, glyph_render_count());
    EXPECT_EQ(15, glyph.width);
    EXPECT_EQ(15, glyph.height);
    EXPECT_GT(glyph.advance, 0);
    EXPECT_GT(glyph.rows, 0);
    EXPECT_LE(glyph.bitmap_width, glyph.pitch);
    EXPECT_EQ(glyph.rows, glyph.top);   // H sits on the baseline
    EXPECT_GT(glyph.face_height, 0);
    EXPECT_LT(glyph.face_descender, 0);
    render_glyph(&glyph, 'H', 23, 15, 15);
    EXPECT_EQ(before + 1, glyph_render_count());
    const INT_S16 small_rows = glyph.rows;
    render_glyph(&glyph, 'H', 23, 31, 31);
    EXPECT_EQ(before + 2, glyph_render_count());
    EXPECT_GT(glyph.rows, small_rows);
    free(glyph.coverage);

    // A blank has no pixels but still owns one byte of coverage.
    GLYPH blank{};
    render_glyph(&blank, ' ', 23, 15, 15);
    EXPECT_EQ(0, blank.rows * blank.bitmap_width);
    EXPECT_NE(nullptr, blank.coverage);
    EXPECT_GT(blank.advance, 0);
    free(blank.coverage);
}

TEST_F(FONT_TEST, wide_characters_are_cached_by_code_and_size)
{
    provide("face.ttf", DEJAVU_SANS);
    font_system_start();
    ASSERT_EQ(23, load_font("face.ttf", nullptr, -1));
    ASSERT_EQ(24, load_font("face.ttf", nullptr, -1));

    const INT_U32 before = glyph_render_count();
    const GLYPH* cyrillic = font_glyph(23, 0x0416, 16, 16);
    EXPECT_EQ(before + 1, glyph_render_count());
    EXPECT_GT(cyrillic->rows, 0);
    const INT_S16 advance = cyrillic->advance;
    EXPECT_EQ(advance, font_glyph(23, 0x0416, 16, 16)->advance);
    EXPECT_EQ(before + 1, glyph_render_count());
    // Another size, another slot and another code each render once more.
    font_glyph(23, 0x0416, 24, 24);
    font_glyph(24, 0x0416, 16, 16);
    font_glyph(23, 0x0417, 16, 16);
    EXPECT_EQ(before + 4, glyph_render_count());
    font_glyph(23, 0x0416, 16, 16);
    EXPECT_EQ(before + 4, glyph_render_count());
    // Unloading the slot forgets its wide glyphs.
    unload_font(23);
    ASSERT_EQ(23, load_font("face.ttf", nullptr, 23));
    font_glyph(23, 0x0416, 16, 16);
    EXPECT_EQ(before + 5, glyph_render_count());
    // The 8-bit cache keeps one size per code.
    font_glyph(23, 'a', 16, 16);
    font_glyph(23, 'a', 16, 16);
    font_glyph(23, 'a', 20, 20);
    font_glyph(23, 'a', 16, 16);
    EXPECT_EQ(before + 8, glyph_render_count());
}

// The face is fitted into the character cell: at every size every letter of
// ASCII, Latin-1, Latin Extended-A and -B, Greek, Cyrillic and Latin Extended
// Additional, marks over capitals (the stacked ones of Vietnamese, Ǻ, Ά) and
// descenders included, lies within the cell's rows when placed on the
// baseline `below` rows above its bottom; and the size is the largest at
// which they do, at most char_height - 1 to the em.
TEST_F(FONT_TEST, faces_fit_their_character_cell_with_every_mark)
{
    const char* const faces[] = {DEJAVU_FOLDER "DejaVuSans.ttf", DEJAVU_FOLDER "DejaVuSansMono.ttf",
                                 DEJAVU_FOLDER "DejaVuSerif-Italic.ttf", DEJAVU_FOLDER "DejaVuSans-Bold.ttf",
                                 LIBERTINE_FOLDER "LinLibertine_R.otf"};
    std::vector<INT_U32> letters;
    const INT_U32 ranges[][2] = {{0x21, 0x7E},   {0xA1, 0xFF},   {0x100, 0x17F}, {0x180, 0x24F},
                                 {0x370, 0x3FF}, {0x400, 0x45F}, {0x1E00, 0x1EFF}};
    for (const auto& range : ranges)
        for (INT_U32 code = range[0]; code <= range[1]; code++)
            letters.push_back(code);
    font_system_start();
    int provided = 0;
    for (const char* face : faces) {
        const std::string name = "face" + std::to_string(provided++) + ".ttf";
        provide(name, face);
        ASSERT_EQ(23, load_font(name.c_str(), nullptr, 23)) << face;
        for (INT_S16 size : {8, 11, 16, 22, 29, 40}) {
            SCOPED_TRACE(std::string(face) + " at " + std::to_string(size));
            FONT_CELL cell;
            ASSERT_TRUE(font_cell(23, size, size, &cell));
            EXPECT_LE(cell.pixel_height, size - 1);
            EXPECT_EQ(cell.pixel_width, cell.pixel_height) << "square cells keep the face's proportions";
            EXPECT_EQ(cell.overshoot, 0);
            int above = 0, below = 0;
            for (INT_U32 code : letters) {
                const GLYPH* glyph = font_glyph(23, code, size, size);
                ASSERT_EQ(glyph->height, cell.pixel_height);
                if (glyph->rows == 0)
                    continue;
                above = std::max(above, (int)glyph->top);
                below = std::max(below, glyph->rows - glyph->top);
            }
            EXPECT_LE(below, cell.below) << "descenders end on the cell's last row";
            EXPECT_LE(above + cell.below, size) << "marks over capitals start on or below its first";
            // One pixel more to the em and some letter would reach out.
            if (cell.pixel_height < size - 1) {
                int larger_above = 0, larger_below = 0;
                for (INT_U32 code : letters) {
                    GLYPH larger{};
                    render_glyph(&larger, code, 23, (INT_S16)(cell.pixel_height + 1), (INT_S16)(cell.pixel_height + 1));
                    if (larger.rows > 0) {
                        larger_above = std::max(larger_above, (int)larger.top);
                        larger_below = std::max(larger_below, larger.rows - larger.top);
                    }
                    free(larger.coverage);
                }
                EXPECT_GT(larger_above + larger_below, size) << "the size is the largest that fits";
            }
        }
        unload_font(23);
    }

    // The default face at the default size: 16 pixels to the em in a 22-row
    // cell (its Vietnamese capitals with two marks stacked are the tallest
    // letters), the baseline 4 rows above its bottom.
    provide("sans.ttf", DEJAVU_SANS);
    ASSERT_EQ(23, load_font("sans.ttf", nullptr, 23));
    FONT_CELL cell;
    ASSERT_TRUE(font_cell(23, 22, 22, &cell));
    EXPECT_EQ(cell.pixel_height, 16);
    EXPECT_EQ(cell.below, 4);
    // A cell narrower than high keeps the ratio; sizes the text functions do
    // not draw, or an empty slot, are left unfitted.
    ASSERT_TRUE(font_cell(23, 11, 22, &cell));
    EXPECT_EQ(cell.pixel_width, 8);
    EXPECT_EQ(cell.pixel_height, 16);
    EXPECT_FALSE(font_cell(23, 22, 1, &cell));
    EXPECT_EQ(cell.pixel_height, 0);
    EXPECT_FALSE(font_cell(23, 22, FONT_MAX_GLYPH_SIZE + 2, &cell));
    EXPECT_EQ(cell.pixel_height, FONT_MAX_GLYPH_SIZE + 1);
    EXPECT_FALSE(font_cell(60, 22, 22, &cell));
    EXPECT_EQ(cell.pixel_height, 21);
}

// Bitmaps as a damaged face could hand them back: each must be stored without
// reading past its buffer, and give a record whose rows fit its coverage.
struct BITMAP_CASE
{
    const char* what;
    INT_U32 rows;
    INT_U32 width;
    INT_S32 pitch;
    INT_U8 mode;
    bool kept;
};

TEST(GLYPH_BITMAP, inconsistent_bitmaps_become_empty_glyphs)
{
    std::vector<INT_U8> buffer(64, 0x77);
    const BITMAP_CASE cases[] = {
        {"grey, pitch padded", 4, 3, 4, 2, true},
        {"grey, rows narrower than their pixels", 4, 9, 4, 2, false},
        {"mono, rows narrower than their pixels", 2, 17, 2, 1, false},
        {"colour bitmaps are not coverage", 2, 2, 8, 7, false},
        {"rows beyond 16 bits", 40000, 1, 1, 2, false},
        {"width beyond 16 bits", 1, 40000, 40000, 2, false},
        {"no rows", 0, 3, 4, 2, false},
    };
    for (const BITMAP_CASE& c : cases) {
        GLYPH glyph{};
        store_glyph_bitmap(&glyph, buffer.data(), c.rows, c.width, c.pitch, c.mode);
        ASSERT_NE(nullptr, glyph.coverage) << c.what;
        if (c.kept) {
            EXPECT_EQ((INT_S16)c.rows, glyph.rows) << c.what;
            EXPECT_EQ((INT_S16)c.width, glyph.bitmap_width) << c.what;
        } else {
            EXPECT_EQ(0, glyph.rows) << c.what;
            EXPECT_EQ(0, glyph.bitmap_width) << c.what;
        }
        EXPECT_LE(glyph.bitmap_width, glyph.pitch) << c.what;
        free(glyph.coverage);
    }
    GLYPH none{};
    store_glyph_bitmap(&none, nullptr, 2, 2, 2, 2);
    EXPECT_EQ(0, none.rows);
    free(none.coverage);
}

TEST(GLYPH_BITMAP, bottom_up_and_one_bit_bitmaps_are_stored_top_row_first)
{
    const INT_U8 grey[] = {1, 2, 3, 4, 5, 6};   // two rows of three, stored bottom-up
    GLYPH glyph{};
    store_glyph_bitmap(&glyph, grey, 2, 3, -3, 2);
    ASSERT_EQ(2, glyph.rows);
    EXPECT_EQ(4, glyph.coverage[0]);
    EXPECT_EQ(1, glyph.coverage[3]);

    const INT_U8 mono[] = {0xA0, 0x00, 0x40, 0x00};   // rows 10100000 and 01000000
    store_glyph_bitmap(&glyph, mono, 2, 3, 2, 1);
    ASSERT_EQ(3, glyph.pitch);
    const INT_U8 expected[] = {255, 0, 255, 0, 255, 0};
    EXPECT_EQ(0, memcmp(expected, glyph.coverage, sizeof expected));
    free(glyph.coverage);
}

void box_to_stderr(const char* title, const char* text) { fprintf(stderr, "BOX[%s|%s]", title, text); }

// Draws with slots 23 (fails_between_checked_sizes.ttf) and 24 (damaged.ttf);
// the bits of what went wrong.
int draw_with_failing_faces()
{
    int faults = 0;
    ::testing::internal::CaptureStdout();
    for (INT_S16 size : {16, 21, 30}) {
        // Drawn as FreeType gives the glyph, hinted or not.
        GLYPH glyph{};
        render_glyph(&glyph, 'B', 23, size, size);
        if (glyph.width != size || glyph.rows <= 0 || glyph.advance <= 0)
            faults |= 1;
        free(glyph.coverage);
    }
    GLYPH broken{};
    render_glyph(&broken, 'A', 24, 16, 16);
    if (broken.width != 16 || broken.rows != 0 || broken.advance != 0 || broken.coverage == nullptr)
        faults |= 2;
    const INT_U32 renders = glyph_render_count();
    render_glyph(&broken, 'A', 24, 16, 16);
    if (glyph_render_count() != renders)
        faults |= 4;   // the failure is kept for the size, not met again
    free(broken.coverage);
    // Text of both faces at the default size draws the letters that render.
    IMAGE image;
    image.create(120, 40);
    const ARGB_COLOUR back = 0xFF000000, ink = 0xFFFFFFFF, none = 0;
    for (INT_S8 slot : {23, 24}) {
        image.clear(&back, 1);
        draw_text(&image, 4, 4, &ink, &none, &none, slot, 22, 22, "ABA", 0, -1, 0);
        int lit = 0;
        for (int i = 0; i < image.stride * image.height; i++)
            lit += image.pixels[i] != back;
        if (lit == 0)
            faults |= 8;
    }
    const std::string told = ::testing::internal::GetCapturedStdout();
    // One line per face.
    size_t lines = 0;
    for (size_t at = told.find("fails to render"); at != std::string::npos;
         at = told.find("fails to render", at + 1))
        lines++;
    if (lines != 2 || told.find("\"damaged.ttf\"") == std::string::npos)
        faults |= 16;
    return faults;
}

// A face that opened may still fail a glyph at draw time: its hinting program
// failing at one size (this face fails at every size but 8 and 21 pixels), or
// an outline too damaged to load ("A" of damaged.ttf). Neither ends the
// program: the first draws unhinted, the second draws nothing and takes no
// room; the console is told once per face. Run in a child, where a fatal error
// would show as its status.
TEST_F(FONT_TEST, glyphs_that_fail_to_render_are_never_fatal)
{
    provide("fails.ttf", MARN_TEST_DATA "/fonts/fails_between_checked_sizes.ttf");
    provide("damaged.ttf", MARN_TEST_DATA "/fonts/damaged.ttf");
    font_system_start();
    ASSERT_EQ(23, load_font("fails.ttf", nullptr, 23));
    ASSERT_EQ(24, load_font("damaged.ttf", nullptr, 24));
    EXPECT_EXIT(
        {
            marn_seams.message_box = box_to_stderr;
            const int faults = draw_with_failing_faces();
            fprintf(stderr, "faults %d\n", faults);
            exit(faults);
        },
        ::testing::ExitedWithCode(0), "faults 0");
}

TEST_F(FONT_TEST, a_file_that_is_no_font_is_fatal)
{
    static const char broken[] = "\0\1\0\0garbage that is no font";
    tree.write_file("app/data/fonts/broken.ttf", std::string(broken, sizeof broken - 1));
    font_system_start();
    EXPECT_EXIT(
        {
            marn_seams.message_box = box_to_stderr;
            load_font("broken.ttf", nullptr, -1);
        },
        ::testing::ExitedWithCode(255), "Unable to load font from disk");
}

} // namespace
