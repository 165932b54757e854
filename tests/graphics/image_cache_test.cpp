/*
 * Tests IMAGE_CACHE, which hands out shared images keyed by folder text, file name and requested
 * size, counts references to them, remembers failed loads, scales variants from the image as
 * loaded, copies shared images before changing them, and writes itself to and reads itself from a
 * data device. The fixture writes PNG files into a temporary tree and passes that tree's folder
 * path text to every lookup, so each test loads real files. Most table tests build a fresh local
 * IMAGE_CACHE per case, so the entries of one case never meet another's. The last tests use the
 * one global cache, including its order of destruction at process exit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
#include "platform/linux/file_system.h"
#include "image_pixels.h"
#include "memory_device.h"
#include "test_support.h"

namespace
{

constexpr ARGB_COLOUR RED = 0xFF0000FF;
constexpr ARGB_COLOUR GREEN = 0xFF00FF00;
constexpr ARGB_COLOUR BLUE = 0xFFFF0000;
// Passed as a width or height, this asks for the side as the file loads; the flag
// IMAGE_CACHE_AS_LOADED is a separate thing, given in the flags argument.
constexpr INT_U16 ANY = IMAGE_CACHE_AS_LOADED_SIZE;

// Rows are indexed by stride, not width, because the stride may be wider than the image.
ARGB_COLOUR pixel(const IMAGE* image, int x, int y) { return image->pixels[y * image->stride + x]; }

// A distinct opaque colour per pixel, so scaling and copies can be checked.
ARGB_COLOUR pattern(int x, int y) { return make_colour(255, (INT_U8)(x * 16), (INT_U8)(y * 16), 7); }

// Returns the entries in the cache's list order, which the stream tests compare position by
// position with the entries read back.
std::vector<IMAGE_CACHE_ENTRY*> entries_of(const IMAGE_CACHE& cache)
{
    std::vector<IMAGE_CACHE_ENTRY*> out;
    for (LLIST_NODE* node = cache.entries.head; node != nullptr; node = node->next)
        out.push_back(static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node)));
    return out;
}

class ImageCache : public ::testing::Test
{
protected:
    // Every lookup takes a path text rather than a FOLDER, so the text is taken from the resolved
    // folder and checked to resolve again before any test uses it.
    void SetUp() override
    {
        ASSERT_TRUE(folder_set_if_directory(&folder, tree.path().c_str()));
        folder.get_path_text(text);
        FOLDER check;
        ASSERT_TRUE(check.set_path(text)) << text;
    }

    // Fills the pixels through the stride and saves a PNG under the fixture folder. Lookups then
    // name the file without its extension, as "a" for "a.png".
    void write_png(const char* name, int w, int h, const std::function<ARGB_COLOUR(int, int)>& colour)
    {
        IMAGE image;
        image.create((INT_S16)w, (INT_S16)h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                image.pixels[y * image.stride + x] = colour(x, y);
        DATA_FILE* file = open_data_file(folder, name, 1, 0, false);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(image.save_png(file));
        ASSERT_TRUE(close_data_file(&file));
    }
    void write_solid(const char* name, int w, int h, ARGB_COLOUR c)
    {
        write_png(name, w, h, [c](int, int) { return c; });
    }
    // Deletes the file directly in the tree and ignores any failure; tests use it to show that a
    // later step does not read the file again.
    void remove(const char* name) { ::unlink(tree.sub(name).c_str()); }

    TEMP_TREE tree;
    // Built from tree, so it must be declared after tree: members are initialised in declaration
    // order.
    SEAM_SCOPE seams{tree};
    FOLDER folder;
    char text[FOLDER_PATH_SIZE] = {};
    // The fixture's own cache keeps entries whose count drops to zero until a purge, as the first
    // test shows.
    IMAGE_CACHE cache;
};

// ---- Lookups and reference counts -----------------------------------------------

TEST_F(ImageCache, SameKeySharesOneImageAndCountsReferences)
{
    write_png("a.png", 8, 8, pattern);
    IMAGE* first = cache.get_image(text, "a", ANY, ANY, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 8);
    // An 8 by 8 request on an 8 by 8 file matches the entry loaded as is, so no variant is made
    // and the count rises to 2.
    IMAGE* second = cache.get_image(text, "a", 8, 8, 0);
    EXPECT_EQ(second, first);
    IMAGE_CACHE_ENTRY* entry = cache.entry_of(first);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->references, 2);
    EXPECT_EQ(entry->requested_width, 8);
    EXPECT_EQ(entry->loaded_height, 8);
    // add_reference returns the same pointer and counts one more holder.
    EXPECT_EQ(cache.add_reference(first), first);
    EXPECT_EQ(entry->references, 3);

    // Another folder text or name is another key, even for the same file.
    std::string other = std::string(text) + "/";
    // The key compares the folder text as written, so a trailing slash makes a second entry even
    // though it names the same file.
    EXPECT_NE(cache.get_image(other.c_str(), "a", ANY, ANY, 0), first);
    EXPECT_EQ(cache.entries.count, 2);

    // The global cache keeps unreferenced entries until a purge.
    for (int i = 0; i < 3; i++)
        cache.release(cache.entry_of(first));
    EXPECT_EQ(entry->references, 0);
    EXPECT_EQ(cache.entries.count, 2);
    cache.release(nullptr);
    // The count is already zero here, and this release must leave it at zero rather than wrap it.
    cache.release(entry);   // one release too many does not wrap the count
    EXPECT_EQ(entry->references, 0);
    // Only the first key's entry, now at zero references, goes; the trailing-slash key still holds
    // one.
    cache.purge();
    EXPECT_EQ(cache.entries.count, 1);   // the other key is still referenced
}

TEST_F(ImageCache, QueriesOnImagesWithoutEntry)
{
    IMAGE loose;
    loose.create(5, 3);
    EXPECT_EQ(cache.entry_of(&loose), nullptr);
    EXPECT_EQ(cache.entry_of(nullptr), nullptr);
    EXPECT_EQ(cache.add_reference(&loose), nullptr);
    EXPECT_EQ(cache.add_reference(nullptr), nullptr);
    // Without an entry, the loaded size falls back to the image's own size; a null image reads as
    // 0.
    EXPECT_EQ(cache.loaded_width(&loose), 5);
    EXPECT_EQ(cache.loaded_height(&loose), 3);
    EXPECT_EQ(cache.loaded_width(nullptr), 0);

    // An image of another cache is not this cache's to release.
    write_solid("a.png", 2, 2, RED);
    IMAGE_CACHE other;
    IMAGE* foreign = other.get_image(text, "a", ANY, ANY, 0);
    ASSERT_NE(foreign, nullptr);
    ASSERT_NE(cache.get_image(text, "a", ANY, ANY, 0), nullptr);
    EXPECT_EQ(cache.entry_of(foreign), nullptr);
    // The entry belongs to the other cache, so this release leaves its count at 1.
    cache.release(other.entry_of(foreign));
    EXPECT_EQ(other.entry_of(foreign)->references, 1);
}

TEST_F(ImageCache, ScaledVariantsComeFromTheImageAsLoaded)
{
    write_png("a.png", 8, 8, pattern);
    IMAGE* base = cache.get_image(text, "a", ANY, ANY, 0);
    ASSERT_NE(base, nullptr);
    // With the file gone, the 4 by 4 request can only succeed by scaling the base already in
    // memory.
    remove("a.png");   // the variant must not need the file

    IMAGE* half = cache.get_image(text, "a", 4, 4, 0);
    ASSERT_NE(half, nullptr);
    ASSERT_NE(half, base);
    ASSERT_EQ(half->width, 4);
    ASSERT_EQ(half->height, 4);
    // Halving samples every second source pixel: half(1, 2) must equal pattern(2, 4).
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pixel(half, x, y), pattern(2 * x, 2 * y)) << x << "," << y;
    IMAGE_CACHE_ENTRY* entry = cache.entry_of(half);
    EXPECT_EQ(entry->loaded_width, 8);
    EXPECT_EQ(entry->requested_width, 4);
    EXPECT_EQ(cache.loaded_width(half), 8);
    EXPECT_EQ(cache.loaded_height(half), 8);

    // As-loaded lookups take the first entry of the file, whatever its size.
    EXPECT_EQ(cache.get_image(text, "a", ANY, ANY, 0), base);
    // A request fixing only the width matches the 4 by 4 variant, since the free height accepts
    // any.
    EXPECT_EQ(cache.get_image(text, "a", 4, ANY, 0), half);
    // AS_LOADED accepts the base for another size without making a variant.
    EXPECT_EQ(cache.get_image(text, "a", 3, 3, IMAGE_CACHE_AS_LOADED), base);
    EXPECT_EQ(cache.entries.count, 2);
}

TEST_F(ImageCache, OneDimensionRequestOfANewFileKeepsTheLoadedSize)
{
    write_png("a.png", 8, 6, pattern);
    // When the file is new, a request fixing only one side loads the file at its own size and
    // records that size as requested, which makes the entry a base.
    IMAGE* image = cache.get_image(text, "a", 4, ANY, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 6);
    IMAGE_CACHE_ENTRY* entry = cache.entry_of(image);
    EXPECT_EQ(entry->requested_width, 8);
    EXPECT_EQ(entry->requested_height, 6);
    EXPECT_TRUE(entry->is_base());

    // A full size on a new file loads it at that size.
    write_png("b.png", 8, 6, pattern);
    IMAGE* small = cache.get_image(text, "b", 2, 3, 0);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 2);
    EXPECT_EQ(small->height, 3);
    // The entry keeps the file's own width of 8 beside the requested 2, so later lookups know the
    // source size.
    EXPECT_EQ(cache.entry_of(small)->loaded_width, 8);
    EXPECT_EQ(cache.entry_of(small)->requested_width, 2);
}

TEST_F(ImageCache, FailedLoadsAndFlags)
{
    struct CASE
    {
        const char* what;
        INT_U8 free_unreferenced;
        INT_U8 flags;
        INT_S32 entries_left;
    } cases[] = {
        {"remembered as failed", 0, 0, 1},
        {"no failed flag", 0, IMAGE_CACHE_NO_FAILED, 0},
        {"freeing cache", 1, 0, 0},
        {"find only", 0, IMAGE_CACHE_FIND_ONLY, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        IMAGE_CACHE local;
        // Cases: by default a failure stays as an entry with one reference; IMAGE_CACHE_NO_FAILED
        // keeps no entry; a cache freeing unreferenced entries drops it; IMAGE_CACHE_FIND_ONLY
        // never loads and so adds nothing.
        local.free_unreferenced = c.free_unreferenced;
        EXPECT_EQ(local.get_image(text, "missing", ANY, ANY, c.flags), nullptr);
        EXPECT_EQ(local.entries.count, c.entries_left);
    }
    // A remembered failure is not retried, even once the file exists.
    EXPECT_EQ(cache.get_image(text, "late", ANY, ANY, 0), nullptr);
    write_solid("late.png", 2, 2, RED);
    // The remembered failure answers the second lookup without reading the new file; both failed
    // lookups count a reference, hence 2.
    EXPECT_EQ(cache.get_image(text, "late", ANY, ANY, 0), nullptr);
    EXPECT_EQ(cache.entries.count, 1);
    EXPECT_EQ(entries_of(cache)[0]->references, 2);
    // A folder text that resolves to nothing is a failed load too.
    const std::string nowhere = std::string(text) + "/no_such_folder";
    // With IMAGE_CACHE_NO_FAILED the failed folder adds no entry, so the count stays 1.
    EXPECT_EQ(cache.get_image(nowhere.c_str(), "late", ANY, ANY, IMAGE_CACHE_NO_FAILED), nullptr);
    EXPECT_EQ(cache.entries.count, 1);
}

// A remembered failure holds an empty image: no lookup at another size may
// scale it into a transparent image that passes for a loaded one.
TEST_F(ImageCache, FailedEntryIsNeverTheBaseOfAnotherSize)
{
    struct CASE
    {
        const char* what;
        INT_U16 first_width, first_height;
        INT_U16 width, height;
        INT_U8 flags;
    } cases[] = {
        {"as loaded, then a size", ANY, ANY, 6, 4, 0},
        {"a size, then another", 3, 3, 6, 4, 0},
        {"a size, then as loaded", 3, 3, ANY, ANY, 0},
        {"as loaded, then a size accepting the base", ANY, ANY, 6, 4, IMAGE_CACHE_AS_LOADED},
        {"a size, then one side", 3, 3, 6, ANY, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        IMAGE_CACHE local;
        EXPECT_EQ(local.get_image(text, "missing", c.first_width, c.first_height, 0), nullptr);
        EXPECT_EQ(local.get_image(text, "missing", c.width, c.height, c.flags), nullptr);
        // Whatever order of sizes was asked, every entry of a failed load has no pixels and is not
        // a base.
        for (IMAGE_CACHE_ENTRY* entry : entries_of(local))
        {
            EXPECT_FALSE(entry->is_base());
            EXPECT_LE(entry->image.width, 0);
        }
    }

    // Once the file exists, a new size loads it instead of scaling the failure.
    IMAGE_CACHE local;
    EXPECT_EQ(local.get_image(text, "late", ANY, ANY, 0), nullptr);
    write_solid("late.png", 2, 2, RED);
    // The entry of the first failure is not a base, so a 4 by 4 request loads the 2 by 2 file and
    // scales it up; the corner (3, 3) comes from the red source pixel (1, 1).
    IMAGE* scaled = local.get_image(text, "late", 4, 4, 0);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->width, 4);
    EXPECT_EQ(pixel(scaled, 3, 3), RED);
    EXPECT_EQ(local.loaded_width(scaled), 2);

    // get_scaled and make_private on a failed entry never treat it as a base.
    IMAGE_CACHE_ENTRY failed;
    failed.requested_width = failed.loaded_width = 5;
    failed.requested_height = failed.loaded_height = 5;
    // Sizes that agree are not enough: an entry whose image was created with negative sides is
    // never a base, whether its requested size is fixed or as loaded.
    failed.image.create(-1, -1);
    EXPECT_FALSE(failed.is_base());
    failed.requested_width = failed.requested_height = ANY;
    EXPECT_FALSE(failed.is_base());
}

TEST_F(ImageCache, ReloadFlagAndReloadTakeTheFileAgain)
{
    write_solid("a.png", 2, 2, RED);
    IMAGE* image = cache.get_image(text, "a", ANY, ANY, 0);
    ASSERT_NE(image, nullptr);
    write_solid("a.png", 3, 3, GREEN);
    // Without IMAGE_CACHE_RELOAD the changed file is not read again and the old red pixel stays.
    EXPECT_EQ(pixel(cache.get_image(text, "a", ANY, ANY, 0), 0, 0), RED);
    // The reload refills the same IMAGE object, so every holder's pointer now sees the new 3 by 3
    // image.
    IMAGE* again = cache.get_image(text, "a", ANY, ANY, IMAGE_CACHE_RELOAD);
    EXPECT_EQ(again, image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(pixel(image, 0, 0), GREEN);

    write_solid("a.png", 2, 2, BLUE);
    cache.reload_all();
    EXPECT_EQ(pixel(image, 0, 0), BLUE);
    // A reload that fails empties the image; the entry and its pointer stay.
    remove("a.png");
    // The entry and its pointer survive an empty reload; its three references come from the three
    // lookups above.
    cache.reload(image);
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(cache.entry_of(image)->references, 3);
}

TEST_F(ImageCache, PurgeKeepsHeldImagesUntilTheirLastRelease)
{
    write_solid("a.png", 2, 2, RED);
    IMAGE* held = cache.get_image(text, "a", ANY, ANY, 0);
    ASSERT_NE(held, nullptr);
    // A purge deletes only unreferenced entries; a held one stays in the list, marked purged.
    cache.purge();
    IMAGE_CACHE_ENTRY* entry = cache.entry_of(held);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->purged);

    // Purged entries are no longer found, so this lookup loads the file into a new entry.
    IMAGE* fresh = cache.get_image(text, "a", ANY, ANY, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, held);
    cache.reload_all();   // passes the purged entry by
    EXPECT_EQ(cache.entries.count, 2);
    // Releasing the last reference deletes a purged entry at once, even in a cache that keeps
    // other unreferenced entries.
    cache.release(entry);
    EXPECT_EQ(cache.entries.count, 1);
    EXPECT_EQ(cache.entry_of(fresh)->references, 1);
}

// ---- Private copies and scaled variants -------------------------------------------

TEST_F(ImageCache, TransformsOfASharedImageGoToAPrivateCopy)
{
    const ARGB_COLOUR a = 0xFF203040, b = 0x80102030, c = 0xFF0000FF;
    struct CASE
    {
        const char* what;
        std::function<void(IMAGE_CACHE&, IMAGE**)> cached;
        std::function<void(IMAGE*)> plain;
    } cases[] = {
        {"to_greyscale", [](IMAGE_CACHE& k, IMAGE** i) { k.to_greyscale(i); }, [](IMAGE* i) { i->to_greyscale(); }},
        {"recolour", [&](IMAGE_CACHE& k, IMAGE** i) { k.recolour(i, &a); }, [&](IMAGE* i) { i->recolour(&a); }},
        {"colourise", [&](IMAGE_CACHE& k, IMAGE** i) { k.colourise(i, &a, &b, &c); },
         [&](IMAGE* i) { i->colourise(&a, &b, &c, 0); }},
        {"replace_colour", [&](IMAGE_CACHE& k, IMAGE** i) { k.replace_colour(i, &c, &a); },
         [&](IMAGE* i) { i->replace_colour(&c, &a, 0); }},
    };
    // Column 0 holds RED, which has the same value as c, so replace_colour has pixels to replace.
    write_png("a.png", 4, 2, [](int x, int y) { return x == 0 ? RED : pattern(x, y); });
    for (const CASE& t : cases)
    {
        SCOPED_TRACE(t.what);
        IMAGE_CACHE local;
        IMAGE* other_holder = local.get_image(text, "a", ANY, ANY, 0);
        // Two references on one entry: a transform must not change what the other holder sees.
        IMAGE* mine = local.get_image(text, "a", ANY, ANY, 0);
        ASSERT_EQ(mine, other_holder);
        const std::vector<ARGB_COLOUR> original = pixels_of(mine);

        // The transform moves the caller's reference to a new transient entry, leaving one
        // reference on each.
        t.cached(local, &mine);
        ASSERT_NE(mine, other_holder);
        EXPECT_EQ(pixels_of(other_holder), original);
        IMAGE expected;
        expected.create(4, 2);
        expected.copy_from(other_holder, 0, 0, 0, 0, 4, 2, 1);
        t.plain(&expected);
        EXPECT_EQ(pixels_of(mine), pixels_of(&expected));
        EXPECT_TRUE(local.entry_of(mine)->transient);
        EXPECT_EQ(local.entry_of(other_holder)->references, 1);
        EXPECT_EQ(local.entry_of(mine)->references, 1);

        // Private copies are never found and never saved.
        EXPECT_EQ(local.get_image(text, "a", ANY, ANY, 0), other_holder);
        MEMORY_DEVICE device;
        // Only the original shared entry is written, so the cache read back holds one entry with
        // the untouched pixels.
        ASSERT_TRUE(local.put_to_data_device(&device));
        device.seek(0, false);
        IMAGE_CACHE back;
        ASSERT_TRUE(back.get_from_data_device(&device));
        ASSERT_EQ(back.entries.count, 1);
        EXPECT_EQ(pixels_of(&entries_of(back)[0]->image), original);
    }
}

TEST_F(ImageCache, MakePrivateOfTheOnlyReferenceOfAVariantMarksItInPlace)
{
    write_png("a.png", 8, 8, pattern);
    ASSERT_NE(cache.get_image(text, "a", ANY, ANY, 0), nullptr);
    IMAGE* variant = cache.get_image(text, "a", 4, 4, 0);
    IMAGE* before = variant;
    // The entry is a variant with no other holder, so it is marked transient where it stands: same
    // pointer, no new entry.
    cache.make_private(&variant);
    EXPECT_EQ(variant, before);
    EXPECT_TRUE(cache.entry_of(variant)->transient);
    EXPECT_EQ(cache.entries.count, 2);

    // The only reference of a base entry still gets a copy: the base is what
    // later variants are made from.
    IMAGE_CACHE local;
    IMAGE* base = local.get_image(text, "a", ANY, ANY, 0);
    IMAGE* copy = base;
    // A base is still copied even with one reference, since variants are scaled from it; the base
    // falls to zero references.
    local.make_private(&copy);
    EXPECT_NE(copy, base);
    EXPECT_EQ(local.entry_of(base)->references, 0);
}

TEST_F(ImageCache, GetScaled)
{
    write_png("a.png", 8, 8, pattern);
    struct CASE
    {
        const char* what;
        bool from_base;     // start from the base entry, else from a 4x4 variant
        bool extra_ref;     // another holder shares the start image
        bool variant_2x2;   // a 2x2 variant exists already
        INT_U8 force_copy;
        INT_U16 width, height;
        bool same_pointer;
        INT_S32 entries_after;
    } cases[] = {
        {"only reference of a variant rescales in place", false, false, false, 0, 2, 2, true, 2},
        {"forced copy", false, false, false, 1, 2, 2, false, 3},
        {"shared variant is copied", false, true, false, 0, 2, 2, false, 3},
        {"base is copied", true, false, false, 0, 2, 2, false, 2},
        {"existing variant is shared", false, false, true, 0, 2, 2, false, 3},
        {"same size does nothing", false, false, false, 0, 4, 4, true, 2},
        {"width above 32767 does nothing", false, false, false, 0, 40000, 2, true, 2},
        {"negative height does nothing", false, false, false, 0, 2, 0xFFFF, true, 2},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        IMAGE_CACHE local;
        IMAGE* base = local.get_image(text, "a", ANY, ANY, 0);
        ASSERT_NE(base, nullptr);
        IMAGE* existing = c.variant_2x2 ? local.get_image(text, "a", 2, 2, 0) : nullptr;
        IMAGE* image = c.from_base ? base : local.get_image(text, "a", 4, 4, 0);
        IMAGE* start = image;
        if (c.extra_ref)
            local.add_reference(image);
        const INT_S32 entries_before = local.entries.count;
        // Per the table, get_scaled either rescales in place, or moves the reference to a copy or
        // to an existing variant; a size equal to the current one, a width above 32767 or 0xFFFF
        // as height, which is negative as a signed 16-bit side, leaves the image untouched.
        local.get_scaled(&image, c.width, c.height, c.force_copy);
        EXPECT_EQ(image == start, c.same_pointer);
        EXPECT_EQ(local.entries.count, c.entries_after) << "before " << entries_before;
        if (c.width == 2 && c.height == 2)
        {
            EXPECT_EQ(image->width, c.width);
            EXPECT_EQ(image->height, c.height);
            EXPECT_EQ(local.entry_of(image)->requested_width, c.width);
            EXPECT_EQ(local.entry_of(image)->loaded_width, 8);
            // The 2 by 2 pixel (1, 1) maps to (4, 4) of the 8 by 8 image as loaded, whether the
            // start was the base or the 4 by 4 variant.
            EXPECT_EQ(pixel(image, 1, 1), pattern(4, 4));
        }
        if (existing != nullptr)
        {
            EXPECT_EQ(image, existing);
            EXPECT_EQ(local.entry_of(existing)->references, 2);
        }
        if (!c.same_pointer)
        {
            // The start image lost the reference the caller moved away.
            EXPECT_EQ(local.entry_of(start)->references, c.extra_ref ? 1 : 0);
        }
    }
}

TEST_F(ImageCache, FreeingCacheDeletesAtZeroAndFreeAllDeletesEverything)
{
    write_solid("a.png", 2, 2, RED);
    IMAGE_CACHE freeing;
    freeing.free_unreferenced = 1;
    IMAGE* image = freeing.get_image(text, "a", ANY, ANY, 0);
    IMAGE* variant = freeing.get_image(text, "a", 1, 1, 0);
    ASSERT_NE(variant, nullptr);
    // In a cache that frees unreferenced entries, the base goes the moment its count reaches zero;
    // the variant, still held, stays.
    freeing.release(freeing.entry_of(image));
    EXPECT_EQ(freeing.entries.count, 1);

    IMAGE_CACHE keeping;
    ASSERT_NE(keeping.get_image(text, "a", ANY, ANY, 0), nullptr);
    keeping.get_image(text, "a", ANY, ANY, 0);
    // free_all deletes every entry, the two references on this one included.
    keeping.free_all();   // whatever the counts
    EXPECT_EQ(keeping.entries.count, 0);
}

// ---- Stream form ---------------------------------------------------------------

INT_U32 u32_at(const std::vector<INT_U8>& bytes, size_t at, bool swapped)
{
    INT_U32 v = 0;
    for (int i = 0; i < 4; i++)
        v |= (INT_U32)bytes[at + i] << (swapped ? 8 * (3 - i) : 8 * i);
    return v;
}

TEST_F(ImageCache, StreamRoundTripInBothByteOrders)
{
    write_png("a.png", 8, 8, pattern);
    write_solid("b.png", 3, 1, GREEN);
    ASSERT_NE(cache.get_image(text, "a", ANY, ANY, 0), nullptr);
    ASSERT_NE(cache.get_image(text, "a", 4, 2, 0), nullptr);
    IMAGE* b = cache.get_image(text, "b", ANY, ANY, 0);
    ASSERT_NE(b, nullptr);
    // The failure stays as an entry, so it is written too, as an empty image.
    EXPECT_EQ(cache.get_image(text, "gone", ANY, ANY, 0), nullptr);   // saved as an empty image
    const std::vector<IMAGE_CACHE_ENTRY*> saved = entries_of(cache);
    // Neither a private copy nor a purged entry is saved.
    IMAGE* shared_b = cache.add_reference(b);
    // The transient grey copy and the purged entry for c raise the count to 6, but neither is
    // written: the stream holds 4 entries, the ones in saved.
    cache.to_greyscale(&shared_b);
    write_solid("c.png", 1, 1, RED);
    cache.entry_of(cache.get_image(text, "c", ANY, ANY, 0))->purged = 1;
    ASSERT_EQ(cache.entries.count, 6);

    for (INT_U8 swap : {0, 1})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        MEMORY_DEVICE device;
        device.swap = swap;
        ASSERT_TRUE(cache.put_to_data_device(&device));
        // Layout: one version byte, a 32-bit entry count, then per entry the folder text in a
        // fixed FOLDER_PATH_SIZE field, a 32-bit name length and the name.
        ASSERT_GT(device.bytes.size(), 5u + FOLDER_PATH_SIZE);
        EXPECT_EQ(device.bytes[0], 2);
        EXPECT_EQ(u32_at(device.bytes, 1, swap), 4u);
        // The folder text is zero-filled after its terminator.
        const size_t text_length = strlen(text);
        EXPECT_EQ(memcmp(device.bytes.data() + 5, text, text_length), 0);
        EXPECT_TRUE(std::all_of(device.bytes.begin() + 5 + (long)text_length,
                                device.bytes.begin() + 5 + FOLDER_PATH_SIZE, [](INT_U8 v) { return v == 0; }));
        EXPECT_EQ(u32_at(device.bytes, 5 + FOLDER_PATH_SIZE, swap), 1u);
        EXPECT_EQ(device.bytes[9 + FOLDER_PATH_SIZE], 'a');

        device.seek(0, false);
        IMAGE_CACHE back;
        ASSERT_TRUE(back.get_from_data_device(&device));
        const std::vector<IMAGE_CACHE_ENTRY*> read = entries_of(back);
        ASSERT_EQ(read.size(), saved.size());
        for (size_t i = 0; i < read.size(); i++)
        {
            EXPECT_STREQ(read[i]->folder_text, saved[i]->folder_text);
            EXPECT_STREQ(read[i]->name, saved[i]->name);
            EXPECT_EQ(read[i]->requested_width, saved[i]->requested_width);
            EXPECT_EQ(read[i]->requested_height, saved[i]->requested_height);
            EXPECT_EQ(read[i]->loaded_width, saved[i]->loaded_width);
            EXPECT_EQ(read[i]->loaded_height, saved[i]->loaded_height);
            EXPECT_EQ(pixels_of(&read[i]->image), pixels_of(&saved[i]->image));
            // Entries read back start with no references and each image points back to its own
            // entry.
            EXPECT_EQ(read[i]->references, 0);
            EXPECT_EQ(read[i]->image.cache_entry, read[i]);
        }
        // Entries read back are found by lookups without any file.
        EXPECT_EQ(back.get_image(text, "a", 4, 2, IMAGE_CACHE_FIND_ONLY), &read[1]->image);
    }
}

TEST_F(ImageCache, ReadingPurgesFirstAndHeldImagesSurvive)
{
    write_solid("a.png", 2, 2, RED);
    write_solid("b.png", 2, 2, GREEN);
    IMAGE* held = cache.get_image(text, "a", ANY, ANY, 0);
    IMAGE* dropped = cache.get_image(text, "b", ANY, ANY, 0);
    cache.release(cache.entry_of(dropped));
    MEMORY_DEVICE device;
    ASSERT_TRUE(cache.put_to_data_device(&device));
    device.seek(0, false);
    // Reading first purges this cache: the released b entry goes, the held a entry stays marked
    // purged, and the two read entries are added.
    ASSERT_TRUE(cache.get_from_data_device(&device));
    // The held entry is kept (purged) besides the two entries read.
    EXPECT_EQ(cache.entries.count, 3);
    EXPECT_TRUE(cache.entry_of(held)->purged);
    EXPECT_EQ(pixel(held, 0, 0), RED);
    IMAGE* found = cache.get_image(text, "a", ANY, ANY, IMAGE_CACHE_FIND_ONLY);
    // The purged entry is never found, so the lookup returns the read copy instead of the held
    // image.
    EXPECT_NE(found, held);
    cache.release(cache.entry_of(held));
    EXPECT_EQ(cache.entries.count, 2);
}

TEST_F(ImageCache, VersionOneRecordsReadLikeVersionTwo)
{
    write_png("a.png", 3, 2, pattern);
    ASSERT_NE(cache.get_image(text, "a", ANY, ANY, 0), nullptr);
    MEMORY_DEVICE two;
    ASSERT_TRUE(cache.put_to_data_device(&two));

    // Version 1: a FOLDER record in place of the path text.
    MEMORY_DEVICE one;
    // A version 1 stream puts a FOLDER record where version 2 has the path text; everything after
    // the first entry's text field is reused unchanged.
    const INT_U8 version = 1;
    one.write(&version, 1);
    one.write_u32(1);
    FOLDER record;
    ASSERT_TRUE(record.set_path(text));
    ASSERT_TRUE(record.put_to_data_device(&one));
    const size_t rest = 1 + 4 + FOLDER_PATH_SIZE;
    one.write(two.bytes.data() + rest, (INT_S32)(two.bytes.size() - rest));

    one.seek(0, false);
    IMAGE_CACHE back;
    ASSERT_TRUE(back.get_from_data_device(&one));
    ASSERT_EQ(back.entries.count, 1);
    IMAGE_CACHE_ENTRY* entry = entries_of(back)[0];
    EXPECT_STREQ(entry->folder_text, text);
    EXPECT_STREQ(entry->name, "a");
    EXPECT_EQ(pixels_of(&entry->image), pixels_of(&entries_of(cache)[0]->image));

    // Written again, it is version 2, byte for byte the original.
    MEMORY_DEVICE again;
    ASSERT_TRUE(back.put_to_data_device(&again));
    // The text taken from the FOLDER record writes back exactly as the version 2 text field, so
    // the bytes match.
    EXPECT_EQ(again.bytes, two.bytes);
}

TEST_F(ImageCache, DamagedRecordsFailCleanlyAndKeepEarlierEntries)
{
    write_solid("a.png", 2, 1, RED);
    write_solid("b.png", 1, 2, GREEN);
    ASSERT_NE(cache.get_image(text, "a", ANY, ANY, 0), nullptr);
    ASSERT_NE(cache.get_image(text, "b", ANY, ANY, 0), nullptr);
    MEMORY_DEVICE good;
    ASSERT_TRUE(cache.put_to_data_device(&good));
    const std::vector<INT_U8>& g = good.bytes;
    // Each entry of these two images has the same size, so the second entry starts at a fixed
    // offset that the cuts below are measured from.
    const size_t entry_size = FOLDER_PATH_SIZE + 4 + 1 + 8 + 15 + 2 * 4;   // text, name, sizes, raw record
    ASSERT_EQ(g.size(), 5 + 2 * entry_size);
    const size_t second = 5 + entry_size;

    auto cut = [&](size_t length) { return std::vector<INT_U8>(g.begin(), g.begin() + (long)length); };
    // Writes the value least significant byte first, matching a device with swap left at zero.
    auto with_u32 = [&](size_t at, INT_U32 v) {
        std::vector<INT_U8> bytes = g;
        for (int i = 0; i < 4; i++)
            bytes[at + i] = (INT_U8)(v >> (8 * i));
        return bytes;
    };
    struct CASE
    {
        const char* what;
        std::vector<INT_U8> bytes;
        bool result;
        // Entries read before the damage stay in the cache even though the read fails.
        INT_S32 entries;
    } cases[] = {
        {"empty", {}, false, 0},
        {"version only", cut(1), false, 0},
        {"count of zero", {2, 0, 0, 0, 0}, true, 0},
        {"cut in the first folder text", cut(100), false, 0},
        {"cut in the second folder text", cut(second + 2000), false, 1},
        {"cut in the second name", cut(second + FOLDER_PATH_SIZE + 4), false, 1},
        {"cut in the second sizes", cut(second + FOLDER_PATH_SIZE + 5 + 3), false, 1},
        {"cut in the second image", cut(g.size() - 3), false, 1},
        {"count above the entries", with_u32(1, 3), false, 2},
        {"count of 2^31", with_u32(1, 0x80000000u), false, 2},
        {"count of 2^32 - 1", with_u32(1, 0xFFFFFFFFu), false, 2},
        {"count of 2^31 and nothing after it", {2, 0, 0, 0, 0x80}, false, 0},
        {"huge name length", with_u32(second + FOLDER_PATH_SIZE, 0xFFFFFFF0u), false, 1},
        {"name length past the record", with_u32(second + FOLDER_PATH_SIZE, 5000), false, 1},
        {"whole record", g, true, 2},
    };
    // A broken image tag in the second entry.
    std::vector<INT_U8> bad_tag = g;
    // The byte right after the second entry's four sizes starts its image record; replacing it
    // must fail that entry and keep the first.
    bad_tag[second + FOLDER_PATH_SIZE + 5 + 8] = 'X';
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        MEMORY_DEVICE device;
        device.bytes = c.bytes;
        IMAGE_CACHE back;
        EXPECT_EQ(back.get_from_data_device(&device), c.result);
        EXPECT_EQ(back.entries.count, c.entries);
        if (c.entries > 0 && back.entries.count > 0)
        {
            EXPECT_STREQ(entries_of(back)[0]->name, "a");
            EXPECT_EQ(pixel(&entries_of(back)[0]->image, 1, 0), RED);
        }
    }
    MEMORY_DEVICE device;
    device.bytes = bad_tag;
    IMAGE_CACHE back;
    EXPECT_FALSE(back.get_from_data_device(&device));
    EXPECT_EQ(back.entries.count, 1);

    // A folder text without terminator is cut at the end of its field.
    std::vector<INT_U8> long_text = g;
    // With no terminator in the field, the text read back is cut to FOLDER_PATH_SIZE - 1
    // characters.
    std::fill(long_text.begin() + 5, long_text.begin() + 5 + FOLDER_PATH_SIZE, 'x');
    MEMORY_DEVICE text_device;
    text_device.bytes = long_text;
    IMAGE_CACHE texts;
    EXPECT_TRUE(texts.get_from_data_device(&text_device));
    EXPECT_EQ(strlen(entries_of(texts)[0]->folder_text), (size_t)FOLDER_PATH_SIZE - 1);
}

// A static object of this file that still holds a global cache image when the
// process exits, as style sets and widgets kept in globals do.
struct GLOBAL_HOLDER
{
    // Runs during static destruction at exit. If global_image_cache already returns null, it says
    // so; otherwise it prints the held entry's name and count and releases it.
    ~GLOBAL_HOLDER()
    {
        if (image == nullptr)
            return;
        IMAGE_CACHE* cache = global_image_cache();
        if (cache == nullptr)
        {
            fprintf(stderr, "global cache already gone\n");
            return;
        }
        IMAGE_CACHE_ENTRY* entry = cache->entry_of(image);
        fprintf(stderr, "releasing %s at %d\n", entry != nullptr ? entry->name : "?",
                entry != nullptr ? entry->references : -1);
        cache->release(entry);
    }
    IMAGE* image = nullptr;
} global_holder;

TEST(ImageCacheGlobal, StaticHoldersAreGoneBeforeTheGlobalCache)
{
    // Run in a child so exit runs static destructors. A failed lookup makes an entry without a
    // file; it is streamed into the global cache, given pixels so a find-only lookup returns it,
    // and held by the static. The expected line shows the global cache is still alive when the
    // holder is destroyed.
    EXPECT_EXIT(
        {
            IMAGE_CACHE source;
            source.get_image("$APP", "held", ANY, ANY, 0);   // a remembered failure: no file needed
            MEMORY_DEVICE device;
            source.put_to_data_device(&device);
            IMAGE_CACHE* global = global_image_cache();
            device.seek(0, false);
            global->get_from_data_device(&device);
            IMAGE_CACHE_ENTRY* entry = static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(global->entries.head));
            entry->image.create(2, 2);   // give it pixels so lookups return it
            global_holder.image = global->get_image("$APP", "held", ANY, ANY, IMAGE_CACHE_FIND_ONLY);
            exit(global_holder.image != nullptr ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "releasing held at 1");
}

TEST(ImageCacheGlobal, OneLiveInstanceThatImageSetsUse)
{
    IMAGE_CACHE* global = global_image_cache();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global_image_cache(), global);
    // The global cache keeps unreferenced entries, and an IMAGE_SET uses it by default.
    EXPECT_EQ(global->free_unreferenced, 0);
    IMAGE_SET set;
    EXPECT_EQ(set.cache, global);
}

}   // namespace
