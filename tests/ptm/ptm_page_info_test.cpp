/*
 * Checks how WM_PTM_PAGE_INFO reads, writes and manages its data against the global
 * ptm_file_version and a MEMORY_DEVICE byte source. The fixture's read sets the version before
 * each read, and stored builds the byte layout that each version range expects. A page is written
 * and read back in both byte orders. Older layouts are read through their version gates, and every
 * truncated prefix or oversized object count must fail. The last tests cover object add, copy,
 * remove and clear, moving a page with take_from, and image removal clearing page and object
 * references.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_device.h"
#include "ptm/ptm_area_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_resources.h"
#include "ptm_fixtures.h"

namespace
{

std::string str(const char* text)
{
    return text != nullptr ? text : "<none>";
}

class PtmPage : public PtmTest
{
protected:
    // The version is set first because get_from_data_device consults the global. The device is
    // kept as a member so it lives until the next read or the end of the test.
    bool read(WM_PTM_PAGE_INFO* page, const std::vector<INT_U8>& bytes, INT_U16 v)
    {
        ptm_file_version = v;
        device = std::make_unique<MEMORY_DEVICE>(bytes);
        return page->get_from_data_device(device.get());
    }
    // A stored page with no objects, by the version gates.
    static std::vector<INT_U8> stored(INT_U16 v, INT_U32 id, const char* image_file, INT_U32 image_index,
                                      const char* text, INT_U32 objects = 0)
    {
        // Layout: id, name, then either the image file name before 17 or image index plus an app
        // value of 12 from 17 on, page text from 26, and the object count last.
        PTM_BYTES b;
        b.u32(id).text("Stored");
        if (v < 17)
            b.text(image_file);
        else
            b.u32(image_index).u32(12);
        if (v >= 26)
            b.text(text);
        // A nonzero count with no object bytes after it leaves the data short; DamagedFormsFail
        // relies on this.
        b.u32(objects);
        return b.bytes;
    }
    std::unique_ptr<MEMORY_DEVICE> device;
};

TEST_F(PtmPage, RoundTripKeepsEveryField)
{
    // Two images are added, so index 1 can be told apart from a default of 0.
    ASSERT_TRUE(app->add_image());
    ASSERT_TRUE(app->add_image());
    WM_PTM_PAGE_INFO page;
    page.id = 0xCAFE;
    page.set_name("Start");
    page.image = app->images[1];
    page.app_value = 17;
    page.text.set("second text");
    ASSERT_TRUE(page.add_object(0x2, 0));
    ASSERT_TRUE(page.add_object(0x10, 0));
    ASSERT_TRUE(page.objects[1].add_child(0x8, 0));
    page.objects[1].children[0].set_text("inner");

    for (INT_U8 swapped : {0, 1})
    {
        // Writing and reading use the same swapped setting, so both byte orders must round-trip.
        MEMORY_DEVICE out({}, swapped);
        ASSERT_TRUE(page.put_to_data_device(&out));
        WM_PTM_PAGE_INFO back;
        MEMORY_DEVICE in(out.bytes, swapped);
        ASSERT_TRUE(back.get_from_data_device(&in));
        // Ending exactly at the written size shows the reader consumes the nested child object and
        // nothing more.
        EXPECT_EQ(in.position, out.bytes.size());
        EXPECT_EQ(back.id, 0xCAFEu);
        EXPECT_EQ(str(back.name), "Start");
        EXPECT_EQ(back.image, app->images[1]);
        EXPECT_EQ(back.app_value, 17u);
        EXPECT_EQ(str(back.text.text), "second text");
        ASSERT_EQ(back.object_count, 2);
        EXPECT_EQ(back.objects[0].type_flags, 0x2u);
        ASSERT_EQ(back.objects[1].child_count, 1);
        EXPECT_EQ(str(back.objects[1].children[0].text), "inner");
    }
}

TEST_F(PtmPage, OldVersionsTakeTheirImageAndTextByTheGates)
{
    // Before 17 a stored file name makes a new image record named after the id.
    WM_PTM_PAGE_INFO page;
    page.text.set("kept");
    // Id 255 gives the image name "Page ff", the id in lowercase hex; the record is appended to
    // app->images.
    ASSERT_TRUE(read(&page, stored(16, 255, "back.png", 0, nullptr), 16));
    ASSERT_EQ(app->image_count, 1);
    EXPECT_EQ(page.image, app->images[0]);
    EXPECT_EQ(str(app->images[0]->name), "Page ff");
    EXPECT_EQ(str(app->images[0]->file_name), "back.png");
    EXPECT_EQ(page.app_value, 0u);
    EXPECT_EQ(str(page.text.text), "kept");   // no text before 26

    // An empty stored name adds nothing.
    WM_PTM_PAGE_INFO empty;
    ASSERT_TRUE(read(&empty, stored(16, 1, "", 0, nullptr), 16));
    EXPECT_EQ(empty.image, nullptr);
    EXPECT_EQ(app->image_count, 1);

    // 20 reads an index and app value but keeps its text.
    WM_PTM_PAGE_INFO twenty;
    twenty.text.set("before");
    // Index 0 resolves to the image created at version 16, and the stored app value 12 is taken.
    ASSERT_TRUE(read(&twenty, stored(20, 2, nullptr, 0, nullptr), 20));
    EXPECT_EQ(twenty.image, app->images[0]);
    EXPECT_EQ(twenty.app_value, 12u);
    EXPECT_EQ(str(twenty.text.text), "before");

    // 26 reads the text; an index past the list is no image.
    WM_PTM_PAGE_INFO newest;
    // Only one image exists, so index 5 falls outside the list and yields a null image.
    ASSERT_TRUE(read(&newest, stored(26, 3, nullptr, 5, "own"), 26));
    EXPECT_EQ(newest.image, nullptr);
    EXPECT_EQ(str(newest.text.text), "own");
}

TEST_F(PtmPage, DamagedFormsFail)
{
    const std::vector<INT_U8> whole = stored(27, 9, nullptr, 0xFFFFFFFF, "t");
    // Every strictly shorter prefix, from empty up to one byte short, must be rejected.
    for (size_t cut = 0; cut < whole.size(); cut++)
    {
        WM_PTM_PAGE_INFO page;
        EXPECT_FALSE(read(&page, std::vector<INT_U8>(whole.begin(), whole.begin() + (long)cut), 27)) << cut;
    }
    // Counts far beyond the bytes present must fail without leaving the claimed count in
    // object_count.
    for (INT_U32 count : {0xFFFFFFFFu, 0x80000000u, 1000u})
    {
        WM_PTM_PAGE_INFO page;
        EXPECT_FALSE(read(&page, stored(27, 9, nullptr, 0, "t", count), 27)) << count;
        EXPECT_EQ(page.object_count, 0);
    }
}

TEST_F(PtmPage, ObjectsAreAddedCopiedAndRemoved)
{
    WM_PTM_PAGE_INFO page;
    ASSERT_TRUE(page.add_object(0x10, 0));
    // New objects are named from a 1-based position, so the first is "Object 1".
    EXPECT_EQ(str(page.objects[0].name.text), "Object 1");
    // With one object, index 1 and negative indices are out of range.
    EXPECT_FALSE(page.remove_object(1));
    EXPECT_FALSE(page.remove_object(-1));

    WM_PTM_PAGE_INFO source;
    ASSERT_TRUE(source.add_object(0x2, 0));
    source.objects[0].set_text("copied");
    page.id = 5;
    page.copy_objects(&source);
    ASSERT_EQ(page.object_count, 1);
    EXPECT_EQ(str(page.objects[0].text), "copied");
    // Different pointers show the text is duplicated, not shared with the source.
    EXPECT_NE(page.objects[0].text, source.objects[0].text);
    EXPECT_EQ(page.id, 5u);

    WM_PTM_PAGE_INFO none;
    // An empty source leaves no objects and frees the array down to null.
    page.copy_objects(&none);
    EXPECT_EQ(page.object_count, 0);
    EXPECT_EQ(page.objects, nullptr);

    // clear keeps id and text.
    page.text.set("stays");
    page.set_name("goes");
    page.clear();
    EXPECT_EQ(page.id, 5u);
    EXPECT_EQ(str(page.text.text), "stays");
    EXPECT_EQ(page.name, nullptr);
}

TEST_F(PtmPage, TakeFromMovesEverything)
{
    ASSERT_TRUE(app->add_image());
    WM_PTM_PAGE_INFO from;
    from.id = 3;
    from.set_name("n");
    from.image = app->images[0];
    from.app_value = 4;
    from.text.set("t");
    ASSERT_TRUE(from.add_object(0x2, 0));
    WM_PTM_OBJECT_INFO* objects = from.objects;
    WM_PTM_PAGE_INFO to;
    // The object array pointer itself moves to the destination, and the source is left empty.
    to.take_from(&from);
    EXPECT_EQ(to.id, 3u);
    EXPECT_EQ(str(to.name), "n");
    EXPECT_EQ(to.image, app->images[0]);
    EXPECT_EQ(to.app_value, 4u);
    EXPECT_EQ(str(to.text.text), "t");
    EXPECT_EQ(to.objects, objects);
    EXPECT_EQ(from.objects, nullptr);
    EXPECT_EQ(from.name, nullptr);
    EXPECT_EQ(from.object_count, 0);
}

TEST_F(PtmPage, RemovedImagesLeaveNoDanglingReference)
{
    ASSERT_TRUE(app->add_area());
    ASSERT_TRUE(app->add_image());
    ASSERT_TRUE(app->areas[0].add_page());
    WM_PTM_PAGE_INFO& page = app->areas[0].pages[0];
    page.image = app->images[0];
    ASSERT_TRUE(page.add_object(0x8, 0));
    page.objects[0].image = app->images[0];
    // Removing an image clears references to it from pages held in app areas and from their
    // objects.
    ASSERT_TRUE(app->remove_image(0));
    EXPECT_EQ(page.image, nullptr);
    EXPECT_EQ(page.objects[0].image, nullptr);
}

}   // namespace
