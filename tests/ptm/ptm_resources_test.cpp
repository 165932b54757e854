// The named resource records and their stored forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ptm/ptm_area_info.h"
#include "ptm/ptm_resources.h"
#include "ptm_fixtures.h"

namespace {

// Adds nothing to PtmTest; it exists so these tests get their own fixture name.
class PtmResourcesTest : public PtmTest
{
};

// Sets the global version before reading, since the records' readers depend on it. It works for
// any record type with get_from_data_device.
template <class RECORD> bool read_record(RECORD& record, const std::vector<INT_U8>& bytes, INT_U16 version)
{
    ptm_file_version = version;
    MEMORY_DEVICE device(bytes);
    return record.get_from_data_device(&device);
}

} // namespace

TEST_F(PtmResourcesTest, FolderTextsStayInsideTheirField)
{
    // FOLDER_PATH_SIZE 'A' bytes fill the fixed folder field with no terminator in it.
    const std::string full(FOLDER_PATH_SIZE, 'A');
    PTM_BYTES b;
    b.text("Sans").text("sans.ttf").raw(full.data(), full.size()).u8(40);
    WM_PTM_FONT_INFO font;
    ASSERT_TRUE(read_record(font, b.bytes, 27));
    // The read keeps FOLDER_PATH_SIZE - 1 characters, so the folder text stays terminated inside
    // its field.
    EXPECT_EQ(strlen(font.folder), size_t(FOLDER_PATH_SIZE - 1));
    EXPECT_EQ(font.font_slot, 255);   // nothing loaded in the tests

    WM_PTM_IMAGE_INFO image;
    PTM_BYTES i;
    i.text("Back").text("back.png").raw(full.data(), full.size());
    // At version 16 an image record is name, file name and folder field, with no trailing byte.
    ASSERT_TRUE(read_record(image, i.bytes, 16));
    EXPECT_EQ(strlen(image.folder), size_t(FOLDER_PATH_SIZE - 1));
    EXPECT_EQ(image.image, nullptr);
}

TEST_F(PtmResourcesTest, RecordsWriteTheNewestFormAndReadItBack)
{
    WM_PTM_FONT_INFO font;
    font.set_name("Mono");
    font.set_file_name("mono.otf");
    MEMORY_DEVICE device;
    ASSERT_TRUE(font.put_to_data_device(&device));
    // Each text is written as a 4-byte length plus its characters: 4+4 for "Mono" and 4+8 for
    // "mono.otf". The fixed folder field and one trailing byte follow.
    EXPECT_EQ(device.bytes.size(), 4u + 4 + 4 + 8 + FOLDER_PATH_SIZE + 1);
    WM_PTM_FONT_INFO back;
    ASSERT_TRUE(read_record(back, device.bytes, 27));
    EXPECT_STREQ(back.name, "Mono");
    // An unset folder is written as "$DATA/fonts".
    EXPECT_STREQ(back.folder, "$DATA/fonts");

    // Before version 8 nothing is stored: defaults, and nothing read.
    WM_PTM_COLOUR_INFO colour;
    colour.set_name("old");
    // At version 7 nothing is read, even from empty bytes, and the name and colour fall back to
    // defaults.
    ASSERT_TRUE(read_record(colour, {}, 7));
    EXPECT_EQ(colour.name, nullptr);
    EXPECT_EQ(colour.colour, make_colour(255, 0, 0, 0));

    WM_PTM_CONSTANT_INFO constant;
    // At version 16 the value is a stored u32 that becomes a text parameter.
    ASSERT_TRUE(read_record(constant, PTM_BYTES().text("Answer").u32(42).bytes, 16));
    char value[16];
    constant.value.to_text(&constant.value.value, value, sizeof value);
    EXPECT_STREQ(value, "42");
    EXPECT_EQ(constant.value.type, 8u);   // still a text parameter
}

TEST_F(PtmResourcesTest, EmptyAndCutTextsReadAsNone)
{
    WM_PTM_AREA_INFO area;
    area.set_name("was");
    PTM_BYTES empty;
    // A zero-length name, four u16 fields with height fourth, a u32, and a zero count.
    empty.u32(0).u16(1).u16(2).u16(3).u16(4).u32(5).u32(0);
    ASSERT_TRUE(read_record(area, empty.bytes, 27));
    EXPECT_EQ(area.name, nullptr);
    EXPECT_EQ(area.height, 4);

    // An area of version 17 carries two bytes after its pages; one of 18 does not.
    std::vector<INT_U8> with_two = empty.bytes;
    with_two.push_back(1);
    with_two.push_back(2);
    // The version is set by hand here because the same bytes are read twice under different
    // versions.
    MEMORY_DEVICE device17(with_two);
    ptm_file_version = 17;
    ASSERT_TRUE(area.get_from_data_device(&device17));
    EXPECT_EQ(device17.position, with_two.size());
    MEMORY_DEVICE device18(with_two);
    ptm_file_version = 18;
    ASSERT_TRUE(area.get_from_data_device(&device18));
    EXPECT_EQ(device18.position, empty.bytes.size());

    PTM_BYTES cut;
    // A length of 10 with only 3 bytes following must fail and leave no name.
    cut.u32(10).raw("abc", 3);
    EXPECT_FALSE(read_record(area, cut.bytes, 27));
    EXPECT_EQ(area.name, nullptr);
}
