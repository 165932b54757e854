/*
 * Exercises IMAGE_SET end to end: pieces are written as PNG files into a temporary folder, loaded
 * through a shared IMAGE_CACHE under names built from a base name and suffixes, then drawn into a
 * target image and checked pixel by pixel. The fixture gives each test a fresh tree, folder, path
 * text and cache, and sets borrow their images from that cache, so the tests clear their sets when
 * done. Further tests cover hit testing, sharing and greyscale copies, refusing frames too large
 * for any image, and cutting one image into pieces handed to a save callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/data_file.h"
#include "core/folder.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"
#include "graphics/image_set.h"
#include "peak_memory.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/file_system.h"
#include "test_support.h"

namespace
{

// Each piece colour is distinct so a drawn pixel tells which piece it came from; BACKGROUND marks
// target pixels no draw touched, and CLEAR, 0, is a fully transparent pixel.
constexpr ARGB_COLOUR RED = 0xFF0000FF;
constexpr ARGB_COLOUR GREEN = 0xFF00FF00;
constexpr ARGB_COLOUR BLUE = 0xFFFF0000;
constexpr ARGB_COLOUR YELLOW = 0xFF00FFFF;
constexpr ARGB_COLOUR CYAN = 0xFFFFFF00;
constexpr ARGB_COLOUR MAGENTA = 0xFFFF00FF;
constexpr ARGB_COLOUR WHITE = 0xFFFFFFFF;
constexpr ARGB_COLOUR GREY = 0xFF808080;
constexpr ARGB_COLOUR ORANGE = 0xFF0080FF;
constexpr ARGB_COLOUR BACKGROUND = 0xFF102030;
constexpr ARGB_COLOUR CLEAR = 0;

// Reads through stride rather than width, since a row may be padded past its last pixel.
ARGB_COLOUR pixel(const IMAGE* image, int x, int y) { return image->pixels[y * image->stride + x]; }

class ImageSet : public ::testing::Test
{
protected:
    // Points folder at the test's temporary tree and copies its path into text, the folder
    // argument every load takes; a failed ASSERT here stops the test before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE(folder_set_if_directory(&folder, tree.path().c_str()));
        folder.get_path_text(text);
    }

    // Renders an image through the colour callback, one call per pixel, and saves it as name.png
    // in the tree, where load will look for it.
    void write_png(const std::string& name, int w, int h, const std::function<ARGB_COLOUR(int, int)>& colour)
    {
        IMAGE image;
        image.create((INT_S16)w, (INT_S16)h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                image.pixels[y * image.stride + x] = colour(x, y);
        DATA_FILE* file = open_data_file(folder, (name + ".png").c_str(), 1, 0, false);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(image.save_png(file));
        ASSERT_TRUE(close_data_file(&file));
    }
    void write_solid(const std::string& name, int w, int h, ARGB_COLOUR c)
    {
        write_png(name, w, h, [c](int, int) { return c; });
    }
    // Corners cw x ch, left and right edges cw x 1, top and bottom edges 1 x ch,
    // middle 1 x 1, each its own colour.
    void write_nine(const std::string& base, int cw, int ch)
    {
        write_solid(base + "_top_left", cw, ch, RED);
        write_solid(base + "_top_right", cw, ch, GREEN);
        write_solid(base + "_bottom_left", cw, ch, BLUE);
        write_solid(base + "_bottom_right", cw, ch, YELLOW);
        write_solid(base + "_top_mid", 1, ch, CYAN);
        write_solid(base + "_bottom_mid", 1, ch, MAGENTA);
        write_solid(base + "_mid_left", cw, 1, WHITE);
        write_solid(base + "_mid_right", cw, 1, GREY);
        write_solid(base + "_mid_mid", 1, 1, ORANGE);
    }
    // Clearing to BACKGROUND first lets every check tell untouched pixels from drawn ones.
    void make_target(IMAGE* target, int w, int h)
    {
        target->create((INT_S16)w, (INT_S16)h);
        target->clear(&BACKGROUND, 1);
    }

    TEMP_TREE tree;
    // Declared after tree, so it is built from an already constructed tree and destroyed before
    // it.
    SEAM_SCOPE seams{tree};
    FOLDER folder;
    char text[FOLDER_PATH_SIZE] = {};
    // Shared by every set in a test, so tests can count its entries and the references on each.
    IMAGE_CACHE cache;
};

// The colour a nine-piece frame shows at (x, y) for the given column widths
// and row heights after shrinking.
ARGB_COLOUR nine_colour(int x, int y, int w, int h, int lw, int rw, int th, int bh)
{
    // Picks the band x falls in: with w 6 and both widths 2, x 0-1 is the left column, 4-5 the
    // right and 2-3 the middle; with w 12 and both widths 6 no x reaches the middle.
    const int column = x < lw ? 0 : x >= w - rw ? 2 : 1;
    const int row = y < th ? 0 : y >= h - bh ? 2 : 1;
    // Rows top to bottom, columns left to right, in the colours write_nine gives the pieces.
    static const ARGB_COLOUR grid[3][3] = {
        {RED, CYAN, GREEN},
        {WHITE, ORANGE, GREY},
        {BLUE, MAGENTA, YELLOW},
    };
    return grid[row][column];
}

// ---- Loading --------------------------------------------------------------------

TEST_F(ImageSet, LoadChoosesTheLayoutFromTheFilesThatExist)
{
    write_nine("nine", 2, 2);
    // A partial nine-piece set and a partial three-piece set, each without a middle, sit beside
    // complete sets of every layout.
    write_solid("partial_top_left", 2, 2, RED);
    write_solid("partial_top_mid", 1, 2, CYAN);
    for (const char* piece : {"h_left", "h_mid", "h_right", "v_top", "v_mid", "v_bottom", "single", "ov", "ov_colay"})
        write_solid(piece, 2, 2, RED);
    write_solid("hpart_left", 2, 2, RED);

    struct CASE
    {
        const char* base;
        bool result;
        std::vector<int> filled;   // slot indices
    } cases[] = {
        {"nine", true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"partial", false, {IMAGE_SET_TOP_LEFT, IMAGE_SET_TOP}},
        {"h", true, {IMAGE_SET_LEFT, IMAGE_SET_MIDDLE, IMAGE_SET_RIGHT}},
        {"hpart", false, {IMAGE_SET_LEFT}},
        {"v", true, {IMAGE_SET_TOP, IMAGE_SET_MIDDLE, IMAGE_SET_BOTTOM}},
        {"single", true, {IMAGE_SET_MIDDLE}},
        {"ov", true, {IMAGE_SET_MIDDLE, IMAGE_SET_CENTRED_OVERLAY}},
        {"missing", false, {}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.base);
        IMAGE_SET set(&cache);
        // A failed load still keeps the pieces it found: partial leaves its two slots filled and
        // hpart its left one.
        EXPECT_EQ(set.load(text, c.base, 0), c.result);
        for (int slot = 0; slot < IMAGE_SET_SLOTS; slot++)
        {
            const bool expected = std::find(c.filled.begin(), c.filled.end(), slot) != c.filled.end();
            EXPECT_EQ(set.images[slot] != nullptr, expected) << "slot " << slot;
        }
        // A set counts as loaded exactly when it has a middle piece.
        EXPECT_EQ(set.is_loaded(), set.images[IMAGE_SET_MIDDLE] != nullptr);
        // Nothing is drawn without the middle piece.
        IMAGE target;
        make_target(&target, 8, 8);
        // Drawn whatever the outcome; without a middle piece the centre pixel must still be
        // BACKGROUND.
        set.draw(0, 0, 7, 7, 0, &target, 1, 0);
        if (!set.is_loaded())
        {
            EXPECT_EQ(pixel(&target, 3, 3), BACKGROUND);
        }
        set.clear();
    }
}

// A 300-character base fails before any cache lookup. A 252-character base still fits alone, so
// its one lookup is the base name itself, stored whole, while every suffixed name is refused
// rather than shortened; a null base or a set without a cache fails too.
TEST_F(ImageSet, PieceNamesThatDoNotFitAreNeverCut)
{
    IMAGE_SET set(&cache);
    const std::string too_long(300, 'x');
    EXPECT_FALSE(set.load(text, too_long.c_str(), 0));
    EXPECT_EQ(cache.entries.count, 0) << "no lookup of a cut name";

    // The base name alone still fits; the suffixed names do not.
    const std::string just_fits(252, 'y');
    EXPECT_FALSE(set.load(text, just_fits.c_str(), 0));
    ASSERT_EQ(cache.entries.count, 1);
    const IMAGE_CACHE_ENTRY* entry = static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(cache.entries.head));
    EXPECT_EQ(std::string(entry->name), just_fits);
    EXPECT_FALSE(set.load(text, nullptr, 0));

    IMAGE_SET no_cache(nullptr);
    EXPECT_FALSE(no_cache.load(text, "x", 0));
    no_cache.clear();
}

// ---- Nine-piece drawing ------------------------------------------------------------

TEST_F(ImageSet, NinePieceFrameAtSeveralSizes)
{
    write_nine("f", 2, 2);
    write_nine("wide", 10, 2);
    struct CASE
    {
        const char* base;
        int w, h;
        int lw, rw, th, bh;   // column widths and row heights after shrinking
    } cases[] = {
        {"f", 6, 5, 2, 2, 2, 2},     // one middle column, one middle row
        {"f", 9, 7, 2, 2, 2, 2},     // the middle and the edges tiled
        {"f", 4, 4, 2, 2, 2, 2},     // corners only
        {"f", 3, 3, 1, 1, 1, 1},     // corners shrunk to 1 x 1
        {"wide", 12, 6, 6, 6, 2, 2}, // 10-pixel edges drawn 12 wide: 6 each, no middle column
    };
    // With 2x2 corners a 4x4 frame is corners alone and a 3x3 one shrinks them to 1x1; the wide
    // set's 10-pixel corners meet a 12-pixel frame at 6 each, leaving no middle column.
    for (const CASE& c : cases)
    {
        // Direct drawing and drawing through a composed image must give the same pixels; only the
        // composed path keeps set.composed afterwards.
        for (INT_U8 direct : {0, 1})
        {
            SCOPED_TRACE(std::string(c.base) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                         (direct ? " direct" : " composed"));
            IMAGE_SET set(&cache);
            ASSERT_TRUE(set.load(text, c.base, 0));
            IMAGE target;
            // A margin of three on every side, drawn at (3, 3), so checking the ring one pixel
            // outside the frame catches any overdraw.
            make_target(&target, c.w + 6, c.h + 6);
            // Draw may narrow the clip while it works but must put these four fields back.
            const INT_S16 saved_clip[4] = {target.clip_left, target.clip_right, target.clip_top, target.clip_bottom};
            set.draw(3, 3, (INT_S16)(3 + c.w - 1), (INT_S16)(3 + c.h - 1), 0, &target, 1, direct);
            for (int y = -1; y <= c.h; y++)
                for (int x = -1; x <= c.w; x++)
                {
                    const bool inside = x >= 0 && y >= 0 && x < c.w && y < c.h;
                    const ARGB_COLOUR expected =
                        inside ? nine_colour(x, y, c.w, c.h, c.lw, c.rw, c.th, c.bh) : BACKGROUND;
                    ASSERT_EQ(pixel(&target, 3 + x, 3 + y), expected) << "at " << x << "," << y;
                }
            // The corner slots now hold the shrunk images, obtained through the cache rather than
            // made privately.
            EXPECT_EQ(set.images[IMAGE_SET_TOP_LEFT]->width, c.lw);
            EXPECT_EQ(set.images[IMAGE_SET_BOTTOM_RIGHT]->height, c.bh);
            EXPECT_NE(cache.entry_of(set.images[IMAGE_SET_TOP_LEFT]), nullptr) << "scaled through the cache";
            const INT_S16 clip[4] = {target.clip_left, target.clip_right, target.clip_top, target.clip_bottom};
            EXPECT_EQ(memcmp(clip, saved_clip, sizeof clip), 0) << "clip restored";
            EXPECT_EQ(set.composed != nullptr, direct == 0);
            set.clear();
        }
    }
}

// Deleting four piece files leaves those pieces without pixels; drawing must still paint the rest,
// such as the bottom-right corner and both ends of the three-piece set, and leave the empty
// middle's area as background.
TEST_F(ImageSet, EmptiedPiecesDoNotStopTheDrawing)
{
    write_nine("f", 2, 2);
    write_solid("h_left", 1, 2, RED);
    write_solid("h_mid", 1, 2, GREEN);
    write_solid("h_right", 1, 2, BLUE);
    IMAGE_SET nine(&cache);
    IMAGE_SET three(&cache);
    ASSERT_TRUE(nine.load(text, "f", 0));
    ASSERT_TRUE(three.load(text, "h", 0));
    // Failed reloads leave the pieces without pixels.
    for (const char* name : {"f_mid_mid.png", "f_top_mid.png", "f_mid_left.png", "h_mid.png"})
        ::unlink(tree.sub(name).c_str());
    // Rereads every entry; pieces whose file is gone come back with width 0 but remain in their
    // slots.
    cache.reload_all();
    ASSERT_EQ(nine.images[IMAGE_SET_MIDDLE]->width, 0);
    ASSERT_EQ(three.images[IMAGE_SET_MIDDLE]->width, 0);

    IMAGE target;
    make_target(&target, 20, 20);
    nine.draw(0, 0, 19, 19, 0, &target, 1, 1);
    EXPECT_EQ(pixel(&target, 19, 19), YELLOW);
    make_target(&target, 20, 20);
    three.draw(0, 0, 19, 1, 0, &target, 1, 1);
    EXPECT_EQ(pixel(&target, 0, 0), RED);
    EXPECT_EQ(pixel(&target, 19, 0), BLUE);
    EXPECT_EQ(pixel(&target, 10, 0), BACKGROUND);
    nine.clear();
    three.clear();
}

// ---- Three-piece and single-image drawing ---------------------------------------

TEST_F(ImageSet, ThreePieceFramesStretchAcrossAndTileTheMiddle)
{
    // Ends 2 and 3 pixels long and a 3-pixel middle, so each boundary shows whether the ends keep
    // their size and the middle is tiled between them.
    write_solid("h_left", 2, 3, RED);
    write_solid("h_mid", 3, 3, GREEN);
    write_solid("h_right", 3, 3, BLUE);
    write_solid("v_top", 3, 2, RED);
    write_solid("v_mid", 3, 3, GREEN);
    write_solid("v_bottom", 3, 3, BLUE);
    struct CASE
    {
        const char* base;
        int w, h;
        // Along the long side: first and second boundary.
        int first, second;
    } cases[] = {
        {"h", 10, 3, 2, 7},
        {"h", 10, 6, 2, 7},    // pieces scaled to the frame's height
        {"h", 4, 3, 1, 2},     // shrunk: 2 * 4 / 5 and 3 * 4 / 5
        {"v", 3, 11, 2, 8},
        {"v", 5, 11, 2, 8},
    };
    // When both ends don't fit they share the length in proportion: a 4-wide h frame has ends
    // totalling 5, so the left becomes 2 * 4 / 5 = 1, the right 3 * 4 / 5 = 2 starting at 4 - 2 =
    // 2, and no middle remains. Otherwise the far end starts at the length minus 3, such as 10 - 3
    // = 7.
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::string(c.base) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        IMAGE_SET set(&cache);
        ASSERT_TRUE(set.load(text, c.base, 0));
        IMAGE target;
        make_target(&target, c.w, c.h);
        set.draw(0, 0, (INT_S16)(c.w - 1), (INT_S16)(c.h - 1), 0, &target, 1, 0);
        // The layout follows from the base name: h pieces run across, v pieces down.
        const bool across = c.base[0] == 'h';
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
            {
                const int along = across ? x : y;
                const ARGB_COLOUR expected = along < c.first ? RED : along < c.second ? GREEN : BLUE;
                ASSERT_EQ(pixel(&target, x, y), expected) << x << "," << y;
            }
        set.clear();
    }
}

TEST_F(ImageSet, SingleImageIsCentredOrStretched)
{
    write_solid("one", 2, 2, RED);
    IMAGE_SET set(&cache);
    ASSERT_TRUE(set.load(text, "one", 0));
    IMAGE target;
    make_target(&target, 7, 6);
    // Stretch 0 centres the 2x2 image: (7 - 2) / 2 = 2 and (6 - 2) / 2 = 2 put it at x and y 2-3,
    // and the composed image around it stays transparent.
    set.draw(0, 0, 6, 5, 0, &target, 0, 0);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 7; x++)
        {
            const bool in_image = x >= 2 && x <= 3 && y >= 2 && y <= 3;
            ASSERT_EQ(pixel(&target, x, y), in_image ? RED : BACKGROUND) << x << "," << y;
        }
    EXPECT_EQ(pixel(set.composed, 0, 0), CLEAR);

    // recompose forces the next draw to rebuild; with stretch 1 the middle slot is replaced by a
    // 7x6 cache-held image that fills the frame.
    set.recompose = 1;
    set.draw(0, 0, 6, 5, 1, &target, 0, 0);
    EXPECT_EQ(pixel(&target, 0, 0), RED);
    EXPECT_EQ(pixel(&target, 6, 5), RED);
    EXPECT_EQ(set.images[IMAGE_SET_MIDDLE]->width, 7);
    EXPECT_EQ(set.images[IMAGE_SET_MIDDLE]->height, 6);
    EXPECT_NE(cache.entry_of(set.images[IMAGE_SET_MIDDLE]), nullptr);
    set.clear();
}

// The composed image is rebuilt only on a size change or when recompose is set, and draw clears
// recompose once it has rebuilt.
TEST_F(ImageSet, ComposedImageIsReusedUntilTheSizeOrTheFlagChanges)
{
    write_solid("one", 2, 2, RED);
    IMAGE_SET set(&cache);
    ASSERT_TRUE(set.load(text, "one", 0));
    IMAGE target;
    make_target(&target, 5, 5);
    set.draw(0, 0, 1, 1, 0, &target, 1, 0);
    IMAGE* composed = set.composed;
    ASSERT_NE(composed, nullptr);

    // Repainting the piece shows nothing yet, because the kept composed image still fits the
    // frame.
    set.images[IMAGE_SET_MIDDLE]->clear(&GREEN, 1);
    set.draw(0, 0, 1, 1, 0, &target, 1, 0);
    EXPECT_EQ(pixel(&target, 0, 0), RED) << "unchanged size draws the kept image";
    EXPECT_EQ(set.composed, composed);

    set.recompose = 1;
    set.draw(0, 0, 1, 1, 0, &target, 1, 0);
    EXPECT_EQ(pixel(&target, 0, 0), GREEN);
    EXPECT_EQ(set.recompose, 0);

    set.images[IMAGE_SET_MIDDLE]->clear(&BLUE, 1);
    set.draw(0, 0, 2, 2, 1, &target, 1, 0);
    EXPECT_EQ(set.composed->width, 3);
    EXPECT_EQ(pixel(&target, 2, 2), BLUE);
    set.clear();
    EXPECT_EQ(set.composed, nullptr);
}

// The base has one transparent pixel so the tiled case can show the overlay being cut to the
// base's alpha.
TEST_F(ImageSet, Overlays)
{
    // The base image is transparent in its top-left pixel.
    write_png("o", 4, 4, [](int x, int y) { return x == 0 && y == 0 ? CLEAR : RED; });
    write_solid("o_colay", 2, 2, BLUE);
    write_png("t", 4, 4, [](int x, int y) { return x == 0 && y == 0 ? CLEAR : RED; });
    write_solid("t_tolay", 1, 1, GREEN);

    IMAGE_SET centred(&cache);
    ASSERT_TRUE(centred.load(text, "o", 0));
    // With overlay_x 1 the 2x2 overlay, centred at x 1-2 in the 4x4 frame, lands at x 2-3 instead,
    // as the expected pixels show; (1, 1) keeps the base's red.
    centred.overlay_x = 1;
    IMAGE target;
    make_target(&target, 4, 4);
    centred.draw(0, 0, 3, 3, 0, &target, 1, 0);
    EXPECT_EQ(pixel(&target, 1, 1), RED);
    EXPECT_EQ(pixel(&target, 2, 1), BLUE);
    EXPECT_EQ(pixel(&target, 3, 2), BLUE);

    // The tiled overlay covers the frame and is cut to its alpha.
    IMAGE_SET tiled(&cache);
    // The 1x1 _tolay image tiles the whole frame, yet (0, 0) ends fully transparent because the
    // base is transparent there.
    ASSERT_TRUE(tiled.load(text, "t", 0));
    make_target(&target, 4, 4);
    tiled.draw(0, 0, 3, 3, 0, &target, 1, 0);
    EXPECT_EQ(pixel(&target, 2, 2), GREEN);
    EXPECT_EQ(colour_alpha(pixel(&target, 0, 0)), 0);
    centred.clear();
    tiled.clear();
}

// ---- Hit tests ---------------------------------------------------------------------

TEST_F(ImageSet, OpaqueAtFollowsThePieces)
{
    // In an 8x6 frame with 2x2 corners the right column starts at 6 and the bottom row at 4, so
    // column 6 takes the right edge's opaque first column and column 7 its transparent second;
    // hits follow each piece's own alpha, and points outside the frame are never opaque.
    write_nine("f", 2, 2);
    // Right edge: first column opaque, second transparent; a transparent middle.
    write_png("f_mid_right", 2, 1, [](int x, int) { return x == 0 ? GREY : CLEAR; });
    write_solid("f_mid_mid", 1, 1, CLEAR);
    IMAGE_SET set(&cache);
    ASSERT_TRUE(set.load(text, "f", 0));
    const int w = 8, h = 6;   // right column starts at 6, bottom row at 4
    struct CASE
    {
        int x, y;
        bool opaque;
    } cases[] = {
        {0, 0, true},   {7, 0, true},  {0, 5, true},  {7, 5, true},   // corners
        {3, 0, true},   {3, 5, true},  {0, 3, true},                  // edges
        {w - 2, 3, true},                                             // first column of the right edge
        {w - 3, 3, false},                                            // middle column
        {w - 1, 3, false},                                            // second column of the right edge
        {3, 3, false},                                                // middle
        {8, 0, false},  {-1, 0, false},                               // outside the corner piece: clipped / left column
    };
    for (const CASE& c : cases)
        EXPECT_EQ(set.is_opaque_at((INT_S16)c.x, (INT_S16)c.y, w, h), c.opaque) << c.x << "," << c.y;
    set.clear();

    // A single 2x2 image centred in 6x6 covers x and y 2-3 only; after clear nothing is opaque.
    write_solid("s", 2, 2, RED);
    ASSERT_TRUE(set.load(text, "s", 0));
    EXPECT_TRUE(set.is_opaque_at(2, 2, 6, 6));
    EXPECT_FALSE(set.is_opaque_at(1, 2, 6, 6));
    EXPECT_FALSE(set.is_opaque_at(4, 4, 6, 6));
    set.clear();
    EXPECT_FALSE(set.is_opaque_at(0, 0, 6, 6));
}

// ---- Sharing and recolouring ---------------------------------------------------------

TEST_F(ImageSet, CopySharesAndRecolouringMakesPrivateCopies)
{
    write_solid("h_left", 1, 1, RED);
    write_solid("h_mid", 1, 1, RED);
    write_solid("h_right", 1, 1, RED);
    IMAGE_SET first(&cache);
    ASSERT_TRUE(first.load(text, "h", 0));
    IMAGE_SET second(&cache);
    // copy shares the same image pointers, adding a cache reference to each, and leaves the slots
    // first lacks empty.
    second.copy(&first);
    for (int slot : {IMAGE_SET_LEFT, IMAGE_SET_MIDDLE, IMAGE_SET_RIGHT})
    {
        EXPECT_EQ(second.images[slot], first.images[slot]);
        EXPECT_EQ(cache.entry_of(first.images[slot])->references, 2);
    }
    EXPECT_EQ(second.images[IMAGE_SET_TOP], nullptr);

    // to_greyscale gives second private transient copies, leaving first's red pixels alone and
    // dropping the shared references back to 1.
    second.to_greyscale();
    for (int slot : {IMAGE_SET_LEFT, IMAGE_SET_MIDDLE, IMAGE_SET_RIGHT})
    {
        ASSERT_NE(second.images[slot], first.images[slot]);
        EXPECT_EQ(pixel(first.images[slot], 0, 0), RED);
        EXPECT_EQ(pixel(second.images[slot], 0, 0), make_colour(255, 76, 76, 76));
        EXPECT_TRUE(cache.entry_of(second.images[slot])->transient);
        EXPECT_EQ(cache.entry_of(first.images[slot])->references, 1);
    }
    second.clear();
    first.clear();
    // Every image the sets held is given back (missing pieces are remembered
    // as empty entries whose lookups count a reference nobody holds).
    for (LLIST_NODE* node = cache.entries.head; node != nullptr; node = node->next)
    {
        const IMAGE_CACHE_ENTRY* entry = static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node));
        EXPECT_TRUE(entry->image.width == 0 || entry->references == 0) << entry->name;
    }
}

// With no window the back buffer has no pixels; every draw and draw_into with a null target,
// stretched or not, direct or not, or with an inverted rectangle, must leave the buffer, the
// slots, the cache entries and the middle's reference count as they were.
TEST_F(ImageSet, DrawingWithoutTargetOrWindowDoesNothing)
{
    IMAGE* back_buffer = get_back_buffer(0);
    ASSERT_NE(back_buffer, nullptr);
    ASSERT_EQ(back_buffer->pixels, nullptr);   // no window is open
    write_solid("one", 2, 2, RED);
    IMAGE_SET set(&cache);
    ASSERT_TRUE(set.load(text, "one", 0));
    IMAGE* middle = set.images[IMAGE_SET_MIDDLE];
    const INT_S32 entries = cache.entries.count;
    for (INT_U8 stretch : {0, 1})
        for (INT_U8 direct : {0, 1})
        {
            set.draw(0, 0, 9, 9, stretch, nullptr, 0, direct);
            set.draw(5, 5, 4, 4, stretch, nullptr, 0, direct);   // empty rectangle
            set.draw_into(0, 0, 9, 9, stretch, nullptr);
        }
    // Nothing was composed, stretched or copied for a target that is not there.
    EXPECT_EQ(back_buffer->pixels, nullptr);
    EXPECT_EQ(back_buffer->dirty_left, -1);
    EXPECT_EQ(set.composed, nullptr);
    EXPECT_EQ(set.images[IMAGE_SET_MIDDLE], middle);
    EXPECT_EQ(middle->width, 2);
    EXPECT_EQ(middle->height, 2);
    EXPECT_EQ(pixel(middle, 1, 1), RED);
    EXPECT_EQ(cache.entries.count, entries);
    EXPECT_EQ(cache.entry_of(middle)->references, 1);
    set.clear();
}

// A frame whose sides each fit but whose area no image may have draws nothing:
// composing or stretching it would need gigabytes (30000 x 30000 ended the
// program with error 0x20). Run in a child, where an exit or a huge block shows.
TEST_F(ImageSet, FramesBeyondTheImageLimitDrawNothing)
{
    // The cases reach every path that would build a frame-sized image: composing, stretching,
    // drawing direct and draw_into; 8191, 8192 gives an 8192 x 8193 frame, one row past the limit.
    write_nine("f", 2, 2);
    write_solid("one", 2, 2, RED);
    struct CASE
    {
        const char* what;
        const char* base;
        INT_S16 right, bottom;
        INT_U8 stretch, direct, into;
    } cases[] = {
        {"composed nine pieces", "f", 29999, 29999, 0, 0, 0},
        {"stretched single image", "one", 29999, 29999, 1, 0, 0},
        {"direct, stretched", "one", 29999, 29999, 1, 1, 0},
        {"direct nine pieces", "f", 29999, 29999, 0, 1, 0},
        {"just over the limit", "one", 8191, 8192, 1, 0, 0},
        {"cutting the alpha", "one", 29999, 29999, 1, 0, 1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The lambda returns true only when the target was neither dirtied nor painted, nothing
        // was composed and the middle was not enlarged; run_measuring_peak also reports the exit
        // status and memory growth.
        const PEAK_RUN run = run_measuring_peak([&] {
            IMAGE_SET set(&cache);
            if (!set.load(text, c.base, 0))
                return false;
            IMAGE target;
            make_target(&target, 20, 20);
            // Dirty fields start at -1 so any drawing shows up in dirty_left.
            target.dirty_left = target.dirty_right = target.dirty_top = target.dirty_bottom = -1;
            if (c.into)
                set.draw_into(0, 0, c.right, c.bottom, c.stretch, &target);
            else
                set.draw(0, 0, c.right, c.bottom, c.stretch, &target, 0, c.direct);
            const bool untouched = target.dirty_left == -1 && pixel(&target, 0, 0) == BACKGROUND &&
                                   set.composed == nullptr && set.images[IMAGE_SET_MIDDLE]->width <= 2;
            set.clear();
            return untouched;
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.result);
        EXPECT_LT(run.growth_bytes, SMALL_GROWTH_BYTES);
    }
}

// ---- Cutting images into pieces --------------------------------------------------------

struct SAVED_PIECE
{
    std::string name;
    int w, h;
    std::vector<ARGB_COLOUR> pixels;
};
// Global because the save callback is a plain function with no context argument.
std::vector<SAVED_PIECE> saved_pieces;

// Copies every pixel of the piece it is given; returning false does not stop the cutting, since
// each case expects all its pieces.
bool record_piece(IMAGE* piece, const FOLDER&, const char* name)
{
    SAVED_PIECE saved{name, piece->width, piece->height, {}};
    for (int y = 0; y < piece->height; y++)
        for (int x = 0; x < piece->width; x++)
            saved.pixels.push_back(pixel(piece, x, y));
    saved_pieces.push_back(saved);
    return false;
}

// Puts x and y into two channels so a piece's first and last pixels reveal where in the source
// they came from.
ARGB_COLOUR at(int x, int y) { return make_colour(255, (INT_U8)x, (INT_U8)y, 9); }

TEST(ImageSetPieces, CuttingHandsEachPieceToTheSaveFunction)
{
    struct PIECE_SIZE
    {
        const char* name;
        int w, h;
        int sx, sy;   // source of its top-left pixel
    };
    struct CASE
    {
        const char* what;
        int w, h;
        std::function<void(IMAGE&, const FOLDER&)> cut;
        std::vector<PIECE_SIZE> pieces;
    } cases[] = {
        {"nine of 9x9", 9, 9, [](IMAGE& i, const FOLDER& f) { i.make_nine_part(f, "b", record_piece); },
         {{"b_top_left.png", 4, 4, 0, 0},
          {"b_bottom_left.png", 4, 4, 0, 5},
          {"b_top_right.png", 4, 4, 5, 0},
          {"b_bottom_right.png", 4, 4, 5, 5},
          {"b_mid_left.png", 4, 1, 0, 4},
          {"b_mid_right.png", 4, 1, 5, 4},
          {"b_top_mid.png", 1, 4, 4, 0},
          {"b_bottom_mid.png", 1, 4, 4, 5},
          {"b_mid_mid.png", 1, 1, 4, 4}}},
        {"three across of 5x2", 5, 2,
         [](IMAGE& i, const FOLDER& f) { i.make_three_part_horizontal(f, "b", record_piece); },
         {{"b_left.png", 2, 2, 0, 0}, {"b_right.png", 2, 2, 3, 0}, {"b_mid.png", 1, 2, 2, 0}}},
        {"three down of 2x7", 2, 7, [](IMAGE& i, const FOLDER& f) { i.make_three_part_vertical(f, "b", record_piece); },
         {{"b_top.png", 2, 3, 0, 0}, {"b_bottom.png", 2, 3, 0, 4}, {"b_mid.png", 2, 1, 0, 3}}},
    };
    FOLDER folder;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        IMAGE image;
        image.create((INT_S16)c.w, (INT_S16)c.h);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                image.pixels[y * image.stride + x] = at(x, y);
        saved_pieces.clear();
        // Nine pieces arrive as the four corners, the left and right edges, the top and bottom
        // edges, then the middle; in 9x9 the corners are 4x4 starting at 0 and 5 and the middle is
        // the pixel at (4, 4).
        c.cut(image, folder);
        ASSERT_EQ(saved_pieces.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); i++)
        {
            EXPECT_EQ(saved_pieces[i].name, c.pieces[i].name);
            EXPECT_EQ(saved_pieces[i].w, c.pieces[i].w);
            EXPECT_EQ(saved_pieces[i].h, c.pieces[i].h);
            EXPECT_EQ(saved_pieces[i].pixels[0], at(c.pieces[i].sx, c.pieces[i].sy)) << saved_pieces[i].name;
            EXPECT_EQ(saved_pieces[i].pixels.back(),
                      at(c.pieces[i].sx + c.pieces[i].w - 1, c.pieces[i].sy + c.pieces[i].h - 1));
        }
    }

    // Even sizes: the right and bottom pieces end one pixel beyond the image.
    IMAGE even;
    // With a 4-pixel side the corners are 2 wide and the right ones start at 3, so their second
    // column lies past the image and reads as CLEAR.
    even.create(4, 4);
    even.clear(&RED, 1);
    saved_pieces.clear();
    even.make_nine_part(folder, "e", record_piece);
    ASSERT_EQ(saved_pieces.size(), 9u);
    const SAVED_PIECE& bottom_right = saved_pieces[3];
    ASSERT_EQ(bottom_right.w, 2);
    EXPECT_EQ(bottom_right.pixels[0], RED);
    EXPECT_EQ(bottom_right.pixels[1], CLEAR);
    EXPECT_EQ(bottom_right.pixels[3], CLEAR);

    // A base name whose piece names do not fit saves nothing.
    saved_pieces.clear();
    // Neither an over-long base name nor a null callback hands any piece over.
    even.make_nine_part(folder, std::string(300, 'n').c_str(), record_piece);
    even.make_nine_part(folder, "e", nullptr);
    EXPECT_TRUE(saved_pieces.empty());
}

// Every case matches the smaller side divided by 3 in integer arithmetic: 30x12 gives 4, a
// 1-pixel-high frame 0, a 9-wide one 3.
TEST(ImageSetPieces, FrameCornerSize)
{
    struct CASE
    {
        INT_S16 x1, y1, x2, y2, expected;
    } cases[] = {
        {0, 0, 29, 11, 4},
        {0, 0, 29, 0, 0},
        {10, 10, 18, 40, 3},
        {5, 5, 3, 20, 0},   // (3 - 5 + 1) / 3 truncates towards zero
    };
    for (const CASE& c : cases)
        EXPECT_EQ(frame_corner_size(nullptr, c.x1, c.y1, c.x2, c.y2), c.expected);
}

}   // namespace
